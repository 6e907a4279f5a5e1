#pragma once

// The small controls: buttons, static and simple text, combo box, notebook, progress and
// busy bars, check box.

#include "platform/kvwidgets/Events.h"
#include "platform/kvwidgets/Window.h"

#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/imaglist.h>
#include <wx/notebook.h>
// The owner-drawn combo's inline popup code trips the optimiser's null check.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <wx/odcombo.h>
#pragma GCC diagnostic pop
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/valtext.h>

#include <vector>

namespace kvui {

/// A push or check button with text, a picture (one per state for check buttons) and an
/// optional help picture in its corner. Sends wxEVT_BUTTON; for check buttons the event's
/// int is the new state.
class KVWIDGETS_API Button : public Window
{
public:
    enum Style
    {
        Push = 0,
        Check = 1,
    };

    Button() = default;
    Button(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& bitmap = wxNullBitmap,
           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, int buttonStyle = Push,
           const wxString& name = "Button");
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& bitmap = wxNullBitmap,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, int buttonStyle = Push,
                const wxString& name = "Button");

    void setBitmap(const wxBitmap& bitmap);
    /// Check buttons: the pictures shown while on and while off.
    void setBitmaps(const wxBitmap& on, const wxBitmap& off);
    void setHelpBitmap(const wxBitmap& bitmap);
    void SetLabel(const wxString& label) override;

    bool isCheckButton() const { return m_style == Check; }
    bool isChecked() const { return m_checked; }
    /// Changes the state without sending an event.
    void setChecked(bool checked);

protected:
    wxSize DoGetBestSize() const override;

private:
    void onPaint(wxPaintEvent& event);
    void onMouseDown(wxMouseEvent& event);
    void onMouseUp(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);

    wxString m_label;
    wxBitmap m_bitmap, m_onBitmap, m_helpBitmap;
    int m_style = Push;
    bool m_checked = false;
    bool m_pressed = false;

    wxDECLARE_DYNAMIC_CLASS(Button);
};

/// Static text in one of the GUI services' static-text font styles.
class KVWIDGETS_API KVStaticText : public wxStaticText
{
public:
    KVStaticText(wxWindow* parent, wxWindowID id, const wxString& label, int fontStyle = 0,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
};

/// A text validator that also refuses given whole strings (names already taken, say).
class KVWIDGETS_API KVSimpleTextCtrlValidator : public wxTextValidator
{
public:
    explicit KVSimpleTextCtrlValidator(long style = wxFILTER_NONE, wxString* value = nullptr);
    KVSimpleTextCtrlValidator(const KVSimpleTextCtrlValidator& other) = default;
    wxObject* Clone() const override { return new KVSimpleTextCtrlValidator(*this); }

    void setInvalidStrings(const wxArrayString& strings) { SetExcludes(strings); }
    void addInvalidString(const wxString& text);
    void removeInvalidString(const wxString& text);
    void setValidCharacters(const wxString& characters) { SetCharIncludes(characters); }
    /// The validator's verdict on a text: empty when valid, else the reason.
    wxString check(const wxString& text) const { return IsValid(text); }
};

/// A one-line text box in the control colours; read-only on request.
class KVWIDGETS_API KVSimpleTextCtrl : public wxTextCtrl, public ColourSchemeClient
{
public:
    KVSimpleTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString, bool readOnly = false,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                     const wxValidator& validator = wxDefaultValidator, const wxString& name = "KVSimpleTextCtrl");
    void onActiveColourSchemeChanged() override;
};

