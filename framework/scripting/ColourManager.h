#pragma once

// The single source of user-interface colours: owns the colour database, knows the active
// scheme, converts stored colours to and from wxColour through a gamma exponent, pushes the
// application colours into the GUI services and tells its observers when colours change.

#include "framework/app/ORVCoreExport.h"
#include "framework/app/ObserverManager.h"
#include "framework/scripting/ColourDatabase.h"
#include "framework/scripting/DisplayItems.h"

#include "platform/kvwidgets/GUIServices.h"

#include <wx/colour.h>
#include <wx/string.h>

#include <memory>

namespace LuaPlus {
class LuaState;
}

namespace kvui {
class TextControl;
}

namespace ORV {

class ColourManager;

/// Hears colour changes; every operation does nothing unless overridden. Copyable.
class ORVCORE_API ColourObserver
{
public:
    // Virtual only so that observers of any shape build without warnings.
    virtual ~ColourObserver() = default;
    ColourObserver() = default;
    ColourObserver(const ColourObserver&) = default;
    ColourObserver& operator=(const ColourObserver&) = default;

    virtual void onColourSchemeChanged() {}
    virtual void onPostColourSchemeChanged() {}
    virtual void onRebuildColourDefaults() {}
    virtual void onColourDatabaseLoaded() {}
};

/// Watches the colour database for the manager: every change refreshes the gamma exponent
/// and reapplies the active scheme.
class ORVCORE_API ColourDBObserver : public db::DatabaseObserver
{
public:
    /// Joins the database's observer list.
    ColourDBObserver(ColourManager* manager, ColourManagerData::ColourDB* database);
    ~ColourDBObserver() override;
    ColourDBObserver(const ColourDBObserver&) = delete;
    ColourDBObserver& operator=(const ColourDBObserver&) = delete;

    void onDatabaseChanged(db::Database& database, const db::ChangeSet& changes, bool flag) override;
    /// The same for a direct call: acts only when flag is false.
    void onDatabaseChanged(bool flag);

    /// Joins the database's observer list again (as the constructor does).
    void attach();
    /// Leaves the database's observer list.
    void detach();

private:
    ColourManager* m_manager;
    ColourManagerData::ColourDB* m_database;
};

/// Also the GUI services' colour-scheme source: their client windows ask it for colours.
class ORVCORE_API ColourManager : public kvui::ColourSchemeSource
{
public:
    /// Creates the Lua table `colours` (when a script manager exists), the empty colour
    /// database and its observer, and becomes the GUI services' colour source. No scheme
    /// exists until init.
    ColourManager();
    ~ColourManager() override;
    ColourManager(const ColourManager&) = delete;
    ColourManager& operator=(const ColourManager&) = delete;

    /// The same as updateFromPreferences; safe to repeat.
    void init();
    /// Rebuilds the "Standard" scheme and the default items, then loads the colour file.
    void updateFromPreferences();
    /// Deletes the user file and rebuilds.
    void restoreToDefaults();
    /// Reads the user file, or the defaults file when there is no user file; true when a
    /// file was read.
    bool loadFromPreferences();
    /// Write the user file / the defaults file atomically; false (and a logged error) when
    /// the folder or the file cannot be written.
    bool saveToPreferences();
    bool saveToDefaults();
    wxString getDefaultsDir() const;
    wxString getUserDir() const;
    wxString getDefaultsFile() const;
    wxString getUserFile() const;

    ColourManagerData::ColourDB* getColourDatabase() const { return m_database.get(); }

    /// Edits between freeze and thaw form one undo step, "Colour scheme edit".
    void freeze();
    void thaw();
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    void clearUndoHistory();

    /// Applies the active scheme to the GUI services, tells the observers, repaints.
    void updateSystemColours();
    /// onColourSchemeChanged, then onPostColourSchemeChanged, on every observer.
    void callColourChangeObservers();
    /// Observers add and remove themselves here.
    ObserverManager<ColourObserver>& getObservers() { return m_observers; }

