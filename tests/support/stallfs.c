/*
 * stallfs: a read-only view of a folder through FUSE in which chosen
 * requests are taken by the daemon and never answered, the way a hung network
 * drive behaves. The process making such a request waits in the kernel,
 * uninterruptibly: no signal ends the wait, and the process cannot finish
 * exiting while one of its threads waits. Killing stallfs ends every wait
 * (the requests then fail with ENOTCONN).
 *
 *   stallfs BACKING MOUNTPOINT STALL [AFTER]
 *
 * STALL is a path below the mount point ("/repair/autoexec.nt", "/" for
 * everything). Without AFTER, every request on STALL or below it stalls;
 * with AFTER (bytes), only reads of STALL at or past that offset do, so a copy
 * stops part-way. The daemon runs in the foreground; the test sends it SIGKILL
 * and unmounts (fusermount3 -u -z) afterwards.
 *
 * With STALLFS_KILL_REQUESTER=1 in its environment, the daemon instead kills
 * the process whose request it would leave unanswered (SIGKILL, as the
 * out-of-memory killer would), says "killed PID" on standard output and
 * goes, which ends the wait: a process killed while it waits on a drive,
 * decided by the request's arrival rather than by a poll racing the
 * program's own bounds.
 */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* backing;
static const char* stall;
static long long stallAfter = -1;

static int stalls(const char* path)
{
    const size_t n = strlen(stall);
    if (strcmp(stall, "/") == 0)
        return 1;
    return strncmp(path, stall, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

static int killRequester;

static void never(void)
{
    if (killRequester) {
        const pid_t requester = fuse_get_context()->pid;
        kill(requester, SIGKILL);
        printf("killed %d\n", (int)requester);
        fflush(stdout);
        _exit(0);
    }
    for (;;)
        pause();
}

static void stallIfChosen(const char* path)
{
    if (stallAfter < 0 && stalls(path))
        never();
}

static void real(char* out, const char* path)
{
    snprintf(out, PATH_MAX, "%s%s", backing, path);
}

static void* init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void)conn;
    /* Every look reaches the daemon: nothing answered from the kernel's caches. */
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->use_ino = 1;
    return NULL;
}

static int getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void)fi;
    char at[PATH_MAX];
    stallIfChosen(path);
    real(at, path);
    return lstat(at, st) == 0 ? 0 : -errno;
}

static int readlink_(const char* path, char* buffer, size_t size)
{
    char at[PATH_MAX];
    stallIfChosen(path);
    real(at, path);
    const ssize_t n = readlink(at, buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = '\0';
    return 0;
}

static int readdir_(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                    struct fuse_file_info* fi, enum fuse_readdir_flags flags)
{
    (void)offset, (void)fi, (void)flags;
    char at[PATH_MAX];
    stallIfChosen(path);
    real(at, path);
    DIR* dir = opendir(at);
    if (!dir)
        return -errno;
    for (struct dirent* item; (item = readdir(dir)) != NULL;)
        if (fill(buffer, item->d_name, NULL, 0, 0))
            break;
    closedir(dir);
    return 0;
}

static int open_(const char* path, struct fuse_file_info* fi)
{
    char at[PATH_MAX];
    stallIfChosen(path);
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    real(at, path);
    const int fd = open(at, O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    /* Reads become requests of their own, waited for like every other one,
       rather than page-cache fills. */
    fi->direct_io = 1;
    return 0;
}

static int read_(const char* path, char* buffer, size_t size, off_t offset,
                 struct fuse_file_info* fi)
{
    if (stallAfter >= 0 && offset + (off_t)size > stallAfter && stalls(path))
        never();
    const ssize_t n = pread((int)fi->fh, buffer, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int release_(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int statfs_(const char* path, struct statvfs* st)
{
    char at[PATH_MAX];
    real(at, path);
    return statvfs(at, st) == 0 ? 0 : -errno;
}

static const struct fuse_operations operations = {
    .init = init,
    .getattr = getattr,
    .readlink = readlink_,
    .readdir = readdir_,
    .open = open_,
    .read = read_,
    .release = release_,
    .statfs = statfs_,
};

int main(int argc, char* argv[])
{
    if (argc < 4 || argc > 5) {
        fprintf(stderr, "usage: %s BACKING MOUNTPOINT STALL [AFTER]\n", argv[0]);
        return 2;
    }
    static char resolved[PATH_MAX];
    if (!realpath(argv[1], resolved)) {
        perror(argv[1]);
        return 1;
    }
    backing = resolved;
    stall = argv[3];
    const char* kill = getenv("STALLFS_KILL_REQUESTER");
    killRequester = kill && strcmp(kill, "1") == 0;
    if (argc == 5)
        stallAfter = atoll(argv[4]);
    char* fuseArgs[] = {argv[0], "-f", "-o", "ro,default_permissions,allow_other", argv[2], NULL};
    return fuse_main(5, fuseArgs, &operations, NULL);
}
