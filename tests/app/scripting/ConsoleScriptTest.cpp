// Console scripts over a small value tree and a real line list: the classes, the qStore
// functions, every Draw function, the camera and overlay calls, the runner's error lines,
// agent iteration and the execution budget.

#include "app/capture/DebugLineList.h"
#include "app/capture/qStore.h"
#include "app/scripting/qScopeConsoleRunner.h"
#include "app/scripting/qScopeSCUDVMData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Stands in for the host's view. Camera positions and overlay texts are recorded in call order,
// repaint requests are dropped, and a test switches `present` off to see how the script functions
// behave without a viewport.
struct RecordingViewport : qScopeConsoleViewport
{
    bool hasViewport() const override { return present; }
    void moveScriptableCamera(const nvmath::Vec3f& position) override { cameras.push_back(position); }
    void setOnScreenText(const std::string& text) override { texts.push_back(text); }
    void requestRepaint() override {}

    bool present = true;
    std::vector<nvmath::Vec3f> cameras;
    std::vector<std::string> texts;
};

// One line the runner reported. Ordinary prints, agent headings and errors all arrive in the same
// list, told apart by `error`.
struct Line
{
    std::wstring text;
    bool error;
};

// The fixture is also the runner's output sink: it hands itself to the runner, which calls back
// into `addOutputLine`, and the tests compare what has gathered in `output`. Scripts reach the two
// value trees by root name, while drawing and viewport calls go through the host into `lines` and
// `viewport`. One runner serves all the runs of a test, so script globals carry over from one run
// to the next.
class ConsoleTest : public testing::Test, public qScopeConsoleRunner::Output
{
protected:
    void SetUp() override
    {
        // The registry comes first because scripts find roots by name alone: nothing below passes
        // `agent` or `other` to the host or the runner.
        qStore::createRegistry();
        agent = std::make_unique<qStore::Root>(L"Agent-00");
        fillAgent(*agent);
        other = std::make_unique<qStore::Root>(L"Agent-03");
        fillAgent(*other);
        host = std::make_unique<qScopeSCUDVMData>(&lines, &viewport);
        runner = std::make_unique<qScopeConsoleRunner>(host.get(), this);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse of the set-up order. The runner holds a raw pointer to the
        // host, so it goes first, and both roots are gone before the registry is destroyed.
        // Leaving this to the member destructors would destroy the roots after the registry.
        runner.reset();
        host.reset();
        other.reset();
        agent.reset();
        qStore::destroyRegistry();
    }

    // Builds the tree the expected texts depend on. Pelvis gets six children, and their order
    // matters: `getChildAt(1.7)` must give Position, the second child, and `getChildAt(6)` must be
    // one past the end. Adding, renaming or reordering a child changes the results of the lookup
    // and query cases.
    static void fillAgent(qStore::Root& root)
    {
        qStore::Value* parts = qStore::createBranch(&root, nullptr, L"Parts");
        qStore::Value* pelvis = qStore::createBranch(&root, parts, L"Pelvis");
        // Identity axes with the translation in elements 12 to 14, so a script reads
        // `translation()` as [2, 3, 4]. The drawing test builds the same matrix by hand and has to
        // be kept equal to this one.
        const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
        qStore::createMatrix(&root, pelvis, transform, L"Transform");
        // The fourth component is 0 here, yet a position used as a transform must act as a point:
        // the circle case in the drawing test expects a last row of {5, 6, 7, 1}.
        const float position[4] = {5, 6, 7, 0};
        qStore::createVector(&root, pelvis, position, L"Position");
        qStore::createFloat(&root, pelvis, 0.25f, L"Mass");
        qStore::createInt(&root, pelvis, -3, L"Index");
        qStore::createBool(&root, pelvis, 1, L"Active");
        qStore::createString(&root, pelvis, L"hips", L"Label");
        qStore::Value* head = qStore::createBranch(&root, parts, L"Head");
        qStore::createMatrix(&root, head, transform, L"Transform");
    }

    void addOutputLine(const std::wstring& text, bool error) override { output.push_back({text, error}); }

    /// Compiles and runs once; the output lines' texts.
    std::vector<std::wstring> run(const std::wstring& script, bool agentMode = false,
                                  const std::vector<std::wstring>& agents = {})
    {
        // Cleared before compiling, not between the two calls, so that a compile error's line is
        // still part of the result.
        output.clear();
        runner->compile(script);
        // Called even when compilation failed; the error-line test relies on that adding no second
        // line. The script's length is passed along as well, and a script of one character is not
        // executed.
        runner->run(script.size(), agentMode, agents);
        return texts();
    }
    // Drops the error flag, so a test that cares whether a line was an error reads `output`
    // directly.
    std::vector<std::wstring> texts() const
    {
        std::vector<std::wstring> result;
        for (const Line& line : output)
            result.push_back(line.text);
        return result;
    }

