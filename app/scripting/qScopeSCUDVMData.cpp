#include "app/scripting/qScopeSCUDVMData.h"

#include "app/capture/DebugLineList.h"
#include "app/capture/qStore.h"
#include "platform/kvutils/StringBuilder.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <new>
#include <type_traits>

namespace {

const wchar_t* const kDescriptions[] = {
    L"value qStore.Lookup (string root, string path)",
    L"value qStore.Query (string root, string path) do a wildcard search for a value",
    L"null Draw.Line (value from, value to, vector3 color)",
    L"null Draw.Point (value pt, value size, vector3 color)",
    L"null Draw.CoordinateFrame (value tm, value size)",
    L"null Draw.Circle (value tm, value size, vector3 color)",
    L"null Draw.Sphere (value tm, value size, vector3 color)",
    L"null Draw.Box (value tm, value size, vector3 color)",
    L"null Draw.Bone (value from, value to, value axis, vector3 color, float scale)",
    L"value moveScriptableCamera (vector3 pos, vector3 up, vector3 dir)",
    L"value setOnScreenText (string text)",
    L"null Colours.Red()",
    L"null Colours.Green()",
    L"null Colours.Blue()",
    L"null Colours.Yellow()",
    L"null Colours.Orange()",
    L"null Colours.Purple()",
    L"null Colours.Cyan()",
};

const wchar_t* const kParameterType = L"parameter %d has an invalid type '%s' ; expected: '%s'";
const wchar_t* const kParameterCount = L"wrong number of parameters '%d' ; expected '%d'";
const wchar_t* const kTooMany = L"too many parameters '%d' ; expected at most '%d'";

// The natives of value instances come and go by the thousand a frame: a freed block waits for
// the next instance of its type instead of going back to the heap. One short list per thread
// (console scripts run on the main thread).
template <typename T>
class NativeBlocks
{
public:
    static void* take()
    {
        List& list = blocks();
        if (list.head == nullptr)
            return sq_vm_malloc(sizeof(T));
        Free* block = list.head;
        list.head = block->next;
        --list.count;
        return block;
    }
    static void give(void* memory)
    {
        List& list = blocks();
        if (list.count >= kKept) {
            sq_vm_free(memory, sizeof(T));
            return;
        }
        list.head = new (memory) Free{list.head};
        ++list.count;
    }

private:
    struct Free
    {
        Free* next;
    };
    static_assert(sizeof(T) >= sizeof(Free));
    static constexpr std::size_t kKept = 1024;
    // Trivially destructible, so an instance released late in the program's exit still finds
    // it; the blocks kept at exit stay reachable from it.
    struct List
    {
        Free* head;
        std::size_t count;
    };
    static List& blocks()
    {
        thread_local List list{nullptr, 0};
        return list;
    }
};

template <typename T>
T* newNative(const T& value)
{
    void* memory = NativeBlocks<T>::take();
    return memory != nullptr ? new (memory) T(value) : nullptr;
}

template <typename T>
SQInteger releaseNative(SQUserPointer p, SQInteger)
{
    if (p != nullptr) {
        static_cast<T*>(p)->~T();
        NativeBlocks<T>::give(p);
    }
    return 1;
}

// The type name at a stack index; past the top an argument was not passed at all.
std::wstring typeNameAt(HSQUIRRELVM v, SQInteger index)
{
    if (index > sq_gettop(v))
        return L"null";
    return sqp::getTypeNameAt(v, index);
}

SQInteger parameterError(HSQUIRRELVM v, SQInteger argument, const wchar_t* expected)
{
    const std::wstring got = typeNameAt(v, argument + 1);
    return sqp::throwError(v, kParameterType, int(argument), got.c_str(), expected);
}

sqp::ClassTypeTagBase* tagAt(HSQUIRRELVM v, SQInteger index)
{
    SQUserPointer tag = nullptr;
    if (sq_gettype(v, index) != OT_INSTANCE || SQ_FAILED(sq_gettypetag(v, index, &tag)) ||
        !sqp::ClassTypeTagBase::isTag(tag))
        return nullptr;
    return static_cast<sqp::ClassTypeTagBase*>(tag);
}

bool isInstanceOf(HSQUIRRELVM v, SQInteger index, sqp::ClassTypeTagBase& tag)
{
    sqp::ClassTypeTagBase* from = tagAt(v, index);
    return from != nullptr && sqp::ClassTypeTagBase::derivesFrom(from, &tag);
}

template <typename T>
T* nativeAt(HSQUIRRELVM v, SQInteger index, sqp::ClassTypeTagBase& tag)
{
    // An instance of the tag's own class, the common case, is recognised by the tag alone.
    if (SQUserPointer up = sq_getinstanceupoftag(v, index, &tag))
        return static_cast<T*>(up);
    sqp::ClassTypeTagBase* from = tagAt(v, index);
    if (from == nullptr || !sqp::ClassTypeTagBase::derivesFrom(from, &tag))
        return nullptr;
    SQUserPointer up = nullptr;
    sq_getinstanceup(v, index, &up, nullptr);
    return up != nullptr ? static_cast<T*>(sqp::ClassTypeTagBase::adjust(up, from, &tag)) : nullptr;
}

// The value classes' tags, looked up once (the tags themselves are made on first use, so this
// is safe at start-up): the checks above compare them on every call, without a guard.
sqp::ClassTypeTagBase& g_vectorTag = sqp::vector3Tag();
sqp::ClassTypeTagBase& g_matrixTag = sqp::matrix34Tag();
sqp::ClassTypeTagBase& g_valueTag = valueTag();
sqp::ClassTypeTagBase& vectorTag() { return g_vectorTag; }
sqp::ClassTypeTagBase& matrixTag() { return g_matrixTag; }

// What a new instance leaves under it. A native's result is the top of its stack, so a
// result may leave the class there; anything pushed for later use must leave the stack clean.
enum class Leave { Result, Clean };

// The tag's class as the host keeps it at hand, so the many results of vector maths skip the
// registry; null without a host or for a class it does not keep.
const HSQOBJECT* classAtHand(HSQUIRRELVM v, const sqp::ClassTypeTagBase& tag)
{
    const auto* host = static_cast<const qScopeSCUDVMData*>(sq_getforeignptr(v));
    return host != nullptr ? host->classOf(tag) : nullptr;
}

// Pushes a new instance of the tag's class.
bool pushInstance(HSQUIRRELVM v, sqp::ClassTypeTagBase& tag, Leave leave)
{
    const HSQOBJECT* cls = classAtHand(v, tag);
    if (cls == nullptr)
        return sqp::pushInstanceOfTag(v, &tag, tag.releaseHook);
    sq_pushobject(v, *cls);
    if (SQ_FAILED(sq_createinstance(v, -1))) {
        sq_pop(v, 1);
        return false;
    }
    if (leave == Leave::Clean)
        sq_remove(v, -2);
    if (tag.releaseHook != nullptr)
        sq_setreleasehook(v, -1, tag.releaseHook);
    return true;
}

// A new instance of the tag's class holding a copy of value, on top of the stack.
template <typename T>
SQInteger pushNew(HSQUIRRELVM v, sqp::ClassTypeTagBase& tag, const T& value, Leave leave = Leave::Result)
{
    // The class at hand: the instance holds the value in its own memory, made in one VM call.
    // The value types are plain data, so the instance needs no release hook for them.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> && alignof(T) <= 16);
    if (const HSQOBJECT* cls = classAtHand(v, tag)) {
        SQUserPointer memory = nullptr;
        if (SQ_SUCCEEDED(sq_pushnewinstancedata(v, cls, sizeof(T), &memory))) {
            new (memory) T(value);
            return 1;
        }
    }
    if (!pushInstance(v, tag, leave))
        return sqp::throwError(v, L"failed creating native class instance of type '%s'", tag.name.c_str());
    sq_setinstanceup(v, -1, newNative(value));
    return 1;
}

SQInteger pushVector(HSQUIRRELVM v, const KVP::Vector3& value, Leave leave = Leave::Result)
{
    return pushNew(v, vectorTag(), value, leave);
}

SQInteger pushValue(HSQUIRRELVM v, qStore::Value* value, Leave leave = Leave::Result)
{
    qStoreValueWrapper wrapper;
    if (value != nullptr && value->root != nullptr) {
        wrapper.value = value;
        wrapper.root = value->root;
        wrapper.rootSerial = value->root->serial();
        wrapper.generation = value->generation;
    }
    return pushNew(v, g_valueTag, wrapper, leave);
}

// Stores a constructor's value in its receiver. A constructor can be called again on a made
// instance, or on anything through call(): an instance that already holds its native value
// gets the new value in place (the old one is neither lost nor leaked), and a receiver that
// is not of the class is refused, since its own native would later be read as this type.
template <typename T>
SQInteger constructInto(HSQUIRRELVM v, sqp::ClassTypeTagBase& tag, const T& value)
{
    SQUserPointer up = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &up, &tag))) {
        if (!isInstanceOf(v, 1, tag))
            return parameterError(v, 0, tag.name.c_str());
        up = nativeAt<T>(v, 1, tag);
    }
    if (up != nullptr) {
        *static_cast<T*>(up) = value;
        return 0;
    }
    sq_setinstanceup(v, 1, newNative(value));
    sq_setreleasehook(v, 1, releaseNative<T>);
    return 0;
}

