// How the command line is judged before any window exists: our two options,
// Qt's own options in their spellings, and everything else refused; and what
// the one line says when no window can be opened.
#include "app/CommandLine.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTest>

Q_DECLARE_METATYPE(CommandLineVerdict::Action)

namespace
{

std::vector<std::string> Arguments(const QStringList& list)
{
    std::vector<std::string> arguments;
    for (const QString& argument : list)
        arguments.push_back(argument.toStdString());
    return arguments;
}

// Qt's words, as Qt 6 logs them while it looks for a platform plugin.
const QString kComplaint = QStringLiteral(
    "This application failed to start because no Qt platform plugin could be initialized. "
    "Reinstalling the application may fix this problem.\n\nAvailable platform plugins are: "
    "minimal, offscreen, xcb, eglfs.\n");
QString NotFound(const char* plugin)
{
    return QStringLiteral("qt.qpa.plugin|Could not find the Qt platform plugin \"%1\" in \"\"")
        .arg(QLatin1String(plugin));
}
QString NotLoaded(const char* plugin)
{
    return QStringLiteral("qt.qpa.plugin|Could not load the Qt platform plugin \"%1\" in \"\" "
                          "even though it was found.")
        .arg(QLatin1String(plugin));
}
QString NoConnection(const char* display)
{
    return QStringLiteral("qt.qpa.xcb|could not connect to display %1").arg(QLatin1String(display));
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void judge_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLineVerdict::Action>("action");
        QTest::addColumn<QString>("problem"); // part of it

        using V = CommandLineVerdict;
        const QString huge(128 * 1024, QLatin1Char('A'));
        QTest::newRow("none") << QStringList{} << V::Run << "";
        QTest::newRow("--help") << QStringList{"--help"} << V::ShowHelp << "";
        QTest::newRow("-h after Qt options")
            << QStringList{"-platform", "offscreen", "-reverse", "-h"} << V::ShowHelp << "";
        QTest::newRow("--version") << QStringList{"--version"} << V::ShowVersion << "";
        QTest::newRow("-V") << QStringList{"-V"} << V::ShowVersion << "";
        QTest::newRow("Qt options, value apart, attached, two dashes")
            << QStringList{"-style",        "Fusion", "-stylesheet=a.qss", "--platform", "xcb",
                           "-qwindowtitle", "--help"}
            << V::Run << "";
        QTest::newRow("X11 options")
            << QStringList{"-display", ":1",     "-name", "qdr",     "-visual",
                           "0x21",     "-title", "t",     "-nograb", "--dograb"}
            << V::Run << "";
        QTest::newRow("a Qt option's value is not judged")
            << QStringList{"-qwindowtitle", "--version"} << V::Run << "";
        QTest::newRow("unknown option")
            << QStringList{"--restore"} << V::Refuse << "unrecognized option '--restore'";
        QTest::newRow("the first that decides wins")
            << QStringList{"--bogus", "--help"} << V::Refuse << "'--bogus'";
        QTest::newRow("a flag given a value")
            << QStringList{"-reverse=yes"} << V::Refuse << "'-reverse=yes'";
        QTest::newRow("a value attached where Qt wants it apart")
            << QStringList{"-platform=xcb"} << V::Refuse << "'-platform=xcb'";
        QTest::newRow("a Qt option without its value")
            << QStringList{"-platform"} << V::Refuse << "'-platform' needs a value";
        QTest::newRow("an argument")
            << QStringList{"C:\\windows"} << V::Refuse << "unexpected argument 'C:\\windows'";
        QTest::newRow("arguments after --")
            << QStringList{"--", "x"} << V::Refuse << "unexpected argument '--'";
        QTest::newRow("a lone dash") << QStringList{"-"} << V::Refuse << "'-'";
        QTest::newRow("escape sequences are shown, not sent to the terminal")
            << QStringList{QStringLiteral("\x1b]0;owned\x07\x1b[2J\n")} << V::Refuse
            << "unexpected argument '\\u001b]0;owned\\u0007\\u001b[2J\\n'";
        QTest::newRow("a huge argument is cut")
            << QStringList{huge} << V::Refuse
            << "unexpected argument '" + huge.left(64) + "...' (131072 bytes) (the program";
        QTest::newRow("cut between characters, not inside one")
            << QStringList{QString(63, QLatin1Char('-')) + QString(10, QChar(0xe9))} << V::Refuse
            << "'" + QString(63, QLatin1Char('-')) + "...' (83 bytes)";
    }
    void judge()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLineVerdict::Action, action);
        QFETCH(QString, problem);
        const CommandLineVerdict verdict = JudgeCommandLine(Arguments(arguments));
        QCOMPARE(verdict.action, action);
        const QString said = QString::fromStdString(verdict.problem);
        QVERIFY2(said.contains(problem), qPrintable(said.left(300)));
        QVERIFY2(said.size() < 300, qPrintable(said.left(300)));
    }

    // The table is Qt's: each option that the application object takes (the X11 plugin's need an
    // X server; the end-to-end test gives them one) is taken out of the arguments by Qt itself,
    // in each spelling the table allows.
    void qtOptionsAreQts()
    {
        for (const QtOption& option : QtOptions()) {
            if (option.x11)
                continue;
            const QByteArray name(option.name.data(), qsizetype(option.name.size()));
            // Values that still lead to the offscreen platform; any value else.
            QByteArray value = "value";
            if (name == "platform")
                value = "offscreen";
            else if (name == "platformpluginpath")
                value =
                    QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath)) + "/platforms";
            QList<QByteArrayList> spellings{{"--" + name}};
            if (option.value != QtOption::NoValue)
                spellings = {{"-" + name, value}, {"--" + name, value}};
            if (option.value == QtOption::SeparateOrAttached)
                spellings.append({"-" + name + "=" + value});
            for (const QByteArrayList& spelling : spellings) {
                QByteArrayList storage{"tst_commandline", "-platform", "offscreen"};
                storage += spelling;
                std::vector<char*> argv;
                for (QByteArray& argument : storage)
                    argv.push_back(argument.data());
                int argc = int(argv.size());
                {
                    QApplication application(argc, argv.data());
                }
                QVERIFY2(argc == 1, qPrintable(spelling.join(' ') + " was left to the program"));
            }
        }
    }

    // The man page names the options the program lets pass to Qt: each of the table, and no
    // other of Qt's.
    void manPageNamesQtsOptions()
    {
        QFile page(QStringLiteral(QDR_SOURCE_DIR "/packaging/quorvale-dos-repair.1"));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        const QString text = QString::fromUtf8(page.readAll());
        for (const QtOption& option : QtOptions()) {
            const QString name = QString::fromLatin1(option.name.data(), option.name.size());
            const QRegularExpression named(QStringLiteral("\\\\-%1\\b").arg(name));
            QVERIFY2(text.contains(named), qPrintable("the man page does not name -" + name));
        }
        QVERIFY(!text.contains(QLatin1String("\\-sync")));
    }

    void noWindowReason_data()
    {
        QTest::addColumn<QStringList>("messages"); // category|text
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("reason");

        QTest::newRow("no display at all")
            << QStringList{NoConnection(""), NotLoaded("xcb")} << ""
            << ""
            << "no display is set (DISPLAY and WAYLAND_DISPLAY are empty); start it in a "
               "desktop session";
        QTest::newRow("X display refused")
            << QStringList{NoConnection(":94"), NotLoaded("xcb")} << ":94"
            << ""
            << "the display ':94' could not be reached";
        QTest::newRow("-display names another than DISPLAY")
            << QStringList{NoConnection(":95"), NotLoaded("xcb")} << ":0"
            << ""
            << "the display ':95' could not be reached";
        QTest::newRow("unknown platform with a working display")
            << QStringList{NotFound("bogus")} << ":0"
            << ""
            << "the platform 'bogus' is unknown (available: eglfs, minimal, offscreen, xcb)";
        QTest::newRow("unknown platform, escaped")
            << QStringList{NotFound("\x1b[31mred")} << ":0"
            << ""
            << "the platform '\\u001b[31mred' is unknown (available: eglfs, minimal, offscreen, "
               "xcb)";
        QTest::newRow("Wayland session without Qt's Wayland plugin")
            << QStringList{NotFound("wayland"), NoConnection(""), NotLoaded("xcb")} << ""
            << "wayland-0"
            << "the Wayland display 'wayland-0' needs Qt's Wayland platform plugin, which is not "
               "installed (Debian package qt6-wayland); no X display is set (DISPLAY is empty)";
        QTest::newRow("X refused, then no Wayland plugin")
            << QStringList{NoConnection(":94"), NotLoaded("xcb"), NotFound("wayland")} << ":94"
            << "wayland-0"
            << "the display ':94' could not be reached; the Wayland display 'wayland-0' needs "
               "Qt's Wayland platform plugin, which is not installed (Debian package qt6-wayland)";
        QTest::newRow("Wayland plugin there, compositor not")
            << QStringList{"qt.qpa.wayland|Failed to create wl_display", NotLoaded("wayland")} << ""
            << "wayland-9"
            << "the Wayland display 'wayland-9' could not be reached";
    }
    void noWindowReason()
    {
        QFETCH(QStringList, messages);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, reason);
        std::vector<QtPlatformMessage> logged;
        for (const QString& message : messages)
            logged.push_back({message.section(QLatin1Char('|'), 0, 0).toStdString(),
                              message.section(QLatin1Char('|'), 1).toStdString()});
        QCOMPARE(
            QString::fromStdString(NoWindowReason(logged, kComplaint.toStdString(),
                                                  display.toStdString(), wayland.toStdString())),
            reason);
    }
};

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
