#pragma once
// Internal object model: tagged values with reference counts, and the heap objects.

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/squirrel/squirrel.h"

struct SQVM;
struct SQSharedState;

namespace sq {
using String = std::wstring;
struct WeakRef;
} // namespace sq

// Every heap object. Containers that can form cycles are also on the shared state's list,
// so the collector can find what is not reachable from the roots.
struct SQGCObject {
    std::uint32_t refs = 0;
    std::uint32_t objtype = 0;
    SQGCObject* gcnext = nullptr;
    SQGCObject* gcprev = nullptr;
    SQSharedState* ss = nullptr;
    sq::WeakRef* weak = nullptr;
    bool marked = false;
    bool tracked = false;
    SQGCObject() = default;
    SQGCObject(const SQGCObject&) = delete;
    SQGCObject& operator=(const SQGCObject&) = delete;
    virtual ~SQGCObject();
    // Marks what this object holds (collector).
    virtual void markChildren() {}
    // Drops what this object holds (breaks a cycle the collector found).
    virtual void finalize() {}
};

namespace sq {

// The dispatch loop is one large function: past its inlining budget the compiler would call
// these small helpers out of line, so they are forced inline.
#define SQ_INLINE inline __attribute__((always_inline))

SQ_INLINE void addRef(SQGCObject* o) { ++o->refs; }
// Frees the object (its last reference went).
void destroyObj(SQGCObject* o);
SQ_INLINE void releaseObj(SQGCObject* o)
{
    if (--o->refs == 0)
        destroyObj(o);
}

// A value with its reference held.
struct Val : SQObject {
    SQ_INLINE Val() { _type = OT_NULL; _unVal.raw = 0; }
    SQ_INLINE Val(const SQObject& o) { _type = o._type; _unVal = o._unVal; if (ISREFCOUNTED(_type)) addRef(_unVal.pRefCounted); }
    SQ_INLINE Val(const Val& o) : Val(static_cast<const SQObject&>(o)) {}
    SQ_INLINE Val(Val&& o) noexcept { _type = o._type; _unVal = o._unVal; o._type = OT_NULL; o._unVal.raw = 0; }
    SQ_INLINE Val(SQObjectType t, SQGCObject* p) { _type = t; _unVal.raw = 0; _unVal.pRefCounted = p; addRef(p); }
    SQ_INLINE static Val integer(SQInteger i) { Val v; v._type = OT_INTEGER; v._unVal.nInteger = i; return v; }
    SQ_INLINE static Val number(SQFloat f) { Val v; v._type = OT_FLOAT; v._unVal.raw = 0; v._unVal.fFloat = f; return v; }
    SQ_INLINE static Val boolean(bool b) { Val v; v._type = OT_BOOL; v._unVal.nInteger = b ? 1 : 0; return v; }
    SQ_INLINE static Val userPointer(void* p) { Val v; v._type = OT_USERPOINTER; v._unVal.raw = 0; v._unVal.pUserPointer = p; return v; }
    SQ_INLINE ~Val() { if (ISREFCOUNTED(_type)) releaseObj(_unVal.pRefCounted); }
    SQ_INLINE Val& operator=(const Val& o) { return assign(o); }
    SQ_INLINE Val& operator=(const SQObject& o) { return assign(o); }
    SQ_INLINE Val& operator=(Val&& o) noexcept {
        if (this != &o) {
            SQObjectType t = _type; SQGCObject* p = _unVal.pRefCounted;
            _type = o._type; _unVal = o._unVal; o._type = OT_NULL; o._unVal.raw = 0;
            if (ISREFCOUNTED(t)) releaseObj(p);
        }
        return *this;
    }
    SQ_INLINE Val& assign(const SQObject& o) {
        SQObjectType t = _type; SQGCObject* p = _unVal.pRefCounted;
        _type = o._type; _unVal = o._unVal;
        if (ISREFCOUNTED(_type)) addRef(_unVal.pRefCounted);
        if (ISREFCOUNTED(t)) releaseObj(p);
        return *this;
    }
    SQ_INLINE void null() { SQObjectType t = _type; SQGCObject* p = _unVal.pRefCounted; _type = OT_NULL; _unVal.raw = 0; if (ISREFCOUNTED(t)) releaseObj(p); }
    SQ_INLINE void setInteger(SQInteger i) { if (ISREFCOUNTED(_type)) releaseObj(_unVal.pRefCounted); _type = OT_INTEGER; _unVal.nInteger = i; }
    SQ_INLINE void setFloat(SQFloat f) { if (ISREFCOUNTED(_type)) releaseObj(_unVal.pRefCounted); _type = OT_FLOAT; _unVal.raw = 0; _unVal.fFloat = f; }
    SQ_INLINE void setBool(bool b) { if (ISREFCOUNTED(_type)) releaseObj(_unVal.pRefCounted); _type = OT_BOOL; _unVal.nInteger = b; }
    bool isNull() const { return _type == OT_NULL; }
    SQObjectType type() const { return _type; }
};

struct Str;
struct Table;
struct Array;
struct Closure;
struct NativeClosure;
struct FuncProto;
struct Class;
struct Instance;
struct Generator;
struct UserData;
struct WeakRef;
struct Outer;

inline Str* str(const SQObject& o) { return reinterpret_cast<Str*>(o._unVal.pRefCounted); }
inline Table* table(const SQObject& o) { return reinterpret_cast<Table*>(o._unVal.pRefCounted); }
inline Array* array(const SQObject& o) { return reinterpret_cast<Array*>(o._unVal.pRefCounted); }
inline Closure* closure(const SQObject& o) { return reinterpret_cast<Closure*>(o._unVal.pRefCounted); }
inline NativeClosure* nclosure(const SQObject& o) { return reinterpret_cast<NativeClosure*>(o._unVal.pRefCounted); }
inline FuncProto* proto(const SQObject& o) { return reinterpret_cast<FuncProto*>(o._unVal.pRefCounted); }
inline Class* klass(const SQObject& o) { return reinterpret_cast<Class*>(o._unVal.pRefCounted); }
inline Instance* instance(const SQObject& o) { return reinterpret_cast<Instance*>(o._unVal.pRefCounted); }
inline Generator* generator(const SQObject& o) { return reinterpret_cast<Generator*>(o._unVal.pRefCounted); }
inline UserData* userdata(const SQObject& o) { return reinterpret_cast<UserData*>(o._unVal.pRefCounted); }
inline WeakRef* weakref(const SQObject& o) { return reinterpret_cast<WeakRef*>(o._unVal.pRefCounted); }
inline SQVM* thread(const SQObject& o) { return reinterpret_cast<SQVM*>(o._unVal.pRefCounted); }

} // namespace sq

