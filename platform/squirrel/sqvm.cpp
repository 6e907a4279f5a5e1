// The VM: object operations with their metamethods, calls, and the dispatch loop.

#include "platform/squirrel/sqvm.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <limits>

#include <pthread.h>

#include "platform/kvutils/Format.h"
#include "platform/squirrel/sqopcodes.h"

using namespace sq;

namespace {
// Carries out the VM's work on values: member access, arithmetic, comparison, cloning, and calls
// of script, native, class and generator objects. Arguments travel on the value stack with `this`
// first; call() finds them at top - nargs, and script code gets a frame before run() takes over.
// What a value cannot answer itself goes to its metamethod through callMeta, which re-enters the
// same call path. A failure leaves its value in lastError and returns false for the callers to
// pass on. Growing the stack moves it, so operands that may live there are copied into Vals before
// script can run.
constexpr std::int32_t kMaxNativeDepth = 180;
// Operations between two looks at the budget. The clock is read at this pace too, so a time limit
// can be overrun by up to one interval.
constexpr SQInteger kBudgetCheckInterval = 1024;
// In characters, not bytes: 16,777,216. The string joins test the combined length against it
// before making the result.
constexpr SQInteger kMaxStringLength = 16 * 1024 * 1024;

// initial-exec: no TLS lookup call on every call from a shared library
__attribute__((tls_model("initial-exec"))) thread_local std::int32_t t_nativeDepth = 0;

// The count belongs to the thread and not to the shared state, because what it protects is the C
// stack, which the VMs running on one thread share.
std::int32_t& nativeDepthOf(SQSharedState*) { return t_nativeDepth; }

// Below this address a thread's C stack is kept for the run in progress and the natives it
// calls: nesting stops there as at the depth limit. A run frame of a sanitizer build takes
// hundreds of kilobytes, so the depth limit alone would not keep such a build's stack whole.
// Found on a thread's first deep look; until then nothing is below it.
__attribute__((tls_model("initial-exec"))) thread_local std::uintptr_t t_stackFloor = UINTPTR_MAX;
// An upper bound on the reserve: stackNearlyFull takes half the stack instead when the stack is
// smaller than 2 MB.
constexpr std::size_t kStackKept = 1024 * 1024;

// Stands for the current stack depth. The comparisons with t_stackFloor rely on a C stack that
// grows towards lower addresses.
std::uintptr_t frameAddress() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

// Works out this thread's floor on the first call and compares with it from then on. With an 8 MB
// stack the floor lies 1 MB above its low end; with a 512 KB stack, 256 KB above it.
bool stackNearlyFull()
{
    if (t_stackFloor == UINTPTR_MAX) {
        // Zero is stored before asking, so if either pthread query fails the address test is false
        // from then on, the query is not repeated, and the depth limit alone stops nesting.
        t_stackFloor = 0;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* low = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attr, &low, &size) == 0)
                t_stackFloor = reinterpret_cast<std::uintptr_t>(low) + std::min(kStackKept, size / 2);
            // The attributes were filled by pthread_getattr_np and must be released whether or not
            // the stack query worked.
            pthread_attr_destroy(&attr);
        }
    }
    return frameAddress() < t_stackFloor;
}

// Whether a run, call or resume one level deeper would nest too deep.
SQ_INLINE bool nestingTooDeep(std::int32_t depth)
{
    // The inline address test keeps the usual case free of a call. On a fresh thread the floor is
    // UINTPTR_MAX, so the test passes and stackNearlyFull gets its chance to find the real floor.
    return depth >= kMaxNativeDepth || (frameAddress() < t_stackFloor && stackNearlyFull());
}

// Script integers wrap on overflow. Signed overflow is undefined in C++, so the three helpers work
// on unsigned values and convert back: the largest integer plus 1 gives the most negative one.
inline SQInteger wrapAdd(SQInteger a, SQInteger b) { return static_cast<SQInteger>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b)); }
inline SQInteger wrapSub(SQInteger a, SQInteger b) { return static_cast<SQInteger>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)); }
inline SQInteger wrapMul(SQInteger a, SQInteger b) { return static_cast<SQInteger>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b)); }

// The value must already be known to be an integer or a float: any other type would have its bits
// read as a float. Large integers lose precision, as a float holds 24 significant bits: 16777217
// becomes 16777216.
inline SQFloat toFloat(const SQObject& o) { return o._type == OT_INTEGER ? static_cast<SQFloat>(o._unVal.nInteger) : o._unVal.fFloat; }
} // namespace

namespace sq {


// With %g a float shows at most six significant digits and no trailing zeros: 1.0 gives "1" and
// 1234567.0 gives "1.23457e+06". The text is plain ASCII, so widening it character by character is
// enough.
String formatFloat(SQFloat f)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return String(buf, buf + std::strlen(buf));
}

