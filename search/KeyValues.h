// Valve's text KeyValues format, as Steam writes libraryfolders.vdf and its
// appmanifest_<id>.acf files: "key" "value" pairs and "key" { ... } blocks,
// quoted or bare tokens, // comments, and \" \\ \n \t escapes in quoted
// tokens. No packaged C++ reader exists, hence this small one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct KeyValues {
    std::string key;
    std::string value;              // for a pair
    std::vector<KeyValues> entries; // for a block
    bool block = false;

    // The first entry of that key, matched regardless of ASCII case, as Steam
    // matches keys ("appid", "appID").
    const KeyValues* Find(std::string_view name) const;
    // The value of the first pair of that key; std::nullopt when none is.
    std::optional<std::string> Value(std::string_view name) const;
};

// The top-level entries of a text; std::nullopt when it is not well formed
// (an unclosed block or quote, a key without a value, nesting too deep).
std::optional<KeyValues> ParseKeyValues(std::string_view text);
