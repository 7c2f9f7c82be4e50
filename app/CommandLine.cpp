/*
 * Decides from the arguments whether the program answers on the terminal and ends, or goes on to
 * open its window. JudgeCommandLine turns the arguments into a verdict without side effects, and
 * HandleCommandLine acts on it: it prints, runs a listing, restore or undo under an application
 * object without a display, or refuses. For the window it installs a message handler that holds
 * back Qt's platform messages. That handler has to be in place before the application object is
 * made; it then either replays the messages once the platform is up or turns them into one line
 * and exits.
 */
#include "app/CommandLine.h"

#include "app/restore/CommandLineRestore.h"
#include "restore-protocol/RestoreProtocol.h"
#include "search-protocol/Places.h"
#include "search-protocol/WindowsInstallation.h"
#include "text/Concat.h"
#include "text/RecordLine.h"
#include "text/VisibleText.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#ifndef QDR_VERSION
#define QDR_VERSION "unknown"
#endif

namespace
{

constexpr const char* kProgram = "quorvale-dos-repair";

// Qt 6's own options: those the application objects document (QGuiApplication, then
// QApplication), then those Qt's X11 platform plugin reads, whether the documentation of the
// application object names them (-display, -geometry) or not.
constexpr QtOption kQtOptions[] = {
    {"platform", QtOption::Separate, false},
    {"platformpluginpath", QtOption::Separate, false},
    {"platformtheme", QtOption::Separate, false},
    {"plugin", QtOption::Separate, false},
    {"qmljsdebugger", QtOption::SeparateOrAttached, false},
    {"qwindowgeometry", QtOption::Separate, false},
    {"qwindowicon", QtOption::Separate, false},
    {"qwindowtitle", QtOption::Separate, false},
    {"reverse", QtOption::NoValue, false},
    {"session", QtOption::Separate, false},
    {"style", QtOption::SeparateOrAttached, false},
    {"stylesheet", QtOption::SeparateOrAttached, false},
    {"widgetcount", QtOption::NoValue, false},
    {"display", QtOption::Separate, true},
    {"geometry", QtOption::Separate, true},
    {"title", QtOption::Separate, true},
    {"icon", QtOption::Separate, true},
    {"name", QtOption::Separate, true},
    {"visual", QtOption::Separate, true},
    {"nograb", QtOption::NoValue, true},
    {"dograb", QtOption::NoValue, true},
};

// Expects the name without dashes or attached value and matches it exactly, so an abbreviated
// option is not found. Returns a pointer into the static table, or null.
const QtOption* FindQtOption(std::string_view name)
{
    const auto found = std::find_if(std::begin(kQtOptions), std::end(kQtOptions),
                                    [name](const QtOption& option) { return option.name == name; });
    return found == std::end(kQtOptions) ? nullptr : found;
}

// Bytes from outside (an argument, a platform's name) as one piece of a line on a terminal:
// quoted, by the one visible-text rule, so that no escape sequence reaches the terminal, and
// cut, so that a huge one does not flood it.
std::string Quoted(std::string_view bytes)
{
    // Counted in raw bytes before escaping, so the text shown can be longer than this.
    constexpr std::size_t kShown = 64;
    if (bytes.size() <= kShown)
        return Concat("'", VisiblePath(bytes), "'");
    // bytes[cut] is the first byte dropped, and it exists because the size is above 64. If it is a
    // UTF-8 continuation byte, the cut would split a character: for a two-byte one at 63 and 64,
    // the cut moves back to 63 and the whole character goes. The check against 0 ends the loop on
    // a long run of stray continuation bytes.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 sequence
    return Concat("'", VisiblePath(bytes.substr(0, cut)), "...' (", std::to_string(bytes.size()),
                  " bytes)");
}

// The help is kept in pieces because places and limits are filled in at run time. This one ends
// with a colon, and HelpText puts the list of searched places right after it.
const char* const kHelp =
    "Usage: quorvale-dos-repair [QT-OPTION]...\n"
    "  or:  quorvale-dos-repair --list [--json] [--]\n"
    "  or:  quorvale-dos-repair --restore|--undo [--json] [--]\n"
    "Restore the 16-bit DOS subsystem start-up file (autoexec.nt) that Quorvale\n"
    "needs, from the repair copy a Wine-style Windows installation keeps. The\n"
    "program opens a window; its \"Restore Files\" button does the job.\n"
    "\n"
    "Options:\n"
    "  -h, --help         show this help and exit\n"
    "  -v, -V, --version  show the version and exit\n"
    "      --list         list every Windows installation the search sees, one a\n"
    "                     line, and exit, with no window and nothing changed:\n"
    "                     launcher (- for ~/.wine), name, folder and the state of\n"
    "                     its start-up file against the repair copy (missing,\n"
    "                     differs, same; cannot be replaced: read-only or a\n"
    "                     folder, so a restore would refuse it; no repair copy,\n"
    "                     or cannot be read: not offered for a restore),\n"
    "                     tab-separated, bytes that are not text escaped (\\n,\n"
    "                     \\u202e, \\xff) and \\ as \\\\. The name of a prefix\n"
    "                     several games share names them all (\"and 2 more\"\n"
    "                     where they do not fit). What cannot be read and why,\n"
    "                     places that did not answer, launchers' files passed\n"
    "                     over and why, an empty listing, and the installation\n"
    "                     WINEPREFIX names are told on standard error\n"
    "      --restore      restore the installation WINEPREFIX names, with no window\n"
    "                     and no display, as \"Restore Files\" does; one line says\n"
    "                     what happened (on standard output when restored or\n"
    "                     unchanged, else on standard error). A start-up file\n"
    "                     that is the repair copy's already and read-only is\n"
    "                     left unchanged. SIGINT, SIGTERM and SIGHUP stop it as\n"
    "                     Cancel does, and it then ends by that signal\n"
    "      --undo         put back the start-up file the last restore of that\n"
    "                     installation replaced (or remove the one it made where\n"
    "                     there was none); refused, with nothing changed, when\n"
    "                     the start-up file changed since that restore\n"
    "      --json         with --list: one JSON object a line, with the keys\n"
    "                     folder, launcher, name, names (every name, an array),\n"
    "                     startupFile (its values with - for a space:\n"
    "                     no-repair-copy) and startupFilePath (the start-up\n"
    "                     file's own path, in system32 or syswow64); a path or\n"
    "                     name that is not UTF-8 is given escaped, its exact\n"
    "                     bytes in base64 beside it (folderBase64, nameBase64,\n"
    "                     namesBase64, startupFilePathBase64). With\n"
    "                     --restore or --undo: one JSON object, with the keys\n"
    "                     before, installation, keptForUndo, outcome (restored,\n"
    "                     unchanged, undone, refused, failed), reason and\n"
    "                     startupFilePath\n"
    "      --             end of the options (no argument may follow)\n"
    "--help and --version answer at once, whatever follows them; --list,\n"
    "--restore and --undo take no other argument than --json. Qt's own options\n"
    "(-platform, -style, -display, -reverse, ...) work as in every Qt program.\n"
    "\n"
    "Which installation:\n"
    "  WINEPREFIX       the folder of the Windows installation; when set, it\n"
    "                   decides.\n"
    "When WINEPREFIX is not set, the installations that hold a repair copy\n"
    "(C:\\windows\\repair\\autoexec.nt) are looked for in these places, in this order\n"
    "(~/.local/share and ~/.config stand for $XDG_DATA_HOME and $XDG_CONFIG_HOME\n"
    "when these are set, $HOME/.local/share and $HOME/.config for themselves, as\n"
    "the launchers that use them do; $WINE_PREFIXES, winetricks' variable, is\n"
    "searched when set):\n";

// After the places searched and those not searched; the silence bound between the two.
const char* const kHelpChoice =
    "Those found are offered in a dialog, even one alone, each with the state of its\n"
    "start-up file, those missing or differing first: nothing changes before one is\n"
    "chosen. One that cannot be read is shown with the reason, and not offered. A\n"
    "place that does not answer within ";
// Starts with a space because the number of seconds is put directly before it; the pieces below
// join up with their numbers in the same way.
const char* const kHelpEnd =
    " seconds (a stalled network or\n"
    "FUSE mount) is passed over and named, as is a launcher's file that could not be\n"
    "read (too slow to parse, too large, unreadable), with why. An installation\n"
    "whose system directory belongs to another user is refused; the error gives the\n"
    "command that hands it back, or the user to run the tool as. In a 64-bit\n"
    "installation the file is restored where 32-bit programs read it (syswow64).\n"
    "\n"
    "Each restore and each failure leaves one line on standard error.\n"
    "\n"
    "Before a restore (in the window or with --restore) replaces the start-up\n"
    "file, the file it replaces is kept, with its attributes, in\n"
    "$XDG_STATE_HOME/quorvale-dos-repair/ (~/.local/state when XDG_STATE_HOME is not\n"
    "set), one folder for each installation: the last ";
// The number kept, then the size limit, between the two.
const char* const kHelpKeptSize = " restores of each, none\n"
                                  "larger than ";
const char* const kHelpExit =
    " MiB (a larger one is not kept, which is said, and the restore\n"
    "goes on). Nothing is written in the installation but the start-up file.\n"
    "\n"
    "Exit status:\n"
    "  0  the window was closed (after a restore, or with Quit); with --list: an\n"
    "     installation with a repair copy was found; with --restore: restored, or\n"
    "     unchanged; with --undo: undone\n"
    "  1  the window could not be opened (no display could be reached); with\n"
    "     --list: none with a repair copy was found; with --restore or --undo:\n"
    "     refused or failed (the line says why)\n"
    "  2  the command line was wrong (for --restore and --undo: WINEPREFIX is not\n"
    "     set); with --list: the search could not be made (as when the program\n"
    "     cannot tell where it is installed) or ended unexpectedly (what it found\n"
    "     until then is listed), or the listing could not be written\n"
    "  3  with --list: none can be restored, and some could not be read\n";

// Until the application object has its platform, Qt's platform messages are
// held back: when no display can be reached, one plain line replaces them
// and Qt's abort.
QtMessageHandler previousHandler = nullptr;
// Owns copies of what Qt passes to a message handler, since the context's category pointer is not
// to be relied on after the handler returns.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
// Not null from HandleCommandLine's decision to open the window until ReleasePlatformGuard has
// replayed the messages; the handler holds messages back only in that time.
std::vector<HeldMessage>* heldMessages = nullptr;

// Why the window cannot be opened, on one line in place of Qt's messages and abort.
void WriteNoWindow(const QString& complaint)
{
    // heldMessages must not be null here. That holds because it is allocated before the handler
    // that leads here is installed, and freed only after that handler is taken out.
    std::vector<QtPlatformMessage> messages;
    for (const HeldMessage& message : *heldMessages)
        messages.push_back({message.category.toStdString(), message.text.toStdString()});
    // getenv gives null for an unset variable, which must not become a string; unset and empty are
    // treated alike from here on.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string reason = NoWindowReason(messages, complaint.toStdString(),
                                              display ? display : "", wayland ? wayland : "");
    std::fprintf(stderr, "%s: cannot open the window: %s\n", kProgram, reason.c_str());
}

