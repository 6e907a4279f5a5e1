/*
 * Turns an editor setting and a file position into an argument vector and starts it without a
 * shell. The editor comes from the stored setting, else from VISUAL, else from EDITOR;
 * resolveEditor picks it and decides whether terminal words must go in front, editorCommandLine
 * adds the path and line, and launchDetached runs a vector such as the one openCommandLine
 * returns. The stored setting is the one piece of shared state, read and written under a mutex.
 * Settings and environment values all go through splitCommand, so the same quoting rules hold for
 * them.
 */
#include "platform/vsautomation/EditorAutomation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace vsautomation {

namespace {

std::mutex settingLock;
std::string editorSetting;

std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class LineForm { PlusLine, Goto, LineOption, FileColon };

// How the common editors take a line; anything else gets the "+N file" form most share.
LineForm lineFormOf(const std::string& program)
{
    // Comparing the base name lets "/usr/bin/code" match "code"; the match is exact, so
    // "code-insiders" falls through to PlusLine.
    const std::string name = baseName(program);
    for (const char* goTo : {"code", "codium", "code-oss", "vscodium"})
        if (name == goTo)
            return LineForm::Goto;
    for (const char* lineOption : {"kate", "kwrite"})
        if (name == lineOption)
            return LineForm::LineOption;
    for (const char* colon : {"subl", "sublime_text", "zed"})
        if (name == colon)
            return LineForm::FileColon;
    return LineForm::PlusLine;
}

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    // The regular-file test is needed because a directory usually carries the execute bit too and
    // would pass access alone. stat follows symbolic links, so a link to a program is accepted.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

void setConfiguredEditor(const std::string& command)
{
    const std::lock_guard<std::mutex> lock(settingLock);
    editorSetting = command;
}

std::string configuredEditor()
{
    {
        const std::lock_guard<std::mutex> lock(settingLock);
        // The split words are tested, not the string, so a setting made of blanks counts as unset
        // and the environment is asked.
        if (!splitCommand(editorSetting).empty())
            return editorSetting;
    }
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && !splitCommand(value).empty())
            return value;
    }
    return {};
}

