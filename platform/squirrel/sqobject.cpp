#include "platform/squirrel/sqobject.h"

#include <cmath>
#include <cstdlib>

#include "platform/squirrel/sqvm.h"

namespace sq {

namespace {
// Frees run iteratively: a long chain of objects must not recurse once per link.
// initial-exec: no TLS lookup call on every release from a shared library
__attribute__((tls_model("initial-exec"))) thread_local int freeDepth = 0;
__attribute__((tls_model("initial-exec"))) thread_local std::vector<SQGCObject*>* pendingFrees = nullptr;

template <typename T>
SQ_INLINE bool pooled(SQGCObject* o, ObjectPool<T>& pool)
{
    if (!pool.hasRoom())
        return false;
    // The type is known (T is final), so its destructor is called directly.
    static_cast<T*>(o)->~T();
    pool.put(o);
    return true;
}

// An instance that frees nothing else: no fields, no release hook or user data, and a class that
// outlives it. Nothing can nest inside its free, so it skips the deferral bookkeeping; these are
// the value instances that script maths makes and drops by the thousand. Nothing in it needs
// destroying either (no field storage was ever made), so its memory goes back to the pool
// without the destructor: only its class reference, weak reference and tracking are undone.
SQ_INLINE bool freePlainInstance(Instance* inst)
{
    SQSharedState* ss = inst->ss;
    Class* cls = inst->cls;
    if (inst->values.data() || inst->hook || inst->userData || !cls || cls->refs == 1 || !ss || ss->closing ||
        !ss->instancePool.hasRoom())
        return false;
    --cls->refs;
    if (inst->weak)
        inst->weak->target = SQObject{OT_NULL, {}};
    if (inst->tracked)
        ss->untrack(inst);
    ss->instancePool.put(inst);
    return true;
}

// A table's or instance's memory goes back to its state's pool while the state is open.
// Out of line, so destroyObj around it stays small and saves no registers.
[[gnu::noinline]] void freeObj(SQGCObject* o)
{
    SQSharedState* ss = o->ss;
    if (ss && !ss->closing) {
        switch (o->objtype) {
        case OT_TABLE:
            if (pooled(o, ss->tablePool))
                return;
            break;
        case OT_INSTANCE:
            if (pooled(o, ss->instancePool))
                return;
            break;
        case OT_CLOSURE:
            if (pooled(o, ss->closurePool))
                return;
            break;
        case OT_ARRAY:
            if (pooled(o, ss->arrayPool))
                return;
            break;
        default: break;
        }
    }
    delete o;
}
} // namespace

namespace {
// A free caused by another waits until that one is done.
[[gnu::noinline]] void deferFree(SQGCObject* o)
{
    if (!pendingFrees) {
        pendingFrees = new std::vector<SQGCObject*>();
        // The list goes when its thread ends; made here, off the path of every free.
        struct Owner {
            ~Owner()
            {
                delete pendingFrees;
                pendingFrees = nullptr;
            }
        };
        static thread_local Owner owner;
        (void)owner;
    }
    pendingFrees->push_back(o);
}

// The frees that the first one caused, one after another.
[[gnu::noinline]] void freePending()
{
    while (!pendingFrees->empty()) {
        SQGCObject* next = pendingFrees->back();
        pendingFrees->pop_back();
        freeObj(next);
    }
    if (pendingFrees->capacity() > 4096) {
        delete pendingFrees;
        pendingFrees = nullptr;
    }
}
} // namespace

namespace {
// Frees o now, or after the free that caused it.
[[gnu::noinline]] void freeInTurn(SQGCObject* o)
{
    if (freeDepth > 0)
        return deferFree(o);
    ++freeDepth;
    freeObj(o);
    // Most frees (a short string, a small table) free nothing else.
    if (pendingFrees && !pendingFrees->empty())
        freePending();
    --freeDepth;
}

// A string frees nothing else either, so one kept for reuse skips the deferral bookkeeping too.
[[gnu::noinline]] void freeString(Str* s)
{
    SQSharedState* ss = s->ss;
    if (ss && !ss->closing && ss->keepDeadString(s))
        return;
    freeInTurn(s);
}
} // namespace

void destroyObj(SQGCObject* o)
{
    // The plain instance's free makes no call, so this saves no registers on its way.
    if (o->objtype == OT_INSTANCE && freePlainInstance(static_cast<Instance*>(o)))
        return;
    if (o->objtype == OT_STRING)
        return freeString(static_cast<Str*>(o));
    freeInTurn(o);
}

SQHash hashText(const SQChar* s, SQInteger len) { return hashTextFrom(1469598103934665603ull, s, len); }

SQHash hashTextFrom(SQHash h, const SQChar* s, SQInteger len)
{
    for (SQInteger i = 0; i < len; ++i) {
        h ^= static_cast<SQHash>(static_cast<std::uint32_t>(s[i]));
        h *= 1099511628211ull;
    }
    return h;
}

Str::~Str()
{
    if (ss)
        ss->unintern(this);
}

WeakRef::~WeakRef()
{
    if (ISREFCOUNTED(target._type) && target._unVal.pRefCounted->weak == this)
        target._unVal.pRefCounted->weak = nullptr;
}

// ---- Table ----


void EntryList::grow(std::size_t n)
{
    auto* fresh = static_cast<TableEntry*>(::operator new(n * sizeof(TableEntry)));
    for (std::uint32_t i = 0; i < _size; ++i) {
        new (fresh + i) TableEntry(std::move(_data[i]));
        _data[i].~TableEntry();
    }
    if (onHeap())
        ::operator delete(_data);
    _data = fresh;
    _capacity = static_cast<std::uint32_t>(n);
}

void EntryList::takeFrom(EntryList& o) noexcept
{
    if (o.onHeap()) {
        _data = o._data;
        _capacity = o._capacity;
    } else {
        for (std::uint32_t i = 0; i < o._size; ++i) {
            new (_data + i) TableEntry(std::move(o._data[i]));
            o._data[i].~TableEntry();
        }
    }
    _size = o._size;
    o._data = o.inlineData();
    o._size = 0;
    o._capacity = kInline;
}

Table::~Table()
{
    if (delegate)
        releaseObj(delegate);
}

void Table::markChildren()
{
    for (auto& e : entries) {
        gcMark(e.key);
        gcMark(e.val);
    }
    if (delegate)
        gcMarkObj(delegate);
}

void Table::finalize()
{
    clear();
    setDelegate(nullptr);
}


void Table::rehash(std::size_t capacity)
{
    EntryList old(std::move(entries));
    entries.reserve(capacity);
    std::size_t size = 8;
    while (size < capacity * 2)
        size <<= 1;
    index.assign(size, -1);
    count = 0;
    for (auto& e : old) {
        if (e.key._type == OT_NULL)
            continue;
        std::size_t mask = index.size() - 1;
        std::size_t i = keyHash(e.key) & mask;
        while (index[i] != -1)
            i = (i + 1) & mask;
        index[i] = static_cast<std::int32_t>(entries.size());
        entries.push_back(std::move(e));
        ++count;
    }
}

bool Table::set(const SQObject& key, const SQObject& val)
{
    if (key._type == OT_NULL)
        return false;
    if (Entry* e = find(key)) {
        e->val = val;
        return true;
    }
    add(key, val);
    return true;
}

void Table::add(const SQObject& key, const SQObject& val)
{
    if (index.empty() && entries.size() < kLinearEntries) {
        entries.push_back(Entry{Val(key), Val(val)});
        ++count;
        return;
    }
    if ((entries.size() + 1) * 2 > index.size())
        rehash(static_cast<std::size_t>(count + 1) * 2);
    std::size_t mask = index.size() - 1;
    std::size_t i = keyHash(key) & mask;
    while (index[i] >= 0)
        i = (i + 1) & mask;
    index[i] = static_cast<std::int32_t>(entries.size());
    entries.push_back(Entry{Val(key), Val(val)});
    ++count;
}

bool Table::remove(const SQObject& key)
{
    if (key._type == OT_NULL)
        return false;
    if (index.empty()) {
        Entry* e = find(key);
        if (!e)
            return false;
        Val k = std::move(e->key);
        Val v = std::move(e->val);
        e->key.null();
        e->val.null();
        if (--count == 0)
            entries.clear();
        return true;
    }
    std::size_t mask = index.size() - 1;
    std::size_t i = keyHash(key) & mask;
    for (;;) {
        std::int32_t e = index[i];
        if (e == -1)
            return false;
        if (e >= 0 && keyEqual(entries[static_cast<std::size_t>(e)].key, key)) {
            index[i] = -2;  // tombstone keeps probe chains intact
            Entry& en = entries[static_cast<std::size_t>(e)];
            Val k = std::move(en.key);
            Val v = std::move(en.val);
            en.key.null();
            en.val.null();
            --count;
            if (count == 0) {
                entries.clear();
                index.assign(index.size(), -1);
            }
            return true;
        }
        i = (i + 1) & mask;
    }
}

void Table::clear()
{
    EntryList old(std::move(entries));
    index.clear();
    count = 0;
}

void Table::setDelegate(Table* d)
{
    if (d)
        addRef(d);
    Table* old = delegate;
    delegate = d;
    if (old)
        releaseObj(old);
}

SQInteger Table::next(SQInteger pos) const
{
    for (SQInteger i = pos; i < static_cast<SQInteger>(entries.size()); ++i)
        if (entries[static_cast<std::size_t>(i)].key._type != OT_NULL)
            return i;
    return -1;
}

// ---- the rest ----
Array::~Array() = default;
void Array::markChildren()
{
    for (auto& v : values)
        gcMark(v);
}
void Array::finalize()
{
    std::vector<Val> old;
    old.swap(values);
}

FuncProto::~FuncProto() = default;

SQInteger FuncProto::lineOf(std::int32_t ip) const
{
    SQInteger line = lines.empty() ? 0 : lines.front().line;
    for (const auto& l : lines) {
        if (l.ip > ip)
            break;
        line = l.line;
    }
    return line;
}

Val& OuterObj::value()
{
    return stackIndex >= 0 ? vm->stack[static_cast<std::size_t>(stackIndex)] : closed;
}
void OuterObj::markChildren()
{
    gcMark(closed);
}
void OuterObj::finalize() { closed.null(); }

Closure::~Closure()
{
    for (auto* o : outers)
        releaseObj(o);
}
void Closure::markChildren()
{
    gcMark(proto);
    for (auto* o : outers)
        gcMarkObj(o);
    for (auto& d : defaults)
        gcMark(d);
    gcMark(env);
    gcMark(root);
    gcMark(baseClass);
}
void Closure::finalize()
{
    std::vector<SQGCObject*> old;
    old.swap(outers);
    for (auto* o : old)
        releaseObj(o);
    std::vector<Val> d;
    d.swap(defaults);
    env.null();
    root.null();
    baseClass.null();
}

NativeClosure::~NativeClosure() = default;
void NativeClosure::markChildren()
{
    for (auto& v : outers)
        gcMark(v);
    gcMark(env);
}
void NativeClosure::finalize()
{
    std::vector<Val> old;
    old.swap(outers);
    env.null();
}

Class::~Class()
{
    if (base)
        releaseObj(base);
    if (members)
        releaseObj(members);
}
void Class::markChildren()
{
    if (base)
        gcMarkObj(base);
    if (members)
        gcMarkObj(members);
    for (auto& s : slots) {
        gcMark(s.value);
        gcMark(s.attributes);
    }
    gcMark(attributes);
    gcMark(constructor);
}
void Class::finalize()
{
    std::vector<ClassMember> old;
    old.swap(slots);
    attributes.null();
    constructor.null();
    if (base) {
        Class* b = base;
        base = nullptr;
        releaseObj(b);
    }
    if (members)
        members->clear();
}

Instance::~Instance()
{
    if (hook && up)
        hook(up, udsize);
    if (userData && userData != inlineBytes)
        sq_vm_free(userData, static_cast<SQUnsignedInteger>(udsize));
    if (cls)
        releaseObj(cls);
}
void Instance::takeFromClass(Class* c)
{
    // Room for the fields only: methods live in the class, and none becomes a field once the
    // class has instances, so where the fields end is known from the first one on.
    if (!c->locked) {
        std::size_t end = c->slots.size();
        while (end > 0 && !c->slots[end - 1].field)
            --end;
        c->fieldEnd = end;
        c->locked = true;
        c->bareInstances = end == 0 && c->udsize == 0;
    }
    if (const std::size_t end = c->fieldEnd; end > 0) {
        values.resize(end);
        for (std::size_t i = 0; i < end; ++i)
            if (c->slots[i].field)
                values[i] = c->slots[i].value;
    }
    if (c->udsize > 0) {
        udsize = c->udsize;
        userData = static_cast<std::size_t>(udsize) <= kInlineBytes ? inlineBytes
                                                                     : sq_vm_malloc(static_cast<SQUnsignedInteger>(udsize));
        std::memset(userData, 0, static_cast<std::size_t>(udsize));
        up = userData;
    }
}
void Instance::markChildren()
{
    if (cls)
        gcMarkObj(cls);
    for (auto& v : values)
        gcMark(v);
}
void Instance::finalize()
{
    std::vector<Val> old;
    old.swap(values);
}

UserData::~UserData()
{
    if (hook)
        hook(data, size);
    if (delegate)
        releaseObj(delegate);
    sq_vm_free(data, static_cast<SQUnsignedInteger>(size));
}
void UserData::markChildren()
{
    if (delegate)
        gcMarkObj(delegate);
}
void UserData::finalize()
{
    if (delegate) {
        Table* d = delegate;
        delegate = nullptr;
        releaseObj(d);
    }
}

Generator::~Generator() = default;
void Generator::markChildren()
{
    gcMark(closure);
    for (auto& v : stack)
        gcMark(v);
}
void Generator::finalize()
{
    std::vector<Val> old;
    old.swap(stack);
    closure.null();
    state = Dead;
}

SQObjectType typeOf(const SQGCObject* o) { return static_cast<SQObjectType>(o->objtype); }

const SQChar* typeName(SQObjectType t)
{
    switch (t) {
    case OT_NULL: return L"null";
    case OT_INTEGER: return L"integer";
    case OT_FLOAT: return L"float";
    case OT_BOOL: return L"bool";
    case OT_STRING: return L"string";
    case OT_TABLE: return L"table";
    case OT_ARRAY: return L"array";
    case OT_USERDATA: return L"userdata";
    case OT_CLOSURE: return L"function";
    case OT_NATIVECLOSURE: return L"function";
    case OT_GENERATOR: return L"generator";
    case OT_USERPOINTER: return L"userpointer";
    case OT_THREAD: return L"thread";
    case OT_FUNCPROTO: return L"function";
    case OT_CLASS: return L"class";
    case OT_INSTANCE: return L"instance";
    case OT_WEAKREF: return L"weakref";
    case OT_OUTER: return L"outer";
    }
    return L"unknown";
}

} // namespace sq

// ---- memory hooks ----
extern "C" {
SQUIRREL_API void* sq_vm_malloc(SQUnsignedInteger size)
{
    return std::aligned_alloc(16, (static_cast<std::size_t>(size) + 15) & ~std::size_t(15) ? (static_cast<std::size_t>(size) + 15) & ~std::size_t(15) : 16);
}
SQUIRREL_API void* sq_vm_realloc(void* p, SQUnsignedInteger oldsize, SQUnsignedInteger size)
{
    void* n = sq_vm_malloc(size);
    if (n && p)
        std::memcpy(n, p, static_cast<std::size_t>(oldsize < size ? oldsize : size));
    std::free(p);
    return n;
}
SQUIRREL_API void sq_vm_free(void* p, SQUnsignedInteger) { std::free(p); }
}
