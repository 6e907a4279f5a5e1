#pragma once

// Deferred widgets: one shared prototype per type whose draw appends a fixed-size record to
// the type's container in a render pass; the type's manager owns the technique chosen for
// the device's OpenGL level, which later draws all records of a pass in one batch
// (transparent records one by one in depth order).

#include "kvx2/src/widgets/WidgetFactory.h"
#include "kvtl/allocated.h"

#include <cstring>
#include <new>

namespace kvx::gl {
class Texture2d;
}

namespace kvx::widgets {

/// Twelve floats at the start of a record: the X, Y and Z axes and the translation.
struct alignas(16) PackedTransform
{
    float m[12];
};
static_assert(sizeof(PackedTransform) == 48);

/// Packs the rows as they are.
KVX2_API void copyTransform(const Matrix& matrix, PackedTransform& out);
/// Packs the rows with the X axis negated when the matrix mirrors ((Y x Z) . X < 0), so the
/// stored frame is right-handed.
KVX2_API void packTransform(const Matrix& matrix, PackedTransform& out);
/// The matrix a technique multiplies onto the stack: the packed rows, fourth components 0.
KVX2_API Matrix unpackTransform(const PackedTransform& packed);

/// Transparent means alpha below 0.99999; NaN counts as opaque.
inline bool isTransparentColour(const Colour& colour) { return colour.a < 0.99999f; }

inline void storeColour(float* out, const Colour& colour)
{
    out[0] = colour.r;
    out[1] = colour.g;
    out[2] = colour.b;
    out[3] = colour.a;
}

/// A vector stored whole in a record's 16-byte slot, its fourth float included.
inline void storeVector(float* out, const Vector3& v)
{
    std::memcpy(out, &v, sizeof(Vector3));
}

/// A matrix row stored whole, as the axis-row records keep them.
inline void storeRow(float* out, const Matrix& matrix, int row)
{
    storeVector(out, matrix.row(row));
}

class KVX2_API DeferredWidget : public WidgetBase
{
public:
    void setColour(const Colour& colour) { m_colour = colour; }
    const Colour& getColour() const { return m_colour; }
    void setTexture(const gl::Texture2d* texture) { m_texture = texture; }
    const gl::Texture2d* getTexture() const { return m_texture; }
    bool isTransparent() const { return isTransparentColour(m_colour); }
    DeferredWidgetManager* getManager() const { return m_manager; }

protected:
    DeferredWidget() = default;
    /// The next record of this type in the pass, null when the pass or the type's technique
    /// is missing.
    void* nextRecord(unsigned passId) const;

private:
    friend class WidgetFactory;
    Colour m_colour{1, 0, 1, 1};
    const gl::Texture2d* m_texture = nullptr;
    DeferredWidgetManager* m_manager = nullptr;
};

class KVX2_API DeferredWidgetManager : public kvtl::allocated<false>
{
public:
    DeferredWidgetManager(const DeferredWidgetManager&) = delete;
    DeferredWidgetManager& operator=(const DeferredWidgetManager&) = delete;
    /// Deletes the prototype; the technique is released by destroy.
    virtual ~DeferredWidgetManager();
    virtual unsigned type() const = 0;
    /// Runs the technique's per-frame update for the container; false without a technique.
    /// Types with transparent records add their depth entries first.
    virtual bool update(gl::Device* device, const Ray& eye, DepthSortedEntries& front, DepthSortedEntries& back,
                        DeferredWidgetContainer* container);

    /// Chooses the technique: gl3 with geometry shaders, else gl2 with OpenGL 2.0, else gl1,
    /// each only when its create succeeds. False when no technique could be made.
    bool init(gl::Device* device);
    bool destroy(gl::Device* device);
    bool render(Viewport* viewport, DeferredWidgetContainer* container, bool clearAfter);
    void clear(DeferredWidgetContainer* container);
    /// This type's container in a pass of the device, null when there is no such pass.
    DeferredWidgetContainer* getContainer(unsigned passId) const;
    /// The next record of this type in the pass; null when the pass is missing or the type
    /// has no working technique (its records would never be drawn).
    void* getNextRecord(unsigned passId) const;