    // The host keeps the addresses of these two, so they are declared before it and outlive it
    // even if teardown is cut short.
    DebugLineList lines;
    RecordingViewport viewport;
    // Owned separately so that a test can clear, free or replace one root while the host and the
    // runner live on.
    std::unique_ptr<qStore::Root> agent, other;
    std::unique_ptr<qScopeSCUDVMData> host;
    std::unique_ptr<qScopeConsoleRunner> runner;
    std::vector<Line> output;
};

// A script and its expected text. The first table treats `line` as the complete output, while the
// error tables look for it after the " - error: " mark.
struct ScriptCase
{
    std::wstring script;
    const wchar_t* line;
};

TEST_F(ConsoleTest, ClassesAndStoreFunctionsAnswerAsScriptsExpect)
{
    // All cases share one runner, which is why `Lifted` can simply be declared again. The sums can
    // be checked by hand: (4, 5, 6) - (1, 1, 1) + (2, 2.5, 3) gives [5, 6.5, 8]. Edge cases fixed
    // here: normalizing a zero vector gives the x axis, negating 0 prints as -0, and `isValid`
    // called on a foreign receiver answers false instead of raising. A query returns null for no
    // match, a plain Value for one, and an array for more.
    const ScriptCase cases[] = {
        {L"print(Vector3(1, 2, 3))", L"[1, 2, 3]"},
        {L"print(Vector3([1, 2.5, 3]) + Vector3(1, 1, 1))", L"[2, 3.5, 4]"},
        {L"print(Vector3(1, 2, 3) - Vector3(1, 1, 1))", L"[0, 1, 2]"},
        {L"print(-Vector3(1, -2, 0) * 2)", L"[-2, 4, -0]"},
        {L"print(Vector3(3, 4, 0).mag())", L"5"},
        {L"local v = Vector3(); v.normalize(); print(v)", L"[1, 0, 0]"},
        {L"local v = Vector3(0, 0, 2); v.normalize(); print(v.z)", L"1"},
        {L"local v = Vector3(); v.y = 2.5; print(v.y)", L"2.5"},
        {L"local v = Vector3(1, 2, 3); print(v.x + v.y * v.z)", L"7"},
        {L"local v = Vector3(1, 2, 3); print(v.x + \",\" + v.y + \",\" + v.z)", L"1,2,3"},
        {L"class Lifted extends Vector3 { constructor() { base.constructor(4, 5, 6) } } print(Lifted().z)", L"6"},
        {L"class Lifted extends Vector3 { constructor() { base.constructor(4, 5, 6) } } print(Lifted() - Vector3(1, 1, 1) + "
         L"Lifted() * 0.5)",
         L"[5, 6.5, 8]"},
        {L"local p = qStore.Lookup(\"Agent-00\", \"Parts/Pelvis\"); print(\"\" + p.isValid.call(Vector3()) + \" \" + "
         L"p.isValid() + \" \" + Matrix34(1, 2, 3).yAxis().y)",
         L"false true 1"},
        {L"print(\"w\" in Vector3())", L"false"},
        {L"print((typeof Vector3()) + (typeof Matrix34()) + (typeof Colours.Red))", L"Vector3Matrix34Vector3"},
        {L"print(\"\" + Colours.Orange + \" \" + Colours.Purple)", L"[1, 0.3, 0.1] [0.6, 0.1, 1]"},
        {L"print(Matrix34(1, 2, 3))", L"x:[1, 0, 0]  y:[0, 1, 0]  z:[0, 0, 1]  t:[1, 2, 3]"},
        {L"local v = Vector3(1, 1, 1); Matrix34(1, 2, 3).transformVector(v); print(v)", L"[2, 3, 4]"},
        {L"print(Matrix34(1, 2, 3).translation())", L"[1, 2, 3]"},
        {L"local v = qStore.Lookup(\"Agent-00\", \"Parts/Pelvis\"); print(v.getName() + \" \" + v.getPath() + \" \" "
         L"+ v.getNumChildren() + \" \" + typeof v)",
         L"Pelvis Parts/Pelvis 6 Value"},
        {L"print(qStore.Lookup(\"Agent-00\", \"Parts/Pelvis/Transform\").getValue().translation())", L"[2, 3, 4]"},
        {L"print(qStore.Lookup(\"Agent-00\", \"Parts/Pelvis/Position\").getValue())", L"[5, 6, 7]"},
        {L"local p = qStore.Lookup(\"Agent-00\", \"Parts/Pelvis\"); print(\"\" + p.lookupSub(\"Mass\").getValue() + \" \" + "
         L"p.lookupSub(\"Index\").getValue() + \" \" + p.lookupSub(\"Active\").getValue() + \" \" + "
         L"p.lookupSub(\"Label\").getValue())",
         L"0.25 -3 true hips"},
        {L"local p = qStore.Lookup(\"Agent-00\", \"Parts/Pelvis\"); print(p.getChildAt(1.7).getName() + \" \" + "
         L"p.getChildAt(6).isValid() + \" \" + p.getParent().getName() + \" \" + p.getParent().getParent().isValid())",
         L"Position false Parts false"},
        {L"print(\"\" + qStore.Lookup(\"Agent-00\", \"Parts/Nothing\") + \" \" + qStore.Lookup(\"Nobody\", \"Parts\"))",
         L"null null"},
        {L"print(typeof qStore.Query(\"Agent-00\", \"Parts/Pelvis/*s\"))", L"Value"},
        {L"local all = qStore.Query(\"Agent-00\", \"Parts/*/Transform\"); print((typeof all) + all.len() + all[1].getPath())",
         L"array2Parts/Head/Transform"},
        {L"print(qStore.Query(\"Agent-00\", \"Parts/*/Nothing\"))", L"null"},
        {L"print(qStore.Lookup(\"Agent-00\", \"Parts/Pelvis/Mass\"))", L"0.25"},
        {L"print(activeAgent.len())", L"0"},
    };
    // `ElementsAre` with a single text also proves that nothing else was printed, so a stray error
    // line fails the case.
    for (const ScriptCase& c : cases)
        EXPECT_THAT(run(c.script), ElementsAre(c.line)) << testing::PrintToString(c.script);
}