// Writes text on standard output, as GNU tools do: output that could not be written (a full
// disk, a closed standard output) ends in an error, not a silent success. Returns 0, or 1 once
// that error is told.
int WriteStandardOutput(const std::string& text, bool outputClosed)
{
    if (outputClosed) {
        std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(EBADF));
        return 1;
    }
    // Cleared first so that a value left by an earlier call is not reported as the reason for this
    // write.
    errno = 0;
    // A short write keeps its errno now, because the flush below may overwrite it.
    int error = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : errno;
    errno = 0;
    // Small output usually sits in the buffer until this flush, so a full disk often shows up only
    // here. ferror also catches a write that failed earlier although the flush itself succeeds.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    // The first failure is the one told; the flush's errno is used only when the write gave none.
    if (error == 0)
        error = errno;
    // With no errno from either step the line ends after "write error", instead of adding a text
    // for error 0.
    std::fprintf(stderr, "%s: write error%s%s\n", kProgram, error ? ": " : "",
                 error ? std::strerror(error) : "");
    return 1;
}

// The name Qt quotes in a message that starts with prefix ("... plugin \"NAME\" in ..."), if
// the message is that one.
std::optional<std::string_view> QuotedIn(std::string_view text, std::string_view prefix)
{
    // The prefix has to include the opening quote, so that what follows it is the name itself.
    if (!text.starts_with(prefix))
        return std::nullopt;
    text.remove_prefix(prefix.size());
    // For a rest of xcb" in "" this gives xcb. Without a closing quote find gives npos and the
    // whole rest is returned. The result is a view into the caller's text and must not outlive it.
    return text.substr(0, text.find('"'));
}

