// One-pass compiler from script text to bytecode of the stack VM.
// Statements leave the stack as deep as the live locals, so a local is simply the value its
// initialiser left on the stack.

#include <cstring>
#include <unordered_map>

#include "platform/squirrel/sqlexer.h"
#include "platform/squirrel/sqopcodes.h"
#include "platform/squirrel/sqvm.h"

namespace sq {

namespace {

// A named stack slot of the function being compiled. Parameters, `this` and `vargv` leave startIp
// at 0, as they are in scope from the first instruction; other locals get the code position just
// after their initialiser.
struct LocalVar {
    std::wstring name;
    std::int32_t slot;
    std::int32_t startIp = 0;  // where it comes into scope (for the debug locals)
};

// State of one enclosing loop or switch. The vectors collect the positions of jumps whose targets
// are still unknown; endLoop patches them all. The counts are snapshots taken by beginLoop, from
// which jumpStatement works out what to unwind.
struct LoopContext {
    std::vector<std::int32_t> breaks;
    std::vector<std::int32_t> continues;
    std::int32_t localCount;
    std::int32_t trapCount;
    // A switch accepts `break` but is passed over by `continue`, which goes to the nearest real
    // loop around it.
    bool isSwitch;
};

// Everything known about one function while its code is generated. Nested functions form a chain
// through `parent`, with each state living in the C++ frame of the functionExpression or compile
// call that made it, so none may be kept after that call returns.
struct FuncState {
    FuncState* parent = nullptr;
    FuncProto* fp = nullptr;
    Val fpVal;
    std::vector<LocalVar> locals;
    // Parallel to fp->outers: entry i of both describes the same captured variable. findOuter
    // appends to the two together and hands out the shared index.
    std::vector<std::wstring> outerNames;
    std::vector<LoopContext> loops;
    // Simulated stack height at the current point of the code, locals included. New locals take
    // their slot number from it, so every emitted instruction must report its exact effect; one
    // wrong delta shifts all later slots.
    std::int32_t depth = 0;
    // How many try bodies surround the current point. It tells `break` and `continue` how many
    // traps to remove, and keeps `return f()` from becoming a tail call.
    std::int32_t traps = 0;
    // Latest code position that was marked as the landing place of a jump. Instructions may be
    // merged only if the merge doesn't swallow this position, since a jump there would otherwise
    // land in the middle of, or past, what it expects.
    std::int32_t lastTarget = 0;
    // Line of the newest entry in fp->lines. Setting it to -1 makes the next emit write a fresh
    // entry whatever its line is.
    std::int32_t lastLine = -1;
    std::unordered_map<std::wstring, std::int32_t> stringConstants;
};

// What a parsed expression has left on the stack so far. Expr: its value. Field: container and
// key. FieldK: the container, with the key in the constants. Local, Outer, Free and Base: nothing
// yet.
enum class Kind { Expr, Local, Outer, Field, FieldK, Free, Base };

// An expression whose final load is put off. Only the token after it tells whether it is read,
// assigned, called, deleted or incremented, and each of these needs other code. materialize turns
// it into a plain value.
struct ExpState {
    Kind kind = Kind::Expr;
    std::int32_t index = 0;  // local slot, outer index or constant index
};

// Recursive-descent parser that emits code as it reads, with no syntax tree. statement()
// dispatches to the statement methods, and expression() runs down the precedence levels to
// primary(). All of them append to the function in _fs, and forward jumps are patched once their
// target is reached. Errors don't unwind: fail() turns the current token into end of file, so
// every loop runs out and compile() throws the result away.
class Compiler {
public:
    Compiler(SQVM* vm, const SQChar* text, SQInteger len, const SQChar* source)
        : _vm(vm), _lex(text, len), _source(source ? source : L"") {}

    bool compile(Val& out);
    // Message and position of the first error; they have meaning only after compile() has returned
    // false.
    std::wstring error;
    SQInteger errorLine = 0;
    SQInteger errorColumn = 0;

private:
    // ---- tokens ----
    void lex()
    {
        // After an error the input looks finished. Parsing loops that wait for a closing token
        // also test _failed, because that token will never come.
        if (_failed) {
            _tok = TK_EOF;
            return;
        }
        // statements() looks at the token just consumed to see whether a statement already ended
        // itself with `}` or `;`. The line is saved for emit, which runs when the lexer already
        // stands on the following token.
        _prevTok = _tok;
        _prevLine = _lex.tokenLine;
        if (!_lex.next()) {
            fail(_lex.error);
            _tok = TK_EOF;
            return;
        }
        _tok = _lex.token;
    }
    void fail(const std::wstring& msg)
    {
        // Later errors are mostly consequences of the first, so only the first message and
        // position are kept.
        if (_failed)
            return;
        _failed = true;
        error = msg;
        errorLine = _lex.tokenLine;
        errorColumn = _lex.tokenColumn;
        _tok = TK_EOF;
    }
    bool expect(int tk)
    {
        if (_tok != tk) {
            // Token numbers below 256 are the characters themselves and are printed as such; the
            // rest get their text from tokenName. On a mismatch the token is not consumed.
            if (tk == TK_IDENTIFIER)
                fail(L"expected 'IDENTIFIER'");
            else
                fail(std::wstring(L"expected '") + (tk < 256 ? std::wstring(1, static_cast<wchar_t>(tk)) : tokenName(tk)) + L"'");
            return false;
        }
        lex();
        return true;
    }
    std::wstring expectIdentifier()
    {
        // The keyword `constructor` is also accepted as a name, so `obj.constructor` parses. After
        // a failure callers carry on with the returned text, which does no harm as the whole
        // result is discarded.
        if (_tok != TK_IDENTIFIER && _tok != TK_CONSTRUCTOR) {
            fail(L"expected 'IDENTIFIER'");
            return L"";
        }
        std::wstring id = _tok == TK_CONSTRUCTOR ? L"constructor" : _lex.stringValue;
        lex();
        return id;
    }
    bool endOfStatement()
    {
        // Only a `;` is consumed. A `}` or the end of the text also ends the statement but is left
        // for the caller, and a line break before the current token is enough by itself.
        if (_tok == ';') {
            lex();
            return true;
        }
        if (_tok == '}' || _tok == TK_EOF || _lex.newlineBefore)
            return true;
        fail(L"end of statement expected (; or lf)");
        return false;
    }

