#pragma once

/// Told when the connection to the runtime opens and closes.
class qScopeConnectionObserver
{
public:
    virtual void onConnecting() = 0;
    virtual void onConnected() = 0;
    virtual void onDisconnected() = 0;

protected:
    // Observers are never deleted through this interface.
    ~qScopeConnectionObserver() = default;
};