// The plugins Qt lists at the end of its complaint, sorted: "eglfs, linuxfb, ...".
std::string AvailablePlatforms(std::string_view complaint)
{
    constexpr std::string_view kList = "Available platform plugins are: ";
    // An empty result means that the complaint holds no such list; NoWindowReason then leaves out
    // the "available" part.
    const std::size_t at = complaint.find(kList);
    if (at == std::string_view::npos)
        return {};
    std::string_view list = complaint.substr(at + kList.size());
    // The list ends at the first full stop or line break, or at the end of the text when there is
    // neither.
    list = list.substr(0, list.find_first_of(".\n"));
    std::vector<std::string_view> names;
    // Each round takes one name and skips it with its separator. For "eglfs, xcb" comma is 5, so 7
    // characters go and "xcb" is left; there comma is 3, and min(5, 3) removes just the rest, as
    // remove_prefix must not go past the end.
    for (std::size_t comma; !list.empty(); list.remove_prefix(std::min(comma + 2, list.size()))) {
        comma = std::min(list.find(", "), list.size());
        names.push_back(list.substr(0, comma));
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (std::string_view name : names)
        joined += Concat(joined.empty() ? "" : ", ", VisiblePath(name));
    return joined;
}

void GuardPlatformStart(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Matched on Qt's English wording, which is what tells this fatal message from others; if the
    // wording changed, the message would go on to the code below and Qt would abort as usual.
    if (type == QtFatalMsg && text.contains(QLatin1String("no Qt platform plugin could be"))) {
        FinishRecordLines(); // what came before goes first, and nothing waits after _Exit
        WriteNoWindow(text);
        std::fflush(stderr);
        // Qt aborts once a handler returns from a fatal message, so this must not return. _Exit
        // runs no exit handlers or static destructors and is not relied on to flush streams, hence
        // the flush before it. Status 1 is the one the help gives for a window that could not be
        // opened.
        std::_Exit(1);
    }
    // A context may carry no category, and a string_view must not be built from null.
    const std::string_view category = context.category ? context.category : "";
    // The prefix also takes in subcategories such as qt.qpa.plugin. Other messages pass straight
    // through, so they can appear before held ones that were issued earlier.
    if (heldMessages && category.starts_with("qt.qpa")) {
        heldMessages->push_back({type, QByteArray(context.category), text});
        return;
    }
    previousHandler(type, context, text);
}

// Runs once the application object has its platform: the display is there.
void ReleasePlatformGuard()
{
    // Put back before the replay, so that a message issued from now on goes straight to the
    // previous handler.
    qInstallMessageHandler(previousHandler);
    if (!heldMessages)
        return;
    for (const HeldMessage& message : *heldMessages) {
        // File, line and function were not kept, so the replayed context has none; type, category
        // and text are the original ones, in the order in which they came.
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        previousHandler(message.type, context, message.text);
    }
    delete heldMessages;
    // Set to null so that a further call finds nothing to replay or to free a second time.
    heldMessages = nullptr;
}

// An item of the help's lists, indented, wrapped within the 80 columns of a
// terminal: at spaces, and a path too long for a line of its own after a
// slash. Continued lines are indented further.
std::string HelpItem(std::string_view item)
{
    constexpr std::size_t kWidth = 79;
    constexpr std::string_view kContinued = "    ";
    std::string text;
    std::string line = "  ";
    // Appends a piece to the current line, or first moves that line to text when the piece does
    // not fit. newWord asks for a space before the piece; parts of a split path come without one,
    // so that they join up again.
    const auto add = [&](std::string_view piece, bool newWord) {
        // A line with nothing but its indent counts as empty. It is not wrapped, since that would
        // put out a blank line before a piece too long for any line, and it gets no extra space.
        const bool empty = line.find_first_not_of(' ') == std::string::npos;
        // The space counts too: on a line of 70, a new word of 8 makes 79 and stays, one of 9
        // makes 80 and moves to the next line.
        if (!empty && line.size() + (newWord ? 1 : 0) + piece.size() > kWidth) {
            text += line + '\n';
            line = kContinued;
        } else if (newWord && !empty) {
            line += ' ';
        }
        line += piece;
    };
    for (std::size_t space; !item.empty(); item.remove_prefix(std::min(space + 1, item.size()))) {
        space = std::min(item.find(' '), item.size());
        std::string_view word = item.substr(0, space);
        // A word of up to 75 characters fits on a continued line behind its indent of 4, so it is
        // kept whole; only longer ones are split at slashes.
        if (kContinued.size() + word.size() <= kWidth) {
            add(word, true);
            continue;
        }
        for (bool first = true; !word.empty(); first = false) {
            // Cuts just after the next slash, looking from index 1 so that a leading slash does
            // not stand alone: "/a/b" gives "/a/" and then "b". With no slash left, find gives
            // npos, the minimum becomes size - 1, and the whole rest is taken. Each cut is at
            // least 1, so the loop ends.
            const std::size_t cut = std::min(word.find('/', 1), word.size() - 1) + 1;
            add(word.substr(0, cut), first);
            word.remove_prefix(cut);
        }
    }
    // The last line is still in the buffer when the loop ends and is added here.
    return text + line + '\n';
}

CommandLineVerdict UnexpectedArgument(std::string_view argument)
{
    return {CommandLineVerdict::Refuse,
            "unexpected argument " + Quoted(argument) + " (the program takes options only)"};
}

} // namespace