    // ---- emission ----
    std::int32_t pc() const { return static_cast<std::int32_t>(_fs->fp->code.size()); }
    // Appends one instruction and returns its position, for later patching. `delta` is the net
    // change of the stack height: a call with three arguments, `this` among them, passes -3, as
    // four values become one result.
    std::int32_t emit(OpCode op, std::int32_t arg = 0, int delta = 0, std::uint8_t a = 0, std::uint16_t b = 0)
    {
        FuncProto* fp = _fs->fp;
        std::int32_t line = static_cast<std::int32_t>(_prevLine);
        // The line table holds one entry per change of line. An instruction belongs to the last
        // entry at or before its position, so code that removes instructions has to trim this
        // table as well.
        if (line != _fs->lastLine) {
            fp->lines.push_back(LineInfo{pc(), line});
            _fs->lastLine = line;
        }
        fp->code.push_back(Instr{op, a, b, arg});
        _fs->depth += delta;
        // The limit stays at least two above the highest depth. Code that raises the depth without
        // going through emit, such as emitLoadLocal and tryStatement, has to repeat this check.
        if (_fs->depth + 2 > fp->maxstack)
            fp->maxstack = _fs->depth + 2;
        return pc() - 1;
    }
    void emitPop()
    {
        FuncProto* fp = _fs->fp;
        // Rather than pushing a value and popping it, the last instruction is told not to leave
        // one. This is barred when a jump lands right here: in `c ? (x = 1) : (y = 2)` the first
        // branch arrives with its value on the stack, so a real POP must serve both.
        if (!fp->code.empty() && pc() > _fs->lastTarget) {
            Instr& last = fp->code.back();
            if (last.op == OP_STOREL) {
                last.op = OP_STORELP;
                _fs->depth -= 1;
                return;
            }
            if (last.op == OP_COMPOUND) {
                last.b = 1;  // result not needed
                _fs->depth -= 1;
                return;
            }
            if (last.op == OP_COMPOUNDFREE) {
                // The operator is in the low bits of `a` and `b` holds the member cache number, so
                // the flag has to go into the top bit of `a`.
                last.a |= 0x80;  // result not needed
                _fs->depth -= 1;
                return;
            }
            if (last.op == OP_INCL || last.op == OP_INCDECFREE) {
                // `b` has three states here: 0 leaves the new value, 1 the old one, 2 nothing.
                // emitLoopBottom joins a step with the loop test only in state 2.
                last.b = 2;  // result not needed
                _fs->depth -= 1;
                return;
            }
            if (last.op == OP_SETFREE) {
                last.a = 1;  // result not needed
                _fs->depth -= 1;
                return;
            }
            // Slots of table literals are emitted with a = 1 and keep their table on the stack, so
            // they must not be changed here.
            if (last.op == OP_NEWSLOT && last.a == 0) {
                last.a = 2;  // neither the container nor the value is kept
                _fs->depth -= 1;
                return;
            }
        }
        emit(OP_POP, 0, -1);
    }
    std::int32_t emitJump(OpCode op, int delta = 0)
    {
        // A fused jump takes the place of the comparison and has already corrected the depth, so
        // `delta` is not applied to it. Use the returned position for patching; don't assume that
        // it is what pc() was before the call.
        if (op == OP_JZ) {
            std::int32_t fused = fuseCompareJump();
            if (fused >= 0)
                return fused;
        }
        return emit(op, 0, delta);
    }
    // `local < local` followed by a conditional jump (loop tests) becomes one instruction, and so
    // does `local == null` (or !=), which can neither fail nor call anything.
    std::int32_t fuseCompareJump()
    {
        FuncProto* fp = _fs->fp;
        std::int32_t n = pc();
        // The first of the three instructions may itself be a jump target, because the fused one
        // takes its place. The slot must be below 4096 as it shares `b` with the flag in bit 12:
        // `x != null` with x in slot 5 gives b = 0x1005.
        if (n >= 3 && n - 3 >= _fs->lastTarget) {
            const Instr& load = fp->code[static_cast<std::size_t>(n - 3)];
            const Instr& cmp = fp->code[static_cast<std::size_t>(n - 1)];
            if (load.op == OP_LOADL && load.arg < 4096 && fp->code[static_cast<std::size_t>(n - 2)].op == OP_LOADNULL &&
                (cmp.op == OP_EQ || cmp.op == OP_NE)) {
                // The jump is taken when the test fails: `== null` jumps on a value, `!= null` on null.
                auto onNull = static_cast<std::uint16_t>(cmp.op == OP_NE ? 1 : 0);
                replaceTail(3, Instr{OP_JNULLL, 0, static_cast<std::uint16_t>(load.arg | (onNull << 12)), 0});
                _fs->depth -= 1;  // the load, the null and the compare left one value
                return n - 3;
            }
        }
        if (n < 1 || n - 1 < _fs->lastTarget)
            return -1;
        const Instr& c = fp->code[static_cast<std::size_t>(n - 1)];
        std::uint16_t kind;
        switch (c.op) {
        case OP_LT: kind = 0; break;
        case OP_LE: kind = 1; break;
        case OP_GT: kind = 2; break;
        case OP_GE: kind = 3; break;
        default: return -1;
        }
        if (n >= 2 && n - 2 >= _fs->lastTarget) {
            const Instr& two = fp->code[static_cast<std::size_t>(n - 2)];  // both locals, loaded at once
            // The second local goes into the 8-bit `a`, hence the limit of 256; the first goes
            // into `b` below the comparison kind. With locals in slots 2 and 3, `x >= y` becomes a
            // = 3, b = 0x3002. The jump is taken when the comparison fails.
            if (two.op == OP_LOADL2 && two.b < 256) {
                replaceTail(2, Instr{OP_JCMPL, static_cast<std::uint8_t>(two.b), static_cast<std::uint16_t>(two.a | (kind << 12)), 0});
                _fs->depth -= 1;  // the two loads and the compare left one value
                return n - 2;
            }
            // `local < integer` stays as it is: a loop's bottom test joins it with the step.
            if (n >= 3 && fp->code[static_cast<std::size_t>(n - 3)].op == OP_LOADL && two.op == OP_LOADINT)
                return -1;
        }
        // Any other two values: compared and dropped by the jump itself.
        replaceTail(1, Instr{OP_JCMP, static_cast<std::uint8_t>(kind), 0, 0});
        _fs->depth -= 1;  // the compare left one value
        return n - 1;
    }
    // The last `count` instructions become `with`, which sits where the first of them was.
    void replaceTail(std::int32_t count, const Instr& with)
    {
        // Callers must have checked tailFusible for `count`, and have to correct the depth
        // themselves, because only they know what the new instruction leaves on the stack.
        FuncProto* fp = _fs->fp;
        std::int32_t first = pc() - count;
        fp->code.resize(static_cast<std::size_t>(first + 1));
        fp->code.back() = with;
        // Entries that began after the first replaced instruction describe code that is gone.
        // lastLine then has to follow the remaining table, or the next emit could believe its line
        // is already recorded.
        while (!fp->lines.empty() && fp->lines.back().ip > first)
            fp->lines.pop_back();
        _fs->lastLine = fp->lines.empty() ? -1 : fp->lines.back().line;
    }
    // A new member cache for an instruction: its number from 1, or 0 (none) past `limit`.
    std::int32_t memberCache(std::int32_t limit)
    {
        std::vector<MemberCache>& caches = _fs->fp->memberCaches;
        // The limit comes from the field that will hold the number: 255 where it goes into the
        // 8-bit `a`, 65535 where it goes into `b`. Past it, instructions still work but carry 0
        // and have no cache.
        if (static_cast<std::int32_t>(caches.size()) >= limit)
            return 0;
        caches.emplace_back();
        return static_cast<std::int32_t>(caches.size());
    }
    // True when the last `count` instructions can be fused: none but the first is a jump target.
    bool tailFusible(std::int32_t count) const { return pc() >= count && pc() - count >= _fs->lastTarget; }
    // Counts backwards from 1, the last instruction. The reference points into the code vector, so
    // copy the instruction before calling replaceTail, which overwrites and shrinks that tail.
    const Instr& fromEnd(std::int32_t back) const { return _fs->fp->code[static_cast<std::size_t>(pc() - back)]; }
    // True when the last `count` instructions and the one about to be emitted share a line, so
    // fusing them cannot move an error to another line.
    bool sameLineTail(std::int32_t count) const
    {
        // The first test makes sure no new line began inside the tail after its first instruction;
        // the second, that the coming instruction is on that same line.
        const std::vector<LineInfo>& lines = _fs->fp->lines;
        return (lines.empty() || lines.back().ip <= pc() - count) && static_cast<std::int32_t>(_prevLine) == _fs->lastLine;
    }
    // `local (+ - * /) local[local]` in one instruction; other binary operators as they are.
    void emitBinary(OpCode op, std::uint8_t a)
    {
        // Matches `x op y[z]` where emitGet has already fused the read. `s + a[i]` with s, a and i
        // in slots 1, 2 and 3 becomes a = 2, b = 3, arg = 1, the operator's distance from OP_ADD
        // being put above bit 16. This needs the opcodes from OP_ADD to OP_DIV to be consecutive.
        if (op >= OP_ADD && op <= OP_DIV && tailFusible(2) && fromEnd(2).op == OP_LOADL && fromEnd(2).arg < 65536 &&
            fromEnd(1).op == OP_GETLL && sameLineTail(2)) {
            const Instr x = fromEnd(2), g = fromEnd(1);
            replaceTail(2, Instr{OP_ARITHLGLL, g.a, g.b, x.arg | ((op - OP_ADD) << 16)});
            _fs->depth -= 1;
            return;
        }
        emit(op, 0, -1, a);
    }
    // Two locals pushed one after the other load in one instruction.
    void emitLoadLocal(std::int32_t slot)
    {
        // The first slot has to fit the 8-bit `a` and the second the 16-bit `b`. A third local
        // starts a new LOADL, since a LOADL2 is not extended.
        if (tailFusible(1) && fromEnd(1).op == OP_LOADL && fromEnd(1).arg < 256 && slot < 65536) {
            const Instr first = fromEnd(1);
            replaceTail(1, Instr{OP_LOADL2, static_cast<std::uint8_t>(first.arg), static_cast<std::uint16_t>(slot), 0});
            // One instruction now pushes two values but only the first was counted. emit is not
            // called on this path, so the stack limit is raised here too.
            _fs->depth += 1;
            if (_fs->depth + 2 > _fs->fp->maxstack)
                _fs->fp->maxstack = _fs->depth + 2;
            return;
        }
        emit(OP_LOADL, slot, 1);
    }
    // `local[local]` reads in one instruction.
    void emitGet()
    {
        // Container and key were just loaded as a pair, which is exactly what the read needs: two
        // values become one, so the depth drops by one.
        if (tailFusible(1) && fromEnd(1).op == OP_LOADL2) {
            const Instr two = fromEnd(1);
            replaceTail(1, Instr{OP_GETLL, two.a, two.b, 0});
            _fs->depth -= 1;
            return;
        }
        // In `x + y[z]` the loads pair up as (x, y) and z, which is the wrong grouping for the
        // read. They are rewritten in place as a load of x and a read of y[z], a shape that
        // emitBinary can then fuse further. The number of instructions stays at two, so the line
        // table needs no change.
        if (tailFusible(2) && fromEnd(2).op == OP_LOADL2 && fromEnd(2).b < 256 && fromEnd(1).op == OP_LOADL &&
            fromEnd(1).arg < 65536) {
            // x, then y[z]: the pair is split again so y and z make the read
            const Instr two = fromEnd(2), key = fromEnd(1);
            FuncProto* fp = _fs->fp;
            fp->code[static_cast<std::size_t>(pc() - 2)] = Instr{OP_LOADL, 0, 0, two.a};
            fp->code[static_cast<std::size_t>(pc() - 1)] =
                Instr{OP_GETLL, static_cast<std::uint8_t>(two.b), static_cast<std::uint16_t>(key.arg), 0};
            _fs->depth -= 1;
            return;
        }
        emit(OP_GET, 0, -1);
    }
    // `local.name` and `constant.name` (an entry of a const table) read in one instruction.
    void emitGetK(std::int32_t constant)
    {
        // A constant container comes from a const or enum table, for instance the `Color` in
        // `Color.Red`. Container and result each take one stack place, so the depth is unchanged.
        if (tailFusible(1) && fromEnd(1).op == OP_LOADK && fromEnd(1).arg < 256 && sameLineTail(1)) {
            const Instr o = fromEnd(1);
            replaceTail(1, Instr{OP_GETKK, static_cast<std::uint8_t>(o.arg), static_cast<std::uint16_t>(memberCache(65535)), constant});
            return;
        }
        if (tailFusible(1) && fromEnd(1).op == OP_LOADL && fromEnd(1).arg < 65536) {
            const Instr o = fromEnd(1);
            // Here `b` holds the slot, so the cache number is confined to the 8-bit `a` and reads
            // beyond the 255th cache of the function go without one.
            replaceTail(1, Instr{OP_GETKL, static_cast<std::uint8_t>(memberCache(255)), static_cast<std::uint16_t>(o.arg), constant});
            return;
        }
        emit(OP_GETK, constant, 0, 0, static_cast<std::uint16_t>(memberCache(65535)));
    }
    // A loop's test repeated at its bottom, jumping back to the body while it holds, so an
    // iteration runs one instruction fewer. The test [top, testJump] is copied only in the
    // forms that have no jumps inside; otherwise the loop jumps back to its top.
    void emitLoopBottom(std::int32_t top, std::int32_t testJump, std::int32_t stepStart = -1)
    {
        FuncProto* fp = _fs->fp;
        std::int32_t bodyStart = testJump + 1;
        std::int32_t length = testJump - top + 1;
        // This pointer is invalid as soon as an instruction is appended, because the vector may
        // move. Each branch below therefore takes what it needs from `t` before its first append.
        const Instr* t = fp->code.data() + top;
        SQInteger line = fp->lineOf(top);
        // Appends under the line of the test rather than the line last parsed, so an error in the
        // repeated test is reported where the test is written. The depth needs no change, as these
        // instructions leave the stack as they found it.
        auto emitAtLine = [&](const Instr& in) {
            if (line != _fs->lastLine) {
                fp->lines.push_back(LineInfo{pc(), static_cast<std::int32_t>(line)});
                _fs->lastLine = static_cast<std::int32_t>(line);
            }
            fp->code.push_back(in);
            return pc() - 1;
        };
        // `stepStart` is where `continue` lands. The step is overwritten in place, so a `continue`
        // still runs both the step and the test.
        if (testJump >= 0 && length == 1 && t[0].op == OP_JCMPL && stepStart >= 0 && pc() - stepStart == 1) {
            // `local++` (or --) on the tested local, on the test's line, joins the test.
            const Instr step = fp->code[static_cast<std::size_t>(stepStart)];
            // step.a is 0 for `--` and 2 for `++`. The stepped local must be the left operand of
            // the comparison, whose slot is in the low 12 bits; in `i < n` a step of n would not
            // qualify.
            if (step.op == OP_INCL && step.b == 2 && (step.a == 0 || step.a == 2) && step.arg == (t[0].b & 0xfff) &&
                fp->lineOf(stepStart) == line) {
                // The mask 0x3fff keeps the slot and the comparison kind, and 0x8000 marks a
                // decrement. `i < n; i++` with slots 2 and 3 gives a = 3, b = 2; with `i--` b
                // would be 0x8002.
                fp->code[static_cast<std::size_t>(stepStart)] =
                    Instr{OP_FORL, t[0].a, static_cast<std::uint16_t>((t[0].b & 0x3fff) | (step.a == 0 ? 0x8000 : 0)), 0};
                patchTo(stepStart, bodyStart);
                return;
            }
        }
        if (testJump >= 0 && length == 1 && t[0].op == OP_JCMPL) {
            Instr in = t[0];
            in.b = static_cast<std::uint16_t>(in.b | (4 << 12));  // jump while it holds
            std::int32_t at = emitAtLine(in);
            patchTo(at, bodyStart);
            return;
        }
        if (testJump >= 0 && length == 1 && t[0].op == OP_JNULLL) {
            Instr in = t[0];
            // At the top, `x != null` leaves the loop when x is null, flag 1. At the bottom the
            // same test has to go on when x isn't null, so the flag is inverted.
            in.b = static_cast<std::uint16_t>(in.b ^ (1 << 12));  // jump while it holds
            std::int32_t at = emitAtLine(in);
            patchTo(at, bodyStart);
            return;
        }
        // The unfused shape that fuseCompareJump leaves on purpose for `local < integer`. The kind
        // is taken as a distance from OP_LT, so the four comparison opcodes must stay consecutive.
        if (testJump >= 0 && length == 4 && t[0].op == OP_LOADL && t[0].arg < 4096 && t[1].op == OP_LOADINT &&
            t[3].op == OP_JZ && t[2].op >= OP_LT && t[2].op <= OP_GE) {
            auto kind = static_cast<std::uint16_t>(t[2].op - OP_LT);
            std::int32_t constant = t[1].arg;
            if (stepStart >= 0 && pc() - stepStart == 1) {
                // `local++` (or --) on the tested local, on the test's line, joins the test
                const Instr step = fp->code[static_cast<std::size_t>(stepStart)];
                if (step.op == OP_INCL && step.b == 2 && (step.a == 0 || step.a == 2) && step.arg == t[0].arg &&
                    fp->lineOf(stepStart) == line) {
                    // Slot, comparison kind and direction are packed into `b`: for `i < 10; i++`
                    // with i in slot 2 it is 2, and for `i--` it is 0x8002. The 10 itself needs
                    // the full `arg` of a second instruction.
                    fp->code[static_cast<std::size_t>(stepStart)] =
                        Instr{OP_FORK, 0, static_cast<std::uint16_t>(t[0].arg | (kind << 12) | (step.a == 0 ? 0x8000 : 0)), 0};
                    // This instruction is only a carrier for the number and must directly follow
                    // the one before it; nothing may be put between the two.
                    emitAtLine(Instr{OP_NOP, 0, 0, constant});
                    // For example, at = 20 and bodyStart = 8 store 7 - 20 - 1 = -14. Counted from
                    // 22, after the pair, that gives 8.
                    patchTo(stepStart, bodyStart - 1);  // the offset counts from after the constant
                    return;
                }
            }
            std::int32_t at = emitAtLine(Instr{OP_JCMPK, 0, static_cast<std::uint16_t>(t[0].arg | (kind << 12)), 0});
            emitAtLine(Instr{OP_NOP, 0, 0, constant});  // the constant the test compares with
            patchTo(at, bodyStart - 1);  // the offset counts from after the constant
            return;
        }
        if (testJump >= 0 && length == 4 && t[0].op == OP_LOADL && t[0].arg < 4096 && t[1].op == OP_LOADNULL &&
            (t[2].op == OP_NE || t[2].op == OP_EQ) && t[3].op == OP_JZ) {
            auto whileNull = static_cast<std::uint16_t>(t[2].op == OP_EQ ? 1 : 0);
            std::int32_t at = emitAtLine(Instr{OP_JNULLL, 0, static_cast<std::uint16_t>(t[0].arg | (whileNull << 12)), 0});
            patchTo(at, bodyStart);
            return;
        }
        // Any other test is not copied. The loop jumps to the top and evaluates it there.
        emitJumpBack(top);
    }
    void patchTo(std::int32_t at, std::int32_t target)
    {
        // Jump distances count from the instruction after the jump: a jump at 10 to target 25
        // stores 14, and one at 30 back to 10 stores -21. Being relative, they survive when a
        // whole run of code is moved.
        _fs->fp->code[static_cast<std::size_t>(at)].arg = target - at - 1;
    }
    void patchHere(std::int32_t at)
    {
        // Makes the jump land on whatever is emitted next, and marks the place so that this next
        // instruction isn't merged into the ones before it.
        patchTo(at, pc());
        _fs->lastTarget = pc();
    }
    // For places that jumps will reach later, such as the top of a loop. It has to be called
    // before the first instruction there is emitted.
    void markTarget() { _fs->lastTarget = pc(); }
    void emitJumpBack(std::int32_t target)
    {
        std::int32_t at = emit(OP_JMP);
        patchTo(at, target);
    }
    std::int32_t stringConst(const std::wstring& s)
    {
        // Equal strings share one constant within a function, so a name used many times costs one
        // entry. Each function has its own map, as the index refers to its own constants.
        auto it = _fs->stringConstants.find(s);
        if (it != _fs->stringConstants.end())
            return it->second;
        std::int32_t idx = static_cast<std::int32_t>(_fs->fp->constants.size());
        _fs->fp->constants.push_back(_vm->makeString(s));
        _fs->stringConstants.emplace(s, idx);
        return idx;
    }
    std::int32_t valueConst(const Val& v)
    {
        // Adds an entry at every call, without looking for an equal value.
        std::int32_t idx = static_cast<std::int32_t>(_fs->fp->constants.size());
        _fs->fp->constants.push_back(v);
        return idx;
    }
    void emitValue(const SQObject& v)
    {
        switch (v._type) {
        case OT_NULL: emit(OP_LOADNULL, 0, 1); break;
        case OT_BOOL: emit(OP_LOADBOOL, v._unVal.nInteger ? 1 : 0, 1); break;
        case OT_INTEGER:
            // The operand has 32 bits. 2000000000 goes into the instruction itself, while
            // 3000000000 is above INT32_MAX and becomes a constant.
            if (v._unVal.nInteger >= INT32_MIN && v._unVal.nInteger <= INT32_MAX)
                emit(OP_LOADINT, static_cast<std::int32_t>(v._unVal.nInteger), 1);
            else
                emit(OP_LOADK, valueConst(Val(v)), 1);
            break;
        case OT_FLOAT: {
            std::int32_t bits;
            // The operand carries the bit pattern of the float, not a converted number. prefix()
            // relies on this when it folds a minus sign.
            std::memcpy(&bits, &v._unVal.fFloat, 4);
            emit(OP_LOADFLOAT, bits, 1);
            break;
        }
        case OT_STRING: emit(OP_LOADK, stringConst(std::wstring(str(v)->text, static_cast<std::size_t>(str(v)->len))), 1); break;
        // Reached for instance by an enum, whose table is loaded as a constant.
        default: emit(OP_LOADK, valueConst(Val(v)), 1); break;
        }
    }

