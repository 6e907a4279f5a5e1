#pragma once

#include <cstdint>

/// Told around the decoding of a frame: before its packets are applied, then twice after
/// (every observer's first pass ends before any second pass starts).
class qScopePlaybackObserver
{
public:
    virtual void onFrameBegin(std::uint32_t frame) = 0;
    virtual void onFrameDecoded(std::uint32_t frame) = 0;
    virtual void onFrameDecodedLate(std::uint32_t frame) = 0;

protected:
    ~qScopePlaybackObserver() = default;
};
