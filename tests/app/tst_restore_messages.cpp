// Every kind of restore outcome against the exact words the user reads.
#include "app/RestoreMessages.h"

#include <QTest>

#include <cerrno>
#include <csignal>

// Hand-made restore outcomes go through the functions that word them for the user, and the results
// are compared with complete expected texts; no restore is run. QtTest calls each _data function
// first to fill a table, then the slot of the same name once per row. The wording table holds
// finished text, since its rows come from functions with different arguments. The failure table
// holds the outcome itself, because two functions are checked on it, and that is why
// RestoreOutcome has to be declared as a metatype.
Q_DECLARE_METATYPE(RestoreOutcome)

namespace
{

const std::string RepairCopy = "C:\\windows\\repair\\autoexec.nt";
const std::string StartupFile = "C:\\windows\\system32\\autoexec.nt";
const std::string RepairHost = "/p/drive_c/windows/repair/autoexec.nt";
const std::string StartupHost = "/p/drive_c/windows/system32/autoexec.nt";

// Spelled out rather than joined from RepairCopy and RepairHost, so a change to either constant
// has to be repeated here. Rows about reading the repair copy expect this block; rows about
// writing or replacing the start-up file expect StartupWhere.
const QString RepairWhere = "C:\\windows\\repair\\autoexec.nt\n"
                            "(on this computer: /p/drive_c/windows/repair/autoexec.nt)";
const QString StartupWhere = "C:\\windows\\system32\\autoexec.nt\n"
                             "(on this computer: /p/drive_c/windows/system32/autoexec.nt)";
// The ending when a start-up file existed, was not replaced and no temporary file remains. With
// targetExisted false, rows expect just "Nothing was changed."
const QString AsItWas = "Nothing was changed. The start-up file is as it was:\n"
                        "C:\\windows\\system32\\autoexec.nt";
// Ends in a blank line, so the next paragraph is appended directly.
const QString NotRestored = "System Files could not be restored.\n\n";
const QString Cancelled = "The restore was cancelled; System Files were not restored.\n\n";

// The length is passed along because a string_view needs no terminating zero. A row's literal
// becomes a QByteArray up to its first zero byte, so a zero byte cannot be tested this way.
QString Visible(const QByteArray& bytes)
{
    return VisiblePath(std::string_view(bytes.constData(), bytes.size()));
}

// Sets just the two Windows paths; everything else keeps the defaults of RestoreOutcome, and the
// rows rely on those.
RestoreOutcome Outcome()
{
    RestoreOutcome outcome;
    outcome.repairCopy = RepairCopy;
    outcome.startupFile = StartupFile;
    return outcome;
}

// lastError selects the sentence after "Reason:", and posixError adds the bracketed system text,
// with 0 leaving the brackets out. The host paths are filled in for every step, even None, and
// replaced is left alone, so the outcome counts as "not replaced" until Replaced() is applied.
RestoreOutcome Failed(ReplaceStep step, DWORD lastError, int posixError, bool targetExisted)
{
    RestoreOutcome outcome = Outcome();
    outcome.report.failedStep = step;
    outcome.report.posixError = posixError;
    outcome.report.targetExisted = targetExisted;
    outcome.report.sourceHostPath = RepairHost;
    outcome.report.targetHostPath = StartupHost;
    outcome.lastError = lastError;
    return outcome;
}

// Takes the outcome by value, as Replaced and Source do, so the caller's copy stays unchanged and
// can serve several rows.
RestoreOutcome WithLeftovers(RestoreOutcome outcome, std::vector<std::string> leftovers)
{
    outcome.report.leftBehind = std::move(leftovers);
    return outcome;
}

// Laid over Failed(). With step None this makes a full success; with FlushFolder it makes a
// restore that happened but is not confirmed on disk.
RestoreOutcome Replaced(RestoreOutcome outcome, bool readOnlyRecorded)
{
    outcome.report.replaced = true;
    outcome.report.readOnlyRecorded = readOnlyRecorded;
    return outcome;
}

RestoreOutcome Source(RestoreOutcome outcome, SourceProblem problem)
{
    outcome.report.sourceProblem = problem;
    return outcome;
}

// The restore never reported back, so no step, error or host path is set and the expected texts
// show Windows paths alone. copyComplete decides whether the start-up file is known to be
// untouched.
RestoreOutcome NotReturned(bool copyComplete)
{
    RestoreOutcome outcome = Outcome();
    outcome.layerReturned = false;
    outcome.copyComplete = copyComplete;
    return outcome;
}

} // namespace