// Writes the digits backwards from the end of a local buffer, then copies them to `out`, which
// needs kIntegerTextRoom characters. No terminating zero is written; the caller must use the
// returned length. For -42 it stores '2', '4', '-' and returns 3.
std::size_t integerText(SQInteger n, SQChar* out)
{
    SQChar digits[kIntegerTextRoom];
    SQChar* p = digits + kIntegerTextRoom;
    // Through the unsigned value, so the most negative integer has its digits too.
    std::uint64_t u = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    // A do-while, so that zero still yields one digit.
    do {
        *--p = static_cast<SQChar>(L'0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (n < 0)
        *--p = L'-';
    const auto len = static_cast<std::size_t>(digits + kIntegerTextRoom - p);
    std::wmemcpy(out, p, len);
    return len;
}

// Plain text of a value, without asking _tostring, so it cannot run script and may be used while
// building an error. toStringValue is the variant that asks the metamethod first.
String toText(const SQObject& o)
{
    switch (o._type) {
    case OT_NULL: return L"null";
    case OT_INTEGER: {
        SQChar buf[kIntegerTextRoom];
        return String(buf, integerText(o._unVal.nInteger, buf));
    }
    case OT_FLOAT: return formatFloat(o._unVal.fFloat);
    case OT_BOOL: return o._unVal.nInteger ? L"true" : L"false";
    // Built from the stored length, so a string with zero characters inside is kept whole.
    case OT_STRING: return String(str(o)->text, static_cast<std::size_t>(str(o)->len));
    default: {
        wchar_t buf[96];
        // Objects without a text of their own show as type name and address, which differs from
        // run to run.
        std::swprintf(buf, 96, L"(%ls : 0x%p)", typeName(o._type), static_cast<void*>(o._unVal.pRefCounted));
        return buf;
    }
    }
}

String vformat(const SQChar* fmt, va_list args)
{
    return KVutils::formatStringV(fmt, args);
}

} // namespace sq

// Moves the frames to a larger block; a smaller or equal request changes nothing, so room never
// shrinks. One extra Frame sits just before the first, which keeps the slot below `first` readable
// when the stack is empty.
void sq::FrameStack::reserve(std::size_t n)
{
    if (n <= room)
        return;
    auto* moved = static_cast<Frame*>(::operator new((n + 1) * sizeof(Frame))) + 1;
    new (moved - 1) Frame();
    const std::size_t count = size();
    for (std::size_t i = 0; i < count; ++i)
        new (moved + i) Frame(first[i]);
    // Before the first reserve, `first` points just past the built-in `none` frame, which was not
    // allocated here and must not be deleted. Later blocks begin one frame before `first`.
    if (first != &none + 1)
        ::operator delete(first - 1);
    first = moved;
    last = moved + count;
    room = n;
}

// ---- construction ----
SQVM::SQVM(SQSharedState* state)
{
    objtype = OT_THREAD;
    ss = state;
    resizeStack(1024);
    // Frames never move (the dispatch loop keeps a pointer to its own): calls check the depth
    // limit before pushing one. Untouched pages of the reserve cost no memory.
    frames.reserve(static_cast<std::size_t>(maxCallDepth) + 8);
}

// Closures may outlive the thread whose variables they captured. Closing the outers copies those
// values out while the stack still exists and leaves no outer pointing into it.
SQVM::~SQVM()
{
    closeOuters(0);
}

// Marks what this thread keeps alive. Stack slots from top upwards are not marked, so a live value
// must lie below top or be held elsewhere when a collection runs.
void SQVM::markChildren()
{
    for (SQInteger i = 0; i < top; ++i)
        sq::gcMark(stack[static_cast<std::size_t>(i)]);
    sq::gcMark(lastError);
    sq::gcMark(errorHandler);
    sq::gcMark(root);
    sq::gcMark(threadFunc);
    sq::gcMark(suspendValue);
    // A frame's pointers may be null: a native frame has no script closure, and a frame has a
    // generator just when it was entered by a resume.
    for (const Frame& f : frames) {
        if (f.closure)
            sq::gcMarkObj(f.closure);
        if (f.native)
            sq::gcMarkObj(f.native);
        if (f.generator)
            sq::gcMarkObj(f.generator);
    }
}

// Drops the references this thread holds, so that a cycle through it can come apart. The outers
// must be closed first, since they copy their values from the stack slots nulled next.
void SQVM::finalize()
{
    closeOuters(0);
    for (auto& v : stack)
        v.null();
    top = 0;
    frames.clear();
    traps.clear();
    lastError.null();
    errorHandler.null();
    root.null();
    threadFunc.null();
    suspendValue.null();
}


// Doubles the size until n more values fit above top. With 1024 slots, top at 1000 and n at 2000,
// it goes through 2048 to 4096. References and pointers into the stack are invalid afterwards.
void SQVM::grow(SQInteger n)
{
    std::size_t want = stack.size();
    while (static_cast<SQInteger>(want) < top + n)
        want *= 2;
    resizeStack(want);
}


// ---- errors ----
bool SQVM::raise(const SQChar* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The message is formatted in full before lastError changes, so arguments may point into the
    // text of the previous error.
    String text = vformat(fmt, args);
    va_end(args);
    lastError = makeString(text);
    return false;
}

bool SQVM::raiseText(const String& text)
{
    lastError = makeString(text);
    return false;
}

// The key's text is cut to 50 characters, so a very long string used as a key does not end up
// whole in the message.
bool SQVM::raiseIndexError(const SQObject& key)
{
    String k = toText(key);
    if (k.size() > 50)
        k.resize(50);
    return raiseText(L"the index '" + k + L"' does not exist");
}

bool SQVM::raiseTypeError(const SQChar* op, const SQObject& a, const SQObject& b)
{
    return raise(L"arith op %ls on between '%ls' and '%ls'", op, typeName(a._type), typeName(b._type));
}

// ---- object factories ----
Val SQVM::makeString(const SQChar* s, SQInteger len)
{
    // A negative length means the text ends at its first zero character. With a length given, the
    // text may contain zeros and needs no terminator.
    if (len < 0)
        len = static_cast<SQInteger>(std::wcslen(s));
    return Val(OT_STRING, ss->intern(s, len));
}

Val SQVM::newTable()
{
    // default-initialised: the inline entry room needs no zeroing
    void* m = ss->tablePool.take();
    // The pool gives back memory of an earlier table, or null when it has none, in which case the
    // ordinary allocator is used.
    Table* t = m ? new (m) Table : new Table;
    t->objtype = OT_TABLE;
    ss->track(t);
    return Val(OT_TABLE, t);
}

Val SQVM::newArray(SQInteger size)
{
    void* m = ss->arrayPool.take();
    Array* a = m ? new (m) Array() : new Array();
    a->objtype = OT_ARRAY;
    ss->track(a);
    // A size of zero or less gives an empty array.
    if (size > 0)
        a->values.resize(static_cast<std::size_t>(size));
    return Val(OT_ARRAY, a);
}

// Only the prototype and the root table are set; captured variables, default values and a bound
// environment are for the caller to fill in.
Val SQVM::newClosure(FuncProto* fp, const SQObject& rootTable)
{
    void* m = ss->closurePool.take();
    Closure* c = m ? new (m) Closure() : new Closure();
    c->objtype = OT_CLOSURE;
    ss->track(c);
    c->proto = Val(OT_FUNCPROTO, fp);
    c->root = rootTable;
    return Val(OT_CLOSURE, c);
}

// The top nfree stack values become the closure's free variables, in the order they were pushed,
// and are popped. With top at 10 and nfree at 2, slots 8 and 9 become outers 0 and 1.
Val SQVM::newNativeClosure(SQFUNCTION f, SQInteger nfree)
{
    NativeClosure* c = new NativeClosure();
    c->objtype = OT_NATIVECLOSURE;
    ss->track(c);
    c->function = f;
    // The reference is taken before the free variables are handled, so the closure is owned
    // through the rest of the setup.
    Val v(OT_NATIVECLOSURE, c);
    if (nfree > 0) {
        c->outers.resize(static_cast<std::size_t>(nfree));
        for (SQInteger i = 0; i < nfree; ++i)
            c->outers[static_cast<std::size_t>(i)] = stack[static_cast<std::size_t>(top - nfree + i)];
        pop(nfree);
    }
    return v;
}

// A derived class starts as a snapshot of its base: names, slots, constructor and native settings
// are copied, so a member added to the base later does not appear in it. The `base` link itself
// serves instanceOf.
Val SQVM::newClass(Class* base)
{
    Class* c = new Class();
    c->objtype = OT_CLASS;
    // Serials come from one growing counter and also change when a class gains a name, so a cache
    // keyed by serial cannot take one class's layout for another's.
    c->serial = ++ss->classSerials;
    ss->track(c);
    Val v(OT_CLASS, c);
    Val members = newTable();
    c->members = table(members);
    addRef(c->members);
    if (base) {
        c->base = base;
        addRef(base);
        // The members table maps a name to a slot number. Copying it together with `slots` keeps
        // the numbers equal in both classes, and for the same reason the copied metaSlots stay
        // right.
        for (auto& e : base->members->entries)
            if (e.key._type != OT_NULL)
                c->members->set(e.key, e.val);
        c->slots = base->slots;
        c->constructor = base->constructor;
        c->typetag = base->typetag;
        c->hook = base->hook;
        c->udsize = base->udsize;
        c->metaMask = base->metaMask;
        std::copy(std::begin(base->metaSlots), std::end(base->metaSlots), std::begin(c->metaSlots));
    }
    return v;
}

// Values that are not reference counted have no lifetime to watch and are returned unchanged. An
// object has one WeakRef at most, made on first request and shared by later ones.
Val SQVM::weakRefOf(const SQObject& o)
{
    if (!ISREFCOUNTED(o._type))
        return Val(o);
    SQGCObject* p = o._unVal.pRefCounted;
    if (!p->weak) {
        WeakRef* w = new WeakRef();
        w->objtype = OT_WEAKREF;
        w->ss = ss;
        w->target = o;
        p->weak = w;
    }
    return Val(OT_WEAKREF, p->weak);
}

// ---- metamethods ----
Table* SQVM::delegateOf(const SQObject& o)
{
    switch (o._type) {
    case OT_TABLE: return table(o)->delegate;
    case OT_USERDATA: return userdata(o)->delegate;
    default: return nullptr;
    }
}

namespace {
// An instance's metamethod, from its class's mask and slots (no name lookup).
SQ_INLINE bool instanceMeta(const Instance* inst, MetaMethod m, Val& out)
{
    // The mask must be tested first: metaSlots[m] has a meaning only when bit m is set.
    if (!(inst->cls->metaMask & (1u << m)))
        return false;
    out = inst->cls->slots[static_cast<std::size_t>(inst->cls->metaSlots[m])].value;
    return true;
}
} // namespace

// Finds the metamethod that applies to a value, without an error when there is none. For tables
// and userdata the search starts at the delegate, so a function named like a metamethod in the
// table itself has no effect on that table.
bool SQVM::metaMethod(const SQObject& o, MetaMethod m, Val& out)
{
    const Val& name = ss->metaNames[m];
    switch (o._type) {
    case OT_TABLE:
    case OT_USERDATA:
        for (Table* d = delegateOf(o); d; d = d->delegate) {
            if (Val* v = d->get(name)) {
                out = *v;
                return true;
            }
        }
        return false;
    case OT_INSTANCE: return instanceMeta(instance(o), m, out);
    case OT_CLASS: {
        // newSlot notes every metamethod a class gets, as for its instances
        const Class* c = klass(o);
        if (!(c->metaMask & (1u << m)))
            return false;
        out = c->slots[static_cast<std::size_t>(c->metaSlots[m])].value;
        return true;
    }
    default: return false;
    }
}

// Pushes self and up to four arguments, calls fn and puts its return value in `result`. The error
// handler is not run on failure: the caller sees false and decides what the error in lastError
// means.
bool SQVM::callMeta(const SQObject& fn, const SQObject& self, int nargs, const SQObject* args, Val& result)
{
    // The function may live in a slot that the call itself replaces; this copy keeps it alive to
    // the end.
    Val f(fn);
    nargs = std::min(nargs, 4);
    if (top + nargs + 1 <= stackRoom) {
        // The stack does not move, so self and the arguments can be pushed where they are.
        stack[static_cast<std::size_t>(top++)] = self;
        for (int i = 0; i < nargs; ++i)
            stack[static_cast<std::size_t>(top++)] = args[i];
    } else {
        // They may live on the stack that growing moves: copies first.
        Val s(self);
        Val a0, a1, a2, a3;
        Val* copies[4] = {&a0, &a1, &a2, &a3};
        for (int i = 0; i < nargs; ++i)
            *copies[i] = args[i];
        push(s);
        for (int i = 0; i < nargs; ++i)
            push(*copies[i]);
    }
    // A native metamethod (a binding's _get, a vector's _add) is called directly: it reaches
    // the VM again only through the interface, whose calls count their own depth.
    if (f._type == OT_NATIVECLOSURE)
        return callNative(nclosure(f), top - (nargs + 1), nargs + 1, result);
    return call(f, nargs + 1, result, false);
}

// ---- get / set ----
void SQVM::dropGetterLeftovers(SQInteger saved)
{
    if (top < saved)
        top = saved;
    popTo(saved);
}

// Asks an instance's _get for a key its class lacks: 1 found, 0 failed with lastError set, -1 not
// answered. `getterDeclined` says the caller has already tried the member getter, so it is not
// asked a second time.
int SQVM::getViaMeta(const SQObject& self, const SQObject& key, Val& out, bool getterDeclined)
{
    Val mm;
    if (!instanceMeta(instance(self), MT_GET, mm))
        return -1;
    // A bound class's member read by name skips the native call's frame and checks; the shortcut
    // belongs to that _get closure, so replacing _get drops it.
    SQObject got;
    if (!getterDeclined && readByMemberGetter(self, key, got) == 1) {
        // `got` arrives with a reference that now belongs to this function. Writing through the
        // base type takes it over without adding one, and the move passes it on to `out`.
        Val taken;  // the getter's reference, not another
        static_cast<SQObject&>(taken) = got;
        out = std::move(taken);
        return 1;
    }
    // Both may refer to stack slots, which the call can move or overwrite.
    Val s(self), k(key);
    if (callMeta(mm, s, 1, &k, out))
        return 1;
    if (!lastError.isNull())
        return 0;
    return -1;  // threw null: not found, the default methods still apply
}

// A table's delegates' _get for a key nothing in the chain has: 1 found, 0 failed (error set),
// -1 none answered. A delegate's lookup is itself a full one, so the _get of the innermost level
// (the last delegate's, called on the one before it) is asked first and the table's own
// delegate's last; each level's _get is its delegate's own slot.
int SQVM::getViaDelegateMeta(const SQObject& self, const SQObject& key, Val& out)
{
    // levels[k]'s delegate holds the _get called on levels[k]; most chains are one delegate long
    Table* few[4];
    std::vector<Table*> many;
    std::size_t count = 0;
    for (Table* t = table(self); t->delegate; t = t->delegate) {
        // Four levels fit in the local array. At the fifth those four are copied to the vector,
        // which is used from then on, so ordinary chains need no allocation.
        if (count == 4)
            many.assign(few, few + 4);
        if (count < 4)
            few[count] = t;
        else
            many.push_back(t);
        ++count;
    }
    Table* const* levels = count <= 4 ? few : many.data();
    const Val& name = ss->metaNames[MT_GET];
    // From the deepest level outwards. For a table T with delegate A, whose delegate is B: levels
    // are T and A; B's _get is called on A first, and then A's _get on T.
    for (std::size_t k = count; k-- > 0;) {
        // Looked up in that delegate's own slots, not through its chain; a deeper delegate's _get
        // has already had its turn.
        Val* mm = levels[k]->delegate->get(name);
        if (!mm)
            continue;
        Val fn(*mm);
        Val s(k == 0 ? Val(self) : Val(OT_TABLE, levels[k])), kv(key);
        if (callMeta(fn, s, 1, &kv, out))
            return 1;
        if (!lastError.isNull())
            return 0;
    }
    return -1;
}

// _set for a missing key: 1 done, 0 failed (error set), -1 no metamethod.
int SQVM::setViaMeta(const SQObject& self, const SQObject& key, const SQObject& val)
{
    Val mm;
    if (!metaMethod(self, MT_SET, mm))
        return -1;
    Val s(self), args[2] = {Val(key), Val(val)};
    Val r;
    if (callMeta(mm, s, 2, args, r))
        return 1;
    if (!lastError.isNull())
        return 0;
    // Uses the copy, because `key` may have referred to a stack slot that the call moved.
    raiseIndexError(args[0]);
    return 0;
}
// Reads a member: the value's own content first, then metamethods and the type's default methods.
// `rawOnly` leaves out both of the latter. `fromFree` makes a plain miss return false without an
// error, so that the caller can look elsewhere; a bad array or string index still raises one.
bool SQVM::get(const SQObject& self, const SQObject& key, Val& out, bool rawOnly, bool fromFree)
{
    Table* fallback = nullptr;
    switch (self._type) {
    case OT_TABLE: {
        for (Table* t = table(self); t; t = t->delegate) {
            if (Val* v = t->get(key)) {
                out = realVal(*v);
                return true;
            }
            if (rawOnly)
                break;
        }
        fallback = table(ss->tableDelegate);
        if (!rawOnly && table(self)->delegate) {
            // Each delegate is searched in full, its default methods included, before any _get
            // is asked: obj.getdelegate() is the built-in one whatever the delegate's _get says.
            if (fallback) {
                if (Val* v = fallback->get(key)) {
                    out = realVal(*v);
                    return true;
                }
            }
            int r = getViaDelegateMeta(self, key, out);
            if (r >= 0)
                return r == 1;
            // The default methods were searched just above, so they are not tried again.
            fallback = nullptr;
        }
        break;
    }
    case OT_ARRAY: {
        if (key._type == OT_INTEGER || key._type == OT_FLOAT) {
            // A float index is cut towards zero: 2.9 reads element 2, and -0.5 reads element 0.
            SQInteger i = key._type == OT_INTEGER ? key._unVal.nInteger : static_cast<SQInteger>(key._unVal.fFloat);
            Array* a = array(self);
            if (i >= 0 && i < static_cast<SQInteger>(a->values.size())) {
                out = realVal(a->values[static_cast<std::size_t>(i)]);
                return true;
            }
            return raiseIndexError(key);
        }
        fallback = table(ss->arrayDelegate);
        break;
    }
    case OT_STRING: {
        if (key._type == OT_INTEGER || key._type == OT_FLOAT) {
            SQInteger i = key._type == OT_INTEGER ? key._unVal.nInteger : static_cast<SQInteger>(key._unVal.fFloat);
            Str* s = str(self);
            // In "abc", -1 becomes 2 and reads the last character; -4 becomes -1 and is refused.
            if (i < 0)
                i += s->len;  // counts from the end
            if (i >= 0 && i < s->len) {
                // Indexing a string gives the character's code as an integer, not a string of one
                // character.
                out = Val::integer(static_cast<SQInteger>(s->text[i]));
                return true;
            }
            return raiseIndexError(key);
        }
        fallback = table(ss->stringDelegate);
        break;
    }
    case OT_INSTANCE: {
        Instance* inst = instance(self);
        SQInteger i = inst->cls->slotOf(key);
        if (i >= 0) {
            // A field's current value is in the instance, while methods and statics are stored
            // once in the class. One slot number serves both arrays.
            if (inst->cls->slots[static_cast<std::size_t>(i)].field)
                out = realVal(inst->values[static_cast<std::size_t>(i)]);
            else
                out = realVal(inst->cls->slots[static_cast<std::size_t>(i)].value);
            return true;
        }
        if (!rawOnly)
            return getMissingMember(self, key, out, fromFree);
        break;
    }
    case OT_CLASS: {
        if (Val* v = klass(self)->getMember(key)) {
            out = realVal(*v);
            return true;
        }
        fallback = table(ss->classDelegate);
        break;
    }
    case OT_USERDATA: {
        // Unlike a table, a userdata has no slots of its own, so its delegates are searched even
        // for a raw read.
        for (Table* t = userdata(self)->delegate; t; t = t->delegate) {
            if (Val* v = t->get(key)) {
                out = realVal(*v);
                return true;
            }
        }
        if (!rawOnly) {
            Val mm;
            if (metaMethod(self, MT_GET, mm)) {
                Val s(self), k(key);
                if (callMeta(mm, s, 1, &k, out))
                    return true;
                if (!lastError.isNull())
                    return false;
                return raiseIndexError(k);
            }
        }
        break;
    }
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL: fallback = table(ss->numberDelegate); break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: fallback = table(ss->closureDelegate); break;
    case OT_GENERATOR: fallback = table(ss->generatorDelegate); break;
    case OT_THREAD: fallback = table(ss->threadDelegate); break;
    case OT_WEAKREF: fallback = table(ss->weakrefDelegate); break;
    default: break;
    }
    if (fallback && !rawOnly) {
        if (Val* v = fallback->get(key)) {
            out = realVal(*v);
            return true;
        }
    }
    if (fromFree)
        return false;
    return raiseIndexError(key);
}

// An instance's _get comes before its default methods, the reverse of the order for tables, so a
// _get that answers a default method's name hides that method.
bool SQVM::getMissingMember(const SQObject& self, const SQObject& key, Val& out, bool fromFree, bool getterDeclined)
{
    int r = getViaMeta(self, key, out, getterDeclined);
    if (r >= 0)
        return r == 1;
    if (Table* d = table(ss->instanceDelegate)) {
        if (Val* v = d->get(key)) {
            out = realVal(*v);
            return true;
        }
    }
    if (fromFree)
        return false;
    return raiseIndexError(key);
}

// Assigns to an existing slot; creating one is newSlot's work. The exception is a raw write to a
// table, which adds a missing key. Without `rawOnly`, a missing key goes to the delegates and then
// to _set.
bool SQVM::set(const SQObject& self, const SQObject& key, const SQObject& val, bool rawOnly)
{
    switch (self._type) {
    case OT_TABLE: {
        Table* t = table(self);
        // The table's own slot wins, so a _set in a delegate is not consulted for keys the table
        // already has.
        if (Table::Entry* e = t->find(key)) {
            e->val = val;
            return true;
        }
        if (!rawOnly) {
            // a key only a delegate has is set in that delegate
            for (Table* d = t->delegate; d; d = d->delegate)
                if (Table::Entry* e = d->find(key)) {
                    e->val = val;
                    return true;
                }
            int r = setViaMeta(self, key, val);
            if (r >= 0)
                return r == 1;
        }
        if (rawOnly)
            return t->set(key, val) ? true : raise(L"null cannot be used as index");
        return raiseIndexError(key);
    }
    case OT_ARRAY: {
        if (key._type == OT_INTEGER || key._type == OT_FLOAT) {
            SQInteger i = key._type == OT_INTEGER ? key._unVal.nInteger : static_cast<SQInteger>(key._unVal.fFloat);
            Array* a = array(self);
            if (i >= 0 && i < static_cast<SQInteger>(a->values.size())) {
                a->values[static_cast<std::size_t>(i)] = val;
                return true;
            }
        }
        return raiseIndexError(key);
    }
    case OT_INSTANCE: {
        Instance* inst = instance(self);
        SQInteger i = inst->cls->slotOf(key);
        if (i >= 0 && inst->cls->slots[static_cast<std::size_t>(i)].field) {
            inst->values[static_cast<std::size_t>(i)] = val;
            return true;
        }
        // Methods and statics are read-only through an instance.
        if (!rawOnly) {
            int r = setViaMeta(self, key, val);
            if (r >= 0)
                return r == 1;
        }
        return raiseIndexError(key);
    }
    case OT_CLASS: {
        // A class changes by `<-` and newmember; assigning to one (a static too) is refused.
        if (!rawOnly)
            return raise(L"trying to set '%ls'", typeName(self._type));
        // A raw write may replace the value of an existing slot, but it does not add a member.
        SQInteger i = klass(self)->slotOf(key);
        if (i >= 0) {
            klass(self)->slots[static_cast<std::size_t>(i)].value = val;
            return true;
        }
        return raiseIndexError(key);
    }
    case OT_USERDATA: {
        if (!rawOnly) {
            int r = setViaMeta(self, key, val);
            if (r >= 0)
                return r == 1;
        }
        return raiseIndexError(key);
    }
    default:
        return raiseIndexError(key);
    }
}

// Creates or replaces a slot, as the `<-` operator does. In a class this also keeps the derived
// data in step: the name table, the constructor, the metamethod mask and the serial.
bool SQVM::newSlot(const SQObject& self, const SQObject& key, const SQObject& val, bool isStatic)
{
    if (key._type == OT_NULL)
        return raise(L"null cannot be used as index");
    switch (self._type) {
    case OT_TABLE: {
        Table* t = table(self);
        // _newslot is asked only for a key the table itself lacks. Once called it stands in for
        // the whole operation: nothing is stored here, and its outcome is returned.
        if (t->delegate && !t->find(key)) {
            Val mm;
            if (metaMethod(self, MT_NEWSLOT, mm)) {
                Val s(self), args[2] = {Val(key), Val(val)};
                Val r;
                return callMeta(mm, s, 2, args, r);
            }
        }
        if (!t->set(key, val))
            return raise(L"null cannot be used as index");
        return true;
    }
    case OT_CLASS: {
        Class* c = klass(self);
        // Functions count as methods even without `static`. What is left is a field, whose value
        // is copied into each instance.
        bool method = isStatic || val._type == OT_CLOSURE || val._type == OT_NATIVECLOSURE;
        // Instances keep their fields, so only methods and statics may still be added.
        if (c->locked && !method)
            return raise(L"trying to modify a class that has already been instantiated");
        // Records in the closure which class its base calls refer to. The note is on the closure
        // object itself, so other holders of that closure see it too.
        if (val._type == OT_CLOSURE && c->base)
            closure(val)->baseClass = Val(OT_CLASS, c->base);
        SQInteger i = c->slotOf(key);
        if (c->locked && i >= 0 && c->slots[static_cast<std::size_t>(i)].field)
            return raise(L"trying to modify a class that has already been instantiated");
        if (i >= 0) {
            c->slots[static_cast<std::size_t>(i)].value = val;
            // A slot stays a field only if it was one and the new value is no method. One that
            // held a method or a static remains in the class even when given plain data.
            c->slots[static_cast<std::size_t>(i)].field = !method && c->slots[static_cast<std::size_t>(i)].field;
        } else {
            // The new slot's number is the current count, so it must be read before push_back.
            i = static_cast<SQInteger>(c->slots.size());
            c->members->add(key, Val::integer(i));
            c->slots.push_back(ClassMember{Val(val), Val(), !method});
            c->serial = ++ss->classSerials;  // member caches may remember the name as missing
        }
        if (key._type == OT_STRING && str(key) == str(ss->constructorName))
            c->constructor = val;
        // A quick filter, so that ordinary member names skip the loop over metamethod names. Names
        // are interned, which lets the loop compare pointers instead of texts.
        if (key._type == OT_STRING && str(key)->len > 1 && str(key)->text[0] == L'_') {
            static_assert(MT_LAST <= kMetaMethodSlots);
            for (int m = 0; m < MT_LAST; ++m)
                if (str(ss->metaNames[m]) == str(key)) {
                    // From here on instanceMeta finds the function by bit and slot number.
                    // Replacing a metamethod later changes the same slot, so both stay right.
                    c->metaMask |= 1u << m;
                    c->metaSlots[m] = static_cast<std::int32_t>(i);
                }
        }
        return true;
    }
    case OT_INSTANCE: return raise(L"class instances do not support the new slot operator");
    default: return raise(L"indexing %ls with %ls", typeName(self._type), typeName(key._type));
    }
}

// Gives the removed value in `out`, or whatever _delslot returns. A userdata can take part only
// through _delslot, having no slots to delete from.
bool SQVM::deleteSlot(const SQObject& self, const SQObject& key, Val& out)
{
    if (self._type != OT_TABLE && self._type != OT_USERDATA)
        return raise(L"delete only works on tables");
    // _delslot runs for every delete, whether or not the key exists; it does the deleting
    Val mm;
    if (delegateOf(self) && metaMethod(self, MT_DELSLOT, mm)) {
        Val s(self), k(key);
        return callMeta(mm, s, 1, &k, out);
    }
    if (self._type == OT_TABLE) {
        Table* t = table(self);
        if (Val* v = t->get(key)) {
            // Copied out before the removal, which would otherwise drop what may be the last
            // reference.
            out = *v;
            t->remove(key);
            return true;
        }
    }
    return raiseIndexError(key);
}

// ---- arithmetic and comparison ----
namespace {
// The metamethods of the arithmetic operators, by AR_ number.
constexpr MetaMethod kArithMetas[] = {MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_MODULO};
} // namespace

// Computes one operator by the operands' types: two integers, any other pair of numbers, text
// joining, and finally the left operand's metamethod. The right operand's metamethods are not
// tried. `shortcutAsked` tells that the left instance's native shortcut has already declined.
bool SQVM::arith(std::uint8_t op, const SQObject& a, const SQObject& b, Val& out, bool shortcutAsked)
{
    static const SQChar* const opNames[] = {L"+", L"-", L"*", L"/", L"%", L"&", L"|", L"^", L"<<", L">>", L">>>"};
    if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
        SQInteger x = a._unVal.nInteger, y = b._unVal.nInteger, r = 0;
        switch (op) {
        case AR_ADD: r = wrapAdd(x, y); break;
        case AR_SUB: r = wrapSub(x, y); break;
        case AR_MUL: r = wrapMul(x, y); break;
        case AR_DIV:
            if (y == 0)
                return raise(L"division by zero");
            // Dividing the most negative integer by -1 overflows and can trap in the processor.
            // Negating with wraparound gives the same integer back instead; the remainder for -1
            // is simply 0.
            r = (y == -1) ? wrapSub(0, x) : x / y;
            break;
        case AR_MOD:
            if (y == 0)
                return raise(L"modulo by zero");
            r = (y == -1) ? 0 : x % y;
            break;
        case AR_BAND: r = x & y; break;
        case AR_BOR: r = x | y; break;
        case AR_BXOR: r = x ^ y; break;
        // Shift counts use their low six bits, as C++ leaves a shift of 64 or more undefined: 1 <<
        // 65 gives 2. The unsigned shift fills with zeros, so -1 >>> 60 gives 15.
        case AR_SHL: r = static_cast<SQInteger>(static_cast<std::uint64_t>(x) << (y & 63)); break;
        case AR_SHR: r = x >> (y & 63); break;
        case AR_USHR: r = static_cast<SQInteger>(static_cast<std::uint64_t>(x) >> (y & 63)); break;
        }
        out.setInteger(r);
        return true;
    }
    // The AR_ numbers place the bitwise operators after the five arithmetic ones. Past this point
    // op is at most AR_MOD, which makes it a valid index into kArithMetas.
    if (op >= AR_BAND) {
        return raise(L"bitwise op between '%ls' and '%ls'", typeName(a._type), typeName(b._type));
    }
    if ((a._type & SQOBJECT_NUMERIC) && (b._type & SQOBJECT_NUMERIC)) {
        // One float operand makes the result a float. Division by zero raises no error here and
        // follows floating-point rules: 1.0 / 0 is infinity.
        SQFloat x = toFloat(a), y = toFloat(b), r = 0;
        switch (op) {
        case AR_ADD: r = x + y; break;
        case AR_SUB: r = x - y; break;
        case AR_MUL: r = x * y; break;
        case AR_DIV: r = x / y; break;
        case AR_MOD: r = std::fmod(x, y); break;
        default: break;
        }
        out.setFloat(r);
        return true;
    }
    if (op == AR_ADD && (a._type == OT_STRING || b._type == OT_STRING)) {
        const Str* x = nullptr;
        const Str* y = nullptr;
        Val sa, sb;
        if (a._type == OT_STRING && b._type == OT_STRING) {
            x = str(a);
            y = str(b);
        } else if (const SQObject& o = a._type == OT_STRING ? b : a;
                   o._type != OT_INSTANCE && o._type != OT_TABLE && o._type != OT_USERDATA) {
            // No _tostring can run: the other part's text is joined as it is, with no string
            // of its own (a key made from a counter would be made and freed every time).
            SQChar digits[kIntegerTextRoom];
            String other;
            const SQChar* text = digits;
            SQInteger len = 0;
            if (o._type == OT_INTEGER) {
                len = static_cast<SQInteger>(integerText(o._unVal.nInteger, digits));
            } else {
                other = toText(o);
                text = other.data();
                len = static_cast<SQInteger>(other.size());
            }
            const Str* s = str(a._type == OT_STRING ? a : b);
            if (s->len + len > kMaxStringLength)
                return raise(L"not enough memory");
            // The hash of the left part is carried on over the right part. A string on the left
            // already has its hash stored; a number on the left needs its text hashed first.
            Str* joined = a._type == OT_STRING ? ss->joinTexts(s->hash, s->text, s->len, text, len)
                                               : ss->joinTexts(hashText(text, len), text, len, s->text, s->len);
            out = Val(OT_STRING, joined);
            return true;
        } else {
            // _tostring may run script: it works on copies, and the texts are held here.
            Val ca(a), cb(b);
            // Either call fails when a _tostring throws or returns something other than a string,
            // with the error already set.
            if (!toStringValue(ca, sa) || !toStringValue(cb, sb))
                return false;
            x = str(sa);
            y = str(sb);
        }
        // a cap on text, so doubling a string in a loop cannot take all memory
        if (x->len + y->len > kMaxStringLength)
            return raise(L"not enough memory");
        out = Val(OT_STRING, ss->internJoined(x, y));
        return true;
    }
    if (a._type == OT_TABLE || a._type == OT_INSTANCE || a._type == OT_USERDATA) {
        if (a._type == OT_INSTANCE && !shortcutAsked) {
            // The shortcut's result is complete but has no reference yet; the Val made from it
            // takes the first.
            if (Instance* r = arithShortcut(op, a, b)) {
                out = Val(OT_INSTANCE, r);
                return true;
            }
        }
        Val mm;
        // The instance case goes straight to the class's slot and saves metaMethod's dispatch on
        // type.
        if (a._type == OT_INSTANCE ? instanceMeta(instance(a), kArithMetas[op], mm) : metaMethod(a, kArithMetas[op], mm)) {
            Val ca(a), cb(b);
            return callMeta(mm, ca, 1, &cb, out);
        }
    }
    return raiseTypeError(opNames[op], a, b);
}

