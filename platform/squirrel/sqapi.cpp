// The C interface over the VM.

#include <cstdarg>
#include <cwchar>

#include "platform/squirrel/sqvm.h"

using namespace sq;

namespace {
// Translates one typemask letter into type bits. Zero means the letter is unknown, which
// sq_setparamscheck turns into an error; the wildcard '.' is handled there and never reaches this
// switch. A letter may stand for several types: 'n' accepts integer and float, 'c' both kinds of
// closure.
SQUnsignedInteger maskOf(SQChar c)
{
    switch (c) {
    case L'o': return _RT_NULL;
    case L'i': return _RT_INTEGER;
    case L'f': return _RT_FLOAT;
    case L'n': return _RT_INTEGER | _RT_FLOAT;
    case L's': return _RT_STRING;
    case L't': return _RT_TABLE;
    case L'a': return _RT_ARRAY;
    case L'u': return _RT_USERDATA;
    case L'c': return _RT_CLOSURE | _RT_NATIVECLOSURE;
    case L'b': return _RT_BOOL;
    case L'g': return _RT_GENERATOR;
    case L'p': return _RT_USERPOINTER;
    case L'v': return _RT_THREAD;
    case L'x': return _RT_INSTANCE;
    case L'y': return _RT_CLASS;
    case L'r': return _RT_WEAKREF;
    default: return 0;
    }
}

// Raises the message on the VM and answers false, so an error path can raise and return in one
// expression. Wrapped in result() it becomes SQ_ERROR.
bool fail(HSQUIRRELVM v, const SQChar* msg)
{
    v->raiseText(msg);
    return false;
}

// Maps the VM's bool convention, true for success, onto the C result codes.
SQRESULT result(bool ok) { return ok ? SQ_OK : SQ_ERROR; }

// Sets one of a native closure's frameless shortcuts.
template <typename Shortcut>
SQRESULT setShortcut(HSQUIRRELVM v, SQInteger idx, Shortcut NativeClosure::*field, Shortcut shortcut)
{
    // The field is passed as a member pointer, so the three public setters share this one type
    // check and differ only in the slot they fill.
    Val& o = v->at(idx);
    if (o._type != OT_NATIVECLOSURE)
        return result(fail(v, L"the object is not a nativeclosure"));
    nclosure(o)->*field = shortcut;
    return SQ_OK;
}

} // namespace

extern "C" {

// ---- VM ----
SQUIRREL_API HSQUIRRELVM sq_open(SQInteger initialstacksize)
{
    // The shared state comes first because every VM is built on it and tracked by it. No stack
    // holds the main VM, so it gets an explicit reference here, which sq_close gives back.
    SQSharedState* ss = new SQSharedState();
    SQVM* v = new SQVM(ss);
    ss->track(v);
    addRef(v);
    ss->mainVM = v;
    // Sizes up to 1024 leave the stack as the constructor made it, so this argument can only ask
    // for more room.
    if (initialstacksize > 1024)
        v->resizeStack(static_cast<std::size_t>(initialstacksize));
    // The position in this list is the metamethod's index: names[i] becomes metaNames[i]. The
    // order must therefore follow the MT_ enumeration, and an entry left out at the end would be a
    // null pointer handed to makeString.
    static const SQChar* const names[MT_LAST] = {
        L"_add", L"_sub", L"_mul", L"_div", L"_unm", L"_modulo", L"_set", L"_get", L"_typeof", L"_nexti",
        L"_cmp", L"_call", L"_cloned", L"_newslot", L"_delslot", L"_tostring", L"_newmember", L"_inherited"};
    for (int i = 0; i < MT_LAST; ++i)
        ss->metaNames[i] = v->makeString(names[i]);
    ss->constructorName = v->makeString(L"constructor");
    // The main VM's first root table is also kept as the shared default root. sq_setroottable
    // replaces only the VM's own root, so the default survives such a change.
    v->root = v->newTable();
    ss->defaultRoot = v->root;
    ss->constTable = v->newTable();
    ss->registry = v->newTable();
    initDefaultDelegates(v);
    registerBaseLib(v);
    return v;
}

// Makes a VM that shares the friend's state, and so its strings, registry and constant table, but
// has its own stack. Root table, error handler, foreign pointer and limits are copied once;
// changing them later on the friend does not reach this thread.
SQUIRREL_API HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize)
{
    SQVM* v = new SQVM(friendvm->ss);
    friendvm->ss->track(v);
    if (initialstacksize > 1024)
        v->resizeStack(static_cast<std::size_t>(initialstacksize));
    v->root = friendvm->root;
    v->errorHandler = friendvm->errorHandler;
    v->foreignPtr = friendvm->foreignPtr;
    v->maxOperations = friendvm->maxOperations;
    v->maxMilliseconds = friendvm->maxMilliseconds;
    v->setCallDepthLimit(friendvm->maxCallDepth);
    // The friend's stack slot holds the reference made for the new thread, and the returned
    // pointer adds none. A host that pops the slot must first keep the thread some other way, for
    // instance with sq_addref.
    friendvm->push(Val(OT_THREAD, v));
    return v;
}

// Takes down the whole shared state, whichever of its VMs is passed in, so every thread made from
// it ends here too. The order matters: first the roots that keep objects alive are dropped, then
// garbage is collected, and only then is the state itself deleted.
SQUIRREL_API void sq_close(HSQUIRRELVM v)
{
    SQSharedState* ss = v->ss;
    SQVM* main = ss->mainVM;
    ss->closing = true;
    ss->freeDeadStrings();  // from here on a string is freed when its last reference goes
    main->finalize();
    // Forgets the host's reference records, so sq_release cannot be used to balance an earlier
    // sq_addref once closing has begun.
    ss->refs.clear();
    ss->constTable.null();
    ss->registry.null();
    ss->defaultRoot.null();
    Val* delegates[] = {&ss->tableDelegate, &ss->arrayDelegate, &ss->stringDelegate, &ss->numberDelegate,
                        &ss->generatorDelegate, &ss->closureDelegate, &ss->threadDelegate, &ss->classDelegate,
                        &ss->instanceDelegate, &ss->weakrefDelegate};
    for (Val* d : delegates)
        d->null();
    ss->mainVM = nullptr;
    // Collected once while the main VM still exists, and again after its reference is dropped, so
    // that cycles reachable only through that VM go as well.
    ss->collect();
    releaseObj(main);
    ss->collect();
    for (auto& m : ss->metaNames)
        m.null();
    ss->constructorName.null();
    // Whatever is still alive now outlives the state. Strings and tracked objects have their
    // pointer to it cleared, because it is deleted just below and they must not reach into it when
    // they are released later.
    for (Str* s : ss->strings)
        for (; s; s = s->chain)
            s->ss = nullptr;
    // The tracked objects form a ring through gcHead, so the walk ends when it comes back to the
    // head.
    for (SQGCObject* o = ss->gcHead.gcnext; o != &ss->gcHead;) {
        SQGCObject* next = o->gcnext;
        o->tracked = false;
        o->ss = nullptr;
        o = next;
    }
    delete ss;
}

// The suspended flag is tested first, so a suspended VM is reported as such whether or not it
// still has frames on its call stack.
SQUIRREL_API SQInteger sq_getvmstate(HSQUIRRELVM v)
{
    if (v->suspended)
        return SQ_VMSTATE_SUSPENDED;
    return v->frames.empty() ? SQ_VMSTATE_IDLE : SQ_VMSTATE_RUNNING;
}

