/*
 * Ties one splitter to the layout manager's properties in both directions. Splitter events store
 * the new sash position or collapsed state and announce the change, while layout notifications
 * lead to updateSash, which applies the stored values. Events are silenced during updateSash,
 * which keeps the two directions from triggering each other endlessly.
 */
#include "framework/app/KVSplitterLayoutSynchroniser.h"

#include "platform/kvwidgets/Window.h"

namespace ORV {

KVSplitterLayoutSynchroniser::KVSplitterLayoutSynchroniser(LayoutManager* manager, const wxString& id,
                                                           kvui::KVSplitter* splitter, float defaultSash)
    : m_manager(manager), m_splitter(splitter), m_id(id), m_defaultSash(defaultSash)
{
    // The stored state is applied before the handlers are bound. updateSash is virtual, but a call
    // from the constructor runs this class's version, so overrides in a derived class, the
    // property names included, do not take effect here. The manager must not be null, and it must
    // outlive this object, as must a non-null splitter.
    updateSash();
    if (m_splitter != nullptr) {
        m_splitter->Bind(KVUI_EVT_SPLITTER_SASH_POS_CHANGED, &KVSplitterLayoutSynchroniser::onSplitterSashValueChanged, this);
        m_splitter->Bind(KVUI_EVT_SPLITTER_COLLAPSE_STATE_CHANGED,
                         &KVSplitterLayoutSynchroniser::onSplitterCollapseStateChanged, this);
    }
    m_manager->observers.add(this);
}

KVSplitterLayoutSynchroniser::~KVSplitterLayoutSynchroniser()
{
    if (m_splitter != nullptr) {
        m_splitter->Unbind(KVUI_EVT_SPLITTER_SASH_POS_CHANGED, &KVSplitterLayoutSynchroniser::onSplitterSashValueChanged, this);
        m_splitter->Unbind(KVUI_EVT_SPLITTER_COLLAPSE_STATE_CHANGED,
                           &KVSplitterLayoutSynchroniser::onSplitterCollapseStateChanged, this);
    }
    m_manager->observers.remove(this);
}

void KVSplitterLayoutSynchroniser::updateSash()
{
    if (m_splitter == nullptr)
        return;
    // Lasts until the function returns. Without it, moving the sash here would run the handlers
    // and write the value straight back.
    kvui::wxEventDisabler quiet(m_splitter, {KVUI_EVT_SPLITTER_SASH_POS_CHANGED, KVUI_EVT_SPLITTER_COLLAPSE_STATE_CHANGED});
    float sash = m_defaultSash;
    // The default is assigned again on failure, so it holds whatever the getter left in the
    // variable.
    if (!m_manager->getFloatProperty(getSplitterSashID(), sash))
        sash = m_defaultSash;
    m_splitter->setSashPosition(static_cast<int>(sash));
    if (m_splitter->isCollapsableSplitter()) {
        bool collapsed = false;
        if (!m_manager->getBoolProperty(getSplitterCollapseID(), collapsed))
            collapsed = false;
        m_splitter->setCollapsed(collapsed);
    }
}

void KVSplitterLayoutSynchroniser::recordChange()
{
    // In a locked layout the property has already changed and observers still hear of it, but
    // nothing is saved. This object is among those observers, so its own updateSash runs again
    // with the value just stored.
    if (!m_manager->isLayoutLocked(m_manager->getCurrentLayout()))
        m_manager->saveCurrentLayout();
    m_manager->observers.notify(&LayoutObserver::onCurrentLayoutChanged);
}

void KVSplitterLayoutSynchroniser::onSplitterSashValueChanged(kvui::KVSplitterEvent& event)
{
    // Skipping lets other handlers of the same event run too.
    event.Skip();
    if (m_splitter != nullptr && m_manager->setFloatProperty(getSplitterSashID(), float(m_splitter->getSashPosition())))
        recordChange();
}

void KVSplitterLayoutSynchroniser::onSplitterCollapseStateChanged(kvui::KVSplitterEvent& event)
{
    event.Skip();
    if (m_splitter != nullptr && m_manager->setBoolProperty(getSplitterCollapseID(), m_splitter->isCollapsed()))
        recordChange();
}

void KVSplitterLayoutSynchroniser::onLayoutSwitched(const wxString&, const wxString&)
{
    updateSash();
}

void KVSplitterLayoutSynchroniser::onCurrentLayoutChanged()
{
    updateSash();
}

} // namespace ORV
