#include "app/worker/ChildTask.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using FrameLength = std::uint32_t;

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Waits for the child without ever blocking the window's thread: at once when
// it has ended, otherwise when its pidfd says so (a child stuck in the kernel
// may take forever). Children are owned by the application, not by the task
// that started them, so a task may go while its child lives on.
void Reap(pid_t pid)
{
    if (::waitpid(pid, nullptr, WNOHANG) != 0)
        return;
    // By number: the C library of Debian 12 declares pidfd_open() without C linkage.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return; // no pidfd (an old kernel): the child stays a zombie until the program ends
    auto* exited = new QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(exited, &QSocketNotifier::activated, exited, [exited, pid, pidfd] {
        ::waitpid(pid, nullptr, WNOHANG);
        exited->setEnabled(false); // no longer watched before the descriptor goes
        ::close(pidfd);
        exited->deleteLater();
    });
}

[[noreturn]] void RunChild(int writeEnd, const ChildTask::Body& body)
{
    sigset_t stopping;
    sigemptyset(&stopping);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&stopping, signal);
    ::pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    ChildTask::Channel channel(writeEnd);
    try {
        body(channel);
    } catch (...) {
        ::_exit(1);
    }
    ::_exit(0);
}

} // namespace

bool ChildTask::Channel::Send(const QByteArray& message)
{
    const auto length = static_cast<FrameLength>(message.size());
    char header[sizeof length];
    std::memcpy(header, &length, sizeof length);
    return fd >= 0 && WriteAll(fd, header, sizeof header) &&
           WriteAll(fd, message.constData(), static_cast<std::size_t>(message.size()));
}

ChildTask::ChildTask(QObject* parent) : QObject(parent) {}

ChildTask::~ChildTask()
{
    Abandon();
    if (shared)
        ::munmap(shared, sharedSize);
}

void* ChildTask::MapShared(std::size_t size)
{
    Q_ASSERT(!shared && pid < 0);
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::system_error(errno, std::generic_category(), "shared memory for a child");
    shared = block;
    sharedSize = size;
    return block;
}

bool ChildTask::Start(Body body)
{
    Q_ASSERT(pid < 0);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        errno = error;
        return false;
    }
    if (child == 0) {
        ::close(ends[0]);
        RunChild(ends[1], body);
    }
    ::close(ends[1]);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    pid = child;
    readEnd = ends[0];
    notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ChildTask::ReadAvailable);
    return true;
}

bool ChildTask::Running() const
{
    return readEnd >= 0;
}

void ChildTask::Drain()
{
    if (Running())
        ReadAvailable();
}

void ChildTask::ReadAvailable()
{
    char buffer[16 * 1024];
    bool ended = false;
    for (;;) {
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        if (got > 0) {
            pending.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ended = got == 0 || errno != EAGAIN;
        break;
    }
    // Whole frames only; a frame split across reads waits for its rest.
    FrameLength length = 0;
    qsizetype at = 0;
    while (pending.size() - at >= qsizetype(sizeof length)) {
        std::memcpy(&length, pending.constData() + at, sizeof length);
        if (pending.size() - at - qsizetype(sizeof length) < qsizetype(length))
            break;
        const QByteArray message = pending.mid(at + qsizetype(sizeof length), length);
        at += qsizetype(sizeof length) + qsizetype(length);
        emit Received(message);
        if (!Running())
            return; // abandoned by a receiver
    }
    pending.remove(0, at);
    if (ended) {
        Close();
        emit Finished();
    }
}

void ChildTask::Abandon()
{
    Close();
}

void ChildTask::Close()
{
    if (readEnd < 0)
        return;
    delete notifier;
    notifier = nullptr;
    ::close(readEnd);
    readEnd = -1;
    pending.clear();
    Reap(pid);
}
