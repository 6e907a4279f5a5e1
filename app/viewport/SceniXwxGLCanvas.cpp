/*
 * Turns window events into property changes and GL paints. The reflection description, built once
 * at start-up, ties names to canvas members; the constructor looks the properties up by those
 * names and keeps the pointers. An event handler changes the member first and then announces its
 * property, so a reader called back sees the new value. GL work depends on the first paint, which
 * makes the context, and later goes through makeGLCurrent, which binds again when the native
 * window has changed.
 */
#include "app/viewport/SceniXwxGLCanvas.h"

#include "app/viewport/MultisamplePixelFormat.h"

#include <wx/dcclient.h>

wxIMPLEMENT_ABSTRACT_CLASS(SceniXwxGLCanvas, wxGLCanvas);

namespace {

// The base class constructor takes the attributes as an argument, before the canvas's own
// constructor body runs, so they are filled in here.
wxGLAttributes canvasAttributes()
{
    wxGLAttributes attributes;
    setupMultisamplePixelFormat(attributes);
    return attributes;
}

/// A key-table flag of the canvas as a bool property.
class KeyFlagProperty final : public nvutil::TypedProperty<bool>
{
public:
    // The property stores a row number and no canvas: the flag is found in the object passed to
    // getValue or setValue, so one property serves every canvas.
    static nvutil::SmartPtr<nvutil::Property> create(unsigned row)
    {
        return nvutil::SmartPtr<nvutil::Property>(new KeyFlagProperty(row));
    }
    bool getValue(const nvutil::Reflection& object) const override;
    void setValue(nvutil::Reflection& object, const bool& value) const override;

private:
    explicit KeyFlagProperty(unsigned row) : m_row(row) {}

    unsigned m_row;
};

} // namespace

/// Builds the class's reflection description; a friend, so it can bind the members.
struct CanvasReflection
{
    static bool& flag(SceniXwxGLCanvas& canvas, unsigned row) { return canvas.m_keyFlags[row]; }
    static bool flag(const SceniXwxGLCanvas& canvas, unsigned row) { return canvas.m_keyFlags[row]; }

    static void build(nvutil::ReflectionInfo& info)
    {
        using Canvas = SceniXwxGLCanvas;
        info.addProperty("Mouse_Left", nvutil::MemberProperty<Canvas, bool>::create(&Canvas::m_left).get());
        info.addProperty("Mouse_Middle", nvutil::MemberProperty<Canvas, bool>::create(&Canvas::m_middle).get());
        info.addProperty("Mouse_Right", nvutil::MemberProperty<Canvas, bool>::create(&Canvas::m_right).get());
        info.addProperty("Mouse_Position",
                         nvutil::MemberProperty<Canvas, nvmath::Vec2i>::create(&Canvas::m_position).get());
        info.addProperty("Mouse_Wheel", nvutil::MemberProperty<Canvas, int>::create(&Canvas::m_wheel).get());
        info.addProperty("Key_Shift", KeyFlagProperty::create(kShiftRow).get());
        info.addProperty("Key_Control", KeyFlagProperty::create(kControlRow).get());
        info.addProperty("Key_Alt", KeyFlagProperty::create(kAltRow).get());
        const auto& table = canvasKeyTable();
        // Rows 127 to 162 give 36 properties under their table names. Of the rows before them,
        // Shift, Control and Alt alone are registered, under the names written out above.
        for (unsigned row = kFirstDigitRow; row < kCanvasKeyCount; ++row)
            info.addProperty(table[row].lookupName, KeyFlagProperty::create(row).get());
    }
};

bool KeyFlagProperty::getValue(const nvutil::Reflection& object) const
{
    // The cast is unchecked: the object has to be a SceniXwxGLCanvas, the class whose description
    // this property is registered in.
    return CanvasReflection::flag(static_cast<const SceniXwxGLCanvas&>(object), m_row);
}

void KeyFlagProperty::setValue(nvutil::Reflection& object, const bool& value) const
{
    CanvasReflection::flag(static_cast<SceniXwxGLCanvas&>(object), m_row) = value;
}

namespace {

const nvutil::ReflectionInfo& canvasReflectionInfo()
{
    // A function-local static is built on the first call and shared by later ones, so the property
    // pointers are the same for all canvases.
    static const std::unique_ptr<nvutil::ReflectionInfo> info = [] {
        auto built = nvutil::createReflectionInfo(&CanvasReflection::build);
        built->setClassName("SceniXwxGLCanvas");
        // The device level above the canvas publishes no properties of its own.
        return built;
    }();
    return *info;
}

// The description is made at start-up, before any canvas exists.
[[maybe_unused]] const nvutil::ReflectionInfo& gCanvasReflectionAtStartup = canvasReflectionInfo();

} // namespace

