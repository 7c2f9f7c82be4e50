#include "vcl/TForm.h"

#include "vcl/FormReader.h"
#include "vcl/TFont.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <utility>

namespace
{

// Qt gives a plain top-level widget the role of a filler, which screen readers do not announce
// as a window; a form is a dialog or a frame as its border says. As a dialog becomes active, a
// screen reader reads its caption and then the labels that name no control, so the form's text
// is heard from its labels; a description of the window would say it a second time.
QAccessibleInterface* FormAccessible(const QString& /*ClassName*/, QObject* Object)
{
    auto* form = qobject_cast<TForm*>(Object);
    if (!form)
        return nullptr;
    return new QAccessibleWidget(form, form->BorderStyle() == bsDialog ? QAccessible::Dialog
                                                                       : QAccessible::Window);
}

int MulDiv(int Value, int Numerator, int Denominator)
{
    return qRound(double(Value) * Numerator / Denominator);
}

} // namespace

TForm::TForm(QWidget* AOwner) : QWidget(AOwner, Qt::Window), FFont(new TFont(this))
{
    connect(FFont, &TFont::Changed, this, [this] { Invalidate(FontPart); });
    static const bool accessibleFormsInstalled = [] {
        QAccessible::installFactory(FormAccessible);
        return true;
    }();
    Q_UNUSED(accessibleFormsInstalled);
}

TForm::~TForm() = default;

void TForm::InitInheritedComponent()
{
    {
        const QScopedValueRollback<bool> loading(FLoading, true);
        ReadComponentRes(QString::fromLatin1(metaObject()->className()).toUpper(), this);
    }
    Loaded();
}

void TForm::Loaded()
{
    ApplyPending();
    ApplyTabOrder();
    ScaleForDensity(logicalDpiY());
}

void TForm::ScaleForDensity(int ScreenPixelsPerInch)
{
    if (ScreenPixelsPerInch == FPixelsPerInch || FPixelsPerInch <= 0)
        return;
    const int designTextHeight = QFontMetrics(FFont->ToQFont()).height();
    FFont->SetHeight(MulDiv(FFont->Height(), ScreenPixelsPerInch, FPixelsPerInch));
    FPixelsPerInch = ScreenPixelsPerInch;
    const int textHeight = QFontMetrics(FFont->ToQFont()).height();
    if (textHeight == designTextHeight)
        return;

    auto scale = [&](int value) { return MulDiv(value, textHeight, designTextHeight); };
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isWindow())
            continue;
        const QRect r = control->geometry();
        control->setGeometry(scale(r.x()), scale(r.y()), scale(r.width()), scale(r.height()));
    }
    SetClientSize(QSize(scale(width()), scale(height())));
}

void TForm::ApplyTabOrder()
{
    QList<QWidget*> controls;
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->metaObject()->indexOfProperty("TabOrder") >= 0 &&
            control->focusPolicy() & Qt::TabFocus)
            controls.append(control);
    }
    std::stable_sort(controls.begin(), controls.end(), [](QWidget* a, QWidget* b) {
        return a->property("TabOrder").toInt() < b->property("TabOrder").toInt();
    });
    for (qsizetype i = 1; i < controls.size(); ++i)
        setTabOrder(controls[i - 1], controls[i]);
    FFirstControl = controls.isEmpty() ? nullptr : controls.first();
}

void TForm::setVisible(bool Visible)
{
    // Before the native window exists, so that it is made with the final flags and place.
    if (Visible) {
        ApplyPending();
        if (!isVisible())
            KeepOnScreen();
    }
    QWidget::setVisible(Visible);
}

// The designed place where the window lies within its screen with room for a window manager's
// frame; else the middle of the screen, where a small screen or a large scale would leave part
// of the window past its edge.
void TForm::KeepOnScreen()
{
    const QScreen* on = screen();
    if (!on)
        return;
    const QRect available = on->availableGeometry();
    const int frame = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    if (!available.contains(geometry().adjusted(-frame, -frame, frame, frame)))
        move(available.center() - rect().center());
}

