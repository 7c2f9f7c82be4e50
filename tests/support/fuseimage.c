/*
 * fuseimage: loaded (LD_PRELOAD) into a FUSE daemon that always asks the
 * kernel for a block-device mount ("fuseblk", as exfat-fuse does on Linux), so
 * that it can serve an image file without a loop device: the mount becomes a
 * plain "fuse" mount, the kind every other daemon here makes of an image. The
 * daemon itself (its reads, writes, times and attributes) is untouched; only
 * the kernel's superblock differs, by the block device it would not use.
 */
#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>

typedef int (*MountFunction)(const char*, const char*, const char*, unsigned long, const void*);

/* The options without "blksize=N", which only a block-device mount takes. */
static char* withoutBlockSize(const char* options)
{
    char* kept = calloc(1, strlen(options) + 1);
    if (!kept)
        return NULL;
    const char* at = options;
    while (*at) {
        const char* end = strchr(at, ',');
        const size_t length = end ? (size_t)(end - at) : strlen(at);
        if (strncmp(at, "blksize=", 8) != 0) {
            if (*kept)
                strcat(kept, ",");
            strncat(kept, at, length);
        }
        at += length;
        if (*at == ',')
            ++at;
    }
    return kept;
}

int mount(const char* source, const char* target, const char* type, unsigned long flags,
          const void* data)
{
    static MountFunction real;
    if (!real)
        *(void**)&real = dlsym(RTLD_NEXT, "mount"); /* as POSIX shows, without a cast */
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    if (!type || strncmp(type, "fuseblk", 7) != 0)
        return real(source, target, type, flags, data);
    char plainType[256];
    snprintf(plainType, sizeof plainType, "fuse%s", type + 7);
    char* options = data ? withoutBlockSize(data) : NULL;
    if (data && !options) {
        errno = ENOMEM;
        return -1;
    }
    const int result = real(source, target, plainType, flags, options);
    const int saved = errno;
    free(options);
    errno = saved;
    return result;
}
