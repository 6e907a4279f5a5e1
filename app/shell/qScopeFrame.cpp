#include "app/shell/qScopeFrame.h"

#include "app/capture/qScopeConnection.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeIcons.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeSCUDPanel.h"
#include "app/viewport/qScopeViewportNVSG.h"
#include "app/src/qScopePreferences.h"
#include "framework/app/EnvData.h"
#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvlua/LuaClass.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/Menu.h"
#include "platform/luaplus/LuaState.h"

#include <wx/accel.h>
#include <wx/dcbuffer.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <lua.hpp>

qScopeFrame* gMainFrame = nullptr;

using namespace qScopePreferences;

namespace {

// The stock windows whose panels this build does not make yet; asking for one logs once.
const wchar_t* const unbuiltStockWindows[] = {
    L"AgentInspector", L"AgentControl", L"Session", L"Environment", L"Watch", L"Log", L"Network",
    L"PacketDebugger", L"StorageDebugger", L"qScopeStatusBar",
};

wxString longDisplayName()
{
    return ORV::gORV.envData != nullptr ? ORV::gORV.envData->getAppLongDisplayName() : wxString(L"Corvane qScope");
}

wxString displayName()
{
    return ORV::gORV.envData != nullptr ? ORV::gORV.envData->getAppDisplayName() : wxString(L"qScope");
}

void logInfo(const wxString& text)
{
    if (ORV::gORV.logger != nullptr)
        ORV::gORV.logger->log(KVutils::BasicLogger::Info, text.wc_str());
}

} // namespace

qScopeFrame::qScopeFrame(ORV::ORVCommonApp* app)
    : kvlua::LuaFrame(app, L"MainFrame")
{
    gMainFrame = this;
    kvlua::LuaUIManager::addStockMenuFactory(this);
    kvlua::LuaUIManager::addStockWindowFactory(this);
    Bind(wxEVT_MENU, &qScopeFrame::onToggleFixedWidthFonts, this, fixedWidthFontsId);
    Bind(wxEVT_MENU, &qScopeFrame::onToggleRayTracing, this, rayTracingId);
}

qScopeFrame::~qScopeFrame()
{
    if (m_loadingDialog != nullptr)
        m_loadingDialog->Destroy();
    qScopeShellServices::install(nullptr);
    kvlua::LuaUIManager::removeStockWindowFactory(this);
    kvlua::LuaUIManager::removeStockMenuFactory(this);
    if (ORV::gORV.windowManager != nullptr && ORV::gORV.windowManager->getMainFrame() == this)
        ORV::gORV.windowManager->setMainFrame(nullptr);
    if (gMainFrame == this)
        gMainFrame = nullptr;
}

bool qScopeFrame::create(const wxString& title, const wxPoint& position, const wxSize& size, const wxString& name)
{
    // The 32-by-32 tile of the icon list is the frame's icon.
    if (!kvlua::LuaFrame::Create(nullptr, 0, title, position, size, wxDEFAULT_FRAME_STYLE | wxMAXIMIZE, name,
            wxIcon(qScopeIconPictures[36])))
        return false;
    for (int& id : m_acceleratorIds)
        id = wxWindow::NewControlId();
    SetTitle(longDisplayName());
    addAccelerators();
    kvlua::LuaClassManager::registerClass(this);
    qScopeShellServices::install(this);
    return true;
}

void qScopeFrame::addAccelerators()
{
    Bind(wxEVT_MENU, &qScopeFrame::onToggleConnection, this, m_acceleratorIds[0]);
    Bind(wxEVT_MENU, &qScopeFrame::onDisconnectAndDiscard, this, m_acceleratorIds[1]);
    // Tracking and camera keys act on the agent control panel and the viewport; without
    // those panels they do nothing.
    addAccelerator(wxACCEL_NORMAL, WXK_F5, m_acceleratorIds[0]);
    addAccelerator(wxACCEL_NORMAL, WXK_ESCAPE, m_acceleratorIds[1]);
    addAccelerator(wxACCEL_CTRL, WXK_RIGHT, m_acceleratorIds[2]);
    addAccelerator(wxACCEL_CTRL, WXK_LEFT, m_acceleratorIds[3]);
    addAccelerator(wxACCEL_CTRL, WXK_UP, m_acceleratorIds[4]);
    addAccelerator(wxACCEL_CTRL, WXK_DOWN, m_acceleratorIds[5]);
    addAccelerator(wxACCEL_NORMAL, WXK_SPACE, m_acceleratorIds[6]);
}

