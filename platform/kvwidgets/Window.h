#pragma once

// Base windows of the library (every one follows colour-scheme changes) and the scoped
// helpers windows use: event disabling, drawing freeze, handing work to the UI thread.

#include "platform/kvwidgets/GUIServices.h"
#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace kvui {

/// The library's own window styles, a set of style numbers (0 to 63) beside wx's styles.
class KVWIDGETS_API KVStyle
{
public:
    KVStyle() = default;
    KVStyle(std::initializer_list<int> styles)
    {
        for (int style : styles)
            add(style);
    }
    KVStyle& add(int style)
    {
        if (style >= 0 && style < 64)
            m_bits |= std::uint64_t(1) << style;
        return *this;
    }
    bool has(int style) const { return style >= 0 && style < 64 && (m_bits >> style) & 1; }

private:
    std::uint64_t m_bits = 0;
};

/// A plain window with the library's styles and colours.
class KVWIDGETS_API Window : public wxWindow, public ColourSchemeClient
{
public:
    Window() = default;
    Window(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
           const KVStyle& kvStyle = KVStyle(), const wxString& name = wxASCII_STR(wxPanelNameStr));
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                const KVStyle& kvStyle = KVStyle(), const wxString& name = wxASCII_STR(wxPanelNameStr), long style = 0);

    bool hasKVStyle(int style) const { return m_kvStyle.has(style); }
    const KVStyle& getKVStyle() const { return m_kvStyle; }

    /// Takes the dialog colours of the GUI services and repaints.
    void onActiveColourSchemeChanged() override;

protected:
    KVStyle m_kvStyle;

    wxDECLARE_DYNAMIC_CLASS(Window);
};

/// A window that holds controls (keyboard navigation between them included).
class KVWIDGETS_API Panel : public wxNavigationEnabled<Window>
{
public:
    Panel() = default;
    Panel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
          const wxSize& size = wxDefaultSize, const KVStyle& kvStyle = KVStyle(), const wxString& name = "Panel");
    /// False when the window could not be made.
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, const KVStyle& kvStyle = KVStyle(), const wxString& name = "Panel");

    wxDECLARE_DYNAMIC_CLASS(Panel);
};

/// A dialog in the scheme's dialog colours.
class KVWIDGETS_API Dialog : public wxDialog, public ColourSchemeClient
{
public:
    Dialog() = default;
    Dialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
           const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE, const wxString& name = "Dialog");
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE, const wxString& name = "Dialog");

    void onActiveColourSchemeChanged() override;

    wxDECLARE_DYNAMIC_CLASS(Dialog);
};

/// A top-level frame in the scheme's dialog colours.
class KVWIDGETS_API Frame : public wxFrame, public ColourSchemeClient
{
public:
    Frame() = default;
    /// False when the window could not be made.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_FRAME_STYLE,
                const wxString& name = wxASCII_STR(wxFrameNameStr));

    void onActiveColourSchemeChanged() override;

    wxDECLARE_DYNAMIC_CLASS(Frame);
};

/// Swallows the given event types sent to a window while the object lives, so a refill
/// does not look like a user action.
class KVWIDGETS_API wxEventDisabler
{
public:
    wxEventDisabler(wxWindow* window, wxEventType type);
    wxEventDisabler(wxWindow* window, std::initializer_list<wxEventType> types);
    ~wxEventDisabler();
    wxEventDisabler(const wxEventDisabler&) = delete;
    wxEventDisabler& operator=(const wxEventDisabler&) = delete;

private:
    class Filter;
    wxWindow* m_window;
    Filter* m_filter;
};

/// Stops a window's drawing while the object lives (nests).
class KVWIDGETS_API WindowFreezer
{
public:
    explicit WindowFreezer(wxWindow* window);
    ~WindowFreezer();
    WindowFreezer(const WindowFreezer&) = delete;
    WindowFreezer& operator=(const WindowFreezer&) = delete;

private:
    wxWindow* m_window;
};

/// Marks a long run of work that changes what windows show many times over (nests). Windows
/// that rebuild on every change ask `active()` and keep what they show meanwhile; they still
/// paint it whenever the toolkit asks, so a window keeps its last picture rather than going
/// blank, and they rebuild at the first change after the run.
class KVWIDGETS_API RebuildHold
{
public:
    RebuildHold();
    ~RebuildHold();
    RebuildHold(const RebuildHold&) = delete;
    RebuildHold& operator=(const RebuildHold&) = delete;

    static bool active();
};

/// Gives a window both colours with one toolkit restyle (each colour set restyles from both,
/// parsing a style sheet each time) rather than one per colour. True when the text colour
/// changed.
KVWIDGETS_API bool setTextAndBackgroundColours(wxWindow& window, const wxColour& text, const wxColour& background);

/// Runs `work` on the UI thread from any thread, in call order; dropped when `target`
/// is destroyed first. Controls are touched only from the UI thread.
KVWIDGETS_API void callOnUIThread(wxEvtHandler* target, std::function<void()> work);

} // namespace kvui
