// How the command line is judged before any window exists: our options, Qt's
// own options in their spellings, and everything else refused; what the one
// line says when no window can be opened; and the listing of --list, its
// lines, hostile names and all, and its exit statuses on a real search.
#include "BuiltHelpers.h"
#include "app/CommandLine.h"
#include "restore-protocol/RestoreProtocol.h"
#include "search-protocol/Places.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(CommandLineVerdict::Action)
Q_DECLARE_METATYPE(ListingFormat)
Q_DECLARE_METATYPE(StartupFile)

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

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// What ListInstallations writes, and the status it returns, under an application object of the
// kind the program makes for it.
struct Listed {
    QByteArray lines;
    int status = -1;
};
Listed List(const QString& home, ListingFormat format)
{
    int argc = 1;
    char name[] = "quorvale-dos-repair";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::string lines;
    const int status = ListInstallations(SearchRoots::ForHome(home.toStdString()), format, lines);
    return {QByteArray::fromStdString(lines), status};
}

// A field of the plain listing read back to its bytes: \\, \n, \t, \r, \xNN,
// \uXXXX and \UXXXXXXXX, as a script would read it.
QByteArray Unescaped(const QByteArray& field)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            bytes += field[i];
            continue;
        }
        const char kind = field.at(++i);
        const qsizetype digits = kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
        if (digits == 0) {
            bytes += kind == 'n' ? '\n' : kind == 't' ? '\t' : kind == 'r' ? '\r' : kind;
            continue;
        }
        const char32_t value = field.mid(i + 1, digits).toUInt(nullptr, 16);
        i += digits;
        bytes += kind == 'x' ? QByteArray(1, char(value)) : QString::fromUcs4(&value, 1).toUtf8();
    }
    return bytes;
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
            << QStringList{"--repair"} << V::Refuse << "unrecognized option '--repair'";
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
        QTest::newRow("-- ends the options") << QStringList{"-reverse", "--"} << V::Run << "";
        QTest::newRow("--list --") << QStringList{"--list", "--json", "--"} << V::List << "";
        QTest::newRow("an argument after --")
            << QStringList{"--", "x"} << V::Refuse << "unexpected argument 'x'";
        QTest::newRow("an option after -- is an argument")
            << QStringList{"--list", "--", "--help"} << V::Refuse << "unexpected argument '--help'";
        QTest::newRow("a lone dash") << QStringList{"-"} << V::Refuse << "'-'";
        QTest::newRow("escape sequences are shown, not sent to the terminal")
            << QStringList{QStringLiteral("\x1b]0;owned\x07\x1b[2J\n")} << V::Refuse
            << "unexpected argument '\\u001b]0;owned\\u0007\\u001b[2J\\n'";
        QTest::newRow("a huge argument is cut")
            << QStringList{huge} << V::Refuse
            << "unexpected argument '" + huge.left(64) + "...' (131072 bytes) (the program";
        QTest::newRow("--list") << QStringList{"--list"} << V::List << "";
        QTest::newRow("--list --json") << QStringList{"--list", "--json"} << V::List << "";
        QTest::newRow("--json --list") << QStringList{"--json", "--list"} << V::List << "";
        QTest::newRow("--help after --list answers")
            << QStringList{"--list", "-platform", "xcb", "--help"} << V::ShowHelp << "";
        QTest::newRow("--list with an argument")
            << QStringList{"--list", "x"} << V::Refuse << "unexpected argument 'x'";
        QTest::newRow("--list opens no window: Qt's options are refused")
            << QStringList{"-platform", "xcb", "--list"} << V::Refuse
            << "option '--list' takes no other argument than --json, not '-platform'";
        QTest::newRow("--json alone") << QStringList{"--json"} << V::Refuse
                                      << "option '--json' is for --list, --restore and --undo only";
        QTest::newRow("--restore") << QStringList{"--restore"} << V::Restore << "";
        QTest::newRow("--json --restore --")
            << QStringList{"--json", "--restore", "--"} << V::Restore << "";
        QTest::newRow("--undo --json") << QStringList{"--undo", "--json"} << V::Undo << "";
        QTest::newRow("--restore twice")
            << QStringList{"--restore", "--restore"} << V::Restore << "";
        QTest::newRow("--restore and --undo")
            << QStringList{"--restore", "--undo"} << V::Refuse
            << "options '--restore' and '--undo' exclude each other";
        QTest::newRow("--list and --restore")
            << QStringList{"--list", "--json", "--restore"} << V::Refuse
            << "options '--list' and '--restore' exclude each other";
        QTest::newRow("--undo opens no window: Qt's options are refused")
            << QStringList{"--undo", "-style", "Fusion"} << V::Refuse
            << "option '--undo' takes no other argument than --json, not '-style'";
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
        if (action == CommandLineVerdict::List || action == CommandLineVerdict::Restore ||
            action == CommandLineVerdict::Undo)
            QCOMPARE(verdict.format,
                     arguments.contains("--json") ? ListingFormat::Json : ListingFormat::Plain);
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

    // --help lists every place of the table and those not searched, says that
    // even one installation found is offered, and names the listing's words.
    void helpFollowsTheTable()
    {
        const QString help = QString::fromStdString(HelpText());
        QStringList missing;
        // Each place on lines of its own, wrapped perhaps (at a space, or a
        // long path after a slash).
        const auto unwrapped = [](QString text) {
            return text.remove(QRegularExpression(QStringLiteral("\\s")));
        };
        const QString words = unwrapped(help);
        for (const std::string& place : DocumentedPlaces()) {
            const QString text = QString::fromStdString(place);
            const QString start = text.left(std::min<qsizetype>(text.size(), 12));
            if (!help.contains("\n  " + start) || !words.contains(unwrapped(text)))
                missing << text;
        }
        for (const char* place : kNotSearched)
            if (!words.contains(unwrapped(QString::fromUtf8(place))))
                missing << QString::fromUtf8(place);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
        for (StartupFile state : kStartupFileStates)
            QVERIFY(help.contains(QString::fromUtf8(StartupFileWord(state).data())));
        QVERIFY(help.contains("even one alone"));
        QVERIFY(!help.contains("One found is used"));
    }

    // --help fits a terminal of 80 columns: no line reaches the last column,
    // where a terminal would wrap it.
    void helpFitsEightyColumns()
    {
        const QStringList lines = QString::fromStdString(HelpText()).split('\n');
        for (const QString& line : lines)
            QVERIFY2(line.size() < 80, qPrintable(line));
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

    // What is kept for an undo is said where it is decided: --help from the table, the man page
    // held against it.
    void keptForUndoFollowsTheTable()
    {
        const QString count = QString::number(kKeptEntries);
        const QString size = QString::number(kKeptSizeLimit / (1024 * 1024)) + " MiB";
        const QString help = QString::fromStdString(HelpText()).simplified();
        QVERIFY2(help.contains("the last " + count + " restores of each, none larger than " + size),
                 qPrintable(help));
        QFile page(QStringLiteral(QDR_SOURCE_DIR "/packaging/quorvale-dos-repair.1"));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        const QString text = QString::fromUtf8(page.readAll()).simplified();
        QVERIFY(text.contains("each of the last " + count + " restores of it"));
        QVERIFY(text.contains("A file larger than " + size + " is not kept"));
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
    // One installation a line. Plain: tab-separated, every byte from outside
    // shown by the one visible-text rule, so that nothing reaches a terminal
    // as a control and nothing splits the line. JSON: the exact text, with
    // whatever does not print as a \u escape; bytes that are not UTF-8 in
    // their visible form, the exact bytes in base64 beside them.
    void listingLine_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("launcher");
        QTest::addColumn<StartupFile>("state");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("~/.wine") << QByteArray("Default Wine installation")
                                 << QByteArray("/home/ann/.wine") << QByteArray()
                                 << StartupFile::Differs
                                 << QByteArray(
                                        "-\tDefault Wine installation\t/home/ann/.wine\tdiffers")
                                 << QByteArray("{\"folder\":\"/home/ann/.wine\",\"launcher\":\"-\","
                                               "\"name\":\"Default Wine installation\","
                                               "\"names\":[\"Default Wine installation\"],"
                                               "\"startupFile\":\"differs\"}");
        QTest::newRow("letters of any script, quotes, backslashes")
            << QByteArray("\xc3\x89"
                          "crivain \"Pro\" \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d")
            << QByteArray("C:\\Games") << QByteArray("Lutris") << StartupFile::Missing
            << QByteArray("Lutris\t\xc3\x89"
                          "crivain \"Pro\" \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\tC:\\\\Games\tmissing")
            << QByteArray("{\"folder\":\"C:\\\\Games\",\"launcher\":\"Lutris\",\"name\":"
                          "\"\xc3\x89"
                          "crivain \\\"Pro\\\" \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\","
                          "\"names\":[\"\xc3\x89"
                          "crivain \\\"Pro\\\" \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\"],"
                          "\"startupFile\":\"missing\"}");
        QTest::newRow("escape sequences, newline, tab, DEL")
            << QByteArray("a\x1b]0;owned\x07\x1b[2J\nb\tc\x7f") << QByteArray("/g/x\ny")
            << QByteArray("Games") << StartupFile::Same
            << QByteArray("Games\ta\\u001b]0;owned\\u0007\\u001b[2J\\nb\\tc\\u007f\t/g/x\\ny\tsame")
            << QByteArray("{\"folder\":\"/g/x\\ny\",\"launcher\":\"Games\",\"name\":"
                          "\"a\\u001b]0;owned\\u0007\\u001b[2J\\nb\\tc\\u007f\","
                          "\"names\":[\"a\\u001b]0;owned\\u0007\\u001b[2J\\nb\\tc\\u007f\"],"
                          "\"startupFile\":\"same\"}");
        QTest::newRow("backspace, form feed, carriage return, NUL")
            << QByteArray("bs\bff\fcr\rnul\0", 13) << QByteArray("/g/r\r") << QByteArray("Heroic")
            << StartupFile::Same
            << QByteArray("Heroic\tbs\\u0008ff\\u000ccr\\rnul\\u0000\t/g/r\\r\tsame")
            << QByteArray("{\"folder\":\"/g/r\\r\",\"launcher\":\"Heroic\",\"name\":"
                          "\"bs\\bff\\fcr\\rnul\\u0000\",\"names\":[\"bs\\bff\\fcr\\rnul\\u0000\"],"
                          "\"startupFile\":\"same\"}");
        QTest::newRow("direction override, C1 control, a tag beyond U+FFFF")
            << QByteArray("\xe2\x80\xae"
                          "evil\xc2\x9b\xf3\xa0\x80\x81")
            << QByteArray("/g/e") << QByteArray("Steam") << StartupFile::NoRepairCopy
            << QByteArray("Steam\t\\u202eevil\\u009b\\U000e0001\t/g/e\tno repair copy")
            << QByteArray("{\"folder\":\"/g/e\",\"launcher\":\"Steam\",\"name\":"
                          "\"\\u202eevil\\u009b\\udb40\\udc01\",\"names\":["
                          "\"\\u202eevil\\u009b\\udb40\\udc01\"],"
                          "\"startupFile\":\"no-repair-copy\"}");
        QTest::newRow("not UTF-8")
            << QByteArray("Jeux vid\xe9o") << QByteArray("/g/vid\xe9o\xff") << QByteArray("Games")
            << StartupFile::Differs
            << QByteArray("Games\tJeux vid\\xe9o\t/g/vid\\xe9o\\xff\tdiffers")
            << QByteArray("{\"folder\":\"/g/vid\\\\xe9o\\\\xff\",\"folderBase64\":\"L2cvdmlk6W//\","
                          "\"launcher\":\"Games\",\"name\":\"Jeux vid\\\\xe9o\","
                          "\"nameBase64\":\"SmV1eCB2aWTpbw==\",\"names\":[\"Jeux vid\\\\xe9o\"],"
                          "\"namesBase64\":[\"SmV1eCB2aWTpbw==\"],\"startupFile\":\"differs\"}");
    }
    void listingLine()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, launcher);
        QFETCH(StartupFile, state);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, json);
        const WindowsInstallation installation{folder.toStdString(),
                                               name.toStdString(),
                                               launcher.toStdString(),
                                               state,
                                               {},
                                               {},
                                               {},
                                               folder.toStdString() +
                                                   "/drive_c/windows/syswow64/autoexec.nt"};
        const QByteArray plainLine =
            QByteArray::fromStdString(ListingLine(installation, ListingFormat::Plain));
        const QByteArray jsonLine =
            QByteArray::fromStdString(ListingLine(installation, ListingFormat::Json));
        QCOMPARE(plainLine, plain);
        // The keys a script already reads, unchanged, then where the start-up file is.
        const qsizetype at = jsonLine.indexOf(",\"startupFilePath");
        QVERIFY2(at > 0 && jsonLine.endsWith('}'), jsonLine.constData());
        QCOMPARE(jsonLine.left(at) + '}', json);
        QCOMPARE(plainLine.count('\t'), 3);
        for (const QByteArray& line : {plainLine, jsonLine}) {
            const QString text = QString::fromUtf8(line);
            QVERIFY2(text.toUtf8() == line, line.constData()); // UTF-8 throughout
            for (const QChar c : text)
                QVERIFY2(c == '\t' || c.isPrint() || c.isSurrogate(), line.constData());
        }
        // The JSON reads back as the exact name and folder.
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(jsonLine, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const auto exact = [&object](const QString& key) {
            return object.contains(key + "Base64")
                       ? QByteArray::fromBase64(object.value(key + "Base64").toString().toLatin1())
                       : object.value(key).toString().toUtf8();
        };
        QCOMPARE(exact("name"), name);
        QCOMPARE(exact("folder"), folder);
        QCOMPARE(exact("startupFilePath"), folder + "/drive_c/windows/syswow64/autoexec.nt");
        // One spelling for "no launcher" in both forms.
        const QByteArray launcherShown = launcher.isEmpty() ? QByteArray("-") : launcher;
        QCOMPARE(object.value("launcher").toString().toUtf8(), launcherShown);
        QCOMPARE(plainLine.split('\t').first(), launcherShown);
        // The plain line reads back to the exact name and folder too.
        QCOMPARE(Unescaped(plainLine.split('\t').at(1)), name);
        QCOMPARE(Unescaped(plainLine.split('\t').at(2)), folder);
    }

    // A prefix several games share: one line still, its name field every name in one line,
    // the JSON's names every name whole.
    void listingLineOfASharedPrefix()
    {
        WindowsInstallation installation{
            "/g/bnet", {}, "Lutris", StartupFile::Same,
            {},        {}, {},       "/g/bnet/drive_c/windows/system32/autoexec.nt"};
        AddNames(installation, {"Battle.net", "Diablo II: Resurrected", "Hearthstone",
                                "Overwatch 2", "StarCraft II"});
        QCOMPARE(
            QByteArray::fromStdString(ListingLine(installation, ListingFormat::Plain)),
            "Lutris\tBattle.net, Diablo II: Resurrected, Hearthstone and 2 more\t/g/bnet\tsame");
        QCOMPARE(QByteArray::fromStdString(ListingLine(installation, ListingFormat::Json)),
                 "{\"folder\":\"/g/bnet\",\"launcher\":\"Lutris\",\"name\":\"Battle.net, Diablo "
                 "II: Resurrected, Hearthstone and 2 more\",\"names\":[\"Battle.net\",\"Diablo II: "
                 "Resurrected\",\"Hearthstone\",\"Overwatch 2\",\"StarCraft II\"],\"startupFile\":"
                 "\"same\",\"startupFilePath\":\"/g/bnet/drive_c/windows/system32/autoexec.nt\"}");
    }

    // The JSON listing's state values: one word each, distinct, derived from
    // the plain listing's words, and named in the man page.
    void jsonStateValues()
    {
        QFile page(QStringLiteral(QDR_SOURCE_DIR "/packaging/quorvale-dos-repair.1"));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        const QString manPage = QString::fromUtf8(page.readAll());
        QSet<QString> values;
        for (StartupFile state : kStartupFileStates) {
            const QString value = QString::fromStdString(StartupFileValue(state));
            QVERIFY2(!value.contains(' ') && !value.isEmpty(), qPrintable(value));
            QCOMPARE(QString(value).replace('-', ' '),
                     QString::fromUtf8(StartupFileWord(state).data()));
            QVERIFY2(manPage.contains(QString(value).replace('-', "\\-")), qPrintable(value));
            values.insert(value);
        }
        QCOMPARE(values.size(), qsizetype(kStartupFileStates.size()));
        QCOMPARE(StartupFileValue(StartupFile::NoRepairCopy), std::string("no-repair-copy"));
    }

    void passedOverLines()
    {
        LookResult look;
        QVERIFY(PassedOverLines(look).empty());
        look.silent = {"/home/ann/Games/stalled\x1b[2J"};
        look.notRead = {
            {"/home/ann/.config/lutris/games/q-1.yml", UnreadFile::Why::NotInTime, {}},
            {"/home/ann/.local/share/Steam/userdata/1/config/shortcuts.vdf",
             UnreadFile::Why::TooLarge,
             {}},
            {"/home/ann/.config/heroic/config.json",
             UnreadFile::Why::CannotBeRead,
             {EACCES, std::generic_category()}},
            {"/home/ann/.local/share/faugus-launcher/games.json", UnreadFile::Why::NotAFile, {}},
            {"/home/ann/.local/share/lutris/pga.db", UnreadFile::Why::NotTheLaunchers, {}}};
        const std::vector<std::string> lines = PassedOverLines(look);
        QCOMPARE(lines.size(), std::size_t(6));
        QCOMPARE(QString::fromStdString(lines[0]),
                 "/home/ann/Games/stalled\\u001b[2J: did not answer within 2 seconds; passed "
                 "over, not listed");
        QCOMPARE(QString::fromStdString(lines[1]),
                 "/home/ann/.config/lutris/games/q-1.yml: could not be read in time; passed "
                 "over: the installations and names it holds are not shown");
        QCOMPARE(QString::fromStdString(lines[2]),
                 "/home/ann/.local/share/Steam/userdata/1/config/shortcuts.vdf: larger than 64 "
                 "MiB; passed over: the installations and names it holds are not shown");
        QCOMPARE(QString::fromStdString(lines[3]),
                 "/home/ann/.config/heroic/config.json: cannot be read: Permission denied; passed "
                 "over: the installations and names it holds are not shown");
        QCOMPARE(QString::fromStdString(lines[4]),
                 "/home/ann/.local/share/faugus-launcher/games.json: not a file; passed over: the "
                 "installations and names it holds are not shown");
        QCOMPARE(QString::fromStdString(lines[5]),
                 "/home/ann/.local/share/lutris/pga.db: not in its launcher's format; passed over: "
                 "the installations and names it holds are not shown");
    }

    // The real search, in its helper, under a QCoreApplication: every
    // installation, in the table's order, with its state; 0 when one holds a
    // repair copy, 1 when none does; nothing changed.
    void listsWithExitStatus_data()
    {
        QTest::addColumn<QStringList>("files"); // below home
        QTest::addColumn<QByteArray>("lines");  // %1: home
        QTest::addColumn<int>("status");

        const QString repair = "/drive_c/windows/repair/autoexec.nt";
        const QString startup = "/drive_c/windows/system32/autoexec.nt";
        QTest::newRow("nothing") << QStringList{} << QByteArray() << 1;
        QTest::newRow("only one without a repair copy")
            << QStringList{".wine" + startup}
            << QByteArray("-\tDefault Wine installation\t%1/.wine\tno repair copy\n") << 1;
        QTest::newRow("one to restore, one not")
            << QStringList{".wine" + startup, "Games/q" + repair}
            << QByteArray("-\tDefault Wine installation\t%1/.wine\tno repair copy\n"
                          "Games\tq\t%1/Games/q\tmissing\n")
            << 0;
    }
    void listsWithExitStatus()
    {
        QFETCH(QStringList, files);
        QFETCH(QByteArray, lines);
        QFETCH(int, status);
        QTemporaryDir home;
        for (const QString& file : files)
            WriteFile(home.path() + '/' + file, "REM\r\n");
        for (const ListingFormat format : {ListingFormat::Plain, ListingFormat::Json}) {
            const Listed listed = List(home.path(), format);
            QCOMPARE(listed.status, status);
            if (format == ListingFormat::Plain)
                QCOMPARE(listed.lines, lines.replace("%1", QFile::encodeName(home.path())));
            else
                QCOMPARE(listed.lines.count('\n'), lines.count('\n'));
        }
        for (const QString& file : files) {
            QFile written(home.path() + '/' + file);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), QByteArray("REM\r\n"));
        }
    }
};

int main(int argc, char** argv)
{
    UseBuiltHelpers();
    TestCommandLine test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_commandline.moc"