    // Schemes; names compare exactly and the first match wins.
    int getColourSchemeCount() const;
    int getColourSchemeIndex(const wxString& name) const;
    wxString getColourSchemeName(int index) const;
    wxString getColourSchemeDisplayName(int index) const { return getColourSchemeName(index); }
    int getActiveColourSchemeIndex() const;
    wxString getActiveColourSchemeName() const;
    wxString getActiveColourSchemeDisplayName() const { return getActiveColourSchemeName(); }
    void setActiveColourScheme(int index);
    void setActiveColourScheme(const wxString& name);
    void addColourScheme(const wxString& name);
    void addColourScheme(const ColourSchemeData& scheme) { addColourScheme(scheme.name); }
    void removeColourScheme(int index);
    void removeColourScheme(const wxString& name);
    void renameColourScheme(const wxString& oldName, const wxString& newName);
    void copyColourScheme(const wxString& fromName, const wxString& toName);

    // Display items, by group and item name.
    int getDisplayItemCount() const;
    int getDisplayItemIndex(const wxString& group, const wxString& name) const;
    bool hasDisplayItem(const wxString& group, const wxString& name) const;
    wxString getDisplayItemName(int index) const;
    wxString getDisplayItemGroupName(int index) const;
    void addDisplayItem(const wxString& group, const wxString& name, const wxColour& colour);
    void addDisplayItem(const DisplayItemData& item);
    void removeDisplayItem(int index);
    void removeDisplayItem(const wxString& group, const wxString& name);

    /// The item's colour in the scheme (its default colour when the scheme has no entry);
    /// an invalid wxColour for an unknown item.
    wxColour getDisplayItemColour(const wxString& scheme, const wxString& group, const wxString& name) const;
    void setDisplayItemColour(const wxString& scheme, const wxString& group, const wxString& name,
                              const wxColour& colour);
    wxColour getActiveDisplayItemColour(const wxString& group, const wxString& name) const;
    /// The active scheme's colour for the GUI services' clients; false for an unknown item.
    bool getDisplayItemColour(const wxString& group, const wxString& name, wxColour& colour) const override;
    void setActiveDisplayItemColour(const wxString& group, const wxString& name, const wxColour& colour);

    /// The stored correction, kept within 0.7 to 2.0 by the database.
    void setGammaCorrection(float value);
    float getGammaCorrection() const;
    /// The exponent of every conversion: the correction as of the last database change.
    float getGammaExponent() const { return m_gamma; }

    /// The colour picker's 16 custom colours, stored without gamma.
    void setSwatchCustomColour(int index, const wxColour& colour);
    wxColour getSwatchCustomColour(int index) const;

    // Styling of the framework's text and script controls; each does nothing for null.
    /// Styles, colours, then the control's syntax highlighting.
    void initEditor(kvui::TextControl* control, bool mixedData);
    /// Font, size and view options from the editor preferences (recorded from the control
    /// where missing), and bold keywords.
    void initEditorStyles(kvui::TextControl* control);
    /// The control colours of the "Script Editors" items, and the lexer's colours.
    void initEditorColours(kvui::TextControl* control, bool mixedData);
    void initEditorOptions(kvui::TextControl* control);
    void initEditorFont(kvui::TextControl* control, const wchar_t* key);
    void initEditorFontSize(kvui::TextControl* control, const wchar_t* key);
    void initEditorBoldStyle(kvui::TextControl* control, const wchar_t* key, int style);

    /// Stored form of a colour under the current exponent, and back.
    void encodeColour(const wxColour& colour, ColourManagerData::Colour& stored) const;
    wxColour decodeColour(const ColourManagerData::Colour& stored) const;

private:
    friend class ColourDBObserver;

    // Called by the database observer after every change.
    void onDatabaseChanged();

    ColourManagerData::DisplayItem* findItem(const wxString& group, const wxString& name, int* index = nullptr) const;
    void writeItemColour(ColourManagerData::DisplayItem* item, int itemIndex, int scheme, const wxColour& colour);
    bool saveTo(const wxString& folder, const wxString& file);

    // The outside services the colours are pushed into.
    void pushToGuiServices(const wxColour* colours, int count);
    void refreshWindows();
    static wxWindow* mainFrame();
    static void reportUndeletableUserFile();

    void registerLua();
    void unregisterLua();
    int luaSaveToDefaults(LuaPlus::LuaState* state);
    int luaGetActiveDisplayItemColour(LuaPlus::LuaState* state);

    ObserverManager<ColourObserver> m_observers;
    std::unique_ptr<ColourManagerData::ColourDB> m_database;
    std::unique_ptr<ColourDBObserver> m_databaseObserver;
    float m_gamma = 1.0f;
};

} // namespace ORV
