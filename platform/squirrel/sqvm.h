#pragma once
// The VM (one per thread of execution) and the state its threads share.

#include <algorithm>
#include <cassert>
#include <chrono>
#include <unordered_map>

#include "platform/squirrel/sqobject.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define SQ_POISON(addr, size) ASAN_POISON_MEMORY_REGION(addr, size)
#define SQ_UNPOISON(addr, size) ASAN_UNPOISON_MEMORY_REGION(addr, size)
#else
#define SQ_POISON(addr, size) ((void)(addr), (void)(size))
#define SQ_UNPOISON(addr, size) ((void)(addr), (void)(size))
#endif

namespace sq {

enum MetaMethod {
    MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_UNM, MT_MODULO, MT_SET, MT_GET, MT_TYPEOF, MT_NEXTI, MT_CMP, MT_CALL,
    MT_CLONED, MT_NEWSLOT, MT_DELSLOT, MT_TOSTRING, MT_NEWMEMBER, MT_INHERITED, MT_LAST
};

// Freed memory for objects of one type (the caller checks for room). Pooled memory is
// poisoned for AddressSanitizer, so a use after free is still caught.
template <typename T>
struct ObjectPool {
    static constexpr std::size_t kMax = 1024;
    // A fixed array: putting a block back never allocates.
    void* blocks[kMax];
    std::size_t count = 0;
    ObjectPool() = default;
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    ~ObjectPool()
    {
        while (void* m = take())
            ::operator delete(m);
    }
    bool hasRoom() const { return count < kMax; }
    void put(void* m)
    {
        SQ_POISON(m, sizeof(T));
        blocks[count++] = m;
    }
    void* take()
    {
        if (count == 0)
            return nullptr;
        void* m = blocks[--count];
        SQ_UNPOISON(m, sizeof(T));
        return m;
    }
};

struct Frame {
    const Instr* ip = nullptr;
    Closure* closure = nullptr;      // null for a native frame
    NativeClosure* native = nullptr;
    SQInteger base = 0;              // stack index of `this`
    std::int32_t trapBase = 0;       // traps of this frame start here
    bool entry = false;              // returning from it leaves the dispatch loop
    bool constructor = false;        // returns its `this` (the new instance)
    Generator* generator = nullptr;  // set while a generator runs in this frame
};

// The call frames. Room for the depth limit is reserved up front and every push checks the
// limit first, so a push never reallocates (the dispatch loop keeps a pointer to its frame) and
// needs no room check of its own. Below the first frame lies a blank one (base 0) that is
// never counted: the stack API reads the innermost frame's base on every indexed call, and
// with no call running that reading gives 0 without a test for an empty stack.
class FrameStack {
public:
    FrameStack() = default;
    FrameStack(const FrameStack&) = delete;
    FrameStack& operator=(const FrameStack&) = delete;
    ~FrameStack()
    {
        if (first != &none + 1)
            ::operator delete(first - 1);
    }

