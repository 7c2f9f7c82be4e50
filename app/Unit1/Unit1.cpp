#include "app/Unit1/Unit1.h"

#include "app/BackgroundRestore.h"
#include "app/RestoreLog.h"
#include "app/RestoreMessages.h"
#include "app/TerminationSignals.h"
#include "app/installations/InstallationChoice.h"
#include "components/FileOperation/FileOperation.h"
#include "vcl/Dialogs.h"
#include "vcl/TButton.h"
#include "vcl/TLabel.h"
#include "winfile/ReplaceFile.h"
#include "winfile/SysUtils.h"

#include <QCloseEvent>

#include <cstdio>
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

// Asks Windows for a directory through a buffer of the size the call gets,
// and takes the text over into a string; the buffer is gone on return.
std::optional<std::string> LookUpDirectory(UINT (*lookUp)(LPSTR, UINT), DirectoryLookUp which,
                                           LookUpFailure& failure)
{
    auto buffer = std::make_unique<char[]>(DirectoryBufferSize);
    const UINT length = lookUp(buffer.get(), DirectoryBufferSize);
    if (length > 0 && length < DirectoryBufferSize)
        return std::string(buffer.get(), length);
    failure.directory = which;
    failure.lastError = GetLastError();
    failure.posixError = GetLastErrno();
    failure.neededLength = length; // 0 when the look-up failed outright
    failure.bufferSize = DirectoryBufferSize;
    failure.installationFolder = WindowsInstallationFolder();
    return std::nullopt;
}

RestoreOutcome OutcomeOf(const RestoreRunResult& run, const std::string& repairCopy,
                         const std::string& startupFile)
{
    RestoreOutcome outcome;
    outcome.repairCopy = repairCopy;
    outcome.startupFile = startupFile;
    outcome.layerReturned = run.layerReturned;
    outcome.report = run.report;
    outcome.lastError = run.lastError;
    outcome.copyComplete = run.copyComplete;
    return outcome;
}

} // namespace

TForm1::TForm1(QWidget* AOwner) : TForm(AOwner)
{
    InitInheritedComponent();
    FRestore = new BackgroundRestore(this);
}

void TForm1::Button2Click(QObject* /*Sender*/)
{
    Close();
}

void TForm1::Button1Click(QObject* /*Sender*/)
{
    if (FRestore->IsRunning())
        return; // Enter pressed again while the copy runs
    if (!ChooseInstallation(this))
        return;

    LookUpFailure lookUpFailure;
    const std::optional<std::string> systemDirectory =
        LookUpDirectory(GetSystemDirectoryA, DirectoryLookUp::System, lookUpFailure);
    const std::optional<std::string> windowsDirectory =
        systemDirectory
            ? LookUpDirectory(GetWindowsDirectoryA, DirectoryLookUp::Windows, lookUpFailure)
            : std::nullopt;
    if (!windowsDirectory) {
        const QString text = LookUpFailureText(lookUpFailure);
        LogOutcome({}, Outcome::NotRestored, text);
        MessageDlg(text, mtError, TMsgDlgButtons(mbOK), 0);
        return;
    }

    const std::string repairCopy = *windowsDirectory + "\\repair\\autoexec.nt";
    const std::string startupFile = *systemDirectory + "\\autoexec.nt";

    // The layer does the whole transaction; it runs off the window's thread.
    const RestoreRunResult run = FRestore->Run(
        [repairCopy, startupFile](const CopyProgress& progress, const std::atomic<bool>* cancel,
                                  REPLACE_REPORT* report) {
            return ReplaceFileWithCopyA(repairCopy.c_str(), startupFile.c_str(),
                                        FILE_ATTRIBUTE_READONLY, progress, cancel, report);
        });

    ReportRestore(run, OutcomeOf(run, repairCopy, startupFile));
}

void TForm1::ReportRestore(const RestoreRunResult& run, const RestoreOutcome& outcome)
{
    if (run.endingSignal != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(SignalEndLine(run.endingSignal, outcome)));
        TerminationSignals::End(run.endingSignal);
    }
    if (run.succeeded) {
        LogOutcome(outcome.startupFile, Outcome::Restored,
                   QStringLiteral("from ") + VisiblePath(outcome.repairCopy));
        if (const QString warning = RestoredWarningText(outcome); !warning.isEmpty())
            MessageDlg(warning, mtWarning, TMsgDlgButtons(mbOK), 0);
        MessageDlg(QString::fromLatin1(RestoredMessage), mtInformation, TMsgDlgButtons(mbOK), 0);
        Close();
        return;
    }
    const QString text = RestoreFailureText(outcome);
    LogOutcome(outcome.startupFile, Outcome::NotRestored, text);
    MessageDlg(text, IsCancel(outcome) ? mtWarning : mtError, TMsgDlgButtons(mbOK), 0);
    if (run.closeRequested)
        Close();
}

void TForm1::closeEvent(QCloseEvent* Event)
{
    // "Quit" or the window manager during a restore: stop it first; the
    // window closes once the restore has said how it ended.
    if (FRestore->IsRunning()) {
        Event->ignore();
        FRestore->Stop(BackgroundRestore::StopReason::Close);
        return;
    }
    TForm::closeEvent(Event);
}
