#include "vcl/Dialogs.h"

#include "vcl/TForm.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBackingStore>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace Vcl
{

// The message as a label whose size is the one measure of its text: the layout takes it as the
// label's hints instead of laying the text out again for each width it tries.
class TMessageText : public QLabel
{
public:
    using QLabel::QLabel;

    void SetMeasured(QSize Size)
    {
        FMeasured = Size;
        updateGeometry();
    }
    QSize sizeHint() const override { return FMeasured; }
    QSize minimumSizeHint() const override { return FMeasured; }
    bool hasHeightForWidth() const override { return false; }

private:
    QSize FMeasured;
};

} // namespace Vcl

namespace
{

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
// there, else a visible form (the window has not been activated yet, or a dialog just closed
// is still taken for the active one). With neither it stands alone, centred on the screen.
QWidget* DialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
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

// The space the style puts between two controls.
int Spacing(const QStyle* Style, Qt::Orientation Orientation, const QWidget* Widget)
{
    const int value =
        Style->pixelMetric(Orientation == Qt::Horizontal ? QStyle::PM_LayoutHorizontalSpacing
                                                         : QStyle::PM_LayoutVerticalSpacing,
                           nullptr, Widget);
    return value >= 0 ? value
                      : Style->layoutSpacing(QSizePolicy::DefaultType, QSizePolicy::DefaultType,
                                             Orientation, nullptr, Widget);
}

// The dialog PrepareMessageDlg made; MessageDlg shows it when it belongs to the same window.
QPointer<TMessageForm> Prepared;

// The font a dialog over Parent is made in, Fallback when it belongs to no form.
QFont FormFont(const QWidget* Parent, const QFont& Fallback)
{
    const TForm* form = OwningForm(Parent);
    return form ? form->font() : Fallback;
}

TMessageForm* MakePrepared(QWidget* Owner)
{
    auto* form = new TMessageForm(Owner);
    form->ensurePolished();
    // Its window made without winId(): winId() marks the dialog a native window, and a native
    // window with a parent makes Qt give each of the parent's children an X window of its own (the
    // form's label and buttons), which nothing needs.
    form->createWinId();
    for (const TMsgDlgType type : {mtInformation, mtWarning, mtError})
        IconPixmap(type, form->devicePixelRatio());
    return form;
}

// The text set and laid out, the size set, and the whole dialog painted once into an image
// nobody sees: the text's layout and its glyphs are then made, and the click only shows it.
void ArrangeAhead(TMessageForm& Form, const QString& Msg, TMsgDlgType DlgType)
{
    Form.SetMessage(Msg, DlgType);
    Form.layout()->activate();
    Form.resize(Form.sizeHint());
    QImage offScreen(Form.size() * Form.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    offScreen.setDevicePixelRatio(Form.devicePixelRatio());
    Form.render(&offScreen);
    // What showing it would otherwise wait on the X server for, asked now: the frames of the window
    // it is centred over and of its own window (none until a window manager frames it, which
    // makes Qt ask again), and the image its pixels are drawn into, at its size.
    if (Form.parentWidget())
        Form.parentWidget()->window()->frameGeometry();
    if (const QWindow* window = Form.windowHandle())
        window->frameMargins();
    if (QBackingStore* store = Form.backingStore())
        store->resize(Form.size());
}

} // namespace

TMessageForm::TMessageForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FIcon(new QLabel(this)), FMessage(new Vcl::TMessageText(this)),
      FButtons(new QDialogButtonBox(this))
{
    static const bool alertInstalled = [] {
        QAccessible::installFactory(MessageFormAccessible);
        return true;
    }();
    Q_UNUSED(alertInstalled);

    setObjectName(QLatin1String(MessageDlgObjectName));
    setWindowModality(Qt::ApplicationModal);
    // A window of its own inherits no font; the form's dialogs share its look rather than take
    // whatever fontconfig finds for Qt's default family.
    if (const TForm* form = OwningForm(Parent))
        setFont(form->font());

    FIcon->setFixedSize(IconSize, IconSize);
    FMessage->setTextFormat(Qt::PlainText);
    FMessage->setWordWrap(true);
    FMessage->setTextInteractionFlags(Qt::TextInteractionFlags(
        style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this)));
    QPushButton* ok = FButtons->addButton(QApplication::translate("MessageDlg", "OK"),
                                          QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(FButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // The style's spacing, with the text twice as far from the icon as Qt's message box has it.
    grid->setHorizontalSpacing(2 * Spacing(style(), Qt::Horizontal, this));
    grid->setVerticalSpacing(Spacing(style(), Qt::Vertical, this));
    grid->addWidget(FIcon, 0, 0, Qt::AlignTop);
    grid->addWidget(FMessage, 0, 1);
    grid->addWidget(FButtons, 1, 0, 1, 2);
}

QWidget* TMessageForm::MessageView() const
{
    if (FField && !FField->isHidden())
        return FField;
    return FMessage;
}

QList<QAbstractButton*> TMessageForm::Buttons() const
{
    return FButtons->buttons();
}

TMessageForm::TArrangement TMessageForm::ArrangementFor(const QString& Msg, TMsgDlgType DlgType,
                                                        const QString& SpokenMsg) const
{
    const QScreen* on = (parentWidget() ? parentWidget() : this)->screen();
    return {Msg,
            DlgType,
            SpokenMsg,
            on,
            on ? on->availableGeometry() : QRect(),
            devicePixelRatio(),
            FormFont(parentWidget(), font()),
            style(),
            palette()};
}

bool TMessageForm::ArrangedFor(const QString& Msg, TMsgDlgType DlgType,
                               const QString& SpokenMsg) const
{
    return FArranged && *FArranged == ArrangementFor(Msg, DlgType, SpokenMsg);
}

void TMessageForm::SetMessage(const QString& Msg, TMsgDlgType DlgType, const QString& SpokenMsg)
{
    // A dialog made ahead follows its form's font as a new one would take it.
    setFont(FormFont(parentWidget(), font()));
    setWindowTitle(Caption(DlgType));
    FIcon->setPixmap(IconPixmap(DlgType, devicePixelRatio()));
    // A screen reader announces the icon by this name ("Information", "Error", ...).
    FIcon->setAccessibleName(windowTitle());
    FText = Msg;
    Arrange(!SpokenMsg.isEmpty());
    setAccessibleDescription(MessageView() == FMessage ? QString()
                             : SpokenMsg.isEmpty()     ? Msg
                                                       : SpokenMsg);
    FButtons->buttons().constFirst()->setFocus();
    FArranged = ArrangementFor(Msg, DlgType, SpokenMsg);
}

// The height the text may take: with the rest of the dialog, three quarters of the screen's,
// which leaves room for any window manager's frame and keeps the dialog clear of the screen's
// edges.
int TMessageForm::RoomForText() const
{
    const QScreen* on = (parentWidget() ? parentWidget() : this)->screen();
    const int screen = on ? on->availableGeometry().height() : 768;
    const QMargins margins = layout()->contentsMargins();
    return screen * 3 / 4 - margins.top() - margins.bottom() -
           static_cast<QGridLayout*>(layout())->verticalSpacing() - FButtons->sizeHint().height();
}

void TMessageForm::Arrange(bool Spoken)
{
    auto* grid = static_cast<QGridLayout*>(layout());
    const QMargins margins = grid->contentsMargins();
    const int besideText = margins.left() + IconSize + grid->horizontalSpacing() + margins.right();
    const QScreen* on = (parentWidget() ? parentWidget() : this)->screen();
    const WidthLimits limits = LimitsOn(on);
    const int widest = limits.Hard - besideText;

    // One measure of the text wrapped to the widest column a message may take, then the label's
    // own height at that width: what it shows is what was measured.
    const QFontMetrics metrics(FMessage->font());
    // A word wider than the widest the dialog may be (a long folder name) may break anywhere, as
    // in Qt's message box, rather than be cut.
    FMessage->setText(BreakableAnywhere(FText, metrics, widest));
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, limits.Soft - besideText, INT_MAX),
                                               Qt::TextWordWrap, FMessage->text());
    const int width = std::min(wrapped.width() + 1, widest);
    const int room = RoomForText();
    const int height = FMessage->QLabel::heightForWidth(width);
    if (!Spoken && height <= room) {
        FMessage->SetMeasured(QSize(width, height));
        // Heard as given, whatever places to break the label may show it with.
        FMessage->setAccessibleName(FText);
        FMessage->show();
        if (FField)
            FField->hide();
        return;
    }
    FMessage->clear();
    QTextEdit* field = TextField();
    field->setPlainText(FText);
    field->document()->setTextWidth(width);
    const int needed = int(std::ceil(field->document()->size().height()));
    const int scrollBar = needed > room ? field->verticalScrollBar()->sizeHint().width() : 0;
    field->setFixedSize(width + scrollBar, std::min(needed, room));
    FMessage->hide();
    field->show();
}

