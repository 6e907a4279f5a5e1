/*
 * Shows one card for each agent of the current frame, with its parts, overlays, pose and tracking
 * state, and passes clicks on to the records and the viewport. The panel creates its cards once
 * and assignCards() hands them to the occupied slots by position whenever a frame is decoded. Two
 * tables map scene nodes back to cards, one for picks and one for the tracking target, and are
 * rebuilt with each assignment. Poses are remembered by slot in the panel, since cards change
 * agents. Methods that touch the strip do nothing until Create() has made its sizer.
 */
#include "app/shell/qScopeAgentControlPanel.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/AssetRecord.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/SceneNodeFlags.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qScopeNetPlayback.h"
#include "app/shell/AgentCardRules.h"
#include "app/shell/qScopeAgentInspectorPanel.h"
#include "app/shell/qScopeAgentPictures.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeFrame.h"
#include "app/src/qScopePreferences.h"
#include "app/viewport/qScopeViewportNVSG.h"
#include "platform/kvutils/Format.h"
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/PanelBuilder.h"
#include "platform/kvwidgets/Pictures.h"
#include "platform/scenix/Path.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>

namespace {

// The index is the component kind handed to the agent record and also the card's row number, so
// the order must match the record's kinds.
const wchar_t* const componentNames[4] = {L"Parts", L"Rig", L"Debug Draw", L"Contacts"};
// The index is the pose number stored in displayedValueSet, 0 to 2, which choosePose() checks
// against.
const wchar_t* const poseNames[3] = {L"Desired", L"Actual", L"ZeroPose"};

} // namespace

// The result can be null, so callers test it. With a main frame its viewport is returned as it is,
// without falling back to the last one made.
qScopeViewportNVSG* layoutViewport()
{
    // Without a main frame (the panels on their own), the viewport made last.
    return gMainFrame != nullptr ? gMainFrame->viewport.get() : qScopeViewportNVSG::last();
}

// ---- AgentCard -------------------------------------------------------------------------

AgentCard::AgentCard(qScopeAgentControlPanel* owner, wxWindow* parent) : m_owner(owner)
{
    // Set before the window is made: a card paints all of itself, so it takes no toolkit style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), L"AgentCard");
    kvui::PanelBuilder builder(this);
    builder.beginHorizontal(0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    builder.addSpacer(4);
    // The pictures come from the owner, whose constructor has to load them before it can make a
    // card.
    focusButton = new kvui::Button(builder.getParent(), wxID_ANY, wxEmptyString, owner->focusPicture());
    builder.add(focusButton, 0, 0);
    builder.addStretchSpacer();
    trackingButton = new kvui::Button(builder.getParent(), wxID_ANY, wxEmptyString, owner->trackingPicture(false));
    builder.add(trackingButton, 0, 0);
    builder.addSpacer(4);
    builder.end();
    // Room for the subtitle drawn below the title, between the buttons.
    builder.addSpacer(22);

    components = new kvui::KVListControl(builder.getParent(), wxID_ANY);
    if (qScopePreferences::fixedWidth())
        components->setFixedWidthFont(true);
    components->setMinimumLineHeight(22);
    components->setImageList(agentPanelIcons());
    components->addColumn(L"  V", 32, true);
    components->addColumn(L"  O", 32, true);
    components->addColumn(L"Component", 90);
    // These rows are added first, so row numbers 0 to 3 equal the component kinds; refreshCard()
    // relies on that when it sets icons by kind.
    for (int kind = 0; kind < 4; ++kind) {
        const long row = components->addItem(wxEmptyString, kind);
        components->setItemText(row, 2, componentNames[kind]);
        components->setItemIcon(row, 0, visibleIcon);
        components->setItemIcon(row, 1, notOutlinedIcon);
    }
    // Marks where the fixed rows end. refreshCard() looks for this item data to find the first
    // part row, and clickCell() ignores the row.
    const long separator = components->addItem(wxEmptyString, SeparatorRow);
    for (int column = 0; column < 3; ++column)
        components->setCellColour(separator, column, kvui::GUIServices::get().getControlDarkTintColour());
    builder.add(components, 1, wxEXPAND | wxALL, 4);

    builder.beginHorizontal(0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    poseCombo = new kvui::KVComboBox(builder.getParent(), wxID_ANY);
    for (const wchar_t* pose : poseNames)
        poseCombo->addEntry(pose);
    poseCombo->SetSelection(0);
    builder.add(poseCombo, 1, wxEXPAND);
    builder.end();
    // Cards start hidden; one is laid out when the strip first gives it its size.
    builder.finish(false);

    focusButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { focusOnAgent(); });
    trackingButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { trackAgent(); });
    components->Bind(KVUI_EVT_LC_ITEM_LEFT_CLICKED, &AgentCard::onListClick, this);
    poseCombo->Bind(KVUI_EVT_CB_CHANGED, &AgentCard::onPoseChanged, this);
    Bind(wxEVT_PAINT, &AgentCard::onPaint, this);
    // onPaint() fills the whole client area from a buffer, so erasing first would only cause
    // flicker.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_LEFT_DCLICK, &AgentCard::onDoubleClick, this);
}

