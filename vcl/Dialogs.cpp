#include "Dialogs.h"

#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

namespace
{

struct ButtonKind {
    TMsgDlgBtn Flag;
    const char* Caption;
    QMessageBox::ButtonRole Role;
    TModalResult Result;
};

// In the order the buttons appear.
constexpr ButtonKind ButtonKinds[] = {
    {mbYes, QT_TRANSLATE_NOOP("MessageDlg", "Yes"), QMessageBox::YesRole, mrYes},
    {mbNo, QT_TRANSLATE_NOOP("MessageDlg", "No"), QMessageBox::NoRole, mrNo},
    {mbOK, QT_TRANSLATE_NOOP("MessageDlg", "OK"), QMessageBox::AcceptRole, mrOk},
    {mbCancel, QT_TRANSLATE_NOOP("MessageDlg", "Cancel"), QMessageBox::RejectRole, mrCancel},
    {mbAbort, QT_TRANSLATE_NOOP("MessageDlg", "Abort"), QMessageBox::RejectRole, mrAbort},
    {mbRetry, QT_TRANSLATE_NOOP("MessageDlg", "Retry"), QMessageBox::AcceptRole, mrRetry},
    {mbIgnore, QT_TRANSLATE_NOOP("MessageDlg", "Ignore"), QMessageBox::AcceptRole, mrIgnore},
    {mbAll, QT_TRANSLATE_NOOP("MessageDlg", "All"), QMessageBox::YesRole, mrAll},
    {mbNoToAll, QT_TRANSLATE_NOOP("MessageDlg", "No to All"), QMessageBox::NoRole, mrNoToAll},
    {mbYesToAll, QT_TRANSLATE_NOOP("MessageDlg", "Yes to All"), QMessageBox::YesRole, mrYesToAll},
    {mbHelp, QT_TRANSLATE_NOOP("MessageDlg", "Help"), QMessageBox::HelpRole, mrHelp},
    {mbClose, QT_TRANSLATE_NOOP("MessageDlg", "Close"), QMessageBox::RejectRole, mrClose},
};

QString Caption(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning:
        return QApplication::translate("MessageDlg", "Warning");
    case mtError:
        return QApplication::translate("MessageDlg", "Error");
    case mtInformation:
        return QApplication::translate("MessageDlg", "Information");
    case mtConfirmation:
        return QApplication::translate("MessageDlg", "Confirm");
    case mtCustom:
        break;
    }
    return QApplication::applicationDisplayName();
}

QMessageBox::Icon Icon(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int /*HelpCtx*/)
{
    // No parent: a window of its own, which QDialog centres on the screen.
    QMessageBox box;
    box.setObjectName(QLatin1String(MessageDlgObjectName));
    box.setWindowTitle(Caption(DlgType));
    box.setIcon(Icon(DlgType));
    box.setTextFormat(Qt::PlainText);
    box.setText(Msg);
    box.setWindowModality(Qt::ApplicationModal);

    if (!Buttons)
        Buttons = mbOK;
    QHash<QAbstractButton*, TModalResult> results;
    QPushButton* first = nullptr;
    for (const ButtonKind& kind : ButtonKinds) {
        if (!Buttons.testFlag(kind.Flag))
            continue;
        QPushButton* button =
            box.addButton(QApplication::translate("MessageDlg", kind.Caption), kind.Role);
        results.insert(button, kind.Result);
        if (!first || kind.Flag == mbOK)
            first = button;
    }
    if (first)
        box.setDefaultButton(first);
    box.exec();
    return results.value(box.clickedButton(), mrCancel);
}
