// Writes the table of character classes the text library uses (Characters.cpp):
// the code points that QChar::isPrint and QChar::isSpace class as such, as sorted
// ranges. Run at build time, so that the library follows the Unicode tables of
// the Qt the window runs with, without linking Qt itself.
#include <QChar>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace
{

constexpr char32_t kLastCodePoint = QChar::LastValidCodePoint;

// Every range of code points for which `inClass` holds, as "{first, last}," lines.
template <typename Class> QString Ranges(Class inClass)
{
    QString lines;
    for (char32_t codePoint = 0; codePoint <= kLastCodePoint; ++codePoint) {
        if (!inClass(codePoint))
            continue;
        const char32_t first = codePoint;
        while (codePoint < kLastCodePoint && inClass(codePoint + 1))
            ++codePoint;
        lines += QStringLiteral("    {0x%1, 0x%2},\n")
                     .arg(uint(first), 0, 16)
                     .arg(uint(codePoint), 0, 16);
    }
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qdr-character-table OUTPUT\n");
        return 2;
    }
    QFile output(QString::fromLocal8Bit(argv[1]));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "qdr-character-table: %s: %s\n", argv[1],
                     qPrintable(output.errorString()));
        return 1;
    }
    QTextStream out(&output);
    out << "// Made by qdr-character-table from the Unicode tables of Qt " << qVersion()
        << ". Do not edit.\n\n"
        << "// Not printable: of a category Other (QChar::isPrint).\n"
        << "constexpr CodePointRange kNotPrintable[] = {\n"
        << Ranges([](char32_t c) { return !QChar::isPrint(c); }) << "};\n\n"
        << "// White space (QChar::isSpace).\n"
        << "constexpr CodePointRange kSpaces[] = {\n"
        << Ranges([](char32_t c) { return QChar::isSpace(c); }) << "};\n";
    out.flush();
    if (out.status() != QTextStream::Ok || !output.flush()) {
        std::fprintf(stderr, "qdr-character-table: %s: %s\n", argv[1],
                     qPrintable(output.errorString()));
        return 1;
    }
    return 0;
}
