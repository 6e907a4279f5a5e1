#pragma once

// A state machine of interface states that may consume events before any window sees
// them. The framework's window manager owns one as the global state controller.

#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/event.h>
#include <wx/string.h>

#include <map>

namespace kvui {

/// One state; the controller offers it every event while it is current.
class KVWIDGETS_API FSMState
{
public:
    virtual ~FSMState();
    /// Called when the state becomes current, with the data given to setCurrentState.
    virtual void onEnterState(void* data);
    virtual void onExitState();
    /// True when the state consumed the event.
    virtual bool onEvent(wxEvent& event);
};

class KVWIDGETS_API GuiController
{
public:
    explicit GuiController(const wxString& name);
    virtual ~GuiController();
    GuiController(const GuiController&) = delete;
    GuiController& operator=(const GuiController&) = delete;

    const wxString& getName() const { return m_name; }
    /// States are not owned. False for a null state or an id already taken.
    bool registerState(unsigned id, FSMState* state);
    /// Forgets the state of id (leaving it first when it is current); false for an unknown id.
    bool unregisterState(unsigned id);
    /// Leaves the current state and enters the one of id; false for an unknown id.
    bool setCurrentState(unsigned id, void* data);
    FSMState* getCurrentState() const { return m_current; }
    std::size_t getStateCount() const { return m_states.size(); }
    /// Offers the event to the current state; false when there is none.
    bool onEvent(wxEvent& event);

private:
    wxString m_name;
    std::map<unsigned, FSMState*> m_states;
    FSMState* m_current = nullptr;
};

} // namespace kvui
