#pragma once

#include <QFlags>
#include <QString>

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

// Shows Msg as plain text in a modal dialog with the caption and icon of DlgType and one button
// per flag in Buttons. The dialog belongs to the active window and opens centred over it; with
// no active window it is centred on the screen. Enter presses OK, or the first button when
// there is no OK. Returns the mr... constant of the button pressed (mrCancel when the dialog is
// closed in another way). SpokenMsg, when given, is what assistive technology reads in place of a
// long Msg (a list of folders, say); Msg stays on screen.
int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
               const QString& SpokenMsg = QString());