    // ---- scopes ----
    std::int32_t declareLocal(const std::wstring& name)
    {
        // The initialiser's value must already be on top of the stack: with a depth of 4, the new
        // local is slot 3. Calling this before the value is pushed would name the slot below it.
        std::int32_t slot = _fs->depth - 1;
        _fs->locals.push_back(LocalVar{name, slot, pc()});
        return slot;
    }
    std::int32_t declareLocalAt(const std::wstring& name, std::int32_t slot)
    {
        _fs->locals.push_back(LocalVar{name, slot, pc()});
        return slot;
    }
    std::int32_t findLocal(FuncState* fs, const std::wstring& name)
    {
        // Searching from the newest local makes an inner declaration hide an outer one of the same
        // name. -1 means not found, as 0 is the valid slot of `this`.
        for (std::size_t i = fs->locals.size(); i-- > 0;)
            if (fs->locals[i].name == name)
                return fs->locals[i].slot;
        return -1;
    }
    std::int32_t findOuter(FuncState* fs, const std::wstring& name)
    {
        // A variable captured before is found here, so each name gets at most one entry per
        // function.
        for (std::size_t i = 0; i < fs->outerNames.size(); ++i)
            if (fs->outerNames[i] == name)
                return static_cast<std::int32_t>(i);
        if (!fs->parent)
            return -1;
        // A capture passes through every function in between. If C lies in B and B in A, and C
        // uses a local of A, then B records (true, slot in A) and C records (false, index in B's
        // outers). The recursion adds B's entry even if B never uses the name itself.
        std::int32_t slot = findLocal(fs->parent, name);
        bool fromLocal = true;
        if (slot < 0) {
            slot = findOuter(fs->parent, name);
            fromLocal = false;
            if (slot < 0)
                return -1;
        }
        fs->fp->outers.push_back(OuterInfo{fromLocal, slot, _vm->makeString(name)});
        fs->outerNames.push_back(name);
        return static_cast<std::int32_t>(fs->outerNames.size() - 1);
    }
    // Debug information of the locals from `from` up, ending here (innermost first, as they close).
    void recordLocals(FuncState& fs, std::size_t from)
    {
        std::int32_t end = static_cast<std::int32_t>(fs.fp->code.size());
        for (std::size_t i = fs.locals.size(); i-- > from;)
            fs.fp->locals.push_back(LocalInfo{_vm->makeString(fs.locals[i].name), fs.locals[i].slot, fs.locals[i].startIp, end});
    }
    // Drops the locals declared after `count` locals (the stack shrinks to their first slot).
    void closeScope(std::size_t localCount)
    {
        // Without new locals the stack already has its old height and no instruction is needed.
        if (_fs->locals.size() <= localCount)
            return;
        std::int32_t slot = _fs->locals[localCount].slot;
        FuncProto* fp = _fs->fp;
        // The SETTOP below drops that value anyway. The POP must stay if a jump lands right behind
        // it: removing it would move the following code up by one and the jump would miss.
        if (!fp->code.empty() && pc() > _fs->lastTarget && fp->code.back().op == OP_POP) {
            // The last statement's dropped value goes with the locals.
            fp->code.pop_back();
            while (!fp->lines.empty() && fp->lines.back().ip >= pc())
                fp->lines.pop_back();
            _fs->lastLine = fp->lines.empty() ? -1 : fp->lines.back().line;
            // The value is back on the simulated stack, since the instruction that removed it is
            // gone.
            _fs->depth += 1;
        }
        recordLocals(*_fs, localCount);
        // The debug records have to be written before this, as they are built from the entries
        // dropped here.
        _fs->locals.resize(localCount);
        // The delta brings the depth to exactly `slot`. With a depth of 6 and a first closed local
        // in slot 4, it is -2.
        emit(OP_SETTOP, slot, slot - _fs->depth);
    }
    bool lookupConst(const std::wstring& name, Val& out)
    {
        // Constants live in a table shared through the VM, so those declared by a script compiled
        // earlier are found too. Any other type in its place counts as having no constants.
        Val key = _vm->makeString(name);
        if (_vm->ss->constTable._type != OT_TABLE)
            return false;
        Val* v = table(_vm->ss->constTable)->get(key);
        if (!v)
            return false;
        out = *v;
        return true;
    }

