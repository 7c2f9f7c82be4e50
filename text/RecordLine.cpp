#include "text/RecordLine.h"

#include "text/VisibleText.h"

#include <cerrno>

#include <unistd.h>

namespace
{

// By hand: a regular expression is compiled on first use, on the way to the
// dialog that follows the line.
QString OnOneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        bool lineBreak = false;
        while (end < text.size() && text[end].isSpace())
            lineBreak = text[end++] == u'\n' || lineBreak;
        if (end == i)
            line += text[end++];
        else if (lineBreak)
            line += u' ';
        else
            line += QStringView(text).mid(i, end - i);
        i = end;
    }
    return line;
}

} // namespace

void WriteRecordLine(const QString& text)
{
    const QByteArray line =
        (QStringLiteral("quorvale-dos-repair: ") + OnOneLine(text) + QLatin1Char('\n'))
            .toLocal8Bit();
    for (qsizetype at = 0; at < line.size();) {
        const ssize_t written = ::write(STDERR_FILENO, line.constData() + at,
                                        static_cast<std::size_t>(line.size() - at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        at += written;
    }
}

QString InstallationPart(const std::string& folder)
{
    return folder.empty() ? QStringLiteral("no installation")
                          : QStringLiteral("installation %1").arg(VisiblePath(folder));
}
