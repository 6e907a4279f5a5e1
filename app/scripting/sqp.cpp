/*
 * Binds native types, variables and functions to Squirrel scripts. Two kinds of entry share the
 * VM's registry table: a tag's address leads to its script class, and a class or table leads to a
 * member table of variable records. A script access to a bound variable misses the ordinary slots,
 * reaches the _get or _set closure, finds the record and is turned into a read or write at a
 * native address. Member functions go through one dispatcher that checks the receiver's tag and
 * moves its pointer to the owning class before running the glue. A class has to be recorded for
 * its tag before instances can be pushed by that tag.
 */
#include "app/scripting/sqp.h"

#include <cstdarg>
#include <new>
#include <unordered_set>

#include "platform/kvutils/Format.h"
#include "platform/squirrel/sqstdlib.h"

namespace sqp {

namespace {

const void* lastTagFound = nullptr;  // like the registry, used from one thread

// A function-local static, so the set is built inside the constructor of the first tag that
// registers. It is therefore complete before that tag is, and at exit it is destroyed after tags
// with static lifetime, whose destructors still erase from it.
std::unordered_set<const void*>& tagRegistry()
{
    static std::unordered_set<const void*> tags;
    return tags;
}

// Registry keys are user pointers; member tables are keyed by their class or table.
void pushRegistryValue(HSQUIRRELVM vm, const void* key)
{
    sq_pushregistrytable(vm);
    sq_pushuserpointer(vm, const_cast<void*>(key));
    if (SQ_FAILED(sq_rawget(vm, -2)))
        sq_pushnull(vm);
    sq_remove(vm, -2);
}

// Type tags are bare pointers that other code may set too; the standard blob and file classes use
// plain numbers, for instance. The address is looked up among the live tags before the cast, so a
// foreign tag gives null and is not dereferenced.
ClassTypeTagBase* tagOfInstance(HSQUIRRELVM vm, SQInteger index)
{
    SQUserPointer tag = nullptr;
    if (sq_gettype(vm, index) != OT_INSTANCE || SQ_FAILED(sq_gettypetag(vm, index, &tag)) || !ClassTypeTagBase::isTag(tag))
        return nullptr;
    return static_cast<ClassTypeTagBase*>(tag);
}

SQInteger cleanMiss(HSQUIRRELVM vm)
{
    // a null error: the VM raises its own missing-index message
    sq_pushnull(vm);
    return sq_throwobject(vm);
}

// Pushes the record of the name at stack index 2 from the member table at `tableIndex`,
// following the base classes' tables (its delegates) when asked.
bool findRecord(HSQUIRRELVM vm, SQInteger tableIndex, bool withDelegates)
{
    // The table itself answers nearly every lookup.
    sq_push(vm, 2);
    if (SQ_SUCCEEDED(sq_rawget(vm, tableIndex)))
        return true;
    // sq_getdelegate pushes null when a table has no delegate, and the OT_TABLE test in the loop
    // ends the walk on that. Each further step pushes the next delegate and removes the one
    // before, so a long base chain takes no extra stack.
    if (!withDelegates || SQ_FAILED(sq_getdelegate(vm, tableIndex)))
        return false;
    for (;;) {
        if (sq_gettype(vm, -1) != OT_TABLE) {
            sq_pop(vm, 1);
            return false;
        }
        sq_push(vm, 2);
        if (SQ_SUCCEEDED(sq_rawget(vm, -2))) {
            sq_remove(vm, -2);
            return true;
        }
        if (SQ_FAILED(sq_getdelegate(vm, -1))) {
            sq_pop(vm, 1);
            return false;
        }
        sq_remove(vm, -2);
    }
}

// What a bound variable is: the member table maps its name to a userdata holding this.
struct VariableRecord {
    int typeId = -1;
    std::intptr_t offsetOrAddress = 0;  // an address for table variables and absolute ones
    ClassTypeTagBase* owner = nullptr;
    ClassTypeTagBase* fieldTag = nullptr;
    bool absolute = false;
};

// The result points into the userdata, so it is valid only while that userdata is kept alive, here
// by its stack slot and its member table.
const VariableRecord* recordAt(HSQUIRRELVM vm, SQInteger record)
{
    SQUserPointer data = nullptr;
    if (SQ_FAILED(sq_getuserdata(vm, record, &data, nullptr)))
        return nullptr;
    return static_cast<const VariableRecord*>(data);
}

// The field's address for the record, for the object at stack index 1.
unsigned char* fieldAddress(HSQUIRRELVM vm, const VariableRecord& record)
{
    if (record.absolute || sq_gettype(vm, 1) == OT_TABLE)
        return reinterpret_cast<unsigned char*>(record.offsetOrAddress);
    SQUserPointer up = nullptr;
    if (SQ_FAILED(sq_getinstanceup(vm, 1, &up, nullptr)) || !up)
        return nullptr;
    ClassTypeTagBase* owner = record.owner;
    ClassTypeTagBase* from = tagOfInstance(vm, 1);
    // An instance of the owning class itself needs no adjusting.
    if (from == owner || !from || !owner)
        return static_cast<unsigned char*>(up) + record.offsetOrAddress;
    // adjust adds up offsets until it meets the owner and would run off the end of an unrelated
    // chain, so ancestry is checked first.
    if (!ClassTypeTagBase::derivesFrom(from, owner))
        return nullptr;
    return static_cast<unsigned char*>(ClassTypeTagBase::adjust(up, from, owner)) + record.offsetOrAddress;
}

// The new instance refers to the field inside its owner instead of a copy, so script changes to it
// land in the owner. No release hook is given, because the memory belongs to the owner.
bool pushFieldInstance(HSQUIRRELVM vm, ClassTypeTagBase* fieldTag, void* address)
{
    if (!pushInstanceOfTag(vm, fieldTag))
        return false;
    sq_setinstanceup(vm, -1, address);
    return true;
}

std::wstring argName(HSQUIRRELVM vm)
{
    const SQChar* s = L"";
    sq_getstring(vm, 2, &s);
    return s;
}

// _get(name) with the member table as its free variable (stack index 3).
SQInteger variableGet(HSQUIRRELVM vm)
{
    bool isClass = sq_gettype(vm, 1) == OT_INSTANCE;
    if (!findRecord(vm, 3, isClass))
        return cleanMiss(vm);
    const VariableRecord* record = recordAt(vm, sq_gettop(vm));
    unsigned char* p = record ? fieldAddress(vm, *record) : nullptr;
    if (!p)
        return throwError(vm, L"error getting variable '%s' ; check variable class type '%s' has been bound correctly",
                          argName(vm).c_str(), L"");
    const int type = record->typeId;
    switch (type) {
    case VarBool: sq_pushbool(vm, *p != 0); break;
    // Signedness matters for narrow fields: the byte 0xFF reads as -1 here and as 255 through
    // VarUInt8.
    case VarInt8: case VarInt8b: sq_pushinteger(vm, *reinterpret_cast<std::int8_t*>(p)); break;
    case VarUInt8: sq_pushinteger(vm, *p); break;
    // memcpy puts no alignment demand on the bound address, unlike a read through a cast pointer.
    case VarInt16: { std::int16_t x; std::memcpy(&x, p, 2); sq_pushinteger(vm, x); break; }
    case VarUInt16: { std::uint16_t x; std::memcpy(&x, p, 2); sq_pushinteger(vm, x); break; }
    case VarInt32: { std::int32_t x; std::memcpy(&x, p, 4); sq_pushinteger(vm, x); break; }
    case VarUInt32: { std::uint32_t x; std::memcpy(&x, p, 4); sq_pushinteger(vm, x); break; }
    case VarFloat: { float x; std::memcpy(&x, p, 4); sq_pushfloat(vm, x); break; }
    case VarString: {
        const wchar_t* s;
        std::memcpy(&s, p, sizeof s);
        if (s)
            sq_pushstring(vm, s, -1);
        else
            sq_pushnull(vm);
        break;
    }
    case VarPointer: { void* x; std::memcpy(&x, p, sizeof x); sq_pushuserpointer(vm, x); break; }
    case VarObject: {
        ClassTypeTagBase* fieldTag = record->fieldTag;
        if (!fieldTag || !pushFieldInstance(vm, fieldTag, p))
            return throwError(vm, L"error getting variable '%s' ; check variable class type '%s' has been bound correctly",
                              argName(vm).c_str(), fieldTag ? fieldTag->name.c_str() : L"");
        break;
    }
    case VarInt64: case VarInt64b: { std::int64_t x; std::memcpy(&x, p, 8); sq_pushinteger(vm, x); break; }
    default:
        return throwError(vm, L"error getting variable '%s' ; unknown variable type id '%d'", argName(vm).c_str(), type);
    }
    return 1;
}

SQInteger refuseSet(HSQUIRRELVM vm, const std::wstring& name, const wchar_t* expected)
{
    std::wstring got = getTypeNameAt(vm, 3);
    return throwError(vm, L"error setting variable '%s' ; expected '%s' got '%s'", name.c_str(), expected, got.c_str());
}

// Keeps the string at stack index 3 alive under the object the assignment went through.
// The record's delegate table holds them, keyed by that object.
void keepString(HSQUIRRELVM vm, SQInteger record)
{
    // sq_getdelegate may have pushed null. Cutting the stack back to the record clears that before
    // a table is made; it is pushed twice because sq_setdelegate consumes one copy and the code
    // below needs the other.
    if (SQ_FAILED(sq_getdelegate(vm, record)) || sq_gettype(vm, -1) != OT_TABLE) {
        sq_settop(vm, record);
        sq_newtable(vm);
        sq_push(vm, -1);
        sq_setdelegate(vm, record);
    }
    sq_push(vm, 1);
    sq_push(vm, 3);
    sq_rawset(vm, -3);
    sq_pop(vm, 1);
}

// _set(name, value) with the member table as its free variable (stack index 4).
SQInteger variableSet(HSQUIRRELVM vm)
{
    bool isClass = sq_gettype(vm, 1) == OT_INSTANCE;
    if (!findRecord(vm, 4, isClass))
        return cleanMiss(vm);
    const SQInteger recordIndex = sq_gettop(vm);
    const VariableRecord* record = recordAt(vm, recordIndex);
    // Copied up front because the error paths below and the storeInteger lambda all need the name.
    std::wstring name = argName(vm);
    const int type = record ? record->typeId : -1;
    unsigned char* p = record ? fieldAddress(vm, *record) : nullptr;
    if (!p)
        return throwError(vm, L"error setting variable '%s' ; check variable class type '%s' has been bound correctly",
                          name.c_str(), L"");
    SQObjectType vt = sq_gettype(vm, 3);
    // Keeps only the low bytes that fit the field: 300 (0x12C) assigned to a one-byte variable
    // stores 0x2C, which is 44, while the value handed back is still 300.
    auto storeInteger = [&](std::size_t width) -> SQInteger {
        if (vt != OT_INTEGER)
            return refuseSet(vm, name, L"integer");
        SQInteger i = 0;
        sq_getinteger(vm, 3, &i);
        std::memcpy(p, &i, width);  // little-endian: the low bytes
        sq_pushinteger(vm, i);
        return 1;
    };
    switch (type) {
    case VarBool: {
        if (vt != OT_BOOL)
            return refuseSet(vm, name, L"bool");
        SQBool b = SQFalse;
        sq_getbool(vm, 3, &b);
        *p = b ? 1 : 0;
        sq_pushbool(vm, b);
        return 1;
    }
    case VarInt8: case VarInt8b: case VarUInt8: return storeInteger(1);
    case VarInt16: case VarUInt16: return storeInteger(2);
    case VarInt32: case VarUInt32: return storeInteger(4);
    case VarInt64: case VarInt64b: return storeInteger(8);
    case VarFloat: {
        // An integer value is refused too: a script has to assign 1.0, not 1.
        if (vt != OT_FLOAT)
            return refuseSet(vm, name, L"float");
        SQFloat f = 0;
        sq_getfloat(vm, 3, &f);
        std::memcpy(p, &f, 4);
        sq_pushfloat(vm, f);
        return 1;
    }
    case VarString: {
        if (vt != OT_STRING)
            return refuseSet(vm, name, L"string");
        const SQChar* s = nullptr;
        sq_getstring(vm, 3, &s);
        std::memcpy(p, &s, sizeof s);
        // Must follow the pointer store for as long as the field is in use: without this reference
        // the VM could free the characters once the script drops the string.
        keepString(vm, recordIndex);
        sq_push(vm, 3);
        return 1;
    }
    case VarPointer: {
        if (vt != OT_USERPOINTER)
            return refuseSet(vm, name, L"userdata");
        SQUserPointer up = nullptr;
        sq_getuserpointer(vm, 3, &up);
        std::memcpy(p, &up, sizeof up);
        sq_push(vm, 3);
        return 1;
    }
    case VarObject: {
        ClassTypeTagBase* fieldTag = record->fieldTag;
        ClassTypeTagBase* valueTag = tagOfInstance(vm, 3);
        // A value of a derived class is accepted. Its pointer is moved to the part that matches
        // the field's type, and the tag's copy function assigns only that part.
        if (!fieldTag || !valueTag || !ClassTypeTagBase::derivesFrom(valueTag, fieldTag))
            return refuseSet(vm, name, fieldTag ? fieldTag->name.c_str() : L"");
        SQUserPointer src = nullptr;
        sq_getinstanceup(vm, 3, &src, nullptr);
        // A value with no native pointer leaves the field unchanged, yet the assignment still
        // succeeds.
        if (src)
            fieldTag->copyFunction()(p, ClassTypeTagBase::adjust(src, valueTag, fieldTag));
        if (!pushFieldInstance(vm, fieldTag, p))
            return throwError(vm, L"error setting variable '%s' ; check variable class type '%s' has been bound correctly",
                              name.c_str(), fieldTag->name.c_str());
        return 1;
    }
    default:
        return throwError(vm, L"error setting variable '%s' ; unknown variable type id '%d'", name.c_str(), type);
    }
}

// Pushes the member table of the object at `index`, creating it (and its base's) when absent.
void pushMemberTable(HSQUIRRELVM vm, SQInteger index)
{
    // A relative index would point elsewhere after the pushes below. With a top of 5, -1 becomes 5
    // + (-1) + 1 = 5.
    if (index < 0)
        index = sq_gettop(vm) + index + 1;
    HSQOBJECT key;
    sq_getstackobj(vm, index, &key);
    sq_pushregistrytable(vm);
    sq_pushobject(vm, key);
    if (SQ_SUCCEEDED(sq_rawget(vm, -2))) {
        sq_remove(vm, -2);
        return;
    }
    sq_newtable(vm);
    if (sq_gettype(vm, index) == OT_CLASS && SQ_SUCCEEDED(sq_getbase(vm, index))) {
        if (sq_gettype(vm, -1) == OT_CLASS) {
            pushMemberTable(vm, -1);
            // The stack here is registry, new table, base class, base's member table, so -3 is the
            // new table. sq_setdelegate pops the base's table, and the pop below drops the base
            // class or the null that sq_getbase left.
            sq_setdelegate(vm, -3);
        }
        sq_pop(vm, 1);
    }
    sq_pushobject(vm, key);
    sq_push(vm, -2);
    // Slots from the top are member table, key, member table, registry, so -4 is the registry. The
    // remove after it leaves the member table alone on top.
    sq_rawset(vm, -4);
    sq_remove(vm, -2);
}

// The userdata behind a bound member function. Pointers to members differ in size between
// compilers and kinds of class, so the raw bytes sit in a fixed buffer; registerMemberFunctionRaw
// refuses anything larger than 32 bytes.
struct MemberClosure {
    MemberGlue glue;
    ClassTypeTagBase* owner;
    unsigned char member[32];
};

// Runs a member function on the instance at index 1; its free variable is the last slot.
SQInteger memberDispatch(HSQUIRRELVM vm)
{
    SQUserPointer data = nullptr;
    sq_getuserdata(vm, sq_gettop(vm), &data, nullptr);
    const auto* mc = static_cast<const MemberClosure*>(data);
    ClassTypeTagBase* tag = tagOfInstance(vm, 1);
    // the receiver must be of the registering class or derive from it: never type-confused
    if (!tag || !ClassTypeTagBase::derivesFrom(tag, mc->owner)) {
        std::wstring got = getTypeNameAt(vm, 1);
        return throwError(vm, L"parameter 0 has an invalid type '%s' ; expected: '%s'", got.c_str(), mc->owner->name.c_str());
    }
    SQUserPointer up = nullptr;
    sq_getinstanceup(vm, 1, &up, nullptr);
    if (!up)
        return throwError(vm, L"parameter 0 has an invalid type '%s' ; expected: '%s'", mc->owner->name.c_str(), mc->owner->name.c_str());
    // Skips the walk along the bases when the receiver is of the owning class itself or no tag on
    // its chain has an offset, since the pointer would not move.
    void* self = tag != mc->owner && tag->hasOffsets() ? ClassTypeTagBase::adjust(up, tag, mc->owner) : up;
    // After this, sq_gettop in the glue counts the receiver and the arguments only. mc stays valid
    // because the running closure still holds the userdata.
    sq_pop(vm, 1);  // the free variable: the glue sees only the arguments
    return mc->glue(vm, self, mc->member);
}

// Answers the script's typeof operator with the tag's name, so native classes can be told apart
// where the VM alone would say "instance".
SQInteger typeofTag(HSQUIRRELVM vm)
{
    ClassTypeTagBase* tag = tagOfInstance(vm, 1);
    std::wstring name = tag ? tag->name : L"instance";
    sq_pushstring(vm, name.c_str(), static_cast<SQInteger>(name.size()));
    return 1;
}

} // namespace

// ---- VM ----
bool VM::open(std::uint8_t libraries)
{
    if (_vm)
        return false;
    _vm = sq_open(1024);
    sq_enabledebuginfo(_vm, SQTrue);
    sqstd_seterrorhandlers(_vm);
    if (libraries == 0)
        return true;
    // The sqstd_register functions add their slots to the table on top of the stack, so the root
    // table stays there until the last library is in.
    sq_pushroottable(_vm);
    if (libraries & 0x02)
        sqstd_register_bloblib(_vm);
    if (libraries & 0x04)
        sqstd_register_iolib(_vm);
    if (libraries & 0x08)
        sqstd_register_mathlib(_vm);
    if (libraries & 0x10)
        sqstd_register_stringlib(_vm);
    if (libraries & 0x20)
        sqstd_register_systemlib(_vm);
    sq_pop(_vm, 1);
    return true;
}

// ObjectRef keeps a raw VM pointer and calls sq_release on it, so handles into this VM must be
// released before it is closed.
bool VM::close()
{
    if (!_vm)
        return false;
    sq_close(_vm);
    _vm = nullptr;
    return true;
}

namespace {

// A reference to what push leaves on top of the stack; the stack is left as it was.
ObjectRef referenceToPushed(HSQUIRRELVM vm, void (*push)(HSQUIRRELVM))
{
    ObjectRef r;
    if (!vm)
        return r;
    push(vm);
    r.setFromStack(vm, -1);
    sq_pop(vm, 1);
    return r;
}

} // namespace

ObjectRef VM::getRootTable() const
{
    return referenceToPushed(_vm, sq_pushroottable);
}

ObjectRef VM::getConstTable() const
{
    return referenceToPushed(_vm, sq_pushconsttable);
}

ObjectRef VM::newTable() const
{
    return referenceToPushed(_vm, sq_newtable);
}

// ---- ObjectRef ----
ObjectRef& ObjectRef::operator=(const ObjectRef& other)
{
    // Without this check, release() would reset the very object about to be copied.
    if (this == &other)
        return *this;
    release();
    _vm = other._vm;
    _object = other._object;
    if (_vm)
        sq_addref(_vm, &_object);
    return *this;
}

// The object stays on the stack and the caller pops it. Whatever the handle held before is
// released first, even when vm is null.
void ObjectRef::setFromStack(HSQUIRRELVM vm, SQInteger index)
{
    release();
    if (!vm)
        return;
    _vm = vm;
    sq_getstackobj(vm, index, &_object);
    sq_addref(vm, &_object);
}

// Clearing both fields makes a second release, including the destructor's, do nothing.
void ObjectRef::release()
{
    if (_vm)
        sq_release(_vm, &_object);
    _vm = nullptr;
    sq_resetobject(&_object);
}

// An empty handle pushes nothing, not null, so callers that count stack slots must know the handle
// is filled.
void ObjectRef::push() const
{
    if (_vm)
        sq_pushobject(_vm, _object);
}

// ---- tags ----
ClassTypeTagBase::ClassTypeTagBase(const wchar_t* tagName) : name(tagName ? tagName : L"")
{
    tagRegistry().insert(this);
}

ClassTypeTagBase::~ClassTypeTagBase()
{
    // Otherwise isTag would go on accepting the address of a destroyed tag, and tagOfInstance
    // would cast it.
    if (lastTagFound == this)
        lastTagFound = nullptr;
    tagRegistry().erase(this);
}

bool ClassTypeTagBase::isTag(const void* p)
{
    // Bindings ask about the same few tags over and over: the last one found answers at once.
    if (p == nullptr)
        return false;
    if (p == lastTagFound)
        return true;
    if (tagRegistry().count(p) == 0)
        return false;
    lastTagFound = p;
    return true;
}

// The answer is computed on the first call and kept; 255 means not yet computed. Set base and
// offset along the chain before that, because later changes are not noticed and memberDispatch
// would go by the old answer.
bool ClassTypeTagBase::hasOffsets()
{
    if (offsetsFlag == 255) {
        offsetsFlag = 0;
        for (ClassTypeTagBase* t = this; t; t = t->base)
            if (t->offset != 0)
                offsetsFlag = 1;
    }
    return offsetsFlag == 1;
}

bool ClassTypeTagBase::derivesFrom(const ClassTypeTagBase* from, const ClassTypeTagBase* to)
{
    for (const ClassTypeTagBase* t = from; t; t = t->base)
        if (t == to)
            return true;
    return false;
}

// Each tag's offset is the step to its own base, and the offset of `to` is not counted. With C
// (offset 8) over B (offset 4) over A, going from C to A moves the pointer back by 12 and from C
// to B by 8. Callers check derivesFrom first, because an unrelated `to` would sum the whole chain.
void* ClassTypeTagBase::adjust(void* instancePointer, ClassTypeTagBase* from, const ClassTypeTagBase* to)
{
    SQInteger total = 0;
    for (ClassTypeTagBase* t = from; t && t != to; t = t->base)
        total += t->offset;
    return static_cast<unsigned char*>(instancePointer) - total;
}

// ---- functions ----
ObjectRef newArray(HSQUIRRELVM vm, SQInteger size)
{
    ObjectRef r;
    if (!vm)
        return r;
    sq_newarray(vm, size);
    r.setFromStack(vm, -1);
    sq_pop(vm, 1);
    return r;
}

// Compiles without running: the handle holds the closure. Empty text and a failed compilation both
// give an empty handle, and the source name is what error messages show.
ObjectRef compileBuffer(HSQUIRRELVM vm, const std::wstring& text, const CompileOptions& options)
{
    ObjectRef r;
    if (!vm || text.empty())
        return r;
    const SQChar* source = options.sourceName ? options.sourceName : L"CompiledBuffer";
    if (SQ_SUCCEEDED(sq_compilebuffer(vm, text.c_str(), static_cast<SQInteger>(text.size()), source,
                                      options.raiseErrors ? SQTrue : SQFalse))) {
        r.setFromStack(vm, -1);
        sq_pop(vm, 1);
    }
    return r;
}

// Takes the native closure's free variables from the top of the stack, above the target, and
// consumes them when the closure is made. The early refusals leave them in place, which is why
// callers cut the stack back after a failure.
bool registerFunction(HSQUIRRELVM vm, SQInteger index, SQFUNCTION function, const SQChar* name, const RegParams& params)
{
    if (index < 0)
        index = sq_gettop(vm) + index + 1;
    SQObjectType t = sq_gettype(vm, index);
    if ((t != OT_TABLE && t != OT_CLASS) || !name || !*name)
        return false;
    if (static_cast<SQInteger>(params.freeVariables) > sq_gettop(vm) - index)
        return false;
    sq_newclosure(vm, function, params.freeVariables);
    // A parameter count without a type mask sets no check at all.
    if (params.paramCount != 0 && params.typeMask && SQ_FAILED(sq_setparamscheck(vm, params.paramCount, params.typeMask))) {
        sq_pop(vm, 1);
        return false;
    }
    sq_setnativeclosurename(vm, -1, name);
    // sq_newslot wants the key below the value, but the closure came first. Its copy goes above
    // the name and the original is removed, leaving name, closure.
    sq_pushstring(vm, name, -1);
    sq_push(vm, -2);
    sq_remove(vm, -3);
    bool ok = SQ_SUCCEEDED(sq_newslot(vm, index, params.isStatic ? SQTrue : SQFalse));
    return ok;
}

// Unlike memberDispatch, this leaves the free variables on the stack while the function runs: a
// receiver and two arguments give sq_gettop 5, not 3.
SQInteger dispatchWithEnv(HSQUIRRELVM vm)
{
    // The two free variables are the last two slots.
    SQUserPointer env = nullptr, data = nullptr;
    sq_getuserpointer(vm, -2, &env);
    sq_getuserdata(vm, -1, &data, nullptr);
    EnvFunction f;
    std::memcpy(&f, data, sizeof f);
    return f(env, vm);
}

// The target must be on top, so params.freeVariables has to be 0: with 1, three would be needed
// but only two lie above the target, and registration fails. The environment is kept as a bare
// pointer and must outlive the closure.
bool registerFunctionWithEnv(HSQUIRRELVM vm, void* environment, EnvFunction function, const SQChar* name, const RegParams& params)
{
    SQInteger target = sq_gettop(vm);
    SQObjectType t = sq_gettype(vm, target);
    if ((t != OT_TABLE && t != OT_CLASS) || !name || !*name || !environment)
        return false;
    sq_pushuserpointer(vm, environment);
    // The function pointer travels as bytes in userdata, which avoids converting it to an object
    // pointer.
    void* data = sq_newuserdata(vm, sizeof function);
    std::memcpy(data, &function, sizeof function);
    RegParams p = params;
    p.freeVariables += 2;
    p.isStatic = false;
    if (!registerFunction(vm, target, dispatchWithEnv, name, p)) {
        sq_settop(vm, target);
        return false;
    }
    return true;
}

// The registry's reference keeps the class alive even if scripts delete its slot. A second call
// for the same tag replaces the class. cls must not be empty, because sq_rawset expects a key and
// a value.
void setClassForTag(HSQUIRRELVM vm, ClassTypeTagBase* tag, const ObjectRef& cls)
{
    sq_pushregistrytable(vm);
    sq_pushuserpointer(vm, tag);
    cls.push();
    sq_rawset(vm, -3);
    sq_pop(vm, 1);
}

ObjectRef getClassForTag(HSQUIRRELVM vm, const ClassTypeTagBase* tag)
{
    ObjectRef r;
    pushRegistryValue(vm, tag);
    if (sq_gettype(vm, -1) == OT_CLASS)
        r.setFromStack(vm, -1);
    sq_pop(vm, 1);
    return r;
}

// The target stays on top and the stack keeps its height. The type tag set here is what
// tagOfInstance later reads from the instances, and the new class gets no script base.
bool defineClass(HSQUIRRELVM vm, ClassTypeTagBase* tag)
{
    SQInteger target = sq_gettop(vm);
    SQObjectType t = sq_gettype(vm, target);
    if (t != OT_TABLE && t != OT_CLASS)
        return false;
    sq_pushstring(vm, tag->name.c_str(), static_cast<SQInteger>(tag->name.size()));
    sq_newclass(vm, SQFalse);
    sq_settypetag(vm, -1, tag);
    ObjectRef cls;
    cls.setFromStack(vm, -1);
    setClassForTag(vm, tag, cls);
    RegParams p;
    p.paramCount = 1;
    p.typeMask = L"x";
    registerFunction(vm, -1, typeofTag, L"_typeof", p);
    sq_newslot(vm, target, t == OT_CLASS ? SQTrue : SQFalse);
    return true;
}

ObjectRef classDef(HSQUIRRELVM vm, ClassTypeTagBase* tag, SQRELEASEHOOK hook)
{
    defineClass(vm, tag);
    tag->releaseHook = hook;
    return getClassForTag(vm, tag);
}

namespace {

// The class on top of the stack becomes a new instance of it.
bool instanceOfClassOnTop(HSQUIRRELVM vm, SQRELEASEHOOK hook)
{
    if (sq_gettype(vm, -1) != OT_CLASS || SQ_FAILED(sq_createinstance(vm, -1))) {
        sq_pop(vm, 1);
        return false;
    }
    sq_remove(vm, -2);
    if (hook)
        sq_setreleasehook(vm, -1, hook);
    return true;
}

} // namespace

bool pushInstanceOfTag(HSQUIRRELVM vm, const ClassTypeTagBase* tag, SQRELEASEHOOK hook)
{
    // Straight from the registry: no reference to the class is taken and dropped again.
    pushRegistryValue(vm, tag);
    return instanceOfClassOnTop(vm, hook);
}

bool createInstance(HSQUIRRELVM vm, const ObjectRef& cls, SQRELEASEHOOK hook)
{
    if (cls.isEmpty())
        return false;
    cls.push();
    return instanceOfClassOnTop(vm, hook);
}

// The name is not added as a slot of the class or table, because Squirrel calls _get and _set only
// for names it does not find. An offset of -1 is refused for classes.
bool registerVariable(HSQUIRRELVM vm, int typeId, std::intptr_t offsetOrAddress, const SQChar* name,
                      ClassTypeTagBase* ownerTag, ClassTypeTagBase* fieldTag, bool absoluteAddress)
{
    SQInteger target = sq_gettop(vm);
    SQObjectType t = sq_gettype(vm, target);
    if ((t != OT_TABLE && t != OT_CLASS) || !name || !*name || (t == OT_CLASS && offsetOrAddress == -1))
        return false;
    pushMemberTable(vm, target);
    SQInteger members = sq_gettop(vm);
    sq_pushstring(vm, name, -1);
    auto* record = new (sq_newuserdata(vm, sizeof(VariableRecord))) VariableRecord();
    record->typeId = typeId;
    record->offsetOrAddress = offsetOrAddress;
    record->owner = t == OT_CLASS ? ownerTag : nullptr;
    record->fieldTag = typeId == VarObject ? fieldTag : nullptr;
    record->absolute = absoluteAddress;
    sq_rawset(vm, members);
    // the metamethods: in the class itself, or in the table's delegate
    SQInteger holder = target;
    // Squirrel looks up a table's metamethods in its delegate. An existing delegate is kept and
    // extended; a new one is pushed twice, as sq_setdelegate takes one copy.
    if (t == OT_TABLE) {
        sq_getdelegate(vm, target);
        if (sq_gettype(vm, -1) != OT_TABLE) {
            sq_pop(vm, 1);
            sq_newtable(vm);
            sq_push(vm, -1);
            sq_setdelegate(vm, target);
        }
        holder = sq_gettop(vm);
    }
    sq_pushstring(vm, L"_get", -1);
    // A table's delegate needs the pair only once: the closures hold the live member table, so
    // variables registered later are seen without new closures.
    if (SQ_FAILED(sq_rawget(vm, holder))) {
        RegParams get;
        get.freeVariables = 1;
        get.paramCount = 2;
        // The first parameter is the receiver, an instance, table or userdata, and the second must
        // be a string. This is why argName and findRecord can take slot 2 as the name.
        get.typeMask = L"x|t|u s";
        sq_push(vm, members);
        registerFunction(vm, holder, variableGet, L"_get", get);
        RegParams setp;
        setp.freeVariables = 1;
        setp.paramCount = 3;
        setp.typeMask = L"x|t|u s .";
        sq_push(vm, members);
        registerFunction(vm, holder, variableSet, L"_set", setp);
    } else {
        sq_pop(vm, 1);
    }
    sq_settop(vm, target);
    return true;
}

// The member pointer is copied into userdata that becomes the closure's single free variable, so
// `member` need only be valid during this call.
bool registerMemberFunctionRaw(HSQUIRRELVM vm, ClassTypeTagBase* ownerTag, MemberGlue glue, const void* member,
                               std::size_t memberSize, const SQChar* name, SQInteger paramCount, const SQChar* typeMask)
{
    SQInteger target = sq_gettop(vm);
    if (sq_gettype(vm, target) != OT_CLASS || !name || !*name || memberSize > sizeof(MemberClosure::member))
        return false;
    auto* mc = static_cast<MemberClosure*>(sq_newuserdata(vm, sizeof(MemberClosure)));
    mc->glue = glue;
    mc->owner = ownerTag;
    std::memcpy(mc->member, member, memberSize);
    RegParams p;
    p.freeVariables = 1;
    p.paramCount = paramCount;
    p.typeMask = typeMask;
    if (!registerFunction(vm, target, memberDispatch, name, p)) {
        sq_settop(vm, target);
        return false;
    }
    return true;
}

const SQChar* getTypeName(SQObjectType type)
{
    switch (type) {
    case OT_NULL: return L"null";
    case OT_INTEGER: return L"integer";
    case OT_FLOAT: return L"float";
    case OT_BOOL: return L"bool";
    case OT_STRING: return L"string";
    case OT_TABLE: return L"table";
    case OT_ARRAY: return L"array";
    case OT_USERDATA:
    case OT_USERPOINTER: return L"userdata";
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: return L"function";
    case OT_GENERATOR: return L"generator";
    case OT_THREAD: return L"thread";
    case OT_CLASS: return L"class";
    case OT_INSTANCE: return L"instance";
    case OT_WEAKREF: return L"weakref";
    default: return L"";
    }
}

// A tagged instance reports its native class name, so messages say "Vector3" and not "instance".
std::wstring getTypeNameAt(HSQUIRRELVM vm, SQInteger index)
{
    if (ClassTypeTagBase* tag = tagOfInstance(vm, index))
        return tag->name;
    return getTypeName(sq_gettype(vm, index));
}

// The result has to be returned from the native function, since that is how the VM learns that the
// call failed.
SQInteger throwError(HSQUIRRELVM vm, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = KVutils::formatStringV(format, args);
    va_end(args);
    SQChar* pad = sq_getscratchpad(vm, static_cast<SQInteger>(text.size()) + 1);
    std::wmemcpy(pad, text.c_str(), text.size() + 1);
    return sq_throwerror(vm, pad);
}

// ---- shared value types ----
ClassTypeTag<KVP::Vector3>& vector3Tag()
{
    static ClassTypeTag<KVP::Vector3> tag(L"Vector3");
    return tag;
}
ClassTypeTag<KVP::Matrix34>& matrix34Tag()
{
    static ClassTypeTag<KVP::Matrix34> tag(L"Matrix34");
    return tag;
}
ClassTypeTag<const wchar_t*>& stringTag()
{
    static ClassTypeTag<const wchar_t*> tag(L"string");
    return tag;
}
ClassTypeTag<float>& floatTag()
{
    static ClassTypeTag<float> tag(L"float");
    return tag;
}

bool pushVector3(HSQUIRRELVM vm, const KVP::Vector3& value)
{
    ClassTypeTagBase& tag = vector3Tag();
    // The instance comes first so that an unbound class fails before any memory is taken. The
    // tag's release hook then becomes responsible for the value and has to match sq_vm_malloc.
    if (!pushInstanceOfTag(vm, &tag, tag.releaseHook))
        return false;
    void* memory = sq_vm_malloc(sizeof(KVP::Vector3));
    sq_setinstanceup(vm, -1, new (memory) KVP::Vector3(value));
    return true;
}

KVP::Vector3* vector3At(HSQUIRRELVM vm, SQInteger index)
{
    // An instance of the Vector3 class itself (or of a script class derived from it, which
    // keeps its tag), the common case, needs neither the registry nor an adjustment. The tag's
    // address is taken once: this check runs for nearly every vector argument.
    static ClassTypeTagBase* const vectorTag = &vector3Tag();
    if (SQUserPointer up = sq_getinstanceupoftag(vm, index, vectorTag))
        return static_cast<KVP::Vector3*>(up);
    // Reached, among others, by classes with a tag of their own whose base chain leads to Vector3;
    // the pointer is then moved to that part. Any other value, or an instance without a native
    // pointer, gives null.
    ClassTypeTagBase* tag = tagOfInstance(vm, index);
    if (!tag || !ClassTypeTagBase::derivesFrom(tag, vectorTag))
        return nullptr;
    SQUserPointer up = nullptr;
    sq_getinstanceup(vm, index, &up, nullptr);
    return up ? static_cast<KVP::Vector3*>(ClassTypeTagBase::adjust(up, tag, vectorTag)) : nullptr;
}

SQInteger invalidArgument(HSQUIRRELVM vm, SQInteger index, const wchar_t* expected)
{
    // Slot 1 is the receiver, so parameter 1 is at stack index 2.
    std::wstring got = getTypeNameAt(vm, index + 1);
    return throwError(vm, L"parameter %d has an invalid type '%s' ; expected: '%s'", static_cast<int>(index), got.c_str(),
                      expected);
}

SQInteger noVectorClass(HSQUIRRELVM vm)
{
    return throwError(vm, L"failed creating native class instance of type '%s'", vector3Tag().name.c_str());
}

// ---- Call ----
Call::Call(const ObjectRef& fn) : function(fn)
{
    if (HSQUIRRELVM vm = fn.vm()) {
        sq_pushroottable(vm);
        environment.setFromStack(vm, -1);
        sq_pop(vm, 1);
        arguments = newArray(vm, 0);
    }
}

// The stack is back at its earlier height on return. A failed call leaves `result` as it was, so
// check the return value before using it.
SQRESULT Call::call(bool raiseErrors)
{
    HSQUIRRELVM vm = function.vm();
    if (!vm)
        return SQ_ERROR;
    SQInteger top = sq_gettop(vm);
    function.push();
    environment.push();
    arguments.push();
    SQInteger count = sq_getsize(vm, -1);
    // With top 4 and two arguments, the function is at 5, the environment at 6, the array at 7 and
    // the elements land at 8 and 9. Removing the array moves them to 7 and 8, directly after the
    // environment, which sq_call counts as the first of its three parameters.
    for (SQInteger i = 0; i < count; ++i) {
        sq_pushinteger(vm, i);
        sq_get(vm, top + 3);
    }
    sq_remove(vm, top + 3);
    SQRESULT r = sq_call(vm, count + 1, SQTrue, raiseErrors ? SQTrue : SQFalse);
    if (SQ_SUCCEEDED(r))
        result.setFromStack(vm, -1);
    sq_settop(vm, top);
    return r;
}

} // namespace sqp
