#pragma once

#include "kvtl/allocator.h"
#include "kvtl/hash.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace kvtl {

/// The bucket counts every map moves through.
inline constexpr std::uint32_t bucketLadder[] = {
    11, 17, 53, 97, 193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157, 98317,
    196613, 393241, 786433, 1572869, 3145739, 6291469};

/// The smallest ladder value strictly greater than request (11 below 11), or 0 past the top.
constexpr std::uint32_t nextBucketCount(std::uint32_t request)
{
    for (std::uint32_t count : bucketLadder)
        if (count > request)
            return count;
    return 0;
}

namespace detail {

__extension__ typedef unsigned __int128 uint128;

/// The multiplier that turns `h % d` into three multiplications (d >= 1): exact for every
/// 64-bit h, and much cheaper than a 64-bit division on the insert and lookup paths.
inline uint128 modMagic(std::uint32_t d)
{
    return d == 0 ? 0 : ~uint128(0) / d + 1;
}

inline std::uint32_t fastMod(std::uint64_t h, uint128 magic, std::uint32_t d)
{
    const uint128 low = magic * h;
    const uint128 bottom = (uint128(std::uint64_t(low)) * d) >> 64;
    const uint128 top = uint128(std::uint64_t(low >> 64)) * d;
    return std::uint32_t((bottom + top) >> 64);
}

/// The same for 32-bit hashes, in two multiplications: exact for every 32-bit h (d >= 1).
inline std::uint64_t modMagic32(std::uint32_t d)
{
    return d == 0 ? 0 : ~std::uint64_t(0) / d + 1;
}

inline std::uint32_t fastMod32(std::uint32_t h, std::uint64_t magic, std::uint32_t d)
{
    return std::uint32_t((uint128(magic * h) * d) >> 64);
}

} // namespace detail

/// Outcome of an insertion; `noSpace` when the table could not grow (allocator empty or
/// the top of the ladder reached): the map is then unchanged.
enum class insert_result { inserted, present, noSpace };

/// Open-addressing hash map with linear probing and a longest probe distance per home bucket.
/// Keys and values are trivially copyable (entries start zero-filled); text keys are
/// pointers owned by the caller and never copied.
template <typename Key, typename Value, typename Hash = kvtl::hash<Key>, typename Equal = kvtl::equal_to<Key>>
class hashmap_dense_dynamic
{
    static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>);

    // A 32-bit hash takes the cheaper remainder.
    static constexpr bool narrowHash = sizeof(decltype(Hash{}(std::declval<const Key&>()))) <= 4;
    using magic_type = std::conditional_t<narrowHash, std::uint64_t, detail::uint128>;
    // Keys compared by their bits alone, safe to compare in free buckets too.
    static constexpr bool plainKeys = std::is_same_v<Equal, kvtl::equal_to<Key>>;