QTextEdit* TMessageForm::TextField()
{
    if (FField)
        return FField;
    FField = new QTextEdit(this);
    FField->setReadOnly(true);
    // A caret, so that the arrow keys and Page Down move through the text and a screen reader
    // speaks each line reached; read-only alone gives none.
    FField->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    FField->setFrameShape(QFrame::NoFrame);
    FField->setTabChangesFocus(true);
    FField->setLineWrapMode(QTextEdit::WidgetWidth);
    FField->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    FField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FField->document()->setDocumentMargin(0);
    // Looks like the label it stands for.
    FField->viewport()->setAutoFillBackground(false);
    FField->setAccessibleName(QApplication::translate("MessageDlg", "Message"));
    static_cast<QGridLayout*>(layout())->addWidget(FField, 0, 1);
    setTabOrder(FField, FButtons);
    return FField;
}

void TMessageForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons /*Buttons*/, int /*HelpCtx*/,
               const QString& SpokenMsg)
{
    QWidget* parent = DialogParent();
    std::unique_ptr<TMessageForm> own;
    TMessageForm* form = Prepared;
    if (!form || form->parentWidget() != parent || form->isVisible()) {
        own = std::make_unique<TMessageForm>(parent);
        form = own.get();
    }
    if (form->ArrangedFor(Msg, DlgType, SpokenMsg))
        form->Buttons().constFirst()->setFocus(); // shown as it was arranged and painted ahead
    else
        form->SetMessage(Msg, DlgType, SpokenMsg);
    // Centred over its parent by QDialog and kept above it by the window manager.
    form->exec();
    return mrOk;
}

void PrepareMessageDlg(QWidget* Owner, const QString& Msg, TMsgDlgType DlgType)
{
    if (!Prepared || Prepared->parentWidget() != Owner) {
        delete Prepared;
        Prepared = MakePrepared(Owner);
    }
    if (!Msg.isEmpty() && !Prepared->isVisible())
        ArrangeAhead(*Prepared, Msg, DlgType);
}
