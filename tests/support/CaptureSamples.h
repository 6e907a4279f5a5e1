#pragma once

// Sample inputs for the capture codec's tests, fuzz seeds and benchmarks: frame-like
// packet records, text and noise, all reproducible from a seed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

/// A small reproducible generator (xorshift64*).
class SampleRandom
{
public:
    explicit SampleRandom(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1Dull;
    }
    std::uint32_t below(std::uint32_t bound) { return std::uint32_t(next() % bound); }
    float unit() { return float(next() >> 40) / float(1u << 24); }

private:
    std::uint64_t m_state;
};

inline std::vector<std::uint8_t> randomBytes(std::size_t count, std::uint64_t seed)
{
    SampleRandom random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& b : bytes)
        b = std::uint8_t(random.next() >> 56);
    return bytes;
}

/// Big-endian packets as a runtime sends them in one frame: a header (0xFE, kind, id, 0,
/// length) and records of transforms, velocities, joint values and tokens, the numbers of
/// one body part close to those of the next.
inline std::vector<std::uint8_t> frameLikeRecords(std::size_t count, std::uint64_t seed)
{
    SampleRandom random(seed);
    std::vector<std::uint8_t> frame;
    frame.reserve(count + 256);
    auto putU16 = [&](std::uint16_t v) {
        frame.push_back(std::uint8_t(v >> 8));
        frame.push_back(std::uint8_t(v));
    };
    auto putFloat = [&](float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            frame.push_back(std::uint8_t(v >> shift));
    };
    auto header = [&](std::uint8_t id, std::uint16_t length) {
        frame.push_back(0xFE);
        frame.push_back(0xB0);
        frame.push_back(id);
        frame.push_back(0);
        putU16(length);
    };
    float base[12];
    for (float& f : base)
        f = random.unit() * 2.0f - 1.0f;
    std::uint8_t part = 0;
    while (frame.size() < count) {
        switch (random.below(4)) {
        case 0: // a body part's world transform and velocities
            header(33, 92);
            putU16(0);
            for (int i = 0; i < 12; ++i)
                putFloat(base[i] + float(part) * 0.01f + random.unit() * 0.001f);
            for (int i = 0; i < 6; ++i)
                putFloat(random.unit() * 0.1f);
            for (int i = 0; i < 8; ++i)
                frame.push_back(0);
            putU16(0x01FF);
            frame.push_back(part++);
            frame.push_back(0);
            break;
        case 1: // a joint's values and setter tokens
            header(35, 60);
            frame.push_back(part);
            frame.push_back(0);
            for (int i = 0; i < 10; ++i)
                putFloat(i < 4 ? random.unit() : 1.0f);
            for (int i = 0; i < 4; ++i)
                putU16(std::uint16_t(100 + random.below(8)));
            for (int i = 0; i < 4; ++i)
                putU16(0xFFFF);
            break;
        case 2: // a debug line
            header(23, 48);
            putU16(0);
            for (int i = 0; i < 9; ++i)
                putFloat(i >= 6 ? 1.0f : base[i] + random.unit() * 0.05f);
            frame.push_back(0);
            frame.push_back(0xFF);
            frame.push_back(std::uint8_t(random.below(10)));
            frame.push_back(0);
            break;
        default: // a task variable
            header(17, 28);
            putU16(0);
            frame.push_back(0);
            frame.push_back(0);
            putU16(std::uint16_t(200 + random.below(32)));
            putFloat(random.unit() * 10.0f);
            putFloat(0.0f);
            putFloat(0.0f);
            frame.push_back(1);
            frame.push_back(0);
            frame.push_back(0);
            frame.push_back(0);
            break;
        }
    }
    frame.resize(count);
    return frame;
}

/// Log-like text made of a small vocabulary.
inline std::vector<std::uint8_t> textSample(std::size_t count, std::uint64_t seed)
{
    static const char* const words[] = {"the", "agent", "balance", "task", "foot", "contact", "lean", "step",
                                        "pelvis", "torque", "limit", "reached", "while", "stepping", "left",
                                        "right", "spine", "stiffness", "damping", "warning:", "frame", "velocity",
                                        "of", "and", "is", "above", "target", "behaviour", "started", "ended"};
    SampleRandom random(seed);
    std::string text;
    text.reserve(count + 16);
    while (text.size() < count) {
        text += words[random.below(sizeof(words) / sizeof(words[0]))];
        text += random.below(12) == 0 ? ".\n" : " ";
    }
    text.resize(count);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace testsupport
