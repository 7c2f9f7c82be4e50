#include "app/restore/TerminationSignals.h"

#include "text/RecordLine.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace
{

constexpr std::array Caught{SIGTERM, SIGHUP, SIGINT};

int WakePipe[2] = {-1, -1};
int Deferrals = 0;
bool Announced = false; // a deferred signal is being acted on

void OnSignal(int signal)
{
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    // Non-blocking: should the pipe be full, the signals already in it suffice.
    [[maybe_unused]] const ssize_t written = write(WakePipe[1], &number, 1);
    errno = savedErrno;
}

void SetDisposition(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : Caught)
        sigaction(signal, &action, nullptr);
}

sigset_t CaughtSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : Caught)
        sigaddset(&set, signal);
    return set;
}

QPointer<TerminationSignals>& TheInstance()
{
    static QPointer<TerminationSignals> instance;
    return instance;
}

} // namespace

TerminationSignals* TerminationSignals::Instance()
{
    return TheInstance();
}

TerminationSignals* TerminationSignals::Install()
{
    QPointer<TerminationSignals>& instance = TheInstance();
    if (instance)
        return instance;
    if (WakePipe[0] < 0 && pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the signals keep their default action: still an end.
        WakePipe[0] = WakePipe[1] = -1;
        return nullptr;
    }
    instance = new TerminationSignals(WakePipe[0], QCoreApplication::instance());
    SetDisposition(OnSignal);
    return instance;
}

void TerminationSignals::End(int signal)
{
    if (TerminationSignals* instance = Instance())
        emit instance->ending(signal);
    // The last words reach standard error once it is read (within the bound of
    // FinishRecordLines), and a second signal meanwhile ends the program at once.
    SetDisposition(SIG_DFL);
    const sigset_t set = CaughtSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    FinishRecordLines();
    raise(signal);
    _exit(128 + signal);
}

TerminationSignals::Deferral::Deferral()
{
    ++Deferrals;
}

TerminationSignals::Deferral::~Deferral()
{
    if (--Deferrals == 0)
        Announced = false;
}

TerminationSignals::TerminationSignals(int readEnd, QObject* parent)
    : QObject(parent), notifier(new QSocketNotifier(readEnd, QSocketNotifier::Read, this))
{
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
}

TerminationSignals::~TerminationSignals()
{
    // Nobody reads the pipe any more: let the signals end the program again.
    SetDisposition(SIG_DFL);
}

void TerminationSignals::Drain()
{
    unsigned char number = 0;
    while (read(notifier->socket(), &number, 1) == 1) {
        if (Deferrals == 0 || Announced)
            End(number);
        Announced = true;
        emit received(number);
    }
}
