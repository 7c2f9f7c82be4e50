/* Valgrind 3.19 (Debian 12) does not know pidfd_open, and the program starts
 * no helper without a pidfd. Preloaded into a program run under callgrind,
 * this answers pidfd_open with the read end of a pipe whose write end a
 * thread closes once the process has ended (waitid with WNOWAIT, so that the
 * program still reaps it): readable at the same moment as a pidfd, which is
 * all the program asks of one. Every other syscall() goes through as is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

struct watch {
    pid_t pid;
    int write_end;
};

static void* wait_for_end(void* argument)
{
    const struct watch watch = *(struct watch*)argument;
    siginfo_t info;
    while (waitid(P_PID, (id_t)watch.pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    close(watch.write_end);
    return NULL;
}

static long pidfd_open_emulated(pid_t pid)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    static struct watch watches[64];
    static int used;
    struct watch* watch = &watches[__atomic_fetch_add(&used, 1, __ATOMIC_RELAXED) % 64];
    watch->pid = pid;
    watch->write_end = ends[1];
    pthread_t thread;
    if (pthread_create(&thread, NULL, wait_for_end, watch) != 0) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    pthread_detach(thread);
    return ends[0];
}

long syscall(long number, ...)
{
    va_list list;
    va_start(list, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(list, long);
    va_end(list);
    if (number == SYS_pidfd_open)
        return pidfd_open_emulated((pid_t)a[0]);
    static long (*real)(long, ...);
    if (!real)
        *(void**)&real = dlsym(RTLD_NEXT, "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