TEST_F(ConsoleTest, MisusedFunctionsRaiseTheirFixedTexts)
{
    // Mass is a float, so passing this `v` where a vector or transform is needed gives a Value
    // that is valid but of the wrong kind. That takes a different error path from an argument that
    // is no Value at all.
    const wchar_t* const value = L"local v = qStore.Lookup(\"Agent-00\", \"Parts/Pelvis/Mass\"); ";
    // Argument counts in these texts include the receiver: `Draw.Line` with two vectors reports
    // '3' against an expected '4'. `Vector3.instance()` makes an instance without running its
    // constructor, so it has the right class but no native value behind it; that is why some
    // messages name the same class as both found and expected. `Bare` gets into the same state
    // through a constructor that does not call its base.
    const ScriptCase cases[] = {
        {L"Vector3(1, 2)", L"too many parameters '3' ; expected at most '4'"},
        {L"Vector3(1)", L"parameter 2 has an invalid type 'null' ; expected: 'number'"},
        {L"Vector3([1, 2])", L"parameter 1 has an invalid type 'array' ; expected: '3-part array'"},
        {L"Vector3([1, \"2\", 3])", L"Vector3 requires 3-part array of floats"},
        {L"Vector3(\"x\")", L"parameter 1 has an invalid type 'string' ; expected: 'number'"},
        {L"Matrix34(1, 2)", L"too many parameters '3' ; expected at most '4'"},
        {L"Matrix34(1, null, 2)", L"parameter 2 has an invalid type 'null' ; expected: 'number'"},
        {L"Value()", L"Cannot create empty Value - use qStore.Lookup or Query"},
        {L"Vector3() + Matrix34()", L"parameter 1 has an invalid type 'Matrix34' ; expected: ''"},
        {L"qStore.Lookup(1, \"x\")", L"parameter 1 has an invalid type 'integer' ; expected: 'string'"},
        {L"qStore.Lookup(\"Agent-00\")", L"wrong number of parameters '2' ; expected '3'"},
        {L"Draw.Line(Vector3(), Vector3())", L"wrong number of parameters '3' ; expected '4'"},
        {L"Draw.Line(1, Vector3(), Colours.Red)", L"Invalid qStore Value (argument 1)"},
        {L"Draw.Line(Matrix34(), Vector3(), Colours.Red)",
         L"parameter 1 has an invalid type 'Matrix34' ; expected: 'Value'"},
        {L"Draw.Line(Vector3, Vector3(), Colours.Red)", L"Invalid qStore Value (argument 1)"},
        {L"Draw.Line(Vector3(), Vector3.instance(), Colours.Red)",
         L"parameter 2 has an invalid type 'Vector3' ; expected: 'Value'"},
        {std::wstring(value) + L"Draw.Line(v, Vector3(), Colours.Red)",
         L"Required KVP-compatible Value (argument 1)"},
        {L"Draw.Point(Vector3(), \"big\", Colours.Red)", L"Invalid qStore Value (argument 2)"},
        {L"local v = qStore.Lookup(\"Agent-00\", \"Parts/Pelvis/Label\"); Draw.Point(Vector3(), v, Colours.Red)",
         L"qStore Value (argument 2) is not a number"},
        {L"Draw.CoordinateFrame(Matrix34, 1)", L"Invalid qStore Value (argument 1)"},
        {L"Draw.CoordinateFrame(null, 1)", L"Invalid qStore Value (argument 1)"},
        {L"Draw.CoordinateFrame(Matrix34.instance(), 1)",
         L"parameter 1 has an invalid type 'Matrix34' ; expected: 'Value'"},
        {L"Draw.Circle(Vector3(), 1, Colours.Red)", L"parameter 1 has an invalid type 'Vector3' ; expected: 'Value'"},
        {L"Draw.Circle(Matrix34(), Vector3(), Colours.Red)",
         L"parameter 2 has an invalid type 'Vector3' ; expected: 'Value'"},
        {L"Draw.Circle(Matrix34(), null, Colours.Red)", L"Invalid qStore Value (argument 2)"},
        {std::wstring(value) + L"Draw.Box(v, Vector3(), Colours.Red)", L"Required KVP-compatible Value (argument 1)"},
        {L"Draw.Bone(Vector3(), Vector3(), Vector3(), Colours.Red, 1.0)",
         L"parameter 4 has an invalid type 'Vector3' ; expected: 'Value'"},
        {L"moveScriptableCamera(Vector3(), Vector3(), Vector3())", L"wrong number of parameters '4' ; expected '2'"},
        {L"setOnScreenText(5)", L"parameter 1 has an invalid type 'integer' ; expected: 'string'"},
        {L"qStore.Lookup(\"Agent-00\", \"Parts\").getValue()",
         L"parameter 0 has an invalid type 'Value' ; expected: 'unknown qStore Value type'"},
        {std::wstring(value) + L"v.getValue(1)", L"wrong number of parameters '3' ; expected '2'"},
        {L"Vector3().mag.call(Matrix34())", L"parameter 0 has an invalid type 'Matrix34' ; expected: 'Vector3'"},
        {L"Vector3.instance().mag()", L"parameter 0 has an invalid type 'Vector3' ; expected: 'Vector3'"},
        {L"Vector3() + Vector3.instance()", L"parameter 1 has an invalid type 'Vector3' ; expected: ''"},
        {L"Matrix34().translation.call(Vector3())", L"parameter 0 has an invalid type 'Vector3' ; expected: 'Matrix34'"},
        {L"Matrix34.instance().xAxis()", L"parameter 0 has an invalid type 'Matrix34' ; expected: 'Matrix34'"},
        {L"print(Vector3().w)", L"the index 'w' does not exist"},
        {L"print(Vector3().xy)", L"the index 'xy' does not exist"},
        {L"print(Vector3()[0])", L"parameter 1 has an invalid type 'integer' ; expected: 'string'"},
        {L"print(Vector3.instance().x)",
         L"error getting variable 'x' ; check variable class type '' has been bound correctly"},
        {L"Vector3().x = 1", L"error setting variable 'x' ; expected 'float' got 'integer'"},
        {L"class Bare extends Vector3 { constructor() {} } print(Bare().x)",
         L"error getting variable 'x' ; check variable class type '' has been bound correctly"},
    };
    for (const ScriptCase& c : cases) {
        const std::vector<std::wstring> printed = run(c.script);
        // Has to stop the test on failure, because both the text and the flag of the first line
        // are read next.
        ASSERT_EQ(printed.size(), 1u) << testing::PrintToString(c.script);
        // Matches a substring because the line starts with the source name and line number, which
        // are checked in a test of their own.
        EXPECT_THAT(printed[0], HasSubstr(std::wstring(L" - error: ") + c.line))
            << testing::PrintToString(c.script);
        EXPECT_TRUE(output[0].error);
    }
}

