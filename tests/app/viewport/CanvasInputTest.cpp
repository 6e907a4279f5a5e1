/*
 * Sends hand-made wx key and mouse events to a canvas in a test frame and compares the state
 * readable through its properties with the notifications it sent. HandleWindowEvent runs the
 * handlers before it returns, so results can be checked at once without pumping the event loop.
 * The recorder lists property pointers in order of arrival; tests clear it between steps so that
 * an expected list covers just the latest events.
 */
#include "app/viewport/SceniXwxGLCanvas.h"
#include "tests/platform/kvwidgets/WxTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class InputCanvas : public SceniXwxGLCanvas
{
public:
    explicit InputCanvas(wxWindow* parent) : SceniXwxGLCanvas(parent, wxPoint(0, 0), wxSize(200, 150), "canvas") {}
};

// Records every notification the canvas sends, with its property.
struct Recorder : nvutil::Observer
{
    // Repeats are kept, and an entry can be null: some keys notify without a property. The
    // pointers are not owned.
    std::vector<nvutil::Property*> seen;
    void onNotify(const nvutil::Subject&, nvutil::Property* property) override { seen.push_back(property); }
};

class CanvasInput : public testing::Test
{
protected:
    void SetUp() override
    {
        // The frame, as parent window, owns and deletes the canvas. The recorder is attached after
        // the layout and pump, so events from showing the window are not recorded.
        canvas = new InputCanvas(frame.get());
        frame->Layout();
        wxtest::pump();
        canvas->attach(&recorder);
    }
    // Members are destroyed in reverse order, the recorder before the frame and its canvas.
    // Without the detach the canvas would still refer to a destroyed observer.
    void TearDown() override { canvas->detach(&recorder); }

    bool flag(const char* name) const
    {
        // Starts as false so that a failed read, reported with its name, still returns a defined
        // value.
        bool value = false;
        EXPECT_TRUE(canvas->getValue(canvas->getProperty(name), value)) << name;
        return value;
    }
    void key(wxEventType type, int code)
    {
        wxKeyEvent event(type);
        event.SetEventObject(canvas);
        // Just the code is filled in, no modifier state, so a test for Control or Shift sends that
        // key's own code.
        event.m_keyCode = code;
        canvas->HandleWindowEvent(event);
    }
    void mouse(wxEventType type, int x = 10, int y = 10, int wheel = 0)
    {
        wxMouseEvent event(type);
        event.SetEventObject(canvas);
        event.SetPosition(wxPoint(x, y));
        // Rotation is in wheel units, with 120 to a notch; for events other than the wheel it
        // stays 0.
        event.m_wheelRotation = wheel;
        event.m_wheelDelta = 120;
        canvas->HandleWindowEvent(event);
    }

    wxtest::TestFrame frame;
    InputCanvas* canvas = nullptr;
    Recorder recorder;
};

} // namespace

TEST_F(CanvasInput, KeyTableAndPropertyList)
{
    // Rows 127 to 162 hold ten digits and twenty-six letters, 36 in all, and 127 + 36 gives the
    // 163 rows. The property list ends the same way: 8 + 36 = 44.
    EXPECT_EQ(canvas->keyCount(), 163u);
    EXPECT_EQ(canvas->keyLabel(0), "WXK_BACK");
    EXPECT_EQ(canvas->keyLabel(1), "Key_Tab");
    EXPECT_EQ(canvas->keyLabel(13), "Key_Control");
    EXPECT_EQ(canvas->keyLabel(127), "Key_0");
    EXPECT_EQ(canvas->keyLabel(162), "Key_Z");
    EXPECT_EQ(canvas->extraCount(), 0u);
    EXPECT_EQ(canvas->extraLabel(0), "");

    const nvutil::ReflectionInfo& info = canvas->getReflectionInfo();
    EXPECT_EQ(info.getClassName(), "SceniXwxGLCanvas");
    ASSERT_EQ(info.getPropertyCount(), 44u);
    EXPECT_EQ(info.getPropertyName(0), "Mouse_Left");
    EXPECT_EQ(info.getPropertyName(5), "Key_Shift");
    EXPECT_EQ(info.getPropertyName(8), "Key_0");
    EXPECT_EQ(info.getPropertyName(43), "Key_Z");
    EXPECT_EQ(canvas->getProperty("Mouse_Left")->getType(), 18u);
    EXPECT_EQ(canvas->getProperty("Mouse_Position")->getType(), 5u);
    EXPECT_EQ(canvas->getProperty("Mouse_Wheel")->getType(), 4u);
    for (const char* missing : {"Key_Tab", "Key_Space", "WXK_SHIFT", "WXK_F1"})
        EXPECT_EQ(canvas->getProperty(missing), nullptr) << missing;

    EXPECT_STREQ(canvas->GetClassInfo()->GetClassName(), L"SceniXwxGLCanvas");
    EXPECT_TRUE(canvas->AcceptsFocus());
    // All codes but the toolkit's own duplicates are distinct; the duplicates share the
    // code of an earlier row.
    const auto& table = canvasKeyTable();
    EXPECT_EQ(table[13].keyCode, WXK_CONTROL);
    EXPECT_EQ(table[106].keyCode, WXK_CONTROL) << "Command is Control in this toolkit";
}

