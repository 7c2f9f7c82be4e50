#pragma once

#include <QApplication>
#include <QPointer>
#include <exception>
#include <functional>
#include <vector>

class TForm;

// The program's application object. It owns the forms made by CreateForm() and frees them when
// it is destroyed. An exception escaping an event handler never reaches Qt's event loop: it is
// shown to the user (ShowException) and the loop goes on.
class TApplication : public QApplication
{
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();

    // The first form created becomes the main form.
    template <class T> void CreateForm(T*& Reference)
    {
        T* form = new T(nullptr);
        Reference = form;
        AddForm(form);
    }

    TForm* MainForm() const { return FMainForm; }

    // Shows the main form and runs the event loop until the main form closes or Terminate().
    void Run();
    // Runs Work once, when the event loop is next free after the main form's first frame: for
    // what the program makes ahead of need without delaying that frame.
    void AfterFirstFrame(std::function<void()> Work);
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // The icon of the program's windows (task bar, window switcher).
    void SetIcon(const QIcon& Icon);
    // The program's name as assistive technology announces it. Set as Qt's application name:
    // a display name would be appended to every window title by Qt's X11 platform.
    void SetTitle(const QString& Value) { setApplicationName(Value); }
    QString Title() const { return applicationName(); }

    bool notify(QObject* Receiver, QEvent* Event) override;
    void HandleException(const std::exception& Error);
    // Tells the user about an error raised in an event handler; by default a modal error box.
    virtual void ShowException(const QString& Message);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    static int& ChoosePlatform(int& argc, char** argv);
    void AddForm(TForm* Form);

    std::vector<QPointer<TForm>> FForms;
    QPointer<TForm> FMainForm;
    std::vector<std::function<void()>> FAfterFirstFrame;
    bool FTerminated = false;
};

extern TApplication* Application;

// The Qt platform plugins to try when the user has chosen none (no QT_QPA_PLATFORM, no
// -platform argument); empty to leave the choice to Qt. In a Wayland session with an X server
// at hand that is X11 first (XWayland), where the window keeps its designed position and
// caption-only title bar, then Wayland itself should the X server refuse the connection.
// Environment gives the value of a variable, empty when it is not set.
QString PreferredPlatform(const QStringList& Arguments,
                          const std::function<QString(const char* Name)>& Environment);
