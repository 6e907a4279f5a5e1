// The decoder's behaviour and diagnostic packets on a small hand-made capture (one asset of
// two parts, agents in slots 0 and 1) and on the simulated runtime's captures.

#include "tests/support/DecodingSession.h"

#include "app/capture/DynamicObjectManager.h"
#include "app/shell/qScopeShellServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace decodingtest;
using runtimesim::Transform;
using runtimesim::Vec3;
using runtimesim::WireWriter;
namespace wire = runtimesim::wire;

namespace {

// The values are the ids under which zeroFrame registers the strings, and packets refer to a name
// by them. kTokenCount has to stay last, since it sizes kTexts and ends the registering loop.
enum Token : std::uint16_t {
    kPelvis, kFoot, kWalk, kRun, kLook, kSpeed, kDir, kStop, kTag, kHeight, kPose, kUpdate, kSolve, kBalance,
    kCaller, kMessage, kSource, kPool, kTokenCount
};
// Kept in the order of Token: entry t is sent as the text of id t, so a name added to one list and
// not at the same place in the other shifts the names after it.
const char* const kTexts[kTokenCount] = {"Pelvis", "Foot", "Walk", "Run", "Look", "speed", "dir", "Stop", "Tag", "height",
                                         "pose", "update", "solve", "Balance", "Caller", "Slipped", "src/a.cpp", "Physics"};

// What a test may vary in the zero frame: leaving out the task list, so that no task id is valid,
// and packets of its own.
struct ZeroFrame
{
    bool tasks = true;
    std::function<void(WireWriter&)> extra;
};

Bytes zeroFrame(const ZeroFrame& z = {})
{
    Bytes bytes;
    WireWriter w(bytes);
    w.begin(wire::kIdentity).u8(61).u8(0).s32(1).s32(2).s32(7).s32(1).u16(0xFFFF).chars("Hv_Y", 6).end();
    // The strings are sent ahead of the descriptors that name them by id. The length includes the
    // terminating zero.
    for (std::uint16_t t = 0; t < kTokenCount; ++t)
        w.begin(wire::kAddStringToCache, wire::kPersistentKind).u16(t).chars(kTexts[t], std::strlen(kTexts[t]) + 1).end();
    // Position in this list is the task id: 0 is Walk, 1 Run and 2 Look, which makes 3 the first
    // id past the list.
    if (z.tasks)
        w.begin(wire::kTaskDescriptor, wire::kPersistentKind).u8(3).u8(0).u16(kWalk).u16(kRun).u16(kLook).end();
    w.begin(wire::kSelectAsset, wire::kPersistentKind).u16(0).end();
    w.begin(wire::kAssetDescriptor, wire::kPersistentKind).chars("Duo", 8).u16(0).u16(7).u16(0).u32(2).u32(0).u32(0).end();
    // The two parts follow their asset's descriptor. The contact test compares its records with
    // part(0) and part(1) of this asset.
    for (std::uint16_t p = 0; p < 2; ++p)
        w.begin(wire::kGPartDescriptor, wire::kPersistentKind).u16(p).u16(p).u16(0).u8(1).zeros(3).vec3({0.1f, 0, 0}).f32(1)
            .transform(Transform{}).transform(Transform{}).end();
    // Extra packets come last, so they can use the strings registered above; the log test relies
    // on that.
    if (z.extra)
        z.extra(w);
    return bytes;
}

// BeginStep, agents of asset 0 in slots 0 and 1, agent 0 selected, the packets, EndStep.
Bytes frame(const std::function<void(WireWriter&)>& packets = {})
{
    Bytes bytes;
    WireWriter w(bytes);
    w.begin(wire::kBeginStep).zeros(2).f32(0.016f).end();
    w.begin(wire::kAgentState).s8(0).s8(0);
    // The state has 32 slots and -1 marks an empty one. Slots 2 to 31 are therefore empty, and 32
    // is the first number outside the table; the failure cases use both kinds.
    for (int s = 2; s < 32; ++s)
        w.s8(-1);
    w.end();
    w.begin(wire::kSelectAgent).u16(0).end();
    if (packets)
        packets(w);
    w.begin(wire::kEndStep).end();
    return bytes;
}

using Packets = std::function<void(WireWriter&)>;

// A variable takes 16 bytes: a type, a zero byte, the name's id, a four-byte value and eight zero
// bytes. Type 0 is a float here, type 2 an integer in intVar.
void var(WireWriter& w, std::uint16_t name, float value)
{
    w.u8(0).u8(0).u16(name).f32(value).zeros(8);
}

void intVar(WireWriter& w, std::uint16_t name, std::int32_t value)
{
    w.u8(2).u8(0).u16(name).s32(value).zeros(8);
}

// Parameter i has the value i, so an expected text shows which occurrence it came from: speed,
// speed, dir carry 0, 1 and 2.
void directInvoke(WireWriter& w, std::uint16_t message, std::uint16_t slot, const std::vector<std::uint16_t>& params)
{
    w.begin(wire::kDirectInvoke).u16(message).u16(0).u16(slot).u8(std::uint8_t(params.size())).zeros(3);
    for (std::size_t i = 0; i < params.size(); ++i)
        var(w, params[i], float(i));
    w.end();
}

void beginTask(WireWriter& w, std::uint8_t id)
{
    w.begin(wire::kTaskBeginTask).u8(id).u8(0).end();
}

// The byte after the variable decides the branch it appears in: 1 for "Statics", 0 for
// "Variables".
void taskVar(WireWriter& w, std::uint16_t name, std::int32_t value, bool isStatic = false)
{
    w.begin(wire::kTaskVar).zeros(2);
    intVar(w, name, value);
    w.u8(isStatic ? 1 : 0).end();
}

void endTask(WireWriter& w)
{
    w.begin(wire::kTaskEndTask).u8(0).end();
}

// A start and its end are two packets with their own times, and the node shows the difference.
// Slot -1 stands for the world.
void profile(WireWriter& w, std::uint16_t name, float time, std::int8_t slot, bool start)
{
    w.begin(wire::kProfiler).u16(name).f32(time).s8(slot).u8(start ? 1 : 0).end();
}

void scratch(WireWriter& w, std::int8_t slot, std::int8_t task, std::uint16_t line = 12, std::uint8_t stamp = 3)
{
    w.begin(wire::kScratchpad).zeros(2);
    var(w, kHeight, 1.5f);
    w.u16(kTag).u16(line).u8(stamp).s8(slot).s8(task).end();
}

// The numbers differ from field to field, so two fields read in the wrong order show up in the
// record. With `environment` set, `second` and `partB` come out as the level and bound index
// instead of a slot and a part.
void contact(WireWriter& w, std::int32_t slot, std::int32_t second, std::int8_t partA, std::int8_t partB, bool environment)
{
    w.begin(wire::kContactPoint).zeros(2).vec3({1, 0, 0}).vec3({2, 0, 0}).vec3({0, 1, 0}).vec3({0, 5, 0});
    w.f32(0.01f).f32(0.8f).f32(0.2f).s32(slot).s32(second).s8(partA).s8(partB).u8(1).u8(0).u8(7).u8(environment ? 1 : 0).end();
}

// Slot -1 puts the line in the global list instead of an agent's. The two points make two
// vertices, the number the tests count.
void debugLine(WireWriter& w, std::int8_t slot)
{
    w.begin(wire::kDebugLine).zeros(2).vec3({0, 0, 0}).vec3({0, 1, 0}).vec3({1, 0, 0}).s8(slot).s8(-1).u8(0).end();
}

std::wstring text(const qStore::Value* value)
{
    // A missing node becomes a text that no expectation uses, so a comparison fails with a
    // readable message and no null is followed.
    if (value == nullptr)
        return L"<missing>";
    KVutils::StringBuilder out;
    value->toString(out, true);
    return out.string();
}

bool contains(const std::wstring& haystack, const std::wstring& needle)
{
    return haystack.find(needle) != std::wstring::npos;
}

// Cuts each character to one byte, which would garble text beyond ASCII; it is used for failure
// messages and not for comparisons.
std::string narrow(const std::wstring& wide)
{
    return std::string(wide.begin(), wide.end());
}

// Index 0 holds the tasks, 1 the direct invokes and 2 the started behaviours. An agent without
// that summary reads as an empty string.
std::wstring summary(const AgentRecord* agent, int which)
{
    return agent->summaries[which] ? agent->summaries[which]->string() : L"";
}

// Vertices a line list hands its geometry at its last flush.
unsigned shownVertices(const DebugLineList& list)
{
    // A list that is detached or has no drawable shows nothing, so it counts as 0 vertices.
    // Otherwise the result is twice the number of lines.
    if (!list.isAttached() || list.getGeoNode()->getNumberOfDrawables() == 0)
        return 0;
    const auto drawable = list.getGeoNode()->getDrawable(0);
    return static_cast<const nvsg::Primitive&>(*drawable).getVertexAttributeSet()->getNumberOfVertices();
}

// A path expected after a frame decode: a value's text, "" for a branch, or null for
// "not there"; image -1 leaves the icon unchecked.
struct Expect
{
    // These are bare pointers, so the text behind them has to outlive the call to check.
    const wchar_t* path;
    const wchar_t* value;
    int image = -1;
};

// The root an expected path is looked up in: "Session:", "Frame:" or (none) agent 0.
const qStore::Value* find(const qScopeData& data, const wchar_t* path)
{
    // The numbers 8, 6 and 7 are the lengths of the prefixes; they limit the comparison and also
    // skip the prefix in the lookup, so both uses must change with the text.
    if (std::wcsncmp(path, L"Session:", 8) == 0)
        return data.sessionRoot->lookup(path + 8);
    if (std::wcsncmp(path, L"Frame:", 6) == 0)
        return data.frameRoot->lookup(path + 6);
    // "Agent1:" looks in slot 1. The agents are used without a null check, so both slots have to
    // be filled by the frame that was decoded, as frame() does.
    if (std::wcsncmp(path, L"Agent1:", 7) == 0)
        return data.agents[1]->root->lookup(path + 7);
    return data.agents[0]->root->lookup(path);
}

void check(const qScopeData& data, const std::vector<Expect>& expected, const char* name)
{
    for (const Expect& e : expected) {
        const qStore::Value* value = find(data, e.path);
        // The path must be absent. There is no value to look at, so the text and icon checks are
        // skipped.
        if (e.value == nullptr) {
            EXPECT_EQ(value, nullptr) << name << ": " << narrow(e.path);
            continue;
        }
        // A fatal failure leaves this function but not the test that called it: the case's
        // remaining paths are skipped and the next case still runs.
        ASSERT_NE(value, nullptr) << name << ": " << narrow(e.path);
        // A branch's text is not compared, so the L"" given for one merely says that it must
        // exist.
        if (value->type != qStore::TypeBranch) {
            EXPECT_EQ(text(value), e.value) << name << ": " << narrow(e.path);
        }
        if (e.image >= 0) {
            EXPECT_EQ(value->getImageIndex(), e.image) << name << ": " << narrow(e.path);
        }
    }
}

struct Case
{
    const char* name;
    Packets packets;
    /// Empty: the frame decodes; else a message its failure logs.
    const wchar_t* failure;
    // Checked after a failing decode as well, which lets a case state what the packets before the
    // bad one left in the tree.
    std::vector<Expect> expected;
};

// Decodes frame 1 of a capture holding the case's packets and checks the outcome.
void run(const Case& c)
{
    // A session per case keeps one case's trees, log and open tasks from reaching the next.
    DecodingSession session;
    ASSERT_TRUE(session.load({zeroFrame(), frame(c.packets)})) << c.name;
    ASSERT_TRUE(session.data->hierarchiesBuilt()) << c.name << "\n" << narrow(session.takeLog());
    // Messages from loading are dropped here, so a failure text found below was logged by decoding
    // frame 1.
    session.takeLog();
    const bool decoded = session.playback().decodeFrame(1);
    const std::wstring log = session.takeLog();
    if (c.failure[0] == 0) {
        ASSERT_TRUE(decoded) << c.name << "\n" << narrow(log);
    } else {
        // A wrong outcome does not end the run here, so the log and the expected paths are still
        // compared.
        EXPECT_FALSE(decoded) << c.name;
        EXPECT_TRUE(contains(log, c.failure)) << c.name << "\n" << narrow(log);
    }
    check(*session.data, c.expected, c.name);
}

} // namespace

