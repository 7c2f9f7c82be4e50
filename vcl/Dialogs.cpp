#include "vcl/Dialogs.h"

#include "vcl/TForm.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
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

// The icon of a dialog of DlgType, drawn by the program: QMessageBox::setIcon and the style's
// standard icons first parse the desktop's icon theme (thousands of lines of index.theme) only
// to fall back to a built-in image. Drawn once per type and density.
QPixmap IconPixmap(TMsgDlgType DlgType, qreal DevicePixelRatio)
{
    constexpr int size = 32; // QStyle::PM_MessageBoxIconSize of Qt's styles
    // Qt's pixmap cache, which Qt empties before the application object goes.
    const QString key = QStringLiteral("MessageDlg/%1/%2").arg(DlgType).arg(DevicePixelRatio);
    if (QPixmap cached; QPixmapCache::find(key, &cached))
        return cached;

    QPixmap pixmap(QSize(size, size) * DevicePixelRatio);
    pixmap.setDevicePixelRatio(DevicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1, 1, size - 2, size - 2);
    QColor background(0x1e, 0x64, 0xc8); // blue: information, confirmation
    QColor mark(Qt::white);
    QString sign;
    switch (DlgType) {
    case mtWarning: {
        QPainterPath triangle;
        triangle.moveTo(size / 2.0, 1);
        triangle.lineTo(size - 1, size - 3);
        triangle.lineTo(1, size - 3);
        triangle.closeSubpath();
        painter.fillPath(triangle, QColor(0xf0, 0xc0, 0x00));
        mark = Qt::black;
        sign = QStringLiteral("!");
        break;
    }
    case mtError:
        background = QColor(0xd0, 0x20, 0x20);
        sign = QStringLiteral("\u00d7"); // multiplication sign
        break;
    case mtInformation:
        sign = QStringLiteral("i");
        break;
    case mtConfirmation:
        sign = QStringLiteral("?");
        break;
    case mtCustom:
        return {};
    }
    if (DlgType != mtWarning) {
        painter.setBrush(background);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(box);
    }
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(DlgType == mtError ? 26 : 20);
    painter.setFont(font);
    painter.setPen(mark);
    painter.drawText(DlgType == mtWarning ? box.adjusted(0, 6, 0, 0) : box, Qt::AlignCenter, sign);
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// The window the dialog belongs to: the active one, as the dialog answers what the user did
// there, else a visible form (the window has not been activated yet). With neither it stands
// alone, centred on the screen.
QWidget* DialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<TForm*>(window) && window->isVisible())
            return window;
    return nullptr;
}

// The form a dialog over Parent belongs to: Parent's own window, or the window that window
// belongs to (a progress window, a chooser), else a visible form.
const TForm* OwningForm(const QWidget* Parent)
{
    for (const QWidget* window = Parent ? Parent->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        if (const auto* form = qobject_cast<const TForm*>(window))
            return form;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (const auto* form = qobject_cast<const TForm*>(window); form && form->isVisible())
            return form;
    return nullptr;
}

} // namespace

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int /*HelpCtx*/,
               const QString& SpokenMsg)
{
    // Centred over its parent by QDialog and kept above it by the window manager.
    QMessageBox box(DialogParent());
    box.setObjectName(QLatin1String(MessageDlgObjectName));
    box.setWindowTitle(Caption(DlgType));
    // A window of its own inherits no font; the form's dialogs share its look rather than take
    // whatever fontconfig finds for Qt's default family.
    if (const TForm* form = OwningForm(box.parentWidget()))
        box.setFont(form->font());
    box.setIconPixmap(IconPixmap(DlgType, box.devicePixelRatio()));
    // A screen reader announces the icon by this name ("Information", "Error", ...).
    for (QLabel* label : box.findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            label->setAccessibleName(box.windowTitle());
    box.setTextFormat(Qt::PlainText);
    box.setText(Msg);
    if (!SpokenMsg.isEmpty()) {
        box.setAccessibleDescription(SpokenMsg);
        for (QLabel* label : box.findChildren<QLabel*>())
            if (label->text() == Msg)
                label->setAccessibleName(SpokenMsg);
    }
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
