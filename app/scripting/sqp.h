#pragma once
// sqp: the program's thin layer over the Squirrel VM. It hides the stack protocol behind
// handles, registration of native functions, classes and member variables, and calls.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "app/capture/KVPMath.h"
#include "platform/squirrel/squirrel.h"

namespace sqp {

/// One VM handle, null while closed.
class VM {
public:
    VM() = default;
    ~VM() { close(); }
    VM(const VM&) = delete;
    VM& operator=(const VM&) = delete;
    /// Opens with the standard libraries of `libraries` (0x02 blob, 0x04 io, 0x08 math,
    /// 0x10 string, 0x20 system); false when a VM is already open.
    bool open(std::uint8_t libraries);
    /// Closes the VM; false when none was open.
    bool close();
    HSQUIRRELVM handle() const { return _vm; }
    class ObjectRef getRootTable() const;
    class ObjectRef getConstTable() const;
    class ObjectRef newTable() const;

private:
    HSQUIRRELVM _vm = nullptr;
};

/// A counted handle of one script object (an empty handle holds null).
class ObjectRef {
public:
    ObjectRef() { sq_resetobject(&_object); }
    ObjectRef(const ObjectRef& other) : ObjectRef() { *this = other; }
    ~ObjectRef() { release(); }
    ObjectRef& operator=(const ObjectRef& other);
    /// Takes the object at `index` of `vm`'s stack; a null VM empties the handle.
    void setFromStack(HSQUIRRELVM vm, SQInteger index);
    void release();
    bool isEmpty() const { return _vm == nullptr; }
    HSQUIRRELVM vm() const { return _vm; }
    const HSQOBJECT& object() const { return _object; }
    void push() const;

private:
    HSQUIRRELVM _vm = nullptr;
    HSQOBJECT _object;
};

/// The type tag of a native type bound to a script class.
class ClassTypeTagBase {
public:
    using CopyFunction = void (*)(void* dst, const void* src);
    static constexpr std::uint32_t kTagId = 0x0B57AC1E;
    explicit ClassTypeTagBase(const wchar_t* tagName = L"");
    virtual ~ClassTypeTagBase();
    /// Assigns one native value of the type onto another (member variables of type 11).
    virtual CopyFunction copyFunction() const = 0;
    /// True when `p` is the address of a tag of this layer.
    static bool isTag(const void* p);
    /// True when this tag or one along its base chain has a non-zero offset (cached).
    bool hasOffsets();
    /// `instancePointer` of a class tagged `from`, moved to the part of ancestor `to`.
    static void* adjust(void* instancePointer, ClassTypeTagBase* from, const ClassTypeTagBase* to);
    /// True when `to` is `from` or one of its base tags.
    static bool derivesFrom(const ClassTypeTagBase* from, const ClassTypeTagBase* to);

