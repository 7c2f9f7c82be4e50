// A test hook for the directory look-ups: what GetSystemDirectoryA and
// GetWindowsDirectoryA report, chosen for the length of a scope. The text is
// returned as given, whether or not such a folder exists; std::nullopt makes
// the look-up fail with ERROR_PATH_NOT_FOUND. Swap only while no other thread
// asks for the directories.
#pragma once

#include <optional>
#include <string>

class ScopedDirectoryNames
{
public:
    ScopedDirectoryNames(std::optional<std::string> systemDirectory,
                         std::optional<std::string> windowsDirectory);
    ScopedDirectoryNames(const ScopedDirectoryNames&) = delete;
    ScopedDirectoryNames& operator=(const ScopedDirectoryNames&) = delete;
    ~ScopedDirectoryNames();

private:
    bool wasActive_;
    std::optional<std::string> savedSystem_;
    std::optional<std::string> savedWindows_;
};
