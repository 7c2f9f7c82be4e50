// How the command line is judged before any window exists: our two options,
// Qt's own options in their spellings, and everything else refused.
#include "app/CommandLine.h"

#include <QTest>

Q_DECLARE_METATYPE(CommandLineVerdict::Action)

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
        QTest::newRow("none") << QStringList{} << V::Run << "";
        QTest::newRow("--help") << QStringList{"--help"} << V::ShowHelp << "";
        QTest::newRow("-h after Qt options")
            << QStringList{"-platform", "offscreen", "-reverse", "-h"} << V::ShowHelp << "";
        QTest::newRow("--version") << QStringList{"--version"} << V::ShowVersion << "";
        QTest::newRow("Qt options, value apart, attached, two dashes")
            << QStringList{"-style",        "Fusion", "-stylesheet=a.qss", "--platform", "xcb",
                           "-qwindowtitle", "--help"}
            << V::Run << "";
        QTest::newRow("a Qt option's value is not judged")
            << QStringList{"-qwindowtitle", "--version"} << V::Run << "";
        QTest::newRow("unknown option")
            << QStringList{"--restore"} << V::Refuse << "unrecognized option '--restore'";
        QTest::newRow("the first that decides wins")
            << QStringList{"--bogus", "--help"} << V::Refuse << "'--bogus'";
        QTest::newRow("a flag given a value")
            << QStringList{"-reverse=yes"} << V::Refuse << "'-reverse=yes'";
        QTest::newRow("a Qt option without its value")
            << QStringList{"-platform"} << V::Refuse << "'-platform' needs a value";
        QTest::newRow("an argument")
            << QStringList{"C:\\windows"} << V::Refuse << "unexpected argument 'C:\\windows'";
        QTest::newRow("arguments after --")
            << QStringList{"--", "x"} << V::Refuse << "unexpected argument '--'";
        QTest::newRow("a lone dash") << QStringList{"-"} << V::Refuse << "'-'";
    }
    void judge()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLineVerdict::Action, action);
        QFETCH(QString, problem);
        std::vector<std::string> list;
        for (const QString& argument : arguments)
            list.push_back(argument.toStdString());
        const CommandLineVerdict verdict = JudgeCommandLine(list);
        QCOMPARE(verdict.action, action);
        QVERIFY2(QString::fromStdString(verdict.problem).contains(problem),
                 verdict.problem.c_str());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
