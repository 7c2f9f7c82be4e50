// The Windows-file layer on real files: each test builds a Windows prefix in
// a fresh QTemporaryDir and gives it to the layer.
#include "WinFileTestSupport.h"
#include "winfile/SysUtils.h"
#include "winfile/WinApi.h"
#include "winfile/detail/SysCalls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

struct ChildResult {
    bool finished = false;       // did not have to be killed
    bool exitedNormally = false; // not killed by a signal (SIGXFSZ...)
    bool succeeded = false;      // the call returned TRUE
    DWORD lastError = 0;
};

// Runs call in a forked child, so that neither a hang nor a limit set there
// can touch the test process. Kills the child after timeoutMs.
ChildResult runInChild(const std::function<BOOL()>& call, int timeoutMs)
{
    ChildResult result;
    int fds[2];
    if (::pipe(fds) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        ::close(fds[0]);
        const BOOL ok = call();
        const DWORD error = GetLastError();
        if (::write(fds[1], &error, sizeof error) != sizeof error)
            ::_exit(3);
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    int status = 0;
    pid_t done = 0;
    QElapsedTimer timer;
    timer.start();
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && timer.elapsed() < timeoutMs)
        QThread::msleep(10);
    if (done != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        return result;
    }
    result.finished = true;
    result.exitedNormally = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    result.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    DWORD error = 0;
    if (::read(fds[0], &error, sizeof error) == sizeof error)
        result.lastError = error;
    ::close(fds[0]);
    return result;
}

} // namespace

