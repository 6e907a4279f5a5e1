#pragma once

// A strip of cards, one per agent of the last decoded frame: each names the agent and its
// asset and switches the agent's components and parts on and off and in and out of the
// outline, chooses the pose the decoder shows, points the cameras at the agent and opens it
// in the inspector. Everything a card shows is read back from the agent and its scene nodes
// at every refresh; the rules live in AgentCardRules.

#include "app/capture/qScopeNetBufferObserver.h"
#include "app/capture/qScopePlaybackObserver.h"
#include "app/capture/qScopeScenegraphObserver.h"
#include "kvtl/hashmap_dense_dynamic.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/Events.h"
#include "platform/kvwidgets/Window.h"

#include <wx/bitmap.h>

#include <memory>
#include <vector>

class AgentRecord;
class qScopeAgentControlPanel;
class wxBoxSizer;
namespace kvui {
class KVListControl;
class KVScrollWindow;
} // namespace kvui

class AgentCard : public kvui::Panel
{
public:
    enum RowKind { SeparatorRow = -1, PartRow = -2 };
    static constexpr int visibleIcon = 108;
    static constexpr int hiddenIcon = 106;
    static constexpr int outlinedIcon = 107;
    static constexpr int notOutlinedIcon = 109;

    AgentCard(qScopeAgentControlPanel* owner, wxWindow* parent);

    /// Reads the agent's component and part states into the list and the pose combo.
    void refreshCard();
    /// What a left click on a cell of the component list does.
    void clickCell(long item, int column);
    void choosePose(int pose);
    void setTracked(bool on);
    void focusOnAgent();
    void trackAgent();

    AgentRecord* agent = nullptr;
    wxString title;
    wxString subtitle;
    bool partsOutlined = false;
    bool tracked = false;
    kvui::Button* focusButton = nullptr;
    kvui::Button* trackingButton = nullptr;
    kvui::KVComboBox* poseCombo = nullptr;
    kvui::KVListControl* components = nullptr;

protected:
    wxSize DoGetBestSize() const override { return wxSize(170, -1); }

private:
    void onListClick(kvui::KVListEvent& event);
    void onPoseChanged(wxCommandEvent& event);
    void onPaint(wxPaintEvent& event);
    void onDoubleClick(wxMouseEvent& event);

    qScopeAgentControlPanel* m_owner;
};

class qScopeAgentControlPanel : public kvui::Panel,
                                public qScopeScenegraphObserver,
                                public qScopePlaybackObserver,
                                public qScopeNetBufferObserver
{
public:
    static constexpr int cardCount = 32;

    qScopeAgentControlPanel();
    ~qScopeAgentControlPanel() override;
    /// False when the window cannot be made.
    bool Create(wxWindow* parent);

    /// Gives the present agents their cards, in slot order, and hides the other cards.
    void assignCards();
    void hideAllCards();
    /// A pick in the viewport: outlines the picked agent's parts (toggles it; without Shift
    /// the other agents lose their outline).
    void onViewportSelection(const nvsg::Path* picked, bool shiftDown);
    /// Shows on the tracking buttons which agent the tracking camera follows.
    void showTrackingTarget(const nvsg::Node* target);
    void trackNextAgent();
    void trackPreviousAgent();

    void onSelection(const nvsg::Path* picked, bool shiftDown, bool, bool) override
    {
        onViewportSelection(picked, shiftDown);
    }
    void onTrackingTarget(const nvsg::Path* target) override;
    void onSceneChanged(nvsg::Node*) override {}
    void onFrameBegin(std::uint32_t) override {}
    void onFrameDecoded(std::uint32_t) override;
    void onFrameDecodedLate(std::uint32_t) override {}
    void onBufferReset(qScopeNetBuffer*) override { hideAllCards(); }
    void onBufferLoaded(qScopeNetBuffer*) override {}
    void onBufferChanged(qScopeNetBuffer*) override {}

    const std::vector<AgentCard*>& cards() const { return m_cards; }
    const wxFont& titleFont() const { return *m_titleFont; }
    /// The cards' button pictures, decoded once for all cards.
    const wxBitmap& focusPicture() const { return m_focusPicture; }
    const wxBitmap& trackingPicture(bool tracked) const { return tracked ? m_trackedPicture : m_untrackedPicture; }
    /// The card of an agent's "Parts" node, or null.
    AgentCard* cardOfPartsNode(const nvsg::Node* node) const;
    /// Asks the viewport (when the layout has one) to draw again.
    void requestViewportRedraw() const;
    /// The pose chosen for the agent of a slot (0 until a card chooses one).
    int slotPose(int slot) const { return slot >= 0 && slot < cardCount ? m_slotPoses[slot] : 0; }
    void setSlotPose(int slot, int pose);

private:
    void detachCards();
    void trackStep(bool forward);
    /// Marks the card of the agent the viewport tracks, and only that one.
    void showTrackedCard();

    kvui::KVScrollWindow* m_scrollWindow = nullptr;
    wxBoxSizer* m_cardSizer = nullptr;
    std::unique_ptr<wxFont> m_titleFont;
    std::vector<AgentCard*> m_cards;
    kvtl::hashmap_dense_dynamic<const nvsg::Node*, AgentCard*> m_partsNodes;
    kvtl::hashmap_dense_dynamic<const nvsg::Node*, AgentCard*> m_markerNodes;
    /// Kept by slot: a slot's agent may come back in another record of its asset.
    int m_slotPoses[cardCount] = {};
    wxBitmap m_focusPicture;
    wxBitmap m_untrackedPicture;
    wxBitmap m_trackedPicture;
};

/// The viewport of the main frame's layout, or null.
class qScopeViewportNVSG;
qScopeViewportNVSG* layoutViewport();