public:
    struct entry
    {
        Key key;
        Value value;
        std::uint32_t longestProbe;
    };

    /// A map sized for request entries; bucket_count() is 0 when the allocator gave no storage.
    explicit hashmap_dense_dynamic(std::uint32_t request, allocator* source = KVTLGetDefaultAllocator())
        : m_allocator(source)
    {
        entry* entries = nullptr;
        std::uint32_t* occupancy = nullptr;
        const std::uint32_t buckets = nextBucketCount(request);
        if (buckets != 0 && allocateArrays(buckets, entries, occupancy))
            adopt(buckets, entries, occupancy);
    }

    hashmap_dense_dynamic(const hashmap_dense_dynamic&) = delete;
    hashmap_dense_dynamic& operator=(const hashmap_dense_dynamic&) = delete;

    ~hashmap_dense_dynamic()
    {
        m_allocator->free(m_occupancy);
        m_allocator->free(m_entries);
        m_occupancy = nullptr;
        m_entries = nullptr;
        m_bucketCount = 0;
        m_count = 0;
    }

    std::uint32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    std::uint32_t bucket_count() const { return m_bucketCount; }
    std::uint32_t budget() const { return m_budget; }
    allocator* get_allocator() const { return m_allocator; }

    insert_result try_insert(const Key& key, const Value& value)
    {
        if (m_budget == 0)
            rebuild(m_bucketCount + 1);
        // At the top of the ladder the map cannot grow; a rehash in place gives back the
        // room erased entries took, so only a truly full map refuses a key.
        if (m_budget == 0 && m_erased && m_count < budgetFor(m_bucketCount))
            rebuild(m_bucketCount);
        if (m_budget != 0 && !m_erased)
            return insert_unerased(key, value);
        if (find_index(key) >= 0)
            return insert_result::present;
        if (m_budget == 0)
            return insert_result::noSpace; // no storage, or the top of the ladder: never fill the table
        place(key, value);
        return insert_result::inserted;
    }

    /// True when the key was added; false when it was present (value unchanged) or no room.
    bool insert(const Key& key, const Value& value) { return try_insert(key, value) == insert_result::inserted; }

    bool contains(const Key& key) const { return find_index(key) >= 0; }

    bool find(const Key& key, Value* value = nullptr) const
    {
        const std::int64_t index = find_index(key);
        if (index < 0)
            return false;
        if (value != nullptr)
            *value = m_entries[index].value;
        return true;
    }

    /// The value of a present key, or null.
    Value* find_value(const Key& key)
    {
        const std::int64_t index = find_index(key);
        return index < 0 ? nullptr : &m_entries[index].value;
    }

    bool find_slot(const Key& key, std::uint32_t& slot, entry*& found)
    {
        const std::int64_t index = find_index(key);
        if (index < 0)
            return false;
        slot = std::uint32_t(index);
        found = &m_entries[index];
        return true;
    }

    /// Overwrites the value of a present key; false when absent.
    bool assign(const Key& key, const Value& value)
    {
        Value* place = find_value(key);
        if (place == nullptr)
            return false;
        *place = value;
        return true;
    }

    /// Removes a present key. No budget is given back and no longest probe lowered.
    bool erase(const Key& key)
    {
        const std::int64_t index = find_index(key);
        if (index < 0)
            return false;
        m_occupancy[index >> 5] &= ~(1u << (index & 31));
        --m_count;
        m_erased = true;
        return true;
    }

    void clear()
    {
        m_budget = budgetFor(m_bucketCount);
        if constexpr (std::is_integral_v<Key>) {
            // A sparse map without erasures has non-zero entries only at held keys and their
            // home buckets: zero just those (a large map cleared every frame stays cheap).
            if (!m_erased && m_count < m_bucketCount / 8) {
                for (std::uint32_t word = 0; word < wordCount(m_bucketCount); ++word) {
                    for (std::uint32_t bits = m_occupancy[word]; bits != 0; bits &= bits - 1) {
                        // A probe length is only ever recorded at a home bucket that was
                        // occupied then, and without erasures still is: zeroing the held
                        // entries zeroes every probe length too.
                        m_entries[word * 32 + std::uint32_t(std::countr_zero(bits))] = entry{};
                    }
                    m_occupancy[word] = 0;
                }
                m_count = 0;
                return;
            }
        }
        for (std::uint32_t i = 0; i < m_bucketCount; ++i)
            m_entries[i] = entry{};
        for (std::uint32_t i = 0; i < wordCount(m_bucketCount); ++i)
            m_occupancy[i] = 0;
        m_count = 0;
        m_erased = false;
    }

    /// Empties the map by its occupancy bits alone; the entries keep their old contents.
    /// A probe length only bounds a search from above, so one left behind costs a longer
    /// probe at most. For a map refilled with nearly the same keys after every clear: it
    /// touches no entry that the refill does not write again.
    void clear_occupancy()
    {
        for (std::uint32_t i = 0; i < wordCount(m_bucketCount); ++i)
            m_occupancy[i] = 0;
        m_budget = budgetFor(m_bucketCount);
        m_count = 0;
        m_erased = false;
    }

    /// Rebuilds the table for request buckets (the same count rehashes in place).
    /// A result below the current count, or past the ladder, leaves the map as it is.
    /// False only when the allocator gave no storage; the map is then unchanged.
    bool rebuild(std::uint32_t request)
    {
        const std::uint32_t newCount = request == m_bucketCount ? request : nextBucketCount(request);
        if (newCount < m_bucketCount || newCount == 0)
            return true;
        entry* newEntries = nullptr;
        std::uint32_t* newOccupancy = nullptr;
        if (!allocateArrays(newCount, newEntries, newOccupancy))
            return false;
        entry* oldEntries = m_entries;
        std::uint32_t* oldOccupancy = m_occupancy;
        const std::uint32_t oldCount = m_bucketCount;
        adopt(newCount, newEntries, newOccupancy);
        for (std::uint32_t i = 0; i < oldCount; ++i)
            if (oldOccupancy[i >> 5] & (1u << (i & 31)))
                place(oldEntries[i].key, oldEntries[i].value);
        m_allocator->free(oldEntries);
        m_allocator->free(oldOccupancy);
        return true;
    }

    /// The bucket a key's probe starts at (the map must have buckets).
    std::uint32_t home_bucket(const Key& key) const { return home(key); }

    bool occupied(std::uint32_t slot) const { return (m_occupancy[slot >> 5] & (1u << (slot & 31))) != 0; }
    const entry& slot_entry(std::uint32_t slot) const { return m_entries[slot]; }
    entry& slot_entry(std::uint32_t slot) { return m_entries[slot]; }

    /// Visits every held entry in bucket order: f(key, value&).
    template <typename F>
    void for_each(F&& f)
    {
        for (std::uint32_t i = 0; i < m_bucketCount; ++i)
            if (occupied(i))
                f(m_entries[i].key, m_entries[i].value);
    }

    template <typename F>
    void for_each(F&& f) const
    {
        for (std::uint32_t i = 0; i < m_bucketCount; ++i)
            if (occupied(i))
                f(m_entries[i].key, m_entries[i].value);
    }

