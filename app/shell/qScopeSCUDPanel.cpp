/*
 * Edits, compiles and runs console scripts. A text change, whether typed, loaded or dropped,
 * restarts a one-shot timer; when it fires, the editor's text goes to the runner and is run, and
 * it runs again for each decoded frame the observer hub reports. The runner reports back through
 * addOutputLine, and scripts reach the viewport through an adapter that the session's VM host is
 * made with. The panel borrows that host from the session at construction and does without it when
 * it is null, while it owns the runner and the dictionary.
 */
#include "app/shell/qScopeSCUDPanel.h"

#include "app/capture/DebugLineList.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/SceneNodeFlags.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qScopeSessionSeams.h"
#include "app/viewport/qScopeViewportNVSG.h"
#include "app/scripting/qScopeSCUDVMData.h"
#include "app/src/qScopePreferences.h"
#include "framework/app/EnvData.h"
#include "framework/app/IconPictures.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/DisplayItems.h"
#include "platform/kvdatabase2/Xml.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/AutoCompleteDictionary.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/GUIServices.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/PanelBuilder.h"
#include "platform/kvwidgets/Pictures.h"
#include "platform/kvwidgets/SaveFileDialog.h"

#include <algorithm>

#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/sizer.h>

qScopeSCUDPanel* gSCUDPanel = nullptr;

wxIMPLEMENT_CLASS(qScopeSQTextControl, kvui::TextControl);

namespace {

// The words are separated by spaces, so the first literal has to end in one: without it "in" and
// "local" would join to "inlocal".
const wchar_t* const kKeywords =
    L"base break case catch class clone continue const default delete else enum extends for foreach function if in "
    L"local null resume return switch this throw try typeof while yield constructor instanceof true false static";
const wchar_t* const kScriptWildcard = L"SCUD Script (*.nut)|*.nut";
const wxColour kTextColour(215, 229, 229);

// The host belongs to the session. The result is null while there is no session or it has no
// console VM, so callers have to test it.
qScopeSCUDVMData* consoleHost()
{
    return gScopeData != nullptr && gScopeData->scriptVM ? *gScopeData->scriptVM : nullptr;
}

wxString scriptFolder()
{
    // An empty result means that there is no environment: showLoadMenu then skips its folder scan,
    // and the dialogs get an empty start folder.
    return ORV::gORV.envData != nullptr ? ORV::gORV.envData->getCommonDocumentsDir() : wxString();
}

wxColour errorColour()
{
    if (ORV::gORV.colourManager != nullptr)
        return ORV::gORV.colourManager->getActiveDisplayItemColour(ORV::APPLICATION_GROUP, ORV::HIGHLIGHT_ERROR_TEXT);
    // Without a colour manager a fixed light red takes the place of the scheme's error colour.
    return wxColour(255, 80, 80);
}

// The viewport panel the console scripts move and write on.
class ProgramConsoleViewport : public qScopeConsoleViewport
{
public:
    // The last viewport is looked up again in each call and no pointer to it is kept, so viewports
    // may come and go while the VM host goes on using this one adapter. Without a viewport the
    // other calls do nothing.
    bool hasViewport() const override { return qScopeViewportNVSG::last() != nullptr; }
    void moveScriptableCamera(const nvmath::Vec3f& position) override
    {
        if (qScopeViewportNVSG* viewport = qScopeViewportNVSG::last())
            viewport->moveScriptableCamera(position);
    }
    void setOnScreenText(const std::string& text) override
    {
        if (qScopeViewportNVSG* viewport = qScopeViewportNVSG::last()) {
            // The text has to be in the model before updateOverlayText, which is not passed any
            // text itself.
            viewport->model->scriptOverlayText = text;
            viewport->updateOverlayText();
        }
    }
    void requestRepaint() override
    {
        if (qScopeViewportNVSG* viewport = qScopeViewportNVSG::last())
            viewport->requestRepaint();
    }
};

// Lives at file scope because its address is handed to hosts that outlast the call that makes
// them.
ProgramConsoleViewport g_programViewport;

} // namespace

