#include "platform/kvwidgets/Window.h"

#include "platform/kvutils/FunctionLookup.h"

#include <wx/settings.h>

#include <algorithm>
#include <map>
#include <string>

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

// The toolkit calls for sharing one style sheet between windows, looked up in the toolkit
// already loaded (nothing links against it for these alone). Without them every window
// takes its colours the toolkit's own way.
struct StyleCalls
{
    void* (*newCssProvider)() = nullptr;
    int (*loadCss)(void* provider, const char* data, long length, void** error) = nullptr;
    void* (*styleContext)(GtkWidget* widget) = nullptr;
    void (*addProvider)(void* context, void* provider, unsigned priority) = nullptr;
    void (*removeProvider)(void* context, void* provider) = nullptr;
    void* (*getData)(void* object, const char* key) = nullptr;
    void (*setData)(void* object, const char* key, void* data) = nullptr;

    template <typename Function>
    static bool find(Function& function, const char* name)
    {
        return KVutils::findFunction(RTLD_DEFAULT, name, function);
    }

    static const StyleCalls* get()
    {
        static const StyleCalls* calls = [] {
            static StyleCalls found;
            const bool all = find(found.newCssProvider, "gtk_css_provider_new")
                             && find(found.loadCss, "gtk_css_provider_load_from_data")
                             && find(found.styleContext, "gtk_widget_get_style_context")
                             && find(found.addProvider, "gtk_style_context_add_provider")
                             && find(found.removeProvider, "gtk_style_context_remove_provider")
                             && find(found.getData, "g_object_get_data") && find(found.setData, "g_object_set_data");
            return all ? &found : nullptr;
        }();
        return calls;
    }
};

// Marks a window whose first colours came from a shared sheet.
const char* const sharedColoursKey = "kvui-shared-dialog-colours";
// The application's style priority, the one the toolkit gives a window's own colours.
constexpr unsigned applicationStylePriority = 600;

std::string cssColour(const wxColour& colour)
{
    return colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_string();
}

// What the toolkit writes for a window with these two colours: the colours, the selection
// colours, the caret and a clear scroll edge.
std::string dialogColoursSheet(const wxColour& text, const wxColour& background)
{
    const std::string fg = cssColour(text), bg = cssColour(background);
    const std::string selectedText = cssColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
    const std::string selected = cssColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    const std::string selection = "{color:" + selectedText + ";background:" + selected + "}";
    return "*{color:" + fg + ";background:" + bg + ";}selection" + selection + "*:selected" + selection
           + "*{caret-color:" + fg + "}* undershoot{background:transparent}";
}

// Most windows are made with the same dialog colours, and parsing a style sheet for each is
// a large share of building a panel: a window given its first colours takes a parsed sheet
// shared by every window of that colour pair.
bool shareFirstDialogColours(wxWindow& window, const wxColour& text, const wxColour& background)
{
    const StyleCalls* calls = StyleCalls::get();
    GtkWidget* widget = window.m_wxwindow != nullptr ? window.m_wxwindow : window.m_widget;
    if (calls == nullptr || widget == nullptr || !text.IsOk() || !background.IsOk() || window.UseBgCol()
        || window.UseForegroundColour())
        return false;
    static std::map<std::string, void*> sheets;
    const std::string sheet = dialogColoursSheet(text, background);
    void*& provider = sheets[sheet];
    if (provider == nullptr) {
        provider = calls->newCssProvider();
        calls->loadCss(provider, sheet.c_str(), -1, nullptr);
    }
    // Stored without restyling: the shared sheet is the style.
    window.wxWindowBase::SetForegroundColour(text);
    window.wxWindowBase::SetBackgroundColour(background);
    calls->addProvider(calls->styleContext(widget), provider, applicationStylePriority);
    calls->setData(widget, sharedColoursKey, provider);
    return true;
}

// A window keeps a shared sheet while its colours stay; new colours take the toolkit's own
// sheet instead, which replaces the shared one so that the two never disagree. True when
// the shared sheet still shows the colours.
bool keepSharedColours(wxWindow& window, const wxColour& text, const wxColour& background)
{
    const StyleCalls* calls = StyleCalls::get();
    GtkWidget* widget = window.m_wxwindow != nullptr ? window.m_wxwindow : window.m_widget;
    if (calls == nullptr || widget == nullptr)
        return false;
    void* provider = calls->getData(widget, sharedColoursKey);
    if (provider == nullptr)
        return false;
    if (window.GetForegroundColour() == text && window.GetBackgroundColour() == background)
        return true;
    calls->removeProvider(calls->styleContext(widget), provider);
    calls->setData(widget, sharedColoursKey, nullptr);
    return false;
}

void applyDialogColours(wxWindow& window)
{
    const GUIServices& services = GUIServices::get();
    const wxColour& text = services.getDialogTextColour();
    const wxColour& background = services.getDialogBackgroundColour();
    // A window that paints all of itself shows nothing of the toolkit's style, and each
    // restyle parses a style sheet: it keeps the colours for its own painting (and for the
    // children that take them) without one.
    if (window.GetBackgroundStyle() == wxBG_STYLE_PAINT) {
        window.wxWindowBase::SetForegroundColour(text);
        window.wxWindowBase::SetBackgroundColour(background);
        window.Refresh();
        return;
    }
    if (keepSharedColours(window, text, background) || shareFirstDialogColours(window, text, background)) {
        window.Refresh();
        return;
    }
    setTextAndBackgroundColours(window, text, background);
    window.Refresh();
}

} // namespace

bool setTextAndBackgroundColours(wxWindow& window, const wxColour& text, const wxColour& background)
{
    // The text colour is stored first so that the background's restyle takes both.
    const bool textChanged = window.wxWindowBase::SetForegroundColour(text);
    if (!window.SetBackgroundColour(background) && textChanged) {
        // The background was already set, so the new text colour restyles on its own.
        window.wxWindowBase::SetForegroundColour(wxNullColour);
        window.SetForegroundColour(text);
    }
    return textChanged;
}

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