TEST_F(CanvasInput, KeysNotifyOnChangeOnlyAndFirstRowWinsForControl)
{
    nvutil::Property* keyA = canvas->getProperty("Key_A");
    key(wxEVT_KEY_DOWN, 'A');
    key(wxEVT_KEY_DOWN, 'A'); // auto-repeat
    EXPECT_TRUE(flag("Key_A"));
    key(wxEVT_KEY_UP, 'A');
    key(wxEVT_KEY_UP, 'A');
    EXPECT_FALSE(flag("Key_A"));
    // Four events but two changes: the repeated press and the repeated release leave the state as
    // it was and send nothing.
    EXPECT_EQ(recorder.seen, (std::vector<nvutil::Property*>{keyA, keyA}));

    recorder.seen.clear();
    key(wxEVT_KEY_UP, 'B');  // released before the canvas saw it pressed
    key(wxEVT_KEY_DOWN, 'a'); // lowercase codes are not in the table
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_FALSE(flag("Key_A"));

    key(wxEVT_KEY_DOWN, WXK_CONTROL);
    EXPECT_TRUE(flag("Key_Control")) << "the Control row, not the later Command row, takes the code";
    key(wxEVT_KEY_DOWN, WXK_SHIFT);
    EXPECT_TRUE(flag("Key_Shift"));
    // An observer must allow for a null property here. The key's state can still be read by name,
    // as the flag calls show.
    EXPECT_EQ(recorder.seen, (std::vector<nvutil::Property*>{nullptr, nullptr})) << "these rows carry no property";
    key(wxEVT_KEY_UP, WXK_CONTROL);
    EXPECT_FALSE(flag("Key_Control"));
}

TEST_F(CanvasInput, MouseButtonsCaptureOncePositionAndWheel)
{
    nvutil::Property* left = canvas->getProperty("Mouse_Left");
    nvutil::Property* right = canvas->getProperty("Mouse_Right");
    // The first press takes the capture and the last release gives it back, so the order left
    // down, right down, left up, right up keeps it until the end.
    mouse(wxEVT_LEFT_DOWN);
    EXPECT_TRUE(flag("Mouse_Left"));
    EXPECT_TRUE(canvas->HasCapture());
    mouse(wxEVT_RIGHT_DOWN); // a second capture would be refused by the toolkit
    mouse(wxEVT_LEFT_UP);
    EXPECT_TRUE(canvas->HasCapture()) << "the right button is still down";
    mouse(wxEVT_RIGHT_UP);
    EXPECT_FALSE(canvas->HasCapture());
    // A double click does not count as a press here: it, the release after it and the enter event
    // send nothing, so the list below holds the four earlier changes.
    mouse(wxEVT_LEFT_DCLICK);
    mouse(wxEVT_LEFT_UP);
    mouse(wxEVT_ENTER_WINDOW);
    EXPECT_FALSE(flag("Mouse_Left"));
    EXPECT_EQ(recorder.seen, (std::vector<nvutil::Property*>{left, right, left, right}));

    recorder.seen.clear();
    mouse(wxEVT_MIDDLE_DOWN);
    EXPECT_TRUE(flag("Mouse_Middle"));
    mouse(wxEVT_MIDDLE_UP);
    EXPECT_FALSE(flag("Mouse_Middle"));
    mouse(wxEVT_MOTION, 30, 40);
    // Unlike a repeated key, a move to the same point notifies again, which the total of seven
    // relies on.
    mouse(wxEVT_MOTION, 30, 40);
    nvmath::Vec2i position;
    ASSERT_TRUE(canvas->getValue(canvas->getProperty("Mouse_Position"), position));
    EXPECT_EQ(position.x, 30);
    EXPECT_EQ(position.y, 40);
    // The property keeps a running sum, not the last step: 120 + 120 - 120 = 120.
    for (int rotation : {120, 120, -120})
        mouse(wxEVT_MOUSEWHEEL, 30, 40, rotation);
    int wheel = 0;
    ASSERT_TRUE(canvas->getValue(canvas->getProperty("Mouse_Wheel"), wheel));
    EXPECT_EQ(wheel, 120);
    EXPECT_EQ(recorder.seen.size(), 7u) << "middle down and up, two moves, three wheel steps";
}

// When the toolkit takes the capture away, held buttons are let go and readers told.
TEST_F(CanvasInput, CaptureLossReleasesButtons)
{
    mouse(wxEVT_LEFT_DOWN);
    mouse(wxEVT_MIDDLE_DOWN);
    ASSERT_TRUE(canvas->HasCapture());
    recorder.seen.clear();
    // Capture is dropped first, as it already is when the toolkit reports a loss. No button-up
    // event follows, so the lost event alone has to release both buttons.
    canvas->ReleaseMouse();
    wxMouseCaptureLostEvent lost(canvas->GetId());
    lost.SetEventObject(canvas);
    canvas->HandleWindowEvent(lost);
    EXPECT_FALSE(flag("Mouse_Left"));
    EXPECT_FALSE(flag("Mouse_Middle"));
    EXPECT_EQ(recorder.seen, (std::vector<nvutil::Property*>{canvas->getProperty("Mouse_Left"),
                                                             canvas->getProperty("Mouse_Middle")}));
    mouse(wxEVT_LEFT_DOWN);
    EXPECT_TRUE(canvas->HasCapture()) << "a new press captures again";
    // Gives the capture back, since wx does not expect a window to be destroyed while it holds the
    // mouse.
    mouse(wxEVT_LEFT_UP);
}
