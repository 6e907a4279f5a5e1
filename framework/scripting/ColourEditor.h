#pragma once

// The colour editor: pick the active scheme, add, rename and remove schemes, change any
// display item's colour in the active scheme, set the gamma correction, undo and redo, and
// go back to the factory colours. Works only through the colour manager, and writes the
// user colour file after every colour change it hears of.

#include "framework/app/ORVCoreExport.h"
#include "framework/scripting/ColourManager.h"

#include "platform/kvwidgets/Window.h"

#include <functional>

class wxButton;
class wxScrollEvent;

namespace kvui {
class Button;
class KVColourSwatch;
class KVComboBox;
class KVFloatSlider;
class KVListControl;
class KVListEvent;
class KVSimpleTextCtrl;
} // namespace kvui

namespace ORV {

class ORVCORE_API ColourEditor : public kvui::Panel, public ColourObserver
{
public:
    ColourEditor() = default;
    ~ColourEditor() override;
    ColourEditor(const ColourEditor&) = delete;
    ColourEditor& operator=(const ColourEditor&) = delete;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, const kvui::KVStyle& style = kvui::KVStyle(),
                const wxString& name = "ColourEditor");

    void init();
    void initUserInterface();
    void onColourSchemeChanged() override;

    void loadColourSchemes();
    void loadDisplayItemGroups();
    void showActiveScheme();
    void showCurrentDisplayItemGroup();
    void showCurrentDisplayItemColour();
    void setupSwatchCustomColours();

    // Handlers, public so automation and tests can drive the editor.
    void onCurrentColourSchemeChanged(wxCommandEvent& event);
    void onCurrentDisplayItemGroupChanged(kvui::KVListEvent& event);
    void onCurrentDisplayItemChanged(kvui::KVListEvent& event);
    void onCurrentDisplayItemDoubleClick(kvui::KVListEvent& event);
    void onCurrentDisplayItemColourChanged(wxCommandEvent& event);
    void onAddColourScheme(wxCommandEvent& event);
    void onRemoveColourScheme(wxCommandEvent& event);
    void onRenameColourScheme(wxCommandEvent& event);
    void onUndo(wxCommandEvent& event);
    void onRedo(wxCommandEvent& event);
    void onResetToFactoryDefaults(wxCommandEvent& event);
    void onGammaSliderChanged(wxScrollEvent& event);

    /// Selects a group row and an item row as a user's clicks do.
    void selectDisplayItem(int groupRow, int itemRow);

    kvui::KVComboBox* getSchemeBox() const { return m_schemes; }
    kvui::KVListControl* getGroupList() const { return m_groups; }
    kvui::KVListControl* getItemList() const { return m_items; }
    kvui::KVColourSwatch* getSwatch() const { return m_swatch; }
    kvui::KVFloatSlider* getGammaSlider() const { return m_gamma; }
    kvui::Button* getRemoveButton() const { return m_remove; }
    kvui::Button* getUndoButton() const { return m_undo; }
    kvui::Button* getRedoButton() const { return m_redo; }

private:
    wxString selectedText(const kvui::KVListControl* list) const;

    int m_groupRow = 0;
    int m_itemRow = 0;
    kvui::KVComboBox* m_schemes = nullptr;
    kvui::Button* m_add = nullptr;
    kvui::Button* m_remove = nullptr;
    kvui::Button* m_rename = nullptr;
    kvui::KVListControl* m_groups = nullptr;
    kvui::KVListControl* m_items = nullptr;
    kvui::KVColourSwatch* m_swatch = nullptr;
    kvui::Button* m_undo = nullptr;
    kvui::Button* m_redo = nullptr;
    kvui::Button* m_reset = nullptr;
    kvui::KVFloatSlider* m_gamma = nullptr;
    bool m_observing = false;
};

/// Names a new scheme or renames the active one.
class ORVCORE_API AddRenameColourScheme : public kvui::Dialog
{
public:
    enum AddRenameMode
    {
        Add = 0,
        Rename = 1,
    };

    bool build(wxWindow* parent, wxWindowID id);
    void setMode(int mode);
    void setColourSchemeName(const wxString& name);
    /// Centres on the parent and shows the dialog modally.
    int run();

    void onEditColourSchemeName(wxCommandEvent& event);
    void onOK(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);

    kvui::KVSimpleTextCtrl* getNameBox() const { return m_name; }
    wxButton* getOkButton() const { return m_ok; }

    /// Test support: runs the built dialog in place of ShowModal (empty for ShowModal).
    using ModalRunner = std::function<int(AddRenameColourScheme& dialog)>;
    static void setModalRunner(ModalRunner runner);

private:
    void ensureValidSchemeName();

    wxString m_schemeName;
    int m_mode = Add;
    kvui::KVSimpleTextCtrl* m_name = nullptr;
    wxButton* m_ok = nullptr;
};

/// The modeless dialog the main frame shows the colour editor in.
class ORVCORE_API ModelessColourEditor : public kvui::Dialog
{
public:
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);
    ColourEditor* getEditor() const { return m_editor; }

private:
    ColourEditor* m_editor = nullptr;
};

} // namespace ORV
