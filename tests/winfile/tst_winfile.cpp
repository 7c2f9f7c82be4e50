// The Windows-file layer's floor on real files: how Windows paths map onto a
// prefix (names regardless of case, drives, the 32-bit program's view of a
// 64-bit installation), what each failure keeps of its errno, and the
// directory look-ups. Each test lays out a prefix in a fresh QTemporaryDir.
#include "WinFileTestSupport.h"
#include "winfile/DirectoryNames.h"
#include "winfile/PathResolver.h"
#include "winfile/SysUtils.h"
#include "winfile/WinApi.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using winfile::detail::Entry;
using winfile::detail::mapToHost;
using winfile::detail::PathError;
using winfile::detail::PathResolver;
using winfile::detail::resolveEntry;

namespace
{

// Registry header text for a 64-bit prefix. The #arch line sits behind a comment line and blank
// lines, so the scan has to skip both kinds before it finds the answer.
const QString Win64 = "system.reg=WINE REGISTRY Version 2\n;; All keys relative to "
                      "\\\\Machine\n\n#arch=win64\n\n[Software] 1\n";
const QString Win32 = "system.reg=WINE REGISTRY Version 2\n\n#arch=win32\n\n[Software] 1\n";
// The same file in both system folders. Whichever one a lookup of Startup lands in exists, so the
// resolved path alone tells whether redirection took place.
const QStringList Both = {"drive_c/windows/system32/autoexec.nt",
                          "drive_c/windows/syswow64/autoexec.nt"};
const QString Startup = R"(C:\windows\system32\autoexec.nt)";
const QString In32 = "drive_c/windows/system32/autoexec.nt";
const QString In64 = "drive_c/windows/syswow64/autoexec.nt";

// A registry header with `lines` comment lines before the #arch line.
QString RegistryAfter(int lines, const QString& archLine)
{
    QString text = "system.reg=WINE REGISTRY Version 2\n";
    for (int i = 0; i < lines; ++i)
        text += ";; a comment line long enough to push the arch line further down\n";
    return text + archLine + "\n\n[Software] 1\n";
}

} // namespace