// Checks and reads in one call: sq_getfloat fails, raising nothing, for anything but an integer
// or a float.
bool readNumber(HSQUIRRELVM v, SQInteger index, float& out)
{
    SQFloat f = 0;
    if (SQ_FAILED(sq_getfloat(v, index, &f)))
        return false;
    out = f;
    return true;
}

float numberAt(HSQUIRRELVM v, SQInteger index)
{
    SQFloat f = 0;
    sq_getfloat(v, index, &f);
    return f;
}

void registerIn(HSQUIRRELVM v, SQFUNCTION function, const wchar_t* name, SQInteger count = 0,
                const wchar_t* mask = nullptr)
{
    sqp::RegParams params;
    params.paramCount = count;
    params.typeMask = mask;
    sqp::registerFunction(v, -1, function, name, params);
}

nvmath::Vec3f toVec3f(const KVP::Vector3& v) { return {v.x, v.y, v.z}; }

// A shortcut's result, in the null object the VM gives it.
void setFloat(HSQOBJECT* result, float f)
{
    result->_type = OT_FLOAT;
    result->_unVal.fFloat = f;
}

void setBool(HSQOBJECT* result, bool b)
{
    result->_type = OT_BOOL;
    result->_unVal.nInteger = b ? 1 : 0;
}

KVP::Matrix34 matrixFromValue(const float* m)
{
    KVP::Matrix34 out;
    for (int row = 0; row < 4; ++row)
        out.rows[row] = {m[row * 4], m[row * 4 + 1], m[row * 4 + 2], m[row * 4 + 3]};
    return out;
}

// ---- argument kinds: each returns 0 on success or the raised error ----

SQInteger valueArgument(HSQUIRRELVM v, SQInteger argument, qStore::Value*& out)
{
    const SQInteger index = argument + 1;
    const qStoreValueWrapper* wrapper = nativeAt<qStoreValueWrapper>(v, index, valueTag());
    if (wrapper == nullptr && !isInstanceOf(v, index, valueTag()))
        return parameterError(v, argument, L"Value");
    out = wrapper != nullptr ? wrapper->get() : nullptr;
    if (out == nullptr)
        return sqp::throwError(v, L"Unresolved qStore Value (argument %i)", int(argument));
    return 0;
}

// A Vector3 argument that is not a plain Vector3 instance: a derived Vector3 or a Value. Out
// of line, as nearly every vector argument is a plain Vector3.
__attribute__((noinline)) SQInteger otherVectorArgument(HSQUIRRELVM v, SQInteger argument, KVP::Vector3& out)
{
    const SQInteger index = argument + 1;
    if (const KVP::Vector3* vector = sqp::vector3At(v, index)) {
        out = *vector;
        return 0;
    }
    if (sq_gettype(v, index) != OT_INSTANCE)
        return sqp::throwError(v, L"Invalid qStore Value (argument %i)", int(argument));
    qStore::Value* value = nullptr;
    if (SQInteger error = valueArgument(v, argument, value))
        return error;
    if (value->type == qStore::TypeVector)
        out = {value->vector[0], value->vector[1], value->vector[2], 0.0f};
    else if (value->type == qStore::TypeMatrix)
        out = {value->matrix[12], value->matrix[13], value->matrix[14], 0.0f};
    else
        return sqp::throwError(v, L"Required KVP-compatible Value (argument %i)", int(argument));
    return 0;
}

// An argument that is a plain instance of the tag's class (or of a script class derived from
// it, which keeps the tag), read in one call that raises nothing for anything else (a Value is
// as common here as a vector); the longer readers take the rest.
template <typename T>
bool plainArgument(HSQUIRRELVM v, SQInteger argument, sqp::ClassTypeTagBase& tag, T& out)
{
    const SQUserPointer up = sq_getinstanceupoftag(v, argument + 1, &tag);
    if (up == nullptr)
        return false;
    out = *static_cast<const T*>(up);
    return true;
}

inline SQInteger vectorArgument(HSQUIRRELVM v, SQInteger argument, KVP::Vector3& out)
{
    return plainArgument(v, argument, vectorTag(), out) ? 0 : otherVectorArgument(v, argument, out);
}

