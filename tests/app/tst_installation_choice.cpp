// "Restore Files" chooses its installation: WINEPREFIX when set, otherwise the
// installations with a repair copy in a fake home folder, offered in the
// chooser (even one alone), and the failure dialogs. The real form and
// dialogs.
#include "BuiltHelpers.h"
#include "ModalDialogWatcher.h"
#include "app/Unit1/Unit1.h"
#include "app/installations/InstallationChoice.h"
#include "app/installations/InstallationChooser.h"
#include "app/installations/Listing.h"
#include "vcl/TApplication.h"
#include "winfile/SysUtils.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>

#include <unistd.h>

namespace
{

const QByteArray RepairBytes = "@echo off\r\nREM repair copy\r\n";

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A prefix with a repair copy and a start-up file, as "FOLDER[:STATE]": "folder" or
// "folder:differs" a damaged one, "folder:missing" none, "folder:same" the repair copy's bytes,
// "folder:read-only" a damaged one, read-only.
void MakePrefix(const QString& folderAndState)
{
    const QString folder = folderAndState.section(':', 0, 0);
    const QString state = folderAndState.section(':', 1);
    WriteFile(folder + "/drive_c/windows/repair/autoexec.nt", RepairBytes);
    if (state == "missing")
        QVERIFY(QDir().mkpath(folder + "/drive_c/windows/system32"));
    else
        WriteFile(folder + "/drive_c/windows/system32/autoexec.nt",
                  state == "same" ? RepairBytes : QByteArray("damaged"));
    if (state == "read-only")
        QVERIFY(QFile::setPermissions(folder + "/drive_c/windows/system32/autoexec.nt",
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
}

// Every entry below a folder with its mode and bytes.
QStringList Snapshot(const QString& root)
{
    QStringList state;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        QString line = entry.filePath().mid(root.size()) + ' ' +
                       QString::number(entry.permissions(), 16) + ' ' +
                       QString::number(entry.ownerId());
        QFile file(entry.filePath());
        if (entry.isFile() && file.open(QIODevice::ReadOnly))
            line +=
                ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        state << line;
    }
    state.sort();
    return state;
}

// The child of this process that waits in the kernel for a FUSE daemon's
// answer, or 0.
pid_t ChildWaitingOnADrive()
{
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : children.readAll().split(' ')) {
            QFile wchan(QStringLiteral("/proc/%1/wchan").arg(QString::fromLatin1(child)));
            if (!child.trimmed().isEmpty() && wchan.open(QIODevice::ReadOnly) &&
                wchan.readAll() == "request_wait_answer")
                return static_cast<pid_t>(child.toInt());
        }
    }
    return 0;
}

// Whether SIGKILL has been sent to the process and waits to end it (a
// process waiting on a FUSE daemon that took its request ends only once the
// daemon answers or goes).
bool KillPending(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("ShdPnd:") || line.startsWith("SigPnd:"))
            if (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGKILL - 1)))
                return true;
    return false;
}

// A folder whose every request is taken and never answered, as on a hung
// network drive: a look into it waits in the kernel until the daemon goes.
class StalledFolder
{
public:
    enum class Requester { Waits, IsKilled };
    explicit StalledFolder(const QString& work, Requester requester = Requester::Waits)
        : mount(work + "/mnt")
    {
#ifdef QDR_STALLFS
        QDir().mkpath(work + "/backing/x");
        QDir().mkpath(mount);
        if (requester == Requester::IsKilled) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("STALLFS_KILL_REQUESTER", "1");
            daemon.setProcessEnvironment(environment);
        }
        daemon.start(QStringLiteral(QDR_STALLFS), {work + "/backing", mount, "/x"});
        // Until it has mounted, or has ended (no FUSE here).
        const QDeadlineTimer patience(std::chrono::seconds(30));
        while (!Mounted() && daemon.state() != QProcess::NotRunning && !patience.hasExpired())
            QTest::qWait(20);
#endif
    }
    ~StalledFolder()
    {
        daemon.kill();
        daemon.waitForFinished();
        QProcess::execute("fusermount3", {"-u", "-z", mount});
    }
    // The daemon goes: every wait on the folder ends (with ENOTCONN).
    void StopDaemon()
    {
        daemon.kill();
        daemon.waitForFinished();
    }
    bool Mounted() const
    {
        QFile table("/proc/self/mountinfo");
        return table.open(QIODevice::ReadOnly) &&
               table.readAll().contains(' ' + mount.toUtf8() + ' ');
    }
    // With Requester::IsKilled: whether the daemon killed a process that
    // looked into the folder (and went, so that the kill took effect).
    bool KilledTheRequester()
    {
        // It goes right after the kill; the bound is only for a test that fails.
        daemon.waitForFinished(30000);
        return daemon.state() == QProcess::NotRunning &&
               daemon.readAllStandardOutput().startsWith("killed ");
    }
    // The folder that never answers.
    QString Path() const
    {
        return mount + "/x";
    }

