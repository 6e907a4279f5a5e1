#pragma once

// A tool bar of script-editing tools for one text control that lives elsewhere: loading and
// reloading a script file, the function list, a find box with its options, the
// find-and-replace and go-to-line dialogs, line numbers, folding and commenting, with
// keyboard shortcuts on the control. The host picks the tools with a bit mask.

#include "framework/app/ORVCoreExport.h"

#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/TextControl.h"

#include <wx/weakref.h>

namespace kvui {
class KVComboBox;
}

namespace ORV {

class ScriptSearchReplace;

class ORVCORE_API ScriptTools : public kvui::KVToolBar
{
public:
    /// Tool bits of the mask, in tool-bar order.
    enum Tool
    {
        OpenScriptTool = 0x1,
        OpenPreviousScriptTool = 0x2,
        FunctionsTool = 0x4,
        FindAndReplaceTool = 0x8,
        FindButtonTool = 0x10,
        FindBoxTool = 0x20,
        MatchCaseTool = 0x40,
        MatchWholeWordTool = 0x80,
        RegularExpressionTool = 0x100,
        GoToLineTool = 0x200,
        LineNumbersTool = 0x400,
        FoldingTool = 0x800,
        CommentTool = 0x1000,
    };

    /// Tool ids.
    enum Id
    {
        FindButtonId = 5999,
        FindBoxId = 6000,
        FunctionsId = 6001,
        GoToLineId = 6002,
        LineNumbersId = 6004,
        FoldingId = 6005,
        OpenScriptId = 6006,
        OpenPreviousScriptId = 6007,
        MatchCaseId = 6008,
        MatchWholeWordId = 6009,
        RegularExpressionId = 6010,
        CommentId = 6011,
        FindAndReplaceId = 6012,
    };

    explicit ScriptTools(kvui::TextControl* control = nullptr);
    ~ScriptTools() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const kvui::KVStyle& style,
                long toolMask, const wxString& name = "ScriptTools");

    /// Moves the key bindings to the control and styles it.
    void setScriptEditor(kvui::TextControl* control);
    kvui::TextControl* getScriptEditor() const { return m_control.get(); }

    void setSearchItems(const wxArrayString& items);
    wxArrayString getSearchItems() const;
    void setSearchText(const wxString& text);
    wxString getSearchText() const;
    void setMatchCase(bool on) { ToggleTool(MatchCaseId, on); }
    void setMatchWholeWord(bool on) { ToggleTool(MatchWholeWordId, on); }
    void setMatchRegex(bool on) { ToggleTool(RegularExpressionId, on); }
    bool getMatchCase() const { return GetToolState(MatchCaseId); }
    bool getMatchWholeWord() const { return GetToolState(MatchWholeWordId); }
    bool getMatchRegex() const { return GetToolState(RegularExpressionId); }
    void setShowLineNumbers(bool show);
    bool getShowLineNumbers() const;
    void setShowCodeTree(bool show);
    bool getShowCodeTree() const;
    const wxString& getReloadPath() const { return m_reloadPath; }
    kvui::KVComboBox* getFindBox() const { return m_findBox; }
    kvui::KVComboBox* getFunctionList() const { return m_functionList; }
    ScriptSearchReplace* getSearchReplaceDialog() const { return m_searchReplace; }

    /// Styles the control through the colour manager (also under its other three names).
    void updateColours();
    void initialiseAppearance() { updateColours(); }
    void onColourChanged() { updateColours(); }
    void onColourSchemeChanged() { updateColours(); }
    void onActiveColourSchemeChanged() override;

    void onKeyDown(wxKeyEvent& event);

    // Handlers, public so hosts and automation can drive the tools.
    void onSearchButton(wxCommandEvent& event);
    void onLoadScript(wxCommandEvent& event);
    void onFileReload(wxCommandEvent& event);
    void onComment(wxCommandEvent& event);
    void onLineNumbers(wxCommandEvent& event);
    void onScriptFolding(wxCommandEvent& event);
    void onGotoLine(wxCommandEvent& event);
    void onSearchReplace(wxCommandEvent& event);
    void onFunctionListExpanding(wxCommandEvent& event);
    void onFunctionListSelected(wxCommandEvent& event);
    void onDummy(wxCommandEvent& event) { event.Skip(false); }

private:
    void onSearchTextKeyDown(wxKeyEvent& event);
    void onControlDestroyed(wxWindowDestroyEvent& event);
    void unbindControl();
    bool readFile(const wxString& path, wxString& text) const;
    void replaceText(const wxString& text);

    ScriptSearchReplace* m_searchReplace = nullptr;
    wxWeakRef<kvui::TextControl> m_control;
    kvui::KVComboBox* m_findBox = nullptr;
    kvui::KVComboBox* m_functionList = nullptr;
    wxString m_reloadPath;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(ScriptTools);
};

} // namespace ORV

wxDECLARE_EXPORTED_EVENT(ORVCORE_API, wxEVT_SCRIPT_TOOL_TEXT_REPLACED, wxCommandEvent);
