// A gate in a helper's system-call seam (tests/support/HelperFaults.h, fault
// gate=CALL:FIFO): the helper waits in CALL until the test lets it go, and
// the test knows when it has got there. A FIFO, since the two are processes:
// the helper opens it for reading, which the test sees as the first moment a
// non-blocking open for writing succeeds.
#pragma once

#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoGate
{
public:
    FifoGate() : path(folder.filePath(QStringLiteral("gate")).toStdString())
    {
        ::mkfifo(path.c_str(), 0600);
    }
    ~FifoGate()
    {
        // A helper waiting at the gate must not wait there for ever.
        if (writer < 0)
            writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0 && !opened)
            opened = ::write(writer, "g", 1) == 1;
        if (writer >= 0)
            ::close(writer);
        ::unlink(path.c_str());
    }
    FifoGate(const FifoGate&) = delete;
    FifoGate& operator=(const FifoGate&) = delete;

    // The fault that puts this gate before the helper's first `call`.
    std::string Fault(const char* call) const { return "gate=" + std::string(call) + ":" + path; }

    // Waits until the helper waits at the gate; false if it never comes.
    bool AwaitReached(int seconds = 60)
    {
        for (int i = 0; writer < 0 && i < seconds * 200; ++i) {
            writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0)
                QThread::msleep(5);
        }
        return writer >= 0;
    }

    // Lets the helper go on, once it has got there.
    void Open()
    {
        if (!opened && AwaitReached())
            opened = ::write(writer, "g", 1) == 1;
    }

private:
    QTemporaryDir folder;
    std::string path;
    int writer = -1;
    bool opened = false;
};
