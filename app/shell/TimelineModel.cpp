/*
 * Maps frames to pixel columns and back, and keeps the current frame, visible range, slice and
 * frame markers of a capture. load sets the frame count N and the range; the drawing computations
 * then read the range through visible(), whose length is at least 1, so they can divide by it.
 * Until setSize has given a width, xToFrame returns -1 and buckets yields nothing.
 */
#include "app/shell/TimelineModel.h"

#include <algorithm>
#include <cmath>

namespace {

int roundToNearestInteger(double value)
{
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
    return int(std::floor(value + 0.5));
}

// Smallest difference of two pixel columns that counts as a new column.
constexpr float columnEpsilon = 1.1920929e-7f;

} // namespace

bool TimelineModel::isMarked(int frame) const
{
    return frame >= 0 && std::size_t(frame) < m_markers.size() && m_markers[std::size_t(frame)] != 0;
}

void TimelineModel::setSize(int width, int height)
{
    if (width != m_width || height != m_height)
        ++m_revision;
    m_width = width;
    m_height = height;
}

void TimelineModel::reset()
{
    ++m_revision;
    m_current = m_count = m_start = m_end = 0;
    m_sliceStart = m_sliceEnd = 0;
    m_markers.clear();
    m_markers.shrink_to_fit();
    m_activity = nullptr;
}

int TimelineModel::load(int available, const ActivityRecord* activity)
{
    ++m_revision;
    const int a = std::max(available, 0);
    m_current = 1;
    m_start = 1;
    m_end = a;
    // An empty store has no last frame rather than frame -1.
    m_count = std::max(a - 1, 0);
    m_sliceStart = m_sliceEnd = 0;
    m_activity = activity;
    m_markers.assign(std::size_t(a) + 1, 0);

    // Looks for the first frame with character updates. With 100 available, N is 99 and frames 1
    // to 98 are searched; if none has any, the clamp turns -1 into frame 1.
    int first = -1;
    if (activity != nullptr && a - 1 > 1) {
        for (int f = 1; f <= a - 2; ++f) {
            if (activity[f].characterUpdates != 0) {
                first = f;
                break;
            }
        }
    }
    if (m_count <= 0)
        return -1;
    m_current = std::clamp(first, 1, m_count);
    return m_current;
}

bool TimelineModel::clampFrame(int frame, int& clamped) const
{
    if (m_count <= 0)
        return false;
    clamped = std::clamp(frame, 1, m_count);
    return true;
}

bool TimelineModel::setCurrentFrame(int frame)
{
    // Passing the member itself works because clampFrame leaves its output untouched when it
    // returns false.
    return clampFrame(frame, m_current);
}

void TimelineModel::setSlice(int a, int b)
{
    ++m_revision;
    if (a == b) {
        m_sliceStart = m_sliceEnd = 0;
        return;
    }
    // The ends may come in either order: with N = 99, (120, 90) becomes 90 to 99, while (150, 120)
    // becomes 120 to 99 and is cleared below.
    m_sliceStart = std::max(std::min(a, b), 1);
    m_sliceEnd = std::min(std::max(a, b), m_count);
    // Both ends beyond one end of the capture leave nothing selected.
    if (m_sliceStart >= m_sliceEnd)
        m_sliceStart = m_sliceEnd = 0;
}

void TimelineModel::clearFrameMarkers()
{
    ++m_revision;
    if (m_markers.empty() || m_count <= 0)
        return;
    std::fill(m_markers.begin(), m_markers.begin() + std::min<std::ptrdiff_t>(m_count, std::ptrdiff_t(m_markers.size())), 0);
}

void TimelineModel::markFrame(int frame)
{
    ++m_revision;
    if (frame >= 0 && frame < m_count && std::size_t(frame) < m_markers.size())
        m_markers[std::size_t(frame)] = 1;
}

TimelineModel::Visible TimelineModel::visible() const
{
    Visible v;
    v.start = float(std::max(m_start, 1));
    // After load the stored end is N + 1, so it is cut to N here; with a single frame the end
    // becomes 2 and the range stays 1.
    v.end = std::max(float(std::min(m_end, m_count)), v.start + 1.0f);
    v.range = v.end - v.start;
    return v;
}

int TimelineModel::labelLeft(int tickX, int labelWidth) const
{
    const int right = tickX + 4;
    // A tick beyond the window keeps its place, so its label is not pulled into view. At width
    // 800, a 30-pixel label for tick 780 moves from 784 to 768.
    if (tickX >= m_width || right + labelWidth + 2 <= m_width)
        return right;
    return std::max(0, m_width - labelWidth - 2);
}

int TimelineModel::frameToX(float frame) const
{
    const Visible v = visible();
    // With frames 1 to 99 visible and a width of 206, frame 50 lands at 49 / 98 * 196 + 5 = 103.
    return int((frame - v.start) / v.range * float(m_width - 10)) + 5;
}

int TimelineModel::xToFrame(float x) const
{
    if (m_width <= 10)
        return -1;
    const Visible v = visible();
    return roundToNearestInteger(double((x - 5.0f) / float(m_width - 10) * v.range + v.start));
}

int TimelineModel::scrollX(float frame) const
{
    if (m_count - 1 <= 0)
        return 0;
    return int((frame - 1.0f) / float(m_count - 1) * float(m_width));
}