private:
    static std::uint32_t budgetFor(std::uint32_t buckets) { return std::uint32_t(double(buckets) * 0.8); }
    static std::uint32_t wordCount(std::uint32_t buckets) { return (buckets + 31) / 32; }

    std::uint32_t home(const Key& key) const
    {
        if constexpr (narrowHash)
            return detail::fastMod32(std::uint32_t(Hash{}(key)), m_magic, m_bucketCount);
        else
            return detail::fastMod(std::uint64_t(Hash{}(key)), m_magic, m_bucketCount);
    }

    // Fresh zero-filled arrays for `buckets`; on failure nothing is kept.
    bool allocateArrays(std::uint32_t buckets, entry*& entries, std::uint32_t*& occupancy)
    {
        entries = static_cast<entry*>(m_allocator->calloc(std::uint64_t(buckets) * sizeof(entry)));
        occupancy = static_cast<std::uint32_t*>(m_allocator->calloc(std::uint64_t(wordCount(buckets)) * 4));
        if (entries != nullptr && occupancy != nullptr)
            return true;
        m_allocator->free(entries);
        m_allocator->free(occupancy);
        entries = nullptr;
        occupancy = nullptr;
        return false;
    }

    void adopt(std::uint32_t buckets, entry* entries, std::uint32_t* occupancy)
    {
        m_entries = entries;
        m_occupancy = occupancy;
        m_bucketCount = buckets;
        if constexpr (narrowHash)
            m_magic = detail::modMagic32(buckets);
        else
            m_magic = detail::modMagic(buckets);
        m_budget = budgetFor(buckets);
        m_count = 0;
        m_erased = false;
    }

    std::int64_t find_index(const Key& key) const
    {
        if (m_bucketCount == 0)
            return -1;
        std::uint32_t index = home(key);
        const entry& first = m_entries[index];
        // Most keys sit in their home bucket: that test comes first and alone, so the usual
        // find takes one predictable branch.
        if (matches(index, key))
            return index;
        const std::uint32_t longest = first.longestProbe;
        for (std::uint32_t distance = 1; distance <= longest; ++distance) {
            if (++index == m_bucketCount)
                index = 0;
            if (matches(index, key))
                return index;
        }
        return -1;
    }

    // The occupancy test and the key compare of one bucket. Plain keys are compared first,
    // as any bits compare safely, and the bit is read only on a match; text keys (pointers a
    // free bucket may hold stale) are compared only in occupied buckets.
    bool matches(std::uint32_t index, const Key& key) const
    {
        if constexpr (plainKeys)
            return m_entries[index].key == key && occupied(index);
        else
            return occupied(index) && Equal{}(m_entries[index].key, key);
    }

    // Without erasures linear probing never leaves a key past a free bucket of its probe
    // path, so one walk from the home either meets the key or ends at the bucket it goes
    // in: the bucket place() would choose. A free home, the usual case in a sparse map, is
    // only written, never read, so a bucket out of cache does not stall the insert.
    // Needs room (a budget).
    insert_result insert_unerased(const Key& key, const Value& value)
    {
        const std::uint32_t start = home(key);
        std::uint32_t index = start;
        std::uint32_t distance = 0;
        if (occupied(index)) {
            const std::uint32_t longest = m_entries[start].longestProbe;
            do {
                if (distance <= longest && Equal{}(m_entries[index].key, key))
                    return insert_result::present;
                if (++index == m_bucketCount)
                    index = 0;
                ++distance;
            } while (occupied(index));
        }
        fill(start, index, distance, key, value);
        return insert_result::inserted;
    }

    void fill(std::uint32_t start, std::uint32_t index, std::uint32_t distance, const Key& key, const Value& value)
    {
        m_occupancy[index >> 5] |= 1u << (index & 31);
        if (m_budget != 0)
            --m_budget;
        ++m_count;
        if (distance != 0 && distance > m_entries[start].longestProbe)
            m_entries[start].longestProbe = distance;
        m_entries[index].key = key;
        m_entries[index].value = value;
    }

    // Puts a key known to be absent into the first free bucket from its home.
    void place(const Key& key, const Value& value)
    {
        const std::uint32_t start = home(key);
        std::uint32_t index = start;
        std::uint32_t distance = 0;
        while (occupied(index)) {
            if (++index == m_bucketCount)
                index = 0;
            ++distance;
        }
        fill(start, index, distance, key, value);
    }

    entry* m_entries = nullptr;
    std::uint32_t* m_occupancy = nullptr;
    std::uint32_t m_bucketCount = 0;
    magic_type m_magic = 0; // for m_bucketCount
    std::uint32_t m_budget = 0;
    std::uint32_t m_count = 0;
    /// An erasure leaves its entry and probe length behind until the next full clear.
    bool m_erased = false;
    allocator* m_allocator;
};

/// The map of text keys (hashMurmur2 over UTF-16, compared unit by unit).
template <typename Value>
using text_hashmap = hashmap_dense_dynamic<const wchar_t*, Value, hash_text, equal_text>;

} // namespace kvtl
