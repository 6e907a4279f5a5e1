#pragma once

// Coloured line segments collected during a frame and shown through one geometry node.

#include "app/capture/KVPMath.h"
#include "kvtl/pod_vector.h"
#include "platform/scenix/Nodes.h"

#include <memory>

class DebugLineList
{
public:
    DebugLineList();
    ~DebugLineList();
    DebugLineList(const DebugLineList&) = delete;
    DebugLineList& operator=(const DebugLineList&) = delete;

    void addLine(const nvmath::Vec3f& from, const nvmath::Vec3f& to, const nvmath::Vec3f& colour);
    /// A cross of three segments through position along the world axes.
    void addPoint(const nvmath::Vec3f& position, float size, const nvmath::Vec3f& colour);
    /// The transform's axes from its translation, red, green and blue.
    void addCoordinateFrame(const KVP::Matrix34& transform, float size);
    /// A circle in the transform's frame: component a = cos t radius, b = 0, c = sin t radius.
    void addCircle(const KVP::Matrix34& transform, float radius, const nvmath::Vec3f& colour, int a, int b, int c);
    /// The 12 edges of the box of half extents around the transform's translation.
    void addBox(const KVP::Matrix34& transform, const nvmath::Vec3f& halfExtents, const nvmath::Vec3f& colour);
    /// An octahedral bone of eight segments from start to end.
    void addBone(const nvmath::Vec3f& start, const nvmath::Vec3f& end, const nvmath::Vec3f& up,
                 const nvmath::Vec3f& colour, float width);

    /// Hands the segments to the scene; with clear the arrays are emptied afterwards.
    void flush(bool clear);
    /// Empties the point and colour arrays without touching the geometry.
    void clear()
    {
        if (m_shown) {
            takeSpare();
            return;
        }
        m_lines->points.clear();
        m_lines->colours.clear();
        updateRoom();
    }
    /// Draws the lines over the scene (on) or within it.
    void setOverlay(bool on);
    bool isOverlay() const;
    /// Whether the outline bit of the geometry node's mask is set.
    bool isOutlined() const;

    /// The node owners hang into their scene branch.
    const nvsg::TransformSharedPtr& getTransform() const { return m_transform; }
    const nvsg::GeoNodeSharedPtr& getGeoNode() const { return m_geoNode; }
    const kvtl::pod_vector<nvmath::Vec3f>& getPoints() const { return m_lines->points; }
    const kvtl::pod_vector<nvmath::Vec3f>& getColours() const { return m_lines->colours; }
    bool isAttached() const { return m_attached; }

private:
    /// Where a shape's segments go: two points and two colours each.
    struct Room
    {
        nvmath::Vec3f* points;
        nvmath::Vec3f* colours;
    };
    /// Room for count (at least one) segments at the end of both arrays; null pointers, with
    /// nothing added, when out of memory.
    Room appendSegments(std::size_t count)
    {
        const std::size_t n = 2 * count;
        if (m_room < n && !makeRoom(n))
            return {nullptr, nullptr};
        m_room -= n;
        return {m_lines->points.extend_within(n), m_lines->colours.extend_within(n)};
    }
    bool makeRoom(std::size_t points);
    void takeSpare();
    void updateRoom();

    /// The two arrays of one frame's segments.
    struct Segments
    {
        kvtl::pod_vector<nvmath::Vec3f> points;
        kvtl::pod_vector<nvmath::Vec3f> colours;
    };

    nvsg::GeoNodeSharedPtr m_geoNode;
    nvsg::TransformSharedPtr m_transform;
    nvsg::VertexAttributeSetSharedPtr m_vertexAttributeSet;
    nvsg::PrimitiveSharedPtr m_primitive;
    nvsg::StateSetSharedPtr m_stateSet;
    // The scene is handed the segments themselves, not a copy: while it shows m_lines (m_shown)
    // they stay as they are, and whatever comes next is written into the spare set, which the
    // scene let go of when it took m_lines.
    std::shared_ptr<Segments> m_lines;
    std::shared_ptr<Segments> m_spare;
    // Points both arrays can take without growing; none while the scene shows them, so a shape
    // checks one count before it writes.
    std::size_t m_room = 0;
    bool m_shown = false;
    bool m_attached = false;
};
