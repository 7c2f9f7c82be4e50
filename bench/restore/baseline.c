/* The least a durable restore needs, as a plain C program (durable-copy.c).
 * Usage: baseline SOURCE FOLDER NAME; prints the nanoseconds the restore
 * took. close(-1) marks the timed region for strace. */
#define _GNU_SOURCE
#include "durable-copy.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    close(-1);
    const long long start = now_ns();
    const int rc = durable_copy(argv[1], argv[2], argv[3]);
    const long long took = now_ns() - start;
    close(-1);
    if (rc != 0) {
        perror("baseline restore");
        return 1;
    }
    printf("%lld\n", took);
    return 0;
}
