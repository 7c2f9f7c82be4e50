#include "text/RecordLine.h"

#include "text/Characters.h"
#include "text/Concat.h"
#include "text/VisibleText.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace
{

// The length of the run of white space at the start of text, and whether it
// holds a line break.
std::size_t SpaceRun(std::string_view text, bool& lineBreak)
{
    std::size_t end = 0;
    lineBreak = false;
    char32_t codePoint = 0;
    while (end < text.size()) {
        const std::size_t length = DecodeUtf8(text.substr(end), codePoint);
        if (length == 0 || !IsSpace(codePoint))
            break;
        lineBreak = lineBreak || codePoint == U'\n';
        end += length;
    }
    return end;
}

std::string OnOneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    while (!text.empty()) {
        bool lineBreak = false;
        std::size_t taken = SpaceRun(text, lineBreak);
        if (taken == 0) {
            char32_t codePoint = 0;
            taken = std::max<std::size_t>(DecodeUtf8(text, codePoint), 1);
            line += text.substr(0, taken);
        } else if (lineBreak) {
            line += ' ';
        } else {
            line += text.substr(0, taken);
        }
        text.remove_prefix(taken);
    }
    return line;
}

} // namespace

void WriteRecordLine(std::string_view text)
{
    const std::string line = Concat("quorvale-dos-repair: ", OnOneLine(text), '\n');
    for (std::size_t at = 0; at < line.size();) {
        const ssize_t written = ::write(STDERR_FILENO, line.data() + at, line.size() - at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        at += static_cast<std::size_t>(written);
    }
}

std::string InstallationPart(std::string_view folder)
{
    return folder.empty() ? std::string("no installation")
                          : Concat("installation ", VisiblePath(folder));
}