private:
    QString mount;
    QProcess daemon;
};

// Answers the chooser as a user would, with the keyboard on the list it
// opens focused: Down to the row, then Enter; or Escape (row < 0). Records
// the rows it offered, each "name | state | folder", and its lines.
class ChooserDriver : public QObject
{
public:
    explicit ChooserDriver(int row) : row(row)
    {
        connect(&timer, &QTimer::timeout, this, &ChooserDriver::poll);
        timer.start(20);
    }
    QStringList offered;
    QString note;      // what the search passed over, as the chooser names it
    QString notListed; // how to use an installation not listed
    QString prompt;
    QFont font;
    bool seen = false;

private:
    void poll()
    {
        auto* chooser = qobject_cast<InstallationChooser*>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible())
            return;
        seen = true;
        font = chooser->font();
        if (const auto* label = chooser->findChild<QLabel*>("Prompt"))
            prompt = label->text();
        if (const auto* label = chooser->findChild<QLabel*>("PassedOver"))
            note = label->text();
        if (const auto* label = chooser->findChild<QLabel*>("NotListed"))
            notListed = label->text();
        auto* list = chooser->findChild<QTreeWidget*>();
        QVERIFY(list);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            offered << item->text(0).remove(QChar(0x2068)).remove(QChar(0x2069)) + " | " +
                           item->text(1) + " | " + item->text(2);
        }
        QCOMPARE(chooser->chosenIndex(), 0);
        QCOMPARE(chooser->focusWidget(), list);
        if (row < 0) {
            QTest::keyClick(list, Qt::Key_Escape);
            return;
        }
        for (int i = 0; i < row; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
    }
    int row;
    QTimer timer;
};

// One search helper's batch of installations is sent whole: this many
// arrive before the search looks at what follows them.
constexpr int kOneBatch = 256;

} // namespace

class TestInstallationChoice : public QObject
{
    Q_OBJECT

    QScopedPointer<QTemporaryDir> home;
    QScopedPointer<TForm1> form;

    QString at(const QString& relative) const { return home->path() + '/' + relative; }
    // The repair copy's bytes, made read-only as a restore leaves them.
    bool restoredIn(const QString& prefix) const
    {
        QFile file(at(prefix) + "/drive_c/windows/system32/autoexec.nt");
        return file.open(QIODevice::ReadOnly) && file.readAll() == RepairBytes &&
               !(file.permissions() & QFile::WriteOwner);
    }

private slots:
    void init()
    {
        home.reset(new QTemporaryDir);
        qputenv("HOME", QFile::encodeName(home->path()));
        qunsetenv("WINEPREFIX");
        qunsetenv("XDG_DATA_HOME"); // the places below the home folder, not the caller's
        qunsetenv("XDG_CONFIG_HOME");
        UseWindowsInstallation({});
        form.reset(new TForm1);
        form->show();
    }
    void cleanup()
    {
        form.reset();
        QDirIterator it(home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner);
        home.reset();
    }

