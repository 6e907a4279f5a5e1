/*
 * Computes a moving colour pattern as a grid of dots with red, green and blue levels from 0 to 3.
 * Ticks advance two clocks, time and phase, and from time to time draw a fresh set of random
 * parameters; dotLevels is a pure function of that state, so repeated calls between ticks give the
 * same picture. For each dot it works out two bands and six wave or angle indices, and the mode
 * and flags choose which of them feed each channel.
 */
#include "app/shell/dialogs/qScopeBannerModel.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds towards zero, so 3.9 gives 3 and -3.9 gives -3.
int trunc(float v)
{
    return static_cast<int>(v);
}

// Limits the top only. The callers pass values that are not negative, which keeps the result a
// valid index into the ten-entry tables.
int clamp9(int v)
{
    return std::min(v, 9);
}

float distance(float ax, float ay, float bx, float by)
{
    return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

// Both tables rise to 3 in the middle and fall again, so an index growing from 0 to 9 fades a dot
// in and out. T2 has more zeros and leaves wider dark gaps.
constexpr int T1[10] = {0, 1, 2, 2, 3, 3, 2, 2, 1, 1};
constexpr int T2[10] = {0, 0, 1, 2, 3, 3, 2, 1, 0, 0};

} // namespace

void qScopeBannerRandom::seed(std::uint32_t tickCount)
{
    // Zero is replaced because a state of zero with a zero carry would produce zeros for ever.
    m_x = tickCount == 0 ? 1 : tickCount;
    std::uint32_t h = ((m_x >> 16) ^ 0xe995u ^ m_x) * 9u;
    h ^= h >> 4;
    h *= 0x27d4eb2du;
    h ^= h >> 15;
    m_carry = h;
}

std::uint32_t qScopeBannerRandom::next()
{
    // Multiply-with-carry: the low half of the product is the new output and the high half is
    // carried into the next step. The sum fits 64 bits even with both state words at their
    // maximum.
    const std::uint64_t t = 2051013963ull * m_x + m_carry;
    m_x = static_cast<std::uint32_t>(t);
    m_carry = static_cast<std::uint32_t>(t >> 32);
    return m_x;
}

float qScopeBannerRandom::uniform()
{
    // 23 random bits divided by 2^23 give a float from 0 up to but not including 1, without
    // rounding.
    return static_cast<float>(next() & 0x7fffffu) * (1.0f / 8388608.0f);
}

qScopeBannerColour qScopeBannerModel::paletteColour(int index)
{
    auto channel = [](int level) { return static_cast<std::uint8_t>(40 + 70 * level); };
    // Each channel takes two bits, red the highest. Index 27 is binary 01 10 11, levels 1, 2 and
    // 3, giving the colour 110, 180, 250.
    return {channel((index >> 4) & 3), channel((index >> 2) & 3), channel(index & 3)};
}

// d is the row minus the band's centre row. Level 3 covers d from -1 to 2; smaller d fades to 0,
// while larger d settles at 1, so one side keeps a faint glow.
int qScopeBannerModel::band1(int d)
{
    if (d <= -4)
        return 0;
    if (d == -3)
        return 1;
    if (d == -2)
        return 2;
    if (d <= 2)
        return 3;
    if (d == 3)
        return 2;
    return 1;
}

// Runs the other way from band1: the glow of 1 lies at small d and the fade to 0 at large d, with
// level 3 from -3 to -1.
int qScopeBannerModel::band2(int d)
{
    if (d <= -5)
        return 1;
    if (d == -4)
        return 2;
    if (d <= -1)
        return 3;
    if (d == 0)
        return 2;
    if (d == 1)
        return 1;
    return 0;
}

qScopeBannerModel::qScopeBannerModel(std::uint32_t tickCount)
{
    m_random.seed(tickCount);
}

// Only the two clocks are reset; the parameters, the countdown and the random sequence carry on.
void qScopeBannerModel::restart()
{
    m_phase = 1.0f;
    m_time = 0.0f;
}

