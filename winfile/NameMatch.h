// How the Windows-file layer matches a name against a folder's entries, as
// Windows does on its own file systems: ASCII letters regardless of case,
// every other byte as it is. Among several entries that match, the exact
// spelling wins, else the byte-wise smallest, so that the choice is stable.
// Every caller that looks a Windows name up on disk uses this one rule.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

// Whether the layer takes a and b for the same name.
bool NamesMatch(std::string_view a, std::string_view b);

// The entry of the folder open for reading at folder that the layer takes for
// name, listed from the descriptor's position (its start, for one just
// opened): no error with its on-disk spelling in onDisk; ENOENT when no entry
// matches; another errno when the folder cannot be listed.
std::error_code MatchingEntry(int folder, std::string_view name, std::string& onDisk);