// A transform argument that is not a plain Matrix34 instance: a derived Matrix34 or a Value.
__attribute__((noinline)) SQInteger otherTransformArgument(HSQUIRRELVM v, SQInteger argument, KVP::Matrix34& out)
{
    const SQInteger index = argument + 1;
    if (const KVP::Matrix34* matrix = nativeAt<KVP::Matrix34>(v, index, matrixTag())) {
        out = *matrix;
        return 0;
    }
    if (sq_gettype(v, index) != OT_INSTANCE)
        return sqp::throwError(v, L"Invalid qStore Value (argument %i)", int(argument));
    qStore::Value* value = nullptr;
    if (SQInteger error = valueArgument(v, argument, value))
        return error;
    if (value->type == qStore::TypeMatrix) {
        out = matrixFromValue(value->matrix);
    } else if (value->type == qStore::TypeVector) {
        out = KVP::Matrix34();
        out.rows[3] = {value->vector[0], value->vector[1], value->vector[2], 1.0f};
    } else {
        return sqp::throwError(v, L"Required KVP-compatible Value (argument %i)", int(argument));
    }
    return 0;
}

inline SQInteger transformArgument(HSQUIRRELVM v, SQInteger argument, KVP::Matrix34& out)
{
    return plainArgument(v, argument, matrixTag(), out) ? 0 : otherTransformArgument(v, argument, out);
}

// A number argument that is a Value.
__attribute__((noinline)) SQInteger valueNumberArgument(HSQUIRRELVM v, SQInteger argument, float& out)
{
    const SQInteger index = argument + 1;
    if (sq_gettype(v, index) != OT_INSTANCE)
        return sqp::throwError(v, L"Invalid qStore Value (argument %i)", int(argument));
    qStore::Value* value = nullptr;
    if (SQInteger error = valueArgument(v, argument, value))
        return error;
    switch (value->type) {
    case qStore::TypeFloat: out = value->floatValue; return 0;
    case qStore::TypeInt: out = float(value->intValue); return 0;
    case qStore::TypeUnsigned: out = float(value->unsignedValue); return 0;
    default: return sqp::throwError(v, L"qStore Value (argument %i) is not a number", int(argument));
    }
}

inline SQInteger numberArgument(HSQUIRRELVM v, SQInteger argument, float& out)
{
    // Fails, raising nothing, for anything but an integer or a float.
    SQFloat number = 0;
    if (SQ_SUCCEEDED(sq_getfloat(v, argument + 1, &number))) {
        out = number;
        return 0;
    }
    return valueNumberArgument(v, argument, out);
}

// ---- Draw and viewport functions ----

SQInteger checkCount(HSQUIRRELVM v, SQInteger expected)
{
    const SQInteger count = sq_gettop(v);
    return count == expected ? 0 : sqp::throwError(v, kParameterCount, int(count), int(expected));
}

// The host is the VM's foreign pointer (threads made from it share it): the scripts call these
// thousands of times a frame, and free variables would be pushed and popped with every call.
qScopeSCUDVMData& host(HSQUIRRELVM v) { return *static_cast<qScopeSCUDVMData*>(sq_getforeignptr(v)); }

// Reads a binding's arguments in order after checking their count; the first failure is kept
// (and raised) and the reads after it do nothing.
class ArgumentReader
{
public:
    ArgumentReader(HSQUIRRELVM v, SQInteger expected) : m_v(v), m_error(checkCount(v, expected)) {}
    ArgumentReader& vector(KVP::Vector3& out) { return read([&](SQInteger a) { return vectorArgument(m_v, a, out); }); }
    ArgumentReader& number(float& out) { return read([&](SQInteger a) { return numberArgument(m_v, a, out); }); }
    ArgumentReader& transform(KVP::Matrix34& out)
    {
        return read([&](SQInteger a) { return transformArgument(m_v, a, out); });
    }
    SQInteger error() const { return m_error; }

private:
    template <typename Read>
    ArgumentReader& read(Read read)
    {
        if (m_error == 0)
            m_error = read(m_next);
        ++m_next;
        return *this;
    }
    HSQUIRRELVM m_v;
    SQInteger m_error;
    SQInteger m_next = 1;
};

SQInteger drawLine(HSQUIRRELVM v)
{
    KVP::Vector3 from, to, colour;
    if (SQInteger e = ArgumentReader(v, 4).vector(from).vector(to).vector(colour).error())
        return e;
    host(v).lineList->addLine(toVec3f(from), toVec3f(to), toVec3f(colour));
    return 0;
}

SQInteger drawPoint(HSQUIRRELVM v)
{
    KVP::Vector3 point, colour;
    float size = 0;
    if (SQInteger e = ArgumentReader(v, 4).vector(point).number(size).vector(colour).error())
        return e;
    host(v).lineList->addPoint(toVec3f(point), size, toVec3f(colour));
    return 0;
}

SQInteger drawCoordinateFrame(HSQUIRRELVM v)
{
    KVP::Matrix34 transform;
    float size = 0;
    if (SQInteger e = ArgumentReader(v, 3).transform(transform).number(size).error())
        return e;
    host(v).lineList->addCoordinateFrame(transform, size);
    return 0;
}

SQInteger drawCircle(HSQUIRRELVM v)
{
    KVP::Matrix34 transform;
    KVP::Vector3 colour;
    float radius = 0;
    if (SQInteger e = ArgumentReader(v, 4).transform(transform).number(radius).vector(colour).error())
        return e;
    host(v).lineList->addCircle(transform, radius, toVec3f(colour), 0, 1, 2);
    return 0;
}

SQInteger drawSphere(HSQUIRRELVM v)
{
    KVP::Matrix34 transform;
    KVP::Vector3 colour;
    float radius = 0;
    if (SQInteger e = ArgumentReader(v, 4).transform(transform).number(radius).vector(colour).error())
        return e;
    DebugLineList& lines = *host(v).lineList;
    lines.addCircle(transform, radius, toVec3f(colour), 0, 1, 2);
    lines.addCircle(transform, radius, toVec3f(colour), 1, 2, 0);
    lines.addCircle(transform, radius, toVec3f(colour), 2, 0, 1);
    return 0;
}

SQInteger drawBox(HSQUIRRELVM v)
{
    KVP::Matrix34 transform;
    KVP::Vector3 extents, colour;
    if (SQInteger e = ArgumentReader(v, 4).transform(transform).vector(extents).vector(colour).error())
        return e;
    host(v).lineList->addBox(transform, toVec3f(extents), toVec3f(colour));
    return 0;
}