TEST(Behaviour, DirectInvokesAreNumberedAndRepeatedParametersCounted)
{
    const Case cases[] = {
        {"speed, speed, dir",
         [](WireWriter& w) { directInvoke(w, kWalk, 0, {kSpeed, kSpeed, kDir}); },
         L"",
         {{L"DirectInvoke/00: Walk", L"", 131},
          {L"DirectInvoke/00: Walk/speed", L"0"},
          {L"DirectInvoke/00: Walk/speed (2)", L"1"},
          {L"DirectInvoke/00: Walk/dir", L"2"}}},
        {"two invokes, counts start again",
         [](WireWriter& w) {
             // The third speed has index 2, so it becomes "speed (3)" with the value 2. The next
             // invoke's speed is plain again, which shows that the count belongs to one invoke and
             // not to the frame.
             directInvoke(w, kWalk, 0, {kSpeed, kSpeed, kSpeed});
             directInvoke(w, kStop, 0, {kSpeed});
         },
         L"",
         {{L"DirectInvoke/00: Walk/speed (3)", L"2"},
          {L"DirectInvoke/01: Stop", L""},
          {L"DirectInvoke/01: Stop/speed", L"0"},
          {L"DirectInvoke/01: Stop/speed (2)", nullptr}}},
        {"other agent", [](WireWriter& w) { directInvoke(w, kStop, 1, {}); }, L"",
         {{L"Agent1:DirectInvoke/00: Stop", L""}, {L"DirectInvoke/00: Stop", nullptr}}},
        {"empty slot", [](WireWriter& w) { directInvoke(w, kStop, 5, {}); }, L"Error in qScopeNetPlayback::handleDirectInvoke", {}},
        {"slot beyond the table", [](WireWriter& w) { directInvoke(w, kStop, 300, {}); },
         L"Error in qScopeNetPlayback::handleDirectInvoke", {}},
    };
    for (const Case& c : cases)
        run(c);

    // The summary is not part of the trees that a Case can look into, so it gets a session of its
    // own. It lists the messages in the order they came.
    DecodingSession session;
    ASSERT_TRUE(session.load({zeroFrame(), frame([](WireWriter& w) {
                                  directInvoke(w, kWalk, 0, {});
                                  directInvoke(w, kStop, 0, {});
                              })}));
    ASSERT_TRUE(session.playback().decodeFrame(1));
    EXPECT_EQ(summary(session.data->agents[0], 1), L"Walk, Stop");
}

