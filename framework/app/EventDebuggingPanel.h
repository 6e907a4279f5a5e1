#pragma once

// A panel listing every event type the window manager knows, with a Block and a Log check
// box each; it follows blocks and logging switched elsewhere.

#include "framework/app/ORVCoreExport.h"
#include "framework/app/WindowManager.h"
#include "platform/kvwidgets/Window.h"

namespace kvui {
class KVListControl;
class KVListEvent;
} // namespace kvui

class ORVCORE_API wxEventDebuggingPanel : public kvui::Panel, public ORV::EventInfoWxObserver
{
public:
    static constexpr int eventColumn = 0;
    static constexpr int blockColumn = 1;
    static constexpr int logColumn = 2;

    /// Registers with the window manager of the framework's globals.
    wxEventDebuggingPanel();
    ~wxEventDebuggingPanel() override;

    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, const kvui::KVStyle& style = kvui::KVStyle(),
                const wxString& name = L"wxEventDebuggingPanel");

    void onWxEventBlocked(int type, bool blocked) override;
    void onWxEventLoggingEnabled(int type, bool enabled) override;

    kvui::KVListControl* getList() const { return m_list; }

private:
    void onCheck(kvui::KVListEvent& event);
    void setCheck(int type, int column, bool checked);

    ORV::WindowManager* m_windows;
    kvui::KVListControl* m_list = nullptr;
};
