#pragma once

// Factories of the session's scene content: triangle geometry for part shapes, bones and
// markers, and wrappers for materials, state sets, geometry nodes, transforms and lights.
// Every function fills new objects under their write locks and returns a reference the
// caller owns.

#include "platform/scenix/Nodes.h"


/// Box of full extents x, y, z around the origin: 36 flat-shaded vertices, indexed 0 to 35.
nvsg::PrimitiveSharedPtr createBoxGeometry(float x, float y, float z);
/// Octahedral rig bone of half width w and length L with its second ring at (c + 0.25) L;
/// axis order says which output components take the local u, v and h (along the bone).
nvsg::PrimitiveSharedPtr createBoneGeometry(float w, float L, float c, int axis0, int axis1, int axis2);
nvsg::PrimitiveSharedPtr createIcosahedronGeometry(float r);
/// UV sphere of slices s and stacks n (2 or more) with texture coordinates, tangents and
/// binormals; null when s is 0 or n below 2.
nvsg::PrimitiveSharedPtr createSphereGeometry(unsigned s, unsigned n, float r);
/// Cylinder along Y of radius r and length L from angle a0 to a1, 14 segments.
nvsg::PrimitiveSharedPtr createCylinderGeometry(float r, float L, float a0, float a1);
/// Capsule along Y: two hemispheres of radius r whose centres are L apart.
nvsg::PrimitiveSharedPtr createCapsuleGeometry(float r, float L);

nvsg::MaterialSharedPtr createMaterial(const nvmath::Vec3f& ambient, const nvmath::Vec3f& diffuse,
                                       const nvmath::Vec3f& specular, float specularExponent,
                                       const nvmath::Vec3f& emissive, float opacity, float reflectivity,
                                       float indexOfRefraction);
nvsg::StateSetSharedPtr createMaterialStateSet(const nvmath::Vec3f& ambient, const nvmath::Vec3f& diffuse,
                                               const nvmath::Vec3f& specular, float specularExponent,
                                               const nvmath::Vec3f& emissive, float opacity, float reflectivity,
                                               float indexOfRefraction);
nvsg::StateSetSharedPtr createSimpleMaterialStateSet(const nvmath::Vec3f& ambient, const nvmath::Vec3f& diffuse,
                                                     const nvmath::Vec3f& specular);
nvsg::StateSetSharedPtr createDiffuseStateSet(const nvmath::Vec3f& diffuse);

nvsg::GeoNodeSharedPtr createGeoNode(const nvsg::DrawableSharedPtr& drawable, const nvsg::StateSetSharedPtr& stateSet);
nvsg::TransformSharedPtr createTransformWithChild(const nvsg::NodeSharedPtr& child, const nvmath::Vec3f& translation,
                                                  const nvmath::Quatf& orientation, const nvmath::Vec3f& scaling);
nvsg::TransformSharedPtr createTransform(const nvmath::Vec3f& translation, const nvmath::Quatf& orientation);
nvsg::DirectedLightSharedPtr createDirectedLight(const nvmath::Vec3f& direction, const nvmath::Vec3f& diffuse);
