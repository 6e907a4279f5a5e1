/*
 * Implements small themed widgets on top of wxWidgets: some paint themselves entirely, the others
 * wrap a toolkit control and add events of their own. The self-painting ones follow one pattern: a
 * setter stores state and calls Refresh, and the paint handler later reads that state together
 * with the current colours and fonts from GUIServices. User actions arrive through handlers bound
 * at construction, which update state and then send a command or notebook event synchronously
 * through HandleWindowEvent. The combo boxes also share two process-wide caches of toolkit
 * measurements, which are dropped when the system colours change.
 */
#include "platform/kvwidgets/Controls.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include <wx/combobox.h>

#include <algorithm>
#include <map>
#include <optional>

namespace kvui {

namespace {

// The framed background both bars share; returns the area inside the frame.
wxRect drawBarFrame(wxDC& dc, const wxRect& area)
{
    // The pen draws the outermost pixel on each side and the deflate leaves it out of the result:
    // a 100 by 16 area gives a 98 by 14 rectangle at (1, 1).
    const GUIServices& services = GUIServices::get();
    dc.SetPen(services.getControlEdgePen());
    dc.SetBrush(services.getControlBackgroundBrush());
    dc.DrawRectangle(area);
    return wxRect(area).Deflate(1);
}

} // namespace

// --- Button ---------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(Button, Window);

Button::Button(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& bitmap, const wxPoint& pos,
               const wxSize& size, int buttonStyle, const wxString& name)
{
    Create(parent, id, label, bitmap, pos, size, buttonStyle, name);
}

// Label, picture and style are stored before the window exists because the sizing at the end reads
// them through DoGetBestSize. A false return leaves the button without any handlers bound.
bool Button::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& bitmap, const wxPoint& pos,
                    const wxSize& size, int buttonStyle, const wxString& name)
{
    m_label = label;
    m_bitmap = bitmap;
    m_style = buttonStyle;
    // Set before the window is made: a window that paints itself takes no toolkit style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!Window::Create(parent, id, pos, size, KVStyle(), name, wxFULL_REPAINT_ON_RESIZE))
        return false;
    // Fills in whichever dimension the caller left at its default from DoGetBestSize, and records
    // the result as the minimum size for sizers.
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &Button::onPaint, this);
    Bind(wxEVT_LEFT_DOWN, &Button::onMouseDown, this);
    // The second press of two quick clicks arrives as a double click rather than a left-down;
    // without this binding it would not press the button and its release would be ignored.
    Bind(wxEVT_LEFT_DCLICK, &Button::onMouseDown, this);
    Bind(wxEVT_LEFT_UP, &Button::onMouseUp, this);
    Bind(wxEVT_LEAVE_WINDOW, &Button::onLeave, this);
    return true;
}

void Button::setBitmap(const wxBitmap& bitmap)
{
    m_bitmap = bitmap;
    // wxWidgets caches the best size, so anything DoGetBestSize reads must drop that cache when it
    // changes, or sizers keep using the old size.
    InvalidateBestSize();
    Refresh();
}

// The off picture takes the place of the plain one, so a later setBitmap replaces it. Only the off
// picture counts towards the best size.
void Button::setBitmaps(const wxBitmap& on, const wxBitmap& off)
{
    m_onBitmap = on;
    m_bitmap = off;
    InvalidateBestSize();
    Refresh();
}

// The best size stays valid here because the help picture is drawn over the corner and takes no
// room in the layout.
void Button::setHelpBitmap(const wxBitmap& bitmap)
{
    m_helpBitmap = bitmap;
    Refresh();
}

void Button::SetLabel(const wxString& label)
{
    m_label = label;
    InvalidateBestSize();
    Refresh();
}

void Button::setChecked(bool checked)
{
    m_checked = checked;
    Refresh();
}

