/*
 * Works out a running application's names, folders, configuration files and command line in the
 * constructor and answers from the stored results afterwards. The executable path gives the root
 * folder, which decides between a development and an installed tree; that choice gives the
 * configuration root key, and the key names the user folders and both .cfg files, so the
 * constructor's steps must keep this order. Command-line names are declared when first queried.
 * The session counters are read from and written back to the configuration store as one text
 * entry.
 */
#include "framework/app/EnvData.h"

#include "framework/app/BuildStampParser.h"
#include "framework/app/CommandLine.h"
#include "framework/app/EnvDataLuaFunctions.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/ProcessClock.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/FileNames.h"

#include <wx/arrstr.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ORV {

namespace {

std::string utf8(const wxString& text)
{
    return KVutils::wideToUtf8(text.ToStdWstring());
}

wxString wide(const std::string& text)
{
    return wxString(KVutils::utf8ToWide(text));
}

bool fileExists(const wxString& path)
{
    // A stat failure for another reason, such as a parent folder that may not be searched, also
    // counts as missing. A directory counts as present.
    struct stat info {};
    return ::stat(utf8(path).c_str(), &info) == 0;
}

wxString withSeparator(const wxString& folder)
{
    // Callers append names directly to a folder, so it has to end in "/". An empty folder becomes
    // "/".
    return folder.EndsWith(L"/") ? folder : folder + L"/";
}

// "." and ".." resolved without touching the file system.
wxString normalised(const wxString& path)
{
    // Symbolic links are not followed: "/opt/app/../buildtools" becomes "/opt/buildtools" even
    // when "app" is a link to somewhere else.
    std::filesystem::path result = std::filesystem::path(utf8(path)).lexically_normal();
    return withSeparator(wide(result.string()));
}

wxString runningExecutable()
{
    char buffer[4096];
    // readlink adds no terminating zero, so the text is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return wxString();
    return wide(std::string(buffer, static_cast<std::size_t>(length)));
}

std::string homeFolder()
{
    // A relative or empty HOME is passed over in favour of the user's password entry; /tmp is used
    // when there is no such entry.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/tmp";
}

// An XDG variable counts only when it holds an absolute path; a list takes its first entry.
std::string xdgFolder(const char* variable, const std::string& fallback)
{
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] != '/')
        return fallback;
    // A list such as "/etc/xdg/a:/etc/xdg" is cut at the first colon and gives "/etc/xdg/a".
    std::string first(value);
    if (const std::size_t colon = first.find(':'); colon != std::string::npos)
        first.resize(colon);
    return first;
}

// Creates the folder and any missing parents; failures are ignored, as the callers allow.
void createFolder(const wxString& folder, mode_t mode)
{
    std::filesystem::path path(utf8(folder));
    std::filesystem::path partial;
    for (const auto& part : path) {
        partial /= part;
        // "/home/u/x/" is walked as "/", "home", "u", "x" and an empty part for the trailing
        // slash; the first and last name nothing to create. For a folder that already exists mkdir
        // simply fails.
        if (part.empty() || partial == partial.root_path())
            continue;
        ::mkdir(partial.c_str(), mode);
    }
}

void printToStandardOutput(const char* text)
{
    // Straight to the descriptor: the streams' orientation must stay untouched before the
    // logger takes them over.
    const std::size_t length = std::char_traits<char>::length(text);
    // A failed or short write is accepted; the named result only avoids a warning about an ignored
    // return value.
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text, length);
}

} // namespace