SQUIRREL_API void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->foreignPtr = p; }
SQUIRREL_API SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->foreignPtr; }
// Both functions are stored in the shared state, so setting them through one VM changes them for
// all its threads. The foreign pointer above is kept per VM instead.
SQUIRREL_API void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc)
{
    v->ss->printFunc = printfunc;
    v->ss->errorFunc = errfunc;
}
SQUIRREL_API SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->ss->printFunc; }
SQUIRREL_API SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { return v->ss->errorFunc; }
// Takes the handler from the top of the stack and pops it. It applies to this VM and to threads
// created from it afterwards, since sq_newthread copies it.
SQUIRREL_API void sq_seterrorhandler(HSQUIRRELVM v)
{
    v->errorHandler = v->at(-1);
    v->pop();
}
SQUIRREL_API void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->ss->compilerError = f; }
SQUIRREL_API void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { v->ss->debugInfo = enable != 0; }
SQUIRREL_API void sq_notifyallexceptions(HSQUIRRELVM, SQBool) {}

// Sets only the limits given as positive numbers. Arguments (0, 50, 0) change the time limit to 50
// milliseconds and leave the operation count and call depth as they were, so zero does not lift a
// limit.
SQUIRREL_API void sq_setexecutionlimits(HSQUIRRELVM v, SQInteger maxoperations, SQInteger maxmilliseconds,
                                        SQInteger maxcalldepth)
{
    if (maxoperations > 0)
        v->maxOperations = maxoperations;
    if (maxmilliseconds > 0)
        v->maxMilliseconds = maxmilliseconds;
    if (maxcalldepth > 0)
        v->setCallDepthLimit(maxcalldepth);
}

// ---- compiler ----
SQUIRREL_API SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                                       SQBool raiseerror)
{
    // The compiled result is pushed only on success; after a failure this function has pushed
    // nothing for the caller to pop.
    Val c;
    if (!compileScript(v, s, size, sourcename, raiseerror != 0, c))
        return SQ_ERROR;
    v->push(c);
    return SQ_OK;
}

// ---- stack ----
SQUIRREL_API void sq_push(HSQUIRRELVM v, SQInteger idx)
{
    // The value is copied out before the push, because at() answers a reference into the stack and
    // a push that grows the stack may move it.
    Val o = v->at(idx);
    v->push(std::move(o));
}
SQUIRREL_API void sq_pop(HSQUIRRELVM v, SQInteger n) { v->pop(n); }
SQUIRREL_API void sq_poptop(HSQUIRRELVM v) { v->pop(); }
SQUIRREL_API void sq_remove(HSQUIRRELVM v, SQInteger idx)
{
    // Closes the gap by moving every higher value down one slot, then pops the spare slot at the
    // end. With a, b, c, d on the stack, removing b moves c and d down and leaves a, c, d. The
    // index is made absolute first, as the loop works on stack positions.
    SQInteger a = v->absIndex(idx);
    for (SQInteger i = a; i < v->top - 1; ++i)
        v->stack[static_cast<std::size_t>(i)] = std::move(v->stack[static_cast<std::size_t>(i + 1)]);
    v->pop();
}
// Counts from the base of the current frame, so a native function sees only its own values. With
// the base at 10 and the top at 13 the answer is 3.
SQUIRREL_API SQInteger sq_gettop(HSQUIRRELVM v) { return v->top - v->frameBase(); }
SQUIRREL_API void sq_settop(HSQUIRRELVM v, SQInteger newtop)
{
    // The new height is relative to the frame base. With base 10 and top 15, a newtop of 2 gives
    // target 12 and pops three values; a newtop of 7 gives 17 and pushes two nulls.
    SQInteger target = v->frameBase() + newtop;
    if (target < v->top) {
        v->pop(v->top - target);
    } else {
        while (v->top < target)
            v->pushNull();
    }
}
SQUIRREL_API SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize)
{
    v->growIfNeeded(nsize);
    return SQ_OK;
}
// Compares the second value from the top with the top one. Both stay on the stack, so the caller
// pops them.
SQUIRREL_API SQInteger sq_cmp(HSQUIRRELVM v)
{
    SQInteger r = 0;
    Val a = v->at(-2), b = v->at(-1);
    v->compare(a, b, r);
    return r;
}
SQUIRREL_API void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx)
{
    // Copying before the push lets source and destination be the same VM. The value also stays on
    // the source stack.
    Val o = src->at(idx);
    dest->push(std::move(o));
}

