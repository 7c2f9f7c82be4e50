#include "vcl/Dialogs.h"
#include "vcl/TFont.h"
#include "vcl/TForm.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void messageDlg_data();
    void messageDlg();
    void belongsToTheActiveWindowAndOpensOverIt();
    void speaksInTheFormsFont();
    void longWordBreaksAnywhere();
    void everyTextFitsAndIsHeardOnce_data();
    void everyTextFitsAndIsHeardOnce();
    void preparedDialogIsShownAndHeardOnlyWhenUsed();
    void preparedMessageIsShownAsArrangedUnlessSomethingChanged_data();
    void preparedMessageIsShownAsArrangedUnlessSomethingChanged();
};

namespace
{

TMessageForm* ShownDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(MessageDlgObjectName) && w->isVisible())
            return qobject_cast<TMessageForm*>(w);
    return nullptr;
}

// Runs Look on the dialog MessageDlg shows, then closes it with Enter.
int ShowAndLook(const QString& Msg, TMsgDlgType DlgType,
                const std::function<void(TMessageForm*)>& Look,
                const QString& SpokenMsg = QString())
{
    QTimer::singleShot(0, [&] {
        if (TMessageForm* box = ShownDialog()) {
            Look(box);
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    return MessageDlg(Msg, DlgType, mbOK, 0, SpokenMsg);
}

QString Offset(QPoint Offset)
{
    return QStringLiteral("%1,%2").arg(Offset.x()).arg(Offset.y());
}

// How often a widget was shown: each time, the dialog is announced once as an alert.
class ShowCount : public QObject
{
public:
    explicit ShowCount(QWidget* Widget) { Widget->installEventFilter(this); }
    int Shown = 0;

protected:
    bool eventFilter(QObject* /*Watched*/, QEvent* Event) override
    {
        Shown += Event->type() == QEvent::Show;
        return false;
    }
};

// What the user sees of the dialog MessageDlg shows once it is active: which dialog it is, its
// pixels, its texts and where the focus is.
struct Seen {
    TMessageForm* Dialog = nullptr;
    QImage Pixels;
    QString Caption;
    QString Text;
    QFont Font;
    bool FocusOnOk = false;
};

Seen ShowAndSee(const QString& Msg, TMsgDlgType DlgType)
{
    Seen seen;
    ShowAndLook(Msg, DlgType, [&](TMessageForm* box) {
        if (!QTest::qWaitForWindowActive(box))
            return;
        seen.Dialog = box;
        seen.Pixels = box->grab().toImage();
        seen.Caption = box->windowTitle();
        seen.Text = box->Text();
        seen.Font = box->MessageView()->font();
        seen.FocusOnOk = box->focusWidget() == box->Buttons().constFirst();
    });
    return seen;
}

} // namespace

void TestDialogs::messageDlg_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("press"); // "Enter", "Esc", "OK" or "close"

    QTest::newRow("information, Enter") << int(mtInformation) << "Information"
                                        << "Enter";
    QTest::newRow("error, OK") << int(mtError) << "Error"
                               << "OK";
    QTest::newRow("warning, Esc") << int(mtWarning) << "Warning"
                                  << "Esc";
    QTest::newRow("confirmation, closed") << int(mtConfirmation) << "Confirm"
                                          << "close";
}

void TestDialogs::messageDlg()
{
    QFETCH(int, type);
    QFETCH(QString, caption);
    QFETCH(QString, press);

    // Looks like markup, must be shown as is.
    const QString text = QStringLiteral("<b>C:\\WINDOWS\\SYSTEM\\x.sys</b> &amp;\nline 2");
    QString seenCaption, seenText;
    QStringList seenButtons;
    QSize iconSize;
    QString iconName;
    QWidget* seenParent = nullptr;
    Qt::TextFormat seenFormat = Qt::AutoText;
    QPoint centreOffset(-1, -1);
    bool closed = false;
    QTimer::singleShot(0, [&] {
        TMessageForm* box = ShownDialog();
        if (!box)
            return;
        seenCaption = box->windowTitle();
        seenText = box->Text();
        seenFormat = qobject_cast<QLabel*>(box->MessageView())->textFormat();
        iconSize = box->IconLabel()->pixmap().deviceIndependentSize().toSize();
        iconName = box->IconLabel()->accessibleName();
        seenParent = box->parentWidget();
        for (QAbstractButton* b : box->Buttons())
            seenButtons.append(b->text());
        centreOffset = box->frameGeometry().center() - box->screen()->availableGeometry().center();
        if (press == QLatin1String("Enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (press == QLatin1String("Esc"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (press == QLatin1String("OK"))
            box->Buttons().constFirst()->click();
        else
            box->close();
        closed = !box->isVisible();
    });
    QObject guard; // ends the safety timer with this row
    QTimer::singleShot(5000, &guard, [] {
        if (TMessageForm* box = ShownDialog())
            box->done(0);
    });

    QCOMPARE(MessageDlg(text, TMsgDlgType(type), mbOK, 0), int(mrOk));
    QVERIFY(closed);
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenText, text);
    QCOMPARE(seenFormat, Qt::PlainText);
    QCOMPARE(iconSize, QSize(32, 32));
    QCOMPARE(iconName, caption);
    QCOMPARE(seenParent, nullptr);
    QCOMPARE(seenButtons, QStringList{"OK"});
    QVERIFY2(qAbs(centreOffset.x()) <= 1 && qAbs(centreOffset.y()) <= 1,
             qPrintable(Offset(centreOffset)));
}

void TestDialogs::belongsToTheActiveWindowAndOpensOverIt()
{
    QWidget window;
    window.setGeometry(60, 80, 500, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QWidget* parent = nullptr;
    bool modal = false;
    QPoint centreOffset(-1, -1);
    QCOMPARE(ShowAndLook(QStringLiteral("Done."), mtInformation,
                         [&](TMessageForm* box) {
                             parent = box->parentWidget();
                             modal = box->isModal();
                             // Window (60, 80, 500, 300): its centre is (310, 230).
                             centreOffset = box->frameGeometry().center() - QPoint(310, 230);
                         }),
             int(mrOk));
    QCOMPARE(parent, &window);
    QVERIFY(modal);
    QVERIFY2(qAbs(centreOffset.x()) <= 1 && qAbs(centreOffset.y()) <= 1,
             qPrintable(Offset(centreOffset)));
}

// A window of its own takes Qt's default font, whatever fontconfig finds for it; over a form the
// dialog, its text and its button take the form's font, and so does one over a window that
// belongs to the form.
void TestDialogs::speaksInTheFormsFont()
{
    TForm form;
    form.Font()->SetName(QStringLiteral("Liberation Serif"));
    form.Font()->SetHeight(-15);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QWidget progress(&form, Qt::Dialog);
    const QFont expected = form.font();
    QVERIFY(expected != QApplication::font());

    for (QWidget* active : {static_cast<QWidget*>(&form), &progress}) {
        active->show();
        active->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(active));
        QStringList wrong;
        ShowAndLook(QStringLiteral("Done."), mtInformation, [&](TMessageForm* box) {
            const QList<QWidget*> parts = box->findChildren<QWidget*>();
            for (const QWidget* part : parts)
                if ((qobject_cast<const QLabel*>(part) || qobject_cast<const QPushButton*>(part)) &&
                    part->font() != expected)
                    wrong << part->metaObject()->className() + (": " + part->font().toString());
        });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
    }
}

// A word wider than the dialog may be (a long folder name) is wrapped, not cut; the text and
// what a screen reader hears stay as given.
void TestDialogs::longWordBreaksAnywhere()
{
    const QString text = QStringLiteral("Could not read /home/") + QString(300, QLatin1Char('x')) +
                         QStringLiteral("/autoexec.nt: no such file.");
    QRect needed, shown;
    QString seenText, heard;
    ShowAndLook(text, mtError, [&](TMessageForm* box) {
        const auto* label = qobject_cast<const QLabel*>(box->MessageView());
        shown = label->geometry();
        needed =
            QFontMetrics(label->font())
                .boundingRect(QRect(0, 0, shown.width(), INT_MAX), Qt::TextWordWrap, label->text());
        seenText = box->Text();
        heard = label->accessibleName();
    });
    QVERIFY2(needed.width() <= shown.width() && needed.height() <= shown.height(),
             qPrintable(QStringLiteral("needs %1x%2, shown in %3x%4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(shown.width())
                            .arg(shown.height())));
    QCOMPARE(seenText, text);
    QCOMPARE(heard, text);
}

// Whatever its length, the dialog and its OK button are on the screen and the whole text can be
// reached: in a label read as the dialog opens, or in a text field that scrolls. What the
// dialog announces of it (its label, or its description) says each text once.
void TestDialogs::everyTextFitsAndIsHeardOnce_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<bool>("inField");
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("short") << 3 << QString() << false << false;
    QTest::newRow("taller than the screen") << 200 << QString() << true << true;
    QTest::newRow("short, with a spoken form") << 3 << "Said shortly." << true << false;
    QTest::newRow("taller, with a spoken form") << 200 << "Said shortly." << true << true;
}

void TestDialogs::everyTextFitsAndIsHeardOnce()
{
    QFETCH(int, lines);
    QFETCH(QString, spoken);
    QFETCH(bool, inField);
    QFETCH(bool, scrolls);

    QStringList places;
    for (int i = 0; i < lines; ++i)
        places << QStringLiteral("  ~/.local/share/place-%1").arg(i);
    const QString text = QStringLiteral("Looked in:\n") + places.join(QLatin1Char('\n'));
    QRect frame, ok, available;
    QString description, fieldText, labelName;
    bool fieldShown = false, labelShown = false, scrollBar = false;
    ShowAndLook(
        text, mtError,
        [&](TMessageForm* box) {
            frame = box->frameGeometry();
            available = box->screen()->availableGeometry();
            QAbstractButton* button = box->Buttons().constFirst();
            ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            description = box->accessibleDescription();
            const auto* field = qobject_cast<const QTextEdit*>(box->MessageView());
            fieldShown = field && field->isVisible();
            if (field) {
                fieldText = field->toPlainText();
                scrollBar = field->verticalScrollBar()->maximum() > 0;
            }
            for (const QLabel* label : box->findChildren<QLabel*>())
                if (label != box->IconLabel() && label->isVisible()) {
                    labelShown = true;
                    labelName = label->accessibleName();
                }
        },
        spoken);

    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1 lines: %2x%3 at %4 on %5x%6")
                                                       .arg(lines)
                                                       .arg(frame.width())
                                                       .arg(frame.height())
                                                       .arg(Offset(frame.topLeft()))
                                                       .arg(available.width())
                                                       .arg(available.height())));
    QVERIFY(available.contains(ok));
    QCOMPARE(fieldShown, inField);
    QCOMPARE(labelShown, !inField);
    QCOMPARE(scrollBar, scrolls);
    if (inField) {
        QCOMPARE(fieldText, text);
        QCOMPARE(description, spoken.isEmpty() ? text : spoken);
    } else {
        QCOMPARE(labelName, text);
        QCOMPARE(description, QString());
    }
}