// Brings icons, part rows and the pose choice in line with the record. It changes nothing in the
// record, so it can follow any edit or a new assignment.
void AgentCard::refreshCard()
{
    if (agent == nullptr)
        return;
    kvui::WindowFreezer freeze(components);
    // The title's colour depends on this flag, so the old value is kept to tell at the end whether
    // the card itself needs painting.
    const bool wasOutlined = partsOutlined;
    for (int kind = 0; kind < 4; ++kind) {
        const bool outlined = agent->isComponentOutlined(kind);
        components->setItemIcon(kind, 0, agent->isComponentVisible(kind) ? visibleIcon : hiddenIcon);
        components->setItemIcon(kind, 1, outlined ? outlinedIcon : notOutlinedIcon);
        if (kind == AgentRecord::Parts)
            partsOutlined = outlined;
    }
    // The part rows follow the separator, one per stream in the table's order. Most frames
    // bring the streams of the frame before, so rows are brought up to date where they stand
    // and only the surplus is removed.
    long row = 0;
    // With the four component rows in front, the separator is row 4 and the parts start at row 5.
    while (row < components->getItemCount() && components->getItemIntData(row) != SeparatorRow)
        ++row;
    ++row;
    const auto& streams = agent->streams;
    for (std::uint32_t i = 0; i < streams.bucket_count(); ++i) {
        // The stream table is walked by bucket, so free buckets and entries without a pose are
        // passed over and take no row.
        if (!streams.occupied(i) || streams.slot_entry(i).value == nullptr)
            continue;
        const wchar_t* name = streams.slot_entry(i).key;
        // An existing row gets the new frame's pose pointer, since the old one may belong to a
        // record that has been replaced; a row is added only when the list is too short.
        if (row < components->getItemCount())
            components->setItemPointerData(row, streams.slot_entry(i).value);
        else
            components->addItem(wxEmptyString, PartRow, streams.slot_entry(i).value);
        components->setItemText(row, 2, name);
        components->setItemIcon(row, 0, agent->isPartShown(name) ? visibleIcon : hiddenIcon);
        ++row;
    }
    // Going from 10 parts to 7 rewrites rows 5 to 11, then deletes 14, 13 and 12. Working from the
    // end keeps the remaining row numbers steady.
    while (components->getItemCount() > row)
        components->deleteItem(components->getItemCount() - 1);
    // Selecting only on a difference leaves the combo box alone on the many frames where the pose
    // is unchanged.
    if (poseCombo->GetSelection() != agent->displayedValueSet)
        poseCombo->SetSelection(agent->displayedValueSet);
    if (wasOutlined != partsOutlined)
        Refresh();
}