EnvData::EnvData(void* buildStampBlock, const wxString& productId, const wxString& displayName, int argc,
    wchar_t** argv, int versionMajor, int versionMinor, int versionRelease, int versionRevision,
    wxString specialString, const wxString& appRelativePath, const wxString& vendor,
    unsigned long clockTicksPerSecond, const wxString& executablePath)
    : m_productId(productId)
    , m_displayName(displayName)
    , m_versionMajor(versionMajor)
    , m_versionMinor(versionMinor)
    , m_versionRelease(versionRelease)
    , m_versionRevision(versionRevision)
    , m_specialString(std::move(specialString))
    , m_clockTicksPerSecond(clockTicksPerSecond)
{
    // A null argv gives no arguments. A null entry becomes an empty one, so the arguments after it
    // keep their positions.
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc && argv != nullptr; ++i)
        arguments.emplace_back(argv[i] != nullptr ? argv[i] : L"");
    m_commandLine = std::make_unique<CommandLine>(arguments);

    const wxString executable = executablePath.empty() ? runningExecutable() : executablePath;
    // For "/opt/app/bin/viewer" the last slash separates the name "viewer" from the folder
    // "/opt/app/bin/". A path without a slash, or an empty one when the executable can't be found,
    // gives "./" as the folder.
    const int slash = executable.Find(L'/', true);
    m_exeName = slash == wxNOT_FOUND ? executable : executable.Mid(static_cast<size_t>(slash) + 1);
    m_exeDir = slash == wxNOT_FOUND ? wxString(L"./") : executable.Left(static_cast<size_t>(slash) + 1);
    m_vendor = vendor;
    for (const std::wstring& argument : arguments)
        m_fullCommandLine += argument + L" ";

    findRootFolder();
    m_devBuild = fileExists(m_rootDir + L".pulse.properties");

    if (m_devBuild) {
        m_buildToolsDir = normalised(m_rootDir + L"../buildtools");
        wxString relative = appRelativePath;
        relative.Replace(L"\\", L"/");
        m_devAppRootDir = normalised(m_rootDir + relative);
        // Product "Foo" in a root folder named "trunk" gets "FooDev_trunk", so development trees
        // in differently named folders keep separate settings.
        m_configRootKey = m_productId + L"Dev_" + m_rootFolderName;
    } else {
        // Only an installed tree reads the stamp; a development tree keeps the default-constructed
        // one. A missing or unreadable stamp is reported without stopping construction, and the
        // key is still taken from m_buildStamp.
        BuildStampParser parser(buildStampBlock, m_buildStamp);
        if (parser.getBuildStampSize() < 1)
            printToStandardOutput("ERROR: Executable is not stamped with build information\n");
        else if (!parser.parse())
            printToStandardOutput("ERROR: Failed to read build stamp information\n");
        m_configRootKey = wxString(m_buildStamp.getBuildID());
    }

    m_longDisplayName = m_vendor + L" " + m_displayName;
    // Needs m_vendor and m_configRootKey, both set above. It also tries to make the vendor folder
    // that the user's .cfg file goes into.
    findUserFolders();

    // The user file sits with the roaming folders, the machine-wide one under the XDG
    // system configuration folder; both named after the root key.
    const std::string fileName = utf8(m_configRootKey) + ".cfg";
    const std::string roamingBase = xdgFolder("XDG_CONFIG_HOME", homeFolder() + "/.config");
    const std::string machineBase = xdgFolder("XDG_CONFIG_DIRS", "/etc/xdg");
    m_config = std::make_unique<ConfigStore>(roamingBase + "/" + utf8(m_vendor) + "/" + fileName,
        machineBase + "/" + utf8(m_vendor) + "/" + fileName);
}


// Defined here because the unique_ptr members need complete types to delete, and the header only
// forward-declares CommandLine and EnvDataLuaFunctions.
EnvData::~EnvData() { forgetManager(gORV.envData, this); }

// Cuts the executable folder at its last "bin". "/opt/app/bin/x/" splits into 4 names with "bin"
// at index 2, so removed is 4 - 2 = 2, the root is "/opt/app/" and the root folder name is "app".
// Without a "bin", removed stays n, the root is "/" and the name is empty.
void EnvData::findRootFolder()
{
    wxArrayString names;
    // The zero escape character turns escaping off, so a backslash in a folder name is kept.
    // Leading and trailing slashes produce empty names, which are dropped.
    for (const wxString& name : wxSplit(m_exeDir, L'/', L'\0'))
        if (!name.empty())
            names.Add(name);
    const std::size_t n = names.size();
    std::size_t removed = n;
    // The loop ends before index 0. A "bin" directly under "/" needs no match, since the root
    // comes out as "/" either way.
    for (std::size_t i = n; i-- > 1;) {
        if (names[i] == L"bin") {
            removed = n - i;
            break;
        }
    }
    m_rootDir = L"/";
    for (std::size_t i = 0; i + removed < n; ++i)
        m_rootDir += names[i] + L"/";
    m_rootFolderName = n > removed ? names[n - removed - 1] : wxString();
}

void EnvData::findUserFolders()
{
    const std::string home = homeFolder();
    // The slash in front is needed because the fallback folders below don't end in one.
    const wxString vendorLevel = L"/" + m_vendor + L"/";
    const wxString local = wide(xdgFolder("XDG_DATA_HOME", home + "/.local/share")) + vendorLevel;
    const wxString roaming = wide(xdgFolder("XDG_CONFIG_HOME", home + "/.config")) + vendorLevel;
    const wxString common = wide(xdgFolder("XDG_DATA_DIRS", "/usr/local/share")) + vendorLevel;
    const wxString documents = wide(xdgFolder("XDG_DOCUMENTS_DIR", home + "/Documents")) + vendorLevel;

    const wxString lastLevel = m_configRootKey + L"/";
    m_localUserDataDir = local + lastLevel;
    m_roamingUserDataDir = roaming + lastLevel;
    m_commonUserDataDir = common + lastLevel;
    m_userDocumentsDir = documents + lastLevel;
    // No separate shared place is looked up, so this is the same path as m_userDocumentsDir.
    m_commonDocumentsDir = documents + lastLevel;

    // The user's own folders are private to the user; the documents folders are never made.
    createFolder(m_localUserDataDir, 0700);
    createFolder(m_roamingUserDataDir, 0700);
    // The default under /usr/local/share normally needs administrator rights, and createFolder
    // ignores a failure, so callers can't take it that this folder exists.
    createFolder(m_commonUserDataDir, 0755);
}