TEST_F(ConsoleTest, ConstructorsCalledAgainKeepOneNativeValueOfTheirOwnClass)
{
    // Called again on a made instance, a constructor sets it in place (under the leak checker
    // an old value dropped instead would show); a receiver of another class is refused, where
    // it used to get a native of the wrong size.
    EXPECT_THAT(run(L"local v = Vector3(1, 2, 3); v.constructor(4, 5, 6); local m = Matrix34(); m.constructor(7, 8, 9); "
                    L"print(\"\" + v + m.translation())"),
                ElementsAre(L"[4, 5, 6][7, 8, 9]"));
    // Each script borrows a constructor through `call` and gives it a receiver of another class.
    // The receiver counts as parameter 0 in the message, and a plain table, which has no native
    // value at all, is refused in the same way.
    const ScriptCase refused[] = {
        {L"local m = Matrix34(1, 2, 3); Vector3.constructor.call(m, 4, 5, 6)",
         L"parameter 0 has an invalid type 'Matrix34' ; expected: 'Vector3'"},
        {L"Matrix34.constructor.call(Vector3(), 1, 2, 3)",
         L"parameter 0 has an invalid type 'Vector3' ; expected: 'Matrix34'"},
        {L"Vector3.constructor.call({}, 1, 2, 3)", L"parameter 0 has an invalid type 'table' ; expected: 'Vector3'"},
    };
    for (const ScriptCase& c : refused)
        EXPECT_THAT(run(c.script), ElementsAre(HasSubstr(std::wstring(L" - error: ") + c.line)))
            << testing::PrintToString(c.script);
}