void installConsoleHostFactory()
{
    // The session gets a matching pair, one function to make a host and one to delete it, so that
    // the delete happens where the host's full type is known.
    qScopeSeams::installConsoleVM([](DebugLineList* lines) { return new qScopeSCUDVMData(lines, &g_programViewport); },
                                  [](qScopeSCUDVMData* host) { delete host; });
}

void removeConsoleHostFactory()
{
    qScopeSeams::installConsoleVM(nullptr, nullptr);
}

bool SqDnDHandler::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files)
{
    if (files.IsEmpty())
        return false;
    const wxString& path = files[0];
    // The search runs from the end, so only the last dot counts: "C:\a.b\Demo.NUT" gives "nut",
    // while "C:\x.nut\readme" gives "nut\readme" and is not loaded.
    const int dot = path.Find(L'.', true);
    const wxString extension = dot == wxNOT_FOUND ? wxString() : path.Mid(std::size_t(dot) + 1).Lower();
    // The global panel is used only when it holds this handler's editor; otherwise the drop would
    // replace the text of a different panel.
    if (extension == L"nut" && gSCUDPanel != nullptr && gSCUDPanel->editor() == m_editor)
        gSCUDPanel->loadScript(path);
    // Once there is a file the drop counts as accepted, even when its extension kept it from being
    // loaded.
    return true;
}

qScopeSQTextControl::qScopeSQTextControl(wxWindow* parent)
    : kvui::KVScriptControl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, L"qScopeSQTextControl")
{
    // The script control's own languages stay out of it: this editor has its own lexer.
    setSyntaxHighlighting(PlainText);
    kvui::GUIServices& gui = kvui::GUIServices::get();
    // The default style has to be complete before StyleClearAll, which copies it to the other
    // styles. Colours set for single styles before that call would be lost, so they follow it.
    StyleSetBackground(wxSTC_STYLE_DEFAULT, gui.getControlDarkerTintColour());
    StyleSetForeground(wxSTC_STYLE_DEFAULT, kTextColour);
    StyleClearAll();
    for (int style = 0; style <= 18; ++style) {
        StyleSetForeground(style, kTextColour);
        StyleSetBackground(style, gui.getControlDarkerTintColour());
    }
    // During construction a virtual call stops at the class being built: the base constructor
    // could not reach this class's initLexer, so it is called here.
    initLexer();
    // These numbers are style indices of the lexer chosen in initLexer, so another lexer there
    // would need another mapping here.
    StyleSetForeground(5, wxColour(38, 139, 210));
    StyleSetForeground(4, wxColour(211, 54, 130));
    StyleSetForeground(10, wxColour(147, 161, 161));
    StyleSetForeground(1, wxColour(133, 173, 0));
    StyleSetForeground(2, wxColour(133, 173, 0));
    StyleSetForeground(6, wxColour(203, 75, 22));
    Colourise(0, -1);
    SetCaretForeground(wxColour(247, 247, 247));
    SetSelForeground(true, wxColour(7, 54, 66));
    SetSelBackground(true, wxColour(203, 75, 22));
    SetProperty(L"fold", L"0");
    SetMarginLeft(4);
    SetMarginRight(4);
    SetIndentationGuides(wxSTC_IV_NONE);
    SetHighlightGuide(0);
    SetUseHorizontalScrollBar(false);
    AutoCompSetMaxHeight(10);
    // The widths are zeroed before line numbers are switched on; the other way round, the number
    // margin could be closed again.
    for (int margin = 0; margin <= 3; ++margin)
        SetMarginWidth(margin, 0);
    enableLineNumbers(true);
    StyleSetBackground(wxSTC_STYLE_LINENUMBER, gui.getControlBackgroundColour());
    StyleSetForeground(wxSTC_STYLE_LINENUMBER, kTextColour);
    setCommentPrefix(L"//");
    // Owned here only until takeDropHandler releases it to the panel; a second call there returns
    // null.
    m_dropHandler = std::make_unique<SqDnDHandler>(this);
}