    // ---- expressions ----
    void materialize(ExpState& e)
    {
        // Emits the load that was put off and leaves exactly one value for the whole expression. A
        // second call does nothing, because the kind is Expr by then. Field and FieldK consume the
        // container that is already on the stack.
        switch (e.kind) {
        case Kind::Expr: break;
        case Kind::Local: emitLoadLocal(e.index); break;
        case Kind::Outer: emit(OP_LOADOUTER, e.index, 1); break;
        case Kind::Field: emitGet(); break;
        case Kind::FieldK: emitGetK(e.index); break;
        case Kind::Free: emit(OP_GETFREE, e.index, 1, 0, static_cast<std::uint16_t>(memberCache(65535))); break;
        case Kind::Base: emit(OP_BASE, 0, 1); break;
        }
        e.kind = Kind::Expr;
    }
    void expression()
    {
        // Leaves exactly one value on the stack. Callers that need an assignable target must call
        // the lower levels and hold back materialize.
        ExpState e = assignment();
        materialize(e);
    }
    // A comma list in for-loop clauses: every value but the last is dropped.
    void commaExpression()
    {
        expression();
        while (_tok == ',' && !_failed) {
            lex();
            emitPop();
            expression();
        }
    }
    bool enterNesting()
    {
        // Bounds the recursion of the parser, as expressions and statements share the counter. It
        // is raised even on failure, so callers must lower it on both paths.
        if (++_nesting > 200) {
            fail(L"expression too deeply nested");
            return false;
        }
        return true;
    }
    ExpState assignment()
    {
        ExpState e;
        if (!enterNesting()) {
            --_nesting;
            return e;
        }
        // `e` is still unloaded here, which is what lets it serve as a target. The right side goes
        // through expression() again, so `a = b = 1` assigns b first and passes the value on to a.
        e = ternary();
        int op = _tok;
        if (op == '=' || op == TK_NEWSLOT || op == TK_PLUSEQ || op == TK_MINUSEQ || op == TK_MULEQ ||
            op == TK_DIVEQ || op == TK_MODEQ) {
            lex();
            assignTo(e, op);
        }
        --_nesting;
        return e;
    }
    static std::uint8_t arithOf(int op)
    {
        switch (op) {
        case TK_PLUSEQ: return AR_ADD;
        case TK_MINUSEQ: return AR_SUB;
        case TK_MULEQ: return AR_MUL;
        case TK_DIVEQ: return AR_DIV;
        default: return AR_MOD;
        }
    }
    void assignTo(ExpState& e, int op)
    {
        // Each successful branch leaves the assigned value on the stack as the value of the
        // assignment. When nobody wants it, emitPop removes it again, often by changing the store
        // itself.
        switch (e.kind) {
        case Kind::Expr:
        case Kind::Base:
            fail(L"can't assign expression");
            return;
        case Kind::Local:
            if (op == TK_NEWSLOT) {
                fail(L"can't 'create' a local slot");
                return;
            }
            // For `x += f()` the old value is pushed before the right side runs, so a change that
            // f makes to x is not seen by the addition.
            if (op != '=')
                emit(OP_LOADL, e.index, 1);
            expression();
            if (op != '=')
                emit(OP_ARITH, 0, -1, arithOf(op));
            emit(OP_STOREL, e.index);
            break;
        case Kind::Outer:
            if (op == TK_NEWSLOT) {
                fail(L"can't 'create' a local slot");
                return;
            }
            if (op != '=')
                emit(OP_LOADOUTER, e.index, 1);
            expression();
            if (op != '=')
                emit(OP_ARITH, 0, -1, arithOf(op));
            emit(OP_STOREOUTER, e.index);
            break;
        case Kind::FieldK:
            // Pushing the key gives the same stack as Kind::Field, container and key, so both
            // share the code below.
            emit(OP_LOADK, e.index, 1);
            [[fallthrough]];
        case Kind::Field:
            expression();
            if (op == '=')
                emit(OP_SET, 0, -2);
            else if (op == TK_NEWSLOT)
                emit(OP_NEWSLOT, 0, -2);
            else
                emit(OP_COMPOUND, 0, -2, arithOf(op));
            break;
        case Kind::Free:
            // `name <- v` has no container of its own. Slot 0, `this`, is pushed as the container,
            // then the key, then the value, which is the order NEWSLOT takes.
            if (op == TK_NEWSLOT) {
                emit(OP_LOADL, 0, 1);
                emit(OP_LOADK, e.index, 1);
                expression();
                emit(OP_NEWSLOT, 0, -2);
            } else if (op == '=') {
                expression();
                emit(OP_SETFREE, e.index, 0, 0, static_cast<std::uint16_t>(memberCache(65535)));
            } else {
                expression();
                emit(OP_COMPOUNDFREE, e.index, 0, arithOf(op), static_cast<std::uint16_t>(memberCache(65535)));
            }
            break;
        }
        e.kind = Kind::Expr;
    }
    ExpState ternary()
    {
        ExpState e = logicalOr();
        if (_tok == '?') {
            materialize(e);
            lex();
            // Only one of the two branches runs, but both are compiled one after the other. The
            // jump consumes the condition, so each branch starts at the same height.
            std::int32_t jz = emitJump(OP_JZ, -1);
            expression();
            std::int32_t jend = emitJump(OP_JMP);
            // The value of the first branch isn't there when the second one starts. If the depth
            // is 5 after the first, it goes back to 4 here and reaches 5 again after the second.
            _fs->depth -= 1;
            patchHere(jz);
            expect(':');
            expression();
            patchHere(jend);
            e.kind = Kind::Expr;
        }
        return e;
    }
    ExpState logicalOr()
    {
        ExpState e = logicalAnd();
        while (_tok == TK_OR && !_failed) {
            materialize(e);
            lex();
            // When the jump is taken, the left value stays as the result. Otherwise it is dropped,
            // hence the -1, and the right side supplies the result, so both paths meet with one
            // value.
            std::int32_t j = emitJump(OP_OR, -1);
            // The right operand takes in all further `||`, so in `a || b || c` a true `a` skips
            // the rest with a single jump.
            ExpState r = logicalOr();
            materialize(r);
            patchHere(j);
        }
        return e;
    }
    ExpState logicalAnd()
    {
        ExpState e = bitOr();
        for (;;) {
            // `in` shares this level with `&&`. The right side of `in` is a bitOr, so in `k in t
            // && x` the test for k is complete before the `&&` is seen.
            if (_tok == TK_AND) {
                materialize(e);
                lex();
                std::int32_t j = emitJump(OP_AND, -1);
                ExpState r = logicalAnd();
                materialize(r);
                patchHere(j);
            } else if (_tok == TK_IN) {
                materialize(e);
                lex();
                ExpState r = bitOr();
                materialize(r);
                emit(OP_IN, 0, -1);
            } else {
                break;
            }
        }
        return e;
    }
    // One precedence level of left-associative operators. `next` parses the operands, which bind
    // tighter, and the loop folds each operator at once: `10 - 4 - 3` computes 6, then 3.
    template <typename Next>
    ExpState binaryLevel(Next next, std::initializer_list<std::pair<int, std::pair<OpCode, std::uint8_t>>> ops)
    {
        ExpState e = (this->*next)();
        for (;;) {
            bool matched = false;
            for (const auto& o : ops) {
                if (_tok == o.first && !_failed) {
                    // The left operand has to be loaded before the right one is parsed. Left until
                    // later, its load would follow the right side's code and the operands would be
                    // swapped on the stack.
                    materialize(e);
                    lex();
                    ExpState r = (this->*next)();
                    materialize(r);
                    emitBinary(o.second.first, o.second.second);
                    matched = true;
                    break;
                }
            }
            if (!matched)
                return e;
        }
    }
    // From here to multiplicative() each level names the next tighter one, so the order of
    // precedence is the order of these calls. In `1 + 2 * 3`, additive() gets the finished product
    // from multiplicative() as its right operand.
    ExpState bitOr() { return binaryLevel(&Compiler::bitXor, {{'|', {OP_ARITH, AR_BOR}}}); }
    ExpState bitXor() { return binaryLevel(&Compiler::bitAnd, {{'^', {OP_ARITH, AR_BXOR}}}); }
    ExpState bitAnd() { return binaryLevel(&Compiler::equality, {{'&', {OP_ARITH, AR_BAND}}}); }
    ExpState equality()
    {
        return binaryLevel(&Compiler::comparison, {{TK_EQ, {OP_EQ, 0}}, {TK_NE, {OP_NE, 0}}, {TK_3WAYSCMP, {OP_CMP3, 0}}});
    }
    ExpState comparison()
    {
        return binaryLevel(&Compiler::shift, {{'<', {OP_LT, 0}}, {'>', {OP_GT, 0}}, {TK_LE, {OP_LE, 0}},
                                              {TK_GE, {OP_GE, 0}}, {TK_INSTANCEOF, {OP_INSTANCEOF, 0}}});
    }
    ExpState shift()
    {
        return binaryLevel(&Compiler::additive, {{TK_SHIFTL, {OP_ARITH, AR_SHL}}, {TK_SHIFTR, {OP_ARITH, AR_SHR}},
                                                 {TK_USHIFTR, {OP_ARITH, AR_USHR}}});
    }
    ExpState additive() { return binaryLevel(&Compiler::multiplicative, {{'+', {OP_ADD, 0}}, {'-', {OP_SUB, 0}}}); }
    ExpState multiplicative()
    {
        return binaryLevel(&Compiler::prefix, {{'*', {OP_MUL, 0}}, {'/', {OP_DIV, 0}}, {'%', {OP_MOD, 0}}});
    }
    ExpState prefix()
    {
        ExpState e;
        if (!enterNesting()) {
            --_nesting;
            return e;
        }
        switch (_tok) {
        case '-': {
            lex();
            if (_tok == TK_INTEGER || _tok == TK_FLOAT) {
                // Negative literals fold, so -9223372036854775808 stays an integer.
                ExpState v = postfix();
                FuncProto* fp = _fs->fp;
                Instr& last = fp->code.back();
                // The literal was the last thing emitted, so its operand can be negated in place:
                // `-5` is a single LOADINT of -5. If something was applied to the literal, as in a
                // call, the last instruction is no longer a load and the minus acts on the result.
                // INT32_MIN is left out because its negation doesn't fit 32 bits.
                if (v.kind == Kind::Expr && pc() > _fs->lastTarget && last.op == OP_LOADINT && last.arg != INT32_MIN) {
                    last.arg = -last.arg;
                } else if (v.kind == Kind::Expr && pc() > _fs->lastTarget && last.op == OP_LOADFLOAT) {
                    // INT32_MIN has only the top bit set, which is the sign bit of the float whose
                    // bits are stored here.
                    last.arg ^= INT32_MIN;
                } else {
                    materialize(v);
                    emit(OP_UNM);
                }
                e = v;
            } else {
                e = prefix();
                materialize(e);
                emit(OP_UNM);
            }
            break;
        }
        case '!': lex(); e = prefix(); materialize(e); emit(OP_NOT); break;
        case '~': lex(); e = prefix(); materialize(e); emit(OP_BNOT); break;
        case TK_TYPEOF: lex(); e = prefix(); materialize(e); emit(OP_TYPEOF); break;
        case TK_CLONE: lex(); e = prefix(); materialize(e); emit(OP_CLONE); break;
        case TK_RESUME: lex(); e = prefix(); materialize(e); emit(OP_RESUME); break;
        case TK_DELETE: {
            lex();
            // The operand is left unloaded on purpose. deleteOf needs the container and key, not
            // the value they lead to.
            e = prefix();
            deleteOf(e);
            break;
        }
        case TK_PLUSPLUS:
        case TK_MINUSMINUS: {
            int delta = _tok == TK_PLUSPLUS ? 1 : -1;
            lex();
            e = prefix();
            incDec(e, delta, false);
            break;
        }
        default: e = postfix(); break;
        }
        --_nesting;
        return e;
    }
    void deleteOf(ExpState& e)
    {
        // A free name is deleted from `this` in slot 0. In each case the container and key are
        // replaced by one value, the result of the expression.
        switch (e.kind) {
        case Kind::Field: emit(OP_DELETE, 0, -1); break;
        case Kind::FieldK: emit(OP_LOADK, e.index, 1); emit(OP_DELETE, 0, -1); break;
        case Kind::Free:
            emit(OP_LOADL, 0, 1);
            emit(OP_LOADK, e.index, 1);
            emit(OP_DELETE, 0, -1);
            break;
        default: fail(L"can't delete an expression"); return;
        }
        e.kind = Kind::Expr;
    }
    void incDec(ExpState& e, int delta, bool postfixForm)
    {
        // The step is encoded as 0 for -1 and 2 for +1. `b` tells whether the old value (1) or the
        // new one (0) is left as the result.
        std::uint8_t a = static_cast<std::uint8_t>(delta + 1);
        std::uint16_t b = postfixForm ? 1 : 0;
        switch (e.kind) {
        case Kind::Local: emit(OP_INCL, e.index, 1, a, b); break;
        case Kind::Outer:
            emit(OP_LOADOUTER, e.index, 1);
            // Captured variables have no increment instruction, so it is spelled out. For `x++`
            // with x at 5 the stack runs 5, then 5 5, then 5 6; the 6 is stored and popped, and
            // the old 5 remains.
            if (postfixForm) {
                emit(OP_DUP, 0, 1);
                emit(OP_LOADINT, delta, 1);
                emit(OP_ADD, 0, -1);
                emit(OP_STOREOUTER, e.index);
                emit(OP_POP, 0, -1);
            } else {
                emit(OP_LOADINT, delta, 1);
                emit(OP_ADD, 0, -1);
                emit(OP_STOREOUTER, e.index);
            }
            break;
        case Kind::FieldK: emit(OP_LOADK, e.index, 1); [[fallthrough]];
        case Kind::Field: emit(OP_INCDEC, 0, -1, a, b); break;
        case Kind::Free: emit(OP_INCDECFREE, e.index, 1, a, b); break;
        default: fail(L"can't '++' or '--' an expression"); return;
        }
        e.kind = Kind::Expr;
    }
    ExpState postfix()
    {
        ExpState e = primary();
        for (;;) {
            if (_failed)
                return e;
            switch (_tok) {
            case '.': {
                lex();
                std::wstring id = expectIdentifier();
                // The read is done at once and the kind stays Expr. A following call therefore
                // takes the default branch of callOf and passes the current `this`, so
                // `base.method()` runs on the same object.
                if (e.kind == Kind::Base) {
                    materialize(e);
                    emit(OP_GETK, stringConst(id));
                    break;
                }
                // Whatever came before becomes the container and is loaded now, while the new
                // field stays unread. In `a.b.c = 1` only `c` is left as the target.
                materialize(e);
                e.kind = Kind::FieldK;
                e.index = stringConst(id);
                break;
            }
            case '[': {
                // A `[` on a new line could be the start of the next `[key] = value` entry of a
                // class or table. It is refused rather than taken as an index.
                if (_lex.newlineBefore) {
                    fail(L"cannot brake deref/or comma needed after [exp]=exp slot declaration");
                    return e;
                }
                lex();
                materialize(e);
                expression();
                expect(']');
                e.kind = Kind::Field;
                break;
            }
            case '(': {
                lex();
                callOf(e);
                break;
            }
            case TK_PLUSPLUS:
            case TK_MINUSMINUS: {
                // On a new line, `++` belongs to the next statement as its prefix.
                if (_lex.newlineBefore)
                    return e;
                int delta = _tok == TK_PLUSPLUS ? 1 : -1;
                lex();
                incDec(e, delta, true);
                return e;
            }
            default: return e;
            }
        }
    }
    void callOf(ExpState& e)
    {
        // A call needs the function, then `this`, then the arguments. For `obj.f()` the container
        // is turned into function and `this` (+1), or container and key are (+0); a free name
        // pushes both (+2). Any other value is called with the caller's own `this` from slot 0.
        switch (e.kind) {
        case Kind::Field: emit(OP_PREPCALL); break;
        case Kind::FieldK: emit(OP_PREPCALLK, e.index, 1, 0, static_cast<std::uint16_t>(memberCache(65535))); break;
        case Kind::Free: emit(OP_PREPCALLFREE, e.index, 2, 0, static_cast<std::uint16_t>(memberCache(65535))); break;
        default:
            materialize(e);
            emit(OP_LOADL, 0, 1);
            break;
        }
        // `this` counts as an argument. `f(1, 2)` has argc = 3 and four values on the stack, which
        // the call replaces with one.
        std::int32_t argc = 1;
        while (_tok != ')' && !_failed) {
            expression();
            ++argc;
            if (_tok == ',') {
                lex();
                // A comma must be followed by another argument, unlike in array and table
                // literals, where a last comma is accepted.
                if (_tok == ')') {
                    fail(L"expression expected, found ')'");
                    return;
                }
            } else if (_tok != ')') {
                fail(L"expected ')'");
                return;
            }
        }
        expect(')');
        emit(OP_CALL, argc, -argc);
        e.kind = Kind::Expr;
    }
    ExpState identifier(const std::wstring& name)
    {
        ExpState e;
        // The nearest meaning wins: a local, then a captured variable, then a compile-time
        // constant. What is left is a free name, looked up when the code runs. findOuter also
        // records the capture, so it must be called only for names that are really used.
        std::int32_t slot = findLocal(_fs, name);
        if (slot >= 0) {
            e.kind = Kind::Local;
            e.index = slot;
            return e;
        }
        std::int32_t outer = findOuter(_fs, name);
        if (outer >= 0) {
            e.kind = Kind::Outer;
            e.index = outer;
            return e;
        }
        Val c;
        if (lookupConst(name, c)) {
            // The constant's value is put straight into the code. Declaring the constant anew
            // later has no effect on code already compiled.
            emitValue(c);
            return e;
        }
        e.kind = Kind::Free;
        e.index = stringConst(name);
        return e;
    }
    ExpState primary()
    {
        ExpState e;
        switch (_tok) {
        case TK_INTEGER: emitValue(Val::integer(_lex.intValue)); lex(); break;
        case TK_FLOAT: emitValue(Val::number(_lex.floatValue)); lex(); break;
        case TK_STRING_LITERAL: emit(OP_LOADK, stringConst(_lex.stringValue), 1); lex(); break;
        case TK_NULL: emit(OP_LOADNULL, 0, 1); lex(); break;
        case TK_TRUE: emit(OP_LOADBOOL, 1, 1); lex(); break;
        case TK_FALSE: emit(OP_LOADBOOL, 0, 1); lex(); break;
        case TK___LINE__: emit(OP_LOADINT, static_cast<std::int32_t>(_lex.tokenLine), 1); lex(); break;
        case TK___FILE__: emit(OP_LOADK, stringConst(_source), 1); lex(); break;
        // Loaded as a plain value, not as Kind::Local, so that assigning to `this` fails as an
        // attempt to assign to an expression.
        case TK_THIS: emit(OP_LOADL, 0, 1); lex(); break;
        case TK_BASE: lex(); e.kind = Kind::Base; break;
        case TK_IDENTIFIER: {
            std::wstring id = _lex.stringValue;
            lex();
            e = identifier(id);
            break;
        }
        case TK_CONSTRUCTOR: {
            lex();
            e.kind = Kind::Free;
            e.index = stringConst(L"constructor");
            break;
        }
        case TK_DOUBLE_COLON: {
            lex();
            emit(OP_LOADROOT, 0, 1);
            std::wstring id = expectIdentifier();
            e.kind = Kind::FieldK;
            e.index = stringConst(id);
            break;
        }
        case '(': {
            lex();
            // The result is a plain value with kind Expr, so `(a) = 1` is refused.
            commaExpression();
            expect(')');
            break;
        }
        case '[': {
            lex();
            // The length isn't known yet. The operand is filled in after the last element: `[7, 8,
            // 9]` gets 3.
            std::int32_t at = emit(OP_NEWARRAY, 0, 1);
            std::int32_t n = 0;
            while (_tok != ']' && !_failed) {
                expression();
                emit(OP_APPEND, 0, -1);
                ++n;
                if (_tok == ',')
                    lex();
            }
            _fs->fp->code[static_cast<std::size_t>(at)].arg = n;
            expect(']');
            break;
        }
        case '{': {
            lex();
            std::int32_t at = emit(OP_NEWTABLE, 0, 1);
            std::int32_t slots = tableBody('}', false);
            _fs->fp->code[static_cast<std::size_t>(at)].arg = slots;  // room made at once
            break;
        }
        case TK_FUNCTION: {
            lex();
            functionExpression(L"", false);
            break;
        }
        case '@': {
            lex();
            functionExpression(L"", true);
            break;
        }
        case TK_CLASS: {
            lex();
            classExpression();
            break;
        }
        case TK_TYPEOF: case TK_CLONE: case '-': case '!': case '~': case TK_DELETE: case TK_RESUME:
        case TK_PLUSPLUS: case TK_MINUSMINUS:
            e = prefix();
            break;
        case TK_EOF:
            fail(L"expression expected");
            break;
        default:
            fail(L"expression expected");
            break;
        }
        return e;
    }
    // A literal's `name = value` with a value of one load takes the name from the constants:
    // one instruction fewer per entry.
    void emitLiteralSlot()
    {
        const std::vector<LineInfo>& lines = _fs->fp->lines;
        // The key must be a single constant load directly before a single value load, with no jump
        // target or new line between them. A longer value, such as a call, keeps the general form.
        if (tailFusible(2) && fromEnd(2).op == OP_LOADK && (lines.empty() || lines.back().ip <= pc() - 2)) {
            const Instr key = fromEnd(2), value = fromEnd(1);
            switch (value.op) {
            case OP_LOADL: case OP_LOADK: case OP_LOADINT: case OP_LOADFLOAT: case OP_LOADNULL: case OP_LOADBOOL: {
                FuncProto* fp = _fs->fp;
                if (fp->constants[static_cast<std::size_t>(key.arg)]._type != OT_STRING)
                    break;
                // `{ a = 5 }` was a load of "a" and a load of 5. The value moves one place
                // forward, and the second place becomes a slot instruction that names the key. A
                // key such as `[1]` has no string constant and is not changed.
                fp->code[static_cast<std::size_t>(pc() - 2)] = value;
                fp->code[static_cast<std::size_t>(pc() - 1)] = Instr{OP_NEWSLOTK, 0, 0, key.arg};
                _fs->depth -= 2;  // the key and the value were counted
                return;
            }
            default: break;
            }
        }
        // a = 1 keeps the table on the stack for the next entry, where a = 0 would keep the value.
        emit(OP_NEWSLOT, 0, -2, 1);
    }
    // Table constructor body after the opening brace: `key = value`, `[expr] = value`,
    // `"key" : value`, `function name(...)`; separators are optional commas.
    // The entries of a table literal; returns how many there are.
    std::int32_t tableBody(int terminator, bool)
    {
        // Also used for attribute blocks, which differ only in their closing token. The table
        // itself must already be on the stack; each round adds key and value above it and then
        // stores them. A repeated key is counted each time, so the result can exceed the final
        // number of slots.
        std::int32_t slots = 0;
        while (_tok != terminator && !_failed) {
            ++slots;
            if (_tok == TK_FUNCTION) {
                lex();
                std::wstring name = expectIdentifier();
                emit(OP_LOADK, stringConst(name), 1);
                functionExpression(name, false);
            } else if (_tok == '[') {
                lex();
                expression();
                expect(']');
                expect('=');
                expression();
            } else if (_tok == TK_STRING_LITERAL) {
                emit(OP_LOADK, stringConst(_lex.stringValue), 1);
                lex();
                if (_tok == ':' || _tok == '=')
                    lex();
                else
                    expect(':');
                expression();
            } else {
                std::wstring name = expectIdentifier();
                emit(OP_LOADK, stringConst(name), 1);
                if (_tok == ':' || _tok == '=')
                    lex();
                else
                    expect('=');
                expression();
            }
            emitLiteralSlot();
            if (_tok == ',')
                lex();
        }
        expect(terminator);
        return slots;
    }
    void classExpression()
    {
        // The optional base and attribute table are pushed first, in that order, and the flags in
        // `a` and `b` tell the instruction which of them are there.
        bool hasBase = false, hasAttrs = false;
        if (_tok == TK_EXTENDS) {
            lex();
            expression();
            hasBase = true;
        }
        if (_tok == TK_ATTR_OPEN) {
            lex();
            emit(OP_NEWTABLE, 0, 1);
            tableBody(TK_ATTR_CLOSE, false);
            hasAttrs = true;
        }
        // The class takes the place of whatever was pushed for it. With base and attributes two
        // values become one, a delta of -1; with neither it is +1.
        const std::int32_t at = emit(OP_CLASS, 0, 1 - (hasBase ? 1 : 0) - (hasAttrs ? 1 : 0), hasBase ? 1 : 0, hasAttrs ? 1 : 0);
        std::int32_t members = 0;  // the class makes room for them at once
        expect('{');
        while (_tok != '}' && !_failed) {
            bool hasMemberAttrs = false;
            // Attributes are pushed before the member's key and value. They stand before `static`,
            // and are read anew for each member.
            if (_tok == TK_ATTR_OPEN) {
                lex();
                emit(OP_NEWTABLE, 0, 1);
                tableBody(TK_ATTR_CLOSE, false);
                hasMemberAttrs = true;
            }
            bool isStatic = false;
            if (_tok == TK_STATIC) {
                isStatic = true;
                lex();
            }
            std::int32_t attrSlotDepth = _fs->depth;
            (void)attrSlotDepth;
            if (_tok == TK_FUNCTION) {
                lex();
                std::wstring name = expectIdentifier();
                emit(OP_LOADK, stringConst(name), 1);
                functionExpression(name, false);
            } else if (_tok == TK_CONSTRUCTOR) {
                // A constructor is an ordinary member stored under the name "constructor".
                lex();
                emit(OP_LOADK, stringConst(L"constructor"), 1);
                functionExpression(L"constructor", false, true);
            } else if (_tok == '[') {
                lex();
                expression();
                expect(']');
                expect('=');
                expression();
            } else {
                std::wstring name = expectIdentifier();
                emit(OP_LOADK, stringConst(name), 1);
                expect('=');
                expression();
            }
            // Stack: class [attrs] key value: NEWMEMBER wants class key value attrs.
            emit(OP_NEWMEMBER, 0, hasMemberAttrs ? -3 : -2, isStatic ? 1 : 0, hasMemberAttrs ? 1 : 0);
            ++members;
            if (_tok == ';' || _tok == ',')
                lex();
        }
        _fs->fp->code[static_cast<std::size_t>(at)].arg = members;
        expect('}');
    }
    // Parses parameters and body; leaves the closure on the stack.
    void functionExpression(const std::wstring& name, bool lambda, bool afterParenAlready = false)
    {
        (void)afterParenAlready;
        // An environment in brackets, `function[env](...)`, is evaluated in the enclosing function
        // and lies on the stack below the default values.
        bool hasEnv = false;
        if (_tok == '[') {
            lex();
            expression();
            expect(']');
            hasEnv = true;
        }
        // The new state isn't made current until the parameters are done. It begins with an empty
        // loop list, so a `break` in a nested function can't reach a loop outside it.
        FuncState fs;
        fs.parent = _fs;
        fs.fp = new FuncProto();
        fs.fp->objtype = OT_FUNCPROTO;
        fs.fpVal = Val(OT_FUNCPROTO, fs.fp);
        fs.fp->name = name.empty() ? Val() : _vm->makeString(name);
        fs.fp->source = _vm->makeString(_source);
        fs.locals.push_back(LocalVar{L"this", 0});
        fs.depth = 1;
        fs.fp->maxstack = 3;
        expect('(');
        std::int32_t ndefaults = 0;
        // Starts at 1 for `this`, and doubles as the slot of the next parameter: in `function f(a,
        // b)` a gets slot 1, b slot 2, and nparams ends as 3.
        std::int32_t nparams = 1;
        fs.fp->paramNames.push_back(_vm->makeString(L"this"));
        while (_tok != ')' && !_failed) {
            if (_tok == TK_VARPARAMS) {
                lex();
                fs.fp->varargs = true;
                if (_tok != ')')
                    fail(L"expected ')'");
                break;
            }
            std::wstring p = expectIdentifier();
            fs.locals.push_back(LocalVar{p, nparams});
            fs.fp->paramNames.push_back(_vm->makeString(p));
            ++nparams;
            if (_tok == '=') {
                lex();
                expression();  // in the enclosing function: defaults are made with the closure
                // After the first default every later parameter needs one as well, so the defaults
                // belong to the last `ndefaults` parameters.
                ++ndefaults;
            } else if (ndefaults > 0) {
                fail(L"expected '='");
            }
            if (_tok == ',')
                lex();
            else if (_tok != ')')
                fail(L"expected ')'");
        }
        expect(')');
        fs.fp->nparams = nparams;
        fs.fp->ndefaults = ndefaults;
        fs.depth = nparams;
        if (fs.fp->varargs) {
            fs.fp->paramNames.push_back(_vm->makeString(L"vargv"));
            // The extra arguments are in the slot after the last named parameter. `vargv` is not
            // included in nparams.
            fs.locals.push_back(LocalVar{L"vargv", nparams});
            fs.depth = nparams + 1;
        }
        if (fs.depth + 2 > fs.fp->maxstack)
            fs.fp->maxstack = fs.depth + 2;
        FuncState* saved = _fs;
        // From here on all code goes into the new function. `_fs` has to be set back before `fs`
        // goes out of scope, because it points to that local object.
        _fs = &fs;
        if (lambda) {
            expression();
            // The body is returned, so a call ending it is a tail call (a jump past it lands on
            // the return).
            if (!fs.fp->code.empty() && fs.fp->code.back().op == OP_CALL)
                fs.fp->code.back().op = OP_TAILCALL;
            emit(OP_RETURN, 0, -1);
        } else {
            // The body is a single statement, usually a block. The return after it serves paths
            // that run off the end.
            statement();
            emit(OP_RETURNNULL);
        }
        recordLocals(fs, 0);
        _fs = saved;
        std::int32_t idx = static_cast<std::int32_t>(_fs->fp->functions.size());
        _fs->fp->functions.push_back(fs.fpVal);
        // Emitted in the enclosing function. The closure replaces the default values and the
        // environment: with two defaults and an environment the delta is 1 - 2 - 1 = -2.
        emit(OP_CLOSURE, idx, 1 - ndefaults - (hasEnv ? 1 : 0), hasEnv ? 1 : 0);
    }