// ---- creation ----
SQUIRREL_API SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size)
{
    // The block belongs to the userdata object, whose only reference made here is the stack slot.
    // The host may use the returned pointer only while something still holds the userdata.
    UserData* u = new UserData();
    u->objtype = OT_USERDATA;
    v->ss->track(u);
    u->size = static_cast<SQInteger>(size);
    // A size of zero still allocates one byte, while the recorded size stays 0 and sq_getsize
    // reports that.
    u->data = sq_vm_malloc(size ? size : 1);
    std::memset(u->data, 0, static_cast<std::size_t>(size));
    v->push(Val(OT_USERDATA, u));
    return u->data;
}
SQUIRREL_API void sq_newtable(HSQUIRRELVM v) { v->push(v->newTable()); }
SQUIRREL_API void sq_newtableex(HSQUIRRELVM v, SQInteger initialcapacity)
{
    // Room is reserved before the table is pushed. A zero or negative capacity gives the same
    // table as sq_newtable.
    Val t = v->newTable();
    if (initialcapacity > 0)
        table(t)->reserve(static_cast<std::size_t>(initialcapacity));
    v->push(std::move(t));
}
SQUIRREL_API void sq_newarray(HSQUIRRELVM v, SQInteger size) { v->push(v->newArray(size)); }
SQUIRREL_API void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars)
{
    Val c = v->newNativeClosure(func, static_cast<SQInteger>(nfreevars));
    v->push(std::move(c));
}
// Sets the argument check of the native closure on top of the stack, which stays there. The mask
// "tn|s" becomes two entries: table for the first parameter, and integer, float or string for the
// second.
SQUIRREL_API SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask)
{
    Val& o = v->at(-1);
    if (o._type != OT_NATIVECLOSURE)
        return result(fail(v, L"native closure expected"));
    NativeClosure* nc = nclosure(o);
    nc->nparamscheck = nparamscheck;
    // The old mask is cleared before the new one is read, so a null typemask removes type checking
    // and a bad letter leaves no half-built list behind.
    nc->typecheck.clear();
    if (typemask) {
        // One letter per parameter; '|' joins alternatives; spaces only separate.
        bool alternative = false;
        for (const SQChar* p = typemask; *p; ++p) {
            SQChar c = *p;
            if (c == L' ')
                continue;
            if (c == L'|') {
                alternative = true;
                continue;
            }
            // The wildcard is all bits set, which accepts each type and can never equal the zero
            // that marks an unknown letter.
            SQUnsignedInteger m = c == L'.' ? static_cast<SQUnsignedInteger>(-1) : maskOf(c);
            if (m == 0) {
                nc->typecheck.clear();
                return result(fail(v, L"invalid typemask"));
            }
            // A letter after '|' widens the last entry instead of adding one. A wildcard on either
            // side makes the whole entry a wildcard. With no entry yet, as after a leading '|',
            // the letter starts the first one.
            if (alternative && !nc->typecheck.empty()) {
                SQUnsignedInteger& last = nc->typecheck.back();
                if (last != static_cast<SQUnsignedInteger>(-1))
                    last = m == static_cast<SQUnsignedInteger>(-1) ? m : (last | m);
            } else {
                nc->typecheck.push_back(m);
            }
            // The bar affects only the next letter, so "i|fs" gives two entries, integer or float
            // and then string.
            alternative = false;
        }
        // The sentinel asks for the parameter count to come from the mask, so it can be replaced
        // only after the mask has been read in full: "tn|s" gives 2.
        if (nparamscheck == SQ_MATCHTYPEMASKSTRING)
            nc->nparamscheck = static_cast<SQInteger>(nc->typecheck.size());
    }
    return SQ_OK;
}
// Replaces the environment on top of the stack with a new closure bound to it. The closure at idx
// is left unbound, so it can be bound again to something else. When the environment or target has
// the wrong type, nothing is popped.
SQUIRREL_API SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx)
{
    Val fn = v->at(idx);
    Val env = v->at(-1);
    if (env._type != OT_TABLE && env._type != OT_INSTANCE && env._type != OT_CLASS && env._type != OT_ARRAY &&
        env._type != OT_USERDATA)
        return result(fail(v, L"invalid environment"));
    // The environment is held through a weak reference, so binding does not keep it alive. The
    // host or the script must hold it for as long as the bound closure is to use it.
    Val w = v->weakRefOf(env);
    if (fn._type == OT_CLOSURE) {
        Closure* src = closure(fn);
        Val n = v->newClosure(src->fp(), src->root);
        Closure* c = closure(n);
        c->outers = src->outers;
        // A compiled closure's outers are plain pointers, so copying the list adds no references.
        // Each must be counted here, or releasing both closures would release the same outer
        // twice. Bound and original closure go on sharing the captured variables.
        for (auto* o : c->outers)
            addRef(o);
        c->defaults = src->defaults;
        c->baseClass = src->baseClass;
        c->env = w;
        v->pop();
        v->push(std::move(n));
        return SQ_OK;
    }
    if (fn._type == OT_NATIVECLOSURE) {
        NativeClosure* src = nclosure(fn);
        // Zero free variables are asked for because the source's list is copied whole just below.
        // Its entries are values that count their own references, so no loop is needed as for
        // compiled closures.
        Val n = v->newNativeClosure(src->function, 0);
        NativeClosure* c = nclosure(n);
        c->outers = src->outers;
        c->typecheck = src->typecheck;
        c->nparamscheck = src->nparamscheck;
        c->name = src->name;
        c->env = w;
        v->pop();
        v->push(std::move(n));
        return SQ_OK;
    }
    return result(fail(v, L"the target is not a closure"));
}
SQUIRREL_API SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name)
{
    Val& o = v->at(idx);
    if (o._type != OT_NATIVECLOSURE)
        return result(fail(v, L"the object is not a nativeclosure"));
    nclosure(o)->name = v->makeString(name);
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_setmembergetter(HSQUIRRELVM v, SQInteger idx, SQMEMBERGETTER getter)
{
    return setShortcut(v, idx, &NativeClosure::memberGetter, getter);
}
SQUIRREL_API SQRESULT sq_setarithshortcut(HSQUIRRELVM v, SQInteger idx, SQARITHSHORTCUT shortcut)
{
    return setShortcut(v, idx, &NativeClosure::arithShortcut, shortcut);
}
SQUIRREL_API SQRESULT sq_setmethodshortcut(HSQUIRRELVM v, SQInteger idx, SQMETHODSHORTCUT shortcut)
{
    return setShortcut(v, idx, &NativeClosure::methodShortcut, shortcut);
}
SQUIRREL_API void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len)
{
    // A null pointer is pushed as the script value null, so a host can pass on an optional string
    // without testing it.
    if (!s) {
        v->pushNull();
        return;
    }
    v->push(v->makeString(s, len));
}
namespace {
[[gnu::noinline]] void pushFloatGrowing(HSQUIRRELVM v, SQFloat f)
{
    // Relies on grow raising the room above the top. The second call then takes the direct path;
    // without that the two functions would call each other without end.
    v->grow(1);
    sq_pushfloat(v, f);
}
} // namespace
SQUIRREL_API void sq_pushfloat(HSQUIRRELVM v, SQFloat f)
{
    // Written in place, the stack's growth out of line: hosts push numbers by the thousand a
    // frame. What the slot held (normally nothing) is released once it is written.
    if (v->top >= v->stackRoom) [[unlikely]]
        return pushFloatGrowing(v, f);
    Val& slot = v->stack[static_cast<std::size_t>(v->top++)];
    // The old content is noted before it is overwritten and released last. By then the slot is a
    // complete float and the top has moved, so the stack is consistent if the release destroys an
    // object.
    const SQObjectType held = slot._type;
    SQGCObject* object = slot._unVal.pRefCounted;
    slot._type = OT_FLOAT;
    // All bits of the value are cleared first, so nothing of the old content remains beside a
    // float narrower than the union.
    slot._unVal.raw = 0;
    slot._unVal.fFloat = f;
    if (ISREFCOUNTED(held))
        releaseObj(object);
}
SQUIRREL_API void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->push(Val::integer(n)); }
SQUIRREL_API void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->push(Val::boolean(b != 0)); }
SQUIRREL_API void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->push(Val::userPointer(p)); }
SQUIRREL_API void sq_pushnull(HSQUIRRELVM v) { v->pushNull(); }
SQUIRREL_API SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return v->at(idx)._type; }
SQUIRREL_API SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx)
{
    Val o = v->at(idx), r;
    if (!v->typeOfValue(o, r))
        return SQ_ERROR;
    v->push(std::move(r));
    return SQ_OK;
}
// For an instance or class this is the size of its user data, not its number of members. Types
// without a size raise an error and answer SQ_ERROR, so callers must tell that apart from a
// length.
SQUIRREL_API SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx)
{
    Val& o = v->at(idx);
    switch (o._type) {
    case OT_STRING: return str(o)->len;
    case OT_TABLE: return table(o)->count;
    case OT_ARRAY: return static_cast<SQInteger>(array(o)->values.size());
    case OT_USERDATA: return userdata(o)->size;
    case OT_INSTANCE: return instance(o)->udsize;
    case OT_CLASS: return klass(o)->udsize;
    default: fail(v, L"type not supported"); return SQ_ERROR;
    }
}
SQUIRREL_API SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx)
{
    Val o = v->at(idx), r;
    if (!v->toStringValue(o, r))
        return SQ_ERROR;
    v->push(std::move(r));
    return SQ_OK;
}
// Applies the script's truth rule to a value of whatever type, whereas sq_getbool accepts nothing
// but a bool.
SQUIRREL_API void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b) { *b = isFalse(v->at(idx)) ? SQFalse : SQTrue; }
// Hands out the string object's own text without copying it, so the pointer must not outlive the
// string. A wrong type gives SQ_ERROR with no error raised, so a host can probe a value without
// disturbing the last error.
SQUIRREL_API SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c)
{
    Val& o = v->at(idx);
    if (o._type != OT_STRING)
        return SQ_ERROR;
    *c = str(o)->text;
    return SQ_OK;
}
// Besides text and length this gives the address of the note inside the string object, so the
// caller can change the note in place. Both pointers last only as long as the string.
SQUIRREL_API SQRESULT sq_getstringnote(HSQUIRRELVM v, SQInteger idx, const SQChar** c, SQInteger* len,
                                       SQStringNote** note)
{
    Val& o = v->at(idx);
    if (o._type != OT_STRING)
        return SQ_ERROR;
    Str* s = str(o);
    *c = s->text;
    *len = s->len;
    *note = &s->note;
    return SQ_OK;
}
// Converts as it reads: a float loses its fraction towards zero, so 2.9 gives 2 and -2.9 gives -2,
// and a bool gives its stored integer. Strings are not parsed.
SQUIRREL_API SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i)
{
    Val& o = v->at(idx);
    if (o._type == OT_INTEGER || o._type == OT_BOOL) {
        *i = o._unVal.nInteger;
        return SQ_OK;
    }
    if (o._type == OT_FLOAT) {
        *i = static_cast<SQInteger>(o._unVal.fFloat);
        return SQ_OK;
    }
    return SQ_ERROR;
}
// An integer is widened to a float, but a bool is refused here although sq_getinteger accepts one.
SQUIRREL_API SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f)
{
    Val& o = v->at(idx);
    if (o._type == OT_FLOAT) {
        *f = o._unVal.fFloat;
        return SQ_OK;
    }
    if (o._type == OT_INTEGER) {
        *f = static_cast<SQFloat>(o._unVal.nInteger);
        return SQ_OK;
    }
    return SQ_ERROR;
}
SQUIRREL_API SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b)
{
    Val& o = v->at(idx);
    if (o._type != OT_BOOL)
        return SQ_ERROR;
    *b = o._unVal.nInteger ? SQTrue : SQFalse;
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM* t)
{
    Val& o = v->at(idx);
    if (o._type != OT_THREAD)
        return result(fail(v, L"wrong type"));
    *t = thread(o);
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p)
{
    Val& o = v->at(idx);
    if (o._type != OT_USERPOINTER)
        return result(fail(v, L"wrong type"));
    *p = o._unVal.pUserPointer;
    return SQ_OK;
}
// The type tag is reported, not checked: the caller must compare it before casting the pointer.
// The tag argument may be null when it is not wanted.
SQUIRREL_API SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag)
{
    Val& o = v->at(idx);
    if (o._type != OT_USERDATA)
        return result(fail(v, L"wrong type"));
    *p = userdata(o)->data;
    if (typetag)
        *typetag = userdata(o)->typetag;
    return SQ_OK;
}
// Instances are refused because they have no tag of their own; sq_gettypetag reads theirs from the
// class, so tagging a class covers its existing instances too.
SQUIRREL_API SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag)
{
    Val& o = v->at(idx);
    if (o._type == OT_USERDATA)
        userdata(o)->typetag = typetag;
    else if (o._type == OT_CLASS)
        klass(o)->typetag = typetag;
    else
        return result(fail(v, L"invalid object type"));
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag)
{
    Val& o = v->at(idx);
    switch (o._type) {
    case OT_USERDATA: *typetag = userdata(o)->typetag; return SQ_OK;
    case OT_CLASS: *typetag = klass(o)->typetag; return SQ_OK;
    case OT_INSTANCE: *typetag = instance(o)->cls->typetag; return SQ_OK;
    default: return result(fail(v, L"invalid object type"));
    }
}
// Values of other types are ignored without an error. A hook set on a class is copied to an
// instance when sq_createinstance or sq_pushnewinstance makes it, so changing the class's hook
// does not alter those made earlier.
SQUIRREL_API void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook)
{
    Val& o = v->at(idx);
    if (o._type == OT_USERDATA)
        userdata(o)->hook = hook;
    else if (o._type == OT_INSTANCE)
        instance(o)->hook = hook;
    else if (o._type == OT_CLASS)
        klass(o)->hook = hook;
}
// One buffer serves the whole shared state. A later call may move it by growing it and will reuse
// its contents in either case, so the pointer is good only until the next request.
SQUIRREL_API SQChar* sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize)
{
    std::size_t want = minsize > 0 ? static_cast<std::size_t>(minsize) : 1;
    // Grows by half as much again plus 16, so that slowly rising requests do not resize each time:
    // asking for 100 characters makes room for 166. A smaller request keeps the larger buffer.
    if (v->ss->scratch.size() < want)
        v->ss->scratch.resize(want + want / 2 + 16);
    return v->ss->scratch.data();
}
// For a compiled closure the parameter count comes from its function; for a native one it is the
// check value stored by sq_setparamscheck.
SQUIRREL_API SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger* nparams,
                                        SQUnsignedInteger* nfreevars)
{
    Val& o = v->at(idx);
    if (o._type == OT_CLOSURE) {
        *nparams = static_cast<SQUnsignedInteger>(closure(o)->fp()->nparams);
        *nfreevars = closure(o)->outers.size();
        return SQ_OK;
    }
    if (o._type == OT_NATIVECLOSURE) {
        *nparams = static_cast<SQUnsignedInteger>(nclosure(o)->nparamscheck);
        *nfreevars = nclosure(o)->outers.size();
        return SQ_OK;
    }
    return result(fail(v, L"the object is not a closure"));
}
SQUIRREL_API SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p)
{
    Val& o = v->at(idx);
    if (o._type != OT_INSTANCE)
        return result(fail(v, L"the object is not a class instance"));
    instance(o)->up = p;
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag)
{
    Val& o = v->at(idx);
    if (o._type != OT_INSTANCE)
        return result(fail(v, L"the object is not a class instance"));
    Instance* inst = instance(o);
    // The tag may belong to the instance's class or to one of its bases. If B derives from A, an
    // instance of B passes with A's tag. A null tag skips the check altogether.
    if (typetag) {
        bool found = false;
        for (Class* c = inst->cls; c; c = c->base)
            if (c->typetag == typetag) {
                found = true;
                break;
            }
        if (!found)
            return result(fail(v, L"invalid type tag"));
    }
    *p = inst->up;
    return SQ_OK;
}
// A quick probe that raises nothing. Unlike sq_getinstanceup it compares only the instance's own
// class, so a base's tag gives null, and a null tag is compared like another value instead of
// turning the check off. Null can also mean that the stored pointer is null.
SQUIRREL_API SQUserPointer sq_getinstanceupoftag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag)
{
    const Val& o = v->at(idx);
    if (o._type != OT_INSTANCE)
        return nullptr;
    const Instance* inst = instance(o);
    return inst->cls->typetag == typetag ? inst->up : nullptr;
}
SQUIRREL_API SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize)
{
    Val& o = v->at(idx);
    if (o._type != OT_CLASS)
        return result(fail(v, L"the object is not a class"));
    // The lock is tested before the write, so the user data size of a locked class stays fixed.
    if (klass(o)->locked)
        return result(fail(v, L"the class is locked"));
    klass(o)->udsize = udsize;
    return SQ_OK;
}
// With hasbase set, the base class is taken from the top of the stack and replaced by the new
// class; otherwise the class is simply pushed. An invalid base stays where it is.
SQUIRREL_API SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase)
{
    Class* base = nullptr;
    Val baseVal;
    if (hasbase) {
        baseVal = v->at(-1);
        if (baseVal._type != OT_CLASS)
            return result(fail(v, L"invalid base type"));
        base = klass(baseVal);
    }
    // The base is popped only after the new class exists, so it is still held while newClass uses
    // it.
    Val c = v->newClass(base);
    if (hasbase)
        v->pop();
    v->push(std::move(c));
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx)
{
    const Val& c = v->at(idx);
    if (c._type != OT_CLASS)
        return result(fail(v, L"the object is not a class"));
    Class* cls = klass(c);  // its stack slot keeps it; the push below may move that slot
    Val inst;
    v->createInstance(cls, inst);
    instance(inst)->hook = cls->hook;
    v->push(std::move(inst));
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_pushnewinstance(HSQUIRRELVM v, const HSQOBJECT* cls, SQUserPointer up, SQRELEASEHOOK hook)
{
    if (cls == nullptr || cls->_type != OT_CLASS)
        return result(fail(v, L"the object is not a class"));
    Class* c = klass(*cls);
    Instance* i = v->newInstance(c);
    // A hook passed by the caller takes precedence over the class's, and null falls back to the
    // class's. A null user pointer likewise leaves whatever newInstance set.
    i->hook = hook ? hook : c->hook;
    if (up)
        i->up = up;
    // Room must be ensured before the direct write to the slot. Assigning the Val there gives the
    // instance its first reference.
    v->growIfNeeded(1);
    v->stack[static_cast<std::size_t>(v->top++)] = Val(OT_INSTANCE, i);
    return SQ_OK;
}
namespace {
// sq_pushnewinstancedata's instance, with no reference yet; null (the error raised) when refused.
SQ_INLINE Instance* newInstanceData(HSQUIRRELVM v, const HSQOBJECT* cls, SQInteger size, SQUserPointer* data)
{
    if (cls == nullptr || cls->_type != OT_CLASS) {
        fail(v, L"the object is not a class");
        return nullptr;
    }
    // The sign is tested before the cast, because a negative size would turn into a huge unsigned
    // one. The limit exists because the data lives inside the instance object itself.
    if (size < 0 || static_cast<std::size_t>(size) > Instance::kInlineBytes) {
        v->raise(L"a native value of %lld bytes does not fit in an instance", static_cast<long long>(size));
        return nullptr;
    }
    Class* c = klass(*cls);
    // Its user data would take the same room, and its hook would be given a pointer it never made.
    if (c->udsize != 0) {
        fail(v, L"the class has its own user data");
        return nullptr;
    }
    // The data needs no allocation of its own: the instance's stored pointer and the caller's both
    // lead to its inline bytes, which last exactly as long as the instance does.
    Instance* i = v->newInstance(c);
    i->up = i->inlineBytes;
    *data = i->inlineBytes;
    return i;
}
// sq_pushnewinstancedata in full, for what its common case leaves.
[[gnu::noinline]] SQRESULT pushNewInstanceData(HSQUIRRELVM v, const HSQOBJECT* cls, SQInteger size, SQUserPointer* data)
{
    Instance* i = newInstanceData(v, cls, size, data);
    if (i == nullptr)
        return SQ_ERROR;
    v->growIfNeeded(1);
    v->stack[static_cast<std::size_t>(v->top++)] = Val(OT_INSTANCE, i);
    return SQ_OK;
}
} // namespace
// A negative size becomes a very large number in the unsigned comparison, so it misses the quick
// path and reaches pushNewInstanceData, which raises the error. Null or wrong classes go the same
// way.
SQUIRREL_API SQRESULT sq_pushnewinstancedata(HSQUIRRELVM v, const HSQOBJECT* cls, SQInteger size, SQUserPointer* data)
{
    // The common case makes no call: a bare class (no user data size, then), room on the stack and
    // pooled memory. The slot at the top is empty, so it is filled without a release.
    if (cls != nullptr && cls->_type == OT_CLASS && klass(*cls)->bareInstances &&
        static_cast<std::size_t>(size) <= Instance::kInlineBytes && v->top < v->stackRoom) {
        // An empty pool gives null, and control then falls through to the full version below.
        if (void* m = v->ss->instancePool.take()) {
            Instance* i = Instance::headerIn(m, v->ss, klass(*cls));
            i->up = i->inlineBytes;
            *data = i->inlineBytes;
            // Fields are written directly and the reference added by hand, which gives the same
            // state as the Val assignment in pushNewInstanceData.
            Val& slot = v->stack[static_cast<std::size_t>(v->top++)];
            slot._type = OT_INSTANCE;
            slot._unVal.pRefCounted = i;
            addRef(i);
            return SQ_OK;
        }
    }
    return pushNewInstanceData(v, cls, size, data);
}
// Hands the instance over without touching the stack. It starts with no reference, so the caller
// has to give it one, for example with sq_addref, before relying on it to stay alive.
SQUIRREL_API SQRESULT sq_newinstancedata(HSQUIRRELVM v, const HSQOBJECT* cls, SQInteger size, SQUserPointer* data,
                                         HSQOBJECT* instance)
{
    Instance* i = newInstanceData(v, cls, size, data);
    if (i == nullptr)
        return SQ_ERROR;
    instance->_type = OT_INSTANCE;
    instance->_unVal.raw = 0;
    instance->_unVal.pRefCounted = i;
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx)
{
    // The class is looked up before the pop, because a negative index counts from a top that still
    // includes key and value. With class, key and value as the last three entries, the class is at
    // -3.
    Val c = v->at(idx);
    if (c._type != OT_CLASS)
        return result(fail(v, L"the object is not a class"));
    Val key = v->at(-2), val = v->at(-1);
    v->pop(2);
    Class* k = klass(c);
    // A null key addresses the attributes of the class itself, other keys those of one member. In
    // both cases the previous attributes are pushed in place of the key and value.
    if (key._type == OT_NULL) {
        Val old = k->attributes;
        k->attributes = val;
        v->push(std::move(old));
        return SQ_OK;
    }
    SQInteger s = k->slotOf(key);
    if (s < 0)
        return result(v->raiseIndexError(key));
    Val old = k->slots[static_cast<std::size_t>(s)].attributes;
    k->slots[static_cast<std::size_t>(s)].attributes = val;
    v->push(std::move(old));
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx)
{
    Val c = v->at(idx);
    if (c._type != OT_CLASS)
        return result(fail(v, L"the object is not a class"));
    Val key = v->at(-1);
    // The key is popped before the lookup, so it is gone even when the member does not exist and
    // an index error is raised.
    v->pop();
    Class* k = klass(c);
    if (key._type == OT_NULL) {
        v->push(k->attributes);
        return SQ_OK;
    }
    SQInteger s = k->slotOf(key);
    if (s < 0)
        return result(v->raiseIndexError(key));
    v->push(k->slots[static_cast<std::size_t>(s)].attributes);
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx)
{
    Val& o = v->at(idx);
    if (o._type != OT_INSTANCE)
        return result(fail(v, L"the object is not a class instance"));
    Val c(OT_CLASS, instance(o)->cls);
    v->push(std::move(c));
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx)
{
    Val& o = v->at(idx);
    if (o._type != OT_CLASS)
        return result(fail(v, L"the object is not a class"));
    // A class without a base is no error: null is pushed, so a host can climb the hierarchy until
    // it meets null.
    if (klass(o)->base) {
        Val b(OT_CLASS, klass(o)->base);
        v->push(std::move(b));
    } else {
        v->pushNull();
    }
    return SQ_OK;
}
// Has three outcomes: SQTrue, SQFalse or SQ_ERROR. Test for the error first, since used as a plain
// condition it would count as true. The two operands stay on the stack.
SQUIRREL_API SQRESULT sq_instanceof(HSQUIRRELVM v)
{
    bool r = false;
    Val a = v->at(-2), b = v->at(-1);
    if (!v->instanceOf(a, b, r))
        return SQ_ERROR;
    return r ? SQTrue : SQFalse;
}
SQUIRREL_API void sq_weakref(HSQUIRRELVM v, SQInteger idx)
{
    Val w = v->weakRefOf(v->at(idx));
    v->push(std::move(w));
}
SQUIRREL_API SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t)
{
    SQSharedState* ss = v->ss;
    // Integer and float share one delegate, as do compiled and native closures. Types not listed,
    // such as bool and userdata, raise an error and push nothing.
    switch (t) {
    case OT_TABLE: v->push(ss->tableDelegate); break;
    case OT_ARRAY: v->push(ss->arrayDelegate); break;
    case OT_STRING: v->push(ss->stringDelegate); break;
    case OT_INTEGER:
    case OT_FLOAT: v->push(ss->numberDelegate); break;
    case OT_GENERATOR: v->push(ss->generatorDelegate); break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: v->push(ss->closureDelegate); break;
    case OT_THREAD: v->push(ss->threadDelegate); break;
    case OT_CLASS: v->push(ss->classDelegate); break;
    case OT_INSTANCE: v->push(ss->instanceDelegate); break;
    case OT_WEAKREF: v->push(ss->weakrefDelegate); break;
    default: return result(fail(v, L"the type doesn't have a default delegate"));
    }
    return SQ_OK;
}

