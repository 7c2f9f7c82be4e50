// Valve's KeyValues, in the two forms Steam writes them. Text: its
// libraryfolders.vdf and appmanifest_<id>.acf files, "key" "value" pairs and
// "key" { ... } blocks, quoted or bare tokens, // comments, and \" \\ \n \t
// escapes in quoted tokens. Binary: its userdata/<user>/config/shortcuts.vdf,
// a type byte before each entry (0x00 a block, 0x01 a string, 0x02 a 32-bit
// integer, 0x08 the end of a block), then the key as a NUL-terminated string,
// then the value: a NUL-terminated string, or 4 bytes, little-endian. No
// packaged C++ reader of either exists, hence this small one.
#pragma once

#include "search/ParseBudget.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct KeyValues {
    std::string key;
    std::string value;              // for a pair; an integer as its decimal text
    std::vector<KeyValues> entries; // for a block
    bool block = false;

    // The first entry of that key, matched regardless of ASCII case, as Steam
    // matches keys ("appid", "appID"; "AppName", "appname").
    const KeyValues* Find(std::string_view name) const;
    // The value of the first pair of that key; std::nullopt when none is.
    std::optional<std::string> Value(std::string_view name) const;
};

// The top-level entries of a text; std::nullopt when it is not well formed
// (an unclosed block or quote, a key without a value, nesting too deep) or
// the budget is spent first.
std::optional<KeyValues> ParseKeyValues(std::string_view text, ParseBudget& budget);

// The same of the binary form (a block not closed, a string without its NUL,
// an integer cut short, a type Steam does not write there).
std::optional<KeyValues> ParseBinaryKeyValues(std::string_view bytes, ParseBudget& budget);
