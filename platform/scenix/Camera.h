#pragma once

// Cameras. A camera looks along -z of its own frame with +y up; its orientation turns that
// frame into the world.

#include "platform/scenix/Object.h"

namespace nvsg {

class SCENIX_API Camera : public Object
{
public:
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    const nvmath::Vec3f& getPosition() const { return m_position; }
    void setPosition(const nvmath::Vec3f& p) { m_position = p; }
    const nvmath::Quatf& getOrientation() const { return m_orientation; }
    void setOrientation(const nvmath::Quatf& q) { m_orientation = nvmath::normalize(q); }
    /// Looks along direction with up as near to up as it can be; false (unchanged) when
    /// direction is zero or parallel to up.
    bool setOrientation(const nvmath::Vec3f& direction, const nvmath::Vec3f& up);
    nvmath::Vec3f getDirection() const;
    /// Turns the camera the shortest way onto direction (a zero direction is ignored).
    void setDirection(const nvmath::Vec3f& direction);
    nvmath::Vec3f getUpVector() const;
    float getFocusDistance() const { return m_focusDistance; }
    void setFocusDistance(float d) { m_focusDistance = d; }

    /// Moves the position by delta, given in camera space when cameraRelative.
    void move(const nvmath::Vec3f& delta, bool cameraRelative);
    /// Turns position and orientation by angle about axis (camera space when cameraRelative)
    /// through the point targetDistance ahead of the camera.
    void orbit(const nvmath::Vec3f& axis, float targetDistance, float angle, bool cameraRelative);
    /// Turns the orientation by angle about axis (camera space when cameraRelative).
    void rotate(const nvmath::Vec3f& axis, float angle, bool cameraRelative);
    /// World to camera-space matrix (row vectors).
    nvmath::Mat44f getWorldToViewMatrix() const;

protected:
    Camera() = default;
    nvmath::Vec3f toWorld(const nvmath::Vec3f& v, bool cameraRelative) const;

private:
    nvmath::Vec3f m_position{0.0f, 0.0f, 1.0f};
    nvmath::Quatf m_orientation;
    float m_focusDistance = 1.0f;
};

/// A camera with a view frustum: clip distances, a window aspect, zooming and pick rays.
class SCENIX_API FrustumCamera : public Camera
{
public:
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    float getNearDistance() const { return m_near; }
    void setNearDistance(float d) { m_near = d; }
    float getFarDistance() const { return m_far; }
    void setFarDistance(float d) { m_far = d; }
    /// Width over height of the window the camera shows.
    float getAspectRatio() const { return m_aspect; }
    void setAspectRatio(float a) { m_aspect = a > 0.0f ? a : 1.0f; }

    /// Places the camera, keeping its direction, so that sphere fills the view: fovy is the
    /// field of view to use (a perspective camera keeps its own when fovy is negative);
    /// adjustClipPlanes puts near and far around the sphere. A sphere of radius 0 or less
    /// is refused (false), as is one that is not finite.
    virtual bool zoom(const nvmath::Sphere3f& sphere, float fovy, bool adjustClipPlanes) = 0;
    /// Magnifies the view by factor (above 1 zooms in); a factor of 0 or less, or not finite,
    /// is refused.
    virtual bool zoom(float factor) = 0;
    /// The ray through pixel (x, y) of a width x height viewport, y counted from the bottom;
    /// false for an empty viewport.
    virtual bool getPickRay(int x, int y, int width, int height, nvmath::Vec3f& origin,
                            nvmath::Vec3f& direction) const = 0;
    /// World size of one pixel of a viewport height pixels high at distance d ahead.
    virtual float getPixelSize(float distance, int height) const = 0;
    /// The clip distances a render uses: the camera's own, widened (never narrowed) so that
    /// bounds (the scene's) lies between them, the near one kept above a share of the far
    /// one where the projection needs it. An empty or broken sphere leaves them as they are.
    virtual void getClipRangeHolding(const nvmath::Sphere3f& bounds, float& nearDistance, float& farDistance) const;

    /// The smallest near distance a perspective render uses, as a share of the far one: a
    /// near plane closer than that wastes the depth buffer.
    static constexpr float minimumNearShare = 1e-4f;

protected:
    FrustumCamera() = default;
    void fitClipPlanes(float distance, float radius);
    static bool isUsableSphere(const nvmath::Sphere3f& sphere);
    static bool isUsableFactor(float factor);

private:
    float m_near = 0.1f;
    float m_far = 1000.0f;
    float m_aspect = 1.0f;
};

class SCENIX_API PerspectiveCamera : public FrustumCamera
{
public:
    static nvutil::SmartPtr<PerspectiveCamera> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    /// Vertical field of view in radians.
    float getFieldOfView() const { return m_fieldOfView; }
    void setFieldOfView(float radians) { m_fieldOfView = radians; }

    bool zoom(const nvmath::Sphere3f& sphere, float fovy, bool adjustClipPlanes) override;
    bool zoom(float factor) override;
    bool getPickRay(int x, int y, int width, int height, nvmath::Vec3f& origin,
                    nvmath::Vec3f& direction) const override;
    float getPixelSize(float distance, int height) const override;
    void getClipRangeHolding(const nvmath::Sphere3f& bounds, float& nearDistance, float& farDistance) const override;

private:
    PerspectiveCamera() = default;

    float m_fieldOfView = 0.7853982f;
};

/// Orthographic camera: a window of fixed world size.
class SCENIX_API ParallelCamera : public FrustumCamera
{
public:
    static nvutil::SmartPtr<ParallelCamera> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    /// World height of the window.
    float getWindowHeight() const { return m_windowHeight; }
    void setWindowHeight(float h) { m_windowHeight = h; }

    bool zoom(const nvmath::Sphere3f& sphere, float fovy, bool adjustClipPlanes) override;
    bool zoom(float factor) override;
    bool getPickRay(int x, int y, int width, int height, nvmath::Vec3f& origin,
                    nvmath::Vec3f& direction) const override;
    float getPixelSize(float distance, int height) const override;

private:
    ParallelCamera() = default;

    float m_windowHeight = 1.0f;
};

using CameraSharedPtr = nvutil::SmartPtr<Camera>;
using FrustumCameraSharedPtr = nvutil::SmartPtr<FrustumCamera>;
using PerspectiveCameraSharedPtr = nvutil::SmartPtr<PerspectiveCamera>;
using ParallelCameraSharedPtr = nvutil::SmartPtr<ParallelCamera>;

} // namespace nvsg
