/* Preloaded into a program to list the X replies it waits for: every call of
 * xcb_wait_for_reply and xcb_wait_for_reply64 (Xlib's replies go through them
 * too) is written to the file XCB_WAITS_LOG as one line: the time it began
 * and ended (seconds since the epoch), then the callers that asked for the
 * reply, innermost first, as backtrace_symbols gives them.
 * Usage: LD_PRELOAD=xcb-waits.so XCB_WAITS_LOG=FILE PROGRAM... */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <xcb/xcb.h>

enum { Frames = 12 };

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static FILE* log_file;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void record(double begin, double end)
{
    void* frames[Frames];
    const int count = backtrace(frames, Frames);
    char** names = backtrace_symbols(frames, count);
    pthread_mutex_lock(&lock);
    if (!log_file) {
        const char* path = getenv("XCB_WAITS_LOG");
        log_file = fopen(path ? path : "/dev/null", "a");
    }
    if (log_file) {
        fprintf(log_file, "%.6f %.6f", begin, end);
        for (int i = 2; names && i < count; ++i) /* past record and the wrapper */
            fprintf(log_file, " %s", names[i]);
        fputc('\n', log_file);
        fflush(log_file);
    }
    pthread_mutex_unlock(&lock);
    free(names);
}

void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e)
{
    static void* (*real)(xcb_connection_t*, unsigned int, xcb_generic_error_t**);
    if (!real)
        *(void**)&real = dlsym(RTLD_NEXT, "xcb_wait_for_reply");
    const double begin = now();
    void* reply = real(c, request, e);
    record(begin, now());
    return reply;
}

void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e)
{
    static void* (*real)(xcb_connection_t*, uint64_t, xcb_generic_error_t**);
    if (!real)
        *(void**)&real = dlsym(RTLD_NEXT, "xcb_wait_for_reply64");
    const double begin = now();
    void* reply = real(c, request, e);
    record(begin, now());
    return reply;
}
