/* The least a durable restore needs, as a plain C program: the copy staged
 * nameless beside the target (O_TMPFILE), copied in the kernel, made
 * read-only, flushed once, given a name and renamed over the target, the
 * folder flushed once. Usage: baseline SOURCE FOLDER NAME; prints the
 * nanoseconds the restore took. close(-1) marks the timed region for strace. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int restore(const char* source, const char* folder, const char* name)
{
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (dir < 0 || in < 0)
        return -1;
    struct stat st;
    if (fstat(in, &st) != 0)
        return -1;
    int out = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (out < 0)
        return -1;
    for (off_t left = st.st_size; left > 0;) {
        ssize_t n = copy_file_range(in, NULL, out, NULL, (size_t)left, 0);
        if (n <= 0)
            return -1;
        left -= n;
    }
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
    if (fchmod(out, 0444) != 0 || fsync(out) != 0 ||
        linkat(AT_FDCWD, proc, dir, ".baseline.tmp", AT_SYMLINK_FOLLOW) != 0 ||
        renameat(dir, ".baseline.tmp", dir, name) != 0 || fsync(dir) != 0)
        return -1;
    close(out);
    close(in);
    close(dir);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    close(-1);
    const long long start = now_ns();
    const int rc = restore(argv[1], argv[2], argv[3]);
    const long long took = now_ns() - start;
    close(-1);
    if (rc != 0) {
        perror("baseline restore");
        return 1;
    }
    printf("%lld\n", took);
    return 0;
}
