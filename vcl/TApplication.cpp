#include "TApplication.h"

#include "Dialogs.h"
#include "Exception.h"
#include "TForm.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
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
        connect(Form, &TForm::Closed, this, &TApplication::Terminate);
    }
}

void TApplication::Run()
{
    if (!FMainForm || FTerminated)
        return;
    FMainForm->show();
    exec();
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