// ---- manipulation ----
SQUIRREL_API void sq_pushroottable(HSQUIRRELVM v) { v->push(v->root); }
SQUIRREL_API void sq_pushregistrytable(HSQUIRRELVM v) { v->push(v->ss->registry); }
SQUIRREL_API void sq_pushconsttable(HSQUIRRELVM v) { v->push(v->ss->constTable); }
SQUIRREL_API SQRESULT sq_setroottable(HSQUIRRELVM v)
{
    Val& o = v->at(-1);
    if (o._type != OT_TABLE && o._type != OT_NULL)
        return result(fail(v, L"invalid type"));
    // The value is a reference to the top slot, so it must be stored before the pop. Only this
    // VM's root changes; null is allowed here but not in sq_setconsttable, whose table is shared
    // by all threads.
    v->root = o;
    v->pop();
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_setconsttable(HSQUIRRELVM v)
{
    Val& o = v->at(-1);
    if (o._type != OT_TABLE)
        return result(fail(v, L"invalid type, expected table"));
    v->ss->constTable = o;
    v->pop();
    return SQ_OK;
}
// Key and value are consumed on every path, including errors, so the host's stack has the same
// height whatever the result.
SQUIRREL_API SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic)
{
    Val self = v->at(idx);
    if (self._type != OT_TABLE && self._type != OT_CLASS) {
        v->pop(2);
        return result(fail(v, L"invalid type"));
    }
    Val key = v->at(-2), val = v->at(-1);
    v->pop(2);
    return result(v->newSlot(self, key, val, bstatic != 0));
}
// The key is consumed even when deletion fails, but the old value is pushed only after a success
// and only on request.
SQUIRREL_API SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval)
{
    Val self = v->at(idx);
    Val key = v->at(-1);
    v->pop();
    Val old;
    if (!v->deleteSlot(self, key, old))
        return SQ_ERROR;
    if (pushval)
        v->push(std::move(old));
    return SQ_OK;
}
// The final false asks for the ordinary assignment; sq_rawset passes true in the same place. Key
// and value are consumed whether or not it succeeds.
SQUIRREL_API SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx)
{
    Val self = v->at(idx);
    Val key = v->at(-2), val = v->at(-1);
    v->pop(2);
    return result(v->set(self, key, val, false));
}
// The key is replaced by the value found. After a failure the key is gone and nothing has taken
// its place.
SQUIRREL_API SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx)
{
    Val self = v->at(idx);
    Val key = v->at(-1);
    v->pop();
    Val out;
    if (!v->get(self, key, out, false))
        return SQ_ERROR;
    v->push(std::move(out));
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx)
{
    Val self = v->at(idx);
    Val key = v->at(-1);
    v->pop();
    Val out;
    if (!v->get(self, key, out, true))
        return SQ_ERROR;
    v->push(std::move(out));
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx)
{
    Val self = v->at(idx);
    Val key = v->at(-2), val = v->at(-1);
    v->pop(2);
    // A table is written directly, and only a null key is refused. A class that lacks the key gets
    // a new slot, as set deals with existing ones; the remaining cases go through the raw set.
    if (self._type == OT_TABLE) {
        if (!table(self)->set(key, val))
            return result(fail(v, L"null cannot be used as index"));
        return SQ_OK;
    }
    if (self._type == OT_CLASS && klass(self)->slotOf(key) < 0)
        return result(v->newSlot(self, key, val, false));
    return result(v->set(self, key, val, true));
}
SQUIRREL_API SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval)
{
    Val self = v->at(idx);
    Val key = v->at(-1);
    v->pop();
    if (self._type != OT_TABLE)
        return result(fail(v, L"rawdeleteslot works only on tables"));
    Val old;
    // The value is copied out before the removal, since the pointer leads into the table's own
    // storage. A missing key is no error: the removal is still asked for, and with pushval the
    // untouched default value is pushed.
    if (Val* p = table(self)->get(key))
        old = *p;
    table(self)->remove(key);
    if (pushval)
        v->push(std::move(old));
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx)
{
    Val a = v->at(idx);
    if (a._type != OT_ARRAY)
        return result(fail(v, L"the object is not an array"));
    // The array takes its own copy, so the stack slot can be popped at once. When idx is not an
    // array, the value stays on the stack.
    array(a)->values.push_back(v->at(-1));
    v->pop();
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval)
{
    Val a = v->at(idx);
    if (a._type != OT_ARRAY)
        return result(fail(v, L"the object is not an array"));
    auto& values = array(a)->values;
    if (values.empty())
        return result(fail(v, L"empty array"));
    // Moving the element out first means that, without pushval, it is released at the end of the
    // function, when the array is already consistent again.
    Val last = std::move(values.back());
    values.pop_back();
    if (pushval)
        v->push(std::move(last));
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize)
{
    Val a = v->at(idx);
    if (a._type != OT_ARRAY)
        return result(fail(v, L"the object is not an array"));
    // Refused before the cast, which would turn a negative size into an enormous one.
    if (newsize < 0)
        return result(fail(v, L"negative size"));
    array(a)->values.resize(static_cast<std::size_t>(newsize));
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx)
{
    Val a = v->at(idx);
    if (a._type != OT_ARRAY)
        return result(fail(v, L"the object is not an array"));
    auto& values = array(a)->values;
    // Here j is one past the element to swap, so an empty array needs no subtraction that could
    // wrap. Five elements swap 0 with 4 and 1 with 3, then stop at the middle; four swap 0 with 3
    // and 1 with 2.
    for (std::size_t i = 0, j = values.size(); i + 1 < j; ++i, --j)
        std::swap(values[i], values[j - 1]);
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx)
{
    Val a = v->at(idx);
    if (a._type != OT_ARRAY)
        return result(fail(v, L"the object is not an array"));
    auto& values = array(a)->values;
    if (itemidx < 0 || itemidx >= static_cast<SQInteger>(values.size()))
        return result(fail(v, L"index out of range"));
    // Later elements move down one place, so a host removing several by index should go from the
    // highest to the lowest.
    values.erase(values.begin() + itemidx);
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos)
{
    Val a = v->at(idx);
    if (a._type != OT_ARRAY)
        return result(fail(v, L"the object is not an array"));
    auto& values = array(a)->values;
    // A position equal to the size is allowed and appends. One outside the range consumes the
    // value as well, whereas a target that is no array leaves it on the stack.
    if (destpos < 0 || destpos > static_cast<SQInteger>(values.size())) {
        v->pop();
        return result(fail(v, L"index out of range"));
    }
    values.insert(values.begin() + destpos, v->at(-1));
    v->pop();
    return SQ_OK;
}
// Takes a table, or null to remove the delegate, from the top of the stack. It is popped only on
// success, so after an error the caller still has to pop it.
SQUIRREL_API SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx)
{
    Val self = v->at(idx);
    Val d = v->at(-1);
    if (d._type != OT_TABLE && d._type != OT_NULL)
        return result(fail(v, L"invalid type"));
    Table* dt = d._type == OT_TABLE ? table(d) : nullptr;
    if (self._type == OT_TABLE) {
        // Follows the chain upwards from the new delegate. If A already delegates to B, giving B
        // the delegate A meets B at the second step and is refused; otherwise a walk along the
        // delegates would never end.
        for (Table* t = dt; t; t = t->delegate)
            if (t == table(self))
                return result(fail(v, L"delegate cycle"));
        table(self)->setDelegate(dt);
    } else if (self._type == OT_USERDATA) {
        // The new table is counted before the old one is released, so setting the same delegate
        // again cannot destroy it in between.
        if (dt)
            addRef(dt);
        Table* old = userdata(self)->delegate;
        userdata(self)->delegate = dt;
        if (old)
            releaseObj(old);
    } else {
        return result(fail(v, L"wrong type"));
    }
    v->pop();
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx)
{
    Val self = v->at(idx);
    Table* d = v->delegateOf(self);
    // The type is tested regardless of what delegateOf found, so only tables and userdata ever
    // succeed. The built-in delegates of other types come from sq_getdefaultdelegate.
    if (self._type != OT_TABLE && self._type != OT_USERDATA)
        return result(fail(v, L"wrong type"));
    if (d) {
        Val dv(OT_TABLE, d);
        v->push(std::move(dv));
    } else {
        v->pushNull();
    }
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx)
{
    Val o = v->at(idx), r;
    if (!v->cloneValue(o, r))
        return SQ_ERROR;
    v->push(std::move(r));
    return SQ_OK;
}
// The value is consumed on every path. A native closure stores it in its own list, so bound copies
// do not see the change. A compiled closure writes through the outer object, which others may
// share, including copies made by sq_bindenv.
SQUIRREL_API SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval)
{
    Val o = v->at(idx);
    Val val = v->at(-1);
    v->pop();
    if (o._type == OT_NATIVECLOSURE && nval < nclosure(o)->outers.size()) {
        nclosure(o)->outers[static_cast<std::size_t>(nval)] = val;
        return SQ_OK;
    }
    if (o._type == OT_CLOSURE && nval < closure(o)->outers.size()) {
        static_cast<OuterObj*>(closure(o)->outers[static_cast<std::size_t>(nval)])->value() = val;
        return SQ_OK;
    }
    return result(fail(v, L"invalid free var index"));
}
// Advances the iterator on top of the stack in place and pushes key and value above it; the caller
// pops those two before the next call. An iterator that is not an integer, usually null, starts
// from the beginning. The end is reported as SQ_ERROR without raising an error, so it ends the
// host's loop.
SQUIRREL_API SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx)
{
    Val o = v->at(idx);
    Val& iter = v->at(-1);
    SQInteger pos = iter._type == OT_INTEGER ? iter._unVal.nInteger : 0;
    switch (o._type) {
    case OT_TABLE: {
        SQInteger n = table(o)->next(pos);
        if (n < 0)
            return SQ_ERROR;
        // Stores the position after the entry found: finding entry 4 leaves 5. This must come
        // before the pushes, because iter refers to a stack slot that they may move.
        iter.setInteger(n + 1);
        Val k = table(o)->entries[static_cast<std::size_t>(n)].key;
        Val val = table(o)->entries[static_cast<std::size_t>(n)].val;
        v->push(std::move(k));
        v->push(std::move(val));
        return SQ_OK;
    }
    case OT_ARRAY: {
        if (pos >= static_cast<SQInteger>(array(o)->values.size()))
            return SQ_ERROR;
        // For an array the key is the index: position 0 leaves 1 in the iterator and pushes 0 with
        // the first element.
        iter.setInteger(pos + 1);
        Val val = array(o)->values[static_cast<std::size_t>(pos)];
        v->push(Val::integer(pos));
        v->push(std::move(val));
        return SQ_OK;
    }
    case OT_CLASS:
    case OT_INSTANCE: {
        Class* c = o._type == OT_CLASS ? klass(o) : instance(o)->cls;
        SQInteger n = c->members->next(pos);
        if (n < 0)
            return SQ_ERROR;
        iter.setInteger(n + 1);
        Val k = c->members->entries[static_cast<std::size_t>(n)].key;
        // The member table maps a name to a slot number. For an instance, a field's value is read
        // from the instance under that number; methods and other members, and everything on a
        // class, come from the class's slot.
        std::size_t s = static_cast<std::size_t>(c->members->entries[static_cast<std::size_t>(n)].val._unVal.nInteger);
        Val val = (o._type == OT_INSTANCE && c->slots[s].field) ? instance(o)->values[s] : c->slots[s].value;
        v->push(std::move(k));
        v->push(std::move(val));
        return SQ_OK;
    }
    default: return result(fail(v, L"cannot iterate a type"));
    }
}
SQUIRREL_API SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx)
{
    Val& o = v->at(idx);
    if (o._type != OT_WEAKREF)
        return result(fail(v, L"the object must be a weakref"));
    // The target is copied as an ordinary value, so while it is on the stack it is held by a
    // counted reference.
    Val t = weakref(o)->target;
    v->push(std::move(t));
    return SQ_OK;
}
SQUIRREL_API SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx)
{
    Val& o = v->at(idx);
    if (o._type == OT_TABLE)
        table(o)->clear();
    else if (o._type == OT_ARRAY)
        array(o)->values.clear();
    else
        return result(fail(v, L"clear only works on table and array"));
    return SQ_OK;
}

