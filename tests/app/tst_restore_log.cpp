#include "app/RestoreLog.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <string>
#include <unistd.h>

// What LogInstallation writes to standard error, read back from a file standing in for it.
QString LoggedLine(const QString& what, const std::string& folder = {})
{
    QTemporaryFile file;
    if (!file.open())
        return QStringLiteral("(no temporary file)");
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    LogInstallation(folder, what);
    dup2(saved, STDERR_FILENO);
    close(saved);
    file.seek(0);
    return QString::fromLocal8Bit(file.readAll());
}

class TestRestoreLog : public QObject
{
    Q_OBJECT

private slots:
    void linesFoldOntoOne_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("line");
        QTest::newRow("one line") << "refused: it  belongs to 0"
                                  << "refused: it  belongs to 0";
        QTest::newRow("paragraphs") << "Nothing was changed.\n\nC:\\x"
                                    << "Nothing was changed. C:\\x";
        QTest::newRow("blanks round a break") << "a \t\n  b"
                                              << "a b";
        QTest::newRow("break at the end") << "a\n"
                                          << "a ";
        QTest::newRow("break at the start") << "\r\n a"
                                            << " a";
    }

    void linesFoldOntoOne()
    {
        QFETCH(QString, what);
        QFETCH(QString, line);
        QCOMPARE(LoggedLine(what), "quorvale-dos-repair: " + line + "\n");
    }

    // A folder name is bytes: ones that are not text, and a line break, are
    // shown visibly rather than garbled or splitting the line.
    void folderShownVisibly()
    {
        QCOMPARE(LoggedLine("refused", "/home/a\xff\nb"),
                 QString("quorvale-dos-repair: installation /home/a\\xff\\nb: refused\n"));
    }
};

QTEST_APPLESS_MAIN(TestRestoreLog)

#include "tst_restore_log.moc"
