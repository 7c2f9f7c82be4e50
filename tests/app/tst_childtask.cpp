// The child process that does work on a user's folders: what it sends
// arrives whole and in order, shared atomics cross the process boundary,
// termination signals meant for the window do not stop it, and a child the
// window abandons learns that nobody listens.
#include "app/worker/ChildTask.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct Flags {
    std::atomic<int> parentSays{0};
    std::atomic<int> childSays{0};
};
static_assert(std::atomic<int>::is_always_lock_free);

// Spins in the child until `flag` holds `value` (the window's side moves it).
void AwaitInChild(const std::atomic<int>& flag, int value)
{
    while (flag.load() != value)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool Reaped(pid_t pid)
{
    return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

} // namespace

class TestChildTask : public QObject
{
    Q_OBJECT

private slots:
    void messagesArriveWholeAndInOrder()
    {
        // One message larger than a pipe holds, between small ones.
        const QByteArray big(1 << 20, 'x');
        ChildTask task;
        QSignalSpy received(&task, &ChildTask::Received);
        QSignalSpy finished(&task, &ChildTask::Finished);
        QVERIFY(task.Start([&](ChildTask::Channel& channel) {
            channel.Send("first");
            channel.Send(big);
            channel.Send(QByteArray());
            channel.Send("last");
        }));
        QVERIFY(finished.wait(5000));
        QCOMPARE(received.size(), 4);
        QCOMPARE(received[0][0].toByteArray(), QByteArray("first"));
        QVERIFY(received[1][0].toByteArray() == big);
        QCOMPARE(received[2][0].toByteArray(), QByteArray());
        QCOMPARE(received[3][0].toByteArray(), QByteArray("last"));
        QVERIFY(!task.Running());
        QTRY_VERIFY(Reaped(task.Pid()));
    }

    void sharedAtomicsCrossProcesses()
    {
        ChildTask task;
        Flags& flags = task.Share<Flags>();
        QSignalSpy finished(&task, &ChildTask::Finished);
        QVERIFY(task.Start([&flags](ChildTask::Channel&) {
            flags.childSays = 1;
            AwaitInChild(flags.parentSays, 1);
            flags.childSays = 2;
        }));
        QTRY_COMPARE(flags.childSays.load(), 1);
        flags.parentSays = 1;
        QVERIFY(finished.wait(5000));
        QCOMPARE(flags.childSays.load(), 2);
    }

    void terminationSignalsDoNotStopTheChild()
    {
        ChildTask task;
        Flags& flags = task.Share<Flags>();
        QSignalSpy finished(&task, &ChildTask::Finished);
        QVERIFY(task.Start([&flags](ChildTask::Channel& channel) {
            flags.childSays = 1;
            AwaitInChild(flags.parentSays, 1);
            channel.Send("finished its work");
        }));
        QTRY_COMPARE(flags.childSays.load(), 1);
        for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGPIPE})
            QCOMPARE(::kill(task.Pid(), signal), 0);
        flags.parentSays = 1;
        QSignalSpy received(&task, &ChildTask::Received);
        QVERIFY(finished.wait(5000));
        QCOMPARE(received.size(), 1);
    }

    void abandonedChildLearnsNobodyListens()
    {
        // Nothing arrives after Abandon(), and the child's Send() says so
        // instead of the child dying of SIGPIPE.
        ChildTask task;
        Flags& flags = task.Share<Flags>();
        QSignalSpy received(&task, &ChildTask::Received);
        QVERIFY(task.Start([&flags](ChildTask::Channel& channel) {
            AwaitInChild(flags.parentSays, 1);
            flags.childSays = channel.Send("anyone?") ? 1 : 2;
        }));
        task.Abandon();
        QVERIFY(!task.Running());
        flags.parentSays = 1;
        QTRY_COMPARE(flags.childSays.load(), 2);
        QTest::qWait(20);
        QCOMPARE(received.size(), 0);
        QTRY_VERIFY(Reaped(task.Pid()));
    }

    void failedChildStillFinishes()
    {
        // A child that throws ends; the window hears the end, not a hang.
        ChildTask task;
        QSignalSpy finished(&task, &ChildTask::Finished);
        QVERIFY(task.Start([](ChildTask::Channel&) { throw std::runtime_error("no"); }));
        QVERIFY(finished.wait(5000));
    }
};

QTEST_GUILESS_MAIN(TestChildTask)
#include "tst_childtask.moc"