    void choice_data()
    {
        QTest::addColumn<QStringList>(
            "prefixes");                         // below home, each with a repair copy (MakePrefix)
        QTest::addColumn<QString>("winePrefix"); // below home; empty: unset
        QTest::addColumn<int>("row");            // chooser answer; -1: Cancel
        QTest::addColumn<QStringList>("offered"); // the chooser's rows; empty: no chooser
        QTest::addColumn<QString>("restored");    // the prefix restored; empty: none
        QTest::addColumn<QString>("dialog");      // title of the message shown; empty: none

        const QString a = ".local/share/wineprefixes/a";
        const QString games = "Games/quorvale";
        const QStringList two = {
            "a (Wine prefix) | Differs from the repair copy (in system32) | %1/" + a,
            "quorvale (Games) | Differs from the repair copy (in system32) | %1/" + games};
        QTest::newRow("none found") << QStringList{} << "" << 0 << QStringList{} << ""
                                    << "Error";
        QTest::newRow("one, offered alone, Enter restores it")
            << QStringList{games} << "" << 0
            << QStringList{"quorvale (Games) | Differs from the repair copy (in system32) | %1/" +
                           games}
            << games << "Information";
        QTest::newRow("one, cancelled")
            << QStringList{games + ":missing"} << "" << -1
            << QStringList{"quorvale (Games) | Missing (in system32) | %1/" + games} << ""
            << "";
        QTest::newRow("two, the second chosen")
            << QStringList{games, a} << "" << 1 << two << games << "Information";
        QTest::newRow("two, cancelled") << QStringList{games, a} << "" << -1 << two << ""
                                        << "";
        // Missing or differing first, each group in the table's order (~/Games/* by name).
        QTest::newRow("missing and differing first")
            << QStringList{"Games/a:same", "Games/b:missing", "Games/c", "Games/d:missing"} << ""
            << 1
            << QStringList{"b (Games) | Missing (in system32) | %1/Games/b",
                           "c (Games) | Differs from the repair copy (in system32) | %1/Games/c",
                           "d (Games) | Missing (in system32) | %1/Games/d",
                           "a (Games) | Same as the repair copy (in system32) | %1/Games/a"}
            << "Games/c"
            << "Information";
        // Said before it is chosen: the restore then refuses it and changes nothing.
        QTest::newRow("read-only: cannot be replaced, said so")
            << QStringList{games + ":read-only"} << "" << 0
            << QStringList{"quorvale (Games) | Cannot be replaced (in system32) | %1/" + games}
            << ""
            << "Error";
        QTest::newRow("WINEPREFIX decides") << QStringList{games, a, "elsewhere"} << "elsewhere"
                                            << 0 << QStringList{} << "elsewhere"
                                            << "Information";
    }
    void choice()
    {
        QFETCH(QStringList, prefixes);
        QFETCH(QString, winePrefix);
        QFETCH(int, row);
        QFETCH(QStringList, offered);
        QFETCH(QString, restored);
        QFETCH(QString, dialog);
        for (const QString& prefix : prefixes)
            MakePrefix(at(prefix));
        if (!winePrefix.isEmpty())
            qputenv("WINEPREFIX", QFile::encodeName(at(winePrefix)));
        const QStringList before = Snapshot(home->path());

        ChooserDriver chooser(row);
        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);

