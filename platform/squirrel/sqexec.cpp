// The dispatch loop. Script-to-script calls push frames instead of recursing, so the call
// depth is bounded by the frame limit, not by the C stack.

#include <cmath>
#include <cstring>

#include "platform/squirrel/sqopcodes.h"
#include "platform/squirrel/sqvm.h"

using namespace sq;

namespace {
// The cast is unchecked, so i must be an index the compiled function was given for its captured
// variables. OP_CLOSURE fills cl->outers in the order of the prototype's own outers list, and that
// order is what makes the i-th entry the right variable.
inline OuterObj* outerAt(Closure* cl, std::int32_t i) { return static_cast<OuterObj*>(cl->outers[static_cast<std::size_t>(i)]); }
// Script integers wrap on overflow. Signed overflow is undefined in C++, so the sum is formed on
// unsigned values and converted back: the largest integer plus 1 becomes the smallest.
inline SQInteger wrapAdd(SQInteger a, SQInteger b) { return static_cast<SQInteger>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b)); }
inline SQInteger wrapSub(SQInteger a, SQInteger b) { return static_cast<SQInteger>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)); }
// The low bits of a product are the same for signed and unsigned operands, so this gives the
// ordinary result whenever it fits (-3 * 5 is still -15) and wraps when it does not.
inline SQInteger wrapMul(SQInteger a, SQInteger b) { return static_cast<SQInteger>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b)); }

// Stack slots from the top up hold no reference (every pop releases its value), so a push
// fills its slot without releasing what was there.
SQ_INLINE void fillCopy(Val& slot, const SQObject& o)
{
    const SQObjectType t = o._type;
    const SQObjectValue v = o._unVal;  // read first: the stores below may alias o
    slot._type = t;
    slot._unVal = v;
    // The slot becomes one more owner beside o. Nulls, numbers and bools carry no count, and their
    // bits must not be taken for a pointer.
    if (ISREFCOUNTED(t))
        addRef(v.pRefCounted);
}
// After a native call: a suspend() it made leaves the frames as they are and hands its value out;
// wakeup() later puts the value it is given in the call's slot.
SQ_INLINE bool leaveSuspended(SQVM& vm, SQInteger fnslot, Val& result)
{
    // No suspension was asked for: the caller carries on, with the native's result already in the
    // call's slot.
    if (vm.suspended != 1)
        return false;
    // The slot is kept as an index, not a pointer, because the value stack may have moved by the
    // time the script is woken.
    vm.suspendTarget = static_cast<std::int32_t>(fnslot);
    result = vm.suspendValue;
    // Cleared so that the VM does not keep a second reference to a value it has already handed
    // out.
    vm.suspendValue.null();
    return true;
}
// Takes over the reference o holds (a getter's or shortcut's result) into a slot that holds
// none of its own.
SQ_INLINE void fillOwned(Val& slot, const SQObject& o)
{
    // No addRef here: the count stays as it is because ownership moves. Releasing o afterwards as
    // well would drop one reference too many.
    slot._type = o._type;
    slot._unVal = o._unVal;
}
SQ_INLINE void fillNull(Val& slot) { slot._type = OT_NULL; slot._unVal.raw = 0; }
SQ_INLINE void fillInteger(Val& slot, SQInteger i) { slot._type = OT_INTEGER; slot._unVal.nInteger = i; }
SQ_INLINE void fillBool(Val& slot, bool b) { slot._type = OT_BOOL; slot._unVal.nInteger = b ? 1 : 0; }
SQ_INLINE void fillFloat(Val& slot, SQFloat f)
{
    slot._type = OT_FLOAT;
    // A float can be narrower than the value union, so the whole union is zeroed first. Otherwise
    // bits of the slot's earlier value would stay beside the float.
    slot._unVal.raw = 0;
    slot._unVal.fFloat = f;
}
} // namespace

namespace {
// A fused test's comparison (0 <, 1 <=, 2 >, 3 >=) of a three-way result.
SQ_INLINE bool comparisonHolds(int kind, SQInteger c)
{
    // Only the sign of c matters. For 3 against 5, c is -1, so kinds 0 and 1 hold and 2 and 3 do
    // not. Whatever is not 0, 1 or 2 counts as >=, so callers pass just the kind bits of their
    // field.
    switch (kind) {
    case 0: return c < 0;
    case 1: return c <= 0;
    case 2: return c > 0;
    default: return c >= 0;
    }
}

// Two numbers, not both integers, ordered as compare() orders them: as floats (NaN is 0).
SQ_INLINE SQInteger floatOrder(const SQObject& a, const SQObject& b)
{
    // The integer side is rounded to a float before comparing, so an integer too large to be exact
    // as a float can come out equal to its neighbour.
    auto asFloat = [](const SQObject& o) { return o._type == OT_INTEGER ? static_cast<SQFloat>(o._unVal.nInteger) : o._unVal.fFloat; };
    const SQFloat x = asFloat(a), y = asFloat(b);
    // With a NaN both tests fail and the result is 0, so <= and >= hold against NaN while < and >
    // do not.
    return x < y ? -1 : (x > y ? 1 : 0);
}

// A loop's joined step, off its fast path: the local at stack index `at` moves by `delta` as
// `local++` moves it.
bool stepLocal(SQVM& vm, std::size_t at, int delta)
{
    // The value is copied and the local is named by index, because arith may run a script
    // metamethod and the stack may move under a reference. The local is written only at the end,
    // so a failed step leaves it as it was.
    Val old = vm.stack[at], r, d = Val::integer(delta);
    if (old._type == OT_INTEGER)
        r = Val::integer(wrapAdd(old._unVal.nInteger, delta));
    else if (!vm.arith(AR_ADD, old, d, r))
        return false;
    vm.stack[at] = std::move(r);
    return true;
}

// Whether the loop goes on: the local at `at` compared with `bound` holds (`kind` as above).
bool loopTestHolds(SQVM& vm, std::size_t at, const Val& bound, int kind, bool& holds)
{
    // Returns false only when compare fails, and then holds is left unset, so the caller must look
    // at the return value first. The local is copied because compare may run script code.
    Val x = vm.stack[at];
    SQInteger c;
    // Two integers are ordered as integers, without the rounding a trip through floats would
    // bring. An integer against a float is left to compare.
    if (x._type == OT_INTEGER && bound._type == OT_INTEGER)
        c = x._unVal.nInteger < bound._unVal.nInteger ? -1 : (x._unVal.nInteger > bound._unVal.nInteger ? 1 : 0);
    else if (x._type == OT_FLOAT && bound._type == OT_FLOAT)
        c = x._unVal.fFloat < bound._unVal.fFloat ? -1 : (x._unVal.fFloat > bound._unVal.fFloat ? 1 : 0);
    else if (!vm.compare(x, bound, c))
        return false;
    holds = comparisonHolds(kind, c);
    return true;
}

// The slot a name has in `this` itself (an instance's field or method, a table's own entry),
// or null when finding it takes delegation or metamethods.
// A table entry by key, through the lookup site's cache where it has one.
SQ_INLINE Table::Entry* findEntry(Table* t, const Val& key, MemberCache* cache)
{
    return cache ? t->find(key, cache->tableEntry) : t->find(key);
}

// Writing, an instance offers only its fields: methods and statics are read-only.
SQ_INLINE Val* ownSlot(const Val& self, const Val& key, MemberCache* cache, bool forWrite = false)
{
    // The pointer returned leads into the instance, class or table itself, not onto the value
    // stack, so growing the stack leaves it valid. Changing the object's own storage may not.
    if (self._type == OT_INSTANCE) {
        Instance* inst = instance(self);
        // slotOf gives one index that serves both cls->slots and inst->values, or a negative
        // number when the class has no such member.
        SQInteger s = inst->cls->slotOf(key, cache);
        if (s < 0)
            return nullptr;
        auto i = static_cast<std::size_t>(s);
        // A field has a value for each instance; any other member is shared and lives in the
        // class's slot.
        if (inst->cls->slots[i].field)
            return &inst->values[i];
        // Refusing a method or static here sends a write down the caller's general path, so the
        // value shared by the whole class is not overwritten through one instance.
        return forWrite ? nullptr : &inst->cls->slots[i].value;
    }
    if (self._type == OT_TABLE) {
        Table::Entry* e = findEntry(table(self), key, cache);
        return e ? &e->val : nullptr;
    }
    // Other types have no slot to offer, which sends the caller to the general get or set.
    return nullptr;
}
} // namespace