    // Room for n frames; the frames there are kept. Untouched room costs no memory.
    void reserve(std::size_t n);
    std::size_t capacity() const { return room; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
    bool empty() const { return last == first; }
    Frame& back() { return last[-1]; }
    const Frame& back() const { return last[-1]; }
    // The innermost frame's base, 0 with none.
    SQInteger innermostBase() const { return last[-1].base; }
    Frame& operator[](std::size_t i) { return first[i]; }
    const Frame& operator[](std::size_t i) const { return first[i]; }
    Frame* begin() { return first; }
    Frame* end() { return last; }
    const Frame* begin() const { return first; }
    const Frame* end() const { return last; }
    Frame& emplace_back()
    {
        assert(size() < room);
        return *new (last++) Frame();
    }
    void push_back(const Frame& f)
    {
        assert(size() < room);
        new (last++) Frame(f);
    }
    void pop_back() { --last; }
    void clear() { last = first; }

private:
    // Until reserve, first points just past `none`.
    Frame none;
    Frame* first = &none + 1;
    Frame* last = &none + 1;
    std::size_t room = 0;
};

} // namespace sq

struct SQSharedState {
    std::vector<sq::Str*> strings;
    SQInteger stringCount = 0;
    SQGCObject gcHead;  // sentinel of the tracked-object ring
    sq::Val constTable;
    sq::Val registry;
    sq::Val metaNames[sq::MT_LAST];
    sq::Val constructorName;
    sq::Val defaultDelegates[8];  // table, array, string, number, generator, closure, thread, class, ...
    sq::Val tableDelegate, arrayDelegate, stringDelegate, numberDelegate, generatorDelegate, closureDelegate,
        threadDelegate, classDelegate, instanceDelegate, weakrefDelegate;
    std::unordered_map<SQGCObject*, SQUnsignedInteger> refs;
    std::vector<SQChar> scratch;
    SQPRINTFUNCTION printFunc = nullptr;
    SQPRINTFUNCTION errorFunc = nullptr;
    SQCOMPILERERROR compilerError = nullptr;
    bool debugInfo = false;
    bool closing = false;
    SQVM* mainVM = nullptr;
    sq::Val defaultRoot;
    // Memory of freed tables and instances, reused by the next ones: scripts make and drop
    // small tables and value instances (a vector sum) by the thousand, more than malloc keeps
    // at hand for a block of that size.
    sq::ObjectPool<sq::Table> tablePool;
    sq::ObjectPool<sq::Instance> instancePool;
    // Scripts also declare their functions anew on every run (each a new closure, the last
    // run's freed as it is replaced) and build short arrays.
    sq::ObjectPool<sq::Closure> closurePool;
    sq::ObjectPool<sq::Array> arrayPool;
    // Short strings whose last reference went stay in the string table for a while, the oldest
    // freed first: scripts build the same texts (paths, names) again on every run, and finding
    // one again costs no allocation. Only the table can find a dead string, so every string in
    // the ring is unreferenced; one found again leaves it.
    static constexpr std::size_t kDeadStrings = 256;
    static constexpr SQInteger kDeadStringLength = 128;
    std::vector<sq::Str*> deadStrings;
    std::size_t nextDeadString = 0;
    // The last joins by the serials of their two parts: scripts join the same parts again on
    // every run (a path from a fixed head and a name), and a serial names one immutable text
    // for good, so a hit is the joined string without hashing or comparing text. A result's
    // entry goes when the string is freed; each string is in one entry at most.
    struct JoinMemo {
        std::uint64_t left = 0;
        std::uint64_t right = 0;
        sq::Str* joined = nullptr;
    };
    static constexpr std::size_t kJoinMemoBits = 10;
    std::vector<JoinMemo> joinMemo;
    std::uint64_t stringSerials = 0;
    std::uint64_t classSerials = 0;

    SQSharedState();
    ~SQSharedState();
    sq::Str* intern(const SQChar* s, SQInteger len);
    // The interned text of x followed by y.
    sq::Str* internJoined(const sq::Str* x, const sq::Str* y);
    sq::Str* joinText(const sq::Str* x, const sq::Str* y);
    // The interned text of x then y, xHash being x's hash; no string of either part is made.
    sq::Str* joinTexts(SQHash xHash, const SQChar* x, SQInteger xLen, const SQChar* y, SQInteger yLen);
    void unintern(sq::Str* s);
    // A string's last reference went: it is kept for reuse (true) or is to be freed.
    bool keepDeadString(sq::Str* s);
    void freeDeadStrings();
    // A kept string found again leaves the ring (it has a reference again).
    SQ_INLINE sq::Str* found(sq::Str* s)
    {
        if (s->deadSlot >= 0) {
            deadStrings[static_cast<std::size_t>(s->deadSlot)] = nullptr;
            s->deadSlot = -1;
        }
        return s;
    }
    // Inline: every new table, instance and closure is linked in, and unlinked when it dies.
    SQ_INLINE void track(SQGCObject* o)
    {
        o->ss = this;
        o->tracked = true;
        o->gcnext = gcHead.gcnext;
        o->gcprev = &gcHead;
        gcHead.gcnext->gcprev = o;
        gcHead.gcnext = o;
    }
    SQ_INLINE void untrack(SQGCObject* o)
    {
        o->gcprev->gcnext = o->gcnext;
        o->gcnext->gcprev = o->gcprev;
        o->tracked = false;
    }
    SQInteger collect();
    // Objects no root reaches (the collector's marking, nothing freed).
    std::vector<SQGCObject*> unreachable();

private:
    // A new string of len characters (its text is filled by the caller) in the table.
    sq::Str* addString(SQHash h, SQInteger len);
};

struct SQVM : SQGCObject {
    std::vector<sq::Val> stack;  // sized by resizeStack only
    SQInteger stackRoom = 0;     // stack.size(), kept beside it: room checks are the commonest test
    SQInteger top = 0;
    sq::FrameStack frames;
    std::vector<sq::TrapInfo> traps;
    sq::OuterObj* openOuters = nullptr;
    sq::Val lastError;
    sq::Val errorHandler;
    sq::Val root;
    SQUserPointer foreignPtr = nullptr;
    std::int32_t nativeDepth = 0;
    bool errorReported = false;
    bool raiseErrorsNow = false;
    bool throwOnResume = false;  // wakeupthrow: the resumed thread raises lastError at once  // the innermost call() wants uncaught errors reported
    // Thread state (coroutines).
    std::int32_t suspended = 0;  // 1 while suspended by suspend()
    bool threadStarted = false;
    sq::Val threadFunc;
    sq::Val suspendValue;
    std::int32_t suspendTarget = -1;
    std::int32_t threadEntry = -1;  // frame index of the thread function while it runs
    std::int32_t runDepth = 0;      // dispatch loops active on this thread

