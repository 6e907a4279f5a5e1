/*
 * Keeps a tree of rectangular nodes, paints it and turns mouse input into calls on the machine's
 * current state. Each node carries a UI id that is looked up in the window's table, and the object
 * found there both hit-tests and draws it. Painting goes from parent to children and hit-testing
 * from the last child back to the parent, so the pointer finds what is drawn on top. States and UI
 * objects are borrowed and must outlive their use, whereas child nodes belong to their parent.
 */
#include "platform/kvwidgets/GuiNode.h"

#include <wx/dcbuffer.h>

namespace kvui {

bool GuiNodeUI::hitTest(const GuiNode& node, const wxPoint& point)
{
    return node.getBounds().Contains(point);
}

GuiNode::GuiNode(int uiId, const wxRect& bounds, void* userData) : m_uiId(uiId), m_bounds(bounds), m_userData(userData) {}

GuiNode::~GuiNode() = default;

GuiNode* GuiNode::addChild(GuiNode* child)
{
    if (child == nullptr)
        return nullptr;
    child->m_parent = this;
    m_children.emplace_back(child);
    return child;
}

// m_current copies m_hover, which is declared before it and so is set first. The built-in state
// replaces null, so current() has an object to return.
GuiNodeStateMachine::GuiNodeStateMachine(GuiNodeState* hover)
    : m_hover(hover != nullptr ? hover : &m_defaultHover), m_current(m_hover)
{
}

void GuiNodeStateMachine::setHoverState(GuiNodeState* hover)
{
    const bool hovering = m_current == m_hover;
    m_hover = hover != nullptr ? hover : &m_defaultHover;
    if (hovering)
        m_current = m_hover;
}

void GuiNodeStateMachine::registerState(int id, GuiNodeState* state)
{
    if (state != nullptr)
        m_states[id] = state;
}

GuiNodeState* GuiNodeStateMachine::getState(int id) const
{
    const auto found = m_states.find(id);
    return found == m_states.end() ? nullptr : found->second;
}

bool GuiNodeStateMachine::captureState(GuiNodeWindow& window, int id, void* data)
{
    // The lookup comes first so that an unknown id leaves the current state untouched, without an
    // exit call.
    GuiNodeState* next = getState(id);
    if (next == nullptr)
        return false;
    m_current->exit(window);
    m_current = next;
    m_currentId = id;
    next->enter(window, data);
    return true;
}

void GuiNodeStateMachine::releaseState(GuiNodeWindow& window)
{
    if (m_current == m_hover)
        return;
    m_current->exit(window);
    m_current = m_hover;
    m_currentId = -1;
    m_hover->enter(window, nullptr);
}

GuiNodeUI* GuiNodeWindowBase::getUI(int uiId) const
{
    const auto found = m_uis.find(uiId);
    return found == m_uis.end() ? nullptr : found->second;
}

GuiNode* GuiNodeWindowBase::nodeAt(GuiNode& node, const wxPoint& point)
{
    if (!node.isVisible())
        return nullptr;
    // Three children are tried as 2, 1, 0. The unsigned index is tested before it is decremented,
    // so the loop body never sees a wrapped value.
    for (std::size_t i = node.getChildCount(); i-- > 0;)
        if (GuiNode* hit = nodeAt(*node.getChild(i), point))
            return hit;
    // A node whose id has no registered UI cannot be hit itself, although its children can. The
    // root is such a node unless a UI is registered under -1.
    GuiNodeUI* ui = getUI(node.getUIId());
    if (ui != nullptr && ui->hitTest(node, point))
        return &node;
    return nullptr;
}

GuiNode* GuiNodeWindowBase::getNodeAtPoint(const wxPoint& point)
{
    return nodeAt(m_root, point);
}

void GuiNodeWindowBase::updateUIs()
{
    for (auto& [id, ui] : m_uis)
        ui->update();
}

void GuiNodeWindowBase::drawNodes(wxDC& dc, GuiNode& node, GuiNode* highlighted, const GuiNode* skip)
{
    if (!node.isVisible() || &node == skip)
        return;
    if (GuiNodeUI* ui = getUI(node.getUIId()))
        ui->draw(dc, node.getBounds().GetPosition(), m_transform, node, &node == highlighted);
    for (std::size_t i = 0; i < node.getChildCount(); ++i)
        drawNodes(dc, *node.getChild(i), highlighted, skip);
}

wxIMPLEMENT_DYNAMIC_CLASS(GuiNodeWindow, Panel);

GuiNodeWindow::GuiNodeWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const wxString& name)
{
    Create(parent, id, pos, size, name);
}

bool GuiNodeWindow::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const wxString& name)
{
    if (!Panel::Create(parent, id, pos, size, KVStyle(), name))
        return false;
    // wxAutoBufferedPaintDC in onPaint needs this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &GuiNodeWindow::onPaint, this);
    for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                             wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MOTION, wxEVT_MOUSEWHEEL, wxEVT_LEAVE_WINDOW})
        Bind(type, &GuiNodeWindow::onMouse, this);
    return true;
}

void GuiNodeWindow::onPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(GUIServices::get().getDialogBackgroundBrush());
    dc.Clear();
    paintNodes(dc);
}

void GuiNodeWindow::onMouse(wxMouseEvent& event)
{
    GuiNodeState& state = m_machine.current();
    if (event.GetEventType() == wxEVT_LEAVE_WINDOW) {
        if (m_hovered != nullptr)
            state.onNodeLeave(*this, m_hovered);
        m_hovered = nullptr;
        state.onWindowLeave(*this);
        return;
    }
    GuiNode* under = getNodeAtPoint(event.GetPosition());
    if (under != m_hovered) {
        GuiNode* left = m_hovered;
        m_hovered = under;
        if (left != nullptr)
            state.onNodeLeave(*this, left);
        // The current state is fetched again because onNodeLeave may have captured or released
        // one.
        if (under != nullptr)
            m_machine.current().onNodeEnter(*this, under);
    }
    if (!m_machine.current().onMouse(*this, event, under))
        event.Skip();
}

} // namespace kvui
