#include "winfile/NameMatch.h"

#include "winfile/detail/LastError.h"
#include "winfile/detail/SysCalls.h"

#include <algorithm>
#include <dirent.h>
#include <optional>

using namespace winfile::detail;

namespace
{

// ASCII letters alone, whatever the locale.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

bool NamesMatch(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::error_code MatchingEntry(int folder, std::string_view name, std::string& onDisk)
{
    std::optional<std::string> best;
    alignas(struct dirent64) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = sysCalls().getdents64(folder, buffer, sizeof buffer);
        if (got < 0)
            return currentError();
        if (got == 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* item = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += item->d_reclen;
            const std::string_view candidate(item->d_name);
            if (candidate == name) {
                onDisk = candidate;
                return {};
            }
            if (NamesMatch(candidate, name) && (!best || candidate < *best))
                best = std::string(candidate);
        }
    }
    if (!best)
        return std::make_error_code(std::errc::no_such_file_or_directory);
    onDisk = std::move(*best);
    return {};
}