SQInteger drawBone(HSQUIRRELVM v)
{
    KVP::Vector3 from, to, axis, colour;
    float scale = 0;
    if (SQInteger e = ArgumentReader(v, 6).vector(from).vector(to).vector(axis).number(scale).vector(colour).error())
        return e;
    host(v).lineList->addBone(toVec3f(from), toVec3f(to), toVec3f(axis), toVec3f(colour), scale);
    return 0;
}

SQInteger moveScriptableCamera(HSQUIRRELVM v)
{
    KVP::Vector3 position;
    if (SQInteger e = ArgumentReader(v, 2).vector(position).error())
        return e;
    if (qScopeConsoleViewport* viewport = host(v).viewport; viewport && viewport->hasViewport())
        viewport->moveScriptableCamera(toVec3f(position));
    return 0;
}

SQInteger setOnScreenText(HSQUIRRELVM v)
{
    if (SQInteger e = checkCount(v, 2))
        return e;
    const SQChar* text = nullptr;
    if (sq_gettype(v, 2) != OT_STRING || SQ_FAILED(sq_getstring(v, 2, &text)))
        return parameterError(v, 1, L"string");
    qScopeConsoleViewport* viewport = host(v).viewport;
    if (viewport == nullptr || !viewport->hasViewport())
        return 0;
    // The overlay's font has one glyph per 8-bit code.
    std::string narrow;
    for (const SQChar* c = text; *c != 0; ++c)
        narrow.push_back(*c < 256 ? char(*c) : '?');
    viewport->setOnScreenText(narrow);
    return 0;
}

// ---- qStore ----

// The key of the path hash a path string keeps in its note.
const char kPathHashNote = 0;

// The root and the path string's text and note; inline in each lookup, which scripts make
// hundreds of times a frame.
[[gnu::always_inline]] inline SQInteger storeArguments(HSQUIRRELVM v, qStore::Root*& root, const SQChar*& path, SQStringNote*& pathNote)
{
    const SQInteger count = sq_gettop(v);
    if (count != 3)
        return sqp::throwError(v, kParameterCount, int(count), 3);
    // sq_getstringnote fails, raising nothing, for anything but a string.
    const SQChar* rootName = nullptr;
    SQInteger length = 0;
    SQStringNote* rootNote = nullptr;
    if (SQ_FAILED(sq_getstringnote(v, 2, &rootName, &length, &rootNote)))
        return parameterError(v, 1, L"string");
    if (SQ_FAILED(sq_getstringnote(v, 3, &path, &length, &pathNote)))
        return parameterError(v, 2, L"string");
    auto* host = static_cast<qScopeSCUDVMData*>(sq_getforeignptr(v));
    if (host != nullptr)
        root = host->findRoot(rootName, *rootNote);
    else
        root = qStore::hasRegistry() ? qStore::findRoot(rootName) : nullptr;
    return 0;
}

// The path's hash, kept in its string's note: scripts join the same paths on every run, and
// the string table hands the same string back while it lives. Taken up to the first null
// character, as a C string is.
std::uint64_t pathHashOf(const SQChar* path, SQStringNote& note)
{
    if (note.key != &kPathHashNote) {
        note.word = qStore::hashPath(path, std::wcslen(path));
        note.key = const_cast<char*>(&kPathHashNote);
    }
    return note.word;
}

SQInteger storeLookup(HSQUIRRELVM v)
{
    qStore::Root* root = nullptr;
    const SQChar* path = nullptr;
    SQStringNote* pathNote = nullptr;
    if (SQInteger e = storeArguments(v, root, path, pathNote))
        return e;
    qStore::Value* value = root != nullptr ? root->findEntry(pathHashOf(path, *pathNote)) : nullptr;
    if (value == nullptr) {
        sq_pushnull(v);
        return 1;
    }
    return pushValue(v, value);
}

SQInteger storeQuery(HSQUIRRELVM v)
{
    qStore::Root* root = nullptr;
    const SQChar* pattern = nullptr;
    SQStringNote* patternNote = nullptr;
    if (SQInteger e = storeArguments(v, root, pattern, patternNote))
        return e;
    kvtl::pod_vector<qStore::Value*> found(kvtl::KVTLGetDefaultAllocator());
    if (root != nullptr)
        qStore::query(root, pattern, found);
    if (found.size() == 0) {
        sq_pushnull(v);
        return 1;
    }
    if (found.size() == 1)
        return pushValue(v, found[0]);
    sq_newarray(v, 0);
    for (qStore::Value* value : found) {
        if (SQInteger e = pushValue(v, value, Leave::Clean); e < 0)
            return e;
        sq_arrayappend(v, -2);
    }
    return 1;
}

// ---- Vector3 ----

KVP::Vector3* selfVector(HSQUIRRELVM v) { return nativeAt<KVP::Vector3>(v, 1, vectorTag()); }

SQInteger vectorConstruct(HSQUIRRELVM v)
{
    const SQInteger count = sq_gettop(v);
    if (count != 1 && count != 2 && count != 4)
        return sqp::throwError(v, kTooMany, int(count), 4);
    KVP::Vector3 value;
    if (count > 1 && sq_gettype(v, 2) == OT_ARRAY) {
        if (sq_getsize(v, 2) != 3)
            return sqp::throwError(v, kParameterType, 1, L"array", L"3-part array");
        float parts[3];
        for (SQInteger i = 0; i < 3; ++i) {
            sq_pushinteger(v, i);
            sq_get(v, 2);
            const bool number = readNumber(v, -1, parts[i]);
            sq_pop(v, 1);
            if (!number)
                return sqp::throwError(v, L"Vector3 requires 3-part array of floats");
        }
        value = {parts[0], parts[1], parts[2], 0.0f};
    } else if (count > 1) {
        float parts[3];
        for (SQInteger argument = 1; argument <= 3; ++argument)
            if (!readNumber(v, argument + 1, parts[argument - 1]))
                return parameterError(v, argument, L"number");
        value = {parts[0], parts[1], parts[2], 0.0f};
    }
    return constructInto(v, vectorTag(), value);
}

