// Work that looks at a user's folders runs in a child process made with
// fork(), not on a thread: a system call stuck in the kernel (a request to a
// hung FUSE daemon, a hard network mount) waits uninterruptibly, and a process
// with such a thread cannot finish exiting, so the shell or the desktop would
// never see the program end. A child can simply be left behind.
//
// The child sends messages back over a pipe; they arrive on the window's
// thread in order, as Received(). A small block of memory shared by both
// processes carries what must be seen without a message: lock-free atomics
// such as a cancel flag or a byte count.
#pragma once

#include <QByteArray>
#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>

#include <sys/types.h>

class QSocketNotifier;

class ChildTask : public QObject
{
    Q_OBJECT

public:
    // The child's end of the pipe.
    class Channel
    {
    public:
        explicit Channel(int fd) : fd(fd) {}
        // Sends one message whole. False once nobody listens any more (the
        // window abandoned the child, or the program ended).
        bool Send(const QByteArray& message);

    private:
        int fd;
    };

    // Runs in the child, which then ends with _exit(): no static destructor
    // or atexit handler of the window's process runs there. The child has
    // SIGTERM, SIGHUP and SIGINT blocked (the window decides how work stops),
    // ignores SIGPIPE, and must not touch Qt's GUI.
    using Body = std::function<void(Channel&)>;

    explicit ChildTask(QObject* parent = nullptr);
    ~ChildTask() override; // abandons a child still running

    // Makes the shared block as a T, zero-initialised, before Start(). T holds
    // only what two processes may share: lock-free atomics and plain values.
    // Throws std::system_error when no memory can be mapped.
    template <typename T> T& Share()
    {
        static_assert(std::is_trivially_destructible_v<T>);
        return *::new (MapShared(sizeof(T))) T{};
    }

    // Forks the child. False, with errno set, when none could be made.
    bool Start(Body body);
    // Started, and the child has not yet closed its end.
    bool Running() const;
    pid_t Pid() const { return pid; }

    // Reads every message already in the pipe now, without waiting.
    void Drain();
    // Stops listening: no more Received() or Finished(). The child goes on
    // alone; its Send() fails from now on. It is reaped when it ends.
    void Abandon();

signals:
    void Received(const QByteArray& message);
    // The child has closed its end: every message it sent has arrived.
    void Finished();

private:
    void* MapShared(std::size_t size);
    void ReadAvailable();
    void Close();

    pid_t pid = -1;
    int readEnd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray pending;
    void* shared = nullptr;
    std::size_t sharedSize = 0;
};
