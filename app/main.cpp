#include "app/CommandLine.h"
#include "app/MAINICON.h"
#include "app/Unit1/Unit1.h"
#include "ipc/StandardDescriptors.h"
#include "text/RecordLine.h"
#include "vcl/Exception.h"
#include "vcl/TApplication.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <string_view>

#include <unistd.h>

namespace
{

// The palette index of a hexadecimal digit of MAINICON.h; -1 for a transparent pixel ('.') or
// anything else.
constexpr int PaletteIndex(char Digit)
{
    if (Digit >= '0' && Digit <= '9')
        return Digit - '0';
    if (Digit >= 'a' && Digit <= 'f')
        return Digit - 'a' + 10;
    return -1;
}

// Every row Size pixels long, each pixel a digit or '.'.
template <std::size_t Size> constexpr bool WellFormed(const std::array<const char*, Size>& Rows)
{
    for (const char* row : Rows) {
        const std::string_view pixels(row);
        if (pixels.size() != Size)
            return false;
        for (const char pixel : pixels)
            if (pixel != '.' && PaletteIndex(pixel) < 0)
                return false;
    }
    return true;
}
static_assert(WellFormed(MainIcon32) && WellFormed(MainIcon16));

// One image of the window icon, from its rows of palette indices: pixels to copy, where a
// compressed picture would load an image reader and a decompressor at every start.
template <std::size_t Size> QPixmap IconImage(const std::array<const char*, Size>& Rows)
{
    constexpr int side = static_cast<int>(Size);
    // The format a pixmap keeps, which its pixels (opaque, or transparent black) already are.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (const char digit : std::string_view(Rows[static_cast<std::size_t>(y)], Size))
            *pixel++ = digit == '.' ? 0 : MainIconPalette[std::size_t(PaletteIndex(digit))];
    }
    return QPixmap::fromImage(image);
}

// Qt's own messages take the way of the record lines, in their order: written
// on the window's thread, one that standard error did not take would hold the
// window up.
void ToStandardError(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    WriteStandardError((qFormatLogMessage(type, context, text) + u'\n').toStdString());
    if (type == QtFatalMsg)
        FinishRecordLines(); // Qt aborts next
}

QIcon MainIcon()
{
    QIcon icon;
    icon.addPixmap(IconImage(MainIcon32));
    icon.addPixmap(IconImage(MainIcon16));
    return icon;
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything opens a descriptor, or the first one opened would be
    // taken for standard input, output or error.
    const std::optional<std::bitset<3>> closed = ipc::OpenClosedStandardDescriptors();
    if (!closed)
        return 1;
    qInstallMessageHandler(ToStandardError);
    if (const std::optional<int> status =
            HandleCommandLine(argc, argv, closed->test(STDOUT_FILENO)))
        return *status;
    // The program ends once every line has been written (see FinishRecordLines).
    WriteRecordLinesInBackground();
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
    // The window shows as soon as it can; what a click needs is made next.
    Application->AfterFirstFrame([] { Form1->PrepareAhead(); });
    Application->Run();
    return 0;
}