// Takes one step over four neighbouring stack slots: container, iterator, key and value. Running
// out is not a failure: done is set and true is returned, while false means an error was raised.
// The iterator slot alone carries the position from one step to the next.
bool SQVM::foreachStep(SQInteger slot, bool& done)
{
    // Each access indexes the stack afresh, since _nexti or a resumed generator may move it in the
    // middle of a step.
    auto S = [this, slot](int i) -> Val& { return stack[static_cast<std::size_t>(slot + i)]; };
    done = false;
    // A copy, so the container lives through the step even if script code run by it overwrites the
    // slot.
    Val container = S(0);
    switch (container._type) {
    case OT_ARRAY: {
        // An iterator that is not yet an integer means the first step. For a two-element array it
        // goes null, 1, 2: the steps give keys 0 and 1, and the third finds 2 >= 2 and ends. The
        // size is read again on each step, so elements appended by the loop's body are visited
        // too.
        SQInteger idx = S(1)._type == OT_INTEGER ? S(1)._unVal.nInteger : 0;
        Array* a = array(container);
        if (idx >= static_cast<SQInteger>(a->values.size())) {
            done = true;
            return true;
        }
        S(2).setInteger(idx);
        S(3) = realVal(a->values[static_cast<std::size_t>(idx)]);
        S(1).setInteger(idx + 1);
        return true;
    }
    case OT_STRING: {
        SQInteger idx = S(1)._type == OT_INTEGER ? S(1)._unVal.nInteger : 0;
        if (idx >= str(container)->len) {
            done = true;
            return true;
        }
        S(2).setInteger(idx);
        // The value is the character's code as an integer, not a string of length one.
        S(3).setInteger(static_cast<SQInteger>(str(container)->text[idx]));
        S(1).setInteger(idx + 1);
        return true;
    }
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
        Val mm;
        // A table without a delegate has nowhere to keep _nexti, so the lookup is skipped for it.
        // Instances and userdata are asked each time.
        if (container._type != OT_TABLE || table(container)->delegate) {
            if (metaMethod(container, MT_NEXTI, mm)) {
                // _nexti is given the previous iterator, null on the first step, and answers with
                // the next one, or with null to end the loop.
                Val iter = S(1), r;
                if (!callMeta(mm, container, 1, &iter, r))
                    return false;
                if (r._type == OT_NULL) {
                    done = true;
                    return true;
                }
                Val v;
                if (!get(container, r, v, false))
                    return false;
                // The answer of _nexti serves as both the iterator for the next step and the key
                // the script sees; the value was read from the container under that same key.
                S(1) = r;
                S(2) = r;
                S(3) = v;
                return true;
            }
        }
        if (container._type == OT_USERDATA)
            return raise(L"cannot iterate %ls", typeName(container._type));
        if (container._type == OT_TABLE) {
            Table* t = table(container);
            SQInteger pos = S(1)._type == OT_INTEGER ? S(1)._unVal.nInteger : 0;
            // pos is a position in the table's entries, not a count of steps. If next(1) answers
            // 3, entry 3 is delivered and 4 is stored, so the following step starts beyond it. A
            // negative answer means no entry is left.
            SQInteger n = t->next(pos);
            if (n < 0) {
                done = true;
                return true;
            }
            S(2) = t->entries[static_cast<std::size_t>(n)].key;
            S(3) = realVal(t->entries[static_cast<std::size_t>(n)].val);
            S(1).setInteger(n + 1);
            return true;
        }
        Instance* inst = instance(container);
        Table* members = inst->cls->members;
        SQInteger pos = S(1)._type == OT_INTEGER ? S(1)._unVal.nInteger : 0;
        SQInteger n = members->next(pos);
        if (n < 0) {
            done = true;
            return true;
        }
        // The members table maps a name to a slot index, held as an integer value. That index then
        // picks the instance's own value for a field, or the class's value for anything else.
        std::size_t s = static_cast<std::size_t>(members->entries[static_cast<std::size_t>(n)].val._unVal.nInteger);
        S(2) = members->entries[static_cast<std::size_t>(n)].key;
        S(3) = inst->cls->slots[s].field ? inst->values[s] : inst->cls->slots[s].value;
        S(1).setInteger(n + 1);
        return true;
    }
    case OT_CLASS: {
        Class* c = klass(container);
        SQInteger pos = S(1)._type == OT_INTEGER ? S(1)._unVal.nInteger : 0;
        SQInteger n = c->members->next(pos);
        if (n < 0) {
            done = true;
            return true;
        }
        std::size_t s = static_cast<std::size_t>(c->members->entries[static_cast<std::size_t>(n)].val._unVal.nInteger);
        S(2) = c->members->entries[static_cast<std::size_t>(n)].key;
        // There is no instance here, so a field shows the value kept in its class slot.
        S(3) = c->slots[s].value;
        S(1).setInteger(n + 1);
        return true;
    }
    case OT_GENERATOR: {
        Generator* g = generator(container);
        // Checked before resuming, so that a generator that had already finished gives an empty
        // loop.
        if (g->state == Generator::Dead) {
            done = true;
            return true;
        }
        Val r;
        if (!resumeGenerator(g, r))
            return false;
        // The resume ran the generator to its end. What it returned is not a yielded value, so r
        // is dropped and the loop stops.
        if (g->state == Generator::Dead) {
            done = true;
            return true;
        }
        // Generators have no keys of their own; the key is a running count from 0.
        SQInteger idx = S(1)._type == OT_INTEGER ? S(1)._unVal.nInteger : 0;
        S(2).setInteger(idx);
        S(3) = r;
        S(1).setInteger(idx + 1);
        return true;
    }
    default:
        return raise(L"cannot iterate %ls", typeName(container._type));
    }
}

namespace {
// Counts the runs nested on the C stack. The destructor takes the count back on whichever return
// leaves run(), including the error and suspend exits.
struct RunDepth {
    std::int32_t& depth;
    explicit RunDepth(std::int32_t& d) : depth(d) { ++depth; }
    ~RunDepth() { --depth; }
};
} // namespace

// The handler table takes the labels' addresses (a GNU extension): each hot handler jumps
// straight to the next one, so every handler has its own, better predicted, indirect jump.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
bool SQVM::run(Val& result, std::int32_t entryOverride)
{
    // The lowest frame this run owns. Errors unwind down to and including it, and frames below it
    // belong to outer runs. An override lets a run own frames already standing beneath the top
    // one.
    const std::int32_t entryIndex = entryOverride >= 0 ? entryOverride : static_cast<std::int32_t>(frames.size()) - 1;
    RunDepth depthGuard(runDepth);
#define SQ_HANDLER(name) &&L_##name,
    // Indexed by the opcode's number, so the labels must come in the order of the opcode values.
    // The assert that follows checks only that their number agrees.
    static void* const kHandlers[] = {SQ_OPCODES(SQ_HANDLER)};
#undef SQ_HANDLER
    static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == OP_COUNT);
    // These locals mirror the top frame. cur points into frames, whose storage can move, so after
    // a frame is pushed or popped they must be refreshed with SQ_RELOAD.
    Frame* cur = &frames.back();
    Closure* cl = cur->closure;
    FuncProto* fp = cl->fp();
    const Val* K = fp->constants.data();
    MemberCache* MC = fp->memberCaches.data();
    // From here on the local ip is the true position and cur->ip lags behind until SQ_SAVE_IP
    // stores it.
    const Instr* ip = cur->ip;
    SQInteger base = cur->base;
    const Instr* I = nullptr;  // the instruction running (fields read as needed, not copied)
    // The value stack's first slot, kept in a register: re-read after anything that can grow the
    // stack (a call out of the loop, a push that checks for room), and at the top of the loop,
    // where every slow path comes back.
    Val* st = stack.data();

    // Macros rather than lambdas: a lambda capturing the loop state by reference keeps ip and
    // base in memory instead of registers.
    // Free names resolve in the root table the closure was made under (setroot changes it).
#define SQ_ROOT() (cl->root._type == OT_TABLE ? static_cast<const Val&>(cl->root) : static_cast<const Val&>(root))
    // A jump; a backward one counts against the budget.
#define SQ_JUMP(offset) ((ip += (offset)), (offset) >= 0 || checkBudget())
// Takes ip from the frame now on top, so a caller's frame must have stored its own ip before
// another was pushed over it. Without that it would resume at an old position and repeat
// instructions.
#define SQ_RELOAD()                          \
    do {                                     \
        cur = &frames.back();                \
        cl = cur->closure;                   \
        fp = cl->fp();                       \
        K = fp->constants.data();            \
        MC = fp->memberCaches.data();        \
        ip = cur->ip;                        \
        base = cur->base;                    \
        st = stack.data();                   \
    } while (0)
    // The stack may have moved: st is stale until re-read.
#define SQ_RESTACK() (st = stack.data())
    // This frame's locals.
#define B (st + base)
    // The member cache an instruction field names (0: none).
#define SQ_CACHE(field) ((field) ? &MC[(field) - 1] : nullptr)
    // The next instruction, from a handler that has no live objects left to destroy. The frame's
    // ip is not stored here: only handlers that can fail, call out or switch frames need it, and
    // they store it themselves (SQ_SAVE_IP) before doing so.
#define SQ_NEXT()                            \
    do {                                     \
        I = ip++;                            \
        goto* kHandlers[I->op];              \
    } while (0)
    // The frame resumes after the running instruction; line lookups step back one.
#define SQ_SAVE_IP() (cur->ip = I + 1)
    // A failure in a handler that has not stored the frame's ip.