    DeferredWidget* getWidget() const { return m_prototype; }
    WidgetFactory* getFactory() const { return m_factory; }
    gl::Technique* getTechnique() const { return m_technique; }
    gl::Technique::Api getTechniqueApi() const { return m_api; }
    gl::Device* getDevice() const { return m_device; }
    std::size_t recordSize() const { return m_recordSize; }


protected:
    explicit DeferredWidgetManager(std::size_t recordSize) : m_recordSize(recordSize) {}
    Status registerWidgetTechnique(gl::Technique::Api api, TechniqueFactory factory);

private:
    friend class WidgetFactory;
    bool tryLevel(gl::Device* device, gl::Technique::Api api);

    WidgetFactory* m_factory = nullptr;
    TechniqueFactory m_factories[3] = {};
    gl::Technique* m_technique = nullptr;
    gl::Technique::Api m_api = gl::Technique::kGL1;
    DeferredWidget* m_prototype = nullptr;
    gl::Device* m_device = nullptr;
    std::size_t m_recordSize;
};

/// One type's records in one pass, in a buffer of 32 records that grows by half.
class KVX2_API DeferredWidgetContainer : public kvtl::allocated<false>
{
public:
    DeferredWidgetContainer(std::size_t recordSize, DeferredWidgetManager* manager);
    DeferredWidgetContainer(const DeferredWidgetContainer&) = delete;
    DeferredWidgetContainer& operator=(const DeferredWidgetContainer&) = delete;
    virtual ~DeferredWidgetContainer() = default;
    /// Room for one more record, valid until the next call; null for a composite type.
    virtual void* getNextWidget();
    virtual void clear() { m_count = 0; }
    virtual bool update(gl::Device* device, const Ray& eye, DepthSortedEntries& front, DepthSortedEntries& back);
    virtual bool shouldDraw() const { return m_count != 0; }

    std::size_t numWidgets() const { return m_count; }
    const void* getWidgetData(std::size_t index) const;
    std::size_t maxNumWidgets() const { return m_recordSize != 0 ? m_buffer.size() / m_recordSize : 0; }
    std::size_t recordSize() const { return m_recordSize; }
    bool render(Viewport* viewport);
    unsigned type() const;
    DeferredWidgetManager* getManager() const { return m_manager; }


protected:
    /// Hands out the next record of a buffer, growing it by half first when the new count
    /// reaches its capacity.
    void* takeRecord(kvx::pod_vector<char>& buffer, std::size_t& count);

    DeferredWidgetManager* m_manager;
    std::size_t m_recordSize;
    std::size_t m_count = 0;
    kvx::pod_vector<char> m_buffer;
};

/// The container of a type whose records can be transparent: the prototype's colour at the
/// time of the draw decides which of the two buffers takes the record.
class KVX2_API DeferredTransparentWidgetContainer : public DeferredWidgetContainer
{
public:
    DeferredTransparentWidgetContainer(std::size_t recordSize, DeferredWidgetManager* manager);
    void* getNextWidget() override;
    void clear() override;
    bool shouldDraw() const override { return m_count != 0 || m_transparentCount != 0; }

    std::size_t numTransparentWidgets() const { return m_transparentCount; }
    const void* getTransparentWidgetData(std::size_t index) const;
    std::size_t maxNumTransparentWidgets() const
    {
        return m_recordSize != 0 ? m_transparent.size() / m_recordSize : 0;
    }

private:
    std::size_t m_transparentCount = 0;
    kvx::pod_vector<char> m_transparent;
};

/// A new technique of type T through KVTL, null when the allocation fails.
template <typename T>
gl::Technique* makeTechnique()
{
    void* block = kvtl::KVTLAlloc(sizeof(T));
    return block != nullptr ? ::new (block) T : nullptr;
}

} // namespace kvx::widgets
