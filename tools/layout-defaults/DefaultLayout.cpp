#include "tools/layout-defaults/DefaultLayout.h"

#include <wx/aui/aui.h>

namespace layoutdefaults {

namespace {

struct PaneSpec
{
    const wchar_t* name;
    int direction;
    int row;
    int position;
    int width;
    int height;
    std::vector<std::wstring> windows;
    /// Its share of a dock it shares with others (the docking library's unit: 100000).
    int proportion = 100000;
};

const std::vector<PaneSpec>& panes()
{
    static const std::vector<PaneSpec> specs = {
        {L"pane0", wxAUI_DOCK_CENTRE, 0, 0, 600, 400, {L"Viewport"}},
        {L"pane1", wxAUI_DOCK_TOP, 0, 0, 600, 60, {L"Agent Control"}},
        // The session's two lists get the larger part of the left side.
        {L"pane2", wxAUI_DOCK_LEFT, 0, 0, 260, 300, {L"Session"}, 150000},
        {L"pane3", wxAUI_DOCK_LEFT, 0, 1, 260, 300, {L"Environment"}, 100000},
        {L"pane4", wxAUI_DOCK_RIGHT, 0, 0, 300, 600, {L"Inspector"}},
        {L"pane5",
         wxAUI_DOCK_BOTTOM,
         0,
         0,
         600,
         300,
         {L"Network", L"Log", L"Watch", L"Console", L"Packet Debugger", L"Storage Debugger"}},
    };
    return specs;
}

// The cards' strip spans the whole width; under it the side docks run the full height, so
// the inspector and the environment lists keep their rows at small sizes; the log dock sits
// between them.
int layerOf(int direction)
{
    switch (direction) {
    case wxAUI_DOCK_TOP: return 2;
    case wxAUI_DOCK_LEFT:
    case wxAUI_DOCK_RIGHT: return 1;
    default: return 0;
    }
}

// One pane in the docking library's perspective notation.
std::wstring paneText(const PaneSpec& spec)
{
    wxAuiPaneInfo info;
    info.Name(spec.name).CaptionVisible(true).MaximizeButton(false).Direction(spec.direction);
    if (spec.direction == wxAUI_DOCK_CENTRE)
        info.CenterPane();
    const wxString text =
        wxString::Format("name=%s;caption=;state=%u;dir=%d;layer=%d;row=%d;pos=%d;prop=%d;bestw=%d;besth=%d;"
                         "minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1",
                         spec.name, info.state, spec.direction, layerOf(spec.direction), spec.row, spec.position, spec.proportion, spec.width,
                         spec.height);
    return text.ToStdWstring();
}

} // namespace

const std::vector<std::wstring>& defaultWindowNames()
{
    static const std::vector<std::wstring> names = [] {
        std::vector<std::wstring> all;
        for (const PaneSpec& spec : panes())
            all.insert(all.end(), spec.windows.begin(), spec.windows.end());
        return all;
    }();
    return names;
}

std::unique_ptr<LayoutData::LayoutDB> buildDefaultLayout()
{
    auto layout = std::make_unique<LayoutData::LayoutDB>(L"Default");
    std::wstring perspective = L"layout2|";
    for (const PaneSpec& spec : panes()) {
        auto* pane = new LayoutData::Pane(spec.name, nullptr, 0);
        layout->panes().add(pane);
        for (const std::wstring& name : spec.windows) {
            auto* window = new LayoutData::Window();
            window->displayName() = name;
            pane->windows().add(window);
        }
        perspective += paneText(spec) + L"|";
    }
    perspective += L"dock_size(1,2,0)=80|dock_size(2,1,0)=300|dock_size(3,0,0)=300|dock_size(4,1,0)=260|";
    layout->auiPerspectiveString() = perspective;
    layout->locked() = false;
    layout->clearUndoHistory();
    layout->setCheckpoint();
    return layout;
}

} // namespace layoutdefaults
