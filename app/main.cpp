#include "app/CommandLine.h"
#include "app/Unit1/Unit1.h"
#include "vcl/Exception.h"
#include "vcl/TApplication.h"

#include <QIcon>

int main(int argc, char* argv[])
{
    if (const std::optional<int> status = HandleCommandLine(argc, argv))
        return *status;
    TApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quorvale.DosRepair"));
    Application->Initialize();
    Application->SetTitle(QStringLiteral("Quorvale DOS Repair"));
    // The suffix names the format; without one Qt identifies the file through the MIME database.
    Application->SetIcon(QIcon(QStringLiteral(":/MAINICON.ico")));
    try {
        Application->CreateForm(Form1);
    } catch (...) {
        // A window that cannot be built is reported rather than left to terminate().
        HandleCurrentException();
        return 1;
    }
    Application->Run();
    return 0;
}