namespace sq {
// Interned immutable text: equal strings are the same object, so keys compare by pointer.
struct Str : SQGCObject {
    SQInteger len = 0;
    SQHash hash = 0;
    Str* chain = nullptr;
    SQChar* text = nullptr;  // just past the object: a string and its text are one block
    std::int32_t deadSlot = -1;  // its place in the state's ring of dead strings kept for reuse
    std::int32_t joinSlot = -1;  // its place in the state's memo of joins, as a join's result
    std::uint64_t serial = 0;    // unique among the state's strings, never reused
    SQStringNote note{};  // a host's word about the text (sq_getstringnote)
    ~Str() override;
    // The block is larger than the object, so it is freed unsized.
    static void operator delete(void* p) { ::operator delete(p); }
};

// A weak reference: cleared by the referent when it dies.
struct WeakRef : SQGCObject {
    SQObject target{};  // not counted
    ~WeakRef() override;
};
} // namespace sq

// Inline, as every free ends here. A dead object clears its weak reference and leaves the
// collector's list (the list's ends are in the state, which outlives every tracked object).
inline SQGCObject::~SQGCObject()
{
    if (weak)
        weak->target = SQObject{OT_NULL, {}};
    if (tracked && ss) {
        gcprev->gcnext = gcnext;
        gcnext->gcprev = gcprev;
    }
}

namespace sq {

struct TableEntry { Val key; Val val; };

// A table's entries in order. The first few live inside the table itself, so a small table
// is one allocation; more move to the heap.
class EntryList {
public:
    static constexpr std::uint32_t kInline = 4;
    EntryList() = default;
    EntryList(EntryList&& o) noexcept { takeFrom(o); }
    EntryList& operator=(EntryList&&) = delete;
    EntryList(const EntryList&) = delete;
    EntryList& operator=(const EntryList&) = delete;
    ~EntryList() { destroy(); }

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    TableEntry* data() { return _data; }
    const TableEntry* data() const { return _data; }
    TableEntry& operator[](std::size_t i) { return _data[i]; }
    const TableEntry& operator[](std::size_t i) const { return _data[i]; }
    TableEntry* begin() { return _data; }
    TableEntry* end() { return _data + _size; }
    const TableEntry* begin() const { return _data; }
    const TableEntry* end() const { return _data + _size; }
    void reserve(std::size_t n) { if (n > _capacity) grow(n); }
    void push_back(TableEntry&& e)
    {
        if (_size == _capacity)
            grow(static_cast<std::size_t>(_capacity) * 2);
        new (_data + _size) TableEntry(std::move(e));
        ++_size;
    }
    // Drops every entry.
    void clear() { destroy(); _data = inlineData(); _size = 0; _capacity = kInline; }

private:
    TableEntry* inlineData() { return reinterpret_cast<TableEntry*>(_inline); }
    bool onHeap() const { return _data != reinterpret_cast<const TableEntry*>(_inline); }
    void grow(std::size_t n);
    void destroy()
    {
        for (std::uint32_t i = 0; i < _size; ++i)
            _data[i].~TableEntry();
        if (onHeap())
            ::operator delete(_data);
    }
    void takeFrom(EntryList& o) noexcept;