SceniXwxGLCanvas::SceniXwxGLCanvas(wxWindow* parent, const wxPoint& position, const wxSize& size,
                                   const wxString& name)
    : wxGLCanvas(parent, canvasAttributes(), wxID_ANY, position, size, 0, name)
{
    // These names must match the ones registered in CanvasReflection::build, since handlers
    // announce changes with the pointers found here.
    m_leftProperty = getProperty("Mouse_Left");
    m_middleProperty = getProperty("Mouse_Middle");
    m_rightProperty = getProperty("Mouse_Right");
    m_positionProperty = getProperty("Mouse_Position");
    m_wheelProperty = getProperty("Mouse_Wheel");

    const auto& table = canvasKeyTable();
    m_keyList.reserve(table.size());
    for (unsigned row = 0; row < table.size(); ++row) {
        m_keyFlags[row] = false;
        // The binding points into the canvas's own flag array, so the map and the list see the
        // same flag for a row.
        const KeyBinding binding{getProperty(table[row].lookupName), &m_keyFlags[row], table[row].label};
        // Where two rows share a code (the toolkit maps Command to Control), the first row
        // keeps it, so the Control row's flag is the one key events set.
        m_keyBindings.emplace(table[row].keyCode, binding);
        // The list takes every row, including those the map refused as duplicates, so an index
        // given to keyLabel is the table row.
        m_keyList.push_back(binding);
    }

    Bind(wxEVT_PAINT, &SceniXwxGLCanvas::onPaint, this);
    Bind(wxEVT_SIZE, &SceniXwxGLCanvas::onSize, this);
    Bind(wxEVT_KEY_DOWN, &SceniXwxGLCanvas::onKeyDown, this);
    Bind(wxEVT_KEY_UP, &SceniXwxGLCanvas::onKeyUp, this);
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                             wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_MOTION,
                             wxEVT_MOUSEWHEEL, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW})
        Bind(wxEventTypeTag<wxMouseEvent>(type), &SceniXwxGLCanvas::onMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &SceniXwxGLCanvas::onCaptureLost, this);
    Bind(wxEVT_ERASE_BACKGROUND, &SceniXwxGLCanvas::eraseBackground, this);
    Enable();
}

SceniXwxGLCanvas::~SceniXwxGLCanvas()
{
    // The toolkit does not allow a window to be destroyed while it holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
    // GL objects go while their context can still be made current.
    makeGLCurrent();
    // The render target was created from the render context, so it is released before it.
    m_renderTarget.reset();
    m_renderContext.reset();
    m_keyList.clear();
    m_keyBindings.clear();
}

bool SceniXwxGLCanvas::makeGLCurrent()
{
    if (!m_glContext || !m_renderContext)
        return false;
    const unsigned long window = GetXWindow();
    if (window == 0)
        return false;
    // The toolkit's context is made current on the new window first, so that the render context
    // can pick up the drawables current at that moment. The window is remembered after both steps
    // succeed; a failure is therefore tried again on the next call.
    if (window != m_boundWindow) {
        if (!SetCurrent(*m_glContext) || !m_renderContext->attachCurrentDrawables())
            return false;
        m_boundWindow = window;
    }
    return m_renderContext->makeCurrent();
}

const nvutil::ReflectionInfo& SceniXwxGLCanvas::getReflectionInfo() const
{
    return canvasReflectionInfo();
}

std::string SceniXwxGLCanvas::keyLabel(unsigned index) const
{
    return index < m_keyList.size() ? std::string(m_keyList[index].label) : std::string();
}

void SceniXwxGLCanvas::notifyPropertyChanged(nvutil::Property* property)
{
    notify(property);
}

void SceniXwxGLCanvas::onPaint(wxPaintEvent&)
{
    {
        // A paint handler has to create a paint DC even when it draws nothing through it, or the
        // window stays marked as needing a paint. The inner block ends it before any GL drawing.
        wxPaintDC painted(this);
    }
    if (!m_initialized) {
        // Set before the objects are made, so set-up runs once even if it fails; without a render
        // context later paints stop at makeGLCurrent.
        m_initialized = true;
        m_glContext = std::make_unique<wxGLContext>(this);
        SetCurrent(*m_glContext);
        m_boundWindow = GetXWindow();
        // Attach adopts the context that is current, so SetCurrent has to come before it.
        m_renderContext = nvgl::RenderContextGL::create(nvgl::RenderContextGL::Attach());
        if (m_renderContext) {
            m_renderTarget = nvgl::RenderTargetGLFB::create(m_renderContext);
            const wxSize size = GetClientSize();
            // A negative size would turn into a huge unsigned number, so it is raised to 0.
            m_renderTarget->setSize(unsigned(std::max(size.x, 0)), unsigned(std::max(size.y, 0)));
        }
        // Called even when no render context could be made, so overrides must check that the
        // render target exists.
        onGLInitialized();
    }
    if (!makeGLCurrent())
        return;
    onGLPaint();
    SwapBuffers();
    // The swap is only queued: without the flush the picture just drawn reaches the screen
    // with the next drawing, so a single redraw (one per decoded frame) would show the frame
    // before.
    glFlush();
}