void qScopeFrame::onToggleConnection(wxCommandEvent&)
{
    if (gAppContext != nullptr && gAppContext->connection != nullptr)
        gAppContext->connection->toggleConnection();
}

void qScopeFrame::onDisconnectAndDiscard(wxCommandEvent&)
{
    if (gAppContext == nullptr || gAppContext->connection == nullptr)
        return;
    if (gAppContext->connection->isOpen())
        gAppContext->connection->disconnect(true);
    else
        qScopeNetLog::print(2, L"[qScopeConnection] Cannot disconnect, no socket connected");
}

void qScopeFrame::onToggleFixedWidthFonts(wxCommandEvent&)
{
    setPreference(kFixedWidth, !fixedWidth());
    kvui::KVMessageBox(L"Changing font choice requires a restart of qScope to take effect", longDisplayName(),
                       wxOK | wxCENTRE | wxICON_INFORMATION);
}

void qScopeFrame::onToggleRayTracing(wxCommandEvent&)
{
    setPreference(kTracing, !tracing());
    kvui::KVMessageBox(L"Changing rendering engine requires a restart of qScope to take effect", longDisplayName(),
                       wxOK | wxCENTRE | wxICON_INFORMATION);
}

wxWindow* qScopeFrame::createStockWindow(const wxString& name, const LuaPlus::LuaObject& args, wxWindow* parent)
{
    (void)args;
    if (name.IsSameAs(L"Viewport", false)) {
        auto* viewport = new qScopeViewportNVSG(parent != nullptr ? parent : this);
        // Captures dropped on the 3D view load into the frame store.
        viewport->SetDropTarget(new qScopeDropHandler());
        return viewport;
    }
    if (name.IsSameAs(L"SCUD", false))
        return new qScopeSCUDPanel(parent != nullptr ? parent : this);
    for (const wchar_t* stock : unbuiltStockWindows) {
        if (name.IsSameAs(stock, false)) {
            logInfo(wxString::Format(L"Stock window '%ls' is not part of this build yet.", stock));
            return nullptr;
        }
    }
    return nullptr;
}

kvui::Menu* qScopeFrame::createStockMenu(const wxString& name, const LuaPlus::LuaObject& args)
{
    (void)args;
    if (name.IsSameAs(L"OptionsMenu", false)) {
        auto* menu = new kvui::Menu();
        menu->addCheck(L"Prefer Fixed-Width Fonts", fixedWidthFontsId, fixedWidth());
        menu->addCheck(L"Use OptiX as Viewport Renderer", rayTracingId, tracing());
        // The ray-tracing renderer is never available here; the item still shows the setting.
        menu->Enable(rayTracingId, false);
        return menu;
    }
    for (const wchar_t* stock : {L"LayoutMenu", L"WindowMenu", L"RecentFilesMenu"}) {
        if (name.IsSameAs(stock, false)) {
            logInfo(wxString::Format(L"Stock menu '%ls' is not part of this build yet.", stock));
            return nullptr;
        }
    }
    return nullptr;
}

bool qScopeFrame::buildUI()
{
    if (!initStaticUI(L"createStaticUI"))
        return false;
    // No colour edit made during start-up can be undone.
    if (ORV::gORV.colourManager != nullptr) {
        ORV::gORV.colourManager->freeze();
        ORV::gORV.colourManager->thaw();
        ORV::gORV.colourManager->clearUndoHistory();
    }
    return initLayoutUI(L"createLayoutUI");
}

bool qScopeFrame::switchToLayout(const wxString& name)
{
    logInfo(wxString::Format(L"Layout '%ls' not switched: this build has no layout manager yet.", name));
    return false;
}

int qScopeFrame::pushWindowAtPath(lua_State* L, const wxString& path)
{
    const kvlua::LuaUIPath windowPath(path);
    if (windowPath.isValid())
        windowPath.getNode()->pushLuaObject(L);
    else
        lua_pushnil(L);
    return 1;
}