TEST(Behaviour, TasksNestTheirVariablesAndCountRepeatedBegins)
{
    const wchar_t* const kBegin = L"Error in qScopeNetPlayback::handleTaskBeginTask";
    // Cases with a failure text stop at a packet that has no valid task to refer to; the others
    // decode, even with a task left open at the end of the frame.
    const Case cases[] = {
        {"statics and variables",
         [](WireWriter& w) {
             beginTask(w, 1);
             taskVar(w, kSpeed, 4);
             taskVar(w, kDir, 9, true);
             Transform t;
             // Row 3 holds the translation, and the expected text "1, 2, 3" shows that the value
             // prints this row alone.
             t.rows[3] = {1, 2, 3};
             w.begin(wire::kTaskMatrixVar).u16(kPose).transform(t).u8(0).end();
             endTask(w);
         },
         L"",
         {{L"Tasks/Run", L"", 43},
          {L"Tasks/Run/Statics", L"", 147},
          {L"Tasks/Run/Variables", L"", 147},
          {L"Tasks/Run/Variables/speed", L"4"},
          {L"Tasks/Run/Statics/dir", L"9"},
          {L"Tasks/Run/Variables/pose", L"1, 2, 3"},
          {L"Session:TaskDescriptors", L"", 170},
          {L"Session:TaskDescriptors/Look", L"2"}}},
        {"begun twice",
         [](WireWriter& w) {
             // The three begins become "Walk", "Walk-1" and "Walk-2". The variable is sent while
             // the second is open and must appear under "Walk-1", not under the first node of that
             // task.
             beginTask(w, 0);
             endTask(w);
             beginTask(w, 0);
             taskVar(w, kSpeed, 1);
             endTask(w);
             beginTask(w, 0);
         },
         L"",
         {{L"Tasks/Walk", L""}, {L"Tasks/Walk-1/Variables/speed", L"1"}, {L"Tasks/Walk-2", L""}}},
        {"duplicate variable only logged",
         [](WireWriter& w) {
             beginTask(w, 2);
             // The first value wins: the tree keeps 1, the 2 is dropped, and the frame still
             // decodes.
             taskVar(w, kSpeed, 1);
             taskVar(w, kSpeed, 2);
         },
         L"", {{L"Tasks/Look/Variables/speed", L"1"}}},
        {"variable after the task ended",
         [](WireWriter& w) {
             beginTask(w, 0);
             taskVar(w, kSpeed, 1);
             // Ending the task leaves none current, so the next variable has nowhere to go and the
             // frame fails. The speed stored before that stays visible.
             endTask(w);
             taskVar(w, kDir, 1);
         },
         L"Error in qScopeNetPlayback::handleTaskVar", {{L"Tasks/Walk/Variables/speed", L"1"}}},
        {"matrix without a task", [](WireWriter& w) { w.begin(wire::kTaskMatrixVar).u16(kPose).end(); },
         L"Error in qScopeNetPlayback::handleTaskMatrixVar", {}},
        {"id past the list", [](WireWriter& w) { beginTask(w, 3); }, kBegin, {}},
        {"id past the table", [](WireWriter& w) { beginTask(w, 200); }, kBegin, {}},
        {"second task list", [](WireWriter& w) { w.begin(wire::kTaskDescriptor).u8(1).u8(0).u16(kWalk).end(); },
         L"Error in qScopeNetPlayback::handleTaskDescriptor", {{L"Session:TaskDescriptors/Run", L"1"}}},
    };
    for (const Case& c : cases)
        run(c);

    // The duplicate's message; the summary names a task once however often it began.
    DecodingSession session;
    ASSERT_TRUE(session.load({zeroFrame(), frame([](WireWriter& w) {
                                  beginTask(w, 0);
                                  taskVar(w, kSpeed, 1);
                                  taskVar(w, kSpeed, 2);
                                  endTask(w);
                                  beginTask(w, 0);
                                  endTask(w);
                                  beginTask(w, 1);
                              })}));
    // Drops the messages of loading, so the duplicate message must come from the decode that
    // follows.
    session.takeLog();
    ASSERT_TRUE(session.playback().decodeFrame(1));
    EXPECT_TRUE(contains(session.takeLog(), L"Duplicate task variable found : speed"));
    EXPECT_EQ(summary(session.data->agents[0], 0), L"Walk, Run");
    // The zero frame's list is taken once: decoding that frame again is no second list.
    ASSERT_TRUE(session.playback().decodeFrame(0));
    ASSERT_TRUE(session.playback().decodeFrame(1));
    // Three children are Walk, Run and Look; a second reading of the list would fail or add to
    // them.
    EXPECT_EQ(session.data->sessionRoot->lookup(L"TaskDescriptors")->children.size(), 3u);

    // Without a task list no task can begin.
    DecodingSession bare;
    ASSERT_TRUE(bare.load({zeroFrame({false, {}}), frame([](WireWriter& w) { beginTask(w, 0); })}));
    bare.takeLog();
    EXPECT_FALSE(bare.playback().decodeFrame(1));
    EXPECT_TRUE(contains(bare.takeLog(), kBegin));
}

