#pragma once

// What the timeline knows and computes, without a window: the current frame, the frame
// count, the visible range and the selected slice; the mapping between frames and pixel
// columns (5 pixels kept free at each end), the scrollbar above it, the tick steps, the
// per-pixel-column buckets of the activity strip, and the pan and zoom rules of the
// scrollbar. The view paints what this says and forwards the mouse to it.

#include "app/capture/qScopeNetPlayback.h"

#include <cstdint>
#include <functional>
#include <vector>

class TimelineModel
{
public:
    /// The visible range as every computation uses it (single precision).
    struct Visible
    {
        float start; ///< max(S, 1)
        float end;   ///< min(E, N), at least start + 1
        float range; ///< end - start, at least 1
    };

    /// One pixel column of the activity strip: the frames from `frame` that share column `x`.
    struct Bucket
    {
        int frame = 0;
        int x = 0;
        int width = 0;
        bool log = false;
        bool errorLog = false;
        bool feedback = false;
        bool directInvoke = false;
        /// Character updates of the bucket's first frame (0 to 7).
        int characterUpdates = 0;
        /// The bucket's first frame carries a frame marker.
        bool marked = false;
    };

    // The state, as the view and its states read it.
    int currentFrame() const { return m_current; }
    int frameCount() const { return m_count; }
    int visibleStart() const { return m_start; }
    int visibleEnd() const { return m_end; }
    int sliceStart() const { return m_sliceStart; }
    int sliceEnd() const { return m_sliceEnd; }
    bool hasSlice() const { return m_sliceStart != 0 || m_sliceEnd != 0; }
    const ActivityRecord* activityRecords() const { return m_activity; }
    bool isMarked(int frame) const;
    /// Moves with every change but the current frame's: what the timeline draws beneath
    /// its slider is the same while it stays.
    std::uint64_t revision() const { return m_revision; }

    /// The client size of the window.
    void setSize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }

    /// Back to empty: no frames, no slice, no markers, no activity records.
    void reset();
    /// A capture of `available` frames (zero frame included) was loaded; `activity` are the
    /// decoder's records (not owned, may be null). Returns the frame to select, or -1 when
    /// the capture has no frame to select (then nothing is broadcast).
    int load(int available, const ActivityRecord* activity);

    /// The frame clamped to [1, N]; false (nothing to do) while N <= 0.
    bool clampFrame(int frame, int& clamped) const;
    /// Stores the current frame clamped to [1, N]; false while N <= 0.
    bool setCurrentFrame(int frame);
    /// Equal ends clear the slice; otherwise it is clamped to [1, N], and a slice that is
    /// empty after clamping is cleared too.
    void setSlice(int a, int b);
    void clearFrameMarkers();
    /// Marks a frame below N (others are ignored).
    void markFrame(int frame);

    Visible visible() const;
    /// The pixel column of a frame in the drawing area.
    int frameToX(float frame) const;
    /// Where the label of the tick at pixel column `tickX` starts: just right of the tick, or
    /// far enough left that a tick inside the window keeps its label inside the right edge.
    int labelLeft(int tickX, int labelWidth) const;
    /// The frame under a pixel column; -1 when the window is 10 pixels wide or less.
    int xToFrame(float x) const;
    /// The scrollbar's pixel column of a frame (the whole capture across the window).
    int scrollX(float frame) const;
    /// The thumb's length in pixels (0 with one frame or fewer).
    int thumbLength() const;
    /// The width of the thumb's end buttons: 20, or a third of a short thumb.
    int buttonWidth() const;

    /// Frames between labelled ticks (1, 2, 5, 10, 20, ...); `labelWidth` measures the
    /// decimal text of a frame number in the label font.
    int tickStep(const std::function<int(int)>& labelWidth) const;
    /// Frames between minor ticks for a tick step.
    float minorTickStep(int step) const;

    /// The activity strip's buckets for a tick step: one per group of frames that share a
    /// pixel column, from the first labelled tick to the last frame shown. Empty without
    /// activity records or with a window 10 pixels wide or less.
    void buckets(int step, std::vector<Bucket>& out) const;

    /// Moves the visible range by a pointer move of dx pixels on the scrollbar, keeping its
    /// length against either end of the capture.
    bool pan(int dx);
    /// Moves one end of the visible range (side 0 the start, 1 the end) by a pointer move of
    /// dx pixels, never below one frame of range nor the start past N - 1.
    bool zoom(int side, int dx);

private:
    int m_current = 0;
    int m_count = 0;
    int m_start = 0;
    int m_end = 0;
    int m_sliceStart = 0;
    int m_sliceEnd = 0;
    const ActivityRecord* m_activity = nullptr;
    std::vector<std::uint8_t> m_markers;
    int m_width = 0;
    int m_height = 0;
    std::uint64_t m_revision = 0;
};
