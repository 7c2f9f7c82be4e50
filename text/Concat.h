// Text put together from pieces, appended one after the other into one
// string: the plain form of the words' formatting.
#pragma once

#include <string>

// The pieces (strings, string views, C strings, characters) one after the
// other.
template <typename... Pieces> std::string Concat(const Pieces&... pieces)
{
    std::string text;
    (text += ... += pieces);
    return text;
}
