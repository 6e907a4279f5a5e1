// Global functions and the default delegates of the built-in types.

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "platform/squirrel/sqvm.h"

using namespace sq;

namespace {

// Pushes the result and returns 1, the count that tells the VM the top of the stack is the return
// value. Natives that return 0 instead give the script no value, and SQ_ERROR makes it raise
// lastError.
SQInteger ret(HSQUIRRELVM v, Val&& value)
{
    v->push(std::move(value));
    return 1;
}

// Stores the text as lastError and hands back SQ_ERROR, so a native can end with "return
// throwText(...)". The bool helpers such as sliceRange use raiseText for the same purpose, since
// their callers turn false into SQ_ERROR.
SQInteger throwText(HSQUIRRELVM v, const String& text)
{
    v->lastError = v->makeString(text);
    return SQ_ERROR;
}

// Makes a native without free variables and stores it under its name. A positive nparams is an
// exact count, a negative one a minimum and 0 switches the count check off; `this` is counted, so
// print(x) needs 2. The mask has one type per position, starting with `this`, and nullptr skips
// the type check.
NativeClosure* registerIn(HSQUIRRELVM v, Val& tableVal, const SQChar* name, SQFUNCTION f, SQInteger nparams,
                          const SQChar* mask)
{
    Val c = v->newNativeClosure(f, 0);
    // The sq_ setters work on the closure at the top of the stack, so it is pushed for them and
    // popped again before it goes into the table.
    v->push(c);
    sq_setparamscheck(v, nparams, mask);
    sq_setnativeclosurename(v, -1, name);
    v->pop();
    table(tableVal)->set(v->makeString(name), c);
    // The table holds the closure as well by now, so the caller can go on to set flags through
    // this pointer.
    return nclosure(c);
}

// ---- globals ----
SQInteger base_print(HSQUIRRELVM v)
{
    Val s;
    // Taken as a copy, because turning a value into text can run a script's _tostring, and that
    // may move the stack a reference would point into.
    Val o = v->at(2);
    if (!v->toStringValue(o, s))
        return SQ_ERROR;
    // The text goes in as an argument of "%s" and not as the format itself, so a percent sign in
    // it is printed as it is. Without a print function the output is dropped and the call still
    // succeeds.
    if (v->ss->printFunc)
        v->ss->printFunc(v, L"%s", str(s)->text);
    return 0;
}
SQInteger base_error(HSQUIRRELVM v)
{
    Val s;
    Val o = v->at(2);
    if (!v->toStringValue(o, s))
        return SQ_ERROR;
    if (v->ss->errorFunc)
        v->ss->errorFunc(v, L"%s", str(s)->text);
    return 0;
}
SQInteger base_assert(HSQUIRRELVM v)
{
    // The message is turned into text only when the condition is false, so a passing assert never
    // runs a _tostring. The converted text itself becomes the error value.
    if (isFalse(v->at(2))) {
        if (sq_gettop(v) > 2) {
            Val s;
            Val o = v->at(3);
            if (!v->toStringValue(o, s))
                return SQ_ERROR;
            v->lastError = s;
            return SQ_ERROR;
        }
        return throwText(v, L"assertion failed");
    }
    return 0;
}
SQInteger base_array(HSQUIRRELVM v)
{
    SQInteger n = 0;
    sq_getinteger(v, 2, &n);
    if (n < 0)
        return throwText(v, L"cannot create an array with a negative size");
    // The limit of 67,108,864 elements is tested before anything is allocated; array_resize keeps
    // the same one.
    if (n > 64 * 1024 * 1024)
        return throwText(v, L"array too big");
    Val a = v->newArray(n);
    // Each element gets the same value, so an object is shared and not cloned: array(3, {}) holds
    // three references to one table, and a change through one element shows in the others.
    if (sq_gettop(v) > 2) {
        Val fill = v->at(3);
        for (auto& e : array(a)->values)
            e = fill;
    }
    return ret(v, std::move(a));
}
// Works from the type tag alone, so a _typeof metamethod has no say in the answer.
SQInteger base_type(HSQUIRRELVM v) { return ret(v, v->makeString(typeName(v->at(2)._type))); }
SQInteger base_compilestring(HSQUIRRELVM v)
{
    const SQChar* src;
    sq_getstring(v, 2, &src);
    const SQChar* name = L"unnamedbuffer";
    if (sq_gettop(v) > 2)
        sq_getstring(v, 3, &name);
    // The length comes from the string object, as src alone does not carry it. The compiled code
    // is returned as a closure and is not run here; the script has to call it.
    Val c;
    if (!compileScript(v, src, str(v->at(2))->len, name, false, c))
        return SQ_ERROR;
    return ret(v, std::move(c));
}
SQInteger base_getroottable(HSQUIRRELVM v) { return ret(v, Val(v->root)); }
SQInteger base_setroottable(HSQUIRRELVM v)
{
    // The old table is copied out before the assignment, so the script gets back what it replaced
    // and can restore it later. Only this VM's root changes; a thread has a root of its own.
    Val old = v->root;
    v->root = v->at(2);
    return ret(v, std::move(old));
}
SQInteger base_getconsttable(HSQUIRRELVM v) { return ret(v, Val(v->ss->constTable)); }
SQInteger base_setconsttable(HSQUIRRELVM v)
{
    // Unlike the root table, the constant table lives in the shared state, so the change holds for
    // each VM that uses that state.
    Val old = v->ss->constTable;
    v->ss->constTable = v->at(2);
    return ret(v, std::move(old));
}
SQInteger base_seterrorhandler(HSQUIRRELVM v)
{
    // The handler belongs to the calling VM only. The type check is left to the ".c" mask given in
    // registerBaseLib.
    v->errorHandler = v->at(2);
    return 0;
}
// Takes its arguments and does nothing. It stands behind both dummy and setdebughook, so a script
// that sets a hook runs on without one.
SQInteger base_dummy(HSQUIRRELVM) { return 0; }
SQInteger base_enabledebuginfo(HSQUIRRELVM v)
{
    // Kept in the shared state and judged by script truth, so 0 and null switch it off just as
    // false does.
    v->ss->debugInfo = !isFalse(v->at(2));
    return 0;
}
SQInteger base_collectgarbage(HSQUIRRELVM v) { return ret(v, Val::integer(v->ss->collect())); }
// {func, src, line, locals} of a call level of `of`, or null.
Val stackInfosTable(HSQUIRRELVM v, HSQUIRRELVM of, SQInteger level)
{
    SQStackInfos si;
    // A level past the end of the call stack gives null, which lets a script count up from 0 until
    // it gets null to walk all the calls.
    if (SQ_FAILED(sq_stackinfos(of, level, &si)))
        return Val();
    Val t = v->newTable();
    table(t)->set(v->makeString(L"func"), v->makeString(si.funcname));
    table(t)->set(v->makeString(L"src"), v->makeString(si.source));
    table(t)->set(v->makeString(L"line"), Val::integer(si.line));
    Val locals = v->newTable();
    // `of` may be another VM than v: the frames and values are read from `of`, while the tables
    // and strings are made by v. The height of its stack is kept here so that the loop can put it
    // back.
    SQInteger top = sq_gettop(of);
    for (SQUnsignedInteger i = 0;; ++i) {
        const SQChar* name = sq_getlocal(of, static_cast<SQUnsignedInteger>(level), i);
        if (!name)
            break;
        // sq_getlocal leaves the value on the stack of `of`. It is copied from the top slot and
        // the stack is then cut back, or each local would leave one more value behind on a VM that
        // may be in the middle of a call.
        Val value = of->stack[static_cast<std::size_t>(of->top - 1)];
        sq_settop(of, top);
        table(locals)->set(v->makeString(name), value);
    }
    table(t)->set(v->makeString(L"locals"), locals);
    return t;
}
SQInteger base_getstackinfos(HSQUIRRELVM v)
{
    SQInteger level = 0;
    sq_getinteger(v, 2, &level);
    return ret(v, stackInfosTable(v, v, level));
}
SQInteger base_resurrectunreachable(HSQUIRRELVM v)
{
    // The list holds bare pointers. Wrapping each one in a Val inside the new array makes the
    // objects reachable again for as long as the script keeps that array. With nothing to bring
    // back the result is null, not an empty array.
    std::vector<SQGCObject*> dead = v->ss->unreachable();
    if (dead.empty()) {
        v->pushNull();
        return 1;
    }
    Val a = v->newArray(0);
    for (SQGCObject* o : dead)
        array(a)->values.emplace_back(typeOf(o), o);
    return ret(v, std::move(a));
}
SQInteger base_callee(HSQUIRRELVM v)
{
    // Goes from the innermost frame outwards and passes over frames without a script closure, so
    // the nearest script function is found. The test comes before the decrement: with 3 frames i
    // is 2, 1, 0, and the unsigned index never wraps inside the loop.
    for (std::size_t i = v->frames.size(); i-- > 0;) {
        if (v->frames[i].closure)
            return ret(v, Val(OT_CLOSURE, v->frames[i].closure));
    }
    return throwText(v, L"no closure in the calls stack");
}

// ---- threads ----
SQInteger base_newthread(HSQUIRRELVM v)
{
    Val fn = v->at(2);
    // sq_newthread leaves the new thread on top of v's stack, which is why 1 can be returned
    // without a push. The function is only stored here; it first runs when the script uses call()
    // on the thread.
    HSQUIRRELVM t = sq_newthread(v, 1024);
    t->threadFunc = fn;
    return 1;
}
SQInteger base_suspend(HSQUIRRELVM v)
{
    // A threadEntry below 0 means that no thread_call has started this VM, so there is nobody to
    // hand control back to.
    if (v == v->ss->mainVM || v->threadEntry < 0)
        return throwText(v, L"cannot suspend the main vm");
    // Only the thread's own interpreter loop may be active. At a depth of 2 or more, native C++
    // frames lie between the loops, and those cannot be set aside and continued later.
    if (v->runDepth != 1)
        return throwText(v, L"cannot suspend through native calls/metamethods");
    // The value and the flag are only noted here. The interpreter loop has to act on them after
    // this native returns, and the value then becomes the result of the call() or wakeup() that
    // ran the thread.
    v->suspendValue = sq_gettop(v) > 1 ? Val(v->at(2)) : Val();
    v->suspended = 1;
    return 0;
}
// Common end of a first run and of a resumed one. A failed run passes its error on to the caller
// and clears threadEntry, and so does a completed one. A thread that is still suspended keeps
// threadEntry, because resumeThread runs on from it.
bool finishThreadRun(HSQUIRRELVM caller, HSQUIRRELVM t, bool ok)
{
    if (!ok) {
        caller->lastError = t->lastError;
        t->threadEntry = -1;
        return false;
    }
    if (t->suspended == 0)
        t->threadEntry = -1;
    return true;
}
SQInteger thread_call(HSQUIRRELVM v)
{
    HSQUIRRELVM t = thread(v->at(1));
    // Only an idle thread can be started: a suspended one still has frames and must be woken
    // instead, and one with frames is running already.
    if (t->suspended || !t->frames.empty())
        return throwText(v, L"wrong status");
    if (t->threadFunc._type == OT_NULL)
        return throwText(v, L"the thread has no function");
    // The count includes slot 1, the thread itself. For t.call(a, b) n is 3, and the thread's
    // stack gets the function, its root table as `this`, a and b. The call therefore has 3
    // parameters as well, with the root in place of the thread.
    SQInteger n = sq_gettop(v);
    Val fn = t->threadFunc;
    t->push(fn);
    t->push(t->root);
    for (SQInteger i = 2; i <= n; ++i)
        t->push(v->at(i));
    // The number of frames before the call is the index that the function's own frame will get.
    // The frames were just found to be empty, so this is 0, which also marks the thread as started
    // for base_suspend.
    t->threadEntry = static_cast<std::int32_t>(t->frames.size());
    t->enterCall();
    Val r;
    bool ok = t->call(fn, n, r, true);  // uncaught errors reach the thread's error handler
    t->leaveCall();
    if (!finishThreadRun(v, t, ok))
        return SQ_ERROR;
    // While the thread is suspended its frames still lie above the function slot, so the slot may
    // only go once the function has ended.
    if (t->suspended == 0)
        t->pop();  // the function slot
    return ret(v, std::move(r));
}
// Runs a suspended thread on from where it stopped (raising lastError there at once when
// `throwing`); its uncaught errors reach its own error handler.
bool resumeThread(HSQUIRRELVM t, bool throwing, Val& r)
{
    // Must be cleared before the run: afterwards, 0 tells the callers that the function ended and
    // any other value that it suspended once more.
    t->suspended = 0;
    t->throwOnResume = throwing;
    t->enterCall();
    // The earlier setting is put back after the run, whether it ended, failed or suspended again,
    // so that it does not leak into later calls on this thread.
    bool savedRaise = t->raiseErrorsNow;
    t->raiseErrorsNow = true;
    bool ok = t->run(r, t->threadEntry);
    t->raiseErrorsNow = savedRaise;
    t->leaveCall();
    return ok;
}
SQInteger threadResult(HSQUIRRELVM v, HSQUIRRELVM t, bool ok, Val& r)
{
    if (!finishThreadRun(v, t, ok))
        return SQ_ERROR;
    // The slot pushed by thread_call is removed by whichever wakeup sees the function end. The
    // extra tests keep the pop from touching a thread that still has frames or an empty stack.
    if (t->suspended == 0 && t->frames.empty() && t->top > 0)
        t->pop();  // the function slot
    return ret(v, std::move(r));
}
SQInteger notSuspended(HSQUIRRELVM v, HSQUIRRELVM t)
{
    // A thread that is not suspended but has frames is in the middle of a run, as when it tries to
    // wake itself.
    return throwText(v, t->frames.empty() ? L"cannot wakeup a idle thread" : L"cannot wakeup a running thread");
}
SQInteger thread_wakeup(HSQUIRRELVM v)
{
    HSQUIRRELVM t = thread(v->at(1));
    if (!t->suspended)
        return notSuspended(v, t);
    // The argument of wakeup() becomes the result of the suspend() call the thread stopped in, so
    // it is written to that call's target slot before the run goes on. A target outside the used
    // stack means there is no slot to fill. Without an argument the slot gets null.
    if (t->suspendTarget >= 0 && t->suspendTarget < t->top)
        t->stack[static_cast<std::size_t>(t->suspendTarget)] = sq_gettop(v) > 1 ? Val(v->at(2)) : Val();
    Val r;
    bool ok = resumeThread(t, false, r);
    return threadResult(v, t, ok, r);
}
SQInteger thread_wakeupthrow(HSQUIRRELVM v)
{
    HSQUIRRELVM t = thread(v->at(1));
    if (!t->suspended)
        return notSuspended(v, t);
    // An error that the thread does not catch goes on to the caller unless the third argument is
    // given and false.
    bool propagate = sq_gettop(v) < 3 || !isFalse(v->at(3));
    // Has to be set before the resume, since the resumed run raises whatever lastError holds.
    t->lastError = v->at(2);
    Val r;
    bool ok = resumeThread(t, true, r);
    // Takes the place of finishThreadRun for an error that is to be swallowed: the thread is
    // marked as ended and its error dropped, while the caller's lastError stays untouched and the
    // script gets null.
    if (!ok && !propagate) {
        t->threadEntry = -1;
        t->lastError.null();
        v->pushNull();
        return 1;
    }
    return threadResult(v, t, ok, r);
}
SQInteger thread_getstackinfos(HSQUIRRELVM v)
{
    SQInteger level = 0;
    sq_getinteger(v, 2, &level);
    return ret(v, stackInfosTable(v, thread(v->at(1)), level));
}
SQInteger thread_getstatus(HSQUIRRELVM v)
{
    HSQUIRRELVM t = thread(v->at(1));
    // The order of the tests matters: a suspended thread still has its frames and would be taken
    // for a running one if they were looked at first.
    const SQChar* s = t->suspended ? L"suspended" : (t->frames.empty() ? L"idle" : L"running");
    return ret(v, v->makeString(s));
}

// ---- numbers ----
SQInteger number_tofloat(HSQUIRRELVM v)
{
    Val& o = v->at(1);
    // The "n|b" mask lets booleans in too. They are read through the integer field, so true gives
    // 1.0 and false 0.0.
    SQFloat f = o._type == OT_FLOAT ? o._unVal.fFloat : static_cast<SQFloat>(o._unVal.nInteger);
    return ret(v, Val::number(f));
}
SQInteger number_tointeger(HSQUIRRELVM v)
{
    Val& o = v->at(1);
    // The cast cuts towards zero: 3.9 gives 3 and -3.9 gives -3. Integers and booleans pass
    // through unchanged.
    SQInteger i = o._type == OT_FLOAT ? static_cast<SQInteger>(o._unVal.fFloat) : o._unVal.nInteger;
    return ret(v, Val::integer(i));
}
// Shared by all the default delegates. It uses the same conversion as print, so both show the same
// text for a value, and a conversion that fails is passed on as an error.
SQInteger obj_tostring(HSQUIRRELVM v)
{
    Val s;
    Val o = v->at(1);
    if (!v->toStringValue(o, s))
        return SQ_ERROR;
    return ret(v, std::move(s));
}
SQInteger number_tochar(HSQUIRRELVM v)
{
    Val& o = v->at(1);
    SQInteger i = o._type == OT_FLOAT ? static_cast<SQInteger>(o._unVal.fFloat) : o._unVal.nInteger;
    SQChar c = static_cast<SQChar>(i);
    // The length is given explicitly, so 0 makes a string of one null character and not an empty
    // one. A float is cut first: 65.9 becomes 65 and gives "A".
    return ret(v, v->makeString(&c, 1));
}
SQInteger obj_weakref(HSQUIRRELVM v)
{
    Val w = v->weakRefOf(v->at(1));
    return ret(v, std::move(w));
}

// ---- strings ----
bool sliceRange(HSQUIRRELVM v, SQInteger len, SQInteger& start, SQInteger& end)
{
    // Shared by the string and array slices, which take start and end from arguments 2 and 3.
    // Negative values count from the end: with len 5, slice(1, -1) covers 1 to 4, three items, and
    // slice(-3) covers 2 to 5.
    start = 0;
    end = len;
    sq_getinteger(v, 2, &start);
    if (sq_gettop(v) > 2)
        sq_getinteger(v, 3, &end);
    if (start < 0)
        start += len;
    if (end < 0)
        end += len;
    // Equal indexes are allowed and give an empty slice. Together with the next test this leaves 0
    // <= start <= end <= len, which both callers rely on for their pointer and iterator
    // arithmetic.
    if (end < start) {
        v->raiseText(L"wrong indexes");
        return false;
    }
    // Catches what the order test lets through: with len 5, slice(-9, -9) becomes -4 to -4, which
    // is in order but starts before the first item.
    if (start < 0 || end > len) {
        v->raiseText(L"slice out of range");
        return false;
    }
    return true;
}
SQInteger string_len(HSQUIRRELVM v) { return ret(v, Val::integer(str(v->at(1))->len)); }
SQInteger string_slice(HSQUIRRELVM v)
{
    Str* s = str(v->at(1));
    SQInteger a, b;
    if (!sliceRange(v, s->len, a, b))
        return SQ_ERROR;
    return ret(v, v->makeString(s->text + a, b - a));
}
SQInteger string_find(HSQUIRRELVM v)
{
    Str* s = str(v->at(1));
    Str* sub = str(v->at(2));
    SQInteger start = 0;
    if (sq_gettop(v) > 2)
        sq_getinteger(v, 3, &start);
    // The test also covers an empty search text: "abc".find("", 3) gives null, although
    // std::wstring would report a match at 3.
    if (start < 0 || start >= s->len) {  // no text to search from there: not found
        v->pushNull();
        return 1;
    }
    // Both texts are built with their stored lengths, so null characters inside them take part in
    // the search. The position found counts from the start of the string, not from `start`:
    // "abcabc".find("a", 1) gives 3.
    String hay(s->text, static_cast<std::size_t>(s->len));
    std::size_t p = hay.find(String(sub->text, static_cast<std::size_t>(sub->len)), static_cast<std::size_t>(start));
    if (p == String::npos) {
        v->pushNull();
        return 1;
    }
    return ret(v, Val::integer(static_cast<SQInteger>(p)));
}
SQInteger string_case(HSQUIRRELVM v, bool upper)
{
    Str* s = str(v->at(1));
    String t(s->text, static_cast<std::size_t>(s->len));
    // Works character by character, so the length never changes. Which letters have another case
    // depends on the C locale in force.
    for (auto& c : t)
        c = static_cast<wchar_t>(upper ? std::towupper(static_cast<wint_t>(c)) : std::towlower(static_cast<wint_t>(c)));
    return ret(v, v->makeString(t));
}
SQInteger string_tolower(HSQUIRRELVM v) { return string_case(v, false); }
SQInteger string_toupper(HSQUIRRELVM v) { return string_case(v, true); }
// The leading number of a text: a float when it has a '.' (or an exponent below base 14),
// else an integer in `base`; false when no digit starts it.
bool textToNumber(const SQChar* text, SQInteger base, Val& out)
{
    bool isFloat = false;
    // In higher bases 'e' can be a digit: "1e" in base 16 is the integer 30, while "1e3" in base
    // 10 is the float 1000. The scan covers the whole text and not just the leading number, so "12
    // apples" is read as the float 12 because of its 'e'.
    for (const SQChar* e = text; *e; ++e)
        if (*e == L'.' || (base <= 13 && (*e == L'e' || *e == L'E'))) {
            isFloat = true;
            break;
        }
    wchar_t* end = nullptr;
    if (isFloat) {
        double d = std::wcstod(text, &end);
        out = Val::number(static_cast<SQFloat>(d));
    } else {
        out = Val::integer(static_cast<SQInteger>(std::wcstoll(text, &end, static_cast<int>(base))));
    }
    // Both parsers leave `end` at the start when they find no number. Text after the number is
    // ignored, so "12abc" gives 12 in base 10.
    return end != text;
}
SQInteger string_tointeger(HSQUIRRELVM v)
{
    Str* s = str(v->at(1));
    SQInteger base = 10;
    if (sq_gettop(v) > 1)
        sq_getinteger(v, 2, &base);
    // Tested before the parse because wcstoll would also take 0, which means that it works out the
    // base from the prefix.
    if (base < 2 || base > 36)
        return throwText(v, L"invalid base");
    Val n;
    if (!textToNumber(s->text, base, n))
        return throwText(v, L"cannot convert the string");
    // The text may have been read as a float, in which case the fraction is cut off: "3.9" gives
    // 3.
    return ret(v, Val::integer(n._type == OT_FLOAT ? static_cast<SQInteger>(n._unVal.fFloat) : n._unVal.nInteger));
}
SQInteger string_tofloat(HSQUIRRELVM v)
{
    Val n;
    if (!textToNumber(str(v->at(1))->text, 10, n))
        return throwText(v, L"cannot convert the string");
    // A text such as "42" is read as an integer and only turned into a float here.
    return ret(v, Val::number(n._type == OT_FLOAT ? n._unVal.fFloat : static_cast<SQFloat>(n._unVal.nInteger)));
}

// ---- tables ----
SQInteger table_len(HSQUIRRELVM v) { return ret(v, Val::integer(table(v->at(1))->count)); }
SQInteger table_keysOrValues(HSQUIRRELVM v, bool keys)
{
    Table* t = table(v->at(1));
    Val out = v->newArray(0);
    // next(p) gives the first used slot at or after p and a negative number when there is none.
    // Keys and values come from the same walk, so the two arrays match item by item as long as the
    // table is not changed between the calls.
    for (SQInteger p = t->next(0); p >= 0; p = t->next(p + 1)) {
        const Table::Entry& e = t->entries[static_cast<std::size_t>(p)];
        array(out)->values.push_back(keys ? e.key : e.val);
    }
    return ret(v, std::move(out));
}
SQInteger table_keys(HSQUIRRELVM v) { return table_keysOrValues(v, true); }
SQInteger table_values(HSQUIRRELVM v) { return table_keysOrValues(v, false); }
SQInteger obj_rawget(HSQUIRRELVM v)
{
    Val self = v->at(1), key = v->at(2), out;
    // The last argument asks for a raw read, which leaves out delegates and metamethods. A missing
    // key is an error here and not null, so a script that is unsure should ask rawin first.
    if (!v->get(self, key, out, true))
        return throwText(v, L"the index doesn't exist");
    return ret(v, std::move(out));
}
SQInteger obj_rawset(HSQUIRRELVM v)
{
    Val self = v->at(1);
    // sq_rawset takes the key and the value from the top of the stack, so the arguments are pushed
    // again in that order. The object itself is the result, which lets calls be chained.
    v->push(v->at(2));
    v->push(v->at(3));
    if (SQ_FAILED(sq_rawset(v, 1)))
        return SQ_ERROR;
    return ret(v, std::move(self));
}
SQInteger table_rawdelete(HSQUIRRELVM v)
{
    Val self = v->at(1), key = v->at(2);
    Val old;
    // The value is copied out first, as the pointer leads into the table and is no good after the
    // removal. A missing key is no error and gives null, the same as a stored null.
    if (Val* p = table(self)->get(key))
        old = *p;
    table(self)->remove(key);
    return ret(v, std::move(old));
}
SQInteger obj_rawin(HSQUIRRELVM v)
{
    Val self = v->at(1), key = v->at(2);
    bool found = false;
    // Only the object's own names count: a table's delegate is not searched, and an instance is
    // judged by the members of its class. Any other type gives false.
    if (self._type == OT_TABLE)
        found = table(self)->find(key) != nullptr;
    else if (self._type == OT_CLASS)
        found = klass(self)->slotOf(key) >= 0;
    else if (self._type == OT_INSTANCE)
        found = instance(self)->cls->slotOf(key) >= 0;
    sq_pushbool(v, found);
    return 1;
}
SQInteger obj_clear(HSQUIRRELVM v)
{
    Val self = v->at(1);
    // Registered for tables and arrays only, so whatever is not a table here must be an array.
    // Registering it for another type needs a branch of its own.
    if (self._type == OT_TABLE)
        table(self)->clear();
    else
        array(self)->values.clear();
    return ret(v, std::move(self));
}
SQInteger table_setdelegate(HSQUIRRELVM v)
{
    Val self = v->at(1);
    // sq_setdelegate takes the new delegate from the top of the stack. The mask also lets null in,
    // which removes the delegate.
    v->push(v->at(2));
    if (SQ_FAILED(sq_setdelegate(v, 1)))
        return SQ_ERROR;
    return ret(v, std::move(self));
}
SQInteger table_getdelegate(HSQUIRRELVM v)
{
    // This is the delegate the script has set on this one table. The shared default table with
    // len, keys and so on is not reported.
    Table* d = table(v->at(1))->delegate;
    if (!d) {
        v->pushNull();
        return 1;
    }
    return ret(v, Val(OT_TABLE, d));
}

// ---- arrays ----
Array* arr(HSQUIRRELVM v) { return array(v->at(1)); }
SQInteger array_len(HSQUIRRELVM v) { return ret(v, Val::integer(static_cast<SQInteger>(arr(v)->values.size()))); }
SQInteger array_append(HSQUIRRELVM v)
{
    arr(v)->append(Val(v->at(2)));
    return ret(v, Val(v->at(1)));
}
SQInteger array_pop(HSQUIRRELVM v)
{
    auto& a = arr(v)->values;
    if (a.empty())
        return throwText(v, L"empty array");
    // The value is moved out before its slot is destroyed, so it outlives the removal.
    Val last = std::move(a.back());
    a.pop_back();
    return ret(v, std::move(last));
}
SQInteger array_top(HSQUIRRELVM v)
{
    auto& a = arr(v)->values;
    if (a.empty())
        return throwText(v, L"top() on a empty array");
    return ret(v, Val(a.back()));
}
SQInteger array_extend(HSQUIRRELVM v)
{
    // The copy makes a.extend(a) work: looping over the live vector while it grows would break the
    // iterators. [1, 2] extended by itself becomes [1, 2, 1, 2].
    std::vector<Val> other = array(v->at(2))->values;
    for (auto& e : other)
        arr(v)->values.push_back(std::move(e));
    return ret(v, Val(v->at(1)));
}
SQInteger array_insert(HSQUIRRELVM v)
{
    SQInteger idx = 0;
    sq_getinteger(v, 2, &idx);
    auto& a = arr(v)->values;
    // An index equal to the size is allowed and appends. For 3 elements insert takes 0 to 3, while
    // array_remove takes only 0 to 2.
    if (idx < 0 || idx > static_cast<SQInteger>(a.size()))
        return throwText(v, L"index out of range");
    a.insert(a.begin() + idx, v->at(3));
    return ret(v, Val(v->at(1)));
}
SQInteger array_remove(HSQUIRRELVM v)
{
    SQInteger idx = 0;
    sq_getinteger(v, 2, &idx);
    auto& a = arr(v)->values;
    if (idx < 0 || idx >= static_cast<SQInteger>(a.size()))
        return throwText(v, L"idx out of range");
    Val old = std::move(a[static_cast<std::size_t>(idx)]);
    a.erase(a.begin() + idx);
    return ret(v, std::move(old));
}
SQInteger array_resize(HSQUIRRELVM v)
{
    SQInteger n = 0;
    sq_getinteger(v, 2, &n);
    if (n < 0)
        return throwText(v, L"resizing to negative length");
    if (n > 64 * 1024 * 1024)
        return throwText(v, L"array too big");
    Val fill = sq_gettop(v) > 2 ? Val(v->at(3)) : Val();
    // Only the elements added at the end get the fill value, null by default, and they share it if
    // it is an object. A smaller size drops elements from the end.
    arr(v)->values.resize(static_cast<std::size_t>(n), fill);
    return ret(v, Val(v->at(1)));
}
SQInteger array_reverse(HSQUIRRELVM v)
{
    std::reverse(arr(v)->values.begin(), arr(v)->values.end());
    return ret(v, Val(v->at(1)));
}
SQInteger array_slice(HSQUIRRELVM v)
{
    auto& a = arr(v)->values;
    SQInteger s, e;
    if (!sliceRange(v, static_cast<SQInteger>(a.size()), s, e))
        return SQ_ERROR;
    Val n = v->newArray(0);
    // The elements are copied one level deep: objects in them are shared with the source array.
    array(n)->values.assign(a.begin() + s, a.begin() + e);
    return ret(v, std::move(n));
}
// Calls fn(this = root or env, args...) and gives the result.
bool callWith(HSQUIRRELVM v, const Val& fn, std::initializer_list<Val> args, Val& out)
{
    // The root table goes in first as `this`, which is why the count is one more than args: a
    // compare function called with {a, b} gets 3 parameters.
    v->push(v->root);
    for (const auto& a : args)
        v->push(a);
    return v->call(fn, static_cast<SQInteger>(args.size()) + 1, out, false);
}
// cmp(a, b) as a number: below, at or above 0 (a float result is cut to an integer).
bool compareBy(HSQUIRRELVM v, const Val& cmp, const Val& a, const Val& b, SQInteger& out)
{
    if (cmp._type == OT_NULL)
        return v->compare(a, b, out);
    Val r;
    if (!callWith(v, cmp, {a, b}, r)) {
        // An error with a text of its own is kept. Any other error value is replaced by a fixed
        // message, so that a failed sort always reports text.
        if (v->lastError._type != OT_STRING)
            v->raiseText(L"compare func failed");
        return false;
    }
    switch (r._type) {
    case OT_INTEGER: out = r._unVal.nInteger; return true;
    // The cut makes small differences equal: a function that returns a - b for 0.2 and 0.7 gives
    // -0.5, which becomes 0.
    case OT_FLOAT: out = static_cast<SQInteger>(r._unVal.fFloat); return true;
    // A boolean can say only "above" or "equal", never "below".
    case OT_BOOL: out = r._unVal.nInteger != 0 ? 1 : 0; return true;
    default: return v->raiseText(L"numeric value expected as return value of the compare function");
    }
}
// A heap whose children of r are 2r and 2r + 1, so 0 is its own first child: scripts see which
// of equal elements ends first and which pairs the compare function is given, so both follow
// this exact order of comparisons and swaps.
bool siftDown(HSQUIRRELVM v, const Val& cmp, std::vector<Val>& a, std::size_t root, std::size_t bottom)
{
    // `bottom` is the last index that belongs to the heap, not a count. The loop goes down from
    // `root` as long as it has a child within that range.
    while (root * 2 <= bottom) {
        const std::size_t child = root * 2;
        std::size_t maxChild = child;
        // Where the first child is the last element there is no second one to read at child + 1.
        if (child != bottom) {
            SQInteger c = 0;
            if (!compareBy(v, cmp, a[child], a[child + 1], c))
                return false;
            // On a tie the second child is taken, so this comparison decides the order in which
            // equal elements end up.
            if (c <= 0)
                maxChild = child + 1;
        }
        SQInteger c = 0;
        if (!compareBy(v, cmp, a[root], a[maxChild], c))
            return false;
        if (c >= 0)
            return true;
        // This can happen only at index 0, which is its own first child: the element was compared
        // with itself and came out smaller. Without this stop the loop would swap it with itself
        // for ever.
        if (root == maxChild)
            return v->raiseText(L"inconsistent compare function");
        std::swap(a[root], a[maxChild]);
        root = maxChild;
    }
    return true;
}
bool heapSort(HSQUIRRELVM v, const Val& cmp, std::vector<Val>& a)
{
    // Needs at least 2 elements, since n - 1 would wrap for an empty vector. The first loop builds
    // a heap with the largest element at 0, going from n / 2 down to 0: for n = 5 that is 2, 1, 0.
    const std::size_t n = a.size();
    for (std::size_t i = n / 2 + 1; i-- > 0;)
        if (!siftDown(v, cmp, a, i, n - 1))
            return false;
    // Moves the largest element behind the shrinking heap and repairs the rest. [3, 1, 2] is the
    // heap [3, 2, 1] by now; the swap gives [1, 2, 3] and the repair of the first two [2, 1, 3],
    // and the next swap ends in [1, 2, 3].
    for (std::size_t i = n - 1; i >= 1; --i) {
        std::swap(a[0], a[i]);
        if (!siftDown(v, cmp, a, 0, i - 1))
            return false;
    }
    return true;
}
SQInteger array_sort(HSQUIRRELVM v)
{
    Val self = v->at(1);
    Val cmp = sq_gettop(v) > 1 ? Val(v->at(2)) : Val();
    // The compare function sees the array as it was; the array takes the order reached, also
    // when a comparison fails part way.
    std::vector<Val> work = array(self)->values;
    // Arrays of 0 or 1 elements are in order already and would break heapSort's precondition.
    // Whatever the compare function itself does to the array is overwritten by the assignment that
    // follows.
    const bool ok = work.size() < 2 || heapSort(v, cmp, work);
    array(self)->values = std::move(work);
    if (!ok)
        return SQ_ERROR;
    return ret(v, std::move(self));
}
// How many of (value, index, array) map and apply pass: as many as a closure declares (all
// three with varargs), as many as a native's parameter check asks for (all three unchecked).
std::size_t itemArgCount(const Val& fn)
{
    // Both counts include `this`, hence the - 1 below: function(v, i) has 3 parameters and gets 2
    // arguments. A native whose check is negative, only a minimum, keeps the default of 3.
    SQInteger declared = 3;
    if (fn._type == OT_CLOSURE) {
        const FuncProto* fp = closure(fn)->fp();
        if (!fp->varargs)
            declared = fp->nparams - 1;
    } else if (fn._type == OT_NATIVECLOSURE && nclosure(fn)->nparamscheck > 0) {
        declared = nclosure(fn)->nparamscheck - 1;
    }
    // At least the value is always passed, so a function that declares no parameter fails the VM's
    // count check instead of being called without the item.
    return static_cast<std::size_t>(std::clamp<SQInteger>(declared, 1, 3));
}
bool callOnItem(HSQUIRRELVM v, const Val& fn, std::size_t nargs, const Val& item, std::size_t index,
                const Val& self, Val& out)
{
    const Val at = Val::integer(static_cast<SQInteger>(index));
    switch (nargs) {
    case 1: return callWith(v, fn, {item}, out);
    case 2: return callWith(v, fn, {item, at}, out);
    default: return callWith(v, fn, {item, at, self}, out);
    }
}
SQInteger array_map(HSQUIRRELVM v)
{
    Val self = v->at(1), fn = v->at(2);
    const std::size_t nargs = itemArgCount(fn);
    // Works on a copy, so the function may change the array without upsetting the loop. `self` is
    // still the live array, so what the function sees through it can differ from the item it is
    // given.
    std::vector<Val> src = array(self)->values;
    Val out = v->newArray(0);
    for (std::size_t i = 0; i < src.size(); ++i) {
        Val r;
        if (!callOnItem(v, fn, nargs, src[i], i, self, r))
            return SQ_ERROR;
        array(out)->values.push_back(std::move(r));
    }
    return ret(v, std::move(out));
}
SQInteger array_apply(HSQUIRRELVM v)
{
    Val self = v->at(1), fn = v->at(2);
    const std::size_t nargs = itemArgCount(fn);
    // Unlike map, this works on the live array. The size at the start keeps elements added by the
    // function from being visited, and the second test in the loop ends it early if the function
    // shortens the array.
    std::size_t n = array(self)->values.size();
    for (std::size_t i = 0; i < n && i < array(self)->values.size(); ++i) {
        Val r;
        // Copied, because the call may make the vector reallocate and leave a reference dangling.
        Val e = array(self)->values[i];
        if (!callOnItem(v, fn, nargs, e, i, self, r))
            return SQ_ERROR;
        // The function may have shortened the array during the call, so the index is tested once
        // more before the write. If a later call fails, the elements written so far keep their new
        // values.
        if (i < array(self)->values.size())
            array(self)->values[i] = std::move(r);
    }
    return ret(v, std::move(self));
}
SQInteger array_reduce(HSQUIRRELVM v)
{
    Val self = v->at(1), fn = v->at(2);
    std::vector<Val> src = array(self)->values;
    // Goes by the number of arguments, so an explicit null counts as a start value.
    const bool seeded = sq_gettop(v) > 2;
    if (src.empty() && !seeded) {
        v->pushNull();
        return 1;
    }
    // Without a start value the first element takes its place and the loop begins at 1: summing
    // [1, 2, 3] gives 1, 3, 6. Starting from 10 all three are added, giving 16. A single element
    // without a start value is returned without any call.
    Val acc = seeded ? Val(v->at(3)) : src[0];
    for (std::size_t i = seeded ? 0 : 1; i < src.size(); ++i) {
        Val r;
        if (!callWith(v, fn, {acc, src[i]}, r))
            return SQ_ERROR;
        acc = std::move(r);
    }
    return ret(v, std::move(acc));
}
SQInteger array_filter(HSQUIRRELVM v)
{
    Val self = v->at(1), fn = v->at(2);
    std::vector<Val> src = array(self)->values;
    Val out = v->newArray(0);
    for (std::size_t i = 0; i < src.size(); ++i) {
        Val r;
        // The function gets the index first and then the value, the other way round from map and
        // apply.
        if (!callWith(v, fn, {Val::integer(static_cast<SQInteger>(i)), src[i]}, r))
            return SQ_ERROR;
        if (!isFalse(r))
            array(out)->values.push_back(src[i]);
    }
    return ret(v, std::move(out));
}
// The entries as they are when the call starts: the function may change the table.
std::vector<Table::Entry> entriesOf(const Val& self)
{
    std::vector<Table::Entry> src;
    Table* t = table(self);
    for (SQInteger p = t->next(0); p >= 0; p = t->next(p + 1))
        src.push_back(t->entries[static_cast<std::size_t>(p)]);
    return src;
}
SQInteger table_filter(HSQUIRRELVM v)
{
    Val self = v->at(1), fn = v->at(2);
    std::vector<Table::Entry> src = entriesOf(self);
    // The result is a plain new table: the delegate of the source is not carried over, and the
    // source itself stays as it is.
    Val out = v->newTable();
    for (const auto& e : src) {
        Val r;
        if (!callWith(v, fn, {e.key, e.val}, r))
            return SQ_ERROR;
        if (!isFalse(r))
            table(out)->set(e.key, e.val);
    }
    return ret(v, std::move(out));
}
SQInteger table_map(HSQUIRRELVM v)
{
    Val self = v->at(1), fn = v->at(2);
    std::vector<Table::Entry> src = entriesOf(self);
    // The results go into an array in slot order, so the keys are lost unless the function returns
    // them.
    Val out = v->newArray(0);
    for (const auto& e : src) {
        Val r;
        if (!callWith(v, fn, {e.key, e.val}, r))
            return SQ_ERROR;
        array(out)->values.push_back(std::move(r));
    }
    return ret(v, std::move(out));
}
SQInteger array_find(HSQUIRRELVM v)
{
    Val self = v->at(1), needle = v->at(2);
    auto& a = array(self)->values;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (v->equal(a[i], needle))
            return ret(v, Val::integer(static_cast<SQInteger>(i)));
    // Not found is null and not -1. As 0 counts as false in scripts, a match at the first element
    // has to be told from a miss by comparing with null.
    v->pushNull();
    return 1;
}

// ---- closures ----
SQInteger closure_call(HSQUIRRELVM v)
{
    Val fn = v->at(1);
    // Slot 1 is the function itself, and what follows is its full parameter list starting with
    // `this`. For f.call(env, a) the stack holds 3 values and n is 2: env and a are pushed again
    // for the call.
    SQInteger n = sq_gettop(v) - 1;
    Val r;
    for (SQInteger i = 0; i < n; ++i)
        v->push(v->at(2 + i));
    if (!v->call(fn, n, r, true))
        return SQ_ERROR;
    return ret(v, std::move(r));
}
SQInteger closure_pcall(HSQUIRRELVM v)
{
    Val fn = v->at(1);
    SQInteger n = sq_gettop(v) - 1;
    Val r;
    for (SQInteger i = 0; i < n; ++i)
        v->push(v->at(2 + i));
    // Saved and put back on both outcomes, so that a protected call inside another one does not
    // switch the handler on again for the outer one. The error itself still goes to the calling
    // script, which has to catch it.
    bool saved = v->errorReported;
    v->errorReported = true;  // a protected call does not reach the error handler
    bool ok = v->call(fn, n, r, false);
    v->errorReported = saved;
    if (!ok)
        return SQ_ERROR;
    return ret(v, std::move(r));
}
SQInteger closure_acall_impl(HSQUIRRELVM v, bool protectedCall)
{
    Val fn = v->at(1);
    Val args = v->at(2);
    // The first element serves as `this`, so f.acall([env, 1, 2]) does the same as f.call(env, 1,
    // 2), and an empty array has nothing to use for it. The copy keeps the arguments steady if the
    // function changes the array.
    std::vector<Val> a = array(args)->values;
    if (a.empty())
        return throwText(v, L"wrong number of parameters");
    for (auto& e : a)
        v->push(e);
    Val r;
    bool saved = v->errorReported;
    if (protectedCall)
        v->errorReported = true;
    bool ok = v->call(fn, static_cast<SQInteger>(a.size()), r, !protectedCall);
    if (protectedCall)
        v->errorReported = saved;
    if (!ok)
        return SQ_ERROR;
    return ret(v, std::move(r));
}
SQInteger closure_acall(HSQUIRRELVM v) { return closure_acall_impl(v, false); }
SQInteger closure_pacall(HSQUIRRELVM v) { return closure_acall_impl(v, true); }
SQInteger closure_bindenv(HSQUIRRELVM v)
{
    // The environment is taken from the top of the stack. Exactly 2 parameters are registered for
    // this native, so argument 2 is already there and needs no second push; the new closure is
    // left in place as the result.
    if (SQ_FAILED(sq_bindenv(v, 1)))
        return SQ_ERROR;
    return 1;
}
SQInteger closure_setroot(HSQUIRRELVM v)
{
    // The "c" mask lets native closures in as well, but only script closures have a root, so the
    // type is tested again before the cast.
    if (v->at(1)._type != OT_CLOSURE)
        return throwText(v, L"invalid type");
    closure(v->at(1))->root = v->at(2);
    return 0;
}
SQInteger closure_getroot(HSQUIRRELVM v)
{
    if (v->at(1)._type != OT_CLOSURE)
        return throwText(v, L"invalid type");
    Val r = closure(v->at(1))->root;
    return ret(v, std::move(r));
}
SQInteger closure_getinfos(HSQUIRRELVM v)
{
    Val fn = v->at(1);
    Val t = v->newTable();
    Table* tt = table(t);
    // Script and native functions give different sets of keys. A script should look at "native"
    // first, as "parameters" exists only for the one kind and "paramscheck" only for the other.
    if (fn._type == OT_CLOSURE) {
        FuncProto* fp = closure(fn)->fp();
        tt->set(v->makeString(L"native"), Val::boolean(false));
        tt->set(v->makeString(L"name"), fp->name);
        tt->set(v->makeString(L"src"), fp->source);
        Val params = v->newArray(0);
        for (auto& p : fp->paramNames)
            array(params)->values.push_back(p);
        if (fp->varargs)
            array(params)->values.push_back(v->makeString(L"..."));
        tt->set(v->makeString(L"parameters"), params);
        Val defs = v->newArray(0);
        // A copy of the list, so changing the returned array does not alter the defaults of the
        // function.
        array(defs)->values = closure(fn)->defaults;
        tt->set(v->makeString(L"defparams"), defs);
        tt->set(v->makeString(L"varargs"), Val::integer(fp->varargs ? 1 : 0));
    } else {
        NativeClosure* nc = nclosure(fn);
        tt->set(v->makeString(L"native"), Val::boolean(true));
        tt->set(v->makeString(L"name"), nc->name);
        tt->set(v->makeString(L"paramscheck"), Val::integer(nc->nparamscheck));
        Val checks = v->newArray(0);
        for (auto m : nc->typecheck)
            array(checks)->values.push_back(Val::integer(static_cast<SQInteger>(m)));
        tt->set(v->makeString(L"typecheck"), checks);
    }
    return ret(v, std::move(t));
}

// ---- generators, weak references ----
SQInteger generator_getstatus(HSQUIRRELVM v)
{
    Generator* g = generator(v->at(1));
    // Whatever is neither running nor dead is reported as suspended, which includes a generator
    // that has not been resumed yet.
    const SQChar* s = g->state == Generator::Running ? L"running" : (g->state == Generator::Dead ? L"dead" : L"suspended");
    return ret(v, v->makeString(s));
}
SQInteger weakref_ref(HSQUIRRELVM v)
{
    Val t = weakref(v->at(1))->target;
    return ret(v, std::move(t));
}

// ---- classes and instances ----
SQInteger class_instance(HSQUIRRELVM v)
{
    Val inst;
    v->createInstance(klass(v->at(1)), inst);
    // The hook is carried over from the class by hand after the instance is made. No constructor
    // is called in this native.
    instance(inst)->hook = klass(v->at(1))->hook;
    return ret(v, std::move(inst));
}
SQInteger class_getbase(HSQUIRRELVM v)
{
    if (SQ_FAILED(sq_getbase(v, 1)))
        return SQ_ERROR;
    return 1;
}
SQInteger class_getattributes(HSQUIRRELVM v)
{
    // The member's name must be on top of the stack for sq_getattributes; null asks for the
    // attributes of the class itself.
    v->push(v->at(2));
    if (SQ_FAILED(sq_getattributes(v, 1)))
        return SQ_ERROR;
    return 1;
}
SQInteger class_setattributes(HSQUIRRELVM v)
{
    // The key goes first and the new attributes on top of it, the order in which sq_setattributes
    // takes them. The attributes replaced are the result.
    v->push(v->at(2));
    v->push(v->at(3));
    if (SQ_FAILED(sq_setattributes(v, 1)))
        return SQ_ERROR;
    return 1;
}
SQInteger addMember(HSQUIRRELVM v, bool raw)
{
    Val self = v->at(1);
    Val key = v->at(2);
    // The arguments after the key are, in order, the value, the attributes and the static flag.
    // Whatever is left out counts as null or as not static.
    Val val = sq_gettop(v) > 2 ? Val(v->at(3)) : Val();
    Val attrs = sq_gettop(v) > 3 ? Val(v->at(4)) : Val();
    bool isStatic = sq_gettop(v) > 4 && !isFalse(v->at(5));
    // As a member declared in the class body: a _newmember adds it (or not) in its stead.
    Val mm;
    if (!raw && v->metaMethod(self, MT_NEWMEMBER, mm)) {
        Val args[4] = {key, val, attrs, Val::boolean(isStatic)};
        Val r;
        // What the metamethod returns is ignored, and no slot is made here: if it does not store
        // the member itself, the member is not added. rawnewmember goes round this branch.
        return v->callMeta(mm, self, 4, args, r) ? 0 : SQ_ERROR;
    }
    if (!v->newSlot(self, key, val, isStatic))
        return SQ_ERROR;
    // Attributes belong to the slot, so they can only be set once newSlot has made it. A key that
    // got no slot has no place for them, and null leaves what is there alone.
    if (attrs._type != OT_NULL) {
        SQInteger s = klass(self)->slotOf(key);
        if (s >= 0)
            klass(self)->slots[static_cast<std::size_t>(s)].attributes = attrs;
    }
    return 0;
}
SQInteger class_newmember(HSQUIRRELVM v) { return addMember(v, false); }
SQInteger class_rawnewmember(HSQUIRRELVM v) { return addMember(v, true); }
SQInteger instance_getclass(HSQUIRRELVM v)
{
    if (SQ_FAILED(sq_getclass(v, 1)))
        return SQ_ERROR;
    return 1;
}

} // namespace

