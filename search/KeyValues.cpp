#include "search/KeyValues.h"

#include <algorithm>

namespace
{

// Steam's own files nest a few levels; a deeper text is not one of them.
constexpr int kMaxDepth = 32;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// ASCII letters alone, whatever the locale.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

class Reader
{
public:
    explicit Reader(std::string_view text) : text(text) {}

    // Entries up to the end of the text (depth 0) or the closing brace.
    bool ReadEntries(std::vector<KeyValues>& entries, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        for (;;) {
            SkipSpaceAndComments();
            if (AtEnd())
                return depth == 0;
            if (text[at] == '}') {
                ++at;
                return depth > 0;
            }
            KeyValues entry;
            if (!ReadToken(entry.key))
                return false;
            SkipSpaceAndComments();
            if (AtEnd())
                return false;
            if (text[at] == '{') {
                ++at;
                entry.block = true;
                if (!ReadEntries(entry.entries, depth + 1))
                    return false;
            } else if (!ReadToken(entry.value)) {
                return false;
            }
            SkipCondition();
            entries.push_back(std::move(entry));
        }
    }

private:
    bool AtEnd() const { return at >= text.size(); }

    void SkipSpaceAndComments()
    {
        while (!AtEnd()) {
            if (IsSpace(text[at])) {
                ++at;
            } else if (text.substr(at, 2) == "//") {
                const std::size_t end = text.find('\n', at);
                at = end == std::string_view::npos ? text.size() : end + 1;
            } else {
                return;
            }
        }
    }

    // A platform condition after an entry ("[$WIN32]") applies on Windows
    // alone; the entry is read all the same.
    void SkipCondition()
    {
        const std::size_t save = at;
        while (!AtEnd() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        if (!AtEnd() && text[at] == '[') {
            const std::size_t end = text.find(']', at);
            if (end != std::string_view::npos) {
                at = end + 1;
                return;
            }
        }
        at = save;
    }

    bool ReadToken(std::string& out)
    {
        if (text[at] == '{' || text[at] == '}')
            return false;
        if (text[at] != '"') {
            const std::size_t start = at;
            while (!AtEnd() && !IsSpace(text[at]) && text[at] != '{' && text[at] != '}' &&
                   text[at] != '"')
                ++at;
            out.assign(text.substr(start, at - start));
            return true;
        }
        for (++at; !AtEnd(); ++at) {
            const char c = text[at];
            if (c == '"') {
                ++at;
                return true;
            }
            if (c == '\\' && at + 1 < text.size()) {
                const char next = text[++at];
                out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
                continue;
            }
            out += c;
        }
        return false;
    }

    std::string_view text;
    std::size_t at = 0;
};

} // namespace

const KeyValues* KeyValues::Find(std::string_view name) const
{
    for (const KeyValues& entry : entries)
        if (EqualsIgnoreCase(entry.key, name))
            return &entry;
    return nullptr;
}

std::optional<std::string> KeyValues::Value(std::string_view name) const
{
    for (const KeyValues& entry : entries)
        if (!entry.block && EqualsIgnoreCase(entry.key, name))
            return entry.value;
    return std::nullopt;
}

std::optional<KeyValues> ParseKeyValues(std::string_view text)
{
    KeyValues top;
    top.block = true;
    Reader reader(text);
    if (!reader.ReadEntries(top.entries, 0))
        return std::nullopt;
    return top;
}
