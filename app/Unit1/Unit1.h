#pragma once

#include "vcl/TForm.h"

class RestoreWorker;
class TButton;
class TFileOperation;
class TLabel;
struct REPLACE_REPORT;

// The main window: explains what the tool does and offers "Restore Files" and
// "Quit". Its controls come from the form description "TFORM1".
class TForm1 : public TForm
{
    Q_OBJECT
    // The meta-object needs the full types of the published fields.
    Q_MOC_INCLUDE("components/FileOperation/FileOperation.h")
    Q_MOC_INCLUDE("vcl/TButton.h")
    Q_MOC_INCLUDE("vcl/TLabel.h")
    Q_PROPERTY(TLabel* Label1 MEMBER Label1)
    Q_PROPERTY(TFileOperation* FileOperation1 MEMBER FileOperation1)
    Q_PROPERTY(TButton* Button1 MEMBER Button1)
    Q_PROPERTY(TButton* Button2 MEMBER Button2)

public:
    explicit TForm1(QWidget* AOwner = nullptr);

    TLabel* Label1 = nullptr;
    TFileOperation* FileOperation1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;

    // Makes ahead what a click needs (the restore's helper, the message
    // dialog with the success laid out and painted once), so that the click
    // costs a message, not a process, a window or a text layout. Called once
    // the first frame is out, not before it.
    void PrepareAhead();

public slots:
    void Button2Click(QObject* Sender);
    void Button1Click(QObject* Sender);

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void ReportRestore(const REPLACE_REPORT& report);

    RestoreWorker* FRestore = nullptr;
};

extern TForm1* Form1;