// Toggles what the cell stands for, then redraws card and viewport from the record. Part rows
// switch visibility in any column; component rows use column 0 for visibility and column 1 for the
// outline, and a click on the name changes nothing.
void AgentCard::clickCell(long item, int column)
{
    if (agent == nullptr || item < 0 || item >= components->getItemCount())
        return;
    const long kind = components->getItemIntData(item);
    if (kind == SeparatorRow)
        return;
    if (kind == PartRow) {
        // The row's pose is found again by its name: the list may be older than the frame.
        const wxString name = components->getItemText(item, 2);
        StreamPose* pose = nullptr;
        if (!agent->streams.find(name.wc_str(), &pose) || pose == nullptr)
            return;
        // The shown-part set keeps the name's pointer, so it gets the pose's own lasting name.
        const bool shown = !agent->isPartShown(pose->name);
        // The record remembers the choice by name for later refreshes, while setNodeVisible()
        // applies it to the node on screen now; both are needed.
        agent->setPartShown(pose->name, shown);
        setNodeVisible(pose->root, shown);
    } else if (column == 0) {
        agent->setComponentVisible(int(kind), !agent->isComponentVisible(int(kind)));
    } else if (column == 1) {
        agent->setComponentOutlined(int(kind), !agent->isComponentOutlined(int(kind)));
    }
    refreshCard();
    m_owner->requestViewportRedraw();
}

void AgentCard::onListClick(kvui::KVListEvent& event)
{
    clickCell(event.GetIndex(), event.GetColumn());
}

void AgentCard::choosePose(int pose)
{
    if (agent == nullptr || pose < 0 || pose > 2)
        return;
    agent->displayedValueSet = pose;
    // assignCards() writes the slot's remembered pose into the record, so without this line the
    // next frame would put the old pose back.
    m_owner->setSlotPose(agent->slot, pose);
    // Selecting the last decoded frame again shows the new pose even while playback stands still.
    // A negative number means there is no frame to repeat.
    if (gNetPlayback != nullptr && gNetPlayback->lastDecodedFrame >= 0)
        gNetPlayback->onFrameSelected(std::uint32_t(gNetPlayback->lastDecodedFrame));
}

void AgentCard::onPoseChanged(wxCommandEvent& event)
{
    choosePose(event.GetInt());
}

// Changes the card's own state and picture only; the viewport's target is set elsewhere, in
// trackAgent() and trackStep().
void AgentCard::setTracked(bool on)
{
    tracked = on;
    trackingButton->setBitmap(m_owner->trackingPicture(on));
    trackingButton->Refresh();
}

void AgentCard::focusOnAgent()
{
    if (qScopeViewportNVSG* viewport = layoutViewport(); viewport != nullptr && agent != nullptr)
        viewport->focusOnNode(agent->getTrackingNode());
}

void AgentCard::trackAgent()
{
    // The button's picture is not touched here. It follows the viewport's target through
    // onTrackingTarget() and showTrackedCard().
    if (qScopeViewportNVSG* viewport = layoutViewport(); viewport != nullptr && agent != nullptr)
        viewport->setTrackingTarget(agent->getTrackingNode());
}

void AgentCard::onDoubleClick(wxMouseEvent&)
{
    qScopeAgentInspectorPanel* inspector = layoutInspector();
    // The inspector is given the slot and not the record, so it need not hold on to a record of
    // this frame.
    if (inspector != nullptr && agent != nullptr)
        inspector->showAgent(agent->slot);
}

void AgentCard::onPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const kvui::GUIServices& gui = kvui::GUIServices::get();
    const wxRect client = GetClientRect();
    dc.GradientFillLinear(client, gui.getControlDarkestTintColour(), gui.getDialogBackgroundColour(), wxNORTH);
    dc.SetPen(gui.getControlEdgePen());
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(client);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // Leaves 30 pixels at each side for the buttons, so a card 200 wide has 140 for its text.
    wxRect text(client.x + 30, client.y + 4, client.width - 60, 37);
    dc.SetFont(m_owner->titleFont());
    dc.SetTextForeground(partsOutlined ? gui.getControlSelectedTextColour() : gui.getControlLightestTintColour());
    {
        // The inner block ends this clip before the subtitle sets its own. Clip regions intersect,
        // so otherwise the subtitle, 20 pixels lower, would lose its bottom part.
        wxDCClipper clip(dc, text);
        dc.DrawLabel(title, text, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);
    }
    text.Offset(0, 20);
    dc.SetFont(gui.getFont());
    dc.SetTextForeground(gui.getControlLightestTintColour());
    wxDCClipper clip(dc, text);
    dc.DrawLabel(subtitle, text, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);
}

// ---- qScopeAgentControlPanel -----------------------------------------------------------

