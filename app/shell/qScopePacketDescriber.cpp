#include "app/shell/qScopePacketDescriber.h"

#include "app/capture/FrameWalk.h"
#include "app/capture/PacketRecords.h"
#include "app/capture/StringCache.h"
#include "platform/kvutils/Format.h"

#include <algorithm>
#include <cstdarg>

namespace packetdebugger {

namespace {

// Record sizes of the ids that carry a count: only the fixed part before the counted
// entries is needed to describe them.
constexpr std::size_t kStringCacheHead = 8;
constexpr std::size_t kTransformStreamHead = 12;
constexpr std::size_t kDirectInvokeHead = 16;
constexpr std::size_t kTaskDescriptorHead = 8;
constexpr std::size_t kFeedbackHead = 20;

void append(std::wstring& out, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    out += KVutils::formatStringV(format, args);
    va_end(args);
}

const wchar_t* token(const StringCache* cache, std::uint16_t value)
{
    if (cache == nullptr)
        return value == StringCache::invalidToken ? StringCache::invalidTokenText : StringCache::missingEntryText;
    return cache->lookup(value);
}

// Copies and converts the record; false (and the error text) when the conversion refused
// a count above the record's capacity.
template <typename Record>
bool load(Record& record, const std::uint8_t* packet, std::size_t length, std::wstring& description)
{
    record.copyFrom(packet, length);
    if (record.swapEndian())
        return true;
    description = L"*error* count out of range";
    return false;
}

std::wstring variableText(const PacketVar& var, const StringCache* cache)
{
    const wchar_t* name = token(cache, var.name());
    switch (var.type()) {
    case ePacketVarFloat:
        return KVutils::formatString(L"\"%s\"  [float=%f]", name, double(var.asFloat()));
    case ePacketVarBool:
        return KVutils::formatString(L"\"%s\"  [bool=%s]", name, var.asBool() ? L"true" : L"false");
    case ePacketVarInt:
        return KVutils::formatString(L"\"%s\"  [int=%i]", name, int(var.asInt()));
    case ePacketVarBitfield32:
        return KVutils::formatString(L"\"%s\"  [bitfield32=%i]", name, int(var.asBitfield()));
    case ePacketVarString:
        return KVutils::formatString(L"\"%s\"  [string=\"%s\"]", name, token(cache, var.asStringToken()));
    case ePacketVarVec3: {
        const PacketVector3 v = var.asVector3();
        return KVutils::formatString(L"\"%s\"  [vec3=<%f, %f, %f>]", name, double(v.x), double(v.y), double(v.z));
    }
    case ePacketVarAddr:
        return KVutils::formatString(L"\"%s\"  [addr=%08X]", name, unsigned(var.asAddr() & 0xFFFFFFFFu));
    default:
        return KVutils::formatString(L"\"%s\"  [invalid_value]", name);
    }
}

void describeFields(std::uint8_t id, const std::uint8_t* packet, std::size_t length, const StringCache* cache,
                    std::wstring& out)
{
    switch (PacketType(id)) {
    case PacketType::Ping: {
        PingPacket r;
        if (load(r, packet, length, out))
            append(out, L"ID=%i", int(r.counter()));
        break;
    }
    case PacketType::Identity: {
        IdentityPacket r;
        if (load(r, packet, length, out))
            append(out, L"game=[%c%c%c%c] ver=[%i] tarn=[%i.%i.%i]", r.gameIdChar(0), r.gameIdChar(1), r.gameIdChar(2),
                   r.gameIdChar(3), int(r.protocolVersion()), int(r.versionMajor()), int(r.versionMinor()),
                   int(r.versionPatch()));
        break;
    }
    case PacketType::BeginStep: {
        BeginStepPacket r;
        if (load(r, packet, length, out))
            append(out, L"timeStep=%.4f, ", double(r.timeStep()));
        break;
    }
    case PacketType::AgentState: {
        AgentStatePacket r;
        if (!load(r, packet, length, out))
            break;
        out = L"State: ";
        for (std::size_t slot = 0; slot < kAgentSlotCount; ++slot)
            if (r.slotAsset(slot) >= 0)
                append(out, L"[%i = %i] ", int(slot), int(r.slotAsset(slot)));
        break;
    }
    case PacketType::EndStep:
    case PacketType::CharacterUpdate:
        break;
    case PacketType::SelectAsset: {
        SelectAssetPacket r;
        if (load(r, packet, length, out))
            append(out, L"assetID=%i", int(r.assetIndex()));
        break;
    }
    case PacketType::SelectAgent: {
        SelectAgentPacket r;
        if (load(r, packet, length, out))
            append(out, L"agentID=%i", int(r.agentSlot()));
        break;
    }
    case PacketType::AddStringToCache: {
        AddStringToCachePacket r;
        if (load(r, packet, length, out))
            append(out, L"token=%i, string=\"%S\"", int(r.token()), r.text().c_str());
        break;
    }
    case PacketType::TransformStream: {
        TransformStreamPacket r;
        if (load(r, packet, length, out))
            append(out, L"%s : numTms=%i, assetID=%i, agentID=%i", token(cache, r.streamName()), int(r.numTms()),
                   int(r.assetIndex()), int(r.agentSlot()));
        break;
    }
    case PacketType::DirectInvoke: {
        DirectInvokePacket r;
        if (load(r, packet, length, out))
            append(out, L"msgName=\"%s\", agentID=%i, params=%i", token(cache, r.msgName()), int(r.agentSlot()),
                   int(r.params()));
        break;
    }
    case PacketType::Poly: {
        PolyPacket r;
        if (!load(r, packet, length, out))
            break;
        if (r.isQuad())
            out += L"isQuad ";
        if (r.isStaticGeom())
            out += L"IsStaticGeom ";
        break;
    }
    case PacketType::DynamicCollisionShape: {
        DynamicCollisionShapePacket r;
        if (!load(r, packet, length, out))
            break;
        const PacketMatrix tm = r.objectTransform();
        append(out, L"agent=%i, levelIndex=%08X, shape=%08X, class=%i, tr:[%g, %g, %g]", int(r.agent()),
               unsigned(r.levelIndex()), unsigned(r.shapeKey()), int(r.shapeClass()), double(tm[12]),
               double(tm[13]), double(tm[14]));
        append(out, L"[%S]", qScopeShapePrimitive::typeName(r.shape().type()));
        break;
    }
    case PacketType::TaskDescriptor: {
        TaskDescriptorPacket r;
        if (load(r, packet, length, out))
            append(out, L"numTasks=%i (of %i)", int(r.numTasks()), int(kMaxTasks));
        break;
    }
    case PacketType::TaskBeginTask: {
        TaskBeginTaskPacket r;
        if (load(r, packet, length, out))
            append(out, L"behaviourID=%i, dynamic=%s", int(r.behaviourID()), r.isDynamic() ? L"Y" : L"N");
        break;
    }
    case PacketType::TaskVar: {
        TaskVarPacket r;
        if (!load(r, packet, length, out))
            break;
        if (r.isStatic())
            out += L"[pb] ";
        out += variableText(r.var(), cache);
        break;
    }
    case PacketType::TaskMatrixVar: {
        TaskMatrixVarPacket r;
        if (load(r, packet, length, out) && r.isStatic())
            out += L"[pb] ";
        break;
    }
    case PacketType::TaskEndTask: {
        // The packet carries no time: the field stays empty.
        TaskEndTaskPacket r;
        if (load(r, packet, length, out))
            append(out, L"behaviourID=%i, time=", int(r.behaviourID()));
        break;
    }
    case PacketType::ContactPoint: {
        ContactPointPacket r;
        if (load(r, packet, length, out))
            append(out, L"agentID=%i, agentID2=%i, partA=%i, partB=%i, depth=%f  %s", int(r.agentID()), int(r.agentID2()),
                   int(r.partA()), int(r.partB()), double(r.depth()), r.isConstraint() != 0 ? L"(isConstraint)" : L"");
        break;
    }
    case PacketType::LogString: {
        LogStringPacket r;
        if (load(r, packet, length, out))
            append(out, L"\"%s\"", token(cache, r.text()));
        break;
    }
    case PacketType::Feedback: {
        FeedbackPacket r;
        if (!load(r, packet, length, out))
            break;
        const char* kind = feedbackKindName(r.feedbackKind());
        append(out, L"\"%S\", agentID=%i, bv=\"%s\", bvBy=\"%s\", params=%i", kind != nullptr ? kind : "invalid",
               int(r.agentSlot()), token(cache, r.bv()), token(cache, r.bvBy()), int(r.params()));
        break;
    }
    case PacketType::DebugLine: {
        DebugLinePacket r;
        if (load(r, packet, length, out))
            append(out, L"agent=%i, task=%i, type='%S'", int(r.agentSlot()), int(r.task()),
                   DebugLinePacket::kindName(std::min<std::uint8_t>(r.lineKind(), 10)));
        break;
    }
    case PacketType::TransmissionControl: {
        TransmissionControlPacket r;
        if (!load(r, packet, length, out))
            break;
        char bits[33];
        for (int bit = 0; bit < 32; ++bit)
            bits[bit] = (r.flags() >> bit) & 1u ? 'O' : '_';
        bits[32] = 0;
        append(out, L"txFlags=[%S]", bits);
        break;
    }
    case PacketType::Scratchpad: {
        ScratchpadPacket r;
        if (load(r, packet, length, out))
            append(out, L"name=\"%s\", tag=\"%s\", line: %i, stamp: %i {agent %i, task %i}",
                   token(cache, r.var().name()), token(cache, r.tag()), int(r.line()), int(r.stamp()),
                   int(r.agentSlot()), int(r.task()));
        break;
    }
    case PacketType::MemoryUsageRecord: {
        MemoryUsageRecordPacket r;
        if (load(r, packet, length, out))
            append(out, L"\"%s\" = %u bytes", token(cache, r.name()), unsigned(r.byteCount()));
        break;
    }
    case PacketType::Profiler: {
        ProfilerPacket r;
        if (load(r, packet, length, out))
            append(out, L"\"%s\" [%i] %s - %g", token(cache, r.name()), int(r.agentSlot()), r.isStart() ? L"start" : L"end",
                   double(r.time()));
        break;
    }
    case PacketType::AssetDescriptor: {
        AssetDescriptorPacket r;
        if (load(r, packet, length, out))
            append(out, L"ident=%S, assetID=%i, body=%i, parts=%i, 1dofs=%i, 3dofs=%i", r.identifier().c_str(),
                   int(r.assetIndex()), int(r.bodyId()), int(r.numParts()), int(r.num1DofJoints()),
                   int(r.num3DofJoints()));
        break;
    }
    case PacketType::CharacterUpdateVar: {
        CharacterUpdateVarPacket r;
        if (load(r, packet, length, out))
            out += variableText(r.var(), cache);
        break;
    }
    case PacketType::GPartDescriptor: {
        GPartDescriptorPacket r;
        if (!load(r, packet, length, out))
            break;
        append(out, L"part=%i, name=\"%s\" ", int(r.partIndex()), token(cache, r.name()));
        append(out, L"[%S]", qScopeShapePrimitive::typeName(r.shape().type()));
        break;
    }
    case PacketType::GPartUpdate: {
        GPartUpdatePacket r;
        if (!load(r, packet, length, out))
            break;
        const unsigned flags = r.collisionFlags();
        append(out, L"part=%02i, CSF: %s%s%s", int(r.partIndex()), (flags & 1u) ? L"enabled" : L"",
               (flags & 0xEu) ? L", collided" : L"", flags >= 32 ? L", prevCollided" : L"");
        break;
    }
    case PacketType::Effector1DofDescriptor: {
        Effector1DofDescriptorPacket r;
        if (load(r, packet, length, out))
            append(out, L"jointIndex=%i", int(r.jointIndex()));
        break;
    }
    case PacketType::Effector1DofUpdate: {
        Effector1DofUpdatePacket r;
        if (load(r, packet, length, out))
            append(out, L"jointIndex=%i", int(r.jointIndex()));
        break;
    }
    case PacketType::Effector3DofDescriptor: {
        Effector3DofDescriptorPacket r;
        if (load(r, packet, length, out))
            append(out, L"jointIndex=%i", int(r.jointIndex()));
        break;
    }
    case PacketType::Effector3DofUpdate: {
        Effector3DofUpdatePacket r;
        if (load(r, packet, length, out))
            append(out, L"jointIndex=%i", int(r.jointIndex()));
        break;
    }
    case PacketType::EffectorModifyLimits: {
        EffectorModifyLimitsPacket r;
        if (load(r, packet, length, out))
            append(out, L"jointIndex=%i, agent=%i, updateID=%i", int(r.jointIndex()), int(r.agentSlot()),
                   int(r.updateID()));
        break;
    }
    }
}

} // namespace

std::size_t minimumPacketSize(std::uint8_t id)
{
    switch (PacketType(id)) {
    case PacketType::AddStringToCache:
        return kStringCacheHead;
    case PacketType::TransformStream:
        return kTransformStreamHead;
    case PacketType::DirectInvoke:
        return kDirectInvokeHead;
    case PacketType::TaskDescriptor:
        return kTaskDescriptorHead;
    case PacketType::Feedback:
        return kFeedbackHead;
    default:
        return packetRecordSize(id);
    }
}

int packetImage(std::uint8_t id)
{
    return id >= std::uint8_t(PacketType::Ping) && id <= std::uint8_t(PacketType::Profiler) ? ProtocolImage : CharacterImage;
}

void describePacket(const std::uint8_t* packet, std::size_t length, const StringCache* cache, std::wstring& name,
                    std::wstring& description)
{
    description.clear();
    const std::uint8_t id = length > 2 ? packet[2] : 0;
    if (id == 0 || id == 1 || id == 2 || id == 28 || id == 255) {
        name = L"invalid";
        description = L"*error*";
        return;
    }
    if (id > kLastPacketType) {
        name = std::to_wstring(int(id));
        return;
    }
    name = KVutils::formatString(L"%S", packetTypeName(id));
    const std::size_t minimum = minimumPacketSize(id);
    if (length < minimum) {
        description = KVutils::formatString(L"*error* packet too short (%u of %u bytes)", unsigned(length), unsigned(minimum));
        return;
    }
    describeFields(id, packet, length, cache, description);
}

FrameListing listFrame(const std::uint8_t* data, std::uint32_t length, const StringCache* cache,
                       const std::wstring& pattern, int mode)
{
    FrameListing listing;
    std::uint32_t offset = 0;
    const Walk walk = walkFrame(data, length, offset, [&](std::uint8_t id, const std::uint8_t* packet, std::uint16_t size) {
        PacketItem item;
        describePacket(packet, size, cache, item.name, item.payload);
        ++listing.packets;
        const bool matched = !pattern.empty() && item.name.find(pattern) != std::wstring::npos;
        if (matched) {
            ++listing.matches;
            listing.matchedBytes += size;
            if (mode == FilterRemoves)
                return true;
        }
        item.size = size;
        item.image = packetImage(id);
        item.highlighted = matched && mode == FilterHighlights;
        listing.highlighted = listing.highlighted || item.highlighted;
        listing.items.push_back(std::move(item));
        return true;
    });
    if (walk == Walk::Malformed) {
        PacketItem item;
        item.name = KVutils::formatString(L"*error* malformed packet at byte %u", unsigned(offset));
        item.size = length - offset;
        item.image = CharacterImage;
        item.malformed = true;
        listing.items.push_back(std::move(item));
    }
    if (listing.matches > 0)
        listing.summary = KVutils::formatString(mode == FilterHighlights ? L"%i pk (%i matched, %i bytes)" : L"%i pk (%i ignored, %i bytes)",
                                                int(listing.packets), int(listing.matches), int(listing.matchedBytes));
    else
        listing.summary = KVutils::formatString(L"%i pk", int(listing.packets));
    return listing;
}

void clampRange(long& start, long& end, long last)
{
    if (end < start)
        std::swap(start, end);
    start = std::max(start, 0L);
    end = std::min(end, last);
}

} // namespace packetdebugger
