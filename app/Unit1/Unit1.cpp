#include "app/Unit1/Unit1.h"

#include "app/helper-process/HelperProcess.h"
#include "app/installations/InstallationChoice.h"
#include "app/restore/RestorePaths.h"
#include "app/restore/RestoreWorker.h"
#include "app/restore/TerminationSignals.h"
#include "components/FileOperation/FileOperation.h"
#include "text/RecordLine.h"
#include "text/RestoreRecord.h"
#include "text/RestoreTexts.h"
#include "vcl/Dialogs.h"
#include "vcl/TButton.h"
#include "vcl/TLabel.h"
#include "winfile/ReplaceFile.h"
#include "winfile/SysUtils.h"
#include "winfile/WinApi.h"

#include <QCloseEvent>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

TForm1* Form1 = nullptr;

namespace
{

const char* const RestoredMessage =
    "System Files have been restored.  Your computer needs to be restarted before Quorvale "
    "will function correctly.";

} // namespace

TForm1::TForm1(QWidget* AOwner) : TForm(AOwner)
{
    InitInheritedComponent();
    FRestore = new RestoreWorker(this);
    // A copy that outlived its dialog (a drive that did not answer) still
    // gets its true line once it returns.
    connect(FRestore, &RestoreWorker::LateReport, this,
            [](const REPLACE_REPORT& report, const std::string& installation) {
                RecordRestore(report, installation);
            });
}

void TForm1::Button2Click(QObject* /*Sender*/)
{
    Close();
}

void TForm1::Button1Click(QObject* /*Sender*/)
{
    if (FRestore->IsRunning())
        return; // Enter pressed again while the copy runs
    // Helpers are started only from where the program is installed.
    if (const std::string problem = HelperProcess::InstallationProblem(); !problem.empty()) {
        WriteRecordLine(problem);
        std::string text = problem;
        text.front() = 'C';
        MessageDlg(QString::fromStdString(text + '.'), mtError, TMsgDlgButtons(mbOK), 0);
        return;
    }
    if (!ChooseInstallation(this))
        return;

    LookUpFailure lookUpFailure;
    const std::optional<RestorePaths> paths = LookUpRestorePaths(lookUpFailure);
    if (!paths) {
        const std::string text = LookUpFailureText(lookUpFailure);
        RecordFailureBeforeRestore(text);
        MessageDlg(QString::fromStdString(text), mtError, TMsgDlgButtons(mbOK), 0);
        return;
    }

    // The layer does the whole transaction, in the restore helper.
    ReportRestore(FRestore->Run(paths->repairCopy, paths->startupFile));
}

void TForm1::ReportRestore(const REPLACE_REPORT& report)
{
    if (const int signal = FRestore->EndingSignal()) {
        WriteRecordLine(SignalEndLine(signal, report));
        TerminationSignals::End(signal);
    }
    RecordRestore(report, WindowsInstallationFolder());
    if (report.Succeeded()) {
        if (const std::string warning = RestoredWarningText(report); !warning.empty())
            MessageDlg(QString::fromStdString(warning), mtWarning, TMsgDlgButtons(mbOK), 0);
        MessageDlg(QString::fromLatin1(RestoredMessage), mtInformation, TMsgDlgButtons(mbOK), 0);
        Close();
        return;
    }
    MessageDlg(QString::fromStdString(RestoreFailureText(report)),
               IsCancel(report) ? mtWarning : mtError, TMsgDlgButtons(mbOK), 0);
    if (FRestore->CloseRequested())
        Close();
}

void TForm1::closeEvent(QCloseEvent* Event)
{
    // "Quit" or the window manager during a restore: stop it first; the
    // window closes once the restore has said how it ended.
    if (FRestore->IsRunning()) {
        Event->ignore();
        FRestore->Stop(RestoreWorker::StopReason::Close);
        return;
    }
    TForm::closeEvent(Event);
}

void TForm1::PrepareAhead()
{
    FRestore->PrepareAhead();
    // The success is the one message known before the click.
    PrepareMessageDlg(this, QString::fromLatin1(RestoredMessage), mtInformation);
}