void qScopeSQTextControl::initLexer()
{
    SetLexer(wxSTC_LEX_CPP);
    SetKeyWords(0, kKeywords);
}

qScopeSCUDPanel::qScopeSCUDPanel(wxWindow* parent)
    : kvui::Panel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), L"qScopeSCUDPanel"),
      m_compileTimerId(wxWindow::NewControlId()), m_compileTimer(this, m_compileTimerId)
{
    // The newest panel takes over the global, which is why the destructor clears it only while it
    // still points to itself.
    gSCUDPanel = this;
    if (g_observerHub != nullptr)
        g_observerHub->addPlaybackObserver(this);
    m_errorAttr = kvui::KVColumnItemAttr(errorColour());
    // Read once, and before buildLayout, which takes the overlay button's first state from the
    // host's line list. A host made later is not picked up by this panel.
    m_host = consoleHost();
    buildLayout();

    m_dictionary = std::make_unique<kvui::AutoCompleteDictionary>(
        L"abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        L"abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890.:[]*", L'{', L'}', L"null", L".:", L'*');
    if (m_host != nullptr) {
        std::vector<std::wstring> lines(m_host->descriptions.begin(), m_host->descriptions.end());
        m_dictionary->load(lines);
    }
    m_editor->setAutoCompleteDictionary(m_dictionary.get());
    // The runner gets the panel as its Output, so the output list has to exist before it can
    // report anything.
    m_runner = std::make_unique<qScopeConsoleRunner>(m_host, this);

    m_editor->Bind(wxEVT_STC_CHANGE, &qScopeSCUDPanel::onTextChanged, this);
    Bind(wxEVT_TIMER, &qScopeSCUDPanel::onCompileTimer, this, m_compileTimerId);
    m_saveButton->Bind(wxEVT_BUTTON, &qScopeSCUDPanel::onSave, this);
    m_loadButton->Bind(wxEVT_BUTTON, &qScopeSCUDPanel::onLoad, this);
    m_agentButton->Bind(wxEVT_BUTTON, &qScopeSCUDPanel::onAgentIteration, this);
    m_outlineButton->Bind(wxEVT_BUTTON, &qScopeSCUDPanel::onOutline, this);
    m_overlayButton->Bind(wxEVT_BUTTON, &qScopeSCUDPanel::onOverlay, this);
    m_output->Bind(wxEVT_KEY_DOWN, &qScopeSCUDPanel::onOutputKey, this);
    Bind(wxEVT_MENU, &qScopeSCUDPanel::onBrowse, this, browseId);
    // browseId is 5999, just below this range, so the Browse entry cannot be taken for a listed
    // file.
    Bind(wxEVT_MENU, &qScopeSCUDPanel::onLoadListed, this, firstFileId, lastFileId);
    // A window owns its drop target and deletes it, which is why the editor gives the handler up
    // instead of lending it.
    SetDropTarget(m_editor->takeDropHandler());
}

qScopeSCUDPanel::~qScopeSCUDPanel()
{
    // The timer and the hub are cut off before the runner goes, since the handlers they call use
    // it.
    m_compileTimer.Stop();
    if (g_observerHub != nullptr)
        g_observerHub->removePlaybackObserver(this);
    if (gSCUDPanel == this)
        gSCUDPanel = nullptr;
    // Released ahead of the other members, because it was given this panel as its Output.
    m_runner.reset();
}

void qScopeSCUDPanel::buildLayout()
{
    kvui::PanelBuilder builder(this);
    wxSplitterWindow* splitter = builder.beginHorizontalSplitter(100);
    m_editor = new qScopeSQTextControl(builder.getParent());
    builder.add(m_editor, 1, wxEXPAND | wxALL, 2);
    builder.nextPane();
    builder.beginHorizontal(0, wxEXPAND);
    builder.addStaticText(L" Script Output", 4);
    builder.addStretchSpacer();
    wxWindow* parent = builder.getParent();
    m_saveButton = new kvui::Button(parent, wxID_ANY, L"Save...", wxNullBitmap, wxDefaultPosition, wxSize(100, -1));
    m_saveButton->SetToolTip(L"Save the script contents to a file");
    m_saveButton->setHelpBitmap(kvui::pictureBitmap(ORV::Icons::SaveFile_xpm));
    builder.add(m_saveButton, 0, wxALL, 1);
    m_loadButton = new kvui::Button(parent, wxID_ANY, L"Load...", wxNullBitmap, wxDefaultPosition, wxSize(100, -1));
    m_loadButton->SetToolTip(L"Load a replacement script from a file");
    m_loadButton->setHelpBitmap(kvui::pictureBitmap(ORV::Icons::OpenFile_xpm));
    builder.add(m_loadButton, 0, wxALL, 1);
    builder.addSeparator();
    auto toggle = [&](const wxString& tip, const char* const* on, const char* const* off, bool checked) {
        auto* button = new kvui::Button(parent, wxID_ANY, wxEmptyString, wxNullBitmap, wxDefaultPosition,
                                        wxDefaultSize, kvui::Button::Check);
        button->setBitmaps(kvui::pictureBitmap(on), kvui::pictureBitmap(off));
        button->SetToolTip(tip);
        button->setChecked(checked);
        builder.add(button, 0, wxALL, 1);
        return button;
    };
    // The overlay flag lives in the line list and may have been set before this panel was made, so
    // that button starts from it; the other two start unchecked.
    DebugLineList* lines = m_host != nullptr ? m_host->lineList : nullptr;
    m_agentButton = toggle(L"Toggle agent iteration mode", ORV::Icons::LoopAnimation_xpm, ORV::Icons::SingleStep_xpm,
                           false);
    m_outlineButton = toggle(L"Toggle debug draw outlining", ORV::Icons::boxPlus16, ORV::Icons::boxMinus16, false);
    m_overlayButton = toggle(L"Toggle debug draw overlay render mode", ORV::Icons::extentsOnDark16, ORV::Icons::blank16,
                             lines != nullptr && lines->isOverlay());
    builder.end();
    m_output = new kvui::KVListControl(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 50),
                                       kvui::KVListControl::MultipleSelection);
    m_output->addColumn(L"Output", 2000);
    m_output->setFixedWidthFont(qScopePreferences::fixedWidth());
    builder.add(m_output, 1, wxEXPAND);
    builder.finish();
    // The output list sits under the editor, and the editor takes what the panel grows by.
    // The output keeps its bar, its header and at least three lines, and five once the panel
    // has room for them: a position from the bottom, which the splitter holds on to until
    // the panel first is large enough for it.
    const int barHeight = m_saveButton->GetBestSize().y + 2;
    // A row is taken as the character height plus 6 pixels. With a bar of 27 and rows of 20,
    // wanted is 27 + 6 * 20 = 147 and the minimum 27 + 4 * 20 = 107; one row in each is the
    // header.
    const int lineHeight = m_output->GetCharHeight() + 6;
    const int wanted = barHeight + 6 * lineHeight;
    splitter->SetSplitMode(wxSPLIT_HORIZONTAL);
    splitter->SetMinimumPaneSize(barHeight + 4 * lineHeight);
    splitter->SetSashGravity(1.0);
    splitter->SetSashPosition(-wanted);
    // A squeeze took the output's lines; growing gives them back before the editor grows.
    splitter->Bind(wxEVT_SIZE, [splitter, wanted, last = 0](wxSizeEvent& event) mutable {
        // The splitter's own size handling still has to run, or the panes would not be laid out.
        event.Skip();
        const int height = event.GetSize().y;
        // last is 0 until the first size event, so that one does not count as growth.
        const bool grew = last > 0 && height > last;
        last = height;
        if (!grew || !splitter->IsSplit())
            return;
        // Deferred because this handler runs before the splitter has applied the new size, and the
        // sash position read now would be the old one.
        splitter->CallAfter([splitter, wanted] {
            const int total = splitter->GetClientSize().y;
            const int output = total - splitter->GetSashPosition() - splitter->GetSashSize();
            if (output >= wanted)
                return;
            // With wanted at 147, a height of 400 and a 5 pixel sash at 288, the output has 107;
            // the target is 400 - 5 - 147 = 248, so the sash moves up by 40. The max keeps the
            // editor at its minimum height when the panel is low.
            const int position = std::max(splitter->GetMinimumPaneSize(), total - splitter->GetSashSize() - wanted);
            // Only upward moves are made, so this step cannot shrink the output.
            if (position < splitter->GetSashPosition())
                splitter->SetSashPosition(position);
        });
    });
}