std::vector<std::string> splitCommand(const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word at all: x "" y gives three words, the second empty,
    // while extra blanks add none.
    bool inWord = false;
    char quote = 0;
    for (char c : command) {
        // Inside quotes blanks and the other quote character are plain text, and quotes may sit
        // within a word: a"b c"d is the one word "ab cd". A backslash has no special meaning.
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to store it; an unclosed quote also ends here, with the
    // rest of the command in its word.
    if (inWord)
        words.push_back(word);
    return words;
}

std::vector<std::string> editorCommandLine(const std::string& command, const std::string& path, int line)
{
    std::vector<std::string> arguments = splitCommand(command);
    if (arguments.empty() || path.empty() || path.front() == '-')
        return {};
    // Zero still counts as a line and gives "+0"; a negative number leaves the line out.
    if (line < 0) {
        arguments.push_back(path);
        return arguments;
    }
    const std::string number = std::to_string(line);
    switch (lineFormOf(arguments.front())) {
    case LineForm::Goto:
        arguments.insert(arguments.end(), {"--goto", path + ":" + number});
        break;
    case LineForm::LineOption:
        arguments.insert(arguments.end(), {"--line", number, path});
        break;
    case LineForm::FileColon:
        arguments.push_back(path + ":" + number);
        break;
    case LineForm::PlusLine:
        arguments.insert(arguments.end(), {"+" + number, path});
        break;
    }
    return arguments;
}

std::string findProgram(const std::string& program)
{
    if (program.empty())
        return {};
    // A name with a slash skips PATH, and a relative one is resolved against the current
    // directory.
    if (program.find('/') != std::string::npos)
        return isExecutableFile(program) ? program : std::string();
    const char* searchPath = std::getenv("PATH");
    std::string folders = searchPath != nullptr ? searchPath : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The "<=" lets an empty last entry count as the current directory: "/bin:" has size 5, so the
    // second round starts at 5 and tries "./program". A PATH set to nothing gives that one entry
    // too, unlike an unset PATH.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
        const std::string candidate = folder + "/" + program;
        if (isExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

bool isGraphicalEditor(const std::string& program)
{
    const std::string name = baseName(program);
    for (const char* graphical : {"code", "codium", "code-oss", "vscodium", "kate", "kwrite", "subl", "sublime_text",
                                  "zed", "gedit", "gnome-text-editor", "gvim", "mousepad", "pluma", "xed", "geany",
                                  "featherpad", "leafpad"})
        if (name == graphical)
            return true;
    return false;
}

bool isTerminal(const std::string& program)
{
    const std::string name = baseName(program);
    for (const char* terminal : {"x-terminal-emulator", "xterm", "uxterm", "gnome-terminal", "konsole", "xfce4-terminal",
                                 "mate-terminal", "lxterminal", "qterminal", "terminator", "tilix", "alacritty", "kitty",
                                 "foot", "wezterm", "urxvt", "rxvt", "st", "sakura", "terminology"})
        if (name == terminal)
            return true;
    return false;
}

namespace {

bool isExecuteOption(const std::string& word)
{
    return word == "-e" || word == "-x" || word == "--";
}

// A configured terminal that waits for the command to run in it.
bool isTerminalSetting(const std::vector<std::string>& words)
{
    // "xterm" and "xterm -bg black -e" qualify; "xterm -e vim" already names its command and is
    // treated as a complete editor.
    return !words.empty() && isTerminal(words.front()) && (words.size() == 1 || isExecuteOption(words.back()));
}

// What shows an editor: the terminal words to put before its command (none for an editor
// with a window of its own) and the editor command. False when nothing can show one.
bool resolveEditor(std::vector<std::string>& terminal, std::string& editor, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    // The setting is copied so that the file searches below run without holding the lock.
    std::string setting;
    {
        const std::lock_guard<std::mutex> lock(settingLock);
        setting = editorSetting;
    }
    const std::vector<std::string> settingWords = splitCommand(setting);
    terminal.clear();
    editor.clear();
    if (!settingWords.empty() && !isTerminalSetting(settingWords)) {
        editor = setting; // the user's choice shows itself
    } else {
        for (const char* variable : {"VISUAL", "EDITOR"}) {
            const char* value = std::getenv(variable);
            if (value != nullptr && !splitCommand(value).empty()) {
                editor = value;
                break;
            }
        }
        if (editor.empty())
            return fail("no editor is configured");
        if (!isGraphicalEditor(splitCommand(editor).front())) {
            // A terminal editor started without a terminal runs unseen (or takes over ours).
            if (!settingWords.empty()) {
                // A one-word terminal lacks the option that introduces a command, so "-e" is
                // added; a longer setting got here by ending in such an option.
                terminal = settingWords;
                if (terminal.size() == 1)
                    terminal.push_back("-e");
            } else {
                terminal = {"x-terminal-emulator", "-e"};
            }
            if (findProgram(terminal.front()).empty())
                return fail("'" + editor + "' needs a terminal and '" + terminal.front() + "' was not found");
        }
    }
    // The terminal itself would start even if the editor were missing, so the editor is looked up
    // here as well.
    const std::string program = splitCommand(editor).front();
    if (findProgram(program).empty())
        return fail("'" + program + "' was not found");
    return true;
}

} // namespace

std::vector<std::string> openCommandLine(const std::string& path, int line, std::string* error)
{
    std::vector<std::string> terminal;
    std::string editor;
    if (!resolveEditor(terminal, editor, error))
        return {};
    std::vector<std::string> arguments = editorCommandLine(editor, path, line);
    if (arguments.empty()) {
        if (error != nullptr)
            *error = "the path cannot be given to an editor";
        return {};
    }
    // The terminal words go in last because editorCommandLine picks the line form from the first
    // word, which has to be the editor.
    arguments.insert(arguments.begin(), terminal.begin(), terminal.end());
    return arguments;
}

bool isEditorAvailable()
{
    std::vector<std::string> terminal;
    std::string editor;
    // Uses the same resolution as openCommandLine, so after true that call can still fail on a
    // path that is empty or starts with '-'.
    return resolveEditor(terminal, editor, nullptr);
}

bool launchDetached(const std::vector<std::string>& arguments, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    if (arguments.empty())
        return fail("no program to run");
    // execve does not search PATH, so the full path is found first; the program still sees the
    // name as given in its argv[0].
    const std::string program = findProgram(arguments.front());
    if (program.empty())
        return fail("'" + arguments.front() + "' was not found");

    // Everything the children touch is made before the fork: after it only system calls run.
    std::vector<char*> argv;
    // The pointers refer to the caller's strings, which stay alive throughout the call; the extra
    // place is for the null that execve needs at the end.
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int report[2];
    // Close-on-exec is what signals success: without it the editor would hold the write end open
    // and the read below would wait until the editor exits.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail(std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return fail(std::strerror(errno));
    }
    if (child == 0) {
        // The editor runs as a grandchild, adopted by init, so it never becomes our zombie.
        ::close(report[0]);
        ::setsid();
        // Forking after setsid leaves the editor in a session without a controlling terminal, and
        // as it does not lead that session it does not gain one by opening a terminal device.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            // Our terminal (if any) is not the editor's to read from.
            const int nothing = ::open("/dev/null", O_RDONLY);
            // If standard input was closed, open may return descriptor 0 itself, which must then
            // stay open.
            if (nothing >= 0 && nothing != STDIN_FILENO) {
                ::dup2(nothing, STDIN_FILENO);
                ::close(nothing);
            }
            ::execve(program.c_str(), argv.data(), environ);
            // errno is saved first because write can change it.
            const int code = errno;
            (void)!::write(report[1], &code, sizeof code);
            ::_exit(127);
        }
        if (grandchild < 0) {
            // A failed second fork uses the same pipe, so the caller gets it as an ordinary start
            // failure.
            const int code = errno;
            (void)!::write(report[1], &code, sizeof code);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    // The middle child exits right after its fork, so this wait is short. Its status is not
    // examined, as the pipe carries the outcome.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The report pipe closes on a successful exec; an error number means it failed.
    int code = 0;
    ssize_t got = 0;
    do
        got = ::read(report[0], &code, sizeof code);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // End of file gives 0 bytes and means the exec happened; a whole int is the errno of the
    // failure.
    if (got == static_cast<ssize_t>(sizeof code))
        return fail(std::string("could not run '") + program + "': " + std::strerror(code));
    return true;
}

} // namespace vsautomation