    // Execution limits of the outermost call; no operation or time limit until a host sets one.
    SQInteger callNesting = 0;
    SQInteger maxOperations = 0;
    SQInteger maxMilliseconds = 0;
    SQInteger maxCallDepth = 10000;
    SQInteger opsLeft = 0;
    SQInteger checkCountdown = 0;
    bool budgetExceeded = false;
    std::chrono::steady_clock::time_point deadline;

    explicit SQVM(SQSharedState* state);
    ~SQVM() override;
    void markChildren() override;
    void finalize() override;

    // Stack helpers (absolute indices).
    SQ_INLINE void push(const SQObject& o) { growIfNeeded(1); stack[top++] = o; }
    SQ_INLINE void push(sq::Val&& o) { growIfNeeded(1); stack[top++] = std::move(o); }
    SQ_INLINE void pushNull() { growIfNeeded(1); stack[top++].null(); }
    SQ_INLINE void pop() { stack[--top].null(); }
    SQ_INLINE void pop(SQInteger n) { while (n-- > 0) stack[--top].null(); }
    // Pops down to `to` as repeated pop() would, in one pass: top is written back only where a
    // release frees an object, whose release hook may use the stack.
    SQ_INLINE void popTo(SQInteger to)
    {
        sq::Val* s = stack.data();
        sq::Val* slot = s + top;
        sq::Val* floor = s + to;
        while (slot > floor) {
            --slot;
            const SQObjectType type = slot->_type;
            SQGCObject* p = slot->_unVal.pRefCounted;
            slot->_type = OT_NULL;
            slot->_unVal.raw = 0;
            if (ISREFCOUNTED(type) && --p->refs == 0) {
                top = slot - s;
                sq::destroyObj(p);
                s = stack.data();
                slot = s + top;
                floor = s + to;
            }
        }
        top = slot - s;
    }
    // 1-based from the frame base, negative from the top
    SQ_INLINE sq::Val& at(SQInteger api) { return stack[static_cast<std::size_t>(absIndex(api))]; }
    SQ_INLINE SQInteger absIndex(SQInteger api) const { return api > 0 ? frameBase() + api - 1 : top + api; }
    SQ_INLINE SQInteger frameBase() const { return frames.innermostBase(); }
    void growIfNeeded(SQInteger n) { if (top + n > stackRoom) grow(n); }
    void grow(SQInteger n);
    void resizeStack(std::size_t n)
    {
        stack.resize(n);
        stackRoom = static_cast<SQInteger>(n);
    }

    // Errors: set lastError, return false.
    bool raise(const SQChar* fmt, ...);
    bool raiseText(const sq::String& text);
    bool raiseIndexError(const SQObject& key);
    bool raiseTypeError(const SQChar* op, const SQObject& a, const SQObject& b);

