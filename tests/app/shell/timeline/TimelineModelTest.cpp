// The timeline's model: frame and pixel mapping, scrollbar, tick steps, clamps, the
// activity buckets, the frame chosen after a load, and the pan and zoom rules.

#include "app/shell/TimelineModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A model of `available` frames (zero frame included) in a window `width` wide, its visible
// range narrowed to [start, end] through the end buttons. With width = N - 1 a pointer move
// of dx pixels moves an end by dx frames.
TimelineModel loaded(int available, int width, int start = 0, int end = 0, const ActivityRecord* records = nullptr)
{
    TimelineModel model;
    model.setSize(width, 60);
    model.load(available, records);
    if (start != 0) {
        const float perPixel = float(width) / float(model.frameCount() - 1);
        model.zoom(0, int(float(start - model.visibleStart()) * perPixel));
        model.zoom(1, int(float(end - model.visibleEnd()) * perPixel));
    }
    return model;
}

TEST(TimelineModelTest, MapsFramesAndPixelColumnsBothWays)
{
    struct Case
    {
        int available, width, start, end;
        int frame, x;
    };
    const Case cases[] = {
        {101, 110, 0, 0, 1, 5},       // the first frame sits 5 pixels in
        {101, 110, 0, 0, 100, 105},   // the last one 5 pixels before the right edge
        {101, 110, 0, 0, 51, 55},
        {11, 400, 0, 0, 4, 135},      // few frames over a wide window
        {11, 400, 0, 0, 10, 395},
        {1002, 1000, 101, 201, 101, 5}, // zoomed in on frames 101 to 201
        {1002, 1000, 101, 201, 151, 500},
        {1002, 1000, 101, 201, 201, 995},
        {1, 200, 0, 0, 1, 5},         // empty capture: a degenerate range of one frame
    };
    for (const Case& c : cases) {
        const TimelineModel model = loaded(c.available, c.width, c.start, c.end);
        EXPECT_EQ(model.frameToX(float(c.frame)), c.x) << c.available << " frames, " << c.width << " px, frame " << c.frame;
        EXPECT_EQ(model.xToFrame(float(c.x)), c.frame) << c.available << " frames, " << c.width << " px, x " << c.x;
    }
    // A window 10 pixels wide or less has no frame under any column.
    EXPECT_EQ(loaded(101, 10).xToFrame(5.0f), -1);
    EXPECT_EQ(loaded(101, 3).xToFrame(1.0f), -1);
}

