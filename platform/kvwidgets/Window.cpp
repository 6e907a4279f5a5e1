#include "platform/kvwidgets/Window.h"

#include <algorithm>

namespace kvui {

wxIMPLEMENT_DYNAMIC_CLASS(Window, wxWindow);
wxIMPLEMENT_DYNAMIC_CLASS(Panel, Window);
wxIMPLEMENT_DYNAMIC_CLASS(Dialog, wxDialog);
wxIMPLEMENT_DYNAMIC_CLASS(Frame, wxFrame);

Window::Window(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const KVStyle& kvStyle,
               const wxString& name)
{
    Create(parent, id, pos, size, kvStyle, name);
}

bool Window::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const KVStyle& kvStyle,
                    const wxString& name, long style)
{
    m_kvStyle = kvStyle;
    if (!wxWindow::Create(parent, id, pos, size, style, name))
        return false;
    onActiveColourSchemeChanged();
    return true;
}

namespace {

void applyDialogColours(wxWindow& window)
{
    const GUIServices& services = GUIServices::get();
    // A window that paints all of itself shows nothing of the toolkit's style, and each
    // restyle parses a style sheet: it keeps the colours for its own painting (and for the
    // children that take them) without one.
    if (window.GetBackgroundStyle() == wxBG_STYLE_PAINT) {
        window.wxWindowBase::SetForegroundColour(services.getDialogTextColour());
        window.wxWindowBase::SetBackgroundColour(services.getDialogBackgroundColour());
        window.Refresh();
        return;
    }
    // Each colour set restyles the window from both colours, and a restyle parses a style
    // sheet: the text colour is stored first so that the background's restyle takes both.
    const wxColour& text = services.getDialogTextColour();
    const bool textChanged = window.wxWindowBase::SetForegroundColour(text);
    if (!window.SetBackgroundColour(services.getDialogBackgroundColour()) && textChanged) {
        // The background was already set, so the new text colour restyles on its own.
        window.wxWindowBase::SetForegroundColour(wxNullColour);
        window.SetForegroundColour(text);
    }
    window.Refresh();
}

} // namespace

void Window::onActiveColourSchemeChanged()
{
    applyDialogColours(*this);
}

Panel::Panel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const KVStyle& kvStyle,
             const wxString& name)
{
    Create(parent, id, pos, size, kvStyle, name);
}

bool Panel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const KVStyle& kvStyle,
                   const wxString& name)
{
    return Window::Create(parent, id, pos, size, kvStyle, name, wxTAB_TRAVERSAL);
}

bool Frame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                   long style, const wxString& name)
{
    if (!wxFrame::Create(parent, id, title, pos, size, style, name))
        return false;
    onActiveColourSchemeChanged();
    return true;
}

void Frame::onActiveColourSchemeChanged()
{
    applyDialogColours(*this);
}

Dialog::Dialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size, long style,
               const wxString& name)
{
    Create(parent, id, title, pos, size, style, name);
}

bool Dialog::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                    long style, const wxString& name)
{
    if (!wxDialog::Create(parent, id, title, pos, size, style, name))
        return false;
    onActiveColourSchemeChanged();
    return true;
}

void Dialog::onActiveColourSchemeChanged()
{
    applyDialogColours(*this);
}

// Sits first in the window's handler chain and claims the disabled types before anyone
// bound to the window sees them.
class wxEventDisabler::Filter : public wxEvtHandler
{
public:
    explicit Filter(std::vector<wxEventType> types) : m_types(std::move(types)) {}

protected:
    bool TryBefore(wxEvent& event) override
    {
        if (std::find(m_types.begin(), m_types.end(), event.GetEventType()) != m_types.end())
            return true;
        return wxEvtHandler::TryBefore(event);
    }

private:
    std::vector<wxEventType> m_types;
};

wxEventDisabler::wxEventDisabler(wxWindow* window, wxEventType type) : wxEventDisabler(window, {type}) {}

wxEventDisabler::wxEventDisabler(wxWindow* window, std::initializer_list<wxEventType> types)
    : m_window(window), m_filter(nullptr)
{
    if (m_window == nullptr)
        return;
    m_filter = new Filter(std::vector<wxEventType>(types));
    m_window->PushEventHandler(m_filter);
}

wxEventDisabler::~wxEventDisabler()
{
    if (m_filter == nullptr)
        return;
    m_window->RemoveEventHandler(m_filter);
    delete m_filter;
}

WindowFreezer::WindowFreezer(wxWindow* window) : m_window(window)
{
    if (m_window != nullptr)
        m_window->Freeze();
}

WindowFreezer::~WindowFreezer()
{
    if (m_window != nullptr)
        m_window->Thaw();
}

namespace {

// UI thread only, as the windows that ask.
int g_rebuildHolds = 0;

} // namespace

RebuildHold::RebuildHold()
{
    ++g_rebuildHolds;
}

RebuildHold::~RebuildHold()
{
    --g_rebuildHolds;
}

bool RebuildHold::active()
{
    return g_rebuildHolds > 0;
}

void callOnUIThread(wxEvtHandler* target, std::function<void()> work)
{
    if (target != nullptr && work)
        target->CallAfter(std::move(work));
}

} // namespace kvui