// Made ahead, the dialog has its native window and stays hidden and unannounced; MessageDlg
// over its owner shows that one, sized and centred for each text, and announces it once each
// time (the AT-SPI test counts what a screen reader is told).
void TestDialogs::preparedDialogIsShownAndHeardOnlyWhenUsed()
{
    TForm form;
    form.setGeometry(100, 100, 600, 400);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    PrepareMessageDlg(&form);
    auto* prepared = form.findChild<TMessageForm*>();
    QVERIFY(prepared);
    QVERIFY(prepared->testAttribute(Qt::WA_WState_Created));
    QVERIFY(!prepared->isVisible());
    ShowCount announced(prepared);
    QCoreApplication::processEvents();
    QCOMPARE(announced.Shown, 0);

    for (const QString& text :
         {QStringLiteral("Done."), QStringLiteral("A longer text that the same dialog shows in a "
                                                  "size of its own, over two lines at least, "
                                                  "as it wraps at half the screen.")}) {
        bool samePrepared = false;
        QSize size;
        QPoint centreOffset(-1, -1);
        ShowAndLook(text, mtInformation, [&](TMessageForm* box) {
            samePrepared = box == prepared;
            size = box->size();
            centreOffset = box->frameGeometry().center() - form.frameGeometry().center();
        });
        QVERIFY(samePrepared);
        QCOMPARE(size, prepared->sizeHint());
        QVERIFY2(qAbs(centreOffset.x()) <= 1 && qAbs(centreOffset.y()) <= 1,
                 qPrintable(Offset(centreOffset)));
    }
    QCOMPARE(announced.Shown, 2);
}