    // Object operations (may call metamethods).
    // An instance's _get for a missing key: 1 found, 0 failed (error set), -1 no _get or it threw
    // null. getterDeclined: the member getter has already been asked (readByMemberGetter) and declined.
    int getViaMeta(const SQObject& self, const SQObject& key, sq::Val& out, bool getterDeclined = false);
    // The same through a table's delegates, once the chain and the default methods lack the key.
    int getViaDelegateMeta(const SQObject& self, const SQObject& key, sq::Val& out);
    // An instance's missing member through its class's native _get member getter: 1 answered
    // (the value in out, with a reference the caller takes over), 0 declined, -1 no getter
    // applies. Nothing it pushed stays, and the stack does not move (references into it stay good).
    SQ_INLINE int readByMemberGetter(const SQObject& self, const SQObject& key, SQObject& out);
    void dropGetterLeftovers(SQInteger saved);
    int setViaMeta(const SQObject& self, const SQObject& key, const SQObject& val);
    bool get(const SQObject& self, const SQObject& key, sq::Val& out, bool rawOnly, bool fromFree = false);
    // get's tail for an instance whose class lacks the key: _get, then the instance delegate.
    bool getMissingMember(const SQObject& self, const SQObject& key, sq::Val& out, bool fromFree,
                          bool getterDeclined = false);
    bool set(const SQObject& self, const SQObject& key, const SQObject& val, bool rawOnly);
    bool newSlot(const SQObject& self, const SQObject& key, const SQObject& val, bool isStatic);
    bool deleteSlot(const SQObject& self, const SQObject& key, sq::Val& out);
    // shortcutAsked: the caller has already had a's shortcut decline (arithTopByShortcut).
    bool arith(std::uint8_t op, const SQObject& a, const SQObject& b, sq::Val& out, bool shortcutAsked = false);
    // a op b (op + - * / %, a an instance, and not + with a string) by the shortcut of a's class's
    // native metamethod: the result, a new instance, or null when there is none or it declined.
    sq::Instance* arithShortcut(std::uint8_t op, const SQObject& a, const SQObject& b);
    // The top two values' arithmetic by that shortcut, the result replacing them; false (nothing
    // changed) when it does not apply.
    bool arithTopByShortcut(std::uint8_t op);
    // The top two values, both strings, joined in their place; false (nothing changed) when the
    // result would be too long.
    bool joinTop();
    // A call with no arguments to a native method with a shortcut on `this`, an instance held on
    // the stack: true with the result in out (with a reference the caller takes over). It may
    // grow the stack first.
    SQ_INLINE bool methodShortcut(SQMETHODSHORTCUT shortcut, const sq::Instance* self, SQObject& out);
    // The stack room a shortcut may use, and what a declined one leaves: the values above
    // `saved` and an error it set (one raised before it stays).
    static constexpr SQInteger kShortcutRoom = 8;
    void dropShortcutLeftovers(SQInteger saved, bool hadError);
    // Whether a native's shortcut may stand in for calling it: not with a bound environment, which
    // would change `this`, and not where the full call would fail for depth ("stack overflow").
    SQ_INLINE bool shortcutAllowed(const sq::NativeClosure* nc) const
    {
        return nc->env._type != OT_WEAKREF && static_cast<SQInteger>(frames.size()) < maxCallDepth;
    }
    bool compare(const SQObject& a, const SQObject& b, SQInteger& result);
    bool equal(const SQObject& a, const SQObject& b);
    bool toStringValue(const SQObject& o, sq::Val& out);
    bool typeOfValue(const SQObject& o, sq::Val& out);
    bool cloneValue(const SQObject& o, sq::Val& out);
    bool inOp(const SQObject& key, const SQObject& obj, bool& found);
    bool instanceOf(const SQObject& inst, const SQObject& cls, bool& result);
    sq::Table* delegateOf(const SQObject& o);
    bool metaMethod(const SQObject& o, sq::MetaMethod m, sq::Val& out);
    bool callMeta(const SQObject& fn, const SQObject& self, int nargs, const SQObject* args, sq::Val& result);

