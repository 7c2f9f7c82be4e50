/*
 * Turns the text and binary forms into the same tree of KeyValues nodes. Each form has its reader,
 * which moves a position forward through a borrowed view; its ReadEntries takes a budget step
 * before each entry and calls itself for a nested block, so a failure at any depth ends the whole
 * parse. The two Parse functions run a reader under a nameless top block. Callers then walk down
 * from that block with Find and Value.
 */
#include "search/KeyValues.h"

#include "winfile/NameMatch.h"

#include <cstdint>

namespace
{

// Steam's own files nest a few levels; a deeper text is not one of them.
constexpr int kMaxDepth = 32;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

class TextReader
{
public:
    TextReader(std::string_view text, ParseBudget& budget) : text(text), budget(budget) {}

    // Entries up to the end of the text (depth 0) or the closing brace.
    bool ReadEntries(std::vector<KeyValues>& entries, int depth)
    {
        // The recursion uses stack for each level, so this also bounds the stack a text can take:
        // depth 32 is still read, 33 is refused.
        if (depth > kMaxDepth)
            return false;
        for (;;) {
            if (!budget.Step())
                return false;
            SkipSpaceAndComments();
            if (AtEnd())
                return depth == 0;
            // A brace that closes nothing, at depth 0, makes the text malformed.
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
                // A closing brace here means a key without a value, which ReadToken refuses.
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
                // A comment on the last line may lack its newline; it then runs to the end of the
                // text.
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
        // Nothing was skipped: an unclosed "[" is left to be read as the next key.
        at = save;
    }

    // Needs a character at the position, with blanks already skipped: it reads text[at] unchecked,
    // and a bare token then takes at least one character. A bare token ends only at a blank, brace
    // or quote, so a//b stays whole.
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
            // An escaped quote does not end the token, and an unknown escape loses its backslash:
            // C:\\Games gives C:\Games, \q gives q.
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
    ParseBudget& budget;
    std::size_t at = 0;
};

class BinaryReader
{
public:
    BinaryReader(std::string_view bytes, ParseBudget& budget) : bytes(bytes), budget(budget) {}

    // Entries up to the end of their block; at the top, up to its end or the
    // end of the bytes.
    bool ReadEntries(std::vector<KeyValues>& entries, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        for (;;) {
            if (!budget.Step())
                return false;
            // Running out of bytes inside a block means the data was cut short.
            if (at == bytes.size())
                return depth == 0;
            const auto type = static_cast<unsigned char>(bytes[at++]);
            // At the top this ends the parse as well, and bytes after it are not looked at.
            if (type == kEnd)
                return true;
            KeyValues entry;
            if (!ReadString(entry.key))
                return false;
            switch (type) {
            case kBlock:
                entry.block = true;
                if (!ReadEntries(entry.entries, depth + 1))
                    return false;
                break;
            case kString:
                if (!ReadString(entry.value))
                    return false;
                break;
            case kInt32:
                if (!ReadInt32(entry.value))
                    return false;
                break;
            default:
                return false;
            }
            entries.push_back(std::move(entry));
        }
    }

private:
    static constexpr unsigned char kBlock = 0x00;
    static constexpr unsigned char kString = 0x01;
    static constexpr unsigned char kInt32 = 0x02;
    static constexpr unsigned char kEnd = 0x08;

    bool ReadString(std::string& out)
    {
        const std::size_t end = bytes.find('\0', at);
        if (end == std::string_view::npos)
            return false;
        out.assign(bytes.substr(at, end - at));
        at = end + 1;
        return true;
    }

    bool ReadInt32(std::string& out)
    {
        // The position never passes the size, so the subtraction cannot wrap.
        if (bytes.size() - at < 4)
            return false;
        // Built from the last byte down, whatever the machine's byte order: 01 02 00 00 gives 513.
        // The text is signed, so FF FF FF FF gives "-1", which SteamShortcuts masks back to
        // 4294967295.
        std::uint32_t bits = 0;
        for (int i = 3; i >= 0; --i)
            bits = bits << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
        at += 4;
        out = std::to_string(static_cast<std::int32_t>(bits));
        return true;
    }

    std::string_view bytes;
    ParseBudget& budget;
    std::size_t at = 0;
};

} // namespace

// The result points into entries, so it lasts only while this node is alive and its entries
// unchanged.
const KeyValues* KeyValues::Find(std::string_view name) const
{
    for (const KeyValues& entry : entries)
        if (NamesMatch(entry.key, name))
            return &entry;
    return nullptr;
}

// Passes over a block of that name to reach a later pair. An empty value comes back as an empty
// string, not as nullopt.
std::optional<std::string> KeyValues::Value(std::string_view name) const
{
    for (const KeyValues& entry : entries)
        if (!entry.block && NamesMatch(entry.key, name))
            return entry.value;
    return std::nullopt;
}

// The tree holds copies of the tokens, so it may outlive the text. After a failure the entries
// read so far are dropped with it.
std::optional<KeyValues> ParseKeyValues(std::string_view text, ParseBudget& budget)
{
    KeyValues top;
    top.block = true;
    if (!TextReader(text, budget).ReadEntries(top.entries, 0))
        return std::nullopt;
    return top;
}

std::optional<KeyValues> ParseBinaryKeyValues(std::string_view bytes, ParseBudget& budget)
{
    KeyValues top;
    top.block = true;
    if (!BinaryReader(bytes, budget).ReadEntries(top.entries, 0))
        return std::nullopt;
    return top;
}