// ---- calls ----
SQUIRREL_API SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror)
{
    // The function lies just below its arguments. With params at 2 it is read from -3, so the
    // count has to include the environment object that is passed first.
    Val fn = v->at(-params - 1);
    v->enterCall();
    Val r;
    bool ok = v->call(fn, params, r, raiseerror != 0);
    // Undoes enterCall before the outcome is examined, so the two stay paired when the call fails.
    v->leaveCall();
    if (ok && retval)
        v->push(std::move(r));
    return result(ok);
}
SQUIRREL_API SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool)
{
    // The generator is only read, so it stays on the stack under the value it yields and can be
    // resumed again.
    Val g = v->at(-1);
    if (g._type != OT_GENERATOR)
        return result(fail(v, L"only generators can be resumed"));
    v->enterCall();
    Val r;
    bool ok = v->resumeGenerator(generator(g), r);
    v->leaveCall();
    if (ok && retval)
        v->push(std::move(r));
    return result(ok);
}
// Pushes the value of a live local and returns its name, or returns null and pushes nothing. Hosts
// can therefore count idx up from 0 until null comes back, popping each value.
SQUIRREL_API const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx)
{
    if (level >= v->frames.size())
        return nullptr;
    // Level 0 is the innermost frame: with three frames, level 0 is entry 2 and level 2 is entry
    // 0. Native frames have no compiled closure and so no named locals.
    const Frame& f = v->frames[v->frames.size() - 1 - level];
    if (!f.closure)
        return nullptr;
    FuncProto* fp = f.closure->fp();
    std::int32_t ip = static_cast<std::int32_t>(f.ip - fp->code.data()) - 1;
    for (const LocalInfo& l : fp->locals) {
        if (l.startIp > ip || l.endIp < ip)
            continue;
        // Only locals in scope at the current instruction use up the index. With idx 1, the first
        // live local lowers it to 0 and the second is the one returned.
        if (idx-- == 0) {
            Val value = v->stack[static_cast<std::size_t>(f.base + l.slot)];
            v->push(std::move(value));
            return str(l.name)->text;
        }
    }
    return nullptr;
}
SQUIRREL_API const SQChar* sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval)
{
    Val& o = v->at(idx);
    if (o._type == OT_CLOSURE) {
        FuncProto* fp = closure(o)->fp();
        // Name and value come from two places under the same index: names from the function shared
        // by its closures, values from this closure's outers. Native closures record no names, so
        // they answer a fixed marker.
        if (nval < fp->outers.size()) {
            Val val = static_cast<OuterObj*>(closure(o)->outers[static_cast<std::size_t>(nval)])->value();
            v->push(std::move(val));
            return str(fp->outers[static_cast<std::size_t>(nval)].name)->text;
        }
    } else if (o._type == OT_NATIVECLOSURE && nval < nclosure(o)->outers.size()) {
        Val val = nclosure(o)->outers[static_cast<std::size_t>(nval)];
        v->push(std::move(val));
        return L"@NATIVE";
    }
    return nullptr;
}
// Stores the message and answers SQ_ERROR, so a native function can return the result of this call
// directly to fail.
SQUIRREL_API SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err)
{
    v->lastError = v->makeString(err ? err : L"");
    return SQ_ERROR;
}
// Like sq_throwerror, but the error is the value on top of the stack, which need not be a string
// and is popped.
SQUIRREL_API SQRESULT sq_throwobject(HSQUIRRELVM v)
{
    v->lastError = v->at(-1);
    v->pop();
    return SQ_ERROR;
}
SQUIRREL_API void sq_reseterror(HSQUIRRELVM v) { v->lastError.null(); }
SQUIRREL_API void sq_getlasterror(HSQUIRRELVM v) { v->push(v->lastError); }