void qScopeSCUDPanel::addOutputLine(const std::wstring& text, bool error)
{
    const long item = m_output->addItem(text);
    if (error)
        m_output->setItemAttr(item, &m_errorAttr);
    m_output->scrollToLastItem();
}

// Starting a running one-shot timer again restarts its delay: changes at 0, 300 and 450 ms lead to
// one compile, at 950 ms.
void qScopeSCUDPanel::onTextChanged(wxStyledTextEvent& event)
{
    // Typing postpones the compile: it happens once the text rests.
    m_compileTimer.StartOnce(compileDelayMs);
    event.Skip();
}

void qScopeSCUDPanel::onCompileTimer(wxTimerEvent&)
{
    compileAndRun();
}

void qScopeSCUDPanel::compileAndRun()
{
    // Cleared once, before the compile, so that anything compiling reports stays above what the
    // run adds.
    m_output->deleteAllItems();
    m_runner->compile(m_editor->GetText().ToStdWstring());
    // The run is asked for without testing the outcome of the compile, so the runner has to cope
    // with a text that did not compile.
    runScript();
    repaintViewport();
}

void qScopeSCUDPanel::runScript()
{
    // The agent roots are looked up anew for each run and not kept between frames; with the button
    // off the list is empty.
    const std::vector<std::wstring> agents =
        m_agentButton->isChecked() ? qScopeConsoleRunner::presentAgentRoots(gScopeData) : std::vector<std::wstring>();
    // GetTextLength counts the bytes of the editor's UTF-8 text, not its characters.
    m_runner->run(std::size_t(m_editor->GetTextLength()), m_agentButton->isChecked(), agents);
}

