#pragma once

// Named trees of typed values that the decoder writes and the panels and scripts read.
// A value is addressed by its "/"-separated path and found through a 64-bit hash of it.
// Every value of a tree comes from the tree's own pools, so clearing a tree frees nothing.
// UI thread only: creation formats names into one shared buffer.

#include "app/capture/PageArena.h"
#include "kvtl/allocator.h"
#include "kvtl/hashmap_dense_dynamic.h"
#include "kvtl/pod_vector.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace KVutils {
class StringBuilder;
}

struct PacketVar;

namespace qStore {

enum ValueType : std::int32_t {
    TypeBool = 0,
    TypeFloat = 1,
    TypeInt = 2,
    TypeUnsigned = 3,
    TypeString = 4,
    TypeVector = 5,
    TypeMatrix = 6,
    TypeBranch = -1,
};

/// Longest value name; longer formatted names are cut.
inline constexpr std::size_t maxNameLength = 2047;

class Root;

/// One value of a tree, allocated in its root's value pool and never freed one by one.
/// A pointer stays valid until its root is cleared or destroyed; compare generation with
/// the root's to tell a stale one.
struct Value
{
    /// A value of that type in root: no parent, no name yet, image by type, no children.
    Value(std::int32_t valueType, Root* owner);

    std::int32_t type;
    /// -1: the icon follows the type (getImageIndex).
    std::int32_t imageIndex;
    std::int32_t changeStamp;
    /// Characters of path, without the terminator.
    std::uint32_t pathLength;
    std::uint64_t pathHash;
    Root* root;
    Value* parent;
    const wchar_t* name;
    const wchar_t* path;
    /// In creation order; storage from the root.
    kvtl::pod_vector<Value*> children;
    std::uint32_t boolValue;
    float floatValue;
    std::int32_t intValue;
    std::uint32_t unsignedValue;
    const wchar_t* text;
    /// x, y, z and a fourth component.
    float* vector;
    /// Sixteen floats row by row, translation in elements 12 to 14.
    float* matrix;
    std::int32_t generation;
    /// Its place in the order its root made values since the last clear; -1 when unknown.
    std::int32_t slot;
    /// The path's mixed hash blocks once a child was made under it, so children hash only
    /// their own part (held in the root's block pool).
    const std::uint64_t* pathBlocks;

    // Creation under this value, in this value's root; null on a duplicate path.
    Value* createBool(int value, const wchar_t* format, ...);
    Value* createFloat(float value, const wchar_t* format, ...);
    Value* createInt(std::int32_t value, const wchar_t* format, ...);
    Value* createUnsigned(std::uint32_t value, const wchar_t* format, ...);
    Value* createString(const wchar_t* value, const wchar_t* format, ...);
    Value* createVector(const float value[4], const wchar_t* format, ...);
    Value* createMatrix(const float value[16], const wchar_t* format, ...);
    Value* createFromPacketVar(const PacketVar& variable, const wchar_t* format, ...);
    Value* createBranch(const wchar_t* format, ...);

    /// The child of that name (own path + "/" + name), or null.
    Value* findChild(const wchar_t* childName) const;
    /// Appends the text form; bare drops brackets and the rotation. False for a branch.
    bool toString(KVutils::StringBuilder& out, bool bare) const;
    /// The icon index in the application's 16x16 list.
    int getImageIndex() const;
    /// x, y and z rotation angles (radians) of the matrix.
    void toEulerAngles(float angles[3]) const;
};

/// One tree. It is the allocator of the containers inside it: alloc takes from the value
/// pool, free does nothing.
class Root : public kvtl::allocator
{
public:
    /// Registers the root under its name (an existing name keeps its first root).
    explicit Root(const wchar_t* name);
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;
    ~Root() override;

    void* alloc(std::uint64_t size) override;
    void* calloc(std::uint64_t size) override;
    void free(void*) override {}

    /// Takes a new name; the old one leaves the registry only when it names this root.
    void rename(const wchar_t* newName);
    /// Forgets every value and reuses the pools; generation + 1.
    void clear();
    /// Files a new value; false when its path is already taken. Inline: every value made
    /// passes here.
    bool add(Value* value)
    {
        value->generation = generation;
        if (value->parent == nullptr && !m_topLevel.push_back(value))
            return false;
        return m_paths.insert(value->pathHash, value);
    }
    Value* lookup(const wchar_t* path) const;
    Value* findEntry(std::uint64_t pathHash) const;
    /// Starts loading the bucket a path hash lands in, so a later add finds it in cache.
    void prefetchEntry(std::uint64_t pathHash) const
    {
        if (m_paths.bucket_count() != 0)
            __builtin_prefetch(&m_paths.slot_entry(m_paths.home_bucket(pathHash)), 1);
    }

    const wchar_t* name() const { return m_name.c_str(); }
    const kvtl::pod_vector<Value*>& topLevelValues() const { return m_topLevel; }
    std::size_t valueCount() const { return m_paths.size(); }

    std::int32_t generation = 1;
    std::int32_t valueCounter = 1;
    /// Unique among every root the process made, so a holder can tell a new root that
    /// took a freed one's address from the one it knew.
    std::uint64_t serial() const { return m_serial; }

    /// Values, texts, vectors, matrices and child arrays.
    PageArena& valuePool() { return m_valuePool; }
    /// Full paths; a value's name is the last segment of its path. Paths left by the last
    /// round are read again, so only the root may write or reset this pool.
    PageArena& pathPool() { return m_pathPool; }
    /// Hash state of paths with children; a cache that a clear drops with the values.
    PageArena& blockPool() { return m_blockPool; }

