// The decoder's handlers of behaviour and diagnostic packets (tasks, contacts, logs,
// feedback, debug lines, scratch values, memory, profiler, direct invokes) and of the
// dynamic collision objects. Their packets are converted and range-checked by the
// dispatch; what each one writes into the session arrives with the behaviour and
// dynamic-object side. Until then they are accepted and leave the model as it is.

#include "app/capture/qScopeNetPlayback.h"

bool qScopeNetPlayback::handleDirectInvoke(const DirectInvokePacket&)
{
    return true;
}

bool qScopeNetPlayback::handleTaskDescriptor(const TaskDescriptorPacket&)
{
    return true;
}

bool qScopeNetPlayback::handleTaskBeginTask(const TaskBeginTaskPacket&)
{
    return true;
}

bool qScopeNetPlayback::handleTaskVar(const TaskVarPacket&)
{
    return true;
}

bool qScopeNetPlayback::handleTaskMatrixVar(const TaskMatrixVarPacket&)
{
    return true;
}

bool qScopeNetPlayback::handleContactPoint(const ContactPointPacket&)
{
    return true;
}

bool qScopeNetPlayback::handleLogString(const LogStringPacket&, std::int32_t)
{
    return true;
}

bool qScopeNetPlayback::handleFeedback(const FeedbackPacket&)
{
    return true;
}

bool qScopeNetPlayback::handleDebugLine(const DebugLinePacket&)
{
    return true;
}

bool qScopeNetPlayback::handleScratchpad(const ScratchpadPacket&)
{
    return true;
}

bool qScopeNetPlayback::handleMemoryUsageRecord(const MemoryUsageRecordPacket&)
{
    return true;
}

bool qScopeNetPlayback::handleProfiler(const ProfilerPacket&)
{
    return true;
}

bool qScopeNetPlayback::activateDynamicObject(const DynamicCollisionShapePacket&, std::int32_t)
{
    return true;
}