// v.x, v.y and v.z straight from the native vector: the reads console scripts make most.
// Anything else is no member (the VM raises its own missing-index error), as for the other
// bound variables.
SQInteger vectorGet(HSQUIRRELVM v)
{
    const SQChar* name = nullptr;
    if (SQ_FAILED(sq_getstring(v, 2, &name)) || name[0] < L'x' || name[0] > L'z' || name[1] != 0) {
        sq_pushnull(v);
        return sq_throwobject(v);
    }
    SQUserPointer up = nullptr;
    SQUserPointer typetag = nullptr;
    sqp::ClassTypeTagBase& tag = sqp::vector3Tag();
    if (SQ_SUCCEEDED(sq_getinstanceup(v, 1, &up, nullptr)) && up != nullptr &&
        SQ_SUCCEEDED(sq_gettypetag(v, 1, &typetag)) && typetag != &tag) {
        // A class derived from Vector3: its part of the native object, as for any bound variable.
        sqp::ClassTypeTagBase* from = tagAt(v, 1);
        if (from != nullptr)
            up = sqp::ClassTypeTagBase::derivesFrom(from, &tag) ? sqp::ClassTypeTagBase::adjust(up, from, &tag) : nullptr;
    }
    if (up == nullptr)
        return sqp::throwError(v, L"error getting variable '%s' ; check variable class type '%s' has been bound correctly",
                               name, L"");
    const auto* self = static_cast<const KVP::Vector3*>(up);
    sq_pushfloat(v, name[0] == L'x' ? self->x : name[0] == L'y' ? self->y : self->z);
    return 1;
}

// The same reads without a call frame, for a plain Vector3 only: a derived class's native part
// needs adjusting, and anything else gets vectorGet's answer.
SQInteger vectorMemberGet(HSQUIRRELVM, SQUserPointer up, SQUserPointer typetag, const SQChar* name, HSQOBJECT* result)
{
    if (up == nullptr || typetag != &vectorTag() || name[0] < L'x' || name[0] > L'z' || name[1] != 0)
        return 0;
    const auto* self = static_cast<const KVP::Vector3*>(up);
    setFloat(result, name[0] == L'x' ? self->x : name[0] == L'y' ? self->y : self->z);
    return 1;
}

SQInteger vectorToString(HSQUIRRELVM v)
{
    const KVP::Vector3* self = selfVector(v);
    if (self == nullptr)
        return parameterError(v, 0, L"Vector3");
    KVutils::StringBuilder text;
    text.appendf(L"[%g, %g, %g]", double(self->x), double(self->y), double(self->z));
    sq_pushstring(v, text.text(), SQInteger(text.length()));
    return 1;
}

SQInteger vectorArithmetic(HSQUIRRELVM v, float sign)
{
    const KVP::Vector3* self = selfVector(v);
    if (self == nullptr)
        return parameterError(v, 0, L"Vector3");
    const KVP::Vector3* other = nativeAt<KVP::Vector3>(v, 2, vectorTag());
    if (other == nullptr)
        return parameterError(v, 1, L"");
    return pushVector(v, {self->x + sign * other->x, self->y + sign * other->y, self->z + sign * other->z, 0.0f});
}

// The same sums and products without a call frame, for plain Vector3 operands only; anything
// else is declined and takes the full metamethod call, with its checks and messages.
const HSQOBJECT* newVector(HSQUIRRELVM v, SQUserPointer out, const KVP::Vector3& value)
{
    const HSQOBJECT* cls = classAtHand(v, vectorTag());
    if (cls != nullptr)
        new (out) KVP::Vector3(value);
    return cls;
}

template <int Sign>
const HSQOBJECT* vectorSumShortcut(HSQUIRRELVM v, SQUserPointer up, SQUserPointer typetag, const HSQOBJECT*,
                                   SQUserPointer otherUp, SQUserPointer otherTypetag, SQUserPointer out)
{
    if (up == nullptr || otherUp == nullptr || typetag != &vectorTag() || otherTypetag != &vectorTag())
        return nullptr;
    const auto* a = static_cast<const KVP::Vector3*>(up);
    const auto* b = static_cast<const KVP::Vector3*>(otherUp);
    return newVector(v, out, {a->x + Sign * b->x, a->y + Sign * b->y, a->z + Sign * b->z, 0.0f});
}

const HSQOBJECT* vectorMulShortcut(HSQUIRRELVM v, SQUserPointer up, SQUserPointer typetag, const HSQOBJECT* other,
                                   SQUserPointer, SQUserPointer, SQUserPointer out)
{
    if (up == nullptr || typetag != &vectorTag() || (other->_type != OT_FLOAT && other->_type != OT_INTEGER))
        return nullptr;
    const float s = sq_objtofloat(other);
    const auto* a = static_cast<const KVP::Vector3*>(up);
    return newVector(v, out, {a->x * s, a->y * s, a->z * s, 0.0f});
}

// Sets a frameless shortcut on the class member on top of the stack.
template <typename Shortcut>
void setShortcut(HSQUIRRELVM v, const wchar_t* name, SQRESULT (*set)(HSQUIRRELVM, SQInteger, Shortcut),
                 Shortcut shortcut)
{
    sq_pushstring(v, name, -1);
    sq_rawget(v, -2);
    set(v, -1, shortcut);
    sq_pop(v, 1);
}

SQInteger vectorAdd(HSQUIRRELVM v) { return vectorArithmetic(v, 1.0f); }
SQInteger vectorSub(HSQUIRRELVM v) { return vectorArithmetic(v, -1.0f); }

SQInteger vectorUnm(HSQUIRRELVM v)
{
    const KVP::Vector3* self = selfVector(v);
    if (self == nullptr)
        return parameterError(v, 0, L"Vector3");
    return pushVector(v, {-self->x, -self->y, -self->z, 0.0f});
}

SQInteger vectorMul(HSQUIRRELVM v)
{
    const KVP::Vector3* self = selfVector(v);
    if (self == nullptr)
        return parameterError(v, 0, L"Vector3");
    const float s = numberAt(v, 2);
    return pushVector(v, {self->x * s, self->y * s, self->z * s, 0.0f});
}

SQInteger vectorMag(HSQUIRRELVM v)
{
    const KVP::Vector3* self = selfVector(v);
    if (self == nullptr)
        return parameterError(v, 0, L"Vector3");
    sq_pushfloat(v, std::sqrt(self->x * self->x + self->y * self->y + self->z * self->z));
    return 1;
}

SQInteger vectorNormalize(HSQUIRRELVM v)
{
    KVP::Vector3* self = selfVector(v);
    if (self == nullptr)
        return parameterError(v, 0, L"Vector3");
    const float length = std::sqrt(self->x * self->x + self->y * self->y + self->z * self->z);
    if (length < std::numeric_limits<float>::min()) {
        *self = {1.0f, 0.0f, 0.0f, 0.0f};
    } else {
        const float inverse = 1.0f / length;
        self->x *= inverse;
        self->y *= inverse;
        self->z *= inverse;
    }
    return 0;
}

// ---- Matrix34 ----

KVP::Matrix34* selfMatrix(HSQUIRRELVM v) { return nativeAt<KVP::Matrix34>(v, 1, matrixTag()); }