void TForm::showEvent(QShowEvent* Event)
{
    if (!FShown && FFirstControl) {
        FShown = true;
        // Given to the control now; it receives it when the window becomes active.
        FFirstControl->setFocus(Qt::ActiveWindowFocusReason);
    }
    QWidget::showEvent(Event);
}

void TForm::closeEvent(QCloseEvent* Event)
{
    QWidget::closeEvent(Event);
    if (Event->isAccepted())
        emit Closed();
}

void TForm::keyPressEvent(QKeyEvent* Event)
{
    // Reached only when the focused control left the key alone (a focused button takes Enter).
    const bool handled = (Event->key() == Qt::Key_Escape && ClickButtonWhere("Cancel")) ||
                         ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
                          ClickButtonWhere("Default"));
    if (!handled)
        QWidget::keyPressEvent(Event);
}

bool TForm::ClickButtonWhere(const char* Property)
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->property(Property).toBool() && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

void TForm::SetClientWidth(int Value)
{
    SetClientSize(QSize(Value, height()));
}

void TForm::SetClientHeight(int Value)
{
    SetClientSize(QSize(width(), Value));
}

void TForm::SetClientSize(QSize Value)
{
    // A fixed-size window clamps resize() to its old size; lift the limit first.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(Value);
    ApplySizeConstraint();
}

void TForm::SetBorderStyle(TFormBorderStyle Value)
{
    FBorderStyle = Value;
    Invalidate(BorderPart);
}

void TForm::SetBorderIcons(TBorderIcons Value)
{
    FBorderIcons = Value;
    Invalidate(BorderPart);
}

void TForm::SetColor(TColor Value)
{
    FColor = Value;
    Invalidate(ColorPart);
}

void TForm::Invalidate(int Parts)
{
    FPending |= Parts;
    if (!FLoading)
        ApplyPending();
}

void TForm::ApplyPending()
{
    const int parts = std::exchange(FPending, 0);
    if (parts & FontPart)
        ApplyFont();
    if (parts & ColorPart)
        ApplyColor();
    if (parts & BorderPart)
        ApplyBorder();
}

void TForm::ApplyColor()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, Vcl::ToQColor(FColor));
    setPalette(p);
    setAutoFillBackground(true);
}

void TForm::ApplyFont()
{
    setFont(FFont->ToQFont());
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Vcl::ToQColor(FFont->Color()));
    setPalette(p);
}

bool TForm::IsFixedSize() const
{
    return FBorderStyle != bsSizeable && FBorderStyle != bsSizeToolWin;
}

void TForm::ApplySizeConstraint()
{
    if (IsFixedSize()) {
        setFixedSize(size());
    } else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void TForm::ApplyBorder()
{
    // With CustomizeWindowHint only the hints named here are asked for; Qt passes them to the
    // window manager (_MOTIF_WM_HINTS on X11).
    const bool systemMenu = FBorderIcons.testFlag(biSystemMenu);
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (systemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    switch (FBorderStyle) {
    case bsNone:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    case bsDialog:
        // A dialog frame has no minimise or maximise button; help needs the system menu,
        // which is also what Qt implies for a help button.
        flags |= Qt::Dialog;
        if (systemMenu && FBorderIcons.testFlag(biHelp))
            flags |= Qt::WindowContextHelpButtonHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        flags |= Qt::Tool;
        break;
    case bsSingle:
    case bsSizeable:
        flags |= Qt::Window;
        if (systemMenu && FBorderIcons.testFlag(biMinimize))
            flags |= Qt::WindowMinimizeButtonHint;
        if (systemMenu && FBorderIcons.testFlag(biMaximize))
            flags |= Qt::WindowMaximizeButtonHint;
        break;
    }
    if (flags != windowFlags()) {
        const bool wasVisible = isVisible();
        setWindowFlags(flags);
        if (wasVisible)
            show();
    }
    ApplySizeConstraint();
}