void qScopeBannerModel::tick()
{
    m_animating = true;
    // The countdown is handled before the clocks move, so newly drawn drift and speed already
    // apply to this tick.
    m_countdown -= tickSeconds;
    if (m_countdown <= 0.0f)
        drawParameters();
    m_time += m_drift;
    m_phase -= m_speed;
}

void qScopeBannerModel::drawParameters()
{
    // A reference, so the draws advance the model's own generator. Their order matters: moving or
    // adding one changes all later values for the same seed.
    qScopeBannerRandom& u = m_random;
    m_scale = 0.8f + 1.2f * u.uniform();
    m_centreA = 60.0f * u.uniform();
    m_centreB = 60.0f * u.uniform();
    m_speed = 0.04f + 0.06f * u.uniform();
    m_amplitude = 2.0f * u.uniform();
    m_frequencyX = 0.3f + 0.5f * u.uniform();
    m_frequencyY = 0.3f + 0.5f * u.uniform();
    m_waveRate = 0.05f + 0.15f * u.uniform();
    m_drift = 0.25f + 0.25f * u.uniform();
    // One random bit picks the sign, so time can run forwards or backwards, while phase always
    // falls because the speed is at least 0.04.
    if ((u.next() & 1u) != 0)
        m_drift = -m_drift;
    for (bool& flag : m_flags)
        flag = (u.next() & 1u) != 0;
    // uniform stays below 1, so the mode is 0 to 4; the switch in dotLevels handles 4 as its
    // default.
    m_mode = trunc(5.0f * u.uniform());
    for (float& frequency : m_rippleFrequency)
        frequency = 0.05f + 0.15f * u.uniform();
    for (float& amplitude : m_rippleAmplitude)
        amplitude = 10.0f * u.uniform();
    m_countdown = parameterSeconds;
    ++m_draws;
}