// Starts from a margin of 8 pixels, or the picture plus that margin, then widens for the label. A
// 16 by 16 picture gives 24 by 24; a label of 40 by 13 beside it adds 52 to the width and asks for
// a height of 23, so the result is 76 by 24.
wxSize Button::DoGetBestSize() const
{
    wxSize best(8, 8);
    if (m_bitmap.IsOk())
        best = wxSize(m_bitmap.GetWidth() + 8, m_bitmap.GetHeight() + 8);
    if (!m_label.empty()) {
        // Measuring text needs a device context on this window, and its constructor takes a
        // non-const pointer; the button itself is not changed.
        wxClientDC dc(const_cast<Button*>(this));
        dc.SetFont(GetFont());
        const wxSize text = dc.GetTextExtent(m_label);
        best.x += text.x + 12;
        best.y = std::max(best.y, text.y + 10);
    }
    return best;
}

void Button::onPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const GUIServices& services = GUIServices::get();
    const wxRect area = GetClientRect();
    // A checked button keeps the pressed look after the mouse is released.
    const bool down = m_pressed || m_checked;
    dc.SetBrush(wxBrush(down ? services.getControlDarkTintColour() : services.getDialogBackgroundColour()));
    dc.SetPen(services.getControlEdgePen());
    dc.DrawRectangle(area);

    // A checked button with no on picture falls back to the ordinary one instead of showing
    // nothing.
    const wxBitmap& picture = (m_checked && m_onBitmap.IsOk()) ? m_onBitmap : m_bitmap;
    // With both picture and label the content is left aligned: a 16 pixel wide picture sits at 4
    // and the text starts at 24. If only one of them is present it is centred and this start value
    // is replaced.
    int x = 4;
    if (picture.IsOk()) {
        const int y = (area.height - picture.GetHeight()) / 2;
        if (m_label.empty())
            x = (area.width - picture.GetWidth()) / 2;
        dc.DrawBitmap(IsEnabled() ? picture : picture.ConvertToDisabled(), x, y, true);
        x += picture.GetWidth() + 4;
    }
    if (!m_label.empty()) {
        dc.SetFont(GetFont());
        dc.SetTextForeground(IsEnabled() ? services.getDialogTextColour() : services.getDialogDisabledTextColour());
        const wxSize text = dc.GetTextExtent(m_label);
        if (!picture.IsOk())
            x = (area.width - text.x) / 2;
        dc.DrawText(m_label, x, (area.height - text.y) / 2);
    }
    if (m_helpBitmap.IsOk())
        dc.DrawBitmap(m_helpBitmap, area.width - m_helpBitmap.GetWidth() - 1, 1, true);
}

void Button::onMouseDown(wxMouseEvent&)
{
    if (!IsEnabled())
        return;
    m_pressed = true;
    // Capture makes the release come to this button even when the pointer has moved off it, so
    // onMouseUp can end the press wherever that happens.
    CaptureMouse();
    Refresh();
}

void Button::onMouseUp(wxMouseEvent& event)
{
    // A release without a matching press here, such as a drag that began in another window, must
    // not count as a click.
    if (!m_pressed)
        return;
    m_pressed = false;
    // wxWidgets asserts when a window releases a mouse it does not hold, so the capture is checked
    // first.
    if (HasCapture())
        ReleaseMouse();
    Refresh();
    // Letting go outside the button cancels the click: the pressed look is already gone, the check
    // state stays and no event is sent.
    if (!GetClientRect().Contains(event.GetPosition()))
        return;
    // The state flips before the event is built, so listeners see the new value both in the
    // event's int and through isChecked.
    if (m_style == Check)
        m_checked = !m_checked;
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    click.SetInt(m_checked ? 1 : 0);
    HandleWindowEvent(click);
}

void Button::onLeave(wxMouseEvent&)
{
    // While the mouse is captured, leaving keeps the press alive, so the user can drag back in and
    // still click. The press is dropped only when no capture is held.
    if (m_pressed && !HasCapture()) {
        m_pressed = false;
        Refresh();
    }
}

// --- static and simple text -----------------------------------------------------------------

KVStaticText::KVStaticText(wxWindow* parent, wxWindowID id, const wxString& label, int fontStyle, const wxPoint& pos,
                           const wxSize& size, long style)
    : wxStaticText(parent, id, label, pos, size,
                   (style & (wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE)) != 0 ? style : style | wxST_ELLIPSIZE_END)
{
    // A label given less room than its text ends in an ellipsis: the toolkit would otherwise
    // paint the rest over its neighbours.
    SetFont(GUIServices::get().getStaticTextFont(fontStyle));
}

