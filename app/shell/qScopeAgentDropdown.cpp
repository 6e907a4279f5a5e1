/*
 * Keeps the box in step with the agents of the session. refill takes text, icons and selection
 * from the dropdown model, and m_entries mirrors the rows by index, so a row number can be turned
 * back into a slot. Clearing, refilling and changing icons run with KVUI_EVT_CB_CHANGED disabled;
 * a pick by the user goes through sendComboChangedEvent instead, which stores the slot first and
 * then passes the event on.
 */
#include "app/shell/qScopeAgentDropdown.h"

#include <algorithm>

#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeData.h"
#include "app/shell/qScopeAgentPictures.h"
#include "app/shell/qScopeAppContext.h"

#include <mutex>

qScopeAgentDropdown::qScopeAgentDropdown(wxWindow* parent)
    : kvui::KVComboBox(parent, wxID_ANY, wxDefaultPosition, wxSize(200, -1), false, L"KVComboBox")
{
    setImageList(agentPanelIcons());
    if (g_observerHub != nullptr) {
        {
            // The inner scope releases the playback lock before the net buffer lock is taken, so
            // this thread does not nest the two here; the destructor does the same.
            std::lock_guard<std::recursive_mutex> lock(g_observerHub->playbackLock);
            g_observerHub->playbackObservers.add(this);
        }
        std::lock_guard<std::recursive_mutex> lock(g_observerHub->netBufferLock);
        g_observerHub->netBufferObservers.add(this);
    }
    refill();
}

qScopeAgentDropdown::~qScopeAgentDropdown()
{
    if (g_observerHub != nullptr) {
        {
            std::lock_guard<std::recursive_mutex> lock(g_observerHub->netBufferLock);
            g_observerHub->netBufferObservers.remove(this);
        }
        std::lock_guard<std::recursive_mutex> lock(g_observerHub->playbackLock);
        g_observerHub->playbackObservers.remove(this);
    }
}

void qScopeAgentDropdown::clearToNone()
{
    kvui::wxEventDisabler quiet(this, KVUI_EVT_CB_CHANGED);
    m_filled = false;
    clearEntries();
    m_entries.assign(1, {L"[ None ]", agentdropdown::kNoneIcon, -1, nullptr});
    addEntry(L"[ None ]", agentdropdown::kNoneIcon);
}

void qScopeAgentDropdown::refill()
{
    const agentdropdown::Contents listed =
        agentdropdown::contents(agentdropdown::presentAgents(gScopeData), selectedAgent);
    // A frame with the agents of the frame before lists the same entries: the box is left
    // as it is rather than emptied and refilled (which repaints it).
    auto same = [](const agentdropdown::Entry& a, const agentdropdown::Entry& b) {
        // The record counts too: another agent with the same name in the same slot must replace
        // the old pointer.
        return a.text == b.text && a.icon == b.icon && a.slot == b.slot && a.record == b.record;
    };
    // With a selection the box must show that row and no override; without one (negative) only the
    // override text has to match.
    if (m_filled && listed.entries.size() == m_entries.size()
        && std::equal(listed.entries.begin(), listed.entries.end(), m_entries.begin(), same)
        && (listed.selection >= 0 ? m_override.empty() && GetSelection() == listed.selection
                                  : m_override == wxString(listed.overrideText)))
        return;
    clearToNone();
    kvui::wxEventDisabler quiet(this, KVUI_EVT_CB_CHANGED);
    m_filled = true;
    m_entries = listed.entries;
    // Row 0, "[ None ]", was already added by clearToNone.
    for (std::size_t i = 1; i < m_entries.size(); ++i)
        addEntry(m_entries[i].text, m_entries[i].icon, m_entries[i].record);
    m_override.clear();
    if (listed.selection >= 0) {
        setFontForTextDisplay(0);
        setTextOverride(wxEmptyString);
        SetSelection(listed.selection);
    } else {
        m_override = listed.overrideText;
        setFontForTextDisplay(1);
        setTextOverride(m_override);
    }
}

void qScopeAgentDropdown::onBufferReset(qScopeNetBuffer*)
{
    clearToNone();
    kvui::wxEventDisabler quiet(this, KVUI_EVT_CB_CHANGED);
    SetSelection(0);
    setTextOverride(wxEmptyString);
    m_override.clear();
    // Unlike a refill, a reset also drops the user's choice.
    selectedAgent = -1;
}

void qScopeAgentDropdown::applyIcons()
{
    agentdropdown::markChosen(m_entries, selectedAgent);
    // The combo keeps its icons per entry; listing them again is the one way to change them.
    kvui::wxEventDisabler quiet(this, KVUI_EVT_CB_CHANGED);
    // Read before clearEntries empties the box.
    const int selection = GetSelection();
    clearEntries();
    for (const agentdropdown::Entry& entry : m_entries)
        addEntry(entry.text, entry.icon, entry.record);
    SetSelection(selection);
}

void qScopeAgentDropdown::sendComboChangedEvent(int selection)
{
    // Must come before applyIcons, which marks the entry of selectedAgent, and before the base
    // call, so listeners already see the new slot.
    selectedAgent = agentdropdown::choiceForEntry(m_entries, selection);
    setTextOverride(wxEmptyString);
    setFontForTextDisplay(0);
    m_override.clear();
    applyIcons();
    kvui::KVComboBox::sendComboChangedEvent(selection);
}