TEST(TimelineModelTest, ScrollbarThumbAndButtonsFollowTheVisibleRange)
{
    struct Case
    {
        int available, width, start, end;
        int thumbStart, thumbLength, button;
    };
    const Case cases[] = {
        {1002, 1000, 101, 201, 100, 101, 20}, // a long thumb has 20-pixel buttons
        {1002, 1000, 101, 141, 100, 41, 14},  // a short one a third of its length
        {1002, 1000, 0, 0, 0, 1001, 20},
        {2, 400, 0, 0, 0, 0, 0},              // one frame: no thumb
        {1, 400, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TimelineModel model = loaded(c.available, c.width, c.start, c.end);
        EXPECT_EQ(model.scrollX(model.visible().start), c.thumbStart) << c.available << " frames " << c.start;
        EXPECT_EQ(model.thumbLength(), c.thumbLength) << c.available << " frames " << c.start;
        EXPECT_EQ(model.buttonWidth(), c.button) << c.available << " frames " << c.start;
    }
}

TEST(TimelineModelTest, TickStepsClimbTheOneTwoFiveLadder)
{
    // Labels 10 pixels wide: 4 label widths per tick, so 10 labels fit in 410 pixels.
    const auto tenPixels = [](int) { return 10; };
    struct Case
    {
        int available;
        int step;
        float minor;
    };
    const Case cases[] = {
        {11, 1, 1.0f},      // range 9: under one frame per label
        {17, 1, 1.0f},      // range 15
        {32, 2, 1.0f},      // range 30
        {101, 5, 2.5f},     // range 99
        {301, 20, 5.0f},    // range 299
        {1001, 50, 25.0f},  // range 999
        {1502, 100, 25.0f}, // range 1500
    };
    for (const Case& c : cases) {
        const TimelineModel model = loaded(c.available, 410);
        EXPECT_EQ(model.tickStep(tenPixels), c.step) << "range " << model.visible().range;
        EXPECT_FLOAT_EQ(model.minorTickStep(c.step), c.minor) << "range " << model.visible().range;
    }
    // Labels that measure nothing, or a window too narrow for one, give single frames.
    EXPECT_EQ(loaded(1001, 410).tickStep([](int) { return 0; }), 1);
    EXPECT_EQ(loaded(1001, 30).tickStep(tenPixels), 1);
}

TEST(TimelineModelTest, ATicksLabelStaysInsideTheRightEdge)
{
    const TimelineModel model = loaded(1001, 400);
    struct Case
    {
        int tickX, labelWidth, left;
    };
    const Case cases[] = {
        {100, 20, 104}, // room to the right of the tick
        {374, 20, 378}, // just fits
        {390, 20, 378}, // moves left to end inside the edge
        {400, 20, 404}, // a tick past the edge keeps its label out of sight
        {5, 500, 0},    // a label wider than the window starts at its left edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(model.labelLeft(c.tickX, c.labelWidth), c.left) << c.tickX;
}

TEST(TimelineModelTest, FramesAndSlicesAreClampedToTheCapture)
{
    TimelineModel model = loaded(101, 400);
    struct FrameCase
    {
        int asked, stored;
    };
    for (const FrameCase& c : {FrameCase{0, 1}, {-5, 1}, {1, 1}, {57, 57}, {100, 100}, {500, 100}}) {
        EXPECT_TRUE(model.setCurrentFrame(c.asked));
        EXPECT_EQ(model.currentFrame(), c.stored) << c.asked;
    }
    struct SliceCase
    {
        int a, b, start, end;
    };
    const SliceCase slices[] = {
        {10, 30, 10, 30}, {30, 10, 10, 30}, // either order
        {5, 5, 0, 0},                      // equal ends clear it
        {-3, 500, 1, 100},                 // clamped to the frames
        {150, 200, 0, 0},                  // both past the end: nothing left to select
        {-9, 0, 0, 0},
    };
    for (const SliceCase& c : slices) {
        model.setSlice(c.a, c.b);
        EXPECT_EQ(model.sliceStart(), c.start) << c.a << ", " << c.b;
        EXPECT_EQ(model.sliceEnd(), c.end) << c.a << ", " << c.b;
    }

    // A ring of one frame (only the zero frame) has N = 0: the frame stays 1 and nothing moves.
    TimelineModel single;
    single.setSize(400, 60);
    EXPECT_EQ(single.load(1, nullptr), -1);
    EXPECT_EQ(single.frameCount(), 0);
    EXPECT_EQ(single.currentFrame(), 1);
    EXPECT_FALSE(single.setCurrentFrame(5));
    EXPECT_EQ(single.currentFrame(), 1);

    model.reset();
    EXPECT_EQ(model.currentFrame(), 0);
    EXPECT_EQ(model.frameCount(), 0);
    EXPECT_FALSE(model.hasSlice());
    EXPECT_FALSE(model.setCurrentFrame(3));
}

TEST(TimelineModelTest, LoadSelectsTheFirstFrameWithCharacterUpdates)
{
    struct Case
    {
        int withUpdates; // -1: none
        int selected;
    };
    // Frames 0 to 9; only frames up to a - 2 = 8 are searched.
    for (const Case& c : {Case{4, 4}, Case{1, 1}, Case{8, 8}, Case{9, 1}, Case{0, 1}, Case{-1, 1}}) {
        std::vector<ActivityRecord> records(10, ActivityRecord{});
        if (c.withUpdates >= 0)
            records[std::size_t(c.withUpdates)].characterUpdates = 2;
        TimelineModel model;
        EXPECT_EQ(model.load(10, records.data()), c.selected) << c.withUpdates;
        EXPECT_EQ(model.currentFrame(), c.selected);
        EXPECT_EQ(model.visibleStart(), 1);
        EXPECT_EQ(model.visibleEnd(), 10);
        EXPECT_EQ(model.frameCount(), 9);
    }
    TimelineModel model;
    EXPECT_EQ(model.load(10, nullptr), 1);
    // The markers are new and clear with every load.
    model.markFrame(3);
    EXPECT_TRUE(model.isMarked(3));
    model.load(10, nullptr);
    EXPECT_FALSE(model.isMarked(3));
}

TEST(TimelineModelTest, FramesSharingAPixelColumnShowTheUnionOfTheirFlags)
{
    // 200 frames over 100 pixels: every two frames share one column. The records are
    // exactly as many as the capture's frames, so a bucket that reads past them shows.
    std::vector<ActivityRecord> records(202, ActivityRecord{});
    records[1].hasLog = 1;
    records[2].hasFeedback = 1;
    records[2].characterUpdates = 3;
    records[3].characterUpdates = 5;
    records[4].hasErrorLog = 1;
    records[4].hasDirectInvoke = 1;
    records[201].hasDirectInvoke = 1;
    TimelineModel model = loaded(202, 110, 0, 0, records.data());
    model.markFrame(2);
    model.markFrame(3);

    std::vector<TimelineModel::Bucket> buckets;
    model.buckets(1, buckets);
    ASSERT_EQ(buckets.size(), 100u);
    const TimelineModel::Bucket& first = buckets[0];
    EXPECT_EQ(first.frame, 1);
    EXPECT_EQ(first.x, 5);
    EXPECT_EQ(first.width, 3);
    EXPECT_TRUE(first.log);
    EXPECT_TRUE(first.feedback);
    EXPECT_FALSE(first.errorLog);
    EXPECT_FALSE(first.directInvoke);
    // Colour and marker come from the bucket's first frame only.
    EXPECT_EQ(first.characterUpdates, 0);
    EXPECT_FALSE(first.marked);
    const TimelineModel::Bucket& second = buckets[1];
    EXPECT_EQ(second.frame, 3);
    EXPECT_TRUE(second.errorLog);
    EXPECT_TRUE(second.directInvoke);
    EXPECT_FALSE(second.log);
    EXPECT_EQ(second.characterUpdates, 5);
    EXPECT_TRUE(second.marked);
    // The last frame (201 = N) starts no bucket of its own: the strip ends before N.
    EXPECT_EQ(buckets.back().frame, 199);
    EXPECT_FALSE(buckets.back().directInvoke);

    // One frame per column once zoomed in; no buckets without records or a usable width.
    model.zoom(1, -100);
    model.buckets(1, buckets);
    ASSERT_FALSE(buckets.empty());
    EXPECT_EQ(buckets[1].frame, buckets[0].frame + 1);
    TimelineModel narrow = loaded(202, 8, 0, 0, records.data());
    narrow.buckets(1, buckets);
    EXPECT_TRUE(buckets.empty());
    loaded(202, 110).buckets(1, buckets);
    EXPECT_TRUE(buckets.empty());
}

TEST(TimelineModelTest, PanKeepsTheRangeLengthAndZoomKeepsOneFrame)
{
    // 1001 frames over 1000 pixels: one pixel is one frame.
    TimelineModel model = loaded(1002, 1000, 101, 201);
    ASSERT_EQ(model.visibleStart(), 101);
    ASSERT_EQ(model.visibleEnd(), 201);
    struct Step
    {
        bool zoom;
        int side, dx;
        bool moved;
        int start, end;
    };
    const Step steps[] = {
        {false, 0, 50, true, 151, 251},      // pan right
        {false, 0, 2000, true, 901, 1001},   // past the end: against it, same length
        {false, 0, 5, false, 901, 1001},     // no further
        {false, 0, -5000, true, 1, 101},     // past the start
        {false, 0, -5, false, 1, 101},
        {false, 0, 0, false, 1, 101},
        {true, 0, 5000, true, 100, 101},     // the start never passes the end
        {true, 1, -5000, true, 100, 101},    // nor the end the start, which stays: one frame remains
        {true, 1, 5000, true, 100, 1001},    // the end stops at N
        {true, 0, 5000, true, 1000, 1001},   // the start stops at N - 1
        {true, 0, -5000, true, 1, 1001},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.zoom ? model.zoom(s.side, s.dx) : model.pan(s.dx), s.moved) << s.dx;
        EXPECT_EQ(model.visibleStart(), s.start) << (s.zoom ? "zoom " : "pan ") << s.dx;
        EXPECT_EQ(model.visibleEnd(), s.end) << (s.zoom ? "zoom " : "pan ") << s.dx;
    }
}

} // namespace