    // ---- statements ----
    void statements(int terminator)
    {
        while (_tok != terminator && _tok != TK_EOF && !_failed) {
            statement();
            // A statement that ended with `}` or `;` needs no further separator, which is why
            // _prevTok is kept.
            if (_prevTok != '}' && _prevTok != ';')
                endOfStatement();
        }
    }
    void block()
    {
        std::size_t count = _fs->locals.size();
        expect('{');
        statements('}');
        expect('}');
        closeScope(count);
    }
    void statement()
    {
        if (!enterNesting()) {
            --_nesting;
            return;
        }
        switch (_tok) {
        case ';': lex(); break;
        case '{': block(); break;
        case TK_IF: ifStatement(); break;
        case TK_WHILE: whileStatement(); break;
        case TK_DO: doStatement(); break;
        case TK_FOR: forStatement(); break;
        case TK_FOREACH: foreachStatement(); break;
        case TK_SWITCH: switchStatement(); break;
        case TK_LOCAL: localStatement(); break;
        case TK_RETURN:
        case TK_YIELD: {
            int kind = _tok;
            lex();
            // A single `yield` anywhere in its body makes the whole function a generator.
            if (kind == TK_YIELD)
                _fs->fp->generator = true;
            // The value has to start on the same line. `return` followed by a line break returns
            // null, and the next line is a statement of its own.
            if (_tok != ';' && _tok != '}' && _tok != TK_EOF && !_lex.newlineBefore) {
                commaExpression();
                // a jump to the end of the expression lands on the return, which stays; an
                // expression that failed may have emitted nothing
                const std::vector<Instr>& code = _fs->fp->code;
                // Within a try body the call must stay an ordinary one. A tail call would give up
                // this function's frame while its trap still has to catch errors from the callee.
                if (kind == TK_RETURN && _fs->traps == 0 && !code.empty() && code.back().op == OP_CALL)
                    _fs->fp->code.back().op = OP_TAILCALL;
                emit(kind == TK_RETURN ? OP_RETURN : OP_YIELD, 0, -1);
            } else {
                if (kind == TK_RETURN) {
                    emit(OP_RETURNNULL);
                } else {
                    emit(OP_LOADNULL, 0, 1);
                    emit(OP_YIELD, 0, -1);
                }
            }
            break;
        }
        case TK_BREAK:
        case TK_CONTINUE: jumpStatement(); break;
        case TK_FUNCTION: functionStatement(); break;
        case TK_CLASS: classStatement(); break;
        case TK_ENUM: enumStatement(); break;
        case TK_CONST: constStatement(); break;
        case TK_TRY: tryStatement(); break;
        case TK_THROW:
            lex();
            commaExpression();
            emit(OP_THROW, 0, -1);
            break;
        default:
            commaExpression();
            emitPop();
            break;
        }
        --_nesting;
    }
    void condition()
    {
        expect('(');
        commaExpression();
        expect(')');
    }
    void ifStatement()
    {
        lex();
        condition();
        // Both paths reach the end of the statement at the same depth: the jump consumes the
        // condition and scopedStatement closes whatever the branch declared.
        std::int32_t jz = emitJump(OP_JZ, -1);
        scopedStatement();
        // `if (c) x(); else y();`: the then-statement's ";" ends it, the else still follows
        if (_tok == ';' && _lex.peekIsElse())
            lex();
        if (_tok == TK_ELSE) {
            lex();
            std::int32_t jend = emitJump(OP_JMP);
            patchHere(jz);
            scopedStatement();
            patchHere(jend);
        } else {
            patchHere(jz);
        }
    }
    // A statement in its own scope (the body of if/while/for without braces may declare a local).
    void scopedStatement()
    {
        std::size_t count = _fs->locals.size();
        statement();
        closeScope(count);
    }
    void beginLoop(bool isSwitch)
    {
        // The counts are taken after the loop's own variables were declared, so `break` and
        // `continue` leave those on the stack; the loop's closeScope removes them later.
        _fs->loops.push_back(LoopContext{{}, {}, static_cast<std::int32_t>(_fs->locals.size()), _fs->traps, isSwitch});
    }
    void endLoop(std::int32_t continueTarget, std::int32_t breakTarget)
    {
        // To be called when the next instruction to be emitted is the one at breakTarget. That
        // position is marked as a target because the breaks land there.
        LoopContext ctx = std::move(_fs->loops.back());
        _fs->loops.pop_back();
        for (std::int32_t at : ctx.continues)
            patchTo(at, continueTarget);
        for (std::int32_t at : ctx.breaks)
            patchTo(at, breakTarget);
        markTarget();
    }
    void jumpStatement()
    {
        bool isBreak = _tok == TK_BREAK;
        lex();
        LoopContext* ctx = nullptr;
        // Searches from the innermost loop outwards. In a switch inside a while, `break` leaves
        // the switch and `continue` starts the next round of the while.
        for (std::size_t i = _fs->loops.size(); i-- > 0;) {
            if (isBreak || !_fs->loops[i].isSwitch) {
                ctx = &_fs->loops[i];
                break;
            }
        }
        if (!ctx) {
            fail(isBreak ? L"'break' has to be in a loop block" : L"'continue' has to be in a loop block");
            return;
        }
        // A jump out of a try body skips its normal end, so the traps set since the loop began are
        // removed here. The counter itself stays, because the code after this statement is still
        // inside the try.
        if (_fs->traps > ctx->trapCount)
            emit(OP_POPTRAP, _fs->traps - ctx->trapCount);
        std::size_t keep = static_cast<std::size_t>(ctx->localCount);
        if (_fs->locals.size() > keep) {
            std::int32_t slot = _fs->locals[keep].slot;
            // At run time this drops the locals declared inside the loop. The delta is 0 because
            // code that follows in the same block is still compiled with those locals in place.
            emit(OP_SETTOP, slot, 0);
        }
        std::int32_t at = emitJump(OP_JMP);
        (isBreak ? ctx->breaks : ctx->continues).push_back(at);
    }
    void whileStatement()
    {
        lex();
        // `continue` lands on the test here. The mark keeps the test from being merged with code
        // before the loop, which must not run again.
        std::int32_t top = pc();
        markTarget();
        condition();
        std::int32_t jz = emitJump(OP_JZ, -1);
        beginLoop(false);
        scopedStatement();
        // The repeated test at the bottom has to come before the exit is patched: when it fails,
        // control falls out of it to the place where `jz` lands.
        emitLoopBottom(top, jz);
        patchHere(jz);
        endLoop(top, pc());
    }
    void doStatement()
    {
        lex();
        std::int32_t top = pc();
        markTarget();
        beginLoop(false);
        scopedStatement();
        expect(TK_WHILE);
        // `continue` goes to the test, not to the start of the body. The body's scope is already
        // closed, so its locals can't be used in the condition.
        std::int32_t cont = pc();
        markTarget();
        condition();
        std::int32_t jnz = emitJump(OP_JNZ, -1);
        patchTo(jnz, top);
        endLoop(cont, pc());
    }
    void forStatement()
    {
        lex();
        // Taken before the initialiser, so a variable declared there lives until the whole loop is
        // closed.
        std::size_t count = _fs->locals.size();
        expect('(');
        if (_tok == TK_LOCAL)
            localStatement(false);
        else if (_tok != ';') {
            commaExpression();
            emitPop();
        }
        expect(';');
        std::int32_t top = pc();
        markTarget();
        // Stays -1 when there is no condition. The loop then has no exit of its own and ends only
        // through a jump or a return.
        std::int32_t jz = -1;
        if (_tok != ';') {
            commaExpression();
            jz = emitJump(OP_JZ, -1);
        }
        expect(';');
        // The increment is compiled here and moved after the body.
        std::int32_t incStart = pc();
        std::size_t lineStart = _fs->fp->lines.size();
        if (_tok != ')') {
            commaExpression();
            emitPop();
        }
        expect(')');
        // The text gives test, step, body, but the code has to run test, body, step. The step is
        // cut out with its line entries and added again after the body.
        std::vector<Instr> inc(_fs->fp->code.begin() + incStart, _fs->fp->code.end());
        std::vector<LineInfo> incLines(_fs->fp->lines.begin() + static_cast<std::ptrdiff_t>(lineStart), _fs->fp->lines.end());
        _fs->fp->code.resize(static_cast<std::size_t>(incStart));
        _fs->fp->lines.resize(lineStart);
        // The shortened line table no longer matches lastLine, so a new entry is forced.
        _fs->lastLine = -1;
        beginLoop(false);
        scopedStatement();
        // `continue` lands on the step, so the variable still advances.
        std::int32_t cont = pc();
        markTarget();
        // Positions move with the code: an entry at 12 from a step that began at 10 goes to 42 if
        // the step is put at 40.
        for (auto& l : incLines)
            _fs->fp->lines.push_back(LineInfo{l.ip - incStart + cont, l.line});
        _fs->lastLine = -1;
        // Jumps inside the step, as in `i = c ? 1 : 2`, keep their distances and need no patching.
        // The depth is right as well, because the step was counted when it was parsed and leaves
        // nothing behind.
        for (auto& i : inc)
            _fs->fp->code.push_back(i);
        if (jz >= 0)
            emitLoopBottom(top, jz, cont);
        else
            emitJumpBack(top);
        if (jz >= 0)
            patchHere(jz);
        endLoop(cont, pc());
        closeScope(count);
    }
    void foreachStatement()
    {
        lex();
        expect('(');
        // With one name it is the value; with two the first is the key.
        std::wstring first = expectIdentifier();
        std::wstring keyName, valName;
        if (_tok == ',') {
            lex();
            keyName = first;
            valName = expectIdentifier();
        } else {
            valName = first;
        }
        expect(TK_IN);
        std::size_t count = _fs->locals.size();
        expression();
        expect(')');
        // The loop keeps four neighbouring slots from `base` on: container, iterator, key and
        // value. They must be declared in this order with nothing between them, since the
        // instruction is given only `base`. `@` begins a lambda in scripts, so these hidden names
        // can't clash with a variable.
        std::int32_t base = declareLocal(L"@container");
        emit(OP_LOADNULL, 0, 1);
        declareLocal(L"@iterator");
        emit(OP_LOADNULL, 0, 1);
        declareLocal(keyName.empty() ? L"@key" : keyName);
        emit(OP_LOADNULL, 0, 1);
        declareLocal(valName);
        std::int32_t top = pc();
        markTarget();
        // Fetches the next element into the slots, or jumps to the end when there is none. It runs
        // on entry and after a `continue`.
        std::int32_t jexit = emit(OP_FOREACH, 0, 0, static_cast<std::uint8_t>(0));
        _fs->fp->code[static_cast<std::size_t>(jexit)].b = static_cast<std::uint16_t>(base);
        beginLoop(false);
        scopedStatement();
        // The next step at the bottom too (a = 1: jump back to the body unless done).
        std::int32_t again = emit(OP_FOREACH, 0, 0, static_cast<std::uint8_t>(1), static_cast<std::uint16_t>(base));
        // top + 1 is the first instruction of the body, just past the entry step, so normal rounds
        // don't go through the top again.
        patchTo(again, top + 1);
        patchHere(jexit);
        endLoop(top, pc());
        closeScope(count);
    }
    void switchStatement()
    {
        lex();
        std::size_t count = _fs->locals.size();
        condition();
        // The value is tested once per case, so it is kept as a hidden local and loaded anew for
        // each comparison.
        std::int32_t tmp = declareLocal(L"@switch");
        expect('{');
        beginLoop(true);
        std::int32_t pendingFall = -1;  // jump from the end of a case body into the next body
        std::int32_t pendingTest = -1;  // jump from a failed test to the next test
        while (_tok == TK_CASE && !_failed) {
            lex();
            if (pendingTest >= 0)
                patchHere(pendingTest);
            emit(OP_LOADL, tmp, 1);
            expression();
            expect(':');
            emit(OP_EQ, 0, -1);
            // Each case is laid out as test, body, jump. With values 1, 2 and 3, a switch on 3
            // goes from test to test through these jumps without entering a body before the third.
            pendingTest = emitJump(OP_JZ, -1);
            // A body that ends without `break` continues in the next body, past that case's test.
            // This patch has to come after the test's own jump is emitted.
            if (pendingFall >= 0)
                patchHere(pendingFall);
            std::size_t caseLocals = _fs->locals.size();
            while (_tok != TK_CASE && _tok != TK_DEFAULT && _tok != '}' && !_failed)
                statement();
            // The locals of a case are dropped before the jump into the next body, so the next
            // body finds the stack at the height it was compiled for.
            closeScope(caseLocals);
            pendingFall = emitJump(OP_JMP);
        }
        if (pendingTest >= 0)
            patchHere(pendingTest);
        if (pendingFall >= 0)
            patchHere(pendingFall);
        // `default` has to be the last part, as statements are then read up to the closing brace.
        // It is reached when all tests fail and also by running on from the last case.
        if (_tok == TK_DEFAULT) {
            lex();
            expect(':');
            std::size_t caseLocals = _fs->locals.size();
            while (_tok != '}' && !_failed)
                statement();
            closeScope(caseLocals);
        }
        expect('}');
        std::int32_t end = pc();
        endLoop(end, end);
        closeScope(count);
    }
    void localStatement(bool needEnd = true)
    {
        lex();
        if (_tok == TK_FUNCTION) {
            lex();
            std::wstring name = expectIdentifier();
            // `local function f` is `local f = function`: inside its body `f` is not yet the local.
            functionExpression(name, false);
            declareLocal(name);
            return;
        }
        for (;;) {
            std::wstring name = expectIdentifier();
            if (_failed)
                return;
            if (_tok == '=') {
                lex();
                // The name is declared only after this, so in `local x = x` the right side still
                // means an outer x.
                expression();
            } else {
                // A local without a value still needs its stack slot, so null is pushed for it.
                emit(OP_LOADNULL, 0, 1);
            }
            declareLocal(name);
            if (_tok != ',')
                break;
            lex();
        }
        (void)needEnd;
    }
    void functionStatement()
    {
        lex();
        ExpState target;
        bool fromRoot = false;
        if (_tok == TK_DOUBLE_COLON) {
            lex();
            emit(OP_LOADROOT, 0, 1);
            fromRoot = true;
        }
        std::wstring name = expectIdentifier();
        if (fromRoot) {
            target.kind = Kind::FieldK;
            target.index = stringConst(name);
        } else if (_tok == TK_DOUBLE_COLON) {
            // Here the first name is resolved like any other, so it can be a local or a captured
            // variable. An unqualified name is not: the function is always created in `this`.
            target = identifier(name);  // `function a::b` starts from whatever `a` names
        } else {
            target.kind = Kind::Free;
            target.index = stringConst(name);
        }
        std::wstring fullName = name;
        // Target: this.name, or a::b::c
        bool first = true;
        // Each `::` loads what has been named so far as the container for the next part. For
        // `a::b::c` that loads a, then reads b from it, and c remains as the key of the new slot.
        while (_tok == TK_DOUBLE_COLON && !_failed) {
            lex();
            if (first)
                materialize(target);
            else
                materialize(target);
            first = false;
            std::wstring part = expectIdentifier();
            target.kind = Kind::FieldK;
            target.index = stringConst(part);
            // The function is named after the last part alone, so `a::b::c` gives a function named
            // `c`.
            fullName = part;
        }
        if (target.kind == Kind::Free) {
            emit(OP_LOADL, 0, 1);
            emit(OP_LOADK, target.index, 1);
        } else {
            emit(OP_LOADK, target.index, 1);
        }
        functionExpression(fullName, false);
        emit(OP_NEWSLOT, 0, -2);
        // Changes the NEWSLOT just emitted into the form that leaves nothing on the stack.
        emitPop();
    }
    void classStatement()
    {
        lex();
        std::wstring name = expectIdentifier();
        ExpState target;
        // The first name is always treated as a member of `this` or a name found from there; a
        // local called the same is not considered. Further parts are separated by dots, where
        // function statements use `::`.
        target.kind = Kind::Free;
        target.index = stringConst(name);
        while (_tok == '.' && !_failed) {
            lex();
            materialize(target);
            std::wstring part = expectIdentifier();
            target.kind = Kind::FieldK;
            target.index = stringConst(part);
        }
        if (target.kind == Kind::Free) {
            emit(OP_LOADL, 0, 1);
            emit(OP_LOADK, target.index, 1);
        } else {
            emit(OP_LOADK, target.index, 1);
        }
        classExpression();
        emit(OP_NEWSLOT, 0, -2);
        emitPop();
    }
    bool constantValue(Val& out)
    {
        // Accepts one literal and no expression: the value has to be known while compiling, and no
        // code is emitted for it.
        bool negative = false;
        if (_tok == '-') {
            negative = true;
            lex();
        }
        switch (_tok) {
        case TK_INTEGER: out = Val::integer(negative ? -_lex.intValue : _lex.intValue); break;
        case TK_FLOAT: out = Val::number(negative ? -_lex.floatValue : _lex.floatValue); break;
        case TK_STRING_LITERAL:
            if (negative) {
                fail(L"scalar expected : integer, float");
                return false;
            }
            out = _vm->makeString(_lex.stringValue);
            break;
        case TK_TRUE: out = Val::boolean(true); break;
        case TK_FALSE: out = Val::boolean(false); break;
        default: fail(L"scalar expected : integer, float or string"); return false;
        }
        lex();
        return true;
    }
    void constStatement()
    {
        lex();
        std::wstring name = expectIdentifier();
        expect('=');
        Val v;
        if (!constantValue(v))
            return;
        // Takes effect during parsing, not when the script runs. The name is usable from the next
        // statement on and in scripts compiled later with the same VM state, even if the
        // declaration sits in a branch that is never executed.
        table(_vm->ss->constTable)->set(_vm->makeString(name), v);
    }
    void enumStatement()
    {
        lex();
        std::wstring name = expectIdentifier();
        Val e = _vm->newTable();
        expect('{');
        // Explicit values don't move this counter: in `enum E { A, B = 5, C }` A is 0, B is 5 and
        // C is 1.
        SQInteger next = 0;
        while (_tok != '}' && !_failed) {
            std::wstring key = expectIdentifier();
            Val v;
            if (_tok == '=') {
                lex();
                if (!constantValue(v))
                    return;
            } else {
                // an entry without a value takes the count of such entries before it
                v = Val::integer(next++);
            }
            table(e)->set(_vm->makeString(key), v);
            if (_tok == ',')
                lex();
        }
        expect('}');
        // The whole enum is one constant holding a table. `E.A` loads that table and reads A from
        // it, which emitGetK fuses into one instruction.
        table(_vm->ss->constTable)->set(_vm->makeString(name), e);
    }
    void tryStatement()
    {
        lex();
        // Its operand is patched like a jump and leads to the catch part.
        std::int32_t trap = emit(OP_PUSHTRAP);
        _fs->traps++;
        scopedStatement();
        // Lowered before the catch is compiled: the handler isn't protected by its own trap, and a
        // `break` in it must not try to remove that trap.
        _fs->traps--;
        // Only the normal way out passes here, to remove the trap and then skip the handler.
        emit(OP_POPTRAP, 1);
        std::int32_t jend = emitJump(OP_JMP);
        patchHere(trap);
        expect(TK_CATCH);
        expect('(');
        std::size_t count = _fs->locals.size();
        std::wstring name = expectIdentifier();
        expect(')');
        // This value appears without any instruction, so the depth and the stack limit are updated
        // by hand. It then becomes the slot of the catch variable.
        _fs->depth += 1;  // the VM pushes the error
        if (_fs->depth + 2 > _fs->fp->maxstack)
            _fs->fp->maxstack = _fs->depth + 2;
        declareLocal(name);
        scopedStatement();
        closeScope(count);
        // After the catch scope is closed, both ways leave the stack at the same height.
        patchHere(jend);
    }