TEST_F(ConsoleTest, ErrorLinesNameTheSourceAndLine)
{
    // A compile error: the compiler's line, and no script runs afterwards.
    EXPECT_THAT(run(L"local a = 1;\nlocal = ;"), ElementsAre(testing::StartsWith(L"CompiledBuffer(2) - error: ")));
    // A failed compile must leave no script behind; otherwise the `run` call that follows it in
    // the helper would have something to execute.
    EXPECT_FALSE(runner->hasScript());
    // A runtime error in script code: where it was raised.
    EXPECT_THAT(run(L"local a = 1;\n\nlocal b = a.nothing;"),
                ElementsAre(L"CompiledBuffer(3) - error: the index 'nothing' does not exist"));
    // Raised inside a native function: what the VM's stack says one level up, the call.
    EXPECT_THAT(run(L"local a = 1;\nDraw.Line(Vector3(), Vector3())"),
                ElementsAre(L"CompiledBuffer(2) - error: wrong number of parameters '3' ; expected '4'"));
}

// Each script's result is compared with the same shape added straight to a second line list, point
// by point and colour by colour. The expectations therefore follow the line list's own geometry
// and need no change when that geometry does.
TEST_F(ConsoleTest, EveryDrawFunctionAddsWhatTheLineListWouldAdd)
{
    // Must equal both the Transform stored by `fillAgent` and the script's `Matrix34(2, 3, 4)`,
    // since cases built from either one are compared against it.
    const KVP::Matrix34 transform = [] {
        KVP::Matrix34 m;
        m.rows[3] = {2, 3, 4, 1};
        return m;
    }();
    // `reference` is a plain function pointer, so the lambdas in the table cannot capture
    // anything. That is why the list and the transform are passed in as parameters.
    struct DrawCase
    {
        const wchar_t* script;
        void (*reference)(DebugLineList&, const KVP::Matrix34&);
    };
    // The declaration that replaces the "tm; " marker at the start of a script. It passes the
    // transform as a stored Value, whereas other cases pass a Matrix34 made in the script.
    const wchar_t* const tm = L"local tm = qStore.Lookup(\"Agent-00\", \"Parts/Pelvis/Transform\"); ";
    // Argument order is not the same on both sides: the script's `Draw.Bone` takes the size before
    // the colour, while `addBone` takes the colour before the size. Sizes are given as integers,
    // floats and Values, so that each way of reading a number is used.
    const DrawCase cases[] = {
        {L"Draw.Line(Vector3(1, 2, 3), Vector3(4, 5, 6), Colours.Red)",
         [](DebugLineList& l, const KVP::Matrix34&) { l.addLine({1, 2, 3}, {4, 5, 6}, {1, 0, 0}); }},
        {L"Draw.Point(qStore.Lookup(\"Agent-00\", \"Parts/Pelvis/Position\"), 0.5, Colours.Green)",
         [](DebugLineList& l, const KVP::Matrix34&) { l.addPoint({5, 6, 7}, 0.5f, {0, 1, 0}); }},
        {L"tm; Draw.CoordinateFrame(tm, qStore.Lookup(\"Agent-00\", \"Parts/Pelvis/Mass\"))",
         [](DebugLineList& l, const KVP::Matrix34& m) { l.addCoordinateFrame(m, 0.25f); }},
        {L"tm; Draw.Circle(tm, 2, Colours.Blue)",
         [](DebugLineList& l, const KVP::Matrix34& m) { l.addCircle(m, 2, {0, 0, 1}, 0, 1, 2); }},
        {L"tm; Draw.Sphere(tm, 1, Colours.Cyan)",
         [](DebugLineList& l, const KVP::Matrix34& m) {
             // A sphere is three circles of one radius, one for each pair of axes. Their order is
             // part of the expectation, because points are compared by index.
             l.addCircle(m, 1, {0, 1, 1}, 0, 1, 2);
             l.addCircle(m, 1, {0, 1, 1}, 1, 2, 0);
             l.addCircle(m, 1, {0, 1, 1}, 2, 0, 1);
         }},
        {L"tm; Draw.Box(tm, Vector3(1, 2, 3), Colours.Yellow)",
         [](DebugLineList& l, const KVP::Matrix34& m) { l.addBox(m, {1, 2, 3}, {1, 1, 0}); }},
        {L"Draw.Box(Matrix34(2, 3, 4), Vector3(1, 2, 3), Colours.Yellow)",
         [](DebugLineList& l, const KVP::Matrix34& m) { l.addBox(m, {1, 2, 3}, {1, 1, 0}); }},
        {L"Draw.Circle(qStore.Lookup(\"Agent-00\", \"Parts/Pelvis/Position\"), 1, Colours.Red)",
         [](DebugLineList& l, const KVP::Matrix34&) {
             // A Value holding only a position is accepted as a transform: unrotated axes, with
             // the position as translation and 1 as the fourth component.
             KVP::Matrix34 at;
             at.rows[3] = {5, 6, 7, 1};
             l.addCircle(at, 1, {1, 0, 0}, 0, 1, 2);
         }},
        // Script classes derived from the value classes, and a transform or size held by a
        // Value, take the longer ways through the argument readers.
        {L"class M extends Matrix34 {} class V extends Vector3 {} "
         L"Draw.Box(M(2, 3, 4), V(1, 2, 3), Colours.Yellow)",
         [](DebugLineList& l, const KVP::Matrix34& m) { l.addBox(m, {1, 2, 3}, {1, 1, 0}); }},
        {L"tm; Draw.Sphere(tm, qStore.Lookup(\"Agent-00\", \"Parts/Pelvis/Mass\"), Colours.Cyan)",
         [](DebugLineList& l, const KVP::Matrix34& m) {
             // The radius comes from the Mass value, 0.25, read through the Value instead of a
             // script number.
             l.addCircle(m, 0.25f, {0, 1, 1}, 0, 1, 2);
             l.addCircle(m, 0.25f, {0, 1, 1}, 1, 2, 0);
             l.addCircle(m, 0.25f, {0, 1, 1}, 2, 0, 1);
         }},
        {L"Draw.Bone(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(0, 1, 0), 0.5, Colours.Purple)",
         [](DebugLineList& l, const KVP::Matrix34&) { l.addBone({1, 2, 3}, {4, 5, 6}, {0, 1, 0}, {0.6f, 0.1f, 1}, 0.5f); }},
    };
    for (const DrawCase& c : cases) {
        std::wstring script = c.script;
        // Starting the reverse search at position 0 makes this a test for a prefix. The marker is
        // four characters long, so `substr(4)` leaves just the drawing call.
        if (script.rfind(L"tm; ", 0) == 0)
            script = tm + script.substr(4);
        // Drawing prints nothing, so any output here is an error line, and the matcher shows its
        // text on failure.
        EXPECT_THAT(run(script), testing::IsEmpty()) << testing::PrintToString(script);
        // The reference list is new for each case, while `lines` needs no clearing here because
        // each run empties it first.
        DebugLineList reference;
        c.reference(reference, transform);
        // Guards against an empty comparison: if both lists had no points, the loop below would
        // check nothing and the case would pass.
        ASSERT_GT(reference.getPoints().size(), 0u);
        // The sizes must agree before the loop, which indexes both lists by the reference's
        // length.
        ASSERT_EQ(lines.getPoints().size(), reference.getPoints().size()) << testing::PrintToString(script);
        for (std::size_t i = 0; i < reference.getPoints().size(); ++i) {
            EXPECT_EQ(lines.getPoints()[i], reference.getPoints()[i]) << i;
            EXPECT_EQ(lines.getColours()[i], reference.getColours()[i]) << i;
        }
    }
}