SQInteger matrixConstruct(HSQUIRRELVM v)
{
    const SQInteger count = sq_gettop(v);
    if (count != 1 && count != 4)
        return sqp::throwError(v, kTooMany, int(count), 4);
    KVP::Matrix34 value;
    value.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (count == 4) {
        float parts[3];
        for (SQInteger argument = 1; argument <= 3; ++argument)
            if (!readNumber(v, argument + 1, parts[argument - 1]))
                return parameterError(v, argument, L"number");
        value.rows[3] = {parts[0], parts[1], parts[2], 1.0f};
    }
    return constructInto(v, matrixTag(), value);
}

SQInteger matrixToString(HSQUIRRELVM v)
{
    const KVP::Matrix34* m = selfMatrix(v);
    if (m == nullptr)
        return parameterError(v, 0, L"Matrix34");
    KVutils::StringBuilder text;
    const KVP::Vector3* r = m->rows;
    text.appendf(L"x:[%g, %g, %g]  y:[%g, %g, %g]  z:[%g, %g, %g]  t:[%g, %g, %g]", double(r[0].x), double(r[0].y),
                 double(r[0].z), double(r[1].x), double(r[1].y), double(r[1].z), double(r[2].x), double(r[2].y),
                 double(r[2].z), double(r[3].x), double(r[3].y), double(r[3].z));
    sq_pushstring(v, text.text(), SQInteger(text.length()));
    return 1;
}

template <int Row>
SQInteger matrixRow(HSQUIRRELVM v)
{
    const KVP::Matrix34* m = selfMatrix(v);
    if (m == nullptr)
        return parameterError(v, 0, L"Matrix34");
    return pushVector(v, m->rows[Row]);
}

SQInteger matrixTransformVector(HSQUIRRELVM v)
{
    const KVP::Matrix34* m = selfMatrix(v);
    if (m == nullptr)
        return parameterError(v, 0, L"Matrix34");
    KVP::Vector3* target = sqp::vector3At(v, 2);
    if (target == nullptr)
        return parameterError(v, 1, L"");
    const KVP::Vector3 moved = KVP::transformPoint(*m, *target);
    target->x = moved.x;
    target->y = moved.y;
    target->z = moved.z;
    return 0;
}

// ---- Value ----

// The receiver's value; null for an empty or stale wrapper, and for a foreign receiver.
qStore::Value* selfValue(HSQUIRRELVM v)
{
    const qStoreValueWrapper* wrapper = nativeAt<qStoreValueWrapper>(v, 1, g_valueTag);
    return wrapper != nullptr ? wrapper->get() : nullptr;
}

SQInteger valueConstruct(HSQUIRRELVM v)
{
    return sqp::throwError(v, L"Cannot create empty Value - use qStore.Lookup or Query");
}

SQInteger valueToString(HSQUIRRELVM v)
{
    if (nativeAt<qStoreValueWrapper>(v, 1, valueTag()) == nullptr)
        return parameterError(v, 0, L"qStoreValue");
    const qStore::Value* value = selfValue(v);
    if (value == nullptr)
        return parameterError(v, 0, L"invalid qStore Value");
    KVutils::StringBuilder text;
    value->toString(text, false);
    sq_pushstring(v, text.text(), SQInteger(text.length()));
    return 1;
}

SQInteger valueIsValid(HSQUIRRELVM v)
{
    sq_pushbool(v, selfValue(v) != nullptr ? SQTrue : SQFalse);
    return 1;
}

SQInteger valueNumChildren(HSQUIRRELVM v)
{
    const qStore::Value* value = selfValue(v);
    sq_pushinteger(v, value != nullptr ? SQInteger(value->children.size()) : 0);
    return 1;
}

SQInteger valueImageIndex(HSQUIRRELVM v)
{
    const qStore::Value* value = selfValue(v);
    sq_pushinteger(v, value != nullptr ? value->getImageIndex() : -1);
    return 1;
}

SQInteger pushText(HSQUIRRELVM v, const wchar_t* text)
{
    if (text != nullptr)
        sq_pushstring(v, text, -1);
    else
        sq_pushnull(v);
    return 1;
}

SQInteger valueName(HSQUIRRELVM v)
{
    const qStore::Value* value = selfValue(v);
    return pushText(v, value != nullptr ? value->name : nullptr);
}

SQInteger valuePath(HSQUIRRELVM v)
{
    const qStore::Value* value = selfValue(v);
    return pushText(v, value != nullptr ? value->path : nullptr);
}

SQInteger valueParent(HSQUIRRELVM v)
{
    const qStore::Value* value = selfValue(v);
    return pushValue(v, value != nullptr ? value->parent : nullptr);
}

SQInteger valueChildAt(HSQUIRRELVM v)
{
    const qStore::Value* value = selfValue(v);
    SQInteger index = -1;
    if (sq_gettype(v, 2) == OT_FLOAT)
        index = SQInteger(numberAt(v, 2));
    else
        sq_getinteger(v, 2, &index);
    const bool inside = value != nullptr && index >= 0 && index < SQInteger(value->children.size());
    return pushValue(v, inside ? value->children[std::size_t(index)] : nullptr);
}

SQInteger valueLookupSub(HSQUIRRELVM v)
{
    const qStore::Value* value = selfValue(v);
    const SQChar* name = nullptr;
    sq_getstring(v, 2, &name);
    return pushValue(v, value != nullptr && name != nullptr ? value->findChild(name) : nullptr);
}

SQInteger valueGetValue(HSQUIRRELVM v)
{
    const SQInteger arguments = sq_gettop(v) - 1;
    if (arguments != 0)
        return sqp::throwError(v, kParameterCount, int(arguments + 2), 2);
    const qStore::Value* value = selfValue(v);
    if (value == nullptr)
        return parameterError(v, 0, L"invalid qStore Value");
    switch (value->type) {
    case qStore::TypeBool: sq_pushbool(v, value->boolValue != 0 ? SQTrue : SQFalse); return 1;
    case qStore::TypeFloat: sq_pushfloat(v, value->floatValue); return 1;
    case qStore::TypeInt: sq_pushinteger(v, value->intValue); return 1;
    case qStore::TypeUnsigned: sq_pushinteger(v, SQInteger(value->unsignedValue)); return 1;
    case qStore::TypeString: return pushText(v, value->text != nullptr ? value->text : L"");
    case qStore::TypeVector:
        return pushVector(v, {value->vector[0], value->vector[1], value->vector[2], 0.0f});
    case qStore::TypeMatrix: return pushNew(v, matrixTag(), matrixFromValue(value->matrix));
    default: return parameterError(v, 0, L"unknown qStore Value type");
    }
}

// A new instance of the tag's class holding a copy of value, as a shortcut's result; false when
// the class is not at hand (the full method then makes it).
template <typename T>
bool newResult(HSQUIRRELVM v, sqp::ClassTypeTagBase& tag, const T& value, HSQOBJECT* result)
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> && alignof(T) <= 16);
    const HSQOBJECT* cls = classAtHand(v, tag);
    SQUserPointer memory = nullptr;
    if (cls == nullptr || SQ_FAILED(sq_newinstancedata(v, cls, sizeof(T), &memory, result)))
        return false;
    new (memory) T(value);
    return true;
}

