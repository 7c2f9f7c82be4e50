#include "winfile/detail/DosAttrib.h"

#include "winfile/detail/SysCalls.h"

#include <cerrno>
#include <cstdio>
#include <sys/xattr.h>
#include <vector>

namespace winfile::detail
{
namespace
{

bool notSupported(int err)
{
    return err == ENOTSUP || err == EOPNOTSUPP;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

DWORD parseDosAttrib(std::string_view value)
{
    if (auto nul = value.find('\0'); nul != std::string_view::npos)
        value = value.substr(0, nul);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!value.empty() && blank(value.front()))
        value.remove_prefix(1);
    if (value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
        value.remove_prefix(2);
    DWORD attributes = 0;
    for (std::size_t i = 0; i < value.size() && i < 8; ++i) {
        int digit = hexDigit(value[i]);
        if (digit < 0)
            break;
        attributes = (attributes << 4) | static_cast<DWORD>(digit);
    }
    return attributes & kXattrAttributes;
}

std::string formatDosAttrib(DWORD attributes)
{
    char text[16];
    int length = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attributes));
    return std::string(text, static_cast<std::size_t>(length));
}

DWORD readDosAttrib(int fd, const char* path)
{
    // A Samba 4 value is a few dozen bytes; grow once if it is bigger.
    std::vector<char> buffer(256);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ssize_t n = fd >= 0
                        ? sysCalls().fgetxattr(fd, kDosAttribName, buffer.data(), buffer.size())
                        : sysCalls().getxattr(path, kDosAttribName, buffer.data(), buffer.size());
        if (n >= 0)
            return parseDosAttrib(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (errno != ERANGE)
            return 0; // ENODATA, ENOTSUP, EACCES...: no attribute kept
        ssize_t size = fd >= 0 ? sysCalls().fgetxattr(fd, kDosAttribName, nullptr, 0)
                               : sysCalls().getxattr(path, kDosAttribName, nullptr, 0);
        if (size <= 0 || size > 65536)
            return 0;
        buffer.resize(static_cast<std::size_t>(size));
    }
    return 0;
}

int writeDosAttrib(int fd, const char* path, DWORD attributes)
{
    attributes &= kXattrAttributes;
    int rc;
    if (attributes == 0) {
        rc = fd >= 0 ? sysCalls().fremovexattr(fd, kDosAttribName)
                     : sysCalls().removexattr(path, kDosAttribName);
        if (rc != 0 && errno == ENODATA)
            return 0;
    } else {
        std::string text = formatDosAttrib(attributes);
        rc = fd >= 0 ? sysCalls().fsetxattr(fd, kDosAttribName, text.data(), text.size(), 0)
                     : sysCalls().setxattr(path, kDosAttribName, text.data(), text.size(), 0);
    }
    if (rc == 0 || notSupported(errno))
        return 0;
    return errno;
}

} // namespace winfile::detail
