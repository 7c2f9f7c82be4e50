/*
 * Checks how forms behave as real windows: their place, size and frame flags, the path of the
 * focus, the keys that click a button, and closing. Most tests build a TTestForm from its
 * description, while those that vary one setting build a plain TForm and call its setters. Tests
 * that depend on focus or keys first wait until the window is active, since key presses and focus
 * mean little before that. Clicks and closing are counted with signal spies.
 */
#include "TestForms.h"
#include "vcl/TButton.h"
#include "vcl/TLabel.h"

#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

class TestForms : public QObject
{
    Q_OBJECT

private slots:
    void opensAtItsDesignedPlaceAndSize();
    void descriptionIsAppliedOnce();
    void dialogFrameAsksForTheNamedIconsOnly_data();
    void dialogFrameAsksForTheNamedIconsOnly();
    void firstFocusAndTabFollowTabOrder();
    void focusedButtonKeys_data();
    void focusedButtonKeys();
    void focusedButtonLooksDefault();
    void closeAndWindowManagerCloseBothClose();
};

void TestForms::opensAtItsDesignedPlaceAndSize()
{
    TTestForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The position is that of the outer frame, but the size checked next is that of the area
    // inside it.
    QCOMPARE(form.frameGeometry().topLeft(), QPoint(200, 150));
    QCOMPARE(form.size(), QSize(420, 170));
    // bsDialog: not resizable.
    QCOMPARE(form.minimumSize(), QSize(420, 170));
    QCOMPARE(form.maximumSize(), QSize(420, 170));
    // The background follows the application's Button colour rather than its Window colour.
    QCOMPARE(form.palette().color(QPalette::Window),
             QApplication::palette().color(QPalette::Button));
}

void TestForms::descriptionIsAppliedOnce()
{
    // The description changes the font twice (Name, Height) and the frame twice (BorderStyle,
    // BorderIcons); the window sees one change of each.
    TTestForm form;
    // Counted before the form is shown, so both changes belong to construction alone.
    QCOMPARE(form.FontChanges, 1);
    QCOMPARE(form.FlagChanges, 1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Still 1: showing the form must not set the flags again.
    QCOMPARE(form.FlagChanges, 1);
    QCOMPARE(form.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
}

void TestForms::dialogFrameAsksForTheNamedIconsOnly_data()
{
    QTest::addColumn<TBorderIcons>("icons");
    QTest::addColumn<bool>("closeButton");
    QTest::addColumn<bool>("helpButton");

    QTest::newRow("none") << TBorderIcons() << false << false;
    // A dialog frame never has minimise or maximise buttons.
    QTest::newRow("minimize, maximize") << TBorderIcons(biMinimize | biMaximize) << false << false;
    // biSystemMenu brings the close button, and biMaximize beside it changes nothing.
    QTest::newRow("system menu") << TBorderIcons(biSystemMenu | biMaximize) << true << false;
    // Help needs the system menu too: alone it gives no button, while the next row has both.
    QTest::newRow("help alone") << TBorderIcons(biHelp) << false << false;
    QTest::newRow("system menu, help") << TBorderIcons(biSystemMenu | biHelp) << true << true;
}

void TestForms::dialogFrameAsksForTheNamedIconsOnly()
{
    QFETCH(TBorderIcons, icons);
    QFETCH(bool, closeButton);
    QFETCH(bool, helpButton);

    TForm form;
    form.SetBorderStyle(bsDialog);
    form.SetBorderIcons(icons);
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    const Qt::WindowFlags flags = form.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    // With this hint Qt drops its default title bar buttons, so the flags tested below are the
    // only ones asked for.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(flags.testFlag(Qt::WindowCloseButtonHint), closeButton);
    QCOMPARE(flags.testFlag(Qt::WindowSystemMenuHint), closeButton);
    QCOMPARE(flags.testFlag(Qt::WindowContextHelpButtonHint), helpButton);
    // Equal minimum and maximum sizes are what keep the dialog from being resized, and both follow
    // the client size set above.
    QCOMPARE(form.minimumSize(), QSize(200, 100));
    QCOMPARE(form.maximumSize(), QSize(200, 100));
}

void TestForms::firstFocusAndTabFollowTabOrder()
{
    // Created in the order Button2, Button1, Button3 with TabOrder 1, 0, 2.
    TTestForm form;
    auto* button3 = form.findChild<TButton*>(QStringLiteral("Button3"));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Button1);
    // The key goes to whichever widget has the focus now, so each step starts from the result of
    // the one before.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Button2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form.Button2);
}

void TestForms::focusedButtonKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("cancelButton");
    QTest::addColumn<int>("clicks");

    QTest::newRow("Space") << int(Qt::Key_Space) << false << 1;
    QTest::newRow("Return") << int(Qt::Key_Return) << false << 1;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << false << 1;
    // Without a Cancel button, Esc must click nothing, not even the focused button.
    QTest::newRow("Esc") << int(Qt::Key_Escape) << false << 0;
    QTest::newRow("Esc with a Cancel button") << int(Qt::Key_Escape) << true << 1;
}

void TestForms::focusedButtonKeys()
{
    QFETCH(int, key);
    QFETCH(bool, cancelButton);
    QFETCH(int, clicks);

    TForm form;
    form.resize(200, 100);
    auto* focused = new TButton(&form);
    auto* cancel = new TButton(&form);
    cancel->move(0, 40);
    cancel->SetCancel(cancelButton);
    QSignalSpy focusedClicks(focused, &TButton::OnClick);
    QSignalSpy cancelClicks(cancel, &TButton::OnClick);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    focused->setFocus();

    QTest::keyClick(focused, Qt::Key(key));
    // The total and this spy must both equal clicks, which proves that the other button stayed
    // silent. For Esc with a Cancel button the total is 1 and cancel has 1, leaving 0 for the
    // focused one.
    const QSignalSpy& expected = cancelButton ? cancelClicks : focusedClicks;
    QCOMPARE(focusedClicks.count() + cancelClicks.count(), clicks);
    QCOMPARE(expected.count(), clicks);
    // With no clicks the spy is empty and first() would be invalid. The signal's argument is the
    // button that was clicked.
    if (clicks)
        QCOMPARE(expected.first().first().value<QObject*>(),
                 cancelButton ? static_cast<QObject*>(cancel) : focused);
}

void TestForms::focusedButtonLooksDefault()
{
    TTestForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Button1 has the first focus, and the default look must leave it as soon as the focus moves
    // on to Button2.
    QVERIFY(form.Button1->isDefault());
    QVERIFY(!form.Button2->isDefault());
    form.Button2->setFocus(Qt::TabFocusReason);
    QVERIFY(form.Button2->isDefault());
    QVERIFY(!form.Button1->isDefault());
}

void TestForms::closeAndWindowManagerCloseBothClose()
{
    // A new form for each way of closing, so the spy starts from zero both times.
    for (bool byWindowManager : {false, true}) {
        TTestForm form;
        QSignalSpy closed(&form, &TForm::Closed);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Closing the native window takes the route of a window manager's request instead of
        // calling Close. The handle exists only once the form has been shown.
        if (byWindowManager)
            form.windowHandle()->close();
        else
            form.Close();
        QVERIFY(!form.isVisible());
        // Exactly one signal on either route, so code that acts on Closed runs once.
        QCOMPARE(closed.count(), 1);
    }
}

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