void qScopeSCUDPanel::onFrameDecoded(std::uint32_t)
{
    // A frame's output replaces that of the frame before. Nothing is compiled here: the runner
    // works with what it was last given.
    m_output->deleteAllItems();
    runScript();
}

void qScopeSCUDPanel::repaintViewport()
{
    // A host may have no viewport adapter, and the adapter may have no viewport behind it, hence
    // the three tests.
    if (m_host != nullptr && m_host->viewport != nullptr && m_host->viewport->hasViewport())
        m_host->viewport->requestRepaint();
}

void qScopeSCUDPanel::onAgentIteration(wxCommandEvent&)
{
    // The mode is not stored in a field; runScript reads it from the button.
    runScript();
    repaintViewport();
}

void qScopeSCUDPanel::onOutline(wxCommandEvent&)
{
    // Outlining is set on the line list's scene node, while onOverlay sets its flag on the list
    // itself. Without a host the button changes only its own state.
    if (m_host != nullptr && m_host->lineList != nullptr)
        setNodeOutlined(m_host->lineList->getGeoNode(), m_outlineButton->isChecked());
    repaintViewport();
}

void qScopeSCUDPanel::onOverlay(wxCommandEvent&)
{
    if (m_host != nullptr && m_host->lineList != nullptr)
        m_host->lineList->setOverlay(m_overlayButton->isChecked());
    repaintViewport();
}