// The resolution rows drive three entry points with the same expectations: a one-off resolveEntry,
// a PathResolver that has already walked another path, and mapToHost. The remaining tests cover
// the calls that depend on the process-wide installation folder, which is why that folder is reset
// between tests.
class TestWinFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, also when a check has failed
    // and returned early. installationIsExplicit depends on it, since it starts by expecting no
    // installation although directoryCalls has set one.
    void cleanup() { UseWindowsInstallation({}); }

    // Where a path resolves, or how it fails: the host path (below the
    // prefix; for a missing last component, the path it would have), the
    // Windows error and the errno behind it.
    void resolution_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // below the prefix; empty: unmappable
        QTest::addColumn<bool>("exists");
        QTest::addColumn<DWORD>("lastError"); // of the resolution; 0 for none
        QTest::addColumn<int>("posixError");

        // Names on disk differ in case from the paths asked for, so a result that merely echoed
        // the request would not match. Data and data side by side need a case-sensitive file
        // system.
        const QStringList plain{"drive_c/windows/System32/Autoexec.NT", "drive_c/Data/",
                                "drive_c/data/", "drive_c/windows/repair/"};
        const QString sys = "drive_c/windows/System32";
        // The values are streamed in the order the columns were added. With the defaults a row
        // describes an existing entry that resolves without error.
        auto row = [&](const char* name, const QStringList& layout, const QString& path,
                       const QString& expected, bool exists = true, DWORD error = 0, int err = 0) {
            QTest::newRow(name) << layout << path << expected << exists << error << err;
        };
        row("drive C", plain, Startup, sys + "/Autoexec.NT");
        row("drive root", plain, R"(C:\)", "drive_c");
        row("lower-case letter, upper-case name", plain, R"(c:\WINDOWS)", "drive_c/windows");
        row("runs of both separators", plain, R"(C:/windows\\//system32\autoexec.nt\)",
            sys + "/Autoexec.NT");
        row("exact case wins: data", plain, R"(C:\data)", "drive_c/data");
        row("exact case wins: Data", plain, R"(C:\Data)", "drive_c/Data");
        row("dot-dot stops at the root", plain, R"(C:\..\..\windows\.\system32)", sys);
        // A missing last component is no resolution error: lastError stays 0 and just exists is
        // false, so a caller can still create the file at the mapped path.
        row("missing file", plain, R"(C:\windows\New File.txt)", "drive_c/windows/New File.txt",
            false);
        // With a folder missing further up, resolving fails but mapToHost still gives a path, with
        // the unmatched components kept as they were asked for.
        row("missing folder", plain, R"(C:\Nowhere\new.txt)", "drive_c/Nowhere/new.txt", false,
            ERROR_PATH_NOT_FOUND, ENOENT);
        row("file as folder", plain, R"(C:\windows\system32\autoexec.nt\x)", sys + "/Autoexec.NT/x",
            false, ERROR_PATH_NOT_FOUND, ENOTDIR);
        // The link points to itself, so following it fails with ELOOP. That must stay distinct
        // from a folder that is not there, hence its own Windows error.
        row("symlink loop one folder up", plain + QStringList{"drive_c/windows/loop->loop"},
            R"(C:\windows\loop\autoexec.nt)", "drive_c/windows/loop/autoexec.nt", false,
            ERROR_CANT_RESOLVE_FILENAME, ELOOP);
        // The link target is relative to the dosdevices folder, so ../../d is the d folder next to
        // the prefix. The expected path keeps the link's name instead of the folder it leads to.
        row("dosdevices link", plain + QStringList{"../d/Stuff/file.txt", "dosdevices/d:->../../d"},
            R"(D:\stuff\FILE.TXT)", "dosdevices/d:/Stuff/file.txt");
        row("dosdevices c: wins over drive_c",
            plain + QStringList{"../otherc/only-here.txt", "dosdevices/c:->../../otherc"},
            R"(C:\ONLY-HERE.txt)", "dosdevices/c:/only-here.txt");
        row("no drive C", QStringList{"dosdevices/"}, Startup, QString(), false,
            ERROR_PATH_NOT_FOUND, ENOENT);
        row("unknown drive", plain, R"(Q:\file.txt)", QString(), false, ERROR_PATH_NOT_FOUND,
            ENOENT);
        // Relative, UNC and wildcard paths are refused for their form, so they carry no errno,
        // whereas the unknown drive above reports ENOENT.
        row("relative", plain, R"(windows\system32)", QString(), false, ERROR_PATH_NOT_FOUND);
        row("UNC", plain, R"(\\server\share\file.txt)", QString(), false, ERROR_PATH_NOT_FOUND);
        row("wildcard", plain, R"(C:\*.txt)", QString(), false, ERROR_INVALID_NAME);

        // The 32-bit program's view of a 64-bit installation.
        row("32-bit", {In32}, Startup, In32);
        row("64-bit by system.reg", Both + QStringList{Win64}, Startup, In64);
        // Without a system.reg, the presence of syswow64 is enough to treat the installation as
        // 64-bit.
        row("64-bit by syswow64 alone", Both, Startup, In64);
        row("system.reg without #arch, syswow64",
            Both + QStringList{"system.reg=WINE REGISTRY Version 2\n\n[Software] 1\n"}, Startup,
            In64);
        // An explicit #arch line outranks the folder: syswow64 exists here, yet system32 is not
        // redirected.
        row("#arch=win32 with a stray syswow64", Both + QStringList{Win32}, Startup, In32);
        row("#arch=WIN64 in capitals", Both + QStringList{RegistryAfter(0, "#arch=WIN64")}, Startup,
            In64);
        row("#arch with blanks around", Both + QStringList{RegistryAfter(0, "  #Arch = win64 \r")},
            Startup, In64);
        row("#arch after 4 KiB of header", Both + QStringList{RegistryAfter(80, "#arch=win64")},
            Startup, In64);
        // There is no syswow64 in this layout, so the late #arch line is the one thing that could
        // switch redirection on. Were it counted, the path would lead to a missing folder instead
        // of In32.
        row("#arch after the first key does not count",
            {In32, "system.reg=WINE REGISTRY Version 2\n[Software] 1\n#arch=win64\n"}, Startup,
            In32);
        // The syswow64 side has drivers but no etc, so redirecting this path by mistake would end
        // in a missing folder.
        row("exempt drivers\\etc",
            {Win64, "drive_c/windows/system32/drivers/etc/hosts",
             "drive_c/windows/syswow64/drivers/"},
            R"(C:\windows\system32\drivers\etc\hosts)",
            "drive_c/windows/system32/drivers/etc/hosts");
        row("exempt spool",
            {Win64, "drive_c/windows/system32/spool/printers/", "drive_c/windows/syswow64/"},
            R"(C:\windows\system32\SPOOL\printers)", "drive_c/windows/system32/spool/printers");
        // The exemption covers drivers\etc, not its parent. Both copies of x.sys exist, so the
        // expected path shows which side was taken.
        row("drivers itself is redirected",
            {Win64, "drive_c/windows/system32/drivers/x.sys",
             "drive_c/windows/syswow64/drivers/x.sys"},
            R"(C:\windows\system32\drivers\x.sys)", "drive_c/windows/syswow64/drivers/x.sys");
        row("sysnative is the real system32", Both + QStringList{Win64},
            R"(C:\windows\sysnative\autoexec.nt)", In32);
        row("mixed case",
            {"drive_c/Windows/System32/AUTOEXEC.NT", "drive_c/Windows/SysWOW64/AutoExec.nt"},
            R"(c:\WINDOWS\system32\autoexec.NT)", "drive_c/Windows/SysWOW64/AutoExec.nt");
        // There is no drive_c here, so syswow64 can be found only by looking through the
        // dosdevices link.
        row("64-bit, through dosdevices/c:",
            {"real-c/windows/system32/autoexec.nt", "real-c/windows/syswow64/autoexec.nt",
             "dosdevices/c:->../real-c"},
            Startup, "dosdevices/c:/windows/syswow64/autoexec.nt");
    }
    void resolution()
    {
        QFETCH(QStringList, layout);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QFETCH(bool, exists);
        QFETCH(DWORD, lastError);
        QFETCH(int, posixError);
        QTemporaryDir root;
        // The prefix lies one level down so that layout entries starting with ../ land beside it,
        // still inside the temporary folder that is removed at the end.
        const QString prefix = root.path() + "/prefix";
        QVERIFY(Lay(prefix, layout));
        const std::string prefixBytes = QFile::encodeName(prefix).toStdString();
        // The Windows path is passed as UTF-8, the prefix in the encoding of host file names. The
        // array is kept in a variable because constData points into it for the rest of the test.
        const QByteArray windowsPath = path.toUtf8();

        Entry entry;
        const PathError error = resolveEntry(prefixBytes, windowsPath.constData(), entry);
        QCOMPARE(error.lastError(), lastError);
        QCOMPARE(error.error.value(), posixError);
        if (!error) {
            QCOMPARE(entry.exists, exists);
            // For a missing entry the path is not compared here; the mapToHost check at the end
            // covers it.
            if (exists)
                QCOMPARE(QString::fromStdString(entry.hostPath()), prefix + '/' + expected);
        }
        // The same through a resolver that has just been through other folders of the drive, or
        // through this path: the folders it kept open lead to the same place.
        for (const QByteArray& before :
             {QByteArray(R"(C:\windows\repair\autoexec.nt)"), QByteArray(R"(C:\)"),
              QByteArray(R"(C:\windows\system32\drivers\etc\hosts)"), windowsPath}) {
            // A new resolver for each earlier path, so that what it kept comes from that one walk.
            // The first result is ignored, because some of these paths do not exist in a given
            // layout and a failed walk must not disturb the next one either.
            PathResolver resolver(prefixBytes);
            Entry first, again;
            resolver.resolveEntry(before.constData(), first);
            const PathError second = resolver.resolveEntry(windowsPath.constData(), again);
            QCOMPARE(second.lastError(), lastError);
            if (!second && exists)
                QCOMPARE(QString::fromStdString(again.hostPath()), prefix + '/' + expected);
        }
        // Mapping is more lenient than resolving: the missing-folder, file-as-folder and loop rows
        // fail above but still have a host path here. An empty expectation means that no path may
        // come back. The fallback text turns an absent result into a failed comparison instead of
        // an exception.
        const std::optional<std::string> mapped = mapToHost(prefixBytes, windowsPath.constData());
        if (expected.isEmpty())
            QVERIFY2(!mapped, mapped ? mapped->c_str() : "");
        else
            QCOMPARE(QString::fromStdString(mapped.value_or("<none>")), prefix + '/' + expected);
    }

    // The look-ups answer without looking at the disk: a 32-bit program is
    // told system32 in a 64-bit installation too, and whether the folders
    // exist is for the calls that use them to find out.
    void directoryCalls()
    {
        // A prefix that does not exist shows that the answers are not checked against the disk.
        UseWindowsInstallation("/nonexistent/prefix");
        char buffer[64];
        // On success the count leaves out the terminating NUL: C:\windows is 10 characters, and
        // \system32 adds 9 more to make 19.
        QCOMPARE(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
        QCOMPARE(QByteArray(buffer), QByteArray(R"(C:\windows)"));
        QCOMPARE(GetSystemDirectoryA(buffer, sizeof buffer), 19u);
        QCOMPARE(QByteArray(buffer), QByteArray(R"(C:\windows\system32)"));
        QCOMPARE(GetSystemDirectoryA(buffer, 20), 19u); // just fits with the NUL

        // Too small (no room for the NUL): nothing copied, the size needed.
        std::memset(buffer, 'x', sizeof buffer);
        // When the buffer is too small the count includes the NUL, so 19 characters ask for 20. A
        // result below the buffer size therefore means success, and a larger one is the size to
        // allocate.
        QCOMPARE(GetSystemDirectoryA(buffer, 19), 20u);
        QCOMPARE(GetWindowsDirectoryA(buffer, 1), 11u);
        QCOMPARE(buffer[0], 'x');
        // A null buffer of size 0 is the usual way to ask for the needed size.
        QCOMPARE(GetWindowsDirectoryA(nullptr, 0), 11u);

        // What a test chooses instead.
        {
            // The first name is the system folder, the second the Windows folder. 300 characters
            // do not fit in 64 bytes, so the call asks for 301; the absent name makes the other
            // call fail with 0.
            const ScopedDirectoryNames names(std::string(300, 'x'), std::nullopt);
            QCOMPARE(GetSystemDirectoryA(buffer, sizeof buffer), 301u);
            QCOMPARE(GetWindowsDirectoryA(buffer, sizeof buffer), 0u);
            QCOMPARE(GetLastError(), ERROR_PATH_NOT_FOUND);
        }
        // Leaving the block has ended the override, so the normal answer is back.
        QCOMPARE(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
    }

    // The layer works on the installation it is given, never the environment.
    void installationIsExplicit()
    {
        QTemporaryDir prefix;
        QVERIFY(Lay(prefix.path(), {"drive_c/windows/system32/"}));
        // The variable names a usable prefix, so the calls below would succeed if the layer
        // consulted the environment.
        qputenv("WINEPREFIX", QFile::encodeName(prefix.path()));
        char buffer[64] = "untouched";
        QCOMPARE(GetSystemDirectoryA(buffer, sizeof buffer), 0u);
        QCOMPARE(GetLastError(), ERROR_PATH_NOT_FOUND);
        QCOMPARE(QByteArray(buffer), QByteArray("untouched"));
        QCOMPARE(WindowsInstallationFolder(), std::string());
        UseWindowsInstallation(QFile::encodeName(prefix.path()).toStdString());
        QCOMPARE(GetSystemDirectoryA(buffer, sizeof buffer), 19u);
        QCOMPARE(QString::fromStdString(WindowsInstallationFolder()), prefix.path());
        // The environment belongs to the whole process and cleanup does not reset it.
        qunsetenv("WINEPREFIX");
    }

    void errorMessages()
    {
        QCOMPARE(SysErrorMessage(ERROR_FILE_NOT_FOUND),
                 std::string("The system cannot find the file specified."));
        QCOMPARE(SysErrorMessage(ERROR_PATH_NOT_FOUND),
                 std::string("The system cannot find the path specified."));
        QCOMPARE(SysErrorMessage(ERROR_ACCESS_DENIED), std::string("Access is denied."));
        QCOMPARE(SysErrorMessage(ERROR_DISK_FULL),
                 std::string("There is not enough space on the disk."));
        // A code without a known text still yields a message that carries its number.
        QCOMPARE(SysErrorMessage(9999), std::string("Error 9999."));
    }
};

// Runs the tests with a core application and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestWinFile)
#include "tst_winfile.moc"