namespace {
// How an error text shows a value: numbers and strings as they are (at most 50 characters),
// anything else by its type name.
String printedValue(const SQObject& o)
{
    String t = (o._type == OT_INTEGER || o._type == OT_FLOAT || o._type == OT_STRING) ? toText(o) : String(typeName(o._type));
    return t.size() > 50 ? t.substr(0, 50) : t;
}
} // namespace

// Cleans up after a shortcut that declined. An error it set is cleared, unless one was already
// pending before the shortcut ran.
void SQVM::dropShortcutLeftovers(SQInteger saved, bool hadError)
{
    dropGetterLeftovers(saved);
    if (!hadError)
        lastError.null();
}

namespace {
// The shortcut standing in for a's arithmetic metamethod, if its class has a native one with one.
SQ_INLINE SQARITHSHORTCUT arithShortcutOf(const Instance* a, std::uint8_t op, const NativeClosure*& nc)
{
    const Class* c = a->cls;
    const MetaMethod m = kArithMetas[op];
    // Three answers mean no shortcut: the class lacks the metamethod, it is a script closure, or
    // the native closure carries no shortcut. Replacing the metamethod thus retires the shortcut
    // too.
    if (!(c->metaMask & (1u << m)))
        return nullptr;
    const Val& mm = c->slots[static_cast<std::size_t>(c->metaSlots[m])].value;
    if (mm._type != OT_NATIVECLOSURE)
        return nullptr;
    nc = nclosure(mm);
    return nc->arithShortcut;
}
} // namespace