KVSimpleTextCtrlValidator::KVSimpleTextCtrlValidator(long style, wxString* value) : wxTextValidator(style, value) {}

// Adding a text twice keeps one entry. The list is copied, extended and written back, and the
// style bit is then set because the validator consults its exclude list only when that bit is on.
void KVSimpleTextCtrlValidator::addInvalidString(const wxString& text)
{
    wxArrayString excludes = GetExcludes();
    if (excludes.Index(text) == wxNOT_FOUND)
        excludes.Add(text);
    SetExcludes(excludes);
    SetStyle(GetStyle() | wxFILTER_EXCLUDE_LIST);
}

// The exclude style bit stays set even when the last string goes; an empty list then refuses
// nothing.
void KVSimpleTextCtrlValidator::removeInvalidString(const wxString& text)
{
    wxArrayString excludes = GetExcludes();
    excludes.Remove(text);
    SetExcludes(excludes);
}

KVSimpleTextCtrl::KVSimpleTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, bool readOnly,
                                   const wxPoint& pos, const wxSize& size, long style, const wxValidator& validator,
                                   const wxString& name)
    : wxTextCtrl(parent, id, value, pos, size, style | (readOnly ? wxTE_READONLY : 0), validator, name)
{
    // Applies the scheme colours at once, so a new box does not wait for the next scheme change to
    // get them.
    onActiveColourSchemeChanged();
}

void KVSimpleTextCtrl::onActiveColourSchemeChanged()
{
    const GUIServices& services = GUIServices::get();
    const wxColour& text = services.getControlTextColour();
    // The text box keeps its text colour for new text too, as its own colour set does.
    if (setTextAndBackgroundColours(*this, text, services.getControlBackgroundColour()))
        m_defaultStyle.SetTextColour(text);
    Refresh();
}

// --- combo box --------------------------------------------------------------------------------

namespace {

// The toolkit's own combo-box colours. Asking for them builds and drops a toolkit combo box,
// so they are asked once and again only after the system colours change.
std::optional<wxVisualAttributes>& toolkitComboColours()
{
    // One value shared by all combo boxes; empty means that the next OnThemeChange has to ask the
    // toolkit again.
    static std::optional<wxVisualAttributes> colours;
    return colours;
}

// The height of a native combo box in each font, by the font's description ("" for none).
// The toolkit measures one by building and dropping a native combo, and remembers only the
// last font it measured: boxes in two fonts made in turn would each build one.
std::map<wxString, int>& nativeComboHeights()
{
    static std::map<wxString, int> heights;
    return heights;
}

// Room the toolkit leaves right of the text, beside the button.
constexpr int comboTextMargin = 2;

} // namespace

KVComboBox::KVComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, bool editable,
                       const wxString& name)
{
    // Created here rather than by the base's constructor, so that the creation already takes
    // its theme colours from OnThemeChange below.
    Create(parent, id, wxEmptyString, pos, size, 0, nullptr, editable ? 0 : wxCB_READONLY, wxDefaultValidator, name);
    Bind(wxEVT_COMBOBOX, &KVComboBox::onSelected, this);
    Bind(wxEVT_COMBOBOX_DROPDOWN, &KVComboBox::onDropDown, this);
    // Runs before the base's own handler, which takes the theme colours again.
    Bind(wxEVT_SYS_COLOUR_CHANGED, [](wxSysColourChangedEvent& event) {
        // Emptying both caches first makes the base handler, reached through Skip, measure afresh;
        // without Skip that handler would not run at all.
        toolkitComboColours().reset();
        nativeComboHeights().clear();
        event.Skip();
    });
}

void KVComboBox::OnThemeChange()
{
    // What the base does, with the toolkit's colours kept between boxes.
    std::optional<wxVisualAttributes>& colours = toolkitComboColours();
    if (!colours)
        colours = wxComboBox::GetClassDefaultAttributes();
    // Colours that were set explicitly win: each toolkit default is applied only where the
    // matching flag says none was chosen.
    if (!m_hasTcBgCol)
        m_tcBgCol = colours->colBg;
    if (!m_hasFgCol)
        SetOwnForegroundColour(colours->colFg);
    if (!HasTransparentBackground())
        SetOwnBackgroundColour(GetParent()->GetBackgroundColour());
}