void qScopeSCUDPanel::onOutputKey(wxKeyEvent& event)
{
    const std::vector<long> selected = m_output->GetSelection();
    // front() and back() need a selection that is not empty. The event is skipped in either case,
    // so that the list's other keys go on working.
    if (event.GetKeyCode() == 'C' && event.ControlDown() && !selected.empty())
        m_output->copyTextToClipboard(0, selected.front(), selected.back());
    event.Skip();
}

bool qScopeSCUDPanel::saveScript(const wxString& path)
{
    // loadScript makes the reverse conversion, so both have to keep to UTF-8.
    return db2::writeFileAtomically(path.ToStdWstring(), KVutils::wideToUtf8(m_editor->GetText().ToStdWstring()));
}

bool qScopeSCUDPanel::loadScript(const wxString& path)
{
    // The file is read into a local first, so a failed read leaves the editor's text as it was.
    std::string bytes;
    if (!db2::readFile(path.ToStdWstring(), bytes))
        return false;
    // The change starts the compile timer, as typing does.
    m_editor->SetText(KVutils::utf8ToWide(bytes));
    return true;
}

void qScopeSCUDPanel::onSave(wxCommandEvent&)
{
    const kvui::SaveFileDialogRequest request{
        .parent = this, .title = L"Save SCUD Script...", .folder = scriptFolder(), .wildcard = kScriptWildcard,
        .confirmOverwrite = true};
    wxString path;
    // A cancelled dialog ends here, with nothing written and no message.
    if (!kvui::showSaveFileDialog(request, path))
        return;
    if (!saveScript(path)) {
        const wxString caption =
            ORV::gORV.envData != nullptr ? ORV::gORV.envData->getAppLongDisplayName() : wxString(L"qScope3");
        kvui::KVMessageBox(L"Failed to write script data to file", caption, wxOK | wxCENTRE | wxICON_ERROR);
    }
}

void qScopeSCUDPanel::onLoad(wxCommandEvent&)
{
    showLoadMenu();
}

void qScopeSCUDPanel::showLoadMenu()
{
    // Rebuilt at each opening, because the menu ids are positions in this list.
    m_scriptFiles.Clear();
    const wxString folder = scriptFolder();
    // The folder is tested first because wxDir reports an error for a missing one. wxDIR_FILES
    // alone keeps the scan out of subfolders.
    if (!folder.empty() && wxDirExists(folder))
        wxDir::GetAllFiles(folder, &m_scriptFiles, L"*.nut", wxDIR_FILES);
    if (m_scriptFiles.IsEmpty()) {
        showLoadDialog();
        return;
    }
    // File i gets id 6000 + i, so the third has 6002, and onLoadListed subtracts 6000 again. The
    // menu can be a local since PopupMenu returns only once it has closed.
    wxMenu menu;
    for (std::size_t i = 0; i < m_scriptFiles.size(); ++i)
        menu.Append(firstFileId + int(i), wxFileName(m_scriptFiles[i]).GetName());
    menu.AppendSeparator();
    menu.Append(browseId, L"Browse...");
    PopupMenu(&menu, m_loadButton->GetPosition());
}

void qScopeSCUDPanel::showLoadDialog()
{
    wxFileDialog dialog(this, L"Load SCUD Script...", scriptFolder(), wxEmptyString, kScriptWildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK)
        loadScript(dialog.GetPath());
}

void qScopeSCUDPanel::onBrowse(wxCommandEvent&)
{
    showLoadDialog();
}

void qScopeSCUDPanel::onLoadListed(wxCommandEvent& event)
{
    // The binding starts at firstFileId, so the difference is not negative; the size test below
    // catches an id past the end of the list.
    const std::size_t index = std::size_t(event.GetId() - firstFileId);
    if (index < m_scriptFiles.size())
        loadScript(m_scriptFiles[index]);
    // Cleared last, because loadScript is passed a reference to an element of this list.
    m_scriptFiles.Clear();
}
