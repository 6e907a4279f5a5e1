#pragma once

// Keeps one splitter's sash and collapsed state in the current layout's properties and puts
// them back whenever the current layout changes.

#include "framework/app/LayoutManager.h"
#include "framework/app/ORVCoreExport.h"

#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Events.h"

namespace ORV {

class ORVCORE_API KVSplitterLayoutSynchroniser : public wxEvtHandler, public LayoutObserver
{
public:
    /// `splitter` may be null: then nothing is synchronised.
    KVSplitterLayoutSynchroniser(LayoutManager* manager, const wxString& id, kvui::KVSplitter* splitter, float defaultSash);
    ~KVSplitterLayoutSynchroniser() override;

    void onLayoutSwitched(const wxString& oldName, const wxString& newName) override;
    void onCurrentLayoutChanged() override;

protected:
    virtual void updateSash();
    virtual wxString getSplitterSashID() const { return m_id + "Sash"; }
    virtual wxString getSplitterCollapseID() const { return m_id + "Collapse"; }

    void onSplitterSashValueChanged(kvui::KVSplitterEvent& event);
    void onSplitterCollapseStateChanged(kvui::KVSplitterEvent& event);

private:
    /// The layout records the change: saved at once when unlocked; then everyone hears it.
    void recordChange();

    LayoutManager* m_manager;
    kvui::KVSplitter* m_splitter;
    wxString m_id;
    float m_defaultSash;
};

} // namespace ORV
