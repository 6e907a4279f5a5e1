#pragma once

class qScopeNetBuffer;

/// Told when the frame store is reset, filled (recording ended, capture loaded) and changed.
class qScopeNetBufferObserver
{
public:
    virtual void onBufferReset(qScopeNetBuffer* buffer) = 0;
    virtual void onBufferLoaded(qScopeNetBuffer* buffer) = 0;
    virtual void onBufferChanged(qScopeNetBuffer* buffer) = 0;

protected:
    ~qScopeNetBufferObserver() = default;
};