int TimelineModel::thumbLength() const
{
    if (m_count - 1 <= 0)
        return 0;
    const Visible v = visible();
    return scrollX(v.end) - scrollX(v.start) + 1;
}

int TimelineModel::buttonWidth() const
{
    if (m_count - 1 <= 0)
        return 0;
    const int length = thumbLength();
    return length < 60 ? roundToNearestInteger(0.33 * double(length)) : 20;
}

int TimelineModel::tickStep(const std::function<int(int)>& labelWidth) const
{
    const Visible v = visible();
    const int widest = std::max(labelWidth(roundToNearestInteger(double(v.end / 60.0f))), labelWidth(roundToNearestInteger(double(v.end))));
    const int m = int(4.0f * float(widest));
    if (m <= 0)
        return 1;
    const int n = (m_width - 10) / m;
    if (n <= 0)
        return 1;
    // Frames per label when labels get four widths of room. The result is cut down to 1, 2 or 5
    // times a power of ten: 12.25 gives 10, 30 gives 20 and 60 gives 50.
    const float r = v.range / float(n);
    if (r <= 0.0f || std::log10(r) <= 0.0f)
        return 1;
    const float exponent = std::floor(std::log10(r));
    const int base = int(std::pow(10.0f, exponent));
    const float fraction = std::log10(r) - exponent;
    if (fraction > 0.7f)
        return 5 * base;
    if (fraction > 0.3f)
        return 2 * base;
    return base;
}

float TimelineModel::minorTickStep(int step) const
{
    const Visible v = visible();
    const float area = float(m_width - 10);
    if (area / v.range >= 6.0f)
        return 1.0f;
    float minor = float(step);
    if (m_width - 10 > 6) {
        // Halves until a step covers 6 pixels or less, then the return undoes the last halving. At
        // 2 pixels a frame, step 20 goes 10, 5, 2.5 and gives 5.
        do
            minor *= 0.5f;
        while (area * minor / v.range > 6.0f);
    }
    return minor * 2.0f;
}

void TimelineModel::buckets(int step, std::vector<Bucket>& out) const
{
    out.clear();
    if (m_activity == nullptr || m_width <= 10 || step <= 0)
        return;
    const Visible v = visible();
    const int first = int(std::floor(v.start / float(step)) * float(step));
    // Frames that share one pixel column; never more than the visible range, so a narrow
    // window cannot make the search run on.
    const int limit = std::max(int(v.range), 1);
    const int x0 = frameToX(float(first));
    int n = 1;
    // The group size is measured once, from the first tick, and used for the whole strip: at half
    // a pixel per frame, with that tick on the visible start, two frames share a column.
    while (n < limit && !(float(frameToX(float(first + n)) - float(x0)) > columnEpsilon))
        ++n;
    const int width = frameToX(float(first + n)) - x0 + 2;
    const int last = std::min(m_count, int(std::ceil(v.end / float(step)) * float(step)));
    for (int i = first; i < last; i += n) {
        Bucket bucket;
        bucket.frame = i;
        bucket.x = frameToX(float(i));
        bucket.width = width;
        // Flags are gathered over the group so that a lone log frame still shows; the group is cut
        // at last to stay within the frames drawn.
        for (int f = i; f < std::min(i + n, last); ++f) {
            const ActivityRecord& record = m_activity[f];
            bucket.log |= record.hasLog != 0;
            bucket.errorLog |= record.hasErrorLog != 0;
            bucket.feedback |= record.hasFeedback != 0;
            bucket.directInvoke |= record.hasDirectInvoke != 0;
        }
        bucket.characterUpdates = std::min<int>(m_activity[i].characterUpdates, 7);
        bucket.marked = isMarked(i);
        out.push_back(bucket);
    }
}

bool TimelineModel::pan(int dx)
{
    ++m_revision;
    if (m_width <= 0 || m_count - 1 <= 0)
        return false;
    if (dx == 0 || (dx > 0 && m_end >= m_count) || (dx < 0 && m_start <= 1))
        return false;
    const float d = float(dx) / float(m_width) * float(m_count - 1);
    float s = float(m_start) + d;
    float e = float(m_end) + d;
    // What overshoots one end is given to the other, keeping the length: 5 to 25 moved by -10
    // becomes -5 to 15, then 1 to 21.
    if (s < 1.0f) {
        e += 1.0f - s;
        s = 1.0f;
    } else if (e > float(m_count)) {
        s -= e - float(m_count);
        e = float(m_count);
    }
    m_start = int(s);
    m_end = int(e);
    return true;
}

bool TimelineModel::zoom(int side, int dx)
{
    ++m_revision;
    if (m_width <= 0 || m_count - 1 <= 0 || dx == 0)
        return false;
    const float d = float(dx) / float(m_width) * float(m_count - 1);
    float s = float(m_start);
    float e = float(m_end);
    if (side == 0)
        s += d;
    else
        e += d;
    // With N = 100 and 20 to 60 visible, dragging the start by 70 frames stops at 59, and dragging
    // the end by -50 stops at 21.
    s = std::max(s, 1.0f);
    s = std::min(s, float(m_count - 1));
    // Only the grabbed end gives way: an end dragged below the start stops one frame after
    // it instead of pulling the start before frame 1.
    if (side == 0)
        s = std::min(s, e - 1.0f);
    e = std::max(e, 2.0f);
    e = std::max(e, s + 1.0f);
    e = std::min(e, float(m_count));
    m_start = int(s);
    m_end = int(e);
    return true;
}