// The span refers to a static table, so it stays valid as long as the program runs.
std::span<const QtOption> QtOptions()
{
    return kQtOptions;
}

// Reads the arguments once, from left to right, and the first one that settles the matter wins:
// "--help --bogus" shows the help, "--bogus --help" is refused. Rules on combinations wait until
// after the loop, because the options may come in any order. The arguments must come without the
// program's name.
CommandLineVerdict JudgeCommandLine(const std::vector<std::string>& arguments)
{
    std::string command; // --list, --restore or --undo
    bool json = false;
    std::string qtOption; // the first of Qt's options given
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help")
            return {CommandLineVerdict::ShowHelp, {}};
        if (argument == "-v" || argument == "-V" || argument == "--version")
            return {CommandLineVerdict::ShowVersion, {}};
        if (argument == "--json") {
            json = true;
            continue;
        }
        if (argument == "--list" || argument == "--restore" || argument == "--undo") {
            // The same command given twice is accepted; two different ones are refused, as one run
            // carries out a single command.
            if (!command.empty() && command != argument)
                return {CommandLineVerdict::Refuse,
                        "options '" + command + "' and '" + argument + "' exclude each other"};
            command = argument;
            continue;
        }
        // "--" ends the options, as with GNU tools; what follows would be an argument.
        if (argument == "--" && i + 1 == arguments.size())
            break;
        if (argument == "--")
            return UnexpectedArgument(arguments[i + 1]);
        // A lone "-" and an empty argument are caught here as well, which guarantees at least one
        // character after the dash below.
        if (argument.size() < 2 || argument[0] != '-')
            return UnexpectedArgument(argument);
        std::string_view name(argument);
        // One or two dashes are accepted alike, so "-style" and "--style" name the same table
        // entry.
        name.remove_prefix(name.starts_with("--") ? 2 : 1);
        // For "-style=fusion" the name looked up is "style". Without an equals sign find gives
        // npos, and substr then takes the whole name.
        const std::size_t equals = name.find('=');
        const bool valueAttached = equals != std::string_view::npos;
        const QtOption* option = FindQtOption(name.substr(0, equals));
        // Only options marked SeparateOrAttached may carry "=value"; "-platform=xcb" is refused as
        // unrecognized although "-platform xcb" is accepted.
        if (!option || (valueAttached && option->value != QtOption::SeparateOrAttached))
            return {CommandLineVerdict::Refuse, "unrecognized option " + Quoted(argument)};
        // The increment happens only for an option whose value is the next argument, and it skips
        // that value unread: in "-style --help" the second word is the style's value and shows no
        // help. When the option comes last, i reaches the size and the option is refused.
        if (option->value != QtOption::NoValue && !valueAttached && ++i == arguments.size())
            return {CommandLineVerdict::Refuse, "option " + Quoted(argument) + " needs a value"};
        // One is enough to name in the refusal below, so later ones are not kept.
        if (qtOption.empty())
            qtOption = argument;
    }
    // Checked after the loop, because --json may come before the command it belongs to.
    if (json && command.empty())
        return {CommandLineVerdict::Refuse,
                "option '--json' is for --list, --restore and --undo only"};
    if (command.empty())
        return {};
    // Qt's options are for the window, which none of these opens.
    if (!qtOption.empty())
        return {CommandLineVerdict::Refuse, "option '" + command +
                                                "' takes no other argument than --json, not " +
                                                Quoted(qtOption)};
    // At this point command is one of the three strings stored in the loop, so what is neither
    // --list nor --restore is --undo.
    const CommandLineVerdict::Action action = command == "--list"      ? CommandLineVerdict::List
                                              : command == "--restore" ? CommandLineVerdict::Restore
                                                                       : CommandLineVerdict::Undo;
    return {action, {}, json ? ListingFormat::Json : ListingFormat::Plain};
}

