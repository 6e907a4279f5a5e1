/*
 * Defines event classes that carry their data in public fields, then declares the event types they
 * are sent under. A sender builds an event from a type and a window id, fills the fields directly
 * and hands it to the wxWidgets event system, where handlers read it through the getters. List,
 * tree and notebook events derive from wxNotifyEvent, so a handler can call Veto() and the sender
 * can test IsAllowed() afterwards; splitter events have no veto. As command events they travel up
 * to parent windows until a handler takes them without calling Skip().
 */
#pragma once

// The library's own event types. Lists, trees and notebooks send the typed events below;
// the other controls send a plain wxCommandEvent (int = new state or selection).

#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/event.h>

namespace kvui {

// A forward declaration is enough because the tree event only stores and returns a pointer to the
// item.
class TreeItem;

/// A list-control event: the row, the column under the mouse (-1 when none), the key and
/// (for a drag) whether it copies.
class KVWIDGETS_API KVListEvent : public wxNotifyEvent
{
public:
    // With no arguments the event has type wxEVT_NULL, so a real type must be given before it is
    // sent. The id is what a Bind limited to one window id is matched against.
    KVListEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxNotifyEvent(type, id) {}
    // wxWidgets calls Clone when an event is queued rather than handled at once, and the queue
    // then owns the copy. A class derived from this one needs its own override, or the queued copy
    // loses the added fields.
    wxEvent* Clone() const override { return new KVListEvent(*this); }

    long GetIndex() const { return m_item; }
    int GetColumn() const { return m_column; }
    int GetKeyCode() const { return m_keyCode; }
    const wxPoint& GetPoint() const { return m_point; }
    bool IsChecked() const { return m_checked; }
    bool IsCopy() const { return m_copy; }

    // The sender sets these fields after construction. A row of -1 means none was filled in, so
    // check GetIndex() before using it as an index.
    long m_item = -1;
    int m_column = -1;
    int m_keyCode = 0;
    // Both flags start as false, so the value alone cannot tell "unchecked" or "move" from "not
    // filled in"; the event type has to tell a handler whether the flag applies.
    bool m_checked = false;
    bool m_copy = false;
    // Starts at (0, 0), which is also a real position, so unlike the row and column it has no
    // value that means unset.
    wxPoint m_point;
};

/// A tree-control event: the item, the column, the check-box state and the drag's copy flag.
class KVWIDGETS_API KVTreeEvent : public wxNotifyEvent
{
public:
    KVTreeEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxNotifyEvent(type, id) {}
    // Copies the item pointer, not the item, so an item named in a queued event has to stay alive
    // until that event is handled.
    wxEvent* Clone() const override { return new KVTreeEvent(*this); }

    TreeItem* GetItem() const { return m_item; }
    int GetColumn() const { return m_column; }
    bool IsChecked() const { return m_checked; }
    bool IsCopy() const { return m_copy; }
    int GetKeyCode() const { return m_keyCode; }
    const wxPoint& GetPoint() const { return m_point; }

    // Not owned by the event, and null until the sender sets it.
    TreeItem* m_item = nullptr;
    int m_column = -1;
    bool m_checked = false;
    bool m_copy = false;
    int m_keyCode = 0;
    wxPoint m_point;
};

/// A notebook event: the page index and its window.
class KVWIDGETS_API KVNotebookEvent : public wxNotifyEvent
{
public:
    KVNotebookEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxNotifyEvent(type, id) {}
    // The copy points at the same page window; a queued event does not keep that window alive.
    wxEvent* Clone() const override { return new KVNotebookEvent(*this); }

    int GetPage() const { return m_page; }
    wxWindow* GetPageWindow() const { return m_window; }

    // A value of -1 means no page was filled in, and the window pointer below is then no guide
    // either unless the sender set it separately.
    int m_page = -1;
    wxWindow* m_window = nullptr;
};

/// A splitter event: the sash position and the collapse state.
class KVWIDGETS_API KVSplitterEvent : public wxCommandEvent
{
public:
    // The base is wxCommandEvent, so handlers learn of the change but have no Veto() to refuse it
    // with.
    KVSplitterEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    // The sash fields are plain values, so a queued copy keeps the position and state from the
    // time of sending even if the splitter has moved since.
    wxEvent* Clone() const override { return new KVSplitterEvent(*this); }