TEST_F(ConsoleTest, DrawingBeforeAnErrorStaysAndEachRunStartsEmpty)
{
    // The first call is valid and adds its line; the second has too few arguments and ends the
    // script. What was drawn before the error must remain.
    run(L"Draw.Line(Vector3(), Vector3(1, 0, 0), Colours.Red)\nDraw.Line(Vector3())");
    // One line is stored as two points, so 2 means that just the first call drew.
    EXPECT_EQ(lines.getPoints().size(), 2u);
    // A one-character script never runs, yet the list is emptied.
    run(L"x");
    EXPECT_EQ(lines.getPoints().size(), 0u);
}

TEST_F(ConsoleTest, DrawAndViewportCallsFromAThreadReachTheHost)
{
    // A Squirrel thread runs on a VM handle of its own, so the native functions must find the host
    // from that handle too. The camera call sits between two drawing calls to show that drawing
    // still works after it.
    EXPECT_THAT(run(L"local t = newthread(function() {\n"
                    L"  Draw.Line(Vector3(), Vector3(1, 0, 0), Colours.Red)\n"
                    L"  moveScriptableCamera(Vector3(4, 5, 6))\n"
                    L"  Draw.Point(Vector3(), 0.5, Colours.Green)\n"
                    L"})\n"
                    L"t.call()"),
                testing::IsEmpty());
    // The line accounts for 2 points, which leaves 6 for the point marker. A total of 2 would mean
    // that the second drawing call was lost.
    EXPECT_EQ(lines.getPoints().size(), 8u);
    ASSERT_EQ(viewport.cameras.size(), 1u);
    EXPECT_EQ(viewport.cameras[0], nvmath::Vec3f(4, 5, 6));
}

TEST_F(ConsoleTest, CameraAndOverlayReachTheViewportOnlyWhenOneExists)
{
    // The text mixes plain letters, a character that fits in one byte and one that does not, to
    // pin down how wide script text becomes the viewport's narrow string.
    run(L"moveScriptableCamera(Vector3(1, 2, 3)); setOnScreenText(\"speed 5\u00e9\u4e2d\")");
    ASSERT_EQ(viewport.cameras.size(), 1u);
    EXPECT_EQ(viewport.cameras[0], nvmath::Vec3f(1, 2, 3));
    // U+00E9 becomes the single byte E9, not a UTF-8 pair, and U+4E2D, which has no one-byte form,
    // becomes a question mark.
    EXPECT_THAT(viewport.texts, ElementsAre(std::string("speed 5\xe9?")));
    viewport.present = false;
    // Without a viewport both calls are ignored and not reported, so a script that moves the
    // camera still runs. `Colours.Red` serves as a position because colours are ordinary Vector3
    // values.
    EXPECT_THAT(run(L"moveScriptableCamera(Colours.Red); setOnScreenText(\"x\")"), testing::IsEmpty());
    EXPECT_EQ(viewport.cameras.size(), 1u);
}