void qScopeFrame::setMainFrameTitle(const std::wstring& title)
{
    SetTitle(title);
}

void qScopeFrame::repaintMainFrame()
{
    Refresh(false);
}

void qScopeFrame::addRecentFile(const std::wstring& path)
{
    (void)path;
}

void qScopeFrame::getSelectedSlice(int& start, int& end)
{
    start = end = 0;
}

void qScopeFrame::showMessage(const std::wstring& text, bool information)
{
    kvui::KVMessageBox(text, longDisplayName(), wxOK | wxCENTRE | (information ? wxICON_INFORMATION : wxICON_ERROR));
}

void qScopeFrame::beginBusy()
{
    if (m_busyDepth++ == 0)
        wxBeginBusyCursor();
}

void qScopeFrame::endBusy()
{
    if (m_busyDepth > 0 && --m_busyDepth == 0)
        wxEndBusyCursor();
}

bool qScopeFrame::showLoadingDialog()
{
    closeLoadingDialog();
    auto* dialog = new qScopeLoadingDialog();
    if (!dialog->Create(this)) {
        dialog->Destroy();
        return false;
    }
    m_loadingDialog = dialog;
    return true;
}

void qScopeFrame::closeLoadingDialog()
{
    if (m_loadingDialog != nullptr) {
        m_loadingDialog->Destroy();
        m_loadingDialog = nullptr;
    }
}

qScopeFrame* createMainFrame(ORV::ORVCommonApp* app)
{
    LuaPlus::LuaObject metatable =
        kvlua::LuaClassManager::createClassMetatable(qScopeFrame::luaClassName, kvlua::LuaFrame::luaClassName);
    kvlua::LuaFrame::registerClassMembers(metatable);
    kvlua::LuaClassManager::buildMetatable_simpleTableNoGC(metatable);
    auto* frame = new qScopeFrame(app);
    if (!frame->create(displayName(), wxDefaultPosition, wxDefaultSize, L"qScopeFrame")) {
        delete frame;
        return nullptr;
    }
    if (ORV::gORV.windowManager != nullptr)
        ORV::gORV.windowManager->setMainFrame(frame);
    return frame;
}

bool buildMainFrameUI()
{
    if (gMainFrame != nullptr && gMainFrame->buildUI())
        return true;
    kvui::KVMessageBox(L"Error initializing main frame, cannot start application.", displayName(), wxOK | wxCENTRE);
    return false;
}

bool qScopeDropHandler::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files)
{
    if (files.empty())
        return false;
    const wxString& file = files[0];
    const int dot = file.Find(L'.', true);
    const wxString extension = dot == wxNOT_FOUND ? wxString() : file.Mid(dot + 1).Lower();
    if (extension != L"qpk3")
        kvui::KVMessageBox(L"Cannot open file - not QPK3?", longDisplayName(), wxOK | wxCENTRE | wxICON_ERROR);
    else if (gAppContext != nullptr && gAppContext->connection != nullptr)
        gAppContext->connection->netBuffer().loadFile(file.ToStdWstring());
    return true;
}

qScopeLoadingDialog::~qScopeLoadingDialog()
{
    delete m_picture;
}

bool qScopeLoadingDialog::Create(wxWindow* parent)
{
    if (!wxDialog::Create(parent, wxID_ANY, L"Please Wait", wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN,
                          L"qScopeLoadingDialog"))
        return false;
    const wxString path =
        (ORV::gORV.envData != nullptr ? ORV::gORV.envData->getAppResourcesDir() : wxString()) + L"qScopeLoading.png";
    if (wxFileExists(path)) {
        wxImage image;
        if (image.LoadFile(path, wxBITMAP_TYPE_PNG))
            m_picture = new wxBitmap(image);
    }
    if (m_picture == nullptr)
        return false;
    SetClientSize(m_picture->GetSize());
    Centre(wxBOTH | wxCENTRE_ON_SCREEN);
    Bind(wxEVT_PAINT, &qScopeLoadingDialog::onPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Show();
    Refresh();
    Update();
    return true;
}

void qScopeLoadingDialog::onPaint(wxPaintEvent&)
{
    wxBufferedPaintDC dc(this);
    dc.DrawBitmap(*m_picture, 0, 0);
}