// The shortcut writes straight into a blank instance, which becomes an instance of the class it
// names, or is given back when it declines.
SQ_INLINE Instance* SQVM::arithShortcut(std::uint8_t op, const SQObject& a, const SQObject& b)
{
    const Instance* self = instance(a);
    const NativeClosure* nc = nullptr;
    const SQARITHSHORTCUT shortcut = arithShortcutOf(self, op, nc);
    if (!shortcut || !shortcutAllowed(nc))
        return nullptr;
    const Instance* other = b._type == OT_INSTANCE ? instance(b) : nullptr;
    Instance* r = Instance::newBlank(ss);
    // The shortcut gets the raw operands and the blank's own bytes to fill. For a right operand
    // that is no instance the last pointers are null, and it must look at `b` itself.
    const HSQOBJECT* rc = shortcut(this, self->up, self->cls->typetag, &b, other ? other->up : nullptr,
                                   other ? other->cls->typetag : nullptr, r->inlineBytes);
    // A null answer means declined. A result class with its own user data size is refused because
    // the result's user pointer is about to be set to the inline bytes.
    if (!rc || rc->_type != OT_CLASS || klass(*rc)->udsize != 0) {
        Instance::dropBlank(ss, r);
        return nullptr;
    }
    Class* k = klass(*rc);
    // Until now the blank belonged to no class. Field values are taken from the class only when it
    // has something to give, as bareInstances tells.
    r->adopt(ss, k);
    if (!k->bareInstances)
        r->takeFromClass(k);
    r->up = r->inlineBytes;
    return r;
}