// Frameless forms of the value classes' argument-less methods, for a plain instance only.
SQInteger vectorMagShortcut(HSQUIRRELVM, SQUserPointer up, SQUserPointer typetag, HSQOBJECT* result)
{
    if (up == nullptr || typetag != &vectorTag())
        return 0;
    const auto* self = static_cast<const KVP::Vector3*>(up);
    setFloat(result, std::sqrt(self->x * self->x + self->y * self->y + self->z * self->z));
    return 1;
}

template <int Row>
SQInteger matrixRowShortcut(HSQUIRRELVM v, SQUserPointer up, SQUserPointer typetag, HSQOBJECT* result)
{
    if (up == nullptr || typetag != &matrixTag())
        return 0;
    return newResult(v, vectorTag(), static_cast<const KVP::Matrix34*>(up)->rows[Row], result) ? 1 : 0;
}

SQInteger valueIsValidShortcut(HSQUIRRELVM, SQUserPointer up, SQUserPointer typetag, HSQOBJECT* result)
{
    if (up == nullptr || typetag != &g_valueTag)
        return 0;
    setBool(result, static_cast<const qStoreValueWrapper*>(up)->get() != nullptr);
    return 1;
}

SQInteger valueGetValueShortcut(HSQUIRRELVM v, SQUserPointer up, SQUserPointer typetag, HSQOBJECT* result)
{
    if (up == nullptr || typetag != &g_valueTag)
        return 0;
    const qStore::Value* value = static_cast<const qStoreValueWrapper*>(up)->get();
    if (value == nullptr)
        return 0;
    switch (value->type) {
    case qStore::TypeBool: setBool(result, value->boolValue != 0); return 1;
    case qStore::TypeFloat: setFloat(result, value->floatValue); return 1;
    case qStore::TypeInt:
        result->_type = OT_INTEGER;
        result->_unVal.nInteger = value->intValue;
        return 1;
    case qStore::TypeVector:
        return newResult(v, vectorTag(), KVP::Vector3{value->vector[0], value->vector[1], value->vector[2], 0.0f}, result)
                   ? 1 : 0;
    case qStore::TypeMatrix: return newResult(v, matrixTag(), matrixFromValue(value->matrix), result) ? 1 : 0;
    default: return 0;
    }
}

// Opens the class of tag as a slot of the table on top, leaving the class on top.
void openClass(HSQUIRRELVM v, sqp::ClassTypeTagBase& tag, SQRELEASEHOOK hook, SQFUNCTION constructor)
{
    sqp::ObjectRef cls = sqp::classDef(v, &tag, hook);
    cls.push();
    registerIn(v, constructor, L"constructor");
}

} // namespace

sqp::ClassTypeTag<qStoreValueWrapper>& valueTag()
{
    static sqp::ClassTypeTag<qStoreValueWrapper> tag(L"Value");
    return tag;
}

sqp::ClassTypeTag<qScopeSCUDVMData, false>& vmDataTag()
{
    static sqp::ClassTypeTag<qScopeSCUDVMData, false> tag(L"");
    return tag;
}

namespace {
// No root comes or goes while a console call runs (see beginCall), so a root found among the
// living ones during a call stays alive until the call ends; the scripts' values nearly all
// belong to the root they looked up last.
thread_local int t_callsRunning = 0;
thread_local const qStore::Root* t_livingInCall = nullptr;
} // namespace

qStore::Value* qStoreValueWrapper::get() const
{
    if (value == nullptr || root == nullptr || !qStore::hasRegistry())
        return nullptr;
    const auto current = [this] {
        return root->serial() == rootSerial && root->generation == generation ? value : nullptr;
    };
    if (root == t_livingInCall)
        return current();
    // The root may be gone: find it among the living ones before reading it.
    for (qStore::Root* living : qStore::roots())
        if (living == root) {
            if (t_callsRunning > 0)
                t_livingInCall = root;
            return current();
        }
    return nullptr;
}

qScopeSCUDVMData::qScopeSCUDVMData(DebugLineList* lines, qScopeConsoleViewport* viewportSink)
    : lineList(lines), descriptions(std::begin(kDescriptions), std::end(kDescriptions)),
      activeAgent(activeAgentText.c_str()), viewport(viewportSink)
{
    vm.open(0x3e);
    HSQUIRRELVM v = vm.handle();
    sq_setexecutionlimits(v, kMaxOperations, kMaxMilliseconds, kMaxCallDepth);
    sq_setforeignptr(v, this);
    sq_pushroottable(v);
    bindVector3();
    bindMatrix34();
    bindValue();
    keepClass(sqp::vector3Tag());
    keepClass(sqp::matrix34Tag());
    keepClass(valueTag());
    bindStore();
    bindDraw();
    registerIn(v, moveScriptableCamera, L"moveScriptableCamera");
    registerIn(v, setOnScreenText, L"setOnScreenText");
    bindColours();
    sqp::registerVariable(v, sqp::VarString, reinterpret_cast<std::intptr_t>(&activeAgent), L"activeAgent");
    sq_pop(v, 1);
}

qScopeSCUDVMData::~qScopeSCUDVMData()
{
    for (CachedClass& cached : m_classes)
        sq_release(vm.handle(), &cached.cls);
    vm.close();
}

const HSQOBJECT* qScopeSCUDVMData::classOf(const sqp::ClassTypeTagBase& tag) const
{
    for (const CachedClass& cached : m_classes)
        if (cached.tag == &tag)
            return &cached.cls;
    return nullptr;
}

void qScopeSCUDVMData::keepClass(sqp::ClassTypeTagBase& tag)
{
    const sqp::ObjectRef cls = sqp::getClassForTag(vm.handle(), &tag);
    if (cls.isEmpty())
        return;
    CachedClass cached{&tag, cls.object()};
    sq_addref(vm.handle(), &cached.cls);
    m_classes.push_back(cached);
}

void qScopeSCUDVMData::beginCall()
{
    m_inCall = true;
    m_rootStamp = 0;
    ++t_callsRunning;
    t_livingInCall = nullptr;
}

void qScopeSCUDVMData::endCall()
{
    m_inCall = false;
    m_rootStamp = 0;
    --t_callsRunning;
    t_livingInCall = nullptr;
}

