// Times the search for installations in one home folder: the CPU time the
// process spends (user and system) in SearchInstallations, with an observer
// that does what the search's own process does before each look (the path
// copied into a shared block between two atomic bumps) and keeps what is
// found. Prints the median over RUNS searches, after one to warm the caches.
// With --floor, times instead the least any such search must do: list
// ~/Games and look at each folder's repair copy with one call.
// Usage: installations-driver [--floor] HOME RUNS
#include "search/Installations.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace
{

class Watched final : public SearchObserver
{
public:
    bool Look(const std::string& path) override
    {
        sequence.fetch_add(1, std::memory_order_acq_rel);
        length = std::min(path.size(), sizeof this->path);
        std::memcpy(this->path, path.data(), length);
        sequence.fetch_add(1, std::memory_order_release);
        return true;
    }
    void Found(const WindowsInstallation& installation) override { found.push_back(installation); }

    std::atomic<std::uint64_t> sequence{0};
    std::size_t length = 0;
    char path[PATH_MAX];
    std::vector<WindowsInstallation> found;
};

double CpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One listing of ~/Games and one fstatat per folder, nothing else.
std::size_t Floor(const std::string& home)
{
    std::size_t found = 0;
    DIR* games = ::opendir((home + "/Games").c_str());
    if (!games)
        return 0;
    struct ::stat st {
    };
    char path[PATH_MAX];
    while (const dirent* entry = ::readdir(games)) {
        std::snprintf(path, sizeof path, "%s/drive_c/windows/repair/autoexec.nt", entry->d_name);
        found += ::fstatat(::dirfd(games), path, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    ::closedir(games);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    const bool floor = argc == 4 && std::strcmp(argv[1], "--floor") == 0;
    if (argc != 3 + floor) {
        std::fprintf(stderr, "usage: %s [--floor] HOME RUNS\n", argv[0]);
        return 2;
    }
    const SearchRoots roots = SearchRoots::ForHome(argv[1 + floor]);
    const int runs = std::max(1, std::atoi(argv[2 + floor]));
    std::vector<double> times;
    std::size_t found = 0;
    for (int run = 0; run <= runs; ++run) {
        Watched observer;
        const double start = CpuSeconds();
        if (floor)
            found = Floor(roots.home);
        else
            SearchInstallations(roots, observer);
        const double spent = CpuSeconds() - start;
        if (run > 0)
            times.push_back(spent);
        if (!floor)
            found = observer.found.size();
    }
    std::sort(times.begin(), times.end());
    std::printf("%.6f %zu\n", times[times.size() / 2], found);
    return 0;
}