std::vector<qScopeBannerLevels> qScopeBannerModel::dotLevels(int columns, int rows) const
{
    std::vector<qScopeBannerLevels> dots;
    if (columns <= 0 || rows <= 0)
        return dots;
    dots.reserve(static_cast<std::size_t>(columns) * rows);

    const float time = m_time, phase = m_phase, rate = m_waveRate;
    const float fX = m_frequencyX, fY = m_frequencyY;
    const auto& q = m_rippleFrequency;
    const auto& r = m_rippleAmplitude;
    const auto& f = m_flags;
    const float W2 = static_cast<float>(columns >> 1), H2 = static_cast<float>(rows >> 1);
    // Three centres wander up to 8 cells from their base points; the third starts from the middle
    // of the grid. The distances and angles below are measured from them.
    const float c1x = 8 * std::cos(0.045f * time) + m_centreA, c1y = 8 * std::sin(rate * phase) + 3;
    const float c2x = 8 * std::sin(rate * time) + m_centreB, c2y = 8 * std::sin(0.075f * time + 1.5f) + 8;
    const float c3x = W2 + 8 * std::sin(rate * time), c3y = H2 + 8 * std::sin(0.075f * time + 1.5f);

    for (int x = 0; x < columns; ++x) {
        const float fx = static_cast<float>(x);
        const float wobble = 0.5f + 0.5f * std::cos(phase + 0.1f * std::fabs(fx - c1x));
        // The bands' centre row for this column. The first term is about 5 plus or minus 2 and
        // moves all columns together; the second bends the band by up to 4 rows. With both sines
        // at 0, U is 5, so band1 is full on rows 4 to 7 and band2 on rows 2 to 4.
        const int U = trunc(m_amplitude * std::sin(0.8f * phase) + 5) -
                      trunc(-4 * std::sin(fx * (0.3f + 0.295f * wobble) + time));
        for (int y = 0; y < rows; ++y) {
            const float fy = static_cast<float>(y);
            const int b1 = band1(y - U), b2 = band2(y - U);
            // The ripples shift coordinates by whole cells, so the rings break into steps instead
            // of bending smoothly.
            const float xs = fx + trunc(r[0] * std::sin(fx * q[0] * fX));
            const float xs2 = fx + trunc(r[1] * std::sin(fx * q[1] * fY));
            const float ys1 = fy + trunc(r[2] * std::sin(fy * q[2] * fY));
            const float ys2 = fy + trunc(r[3] * std::sin(fy * q[3] * fX));
            const float d1 = distance(xs, ys1, c1x, c1y), d2 = distance(xs2, ys2, c2x, c2y);
            const float d3 = distance(fx, ys1, W2, H2), d4 = distance(xs2, fy, c3x, c3y);
            const float d5 = distance(fx, fy, c1x, c1y);

            const float w = 0.5f + 0.5f * std::sin(fX * (d1 + time));
            // Two waves from different centres are added. With both at their peak this is 5.1 * 2
            // = 10.2, cut to 10 and then limited to 9.
            const int i1 = clamp9(trunc(5.1f * (w + 0.5f + 0.5f * std::cos(fY * (phase * m_scale + d2)))));
            const int i2 = clamp9(trunc(8 * w));
            // The level peaks where the angle to the centre plus the phase is a multiple of pi,
            // which makes two opposite arms that turn as phase changes.
            const int i3 = clamp9(trunc(10 * (1 - std::fabs(std::sin(std::atan2(c1x - xs, c1y - ys1) + fX * phase)))));
            const int i4 = clamp9(
                trunc(10 * (1 - std::fabs(std::sin(std::atan2(c2x - fx, c2y - fy) + 0.1f * d5 + fY * phase)))));
            // Both distances are non-negative, so theta lies between 0 and pi/2. At most, 5 * (0.5
            // + 1.57) is about 10.3, which the limit brings to 9.
            const float theta = std::atan2(d3, d4);
            const int i5 = clamp9(trunc(5 * std::fabs(0.5f * std::sin(fY * phase) + theta)));
            const int i6 = clamp9(trunc(5 * std::fabs(0.5f * std::sin(fX * phase) + theta)));

            qScopeBannerLevels l;
            // Each mode must set all three channels. Flags swap red and green, choose between two
            // indices or leave a channel dark.
            switch (m_mode) {
            case 0:
                if (!f[0] && !f[1]) {
                    l = {b2, 0, b1};
                } else if (!f[0]) {
                    l = {f[2] ? T1[f[3] ? i1 : i2] : 0, b1, b2};
                } else {
                    l = {b1, b2, f[1] ? T1[f[3] ? i3 : i4] : 0};
                }
                // Replaces the green chosen above, even where it held a band.
                if (f[5])
                    l.green = T1[f[4] ? i3 : i5];
                break;
            case 1:
                if (!f[0]) {
                    l.red = T2[f[1] ? i5 : i6];
                    l.green = f[3] ? T1[f[4] ? i1 : i2] : 0;
                } else {
                    l.green = T2[f[1] ? i5 : i6];
                    l.red = f[3] ? T1[f[4] ? i1 : i2] : 0;
                }
                l.blue = T1[f[2] ? i5 : i6];
                // Overrides the blue set just before with a ring or arm pattern.
                if (f[5])
                    l.blue = T1[f[4] ? i3 : i4];
                break;
            case 2:
                if (!f[0]) {
                    l.red = T2[f[1] ? i3 : i4];
                    l.green = f[3] ? T1[f[4] ? i1 : i2] : 0;
                } else {
                    l.green = T2[f[1] ? i3 : i4];
                    l.red = f[3] ? T1[f[4] ? i1 : i2] : 0;
                }
                l.blue = T1[f[2] ? i3 : i4];
                break;
            case 3:
                l.green = T2[f[1] ? i1 : i2];
                l.blue = T1[f[2] ? i1 : i2];
                l.red = f[3] ? T1[f[4] ? i3 : i4] : 0;
                break;
            default:
                l.green = T2[f[1] ? i3 : i2];
                l.blue = T1[f[2] ? i1 : i6];
                l.red = f[3] ? T2[f[4] ? i3 : i4] : 0;
                break;
            }
            // Rows vary fastest; the drawing code indexes the result as column * rows + row and
            // depends on this order.
            dots.push_back(l);
        }
    }
    return dots;
}
