#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT, turned into events of the window's thread
// through a pipe (the handler only writes the signal's number to it).
//
// Outside a restore such a signal ends the program as if it were not caught:
// the default disposition is put back and the signal raised again, so the
// parent sees the program killed by it. While a Deferral lives (a restore
// runs) the first one is announced through received() instead, so that the
// restore can stop cleanly first; a second one ends the program at once.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Catches the signals, once per process; later calls return the same
    // object. Call on the window's thread after the application is made.
    static TerminationSignals* Install();

    // Ends the program by the signal's default action, once ending() has
    // been told.
    [[noreturn]] static void End(int signal);

    class Deferral
    {
    public:
        Deferral();
        ~Deferral();
        Deferral(const Deferral&) = delete;
        Deferral& operator=(const Deferral&) = delete;
    };

    ~TerminationSignals() override;

signals:
    void received(int signal);
    // The program is about to end by `signal`: last words now (connections
    // must be direct; nothing runs after them).
    void ending(int signal);

private:
    explicit TerminationSignals(int readEnd, QObject* parent);
    static TerminationSignals* Instance();
    void Drain();

    QSocketNotifier* notifier;
};