// Replaces the two operands on top of the stack with the result; the left one must be an instance,
// as no check is made here. With operands in slots 10 and 11, the result lands in 10 and top
// becomes 11. False leaves both in place for the ordinary path.
bool SQVM::arithTopByShortcut(std::uint8_t op)
{
    const Val& a = stack[static_cast<std::size_t>(top - 2)];
    const Val& b = stack[static_cast<std::size_t>(top - 1)];
    // An instance plus a string is a text join in arith, which goes before any _add, so the
    // shortcut must stay out of it.
    if (op > AR_MOD || (op == AR_ADD && b._type == OT_STRING))
        return false;
    Instance* r = arithShortcut(op, a, b);
    if (!r)
        return false;
    // Takes the result's first reference before the pop, since releasing an operand may have
    // effects of its own.
    Val result(OT_INSTANCE, r);
    pop();
    stack[static_cast<std::size_t>(top - 1)] = std::move(result);
    return true;
}

// Joins the two strings on top of the stack into one; both types must have been checked. A result
// that is too long returns false without setting an error and leaves the operands where they were.
bool SQVM::joinTop()
{
    const Str* x = str(stack[static_cast<std::size_t>(top - 2)]);
    const Str* y = str(stack[static_cast<std::size_t>(top - 1)]);
    if (x->len + y->len > kMaxStringLength)
        return false;
    // The joined string is made while the slots still hold both parts; popping first could free
    // the right one.
    Val joined(OT_STRING, ss->internJoined(x, y));
    pop();
    stack[static_cast<std::size_t>(top - 1)] = std::move(joined);
    return true;
}