void SceniXwxGLCanvas::onSize(wxSizeEvent& event)
{
    // Sizes that arrive before the first paint can be dropped, because that paint reads the client
    // size itself.
    if (!makeGLCurrent())
        return;
    const wxSize size = event.GetSize();
    m_renderTarget->setSize(unsigned(std::max(size.x, 0)), unsigned(std::max(size.y, 0)));
    onGLResize(size.x, size.y);
    Refresh(true);
}

void SceniXwxGLCanvas::onKeyDown(wxKeyEvent& event)
{
    auto found = m_keyBindings.find(event.GetKeyCode());
    // A held key repeats its down event. The flag is already set by then, so readers hear of one
    // change per press.
    if (found != m_keyBindings.end() && !*found->second.state) {
        *found->second.state = true;
        notifyPropertyChanged(found->second.property);
    }
    // Skipping lets the toolkit go on with the event, for example to produce character events from
    // it.
    event.Skip();
}

void SceniXwxGLCanvas::onKeyUp(wxKeyEvent& event)
{
    auto found = m_keyBindings.find(event.GetKeyCode());
    // An up without a tracked down, such as a key pressed while another window had the focus,
    // changes nothing and is not announced.
    if (found != m_keyBindings.end() && *found->second.state) {
        *found->second.state = false;
        notifyPropertyChanged(found->second.property);
    }
    event.Skip();
}

void SceniXwxGLCanvas::pressButton(bool& flag, nvutil::Property* property, bool takeFocus)
{
    // Key events go to the focused window, so a left or right press brings the keyboard here; a
    // middle press leaves the focus where it is.
    if (takeFocus)
        SetFocus();
    // A second button while one is held must not capture again: the toolkit refuses it.
    if (!HasCapture())
        CaptureMouse();
    flag = true;
    notifyPropertyChanged(property);
}

void SceniXwxGLCanvas::releaseButton(bool& flag, nvutil::Property* property)
{
    flag = false;
    // The released button's flag is already cleared, so the test looks at the others. With left
    // and right held, letting go of left keeps the capture because m_right is still true; letting
    // go of right then ends it.
    if (!m_left && !m_middle && !m_right && HasCapture())
        ReleaseMouse();
    notifyPropertyChanged(property);
}

void SceniXwxGLCanvas::onMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    // The flag tests pair downs with ups: a second down while held, or an up whose down was not
    // seen, is ignored.
    if (type == wxEVT_LEFT_DOWN && !m_left)
        pressButton(m_left, m_leftProperty, true);
    if (type == wxEVT_LEFT_UP && m_left)
        releaseButton(m_left, m_leftProperty);
    if (type == wxEVT_RIGHT_DOWN && !m_right)
        pressButton(m_right, m_rightProperty, true);
    if (type == wxEVT_RIGHT_UP && m_right)
        releaseButton(m_right, m_rightProperty);
    if (type == wxEVT_MIDDLE_DOWN && !m_middle)
        pressButton(m_middle, m_middleProperty, false);
    if (type == wxEVT_MIDDLE_UP && m_middle)
        releaseButton(m_middle, m_middleProperty);
    if (type == wxEVT_MOTION) {
        // While a button holds the capture, the pointer can leave the window, so coordinates may
        // be negative or beyond its size.
        m_position = nvmath::Vec2i(event.GetX(), event.GetY());
        notifyPropertyChanged(m_positionProperty);
    }
    if (type == wxEVT_MOUSEWHEEL) {
        // The wheel value is a running total, not a step: with steps of 120, two up and one down
        // leave it 120 higher. Readers have to compare it with the value they saw last.
        m_wheel += event.GetWheelRotation();
        notifyPropertyChanged(m_wheelProperty);
    }
}

void SceniXwxGLCanvas::onCaptureLost(wxMouseCaptureLostEvent&)
{
    // The buttons' ups will not reach the canvas: let go of them now, telling the readers.
    const std::pair<bool*, nvutil::Property*> buttons[] = {
        {&m_left, m_leftProperty}, {&m_middle, m_middleProperty}, {&m_right, m_rightProperty}};
    // The capture is already gone, so it is not released again, and buttons that were not held
    // stay silent.
    for (const auto& [flag, property] : buttons) {
        if (*flag) {
            *flag = false;
            notifyPropertyChanged(property);
        }
    }
}