wxSize KVComboBox::DoGetSizeFromTextSize(int xlen, int ylen) const
{
    // What the base computes, with its native measurement kept per font.
    const wxString font = m_font.IsOk() ? m_font.GetNativeFontInfoDesc() : wxString();
    // try_emplace inserts a placeholder of 0 only for a font not seen before, so `added` tells
    // whether the measurement below is needed. Later boxes in the same font take the stored
    // height.
    auto [known, added] = nativeComboHeights().try_emplace(font, 0);
    if (added) {
        // The temporary native combo needs a parent, so it is made as a child of this box, given
        // the same font, measured and destroyed again.
        auto* measure = new wxComboBox;
        measure->Create(const_cast<KVComboBox*>(this), wxID_ANY);
        if (m_font.IsOk())
            measure->SetFont(m_font);
        known->second = measure->GetBestSize().y;
        measure->Destroy();
    }
    int height = known->second;
    if (m_bmpNormal.IsOk())
        height = std::max(height, m_btnSize.y);
    const wxPoint margins = GetMargins();
    // Margins can be negative when unset, so they are clamped to 0 rather than shrinking the box.
    height += std::max(0, margins.y);
    // The native height already includes one line of text, so only the difference is added: with a
    // native height of 30, a character height of 16 and a text height of 20 the result is 34. The
    // default of -1 skips this.
    if (ylen > 0)
        height += ylen - GetCharHeight();
    const int width = GetNativeTextIndent() + xlen + comboTextMargin + m_btnArea.width + std::max(0, margins.x);
    return wxSize(width, height);
}

bool KVComboBox::SetForegroundColour(const wxColour& colour)
{
    if (GetTextCtrl() != nullptr)
        return wxOwnerDrawnComboBox::SetForegroundColour(colour);
    // Calling wxWindowBase directly records the colour without the toolkit's own styling step. It
    // returns false when the colour is unchanged, and then no repaint is needed.
    if (!wxWindowBase::SetForegroundColour(colour))
        return false;
    Refresh();
    return true;
}

// The picture and data vectors run parallel to the toolkit's list. Resizing to the full count also
// covers entries put in through plain Append: after two of those, the first addEntry grows both
// vectors to three, with slots 0 and 1 holding -1 and null.
int KVComboBox::addEntry(const wxString& text, int image, void* clientData)
{
    const int index = Append(text);
    m_entryImages.resize(GetCount(), -1);
    m_entryData.resize(GetCount(), nullptr);
    m_entryImages[index] = image;
    m_entryData[index] = clientData;
    return index;
}

// Any index outside the stored data gives null, including the -1 that means no selection.
void* KVComboBox::getEntryData(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_entryData.size()))
        return nullptr;
    return m_entryData[index];
}

void KVComboBox::setFontForTextDisplay(int which)
{
    SetFont(which == 1 ? GUIServices::get().getFixedFont() : GUIServices::get().getFont());
}

void KVComboBox::setTextOverride(const wxString& text)
{
    m_textOverride = text;
    Refresh();
}

// The vectors must be emptied along with the list, or new entries would meet pictures and data of
// old ones. Client data is only forgotten, not freed.
void KVComboBox::clearEntries()
{
    Clear();
    m_entryImages.clear();
    m_entryData.clear();
}

void KVComboBox::setVisibleListSize(int rows)
{
    m_visibleRows = std::max(rows, 0);
    // The list's border takes two pixels beside the rows.
    SetPopupMaxHeight(std::max(m_visibleRows, 1) * OnMeasureItem(0) + 2);
}

void KVComboBox::onActiveColourSchemeChanged()
{
    SetBackgroundColour(GUIServices::get().getControlBackgroundColour());
    Refresh();
}

void KVComboBox::sendComboChangedEvent(int selection)
{
    wxCommandEvent changed(KVUI_EVT_CB_CHANGED, GetId());
    changed.SetEventObject(this);
    changed.SetInt(selection);
    changed.SetClientData(getEntryData(selection));
    HandleWindowEvent(changed);
}

