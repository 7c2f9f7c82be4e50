#pragma once

#include <QDialog>
#include <QFlags>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

#include <optional>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QScreen;
class QStyle;
class QTextEdit;

namespace Vcl
{
class TMessageText;
}

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The program asks nothing of the user: its dialogs have one button, OK.
enum TMsgDlgBtn { mbOK = 0x4 };
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

enum TModalResult { mrNone = 0, mrOk = 1 };

// The object name of the window MessageDlg shows, for finding it among the top-level widgets.
inline constexpr const char* MessageDlgObjectName = "MessageDlg";

// The window MessageDlg shows: the icon of its type beside the text, OK below, in the font of
// the form it belongs to, laid out by Qt's layouts. The text is measured once per message and
// the layout takes that measure as the label's size, so no layout asks the text again while the
// dialog opens. Enter, Esc and the window manager's close all end it. The text can be selected
// with the mouse, as in Qt's message box.
//
// Screen readers hear an alert with its caption, its named icon and its text, each once: the
// text is a label's, read as the dialog opens. A text given a spoken form (SpokenMsg), or taller
// than the screen allows (with OK kept on the screen), is shown instead in a read-only text
// field that scrolls, which a screen reader reaches with Tab and reads line by line; the
// dialog's description then announces the spoken form, or the text.
class TMessageForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMessageForm(QWidget* Parent);

    // What the dialog shows when it is next shown.
    void SetMessage(const QString& Msg, TMsgDlgType DlgType, const QString& SpokenMsg = QString());

    QString Text() const { return FText; }
    QLabel* IconLabel() const { return FIcon; }
    // The text as a label, or as the text field when it is shown.
    QWidget* MessageView() const;
    QList<QAbstractButton*> Buttons() const;

    // Whether the dialog shows Msg of DlgType as SetMessage would arrange it now: the same
    // text, and the screen, font, style and palette it was arranged for.
    bool ArrangedFor(const QString& Msg, TMsgDlgType DlgType, const QString& SpokenMsg) const;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // What a message was arranged for: any of it changed, the message is arranged again.
    struct TArrangement {
        QString Text;
        TMsgDlgType DlgType;
        QString SpokenMsg;
        const QScreen* Screen;
        QRect Available;
        qreal DevicePixelRatio;
        QFont Font;
        const QStyle* Style;
        QPalette Palette;
        bool operator==(const TArrangement&) const = default;
    };
    TArrangement ArrangementFor(const QString& Msg, TMsgDlgType DlgType,
                                const QString& SpokenMsg) const;

    void Arrange(bool Spoken);
    int RoomForText() const;
    QTextEdit* TextField();

    std::optional<TArrangement> FArranged;

    QLabel* FIcon;
    Vcl::TMessageText* FMessage;
    QTextEdit* FField = nullptr; // made for the first text that needs it
    QString FText;               // as given: the label may show it with extra places to break
    QDialogButtonBox* FButtons;
};

// Shows Msg as plain text in a modal dialog with the caption and icon of DlgType and an OK
// button (Buttons may only ask for mbOK; HelpCtx is not used). The dialog belongs to the
// active window and opens centred over it; with no active window it is centred on the screen.
// Returns mrOk, however the dialog was closed. SpokenMsg, when given, is what assistive
// technology announces for a long Msg (a list of folders, say); Msg stays on screen and
// reachable, in a text field.
int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
               const QString& SpokenMsg = QString());

// Makes the dialog MessageDlg shows over Owner (the main form) ahead of need, its native
// window included, hidden, and arranges Msg of DlgType in it (the message the click is
// expected to give): its text laid out, its size set and the dialog painted once off-screen, so
// that its text layout and glyphs are made ahead. A MessageDlg over Owner with that message then
// only shows it, as long as the screen, font, style and palette are those it was arranged for;
// any other message, or any change, arranges the text again as it is given. Meant for idle time
// after the first frame. A screen reader hears nothing of it until it is shown. The dialog is
// Owner's child and goes with it.
void PrepareMessageDlg(QWidget* Owner, const QString& Msg = QString(),
                       TMsgDlgType DlgType = mtInformation);