// Gives a result below, equal to or above zero. The built-in comparisons yield -1, 0 or 1, but a
// _cmp may return any integer, so callers should test the sign.
bool SQVM::compare(const SQObject& a, const SQObject& b, SQInteger& result)
{
    if ((a._type & SQOBJECT_NUMERIC) && (b._type & SQOBJECT_NUMERIC)) {
        if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
            result = a._unVal.nInteger < b._unVal.nInteger ? -1 : (a._unVal.nInteger > b._unVal.nInteger ? 1 : 0);
        } else {
            SQFloat x = toFloat(a), y = toFloat(b);
            result = x < y ? -1 : (x > y ? 1 : 0);
        }
        return true;
    }
    if (a._type == b._type) {
        switch (a._type) {
        case OT_STRING: {
            // As wcscmp (up to the first zero character), without the library call: sorting
            // strings is mostly this. Equal texts are one string.
            const SQChar* x = str(a)->text;
            const SQChar* y = str(b)->text;
            if (x == y) {
                result = 0;
                return true;
            }
            while (*x == *y && *x != 0) {
                ++x;
                ++y;
            }
            result = *x < *y ? -1 : (*x > *y ? 1 : 0);
            return true;
        }
        case OT_BOOL:
        case OT_NULL:
            result = a._unVal.nInteger < b._unVal.nInteger ? -1 : (a._unVal.nInteger > b._unVal.nInteger ? 1 : 0);
            return true;
        case OT_TABLE:
        case OT_INSTANCE:
        case OT_USERDATA: {
            Val mm;
            // Both operands have the same type here, and the left one's _cmp decides. Without one
            // the order falls back to the raw value below.
            if (metaMethod(a, MT_CMP, mm)) {
                Val ca(a), cb(b), r;
                if (!callMeta(mm, ca, 1, &cb, r))
                    return false;
                if (r._type != OT_INTEGER)
                    return raise(L"_cmp must return an integer");
                result = r._unVal.nInteger;
                return true;
            }
            [[fallthrough]];
        }
        default:
            // For objects this is their address: consistent while they live, but without further
            // meaning, so sorting objects this way may differ between runs.
            result = a._unVal.raw < b._unVal.raw ? -1 : (a._unVal.raw > b._unVal.raw ? 1 : 0);
            return true;
        }
    }
    if (a._type == OT_INSTANCE || a._type == OT_TABLE) {
        Val mm;
        if (metaMethod(a, MT_CMP, mm)) {
            Val ca(a), cb(b), r;
            if (!callMeta(mm, ca, 1, &cb, r))
                return false;
            if (r._type != OT_INTEGER)
                return raise(L"_cmp must return an integer");
            result = r._unVal.nInteger;
            return true;
        }
    }
    return raise(L"comparison between '%ls' and '%ls'", printedValue(a).c_str(), printedValue(b).c_str());
}

// Equality without metamethods: _cmp is not consulted. Objects are equal when they are the same
// object, which also works for strings because equal texts are interned as one. Numbers compare
// across types, so 1 equals 1.0.
bool SQVM::equal(const SQObject& a, const SQObject& b)
{
    if (a._type == b._type) {
        // Comparing the raw bits would be wrong for floats: 0.0 and -0.0 are equal with different
        // bits, and a NaN is not equal to itself.
        if (a._type == OT_FLOAT)
            return a._unVal.fFloat == b._unVal.fFloat;
        if (a._type == OT_BOOL || a._type == OT_NULL)
            return a._unVal.nInteger == b._unVal.nInteger;
        return a._unVal.raw == b._unVal.raw;
    }
    if ((a._type & SQOBJECT_NUMERIC) && (b._type & SQOBJECT_NUMERIC))
        return toFloat(a) == toFloat(b);
    return false;
}

// Text of a value as script sees it, through _tostring where there is one. This may run script, so
// callers must hold what they still need in Vals.
bool SQVM::toStringValue(const SQObject& o, Val& out)
{
    if (o._type == OT_STRING) {
        out = o;
        return true;
    }
    if (o._type == OT_INSTANCE || o._type == OT_TABLE || o._type == OT_USERDATA) {
        Val mm;
        if (metaMethod(o, MT_TOSTRING, mm)) {
            Val self(o);
            if (!callMeta(mm, self, 0, nullptr, out))
                return false;
            if (out._type != OT_STRING)
                return raise(L"_tostring must return a string");
            return true;
        }
    }
    out = makeString(toText(o));
    return true;
}

// The type name, unless _typeof supplies something else. Its result is passed on unchecked and
// need not be a string.
bool SQVM::typeOfValue(const SQObject& o, Val& out)
{
    if (o._type == OT_INSTANCE || o._type == OT_TABLE || o._type == OT_USERDATA) {
        Val mm;
        if (metaMethod(o, MT_TYPEOF, mm)) {
            Val self(o);
            return callMeta(mm, self, 0, nullptr, out);
        }
    }
    out = makeString(typeName(o._type));
    return true;
}

// A shallow copy: objects inside are shared with the original. _cloned runs on the finished copy
// with the original as its argument; its return value is dropped, but an error in it makes the
// clone fail.
bool SQVM::cloneValue(const SQObject& o, Val& out)
{
    switch (o._type) {
    case OT_TABLE: {
        Val n = newTable();
        Table* src = table(o);
        table(n)->reserve(static_cast<std::size_t>(src->count));
        for (auto& e : src->entries)
            if (e.key._type != OT_NULL)
                table(n)->set(e.key, e.val);
        // The delegate is shared, not copied. It is attached before the lookup of _cloned, which
        // for a table is found through the delegate.
        table(n)->setDelegate(src->delegate);
        Val mm;
        if (metaMethod(n, MT_CLONED, mm)) {
            Val orig(o), r;
            if (!callMeta(mm, n, 1, &orig, r))
                return false;
        }
        out = std::move(n);
        return true;
    }
    case OT_ARRAY: {
        Val n = newArray(0);
        array(n)->values = array(o)->values;
        out = std::move(n);
        return true;
    }
    case OT_INSTANCE: {
        Instance* src = instance(o);
        Val n;
        // Made without running the constructor. The field values are then copied; the native user
        // pointer is not, so a class that keeps native data needs _cloned to set it up.
        if (!createInstance(src->cls, n))
            return false;
        instance(n)->values = src->values;
        Val mm;
        if (metaMethod(n, MT_CLONED, mm)) {
            Val orig(o), r;
            if (!callMeta(mm, n, 1, &orig, r))
                return false;
        }
        out = std::move(n);
        return true;
    }
    default:
        return raise(L"cloning a %ls", typeName(o._type));
    }
}

// Tells whether a key exists, without reporting a miss as an error.
bool SQVM::inOp(const SQObject& key, const SQObject& obj, bool& found)
{
    switch (obj._type) {
    case OT_TABLE:
        // own slots only: `in` does not look through delegates
        found = table(obj)->find(key) != nullptr;
        return true;
    case OT_ARRAY:
        found = key._type == OT_INTEGER && key._unVal.nInteger >= 0 &&
                key._unVal.nInteger < static_cast<SQInteger>(array(obj)->values.size());
        return true;
    case OT_STRING: {
        // Negative positions count from the end, as in get: for a string of length 3, -3 to 2 are
        // present. Another key type takes -1 here and is ruled out by the type test below.
        SQInteger i = key._type == OT_INTEGER ? key._unVal.nInteger : -1;
        if (i < 0)
            i += str(obj)->len;
        found = key._type == OT_INTEGER && i >= 0 && i < str(obj)->len;
        return true;
    }
    case OT_INSTANCE: found = instance(obj)->cls->slotOf(key) >= 0; return true;
    case OT_CLASS: found = klass(obj)->slotOf(key) >= 0; return true;
    case OT_USERDATA:
        found = false;
        for (Table* t = userdata(obj)->delegate; t; t = t->delegate)
            if (t->find(key)) {
                found = true;
                break;
            }
        return true;
    default: {
        Val v;
        // Other types are asked through an ordinary read, so the names of their default methods
        // count as present. The index error of a miss is erased.
        found = get(obj, key, v, false);
        if (!found)
            lastError.null();
        return true;
    }
    }
}

