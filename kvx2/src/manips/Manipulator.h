#pragma once

// The base of every interactive viewport handle: the virtual interface a driver calls, the
// sizing rule that keeps a handle at a constant size on screen, the highlighted component and
// the change callbacks. Manipulators live on the KVTL heap.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/Containers.h"
#include "kvx2/src/manips/ManipViewport.h"

#include "kvtl/allocator.h"

#include <cstddef>
#include <new>

namespace kvx {

class Node;
class Scene;

namespace manips {

/// Component value that means "no component".
constexpr unsigned kNoComponent = 0x7fffffff;
/// The largest float: the depth of "no hit".
constexpr float kNoDepth = 3.4028235e38f;

enum ManipulatorType : int {
    kAimManipulatorType = 0, kAngleManipulatorType = 1, kDistanceManipulatorType = 2, kOptionManipulatorType = 3,
    kRotateManipulatorType = 4, kScaleManipulatorType = 5, kToggleManipulatorType = 6, kTranslateManipulatorType = 7,
    kBaseManipulatorType = 8
};

class KVX2_API Manipulator
{
public:
    enum ManipSizingMode : int { kScreenSize = 0, kFixedSize = 1 };
    using Callback = void (*)(Manipulator* manipulator, void* userData);

    Manipulator() = default;
    Manipulator(const Manipulator& other) = default;
    Manipulator& operator=(const Manipulator& other) = default;
    virtual ~Manipulator();

    virtual ManipulatorType getType() const { return kBaseManipulatorType; }
    virtual Status render(const ManipViewport& viewport, unsigned pass);
    virtual Status onPress(const ManipViewport& viewport, const ManipEvent& event);
    virtual Status onRelease(const ManipViewport& viewport, const ManipEvent& event);
    virtual Status onDrag(const ManipViewport& viewport, const ManipEvent& event);
    virtual Status onPassive(const ManipViewport& viewport, const ManipEvent& event);
    /// Whether the event's pixel is over the handle; then the hit's depth (smaller is nearer)
    /// and component.
    virtual bool hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                         unsigned& component);
    virtual void selectManip(const ManipViewport& viewport, unsigned component, bool modifier);
    virtual void cancelSelect();
    virtual const void* getChangePacket() const;
    virtual void updateFromPacket(const void* packet);
    /// Re-reads the connected attributes into the manipulator's own state.
    virtual void update();
    virtual void onSceneChanged(Scene& scene, bool flag);
    virtual void clearReferences();
    virtual void removeReference(Node* node);

    void setSizingMode(ManipSizingMode mode) { m_sizingMode = mode; }
    ManipSizingMode getSizingMode() const { return m_sizingMode; }
    bool is(ManipulatorType type) const { return getType() == type; }
    unsigned getHighlightedComponent() const { return m_highlighted; }

    /// Appends a callback under the smallest key not in use and returns the key.
    unsigned registerCallback(Callback function, void* userData);
    Status unregisterCallback(unsigned key);

    /// kFail (and nothing changes) when the component is already the highlighted one.
    Status onHighlight(unsigned component);

    static void* operator new(std::size_t size);
    static void* operator new[](std::size_t size);
    static void operator delete(void* block);
    static void operator delete[](void* block);
    static void* operator new(std::size_t, void* place) { return place; }
    static void operator delete(void*, void*) {}

    /// depth along the line of sight / 1000 (the orthographic size for an orthographic
    /// camera, which writes no distance).
    static float computeManipRatio(const ManipViewport& viewport, const Vector3& point, float* distance);
    static float computeManipRatio(const ManipViewport& viewport, const Matrix& frame, float* distance)
    {
        return computeManipRatio(viewport, frame.getTranslation(), distance);
    }

protected:
    void notifyChanged();

    struct CallbackEntry
    {
        Callback function = nullptr;
        void* userData = nullptr;
        unsigned key = 0;
    };

    ManipSizingMode m_sizingMode = kScreenSize;
    unsigned m_highlighted = kNoComponent;
    pod_vector<CallbackEntry> m_callbacks;
};

// Shared helpers of the kinds.

/// A copy of source, or a new object when it is null, on the KVTL heap: the reference objects
/// the kinds own live there as the manipulators do.
template <typename T>
T* newOnKvtl(const T* source)
{
    void* block = kvtl::KVTLAlloc(sizeof(T));
    if (block == nullptr)
        throw std::bad_alloc();
    return source != nullptr ? new (block) T(*source) : new (block) T();
}

template <typename T>
void deleteOnKvtl(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    kvtl::KVTLFree(object);
}

/// Where the ray meets the plane ahead of its origin; false when it is parallel, meets it
/// behind the origin, or the result is not finite.
KVX2_API bool intersectPlane(const Plane& plane, const Ray& ray, Vector3& point);
/// The ray from the near point under the pixel toward the far point (direction normalised).
KVX2_API Ray pickRay(const ManipViewport& viewport, const ManipEvent& event);
/// The camera-facing frame of the dials and handle glyphs: rows camera right, camera third
/// row and camera up, normalised, translated to centre.
KVX2_API Matrix cameraFacingFrame(const Matrix& camera, const Vector3& centre);
KVX2_API Colour mixDisabled(const Colour& disabled, const Colour& axis);
/// Depth of a point along the line of sight: the ratio's distance, or for an orthographic
/// camera (whose ratio reports none) the projected depth, so a nearer handle reports less.
KVX2_API float lineOfSightDepth(const ManipViewport& viewport, const Vector3& point);
/// The handle glyph of the angle and distance kinds: a camera-facing ring and a sphere in it.
KVX2_API void drawHandleGlyph(ManipCanvas& canvas, const Matrix& camera, const Vector3& centre, float size, bool highlighted);
/// Reads a vector from one vector attribute, or from three float attributes once all three
/// are valid; false (and value unchanged) otherwise.
KVX2_API bool readVectorHandles(const Attribute handles[3], Vector3& value);
/// Takes a vector attribute into the first handle, or three float attributes into all three.
KVX2_API Status setVectorHandles(Attribute handles[3], Vector3& value, const Attribute& vector);
KVX2_API Status setVectorHandles(Attribute handles[3], Vector3& value, const Attribute& x, const Attribute& y, const Attribute& z);
/// Empties the handle group when its first handle belongs to the node.
KVX2_API void releaseVectorHandles(Attribute handles[3], const Node* node);
/// Empties the handle when its attribute belongs to the node.
KVX2_API void releaseHandle(Attribute& handle, const Node* node);

} // namespace manips
} // namespace kvx