// The row helpers stand under plain private, not private slots: QtTest runs private slots without
// arguments as tests of their own.
class TestRestoreMessages : public QObject
{
    Q_OBJECT

private slots:
    // Texts made by the pure functions, each against the exact words.
    void wording_data()
    {
        // Columns must exist before the first row, and each row streams its values in this order.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        // All four helpers fill one table, so row names have to be unique across them. The texts
        // are produced here, before the first comparison runs.
        visiblePathRows();
        lookUpRows();
        restoredWarningRows();
        signalEndRows();
    }
    void wording()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

private:
    // Readable UTF-8 stays as it is, invalid bytes become \xNN, and control characters become
    // escapes. A real backslash is not doubled, so the shown form cannot be turned back into the
    // path unambiguously.
    void visiblePathRows()
    {
        QTest::newRow("plain") << Visible("C:\\windows") << "C:\\windows";
        QTest::newRow("UTF-8 kept") << Visible("/home/z\xc3\xbc") << "/home/z\u00fc";
        QTest::newRow("byte 0xff, newline")
            << Visible("/p/a\xff\nb") << QStringLiteral("/p/a\\xff\\nb");
        // Tab and return have short escapes; 0x1b has none here and falls back to its four-digit
        // code point.
        QTest::newRow("tab, return, escape")
            << Visible("a\tb\rc\x1b") << QStringLiteral("a\\tb\\rc\\u001b");
        // Valid UTF-8 that must still be escaped: e2 80 ae is U+202E, which would make the rest of
        // the path display right to left. A hex escape in a literal takes in every hex digit that
        // follows, so the next character has to be one like y.
        QTest::newRow("direction mark") << Visible("x\xe2\x80\xaey") << "x\\u202ey";
        // c0 af would decode to 0x2f, a slash, but UTF-8 forbids the two-byte form of a one-byte
        // character. Both bytes are shown so that no separator appears that the path does not
        // have.
        QTest::newRow("overlong slash") << Visible("\xc0\xaf") << "\\xc0\\xaf";
        // ed a0 80 would decode to 0xd800, a surrogate, which UTF-8 does not allow; all three
        // bytes are escaped singly.
        QTest::newRow("surrogate") << Visible("\xed\xa0\x80") << "\\xed\\xa0\\x80";
        // e2 announces three bytes but only two are there, so decoding must stop at the end of the
        // view and escape what it has.
        QTest::newRow("cut short at the end") << Visible("a\xe2\x80") << "a\\xe2\\x80";
    }

