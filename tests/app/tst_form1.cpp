// The main window as the user meets it: its geometry and texts, the focus,
// the keys, and "Quit".
#include "BuiltHelpers.h"
#include "app/Unit1/Unit1.h"
#include "components/FileOperation/FileOperation.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "vcl/TLabel.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

namespace
{

// The wording is kept as separate lines because the tests join it in different ways: with CR LF
// for the caption, with spaces for the screen reader text, and line by line for the width check.
// The empty second entry is the blank line between the two paragraphs, so the label counts as four
// lines.
const QStringList LabelLines = {
    QStringLiteral("This tool will restore the 16Bit DOS Subsystem to proper working order."),
    QString(),
    QStringLiteral(
        "After restoring system files your computer will be re-started. Make sure any open"),
    QStringLiteral("applications are closed before clicking the Restore button."),
};

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, and again for each data row, so every test
    // starts with a new window and the initial focus.
    void init()
    {
        form = new TForm1;
        form->show();
        // Without an active window QApplication::focusWidget() returns null, and the keyboard
        // tests would have nothing to send their keys to.
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    // Deleting null does nothing, which lets a test destroy the window itself as long as it resets
    // the pointer.
    void cleanup() { delete form; }

    void windowIsAsDesigned()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Quorvale 16Bit DOS Subsystem Repair Tool"));
        QCOMPARE(form->pos(), QPoint(273, 212));
        QCOMPARE(form->size(), QSize(411, 163));
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        const Qt::WindowFlags flags = form->windowFlags();
        for (Qt::WindowType hint : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                    Qt::WindowMaximizeButtonHint, Qt::WindowSystemMenuHint})
            QVERIFY2(!flags.testFlag(hint), "the title bar must offer no button");
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    }

    void screenReadersHearTheExplanationOnce()
    {
        // As a dialog becomes active a screen reader reads its caption, its description and the
        // labels that name no control: the explanation (the label's lines as one paragraph)
        // must be among them once.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Dialog);
        // The window's name must go in first, because the last check takes heard.first() as the
        // caption.
        QStringList heard{window->text(QAccessible::Name), window->text(QAccessible::Description)};
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            // A label with relations is tied to a control and would be read along with it, so it
            // is left out, as are hidden ones.
            if (child->role() == QAccessible::StaticText && child->relations().isEmpty() &&
                !child->state().invisible)
                heard << child->text(QAccessible::Name);
        }
        // The blank line leaves two spaces after "order." when joined. Simplifying both this text
        // and the heard text reduces them to one, so the search does not depend on line breaks.
        const QString explanation = LabelLines.join(QLatin1Char(' ')).simplified();
        // A count of 0 means the explanation is never read; 2 would mean, for example, that both
        // the description and the label carry it.
        QCOMPARE(heard.join(QLatin1Char(' ')).simplified().count(explanation), 1);
        QCOMPARE(heard.first(), QStringLiteral("Quorvale 16Bit DOS Subsystem Repair Tool"));
    }

    void textIsInTheSubstituteFont()
    {
        // "MS Sans Serif" at 11 pixels, which Linux lacks.
        QCOMPARE(form->font().family(), QStringLiteral("Liberation Sans Narrow"));
        QCOMPARE(form->font().pixelSize(), 11);
        QCOMPARE(form->Label1->font(), form->font());
    }

    void controlsAreAsDesigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Label1") << "Label1" << QRect(19, 24, 373, 52) << LabelLines.join("\r\n");
        QTest::newRow("Button1") << "Button1" << QRect(81, 112, 113, 25) << "Restore Files";
        QTest::newRow("Button2") << "Button2" << QRect(217, 112, 113, 25) << "Quit";
    }
    void controlsAreAsDesigned()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        // findChild searches all descendants, so the parent check below is what proves the control
        // sits directly on the form.
        auto* control = form->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget(), form);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->property("Caption").toString(), caption);
        QVERIFY(control->isVisible());
    }

    void buttonsShowTheHandCursor()
    {
        for (TButton* button : {form->Button1, form->Button2}) {
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
            // This reads as "if default, then focused": a button without the focus must not be the
            // default one.
            QVERIFY(!button->isDefault() || button->hasFocus());
        }
    }

    void labelTextIsWholeAndCentred()
    {
        TLabel* label = form->Label1;
        QVERIFY(label->alignment().testFlag(Qt::AlignHCenter));
        const QFontMetrics metrics(label->font());
        for (const QString& line : LabelLines)
            QVERIFY2(metrics.horizontalAdvance(line) <= label->width(), qPrintable(line));
        // All four lines, the blank one included, must fit the height: with the designed 52
        // pixels, line spacing may be 13 at most.
        QVERIFY(metrics.lineSpacing() * LabelLines.size() <= label->height());
        QVERIFY(label->sizeHint().width() <= label->width());
    }

    void publishedMembersInOrder()
    {
        const QMetaObject* meta = form->metaObject();
        QStringList fields;
        // Starting at propertyOffset() skips inherited properties, leaving those the form's own
        // class declares, in declaration order.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            fields << meta->property(i).name();
        QCOMPARE(fields, QStringList({"Label1", "FileOperation1", "Button1", "Button2"}));
        QVERIFY(meta->indexOfMethod("Button2Click(QObject*)") <
                meta->indexOfMethod("Button1Click(QObject*)"));
        QVERIFY(form->Label1 && form->FileOperation1 && form->Button1 && form->Button2);
    }

    void restoreFilesHasTheFocusAndTabMovesToQuit()
    {
        QCOMPARE(QApplication::focusWidget(), form->Button1);
        QVERIFY(form->Button1->isDefault());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->Button2);
        QVERIFY(form->Button2->isDefault());
        QVERIFY(!form->Button1->isDefault());
        // The second Tab must wrap round to the first button, which shows that the tab order holds
        // only these two controls.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->Button1);
    }

    void escapeDoesNothing()
    {
        QSignalSpy clicks1(form->Button1, &TButton::OnClick);
        QSignalSpy clicks2(form->Button2, &TButton::OnClick);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(form->isVisible());
        QCOMPARE(clicks1.count() + clicks2.count(), 0);
    }

    void quitClosesTheWindow_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void quitClosesTheWindow()
    {
        QFETCH(int, key);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(form->Button2, Qt::Key(key));
        // The window need not be hidden when keyClick returns, so this polls and goes on as soon
        // as it is, failing after 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 30000);
    }

    void windowOwnsItsFileOperation()
    {
        TFileOperation* component = form->FileOperation1;
        QCOMPARE(component->parent(), form);
        QCOMPARE(component->property("Name").toString(), QStringLiteral("FileOperation1"));
        QCOMPARE(component->property("Left").toInt(), 16);
        QCOMPARE(component->property("Top").toInt(), 88);
        QCOMPARE(component->property("ShowProgress").toBool(), true);
        // QPointer becomes null when its object is destroyed, so it can be checked safely after
        // the form is gone.
        QPointer<TFileOperation> watch(component);
        delete form;
        // Stops cleanup() from deleting the same form a second time.
        form = nullptr;
        QVERIFY(watch.isNull());
    }

private:
    TForm1* form = nullptr;
};

int main(int argc, char** argv)
{
    // Widgets need an application object, so it is created before the tests make their first form.
    TApplication application(argc, argv);
    UseBuiltHelpers();
    TestForm1 test;
    // qExec returns the number of failed tests, so the exit code is zero only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form1.moc"