// Puts the help together in reading order: usage, places searched, places not searched, then the
// closing text with its numbers. The numbers come from the constants themselves, so the help
// follows when one of them changes.
std::string HelpText()
{
    std::string text = kHelp;
    for (const std::string& place : DocumentedPlaces())
        text += HelpItem(place);
    text += "Not searched; name these with WINEPREFIX:\n";
    for (const char* place : kNotSearched)
        text += HelpItem(place);
    // The size limit is told in whole MiB; the integer division drops any remainder.
    return Concat(text, kHelpChoice, std::to_string(kSilenceBound.count()), kHelpEnd,
                  std::to_string(kKeptEntries), kHelpKeptSize,
                  std::to_string(kKeptSizeLimit / (1024 * 1024)), kHelpExit);
}

// Turns Qt's held messages into one readable reason. It works on its parameters alone and reads no
// environment itself, so callers pass empty strings for variables that are not set.
std::string NoWindowReason(const std::vector<QtPlatformMessage>& messages,
                           std::string_view complaint, std::string_view display,
                           std::string_view waylandDisplay)
{
    // The X display Qt's X11 plugin tried: the one -display named, else DISPLAY.
    constexpr std::string_view kNoConnection = "could not connect to display ";
    std::string_view x = display;
    // A message that names a display overrides DISPLAY, and the last such message counts. With
    // DISPLAY ":0" and "could not connect to display :5", x becomes ":5". It is a view into
    // messages, which outlive this call.
    for (const QtPlatformMessage& message : messages)
        if (message.text.starts_with(kNoConnection))
            x = std::string_view(message.text).substr(kNoConnection.size());

    std::vector<std::string> reasons;
    bool unknownPlatform = false;
    for (const QtPlatformMessage& message : messages) {
        // Qt words two cases differently: a plugin it could not find is missing or misspelt, while
        // one it could not load was found but did not start. The second case is handled in the
        // branch further down.
        if (const auto name = QuotedIn(message.text, "Could not find the Qt platform plugin \"")) {
            if (name->starts_with("wayland")) {
                reasons.push_back((waylandDisplay.empty()
                                       ? std::string("Qt's Wayland platform plugin")
                                       : "the Wayland display " + Quoted(waylandDisplay) +
                                             " needs Qt's Wayland platform plugin, which") +
                                  " is not installed (Debian package qt6-wayland)");
                // A missing Wayland plugin is a known platform that is not installed, so it must
                // not set unknownPlatform or list the alternatives.
                continue;
            }
            // Keeps the general "no display is set" answer below from hiding a mistyped platform
            // name, which is the more useful thing to tell.
            unknownPlatform = true;
            const std::string available = AvailablePlatforms(complaint);
            reasons.push_back("the platform " + Quoted(*name) + " is unknown" +
                              (available.empty() ? "" : " (available: " + available + ")"));
        } else if (const auto failed =
                       QuotedIn(message.text, "Could not load the Qt platform plugin \"")) {
            // An empty x means that no display was named anywhere, which calls for a different
            // hint than a display that did not answer.
            if (*failed == "xcb")
                reasons.push_back(x.empty() ? "no X display is set (DISPLAY is empty)"
                                            : "the display " + Quoted(x) + " could not be reached");
            else if (failed->starts_with("wayland"))
                reasons.push_back(waylandDisplay.empty()
                                      ? "no Wayland display is set (WAYLAND_DISPLAY is empty)"
                                      : "the Wayland display " + Quoted(waylandDisplay) +
                                            " could not be reached");
            else
                reasons.push_back("the platform " + Quoted(*failed) + " could not be started");
        }
    }
    // With neither display set, this one sentence replaces the reasons gathered for single
    // plugins, which would each say part of the same thing.
    if (!unknownPlatform && x.empty() && waylandDisplay.empty())
        return "no display is set (DISPLAY and WAYLAND_DISPLAY are empty); start it in a desktop "
               "session";
    // Reached when a display is set but no message matched one of the known wordings, so the
    // caller still gets a reason to print.
    if (reasons.empty())
        return "Qt found no platform to open it on";
    std::string joined;
    for (const std::string& reason : reasons)
        joined += (joined.empty() ? "" : "; ") + reason;
    return joined;
}

