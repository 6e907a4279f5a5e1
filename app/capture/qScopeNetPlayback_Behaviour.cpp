// The decoder's handlers of behaviour and diagnostic packets: direct invokes, the task list
// and the tasks each agent runs, contacts, log lines, behaviour feedback, debug lines,
// scratch values, memory usage and profiler timings. Their packets are converted and
// range-checked by the dispatch; slot and index bytes are checked here before any table
// is touched. Texts from the string cache become value names as received, never formats.

#include "app/capture/AgentRecord.h"
#include "app/capture/AssetRecord.h"
#include "app/capture/DynamicObjectManager.h"
#include "app/capture/StringCache.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qScopeNetPlayback.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeShellServices.h"

#include <cstring>
#include <cwchar>

namespace {

nvmath::Vec3f toVec3f(const PacketVector3& v)
{
    return {v.x, v.y, v.z};
}

void copy3(const PacketVector3& v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Accepts null so a creation call can be wrapped directly. A failed creation comes back as null,
// and the caller tests the wrapped result once.
qStore::Value* withImage(qStore::Value* value, std::int32_t image)
{
    if (value != nullptr)
        value->imageIndex = image;
    return value;
}

// The top-level branch name of root, created with image when missing.
qStore::Value* topBranch(qStore::Root* root, const wchar_t* name, std::int32_t image)
{
    // A missing root gives null, which each caller handles in its own way: handleMemoryUsageRecord
    // drops the record quietly, while the scratchpad handler reports an error.
    if (root == nullptr)
        return nullptr;
    // An existing branch is shared by all packets that name it, and its image is left as it was.
    if (qStore::Value* found = root->lookup(name))
        return found;
    // The name is an argument of "%s", so a percent sign in it is never read as a format.
    return withImage(qStore::createBranch(root, nullptr, L"%s", name), image);
}

// The agent of a slot number, or null for a number outside the table or an empty slot.
AgentRecord* agentAt(const qScopeData* data, std::int64_t slot)
{
    // Slots arrive in different integer types. Widened to 64 bits, a negative number stays
    // negative and is rejected here instead of wrapping to a large index.
    if (slot < 0 || slot >= std::int64_t(kAgentSlotCount))
        return nullptr;
    return data->agents[slot];
}

// Gives null for a missing agent, an agent without an asset, or a negative part. The sign has to
// be tested before the cast, because -1 would turn into part 4294967295.
PartRecord* partOf(const AgentRecord* agent, std::int8_t part)
{
    if (agent == nullptr || agent->asset == nullptr || part < 0)
        return nullptr;
    return agent->asset->part(std::uint32_t(part));
}

} // namespace

// Adds one numbered branch per invoke under the agent's directInvokeNode, with the parameters as
// its children. The number is the child count before creation, so with three invokes present the
// next is "03: name". That keeps names distinct when the same message comes twice.
bool qScopeNetPlayback::handleDirectInvoke(const DirectInvokePacket& packet)
{
    static const char* const kHandler = "qScopeNetPlayback::handleDirectInvoke";
    AgentRecord* agent = agentAt(session(), packet.agentSlot());
    if (agent == nullptr || agent->directInvokeNode == nullptr)
        return errorIn(kHandler);
    const wchar_t* name = stringCache->lookup(packet.msgName());
    agent->appendSummary(1, name);
    qStore::Value* branch = agent->directInvokeNode;
    qStore::Value* node = withImage(branch->createBranch(L"%02i: %s", int(branch->children.size()), name), 131);
    if (node == nullptr)
        return errorIn(kHandler);
    // Repeats are counted within one invoke only, so numbering starts afresh for each packet.
    paramNameCounts.clear();
    for (std::size_t i = 0; i < packet.params(); ++i) {
        const PacketVar param = packet.param(i);
        // The stored number is the one the next use of the same name token gets. A first "x" keeps
        // count 1, is named "x" and stores 2; the second finds 2, is named "x (2)" and stores 3.
        std::int32_t count = 1;
        paramNameCounts.find(param.name(), &count);
        // Assigning covers a token already in the map; only a new token needs the insertion.
        if (!paramNameCounts.assign(param.name(), count + 1))
            paramNameCounts.insert(param.name(), count + 1);
        const wchar_t* paramName = stringCache->lookup(param.name());
        if (count == 1)
            node->createFromPacketVar(param, L"%s", paramName);
        else
            node->createFromPacketVar(param, L"%s (%u)", paramName, unsigned(count));
    }
    return true;
}

// The list hangs on the session root, so it outlives single frames. A second descriptor packet
// while the list exists is an error, not a replacement.
bool qScopeNetPlayback::handleTaskDescriptor(const TaskDescriptorPacket& packet)
{
    qStore::Root* root = session()->sessionRoot.get();
    if (root == nullptr || root->lookup(L"TaskDescriptors") != nullptr)
        return errorIn("qScopeNetPlayback::handleTaskDescriptor");
    qStore::Value* list = withImage(qStore::createBranch(root, nullptr, L"TaskDescriptors"), 170);
    if (list == nullptr)
        return errorIn("qScopeNetPlayback::handleTaskDescriptor");
    // Order matters: handleTaskBeginTask uses a packet's behaviour id as an index into these
    // children, so entry i must be task i.
    for (std::size_t i = 0; i < packet.numTasks(); ++i)
        list->createInt(std::int32_t(i), L"%s", stringCache->lookup(packet.taskName(i)));
    return true;
}

// Opens a task branch under the selected agent and makes it the current task. The packet names no
// agent here, so selectedAgent must already be set, and the variable packets that follow land in
// the branches prepared at the end.
bool qScopeNetPlayback::handleTaskBeginTask(const TaskBeginTaskPacket& packet)
{
    static const char* const kHandler = "qScopeNetPlayback::handleTaskBeginTask";
    // A skipped category counts as success, so decoding carries on. The same holds for the other
    // skip tests in these handlers.
    if (decodingFlags & SkipTasks)
        return true;
    qStore::Root* root = session()->sessionRoot.get();
    const qStore::Value* list = root != nullptr ? root->lookup(L"TaskDescriptors") : nullptr;
    const std::uint8_t id = packet.behaviourID();
    // The id indexes both the descriptor list and a row of taskBeginCounts, so it is checked
    // against both limits before either is touched.
    if (list == nullptr || id >= kMaxTasks || id >= list->children.size() || list->children[id] == nullptr)
        return errorIn(kHandler);
    AgentRecord* agent = selectedAgent;
    if (agent == nullptr || agent->tasksNode == nullptr || agent->slot < 0 || agent->slot >= std::int32_t(kAgentSlotCount))
        return errorIn(kHandler);
    const qStore::NameText taskName = qStore::nameOf(list->children[id]);
    const wchar_t* name = taskName.text;
    std::uint8_t& begun = taskBeginCounts[agent->slot][id];
    // The counter is one byte. Going past 255 would wrap it to 0, and the next begin would be
    // taken for the first one.
    if (begun == 0xFF)
        return refuse(kHandler, L"Task %s begun too often in one frame", name);
    qStore::Value* task;
    // The first begin uses the plain name and is the only one entered in the agent's summary.
    // Later ones take the count as suffix: the second begin of "Walk" becomes "Walk-1", the third
    // "Walk-2".
    if (begun == 0) {
        task = qStore::createBranch(agent->tasksNode->root, agent->tasksNode, taskName);
        agent->appendSummary(0, name);
    } else {
        task = agent->tasksNode->createBranch(L"%s-%i", name, int(begun));
    }
    if (task == nullptr)
        return refuse(kHandler, L"Task %s begun again under a name already taken", name);
    task->imageIndex = 43;
    currentTask = task;
    currentTaskStatics = withImage(qStore::createBranch(task->root, task, qStore::literalName(L"Statics")), 147);
    currentTaskVariables = withImage(qStore::createBranch(task->root, task, qStore::literalName(L"Variables")), 147);
    // Counted only after the branch exists, so a refused begin uses up no number.
    ++begun;
    return true;
}

namespace {

// The branch a task variable goes to, or null without a current task.
qStore::Value* taskTarget(bool isStatic, qStore::Value* statics, qStore::Value* variables)
{
    // Both branches are required even though one is returned; a task whose branches were not both
    // created takes no variables.
    if (statics == nullptr || variables == nullptr)
        return nullptr;
    return isStatic ? statics : variables;
}

// A token's text with its length, measured once for both the lookup and the creation.
qStore::NameText tokenName(const StringCache& cache, std::uint16_t token)
{
    // The result borrows the cache's text, so it must not outlive that text. The lookup has to
    // return a real string, since its length is measured at once.
    const wchar_t* text = cache.lookup(token);
    return {text, std::wcslen(text)};
}

// The first value of a name wins. A repeat is logged and dropped, and the calling handler still
// reports success.
bool isDuplicateTaskVariable(const qStore::Value* target, qStore::NameText name)
{
    if (qStore::findChild(target, name) == nullptr)
        return false;
    qScopeNetLog::print(2, L"Duplicate task variable found : %s", name.text);
    return true;
}

} // namespace

// Fails when no task has been begun, because the variable would have no branch to go to.
bool qScopeNetPlayback::handleTaskVar(const TaskVarPacket& packet)
{
    if (decodingFlags & SkipTasks)
        return true;
    qStore::Value* target = taskTarget(packet.isStatic(), currentTaskStatics, currentTaskVariables);
    if (target == nullptr)
        return errorIn("qScopeNetPlayback::handleTaskVar");
    const PacketVar var = packet.var();
    const qStore::NameText name = tokenName(*stringCache, var.name());
    if (!isDuplicateTaskVariable(target, name))
        qStore::createFromPacketVar(target->root, target, var, name);
    return true;
}

bool qScopeNetPlayback::handleTaskMatrixVar(const TaskMatrixVarPacket& packet)
{
    if (decodingFlags & SkipTasks)
        return true;
    qStore::Value* target = taskTarget(packet.isStatic(), currentTaskStatics, currentTaskVariables);
    if (target == nullptr)
        return errorIn("qScopeNetPlayback::handleTaskMatrixVar");
    const qStore::NameText name = tokenName(*stringCache, packet.name());
    if (!isDuplicateTaskVariable(target, name)) {
        const PacketMatrix matrix = packet.matrix();
        qStore::createMatrix(target->root, target, matrix.data(), name);
    }
    return true;
}

// Turns the packet into a contact record on the first agent. The second agent field has two
// meanings: for an environment contact it is a level index, otherwise an agent slot, with a
// negative number meaning no second agent.
bool qScopeNetPlayback::handleContactPoint(const ContactPointPacket& packet)
{
    static const char* const kHandler = "qScopeNetPlayback::handleContactPoint";
    if (decodingFlags & SkipContacts)
        return true;
    qScopeData* data = session();
    AgentRecord* agent = agentAt(data, packet.agentID());
    if (agent == nullptr)
        return errorIn(kHandler);
    AgentRecord* other = nullptr;
    // The second agent is resolved before a record is added, so a refused packet leaves no
    // half-filled contact behind.
    if (!packet.isEnvironment() && packet.agentID2() >= 0) {
        other = agentAt(data, packet.agentID2());
        if (other == nullptr)
            return refuse(kHandler, L"Contact with agent slot %i, which holds no agent", int(packet.agentID2()));
    }
    ContactRecord* record = agent->addContact();
    if (record == nullptr)
        return errorIn(kHandler);
    record->agentA = agent;
    record->partA = partOf(agent, packet.partA());
    if (packet.isEnvironment()) {
        record->isEnvironment = 1;
        record->levelIndex = packet.agentID2();
        // The part byte is reread as unsigned for environment bounds, so a stored -56 means bound
        // 200.
        record->boundIndex = std::uint8_t(packet.partB());
    } else {
        record->isEnvironment = 0;
        // Without a second agent, agentB and partB stay as addContact handed them over.
        if (other != nullptr) {
            record->agentB = other;
            record->partB = partOf(other, packet.partB());
        }
    }
    copy3(packet.position(), record->position);
    copy3(packet.positionB(), record->positionB);
    copy3(packet.normal(), record->normal);
    copy3(packet.force(), record->force);
    record->depth = packet.depth();
    record->friction = packet.friction();
    record->elasticity = packet.elasticity();
    record->flags[0] = packet.flag0();
    record->flags[1] = packet.isConstraint();
    record->flags[2] = packet.flag2();
    return true;
}

bool qScopeNetPlayback::handleLogString(const LogStringPacket& packet, std::int32_t frame)
{
    // Levels 1 and 2 pass through; every other value falls back to 0, so a level of 7 is shown as
    // 0.
    const int level = packet.level() == 1 ? 1 : packet.level() == 2 ? 2 : 0;
    const wchar_t* text = stringCache->lookup(packet.text());
    const wchar_t* source = nullptr;
    int line = 0;
    if (packet.hasSource()) {
        source = stringCache->lookup(packet.sourceFile());
        line = packet.sourceLine();
    }
    // The page is reached through the shell on every line: it may come and go with the
    // main frame, and the services' lookup is a pointer read.
    qScopeShellServices::get().addGameLogLine(level, text, source, line, frame == 0);
    return true;
}

// Adds a numbered branch per feedback packet, holding both behaviour names and a "Parameters"
// branch. Numbering follows the child count, as for direct invokes.
bool qScopeNetPlayback::handleFeedback(const FeedbackPacket& packet)
{
    static const char* const kHandler = "qScopeNetPlayback::handleFeedback";
    static const wchar_t* const kKindNames[] = {L"start", L"failure", L"success", L"finish", L"event", L"request"};
    // Runs parallel to kKindNames: kind 2 is "success" with image 77. Only the size of the name
    // table is checked, so a new kind needs an entry in both.
    static const std::int32_t kKindImages[] = {76, 74, 77, 71, 73, 75};
    AgentRecord* agent = agentAt(session(), packet.agentSlot());
    if (agent == nullptr || agent->feedbackNode == nullptr)
        return errorIn(kHandler);
    const std::uint8_t kind = packet.feedbackKind();
    // Tested before the node is created, so an unknown kind leaves nothing in the tree.
    if (kind >= std::size(kKindNames))
        return refuse(kHandler, L"Feedback of unknown kind %u", unsigned(kind));
    qStore::Value* branch = agent->feedbackNode;
    qStore::Value* node = withImage(branch->createBranch(L"%02i: %s", int(branch->children.size()), kKindNames[kind]), kKindImages[kind]);
    if (node == nullptr)
        return errorIn(kHandler);
    const wchar_t* behaviour = stringCache->lookup(packet.bv());
    node->createString(behaviour, L"BehaviourName");
    node->createString(stringCache->lookup(packet.bvBy()), L"CalledByBehaviourName");
    // Only a "start" enters the behaviour in the agent's summary; the other kinds appear in the
    // tree alone.
    if (kind == 0)
        agent->appendSummary(2, behaviour);
    qStore::Value* parameters = withImage(node->createBranch(L"Parameters"), 147);
    if (parameters == nullptr)
        return errorIn(kHandler);
    for (std::size_t i = 0; i < packet.params(); ++i) {
        // Each parameter is 32 raw bits, and its kind says how to read them.
        const std::uint32_t value = packet.paramValue(i);
        switch (packet.paramKind(i)) {
        case 0:
            parameters->createInt(std::int32_t(value), L"%u", unsigned(i));
            break;
        case 1: {
            float number;
            // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0, where a
            // cast would give 1065353216.0.
            std::memcpy(&number, &value, sizeof number);
            parameters->createFloat(number, L"%u", unsigned(i));
            break;
        }
        case 2:
            // Only the low byte counts, so 0x100 reads as false.
            parameters->createBool(int(value & 0xFFu), L"%u", unsigned(i));
            break;
        case 3:
            // Kind 3 adds no value, but its index is still used up. Kinds 0, 3, 1 give children
            // named "0" and "2", so names keep the packet's positions.
            break;
        case 4:
            // The low 16 bits are a string cache token.
            parameters->createString(stringCache->lookup(std::uint16_t(value & 0xFFFFu)), L"%u", unsigned(i));
            break;
        default:
            // Stops at the first unknown kind; the parameters already added stay in the tree.
            return errorIn(kHandler);
        }
    }
    return true;
}

bool qScopeNetPlayback::handleDebugLine(const DebugLinePacket& packet)
{
    if (decodingFlags & SkipDebugDraw)
        return true;
    qScopeData* data = session();
    const nvmath::Vec3f start = toVec3f(packet.start()), end = toVec3f(packet.end()), colour = toVec3f(packet.colour());
    // Exactly -1 selects the global lines. Other negative slots fail in agentAt, unlike in the
    // scratchpad and profiler handlers, where any negative slot is global.
    if (packet.agentSlot() == -1) {
        data->globalLines.addLine(start, end, colour);
        return true;
    }
    AgentRecord* agent = agentAt(data, packet.agentSlot());
    if (agent == nullptr)
        return errorIn("qScopeNetPlayback::handleDebugLine");
    agent->debugLines.addLine(start, end, colour);
    return true;
}

// Files a value under a tag branch in one of three places: the frame's global "Scratchpad", the
// agent's own scratchpad, or a "Scratchpad" branch inside the current task.
bool qScopeNetPlayback::handleScratchpad(const ScratchpadPacket& packet)
{
    static const char* const kHandler = "qScopeNetPlayback::handleScratchpad";
    if (decodingFlags & SkipScratchpad)
        return true;
    qScopeData* data = session();
    qStore::Value* target;
    if (packet.agentSlot() < 0) {
        target = topBranch(data->frameRoot.get(), L"Scratchpad", 157);
    } else {
        AgentRecord* agent = agentAt(data, packet.agentSlot());
        if (agent == nullptr)
            return errorIn(kHandler);
        target = agent->scratchpadNode;
        // A task of -1 keeps the value at agent level. So does any other number while no task is
        // current.
        if (packet.task() != -1 && currentTask != nullptr) {
            if (currentTaskScratchpad == nullptr)
                currentTaskScratchpad =
                    withImage(qStore::createBranch(currentTask->root, currentTask, qStore::literalName(L"Scratchpad")), 157);
            target = currentTaskScratchpad;
        }
    }
    // Catches every way of having no target: a missing frame root, an agent without a scratchpad
    // node, or a branch that could not be created.
    if (target == nullptr)
        return errorIn(kHandler);
    const qStore::NameText tagName = tokenName(*stringCache, packet.tag());
    // Values with the same tag share one branch, which is created on first use.
    qStore::Value* tag = qStore::findChild(target, tagName);
    if (tag == nullptr)
        tag = withImage(qStore::createBranch(target->root, target, tagName), 169);
    if (tag == nullptr)
        return errorIn(kHandler);
    const PacketVar var = packet.var();
    tag->createFromPacketVar(var, L"(%i:%02i) %s", int(packet.line()), int(packet.stamp()), stringCache->lookup(var.name()));
    return true;
}

bool qScopeNetPlayback::handleMemoryUsageRecord(const MemoryUsageRecordPacket& packet)
{
    qStore::Value* usage = topBranch(session()->sessionRoot.get(), L"MemoryUsage", 34);
    // Having nowhere to keep the figure is not treated as a decoding failure.
    if (usage == nullptr)
        return true;
    // The tree lives for the session: a frame decoded again updates its entries.
    const wchar_t* name = stringCache->lookup(packet.name());
    if (qStore::Value* existing = usage->findChild(name)) {
        // The type is checked before the write, so an entry of another type under that name is
        // left untouched.
        if (existing->type == qStore::TypeUnsigned)
            existing->unsignedValue = packet.byteCount();
        return true;
    }
    usage->createUnsigned(packet.byteCount(), L"%s", name);
    return true;
}

// Builds a tree of nested timings from start and stop packets. The open pointer marks the
// innermost running timer, one per agent plus a global one, so stops must come in reverse order of
// starts. Start A at 1.0, start B at 1.5, stop B at 2.0 and stop A at 3.0 leave B with 0.5 under A
// with 2.0.
bool qScopeNetPlayback::handleProfiler(const ProfilerPacket& packet)
{
    static const char* const kHandler = "qScopeNetPlayback::handleProfiler";
    const qStore::NameText nameText = tokenName(*stringCache, packet.name());
    const wchar_t* name = nameText.text;
    const std::int8_t slot = packet.agentSlot();
    // Points into the decoder's own fields, so that the code below updates the right timer for
    // global and agent packets alike.
    qStore::Value** open;
    qStore::Value* base;
    if (slot < 0) {
        open = &globalProfilerNode;
        base = topBranch(session()->frameRoot.get(), L"Profiling", 164);
    } else {
        AgentRecord* agent = agentAt(session(), slot);
        if (agent == nullptr)
            return errorIn(kHandler);
        open = &agentProfilerNodes[slot];
        base = agent->profilingNode;
    }
    if (packet.isStart()) {
        // A timer started while another is open becomes its child; otherwise it goes directly
        // under the "Profiling" branch.
        qStore::Value* parent = *open != nullptr ? *open : base;
        if (parent == nullptr)
            return errorIn(kHandler);
        qStore::Value* node;
        if (const qStore::Value* existing = qStore::findChild(parent, nameText)) {
            // A name already present under this parent gets a running number. The second "Update"
            // is "Update {1}" and stores 2, so the third is "Update {2}". The count is keyed by
            // the path hash of the first node, not by its bare name.
            std::int32_t repeat = 1;
            if (std::int32_t* count = profilerRepeatCounts.find_value(existing->pathHash)) {
                repeat = *count;
                *count = repeat + 1;
            } else {
                profilerRepeatCounts.insert(existing->pathHash, 2);
            }
            node = parent->createFloat(packet.time(), L"%s {%i}", name, int(repeat));
        } else {
            node = qStore::createFloat(parent->root, parent, packet.time(), nameText);
        }
        if (node == nullptr)
            return errorIn(kHandler);
        *open = node;
        return true;
    }
    qStore::Value* node = *open;
    // Searches for the name inside the node's name because repeats carry a suffix: a stop for
    // "Update" must also close "Update {1}". A stop with nothing open, or with another name, is an
    // error.
    if (node == nullptr || node->name == nullptr || std::wcsstr(node->name, name) == nullptr)
        return errorIn(kHandler);
    // Until now the value held the start time; here it becomes the elapsed time. Closing a node
    // twice would spoil it, which is why the open pointer moves up right after.
    node->floatValue = packet.time() - node->floatValue;
    // Back at the "Profiling" branch nothing is open: the branch holds no time to close.
    *open = node->parent == base ? nullptr : node->parent;
    return true;
}

// Only forwards to the session's object manager, whose result decides whether the packet
// succeeded.
bool qScopeNetPlayback::activateDynamicObject(const DynamicCollisionShapePacket& packet, std::int32_t frame)
{
    DynamicObjectManager* objects = session()->dynamicObjects.get();
    if (objects == nullptr)
        return errorIn("DynamicObjectManager::activateObject");
    return objects->activateObject(frame, packet);
}