void KVComboBox::onSelected(wxCommandEvent& event)
{
    // Goes through the virtual method, so an owner's override decides what is sent. The original
    // event is then passed on for ordinary wxEVT_COMBOBOX listeners.
    sendComboChangedEvent(event.GetSelection());
    event.Skip();
}

void KVComboBox::onDropDown(wxCommandEvent& event)
{
    wxCommandEvent expanding(KVUI_EVT_CB_EXPANDING, GetId());
    expanding.SetEventObject(this);
    HandleWindowEvent(expanding);
    event.Skip();
}

void KVComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    // With no item there is nothing to draw, not even the override text.
    if (item < 0)
        return;
    int x = rect.x + 2;
    // Entries without a stored picture number count as having none, and the image count check
    // below guards against a number the current list does not hold.
    const int image = item < static_cast<int>(m_entryImages.size()) ? m_entryImages[item] : -1;
    if (m_images != nullptr && image >= 0 && image < m_images->GetImageCount()) {
        int w = 0, h = 0;
        m_images->GetSize(image, w, h);
        m_images->Draw(image, dc, x, rect.y + (rect.height - h) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
        x += w + 3;
    }
    // The same method paints the closed box and the rows of the open list; this flag tells them
    // apart, so the override text never replaces a row's own.
    const bool closedBox = (flags & wxODCB_PAINTING_CONTROL) != 0;
    const wxString text = (closedBox && !m_textOverride.empty()) ? m_textOverride : GetString(item);
    dc.DrawText(text, x, rect.y + (rect.height - dc.GetCharHeight()) / 2);
}

wxCoord KVComboBox::OnMeasureItem(size_t) const
{
    return std::max(18, GetCharHeight() + 4);
}

// --- notebook -------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(Notebook, wxNotebook);

Notebook::Notebook(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                   const wxString& name)
    : wxNotebook(parent, id, pos, size, style, name)
{
    Bind(wxEVT_LEFT_DCLICK, &Notebook::onDoubleClick, this);
}

// Announces the page under the index it is about to get, adds it at the end, then reports it. When
// the toolkit refuses the page, -1 is returned and the added event is not sent.
int Notebook::addPage(wxWindow* page, const wxString& title, bool select, int image)
{
    if (page == nullptr)
        return -1;
    sendPageEvent(KVUI_EVT_NBK_TAB_ABOUT_TO_BE_ADDED, static_cast<int>(GetPageCount()));
    if (!AddPage(page, title, select, image))
        return -1;
    const int index = static_cast<int>(GetPageCount()) - 1;
    sendPageEvent(KVUI_EVT_NBK_TAB_ADDED, index);
    return index;
}

bool Notebook::closePage(int index)
{
    if (index < 0 || index >= static_cast<int>(GetPageCount()))
        return false;
    // Only this first event can stop the closing; the results of the two later ones are ignored.
    // DeletePage destroys the page window, so pointers to it must not be used afterwards.
    if (!sendPageEvent(KVUI_EVT_NBK_CLOSING_WINDOW, index))
        return false;
    sendPageEvent(KVUI_EVT_NBK_TAB_ABOUT_TO_BE_REMOVED, index);
    DeletePage(index);
    sendPageEvent(KVUI_EVT_NBK_TAB_REMOVED, index);
    return true;
}

int Notebook::getPageAt(const wxPoint& point) const
{
    long flags = 0;
    return const_cast<Notebook*>(this)->HitTest(point, &flags);
}

// Returns false when a handler vetoed the event.
bool Notebook::sendPageEvent(wxEventType type, int page)
{
    KVNotebookEvent event(type, GetId());
    event.SetEventObject(this);
    event.m_page = page;
    // The window is looked up at the moment of sending, so it is null for an index at or past the
    // page count, as in the about-to-be-added event.
    event.m_window = page >= 0 && page < static_cast<int>(GetPageCount()) ? GetPage(page) : nullptr;
    HandleWindowEvent(event);
    return event.IsAllowed();
}

void Notebook::onDoubleClick(wxMouseEvent& event)
{
    const int page = getPageAt(event.GetPosition());
    // A double click away from the tabs is passed on for other handlers; one on a tab is consumed
    // after its event is sent.
    if (page == wxNOT_FOUND) {
        event.Skip();
        return;
    }
    sendPageEvent(KVUI_EVT_NBK_LBUTTON_DBLCLICK, page);
}

