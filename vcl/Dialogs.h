#pragma once

#include <QDialog>
#include <QFlags>
#include <QHash>
#include <QString>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    mbAll = 0x80,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
    mbHelp = 0x400,
    mbClose = 0x800
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrHelp = 11,
    mrClose = 12
};

// The object name of the window MessageDlg shows, for finding it among the top-level widgets.
inline constexpr const char* MessageDlgObjectName = "MessageDlg";

// The window MessageDlg shows: the icon of its type beside the text, the buttons below, in the
// font of the form it belongs to. Sized once from one measure of the text: no layout asks the
// text for its size over and over while the dialog opens. Screen readers hear an alert with its
// caption, its named icon and its text. Esc presses the button that stands for Cancel (the only
// button, else the one Cancel-like button, else the one No-like button); without one, Esc and
// the window manager's close do nothing. The text can be selected with the mouse, as in Qt's
// message box.
class TMessageForm : public QDialog
{
    Q_OBJECT

public:
    TMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, QWidget* Parent,
                 const QString& SpokenMsg = QString());

    QString Text() const;
    QLabel* MessageLabel() const { return FMessage; }
    QLabel* IconLabel() const { return FIcon; }
    QList<QAbstractButton*> Buttons() const;
    // The mr... constant of the button pressed; mrCancel when none was.
    TModalResult ModalResult() const { return FResults.value(FClicked, mrCancel); }

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void Arrange();
    QAbstractButton* EscapeButton() const;

    QLabel* FIcon;
    QLabel* FMessage;
    QString FText; // as given: the label may show it with extra places to break
    QDialogButtonBox* FButtonBox;
    QHash<QAbstractButton*, TModalResult> FResults;
    QAbstractButton* FClicked = nullptr;
};

// Shows Msg as plain text in a modal dialog with the caption and icon of DlgType and one button
// per flag in Buttons. The dialog belongs to the active window and opens centred over it; with
// no active window it is centred on the screen. Enter presses OK, or the first button when
// there is no OK. Returns the mr... constant of the button pressed (mrCancel when the dialog is
// closed in another way). SpokenMsg, when given, is what assistive technology reads in place of a
// long Msg (a list of folders, say); Msg stays on screen.
int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
               const QString& SpokenMsg = QString());