wxString EnvData::getAppDisplayNameAsLegalFilename() const
{
    return kvui::RemoveIllegalCharsFromFilename(m_displayName);
}

wxString EnvData::getVersionNumber() const
{
    std::wstring text = KVutils::formatString(L"%d.%d", m_versionMajor, m_versionMinor);
    if (m_versionRelease != 0 || m_versionRevision != 0)
        text += KVutils::formatString(L".%d", m_versionRelease);
    if (m_versionRevision != 0)
        text += KVutils::formatString(L".%d", m_versionRevision);
    return wxString(text);
}

wxString EnvData::getFullVersionString() const
{
    wxString text = getVersionNumber();
    if (!m_specialString.empty())
        text += L" " + m_specialString;
    if (!m_devBuild && m_buildStamp.getBuildSpec() == L"RC")
        text += wxString(KVutils::formatString(L"-RC%d", m_buildStamp.getBuildNumber()));
    return text;
}

wxString EnvData::getPluginConfigKey(int n) const
{
    return wxString(KVutils::formatString(L"Plugins/%d/", n));
}

wxString EnvData::getAppRootDir() const
{
    // An installed tree answers with the executable's folder, such as "/opt/app/bin/", while its
    // scripts and docs folders hang off the root, "/opt/app/".
    return m_devBuild ? m_devAppRootDir : m_exeDir;
}

wxString EnvData::getAppScriptsDir() const
{
    return (m_devBuild ? m_devAppRootDir : m_rootDir) + L"scripts/";
}

wxString EnvData::getAppDocsDir() const
{
    return (m_devBuild ? m_devAppRootDir : m_rootDir) + L"docs/";
}

wxString EnvData::getAppResourcesDir() const
{
    // An installed tree keeps its resources where the platform keeps shared data.
    if (!m_devBuild)
        return m_rootDir + L"share/" + m_productId + L"/";
    return m_devAppRootDir + L"resources/";
}

wxString EnvData::getPluginsDir() const
{
    return m_exeDir + L"plugins/";
}

wxString EnvData::getCommonPluginsDir() const
{
    return getPluginsDir() + L"common/";
}

wxString EnvData::getAppPluginsDir() const
{
    if (!m_devBuild)
        return getPluginsDir();
    // Only a development tree has this extra level, so the name given to setAppPluginsDirBaseName
    // has no effect in an installed one.
    return getPluginsDir() + (m_pluginsBaseName.empty() ? m_productId : m_pluginsBaseName) + L"/";
}

void EnvData::setAppPluginsDirBaseName(const wchar_t* name)
{
    // Null clears the name, which brings back the product id as the folder name.
    m_pluginsBaseName = name != nullptr ? wxString(name) : wxString();
}

int EnvData::configGetType(const wchar_t* key) const
{
    if (m_config == nullptr || key == nullptr)
        return ConfigStore::Type_Unknown;
    return m_config->GetEntryType(key);
}

bool EnvData::configWrite(const wchar_t* key, const wchar_t* value)
{
    if (m_config == nullptr || key == nullptr || value == nullptr)
        return false;
    m_config->SetPath(L"/");
    // The explicit wxString matters: C++ prefers turning a bare pointer into bool over building a
    // class object, so the text could otherwise be stored as a boolean.
    return m_config->Write(key, wxString(value));
}

bool EnvData::configWrite(const wchar_t* key, long value)
{
    if (m_config == nullptr || key == nullptr)
        return false;
    m_config->SetPath(L"/");
    return m_config->Write(key, value);
}

bool EnvData::configWrite(const wchar_t* key, double value)
{
    if (m_config == nullptr || key == nullptr)
        return false;
    m_config->SetPath(L"/");
    return m_config->Write(key, value);
}

bool EnvData::configWrite(const wchar_t* key, bool value)
{
    if (m_config == nullptr || key == nullptr)
        return false;
    m_config->SetPath(L"/");
    return m_config->Write(key, value);
}

bool EnvData::configRead(const wchar_t* key, wxString& out) const
{
    // The type is checked before reading, so a number or boolean entry is refused here. The other
    // overloads leave that decision to the store's Read.
    if (m_config == nullptr || key == nullptr || m_config->GetEntryType(key) != ConfigStore::Type_String)
        return false;
    return m_config->Read(key, &out);
}