class TestWinFile : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_prefix; // <tmp>/prefix
    QString m_c;      // <tmp>/prefix/drive_c

    QString host(const QString& relative) const { return m_c + '/' + relative; }
    bool xattrsSupported() { return ::xattrsSupported(m_c); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        const QString root = m_dir->path();
        m_prefix = root + "/prefix";
        m_c = m_prefix + "/drive_c";
        QDir top(root);
        for (const char* dir :
             {"prefix/drive_c/windows/System32", "prefix/drive_c/Data", "prefix/drive_c/data",
              "prefix/dosdevices/e:/Folder", "ddrive/Stuff", "otherc"})
            QVERIFY(top.mkpath(dir));
        QVERIFY(writeFile(host("windows/System32/Autoexec.NT"), "@echo off\r\n"));
        QVERIFY(writeFile(root + "/ddrive/Stuff/file.txt", "d"));
        QVERIFY(writeFile(root + "/otherc/only-here.txt", "c"));
        QVERIFY(QFile::link(root + "/ddrive", m_prefix + "/dosdevices/d:"));
        UseWindowsInstallation(QFile::encodeName(m_prefix).toStdString());
    }

    void cleanup() { m_dir.reset(); }

    void pathMapping_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cLink");       // dosdevices/c: -> <tmp>/otherc
        QTest::addColumn<QString>("expected"); // under <tmp>; empty: unmappable
        QTest::addColumn<DWORD>("error");      // of GetFileAttributesA; 0: found

        const QString sys = "prefix/drive_c/windows/System32";
        QTest::newRow("drive C") << R"(C:\windows\system32\autoexec.nt)" << false
                                 << sys + "/Autoexec.NT" << ERROR_SUCCESS;
        QTest::newRow("drive root") << R"(C:\)" << false << "prefix/drive_c" << ERROR_SUCCESS;
        QTest::newRow("lower-case letter, upper-case name")
            << R"(c:\WINDOWS)" << false << "prefix/drive_c/windows" << ERROR_SUCCESS;
        QTest::newRow("doubled backslash") << R"(C:\windows\system32\\autoexec.nt)" << false
                                           << sys + "/Autoexec.NT" << ERROR_SUCCESS;
        QTest::newRow("root with backslash + \\name")
            << QString("C:\\") + "\\windows" << false << "prefix/drive_c/windows" << ERROR_SUCCESS;
        QTest::newRow("forward slashes")
            << "C:/windows/system32/autoexec.nt" << false << sys + "/Autoexec.NT" << ERROR_SUCCESS;
        QTest::newRow("mixed runs") << R"(C:/windows\\//system32\autoexec.nt\)" << false
                                    << sys + "/Autoexec.NT" << ERROR_SUCCESS;
        QTest::newRow("exact case wins: data")
            << R"(C:\data)" << false << "prefix/drive_c/data" << ERROR_SUCCESS;
        QTest::newRow("exact case wins: Data")
            << R"(C:\Data)" << false << "prefix/drive_c/Data" << ERROR_SUCCESS;
        QTest::newRow("dot-dot") << R"(C:\windows\..\data)" << false << "prefix/drive_c/data"
                                 << ERROR_SUCCESS;
        QTest::newRow("dot-dot stops at root")
            << R"(C:\..\..\windows\.\system32)" << false << sys << ERROR_SUCCESS;
        QTest::newRow("missing file")
            << R"(C:\windows\New File.txt)" << false << "prefix/drive_c/windows/New File.txt"
            << ERROR_FILE_NOT_FOUND;
        QTest::newRow("missing folder") << R"(C:\Nowhere\new.txt)" << false
                                        << "prefix/drive_c/Nowhere/new.txt" << ERROR_PATH_NOT_FOUND;
        QTest::newRow("file as folder") << R"(C:\windows\system32\autoexec.nt\x)" << false
                                        << sys + "/Autoexec.NT/x" << ERROR_PATH_NOT_FOUND;
        QTest::newRow("dosdevices symlink")
            << R"(D:\stuff\FILE.TXT)" << false << "prefix/dosdevices/d:/Stuff/file.txt"
            << ERROR_SUCCESS;
        QTest::newRow("dosdevices folder")
            << R"(e:\folder)" << false << "prefix/dosdevices/e:/Folder" << ERROR_SUCCESS;
        QTest::newRow("dosdevices c: wins over drive_c")
            << R"(C:\ONLY-HERE.txt)" << true << "prefix/dosdevices/c:/only-here.txt"
            << ERROR_SUCCESS;
        QTest::newRow("drive_c hidden by dosdevices c:")
            << R"(C:\windows)" << true << "prefix/dosdevices/c:/windows" << ERROR_FILE_NOT_FOUND;
        QTest::newRow("relative") << R"(windows\system32)" << false << QString()
                                  << ERROR_PATH_NOT_FOUND;
        QTest::newRow("root-relative")
            << R"(\windows)" << false << QString() << ERROR_PATH_NOT_FOUND;
        QTest::newRow("drive-relative")
            << "C:windows" << false << QString() << ERROR_PATH_NOT_FOUND;
        QTest::newRow("UNC") << R"(\\server\share\file.txt)" << false << QString()
                             << ERROR_PATH_NOT_FOUND;
        QTest::newRow("unknown drive")
            << R"(Q:\file.txt)" << false << QString() << ERROR_PATH_NOT_FOUND;
        QTest::newRow("empty") << "" << false << QString() << ERROR_PATH_NOT_FOUND;
        QTest::newRow("wildcard") << R"(C:\*.txt)" << false << QString() << ERROR_INVALID_NAME;
    }

    void pathMapping()
    {
        QFETCH(QString, path);
        QFETCH(bool, cLink);
        QFETCH(QString, expected);
        QFETCH(DWORD, error);
        if (cLink)
            QVERIFY(QFile::link(m_dir->path() + "/otherc", m_prefix + "/dosdevices/c:"));

        const std::string windowsPath = path.toStdString();
        const std::optional<std::string> mapped = HostPathOf(windowsPath);
        if (expected.isEmpty())
            QVERIFY2(!mapped, mapped ? mapped->c_str() : "");
        else
            QCOMPARE(QString::fromStdString(mapped.value_or("<nullopt>")),
                     m_dir->path() + '/' + expected);

        SetLastError(ERROR_SUCCESS);
        const DWORD attributes = GetFileAttributesA(windowsPath.c_str());
        if (error == ERROR_SUCCESS) {
            QVERIFY(attributes != INVALID_FILE_ATTRIBUTES);
            QCOMPARE(GetLastError(), ERROR_SUCCESS);
        } else {
            QCOMPARE(attributes, INVALID_FILE_ATTRIBUTES);
            QCOMPARE(GetLastError(), error);
        }
    }

    void directoryCalls()
    {
        char buffer[MAX_PATH];
        QCOMPARE(GetWindowsDirectoryA(buffer, MAX_PATH), 10u);
        QCOMPARE(QByteArray(buffer), QByteArray(R"(C:\windows)"));
        QCOMPARE(GetSystemDirectoryA(buffer, MAX_PATH), 19u);
        QCOMPARE(QByteArray(buffer), QByteArray(R"(C:\windows\system32)"));
        QCOMPARE(GetSystemDirectoryA(buffer, 20), 19u); // just fits with the NUL

        // Too small (no room for the NUL): nothing copied, the size needed.
        std::memset(buffer, 'x', sizeof buffer);
        QCOMPARE(GetSystemDirectoryA(buffer, 19), 20u);
        QCOMPARE(GetWindowsDirectoryA(buffer, 1), 11u);
        QCOMPARE(buffer[0], 'x');
        QCOMPARE(GetWindowsDirectoryA(nullptr, 0), 11u);

        // The folder mapped from the reported name is the real one.
        QCOMPARE(QString::fromStdString(
                     HostPathOf(std::string(R"(C:\windows\system32)") + R"(\\autoexec.nt)")
                         .value_or("")),
                 host("windows/System32/Autoexec.NT"));
    }

    void directoryCallsWithoutPrefix()
    {
        UseWindowsInstallation(QFile::encodeName(m_dir->path() + "/no-such-prefix").toStdString());
        char buffer[MAX_PATH] = "untouched";
        SetLastError(ERROR_SUCCESS);
        QCOMPARE(GetWindowsDirectoryA(buffer, MAX_PATH), 0u);
        QCOMPARE(GetLastError(), ERROR_PATH_NOT_FOUND);
        SetLastError(ERROR_SUCCESS);
        QCOMPARE(GetSystemDirectoryA(buffer, MAX_PATH), 0u);
        QCOMPARE(GetLastError(), ERROR_PATH_NOT_FOUND);
        QCOMPARE(QByteArray(buffer), QByteArray("untouched"));
        QVERIFY(!HostPathOf(R"(C:\windows)"));
        QVERIFY(!FileExists(R"(C:\windows\system32\autoexec.nt)"));
        QCOMPARE(GetLastError(), ERROR_PATH_NOT_FOUND);
    }

    void fileExists()
    {
        QVERIFY(FileExists(R"(C:\WINDOWS\SYSTEM32\AUTOEXEC.NT)"));
        QVERIFY(!FileExists(R"(C:\windows)"));
        QVERIFY(!FileExists(R"(C:\)"));
        QVERIFY(!FileExists(R"(C:\missing.txt)"));
        QCOMPARE(GetLastError(), ERROR_FILE_NOT_FOUND);
        QVERIFY(QFile::link(host("windows/System32/Autoexec.NT"), host("link.nt")));
        QVERIFY(FileExists(R"(C:\link.nt)"));
        QVERIFY(QFile::link(host("gone.txt"), host("dangling.nt")));
        QVERIFY(!FileExists(R"(C:\dangling.nt)"));
        QCOMPARE(GetLastError(), ERROR_FILE_NOT_FOUND);
    }

    void deleteFile()
    {
        // Read-only is refused even as root, whose permission checks the
        // kernel would skip.
        QVERIFY(writeFile(host("ro.txt"), "keep"));
        QVERIFY(SetFileAttributesA(R"(C:\ro.txt)", FILE_ATTRIBUTE_READONLY));
        QCOMPARE(modeOf(host("ro.txt")) & 0222, 0u);
        SetLastError(ERROR_SUCCESS);
        QVERIFY(!DeleteFileA(R"(C:\RO.TXT)"));
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
        QVERIFY(QFile::exists(host("ro.txt")));

        QVERIFY(SetFileAttributesA(R"(C:\ro.txt)", FILE_ATTRIBUTE_NORMAL));
        QVERIFY(modeOf(host("ro.txt")) & S_IWUSR);
        QVERIFY(DeleteFileA(R"(C:\RO.TXT)"));
        QVERIFY(!QFile::exists(host("ro.txt")));

        SetLastError(ERROR_SUCCESS);
        QVERIFY(!DeleteFileA(R"(C:\windows)"));
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
        QVERIFY(QFileInfo(host("windows")).isDir());

        QVERIFY(!DeleteFileA(R"(C:\ro.txt)"));
        QCOMPARE(GetLastError(), ERROR_FILE_NOT_FOUND);
        QVERIFY(!DeleteFileA(R"(C:\nowhere\ro.txt)"));
        QCOMPARE(GetLastError(), ERROR_PATH_NOT_FOUND);

        QVERIFY(QFile::link(host("gone.txt"), host("dangling")));
        QVERIFY(DeleteFileA(R"(C:\dangling)"));
        QVERIFY(!QFileInfo(host("dangling")).isSymLink());
    }

    void copyFailIfExists_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("namedStage");
        for (bool named : {false, true}) {
            const char* mode = named ? " (named temp)" : " (O_TMPFILE)";
            for (const char* kind : {"file", "directory", "dangling symlink"})
                QTest::addRow("%s%s", kind, mode) << QString(kind) << named;
        }
    }

    void copyFailIfExists()
    {
        QFETCH(QString, kind);
        QFETCH(bool, namedStage);
        const auto noTmpfile = refuseTmpfileIf(namedStage);
        QVERIFY(writeFile(host("src.txt"), "new"));
        const QString target = host("dst.txt");
        if (kind == "file")
            QVERIFY(writeFile(target, "old"));
        else if (kind == "directory")
            QVERIFY(QDir().mkdir(target));
        else
            QVERIFY(QFile::link(host("gone.txt"), target));
        const QStringList before = entries(m_c);

        SetLastError(ERROR_SUCCESS);
        QVERIFY(!CopyFileA(R"(C:\src.txt)", R"(C:\DST.TXT)", TRUE));
        QCOMPARE(GetLastError(), ERROR_FILE_EXISTS);
        QCOMPARE(entries(m_c), before); // no temporary left, nothing added
        if (kind == "file")
            QCOMPARE(readFile(target), QByteArray("old"));
        else if (kind == "directory")
            QVERIFY(QFileInfo(target).isDir() && entries(target).isEmpty());
        else
            QCOMPARE(QFileInfo(target).symLinkTarget(), host("gone.txt"));

        // A free name is taken.
        QVERIFY(CopyFileA(R"(C:\src.txt)", R"(C:\fresh.txt)", TRUE));
        QCOMPARE(readFile(host("fresh.txt")), QByteArray("new"));
        QStringList expected = before;
        expected << "fresh.txt";
        expected.sort(Qt::CaseSensitive);
        QCOMPARE(entries(m_c), expected);
    }

    void copyOverwrite_data() { addStageRows(); }

    void copyOverwrite()
    {
        QFETCH(bool, namedStage);
        const auto noTmpfile = refuseTmpfileIf(namedStage);
        QVERIFY(writeFile(host("src.txt"), "new content"));
        QVERIFY(writeFile(host("Target.TXT"), "old"));
        QVERIFY(CopyFileA(R"(C:\src.txt)", R"(C:\target.txt)", FALSE));
        QCOMPARE(readFile(host("Target.TXT")), QByteArray("new content"));
        // The target keeps its spelling; no temporary is left.
        QCOMPARE(entries(m_c), (QStringList{"Data", "Target.TXT", "data", "src.txt", "windows"}));

        QVERIFY(writeFile(host("ro.txt"), "old"));
        QVERIFY(::chmod(QFile::encodeName(host("ro.txt")).constData(), 0444) == 0);
        SetLastError(ERROR_SUCCESS);
        QVERIFY(!CopyFileA(R"(C:\src.txt)", R"(C:\ro.txt)", FALSE));
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
        QCOMPARE(readFile(host("ro.txt")), QByteArray("old"));

        SetLastError(ERROR_SUCCESS);
        QVERIFY(!CopyFileA(R"(C:\src.txt)", R"(C:\Windows)", FALSE));
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
        QVERIFY(QFileInfo(host("windows")).isDir());
        QVERIFY(!entries(m_c).join(' ').contains(".~qdr-"));
    }

    // What was written after the source was opened is copied too: the copy
    // runs to the end of the file, not to its size at the open.
    void copyReadsToTheEnd()
    {
        QVERIFY(writeFile(host("growing.txt"), ""));
        using winfile::detail::SysCalls;
        const QString source = host("growing.txt");
        bool grown = false;
        winfile::detail::ScopedSysCall<&SysCalls::fstat> growAfterStat(
            [&](int fd, struct ::stat* st) {
                const int result = winfile::detail::realSysCalls().fstat(fd, st);
                if (!grown) {
                    grown = true;
                    QFile file(source);
                    if (file.open(QIODevice::Append))
                        file.write("written after the open");
                }
                return result;
            });
        QVERIFY(CopyFileA(R"(C:\growing.txt)", R"(C:\grown.txt)", TRUE));
        QVERIFY(grown);
        QCOMPARE(readFile(host("grown.txt")), QByteArray("written after the open"));
    }

    void attributesRoundTrip()
    {
        if (!xattrsSupported())
            QSKIP("no user extended attributes on this file system");
        const QString file = host("a.txt");
        const char* path = R"(C:\A.txt)";
        QVERIFY(writeFile(file, "a"));
        QCOMPARE(GetFileAttributesA(path), FILE_ATTRIBUTE_NORMAL);

        QVERIFY(SetFileAttributesA(path, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        QCOMPARE(dosAttrib(file), QByteArray("0x6"));
        QCOMPARE(GetFileAttributesA(path), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        QVERIFY(modeOf(file) & S_IWUSR);

        QVERIFY(SetFileAttributesA(path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
        QCOMPARE(dosAttrib(file), QByteArray("0x20"));
        QCOMPARE(modeOf(file) & 0222, 0u);
        QCOMPARE(GetFileAttributesA(path), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);

        // Read-only alone clears the others; the value goes away.
        QVERIFY(SetFileAttributesA(path, FILE_ATTRIBUTE_READONLY));
        QCOMPARE(dosAttrib(file), QByteArray("<none>"));
        QCOMPARE(GetFileAttributesA(path), FILE_ATTRIBUTE_READONLY);

        QVERIFY(SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL));
        QCOMPARE(GetFileAttributesA(path), FILE_ATTRIBUTE_NORMAL);
        QVERIFY(modeOf(file) & S_IWUSR);

        // Values other tools write: Samba 3 (trailing NUL), Samba 4 (NUL and
        // a binary blob), upper-case; read-only bits in them are ignored.
        QVERIFY(setDosAttrib(file, QByteArray("0x22", 5)));
        QCOMPARE(GetFileAttributesA(path), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
        QVERIFY(setDosAttrib(file, QByteArray("0x4\0\x04\0\x04\0\0\0", 11)));
        QCOMPARE(GetFileAttributesA(path), FILE_ATTRIBUTE_SYSTEM);
        QVERIFY(setDosAttrib(file, "0X3"));
        QCOMPARE(GetFileAttributesA(path), FILE_ATTRIBUTE_HIDDEN);
        QVERIFY(setDosAttrib(file, "garbage"));
        QCOMPARE(GetFileAttributesA(path), FILE_ATTRIBUTE_NORMAL);

        // Folders: hidden/system/archive too.
        QVERIFY(SetFileAttributesA(R"(C:\windows)", FILE_ATTRIBUTE_HIDDEN));
        QCOMPARE(dosAttrib(host("windows")), QByteArray("0x2"));
        QCOMPARE(GetFileAttributesA(R"(C:\windows)"),
                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
        QVERIFY(SetFileAttributesA(R"(C:\windows)", FILE_ATTRIBUTE_NORMAL));
        QCOMPARE(GetFileAttributesA(R"(C:\windows)"), FILE_ATTRIBUTE_DIRECTORY);

        SetLastError(ERROR_SUCCESS);
        QVERIFY(!SetFileAttributesA(R"(C:\missing.txt)", FILE_ATTRIBUTE_HIDDEN));
        QCOMPARE(GetLastError(), ERROR_FILE_NOT_FOUND);
    }

    void copyCarriesAttributes()
    {
        if (!xattrsSupported())
            QSKIP("no user extended attributes on this file system");
        QVERIFY(writeFile(host("plain.txt"), "p"));
        QVERIFY(CopyFileA(R"(C:\plain.txt)", R"(C:\plain-copy.txt)", TRUE));
        QCOMPARE(GetFileAttributesA(R"(C:\plain-copy.txt)"), FILE_ATTRIBUTE_ARCHIVE);
        QCOMPARE(dosAttrib(host("plain-copy.txt")), QByteArray("0x20"));

        QVERIFY(writeFile(host("src.txt"), QByteArray(200000, 's')));
        QVERIFY(
            SetFileAttributesA(R"(C:\src.txt)", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
        QVERIFY(CopyFileA(R"(C:\src.txt)", R"(C:\windows\dst.txt)", FALSE));
        QCOMPARE(GetFileAttributesA(R"(C:\windows\dst.txt)"),
                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
        QCOMPARE(dosAttrib(host("windows/dst.txt")), QByteArray("0x22"));
        QCOMPARE(readFile(host("windows/dst.txt")), QByteArray(200000, 's'));
        QCOMPARE(GetFileAttributesA(R"(C:\src.txt)"),
                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    }

    void copyNonRegularSource()
    {
        // A FIFO with no writer: opening it for reading would block forever
        // without O_NONBLOCK, so the call runs in a child that is killed
        // after a timeout.
        QVERIFY(::mkfifo(QFile::encodeName(host("fifo")).constData(), 0644) == 0);
        const ChildResult fifo =
            runInChild([] { return CopyFileA(R"(C:\fifo)", R"(C:\out.txt)", FALSE); }, 10000);
        QVERIFY2(fifo.finished, "CopyFileA blocked on a FIFO");
        QVERIFY(fifo.exitedNormally && !fifo.succeeded);
        QCOMPARE(fifo.lastError, ERROR_ACCESS_DENIED);
        QVERIFY(!QFile::exists(host("out.txt")));

        SetLastError(ERROR_SUCCESS);
        QVERIFY(!CopyFileA(R"(C:\windows)", R"(C:\out.txt)", FALSE));
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
        QVERIFY(!CopyFileA(R"(C:\missing.txt)", R"(C:\out.txt)", FALSE));
        QCOMPARE(GetLastError(), ERROR_FILE_NOT_FOUND);
        QVERIFY(!CopyFileA(R"(C:\windows\system32\autoexec.nt)", R"(C:\nowhere\out.txt)", FALSE));
        QCOMPARE(GetLastError(), ERROR_PATH_NOT_FOUND);
        QVERIFY(!QFile::exists(host("out.txt")));

        // A symlink source is followed.
        QVERIFY(QFile::link(host("windows/System32/Autoexec.NT"), host("link.nt")));
        QVERIFY(CopyFileA(R"(C:\link.nt)", R"(C:\copied.nt)", TRUE));
        QVERIFY(!QFileInfo(host("copied.nt")).isSymLink());
        QCOMPARE(readFile(host("copied.nt")), QByteArray("@echo off\r\n"));
    }

    void moveFile()
    {
        const DWORD replace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
        QVERIFY(writeFile(host("src.txt"), "S"));
        QVERIFY(writeFile(host("Target.TXT"), "T"));
        QVERIFY(MoveFileExA(R"(C:\src.txt)", R"(C:\target.txt)", replace));
        QCOMPARE(readFile(host("Target.TXT")), QByteArray("S"));
        QVERIFY(!QFile::exists(host("src.txt")));
        QVERIFY(!entries(m_c).contains("target.txt"));

        QVERIFY(writeFile(host("a.txt"), "A"));
        QVERIFY(writeFile(host("ro.txt"), "R"));
        QVERIFY(SetFileAttributesA(R"(C:\ro.txt)", FILE_ATTRIBUTE_READONLY));
        SetLastError(ERROR_SUCCESS);
        QVERIFY(!MoveFileExA(R"(C:\a.txt)", R"(C:\ro.txt)", replace));
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
        QCOMPARE(readFile(host("ro.txt")), QByteArray("R"));
        QCOMPARE(readFile(host("a.txt")), QByteArray("A"));

        SetLastError(ERROR_SUCCESS);
        QVERIFY(!MoveFileExA(R"(C:\a.txt)", R"(C:\Data)", replace));
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
        QVERIFY(QFileInfo(host("Data")).isDir());
        QVERIFY(QFile::exists(host("a.txt")));

        SetLastError(ERROR_SUCCESS);
        QVERIFY(!MoveFileExA(R"(C:\a.txt)", R"(C:\TARGET.txt)", 0));
        QCOMPARE(GetLastError(), ERROR_ALREADY_EXISTS);
        QCOMPARE(readFile(host("Target.TXT")), QByteArray("S"));

        // A read-only file may be moved, to another folder too.
        QVERIFY(MoveFileExA(R"(C:\ro.txt)", R"(C:\windows\moved.txt)", MOVEFILE_WRITE_THROUGH));
        QCOMPARE(readFile(host("windows/moved.txt")), QByteArray("R"));
        QCOMPARE(GetFileAttributesA(R"(C:\windows\moved.txt)"), FILE_ATTRIBUTE_READONLY);
        QVERIFY(!QFile::exists(host("ro.txt")));

        // Another spelling of the same name changes the spelling.
        QVERIFY(MoveFileExA(R"(C:\windows\moved.txt)", R"(C:\windows\MOVED.TXT)", 0));
        QVERIFY(entries(host("windows")).contains("MOVED.TXT"));
        QVERIFY(!entries(host("windows")).contains("moved.txt"));

        SetLastError(ERROR_SUCCESS);
        QVERIFY(!MoveFileExA(R"(C:\missing.txt)", R"(C:\x.txt)", replace));
        QCOMPARE(GetLastError(), ERROR_FILE_NOT_FOUND);
    }

    void tempFileName()
    {
        QVERIFY(QDir().mkdir(host("Temp")));
        char out[MAX_PATH];
        const UINT first = GetTempFileNameA(R"(C:\temp)", "abcdef", 0, out);
        QVERIFY(first >= 1 && first <= 0xFFFF);
        const QString hex = QString::number(first, 16).toUpper();
        QCOMPARE(QString::fromLatin1(out), R"(C:\temp\abc)" + hex + ".tmp");
        QCOMPARE(QFileInfo(host("Temp/abc" + hex + ".tmp")).size(), 0);

        const UINT second = GetTempFileNameA(R"(C:\temp\)", "abc", 0, out);
        QVERIFY(second != 0 && second != first);
        QCOMPARE(QString::fromLatin1(out),
                 R"(C:\temp\abc)" + QString::number(second, 16).toUpper() + ".tmp");
        QCOMPARE(entries(host("Temp")).size(), 2);

        // With a number: the name only, as on Windows.
        QCOMPARE(GetTempFileNameA(R"(C:\temp)", "u", 0x1234, out), 0x1234u);
        QCOMPARE(QByteArray(out), QByteArray(R"(C:\temp\u1234.tmp)"));
        QCOMPARE(entries(host("Temp")).size(), 2);

        SetLastError(ERROR_SUCCESS);
        QCOMPARE(GetTempFileNameA(R"(C:\missing)", "abc", 0, out), 0u);
        QCOMPARE(GetLastError(), ERROR_PATH_NOT_FOUND);
        QCOMPARE(GetTempFileNameA(R"(C:\windows\system32\autoexec.nt)", "abc", 0, out), 0u);
        QCOMPARE(GetLastError(), ERROR_DIRECTORY);
    }

    void writeFaultMidCopy_data() { addStageRows(); }

    void writeFaultMidCopy()
    {
        // A write past a file-size limit, in the middle of a 64 KiB copy: the
        // call fails with the limit's error and leaves neither the target nor
        // a stage.
        QFETCH(bool, namedStage);
        const auto noTmpfile = refuseTmpfileIf(namedStage);
        QVERIFY(QDir().mkdir(host("fault")));
        QByteArray data(64 * 1024, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 7);
        QVERIFY(writeFile(host("fault/big.bin"), data));

        using winfile::detail::SysCalls;
        winfile::detail::ScopedSysCall<&SysCalls::copy_file_range> tooLarge(
            [](int, off_t*, int, off_t*, std::size_t, unsigned) -> ssize_t {
                errno = EFBIG;
                return -1;
            });
        SetLastError(ERROR_SUCCESS);
        QVERIFY(!CopyFileA(R"(C:\fault\big.bin)", R"(C:\fault\copy.bin)", FALSE));
        QCOMPARE(GetLastError(), ERROR_FILE_TOO_LARGE);
        QCOMPARE(GetLastErrno(), EFBIG);
        QCOMPARE(entries(host("fault")), QStringList{"big.bin"});
    }

    void errorMessages()
    {
        QCOMPARE(SysErrorMessage(ERROR_FILE_NOT_FOUND),
                 std::string("The system cannot find the file specified."));
        QCOMPARE(SysErrorMessage(ERROR_PATH_NOT_FOUND),
                 std::string("The system cannot find the path specified."));
        QCOMPARE(SysErrorMessage(ERROR_ACCESS_DENIED), std::string("Access is denied."));
        QCOMPARE(SysErrorMessage(ERROR_FILE_EXISTS), std::string("The file exists."));
        QCOMPARE(SysErrorMessage(ERROR_DISK_FULL),
                 std::string("There is not enough space on the disk."));
        QCOMPARE(SysErrorMessage(9999), std::string("Error 9999."));
    }
};

QTEST_GUILESS_MAIN(TestWinFile)
#include "tst_winfile.moc"