    TableEntry* _data = inlineData();
    std::uint32_t _size = 0;
    std::uint32_t _capacity = kInline;
    alignas(TableEntry) unsigned char _inline[kInline * sizeof(TableEntry)];
};

// Hash table with insertion-ordered entries; deleted entries leave a hole until a rehash.
// A small table has no index: its few entries are searched in order.
struct Table final : SQGCObject {
    static constexpr std::size_t kLinearEntries = 8;
    using Entry = TableEntry;
    EntryList entries;
    std::vector<std::int32_t> index;  // -1 empty, else entry number
    SQInteger count = 0;
    Table* delegate = nullptr;
    ~Table() override;
    void markChildren() override;
    void finalize() override;
    Entry* find(const SQObject& key);
    // find, trying the entry at `hint` first; the hint is updated to where the key is.
    Entry* find(const SQObject& key, std::int32_t& hint);
    Val* get(const SQObject& key) { Entry* e = find(key); return e ? &e->val : nullptr; }
    // Adds or replaces; returns false for a null key.
    bool set(const SQObject& key, const SQObject& val);
    // Adds a key that is not there (nor null).
    void add(const SQObject& key, const SQObject& val);
    bool remove(const SQObject& key);
    void clear();
    void setDelegate(Table* d);
    void rehash(std::size_t capacity);
    // Room for `n` entries at once.
    void reserve(std::size_t n) { if (n <= kLinearEntries && index.empty()) entries.reserve(n); else rehash(n); }
    // Iteration: from entry position, the next live entry; -1 at the end.
    SQInteger next(SQInteger pos) const;
};

SQ_INLINE std::uint64_t mixHash(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return x;
}

SQ_INLINE std::uint64_t keyHash(const SQObject& k)
{
    if (k._type == OT_STRING)
        return str(k)->hash;
    if (k._type == OT_FLOAT) {
        std::uint32_t bits;
        std::memcpy(&bits, &k._unVal.fFloat, 4);
        return mixHash(bits ^ 0x9e3779b9u);
    }
    return mixHash(k._unVal.raw);
}

// Float keys match by their bits, as they hash: a NaN finds itself, 0.0 and -0.0 are two keys.
SQ_INLINE bool keyEqual(const SQObject& a, const SQObject& b)
{
    if (a._type != b._type)
        return false;
    if (a._type == OT_FLOAT) {
        std::uint32_t x, y;
        std::memcpy(&x, &a._unVal.fFloat, 4);
        std::memcpy(&y, &b._unVal.fFloat, 4);
        return x == y;
    }
    return a._unVal.raw == b._unVal.raw;
}

// Inline: every field, method and global lookup lands here.
SQ_INLINE Table::Entry* Table::find(const SQObject& key)
{
    if (key._type == OT_NULL)
        return nullptr;
    if (index.empty()) {
        for (Entry& e : entries)
            if (keyEqual(e.key, key))
                return &e;
        return nullptr;
    }
    std::size_t mask = index.size() - 1;
    std::size_t i = keyHash(key) & mask;
    const std::int32_t* idx = index.data();
    Entry* ents = entries.data();
    for (;;) {
        std::int32_t e = idx[i];
        if (e == -1)
            return nullptr;
        if (e >= 0 && keyEqual(ents[e].key, key))
            return &ents[e];
        i = (i + 1) & mask;
    }
}

SQ_INLINE Table::Entry* Table::find(const SQObject& key, std::int32_t& hint)
{
    auto at = static_cast<std::uint32_t>(hint);
    if (at < entries.size() && key._type != OT_NULL && keyEqual(entries[at].key, key))
        return &entries[at];
    Entry* e = find(key);
    if (e)
        hint = static_cast<std::int32_t>(e - entries.data());
    return e;
}

struct Array final : SQGCObject {
    std::vector<Val> values;
    // Scripts fill a new array by appending one by one: the first growth makes room for
    // several, so it is not copied over at one, two and four.
    static constexpr std::size_t kFirstAppendRoom = 8;
    void append(Val&& v)
    {
        if (values.empty() && values.capacity() < kFirstAppendRoom)
            values.reserve(kFirstAppendRoom);
        values.push_back(std::move(v));
    }
    ~Array() override;
    void markChildren() override;
    void finalize() override;
};

struct LineInfo { std::int32_t ip; std::int32_t line; };
struct LocalInfo { Val name; std::int32_t slot; std::int32_t startIp; std::int32_t endIp; };
struct OuterInfo { bool fromLocal; std::int32_t index; Val name; };

struct Instr {
    std::uint8_t op;
    std::uint8_t a;
    std::uint16_t b;
    std::int32_t arg;
};

// What a member read by name found last time: the slot the name has in a class, or -1 for a
// name the class lacks. A name's slot in a class never changes (members are only added), and
// a class gets a new serial number whenever a member is added, so the serial is all that needs
// checking; serials are never reused, unlike addresses.
struct MemberCache {
    std::uint64_t classSerial = 0;
    std::int32_t slot = 0;
    // For a table: where the name's entry was last time. Only a hint, checked against the
    // entry's key; a table's keys are unique, so a match is the entry a search would find.
    std::int32_t tableEntry = 0;
};

struct FuncProto : SQGCObject {
    std::vector<Instr> code;
    std::vector<MemberCache> memberCaches;  // instructions reading members by name keep their own
    std::vector<Val> constants;
    std::vector<Val> functions;  // child prototypes
    std::vector<OuterInfo> outers;
    std::vector<LineInfo> lines;
    std::vector<LocalInfo> locals;
    std::vector<Val> paramNames;
    Val name;
    Val source;
    std::int32_t nparams = 1;  // including this
    std::int32_t ndefaults = 0;
    std::int32_t maxstack = 0;
    bool varargs = false;
    bool generator = false;
    ~FuncProto() override;
    SQInteger lineOf(std::int32_t ip) const;
};

struct OuterObj : SQGCObject {
    Val* slot = nullptr;  // open: points into the stack of `vm`
    SQInteger stackIndex = -1;
    SQVM* vm = nullptr;
    Val closed;
    OuterObj* nextOpen = nullptr;
    Val& value();
    ~OuterObj() override;
    void markChildren() override;
    void finalize() override;
};

struct Closure final : SQGCObject {
    Val proto;
    std::vector<SQGCObject*> outers;  // OuterObj, counted
    std::vector<Val> defaults;
    Val env;  // weak reference or null
    Val root;  // the root table it was made under
    Val baseClass;  // for `base` in methods: the base of the class the method was added to
    ~Closure() override;
    void markChildren() override;
    void finalize() override;
    FuncProto* fp() const { return sq::proto(proto); }
};

struct NativeClosure : SQGCObject {
    SQFUNCTION function = nullptr;
    std::vector<Val> outers;
    std::vector<SQUnsignedInteger> typecheck;
    SQInteger nparamscheck = 0;
    SQMEMBERGETTER memberGetter = nullptr;
    SQARITHSHORTCUT arithShortcut = nullptr;
    SQMETHODSHORTCUT methodShortcut = nullptr;
    bool arrayAppend = false;  // array append/push: the dispatch loop appends without a call
    Val name;
    Val env;
    ~NativeClosure() override;
    void markChildren() override;
    void finalize() override;
};

struct ClassMember { Val value; Val attributes; bool field; };

constexpr int kMetaMethodSlots = 24;  // at least MetaMethod's count

struct Class : SQGCObject {
    Class* base = nullptr;
    Table* members = nullptr;  // name -> integer index into `slots`
    std::vector<ClassMember> slots;
    Val attributes;
    Val constructor;
    SQUserPointer typetag = nullptr;
    SQRELEASEHOOK hook = nullptr;
    SQInteger udsize = 0;
    std::uint64_t serial = 0;    // unique in the state, renewed when a member is added, for member caches
    std::uint32_t metaMask = 0;  // which metamethods the class has (bit per MetaMethod)
    std::int32_t metaSlots[kMetaMethodSlots] = {};  // their slots, valid where metaMask has the bit
    bool locked = false;         // it has had instances: fields are fixed
    bool bareInstances = false;  // locked, with no fields and no user data: an instance is only its header
    std::size_t fieldEnd = 0;    // past the last field, once locked
    ~Class() override;
    void markChildren() override;
    void finalize() override;
    // The member slot index for a name, or -1.
    SQInteger slotOf(const SQObject& key)
    {
        Table::Entry* e = members->find(key);
        return e ? e->val._unVal.nInteger : -1;
    }
    Val* getMember(const SQObject& key) { SQInteger i = slotOf(key); return i < 0 ? nullptr : &slots[i].value; }
    // slotOf through a cache (null: none).
    SQ_INLINE SQInteger slotOf(const SQObject& key, MemberCache* cache)
    {
        if (cache && cache->classSerial == serial)
            return cache->slot;
        SQInteger s = slotOf(key);
        if (cache) {
            cache->classSerial = serial;
            cache->slot = static_cast<std::int32_t>(s);
        }
        return s;
    }
};

struct Instance final : SQGCObject {
    // A native value or user data block this small lives in the instance itself: the host
    // makes value instances (vectors, transforms) by the thousand, and one block each is half
    // the work of two.
    static constexpr std::size_t kInlineBytes = 64;
    Class* cls = nullptr;
    std::vector<Val> values;
    SQUserPointer up = nullptr;
    SQRELEASEHOOK hook = nullptr;
    SQInteger udsize = 0;
    void* userData = nullptr;  // the class's user data block, owned here (up may be set elsewhere)
    alignas(16) unsigned char inlineBytes[kInlineBytes];  // left uninitialised until used
    ~Instance() override;
    // A new instance of `cls` from the state's pool, tracked and holding its class, with nothing
    // else from the class yet (all a bare instance needs). Inline, for the host's value
    // instances; a template only so that this header needs no definition of the state.
    template <typename State>
    SQ_INLINE static Instance* newHeader(State* ss, Class* cls)
    {
        Instance* inst = newBlank(ss);
        inst->adopt(ss, cls);
        return inst;
    }
    // newHeader's instance in memory at hand (a sizeof(Instance) block).
    template <typename State>
    SQ_INLINE static Instance* headerIn(void* m, State* ss, Class* cls)
    {
        // Default-initialised: every member has its initialiser, so no zeroing pass first.
        Instance* inst = new (m) Instance;
        inst->adopt(ss, cls);
        return inst;
    }
    // The first half of newHeader: an instance of no class yet, untracked, which can be given back
    // with dropBlank.
    template <typename State>
    SQ_INLINE static Instance* newBlank(State* ss)
    {
        // Built in place, pooled or fresh (delete frees either: both are sizeof(Instance) blocks).
        void* m = ss->instancePool.take();
        if (!m)
            m = ::operator new(sizeof(Instance));
        return new (m) Instance;
    }
    template <typename State>
    SQ_INLINE static void dropBlank(State* ss, Instance* inst)
    {
        inst->~Instance();
        if (ss->instancePool.hasRoom())
            ss->instancePool.put(inst);
        else
            ::operator delete(inst);
    }
    // The second half: tracked and holding its class.
    template <typename State>
    SQ_INLINE void adopt(State* state, Class* c)
    {
        objtype = OT_INSTANCE;
        state->track(this);
        cls = c;
        addRef(c);
    }
    // The fields and user data a new instance of `cls` starts with; locks the class at its first
    // instance.
    void takeFromClass(Class* c);
    void markChildren() override;
    void finalize() override;
};

struct UserData : SQGCObject {
    Table* delegate = nullptr;
    SQUserPointer typetag = nullptr;
    SQRELEASEHOOK hook = nullptr;
    SQInteger size = 0;
    void* data = nullptr;
    ~UserData() override;
    void markChildren() override;
    void finalize() override;
};

struct TrapInfo {
    std::int32_t catchIp;
    std::int32_t stackTop;  // relative to the frame base
    std::int32_t frameIndex;
};

struct Generator : SQGCObject {
    enum State { Suspended, Running, Dead };
    Val closure;
    std::vector<Val> stack;  // saved frame, from the frame base
    std::vector<TrapInfo> traps;
    std::int32_t ip = 0;
    State state = Suspended;
    ~Generator() override;
    void markChildren() override;
    void finalize() override;
};

// What reading a container slot gives: the referenced object for a weak reference.
SQ_INLINE const SQObject& realVal(const SQObject& v)
{
    return v._type == OT_WEAKREF ? weakref(v)->target : v;
}

// Collector marking (children of an object being marked).
void gcMark(const SQObject& o);
void gcMarkObj(SQGCObject* o);
SQObjectType typeOf(const SQGCObject* o);
const SQChar* typeName(SQObjectType t);
SQHash hashText(const SQChar* s, SQInteger len);
// Carries a text's hash on over more characters: hashTextFrom(hashText(a), b) is the hash of a then b.
SQHash hashTextFrom(SQHash h, const SQChar* s, SQInteger len);

} // namespace sq