        for (QString& line : offered)
            line = line.arg(home->path());
        QCOMPARE(chooser.offered, offered);
        if (chooser.seen) {
            QCOMPARE(chooser.notListed, InstallationChooser::NotListedText());
            QVERIFY(chooser.notListed.contains("WINEPREFIX=/path/to/installation"));
            QVERIFY(chooser.note.isEmpty());
            QVERIFY(chooser.prompt.startsWith(offered.size() == 1 ? "One " : "Several "));
        }
        QCOMPARE(watcher.seen.size(), dialog.isEmpty() ? 0 : 1);
        if (!dialog.isEmpty())
            QCOMPARE(watcher.seen.constFirst().title, dialog);
        for (const QString& prefix : prefixes) {
            const QString folder = prefix.section(':', 0, 0);
            QCOMPARE(restoredIn(folder), folder == restored);
        }
        if (restored.isEmpty()) {
            QCOMPARE(Snapshot(home->path()), before);
            QVERIFY(form->isVisible());
        }
    }

    // What the search passed over is named in two parts, each only when
    // there is something in it: places that did not answer, then launchers'
    // files passed over, each with why.
    void passedOverNote_data()
    {
        QTest::addColumn<QStringList>("silent");
        QTest::addColumn<bool>("notRead");
        QTest::addColumn<QString>("note");
        const QString silentPart = "These places did not answer within 2 seconds and were passed "
                                   "over:\n  ~/Games/stalled\n  /mnt/nas";
        const QString notReadPart = "These launchers' files could not be read and were passed "
                                    "over:\n  ~/.config/lutris/games/q-1.yml: could not be read in "
                                    "time\n  /mnt/nas/shortcuts.vdf: larger than 64 MiB\n  "
                                    "~/.config/heroic/config.json: not in its launcher's format";
        const QStringList silent = {"/home/ann/Games/stalled", "/mnt/nas"};
        QTest::newRow("nothing") << QStringList{} << false << QString();
        QTest::newRow("did not answer") << silent << false << silentPart;
        QTest::newRow("not read") << QStringList{} << true << notReadPart;
        QTest::newRow("both") << silent << true << silentPart + "\n\n" + notReadPart;
    }
    void passedOverNote()
    {
        QFETCH(QStringList, silent);
        QFETCH(bool, notRead);
        QFETCH(QString, note);
        std::vector<std::string> paths;
        for (const QString& path : silent)
            paths.push_back(path.toStdString());
        std::vector<UnreadFile> files;
        if (notRead)
            files = {
                {"/home/ann/.config/lutris/games/q-1.yml", UnreadFile::Why::NotInTime, {}},
                {"/mnt/nas/shortcuts.vdf", UnreadFile::Why::TooLarge, {}},
                {"/home/ann/.config/heroic/config.json", UnreadFile::Why::NotTheLaunchers, {}}};
        QCOMPARE(PassedOverNote(paths, files, "/home/ann"), note);
    }

    // The program's font is its main form's; the chooser, a window of its
    // own, keeps the one the user's desktop asks for.
    void chooserKeepsTheDesktopFont()
    {
        const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        QFont formFont = desktop;
        formFont.setPointSizeF(desktop.pointSizeF() + 5);
        QApplication::setFont(formFont);
        MakePrefix(at("Games/first"));
        MakePrefix(at("Games/second"));
        ChooserDriver chooser(-1);
        form->Button1Click(nullptr);
        QApplication::setFont(desktop);
        QVERIFY(chooser.seen);
        QCOMPARE(chooser.font, desktop);
    }

    // The name and state columns show every text in full, as wide as the style lays out the
    // widest cell or the header, and no wider: a few rows, a header wider than every state,
    // and many names of one width.
    void columnsShowTheirTextsInFull_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one short") << QStringList{"q"};
        QTest::newRow("widths apart")
            << QStringList{"q", "A much longer installation name", "mid length name"};
        QStringList sameWidth;
        for (int n = 100; n < 140; ++n)
            sameWidth << QStringLiteral("Game %1").arg(n);
        QTest::newRow("forty of one width") << sameWidth;
    }
    void columnsShowTheirTextsInFull()
    {
        QFETCH(QStringList, names);
        std::vector<WindowsInstallation> found;
        for (const QString& name : names)
            found.push_back({"/home/ann/Games/" + name.toStdString(),
                             name.toStdString(),
                             "Games",
                             found.size() % 2 ? StartupFile::Same : StartupFile::Missing,
                             "",
                             {},
                             {},
                             "/home/ann/Games/" + name.toStdString() +
                                 "/drive_c/windows/system32/autoexec.nt"});
        InstallationChooser chooser(found, {}, nullptr);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        auto* list = chooser.findChild<QTreeWidget*>();
        // What a column sized to its contents takes: the view's hint, every row laid out.
        const QAbstractItemView* view = list;
        for (const int column : {0, 1}) {
            const int needed =
                std::max(view->sizeHintForColumn(column), list->header()->sectionSizeHint(column));
            QVERIFY2(list->columnWidth(column) >= needed && list->columnWidth(column) <= needed + 1,
                     qPrintable(QStringLiteral("column %1: %2 wide, %3 needed")
                                    .arg(column)
                                    .arg(list->columnWidth(column))
                                    .arg(needed)));
        }
    }

    // An installation that cannot be read is shown last, with what could not
    // be read and why, and can be chosen neither first, nor with the keys,
    // nor by activating its row; with no other, nothing is chosen and OK is off.
    void cannotBeReadIsShownNotOffered_data()
    {
        QTest::addColumn<bool>("withAnother");
        QTest::newRow("beside one that can be restored") << true;
        QTest::newRow("alone") << false;
    }
    void cannotBeReadIsShownNotOffered()
    {
        QFETCH(bool, withAnother);
        std::vector<WindowsInstallation> found{
            {"/home/ann/.wine",
             "Default",
             "",
             StartupFile::CannotBeRead,
             "/home/ann/.wine/drive_c/windows/system32/autoexec.nt",
             std::error_code(EACCES, std::generic_category()),
             {},
             "/home/ann/.wine/drive_c/windows/system32/autoexec.nt"}};
        if (withAnother)
            found.push_back({"/home/ann/Games/q",
                             "q",
                             "Games",
                             StartupFile::Same,
                             "",
                             {},
                             {},
                             "/home/ann/Games/q/drive_c/windows/system32/autoexec.nt"});
        InstallationChooser chooser(found, {}, nullptr);
        auto* list = chooser.findChild<QTreeWidget*>();
        QVERIFY(list);
        QCOMPARE(list->topLevelItemCount(), int(found.size()));
        QTreeWidgetItem* unreadable = list->topLevelItem(list->topLevelItemCount() - 1);
        QCOMPARE(unreadable->text(1), QStringLiteral("Cannot be read (in system32)"));
        QCOMPARE(unreadable->text(2), QStringLiteral("/home/ann/.wine"));
        auto* why = chooser.findChild<QLabel*>(QStringLiteral("CannotBeRead"));
        QVERIFY(why);
        QVERIFY2(why->text().endsWith("\n/home/ann/.wine: "
                                      "/home/ann/.wine/drive_c/windows/system32/autoexec.nt: "
                                      "Permission denied"),
                 qPrintable(why->text()));
        QPushButton* ok = chooser.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        const QString offered = withAnother ? QStringLiteral("/home/ann/Games/q") : QString();
        const auto chosen = [&chooser] {
            return chooser.chosen() ? QString::fromStdString(chooser.chosen()->folder) : QString();
        };
        QCOMPARE(chosen(), offered);
        QCOMPARE(ok->isEnabled(), withAnother);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QTest::keyClick(list, Qt::Key_End);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(chosen(), offered);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(chooser.isVisible(), !withAnother); // taken only where one can be restored
        chooser.choose(list->topLevelItemCount() - 1);
        QCOMPARE(chooser.chosenIndex(), -1);
    }

    void noneFoundSaysWhereAndHow()
    {
        MakePrefix(at(".wine"));
        QFile::remove(at(".wine/drive_c/windows/repair/autoexec.nt"));
        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);
        QCOMPARE(watcher.seen.size(), 1);
        const QString text = watcher.seen.constFirst().text;
        for (const QString& part :
             {"(~ is " + home->path() + "):\n  ~/.wine\n  the prefix: ",
              QString("~/.config/lutris/games/*.yml"), QString("\n  ~/.PlayOnLinux/wineprefix/*\n"),
              QString("\n  ~/.local/share/wineprefixes/*\n  ~/Games/*\n"),
              QString("WINEPREFIX=/path/to/installation quorvale-dos-repair"),
              QString("Nothing was changed.")})
            QVERIFY2(text.contains(part), qPrintable(part + " in:\n" + text));
        QCOMPARE(WindowsInstallationFolder(), std::string());
    }

    // A place that never answers is passed over after the bound and named;
    // the search goes on past it and the window answers all the while.
    void stalledPlaceIsPassedOverAndNamed()
    {
        StalledFolder stalled(home->path());
        if (!stalled.Mounted())
            QSKIP("no FUSE here: the stalling file system could not be mounted");
        MakePrefix(at("Games/a"));
        MakePrefix(at("Games/z"));
        QVERIFY(QFile::link(stalled.Path(), at("Games/m-stalled")));
        const QStringList before = Snapshot(home->path() + "/Games/a");

        // The window's loop runs while the search waits on the place: a
        // look of its own, made then, sees the search's process waiting.
        bool answeredWhileWaiting = false;
        QTimer answering;
        connect(&answering, &QTimer::timeout, [&answeredWhileWaiting] {
            if (!QApplication::activeModalWidget() && ChildWaitingOnADrive() != 0)
                answeredWhileWaiting = true;
        });
        answering.start(20);
        ChooserDriver chooser(-1);
        QElapsedTimer clock;
        clock.start();
        form->Button1Click(nullptr);

        QCOMPARE(
            chooser.offered,
            QStringList(
                {"a (Games) | Differs from the repair copy (in system32) | " + at("Games/a"),
                 "z (Games) | Differs from the repair copy (in system32) | " + at("Games/z")}));
        QVERIFY2(chooser.note.contains("did not answer within 2 seconds") &&
                     chooser.note.contains("~/Games/m-stalled"),
                 qPrintable(chooser.note));
        // The note is a line of its own, read once: not in the prompt too.
        QVERIFY2(!chooser.prompt.contains("did not answer"), qPrintable(chooser.prompt));
        QVERIFY(clock.elapsed() >= 2000);
        QVERIFY(answeredWhileWaiting);
        QCOMPARE(Snapshot(home->path() + "/Games/a"), before);

        // With nothing else found, the error names it among the places.
        QVERIFY(QDir(at("Games/a")).removeRecursively() && QDir(at("Games/z")).removeRecursively());
        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);
        QCOMPARE(watcher.seen.size(), 1);
        const QString text = watcher.seen.constFirst().text;
        QVERIFY2(text.contains("No Windows installation with a repair copy was found") &&
                     text.contains("did not answer within 2 seconds and were passed over:\n  "
                                   "~/Games/m-stalled\n"),
                 qPrintable(text));
    }

    // A search whose process is killed mid-way is told as such: what it
    // found until then is offered (or, with nothing, an error says how it
    // ended), and the place it was looking at is neither blamed nor passed
    // over.
    void searchKilledIsToldAsSuch_data()
    {
        QTest::addColumn<int>("found"); // installations before the place it is killed on
        QTest::newRow("some found until then") << kOneBatch;
        QTest::newRow("none found until then") << 0;
    }
    void searchKilledIsToldAsSuch()
    {
        QFETCH(int, found);
        // The search's process is killed (as the out-of-memory killer would)
        // the moment it looks into the folder.
        StalledFolder stalled(home->path(), StalledFolder::Requester::IsKilled);
        if (!stalled.Mounted())
            QSKIP("no FUSE here: the stalling file system could not be mounted");
        for (int i = 0; i < found; ++i)
            MakePrefix(at(QStringLiteral("Games/p%1").arg(i, 3, 10, QChar('0'))));
        QVERIFY(QDir().mkpath(at("Games")));
        // Taken without the link: a look through it would hold this process.
        const QStringList before = Snapshot(home->path() + "/Games");
        QVERIFY(QFile::link(stalled.Path(), at("Games/zz-killed-here")));

        ChooserDriver chooser(-1);
        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);

        QVERIFY(stalled.KilledTheRequester());
        const QString how = "The search ended unexpectedly: killed by signal 9 (Killed).";
        if (found > 0) {
            QVERIFY(chooser.seen);
            QCOMPARE(chooser.offered.size(), found);
            QCOMPARE(chooser.note, how + " Only the installations it found until then are listed.");
            QCOMPARE(watcher.seen.size(), 0);
        } else {
            QVERIFY(!chooser.seen);
            QCOMPARE(watcher.seen.size(), 1);
            QCOMPARE(watcher.seen.constFirst().text,
                     "System Files could not be restored.\n\n" + how +
                         " It had found no Windows installation with a repair copy until "
                         "then.\n\nNothing was changed.");
        }
        QVERIFY(QFile::remove(at("Games/zz-killed-here")));
        QCOMPARE(Snapshot(home->path() + "/Games"), before);
        QCOMPARE(WindowsInstallationFolder(), std::string());
    }

    // --list: what was found until then on standard output, how the search
    // ended on standard error, and the error status.
    void listingOfAKilledSearch()
    {
        StalledFolder stalled(home->path(), StalledFolder::Requester::IsKilled);
        if (!stalled.Mounted())
            QSKIP("no FUSE here: the stalling file system could not be mounted");
        for (int i = 0; i < kOneBatch; ++i)
            MakePrefix(at(QStringLiteral("Games/p%1").arg(i, 3, 10, QChar('0'))));
        QVERIFY(QFile::link(stalled.Path(), at("Games/zz-killed-here")));

        QTemporaryFile errors;
        QVERIFY(errors.open());
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(errors.handle(), STDERR_FILENO);
        std::string listing;
        const int status = ListInstallations(SearchRoots::ForHome(home->path().toStdString()),
                                             ListingFormat::Plain, listing);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);

        QVERIFY(stalled.KilledTheRequester());
        QCOMPARE(status, 2);
        QCOMPARE(QByteArray::fromStdString(listing).count('\n'), kOneBatch);
        QVERIFY(errors.seek(0));
        const QByteArray said = errors.readAll();
        QVERIFY2(said.contains("the search ended unexpectedly: killed by signal 9 (Killed); only "
                               "the installations found until then are listed\n"),
                 said.constData());
        QVERIFY2(!said.contains("zz-killed-here"), said.constData());
    }

    // Esc in the window while the search waits on a place cancels it at once:
    // its process is killed there and then, and no chooser follows.
    void escapeCancelsTheSearch()
    {
        StalledFolder stalled(home->path());
        if (!stalled.Mounted())
            QSKIP("no FUSE here: the stalling file system could not be mounted");
        MakePrefix(at(".wine"));
        QVERIFY(QDir().mkpath(at("Games")));
        // Places that never answer, one after another: should the search
        // pass over one before Esc comes, it waits on the next.
        for (const char* link : {"Games/stalled-1", "Games/stalled-2", "Games/stalled-3"})
            QVERIFY(QFile::link(stalled.Path(), at(link)));
        const QStringList before = Snapshot(home->path() + "/.wine");

        // Esc once the search's process waits on the place.
        pid_t waiting = 0;
        QTimer look;
        connect(&look, &QTimer::timeout, form.data(), [&] {
            if (waiting != 0 || (waiting = ChildWaitingOnADrive()) == 0)
                return;
            QTest::keyClick(form.data(), Qt::Key_Escape);
        });
        look.start(10);
        ChooserDriver chooser(-1);
        ModalDialogWatcher watcher;
        form->Button1Click(nullptr);
        look.stop();
        QVERIFY(waiting != 0);
        QVERIFY(KillPending(waiting));
        QVERIFY(!chooser.seen);
        QCOMPARE(watcher.seen.size(), 0);
        QCOMPARE(Snapshot(home->path() + "/.wine"), before);
        QCOMPARE(WindowsInstallationFolder(), std::string());
        QVERIFY(form->isVisible());
    }
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    UseBuiltHelpers();
    TestInstallationChoice test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_installation_choice.moc"