    // LookUpFailure is filled by position: directory, Windows error, POSIX error, length needed,
    // buffer size, installation folder. Three of these are plain numbers in a row, so reordering
    // the fields could change the meaning of the rows without a compile error.
    void lookUpRows()
    {
        QTest::newRow("no drive C:")
            << LookUpFailureText(LookUpFailure{DirectoryLookUp::System, ERROR_PATH_NOT_FOUND,
                                               ENOENT, 0, 255, "/p"})
            << NotRestored +
                   "Looking up the system directory failed.\n\n"
                   "Reason: The system cannot find the path specified. (No such file or "
                   "directory)\n"
                   "The Windows installation was looked for in /p (drive C: is its drive_c or "
                   "dosdevices/c: folder); set WINEPREFIX to use another.\n\n"
                   "Nothing was changed.";
        QTest::newRow("no home")
            << LookUpFailureText(
                   LookUpFailure{DirectoryLookUp::Windows, ERROR_PATH_NOT_FOUND, 0, 0, 255, ""})
            << NotRestored + "Looking up the Windows directory failed.\n\n"
                             "Reason: The system cannot find the path specified.\n"
                             "No home folder is known; set WINEPREFIX to the folder of the Windows "
                             "installation.\n\n"
                             "Nothing was changed.";
        // The call itself did not fail, hence ERROR_SUCCESS; the result did not fit. Both sizes
        // count the terminating zero, so 304 needed and 255 available are shown as 303 and 254
        // characters. The hint about WINEPREFIX is absent, as the folder was found.
        QTest::newRow("too long for the buffer")
            << LookUpFailureText(
                   LookUpFailure{DirectoryLookUp::Windows, ERROR_SUCCESS, 0, 304, 255, "/p"})
            << NotRestored + "Looking up the Windows directory failed.\n\n"
                             "Reason: Its path needs 303 characters; at most 254 fit.\n\n"
                             "Nothing was changed.";
    }

private slots:
    // cancel is the expected answer of IsCancel, checked on the same outcome as the text.
    void failure_data()
    {
        QTest::addColumn<RestoreOutcome>("outcome");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("text");

        // For OpenSource the error picks the heading: file not found gives "could not be found",
        // while the next two rows expect "cannot be read".
        QTest::newRow("repair copy missing")
            << Failed(ReplaceStep::OpenSource, ERROR_FILE_NOT_FOUND, ENOENT, true) << false
            << NotRestored + "The repair copy could not be found.\n\n" + RepairWhere +
                   "\n\nReason: The system cannot find the file specified. (No such file or "
                   "directory)\n\n" +
                   AsItWas;
        // "Access is denied" alone would mislead here, so the source problem adds a second
        // sentence saying what stands in the file's place.
        QTest::newRow("repair copy is a folder")
            << Source(Failed(ReplaceStep::OpenSource, ERROR_ACCESS_DENIED, 0, true),
                      SourceProblem::Folder)
            << false
            << NotRestored + "The repair copy cannot be read.\n\n" + RepairWhere +
                   "\n\nReason: Access is denied.\nIt is a folder, not a file.\n\n" + AsItWas;
        QTest::newRow("repair copy is a device")
            << Source(Failed(ReplaceStep::OpenSource, ERROR_NOT_SUPPORTED, 0, true),
                      SourceProblem::Device)
            << false
            << NotRestored + "The repair copy cannot be read.\n\n" + RepairWhere +
                   "\n\nReason: The request is not supported.\nIt is a device, not an ordinary "
                   "file.\n\n" +
                   AsItWas;
        QTest::newRow("reading fails")
            << Failed(ReplaceStep::ReadSource, ERROR_READ_FAULT, EIO, true) << false
            << NotRestored + "Reading the repair copy failed.\n\n" + RepairWhere +
                   "\n\nReason: The system cannot read from the specified device. (Input/output "
                   "error)\n\n" +
                   AsItWas;
        // Staging concerns the folder, so both paths are expected without their last part: the
        // Windows one is cut at a backslash, the host one at a slash.
        QTest::newRow("read-only mount, no start-up file")
            << Failed(ReplaceStep::Stage, ERROR_ACCESS_DENIED, EROFS, false) << false
            << NotRestored +
                   "Preparing the new start-up file in the system directory failed.\n\n"
                   "C:\\windows\\system32\n(on this computer: /p/drive_c/windows/system32)\n\n"
                   "Reason: Access is denied. (Read-only file system)\n\n"
                   "Nothing was changed.";
        // With a temporary file remaining, "Nothing was changed" would be untrue, so the ending
        // speaks of the start-up file alone.
        QTest::newRow("quota, stage left behind")
            << WithLeftovers(Failed(ReplaceStep::Copy, ERROR_DISK_FULL, EDQUOT, true),
                             {"/p/drive_c/windows/system32/.qdr-1.tmp"})
            << false
            << NotRestored + "Writing the copy into the system directory failed.\n\n" +
                   StartupWhere +
                   "\n\nReason: There is not enough space on the disk. (Disk quota exceeded)\n\n"
                   "The start-up file is as it was:\nC:\\windows\\system32\\autoexec.nt\n\n"
                   "A temporary file was left behind; you may delete it:\n"
                   "/p/drive_c/windows/system32/.qdr-1.tmp";
        // Two leftovers switch the sentence to the plural, and their paths are escaped too: byte
        // 0xff appears as \xff. No start-up file existed, so none is named in the ending.
        QTest::newRow("two left behind, no start-up file")
            << WithLeftovers(Failed(ReplaceStep::Flush, ERROR_WRITE_FAULT, EIO, false),
                             {"/p/s/a.tmp", "/p/s/b\xff.tmp"})
            << false
            << NotRestored + "Writing the new start-up file to disk failed.\n\n" + StartupWhere +
                   "\n\nReason: The system cannot write to the specified device. (Input/output "
                   "error)\n\n"
                   "The start-up file was not changed.\n\n"
                   "Temporary files were left behind; you may delete them:\n"
                   "/p/s/a.tmp\n/p/s/b\\xff.tmp";
        // CheckTarget with access denied covers two cases. An existing target without a POSIX
        // error is read-only; EISDIR in the next row means a folder holds the name, and
        // targetExisted is then false.
        QTest::newRow("start-up file read-only")
            << Failed(ReplaceStep::CheckTarget, ERROR_ACCESS_DENIED, 0, true) << false
            << NotRestored + "Replacing the start-up file failed.\n\n" + StartupWhere +
                   "\n\nReason: Access is denied.\nThe present start-up file is read-only, as a "
                   "restore leaves it; clear its read-only attribute to restore it again.\n\n" +
                   AsItWas;
        QTest::newRow("folder in the way")
            << Failed(ReplaceStep::CheckTarget, ERROR_ACCESS_DENIED, EISDIR, false) << false
            << NotRestored + "Replacing the start-up file failed.\n\n" + StartupWhere +
                   "\n\nReason: Access is denied. (Is a directory)\n"
                   "A folder of that name is in the way.\n\nNothing was changed.";
        // Marking fails before the replacement, so the old file is still in place and this is a
        // failure. Compare the row "unconfirmed, not read-only", where the file was replaced
        // without the mark.
        QTest::newRow("attributes not supported")
            << Failed(ReplaceStep::SetAttributes, ERROR_NOT_SUPPORTED, ENOSYS, true) << false
            << NotRestored + "Marking the new start-up file read-only failed.\n\n" + StartupWhere +
                   "\n\nReason: The request is not supported. (Function not implemented)\n\n" +
                   AsItWas;
        QTest::newRow("repair copy changed")
            << Failed(ReplaceStep::SourceChanged, ERROR_READ_FAULT, 0, true) << false
            << NotRestored + "The repair copy changed while it was copied.\n\n" + RepairWhere +
                   "\n\nReason: The system cannot read from the specified device.\n"
                   "Something wrote to it or replaced it meanwhile; try again once nothing "
                   "else uses it.\n\n" +
                   AsItWas;
        // replaced is true, so the opening must not say the restore failed and the ending must not
        // say the file is as it was, although a step did fail.
        QTest::newRow("folder flush fails after the rename")
            << Replaced(Failed(ReplaceStep::FlushFolder, ERROR_WRITE_FAULT, EIO, true), true)
            << false
            << "System Files were restored, but not confirmed on disk.\n\n"
               "Writing the change to disk could not be confirmed.\n\n" +
                   StartupWhere +
                   "\n\nReason: The system cannot write to the specified device. (Input/output "
                   "error)\n\n"
                   "The start-up file already holds the repair copy and is read-only. Should "
                   "the computer stop before the disk has caught up, run this tool again after "
                   "the restart.";
        // readOnlyRecorded false swaps the clause about the read-only mark. targetExisted is false
        // here and true in the row above, yet the text does not mention it.
        QTest::newRow("unconfirmed, not read-only")
            << Replaced(Failed(ReplaceStep::FlushFolder, ERROR_WRITE_FAULT, EIO, false), false)
            << false
            << "System Files were restored, but not confirmed on disk.\n\n"
               "Writing the change to disk could not be confirmed.\n\n" +
                   StartupWhere +
                   "\n\nReason: The system cannot write to the specified device. (Input/output "
                   "error)\n\n"
                   "The start-up file already holds the repair copy; this file system could "
                   "not mark it read-only. Should the computer stop before the disk has caught "
                   "up, run this tool again after the restart.";
        // A cancel is the user's own doing, so no "Reason:" paragraph is expected even though
        // lastError is set.
        QTest::newRow("cancelled") << Failed(ReplaceStep::Cancelled, ERROR_REQUEST_ABORTED, 0, true)
                                   << true << Cancelled + AsItWas;
        QTest::newRow("cancelled, no start-up file")
            << Failed(ReplaceStep::Cancelled, ERROR_REQUEST_ABORTED, 0, false) << true
            << Cancelled + "Nothing was changed.";
        // Counts as a cancel though failedStep is not Cancelled. The file named is the repair
        // copy, as the tool was still waiting for the copying.
        QTest::newRow("stopped waiting while copying")
            << NotReturned(false) << true
            << Cancelled + "The copy did not go on, so the tool stopped waiting for it:\n"
                           "C:\\windows\\repair\\autoexec.nt\n\nNothing was changed.";
        // Once the copy is complete, the replacement may or may not have taken place, so the text
        // promises neither and does not use the usual Cancelled opening.
        QTest::newRow("stopped waiting after copying")
            << NotReturned(true) << true
            << "The restore was cancelled, but writing the new start-up file to disk did not "
               "finish, so the tool stopped waiting for it:\n"
               "C:\\windows\\system32\\autoexec.nt\n\n"
               "The start-up file is either as it was or already holds the repair copy. Once "
               "the disk answers again, run this tool again.";

        // Built in steps because it overrides the paths set by Outcome and Failed. Both forms need
        // escaping: a raw newline in a path would look like one of the message's own line breaks.
        RestoreOutcome oddPath = Failed(ReplaceStep::OpenSource, ERROR_FILE_NOT_FOUND, 0, false);
        oddPath.repairCopy = "C:\\r\xff\\a\nb";
        oddPath.report.sourceHostPath = "/p/r\xff/a\nb";
        QTest::newRow("path with byte 0xff and a newline")
            << oddPath << false
            << NotRestored + "The repair copy could not be found.\n\n"
                             "C:\\r\\xff\\a\\nb\n(on this computer: /p/r\\xff/a\\nb)\n\n"
                             "Reason: The system cannot find the file specified.\n\n"
                             "Nothing was changed.";
    }
    void failure()
    {
        QFETCH(RestoreOutcome, outcome);
        QFETCH(bool, cancel);
        QFETCH(QString, text);
        // QCOMPARE leaves the slot on a mismatch, so IsCancel goes unchecked for a row whose text
        // is wrong.
        QCOMPARE(RestoreFailureText(outcome), text);
        QCOMPARE(IsCancel(outcome), cancel);
    }

private:
    void restoredWarningRows()
    {
        // Step None together with replaced is a completed restore; the two outcomes differ only in
        // whether the read-only mark was recorded.
        const RestoreOutcome restored = Replaced(Failed(ReplaceStep::None, 0, 0, true), true);
        const RestoreOutcome writable = Replaced(Failed(ReplaceStep::None, 0, 0, true), false);
        const std::vector<std::string> stale{"/p/drive_c/windows/system32/.~qdr-1.tmp"};
        const QString notReadOnly =
            "This file system could not mark the new start-up file read-only:\n\n" + StartupWhere +
            "\n\nIt holds the repair copy, but other programs can change it, and a later "
            "restore will replace it without asking.";
        const QString leftBehind = "A temporary file was left behind; you may delete it:\n"
                                   "/p/drive_c/windows/system32/.~qdr-1.tmp";
        // An empty text means there is nothing to warn about.
        QTest::newRow("restored, all well") << RestoredWarningText(restored) << QString();
        QTest::newRow("restored, not read-only") << RestoredWarningText(writable) << notReadOnly;
        QTest::newRow("restored, stale stage left")
            << RestoredWarningText(WithLeftovers(restored, stale)) << leftBehind;
        // Both warnings apply at once: the read-only one comes first, with a blank line between
        // them.
        QTest::newRow("restored, both") << RestoredWarningText(WithLeftovers(writable, stale))
                                        << notReadOnly + "\n\n" + leftBehind;
    }