qScopeAgentControlPanel::qScopeAgentControlPanel()
    : m_titleFont(std::make_unique<wxFont>(wxFontInfo(12).Bold().FaceName(L"Arial"))), m_partsNodes(64),
      m_markerNodes(64), m_focusPicture(kvui::pictureBitmap(agentFocusPicture())),
      m_untrackedPicture(kvui::pictureBitmap(agentUntrackedPicture())),
      m_trackedPicture(kvui::pictureBitmap(agentTrackedPicture()))
{
    // Without a hub the panel is made but joins no observer list, so it gets no notices from one.
    if (g_observerHub == nullptr)
        return;
    {
        // Each list has its own lock, released before the next is taken, so the constructor does
        // not hold two at once.
        std::lock_guard<std::recursive_mutex> lock(g_observerHub->netBufferLock);
        g_observerHub->netBufferObservers.add(this);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(g_observerHub->playbackLock);
        g_observerHub->playbackObservers.add(this);
    }
    std::lock_guard<std::recursive_mutex> lock(g_observerHub->scenegraphLock);
    g_observerHub->scenegraphObservers.add(this);
}

qScopeAgentControlPanel::~qScopeAgentControlPanel()
{
    // The panel leaves the observer lists first, under the same locks, so that no notice reaches
    // it while its cards are being destroyed.
    if (g_observerHub != nullptr) {
        {
            std::lock_guard<std::recursive_mutex> lock(g_observerHub->scenegraphLock);
            g_observerHub->scenegraphObservers.remove(this);
        }
        {
            std::lock_guard<std::recursive_mutex> lock(g_observerHub->playbackLock);
            g_observerHub->playbackObservers.remove(this);
        }
        std::lock_guard<std::recursive_mutex> lock(g_observerHub->netBufferLock);
        g_observerHub->netBufferObservers.remove(this);
    }
    // Destroys the cards now in the sizer while the members they reach through m_owner still
    // exist. Cards outside the sizer go with their parent window.
    if (m_cardSizer != nullptr)
        m_cardSizer->Clear(true);
}

bool qScopeAgentControlPanel::Create(wxWindow* parent)
{
    if (!kvui::Panel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(),
                             L"qScopeAgentControlPanel"))
        return false;
    kvui::PanelBuilder builder(this);
    m_scrollWindow = new kvui::KVScrollWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, L"KVScrollWindow");
    builder.add(m_scrollWindow, 1, wxEXPAND);
    builder.finish();
    wxScrolledWindow* strip = m_scrollWindow->getScrolledPanel();
    // The strip scrolls sideways in steps of 10 pixels; the 0 turns vertical scrolling off.
    strip->SetScrollRate(10, 0);
    m_cardSizer = new wxBoxSizer(wxHORIZONTAL);
    // The strip's scroll bar gets its own room under the cards, off their asset names.
    auto* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(m_cardSizer, 1, wxEXPAND);
    // The metric is -1 where the platform does not report one, and the space is then 12 pixels; a
    // bar 17 high gets 17.
    rows->AddSpacer(std::max(12, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, strip)));
    strip->SetSizer(rows);
    // The full set is made here and stays hidden. Later frames show and hide these cards, so none
    // is created while playing.
    m_cards.reserve(cardCount);
    for (int i = 0; i < cardCount; ++i) {
        auto* card = new AgentCard(this, strip);
        card->Hide();
        m_cards.push_back(card);
    }
    return true;
}

void qScopeAgentControlPanel::detachCards()
{
    // Passing false empties the sizer but keeps the windows, which are reused.
    if (m_cardSizer != nullptr)
        m_cardSizer->Clear(false);
    // The tables are keyed by raw node pointers, so they must not keep entries from a frame whose
    // nodes may be gone.
    m_partsNodes.clear();
    m_markerNodes.clear();
}

