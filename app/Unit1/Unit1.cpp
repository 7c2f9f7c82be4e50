#include "Unit1.h"

#include "Dialogs.h"
#include "FileOperation.h"
#include "SysUtils.h"
#include "TButton.h"
#include "TLabel.h"

#include <memory>
#include <optional>
#include <string>

TForm1* Form1 = nullptr;

namespace
{

constexpr UINT DirectoryBufferSize = 255;

const char* const RestoredMessage =
    "System Files have been restored.  Your computer needs to be restarted before Quorvale "
    "will function correctly.";

// Why a restore step failed, in words for the user.
struct Failure {
    QString what;
    std::string where; // a Windows path
    QString why;
};

QString FromAnsi(const std::string& text)
{
    return QString::fromLocal8Bit(text);
}

QString LastErrorText()
{
    return FromAnsi(SysErrorMessage(GetLastError()));
}

QString DescribePath(const std::string& windowsPath)
{
    const std::optional<std::string> hostPath = HostPathOf(windowsPath);
    QString text = FromAnsi(windowsPath);
    if (hostPath)
        text += QStringLiteral("\n(on this computer: %1)").arg(FromAnsi(*hostPath));
    return text;
}

// Asks Windows for a directory through a buffer of the size the call gets,
// and takes the text over into a string; the buffer is gone on return.
std::optional<std::string> LookUpDirectory(UINT (*lookUp)(LPSTR, UINT), const QString& name,
                                           Failure& failure)
{
    auto buffer = std::make_unique<char[]>(DirectoryBufferSize);
    const UINT length = lookUp(buffer.get(), DirectoryBufferSize);
    if (length == 0) {
        failure = {QStringLiteral("Looking up the %1 failed.").arg(name), {}, LastErrorText()};
        return std::nullopt;
    }
    if (length >= DirectoryBufferSize) {
        failure = {QStringLiteral("Looking up the %1 failed.").arg(name),
                   {},
                   QStringLiteral("Its path needs %1 characters; at most %2 fit.")
                       .arg(length - 1)
                       .arg(DirectoryBufferSize - 1)};
        return std::nullopt;
    }
    return std::string(buffer.get(), length);
}

// Explains a refused replacement better than "Access is denied." where the
// reason can be seen on disk.
QString WhyNotReplaced(const std::string& startupFile)
{
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesA(startupFile.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return QStringLiteral("A folder of that name is in the way.");
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return QStringLiteral("The present start-up file is read-only, as a restore leaves "
                                  "it; clear its read-only attribute to restore it again.");
    }
    return FromAnsi(SysErrorMessage(error));
}

// The repair copy is staged beside the start-up file and takes its place in
// one atomic step, so the start-up file is never missing or half-written,
// whatever fails. Returns the failure, if any; on failure nothing changed.
std::optional<Failure> ReplaceStartupFile(const std::string& repairCopy,
                                          const std::string& systemDirectory,
                                          const std::string& startupFile)
{
    char staged[MAX_PATH];
    if (GetTempFileNameA(systemDirectory.c_str(), "qdr", 0, staged) == 0)
        return Failure{QStringLiteral("Preparing the new start-up file in the system directory "
                                      "failed."),
                       systemDirectory, LastErrorText()};

    std::optional<Failure> failure;
    if (!CopyFileA(repairCopy.c_str(), staged, FALSE))
        failure =
            Failure{QStringLiteral("Reading the repair copy failed."), repairCopy, LastErrorText()};
    else if (!SetFileAttributesA(staged, FILE_ATTRIBUTE_READONLY))
        failure = Failure{QStringLiteral("Marking the new start-up file read-only failed."), staged,
                          LastErrorText()};
    else if (!MoveFileExA(staged, startupFile.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failure = Failure{QStringLiteral("Replacing the start-up file failed."), startupFile,
                          WhyNotReplaced(startupFile)};

    if (failure) {
        SetFileAttributesA(staged, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(staged);
    }
    return failure;
}

QString FailureMessage(const Failure& failure, const std::string& startupFile)
{
    QString text = QStringLiteral("System Files could not be restored.\n\n") + failure.what;
    if (!failure.where.empty())
        text += QStringLiteral("\n\n") + DescribePath(failure.where);
    text += QStringLiteral("\n\nReason: ") + failure.why;
    text += startupFile.empty() ? QStringLiteral("\n\nNothing was changed.")
                                : QStringLiteral("\n\nNothing was changed. The start-up file is "
                                                 "as it was:\n%1")
                                      .arg(FromAnsi(startupFile));
    return text;
}

} // namespace

TForm1::TForm1(QWidget* AOwner) : TForm(AOwner)
{
    InitInheritedComponent();
}

void TForm1::Button2Click(QObject* /*Sender*/)
{
    Close();
}

void TForm1::Button1Click(QObject* /*Sender*/)
{
    Failure failure;
    const std::optional<std::string> systemDirectory =
        LookUpDirectory(GetSystemDirectoryA, QStringLiteral("system directory"), failure);
    const std::optional<std::string> windowsDirectory =
        systemDirectory
            ? LookUpDirectory(GetWindowsDirectoryA, QStringLiteral("Windows directory"), failure)
            : std::nullopt;
    if (!windowsDirectory) {
        MessageDlg(FailureMessage(failure, {}), mtError, TMsgDlgButtons(mbOK), 0);
        return;
    }

    const std::string repairCopy = *windowsDirectory + "\\repair\\autoexec.nt";
    const std::string startupFile = *systemDirectory + "\\autoexec.nt";

    if (const auto replaceFailure = ReplaceStartupFile(repairCopy, *systemDirectory, startupFile)) {
        MessageDlg(FailureMessage(*replaceFailure, startupFile), mtError, TMsgDlgButtons(mbOK), 0);
        return;
    }

    MessageDlg(QString::fromLatin1(RestoredMessage), mtInformation, TMsgDlgButtons(mbOK), 0);
    Close();
}
