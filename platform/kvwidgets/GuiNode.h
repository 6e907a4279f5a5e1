#pragma once

// The node-window framework: a window holds a tree of nodes, each drawn and hit-tested by a
// registered UI object, and a state machine turns mouse events into state changes.

#include "platform/kvwidgets/Window.h"

#include <wx/dc.h>

#include <map>
#include <memory>
#include <vector>

namespace kvui {

class GuiNode;
class GuiNodeWindow;

/// Where a node is drawn: its offset in the window and a scale.
struct KVWIDGETS_API GuiNodeTransform
{
    wxPoint offset;
    double scale = 1.0;
};

/// Draws and hit-tests the nodes of one kind.
class KVWIDGETS_API GuiNodeUI
{
public:
    virtual ~GuiNodeUI() = default;
    /// Re-reads colours and fonts.
    virtual void update() {}
    /// Whether a window point lies on the node.
    virtual bool hitTest(const GuiNode& node, const wxPoint& point);
    /// Whether the node keeps the pointer's highlight while a button is held.
    virtual bool keepsHighlight(const GuiNode& node) const
    {
        (void)node;
        return false;
    }
    virtual void draw(wxDC& dc, const wxPoint& origin, const GuiNodeTransform& transform, GuiNode& node, bool highlighted) = 0;
};

class KVWIDGETS_API GuiNode
{
public:
    GuiNode(int uiId, const wxRect& bounds = wxRect(), void* userData = nullptr);
    ~GuiNode();
    GuiNode(const GuiNode&) = delete;
    GuiNode& operator=(const GuiNode&) = delete;

    /// Takes the child over; children draw after (over) their parent.
    GuiNode* addChild(GuiNode* child);
    GuiNode* getParent() const { return m_parent; }
    std::size_t getChildCount() const { return m_children.size(); }
    GuiNode* getChild(std::size_t index) const { return index < m_children.size() ? m_children[index].get() : nullptr; }

    int getUIId() const { return m_uiId; }
    const wxRect& getBounds() const { return m_bounds; }
    void setBounds(const wxRect& bounds) { m_bounds = bounds; }
    void* getUserData() const { return m_userData; }
    void setUserData(void* data) { m_userData = data; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

private:
    std::vector<std::unique_ptr<GuiNode>> m_children;
    GuiNode* m_parent = nullptr;
    int m_uiId;
    wxRect m_bounds;
    void* m_userData;
    bool m_visible = true;
};

/// One state of the mouse handling. Handlers return true when they used the event.
class KVWIDGETS_API GuiNodeState
{
public:
    virtual ~GuiNodeState() = default;
    virtual void enter(GuiNodeWindow& window, void* data)
    {
        (void)window;
        (void)data;
    }
    virtual void exit(GuiNodeWindow& window) { (void)window; }
    virtual bool onMouse(GuiNodeWindow& window, wxMouseEvent& event, GuiNode* nodeUnderPointer)
    {
        (void)window;
        (void)event;
        (void)nodeUnderPointer;
        return false;
    }
    virtual void onNodeEnter(GuiNodeWindow& window, GuiNode* node)
    {
        (void)window;
        (void)node;
    }
    virtual void onNodeLeave(GuiNodeWindow& window, GuiNode* node)
    {
        (void)window;
        (void)node;
    }
    virtual void onWindowLeave(GuiNodeWindow& window) { (void)window; }
};

/// The default state while no button drag is going on.
class KVWIDGETS_API GuiNodeHoverState : public GuiNodeState
{
};

/// The hover state plus numbered states entered with captureState and left with
/// releaseState (back to hover).
class KVWIDGETS_API GuiNodeStateMachine
{
public:
    /// `hover` is not owned; null uses a plain hover state.
    explicit GuiNodeStateMachine(GuiNodeState* hover = nullptr);
    GuiNodeStateMachine(const GuiNodeStateMachine&) = delete;
    GuiNodeStateMachine& operator=(const GuiNodeStateMachine&) = delete;
    /// Replaces the hover state (not owned; null for the plain one); only while hovering.
    void setHoverState(GuiNodeState* hover);
    /// Not owned.
    void registerState(int id, GuiNodeState* state);
    GuiNodeState* getState(int id) const;
    GuiNodeState& current() const { return *m_current; }
    int currentId() const { return m_currentId; }
    bool captureState(GuiNodeWindow& window, int id, void* data);
    void releaseState(GuiNodeWindow& window);

private:
    GuiNodeHoverState m_defaultHover;
    GuiNodeState* m_hover;
    GuiNodeState* m_current;
    int m_currentId = -1;
    std::map<int, GuiNodeState*> m_states;
};

/// What a node window offers its states and UIs.
class KVWIDGETS_API GuiNodeWindowBase
{
public:
    virtual ~GuiNodeWindowBase() = default;
    GuiNode& getRoot() { return m_root; }
    /// Not owned.
    void registerUI(int uiId, GuiNodeUI* ui) { m_uis[uiId] = ui; }
    GuiNodeUI* getUI(int uiId) const;
    GuiNodeStateMachine& getStateMachine() { return m_machine; }
    void setActiveNode(GuiNode* node) { m_active = node; }
    GuiNode* getActiveNode() const { return m_active; }
    GuiNodeTransform& getTransform() { return m_transform; }
    /// The topmost visible node whose UI claims the point (children before parents,
    /// later siblings before earlier ones), or null.
    GuiNode* getNodeAtPoint(const wxPoint& point);
    /// Every UI's update.
    void updateUIs();

protected:
    GuiNodeWindowBase() : m_root(-1) {}
    /// Draws a node and its subtree, leaving out `skip` and what lies beneath it.
    void drawNodes(wxDC& dc, GuiNode& node, GuiNode* highlighted, const GuiNode* skip = nullptr);
    GuiNode* nodeAt(GuiNode& node, const wxPoint& point);

    GuiNode m_root;
    std::map<int, GuiNodeUI*> m_uis;
    GuiNodeStateMachine m_machine;
    GuiNode* m_active = nullptr;
    GuiNodeTransform m_transform;
};

class KVWIDGETS_API GuiNodeWindow : public Panel, public GuiNodeWindowBase
{
public:
    GuiNodeWindow() = default;
    GuiNodeWindow(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, const wxString& name = "GuiNodeWindow");
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, const wxString& name = "GuiNodeWindow");

    /// Enters a numbered state of the machine with data for its enter operation.
    bool captureState(int id, void* data) { return m_machine.captureState(*this, id, data); }
    void releaseState() { m_machine.releaseState(*this); }
    /// The node drawn highlighted (null for none).
    void setHighlightedNode(GuiNode* node) { m_highlighted = node; }
    GuiNode* getHighlightedNode() const { return m_highlighted; }

protected:
    /// Draws the nodes over the cleared background; a window whose drawing is mostly
    /// unchanged between paints may keep part of it.
    virtual void paintNodes(wxDC& dc) { drawNodes(dc, m_root, m_highlighted); }

private:
    void onPaint(wxPaintEvent& event);
    void onMouse(wxMouseEvent& event);

    GuiNode* m_hovered = nullptr;
    GuiNode* m_highlighted = nullptr;

    wxDECLARE_DYNAMIC_CLASS(GuiNodeWindow);
};

} // namespace kvui
