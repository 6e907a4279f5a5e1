#pragma once

// The banner's animation, free of any window: the 64-colour palette, the multiply-with-carry
// generator, the wave parameters it draws every 4 seconds and the colour levels of every dot.

#include <array>
#include <cstdint>
#include <vector>

/// Colour levels 0 to 3 per channel; a brush index is red * 16 + green * 4 + blue.
struct qScopeBannerLevels
{
    int red = 0;
    int green = 0;
    int blue = 0;
    int paletteIndex() const { return red * 16 + green * 4 + blue; }
    bool operator==(const qScopeBannerLevels&) const = default;
};

struct qScopeBannerColour
{
    std::uint8_t red, green, blue;
    bool operator==(const qScopeBannerColour&) const = default;
};

/// The multiply-with-carry generator (multiplier 2051013963).
class qScopeBannerRandom
{
public:
    /// Seeds from a tick count in milliseconds (0 becomes 1); the carry is the seed's mix.
    void seed(std::uint32_t tickCount);
    /// One draw; returns the new x.
    std::uint32_t next();
    /// One draw as a number in [0, 1).
    float uniform();

    std::uint32_t x() const { return m_x; }
    std::uint32_t carry() const { return m_carry; }

private:
    std::uint32_t m_x = 1;
    std::uint32_t m_carry = 0;
};

class qScopeBannerModel
{
public:
    static constexpr float tickSeconds = 0.016f;
    static constexpr float parameterSeconds = 4.0f;

    /// Palette colour of an index 0 to 63: each channel 40 + 70 * level.
    static qScopeBannerColour paletteColour(int index);
    /// The two band levels of a row at distance d = row - U from the column's wave.
    static int band1(int d);
    static int band2(int d);
    /// Dots of a picture: one every 10 pixels each way.
    static int columnsFor(int pictureWidth) { return pictureWidth / 10; }
    static int rowsFor(int pictureHeight) { return pictureHeight / 10; }

    explicit qScopeBannerModel(std::uint32_t tickCount);

    /// A double-click: phase 1, time 0 (the view restarts its timer).
    void restart();
    /// One 16 ms tick; draws new parameters when the countdown has run out.
    void tick();
    bool isAnimating() const { return m_animating; }
    /// How many parameter sets were drawn so far.
    int parameterDraws() const { return m_draws; }
    int mode() const { return m_mode; }

    /// The levels of every dot of a W by H grid, column by column (index c * H + r).
    std::vector<qScopeBannerLevels> dotLevels(int columns, int rows) const;

private:
    void drawParameters();

    qScopeBannerRandom m_random;
    bool m_animating = false;
    int m_draws = 0;
    float m_countdown = 0.0f;
    float m_phase = 0.0f;
    float m_time = 0.0f;

    float m_scale = 0, m_centreA = 0, m_centreB = 0, m_speed = 0, m_amplitude = 0;
    float m_frequencyX = 0, m_frequencyY = 0, m_waveRate = 0, m_drift = 0;
    std::array<bool, 6> m_flags{};
    int m_mode = 0;
    std::array<float, 4> m_rippleFrequency{};
    std::array<float, 4> m_rippleAmplitude{};
};