/// A drop-down list of entries with an icon and client data each. Sends KVUI_EVT_CB_CHANGED
/// (int = new selection) when the user picks an entry and KVUI_EVT_CB_EXPANDING before the
/// list opens.
class KVWIDGETS_API KVComboBox : public wxOwnerDrawnComboBox, public ColourSchemeClient
{
public:
    KVComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               bool editable = false, const wxString& name = "KVComboBox");

    /// Shared, not owned.
    void setImageList(wxImageList* images) { m_images = images; }
    /// Adds an entry; returns its index.
    int addEntry(const wxString& text, int image = -1, void* clientData = nullptr);
    void* getEntryData(int index) const;
    /// 0: the standard font, 1: the fixed-width font, for the text shown in the box.
    void setFontForTextDisplay(int which);
    /// A text shown in the closed box in place of the selection's; empty to drop it.
    void setTextOverride(const wxString& text);
    void clearEntries();
    /// How many rows the open list shows before it scrolls (at least one row's height).
    void setVisibleListSize(int rows);
    int getVisibleListSize() const { return m_visibleRows; }
    void onActiveColourSchemeChanged() override;
    /// Without a text box the box paints all of itself from this colour: the toolkit style
    /// a colour change parses (one per box, as each takes its parent's text colour) is never
    /// seen.
    bool SetForegroundColour(const wxColour& colour) override;

protected:
    /// Sends KVUI_EVT_CB_CHANGED; an owner may refine what is sent.
    virtual void sendComboChangedEvent(int selection);
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;
    void OnThemeChange() override;
    /// The toolkit's size for a text of this size, with the native combo height measured once
    /// per font rather than whenever the font differs from the last box measured.
    wxSize DoGetSizeFromTextSize(int xlen, int ylen = -1) const override;

private:
    void onSelected(wxCommandEvent& event);
    void onDropDown(wxCommandEvent& event);

    wxImageList* m_images = nullptr;
    std::vector<int> m_entryImages;
    std::vector<void*> m_entryData;
    wxString m_textOverride;
    int m_visibleRows = 0; // 0: the toolkit's own height
};

/// Pages with a title and a picture. Sends KVUI_EVT_NBK_LBUTTON_DBLCLICK for a double
/// click on a tab, KVUI_EVT_NBK_TAB_ADDED and KVUI_EVT_NBK_TAB_REMOVED, and the vetoable
/// KVUI_EVT_NBK_CLOSING_WINDOW before a page is closed.
class KVWIDGETS_API Notebook : public wxNotebook, public ColourSchemeClient
{
public:
    Notebook(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "Notebook");

    /// Adds a page; `image` indexes the notebook's image list (-1 none). Returns the index.
    int addPage(wxWindow* page, const wxString& title, bool select = false, int image = -1);
    /// Asks (KVUI_EVT_NBK_CLOSING_WINDOW), then removes and destroys the page. False when vetoed.
    bool closePage(int index);
    void setTabText(int index, const wxString& text) { SetPageText(index, text); }
    /// The page whose tab is under a point of the notebook, or -1.
    int getPageAt(const wxPoint& point) const;
    void onActiveColourSchemeChanged() override {}

private:
    void onDoubleClick(wxMouseEvent& event);
    bool sendPageEvent(wxEventType type, int page);

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(Notebook);
public:
    Notebook() = default;
};

/// A progress bar with a text drawn over it.
class KVWIDGETS_API KVProgressBar : public Window
{
public:
    KVProgressBar(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    void setRange(int range);
    void setValue(int value);
    void setText(const wxString& text);
    int getValue() const { return m_value; }
    int getRange() const { return m_range; }

protected:
    wxSize DoGetBestSize() const override { return wxSize(100, 16); }

private:
    void onPaint(wxPaintEvent& event);
    int m_range = 100;
    int m_value = 0;
    wxString m_text;
};

/// An animated bar that shows work in progress; start(period in frames) and stop.
class KVWIDGETS_API KVBusyBar : public Window
{
public:
    KVBusyBar(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    void start(int period);
    void stop();
    bool isBusy() const { return m_timer.IsRunning(); }

protected:
    wxSize DoGetBestSize() const override { return wxSize(60, 12); }

private:
    void onPaint(wxPaintEvent& event);
    void onTimer(wxTimerEvent& event);
    wxTimer m_timer;
    int m_period = 20;
    int m_phase = 0;
};

/// A check box that also sends KVUI_EVT_CHECKBOX_CHANGED (int = new state).
class KVWIDGETS_API KVCheckBox : public wxCheckBox
{
public:
    KVCheckBox(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0);

private:
    void onClicked(wxCommandEvent& event);
};

} // namespace kvui