// Returns the exit status when the command line has been dealt with here, or nullopt when the
// caller should go on and open the window.
std::optional<int> HandleCommandLine(int argc, char** argv, bool outputClosed)
{
    // Skips the program's name; the minimum keeps the range valid even when argc is 0.
    const CommandLineVerdict verdict =
        JudgeCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    switch (verdict.action) {
    case CommandLineVerdict::ShowHelp:
        return WriteStandardOutput(HelpText(), outputClosed);
    case CommandLineVerdict::ShowVersion:
        return WriteStandardOutput(Concat(kProgram, " ", QDR_VERSION, "\n"), outputClosed);
    case CommandLineVerdict::List: {
        // The search's helper is heard through an event loop; no display is needed.
        QCoreApplication application(argc, argv);
        std::string listing;
        const int status =
            ListInstallations(SearchRoots::ForHome(HomeFolder()), verdict.format, listing);
        // A listing that could not be written outranks the search's own result: the status is 2
        // even when an installation was found. Help and version give 1 for the same failure.
        return WriteStandardOutput(listing, outputClosed) != 0 ? 2 : status;
    }
    case CommandLineVerdict::Restore:
    case CommandLineVerdict::Undo: {
        // The restore helper is heard through an event loop; no display is needed.
        QCoreApplication application(argc, argv);
        // Restore and undo share this path and differ only in the last argument.
        return RestoreFromCommandLine(verdict.format, outputClosed,
                                      verdict.action == CommandLineVerdict::Undo);
    }
    case CommandLineVerdict::Refuse:
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                     verdict.problem.c_str(), kProgram);
        // 2 is the status the help gives for a wrong command line.
        return 2;
    case CommandLineVerdict::Run:
        break;
    }
    // Allocated before the handler is installed, so that the first platform message already has
    // somewhere to go.
    heldMessages = new std::vector<HeldMessage>;
    previousHandler = qInstallMessageHandler(GuardPlatformStart);
    // Qt calls this while it constructs the application object, so the caller has to create that
    // object after this function returns; until then the messages stay held.
    qAddPreRoutine(ReleasePlatformGuard);
    return std::nullopt;
}