    int GetSashPosition() const { return m_sashPosition; }
    bool IsCollapsed() const { return m_collapsed; }

    int m_sashPosition = 0;
    bool m_collapsed = false;
};

} // namespace kvui

// These macros only declare the types; each needs one matching wxDEFINE_EVENT in a source file.
// The class named last is tied to the type, so binding a handler that takes a different event
// class fails to compile. The numeric values are handed out at run time and cannot serve as case
// labels in a switch.
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_LC_ITEM_SELECTED, kvui::KVListEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_LC_ITEM_DESELECTED, kvui::KVListEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_LC_SELECTION_CHANGED, kvui::KVListEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_LC_ITEM_ACTIVATED, kvui::KVListEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_LC_ITEM_CONTEXT_MENU, kvui::KVListEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_LC_KEY_DOWN, kvui::KVListEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_LC_ITEM_LEFT_CLICKED, kvui::KVListEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_LC_CHECKBOX_STATE_CHANGED, kvui::KVListEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_LC_BEGIN_DRAG, kvui::KVListEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_LC_INPLACE_EDITOR_REQUEST, kvui::KVListEvent);

// Tree types carry a KVTreeEvent, so one handler function can be bound to several of them and tell
// them apart with GetEventType().
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_SEL_CHANGED, kvui::KVTreeEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_ITEM_ACTIVATED, kvui::KVTreeEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_ITEM_CONTEXT_MENU, kvui::KVTreeEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_BEGIN_DRAG, kvui::KVTreeEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_DRAGGING, kvui::KVTreeEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_END_DRAG, kvui::KVTreeEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_SET_ENABLED_STATES, kvui::KVTreeEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_BEGIN_LABEL_EDIT, kvui::KVTreeEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_END_LABEL_EDIT, kvui::KVTreeEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_KEY_DOWN, kvui::KVTreeEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_ITEM_CLICKED, kvui::KVTreeEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_CHECKBOX_STATE_CHANGED, kvui::KVTreeEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_TREE_COLLAPSE_STATE_CHANGED, kvui::KVTreeEvent);

// A handler may veto any notebook event, but the veto has an effect only where the sender checks
// IsAllowed() after the handlers return.
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_LBUTTONDOWN, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_LBUTTONUP, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_RBUTTONUP, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_RBUTTONDOWN, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_LBUTTON_DBLCLICK, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_HIDE_STATE_CHANGE, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_CLOSING_WINDOW, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_DRAGGING_FINISHED, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_COLLAPSE_STATE_CHANGE, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_TAB_ADDED, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_TAB_REMOVED, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_TAB_ABOUT_TO_BE_ADDED, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_TAB_ABOUT_TO_BE_REMOVED, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_TAB_FLOATED, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_TAB_UNFLOATED, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_TAB_ABOUT_TO_BE_FLOATED, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_TAB_ABOUT_TO_BE_UNFLOATED, kvui::KVNotebookEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_NBK_TAB_CHOICE_CHANGE, kvui::KVNotebookEvent);

wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_SPLITTER_SASH_POS_CHANGED, kvui::KVSplitterEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_SPLITTER_COLLAPSE_STATE_CHANGED, kvui::KVSplitterEvent);

// Plain command events have no fields of this library's own; data travels in the standard int and
// string, and the sending control is found through GetEventObject().
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_CB_CHANGED, wxCommandEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_CB_EXPANDING, wxCommandEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_CHECKBOX_CHANGED, wxCommandEvent);
// KVColourSwatch sends this with only its id and itself as the event object, leaving the int at 0,
// so a handler reads the new colour with getColour() on the swatch.
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_COLOURCHANGED, wxCommandEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_FC_FILENAME_CHANGED, wxCommandEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_DC_DIRECTORY_CHANGED, wxCommandEvent);
wxDECLARE_EXPORTED_EVENT(KVWIDGETS_API, KVUI_EVT_FILTER_TEXT_CHANGED, wxCommandEvent);