    SQVM* _vm;
    Lexer _lex;
    std::wstring _source;
    FuncState* _fs = nullptr;
    int _tok = TK_EOF;
    int _prevTok = TK_EOF;
    SQInteger _prevLine = 1;  // code is emitted after its last token was read
    bool _failed = false;
    // Shared by expressions and statements, and not reset for nested functions, so it reflects the
    // real depth of the parser's recursion.
    int _nesting = 0;
};

bool Compiler::compile(Val& out)
{
    // The script itself is compiled as a function named "main" with `this` in slot 0 and its
    // arguments in `vargv`, slot 1. Top-level locals are therefore ordinary stack locals that
    // nested functions can capture.
    FuncState fs;
    fs.fp = new FuncProto();
    fs.fp->objtype = OT_FUNCPROTO;
    fs.fpVal = Val(OT_FUNCPROTO, fs.fp);
    fs.fp->name = _vm->makeString(L"main");
    fs.fp->source = _vm->makeString(_source);
    fs.fp->varargs = true;
    fs.locals.push_back(LocalVar{L"this", 0});
    fs.locals.push_back(LocalVar{L"vargv", 1});
    fs.depth = 2;
    fs.fp->maxstack = 4;
    _fs = &fs;
    // Loads the first token; every parsing method expects the current token to be ready in _tok.
    lex();
    statements(TK_EOF);
    if (!_failed && _tok != TK_EOF)
        fail(L"unexpected token");
    emit(OP_RETURNNULL);
    recordLocals(fs, 0);
    _fs = nullptr;
    // The code made so far is given up as a whole. `out` is not written on failure.
    if (_failed)
        return false;
    out = fs.fpVal;
    return true;
}

} // namespace

// Compiles a text and wraps the result in a closure bound to the VM's root table. Nothing is
// executed here.
bool compileScript(SQVM* v, const SQChar* text, SQInteger len, const SQChar* source, bool raiseError, Val& out)
{
    Compiler c(v, text, len, source);
    Val fp;
    if (!c.compile(fp)) {
        // The handler is called only if the caller asked for it and one is set. lastError gets the
        // message in either case, and `out` stays as it was.
        if (raiseError && v->ss->compilerError)
            v->ss->compilerError(v, c.error.c_str(), source ? source : L"", c.errorLine, c.errorColumn);
        v->lastError = v->makeString(c.error);
        return false;
    }
    Val root = v->root;
    out = v->newClosure(proto(fp), root);
    return true;
}

} // namespace sq
