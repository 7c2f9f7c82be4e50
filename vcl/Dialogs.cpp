#include "vcl/Dialogs.h"

#include "vcl/TForm.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace
{

struct ButtonKind {
    TMsgDlgBtn Flag;
    const char* Caption;
    QDialogButtonBox::ButtonRole Role;
    TModalResult Result;
};

// In the order the buttons appear.
constexpr ButtonKind ButtonKinds[] = {
    {mbYes, QT_TRANSLATE_NOOP("MessageDlg", "Yes"), QDialogButtonBox::YesRole, mrYes},
    {mbNo, QT_TRANSLATE_NOOP("MessageDlg", "No"), QDialogButtonBox::NoRole, mrNo},
    {mbOK, QT_TRANSLATE_NOOP("MessageDlg", "OK"), QDialogButtonBox::AcceptRole, mrOk},
    {mbCancel, QT_TRANSLATE_NOOP("MessageDlg", "Cancel"), QDialogButtonBox::RejectRole, mrCancel},
    {mbAbort, QT_TRANSLATE_NOOP("MessageDlg", "Abort"), QDialogButtonBox::RejectRole, mrAbort},
    {mbRetry, QT_TRANSLATE_NOOP("MessageDlg", "Retry"), QDialogButtonBox::AcceptRole, mrRetry},
    {mbIgnore, QT_TRANSLATE_NOOP("MessageDlg", "Ignore"), QDialogButtonBox::AcceptRole, mrIgnore},
    {mbAll, QT_TRANSLATE_NOOP("MessageDlg", "All"), QDialogButtonBox::YesRole, mrAll},
    {mbNoToAll, QT_TRANSLATE_NOOP("MessageDlg", "No to All"), QDialogButtonBox::NoRole, mrNoToAll},
    {mbYesToAll, QT_TRANSLATE_NOOP("MessageDlg", "Yes to All"), QDialogButtonBox::YesRole,
     mrYesToAll},
    {mbHelp, QT_TRANSLATE_NOOP("MessageDlg", "Help"), QDialogButtonBox::HelpRole, mrHelp},
    {mbClose, QT_TRANSLATE_NOOP("MessageDlg", "Close"), QDialogButtonBox::RejectRole, mrClose},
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

// The sign on an icon, drawn as shapes in the 32-pixel box: a sign drawn as text would cost a font
// match and a face load for one glyph, in the middle of the click that opens the dialog.
void PaintSign(QPainter& Painter, TMsgDlgType DlgType, const QColor& Mark)
{
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Mark);
    QPen stroke(Mark, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (DlgType) {
    case mtInformation: // "i"
        Painter.drawEllipse(QPointF(16, 9.5), 2.75, 2.75);
        Painter.drawRoundedRect(QRectF(13.5, 14, 5, 12), 1, 1);
        break;
    case mtWarning: // "!"
        Painter.drawRoundedRect(QRectF(14.5, 9, 3, 11), 1, 1);
        Painter.drawEllipse(QPointF(16, 23.5), 2, 2);
        break;
    case mtError: // multiplication sign
        Painter.setBrush(Qt::NoBrush);
        Painter.setPen(stroke);
        Painter.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
        Painter.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
        break;
    case mtConfirmation: { // "?"
        QPainterPath hook;
        hook.moveTo(11.5, 12);
        hook.cubicTo(11.5, 6.5, 20.5, 6.5, 20.5, 11.5);
        hook.cubicTo(20.5, 15, 16, 15, 16, 18.5);
        Painter.setBrush(Qt::NoBrush);
        stroke.setWidthF(3.5);
        Painter.setPen(stroke);
        Painter.drawPath(hook);
        Painter.setPen(Qt::NoPen);
        Painter.setBrush(Mark);
        Painter.drawEllipse(QPointF(16, 24), 2.25, 2.25);
        break;
    }
    case mtCustom:
        break;
    }
}

// The size of the icons, in device-independent pixels.
constexpr int IconSize = 32;

// The icon of a dialog of DlgType, drawn by the program: the style's standard icons first parse
// the desktop's icon theme (thousands of lines of index.theme) only to fall back to a built-in
// image. Drawn once per type and density.
QPixmap IconPixmap(TMsgDlgType DlgType, qreal DevicePixelRatio)
{
    constexpr int size = IconSize;
    if (DlgType == mtCustom)
        return {};
    // Qt's pixmap cache, which Qt empties before the application object goes.
    const QString key = QStringLiteral("MessageDlg/%1/%2").arg(DlgType).arg(DevicePixelRatio);
    if (QPixmap cached; QPixmapCache::find(key, &cached))
        return cached;

    QPixmap pixmap(QSize(size, size) * DevicePixelRatio);
    pixmap.setDevicePixelRatio(DevicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (DlgType == mtWarning) {
        QPainterPath triangle;
        triangle.moveTo(size / 2.0, 1);
        triangle.lineTo(size - 1, size - 3);
        triangle.lineTo(1, size - 3);
        triangle.closeSubpath();
        painter.fillPath(triangle, QColor(0xf0, 0xc0, 0x00));
    } else {
        // Red for an error; blue for information and confirmation.
        painter.setBrush(DlgType == mtError ? QColor(0xd0, 0x20, 0x20) : QColor(0x1e, 0x64, 0xc8));
        painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    }
    PaintSign(painter, DlgType, DlgType == mtWarning ? QColor(Qt::black) : QColor(Qt::white));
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

// A screen reader announces the dialog as an alert, as it does Qt's message box.
QAccessibleInterface* MessageFormAccessible(const QString& ClassName, QObject* Object)
{
    if (ClassName != QLatin1String("TMessageForm") || !Object || !Object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(Object), QAccessible::AlertMessage);
}

// Widths as Qt's message box takes them: at most half the screen and 500 pixels while the text
// can be wrapped, up to the whole width a long word needs short of 480 pixels of the screen.
struct WidthLimits {
    int Soft;
    int Hard;
};

WidthLimits LimitsOn(const QScreen* Screen)
{
    const int screen = Screen ? Screen->availableGeometry().width() : 1024;
    return {std::min(screen / 2, 500), screen <= 1024 ? screen : std::min(screen - 480, 1000)};
}

TMsgDlgButtons KnownButtons()
{
    TMsgDlgButtons known;
    for (const ButtonKind& kind : ButtonKinds)
        known |= kind.Flag;
    return known;
}

// Text with a zero-width space between the characters (graphemes) of each word wider than
// Width, so that word wrapping may break it anywhere.
QString BreakableAnywhere(const QString& Text, const QFontMetrics& Metrics, int Width)
{
    // Only a word that could be too wide is measured: shaping every word would cost the
    // dialog more than its own layout.
    const int widest = std::max(Metrics.maxWidth(), 1);
    QString result;
    qsizetype done = 0;
    for (qsizetype start = 0; start < Text.size();) {
        if (Text.at(start).isSpace()) {
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < Text.size() && !Text.at(end).isSpace())
            ++end;
        const QString piece = Text.mid(start, end - start);
        if (piece.size() * widest > Width && Metrics.horizontalAdvance(piece) > Width) {
            result += QStringView(Text).mid(done, start - done);
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece);
            qsizetype from = 0;
            for (qsizetype at = graphemes.toNextBoundary(); at > 0;
                 at = graphemes.toNextBoundary()) {
                if (from > 0)
                    result += QChar(0x200B);
                result += QStringView(piece).mid(from, at - from);
                from = at;
            }
            done = end;
        }
        start = end;
    }
    return done == 0 ? Text : result + Text.mid(done);
}

} // namespace

TMessageForm::TMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                           QWidget* Parent, const QString& SpokenMsg)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FIcon(new QLabel(this)), FMessage(new QLabel(this)), FButtonBox(new QDialogButtonBox(this))
{
    static const bool alertInstalled = [] {
        QAccessible::installFactory(MessageFormAccessible);
        return true;
    }();
    Q_UNUSED(alertInstalled);

    setObjectName(QLatin1String(MessageDlgObjectName));
    setWindowTitle(Caption(DlgType));
    setWindowModality(Qt::ApplicationModal);
    // A window of its own inherits no font; the form's dialogs share its look rather than take
    // whatever fontconfig finds for Qt's default family.
    if (const TForm* form = OwningForm(Parent))
        setFont(form->font());

    FIcon->setPixmap(IconPixmap(DlgType, devicePixelRatio()));
    // A screen reader announces the icon by this name ("Information", "Error", ...).
    FIcon->setAccessibleName(windowTitle());
    FMessage->setTextFormat(Qt::PlainText);
    FMessage->setWordWrap(true);
    FMessage->setTextInteractionFlags(Qt::TextInteractionFlags(
        style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this)));
    FText = Msg;
    FMessage->setText(Msg);
    // Heard as given, whatever places to break the label may show it with.
    FMessage->setAccessibleName(SpokenMsg.isEmpty() ? Msg : SpokenMsg);
    if (!SpokenMsg.isEmpty())
        setAccessibleDescription(SpokenMsg);

    if (!(Buttons & KnownButtons()))
        Buttons = mbOK;
    QPushButton* first = nullptr;
    for (const ButtonKind& kind : ButtonKinds) {
        if (!Buttons.testFlag(kind.Flag))
            continue;
        QPushButton* button =
            FButtonBox->addButton(QApplication::translate("MessageDlg", kind.Caption), kind.Role);
        FResults.insert(button, kind.Result);
        if (!first || kind.Flag == mbOK)
            first = button;
    }
    first->setDefault(true);
    first->setFocus();
    connect(FButtonBox, &QDialogButtonBox::clicked, this, [this](QAbstractButton* Button) {
        FClicked = Button;
        done(0);
    });
    Arrange();
}

