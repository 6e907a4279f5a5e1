#pragma once

// The bone glyph of skeletons: a four-sided pyramid from a joint towards its child.

#include "kvx2/src/widgets/WidgetTechnique.h"

#include <cstdint>

namespace kvx::widgets {

struct alignas(16) JointLinkData
{
    PackedTransform transform; // the joint's rows as given, no mirror test
    float child[4];            // the child's translation row
    float colour[3];
    float size;
};

/// One vertex of a link: position (x, y, z, 1) and colour (r, g, b, 1).
struct JointLinkVertex
{
    float position[4];
    float colour[4];
};

/// The five vertices (base square, then the child) and sixteen line indices of one link,
/// the indices offset by firstVertex.
KVX2_API void buildJointLink(const JointLinkData& link, JointLinkVertex (&vertices)[5], std::uint32_t (&indices)[16],
                             std::uint32_t firstVertex);

class KVX2_API JointLink : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 76;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// The half-width of the pyramid's base and its distance from the joint.
    void setSize(float size) { m_size = size; }
    float getSize() const { return m_size; }
    void draw(const Matrix& joint, const Matrix& child, unsigned passId) const;

protected:
    JointLink() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    float m_size = 1.0f;
};

class KVX2_API JointLinkManager : public DeferredWidgetManager
{
public:
    JointLinkManager();
    unsigned type() const override { return JointLink::kTypeId; }
    JointLinkData* getNextJointLinkData(unsigned passId) const
    {
        return static_cast<JointLinkData*>(getNextRecord(passId));
    }
};

class KVX2_API gl1_JointLink : public WidgetTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;

private:
    gl::VertexLayout* m_layout = nullptr;
    gl::VertexBuffer* m_vertices = nullptr;
    gl::VertexBuffer* m_indices = nullptr;
};

class KVX2_API gl2_JointLink : public ConstantColourTechnique<gl1_JointLink>
{
};

} // namespace kvx::widgets