// ---- raw objects ----
SQUIRREL_API SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po)
{
    // A bare copy that adds no reference. It is good only while the stack or something else holds
    // the object; to keep it longer, call sq_addref on it.
    const Val& o = v->at(idx);
    po->_type = o._type;
    po->_unVal = o._unVal;
    return SQ_OK;
}
SQUIRREL_API void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { v->push(Val(obj)); }
SQUIRREL_API void sq_addref(HSQUIRRELVM v, HSQOBJECT* po)
{
    if (!ISREFCOUNTED(po->_type))
        return;
    // Host references are counted twice: per object in the shared state, which lets sq_release
    // recognise them, and on the object itself, which keeps it alive. Plain values such as
    // integers need neither.
    ++v->ss->refs[po->_unVal.pRefCounted];
    addRef(po->_unVal.pRefCounted);
}
// Answers true when the host's last reference is gone. After two calls of sq_addref the first
// release gives false and the second true. An object the host never registered gives false and is
// left alone, so references held by scripts cannot be dropped this way.
SQUIRREL_API SQBool sq_release(HSQUIRRELVM v, HSQOBJECT* po)
{
    if (!ISREFCOUNTED(po->_type))
        return SQTrue;
    auto it = v->ss->refs.find(po->_unVal.pRefCounted);
    if (it == v->ss->refs.end())
        return SQFalse;
    // The record is erased before the object is released, so the map never keeps the address of a
    // destroyed object. The result is saved first because erasing invalidates the iterator.
    bool last = --it->second == 0;
    if (last)
        v->ss->refs.erase(it);
    releaseObj(po->_unVal.pRefCounted);
    return last ? SQTrue : SQFalse;
}
// Counts only references taken through sq_addref, not those held by stacks, tables or scripts.
SQUIRREL_API SQUnsignedInteger sq_getrefcount(HSQUIRRELVM v, HSQOBJECT* po)
{
    if (!ISREFCOUNTED(po->_type))
        return 0;
    auto it = v->ss->refs.find(po->_unVal.pRefCounted);
    return it == v->ss->refs.end() ? 0 : it->second;
}
// Overwrites the handle without releasing anything. A handle that owns a reference must go through
// sq_release first.
SQUIRREL_API void sq_resetobject(HSQOBJECT* po)
{
    po->_type = OT_NULL;
    po->_unVal.raw = 0;
}
SQUIRREL_API const SQChar* sq_objtostring(const HSQOBJECT* o) { return o->_type == OT_STRING ? str(*o)->text : nullptr; }
SQUIRREL_API SQBool sq_objtobool(const HSQOBJECT* o) { return isFalse(*o) ? SQFalse : SQTrue; }
// Works on a handle without a VM and so cannot raise an error: types other than integer and float,
// bools included, give 0.
SQUIRREL_API SQInteger sq_objtointeger(const HSQOBJECT* o)
{
    if (o->_type == OT_INTEGER)
        return o->_unVal.nInteger;
    if (o->_type == OT_FLOAT)
        return static_cast<SQInteger>(o->_unVal.fFloat);
    return 0;
}
SQUIRREL_API SQFloat sq_objtofloat(const HSQOBJECT* o)
{
    if (o->_type == OT_FLOAT)
        return o->_unVal.fFloat;
    if (o->_type == OT_INTEGER)
        return static_cast<SQFloat>(o->_unVal.nInteger);
    return 0;
}
SQUIRREL_API SQUserPointer sq_objtouserpointer(const HSQOBJECT* o)
{
    return o->_type == OT_USERPOINTER ? o->_unVal.pUserPointer : nullptr;
}