QString TMessageForm::Text() const
{
    return FText;
}

QList<QAbstractButton*> TMessageForm::Buttons() const
{
    return FButtonBox->buttons();
}

void TMessageForm::Arrange()
{
    auto metric = [this](QStyle::PixelMetric Metric) {
        return style()->pixelMetric(Metric, nullptr, this);
    };
    auto spacing = [&](QStyle::PixelMetric Metric, Qt::Orientation Orientation) {
        const int value = metric(Metric);
        return value >= 0
                   ? value
                   : style()->layoutSpacing(QSizePolicy::DefaultType, QSizePolicy::DefaultType,
                                            Orientation, nullptr, this);
    };
    const QMargins margins(metric(QStyle::PM_LayoutLeftMargin), metric(QStyle::PM_LayoutTopMargin),
                           metric(QStyle::PM_LayoutRightMargin),
                           metric(QStyle::PM_LayoutBottomMargin));
    const int across = spacing(QStyle::PM_LayoutHorizontalSpacing, Qt::Horizontal);
    const int down = spacing(QStyle::PM_LayoutVerticalSpacing, Qt::Vertical);
    const int icon = IconSize;
    const int textLeft = margins.left() + icon + 2 * across;
    const int besideText = textLeft + margins.right();

    // One measure of the text wrapped to the widest column a message may take, then the label's
    // own height at that width: what it shows is what was measured.
    const WidthLimits limits = LimitsOn(screen());
    const QFontMetrics textMetrics(FMessage->font());
    // A word wider than the widest the dialog may be (a long folder name) may break anywhere, as
    // in Qt's message box, rather than be cut.
    FMessage->setText(BreakableAnywhere(FText, textMetrics, limits.Hard - besideText));
    const QRect wrapped = textMetrics.boundingRect(QRect(0, 0, limits.Soft - besideText, INT_MAX),
                                                   Qt::TextWordWrap, FMessage->text());
    const int textWidth = std::min(wrapped.width() + 1, limits.Hard - besideText);
    const int heightForWidth = FMessage->heightForWidth(textWidth);
    const int textHeight = heightForWidth >= 0 ? heightForWidth : wrapped.height();

    const QSize buttons = FButtonBox->sizeHint();
    // Wide enough for its caption too, as Qt's message box makes itself.
    const int captionWidth = fontMetrics().horizontalAdvance(windowTitle()) + 50;
    const int width =
        std::min(std::max({besideText + textWidth,
                           margins.left() + buttons.width() + margins.right(), captionWidth}),
                 limits.Hard);
    const int body = std::max(icon, textHeight);
    FIcon->setGeometry(margins.left(), margins.top(), icon, icon);
    FMessage->setGeometry(textLeft, margins.top() + (body - textHeight) / 2, textWidth, textHeight);
    FButtonBox->setGeometry(margins.left(), margins.top() + body + down,
                            width - margins.left() - margins.right(), buttons.height());
    setFixedSize(width, margins.top() + body + down + buttons.height() + margins.bottom());
}