#define SQ_FAIL()                            \
    do {                                     \
        SQ_SAVE_IP();                        \
        goto error;                          \
    } while (0)

    // An error is to be raised at the point where execution continues. The flag is cleared first
    // so it fires once, and the jump gives this frame's own traps their chance to catch it.
    if (throwOnResume) {
        throwOnResume = false;
        goto error;
    }
    for (;;) {
      {
        SQ_RESTACK();
        // As SQ_NEXT (the handlers store the frame's ip where they need it); the switch only
        // places the handlers.
        SQ_NEXT();
        switch (I->op) {
        case OP_NOP: L_OP_NOP: break;
        // The pushes below make no room check of their own. They rely on the call path having
        // checked the function's maxstack before its frame began.
        case OP_LOADNULL: L_OP_LOADNULL: fillNull(st[top++]); SQ_NEXT();
        case OP_LOADBOOL: L_OP_LOADBOOL: fillBool(st[top++], I->arg != 0); SQ_NEXT();
        case OP_LOADINT: L_OP_LOADINT: fillInteger(st[top++], I->arg); SQ_NEXT();
        case OP_LOADFLOAT: L_OP_LOADFLOAT: {
            SQFloat f;
            // The operand holds the float's bits, not a number to convert, so they are copied over
            // unchanged.
            std::memcpy(&f, &I->arg, 4);
            fillFloat(st[top++], f);
            SQ_NEXT();
        }
        case OP_LOADK: L_OP_LOADK: fillCopy(st[top++], K[I->arg]); SQ_NEXT();
        case OP_LOADL: L_OP_LOADL: fillCopy(st[top++], B[I->arg]); SQ_NEXT();
        case OP_LOADL2: L_OP_LOADL2:
            fillCopy(st[top], B[I->a]);
            fillCopy(st[top + 1], B[I->b]);
            top += 2;
            SQ_NEXT();
        // An assignment is an expression: the value is copied and stays on the stack as its
        // result. OP_STORELP is the form that moves the value and drops it.
        case OP_STOREL: L_OP_STOREL: B[I->arg] = st[top - 1]; SQ_NEXT();
        case OP_STORELP: L_OP_STORELP:
            B[I->arg] = std::move(st[top - 1]);
            --top;
            SQ_NEXT();
        case OP_LOADOUTER: L_OP_LOADOUTER: st[top++] = outerAt(cl, I->arg)->value(); break;
        case OP_STOREOUTER: L_OP_STOREOUTER: outerAt(cl, I->arg)->value() = st[top - 1]; break;
        case OP_LOADROOT: L_OP_LOADROOT: st[top++] = SQ_ROOT(); break;
        case OP_LOADCONSTS: L_OP_LOADCONSTS: st[top++] = ss->constTable; break;
        case OP_GET: L_OP_GET: {
            Val& o = st[top - 2];
            const Val& k = st[top - 1];
            if (o._type == OT_ARRAY && k._type == OT_INTEGER) {
                std::vector<Val>& vals = array(o)->values;
                // As an unsigned number a negative index becomes huge, so one comparison rejects
                // both ends: -1 turns into 2^64 - 1, which is not below any size. The general get
                // then deals with it.
                auto i = static_cast<std::uint64_t>(k._unVal.nInteger);
                if (i < vals.size()) {
                    --top;  // the key is an integer: nothing to release
                    st[top]._type = OT_NULL;
                    o = realVal(vals[i]);
                    SQ_NEXT();
                }
            } else if (o._type == OT_TABLE) {
                if (Table::Entry* e = table(o)->find(k)) {
                    {
                        // Copied out before the key and the table leave the stack, since the stack
                        // may hold the last reference to the table and with it the entry. The
                        // inner block ends the copy's life before the computed goto.
                        Val v = realVal(e->val);
                        pop();
                        st[top - 1] = std::move(v);
                    }
                    SQ_NEXT();
                }
            }
            // The general lookup may run metamethods, which need a stored ip and can move the
            // stack. The result therefore goes to a temporary and st is read again before it is
            // placed.
            SQ_SAVE_IP();
            Val tmp;
            if (!get(st[top - 2], st[top - 1], tmp, false))
                goto error;
            SQ_RESTACK();
            pop();
            st[top - 1] = std::move(tmp);
            break;
        }
        case OP_GETKK: L_OP_GETKK:
            // Pushes the constant that is to be the container; the shared code below then replaces
            // it with the member named by K[I->arg].
            fillCopy(st[top++], K[I->a]);
            [[fallthrough]];  // then read as OP_GETK, whose fields it shares
        case OP_GETK: L_OP_GETK: {
            Val& o = st[top - 1];
            if (Val* slot = ownSlot(o, K[I->arg], SQ_CACHE(I->b))) {
                o = realVal(*slot);
                SQ_NEXT();
            }
            // An instance's class has just been searched: straight on to its member getter, _get
            // and the delegate.
            SQ_SAVE_IP();
            // Remembers how the member getter answered: 1 means r holds the value, and -1 that no
            // getter was asked. The outcome 0 is passed on to getMissingMember.
            int got = -1;
            if (o._type == OT_INSTANCE) {
                SQObject r;
                got = readByMemberGetter(o, K[I->arg], r);
                if (got == 1) {
                    // The value takes the instance's slot with the reference the getter gave it.
                    SQGCObject* self = o._unVal.pRefCounted;
                    fillOwned(o, r);
                    releaseObj(self);
                    SQ_NEXT();
                }
            }
            // Declared after the jump above: a computed goto may not leave the scope of a local
            // with a destructor.
            Val tmp;
            // ownSlot has already missed, so an instance goes to the lookup for missing members
            // rather than through a full get, which other types still need.
            if (o._type == OT_INSTANCE ? !getMissingMember(st[top - 1], K[I->arg], tmp, false, got == 0)
                                       : !get(o, K[I->arg], tmp, false))
                goto error;
            SQ_RESTACK();
            st[top - 1] = std::move(tmp);
            break;
        }
        case OP_SET: L_OP_SET: {
            Val& o = st[top - 3];
            const Val& k = st[top - 2];
            if (o._type == OT_ARRAY && k._type == OT_INTEGER) {
                std::vector<Val>& vals = array(o)->values;
                auto i = static_cast<std::uint64_t>(k._unVal.nInteger);
                if (i < vals.size()) {
                    // The value is copied into the element and then moved down into the
                    // container's slot as the result of the assignment. With the container at 7,
                    // the key at 8 and the value at 9, top goes from 10 to 8.
                    vals[i] = st[top - 1];
                    o = std::move(st[top - 1]);
                    top -= 2;
                    // This slot held the integer key, which has no reference to release, so
                    // marking it null is enough to keep the slots above top empty.
                    st[top]._type = OT_NULL;
                    SQ_NEXT();
                }
            } else if (o._type == OT_TABLE) {
                // Only a key the table already has is written here. A missing one goes to the
                // general set, which decides what that means.
                if (Table::Entry* e = table(o)->find(k)) {
                    e->val = st[top - 1];
                    o = std::move(st[top - 1]);
                    pop(2);
                    SQ_NEXT();
                }
            }
            SQ_SAVE_IP();
            if (!set(st[top - 3], st[top - 2],
                     st[top - 1], false))
                goto error;
            SQ_RESTACK();
            st[top - 3] = std::move(st[top - 1]);
            pop(2);
            break;
        }
        case OP_NEWSLOT: L_OP_NEWSLOT: SQ_SAVE_IP(); {
            Val& o = st[top - 3];
            const Val& k = st[top - 2];
            if (o._type == OT_TABLE && (k._type == OT_STRING || k._type == OT_INTEGER)) {
                // A valid key, and no _newslot to call: a plain table, or a key the table has (a
                // script declaring its functions again in the root table).
                Table* t = table(o);
                // Without a delegate no lookup is needed, because set covers both a new key and an
                // old one. With a delegate only an existing entry is replaced here; a new key
                // falls through to newSlot.
                Table::Entry* e = t->delegate ? t->find(k) : nullptr;
                if (!t->delegate || e) {
                    if (e)
                        e->val = st[top - 1];
                    else
                        t->set(k, st[top - 1]);
                    // I->a says what stays on the stack: 0 leaves the value in the container's
                    // place, 2 removes everything, and 1 leaves the container.
                    if (I->a == 0)
                        o = std::move(st[top - 1]);
                    pop(I->a == 2 ? 3 : 2);
                    SQ_NEXT();
                }
            }
            if (!newSlot(st[top - 3], st[top - 2],
                         st[top - 1], false))
                goto error;
            SQ_RESTACK();
            if (I->a == 0)
                st[top - 3] = std::move(st[top - 1]);
            pop(I->a == 2 ? 3 : 2);
            break;
        }
        case OP_DELETE: L_OP_DELETE: SQ_SAVE_IP(); {
            Val old;
            if (!deleteSlot(st[top - 2], st[top - 1], old))
                goto error;
            SQ_RESTACK();
            pop();
            // The removed value replaces the container as the result of the delete expression.
            st[top - 1] = std::move(old);
            break;
        }
        case OP_GETFREE: L_OP_GETFREE: {
            // Local 0 is `this`, which is searched before the root table.
            if (Val* slot = ownSlot(B[0], K[I->arg], SQ_CACHE(I->b))) {
                fillCopy(st[top++], realVal(*slot));
                SQ_NEXT();
            }
            SQ_SAVE_IP();
            Val tmp;
            // Cleared so that a failed get can be read two ways. If lastError is still null the
            // name was simply not found and the root table is tried; if it is set, a metamethod
            // raised a real error that must not be hidden by that second lookup.
            lastError.null();
            if (!get(B[0], K[I->arg], tmp, false, true)) {
                if (!lastError.isNull())
                    goto error;
                Val r = SQ_ROOT();
                if (!get(r, K[I->arg], tmp, false))
                    goto error;
            }
            SQ_RESTACK();
            st[top++] = std::move(tmp);
            break;
        }
        case OP_SETFREE: L_OP_SETFREE: SQ_SAVE_IP(); {
            if (B[0]._type == OT_INSTANCE) {
                // A field of `this` (a method setting its own member): no root lookup applies.
                Instance* inst = instance(B[0]);
                // Only a field is written in place. A method or static of the same name goes on to
                // the general path below.
                SQInteger s = inst->cls->slotOf(K[I->arg], SQ_CACHE(I->b));
                if (s >= 0 && inst->cls->slots[static_cast<std::size_t>(s)].field) {
                    Val& field = inst->values[static_cast<std::size_t>(s)];
                    // I->a of 1 marks a statement, so the value can be moved and dropped.
                    // Otherwise it is copied and remains as the expression's result.
                    if (I->a == 1) {
                        field = std::move(st[top - 1]);
                        --top;
                    } else {
                        field = st[top - 1];
                    }
                    SQ_NEXT();
                }
            }
            {
                // Copies, because set may run script code that changes the stack they came from.
                Val self = B[0];
                Val key = K[I->arg];
                Val v = st[top - 1];
                // A name that `this` already has wins over a root entry of the same name. The root
                // is written only when `this` lacks the name and the root has it; in the remaining
                // cases set on `this` decides.
                bool inSelf = (self._type == OT_TABLE && table(self)->find(key)) ||
                              (self._type == OT_INSTANCE && instance(self)->cls->slotOf(key) >= 0) ||
                              (self._type == OT_CLASS && klass(self)->slotOf(key) >= 0);
                if (const Val& r = SQ_ROOT(); !inSelf && r._type == OT_TABLE && table(r)->find(key))
                    table(r)->set(key, v);
                else if (!set(self, key, v, false))
                    goto error;
            }
            if (I->a == 1)
                pop();
            break;
        }
        case OP_COMPOUND: L_OP_COMPOUND: SQ_SAVE_IP(); {
            Val& o = st[top - 3];
            const Val& k = st[top - 2];
            const Val& x = st[top - 1];
            // Relies on the arithmetic codes starting with add, subtract, multiply and divide, in
            // that order, so that one comparison selects all four.
            if (o._type == OT_ARRAY && k._type == OT_INTEGER && I->a <= AR_DIV) {
                std::vector<Val>& vals = array(o)->values;
                auto i = static_cast<std::uint64_t>(k._unVal.nInteger);
                if (i < vals.size()) {
                    Val& e = vals[i];
                    bool done = false;
                    // Updates the element where it lies. Integer division is not done here: a
                    // divisor of 0 is undefined in C++, so it is left to arith.
                    if (e._type == OT_FLOAT && x._type == OT_FLOAT) {
                        SQFloat p = e._unVal.fFloat, q = x._unVal.fFloat;
                        e._unVal.fFloat = I->a == AR_ADD ? p + q : (I->a == AR_SUB ? p - q : (I->a == AR_MUL ? p * q : p / q));
                        done = true;
                    } else if (e._type == OT_INTEGER && x._type == OT_INTEGER && I->a <= AR_MUL) {
                        SQInteger p = e._unVal.nInteger, q = x._unVal.nInteger;
                        e._unVal.nInteger = I->a == AR_ADD ? wrapAdd(p, q) : (I->a == AR_SUB ? wrapSub(p, q) : wrapMul(p, q));
                        done = true;
                    }
                    if (done) {
                        top -= 2;  // key and operand are numbers
                        st[top]._type = OT_NULL;
                        st[top + 1]._type = OT_NULL;
                        // With an element of 7, `a[2] += 5` stores 12. The stack held the array, 2
                        // and 5, and now holds just 12, or nothing for a statement.
                        if (I->b == 1)
                            pop();  // a statement: the value is not kept
                        else
                            o = e;  // a number, copied before the container is let go
                        SQ_NEXT();
                    }
                }
            }
            // Copies, since each of the three calls below may run script code and move the stack.
            Val obj = st[top - 3];
            Val key = st[top - 2];
            Val v = st[top - 1];
            Val old, r;
            // The chain stops at the first failure, so nothing is written back unless both the
            // read and the arithmetic succeeded.
            if (!get(obj, key, old, false) || !arith(I->a, old, v, r) || !set(obj, key, r, false))
                goto error;
            SQ_RESTACK();
            pop(3);
            if (I->b != 1)
                push(std::move(r));
            break;
        }
        case OP_COMPOUNDFREE: L_OP_COMPOUNDFREE:
        case OP_INCDECFREE: L_OP_INCDECFREE: SQ_SAVE_IP(); {
            // The step is stored as I->a = step + 1, which keeps the field unsigned: 0 means -1
            // and 2 means +1.
            Val operand = I->op == OP_INCDECFREE ? Val::integer(static_cast<int>(I->a) - 1)
                                                 : Val(st[top - 1]);
            // For OP_COMPOUNDFREE the low seven bits are the operation. The top bit marks a
            // statement and is looked at again when the result is placed.
            std::uint8_t op = I->op == OP_INCDECFREE ? static_cast<std::uint8_t>(AR_ADD) : static_cast<std::uint8_t>(I->a & 0x7f);
            Val old, r;
            // Asks for a writable slot, so a method is never updated in place. OP_INCDECFREE
            // passes no cache because its I->b says which value to leave on the stack.
            Val* slot = ownSlot(B[0], K[I->arg], I->op == OP_COMPOUNDFREE ? SQ_CACHE(I->b) : nullptr, true);
            // old and r are both kept, since only the end of the handler decides whether the value
            // before or after the update is pushed.
            if (slot && slot->_type == OT_INTEGER && operand._type == OT_INTEGER && op <= AR_MUL) {
                SQInteger p = slot->_unVal.nInteger, q = operand._unVal.nInteger;
                old = *slot;
                slot->_unVal.nInteger = op == AR_ADD ? wrapAdd(p, q) : (op == AR_SUB ? wrapSub(p, q) : wrapMul(p, q));
                r = *slot;
            } else if (slot && slot->_type == OT_FLOAT && operand._type == OT_FLOAT && op <= AR_DIV) {
                SQFloat p = slot->_unVal.fFloat, q = operand._unVal.fFloat;
                old = *slot;
                slot->_unVal.fFloat = op == AR_ADD ? p + q : (op == AR_SUB ? p - q : (op == AR_MUL ? p * q : p / q));
                r = *slot;
            } else if (slot && (slot->_type & SQOBJECT_NUMERIC) && (operand._type & SQOBJECT_NUMERIC)) {
                // A number field of `this`: no metamethod can run, so update it in place.
                old = *slot;
                if (!arith(op, old, operand, r))
                    goto error;
                SQ_RESTACK();
                *slot = r;
            } else {
                Val self = B[0];
                Val key = K[I->arg];
                // The write must go where the read succeeded: `this` when it has the name,
                // otherwise the root table.
                Val target = self;
                lastError.null();
                if (!get(self, key, old, false, true)) {
                    if (!lastError.isNull())
                        goto error;
                    target = SQ_ROOT();
                    if (!get(target, key, old, false))
                        goto error;
                }
                if (!arith(op, old, operand, r) || !set(target, key, r, false))
                    goto error;
                SQ_RESTACK();
            }
            if (I->op == OP_COMPOUNDFREE && (I->a & 0x80))
                pop();  // a statement: the value is not kept
            else if (I->op == OP_COMPOUNDFREE)
                st[top - 1] = std::move(r);
            else if (I->b != 2)
                push(I->b == 1 ? std::move(old) : std::move(r));
            break;
        }
        case OP_INCDEC: L_OP_INCDEC: SQ_SAVE_IP(); {
            Val obj = st[top - 2];
            Val key = st[top - 1];
            Val old, r;
            // Encoded as step + 1, so I->a of 0 gives -1 and 2 gives +1.
            Val delta = Val::integer(static_cast<int>(I->a) - 1);
            if (!get(obj, key, old, false) || !arith(AR_ADD, old, delta, r) || !set(obj, key, r, false))
                goto error;
            SQ_RESTACK();
            pop(2);
            push(I->b == 1 ? std::move(old) : std::move(r));
            break;
        }
        case OP_INCL: L_OP_INCL: {
            Val& l = B[I->arg];
            int delta = static_cast<int>(I->a) - 1;
            if (l._type == OT_INTEGER) {
                // The old value has to be pushed before the update. With a local of 5, I->a of 2
                // and I->b of 1, 5 is pushed and the local becomes 6; with I->b of 0, 6 is pushed
                // instead.
                if (I->b == 1)
                    fillInteger(st[top++], l._unVal.nInteger);
                l._unVal.nInteger = wrapAdd(l._unVal.nInteger, delta);
                if (I->b == 0)
                    fillInteger(st[top++], l._unVal.nInteger);
                SQ_NEXT();
            }
            SQ_SAVE_IP();
            Val old = l, r, d = Val::integer(delta);
            if (!arith(AR_ADD, old, d, r))
                goto error;
            SQ_RESTACK();
            // Addressed through the fresh st, because the reference l may point into the stack's
            // former storage after arith.
            st[base + I->arg] = r;
            if (I->b == 1)
                push(std::move(old));
            else if (I->b == 0)
                push(std::move(r));
            break;
        }
        case OP_ARITH: L_OP_ARITH: {
            Val& a = st[top - 2];
            const Val& b = st[top - 1];
            // Division is left out of the fast path here, so a zero divisor is dealt with in
            // arith.
            if (I->a <= AR_MUL) {
                if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
                    SQInteger x = a._unVal.nInteger, y = b._unVal.nInteger;
                    a._unVal.nInteger = I->a == AR_ADD ? wrapAdd(x, y) : (I->a == AR_SUB ? wrapSub(x, y) : wrapMul(x, y));
                    // Both operands are numbers, so the right one can be dropped without a
                    // release. The result already stands in the left one's slot.
                    --top;
                    SQ_NEXT();
                }
                if (a._type == OT_FLOAT && b._type == OT_FLOAT) {
                    SQFloat x = a._unVal.fFloat, y = b._unVal.fFloat;
                    a._unVal.fFloat = I->a == AR_ADD ? x + y : (I->a == AR_SUB ? x - y : x * y);
                    --top;
                    SQ_NEXT();
                }
            }
            SQ_SAVE_IP();
            // When the shortcut succeeds it has already replaced both operands with the result, so
            // nothing is popped here.
            if (a._type == OT_INSTANCE && arithTopByShortcut(I->a)) {
                SQ_RESTACK();
                SQ_NEXT();
            }
            Val r;
            if (!arith(I->a, st[top - 2], st[top - 1], r, true))
                goto error;
            SQ_RESTACK();
            pop();
            st[top - 1] = std::move(r);
            break;
        }
        case OP_ADD: L_OP_ADD:
        case OP_SUB: L_OP_SUB:
        case OP_MUL: L_OP_MUL:
        case OP_DIV: L_OP_DIV:
        case OP_MOD: L_OP_MOD: {
            Val& a = st[top - 2];
            const Val& b = st[top - 1];
            // Integer division and remainder go to arith, because a divisor of 0 must not reach
            // the C++ operators.
            if (a._type == OT_INTEGER && b._type == OT_INTEGER && I->op <= OP_MUL) {
                SQInteger x = a._unVal.nInteger, y = b._unVal.nInteger;
                a._unVal.nInteger = I->op == OP_ADD ? wrapAdd(x, y) : (I->op == OP_SUB ? wrapSub(x, y) : wrapMul(x, y));
                --top;
                SQ_NEXT();
            }
            if (a._type == OT_FLOAT && b._type == OT_FLOAT && I->op != OP_MOD) {
                SQFloat x = a._unVal.fFloat, y = b._unVal.fFloat;
                a._unVal.fFloat = I->op == OP_ADD ? x + y : (I->op == OP_SUB ? x - y : (I->op == OP_MUL ? x * y : x / y));
                --top;
                SQ_NEXT();
            }
            SQ_SAVE_IP();
            // Subtracting OP_ADD turns the opcode into the arithmetic code, so OP_ADD to OP_MOD
            // must stay consecutive and in the same order as the codes arith and the shortcut
            // take.
            if (a._type == OT_INSTANCE && arithTopByShortcut(static_cast<std::uint8_t>(I->op - OP_ADD))) {
                SQ_RESTACK();
                SQ_NEXT();
            }
            // joinTop puts the joined string in place of both operands. If it declines, arith
            // makes the sum.
            if (I->op == OP_ADD && a._type == OT_STRING && b._type == OT_STRING && joinTop()) {
                SQ_RESTACK();
                SQ_NEXT();
            }
            Val r;
            if (!arith(static_cast<std::uint8_t>(I->op - OP_ADD), a, b, r, true))
                goto error;
            SQ_RESTACK();
            pop();
            st[top - 1] = std::move(r);
            break;
        }
        case OP_EQ: L_OP_EQ:
        case OP_NE: L_OP_NE: {
            const Val& x = st[top - 2];
            const Val& y = st[top - 1];
            if (y._type == OT_NULL || x._type == OT_NULL) {
                // against null: equal only to null, and nothing to release but the other side
                bool eq = x._type == y._type;
                pop(2);
                fillBool(st[top++], I->op == OP_EQ ? eq : !eq);
                SQ_NEXT();
            }
            SQ_SAVE_IP();
            bool eq = equal(st[top - 2], st[top - 1]);
            SQ_RESTACK();
            pop();
            st[top - 1].setBool(I->op == OP_EQ ? eq : !eq);
            SQ_NEXT();
        }
        case OP_LT: L_OP_LT:
        case OP_LE: L_OP_LE:
        case OP_GT: L_OP_GT:
        case OP_GE: L_OP_GE:
        case OP_CMP3: L_OP_CMP3: {
            const Val& a = st[top - 2];
            const Val& b = st[top - 1];
            SQInteger c;
            if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
                c = a._unVal.nInteger < b._unVal.nInteger ? -1 : (a._unVal.nInteger > b._unVal.nInteger ? 1 : 0);
            } else if ((a._type & SQOBJECT_NUMERIC) && (b._type & SQOBJECT_NUMERIC)) {
                // Two integers were handled above, so at least one side is a float here and the
                // integer side, if there is one, is rounded to a float.
                c = floatOrder(a, b);
            } else {
                SQ_SAVE_IP();
                if (!compare(a, b, c))
                    goto error;
                SQ_RESTACK();
            }
            pop();
            // The left operand's slot receives the answer, a bool for the four tests and the
            // three-way result itself for OP_CMP3.
            Val& r = st[top - 1];
            switch (I->op) {
            case OP_LT: r.setBool(c < 0); break;
            case OP_LE: r.setBool(c <= 0); break;
            case OP_GT: r.setBool(c > 0); break;
            case OP_GE: r.setBool(c >= 0); break;
            default: r.setInteger(c); break;
            }
            SQ_NEXT();
        }
        case OP_UNM: L_OP_UNM: SQ_SAVE_IP(); {
            Val& a = st[top - 1];
            if (a._type == OT_INTEGER) {
                // Negating the smallest integer has no representable answer and is undefined in
                // C++. Subtracting from 0 with wrapping gives the same integer back.
                a._unVal.nInteger = wrapSub(0, a._unVal.nInteger);
            } else if (a._type == OT_FLOAT) {
                a._unVal.fFloat = -a._unVal.fFloat;
            } else {
                Val mm;
                // The other types are refused without a lookup. _unm is called with the operand as
                // `this` and no further arguments.
                if ((a._type == OT_TABLE || a._type == OT_INSTANCE || a._type == OT_USERDATA) && metaMethod(a, MT_UNM, mm)) {
                    Val self = a, r;
                    if (!callMeta(mm, self, 0, nullptr, r))
                        goto error;
                    SQ_RESTACK();
                    st[top - 1] = std::move(r);
                } else {
                    raise(L"attempt to negate a %ls", typeName(a._type));
                    goto error;
                }
            }
            break;
        }
        case OP_NOT: L_OP_NOT: {
            Val& a = st[top - 1];
            a.setBool(isFalse(a));
            SQ_NEXT();
        }
        case OP_BNOT: L_OP_BNOT: SQ_SAVE_IP(); {
            Val& a = st[top - 1];
            if (a._type != OT_INTEGER) {
                raise(L"attempt to perform a bitwise op on a %ls", typeName(a._type));
                goto error;
            }
            a._unVal.nInteger = ~a._unVal.nInteger;
            break;
        }
        case OP_TYPEOF: L_OP_TYPEOF: SQ_SAVE_IP(); {
            Val r;
            if (!typeOfValue(st[top - 1], r))
                goto error;
            SQ_RESTACK();
            st[top - 1] = std::move(r);
            break;
        }
        case OP_CLONE: L_OP_CLONE: SQ_SAVE_IP(); {
            Val r;
            if (!cloneValue(st[top - 1], r))
                goto error;
            SQ_RESTACK();
            st[top - 1] = std::move(r);
            break;
        }
        case OP_INSTANCEOF: L_OP_INSTANCEOF: SQ_SAVE_IP(); {
            bool r;
            if (!instanceOf(st[top - 2], st[top - 1], r))
                goto error;
            SQ_RESTACK();
            pop();
            st[top - 1].setBool(r);
            break;
        }
        case OP_IN: L_OP_IN: SQ_SAVE_IP(); {
            bool r;
            if (!inOp(st[top - 2], st[top - 1], r))
                goto error;
            SQ_RESTACK();
            pop();
            st[top - 1].setBool(r);
            break;
        }
        case OP_JMP: L_OP_JMP:
            // The offset counts from the instruction after the jump, since ip has already moved
            // on: 0 changes nothing and -1 repeats the jump itself. A backward jump can fail on
            // the budget, which is how an endless loop gets stopped.
            if (!SQ_JUMP(I->arg))
                SQ_FAIL();
            SQ_NEXT();
        case OP_JZ: L_OP_JZ: {
            bool f = isFalse(st[top - 1]);
            // The condition leaves the stack whether or not the jump is taken, so its truth is
            // read first.
            pop();
            if (f) {
                if (!SQ_JUMP(I->arg))
                    SQ_FAIL();
            }
            SQ_NEXT();
        }
        case OP_JCMPL: L_OP_JCMPL: {
            // I->b packs the left local in its low 12 bits and the test above them; I->a is the
            // right local. Both are read in place and nothing is pushed.
            const Val& x = B[I->b & 0xfff];
            const Val& y = B[I->a];
            SQInteger c;
            if (x._type == OT_INTEGER && y._type == OT_INTEGER)
                c = x._unVal.nInteger < y._unVal.nInteger ? -1 : (x._unVal.nInteger > y._unVal.nInteger ? 1 : 0);
            else if (x._type == OT_FLOAT && y._type == OT_FLOAT)
                c = x._unVal.fFloat < y._unVal.fFloat ? -1 : (x._unVal.fFloat > y._unVal.fFloat ? 1 : 0);
            else {
                SQ_SAVE_IP();
                if (!compare(x, y, c))
                    goto error;
                SQ_RESTACK();
            }
            // Bits 12 and 13 give the comparison, and a value of 4 or more above bit 12 says to
            // jump when it holds. So 5 jumps if x <= y, while 1 jumps if x <= y fails.
            if (comparisonHolds((I->b >> 12) & 3, c) == ((I->b >> 12) >= 4)) {
                if (!SQ_JUMP(I->arg))
                    SQ_FAIL();
            }
            SQ_NEXT();
        }
        case OP_JCMPK: L_OP_JCMPK: {
            const Val& x = B[I->b & 0xfff];
            // The constant occupies the arg field of the following instruction word. That word is
            // stepped over before any jump, so the offset counts from the instruction after it and
            // the word is not run as code.
            const std::int32_t k = ip->arg;
            ++ip;  // the constant's word
            SQInteger c;
            if (x._type == OT_INTEGER) {
                c = x._unVal.nInteger < k ? -1 : (x._unVal.nInteger > k ? 1 : 0);
            } else {
                SQ_SAVE_IP();
                Val y = Val::integer(k);
                if (!compare(x, y, c))
                    goto error;
                SQ_RESTACK();
            }
            // Unlike OP_JCMPL there is no sense bit: the jump is taken when the comparison holds.
            if (comparisonHolds(I->b >> 12, c)) {
                if (!SQ_JUMP(I->arg))
                    SQ_FAIL();
            }
            SQ_NEXT();
        }
        case OP_JCMP: L_OP_JCMP: {
            const Val& x = st[top - 2];
            const Val& y = st[top - 1];
            SQInteger c;
            if (x._type == OT_INTEGER && y._type == OT_INTEGER)
                c = x._unVal.nInteger < y._unVal.nInteger ? -1 : (x._unVal.nInteger > y._unVal.nInteger ? 1 : 0);
            else if ((x._type & SQOBJECT_NUMERIC) && (y._type & SQOBJECT_NUMERIC))
                c = floatOrder(x, y);
            else {
                SQ_SAVE_IP();
                if (!compare(x, y, c))
                    goto error;
                SQ_RESTACK();
            }
            // c is settled by now, so both operands can go before the jump, leaving the stack the
            // same on either path.
            pop(2);
            // Jumps when the test fails, which is what skips a loop's or an if's body.
            if (!comparisonHolds(I->a, c)) {
                if (!SQ_JUMP(I->arg))
                    SQ_FAIL();
            }
            SQ_NEXT();
        }
        case OP_JNULLL: L_OP_JNULLL: {
            // The bits above the slot number pick the sense: 1 jumps when the local is null,
            // another value when it is not.
            if ((B[I->b & 0xfff]._type == OT_NULL) == ((I->b >> 12) == 1)) {
                if (!SQ_JUMP(I->arg))
                    SQ_FAIL();
            }
            SQ_NEXT();
        }
        case OP_GETLL: L_OP_GETLL: {
            const Val& o = B[I->a];
            const Val& k = B[I->b];
            if (o._type == OT_ARRAY && k._type == OT_INTEGER) {
                std::vector<Val>& vals = array(o)->values;
                auto i = static_cast<std::uint64_t>(k._unVal.nInteger);
                if (i < vals.size()) {
                    fillCopy(st[top++], realVal(vals[i]));
                    SQ_NEXT();
                }
            } else if (o._type == OT_TABLE) {
                if (Table::Entry* e = table(o)->find(k)) {
                    fillCopy(st[top++], realVal(e->val));
                    SQ_NEXT();
                }
            }
            SQ_SAVE_IP();
            // The locals are copied because get may run script code that reassigns them or moves
            // the stack.
            Val obj = o, key = k, tmp;
            if (!get(obj, key, tmp, false))
                goto error;
            SQ_RESTACK();
            st[top++] = std::move(tmp);
            break;
        }
        case OP_GETKL: L_OP_GETKL: {
            const Val& o = B[I->b];
            if (Val* slot = ownSlot(o, K[I->arg], SQ_CACHE(I->a))) {
                fillCopy(st[top++], realVal(*slot));
                SQ_NEXT();
            }
            SQ_SAVE_IP();
            int got = -1;
            if (o._type == OT_INSTANCE) {
                SQObject r;
                if ((got = readByMemberGetter(o, K[I->arg], r)) == 1) {
                    // Its reference goes with it into the slot, empty as every slot from the top is.
                    fillOwned(stack[static_cast<std::size_t>(top++)], r);
                    SQ_NEXT();
                }
            }
            Val obj = o, tmp;
            if (!(obj._type == OT_INSTANCE ? getMissingMember(obj, K[I->arg], tmp, false, got == 0)
                                           : get(obj, K[I->arg], tmp, false)))
                goto error;
            SQ_RESTACK();
            st[top++] = std::move(tmp);
            break;
        }
        case OP_ARITHLGLL: L_OP_ARITHLGLL: {
            // I->arg holds the left local in its low 16 bits and the operation above them: 0x20003
            // means local 3 and operation 2. The container and the key are the locals I->a and
            // I->b, and only the result is pushed.
            const Val& x = B[I->arg & 0xffff];
            const Val& o = B[I->a];
            const Val& k = B[I->b];
            const auto op = static_cast<std::uint8_t>(I->arg >> 16);
            if (o._type == OT_ARRAY && k._type == OT_INTEGER) {
                std::vector<Val>& vals = array(o)->values;
                auto i = static_cast<std::uint64_t>(k._unVal.nInteger);
                if (i < vals.size()) {
                    const Val& y = vals[i];
                    if (x._type == OT_FLOAT && y._type == OT_FLOAT) {
                        SQFloat p = x._unVal.fFloat, q = y._unVal.fFloat;
                        fillFloat(st[top++],
                            op == AR_ADD ? p + q : (op == AR_SUB ? p - q : (op == AR_MUL ? p * q : p / q)));
                        SQ_NEXT();
                    }
                    if (x._type == OT_INTEGER && y._type == OT_INTEGER && op <= AR_MUL) {
                        SQInteger p = x._unVal.nInteger, q = y._unVal.nInteger;
                        fillInteger(st[top++],
                            op == AR_ADD ? wrapAdd(p, q) : (op == AR_SUB ? wrapSub(p, q) : wrapMul(p, q)));
                        SQ_NEXT();
                    }
                }
            }
            // As the three instructions it stands for: the left operand is read before the element.
            SQ_SAVE_IP();
            Val left = x, obj = o, key = k, right, r;
            // The element may be in range and still arrive here, when the operand types do not
            // match the fast path, so the plain array and table reads are tried again before the
            // general get.
            if (obj._type == OT_ARRAY && key._type == OT_INTEGER &&
                static_cast<std::uint64_t>(key._unVal.nInteger) < array(obj)->values.size()) {
                right = realVal(array(obj)->values[static_cast<std::size_t>(key._unVal.nInteger)]);
            } else if (Table::Entry* e = obj._type == OT_TABLE ? table(obj)->find(key) : nullptr) {
                right = realVal(e->val);
            } else if (!get(obj, key, right, false)) {
                goto error;
            }
            if (!arith(op, left, right, r))
                goto error;
            SQ_RESTACK();
            st[top++] = std::move(r);
            break;
        }
        case OP_FORL: L_OP_FORL: {
            // I->b packs three things: the counter's slot in the low 12 bits, the comparison in
            // bits 12 and 13, and in bit 15 whether the step is -1 instead of +1.
            const std::size_t slot = I->b & 0xfff;
            Val& l = B[slot];
            const Val& y = B[I->a];
            const int kind = (I->b >> 12) & 3;
            const int delta = (I->b & 0x8000) ? -1 : 1;
            if (l._type == OT_INTEGER && y._type == OT_INTEGER) {
                SQInteger v = wrapAdd(l._unVal.nInteger, delta);
                l._unVal.nInteger = v;
                // Read after the counter is stored, so a loop whose bound is the counter itself
                // compares the stepped value.
                SQInteger w = y._unVal.nInteger;
                // With kind 0, a step of +1 and a bound of 5, a counter of 3 becomes 4 and the
                // loop jumps; a counter of 4 becomes 5 and control falls out of the loop, leaving
                // 5 in the local.
                if (comparisonHolds(kind, v < w ? -1 : (v > w ? 1 : 0))) {
                    if (!SQ_JUMP(I->arg))
                        SQ_FAIL();
                }
                SQ_NEXT();
            }
            // The step and the test as they run on their own; the bound is read after the step.
            SQ_SAVE_IP();
            bool holds;
            if (!stepLocal(*this, static_cast<std::size_t>(base) + slot, delta) ||
                !loopTestHolds(*this, static_cast<std::size_t>(base) + slot, Val(stack[static_cast<std::size_t>(base + I->a)]), kind, holds))
                goto error;
            if (holds && !SQ_JUMP(I->arg))
                goto error;
            break;
        }
        case OP_FORK: L_OP_FORK: {
            const std::size_t slot = I->b & 0xfff;
            // The bound is the arg of the next instruction word. ip passes that word before either
            // path, so leaving the loop does not run it and the jump offset counts from behind it.
            const std::int32_t k = ip->arg;
            ++ip;  // the constant's word
            const int kind = (I->b >> 12) & 3;
            const int delta = (I->b & 0x8000) ? -1 : 1;
            Val& l = B[slot];
            if (l._type == OT_INTEGER) {
                SQInteger v = wrapAdd(l._unVal.nInteger, delta);
                l._unVal.nInteger = v;
                if (comparisonHolds(kind, v < k ? -1 : (v > k ? 1 : 0))) {
                    if (!SQ_JUMP(I->arg))
                        SQ_FAIL();
                }
                SQ_NEXT();
            }
            // The step and the test as they run on their own.
            SQ_SAVE_IP();
            bool holds;
            if (!stepLocal(*this, static_cast<std::size_t>(base) + slot, delta) ||
                !loopTestHolds(*this, static_cast<std::size_t>(base) + slot, Val::integer(k), kind, holds))
                goto error;
            if (holds && !SQ_JUMP(I->arg))
                goto error;
            break;
        }
        case OP_NEWSLOTK: L_OP_NEWSLOTK: {
            Val& o = st[top - 2];
            // With no delegate there is no _newslot to honour. The table stays on the stack, ready
            // for the next entry; only the value is popped.
            if (o._type == OT_TABLE && !table(o)->delegate) {
                table(o)->set(K[I->arg], st[top - 1]);
                pop();
                SQ_NEXT();
            }
            SQ_SAVE_IP();
            Val key = K[I->arg];
            if (!newSlot(st[top - 2], key, st[top - 1], false))
                goto error;
            SQ_RESTACK();
            pop();
            break;
        }
        case OP_JNZ: L_OP_JNZ: {
            bool f = isFalse(st[top - 1]);
            pop();
            if (!f) {
                if (!SQ_JUMP(I->arg))
                    SQ_FAIL();
            }
            SQ_NEXT();
        }
        case OP_AND: L_OP_AND:
            // The left value is itself the result when it settles the matter, so it stays and the
            // right side is skipped. Otherwise it is popped and the right side's value takes its
            // place. ip moves without a budget check, which suits forward offsets only.
            if (isFalse(st[top - 1]))
                ip += I->arg;
            else
                pop();
            SQ_NEXT();
        case OP_OR: L_OP_OR:
            if (!isFalse(st[top - 1]))
                ip += I->arg;
            else
                pop();
            SQ_NEXT();
        case OP_TAILCALL: L_OP_TAILCALL: SQ_SAVE_IP(); {
            SQInteger n = I->arg;
            // The function lies under its arguments, and n counts `this` as the first of them.
            // With top at 20 and n of 3, the function is in 16 and the arguments in 17 to 19.
            SQInteger fnslot = top - n - 1;
            const Val& fn = st[fnslot];
            // Only from a frame called by this loop or a thread's function (either has its
            // function below its base) and with arguments the callee accepts, so nothing can fail
            // once this frame is gone.
            const bool threadFunction = cur->entry && threadEntry >= 0 &&
                                        static_cast<std::size_t>(threadEntry) + 1 == frames.size();
            // A constructor's frame must stay because its return value is dropped in favour of the
            // instance, a generator's because its end marks the generator dead, and one with open
            // traps because its try must still catch errors from the callee.
            if (fn._type == OT_CLOSURE && (!cur->entry || threadFunction) && !cur->constructor && !cur->generator &&
                static_cast<std::size_t>(cur->trapBase) == traps.size()) {
                FuncProto* tfp = closure(fn)->fp();
                // Arguments left out must be covered by defaults, and extra ones need varargs.
                // With 3 parameters and 1 default, n may be 2 or 3.
                if (!tfp->generator && n >= tfp->nparams - tfp->ndefaults && (tfp->varargs || n <= tfp->nparams)) {
                    if (!checkBudget())
                        goto error;
                    // Captured variables are detached while their values are still in place. The
                    // moves below overwrite those slots.
                    closeOuters(base);
                    // The function and its arguments slide down over this frame, the function to
                    // base - 1 and `this` to base. Going upwards is right for the overlap, as each
                    // target lies below its source.
                    for (SQInteger i = 0; i <= n; ++i)
                        st[base - 1 + i] = std::move(st[fnslot + i]);
                    popTo(base + n);
                    frames.pop_back();
                    // The replacement inherits the entry status, so when a thread's function ends
                    // in a tail call, the callee's return still ends the run.
                    if (!setupFrame(closure(st[base - 1]), base, n, threadFunction))
                        goto error;
                    SQ_RELOAD();
                    break;
                }
            }
            // The frame cannot be reused, so the call is made as a plain one and the return
            // instruction follows it.
            [[fallthrough]];
        }
        case OP_CALL: L_OP_CALL: SQ_SAVE_IP(); {
            SQInteger n = I->arg;
            SQInteger fnslot = top - n - 1;
            Val& fn = st[fnslot];
            if (fn._type == OT_CLOSURE) {
                // Calls count against the budget as well as backward jumps, since recursion can go
                // on without any loop.
                if (!checkBudget())
                    goto error;
                // The common call: every parameter passed, no defaults, varargs, environment or
                // generator. The function stays in its slot below the callee's frame meanwhile.
                Closure* direct = closure(fn);
                FuncProto* dfp = direct->fp();
                if (n == dfp->nparams && !dfp->varargs && !dfp->generator && direct->env._type != OT_WEAKREF &&
                    static_cast<SQInteger>(frames.size()) < maxCallDepth &&
                    stackRoom >= fnslot + 1 + dfp->maxstack + n + 8) {
                    // The arguments already lie where the callee expects its first locals, so
                    // nothing is copied. Fields not set here keep the defaults of a new Frame, and
                    // a trapBase at the present number of traps keeps the callers' traps out of
                    // the callee's reach on return.
                    Frame& f = frames.emplace_back();
                    f.closure = direct;
                    f.base = fnslot + 1;
                    f.ip = dfp->code.data();
                    f.trapBase = static_cast<std::int32_t>(traps.size());
                    SQ_RELOAD();
                    SQ_NEXT();
                }
                // Holds the function while setupFrame may move the stack, after which the
                // reference fn can no longer be used.
                Val keep(fn);
                Closure* target = closure(keep);
                if (!setupFrame(target, fnslot + 1, n, false))
                    goto error;
                SQ_RESTACK();
                // Calling a generator function does not run its body. The frame just built is
                // taken apart again, its arguments and locals move into a new Generator, and that
                // object becomes the call's result.
                if (target->fp()->generator) {
                    Generator* g = new Generator();
                    g->objtype = OT_GENERATOR;
                    ss->track(g);
                    g->closure = keep;
                    for (SQInteger i = fnslot + 1; i < top; ++i)
                        g->stack.push_back(std::move(st[i]));
                    // The values were moved out, so top is simply set back with nothing left to
                    // release.
                    top = fnslot + 1;
                    frames.pop_back();
                    st[fnslot] = Val(OT_GENERATOR, g);
                    break;
                }
                SQ_RELOAD();
                break;
            }
            if (fn._type == OT_NATIVECLOSURE) {
                NativeClosure* nc = nclosure(fn);
                // n of 1 means `this` is the only argument, which is the one form a method
                // shortcut can answer. If the shortcut declines, the full native call follows.
                SQObject got;
                if (n == 1 && nc->methodShortcut && stack[static_cast<std::size_t>(fnslot + 1)]._type == OT_INSTANCE &&
                    shortcutAllowed(nc) &&
                    methodShortcut(nc->methodShortcut, instance(stack[static_cast<std::size_t>(fnslot + 1)]), got)) {
                    // The result takes the function's slot and `this` goes; both are released with
                    // top below them, as a pop leaves it.
                    Val* s = stack.data() + fnslot;
                    const SQObject f = s[0], self = s[1];
                    fillOwned(s[0], got);
                    s[1]._type = OT_NULL;
                    s[1]._unVal.raw = 0;
                    top = fnslot + 1;
                    releaseObj(self._unVal.pRefCounted);
                    releaseObj(f._unVal.pRefCounted);
                    break;
                }
                if (nc->arrayAppend && n == 2 && st[fnslot + 1]._type == OT_ARRAY && shortcutAllowed(nc)) {
                    // As the native does it, without its frame: the value goes in, the array is
                    // the result. Nothing here can fail or move the stack.
                    array(st[fnslot + 1])->append(std::move(st[fnslot + 2]));
                    st[fnslot] = std::move(st[fnslot + 1]);
                    top = fnslot + 1;
                    SQ_NEXT();
                }
                // The function's slot, below the native's frame, holds it for the length of the call.
                Val r;
                if (!runNative(nc, fnslot + 1, n, r))
                    goto error;
                SQ_RESTACK();
                st[fnslot] = std::move(r);
                // Checked after the result is stored, since a later wakeup puts its value in this
                // same slot. The ip saved at the start lets the frame go on behind the call.
                if (leaveSuspended(*this, fnslot, result))
                    return true;
                break;
            }
            if (fn._type == OT_CLASS && klass(fn)->constructor._type == OT_CLOSURE &&
                !closure(klass(fn)->constructor)->fp()->generator) {
                // Construction runs the constructor in this loop, like any script call.
                Val keep(fn);
                if (!checkBudget())
                    goto error;
                Val inst;
                createInstance(klass(keep), inst);
                SQ_RESTACK();
                // The instance goes in twice: as the constructor's `this`, and in the function's
                // slot as the result of the whole call. keep holds the class, whose place on the
                // stack this takes.
                st[fnslot + 1] = inst;
                st[fnslot] = std::move(inst);
                Val ctor = klass(keep)->constructor;
                if (!setupFrame(closure(ctor), fnslot + 1, n, false))
                    goto error;
                // Tells the return instruction to drop what the constructor returns, so the
                // instance already in the slot below remains the result.
                frames.back().constructor = true;
                SQ_RELOAD();
                break;
            }
            if (fn._type == OT_CLASS && klass(fn)->constructor._type == OT_NATIVECLOSURE) {
                // The function's slot holds the class for the length of the construction.
                Val r;
                if (!constructByNative(klass(fn), fnslot + 1, n, r))
                    goto error;
                stack[static_cast<std::size_t>(fnslot)] = std::move(r);
                break;
            }
            // What is left is handed to call(), such as a class without a constructor. The callee
            // is held because its slot may move or change meanwhile.
            Val keep(fn);
            Val r;
            if (!call(keep, n, r, false))
                goto error;
            SQ_RESTACK();
            st[fnslot] = std::move(r);
            break;
        }
        case OP_PREPCALL: L_OP_PREPCALL: SQ_SAVE_IP(); {
            // Turns object and key into function and object, the layout OP_CALL expects: the
            // object becomes `this`, directly above the function.
            Val obj = st[top - 2];
            Val fn;
            if (!get(obj, st[top - 1], fn, false))
                goto error;
            SQ_RESTACK();
            st[top - 2] = std::move(fn);
            st[top - 1] = std::move(obj);
            break;
        }
        case OP_PREPCALLK: L_OP_PREPCALLK: SQ_SAVE_IP(); {
            Val& o = st[top - 1];
            if (o._type == OT_INSTANCE) {
                // A method: the class holds it, the instance becomes `this`.
                Instance* inst = instance(o);
                SQInteger s = inst->cls->slotOf(K[I->arg], SQ_CACHE(I->b));
                if (s >= 0) {
                    auto i = static_cast<std::size_t>(s);
                    const Val& fn = inst->cls->slots[i].field ? inst->values[i] : inst->cls->slots[i].value;
                    // A native method with a shortcut called with no arguments (the call comes
                    // next): the shortcut answers in `this`'s slot, and the call is skipped. A tail
                    // call of a native is a plain call.
                    if (fn._type == OT_NATIVECLOSURE && nclosure(fn)->methodShortcut && ip->arg == 1 &&
                        (ip->op == OP_CALL || ip->op == OP_TAILCALL) && shortcutAllowed(nclosure(fn))) {
                        SQObject got;
                        // The lookup and the call are answered together. Only `this` was pushed so
                        // far, so the result replaces a single slot and the call instruction is
                        // stepped over.
                        if (methodShortcut(nclosure(fn)->methodShortcut, inst, got)) {
                            // The result takes `this`'s slot with its reference; `this` goes after.
                            fillOwned(stack[static_cast<std::size_t>(top - 1)], got);
                            releaseObj(inst);
                            SQ_RESTACK();  // the shortcut's room may have moved the stack
                            ++ip;
                            SQ_NEXT();
                        }
                        // Declined: the call itself, as the call instruction makes it without
                        // asking the shortcut again (`this` and its class hold the method).
                        growIfNeeded(1);
                        const SQInteger fnslot = top - 1;
                        Val& self = stack[static_cast<std::size_t>(fnslot)];
                        stack[static_cast<std::size_t>(top)] = std::move(self);
                        ++top;
                        self = realVal(inst->cls->slots[i].field ? inst->values[i] : inst->cls->slots[i].value);
                        // Looked at again because the slot was read afresh after the shortcut ran.
                        // If it is no longer a native, the call instruction still lies ahead and
                        // makes the call itself.
                        if (self._type == OT_NATIVECLOSURE) {
                            // Takes up the call instruction, so the saved ip points behind it. A
                            // script suspended inside the native then continues after the call and
                            // does not repeat it.
                            I = ip++;
                            SQ_SAVE_IP();
                            Val keep(self);
                            Val r;
                            if (!runNative(nclosure(keep), fnslot + 1, 1, r))
                                goto error;
                            stack[static_cast<std::size_t>(fnslot)] = std::move(r);
                            if (leaveSuspended(*this, fnslot, result))
                                return true;
                        }
                        break;
                    }
                    // One value becomes two, so room is needed for one more slot. fn refers into
                    // the class or instance and is unaffected when the stack moves.
                    growIfNeeded(1);
                    SQ_RESTACK();
                    Val& self = st[top - 1];
                    st[top] = std::move(self);
                    self = realVal(fn);
                    ++top;
                    SQ_NEXT();
                }
            } else if (o._type == OT_TABLE || (o._type == OT_ARRAY && ss->arrayDelegate._type == OT_TABLE)) {
                // A table's own entry; an array's methods are its default delegate's (a name is
                // never an index).
                Table* t = o._type == OT_TABLE ? table(o) : table(ss->arrayDelegate);
                if (Table::Entry* e = findEntry(t, K[I->arg], SQ_CACHE(I->b))) {
                    growIfNeeded(1);
                    SQ_RESTACK();
                    Val& self = st[top - 1];
                    st[top] = std::move(self);
                    self = realVal(e->val);
                    ++top;
                    SQ_NEXT();
                }
            } else if (o._type == OT_CLASS) {
                // A static call (a bound namespace such as Draw): the class stays `this`.
                Class* c = klass(o);
                SQInteger s = c->slotOf(K[I->arg], SQ_CACHE(I->b));
                if (s >= 0) {
                    growIfNeeded(1);
                    SQ_RESTACK();
                    Val& self = st[top - 1];
                    st[top] = std::move(self);
                    self = realVal(c->slots[static_cast<std::size_t>(s)].value);
                    ++top;
                    SQ_NEXT();
                }
            }
            // The general lookup, for delegates, metamethods and the types without a quick path.
            // obj is copied because it is needed as `this` once the function has taken its slot.
            Val obj = st[top - 1];
            Val fn;
            if (!get(obj, K[I->arg], fn, false))
                goto error;
            SQ_RESTACK();
            st[top - 1] = std::move(fn);
            push(std::move(obj));
            break;
        }
        case OP_PREPCALLFREE: L_OP_PREPCALLFREE: SQ_SAVE_IP(); {
            if (Val* slot = ownSlot(B[0], K[I->arg], SQ_CACHE(I->b))) {
                growIfNeeded(2);  // the slot is in the object, not on the stack growing may move
                SQ_RESTACK();
                st[top++] = realVal(*slot);
                st[top] = st[base];
                ++top;
                SQ_NEXT();
            }
            Val tmp;
            // As in OP_GETFREE, a null lastError after a failure means the name is missing from
            // `this`, and only then is the root table tried.
            lastError.null();
            if (!get(B[0], K[I->arg], tmp, false, true)) {
                if (!lastError.isNull())
                    goto error;
                Val r = SQ_ROOT();
                if (!get(r, K[I->arg], tmp, false))
                    goto error;
            }
            SQ_RESTACK();
            // `this` is passed on even when the function was found in the root table, so a free
            // call keeps the caller's object.
            Val self = st[base];  // a copy: the pushes may move the stack
            push(std::move(tmp));
            push(std::move(self));
            break;
        }
        case OP_RETURN: L_OP_RETURN:
        case OP_RETURNNULL: L_OP_RETURNNULL: SQ_SAVE_IP(); {
            {
                // The result is moved out before the locals are released. The enclosing block
                // destroys v before the computed goto at the end.
                Val v;
                if (I->op == OP_RETURN) {
                    v = std::move(st[top - 1]);
                    --top;
                }
                // Only the head of the open list is examined, which relies on it having the
                // highest stack index. If the head lies below base, no local of this frame is
                // captured.
                if (openOuters && openOuters->stackIndex >= base)
                    closeOuters(base);
                // A return from inside a try leaves its traps behind. They are dropped here, or a
                // later error would jump into a frame that is gone.
                if (traps.size() != static_cast<std::size_t>(cur->trapBase))
                    traps.resize(static_cast<std::size_t>(cur->trapBase));
                if (cur->generator)
                    cur->generator->state = Generator::Dead;
                popTo(base);
                // The entry frame ends this run, so the value goes to run()'s caller rather than
                // into a stack slot.
                if (cur->entry) {
                    frames.pop_back();
                    result = std::move(v);
                    return true;
                }
                // Read before the frame is popped, because cur points at that frame.
                bool constructed = cur->constructor;
                frames.pop_back();
                if (!constructed)
                    st[base - 1] = std::move(v);
            }
            SQ_RELOAD();
            SQ_NEXT();
        }
        case OP_NEWTABLE: L_OP_NEWTABLE: SQ_SAVE_IP(); {
            Val t = newTable();
            if (I->arg > 0)
                table(t)->reserve(static_cast<std::size_t>(I->arg));
            push(std::move(t));
            break;
        }
        case OP_NEWARRAY: L_OP_NEWARRAY: SQ_SAVE_IP(); {
            Val a = newArray(0);
            // Only capacity is set aside. The array starts empty and OP_APPEND adds its elements
            // one by one, so a non-zero length here would put nulls in front of them.
            array(a)->values.reserve(static_cast<std::size_t>(I->arg));
            push(std::move(a));
            break;
        }
        case OP_APPEND: L_OP_APPEND:
            // The array stays on the stack for the next element. Its type is not tested, so the
            // instruction must follow code that put an array there.
            array(st[top - 2])->values.push_back(std::move(st[top - 1]));
            --top;
            SQ_NEXT();
        case OP_CLOSURE: L_OP_CLOSURE: SQ_SAVE_IP(); {
            FuncProto* child = proto(fp->functions[static_cast<std::size_t>(I->arg)]);
            Val c = newClosure(child, cl->root);
            Closure* nc = closure(c);
            for (const auto& o : child->outers) {
                // A variable of this frame is captured through findOuter; one captured from
                // further out is this closure's own outer object, passed along so that both
                // closures refer to the same variable.
                SQGCObject* ob = o.fromLocal ? static_cast<SQGCObject*>(findOuter(base + o.index))
                                             : cl->outers[static_cast<std::size_t>(o.index)];
                // The list holds plain pointers, so the reference each entry owns has to be
                // counted by hand.
                addRef(ob);
                nc->outers.push_back(ob);
            }
            // The defaults lie on the stack in parameter order. With two of them and top at 10,
            // slots 8 and 9 become defaults 0 and 1.
            SQInteger nd = child->ndefaults;
            for (SQInteger i = 0; i < nd; ++i)
                nc->defaults.push_back(std::move(st[top - nd + i]));
            top -= nd;
            // An environment object lies beneath the defaults, so it can be reached only after
            // they are gone. It is held by weak reference, so the closure does not keep it alive.
            if (I->a) {
                nc->env = weakRefOf(st[top - 1]);
                pop();
            }
            push(std::move(c));
            break;
        }
        case OP_CLASS: L_OP_CLASS: SQ_SAVE_IP(); {
            Val attrs;
            // Attributes were pushed after the base class, so they are taken off first.
            if (I->b) {
                attrs = std::move(st[top - 1]);
                --top;
            }
            Class* baseCls = nullptr;
            Val baseVal;
            if (I->a) {
                baseVal = std::move(st[top - 1]);
                --top;
                if (baseVal._type != OT_CLASS) {
                    raise(L"trying to inherit from a %ls", typeName(baseVal._type));
                    goto error;
                }
                baseCls = klass(baseVal);
            }
            Val c = newClass(baseCls);
            // I->arg is the number of members about to be added. They come on top of the inherited
            // ones already in the new class, so both are reserved to avoid growing step by step.
            if (I->arg > 0) {
                Class* k = klass(c);
                const std::size_t room = k->slots.size() + static_cast<std::size_t>(I->arg);
                k->slots.reserve(room);
                k->members->reserve(room);
            }
            klass(c)->attributes = attrs;
            if (baseCls) {
                Val mm;
                // _inherited is looked up in the base and called with the new class as `this` and
                // the attributes as its argument. An error from it abandons the class before it is
                // pushed.
                if (metaMethod(baseVal, MT_INHERITED, mm)) {
                    Val r;
                    if (!callMeta(mm, c, 1, &attrs, r))
                        goto error;
                    SQ_RESTACK();
                }
            }
            push(std::move(c));
            break;
        }
        case OP_NEWMEMBER: L_OP_NEWMEMBER: SQ_SAVE_IP(); {
            // The class lies below optional attributes, the key and the value. With top at 10 and
            // attributes present, the class is in 6, the attributes in 7, the key in 8 and the
            // value in 9.
            SQInteger clsIdx = top - (I->b ? 4 : 3);
            Val cls = st[clsIdx];
            Val key = st[top - 2];
            Val val = st[top - 1];
            Val attrs = I->b ? Val(st[top - 3]) : Val();
            Val mm;
            // When the class has _newmember, that function takes over completely: the member is
            // not added here as well. It receives the key, value, attributes and whether the
            // member is static.
            if (cls._type == OT_CLASS && metaMethod(cls, MT_NEWMEMBER, mm)) {
                Val args[4] = {key, val, attrs, Val::boolean(I->a != 0)};
                Val r;
                if (!callMeta(mm, cls, 4, args, r))
                    goto error;
            } else {
                if (!newSlot(cls, key, val, I->a != 0))
                    goto error;
                if (I->b) {
                    SQInteger s = klass(cls)->slotOf(key);
                    if (s >= 0)
                        klass(cls)->slots[static_cast<std::size_t>(s)].attributes = attrs;
                }
            }
            // Everything above the class goes, leaving it on top for the next member.
            while (top > clsIdx + 1)
                pop();
            break;
        }
        case OP_POP: L_OP_POP: pop(); SQ_NEXT();
        case OP_POPN: L_OP_POPN: popTo(top - I->arg); SQ_NEXT();
        case OP_DUP: L_OP_DUP: {
            // The operand counts down from the top, 0 being the topmost value. It is copied first
            // because push may move the stack.
            Val v = st[top - 1 - I->arg];
            push(std::move(v));
            break;
        }
        case OP_SETTOP: L_OP_SETTOP: {
            // Ends a scope by dropping the slots above a level counted from base. Captured
            // variables among them are closed before their slots are released, and a stack already
            // at or below the level is left alone.
            SQInteger t = base + I->arg;
            if (openOuters && openOuters->stackIndex >= t)
                closeOuters(t);
            if (top > t)
                popTo(t);
            SQ_NEXT();
        }
        case OP_FOREACH: L_OP_FOREACH: {
            bool done;
            Val* S = B + I->b;
            // An iterator of another type is left to foreachStep, as are containers other than
            // arrays.
            if (S[0]._type == OT_ARRAY && (S[1]._type == OT_INTEGER || S[1]._type == OT_NULL)) {
                // arrays step here: container, iterator, key, value
                Array* a = array(S[0]);
                SQInteger idx = S[1]._type == OT_INTEGER ? S[1]._unVal.nInteger : 0;
                done = idx >= static_cast<SQInteger>(a->values.size());
                if (!done) {
                    S[2].setInteger(idx);
                    S[3] = realVal(a->values[static_cast<std::size_t>(idx)]);
                    S[1].setInteger(idx + 1);
                }
            } else {
                SQ_SAVE_IP();  // the step may call _nexti or resume a generator
                if (!foreachStep(base + I->b, done))
                    goto error;
                SQ_RESTACK();
            }
            // I->a of 1 jumps while there are elements, for a test at the bottom of the loop;
            // otherwise the jump is taken once the loop is done.
            if (done != (I->a == 1)) {
                if (!SQ_JUMP(I->arg))
                    SQ_FAIL();
            }
            SQ_NEXT();
        }
        case OP_PUSHTRAP: L_OP_PUSHTRAP:
            // ip is already past this instruction, so at index 10 with an operand of 5 the catch
            // begins at 16. The stack height is stored relative to base, so it does not depend on
            // where the frame lies.
            traps.push_back(TrapInfo{static_cast<std::int32_t>(ip - fp->code.data()) + I->arg,
                                     static_cast<std::int32_t>(top - base),
                                     static_cast<std::int32_t>(frames.size() - 1)});
            break;
        case OP_POPTRAP: L_OP_POPTRAP: traps.resize(traps.size() - static_cast<std::size_t>(I->arg)); break;
        case OP_THROW: L_OP_THROW: SQ_SAVE_IP();
            // The thrown value goes through lastError, the same place raised errors use, so the
            // error code needs no separate path for it.
            lastError = std::move(st[top - 1]);
            --top;
            goto error;
        case OP_YIELD: L_OP_YIELD: SQ_SAVE_IP(); {
            Generator* g = cur->generator;
            if (!g) {
                raise(L"internal error: yield outside a generator");
                goto error;
            }
            Val v = std::move(st[top - 1]);
            --top;
            // Captured locals are detached before their values are moved off the stack.
            closeOuters(base);
            g->stack.clear();
            // Locals and unfinished temporaries are saved together, from base up to top. They are
            // moved, so setting top back afterwards releases nothing.
            for (SQInteger i = base; i < top; ++i)
                g->stack.push_back(std::move(st[i]));
            top = base;
            // Stored as an index into the code rather than as a pointer.
            g->ip = static_cast<std::int32_t>(ip - fp->code.data());
            // Traps opened in the generator leave with it. If they stayed, an error in the code
            // that resumed it could land in them.
            for (std::size_t t = static_cast<std::size_t>(cur->trapBase); t < traps.size(); ++t)
                g->traps.push_back(traps[t]);
            traps.resize(static_cast<std::size_t>(cur->trapBase));
            g->state = Generator::Suspended;
            // A yield ends this run as a return does, but the generator is Suspended and not Dead,
            // so it can be resumed.
            frames.pop_back();
            result = std::move(v);
            return true;
        }
        case OP_RESUME: L_OP_RESUME: SQ_SAVE_IP(); {
            // The copy keeps the generator alive while it runs, even if script code changes the
            // slot.
            Val g = st[top - 1];
            if (g._type != OT_GENERATOR) {
                raise(L"trying to resume a '%ls',only genenerator can be resumed", typeName(g._type));
                goto error;
            }
            Val r;
            if (!resumeGenerator(generator(g), r))
                goto error;
            SQ_RESTACK();
            st[top - 1] = std::move(r);
            break;
        }
        case OP_VARGV: L_OP_VARGV: break;
        // push may move the stack, so this goes back through the loop's top, where st is read
        // again.
        case OP_BASE: L_OP_BASE: SQ_SAVE_IP(); push(cl->baseClass); break;
        case OP_LOADROOTTHIS: L_OP_LOADROOTTHIS:
        default:
            SQ_SAVE_IP();
            raise(L"internal error: bad instruction");
            goto error;
        }
        continue;
      }

    error:
        // Only traps of frames this run owns may catch here. With entryIndex 4 and a trap in frame
        // 2, the handler belongs to an outer run, which gets the error when this one returns
        // false.
        if (!traps.empty() && traps.back().frameIndex >= entryIndex) {
            TrapInfo t = traps.back();
            // Removed before the handler starts, so an error raised inside the catch block goes to
            // the next try outwards and not back to the same one.
            traps.pop_back();
            errorReported = false;  // caught: the next uncaught error is reported again
            // Drops the calls made from inside the try. A generator cut off this way cannot be
            // resumed and is marked dead.
            while (static_cast<std::int32_t>(frames.size()) - 1 > t.frameIndex) {
                Frame& fr = frames.back();
                closeOuters(fr.base);
                if (fr.generator)
                    fr.generator->state = Generator::Dead;
                frames.pop_back();
            }
            SQ_RELOAD();
            // base is now that of the frame with the try, so this is the height the stack had when
            // the trap was set. Whatever a half-finished expression left above it is released.
            SQInteger newTop = base + t.stackTop;
            closeOuters(newTop);
            while (top > newTop)
                pop();
            // The error value lands in the first slot above that height, where the catch block
            // expects its variable.
            push(lastError);
            // Set after SQ_RELOAD, which loaded the ip the frame had saved at the failing
            // instruction.
            ip = fp->code.data() + t.catchIp;
            continue;
        }
        // No handler in this run: report while the raising frame still exists, even when a
        // try further out (past a native call) will catch it. A generator resumed by a script
        // frame is part of that frame's run, whose try catches without a report.
        if (raiseErrorsNow && !caughtByResumer(entryIndex))
            reportError();
        {
            // Read before the loop below, which removes the entry frame too. With entryIndex 2 and
            // five frames, frames 4, 3 and 2 go.
            SQInteger entryBase = frames[static_cast<std::size_t>(entryIndex)].base;
            while (static_cast<std::int32_t>(frames.size()) > entryIndex) {
                Frame& fr = frames.back();
                closeOuters(fr.base);
                if (fr.generator)
                    fr.generator->state = Generator::Dead;
                frames.pop_back();
            }
            // The stack comes back to the entry frame's base. The slot below it belongs to whoever
            // started the run and is not touched.
            while (top > entryBase)
                pop();
        }
        // lastError still holds the error, so the caller can pass it on to a try in an outer run.
        return false;
    }
}
#undef B
#undef SQ_RESTACK
#undef SQ_NEXT
#undef SQ_SAVE_IP
#undef SQ_FAIL
#undef SQ_CACHE
#undef SQ_RELOAD
#undef SQ_JUMP
#undef SQ_ROOT
#pragma GCC diagnostic pop