// Gives the first cards to the slots chosen by agentcards::assignCards(): for slots 0, 3 and 7,
// cards 0, 1 and 2 show them. The slots it returns must be occupied and no more than there are
// cards, since records and cards are used below without a test.
void qScopeAgentControlPanel::assignCards()
{
    if (m_cardSizer == nullptr)
        return;
    bool occupied[agentcards::kCardCount] = {};
    if (gScopeData != nullptr)
        for (int slot = 0; slot < agentcards::kCardCount; ++slot)
            occupied[slot] = gScopeData->agents[slot] != nullptr;
    const std::vector<int> slots = agentcards::assignCards(occupied);
    // Cards are reused by position, so a frame with as many agents as the frame before (the
    // same ones, or others after a jump) keeps the strip's layout: only what the cards show
    // is brought up to date.
    bool sameCards = m_cardSizer->GetItemCount() == slots.size();
    // Equal counts are not enough: each card must also be visible and sit at its own place in the
    // sizer, or the strip is laid out afresh.
    for (std::size_t i = 0; sameCards && i < slots.size(); ++i)
        sameCards = m_cards[i]->IsShown() && m_cardSizer->GetItem(i)->GetWindow() == m_cards[i];
    // Holds the freeze until the function returns, but only if the layout changes; an ordinary
    // frame goes without it.
    std::optional<kvui::WindowFreezer> freeze;
    if (!sameCards)
        freeze.emplace(this);
    if (sameCards) {
        // The cards stay, but their agents may have new nodes, so the tables are emptied on this
        // path too.
        m_partsNodes.clear();
        m_markerNodes.clear();
    } else {
        detachCards();
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        AgentCard* card = m_cards[i];
        AgentRecord* agent = gScopeData->agents[slots[i]];
        card->agent = agent;
        // A record may arrive with another pose than the one chosen for its slot. The rig is
        // updated only then, to save the work on frames that already agree.
        if (const int pose = slotPose(slots[i]); agent->displayedValueSet != pose) {
            agent->displayedValueSet = pose;
            agent->updateRig();
        }
        // Titles and subtitles are cut to 63 characters; slot 3 gives "Agent 03".
        const std::wstring title = KVutils::formatString(L"Agent %02i", agent->slot).substr(0, 63);
        const std::wstring subtitle = (agent->asset != nullptr ? agent->asset->name : std::wstring()).substr(0, 63);
        // Compared before the card's texts are overwritten, so a reused card is painted again only
        // when its heading changes.
        const bool retitled = title != card->title || subtitle != card->subtitle;
        card->title = title;
        card->subtitle = subtitle;
        card->refreshCard();
        if (!sameCards) {
            card->Show();
            card->Refresh();
        } else if (retitled) {
            card->Refresh();
        }
        // Agents without a marker or parts group are left out, so neither table holds a null key.
        if (const nvsg::TransformSharedPtr marker = agent->getTrackingNode())
            m_markerNodes.insert(marker.get(), card);
        if (agent->partsGroup)
            m_partsNodes.insert(agent->partsGroup.get(), card);
        if (!sameCards)
            m_cardSizer->Add(card, 0, wxEXPAND);
    }
    // Nothing moved, so sizing and scroll range are still right and the layout below is skipped.
    if (sameCards) {
        showTrackedCard();
        return;
    }
    for (std::size_t i = slots.size(); i < m_cards.size(); ++i)
        m_cards[i]->Hide();
    // Runs after the cards are shown or hidden, because a hidden card counts as not tracked.
    showTrackedCard();
    m_cardSizer->Layout();
    m_scrollWindow->getScrolledPanel()->FitInside();
    m_scrollWindow->Layout();
}

// The frame number goes unused: assignCards() reads the records already in place in gScopeData.
void qScopeAgentControlPanel::onFrameDecoded(std::uint32_t)
{
    // A run of frames (a search) leaves the strip as it was; the frame selected after it
    // brings it up to date.
    if (!kvui::RebuildHold::active())
        assignCards();
}

void qScopeAgentControlPanel::hideAllCards()
{
    if (m_cardSizer == nullptr)
        return;
    detachCards();
    for (AgentCard* card : m_cards)
        card->Hide();
    // Clears the remembered poses, so the next agents start with pose 0 whatever was chosen
    // before.
    std::fill(std::begin(m_slotPoses), std::end(m_slotPoses), 0);
    showTrackedCard();
    m_cardSizer->Layout();
    m_scrollWindow->getScrolledPanel()->FitInside();
    m_scrollWindow->Layout();
}

AgentCard* qScopeAgentControlPanel::cardOfPartsNode(const nvsg::Node* node) const
{
    AgentCard* card = nullptr;
    // A null node or one without an entry gives null, which onViewportSelection() takes as a pick
    // outside the agents.
    return node != nullptr && m_partsNodes.find(node, &card) ? card : nullptr;
}

