// The busy pointer while the window waits for work in a helper process, once
// the wait has lasted BusyCursor::Delay. A shorter wait is over before anyone
// could notice it, and a pointer changed for it would only flicker; loading
// the animated pointer from the cursor theme would also cost the click about
// as much as opening its dialog.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class BusyCursor : public QObject
{
public:
    static constexpr std::chrono::milliseconds Delay{100};

    BusyCursor();
    ~BusyCursor() override;
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    QTimer delay;
    bool shown = false;
};