bool EnvData::configRead(const wchar_t* key, long& out) const
{
    return m_config != nullptr && key != nullptr && m_config->Read(key, &out);
}

bool EnvData::configRead(const wchar_t* key, double& out) const
{
    return m_config != nullptr && key != nullptr && m_config->Read(key, &out);
}

bool EnvData::configRead(const wchar_t* key, bool& out) const
{
    return m_config != nullptr && key != nullptr && m_config->Read(key, &out);
}

bool EnvData::declareAndFind(const wchar_t* name, int kind)
{
    const std::wstring text(name);
    // The first query settles the kind. A name that is already declared is neither listed nor
    // declared again, even when a different overload asks for it.
    if (!m_commandLine->isDeclared(text)) {
        m_queriedNames.push_back(text);
        m_commandLine->declare(text, static_cast<CommandLine::Kind>(kind));
    }
    return true;
}

bool EnvData::isCmdLineOptSet(const wchar_t* name)
{
    if (name == nullptr || name[0] == L'\0')
        return false;
    // The marker file is looked at first and is enough by itself; the command line is consulted
    // only when it is absent.
    if (fileExists(m_exeDir + name + L".on"))
        return true;
    declareAndFind(name, static_cast<int>(CommandLine::Kind::Switch));
    return m_commandLine->found(name);
}

bool EnvData::isCmdLineOptSet(const wchar_t* name, wxString& value)
{
    if (name == nullptr || name[0] == L'\0')
        return false;
    declareAndFind(name, static_cast<int>(CommandLine::Kind::Text));
    std::wstring text;
    if (!m_commandLine->value(name, text))
        return false;
    // Assigned only once a value was found, so a default the caller put into value survives a
    // false result.
    value = wxString(text);
    return true;
}

bool EnvData::isCmdLineOptSet(const wchar_t* name, long& value)
{
    if (name == nullptr || name[0] == L'\0')
        return false;
    declareAndFind(name, static_cast<int>(CommandLine::Kind::Number));
    return m_commandLine->number(name, value);
}

void EnvData::readSessionID(long& uptime, long& startups, long& shutdowns) const
{
    // The outputs start at zero and are set only after all three parts have parsed, so a missing
    // or malformed entry reads as three zeros, never as a partial result.
    uptime = startups = shutdowns = 0;
    wxString text;
    if (!configRead(L"sessionID", text))
        return;
    const wxArrayString parts = wxSplit(text, L'.', L'\0');
    if (parts.size() != 3)
        return;
    long values[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::wstring part = parts[i].ToStdWstring();
        wchar_t* end = nullptr;
        // wcstol reports overflow through errno but doesn't clear it on success, so an old error
        // would otherwise reject a good number.
        errno = 0;
        values[i] = std::wcstol(part.c_str(), &end, 16);
        // The empty test is needed because an empty part leaves end on the terminating zero and
        // would pass as 0. The last test rejects trailing text such as "12x".
        if (part.empty() || errno != 0 || *end != L'\0')
            return;
    }
    uptime = values[0];
    startups = values[1];
    shutdowns = values[2];
}

void EnvData::writeSessionID(long uptime, long startups, long shutdowns)
{
    // Written in hexadecimal, matching base 16 in readSessionID: 3600 seconds, 3 start-ups and 2
    // shut-downs become "e10.3.2".
    const std::wstring text = KVutils::formatString(L"%lx.%lx.%lx", uptime, startups, shutdowns);
    configWrite(L"sessionID", text.c_str());
}

void EnvData::incStartupCount()
{
    long uptime = 0, startups = 0, shutdowns = 0;
    readSessionID(uptime, startups, shutdowns);
    writeSessionID(uptime, startups + 1, shutdowns);
}

void EnvData::incShutdownCount()
{
    long uptime = 0, startups = 0, shutdowns = 0;
    readSessionID(uptime, startups, shutdowns);
    writeSessionID(uptime, startups, shutdowns + 1);
}

void EnvData::stopUptimeTimer()
{
    // The time comes from the process clock alone, as startUptimeTimer does nothing. A negative
    // reading leaves the stored counters untouched.
    const long milliseconds = processClockMilliseconds();
    if (milliseconds < 0)
        return;
    long uptime = 0, startups = 0, shutdowns = 0;
    readSessionID(uptime, startups, shutdowns);
    // Whole seconds are added and the rest is dropped: 2999 milliseconds count as 2.
    writeSessionID(uptime + milliseconds / 1000, startups, shutdowns);
}

void EnvData::testCrash()
{
    // raise comes back if the signal is ignored or its handler returns, and leaving a noreturn
    // function is undefined behaviour.
    std::raise(SIGSEGV);
    std::abort(); // a handler that returns must not let the call return
}

} // namespace ORV
