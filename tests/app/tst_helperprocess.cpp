// The program's side of its helpers: a helper holds only the descriptors it
// is handed, starts with the program's termination signals blocked, leaves
// when the program lets go of it, and is gone at once when killed.
#include "BuiltHelpers.h"
#include "app/helper-process/HelperProcess.h"
#include "restore-protocol/RestoreProtocol.h"
#include "search-protocol/SearchProtocol.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstddef>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

QString Proc(pid_t pid, const char* what)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(what));
}

// Whether the helper waits in read(2) on its standard input: it has started
// and holds what it will hold while it waits for its job. The file gives the
// call's number, which differs between architectures, then its arguments.
bool WaitsForItsJob(pid_t pid)
{
    QFile syscall(Proc(pid, "syscall"));
    return syscall.open(QIODevice::ReadOnly) &&
           syscall.readAll().startsWith(QByteArray::number(SYS_read) + " 0x0 ");
}

QStringList Descriptors(pid_t pid)
{
    return QDir(Proc(pid, "fd"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// The signals blocked in the process, from its status.
unsigned long long BlockedSignals(pid_t pid)
{
    QFile status(Proc(pid, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigBlk:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    return 0;
}

unsigned long long Bit(int signal)
{
    return 1ull << (signal - 1);
}

bool Gone(pid_t pid)
{
    return !QFile::exists(Proc(pid, "stat"));
}

// How a child of this process ended, once it has, left for its reaper to
// collect: looked at without running the event loop, where that reaper
// waits. None if it has not ended within the patience given.
std::optional<siginfo_t> EndOf(pid_t pid, int seconds = 30)
{
    for (int look = 0; look < seconds * 200; ++look) {
        siginfo_t info = {};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return std::nullopt;
        if (info.si_pid == pid)
            return info;
        QThread::msleep(5);
    }
    return std::nullopt;
}

// Makes pidfd_open fail with ENOSYS in this thread and what it starts, as on
// a kernel that has none.
bool WithoutPidFds()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

class TestHelperProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { UseBuiltHelpers(); }

    void holdsOnlyWhatItIsHanded_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("restore") << int(HelperProcess::Kind::Restore);
        QTest::newRow("search") << int(HelperProcess::Kind::Search);
    }
    void holdsOnlyWhatItIsHanded()
    {
        QFETCH(int, kind);
        // The window's process has descriptors a helper must not get: its X
        // and D-Bus connections, say, some opened without close-on-exec.
        int leaky[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM, 0, leaky) == 0);
        const auto closeLeaky = qScopeGuard([&] {
            ::close(leaky[0]);
            ::close(leaky[1]);
        });
        auto helper = std::make_unique<HelperProcess>();
        std::error_code error;
        const bool started =
            kind == int(HelperProcess::Kind::Restore)
                ? helper->Start<RestoreShared>(HelperProcess::Kind::Restore, error) != nullptr
                : helper->Start<SearchProgress>(HelperProcess::Kind::Search, error) != nullptr;
        QVERIFY2(started, error.message().c_str());
        const pid_t pid = helper->Pid();
        QTRY_VERIFY_WITH_TIMEOUT(WaitsForItsJob(pid), 30000);

        QCOMPARE(Descriptors(pid), (QStringList{"0", "1", "2", "3"}));
        const unsigned long long blocked = BlockedSignals(pid);
        QCOMPARE(blocked & (Bit(SIGTERM) | Bit(SIGHUP) | Bit(SIGINT)),
                 Bit(SIGTERM) | Bit(SIGHUP) | Bit(SIGINT));
        QCOMPARE(blocked & Bit(SIGKILL), 0ull);

        // The program lets go: the helper reads the end of its input and leaves.
        helper.reset();
        QTRY_VERIFY_WITH_TIMEOUT(Gone(pid), 30000);
    }

    // A helper no longer wanted is ended at once, by SIGKILL, not left to
    // run or asked to leave; and reaped.
    void killedIsGoneAtOnce()
    {
        HelperProcess helper;
        std::error_code error;
        QVERIFY(helper.Start<SearchProgress>(HelperProcess::Kind::Search, error));
        const pid_t pid = helper.Pid();
        QTRY_VERIFY_WITH_TIMEOUT(WaitsForItsJob(pid), 30000);
        helper.Kill();
        const std::optional<siginfo_t> end = EndOf(pid);
        QVERIFY(end);
        QCOMPARE(end->si_code, CLD_KILLED);
        QCOMPARE(end->si_status, SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(Gone(pid), 30000);
    }

    // A helper that ends on its own (here killed from outside) is heard to
    // end, with how it ended.
    void anEndIsHeardWithItsStatus()
    {
        HelperProcess helper;
        std::error_code error;
        QVERIFY(helper.Start<RestoreShared>(HelperProcess::Kind::Restore, error));
        QSignalSpy finished(&helper, &HelperProcess::Finished);
        QTRY_VERIFY_WITH_TIMEOUT(WaitsForItsJob(helper.Pid()), 30000);
        ::kill(helper.Pid(), SIGKILL);
        QVERIFY(finished.wait(30000));
        QVERIFY(helper.Ended());
        QVERIFY(WIFSIGNALED(helper.WaitStatus()));
        QCOMPARE(WTERMSIG(helper.WaitStatus()), SIGKILL);
    }

    // A helper that cannot be started says why, and nothing is left running.
    void aMissingHelperSaysWhy()
    {
        HelperProcess::SetCommandForTests(HelperProcess::Kind::Restore,
                                          {"/nonexistent/quorvale-dos-repair/restore"});
        const auto back = qScopeGuard([] { UseBuiltHelpers(); });
        HelperProcess helper;
        std::error_code error;
        QVERIFY(!helper.Start<RestoreShared>(HelperProcess::Kind::Restore, error));
        QCOMPARE(error, std::make_error_code(std::errc::no_such_file_or_directory));
        QVERIFY(!helper.Listening());
    }

    // Helpers come from where the program is installed, found as an absolute
    // folder or not at all: never from the working folder.
    void helpersOnlyFromTheInstallation_data()
    {
        QTest::addColumn<QString>("selfLink");
        QTest::addColumn<QString>("execFileName");
        QTest::addColumn<QString>("expected"); // the folder, or "" for none
        QTest::newRow("beside the program /proc names") << "link"
                                                        << "other/bin/quorvale-dos-repair"
                                                        << "/opt/q/libexec/quorvale-dos-repair";
        QTest::newRow("no /proc: the installed program") << "missing"
                                                         << "installed/bin/quorvale-dos-repair"
                                                         << "installed helpers";
        QTest::newRow("no /proc: the installed program, reached relatively") << "missing"
                                                                             << "relative"
                                                                             << "installed helpers";
        QTest::newRow("no /proc: another program") << "missing"
                                                   << "other/bin/quorvale-dos-repair"
                                                   << "";
        QTest::newRow("no /proc: a program not known") << "missing"
                                                       << ""
                                                       << "";
    }
    void helpersOnlyFromTheInstallation()
    {
        QFETCH(QString, selfLink);
        QFETCH(QString, execFileName);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::filesystem::path root = dir.path().toStdString();
        for (const char* program : {"installed/bin", "other/bin"}) {
            std::filesystem::create_directories(root / program);
            QFile file(QString::fromStdString(root / program / "quorvale-dos-repair"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("a program");
        }
        std::filesystem::create_symlink("/opt/q/bin/quorvale-dos-repair", root / "link");
        const std::filesystem::path installedHelpers = root / "installed/libexec/helpers";
        const std::string execName =
            execFileName == "relative"
                ? std::filesystem::relative(root / "installed/bin/quorvale-dos-repair").string()
            : execFileName.isEmpty() ? std::string()
                                     : (root / execFileName.toStdString()).string();

        const HelperProcess::FolderLookUp found = HelperProcess::FindHelperFolder(
            root / selfLink.toStdString(), execName, root / "installed/bin/quorvale-dos-repair",
            installedHelpers);
        if (expected.isEmpty()) {
            QVERIFY(found.folder.empty());
            QVERIFY2(found.problem.starts_with("cannot tell where the program is installed: "),
                     found.problem.c_str());
            QVERIFY2(found.problem.find("No such file or directory") != std::string::npos,
                     found.problem.c_str());
            return;
        }
        QVERIFY2(found.problem.empty(), found.problem.c_str());
        QCOMPARE(QString::fromStdString(found.folder),
                 expected == "installed helpers" ? QString::fromStdString(installedHelpers)
                                                 : expected);
    }

    // Without a pidfd the helper's end could only be waited for, blocking:
    // no helper is started, and the error says why. In a child process, where
    // the kernel is made to lack pidfd_open; the way there takes no lock
    // another thread could hold at the fork (glibc's malloc is fork-safe).
    void noHelperWithoutAPidFd()
    {
        int result[2];
        QVERIFY(::pipe2(result, O_CLOEXEC) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            std::string said = "no seccomp filter";
            if (WithoutPidFds()) {
                HelperProcess helper;
                std::error_code error;
                const bool started =
                    helper.Start<RestoreShared>(HelperProcess::Kind::Restore, error) != nullptr;
                siginfo_t info = {};
                const bool children = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
                said = std::string(started ? "started" : "refused") + "; " + error.message() +
                       (children ? "; a child was started" : "");
            }
            [[maybe_unused]] const ssize_t written = ::write(result[1], said.data(), said.size());
            ::_exit(0);
        }
        ::close(result[1]);
        QByteArray said;
        char buffer[256];
        for (ssize_t got; (got = ::read(result[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, got);
        ::close(result[0]);
        ::waitpid(child, nullptr, 0);
        QCOMPARE(said, QByteArray("refused; Function not implemented"));
    }

    // Started by hand, or with a garbled --parent=, a helper says so and ends
    // with the usage status, instead of a silent success.
    void aHelperWithoutItsProgramSaysSo_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("restore, none") << QStringLiteral(QDR_RESTORE_HELPER) << QStringList{};
        QTest::newRow("restore, garbled")
            << QStringLiteral(QDR_RESTORE_HELPER) << QStringList{"--parent=12ab"};
        QTest::newRow("search, none") << QStringLiteral(QDR_SEARCH_HELPER) << QStringList{};
        QTest::newRow("search, garbled")
            << QStringLiteral(QDR_SEARCH_HELPER) << QStringList{"--parent="};
    }
    void aHelperWithoutItsProgramSaysSo()
    {
        QFETCH(QString, helper);
        QFETCH(QStringList, arguments);
        QProcess process;
        process.start(helper, arguments);
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        const QByteArray said = process.readAllStandardError();
        QVERIFY2(said.startsWith("quorvale-dos-repair: ") &&
                     said.contains("not started by the program (a --parent=PID naming it is "
                                   "missing or garbled)") &&
                     said.endsWith("\n") && said.count('\n') == 1,
                 said.constData());
    }
};

QTEST_GUILESS_MAIN(TestHelperProcess)
#include "tst_helperprocess.moc"