    /// The slot a new value takes. When the value made in that slot in the round before
    /// the last clear had the same path, in the same place of the path pool, the path is
    /// still there: the value keeps it and its hash, and nothing is copied or hashed.
    struct PathRecord
    {
        /// Where the name (the path's last segment) is in the path pool.
        const wchar_t* name;
        std::uint64_t hash;
        /// The parent's slot in the same round; -1 without a parent, -2 for a parent of
        /// another round or root, whose path may have changed since.
        std::int32_t parentSlot;
        /// The path was found in place rather than written.
        bool kept;
    };
    /// The next slot, and in previous what the last round left in it (a null name when
    /// nothing); -1 when no record could be kept.
    std::int32_t takeSlot(PathRecord& previous)
    {
        previous = PathRecord{nullptr, 0, -2, false};
        if (m_slots == m_records.size() && (m_slots == std::uint32_t(INT32_MAX) || !m_records.push_back(previous)))
            return -1;
        if (m_slots < m_previousSlots) {
            previous = m_records[m_slots];
            // The slot after next will most likely compare its name with the one left there
            // last round: start loading it, as nothing touched it since.
            if (m_slots + 2 < m_previousSlots)
                __builtin_prefetch(m_records[m_slots + 2].name);
        }
        // Until the value is made whole, the slot offers nothing to the next round.
        m_records[m_slots] = PathRecord{nullptr, 0, -2, false};
        return std::int32_t(m_slots++);
    }
    PathRecord& record(std::int32_t slot) { return m_records[std::uint32_t(slot)]; }

private:
    std::wstring m_name;
    std::uint64_t m_serial;
    bool m_hasName = false;
    PageArena m_valuePool;
    PageArena m_pathPool;
    PageArena m_blockPool;
    kvtl::pod_vector<Value*> m_topLevel;
    /// One per slot: below m_slots this round's, from there up to m_previousSlots the last round's.
    kvtl::pod_vector<PathRecord> m_records;
    std::uint32_t m_slots = 0;
    std::uint32_t m_previousSlots = 0;
    kvtl::hashmap_dense_dynamic<std::uint64_t, Value*> m_paths;
};

// The registry of every root, by name.
void createRegistry();
void destroyRegistry();
/// True between createRegistry and destroyRegistry.
bool hasRegistry();
Root* findRoot(const wchar_t* name);
/// Every registered root in creation order (empty without a registry).
const kvtl::pod_vector<Root*>& roots();

/// The 64-bit hash of a path over its UTF-16 bytes.
std::uint64_t hashPath(const wchar_t* text, std::size_t length);

// Creation: the name is formatted from a printf-style wide format (cut to 2047 characters)
// and never used as a format again. Each returns the new value, or null when root is null
// or the path is already taken (the value then stays among its parent's children).
Value* createBool(Root* root, Value* parent, int value, const wchar_t* format, ...);
Value* createFloat(Root* root, Value* parent, float value, const wchar_t* format, ...);
Value* createInt(Root* root, Value* parent, std::int32_t value, const wchar_t* format, ...);
Value* createUnsigned(Root* root, Value* parent, std::uint32_t value, const wchar_t* format, ...);
Value* createString(Root* root, Value* parent, const wchar_t* value, const wchar_t* format, ...);
Value* createVector(Root* root, Value* parent, const float value[4], const wchar_t* format, ...);
Value* createMatrix(Root* root, Value* parent, const float value[16], const wchar_t* format, ...);
/// By the variable's type (host order): float, bool, int, bitfield text, string-token text,
/// vector; null for any other type.
Value* createFromPacketVar(Root* root, Value* parent, const PacketVar& variable, const wchar_t* format, ...);
Value* createBranch(Root* root, Value* parent, const wchar_t* format, ...);

/// Appends the values a pattern with one "*" (in one "/"-separated segment) names.
void query(Root* root, const wchar_t* pattern, kvtl::pod_vector<Value*>& results);

} // namespace qStore

// ---- Creation from a finished name ----
// For the decoder's hot paths, which write the same fixed names every frame or names whose
// length is already known: the name is taken as it stands, never read as a format and not
// measured again. A name longer than maxNameLength is cut as a formatted one would be.
// Otherwise these behave as the creators above.
namespace qStore {

/// A name and its length in characters, without the terminator.
struct NameText
{
    const wchar_t* text;
    std::size_t length;
};

/// The name of a string literal, its length counted by the compiler.
template <std::size_t N>
constexpr NameText literalName(const wchar_t (&text)[N])
{
    return {text, N - 1};
}

/// The name of an existing value.
NameText nameOf(const Value* value);

Value* createBool(Root* root, Value* parent, int value, NameText name);
Value* createFloat(Root* root, Value* parent, float value, NameText name);
/// valueLength characters of value are copied (value need not be terminated).
Value* createString(Root* root, Value* parent, const wchar_t* value, std::size_t valueLength, NameText name);
Value* createVector(Root* root, Value* parent, const float value[4], NameText name);
Value* createMatrix(Root* root, Value* parent, const float value[16], NameText name);
Value* createBranch(Root* root, Value* parent, NameText name);
Value* createFromPacketVar(Root* root, Value* parent, const PacketVar& variable, NameText name);
/// Value::findChild for a name of known length (taken whole, as findChild takes it).
Value* findChild(const Value* parent, NameText name);

} // namespace qStore