    // Calls `func` with the nargs values at stack[top-nargs..] (this first); pops them.
    bool call(const SQObject& func, SQInteger nargs, sq::Val& result, bool raiseError);
    bool callNative(sq::NativeClosure* nc, SQInteger base, SQInteger nargs, sq::Val& result);
    // A call of a class whose constructor is a native (a host's value class), as call() makes it:
    // the nargs values from base (`this` first) are popped, the new instance is the result.
    bool constructByNative(sq::Class* cls, SQInteger base, SQInteger nargs, sq::Val& result);
    // callNative's body, inline where the dispatch loop calls a native.
    SQ_INLINE bool runNative(sq::NativeClosure* nc, SQInteger base, SQInteger nargs, sq::Val& result);
    // A native call refused before it runs: the arguments are popped and the error raised.
    [[gnu::cold]] bool refuseNativeCall(SQInteger nargs, const SQChar* text);
    [[gnu::cold]] bool refuseArgumentType(SQInteger nargs, std::size_t i, SQUnsignedInteger mask, SQObjectType got);
    bool createInstance(sq::Class* cls, sq::Val& out);
    // A new instance of cls with its fields set and no reference yet.
    // Inline: a bare class's instance (nothing to take from the class) makes no call.
    SQ_INLINE sq::Instance* newInstance(sq::Class* cls)
    {
        sq::Instance* inst = sq::Instance::newHeader(ss, cls);
        if (!cls->bareInstances)
            inst->takeFromClass(cls);
        return inst;
    }
    bool execute(sq::Closure* cl, SQInteger base, SQInteger nargs, sq::Val& result, sq::Generator* resumeGen);
    // Runs the top frame (an entry frame) until it returns or yields.
    bool run(sq::Val& result, std::int32_t entryOverride = -1);
    bool foreachStep(SQInteger slot, bool& done);
    bool setupFrame(sq::Closure* cl, SQInteger base, SQInteger nargs, bool entry);
    bool resumeGenerator(sq::Generator* g, sq::Val& result);
    void closeOuters(SQInteger fromIndex);
    sq::OuterObj* findOuter(SQInteger index);
    void reportError();
    // Whether a try of the script frames that resumed the generator run entered at `entry`
    // (through any generators they run in) catches what leaves it.
    bool caughtByResumer(std::int32_t entry) const;
    // Counts one unit of work (a call or a backward jump); the clock is read every so often.
    SQ_INLINE bool checkBudget() { return (--checkCountdown > 0 && !budgetExceeded) || checkBudgetSlow(); }
    bool checkBudgetSlow();
    void beginOutermost();
    // Frames never move, so the limit is capped by the frames reserved for this thread.
    void setCallDepthLimit(SQInteger depth);
    bool enterCall();
    void leaveCall() { --callNesting; }

