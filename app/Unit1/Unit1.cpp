#include "Unit1.h"

#include "Dialogs.h"
#include "FileOperation.h"
#include "InstallationChoice.h"
#include "RestoreLog.h"
#include "SysUtils.h"
#include "TButton.h"
#include "TLabel.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

TForm1* Form1 = nullptr;

namespace
{

constexpr UINT DirectoryBufferSize = 255;

const char* const RestoredMessage =
    "System Files have been restored.  Your computer needs to be restarted before Quorvale "
    "will function correctly.";

// Why a restore step failed, in words for the user.
struct Failure {
    Failure() = default;
    Failure(QString what, std::vector<std::string> where, QString why, bool replaced = false)
        : what(std::move(what)), where(std::move(where)), why(std::move(why)),
          startupFileReplaced(replaced)
    {
    }

    QString what;
    std::vector<std::string> where; // Windows paths
    QString why;
    bool startupFileReplaced = false; // only its flush to disk failed
    QString leftBehind;               // a file the failure could not clean up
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

// A look-up fails when there is no Windows installation where the file
// layer looks; say where that was.
QString WhereInstallationWasSought()
{
    const std::string folder = WindowsInstallationFolder();
    if (folder.empty())
        return QStringLiteral("No home folder is known; set WINEPREFIX to the folder of the "
                              "Windows installation.");
    return QStringLiteral("The Windows installation was looked for in %1 (drive C: is its "
                          "drive_c or dosdevices/c: folder); set WINEPREFIX to use another.")
        .arg(FromAnsi(folder));
}

// Asks Windows for a directory through a buffer of the size the call gets,
// and takes the text over into a string; the buffer is gone on return.
std::optional<std::string> LookUpDirectory(UINT (*lookUp)(LPSTR, UINT), const QString& name,
                                           Failure& failure)
{
    auto buffer = std::make_unique<char[]>(DirectoryBufferSize);
    const UINT length = lookUp(buffer.get(), DirectoryBufferSize);
    if (length == 0) {
        failure = {QStringLiteral("Looking up the %1 failed.").arg(name),
                   {},
                   LastErrorText() + QLatin1Char('\n') + WhereInstallationWasSought()};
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

// The repair copy must be a file; saying so up front tells the user where
// to look, rather than a copy error that could be on either side.
std::optional<Failure> CheckRepairCopy(const std::string& repairCopy)
{
    const DWORD attributes = GetFileAttributesA(repairCopy.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Failure{
            QStringLiteral("The repair copy could not be found."), {repairCopy}, LastErrorText()};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Failure{QStringLiteral("The repair copy cannot be read."),
                       {repairCopy},
                       QStringLiteral("It is a folder, not a file.")};
    return std::nullopt;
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

// The rename reports failure when the folder could not be flushed after it;
// the staged file being gone tells that the start-up file was replaced.
Failure ReplaceFailure(const std::string& staged, const std::string& startupFile)
{
    const QString why = WhyNotReplaced(startupFile);
    if (GetFileAttributesA(staged.c_str()) != INVALID_FILE_ATTRIBUTES ||
        GetLastError() != ERROR_FILE_NOT_FOUND)
        return Failure{QStringLiteral("Replacing the start-up file failed."), {startupFile}, why};
    return Failure{QStringLiteral("Writing the change to disk could not be confirmed."),
                   {startupFile},
                   why,
                   true};
}

// The repair copy is staged beside the start-up file and takes its place in
// one atomic step, so the start-up file is never missing or half-written,
// whatever fails. Returns the failure, if any.
std::optional<Failure> ReplaceStartupFile(const std::string& repairCopy,
                                          const std::string& systemDirectory,
                                          const std::string& startupFile)
{
    if (auto failure = CheckRepairCopy(repairCopy))
        return failure;

    char staged[MAX_PATH];
    if (GetTempFileNameA(systemDirectory.c_str(), "qdr", 0, staged) == 0)
        return Failure{QStringLiteral("Preparing the new start-up file in the system directory "
                                      "failed."),
                       {systemDirectory},
                       LastErrorText()};

    std::optional<Failure> failure;
    if (!CopyFileA(repairCopy.c_str(), staged, FALSE))
        failure = Failure{QStringLiteral("Copying the repair copy into the system directory "
                                         "failed."),
                          {repairCopy, staged},
                          LastErrorText()};
    else if (!SetFileAttributesA(staged, FILE_ATTRIBUTE_READONLY))
        failure = Failure{QStringLiteral("Marking the new start-up file read-only failed."),
                          {staged},
                          LastErrorText()};
    else if (!MoveFileExA(staged, startupFile.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failure = ReplaceFailure(staged, startupFile);

    const bool stagedRemains = GetFileAttributesA(staged) != INVALID_FILE_ATTRIBUTES;
    if (failure && stagedRemains &&
        !(SetFileAttributesA(staged, FILE_ATTRIBUTE_NORMAL) && DeleteFileA(staged))) {
        failure->leftBehind =
            QStringLiteral("A temporary file was left behind (%1); you may delete "
                           "it:\n%2")
                .arg(LastErrorText(), DescribePath(staged));
    }
    return failure;
}

QString FailureMessage(const Failure& failure, const std::string& startupFile)
{
    QString text = failure.startupFileReplaced
                       ? QStringLiteral("System Files were restored, but not confirmed on disk.")
                       : QStringLiteral("System Files could not be restored.");
    text += QStringLiteral("\n\n") + failure.what;
    for (const std::string& path : failure.where)
        text += QStringLiteral("\n\n") + DescribePath(path);
    text += QStringLiteral("\n\nReason: ") + failure.why + QStringLiteral("\n\n");
    if (failure.startupFileReplaced)
        text += QStringLiteral("The start-up file already holds the repair copy and is read-only. "
                               "Should the computer stop before the disk has caught up, run this "
                               "tool again after the restart.");
    else if (startupFile.empty())
        text += QStringLiteral("Nothing was changed.");
    else
        text += QStringLiteral("Nothing was changed. The start-up file is as it was:\n%1")
                    .arg(FromAnsi(startupFile));
    if (!failure.leftBehind.isEmpty())
        text += QStringLiteral("\n\n") + failure.leftBehind;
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
    if (!ChooseInstallation(this))
        return;

    Failure failure;
    const std::optional<std::string> systemDirectory =
        LookUpDirectory(GetSystemDirectoryA, QStringLiteral("system directory"), failure);
    const std::optional<std::string> windowsDirectory =
        systemDirectory
            ? LookUpDirectory(GetWindowsDirectoryA, QStringLiteral("Windows directory"), failure)
            : std::nullopt;
    if (!windowsDirectory) {
        LogOutcome({}, Outcome::NotRestored, FailureMessage(failure, {}));
        MessageDlg(FailureMessage(failure, {}), mtError, TMsgDlgButtons(mbOK), 0);
        return;
    }

    const std::string repairCopy = *windowsDirectory + "\\repair\\autoexec.nt";
    const std::string startupFile = *systemDirectory + "\\autoexec.nt";

    if (const auto replaceFailure = ReplaceStartupFile(repairCopy, *systemDirectory, startupFile)) {
        LogOutcome(startupFile, Outcome::NotRestored, FailureMessage(*replaceFailure, startupFile));
        MessageDlg(FailureMessage(*replaceFailure, startupFile), mtError, TMsgDlgButtons(mbOK), 0);
        return;
    }

    LogOutcome(startupFile, Outcome::Restored, QStringLiteral("from ") + DescribePath(repairCopy));
    MessageDlg(QString::fromLatin1(RestoredMessage), mtInformation, TMsgDlgButtons(mbOK), 0);
    Close();
}