// As Qt's message box finds it: the only button, else the one Cancel-like button, else the one
// No-like button; none when that is not clear.
QAbstractButton* TMessageForm::EscapeButton() const
{
    const QList<QAbstractButton*> buttons = FButtonBox->buttons();
    if (buttons.size() == 1)
        return buttons.front();
    for (const QDialogButtonBox::ButtonRole role :
         {QDialogButtonBox::RejectRole, QDialogButtonBox::NoRole}) {
        QAbstractButton* found = nullptr;
        int count = 0;
        for (QAbstractButton* button : buttons)
            if (FButtonBox->buttonRole(button) == role) {
                found = button;
                ++count;
            }
        if (count == 1)
            return found;
    }
    return nullptr;
}

void TMessageForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void TMessageForm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->matches(QKeySequence::Cancel)) {
        if (QAbstractButton* escape = EscapeButton())
            escape->click();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TMessageForm::closeEvent(QCloseEvent* Event)
{
    QAbstractButton* escape = EscapeButton();
    if (!escape) {
        Event->ignore();
        return;
    }
    if (!FClicked)
        FClicked = escape;
    QDialog::closeEvent(Event);
}

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int /*HelpCtx*/,
               const QString& SpokenMsg)
{
    // Centred over its parent by QDialog and kept above it by the window manager.
    TMessageForm form(Msg, DlgType, Buttons, DialogParent(), SpokenMsg);
    form.exec();
    return form.ModalResult();
}