    sq::Val makeString(const SQChar* s, SQInteger len = -1);
    sq::Val makeString(const sq::String& s) { return makeString(s.c_str(), static_cast<SQInteger>(s.size())); }
    sq::Val newTable();
    sq::Val newArray(SQInteger size);
    sq::Val newClosure(sq::FuncProto* fp, const SQObject& rootTable);
    sq::Val newNativeClosure(SQFUNCTION f, SQInteger nfree);
    sq::Val newClass(sq::Class* base);
    sq::Val weakRefOf(const SQObject& o);
};

SQ_INLINE bool SQVM::runNative(sq::NativeClosure* nc, SQInteger base, SQInteger nargs, sq::Val& result)
{
    const SQInteger wanted = nc->nparamscheck;
    if (wanted != 0 && (wanted > 0 ? nargs != wanted : nargs < -wanted))
        return refuseNativeCall(nargs, L"wrong number of parameters");
    const std::size_t checks = std::min(nc->typecheck.size(), static_cast<std::size_t>(nargs));
    const SQUnsignedInteger* masks = nc->typecheck.data();
    const sq::Val* args = stack.data() + base;
    for (std::size_t i = 0; i < checks; ++i) {
        // Every type has a bit in the low 24, so an all-ones mask (any type) always matches.
        if ((masks[i] & static_cast<SQUnsignedInteger>(args[i]._type) & 0x00FFFFFF) == 0)
            return refuseArgumentType(nargs, i, masks[i], args[i]._type);
    }
    if (static_cast<SQInteger>(frames.size()) >= maxCallDepth)
        return refuseNativeCall(nargs, L"stack overflow");
    const std::size_t nouters = nc->outers.size();
    growIfNeeded(static_cast<SQInteger>(nouters) + 32);
    if (nouters != 0) {  // most natives have none
        sq::Val* free = stack.data() + top;
        for (std::size_t i = 0; i < nouters; ++i)
            free[i] = nc->outers[i];
        top += static_cast<SQInteger>(nouters);
    }
    if (nc->env._type == OT_WEAKREF)
        stack[static_cast<std::size_t>(base)] = sq::weakref(nc->env)->target;
    sq::Frame& f = frames.emplace_back();
    f.native = nc;
    f.base = base;
    f.trapBase = static_cast<std::int32_t>(traps.size());
    // Every caller holds a reference to nc for the length of the call.
    const SQInteger ret = nc->function(this);
    frames.pop_back();
    if (ret > 0 && top > base)
        result = std::move(stack[static_cast<std::size_t>(top - 1)]);
    else if (ret >= 0)
        result.null();
    if (top < base)
        top = base;
    popTo(base);
    return ret >= 0;
}

SQ_INLINE int SQVM::readByMemberGetter(const SQObject& self, const SQObject& key, SQObject& out)
{
    const sq::Instance* inst = sq::instance(self);
    const sq::Class* cls = inst->cls;
    // It runs only with room for what it may push, so the stack does not move under the caller.
    if (!(cls->metaMask & (1u << sq::MT_GET)) || key._type != OT_STRING ||
        top + kShortcutRoom > stackRoom)
        return -1;
    const sq::Val& mm = cls->slots[static_cast<std::size_t>(cls->metaSlots[sq::MT_GET])].value;
    if (mm._type != OT_NATIVECLOSURE)
        return -1;
    SQMEMBERGETTER getter = sq::nclosure(mm)->memberGetter;
    if (!getter)
        return -1;
    out._type = OT_NULL;
    out._unVal.raw = 0;
    const SQInteger saved = top;
    const bool answered = getter(this, inst->up, cls->typetag, sq::str(key)->text, &out) == 1;
    // The reference first: the value may live only in what the getter pushed.
    if (answered && ISREFCOUNTED(out._type))
        sq::addRef(out._unVal.pRefCounted);
    if (top != saved)
        dropGetterLeftovers(saved);
    return answered ? 1 : 0;
}

SQ_INLINE bool SQVM::methodShortcut(SQMETHODSHORTCUT shortcut, const sq::Instance* self, SQObject& out)
{
    growIfNeeded(kShortcutRoom);
    const bool hadError = !lastError.isNull();
    out._type = OT_NULL;
    out._unVal.raw = 0;
    const SQInteger saved = top;
    if (shortcut(this, self->up, self->cls->typetag, &out) == 1) {
        if (ISREFCOUNTED(out._type))  // before what it pushed goes, which may hold the result alone
            sq::addRef(out._unVal.pRefCounted);
        if (top != saved)
            dropGetterLeftovers(saved);
        return true;
    }
    dropShortcutLeftovers(saved, hadError);
    return false;
}

namespace sq {
inline bool isFalse(const SQObject& o)
{
    switch (o._type) {
    case OT_NULL: return true;
    case OT_INTEGER:
    case OT_BOOL: return o._unVal.nInteger == 0;
    case OT_FLOAT: return o._unVal.fFloat == 0.0f;
    default: return false;
    }
}
String toText(const SQObject& o);  // tostring without metamethods
String formatFloat(SQFloat f);
// The decimal text of n written into `out` (room for kIntegerTextRoom), not terminated;
// returns its length.
constexpr std::size_t kIntegerTextRoom = 24;
std::size_t integerText(SQInteger n, SQChar* out);
bool compileScript(SQVM* v, const SQChar* text, SQInteger len, const SQChar* source, bool raiseError, Val& out);
void registerBaseLib(SQVM* v);
void initDefaultDelegates(SQVM* v);
String vformat(const SQChar* fmt, va_list args);
} // namespace sq
