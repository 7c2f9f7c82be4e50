#include "app/CommandLine.h"

#include "app/installations/Places.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#ifndef QDR_VERSION
#define QDR_VERSION "unknown"
#endif

namespace
{

constexpr const char* kProgram = "quorvale-dos-repair";

// Qt's options that take a value ("-style Fusion" or "-style=Fusion"), and
// those that do not. Qt accepts them with one dash or two.
constexpr std::string_view kQtOptionsWithValue[] = {
    "style",         "stylesheet",   "platform",      "platformpluginpath",
    "platformtheme", "plugin",       "qmljsdebugger", "qwindowgeometry",
    "qwindowicon",   "qwindowtitle", "session",       "display",
    "geometry",      "dialogs",      "fontengine"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

template <std::size_t N> bool contains(const std::string_view (&list)[N], std::string_view name)
{
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

const char* const kHelp =
    "Usage: quorvale-dos-repair [QT-OPTION]...\n"
    "Restore the 16-bit DOS subsystem start-up file (autoexec.nt) that Quorvale needs,\n"
    "from the repair copy a Wine-style Windows installation keeps. The program opens a\n"
    "window; its \"Restore Files\" button does the job. It takes no arguments of its own.\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this help and exit\n"
    "  -v, --version    show the version and exit\n"
    "Qt's own options (-platform, -style, -display, -reverse, ...) work as in every Qt\n"
    "program.\n"
    "\n";

// After the part on how the installation is chosen.
const char* const kHelpEnd = "\n"
                             "Each restore and each failure leaves one line on standard error.\n"
                             "\n"
                             "Exit status:\n"
                             "  0  the window was closed (after a restore, or with Quit)\n"
                             "  1  the window could not be opened (no display could be reached)\n"
                             "  2  the command line was wrong\n";

// Until the application object has its platform, Qt's platform messages are
// held back: when no display can be reached, one plain line replaces them
// and Qt's abort.
QtMessageHandler previousHandler = nullptr;
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage>* heldMessages = nullptr;

void WriteNoDisplay()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool none = (!display || !*display) && (!wayland || !*wayland);
    if (none)
        std::fprintf(stderr,
                     "%s: cannot open the window: no display is set (DISPLAY and "
                     "WAYLAND_DISPLAY are empty); start it in a desktop session\n",
                     kProgram);
    else
        std::fprintf(stderr, "%s: cannot open the window: the display %s could not be reached\n",
                     kProgram, display && *display ? display : wayland);
}

void GuardPlatformStart(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg && text.contains(QLatin1String("no Qt platform plugin could be"))) {
        WriteNoDisplay();
        std::fflush(stderr);
        std::_Exit(1);
    }
    const std::string_view category = context.category ? context.category : "";
    if (heldMessages && category.starts_with("qt.qpa")) {
        heldMessages->push_back({type, QByteArray(context.category), text});
        return;
    }
    previousHandler(type, context, text);
}

// Runs once the application object has its platform: the display is there.
void ReleasePlatformGuard()
{
    qInstallMessageHandler(previousHandler);
    if (!heldMessages)
        return;
    for (const HeldMessage& message : *heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        previousHandler(message.type, context, message.text);
    }
    delete heldMessages;
    heldMessages = nullptr;
}

} // namespace

CommandLineVerdict JudgeCommandLine(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help")
            return {CommandLineVerdict::ShowHelp, {}};
        if (argument == "-v" || argument == "--version")
            return {CommandLineVerdict::ShowVersion, {}};
        if (argument.size() < 2 || argument[0] != '-' || argument == "--")
            return {CommandLineVerdict::Refuse,
                    "unexpected argument '" + argument + "' (the program takes none)"};
        std::string_view name(argument);
        name.remove_prefix(name.starts_with("--") ? 2 : 1);
        const std::size_t equals = name.find('=');
        const bool valueAttached = equals != std::string_view::npos;
        name = name.substr(0, equals);
        if (contains(kQtOptionsWithValue, name)) {
            if (!valueAttached && ++i == arguments.size())
                return {CommandLineVerdict::Refuse, "option '" + argument + "' needs a value"};
        } else if (!contains(kQtFlags, name) || valueAttached) {
            return {CommandLineVerdict::Refuse, "unrecognized option '" + argument + "'"};
        }
    }
    return {};
}

std::optional<int> HandleCommandLine(int argc, char** argv)
{
    const CommandLineVerdict verdict =
        JudgeCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    switch (verdict.action) {
    case CommandLineVerdict::ShowHelp:
        std::fputs(kHelp, stdout);
        std::fputs(InstallationHelp().c_str(), stdout);
        std::fputs(kHelpEnd, stdout);
        return 0;
    case CommandLineVerdict::ShowVersion:
        std::printf("%s %s\n", kProgram, QDR_VERSION);
        return 0;
    case CommandLineVerdict::Refuse:
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                     verdict.problem.c_str(), kProgram);
        return 2;
    case CommandLineVerdict::Run:
        break;
    }
    heldMessages = new std::vector<HeldMessage>;
    previousHandler = qInstallMessageHandler(GuardPlatformStart);
    qAddPreRoutine(ReleasePlatformGuard);
    return std::nullopt;
}