// --- progress and busy bars ----------------------------------------------------------------

KVProgressBar::KVProgressBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    Window::Create(parent, id, pos, size, KVStyle(), "KVProgressBar", wxFULL_REPAINT_ON_RESIZE);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &KVProgressBar::onPaint, this);
}

void KVProgressBar::setRange(int range)
{
    // At least 1, because onPaint divides by the range.
    m_range = std::max(1, range);
    Refresh();
}

void KVProgressBar::setValue(int value)
{
    m_value = std::clamp(value, 0, m_range);
    Refresh();
}

void KVProgressBar::setText(const wxString& text)
{
    m_text = text;
    Refresh();
}

void KVProgressBar::onPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const GUIServices& services = GUIServices::get();
    const wxRect area = GetClientRect();
    wxRect filled = drawBarFrame(dc, area);
    // Widened to long long before multiplying, so a large value times the width cannot overflow an
    // int. A 98 pixel inside with value 50 of 100 fills 49.
    filled.width = static_cast<int>(static_cast<long long>(filled.width) * m_value / m_range);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(services.getSelectedBackgroundBrush());
    dc.DrawRectangle(filled);
    if (!m_text.empty()) {
        dc.SetFont(services.getSmallFont());
        dc.SetTextForeground(services.getControlTextColour());
        const wxSize text = dc.GetTextExtent(m_text);
        dc.DrawText(m_text, (area.width - text.x) / 2, (area.height - text.y) / 2);
    }
}

// The timer names this window as its owner, so its ticks arrive at onTimer through the binding
// below.
KVBusyBar::KVBusyBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) : m_timer(this)
{
    Window::Create(parent, id, pos, size, KVStyle(), "KVBusyBar", wxFULL_REPAINT_ON_RESIZE);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &KVBusyBar::onPaint, this);
    Bind(wxEVT_TIMER, &KVBusyBar::onTimer, this);
}

// Calling this while the bar runs restarts the sweep from the left. The period is kept at 1 or
// more because onTimer and onPaint both divide by it; at 50 milliseconds a tick, a period of 20
// takes one second.
void KVBusyBar::start(int period)
{
    m_period = std::max(1, period);
    m_phase = 0;
    m_timer.Start(50);
}

void KVBusyBar::stop()
{
    m_timer.Stop();
    // One last repaint removes the block: with the timer stopped, onPaint draws just the empty
    // frame.
    Refresh();
}

void KVBusyBar::onTimer(wxTimerEvent&)
{
    m_phase = (m_phase + 1) % m_period;
    Refresh();
}

void KVBusyBar::onPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const GUIServices& services = GUIServices::get();
    const wxRect area = GetClientRect();
    const wxRect inside = drawBarFrame(dc, area);
    if (!isBusy())
        return;
    // A block that sweeps across the bar once per period.
    const int block = std::max(4, area.width / 4);
    // The travel is the bar's width plus the block's, so the block enters from beyond the left
    // edge and leaves past the right. For a width of 60 the block is 15: with a period of 20, x is
    // -15 at phase 0, 22 at phase 10 and 56 at phase 19.
    const int x = (area.width + block) * m_phase / m_period - block;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(services.getSelectedBackgroundBrush());
    // Clipping to the inside keeps the block from painting over the frame while it is partly
    // outside the bar.
    dc.DrawRectangle(wxRect(x, 1, block, area.height - 2).Intersect(inside));
}

// --- check box ------------------------------------------------------------------------------

KVCheckBox::KVCheckBox(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size,
                       long style)
    : wxCheckBox(parent, id, label, pos, size, style)
{
    Bind(wxEVT_CHECKBOX, &KVCheckBox::onClicked, this);
}

// Listeners of the library's own event hear the change first; Skip then lets the ordinary
// wxEVT_CHECKBOX go on to its handlers.
void KVCheckBox::onClicked(wxCommandEvent& event)
{
    wxCommandEvent changed(KVUI_EVT_CHECKBOX_CHANGED, GetId());
    changed.SetEventObject(this);
    changed.SetInt(event.GetInt());
    HandleWindowEvent(changed);
    event.Skip();
}

} // namespace kvui