TEST_F(ConsoleTest, AValueKeptAcrossFramesTurnsInvalidOnceItsRootIsClearedOrGone)
{
    // The `::name <-` form creates slots in the root table, which outlives the run. A local
    // variable would be gone before the next script could test it.
    run(L"::kept <- qStore.Lookup(\"Agent-00\", \"Parts/Pelvis/Mass\"); ::gone <- qStore.Lookup(\"Agent-03\", "
        L"\"Parts/Pelvis/Mass\"); print(\"\" + kept.isValid() + \" \" + kept.getValue())");
    EXPECT_THAT(texts(), ElementsAre(L"true 0.25"));
    agent->clear();
    fillAgent(*agent); // the same paths again, in a new generation
    // The old root is freed before the new one is made under the same name. The new one stays
    // empty, and `gone` must not come alive again through either the name or a reused address.
    other.reset();
    other = std::make_unique<qStore::Root>(L"Agent-03"); // may take the freed address
    // These calls must answer on a dead Value without raising: false, 0 or null, and for the
    // parent and the sub-lookup another Value that is invalid itself.
    const wchar_t* const reads =
        L"print(\"\" + kept.isValid() + \" \" + gone.isValid() + \" \" + kept.getNumChildren() + \" \" + kept.getName() + "
        L"\" \" + kept.getParent().isValid() + \" \" + gone.lookupSub(\"x\").isValid())";
    EXPECT_THAT(run(reads), ElementsAre(L"false false 0 null false false"));
    EXPECT_THAT(run(L"kept.getValue()"),
                ElementsAre(HasSubstr(L"parameter 0 has an invalid type 'Value' ; expected: 'invalid qStore Value'")));
    // Printing a Value prints what it holds, so on a dead one it fails in the same way as
    // `getValue`, unlike the quiet calls above.
    EXPECT_THAT(run(L"print(kept)"),
                ElementsAre(HasSubstr(L"parameter 0 has an invalid type 'Value' ; expected: 'invalid qStore Value'")));
}

TEST_F(ConsoleTest, AValueWhoseRootWentBetweenRunsIsNotReadThroughTheLastRunsRoot)
{
    // The last root a run read values through is freed before the next run; under the address
    // checker a read through it would show.
    EXPECT_THAT(run(L"::gone <- qStore.Lookup(\"Agent-03\", \"Parts/Pelvis/Mass\"); print(\"\" + gone.isValid())"),
                ElementsAre(L"true"));
    // Unlike the previous test, no root takes over the name afterwards, so the next run starts
    // with the freed root as the last one used.
    other.reset();
    EXPECT_THAT(run(L"print(\"\" + gone.isValid())"), ElementsAre(L"false"));
}

TEST_F(ConsoleTest, LookupsFindTheRootsOfTheirRunByName)
{
    // Puts Mass directly under the root, so the path is just "Mass". Agent-00 has Mass only under
    // Pelvis, which makes the same path miss there.
    auto rootWithMass = [](const wchar_t* name, float mass) {
        auto root = std::make_unique<qStore::Root>(name);
        qStore::createFloat(root.get(), nullptr, mass, L"Mass");
        return root;
    };
    std::unique_ptr<qStore::Root> seventh = rootWithMass(L"Agent-07", 7);
    // The names alternate between a root that has the value, a root that lacks it and no root at
    // all. A lookup that reused the previous root without comparing names would print a 7 in place
    // of a dash.
    const std::wstring script = L"local line = \"\"; foreach (name in [\"Agent-07\", \"Agent-00\", \"Agent-07\", "
                                L"\"Nobody\", \"Agent-07\"]) { local v = qStore.Lookup(name, \"Mass\"); line += "
                                L"(v == null ? \"-\" : \"\" + v.getValue()) + \" \" } print(line)";
    EXPECT_THAT(run(script), ElementsAre(L"7 - 7 - 7 "));
    // Between runs a root of the same name replaces it, then none is left.
    seventh.reset();
    // Assigning without the reset before it would build the new root while the old one of the same
    // name still existed.
    seventh = rootWithMass(L"Agent-07", 9);
    EXPECT_THAT(run(script), ElementsAre(L"9 - 9 - 9 "));
    seventh.reset();
    EXPECT_THAT(run(script), ElementsAre(L"- - - - - "));
    // Agent mode: each agent's call looks its own root up.
    seventh = rootWithMass(L"Agent-07", 3);
    std::unique_ptr<qStore::Root> eighth = rootWithMass(L"Agent-08", 8);
    // In agent mode the runner prints each agent's name before that agent's output, so two agents
    // with one print each give four lines. Different masses, 3 and 8, show that the second call
    // did not use the first agent's root.
    EXPECT_THAT(run(L"print(\"\" + qStore.Lookup(activeAgent, \"Mass\").getValue())", true, {L"Agent-07", L"Agent-08"}),
                ElementsAre(L"Agent-07", L"3", L"Agent-08", L"8"));
}