namespace sq {

// Fills one shared method table for each built-in type. The natives cast slot 1 without testing
// it, so the first letter of each mask must match the type the table is for; only weakref, which
// works on any value, goes without a mask. A method needs the right count as well, since optional
// arguments are told by the stack height.
void initDefaultDelegates(SQVM* v)
{
    SQSharedState* ss = v->ss;
    ss->numberDelegate = v->newTable();
    registerIn(v, ss->numberDelegate, L"tofloat", number_tofloat, 1, L"n|b");
    registerIn(v, ss->numberDelegate, L"tointeger", number_tointeger, 1, L"n|b");
    registerIn(v, ss->numberDelegate, L"tostring", obj_tostring, 1, L".");
    registerIn(v, ss->numberDelegate, L"tochar", number_tochar, 1, L"n|b");
    registerIn(v, ss->numberDelegate, L"weakref", obj_weakref, 1, nullptr);

    ss->stringDelegate = v->newTable();
    registerIn(v, ss->stringDelegate, L"len", string_len, 1, L"s");
    // At least 2 parameters are asked for, so a string slice needs a start. A mask may be longer
    // than the call, as types are checked only for arguments that are there, and blanks in it are
    // skipped.
    registerIn(v, ss->stringDelegate, L"slice", string_slice, -2, L"s n n");
    registerIn(v, ss->stringDelegate, L"find", string_find, -2, L"s s n");
    registerIn(v, ss->stringDelegate, L"tolower", string_tolower, 1, L"s");
    registerIn(v, ss->stringDelegate, L"toupper", string_toupper, 1, L"s");
    registerIn(v, ss->stringDelegate, L"tointeger", string_tointeger, -1, L"s n");
    registerIn(v, ss->stringDelegate, L"tofloat", string_tofloat, 1, L"s");
    registerIn(v, ss->stringDelegate, L"tostring", obj_tostring, 1, L".");
    registerIn(v, ss->stringDelegate, L"weakref", obj_weakref, 1, nullptr);

    ss->tableDelegate = v->newTable();
    registerIn(v, ss->tableDelegate, L"len", table_len, 1, L"t");
    registerIn(v, ss->tableDelegate, L"keys", table_keys, 1, L"t");
    registerIn(v, ss->tableDelegate, L"values", table_values, 1, L"t");
    registerIn(v, ss->tableDelegate, L"filter", table_filter, 2, L"tc");
    registerIn(v, ss->tableDelegate, L"map", table_map, 2, L"tc");
    registerIn(v, ss->tableDelegate, L"rawget", obj_rawget, 2, L"t");
    registerIn(v, ss->tableDelegate, L"rawset", obj_rawset, 3, L"t");
    registerIn(v, ss->tableDelegate, L"rawdelete", table_rawdelete, 2, L"t");
    registerIn(v, ss->tableDelegate, L"rawin", obj_rawin, 2, L"t");
    registerIn(v, ss->tableDelegate, L"clear", obj_clear, 1, L"t");
    registerIn(v, ss->tableDelegate, L"setdelegate", table_setdelegate, 2, L"t t|o");
    registerIn(v, ss->tableDelegate, L"getdelegate", table_getdelegate, 1, L"t");
    registerIn(v, ss->tableDelegate, L"weakref", obj_weakref, 1, nullptr);
    registerIn(v, ss->tableDelegate, L"tostring", obj_tostring, 1, L".");

    ss->arrayDelegate = v->newTable();
    registerIn(v, ss->arrayDelegate, L"len", array_len, 1, L"a");
    // append and push share one function but are two closures, so the flag has to be set on each
    // of them.
    registerIn(v, ss->arrayDelegate, L"append", array_append, 2, L"a")->arrayAppend = true;
    registerIn(v, ss->arrayDelegate, L"push", array_append, 2, L"a")->arrayAppend = true;
    registerIn(v, ss->arrayDelegate, L"pop", array_pop, 1, L"a");
    registerIn(v, ss->arrayDelegate, L"top", array_top, 1, L"a");
    registerIn(v, ss->arrayDelegate, L"extend", array_extend, 2, L"aa");
    registerIn(v, ss->arrayDelegate, L"insert", array_insert, 3, L"an");
    registerIn(v, ss->arrayDelegate, L"remove", array_remove, 2, L"an");
    registerIn(v, ss->arrayDelegate, L"resize", array_resize, -2, L"an");
    // The compare function may be left out, and array_sort then falls back on the VM's own
    // ordering.
    registerIn(v, ss->arrayDelegate, L"sort", array_sort, -1, L"ac");
    registerIn(v, ss->arrayDelegate, L"reverse", array_reverse, 1, L"a");
    registerIn(v, ss->arrayDelegate, L"slice", array_slice, -1, L"ann");
    registerIn(v, ss->arrayDelegate, L"clear", obj_clear, 1, L"a");
    registerIn(v, ss->arrayDelegate, L"map", array_map, 2, L"ac");
    registerIn(v, ss->arrayDelegate, L"apply", array_apply, 2, L"ac");
    registerIn(v, ss->arrayDelegate, L"reduce", array_reduce, -2, L"ac");
    registerIn(v, ss->arrayDelegate, L"filter", array_filter, 2, L"ac");
    registerIn(v, ss->arrayDelegate, L"find", array_find, 2, L"a.");
    registerIn(v, ss->arrayDelegate, L"weakref", obj_weakref, 1, nullptr);
    registerIn(v, ss->arrayDelegate, L"tostring", obj_tostring, 1, L".");

    ss->closureDelegate = v->newTable();
    // The minimum of 2 makes the script pass a `this` for the function; pcall asks for the same.
    registerIn(v, ss->closureDelegate, L"call", closure_call, -2, L"c");
    registerIn(v, ss->closureDelegate, L"pcall", closure_pcall, -2, L"c");
    registerIn(v, ss->closureDelegate, L"acall", closure_acall, 2, L"ca");
    registerIn(v, ss->closureDelegate, L"pacall", closure_pacall, 2, L"ca");
    registerIn(v, ss->closureDelegate, L"bindenv", closure_bindenv, 2, L"c x|y|t|a|u");
    registerIn(v, ss->closureDelegate, L"getinfos", closure_getinfos, 1, L"c");
    registerIn(v, ss->closureDelegate, L"setroot", closure_setroot, 2, L"ct");
    registerIn(v, ss->closureDelegate, L"getroot", closure_getroot, 1, L"c");
    registerIn(v, ss->closureDelegate, L"weakref", obj_weakref, 1, nullptr);
    registerIn(v, ss->closureDelegate, L"tostring", obj_tostring, 1, L".");

    ss->generatorDelegate = v->newTable();
    registerIn(v, ss->generatorDelegate, L"getstatus", generator_getstatus, 1, L"g");
    registerIn(v, ss->generatorDelegate, L"weakref", obj_weakref, 1, nullptr);
    registerIn(v, ss->generatorDelegate, L"tostring", obj_tostring, 1, L".");

    ss->threadDelegate = v->newTable();
    registerIn(v, ss->threadDelegate, L"call", thread_call, -1, L"v");
    registerIn(v, ss->threadDelegate, L"wakeup", thread_wakeup, -1, L"v");
    registerIn(v, ss->threadDelegate, L"getstatus", thread_getstatus, 1, L"v");
    registerIn(v, ss->threadDelegate, L"wakeupthrow", thread_wakeupthrow, -2, L"v.b");
    registerIn(v, ss->threadDelegate, L"getstackinfos", thread_getstackinfos, 2, L"vn");
    registerIn(v, ss->threadDelegate, L"weakref", obj_weakref, 1, nullptr);
    registerIn(v, ss->threadDelegate, L"tostring", obj_tostring, 1, L".");

    ss->classDelegate = v->newTable();
    registerIn(v, ss->classDelegate, L"instance", class_instance, 1, L"y");
    registerIn(v, ss->classDelegate, L"getbase", class_getbase, 1, L"y");
    registerIn(v, ss->classDelegate, L"getattributes", class_getattributes, 2, L"y.");
    registerIn(v, ss->classDelegate, L"setattributes", class_setattributes, 3, L"y..");
    registerIn(v, ss->classDelegate, L"rawget", obj_rawget, 2, L"y");
    registerIn(v, ss->classDelegate, L"rawset", obj_rawset, 3, L"y");
    registerIn(v, ss->classDelegate, L"rawin", obj_rawin, 2, L"y");
    registerIn(v, ss->classDelegate, L"newmember", class_newmember, -3, L"y");
    registerIn(v, ss->classDelegate, L"rawnewmember", class_rawnewmember, -3, L"y");
    registerIn(v, ss->classDelegate, L"weakref", obj_weakref, 1, nullptr);
    registerIn(v, ss->classDelegate, L"tostring", obj_tostring, 1, L".");

    ss->instanceDelegate = v->newTable();
    registerIn(v, ss->instanceDelegate, L"getclass", instance_getclass, 1, L"x");
    registerIn(v, ss->instanceDelegate, L"rawget", obj_rawget, 2, L"x");
    registerIn(v, ss->instanceDelegate, L"rawset", obj_rawset, 3, L"x");
    registerIn(v, ss->instanceDelegate, L"rawin", obj_rawin, 2, L"x");
    registerIn(v, ss->instanceDelegate, L"weakref", obj_weakref, 1, nullptr);
    registerIn(v, ss->instanceDelegate, L"tostring", obj_tostring, 1, L".");

    ss->weakrefDelegate = v->newTable();
    registerIn(v, ss->weakrefDelegate, L"ref", weakref_ref, 1, L"r");
    registerIn(v, ss->weakrefDelegate, L"weakref", obj_weakref, 1, nullptr);
    registerIn(v, ss->weakrefDelegate, L"tostring", obj_tostring, 1, L".");
}

// Puts the global functions and the version and size constants into the root table that v has at
// this moment. If the root is replaced later, the new table has none of them unless it gets them
// in another way.
void registerBaseLib(SQVM* v)
{
    Val& root = v->root;
    registerIn(v, root, L"print", base_print, 2, nullptr);
    registerIn(v, root, L"error", base_error, 2, nullptr);
    registerIn(v, root, L"assert", base_assert, -2, nullptr);
    registerIn(v, root, L"array", base_array, -2, L".n");
    registerIn(v, root, L"type", base_type, 2, nullptr);
    registerIn(v, root, L"compilestring", base_compilestring, -2, L".ss");
    registerIn(v, root, L"getroottable", base_getroottable, 1, nullptr);
    registerIn(v, root, L"setroottable", base_setroottable, 2, L".t");
    registerIn(v, root, L"getconsttable", base_getconsttable, 1, nullptr);
    registerIn(v, root, L"setconsttable", base_setconsttable, 2, L".t");
    registerIn(v, root, L"seterrorhandler", base_seterrorhandler, 2, L".c");
    registerIn(v, root, L"setdebughook", base_dummy, 2, nullptr);
    registerIn(v, root, L"enabledebuginfo", base_enabledebuginfo, 2, nullptr);
    registerIn(v, root, L"getstackinfos", base_getstackinfos, 2, L".n");
    registerIn(v, root, L"collectgarbage", base_collectgarbage, 1, nullptr);
    registerIn(v, root, L"resurrectunreachable", base_resurrectunreachable, 1, nullptr);
    registerIn(v, root, L"callee", base_callee, 1, nullptr);
    // A count of 0 means no check, so dummy takes any number of arguments.
    registerIn(v, root, L"dummy", base_dummy, 0, nullptr);
    registerIn(v, root, L"newthread", base_newthread, 2, L".c");
    registerIn(v, root, L"suspend", base_suspend, -1, nullptr);
    table(root)->set(v->makeString(L"_versionnumber_"), Val::integer(310));
    table(root)->set(v->makeString(L"_version_"), v->makeString(L"Squirrel 3.1 stable"));
    // The sizes are measured with sizeof, so they follow the types this build uses and scripts can
    // adapt to them.
    table(root)->set(v->makeString(L"_charsize_"), Val::integer(static_cast<SQInteger>(sizeof(SQChar))));
    table(root)->set(v->makeString(L"_intsize_"), Val::integer(static_cast<SQInteger>(sizeof(SQInteger))));
    table(root)->set(v->makeString(L"_floatsize_"), Val::integer(static_cast<SQInteger>(sizeof(SQFloat))));
}

} // namespace sq
