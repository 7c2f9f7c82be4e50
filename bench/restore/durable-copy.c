#define _GNU_SOURCE
#include "durable-copy.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

/* The name the staged copy takes for the moment between link and rename. */
static const char StageName[] = ".baseline.tmp";

static int copy_all(int in, int out, off_t size)
{
    for (off_t left = size; left > 0;) {
        const ssize_t n = copy_file_range(in, NULL, out, NULL, (size_t)left, 0);
        if (n < 0)
            return -1;
        if (n == 0) {
            errno = EIO; /* the source shrank under us */
            return -1;
        }
        left -= n;
    }
    return 0;
}

static int stage_and_replace(int dir, int in, const char* name)
{
    struct stat st;
    if (fstat(in, &st) != 0)
        return -1;
    const int out = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (out < 0)
        return -1;
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
    const int rc = copy_all(in, out, st.st_size) != 0 || fchmod(out, 0444) != 0 ||
                           fsync(out) != 0 ||
                           linkat(AT_FDCWD, proc, dir, StageName, AT_SYMLINK_FOLLOW) != 0 ||
                           renameat(dir, StageName, dir, name) != 0 || fsync(dir) != 0
                       ? -1
                       : 0;
    const int error = errno;
    close(out);
    errno = error;
    return rc;
}

int durable_copy(const char* source, const char* folder, const char* name)
{
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    int rc = in < 0 ? -1 : stage_and_replace(dir, in, name);
    const int error = errno;
    if (in >= 0)
        close(in);
    close(dir);
    errno = error;
    return rc;
}
