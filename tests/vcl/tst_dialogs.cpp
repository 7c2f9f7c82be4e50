#include "vcl/Dialogs.h"
#include "vcl/TFont.h"
#include "vcl/TForm.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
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

} // namespace

void TestDialogs::messageDlg_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("press"); // a button caption, or "Enter" / "Esc"
    QTest::addColumn<int>("result");

    QTest::newRow("information, Enter") << int(mtInformation) << int(mbOK) << "Information"
                                        << QStringList{"OK"} << "Enter" << int(mrOk);
    QTest::newRow("error") << int(mtError) << int(mbOK) << "Error" << QStringList{"OK"} << "OK"
                           << int(mrOk);
    QTest::newRow("warning, Enter picks OK over Cancel")
        << int(mtWarning) << int(mbOK | mbCancel) << "Warning" << QStringList{"OK", "Cancel"}
        << "Enter" << int(mrOk);
    QTest::newRow("warning, Esc") << int(mtWarning) << int(mbOK | mbCancel) << "Warning"
                                  << QStringList{"OK", "Cancel"} << "Esc" << int(mrCancel);
    QTest::newRow("confirmation, No") << int(mtConfirmation) << int(mbYes | mbNo) << "Confirm"
                                      << QStringList{"Yes", "No"} << "No" << int(mrNo);
    QTest::newRow("two Cancel-like buttons: Esc presses the No-like one")
        << int(mtConfirmation) << int(mbNo | mbCancel | mbAbort) << "Confirm"
        << QStringList{"No", "Cancel", "Abort"} << "Esc" << int(mrNo);
    QTest::newRow("no button it knows: OK") << int(mtInformation) << 0x1000 << "Information"
                                            << QStringList{"OK"} << "Enter" << int(mrOk);
}

void TestDialogs::messageDlg()
{
    QFETCH(int, type);
    QFETCH(int, buttons);
    QFETCH(QString, caption);
    QFETCH(QStringList, captions);
    QFETCH(QString, press);
    QFETCH(int, result);

    // Looks like markup, must be shown as is.
    const QString text = QStringLiteral("<b>C:\\WINDOWS\\SYSTEM\\x.sys</b> &amp;\nline 2");
    QString seenCaption, seenText;
    QStringList seenButtons;
    QSize iconSize;
    QString iconName;
    QWidget* seenParent = nullptr;
    Qt::TextFormat seenFormat = Qt::AutoText;
    QPoint centreOffset(-1, -1);
    QTimer::singleShot(0, [&] {
        TMessageForm* box = ShownDialog();
        if (!box)
            return;
        seenCaption = box->windowTitle();
        seenText = box->Text();
        seenFormat = box->MessageLabel()->textFormat();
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
        else
            for (QAbstractButton* b : box->Buttons())
                if (b->text() == press)
                    b->click();
    });
    QObject guard; // ends the safety timer with this row
    QTimer::singleShot(5000, &guard, [] {
        if (TMessageForm* box = ShownDialog())
            box->done(0);
    });

    const int answer = MessageDlg(text, TMsgDlgType(type), TMsgDlgButtons(buttons), 0);

    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenText, text);
    QCOMPARE(seenFormat, Qt::PlainText);
    QCOMPARE(iconSize, QSize(32, 32));
    QCOMPARE(iconName, caption);
    QCOMPARE(seenParent, nullptr);
    std::sort(seenButtons.begin(), seenButtons.end());
    std::sort(captions.begin(), captions.end());
    QCOMPARE(seenButtons, captions);
    QVERIFY2(qAbs(centreOffset.x()) <= 1 && qAbs(centreOffset.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(centreOffset.x()).arg(centreOffset.y())));
    QCOMPARE(answer, result);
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
    QTimer::singleShot(0, [&] {
        TMessageForm* box = ShownDialog();
        if (!box)
            return;
        parent = box->parentWidget();
        modal = box->isModal();
        // Window (60, 80, 500, 300): its centre is (310, 230).
        centreOffset = box->frameGeometry().center() - QPoint(310, 230);
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(MessageDlg(QStringLiteral("Done."), mtInformation, mbOK, 0), int(mrOk));
    QCOMPARE(parent, &window);
    QVERIFY(modal);
    QVERIFY2(qAbs(centreOffset.x()) <= 1 && qAbs(centreOffset.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(centreOffset.x()).arg(centreOffset.y())));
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
        QTimer::singleShot(0, [&] {
            TMessageForm* box = ShownDialog();
            if (!box)
                return;
            const QList<QWidget*> parts = box->findChildren<QWidget*>();
            for (const QWidget* part : parts)
                if ((qobject_cast<const QLabel*>(part) || qobject_cast<const QPushButton*>(part)) &&
                    part->font() != expected)
                    wrong << part->metaObject()->className() + (": " + part->font().toString());
            QTest::keyClick(box, Qt::Key_Return);
        });
        QCOMPARE(MessageDlg(QStringLiteral("Done."), mtInformation, mbOK, 0), int(mrOk));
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
    QTimer::singleShot(0, [&] {
        TMessageForm* box = ShownDialog();
        if (!box)
            return;
        const QLabel* label = box->MessageLabel();
        shown = label->geometry();
        needed =
            QFontMetrics(label->font())
                .boundingRect(QRect(0, 0, shown.width(), INT_MAX), Qt::TextWordWrap, label->text());
        seenText = box->Text();
        heard = label->accessibleName();
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(MessageDlg(text, mtError, mbOK, 0), int(mrOk));
    QVERIFY2(needed.width() <= shown.width() && needed.height() <= shown.height(),
             qPrintable(QStringLiteral("needs %1x%2, shown in %3x%4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(shown.width())
                            .arg(shown.height())));
    QCOMPARE(seenText, text);
    QCOMPARE(heard, text);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