// The class itself and its bases all count. A left operand that is no instance gives false; only a
// right operand that is no class is an error.
bool SQVM::instanceOf(const SQObject& inst, const SQObject& cls, bool& result)
{
    if (cls._type != OT_CLASS)
        return raise(L"cannot apply instanceof between a %ls and a %ls", typeName(inst._type), typeName(cls._type));
    result = false;
    if (inst._type != OT_INSTANCE)
        return true;
    for (Class* c = instance(inst)->cls; c; c = c->base)
        if (c == klass(cls)) {
            result = true;
            break;
        }
    return true;
}


// Only makes the object. Running the constructor is left to call() and constructByNative.
bool SQVM::createInstance(Class* cls, Val& out)
{
    out = Val(OT_INSTANCE, newInstance(cls));
    return true;
}

// ---- outers ----
OuterObj* SQVM::findOuter(SQInteger index)
{
    OuterObj** link = &openOuters;
    // The list runs from the highest slot down. With outers open at 9 and 5, a search for 7 stops
    // at 5 and inserts the new one between them, which keeps the order closeOuters relies on.
    while (*link && (*link)->stackIndex > index)
        link = &(*link)->nextOpen;
    if (*link && (*link)->stackIndex == index)
        return *link;
    OuterObj* o = new OuterObj();
    o->objtype = OT_OUTER;
    ss->track(o);
    o->vm = this;
    o->stackIndex = index;
    o->nextOpen = *link;
    *link = o;
    return o;
}

// Detaches the outers of slots from fromIndex upwards, giving each its own copy of the value. This
// must happen before those slots are popped or reused, or closures would see unrelated values.
void SQVM::closeOuters(SQInteger fromIndex)
{
    while (openOuters && openOuters->stackIndex >= fromIndex) {
        OuterObj* o = openOuters;
        openOuters = o->nextOpen;
        o->closed = stack[static_cast<std::size_t>(o->stackIndex)];
        // A negative index marks the outer as closed; its destructor then leaves the thread's list
        // and `vm` alone.
        o->stackIndex = -1;
        o->nextOpen = nullptr;
    }
}

// The list holds plain pointers, so an outer freed while still open would leave a dangling one
// behind.
OuterObj::~OuterObj()
{
    // An open outer unlinks itself from its thread's list.
    if (stackIndex >= 0 && vm) {
        OuterObj** link = &vm->openOuters;
        while (*link && *link != this)
            link = &(*link)->nextOpen;
        if (*link)
            *link = nextOpen;
    }
}

// ---- limits ----
void SQVM::beginOutermost()
{
    opsLeft = maxOperations > 0 ? maxOperations : std::numeric_limits<SQInteger>::max();
    checkCountdown = kBudgetCheckInterval;
    budgetExceeded = false;
    errorReported = false;
    if (maxMilliseconds > 0)
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMilliseconds);
}

// Frames may be moved only while none is in use. During a call the limit can therefore rise no
// further than the reserved room: with a capacity of 10,008, asking for 50,000 gives 10,000.
void SQVM::setCallDepthLimit(SQInteger depth)
{
    if (frames.empty())
        frames.reserve(static_cast<std::size_t>(depth) + 8);
    SQInteger cap = static_cast<SQInteger>(frames.capacity()) - 8;
    maxCallDepth = depth < cap ? depth : cap;
}

// Charges a whole interval whenever the countdown has run out. With a limit of 5000 operations the
// fifth charge takes opsLeft to -120 and trips it, so the real stop comes at up to one interval
// past the limit.
bool SQVM::checkBudgetSlow()
{
    if (checkCountdown <= 0) {
        checkCountdown = kBudgetCheckInterval;
        opsLeft -= kBudgetCheckInterval;
        if (opsLeft <= 0 || (maxMilliseconds > 0 && std::chrono::steady_clock::now() > deadline))
            budgetExceeded = true;
    }
    // The flag stays set until the next outermost call, so catching the error does not help: the
    // next check raises it again.
    if (budgetExceeded)
        return raise(L"script exceeded time budget");
    return true;
}

// Only the step from 0 to 1 starts new limits; calls made from natives inside it share those of
// the outermost one.
bool SQVM::enterCall()
{
    if (callNesting++ == 0)
        beginOutermost();
    return true;
}

// Runs the error handler at most once per outermost call, with the root table as `this` and the
// error as its argument. The flag is set before the call, so an error inside the handler does not
// start it again.
void SQVM::reportError()
{
    if (errorReported || errorHandler._type == OT_NULL)
        return;
    errorReported = true;
    Val handler = errorHandler;
    Val err = lastError;
    push(root);
    push(err);
    Val r;
    bool wasExceeded = budgetExceeded;
    budgetExceeded = false;  // the handler itself may run
    call(handler, 2, r, false);
    budgetExceeded = wasExceeded;
    // The handler may have raised or cleared errors of its own; callers must still find the
    // original one.
    lastError = err;
}

// Whether an error leaving the run at frame `entry` will meet a try block in the script that
// resumed it. It climbs from run to run as long as each was started by a script frame resuming a
// generator.
bool SQVM::caughtByResumer(std::int32_t entry) const
{
    while (entry > 0) {
        if (!frames[static_cast<std::size_t>(entry)].generator || !frames[static_cast<std::size_t>(entry - 1)].closure)
            return false;  // not resumed by `resume` or `foreach` in a script frame
        // The resuming frame's run starts at the nearest entry frame at or below it.
        std::int32_t callerEntry = entry - 1;
        while (callerEntry > 0 && !frames[static_cast<std::size_t>(callerEntry)].entry)
            --callerEntry;
        // A trap at or above the caller's entry frame belongs to that run. Example: a generator at
        // frame 3, its resumer at 2, that run's entry at 0; a trap noted for frame 1 catches the
        // error.
        if (!traps.empty() && traps.back().frameIndex >= callerEntry)
            return true;
        entry = callerEntry;
    }
    return false;
}

// ---- calls ----
bool SQVM::call(const SQObject& func, SQInteger nargs, Val& result, bool raiseError)
{
    SQInteger base = top - nargs;
    std::int32_t& depth = nativeDepthOf(ss);
    if (nestingTooDeep(depth)) {
        pop(nargs);
        return raise(L"stack overflow");
    }
    ++depth;
    bool ok = false;
    bool savedRaise = raiseErrorsNow;
    raiseErrorsNow = raiseError;
    switch (func._type) {
    case OT_CLOSURE: {
        // func may refer to a stack slot that the call overwrites, so the closure is held here
        // while it runs.
        Val keep(func);
        Closure* cl = closure(keep);
        if (!checkBudget()) {
            pop(nargs);
            ok = false;
            break;
        }
        ok = execute(cl, base, nargs, result, nullptr);
        if (!ok && raiseError)
            reportError();
        break;
    }
    case OT_NATIVECLOSURE: {
        Val keep(func);
        ok = callNative(nclosure(func), base, nargs, result);
        if (!ok && raiseError)
            reportError();
        break;
    }
    case OT_CLASS: {
        Val keep(func);
        Val inst;
        createInstance(klass(func), inst);
        // The new instance takes the place of `this`, so the constructor receives it with the
        // arguments already in position.
        stack[static_cast<std::size_t>(base)] = inst;
        Val ctor = klass(func)->constructor;
        if (ctor._type != OT_NULL) {
            Val r;
            // The inner call counts the level again, so this one is given back first; otherwise
            // one script call would use up two levels.
            --depth;
            ok = call(ctor, nargs, r, raiseError);
            ++depth;
        } else {
            pop(nargs);
            ok = true;
        }
        // The caller gets the instance, whatever the constructor returned. If the constructor
        // failed, `result` is left as it was.
        if (ok)
            result = inst;
        break;
    }
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
        Val mm;
        if (metaMethod(func, MT_CALL, mm)) {
            // _call(other, args...) with the object as this
            growIfNeeded(1);
            // Makes room for the object below the arguments: [this, a] becomes [object, this, a].
            // Moving from the top down keeps a value from being overwritten before it has moved.
            for (SQInteger i = top; i > base; --i)
                stack[static_cast<std::size_t>(i)] = std::move(stack[static_cast<std::size_t>(i - 1)]);
            ++top;
            stack[static_cast<std::size_t>(base)] = func;
            --depth;
            ok = call(mm, nargs + 1, result, raiseError);
            ++depth;
            break;
        }
        [[fallthrough]];
    }
    default:
        pop(nargs);
        ok = raise(L"attempt to call '%ls'", typeName(func._type));
        if (raiseError)
            reportError();
        break;
    }
    --depth;
    raiseErrorsNow = savedRaise;
    return ok;
}

static bool matchesMask(SQUnsignedInteger mask, SQObjectType t)
{
    // Keeps the _RT_ bits and drops the property flags, which types share: OT_INTEGER is
    // 0x05000002 and leaves 0x2. Without this, types with a common flag could match each other's
    // masks.
    return (mask & (static_cast<SQUnsignedInteger>(t) & 0x00FFFFFF)) != 0;
}

