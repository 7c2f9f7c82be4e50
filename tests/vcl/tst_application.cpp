/*
 * Tests the application object through a subclass that records error messages instead of showing
 * them. Errors thrown in button handlers must end up in that record while the event loop goes on,
 * and Run() must return once the main form closes. The choice of platform is tested apart from
 * this, with made-up environments. main() creates the application itself, so that after the tests
 * it can destroy it and check that the created forms went with it.
 */
#include "vcl/Exception.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "vcl/TForm.h"

#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace
{

// Records what it would show instead of opening a modal box.
class TRecordingApplication : public TApplication
{
public:
    using TApplication::TApplication;
    QStringList Shown;
    void ShowException(const QString& Message) override { Shown.append(Message); }
};

// The unchecked cast holds because main() creates a TRecordingApplication and no other application
// object.
TRecordingApplication* App()
{
    return static_cast<TRecordingApplication*>(Application);
}

// A window whose button handler fails with the given error.
class TFailingForm : public TForm
{
public:
    explicit TFailingForm(QWidget* AOwner) : TForm(AOwner), Button(new TButton(this))
    {
        Button->resize(80, 25);
        // Fail is looked up at each click, so a test can replace it after the form is built.
        connect(Button, &TButton::OnClick, this, [this](QObject*) { Fail(); });
    }
    std::function<void()> Fail = [] { throw Exception(QStringLiteral("Access denied: C:\\X")); };
    TButton* Button;
};

// A QPointer becomes null when its form is destroyed, which lets main() check for leftover forms
// without touching freed memory.
QList<QPointer<TForm>> CreatedForms;

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void handlerErrorsAreShownAndTheLoopGoesOn();
    void runEndsWhenTheMainFormCloses();
    void prefersX11InAWaylandSession_data();
    void prefersX11InAWaylandSession();
    void handlingNoExceptionIsHarmless();
};

void TestApplication::handlerErrorsAreShownAndTheLoopGoesOn()
{
    TFailingForm form(nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    App()->Shown.clear();

    QTest::mouseClick(form.Button, Qt::LeftButton);
    // The second error is not of the program's own Exception type, so standard exceptions are
    // covered too.
    form.Fail = [] { throw std::runtime_error("disk full"); };
    // Raised inside an event loop this time: an event that fails, then one
    // posted after it that ends the loop.
    QEventLoop loop;
    QTimer::singleShot(0, &form, [&] { form.Button->click(); });
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();

    // One message from the direct click and one from the click inside the loop, in that order.
    QCOMPARE(App()->Shown, (QStringList{"Access denied: C:\\X", "disk full"}));
    QVERIFY(form.isVisible());
}

void TestApplication::runEndsWhenTheMainFormCloses()
{
    TFailingForm* main = nullptr;
    TFailingForm* second = nullptr;
    Application->CreateForm(main);
    Application->CreateForm(second);
    CreatedForms = {main, second};
    // The form created first is the main form; creating the second must not change that.
    QCOMPARE(Application->MainForm(), main);
    App()->Shown.clear();

    // Work made ahead waits for the main form's first frame and is done once.
    int painted = 0;
    QList<int> paintedBeforeWork;
    struct PaintCount : QObject {
        int& Count;
        explicit PaintCount(int& Counter) : Count(Counter) {}
        bool eventFilter(QObject*, QEvent* Event) override
        {
            Count += Event->type() == QEvent::Paint;
            // Returning false only counts the paint event and lets the form handle it as usual.
            return false;
        }
    } paints(painted);
    main->installEventFilter(&paints);
    // The main form closes once the work is done: posted then, after the click.
    Application->AfterFirstFrame([&] {
        paintedBeforeWork << painted;
        QTimer::singleShot(0, main, [main] { main->Close(); });
    });
    // Posted before Run(), so the handler throws inside the application's own loop, which must
    // survive it to reach the work and the close.
    QTimer::singleShot(0, main, [main] { main->Button->click(); });
    Application->Run();

    QCOMPARE(paintedBeforeWork.size(), 1);
    // At least one paint must have come before the work; the exact number is left to the window
    // system.
    QVERIFY(paintedBeforeWork.constFirst() >= 1);
    QCOMPARE(App()->Shown.size(), 1);
    QVERIFY(Application->Terminated());
    QVERIFY(!main->isVisible());
}

void TestApplication::prefersX11InAWaylandSession_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    const QStringList session = {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"};
    // Qt tries the platforms in such a list from left to right, so X11 comes first and Wayland is
    // the fallback.
    QTest::newRow("Wayland with XWayland") << session << QStringList() << "xcb;wayland";
    QTest::newRow("Wayland without X")
        << QStringList{"WAYLAND_DISPLAY=wayland-0"} << QStringList() << "";
    QTest::newRow("X11 session") << QStringList{"DISPLAY=:0"} << QStringList() << "";
    QTest::newRow("platform chosen in the environment")
        << session + QStringList{"QT_QPA_PLATFORM=wayland"} << QStringList() << "";
    QTest::newRow("platform chosen by argument")
        << session << QStringList{"-platform", "wayland"} << "";
    QTest::newRow("platform chosen by long argument")
        << session << QStringList{"--platform", "wayland"} << "";
}

void TestApplication::prefersX11InAWaylandSession()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QHash<QString, QString> env;
    // Splits at the first equals sign only: "DISPLAY=:0" becomes the name DISPLAY and the value
    // ":0".
    for (const QString& pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    // Stands in for the process environment, so the rows do not depend on the session the test
    // runs in.
    const auto lookUp = [&env](const char* Name) { return env.value(QLatin1String(Name)); };
    QCOMPARE(PreferredPlatform(arguments, lookUp), expected);
}

void TestApplication::handlingNoExceptionIsHarmless()
{
    App()->Shown.clear();
    // Besides keeping the warning out of the log, this makes the test fail if the warning does not
    // come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no exception"));
    HandleCurrentException();
    QVERIFY(App()->Shown.isEmpty());
}

int main(int argc, char** argv)
{
    // The inner block destroys the application before the check below, and the status outlives it.
    int status = 0;
    {
        TRecordingApplication app(argc, argv);
        QTEST_SET_MAIN_SOURCE_PATH
        TestApplication test;
        status = QTest::qExec(&test, argc, argv);
    }
    // Can only be checked once the application is gone, too late for a test function, so a failure
    // is reported through the exit status.
    if (Application != nullptr ||
        std::any_of(CreatedForms.begin(), CreatedForms.end(),
                    [](const QPointer<TForm>& f) { return !f.isNull(); })) {
        qCritical("the application did not free its forms or left Application set");
        status = 1;
    }
    return status;
}

#include "tst_application.moc"
