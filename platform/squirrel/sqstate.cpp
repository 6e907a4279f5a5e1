// Shared state: interned strings, the tracked-object ring and the cycle collector.

#include <cstdlib>

#include "platform/squirrel/sqvm.h"

namespace sq {

namespace {
// Worklist of the running mark phase, set only while unreachable() runs. Marking pushes objects
// here instead of recursing into their children, so a long chain of references costs heap space
// and not C stack depth.
thread_local std::vector<SQGCObject*>* grayList = nullptr;
}

void gcMarkObj(SQGCObject* o)
{
    // The mark is set before the object is queued, so a cycle such as A -> B -> A queues each
    // object once and the marking ends.
    if (!o || o->marked)
        return;
    o->marked = true;
    if (grayList)
        grayList->push_back(o);
}

void gcMark(const SQObject& o)
{
    if (ISREFCOUNTED(o._type))
        gcMarkObj(o._unVal.pRefCounted);
}

} // namespace sq

using namespace sq;

SQSharedState::SQSharedState()
{
    // The sentinel links to itself, so an empty ring needs no null checks: a walk from gcnext
    // stops at once on reaching &gcHead.
    gcHead.gcnext = &gcHead;
    gcHead.gcprev = &gcHead;
    // The bucket count must stay a power of two, because lookups pick a bucket with hash & (size -
    // 1). It starts at 256 and addString() only doubles it.
    strings.assign(256, nullptr);
}

SQSharedState::~SQSharedState() = default;

Str* SQSharedState::intern(const SQChar* s, SQInteger len)
{
    SQHash h = hashText(s, len);
    std::size_t b = static_cast<std::size_t>(h) & (strings.size() - 1);
    for (Str* p = strings[b]; p; p = p->chain)
        if (p->hash == h && p->len == len && std::wmemcmp(p->text, s, static_cast<std::size_t>(len)) == 0)
            return found(p);
    Str* n = addString(h, len);
    if (len)
        std::wmemcpy(n->text, s, static_cast<std::size_t>(len));
    return n;
}

namespace {
std::size_t joinMemoSlot(const Str* x, const Str* y)
{
    // The two multipliers differ, so x + y and y + x normally get different slots. The top bits of
    // the mix are used as the index, which keeps it below the table size of 1 << kJoinMemoBits.
    const std::uint64_t h = x->serial * 0x9E3779B97F4A7C15ull ^ y->serial * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h >> (64 - SQSharedState::kJoinMemoBits));
}
} // namespace

// A join made before is found in the memo; otherwise the hash of the joined text carries on
// from the first part's hash, so only the second part is hashed, and no joined copy is made
// unless the text is new.
Str* SQSharedState::internJoined(const Str* x, const Str* y)
{
    if (joinMemo.empty())
        joinMemo.resize(std::size_t(1) << kJoinMemoBits);
    const std::size_t slot = joinMemoSlot(x, y);
    JoinMemo& memo = joinMemo[slot];
    // The parts are compared by serial and not by address: serials keep counting up, so a new
    // string placed where a freed one was cannot match an old entry.
    if (memo.joined && memo.left == x->serial && memo.right == y->serial)
        return found(memo.joined);
    Str* joined = joinText(x, y);
    // A string owns at most one memo slot, and joinSlot points back to it. Both old links are cut
    // first: the slot's previous string forgets the slot, and the joined string leaves its
    // previous slot. For example, "a" + "bc" after "ab" + "c" gives the same "abc" and moves its
    // entry.
    if (memo.joined)
        memo.joined->joinSlot = -1;
    if (joined->joinSlot >= 0)
        joinMemo[static_cast<std::size_t>(joined->joinSlot)].joined = nullptr;
    memo = JoinMemo{x->serial, y->serial, joined};
    joined->joinSlot = static_cast<std::int32_t>(slot);
    return joined;
}

Str* SQSharedState::joinText(const Str* x, const Str* y) { return joinTexts(x->hash, x->text, x->len, y->text, y->len); }

Str* SQSharedState::joinTexts(SQHash xHash, const SQChar* x, SQInteger xLen, const SQChar* y, SQInteger yLen)
{
    const SQInteger len = xLen + yLen;
    const auto xl = static_cast<std::size_t>(xLen), yl = static_cast<std::size_t>(yLen);
    // Continuing from xHash must give the same value as hashing the whole text, or intern() and a
    // join would create two strings with equal text.
    SQHash h = hashTextFrom(xHash, y, yLen);
    std::size_t b = static_cast<std::size_t>(h) & (strings.size() - 1);
    for (Str* p = strings[b]; p; p = p->chain)
        if (p->hash == h && p->len == len && std::wmemcmp(p->text, x, xl) == 0 && std::wmemcmp(p->text + xl, y, yl) == 0)
            return found(p);
    Str* n = addString(h, len);
    std::wmemcpy(n->text, x, xl);
    std::wmemcpy(n->text + xl, y, yl);
    return n;
}

