/*
 * Passes events to one current state, picked by number from a table of borrowed state pointers,
 * and runs the exit and enter hooks around each switch.
 */
#include "platform/kvwidgets/GuiController.h"

namespace kvui {

FSMState::~FSMState() = default;

void FSMState::onEnterState(void*)
{
}

void FSMState::onExitState()
{
}

bool FSMState::onEvent(wxEvent&)
{
    return false;
}

GuiController::GuiController(const wxString& name)
    : m_name(name)
{
}

GuiController::~GuiController() = default;

bool GuiController::registerState(unsigned id, FSMState* state)
{
    return state != nullptr && m_states.emplace(id, state).second;
}

bool GuiController::unregisterState(unsigned id)
{
    const auto it = m_states.find(id);
    if (it == m_states.end())
        return false;
    // Leaving the state before its entry goes keeps m_current from pointing at a state that was
    // just unregistered.
    if (m_current == it->second) {
        m_current->onExitState();
        m_current = nullptr;
    }
    m_states.erase(it);
    return true;
}

bool GuiController::setCurrentState(unsigned id, void* data)
{
    const auto it = m_states.find(id);
    if (it == m_states.end())
        return false;
    // The old state's exit runs before the new state's enter, even when id names the state that is
    // already current.
    if (m_current != nullptr)
        m_current->onExitState();
    m_current = it->second;
    m_current->onEnterState(data);
    return true;
}

bool GuiController::onEvent(wxEvent& event)
{
    return m_current != nullptr && m_current->onEvent(event);
}

} // namespace kvui