void qScopeAgentControlPanel::requestViewportRedraw() const
{
    if (qScopeViewportNVSG* viewport = layoutViewport())
        viewport->requestRepaint();
}

// Turns a pick in the viewport into part outlines. pickOutlines() gets the state of the cards, the
// picked card and the Shift key, and returns the changes; only the cards it names are touched.
void qScopeAgentControlPanel::onViewportSelection(const nvsg::Path* picked, bool shiftDown)
{
    AgentCard* found = cardOfPartsNode(agentcards::pickedGroup(picked));
    if (found == nullptr)
        return;
    // Both lists run parallel to m_cards, so an index in a returned change is also a card index.
    // Hidden or empty cards count as not outlined.
    std::vector<bool> shown(m_cards.size()), outlined(m_cards.size());
    int foundIndex = -1;
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        shown[i] = m_cards[i]->IsShown() && m_cards[i]->agent != nullptr;
        outlined[i] = shown[i] && m_cards[i]->agent->isComponentOutlined(AgentRecord::Parts);
        if (m_cards[i] == found)
            foundIndex = int(i);
    }
    for (const agentcards::OutlineChange& change : agentcards::pickOutlines(shown, outlined, foundIndex, shiftDown)) {
        AgentCard* card = m_cards[std::size_t(change.card)];
        // The node is changed first, so that the refresh after it can read the new outline back
        // through the record.
        setNodeOutlined(card->agent->partsGroup, change.outlined);
        card->refreshCard();
    }
    requestViewportRedraw();
}

void qScopeAgentControlPanel::onTrackingTarget(const nvsg::Path* target)
{
    // The node pointer is used for comparison only and never followed. A null target matches no
    // key, so the cards in the table become untracked.
    showTrackingTarget(target != nullptr ? target->getTail().get() : nullptr);
}

void qScopeAgentControlPanel::showTrackingTarget(const nvsg::Node* target)
{
    for (std::uint32_t i = 0; i < m_markerNodes.bucket_count(); ++i)
        if (m_markerNodes.occupied(i))
            m_markerNodes.slot_entry(i).value->setTracked(m_markerNodes.slot_entry(i).key == target);
}

void qScopeAgentControlPanel::setSlotPose(int slot, int pose)
{
    // A slot outside the range is ignored, which keeps the write inside the array.
    if (slot >= 0 && slot < cardCount)
        m_slotPoses[slot] = pose;
}

void qScopeAgentControlPanel::showTrackedCard()
{
    // Cards are reused by position and records by slot, so the eye is read from what the
    // viewport follows in this frame, not carried over from the card's last agent.
    const qScopeViewportNVSG* viewport = layoutViewport();
    // Without a viewport the target is empty, and the loop then clears any card still marked as
    // tracked.
    const nvsg::NodeSharedPtr target = viewport != nullptr ? viewport->model->currentTrackingTarget() : nullptr;
    for (AgentCard* card : m_cards) {
        const bool tracked = target && card->IsShown() && card->agent != nullptr &&
                             card->agent->getTrackingNode().get() == target.get();
        // Calling setTracked() only on a change avoids repainting the buttons with each frame.
        if (tracked != card->tracked)
            card->setTracked(tracked);
    }
}

// Moves the viewport's target to another card. The choice is left to agentcards::trackStep(),
// which sees the cards that show an agent and the one now tracked.
void qScopeAgentControlPanel::trackStep(bool forward)
{
    qScopeViewportNVSG* viewport = layoutViewport();
    if (viewport == nullptr)
        return;
    std::vector<bool> shown(m_cards.size()), tracked(m_cards.size());
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        shown[i] = m_cards[i]->IsShown() && m_cards[i]->agent != nullptr;
        tracked[i] = m_cards[i]->tracked;
    }
    const int card = agentcards::trackStep(shown, tracked, forward);
    // A negative result means there is no card to go to and the target stays. As in trackAgent(),
    // the cards' own marks are not set here.
    if (card >= 0)
        viewport->setTrackingTarget(m_cards[std::size_t(card)]->agent->getTrackingNode());
}

void qScopeAgentControlPanel::trackNextAgent()
{
    trackStep(true);
}

void qScopeAgentControlPanel::trackPreviousAgent()
{
    trackStep(false);
}
