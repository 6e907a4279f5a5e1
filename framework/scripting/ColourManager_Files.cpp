// The colour files: where they lie, saving, loading and restoring the defaults.

#include "framework/scripting/ColourManager.h"

#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "framework/scripting/ColourDBLoader.h"
#include "framework/scripting/ScriptServices.h"

#include "platform/kvdatabase/XmlIO.h"
#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>

#include <filesystem>
#include <system_error>

namespace ORV {

namespace {

std::filesystem::path pathOf(const wxString& text)
{
    return std::filesystem::path(KVutils::wideToUtf8(text.ToStdWstring()));
}

// The error_code overload does not throw, so a path that cannot be examined counts as no file, as
// do a folder and an empty path.
bool isFile(const wxString& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(pathOf(path), error);
}

// The format must take the path first as %s, a wide string, and the reason second as %S, a narrow
// one. Swapping them would make the formatter read the wrong character type.
void logError(const wchar_t* format, const wxString& path, const std::string& reason)
{
    if (KVutils::BasicLogger* logger = frameworkLogger())
        logger->logf(KVutils::BasicLogger::Error, format, path.wc_str(), reason.c_str());
}

} // namespace

wxString ColourManager::getDefaultsDir() const
{
    // The subfolder is appended without a separator, so the resources directory has to end in one.
    // An empty result means that no environment exists yet.
    return gORV.envData != nullptr ? gORV.envData->getAppResourcesDir() + L"defaults/colours/" : wxString();
}

wxString ColourManager::getUserDir() const
{
    return gORV.envData != nullptr ? gORV.envData->getRoamingUserDataDir() + L"colours/" : wxString();
}

wxString ColourManager::getDefaultsFile() const
{
    const wxString folder = getDefaultsDir();
    // An empty folder is passed on as an empty path. Adding the file name to it would give a
    // relative path that points into the working directory.
    return folder.empty() ? folder : folder + L"ColourSchemeDefault.xml";
}

wxString ColourManager::getUserFile() const
{
    const wxString folder = getUserDir();
    return folder.empty() ? folder : folder + L"ColourSchemeUser.xml";
}

bool ColourManager::saveToPreferences()
{
    return saveTo(getUserDir(), getUserFile());
}

// Overwrites the file that loadFromPreferences falls back on when there is no user file.
bool ColourManager::saveToDefaults()
{
    return saveTo(getDefaultsDir(), getDefaultsFile());
}

// Shared by both save targets. Each failure is logged with its path and gives false, so callers
// need not log it again.
bool ColourManager::saveTo(const wxString& folder, const wxString& file)
{
    if (folder.empty()) {
        logError(L"Could not save colour scheme file %s: %S", file, "no folder is known yet");
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(pathOf(folder), error);
    // The error is tested rather than the return value, because create_directories also returns
    // false when the folder already exists.
    if (error) {
        logError(L"Could not create colour scheme folder %s: %S", folder, error.message());
        return false;
    }
    // The stream writes beside the file and renames over it, so a failed save leaves the
    // previous file whole.
    KVutils::FileOutputStream stream(file.ToStdWstring(), 0, 1, nullptr);
    db::SaverXML saver(stream, L"Colours", 1, 5);
    const bool saved = saver.save(*m_database);
    // The saver writes into the stream, so it is closed first and the stream after it.
    saver.close();
    const bool closed = stream.close();
    // Both results are gathered before the test, so the stream is closed even when saving failed,
    // and an error that shows up only on closing still counts.
    if (!saved || !closed) {
        logError(L"Could not save colour scheme file %s: %S", file,
                 stream.errorText().empty() ? std::string("write failed") : stream.errorText());
        return false;
    }
    return true;
}

// Prefers the user file and turns to the defaults file only when the user file does not exist.
// Observers hear of the load only when it succeeds; with neither file present the result is false
// and nothing is logged.
bool ColourManager::loadFromPreferences()
{
    wxString file = getUserFile();
    if (!isFile(file)) {
        file = getDefaultsFile();
        if (!isFile(file))
            return false;
    }
    // A user file that does not load is left as it is and the defaults file is not tried.
    KVutils::FileInputStream stream(file.ToStdWstring(), 0, nullptr);
    ColourDBLoader loader(stream, 0, nullptr, m_database.get());
    if (!loader.load(*m_database)) {
        if (KVutils::BasicLogger* logger = frameworkLogger())
            logger->logf(KVutils::BasicLogger::Warning, L"Could not load colour scheme file %s", file.wc_str());
        return false;
    }
    m_observers.notify(&ColourObserver::onColourDatabaseLoaded);
    return true;
}

void ColourManager::restoreToDefaults()
{
    const wxString file = getUserFile();
    std::error_code error;
    // The file is looked for first because remove also returns false when there is nothing to
    // delete, which would be reported as a failure. A real failure is reported and the update
    // below still runs.
    if (isFile(file) && !std::filesystem::remove(pathOf(file), error))
        reportUndeletableUserFile();
    updateFromPreferences();
    callColourChangeObservers();
}

void ColourManager::reportUndeletableUserFile()
{
    if (KVutils::BasicLogger* logger = frameworkLogger())
        logger->log(KVutils::BasicLogger::Error, L"Could not delete user colour scheme file");
    // Only a running GUI can show the box; a headless host has the log line.
    if (wxTheApp != nullptr && wxTheApp->IsGUI())
        wxMessageBox(L"Could not delete user colour scheme file", wxMessageBoxCaptionStr, wxOK | wxCENTRE, nullptr);
}

// The GUI services and the window manager are reached through these two.

void ColourManager::pushToGuiServices(const wxColour* colours, int count)
{
    kvui::GUIServices* services = gORV.guiServices;
    if (services == nullptr)
        return;
    // The loop below stops at the smaller of count and 20: with a count of 5, colours 5 to 19 stay
    // as they were. The array index is used directly as the services' colour number, so the order
    // of the caller's array matters.
    static_assert(kvui::GUIServices::ColourCount == 20, "one GUI services colour per entry of the item table");
    // An item missing from a loaded file leaves the services' colour as it was.
    for (int i = 0; i < count && i < kvui::GUIServices::ColourCount; ++i)
        if (colours[i].IsOk())
            services->setColour(static_cast<kvui::GUIServices::Colour>(i), colours[i]);
    // Called once after the whole set, not per colour. The main frame passed next is null when
    // there is no window manager.
    services->update();
    services->changeColourScheme(mainFrame());
}

wxWindow* ColourManager::mainFrame()
{
    return gORV.windowManager != nullptr ? gORV.windowManager->getMainFrame() : nullptr;
}

void ColourManager::refreshWindows()
{
    if (gORV.windowManager != nullptr)
        gORV.windowManager->refreshAll();
}

} // namespace ORV