qStore::Root* qScopeSCUDVMData::findRootByName(const wchar_t* name, SQStringNote& note)
{
    if (!m_inCall)
        return qStore::hasRegistry() ? qStore::findRoot(name) : nullptr;
    // One pass over both names: the name is the script's, its length not known here.
    if (m_rootStamp == 0 || std::wcscmp(m_rootName.c_str(), name) != 0) {
        m_root = qStore::hasRegistry() ? qStore::findRoot(name) : nullptr;
        m_rootName.assign(name);
        m_rootStamp = ++m_lastRootStamp;
    }
    note.key = this;
    note.word = m_rootStamp;
    return m_root;
}

void qScopeSCUDVMData::setActiveAgent(const std::wstring& name)
{
    activeAgentText = name;
    activeAgent = activeAgentText.c_str();
}

void qScopeSCUDVMData::bindVector3()
{
    HSQUIRRELVM v = vm.handle();
    sqp::ClassTypeTagBase& tag = sqp::vector3Tag();
    openClass(v, tag, releaseNative<KVP::Vector3>, vectorConstruct);
    registerIn(v, vectorToString, L"_tostring", 1, L"x");
    sqp::registerVariable(v, sqp::VarFloat, offsetof(KVP::Vector3, x), L"x", &tag);
    sqp::registerVariable(v, sqp::VarFloat, offsetof(KVP::Vector3, y), L"y", &tag);
    sqp::registerVariable(v, sqp::VarFloat, offsetof(KVP::Vector3, z), L"z", &tag);
    // Reads take the direct path; writes keep the checked one.
    sq_pushstring(v, L"_get", -1);
    sq_newclosure(v, vectorGet, 0);
    sq_setparamscheck(v, 2, L"x s");
    sq_setnativeclosurename(v, -1, L"_get");
    sq_setmembergetter(v, -1, vectorMemberGet);
    sq_rawset(v, -3);
    registerIn(v, vectorAdd, L"_add", 2, L".x");
    registerIn(v, vectorSub, L"_sub", 2, L".x");
    registerIn(v, vectorUnm, L"_unm", 1, L".");
    registerIn(v, vectorMul, L"_mul", 2, L".n");
    setShortcut(v, L"_add", sq_setarithshortcut, vectorSumShortcut<1>);
    setShortcut(v, L"_sub", sq_setarithshortcut, vectorSumShortcut<-1>);
    setShortcut(v, L"_mul", sq_setarithshortcut, vectorMulShortcut);
    registerIn(v, vectorMag, L"mag", 1, L".");
    setShortcut(v, L"mag", sq_setmethodshortcut, vectorMagShortcut);
    registerIn(v, vectorNormalize, L"normalize", 1, L".");
    sq_pop(v, 1);
}

void qScopeSCUDVMData::bindMatrix34()
{
    HSQUIRRELVM v = vm.handle();
    openClass(v, sqp::matrix34Tag(), releaseNative<KVP::Matrix34>, matrixConstruct);
    registerIn(v, matrixToString, L"_tostring", 1, L"x");
    registerIn(v, matrixRow<0>, L"xAxis", 1, L".");
    registerIn(v, matrixRow<1>, L"yAxis", 1, L".");
    registerIn(v, matrixRow<2>, L"zAxis", 1, L".");
    registerIn(v, matrixRow<3>, L"translation", 1, L".");
    setShortcut(v, L"xAxis", sq_setmethodshortcut, matrixRowShortcut<0>);
    setShortcut(v, L"yAxis", sq_setmethodshortcut, matrixRowShortcut<1>);
    setShortcut(v, L"zAxis", sq_setmethodshortcut, matrixRowShortcut<2>);
    setShortcut(v, L"translation", sq_setmethodshortcut, matrixRowShortcut<3>);
    registerIn(v, matrixTransformVector, L"transformVector", 2, L".x");
    sq_pop(v, 1);
}

void qScopeSCUDVMData::bindValue()
{
    HSQUIRRELVM v = vm.handle();
    openClass(v, valueTag(), releaseNative<qStoreValueWrapper>, valueConstruct);
    registerIn(v, valueToString, L"_tostring", 1, L"x");
    registerIn(v, valueIsValid, L"isValid", 1, L".");
    setShortcut(v, L"isValid", sq_setmethodshortcut, valueIsValidShortcut);
    registerIn(v, valueNumChildren, L"getNumChildren", 1, L".");
    registerIn(v, valueImageIndex, L"getImageIndex", 1, L".");
    registerIn(v, valueName, L"getName", 1, L".");
    registerIn(v, valuePath, L"getPath", 1, L".");
    registerIn(v, valueParent, L"getParent", 1, L".");
    registerIn(v, valueChildAt, L"getChildAt", 2, L".n");
    registerIn(v, valueLookupSub, L"lookupSub", 2, L".s");
    registerIn(v, valueGetValue, L"getValue");
    setShortcut(v, L"getValue", sq_setmethodshortcut, valueGetValueShortcut);
    sq_pop(v, 1);
}

void qScopeSCUDVMData::bindStore()
{
    HSQUIRRELVM v = vm.handle();
    sq_pushstring(v, L"qStore", -1);
    sq_newtable(v);
    registerIn(v, storeLookup, L"Lookup");
    registerIn(v, storeQuery, L"Query");
    sq_newslot(v, -3, SQFalse);
}

void qScopeSCUDVMData::bindDraw()
{
    HSQUIRRELVM v = vm.handle();
    // The class carries the host's tag, whose name is empty, so it is named here.
    sq_pushstring(v, L"Draw", -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, &vmDataTag());
    registerIn(v, drawLine, L"Line");
    registerIn(v, drawPoint, L"Point");
    registerIn(v, drawCoordinateFrame, L"CoordinateFrame");
    registerIn(v, drawCircle, L"Circle");
    registerIn(v, drawSphere, L"Sphere");
    registerIn(v, drawBox, L"Box");
    registerIn(v, drawBone, L"Bone");
    sq_newslot(v, -3, SQFalse);
}

void qScopeSCUDVMData::bindColours()
{
    HSQUIRRELVM v = vm.handle();
    struct Colour
    {
        const wchar_t* name;
        KVP::Vector3 value;
    };
    const Colour colours[] = {
        {L"Red", {1, 0, 0, 0}},      {L"Green", {0, 1, 0, 0}},    {L"Blue", {0, 0, 1, 0}},
        {L"Yellow", {1, 1, 0, 0}},   {L"Orange", {1, 0.3f, 0.1f, 0}}, {L"Purple", {0.6f, 0.1f, 1, 0}},
        {L"Cyan", {0, 1, 1, 0}},
    };
    sq_pushconsttable(v);
    sq_pushstring(v, L"Colours", -1);
    sq_newtable(v);
    for (const Colour& colour : colours) {
        sq_pushstring(v, colour.name, -1);
        pushVector(v, colour.value, Leave::Clean);
        sq_newslot(v, -3, SQFalse);
    }
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}