// The message prepared ahead is shown as it was laid out and painted at idle, without laying it
// out again; any other message, or a change of font or palette since, goes the ordinary way. In
// every case the user sees what a dialog made on the click shows (compared with one over a second
// form that had nothing prepared).
void TestDialogs::preparedMessageIsShownAsArrangedUnlessSomethingChanged_data()
{
    QTest::addColumn<QString>("change"); // "none", "message", "font" or "palette"
    QTest::addColumn<bool>("asPrepared");
    QTest::newRow("nothing changed") << "none" << true;
    QTest::newRow("another message") << "message" << false;
    QTest::newRow("the form's font") << "font" << false;
    QTest::newRow("the palette") << "palette" << false;
}

void TestDialogs::preparedMessageIsShownAsArrangedUnlessSomethingChanged()
{
    QFETCH(QString, change);
    QFETCH(bool, asPrepared);
    const QString prepared = QStringLiteral(
        "System Files have been restored.  Your computer needs to be restarted before Quorvale "
        "will function correctly.");
    const QString shown =
        change == QLatin1String("message") ? QStringLiteral("Something else.") : prepared;
    const QPalette palette = QApplication::palette();
    auto restorePalette = qScopeGuard([&] { QApplication::setPalette(palette); });

    TForm form;
    form.setGeometry(100, 100, 600, 400);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    PrepareMessageDlg(&form, prepared, mtInformation);
    auto* made = form.findChild<TMessageForm*>();
    QVERIFY(made);
    QVERIFY(!made->isVisible());
    QCOMPARE(made->size(), made->sizeHint());
    QVERIFY(made->ArrangedFor(prepared, mtInformation, QString()));

    const auto changeFont = [&](TForm& Form) {
        if (change == QLatin1String("font"))
            Form.Font()->SetName(QStringLiteral("Liberation Serif"));
    };
    changeFont(form);
    if (change == QLatin1String("palette")) {
        QPalette other = palette;
        other.setColor(QPalette::Window, Qt::darkCyan);
        other.setColor(QPalette::WindowText, Qt::white);
        QApplication::setPalette(other);
    }
    QCoreApplication::processEvents();
    // Shown as arranged ahead only when nothing it was arranged for has changed.
    QCOMPARE(made->ArrangedFor(shown, mtInformation, QString()), asPrepared);
    const Seen seen = ShowAndSee(shown, mtInformation);
    QVERIFY(seen.Dialog);
    QCOMPARE(seen.Dialog, made);

    // The same message over a form with nothing prepared, in the same font.
    TForm fresh;
    changeFont(fresh);
    fresh.setGeometry(100, 100, 600, 400);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowActive(&fresh));
    const Seen expected = ShowAndSee(shown, mtInformation);
    QVERIFY(expected.Dialog);
    QCOMPARE(seen.Caption, expected.Caption);
    QCOMPARE(seen.Text, expected.Text);
    QCOMPARE(seen.Font, expected.Font);
    QVERIFY(seen.FocusOnOk);
    QVERIFY(expected.FocusOnOk);
    QCOMPARE(seen.Pixels.size(), expected.Pixels.size());
    QVERIFY(seen.Pixels == expected.Pixels);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
