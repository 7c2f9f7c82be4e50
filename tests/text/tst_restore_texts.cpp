// The words of the restore that no fault of the handler's own tests reaches:
// paths and names shown visibly, the classes of characters that rule is made
// of, the directory look-ups, the line a signal leaves and how lines are
// folded. Reports come from the layer itself, never made by hand.
#include "SysCallFaults.h"
#include "text/Characters.h"
#include "text/RecordLine.h"
#include "text/RestoreTexts.h"
#include "text/VisibleText.h"
#include "winfile/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Qt's metatype system carries both types through addColumn and QFETCH in the tables below.
Q_DECLARE_METATYPE(LookUpFailure)
Q_DECLARE_METATYPE(SourceProblem)

using winfile::detail::realSysCalls;
using winfile::detail::ScopedSysCall;
using winfile::detail::SysCalls;

namespace
{

// Both look-up failure rows expect this heading, blank line included, in front of their own text.
const QString NotRestored = "System Files could not be restored.\n\n";

QString Visible(const QByteArray& bytes)
{
    // The length goes along with the pointer, so the bytes need not be valid UTF-8 or end in a
    // null.
    return QString::fromStdString(VisiblePath(std::string_view(bytes.constData(), bytes.size())));
}

// What a line written to standard error reads, taken from a file standing in
// for it.
QString Written(const std::function<void()>& write)
{
    QTemporaryFile file;
    // On failure the returned words match no expected line, so the caller's comparison fails and
    // shows why.
    if (!file.open())
        return QStringLiteral("(no temporary file)");
    // Descriptor 2 itself is redirected, so the text is caught whether it is written through stdio
    // or straight to the descriptor. The duplicate kept here is the way back to the real standard
    // error.
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    write();
    // Put back before the file is read, so later messages reach the real standard error. Closing
    // the duplicate keeps repeated calls from using up descriptors.
    dup2(saved, STDERR_FILENO);
    close(saved);
    // The redirected descriptor shares its offset with the file's own, which therefore stands at
    // the end after the write. Without going back to 0, readAll() would find nothing.
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Table-driven checks of the wording functions, plus real restores inside the temporary prefix.
// All test functions share that folder, so init() sets its two files up again before each function
// and each data row.
class TestRestoreTexts : public QObject
{
    Q_OBJECT

    // A prefix with a repair copy and a start-up file, for the layer to work on.
    QTemporaryDir prefix;

    // Runs one restore on the installation chosen by init() and hands back the report, which is
    // what the wording functions take. The call's own result is dropped. Pass a control to have
    // the restore cancelled.
    REPLACE_REPORT Restore(REPLACE_CONTROL* control = nullptr)
    {
        REPLACE_REPORT report;
        ReplaceFileWithCopyA(R"(C:\windows\repair\autoexec.nt)",
                             R"(C:\windows\system32\autoexec.nt)", FILE_ATTRIBUTE_READONLY, control,
                             &report);
        return report;
    }

private slots:
    void init()
    {
        const QString windows = prefix.path() + "/drive_c/windows";
        QVERIFY(QDir().mkpath(windows + "/system32") && QDir().mkpath(windows + "/repair"));
        QFile repair(windows + "/repair/autoexec.nt");
        QVERIFY(repair.open(QIODevice::WriteOnly) && repair.write("repair") == 6);
        QFile startup(windows + "/system32/autoexec.nt");
        QVERIFY(startup.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(startup.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        // The path is handed over as file name bytes, not as UTF-16 text.
        UseWindowsInstallation(QFile::encodeName(prefix.path()).toStdString());
    }

    void visiblePath_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << Visible("C:\\windows") << "C:\\windows";
        QTest::newRow("UTF-8 kept") << Visible("/home/z\xc3\xbc") << "/home/z\u00fc";
        // Two kinds of escape meet here: a byte that is not valid UTF-8 is shown by its value as
        // \xff, a newline by its short form \n.
        QTest::newRow("byte 0xff, newline")
            << Visible("/p/a\xff\nb") << QStringLiteral("/p/a\\xff\\nb");
        QTest::newRow("tab, return, escape")
            << Visible("a\tb\rc\x1b") << QStringLiteral("a\\tb\\rc\\u001b");
        // The bytes E2 80 AE are U+202E, the right-to-left override. Shown raw, it would reverse
        // the order in which the rest of the path is displayed.
        QTest::newRow("direction mark") << Visible("x\xe2\x80\xaey") << "x\\u202ey";
        // Decoded carelessly, C0 AF gives 0x2F, a slash, but UTF-8 forbids this longer form. Each
        // byte must appear as its own escape.
        QTest::newRow("overlong slash") << Visible("\xc0\xaf") << "\\xc0\\xaf";
        // ED A0 80 would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow.
        QTest::newRow("surrogate") << Visible("\xed\xa0\x80") << "\\xed\\xa0\\x80";
        // E2 announces three bytes and only two are there, so the decoder must stop at the end of
        // the input and escape both.
        QTest::newRow("cut short at the end") << Visible("a\xe2\x80") << "a\\xe2\\x80";
    }
    void visiblePath()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    // The rule cuts a long name where a whole unit ends, counting as the
    // window counts: a character beyond U+FFFF is two.
    void visibleName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("expected");
        // The isolate marks U+2068 and U+2069 around the name are not counted, nor is the
        // ellipsis: "Office" fits in 6, and a limit of 4 keeps "Offi" and adds the ellipsis.
        QTest::newRow("fits") << QByteArray("Office") << 6 << "\u2068Office\u2069";
        QTest::newRow("cut") << QByteArray("Office") << 4 << "\u2068Offi\u2026\u2069";
        // The newline is shown as two characters, which makes 3 + 2 = 5 against a limit of 4. The
        // whole escape goes, rather than leaving a lone backslash after "abc".
        QTest::newRow("escape kept whole") << QByteArray("abc\n") << 4 << "\u2068abc\u2026\u2069";
        QTest::newRow("beyond U+FFFF fits")
            << QByteArray("ab\U0001F600") << 4 << "\u2068ab\U0001F600\u2069";
        // The emoji counts as two, so the name is 4 long. A limit of 3 would split its surrogate
        // pair, so it is left out whole.
        QTest::newRow("beyond U+FFFF cut")
            << QByteArray("ab\U0001F600") << 3 << "\u2068ab\u2026\u2069";
    }
    void visibleName()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, maxLength);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(
                     VisibleName(name.toStdString(), static_cast<std::size_t>(maxLength))),
                 expected);
    }

    // The table made at build time holds what Qt says of every code point.
    void characterClassesAsQt()
    {
        // Goes through all code points, surrogates included, in one function instead of a row
        // each. QFAIL returns at the first difference.
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (IsPrintable(c) != QChar::isPrint(c) || IsSpace(c) != QChar::isSpace(c))
                QFAIL(qPrintable(QStringLiteral("U+%1 is classed unlike Qt")
                                     .arg(uint(c), 4, 16, QLatin1Char('0'))));
        }
        // One past the last code point must still get an answer: not printable.
        QVERIFY(!IsPrintable(0x110000));
    }

    void sourceProblemText_data()
    {
        QTest::addColumn<SourceProblem>("problem");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << SourceProblem::None << "";
        QTest::newRow("folder") << SourceProblem::Folder << "a folder";
        QTest::newRow("device") << SourceProblem::Device << "a device";
        QTest::newRow("FIFO") << SourceProblem::Fifo << "a named pipe (FIFO)";
        QTest::newRow("socket") << SourceProblem::Socket << "a socket";
        QTest::newRow("/proc") << SourceProblem::PseudoFile
                               << "a generated file of a pseudo file system such as /proc";
    }
    void sourceProblemText()
    {
        QFETCH(SourceProblem, problem);
        QFETCH(QString, text);
        const std::string_view words = SourceProblemText(problem);
        // Built from pointer and length, because a string_view need not end in a null.
        QCOMPARE(QString::fromUtf8(words.data(), qsizetype(words.size())), text);
    }

    void lookUpFailure_data()
    {
        QTest::addColumn<LookUpFailure>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("no installation chosen")
            << LookUpFailure{DirectoryLookUp::Windows, ERROR_PATH_NOT_FOUND, 0, 0, 255, ""}
            << NotRestored + "Looking up the Windows directory failed.\n\n"
                             "Reason: The system cannot find the path specified.\n"
                             "No Windows installation was chosen; set WINEPREFIX to the folder "
                             "of the Windows installation.\n\n"
                             "Nothing was changed.";
        // The sizes 304 and 255 include the terminating null, so the text speaks of 303 characters
        // needed and 254 that fit.
        QTest::newRow("too long for the buffer")
            << LookUpFailure{DirectoryLookUp::Windows, ERROR_SUCCESS, 0, 304, 255, "/p"}
            << NotRestored + "Looking up the Windows directory failed.\n\n"
                             "Reason: Its path needs 303 characters; at most 254 fit.\n\n"
                             "Nothing was changed.";
    }
    void lookUpFailure()
    {
        QFETCH(LookUpFailure, failure);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(LookUpFailureText(failure)), text);
    }

    // The line a termination signal leaves, for what the layer did.
    void signalEndLine()
    {
        // Cancelled before the restore starts, so it has to stop without having changed anything.
        REPLACE_CONTROL cancelled;
        QVERIFY(cancelled.Cancel());
        QCOMPARE(QString::fromStdString(SignalEndLine(SIGTERM, Restore(&cancelled))),
                 QString("SIGTERM during the restore: stopped; nothing was changed."));
        REPLACE_REPORT leftBehind;
        {
            // Three faults together make a restore leave a file behind. Refusing unnamed temporary
            // files makes the layer use a named one, the failing flush stops the restore, and the
            // failing unlinkat keeps the clean-up from removing the file. They last until the end
            // of this block.
            ScopedSysCall<&SysCalls::openat> named(
                [](int dir, const char* path, int flags, mode_t mode) {
                    // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared. A
                    // plain non-zero test would also refuse ordinary folder opens.
                    if ((flags & O_TMPFILE) == O_TMPFILE) {
                        errno = EOPNOTSUPP;
                        return -1;
                    }
                    return realSysCalls().openat(dir, path, flags, mode);
                });
            ScopedSysCall<&SysCalls::fsync> flushFails([](int) {
                errno = EIO;
                return -1;
            });
            ScopedSysCall<&SysCalls::unlinkat> removalFails([](int, const char*, int) {
                errno = EIO;
                return -1;
            });
            leftBehind = Restore();
        }
        // Checked first because front() on an empty list is undefined; QCOMPARE leaves the
        // function when it fails.
        QCOMPARE(leftBehind.leftBehind.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(SignalEndLine(SIGINT, leftBehind)),
                 "SIGINT during the restore: stopped; the start-up file was not changed. Left "
                 "behind: " +
                     QString::fromStdString(leftBehind.leftBehind.front()));
        // Shows that the reported path names a real file, and clears it away before the next
        // restore.
        QVERIFY(QFile::remove(QString::fromStdString(leftBehind.leftBehind.front())));
        // With the faults gone this restore completes, so the line must say so even though a
        // signal came.
        QCOMPARE(QString::fromStdString(SignalEndLine(SIGHUP, Restore())),
                 QString("SIGHUP during the restore: the start-up file was restored."));
    }

    void linesFoldOntoOne_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("line");
        // Blanks that touch no line break stay as they are, the double one included.
        QTest::newRow("one line") << "refused: it  belongs to 0"
                                  << "refused: it  belongs to 0";
        QTest::newRow("paragraphs") << "Nothing was changed.\n\nC:\\x"
                                    << "Nothing was changed. C:\\x";
        QTest::newRow("blanks round a break") << "a \t\n  b"
                                              << "a b";
        // A break at either end still becomes one blank; nothing is trimmed.
        QTest::newRow("break at the end") << "a\n"
                                          << "a ";
        QTest::newRow("break at the start") << "\r\n a"
                                            << " a";
        // The U+3000 after "a" touches no break and stays. The no-break space before the newline
        // and the U+3000 after it fold into one plain blank.
        QTest::newRow("Unicode blanks") << "a\u3000b\u00a0\n\u3000c"
                                        << "a\u3000b c";
    }
    void linesFoldOntoOne()
    {
        QFETCH(QString, what);
        QFETCH(QString, line);
        QCOMPARE(Written([&] { WriteRecordLine(what.toStdString()); }),
                 "quorvale-dos-repair: " + line + "\n");
    }

    // A folder name is bytes: ones that are not text, and a line break, are
    // shown visibly rather than garbled or splitting the line.
    void folderShownVisibly()
    {
        // The newline in the name is already escaped when WriteRecordLine gets the text, so it is
        // shown as \n and not folded into a blank.
        QCOMPARE(Written([] { WriteRecordLine(InstallationPart("/home/a\xff\nb") + ": refused"); }),
                 QString("quorvale-dos-repair: installation /home/a\\xff\\nb: refused\n"));
    }
};

QTEST_APPLESS_MAIN(TestRestoreTexts)

#include "tst_restore_texts.moc"