// Adds a string without looking for a duplicate, so callers search the bucket first. Only the
// terminator is written here; the caller must fill in the len characters before the string is
// used.
Str* SQSharedState::addString(SQHash h, SQInteger len)
{
    // Growing before the insert keeps the average chain at one string or less: the 257th string
    // doubles 256 buckets to 512, and each old string is relinked by its stored hash.
    if (stringCount + 1 > static_cast<SQInteger>(strings.size())) {
        std::vector<Str*> old(strings.size() * 2, nullptr);
        old.swap(strings);
        for (Str* p : old) {
            while (p) {
                Str* next = p->chain;
                std::size_t nb = static_cast<std::size_t>(p->hash) & (strings.size() - 1);
                p->chain = strings[nb];
                strings[nb] = p;
                p = next;
            }
        }
    }
    std::size_t b = static_cast<std::size_t>(h) & (strings.size() - 1);
    // Header and text share one block, with the text starting right after the Str. A length of 3
    // reserves 4 characters, the last for the terminator.
    void* block = ::operator new(sizeof(Str) + sizeof(SQChar) * static_cast<std::size_t>(len + 1));
    Str* n = new (block) Str();
    n->objtype = OT_STRING;
    n->ss = this;
    n->len = len;
    n->hash = h;
    n->serial = ++stringSerials;
    n->text = reinterpret_cast<SQChar*>(n + 1);
    n->text[len] = 0;
    n->chain = strings[b];
    strings[b] = n;
    ++stringCount;
    return n;
}

// Keeps a short dead string in a ring of kDeadStrings slots. True means the ring now holds it and
// will delete it later; false means it is too long and stays the caller's to dispose of.
bool SQSharedState::keepDeadString(Str* s)
{
    if (s->len > kDeadStringLength)
        return false;
    // Dead as far as weak references can tell.
    if (s->weak) {
        s->weak->target = SQObject{OT_NULL, {}};
        s->weak = nullptr;
    }
    if (deadStrings.empty())
        deadStrings.assign(kDeadStrings, nullptr);
    Str*& slot = deadStrings[nextDeadString];
    // Once the ring has wrapped, the slot holds the string kept longest, which is deleted to make
    // room. Its deadSlot is reset first, so it no longer claims a slot.
    if (Str* oldest = slot) {
        oldest->deadSlot = -1;
        delete oldest;
    }
    slot = s;
    s->deadSlot = static_cast<std::int32_t>(nextDeadString);
    nextDeadString = (nextDeadString + 1) % kDeadStrings;
    return true;
}

void SQSharedState::freeDeadStrings()
{
    for (Str*& s : deadStrings) {
        if (s) {
            s->deadSlot = -1;
            delete s;
            s = nullptr;
        }
    }
    nextDeadString = 0;
}

void SQSharedState::unintern(Str* s)
{
    // The memo holds a bare pointer to the joined string, so it must be cleared here or a later
    // join would return a dangling one.
    if (s->joinSlot >= 0)
        joinMemo[static_cast<std::size_t>(s->joinSlot)].joined = nullptr;
    std::size_t b = static_cast<std::size_t>(s->hash) & (strings.size() - 1);
    for (Str** p = &strings[b]; *p; p = &(*p)->chain) {
        if (*p == s) {
            *p = s->chain;
            --stringCount;
            return;
        }
    }
}

// Mark phase: clears all marks, marks the roots, then drains the gray list through markChildren().
// What is still unmarked in the ring is returned; nothing is freed here.
std::vector<SQGCObject*> SQSharedState::unreachable()
{
    std::vector<SQGCObject*> gray;
    grayList = &gray;
    for (SQGCObject* o = gcHead.gcnext; o != &gcHead; o = o->gcnext)
        o->marked = false;
    gcMark(constTable);
    gcMark(registry);
    gcMark(defaultRoot);
    Val* delegates[] = {&tableDelegate, &arrayDelegate, &stringDelegate, &numberDelegate, &generatorDelegate,
                        &closureDelegate, &threadDelegate, &classDelegate, &instanceDelegate, &weakrefDelegate};
    for (Val* d : delegates)
        gcMark(*d);
    for (auto& r : refs)
        gcMarkObj(r.first);
    gcMarkObj(mainVM);
    // Threads running on the C stack are roots too.
    for (SQGCObject* o = gcHead.gcnext; o != &gcHead; o = o->gcnext)
        if (o->objtype == OT_THREAD && static_cast<SQVM*>(o)->callNesting > 0)
            gcMarkObj(o);
    while (!gray.empty()) {
        SQGCObject* o = gray.back();
        gray.pop_back();
        o->markChildren();
    }
    grayList = nullptr;
    std::vector<SQGCObject*> dead;
    for (SQGCObject* o = gcHead.gcnext; o != &gcHead; o = o->gcnext)
        if (!o->marked)
            dead.push_back(o);
    return dead;
}

SQInteger SQSharedState::collect()
{
    std::vector<SQGCObject*> dead = unreachable();
    // The extra reference keeps each object in the list alive while finalize() runs on the others,
    // since dropping links within a cycle could otherwise free one still to be visited. The last
    // loop gives these references back.
    for (SQGCObject* o : dead)
        addRef(o);
    for (SQGCObject* o : dead)
        o->finalize();
    for (SQGCObject* o : dead)
        releaseObj(o);
    return static_cast<SQInteger>(dead.size());
}
