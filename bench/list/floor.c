/* The least `quorvale-dos-repair --list` must do for installations in ~/Games: list the folder
 * in name order, and for each folder in it look at drive_c/windows, the repair copy and the
 * start-up file (fstatat), compare their bytes when the sizes agree, and print the same line as
 * the tool (launcher, name, folder, state). Plain names only: no escapes, no other places.
 * Usage: list-floor HOME */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int by_name(const void* a, const void* b)
{
    return strcmp(*(char* const*)a, *(char* const*)b);
}

static int same_bytes(int folder, const char* a, const char* b, off_t size)
{
    int fa = openat(folder, a, O_RDONLY | O_CLOEXEC), fb = openat(folder, b, O_RDONLY | O_CLOEXEC);
    int same = fa >= 0 && fb >= 0;
    static char ba[65536], bb[65536];
    for (off_t done = 0; same && done < size;) {
        ssize_t na = read(fa, ba, sizeof ba), nb = na > 0 ? read(fb, bb, (size_t)na) : -1;
        same = na > 0 && nb == na && memcmp(ba, bb, (size_t)na) == 0;
        done += na;
    }
    if (fa >= 0)
        close(fa);
    if (fb >= 0)
        close(fb);
    return same;
}

static const char* state_of(int folder)
{
    struct stat windows, copy, startup;
    if (fstatat(folder, "drive_c/windows", &windows, 0) != 0 || !S_ISDIR(windows.st_mode))
        return NULL;
    if (fstatat(folder, "drive_c/windows/repair/autoexec.nt", &copy, 0) != 0)
        return "no repair copy";
    if (fstatat(folder, "drive_c/windows/system32/autoexec.nt", &startup, 0) != 0)
        return "missing";
    if (startup.st_size != copy.st_size)
        return "differs";
    return same_bytes(folder, "drive_c/windows/system32/autoexec.nt",
                      "drive_c/windows/repair/autoexec.nt", copy.st_size)
               ? "same"
               : "differs";
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    char games[4096];
    snprintf(games, sizeof games, "%s/Games", argv[1]);
    DIR* dir = opendir(games);
    if (!dir)
        return 1;
    size_t count = 0, room = 0;
    char** names = NULL;
    for (struct dirent* item; (item = readdir(dir));) {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0)
            continue;
        if (count == room)
            names = realloc(names, (room = room ? 2 * room : 64) * sizeof *names);
        names[count++] = strdup(item->d_name);
    }
    qsort(names, count, sizeof *names, by_name);
    for (size_t i = 0; i < count; ++i) {
        int folder = openat(dirfd(dir), names[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const char* state = folder >= 0 ? state_of(folder) : NULL;
        if (state)
            printf("Games\t%s\t%s/%s\t%s\n", names[i], games, names[i], state);
        if (folder >= 0)
            close(folder);
        free(names[i]);
    }
    free(names);
    closedir(dir);
    return 0;
}