TEST(Behaviour, ProfilerNodesNestAndRepeat)
{
    const wchar_t* const kFail = L"Error in qScopeNetPlayback::handleProfiler";
    const Case cases[] = {
        {"nested",
         [](WireWriter& w) {
             // Solve starts while update is open and so becomes its child. The values are end
             // minus start: 3.0 - 1.0 = 2 and 1.5 - 1.25 = 0.25, fractions a float holds exactly,
             // so the texts can be compared.
             profile(w, kUpdate, 1.0f, 0, true);
             profile(w, kSolve, 1.25f, 0, true);
             profile(w, kSolve, 1.5f, 0, false);
             profile(w, kUpdate, 3.0f, 0, false);
         },
         L"",
         {{L"Profiling/update", L"2"}, {L"Profiling/update/solve", L"0.25"}, {L"Profiling/solve", nullptr}}},
        {"repeats",
         [](WireWriter& w) {
             // Three runs under one name give "solve", "solve {1}" and "solve {2}": the first has
             // no suffix and the number counts the repeats.
             for (int i = 0; i < 3; ++i) {
                 profile(w, kSolve, float(i), 0, true);
                 profile(w, kSolve, float(i) + 0.5f, 0, false);
             }
         },
         L"",
         {{L"Profiling/solve", L"0.5"}, {L"Profiling/solve {1}", L"0.5"}, {L"Profiling/solve {2}", L"0.5"},
          {L"Profiling/solve {3}", nullptr}}},
        {"repeat inside a repeat",
         [](WireWriter& w) {
             // The second update is a new node, and solve must go under that one, as it is the
             // open node. The times give 4 - 2 = 2 for "update {1}" and 3 - 2 = 1 for its solve.
             profile(w, kUpdate, 0, 0, true);
             profile(w, kUpdate, 1, 0, false);
             profile(w, kUpdate, 2, 0, true);
             profile(w, kSolve, 2, 0, true);
             profile(w, kSolve, 3, 0, false);
             profile(w, kUpdate, 4, 0, false);
         },
         L"", {{L"Profiling/update {1}", L"2"}, {L"Profiling/update {1}/solve", L"1"}}},
        {"world and agents apart",
         [](WireWriter& w) {
             // Agent 1's solve starts and ends while the world's update is open, yet it must not
             // nest in it: nesting is followed separately for the world and the agents. The
             // world's value is 5 - 0 = 5.
             profile(w, kUpdate, 0, -1, true);
             profile(w, kSolve, 1, 1, true);
             profile(w, kSolve, 2, 1, false);
             profile(w, kUpdate, 5, -1, false);
         },
         L"",
         {{L"Frame:Profiling", L"", 164}, {L"Frame:Profiling/update", L"5"}, {L"Agent1:Profiling/solve", L"1"},
          {L"Frame:Profiling/update/solve", nullptr}}},
        {"end names another node",
         [](WireWriter& w) {
             // An end has to name the innermost open node; here update is open and solve is ended.
             profile(w, kUpdate, 0, 0, true);
             profile(w, kSolve, 1, 0, false);
         },
         kFail, {}},
        {"end without a start", [](WireWriter& w) { profile(w, kUpdate, 0, 0, false); }, kFail, {}},
        {"end past the outermost",
         [](WireWriter& w) {
             // The first end closes the only open node, so the second finds none, although a node
             // of that name exists.
             profile(w, kUpdate, 0, 0, true);
             profile(w, kUpdate, 1, 0, false);
             profile(w, kUpdate, 2, 0, false);
         },
         kFail, {}},
        {"empty slot", [](WireWriter& w) { profile(w, kUpdate, 0, 4, true); }, kFail, {}},
        {"slot past the table", [](WireWriter& w) { profile(w, kUpdate, 0, 40, true); }, kFail, {}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(Behaviour, FeedbackKindsNameIconAndParameters)
{
    struct Kind
    {
        std::uint8_t kind;
        const wchar_t* path;
        int image;
    };
    // The kind sets both the label after the number and the icon. Each is decoded in its own
    // session, so the number is 00 throughout.
    const Kind kinds[] = {{0, L"Feedback/00: start", 76},   {1, L"Feedback/00: failure", 74}, {2, L"Feedback/00: success", 77},
                          {3, L"Feedback/00: finish", 71},  {4, L"Feedback/00: event", 73},   {5, L"Feedback/00: request", 75}};
    for (const Kind& k : kinds) {
        DecodingSession session;
        ASSERT_TRUE(session.load({zeroFrame(), frame([&](WireWriter& w) {
                                      // The 5 is the number of parameters that follow, and has to
                                      // match the list below.
                                      w.begin(wire::kFeedback).u8(k.kind).u8(0).u16(kBalance).u16(kCaller).u32(0).u8(5).zeros(3);
                                      // Parameters travel as raw 32-bit words, so the float's bits
                                      // are copied into an integer unchanged.
                                      float half = 0.5f;
                                      std::uint32_t bits;
                                      std::memcpy(&bits, &half, 4);
                                      // Kind 0 is a signed integer, 1 a float, 2 a truth value and
                                      // 4 a string id. 0x101 must read as true, and the bit set
                                      // above kWalk must not disturb the name. Kind 3 shows
                                      // nothing but keeps its index, so the next entry is still
                                      // "4".
                                      const std::pair<std::uint32_t, std::uint8_t> params[] = {
                                          {std::uint32_t(-3), 0}, {bits, 1}, {0x101, 2}, {9, 3}, {0x10000u | kWalk, 4}};
                                      for (const auto& [value, kind] : params)
                                          w.u32(value).u8(kind).zeros(3);
                                      w.end();
                                  })}));
        ASSERT_TRUE(session.playback().decodeFrame(1)) << int(k.kind) << "\n" << narrow(session.takeLog());
        const std::wstring node = k.path;
        // The c_str() pointers belong to temporaries that live until this whole call has ended.
        // Moving the list into a variable first would leave them dangling.
        check(*session.data,
              {{k.path, L"", k.image},
               {(node + L"/BehaviourName").c_str(), L"Balance"},
               {(node + L"/CalledByBehaviourName").c_str(), L"Caller"},
               {(node + L"/Parameters").c_str(), L"", 147},
               {(node + L"/Parameters/0").c_str(), L"-3"},
               {(node + L"/Parameters/1").c_str(), L"0.5"},
               {(node + L"/Parameters/2").c_str(), L"true"},
               {(node + L"/Parameters/3").c_str(), nullptr},
               {(node + L"/Parameters/4").c_str(), L"Walk"}},
              "feedback");
        // Kind 0, a start, is the one that puts the behaviour's name in the summary; the other
        // five leave it empty.
        EXPECT_EQ(summary(session.data->agents[0], 2), k.kind == 0 ? L"Balance" : L"") << int(k.kind);
    }

    const wchar_t* const kFail = L"Error in qScopeNetPlayback::handleFeedback";
    // Feedback kinds run from 0 to 5 and parameter kinds from 0 to 4, so 6 and 5 are the first
    // values that must fail.
    const Case cases[] = {
        {"numbered", [](WireWriter& w) {
             // Sends kinds 0 and 4. The number counts feedback of different kinds together: "00:
             // start" is followed by "01: event".
             for (int i = 0; i < 2; ++i)
                 w.begin(wire::kFeedback).u8(std::uint8_t(i * 4)).u8(0).u16(kBalance).u16(kCaller).end();
         },
         L"", {{L"Feedback/00: start", L""}, {L"Feedback/01: event", L""}}},
        {"kind 6", [](WireWriter& w) { w.begin(wire::kFeedback).u8(6).u8(0).u16(kBalance).u16(kCaller).end(); }, kFail,
         {{L"Feedback/00: start", nullptr}}},
        {"parameter kind 5",
         [](WireWriter& w) { w.begin(wire::kFeedback).u8(0).u8(0).u16(kBalance).u16(kCaller).u32(0).u8(1).zeros(3).u32(1).u8(5).end(); },
         kFail, {}},
        {"empty slot", [](WireWriter& w) { w.begin(wire::kFeedback).u8(0).u8(9).end(); }, kFail, {}},
        {"slot past the table", [](WireWriter& w) { w.begin(wire::kFeedback).u8(0).u8(200).end(); }, kFail, {}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(Behaviour, ScratchpadValuesGoToTheirTarget)
{
    // The target depends on the slot, the task number and whether a task is open: the world for
    // slot -1, the open task if the packet names one, else the agent itself.
    const Case cases[] = {
        {"world", [](WireWriter& w) { scratch(w, -1, -1); }, L"",
         {{L"Frame:Scratchpad", L"", 157}, {L"Frame:Scratchpad/Tag", L"", 169}, {L"Frame:Scratchpad/Tag/(12:03) height", L"1.5"}}},
        {"agent, no task", [](WireWriter& w) { scratch(w, 1, -1, 7, 11); }, L"",
         {{L"Agent1:Scratchpad/Tag/(7:11) height", L"1.5"}, {L"Frame:Scratchpad", nullptr}}},
        {"agent inside a task",
         [](WireWriter& w) {
             beginTask(w, 0);
             // Both packets carry the same name and tag and differ in the line, which is part of
             // the node's name; that keeps "(1:00) height" and "(2:00) height" apart.
             scratch(w, 0, 0, 1, 0);
             scratch(w, 0, 0, 2, 0);
         },
         L"",
         {{L"Tasks/Walk/Scratchpad", L"", 157},
          {L"Tasks/Walk/Scratchpad/Tag/(1:00) height", L"1.5"},
          {L"Tasks/Walk/Scratchpad/Tag/(2:00) height", L"1.5"},
          {L"Scratchpad/Tag", nullptr}}},
        {"task -1 inside a task",
         [](WireWriter& w) {
             // An open task is not enough: the packet says -1, so the value goes to the agent's
             // own scratchpad.
             beginTask(w, 0);
             scratch(w, 0, -1);
         },
         L"", {{L"Scratchpad/Tag/(12:03) height", L"1.5"}, {L"Tasks/Walk/Scratchpad", nullptr}}},
        {"task named but none current",
         [](WireWriter& w) {
             // The packet names task 2, but Walk has ended and none is open. That is no failure;
             // the value falls back to the agent's scratchpad.
             beginTask(w, 0);
             endTask(w);
             scratch(w, 0, 2);
         },
         L"", {{L"Scratchpad/Tag/(12:03) height", L"1.5"}}},
        {"empty slot", [](WireWriter& w) { scratch(w, 6, -1); }, L"Error in qScopeNetPlayback::handleScratchpad", {}},
        {"slot past the table", [](WireWriter& w) { scratch(w, 100, -1); }, L"Error in qScopeNetPlayback::handleScratchpad", {}},
    };
    for (const Case& c : cases)
        run(c);
}

namespace {

struct LogRow
{
    int level;
    std::wstring text;
    std::wstring source;
    int line;
    bool cached;
    // The member-wise comparison lets the test compare whole lists of rows, order and number
    // included.
    bool operator==(const LogRow&) const = default;
};

// Stands in for the application's window and records the log lines it is given. The other calls do
// nothing, apart from setting the slice bounds to 0.
class LogPage : public qScopeShellServices
{
public:
    void setMainFrameTitle(const std::wstring&) override {}
    void repaintMainFrame() override {}
    void addRecentFile(const std::wstring&) override {}
    void getSelectedSlice(int& start, int& end) override { start = end = 0; }
    void showMessage(const std::wstring&, bool) override {}
    void beginBusy() override {}
    void endBusy() override {}
    void addGameLogLine(int level, const wchar_t* text, const wchar_t* source, int line, bool cached) override
    {
        rows.push_back({level, text, source != nullptr ? source : L"<none>", line, cached});
    }
    std::vector<LogRow> rows;
};

void logLine(WireWriter& w, std::uint8_t level, std::uint8_t hasSource, std::uint16_t line)
{
    w.begin(wire::kLogString).u8(level).u8(hasSource).u16(line).u16(kMessage).u16(kSource).end();
}

} // namespace

TEST(Behaviour, LogLinesGoToTheCachedOrPerFrameListByFrame)
{
    LogPage page;
    // Installed before the session exists, because loading already delivers the zero frame's
    // lines. The page is declared outside the inner block so that it outlives the session.
    qScopeShellServices::install(&page);
    {
        DecodingSession session;
        auto lines = [](WireWriter& w) {
            logLine(w, 0, 1, 33);
            // Without a source the line number is dropped too: 33 is sent and 0 is expected.
            logLine(w, 1, 0, 33);
            logLine(w, 2, 1, 5);
            // Level 7 must come out as level 0, and a source flag of 2 does not count as 1, so
            // neither source nor line is shown.
            logLine(w, 7, 2, 5);
        };
        std::vector<Bytes> frames{zeroFrame({true, lines})};
        // Frames 1 to 6 log nothing, so the rows can come from the zero frame or from frame 7,
        // which carry the same four lines.
        for (int f = 1; f <= 7; ++f)
            frames.push_back(frame(f == 7 ? Packets(lines) : Packets()));
        ASSERT_TRUE(session.load(frames));
        auto expected = [](bool cached) {
            return std::vector<LogRow>{{0, L"Slipped", L"src/a.cpp", 33, cached},
                                       {1, L"Slipped", L"<none>", 0, cached},
                                       {2, L"Slipped", L"src/a.cpp", 5, cached},
                                       {0, L"Slipped", L"<none>", 0, cached}};
        };
        // After loading, the zero frame's lines have arrived as cached ones and frame 7's have not
        // been reported.
        EXPECT_EQ(page.rows, expected(true));
        // Cleared so that the next comparison sees the rows of frame 7 alone.
        page.rows.clear();
        ASSERT_TRUE(session.playback().decodeFrame(7));
        EXPECT_EQ(page.rows, expected(false));
    }
    qScopeShellServices::install(nullptr);
}

TEST(Behaviour, ContactRecordsAndHighlightLines)
{
    DecodingSession session;
    ASSERT_TRUE(session.load({zeroFrame(), frame([](WireWriter& w) {
                                  // Three contacts: agent 0 with agent 1, agent 0 with the
                                  // environment, and agent 1 with nothing, where the second slot
                                  // is -1.
                                  contact(w, 0, 1, 1, 0, false);
                                  contact(w, 0, 3, 0, 2, true);
                                  contact(w, 1, -1, 0, 0, false);
                              })}));
    ASSERT_TRUE(session.playback().decodeFrame(1)) << narrow(session.takeLog());
    AgentRecord* a = session.data->agents[0];
    AgentRecord* b = session.data->agents[1];
    // A contact is stored with the agent in its first slot. Agent 1 is the partner in one of agent
    // 0's contacts but has just its own in the list.
    ASSERT_EQ(a->contacts.size(), 2u);
    ASSERT_EQ(b->contacts.size(), 1u);
    const ContactRecord& withB = *a->contacts[0];
    EXPECT_EQ(withB.agentA, a);
    EXPECT_EQ(withB.agentB, b);
    EXPECT_EQ(withB.partA, a->asset->part(1));
    EXPECT_EQ(withB.partB, b->asset->part(0));
    EXPECT_EQ(withB.isEnvironment, 0);
    EXPECT_EQ(withB.position[0], 1.0f);
    EXPECT_EQ(withB.positionB[0], 2.0f);
    EXPECT_EQ(withB.normal[1], 1.0f);
    EXPECT_EQ(withB.force[1], 5.0f);
    EXPECT_EQ(withB.depth, 0.01f);
    EXPECT_EQ(withB.friction, 0.8f);
    EXPECT_EQ(withB.elasticity, 0.2f);
    EXPECT_EQ(withB.flags[0], 1);
    EXPECT_EQ(withB.flags[1], 0);
    EXPECT_EQ(withB.flags[2], 7);
    const ContactRecord& ground = *a->contacts[1];
    // For an environment contact the 3 and the 2 are a level and a bound index. Slot 3 is empty
    // here, and that must not make the frame fail or set a partner.
    EXPECT_EQ(ground.isEnvironment, 1);
    EXPECT_EQ(ground.levelIndex, 3);
    EXPECT_EQ(ground.boundIndex, 2);
    EXPECT_EQ(ground.agentB, nullptr);
    EXPECT_EQ(ground.partB, nullptr);
    EXPECT_EQ(b->contacts[0]->agentB, nullptr);

    // Each contact is one line; a highlighted one moves to the highlight list.
    EXPECT_EQ(shownVertices(a->contactLines), 4u);
    EXPECT_EQ(shownVertices(a->highlightLines), 0u);
    // Bit 0 of the word at the contact's highlightIndex marks it as highlighted. The line lists
    // are then built again, and the 4 vertices split into 2 and 2.
    a->highlightWords[std::size_t(ground.highlightIndex)] |= 1u;
    a->buildContactLines();
    EXPECT_EQ(shownVertices(a->contactLines), 2u);
    EXPECT_EQ(shownVertices(a->highlightLines), 2u);
    // Built again, the lists show the same lines, not the old ones too; without contacts, none.
    a->buildContactLines();
    EXPECT_EQ(shownVertices(a->contactLines), 2u);
    EXPECT_EQ(shownVertices(a->highlightLines), 2u);
    // The contacts are removed for the empty case and put back afterwards, so the agent ends with
    // the ones it was decoded with.
    const auto kept = a->contacts;
    a->contacts.clear();
    a->buildContactLines();
    EXPECT_EQ(shownVertices(a->contactLines), 0u);
    EXPECT_EQ(shownVertices(a->highlightLines), 0u);
    a->contacts = kept;

    const wchar_t* const kFail = L"Error in qScopeNetPlayback::handleContactPoint";
    // The second slot is checked like the first: 9 is empty and 32 is the first number outside the
    // table. Just above, -1 was accepted as "no partner".
    const Case cases[] = {
        {"empty slot", [](WireWriter& w) { contact(w, 9, -1, 0, 0, false); }, kFail, {}},
        {"slot past the table", [](WireWriter& w) { contact(w, 70, -1, 0, 0, false); }, kFail, {}},
        {"second slot empty", [](WireWriter& w) { contact(w, 0, 9, 0, 0, false); }, kFail, {}},
        {"second slot past the table", [](WireWriter& w) { contact(w, 0, 32, 0, 0, false); }, kFail, {}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(Behaviour, DecodingFlagsLeaveTheirCategoryOutAndBack)
{
    DecodingSession session;
    ASSERT_TRUE(session.load({zeroFrame(), frame([](WireWriter& w) {
                                  beginTask(w, 1);
                                  taskVar(w, kSpeed, 4);
                                  // Sent with task -1 although a task is open, so that it lands in
                                  // the agent's scratchpad and must survive when tasks are
                                  // skipped.
                                  scratch(w, 0, -1);
                                  contact(w, 0, -1, 0, 0, false);
                                  // One line for the agent and one for the world, so the
                                  // debug-draw flag is seen to cover both lists.
                                  debugLine(w, 0);
                                  debugLine(w, -1);
                                  endTask(w);
                              })}));
    qScopeNetPlayback& playback = session.playback();
    ASSERT_TRUE(playback.decodeFrame(1));
    const qScopeData& data = *session.data;
    struct Shown
    {
        bool task, scratch, contact, lines;
    };
    // Looks everything up anew at each call, so no pointer from an earlier decode is used. `lines`
    // is true when the agent's and the global list show one line each.
    auto shown = [&] {
        const AgentRecord* agent = data.agents[0];
        return Shown{agent->root->lookup(L"Tasks/Run/Variables/speed") != nullptr,
                     agent->root->lookup(L"Scratchpad/Tag/(12:03) height") != nullptr, agent->contacts.size() == 1,
                     shownVertices(agent->debugLines) == 2 && shownVertices(data.globalLines) == 2};
    };
    struct FlagCase
    {
        std::uint32_t flag;
        Shown without;
    };
    // Each row turns off one flag's category and expects the other three to stay, so a flag that
    // reaches into a neighbouring category fails as well.
    const FlagCase cases[] = {
        {qScopeNetPlayback::SkipContacts, {true, true, false, true}},
        {qScopeNetPlayback::SkipDebugDraw, {true, true, true, false}},
        {qScopeNetPlayback::SkipScratchpad, {true, false, true, true}},
        {qScopeNetPlayback::SkipTasks, {false, true, true, true}},
    };
    for (const FlagCase& c : cases) {
        // Setting a flag has to decode the current frame again by itself: the loop does not call
        // decodeFrame, and lastDecodedFrame must still be 1.
        playback.setDecodingCategorySkipped(c.flag, true);
        ASSERT_EQ(playback.lastDecodedFrame, 1) << c.flag;
        Shown s = shown();
        EXPECT_EQ(s.task, c.without.task) << c.flag;
        EXPECT_EQ(s.scratch, c.without.scratch) << c.flag;
        EXPECT_EQ(s.contact, c.without.contact) << c.flag;
        EXPECT_EQ(s.lines, c.without.lines) << c.flag;
        // The skipped packets are still in the capture, so clearing the flag must bring the
        // category back.
        playback.setDecodingCategorySkipped(c.flag, false);
        s = shown();
        EXPECT_TRUE(s.task && s.scratch && s.contact && s.lines) << c.flag;
    }
}

TEST(Behaviour, SimulatorCaptureDecodesEveryFrameAndKeepsOneMemoryTree)
{
    DecodingSession session;
    runtimesim::SceneOptions options;
    options.agents = 6;
    options.seed = 11;
    ASSERT_TRUE(session.load(simulatorFrames(options, 130)));
    qScopeNetPlayback& playback = session.playback();
    ASSERT_TRUE(session.data->hierarchiesBuilt()) << narrow(session.takeLog());
    session.takeLog();
    ASSERT_TRUE(playback.decodeAllFrames({})) << narrow(session.takeLog());
    EXPECT_FALSE(contains(session.takeLog(), L"Error"));

    ASSERT_TRUE(playback.decodeFrame(60));
    const qStore::Value* memory = session.data->sessionRoot->lookup(L"MemoryUsage");
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->getImageIndex(), 34);
    // Both counts are taken at frame 60 and compared after moving away and back, which reveals
    // nodes added by a repeated decode.
    const std::size_t pools = memory->children.size();
    const std::size_t values = session.data->sessionRoot->valueCount();
    EXPECT_EQ(pools, 3u);
    // The Physics pool grows by 64 a frame from 1048576: frame 60 gives 1052416 and frame 120
    // gives 1056256.
    EXPECT_EQ(text(memory->findChild(L"Physics")), std::to_wstring(1048576u + 60 * 64));
    ASSERT_TRUE(playback.decodeFrame(120));
    ASSERT_TRUE(playback.decodeFrame(60));
    // `memory` was looked up before these decodes and is still used, so the test relies on the
    // branch being updated in place and not replaced.
    EXPECT_EQ(memory->children.size(), pools);
    EXPECT_EQ(session.data->sessionRoot->valueCount(), values);
    ASSERT_TRUE(playback.decodeFrame(120));
    EXPECT_EQ(text(memory->findChild(L"Physics")), std::to_wstring(1048576u + 120 * 64));

    // Every behaviour category of some agent shows in the frame.
    bool invoke = false, feedback = false, task = false, profile = false;
    // The flags gather over the agents, since no single one has to show all four categories. Empty
    // slots hold null and are skipped.
    for (const AgentRecord* agent : session.data->agents) {
        if (agent == nullptr)
            continue;
        invoke |= !agent->directInvokeNode->children.empty();
        feedback |= !agent->feedbackNode->children.empty();
        task |= !agent->tasksNode->children.empty();
        profile |= !agent->profilingNode->children.empty();
    }
    EXPECT_TRUE(invoke && feedback && task && profile);
    EXPECT_NE(session.data->frameRoot->lookup(L"Profiling/World::step"), nullptr);
}

TEST(Behaviour, ScanBuildsStaticMeshAndShapesAndFramesActivateObjects)
{
    DecodingSession session;
    runtimesim::SceneOptions options;
    options.agents = 3;
    options.seed = 5;
    ASSERT_TRUE(session.load(simulatorFrames(options, 20)));
    qScopeData& data = *session.data;
    ASSERT_TRUE(data.hierarchiesBuilt()) << narrow(session.takeLog());
    ASSERT_NE(data.dynamicObjects, nullptr);
    DynamicObjectManager& objects = *data.dynamicObjects;
    // Shapes exist before any frame is decoded here; the objects that use them are counted after
    // frame 5.
    EXPECT_GT(objects.shapeCount(), 0u);
    // The fixed switches and line lists, then the static environment mesh.
    {
        nvutil::ReadLock<nvsg::Transform> lock(*data.worldTransform);
        EXPECT_EQ(data.worldTransform->getNumberOfChildren(), 6u);
    }

    ASSERT_TRUE(session.playback().decodeFrame(5)) << narrow(session.takeLog());
    const std::uint32_t created = objects.objectCount();
    ASSERT_GT(created, 0u);
    ASSERT_FALSE(objects.active.empty());
    unsigned shown = 0;
    {
        nvutil::ReadLock<nvsg::Switch> lock(*data.dynamicObjectSwitch);
        // Counts the children that are switched on. Their number has to equal the manager's active
        // list, so the scene and the bookkeeping agree.
        for (unsigned i = 0; i < data.dynamicObjectSwitch->getNumberOfChildren(); ++i)
            shown += data.dynamicObjectSwitch->isActive(i) ? 1u : 0u;
    }
    EXPECT_EQ(shown, objects.active.size());
    EXPECT_NE(data.frameRoot->lookup(L"DynamicObjects"), nullptr);
    // Objects are made once: decoding the frame again reuses them.
    ASSERT_TRUE(session.playback().decodeFrame(5));
    EXPECT_EQ(objects.objectCount(), created);

    // A detached store (a merge's) resets and loads without touching the live objects.
    {
        qScopeNetBuffer detached(true);
        detached.reset();
        // The hub passes on the notifications of the detached store too, so the manager has to
        // tell from the pointer that they are not about the live one.
        session.hub->notifyNetBufferReset(&detached);
        session.hub->notifyNetBufferLoaded(&detached);
    }
    EXPECT_EQ(objects.objectCount(), created);
    EXPECT_EQ(objects.active.size(), std::size_t(shown));

    // The live store's reset empties the manager.
    session.store().reset();
    // Unlike the detached store's reset, this one has to drop the objects, the shapes and the
    // active list together.
    EXPECT_EQ(objects.objectCount(), 0u);
    EXPECT_EQ(objects.shapeCount(), 0u);
    EXPECT_TRUE(objects.active.empty());
}