    // One-line reports for a restore during which a signal arrived. The signal number appears by
    // name, and the line carries no newline of its own.
    void signalEndRows()
    {
        const QString start = "quorvale-dos-repair: ";
        const RestoreOutcome cancelled =
            Failed(ReplaceStep::Cancelled, ERROR_REQUEST_ABORTED, 0, true);
        QTest::newRow("signal, cancelled")
            << SignalEndLine(SIGTERM, cancelled)
            << start + "SIGTERM during the restore: stopped; nothing was changed.";
        // The signal came too late to stop anything, so the line reports the restore as done
        // rather than as stopped.
        QTest::newRow("signal, finished first")
            << SignalEndLine(SIGHUP, Replaced(Failed(ReplaceStep::None, 0, 0, true), true))
            << start + "SIGHUP during the restore: the start-up file was restored.";
        // Same uncertainty as in the dialog text: the copy was complete, so either state of the
        // start-up file is possible.
        QTest::newRow("signal, stuck after copying")
            << SignalEndLine(SIGINT, NotReturned(true))
            << start + "SIGINT during the restore: stopped waiting; the start-up file is "
                       "either as it was or holds the repair copy.";
        // A leftover again rules out "nothing was changed"; its path follows on the same line.
        QTest::newRow("signal, left behind")
            << SignalEndLine(SIGTERM, WithLeftovers(cancelled, {"/p/s/x.tmp"}))
            << start + "SIGTERM during the restore: stopped; the start-up file was not "
                       "changed. Left behind: /p/s/x.tmp";
    }
};

// No application object is created, as the tests only build and compare strings. The .moc include
// has to follow the class, because Q_OBJECT is used in a source file.
QTEST_APPLESS_MAIN(TestRestoreMessages)

#include "tst_restore_messages.moc"