bool SQVM::refuseNativeCall(SQInteger nargs, const SQChar* text)
{
    // The arguments are popped on refusal too, as callers expect after any call.
    pop(nargs);
    // The text goes in as an argument, so a percent sign in it is not taken for a format.
    return raise(L"%ls", text);
}

// Spells out the accepted types for the message: a mask with the integer and float bits lists both
// names with a bar between them.
bool SQVM::refuseArgumentType(SQInteger nargs, std::size_t i, SQUnsignedInteger mask, SQObjectType got)
{
    String expected;
    static const SQObjectType all[] = {OT_NULL, OT_INTEGER, OT_FLOAT, OT_BOOL, OT_STRING, OT_TABLE, OT_ARRAY,
                                       OT_USERDATA, OT_CLOSURE, OT_NATIVECLOSURE, OT_GENERATOR,
                                       OT_USERPOINTER, OT_THREAD, OT_FUNCPROTO, OT_CLASS, OT_INSTANCE, OT_WEAKREF};
    for (SQObjectType t : all) {
        if (t == OT_NATIVECLOSURE || t == OT_FUNCPROTO)
            continue;
        if (matchesMask(mask, t)) {
            if (!expected.empty())
                expected += L"|";
            expected += typeName(t);
        }
    }
    String gotName = typeName(got);
    pop(nargs);
    return raise(L"parameter %d has an invalid type '%ls' ; expected: '%ls'", static_cast<int>(i), gotName.c_str(),
                 expected.c_str());
}

// Makes an instance and runs its native constructor directly. The class's constructor must already
// be known to be a native closure, as it is not checked here.
bool SQVM::constructByNative(Class* cls, SQInteger base, SQInteger nargs, Val& result)
{
    // As call() makes it through its own recursion: the same depth (checked, then one deeper for
    // the constructor's run), no error reporting, the constructor's own result dropped.
    std::int32_t& depth = nativeDepthOf(ss);
    if (nestingTooDeep(depth)) {
        pop(nargs);
        return raise(L"stack overflow");
    }
    Val inst;
    createInstance(cls, inst);
    stack[static_cast<std::size_t>(base)] = inst;
    Val ctor = cls->constructor;  // the constructor may replace itself
    ++depth;
    const bool savedRaise = raiseErrorsNow;
    raiseErrorsNow = false;
    Val r;
    const bool ok = runNative(nclosure(ctor), base, nargs, r);
    raiseErrorsNow = savedRaise;
    --depth;
    if (ok)
        result = std::move(inst);
    return ok;
}

bool SQVM::callNative(NativeClosure* nc, SQInteger base, SQInteger nargs, Val& result)
{
    return runNative(nc, base, nargs, result);
}

// Checks the argument count, fills in defaults and pushes the frame that run() will execute. On
// failure the arguments are popped and no frame is added. The counts include `this`.
bool SQVM::setupFrame(Closure* cl, SQInteger base, SQInteger nargs, bool entry)
{
    FuncProto* fp = cl->fp();
    SQInteger nparams = fp->nparams;
    // This test comes before the push, which keeps the frames within the reserved room and so at
    // fixed addresses.
    if (static_cast<SQInteger>(frames.size()) >= maxCallDepth) {
        while (top > base)
            pop();
        return raise(L"stack overflow");
    }
    // With 4 parameters of which 2 have defaults, 2 to 4 values are accepted; varargs lifts the
    // upper bound.
    if (nargs < nparams - fp->ndefaults || (!fp->varargs && nargs > nparams)) {
        while (top > base)
            pop();
        if (fp->varargs || fp->ndefaults > 0)
            return raise(L"wrong number of parameters (%d passed, at least %d required)", static_cast<int>(nargs),
                         static_cast<int>(nparams - fp->ndefaults));
        return raise(L"wrong number of parameters (%d passed, %d required)", static_cast<int>(nargs), static_cast<int>(nparams));
    }
    if (stackRoom < base + fp->maxstack + nargs + 8) {
        SQInteger saved = top;
        // growIfNeeded counts from top, while the need is measured from the frame's base, so top
        // is lowered for the moment. The writes below then need no checks of their own.
        top = base;
        growIfNeeded(fp->maxstack + nargs + 8);
        top = saved;
    }
    if (fp->varargs) {
        Val vargv = newArray(0);
        if (nargs > nparams) {
            Array* a = array(vargv);
            // The surplus moves into the array and leaves its slots free. With 2 parameters and 5
            // values, the last 3 go to the array, which then takes the slot right after the
            // parameters.
            for (SQInteger i = nparams; i < nargs; ++i)
                a->values.push_back(std::move(stack[static_cast<std::size_t>(base + i)]));
            top = base + nparams;
        }
        for (SQInteger i = nargs; i < nparams; ++i)
            stack[static_cast<std::size_t>(top++)] = cl->defaults[static_cast<std::size_t>(i - (nparams - fp->ndefaults))];
        stack[static_cast<std::size_t>(top++)] = std::move(vargv);
    } else {
        for (SQInteger i = nargs; i < nparams; ++i)
            stack[static_cast<std::size_t>(top++)] = cl->defaults[static_cast<std::size_t>(i - (nparams - fp->ndefaults))];
    }
    if (cl->env._type == OT_WEAKREF)
        stack[static_cast<std::size_t>(base)] = weakref(cl->env)->target;
    Frame f;
    f.closure = cl;
    f.base = base;
    f.ip = fp->code.data();
    f.entry = entry;
    // Traps from this index upwards belong to this frame; those below are its callers'.
    f.trapBase = static_cast<std::int32_t>(traps.size());
    frames.push_back(f);
    return true;
}

namespace {
// Builds a suspended generator from the arguments (with defaults applied) of a call.
Generator* makeGenerator(SQVM* v, Closure* cl, SQInteger base)
{
    Generator* g = new Generator();
    g->objtype = OT_GENERATOR;
    v->ss->track(g);
    g->closure = Val(OT_CLOSURE, cl);
    for (SQInteger i = base; i < v->top; ++i)
        g->stack.push_back(std::move(v->stack[static_cast<std::size_t>(i)]));
    v->top = base;
    v->frames.pop_back();
    return g;
}
} // namespace

bool SQVM::execute(Closure* cl, SQInteger base, SQInteger nargs, Val& result, Generator*)
{
    if (!setupFrame(cl, base, nargs, true))
        return false;
    // Calling a generator function succeeds at once with the generator as its result; the
    // arguments were still checked and completed as for an ordinary call.
    if (cl->fp()->generator) {
        Generator* g = makeGenerator(this, cl, base);
        result = Val(OT_GENERATOR, g);
        return true;
    }
    return run(result);
}

// Puts the generator's saved values back on the stack, at a base that may differ from last time,
// and runs it on from where it stopped. Dead and running generators are refused before anything
// changes.
bool SQVM::resumeGenerator(Generator* g, Val& result)
{
    if (g->state == Generator::Dead)
        return raise(L"resuming dead generator");
    if (g->state == Generator::Running)
        return raise(L"resuming active generator");
    Closure* cl = closure(g->closure);
    FuncProto* fp = cl->fp();
    if (static_cast<SQInteger>(frames.size()) >= maxCallDepth)
        return raise(L"stack overflow");
    // Room for the whole frame is made beforehand, because the loop below writes without checking
    // and the frame's code expects maxstack slots.
    growIfNeeded(static_cast<SQInteger>(g->stack.size()) + fp->maxstack + 8);
    SQInteger base = top;
    for (auto& v : g->stack)
        stack[static_cast<std::size_t>(top++)] = std::move(v);
    g->stack.clear();
    Frame f;
    f.closure = cl;
    f.base = base;
    // The position is kept as an offset into the code and becomes a pointer again here.
    f.ip = fp->code.data() + g->ip;
    f.entry = true;
    f.generator = g;
    f.trapBase = static_cast<std::int32_t>(traps.size());
    std::int32_t frameIndex = static_cast<std::int32_t>(frames.size());
    // The saved traps go under the new frame's index, since the frame now stands at another depth
    // than when they were set. trapBase was read before this, so they count as this frame's own.
    for (auto& t : g->traps)
        traps.push_back(TrapInfo{t.catchIp, t.stackTop, frameIndex});
    g->traps.clear();
    frames.push_back(f);
    g->state = Generator::Running;
    // The frame refers to the generator without owning it. This reference keeps it alive if the
    // script drops its last one while the body runs.
    Val keep(OT_GENERATOR, g);
    std::int32_t& depth = nativeDepthOf(ss);
    if (nestingTooDeep(depth)) {
        frames.pop_back();
        while (top > base)
            pop();
        // The saved values have already been moved out and dropped, so the generator cannot be
        // continued later.
        g->state = Generator::Dead;
        return raise(L"stack overflow");
    }
    ++depth;
    bool ok = run(result);
    --depth;
    return ok;
}
