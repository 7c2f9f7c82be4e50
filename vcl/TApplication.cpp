#include "vcl/TApplication.h"

#include "vcl/Dialogs.h"
#include "vcl/Exception.h"
#include "vcl/TForm.h"

#include <QTimer>

#include <utility>

TApplication* Application = nullptr;

QString PreferredPlatform(const QStringList& Arguments,
                          const std::function<QString(const char* Name)>& Environment)
{
    const bool platformChosen = !Environment("QT_QPA_PLATFORM").isEmpty() ||
                                Arguments.contains(QLatin1String("-platform")) ||
                                Arguments.contains(QLatin1String("--platform"));
    if (platformChosen || Environment("WAYLAND_DISPLAY").isEmpty() ||
        Environment("DISPLAY").isEmpty())
        return {};
    return QStringLiteral("xcb;wayland");
}

// Runs before QApplication's constructor, which loads the platform plugin.
int& TApplication::ChoosePlatform(int& argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Three variables looked up by name: a copy of the whole environment would cost the start more.
    const QString platform =
        PreferredPlatform(arguments, [](const char* Name) { return qEnvironmentVariable(Name); });
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform.toLocal8Bit());
    return argc;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(ChoosePlatform(argc, argv), argv)
{
    Application = this;
    // The main form decides when the program ends, not the last window that happens to close.
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication()
{
    for (auto it = FForms.rbegin(); it != FForms.rend(); ++it)
        delete it->data();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::AddForm(TForm* Form)
{
    FForms.emplace_back(Form);
    if (!FMainForm) {
        FMainForm = Form;
        // A window that sets no font of its own speaks in its main form's (the message dialogs
        // set it too; the progress window and the chooser keep the desktop's). Qt's own default,
        // which no window shows, would otherwise be looked up and loaded for the text a dialog
        // lets the user select.
        setFont(Form->font());
        connect(Form, &TForm::Closed, this, &TApplication::Terminate);
    }
}

void TApplication::Run()
{
    if (!FMainForm || FTerminated)
        return;
    if (!FAfterFirstFrame.empty())
        FMainForm->installEventFilter(this);
    FMainForm->show();
    // As a window shown on Windows: active, so that the keyboard works in it at once. A window
    // manager decides (and usually grants it at start-up); with none (xvfb-run, a bare X
    // session) nothing else would ever give the window the keyboard focus.
    FMainForm->activateWindow();
    exec();
}

void TApplication::AfterFirstFrame(std::function<void()> Work)
{
    FAfterFirstFrame.push_back(std::move(Work));
}

bool TApplication::eventFilter(QObject* Watched, QEvent* Event)
{
    // The form is painted first, its controls next, and the frame is sent once all are: a
    // timer set now fires after that.
    if (Watched == FMainForm && Event->type() == QEvent::Paint) {
        Watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            for (const std::function<void()>& work : std::exchange(FAfterFirstFrame, {}))
                work();
        });
    }
    return QApplication::eventFilter(Watched, Event);
}

void TApplication::Terminate()
{
    FTerminated = true;
    quit();
}

void TApplication::SetIcon(const QIcon& Icon)
{
    setWindowIcon(Icon);
}

bool TApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        HandleCurrentException();
    }
    return false;
}

void HandleCurrentException()
{
    const std::exception_ptr current = std::current_exception();
    if (!current) {
        qWarning("HandleCurrentException() called with no exception being handled");
        return;
    }
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& error) {
        if (Application)
            Application->HandleException(error);
        else
            qCritical("%s", error.what());
    } catch (...) {
        if (Application)
            Application->HandleException(Exception(TApplication::tr("Unknown error")));
        else
            qCritical("Unknown error");
    }
}

void TApplication::HandleException(const std::exception& Error)
{
    const auto* own = dynamic_cast<const Exception*>(&Error);
    ShowException(own ? own->Message() : QString::fromLocal8Bit(Error.what()));
}

void TApplication::ShowException(const QString& Message)
{
    MessageDlg(Message, mtError, mbOK, 0);
}
