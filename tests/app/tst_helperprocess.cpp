// The program's side of its helpers: a helper holds only the descriptors it
// is handed, starts with the program's termination signals blocked, leaves
// when the program lets go of it, and is gone at once when killed.
#include "BuiltHelpers.h"
#include "app/helper-process/HelperProcess.h"
#include "restore-protocol/RestoreProtocol.h"
#include "search-protocol/SearchProtocol.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <optional>

#include <sys/wait.h>

#include <sys/socket.h>
#include <sys/syscall.h>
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
};

QTEST_GUILESS_MAIN(TestHelperProcess)
#include "tst_helperprocess.moc"