// Path and root-name strings remember what they were looked up as; strings a script keeps
// across runs must still follow a tree refilled or a root replaced between the runs.
TEST_F(ConsoleTest, StringsKeptAcrossRunsLookUpTheTreeOfTheirRun)
{
    // Both strings are joined at run time and kept as globals, so the later runs look up with the
    // very strings used here and not with fresh literals.
    EXPECT_THAT(run(L"::name <- \"Agent-\" + \"00\"; ::path <- \"Parts/Pelvis/\" + \"Mass\"; "
                    L"print(\"\" + qStore.Lookup(name, path).getValue())"),
                ElementsAre(L"0.25"));
    // The root object and its name stay the same; only its contents are replaced. The kept path
    // must now lead to 0.5 and not to the value found before.
    agent->clear();
    qStore::Value* parts = qStore::createBranch(agent.get(), nullptr, L"Parts");
    qStore::Value* pelvis = qStore::createBranch(agent.get(), parts, L"Pelvis");
    qStore::createFloat(agent.get(), pelvis, 0.5f, L"Mass");
    EXPECT_THAT(run(L"print(\"\" + qStore.Lookup(name, path).getValue())"), ElementsAre(L"0.5"));
    // The name now belongs to another root.
    agent->rename(L"Agent-09");
    auto renamed = std::make_unique<qStore::Root>(L"Agent-00");
    // The new Agent-00 has Mass at the top level only. The kept path must therefore find nothing,
    // although it still exists in the renamed root, while the short path gives 2.
    qStore::createFloat(renamed.get(), nullptr, 2.0f, L"Mass");
    EXPECT_THAT(run(L"print(\"\" + qStore.Lookup(name, path) + \" \" + qStore.Lookup(name, \"Mass\").getValue())"),
                ElementsAre(L"null 2"));
    // One string as both the root's name and the path, alternating with other names.
    auto massRoot = std::make_unique<qStore::Root>(L"Mass");
    qStore::createFloat(massRoot.get(), nullptr, 3.0f, L"Mass");
    // The two lookups alternate three times, so a result remembered for the string in one role
    // must not be used in the other: the root Mass gives 3 and the new Agent-00 gives 2.
    EXPECT_THAT(run(L"local line = \"\"; for (local i = 0; i < 3; ++i) line += qStore.Lookup(\"Mass\", \"Mass\").getValue() + "
                    L"\" \" + qStore.Lookup(name, \"Mass\").getValue() + \" \"; print(line)"),
                ElementsAre(L"3 2 3 2 3 2 "));
    // A path is read up to its first null character, as before.
    EXPECT_THAT(run(L"print(\"\" + qStore.Lookup(\"Mass\", \"Mass\\x00Junk\").getValue())"), ElementsAre(L"3"));
}

TEST_F(ConsoleTest, AgentModeRunsOncePerAgentAndOneFailureStopsOnlyItsCall)
{
    // Throws for the first agent only, so the second agent's line shows that the iteration went on
    // after the failure.
    const std::wstring script = L"if (activeAgent == \"Agent-00\") throw \"boom\"; print(\"ran \" + activeAgent)";
    EXPECT_THAT(run(script, true, {L"Agent-00", L"Agent-03"}),
                ElementsAre(L"Agent-00", L"CompiledBuffer(1) - error: boom", L"Agent-03", L"ran Agent-03"));
    // The heading with the agent's name is ordinary output even when that agent's call then fails.
    EXPECT_FALSE(output[0].error);
    EXPECT_TRUE(output[1].error);
    // No agent present: nothing runs and nothing is printed.
    EXPECT_THAT(run(script, true, {}), testing::IsEmpty());
    // Globals persist from one run to the next.
    run(L"if (!(\"count\" in getroottable())) ::count <- 0; ::count++; print(count)");
    // The first run created the counter and raised it to 1. Getting 2 here means that the root
    // table was kept, not rebuilt by the new compile.
    EXPECT_THAT(run(L"::count++; print(count)"), ElementsAre(L"2"));
}

TEST_F(ConsoleTest, ARunawayScriptStopsWithTheBudgetErrorAndTheNextRunWorks)
{
    EXPECT_THAT(run(L"while (1) {}"), ElementsAre(HasSubstr(L"script exceeded time budget")));
    // The `+ 1` matters: a bare `return f()` is a tail call in Squirrel and would reuse its frame,
    // so the stack would not grow.
    EXPECT_THAT(run(L"function f() { return f() + 1 } f()"), ElementsAre(HasSubstr(L"stack overflow")));
    // Uses the same runner after both failures, so neither the spent budget nor the overflowed
    // stack may carry over into a new run.
    EXPECT_THAT(run(L"print(\"fine\")"), ElementsAre(L"fine"));
}

} // namespace