// ---- GC and debug ----
SQUIRREL_API SQInteger sq_collectgarbage(HSQUIRRELVM v) { return v->ss->collect(); }

SQUIRREL_API SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si)
{
    // Level 0 is the running function, and higher levels lead to its callers. A level past the
    // last frame gives SQ_ERROR with no error raised, so a host can walk the levels until it
    // fails.
    SQInteger n = static_cast<SQInteger>(v->frames.size());
    if (level < 0 || level >= n)
        return SQ_ERROR;
    const Frame& f = v->frames[static_cast<std::size_t>(n - 1 - level)];
    if (f.closure) {
        FuncProto* fp = f.closure->fp();
        // The names are borrowed from string objects held by the function, so a host that needs
        // them after it is gone must copy them.
        si->funcname = fp->name._type == OT_STRING ? str(fp->name)->text : L"unknown";
        si->source = fp->source._type == OT_STRING ? str(fp->source)->text : L"unknown";
        si->line = fp->lineOf(static_cast<std::int32_t>(f.ip - fp->code.data()) - 1);
    } else {
        si->funcname = f.native && f.native->name._type == OT_STRING ? str(f.native->name)->text : L"unknown";
        si->source = L"NATIVE";
        // A native frame has no source line, which -1 makes distinct from a real one.
        si->line = -1;
    }
    return SQ_OK;
}

SQUIRREL_API SQRESULT sq_suspendvm(HSQUIRRELVM v) { return result(fail(v, L"cannot suspend an idle vm")); }
SQUIRREL_API SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool, SQBool, SQBool, SQBool)
{
    return result(fail(v, L"the vm is not suspended"));
}

} // extern "C"
