#include "app/CommandLine.h"
#include "app/Unit1/Unit1.h"
#include "vcl/Exception.h"
#include "vcl/TApplication.h"

#include <QIcon>
#include <QImageReader>
#include <QPixmap>

namespace
{

// The window icon in its two sizes. Read as PNG by Qt's own reader: letting the reader guess
// the format loads every image plugin installed to ask each whether it knows the file.
QIcon MainIcon()
{
    QIcon icon;
    for (const char* file : {":/MAINICON-32.png", ":/MAINICON-16.png"}) {
        QImageReader reader(QString::fromLatin1(file), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const std::optional<int> status = HandleCommandLine(argc, argv))
        return *status;
    TApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quorvale.DosRepair"));
    Application->Initialize();
    Application->SetTitle(QStringLiteral("Quorvale DOS Repair"));
    Application->SetIcon(MainIcon());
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