    std::wstring name;
    SQRELEASEHOOK releaseHook = nullptr;
    ClassTypeTagBase* base = nullptr;
    SQInteger offset = 0;
    std::uint8_t offsetsFlag = 255;
    std::uint32_t id = kTagId;
};

template <typename T, bool Copyable>
class ClassTypeTagCopyImpl : public ClassTypeTagBase {
public:
    using ClassTypeTagBase::ClassTypeTagBase;
    CopyFunction copyFunction() const override
    {
        if constexpr (Copyable)
            return [](void* dst, const void* src) { *static_cast<T*>(dst) = *static_cast<const T*>(src); };
        else
            return [](void*, const void*) {};
    }
};

/// The one tag of a native type.
template <typename T, bool Copyable = true>
class ClassTypeTag : public ClassTypeTagCopyImpl<T, Copyable> {
public:
    using ClassTypeTagCopyImpl<T, Copyable>::ClassTypeTagCopyImpl;
};

/// The tags of the program's shared value types.
ClassTypeTag<KVP::Vector3>& vector3Tag();
ClassTypeTag<KVP::Matrix34>& matrix34Tag();
ClassTypeTag<const wchar_t*>& stringTag();
ClassTypeTag<float>& floatTag();

/// Pushes a new Vector3 instance holding `value` (its native memory from the VM allocator);
/// false when the Vector3 class is not bound.
bool pushVector3(HSQUIRRELVM vm, const KVP::Vector3& value);
/// The Vector3 at `index` when it is an instance of the Vector3 class or one derived from it.
KVP::Vector3* vector3At(HSQUIRRELVM vm, SQInteger index);

/// Registration parameters of a native function.
struct RegParams {
    SQUnsignedInteger freeVariables = 0;
    SQInteger paramCount = 0;
    const SQChar* typeMask = nullptr;
    bool isStatic = false;
};

struct CompileOptions {
    const SQChar* sourceName = nullptr;
    bool raiseErrors = true;
};

/// Member variable type ids.
enum VariableType : int {
    VarBool = 0, VarInt8 = 1, VarInt8b = 2, VarUInt8 = 3, VarInt16 = 4, VarUInt16 = 5, VarInt32 = 6,
    VarUInt32 = 7, VarFloat = 8, VarString = 9, VarPointer = 10, VarObject = 11, VarInt64 = 13, VarInt64b = 14
};

ObjectRef newArray(HSQUIRRELVM vm, SQInteger size);
ObjectRef compileBuffer(HSQUIRRELVM vm, const std::wstring& text, const CompileOptions& options = {});
bool registerFunction(HSQUIRRELVM vm, SQInteger index, SQFUNCTION function, const SQChar* name,
                      const RegParams& params = {});
using EnvFunction = SQInteger (*)(void* environment, HSQUIRRELVM vm);
/// The environment and the function become two free variables after the arguments.
bool registerFunctionWithEnv(HSQUIRRELVM vm, void* environment, EnvFunction function, const SQChar* name,
                             const RegParams& params = {});
SQInteger dispatchWithEnv(HSQUIRRELVM vm);

void setClassForTag(HSQUIRRELVM vm, ClassTypeTagBase* tag, const ObjectRef& cls);
ObjectRef getClassForTag(HSQUIRRELVM vm, const ClassTypeTagBase* tag);
/// Defines the class of `tag` as a slot of the table or class on top of the stack.
bool defineClass(HSQUIRRELVM vm, ClassTypeTagBase* tag);
/// Defines the class, records it and sets the tag's release hook.
ObjectRef classDef(HSQUIRRELVM vm, ClassTypeTagBase* tag, SQRELEASEHOOK hook);
/// Pushes a new instance of `cls` (no native pointer yet).
bool createInstance(HSQUIRRELVM vm, const ObjectRef& cls, SQRELEASEHOOK hook = nullptr);
/// Pushes a new instance of the class bound to `tag` (false, nothing pushed, when none is).
bool pushInstanceOfTag(HSQUIRRELVM vm, const ClassTypeTagBase* tag, SQRELEASEHOOK hook = nullptr);

/// A member variable of the class or table on top of the stack. For a class, `offsetOrAddress`
/// is the field's offset in the owner's native object; for a table, its address.
bool registerVariable(HSQUIRRELVM vm, int typeId, std::intptr_t offsetOrAddress, const SQChar* name,
                      ClassTypeTagBase* ownerTag = nullptr, ClassTypeTagBase* fieldTag = nullptr,
                      bool absoluteAddress = false);

/// A member function: `call` is the glue that runs the native member on the adjusted
/// instance pointer; `member` is stored as the closure's free variable.
using MemberGlue = SQInteger (*)(HSQUIRRELVM vm, void* instance, const void* member);
/// "parameter %d has an invalid type '%s' ; expected: '%s'" for argument `index`.
SQInteger invalidArgument(HSQUIRRELVM vm, SQInteger index, const wchar_t* expected);
SQInteger noVectorClass(HSQUIRRELVM vm);
bool registerMemberFunctionRaw(HSQUIRRELVM vm, ClassTypeTagBase* ownerTag, MemberGlue glue, const void* member,
                               std::size_t memberSize, const SQChar* name, SQInteger paramCount,
                               const SQChar* typeMask);

template <typename C, typename R>
bool registerMemberFunction(HSQUIRRELVM vm, ClassTypeTagBase* ownerTag, R (C::*member)(), const SQChar* name)
{
    using Member = R (C::*)();
    MemberGlue glue = [](HSQUIRRELVM v, void* self, const void* stored) -> SQInteger {
        Member m;
        std::memcpy(&m, stored, sizeof m);
        C* object = static_cast<C*>(self);
        if constexpr (std::is_void_v<R>) {
            (object->*m)();
            return 0;
        } else if constexpr (std::is_same_v<R, bool>) {
            sq_pushbool(v, (object->*m)() ? SQTrue : SQFalse);
            return 1;
        } else if constexpr (std::is_floating_point_v<R>) {
            sq_pushfloat(v, static_cast<SQFloat>((object->*m)()));
            return 1;
        } else if constexpr (std::is_integral_v<R>) {
            sq_pushinteger(v, static_cast<SQInteger>((object->*m)()));
            return 1;
        } else {
            const wchar_t* text = (object->*m)();
            if (text)
                sq_pushstring(v, text, -1);
            else
                sq_pushnull(v);
            return 1;
        }
    };
    return registerMemberFunctionRaw(vm, ownerTag, glue, &member, sizeof member, name, 1, L".");
}

/// (const Vector3) -> Vector3: the argument must be a Vector3 instance.
template <typename C>
bool registerMemberFunction(HSQUIRRELVM vm, ClassTypeTagBase* ownerTag, KVP::Vector3 (C::*member)(const KVP::Vector3&),
                            const SQChar* name)
{
    using Member = KVP::Vector3 (C::*)(const KVP::Vector3&);
    MemberGlue glue = [](HSQUIRRELVM v, void* self, const void* stored) -> SQInteger {
        Member m;
        std::memcpy(&m, stored, sizeof m);
        KVP::Vector3* arg = vector3At(v, 2);
        if (!arg)
            return invalidArgument(v, 1, L"");
        return pushVector3(v, (static_cast<C*>(self)->*m)(*arg)) ? 1 : noVectorClass(v);
    };
    return registerMemberFunctionRaw(vm, ownerTag, glue, &member, sizeof member, name, 2, L".x");
}

/// () -> Vector3, and () -> const Vector3& (the result is copied into a new instance).
template <typename C, typename R>
    requires std::is_same_v<std::remove_cvref_t<R>, KVP::Vector3>
bool registerVectorResult(HSQUIRRELVM vm, ClassTypeTagBase* ownerTag, R (C::*member)(), const SQChar* name)
{
    using Member = R (C::*)();
    MemberGlue glue = [](HSQUIRRELVM v, void* self, const void* stored) -> SQInteger {
        Member m;
        std::memcpy(&m, stored, sizeof m);
        KVP::Vector3 copy = (static_cast<C*>(self)->*m)();
        return pushVector3(v, copy) ? 1 : noVectorClass(v);
    };
    return registerMemberFunctionRaw(vm, ownerTag, glue, &member, sizeof member, name, 1, L".");
}
template <typename C>
bool registerMemberFunction(HSQUIRRELVM vm, ClassTypeTagBase* ownerTag, KVP::Vector3 (C::*member)(), const SQChar* name)
{
    return registerVectorResult(vm, ownerTag, member, name);
}
template <typename C>
bool registerMemberFunction(HSQUIRRELVM vm, ClassTypeTagBase* ownerTag, const KVP::Vector3& (C::*member)(),
                            const SQChar* name)
{
    return registerVectorResult(vm, ownerTag, member, name);
}

/// (float) -> Vector3: the argument must be a number.
template <typename C>
bool registerMemberFunction(HSQUIRRELVM vm, ClassTypeTagBase* ownerTag, KVP::Vector3 (C::*member)(float),
                            const SQChar* name)
{
    using Member = KVP::Vector3 (C::*)(float);
    MemberGlue glue = [](HSQUIRRELVM v, void* self, const void* stored) -> SQInteger {
        Member m;
        std::memcpy(&m, stored, sizeof m);
        SQFloat f = 0;
        if (SQ_FAILED(sq_getfloat(v, 2, &f)))
            return invalidArgument(v, 1, L"float");
        return pushVector3(v, (static_cast<C*>(self)->*m)(f)) ? 1 : noVectorClass(v);
    };
    return registerMemberFunctionRaw(vm, ownerTag, glue, &member, sizeof member, name, 2, L".n");
}

/// (Vector3&) -> nothing: the argument instance is changed in place.
template <typename C>
bool registerMemberFunction(HSQUIRRELVM vm, ClassTypeTagBase* ownerTag, void (C::*member)(KVP::Vector3&),
                            const SQChar* name)
{
    using Member = void (C::*)(KVP::Vector3&);
    MemberGlue glue = [](HSQUIRRELVM v, void* self, const void* stored) -> SQInteger {
        Member m;
        std::memcpy(&m, stored, sizeof m);
        KVP::Vector3* arg = vector3At(v, 2);
        if (!arg)
            return invalidArgument(v, 1, L"");
        (static_cast<C*>(self)->*m)(*arg);
        return 0;
    };
    return registerMemberFunctionRaw(vm, ownerTag, glue, &member, sizeof member, name, 2, L".x");
}

/// A self-pushing member: (VM) -> result count.
template <typename C>
bool registerMemberFunction(HSQUIRRELVM vm, ClassTypeTagBase* ownerTag, SQInteger (C::*member)(HSQUIRRELVM),
                            const SQChar* name)
{
    using Member = SQInteger (C::*)(HSQUIRRELVM);
    MemberGlue glue = [](HSQUIRRELVM v, void* self, const void* stored) -> SQInteger {
        Member m;
        std::memcpy(&m, stored, sizeof m);
        return (static_cast<C*>(self)->*m)(v);
    };
    return registerMemberFunctionRaw(vm, ownerTag, glue, &member, sizeof member, name, 0, nullptr);
}

const SQChar* getTypeName(SQObjectType type);
std::wstring getTypeNameAt(HSQUIRRELVM vm, SQInteger index);
/// Raises a script error with the formatted text (Windows printf meanings).
SQInteger throwError(HSQUIRRELVM vm, const wchar_t* format, ...);

/// A call of a closure with the root table as "this".
class Call {
public:
    explicit Call(const ObjectRef& function);
    /// Calls with the argument array; negative on failure.
    SQRESULT call(bool raiseErrors = true);
    ObjectRef function;
    ObjectRef environment;
    ObjectRef arguments;
    ObjectRef result;
};

} // namespace sqp
