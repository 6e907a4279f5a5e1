#pragma once

// Wire outlines of circles, disc sectors, cones, cylinders, capsules, hemispheres and
// tapered elliptic cylinders, each a unit shape scaled and placed by the record's rows.

#include "kvx2/src/widgets/WireTechniques.h"

namespace kvx::widgets {

/// X row, Z row and centre: the circle lies in their plane with radii |X| and |Z|.
struct alignas(16) WireCircleData {
    float x[4];
    float z[4];
    float centre[4];
    float colour[4];
};

struct alignas(16) WireDiscData {
    float x[4];
    float z[4];
    float centre[4];
    float colour[4];
    float startAngle, endAngle, unused[2];
};

struct alignas(16) WireConeData {
    PackedTransform transform;
    float colour[4];
    float height, radius, unused[2];
};

struct alignas(16) WireCylinderData {
    PackedTransform transform;
    float colour[4];
};

struct alignas(16) WireCapsuleData {
    float matrix[16];
    float colour[4];
    float length, radius, unused[2];
};

struct alignas(16) WireHemiSphereData {
    PackedTransform transform;
    float colour[4];
};

struct alignas(16) WireSlopedCylinderData {
    PackedTransform transform;
    float colour[4];
    float r1, r2, r3, r4; // X radius at -Z, +Z; Y radius at -Z, +Z
};

class KVX2_API WireCircle : public DeferredWidget {
    KVX_WIDGET_TYPE(WireCircle, 5)
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_RECORD_MANAGER(WireCircle, WireCircleData)

class KVX2_API WireDisc : public DeferredWidget {
    KVX_WIDGET_TYPE(WireDisc, 8)
    /// A sector of the unit disc in the XZ plane, angles from +X towards +Z.
    void draw(const Matrix& matrix, float startAngle, float endAngle, unsigned passId) const;
};
KVX_RECORD_MANAGER(WireDisc, WireDiscData)

class KVX2_API WireCone : public DeferredWidget {
    KVX_WIDGET_TYPE(WireCone, 6)
    /// Base circle of the radius around T in the X-Z plane, apex at T + height * Y.
    void draw(const Matrix& matrix, float baseRadius, float height, unsigned passId) const;
};
KVX_RECORD_MANAGER(WireCone, WireConeData)

class KVX2_API WireCylinder : public DeferredWidget {
    KVX_WIDGET_TYPE(WireCylinder, 7)
    /// Radius 1, length 1 along Z, centred on T, all in units of the rows.
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_RECORD_MANAGER(WireCylinder, WireCylinderData)

class KVX2_API WireCapsule : public DeferredWidget {
    KVX_WIDGET_TYPE(WireCapsule, 4)
    /// A cylinder of the radius and length along Z closed by two hemispherical caps.
    void draw(const Matrix& matrix, float radius, float length, unsigned passId) const;
};
KVX_RECORD_MANAGER(WireCapsule, WireCapsuleData)

class KVX2_API WireHemiSphere : public DeferredWidget {
    KVX_WIDGET_TYPE(WireHemiSphere, 12)
    /// The unit dome over +Y.
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_RECORD_MANAGER(WireHemiSphere, WireHemiSphereData)

class KVX2_API WireSlopedCylinder : public DeferredWidget {
    KVX_WIDGET_TYPE(WireSlopedCylinder, 17)
    void draw(const Matrix& matrix, float r1, float r2, float r3, float r4, unsigned passId) const;
};
KVX_RECORD_MANAGER(WireSlopedCylinder, WireSlopedCylinderData)

// ---- techniques

class KVX2_API gl1_WireCircle : public WireListTechnique {
protected:
    void compile(unsigned) const override;
    Matrix placement(const void* record) const override;
};

/// The 33-point loop, two pixels wide, from "wire_circle_gl3.gs"; also the circle's Api 1 technique.
class KVX2_API gl3_WireCircle : public GeometryShaderTechnique {
public:
    gl3_WireCircle();
};

class KVX2_API gl1_WireDisc : public WireTechnique {
protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;
};

class KVX2_API gl2_WireDisc : public WireBufferTechnique {
public:
    gl2_WireDisc() : WireBufferTechnique(34, 2560) { }

protected:
    void writePositions(const void* record, Vector3* out) const override;
};

/// The sector outline between the record's angles, from "wire_disc_gl3.gs".
class KVX2_API gl3_WireDisc : public GeometryShaderTechnique {
public:
    gl3_WireDisc();
};

class KVX2_API gl1_WireCone : public WireListTechnique {
protected:
    void compile(unsigned) const override;
    Matrix placement(const void* record) const override;
};
class KVX2_API gl2_WireCone : public ConstantColourTechnique<gl1_WireCone> { };

class KVX2_API gl1_WireCylinder : public WireListTechnique {
protected:
    void compile(unsigned) const override;
};
class KVX2_API gl2_WireCylinder : public ConstantColourTechnique<gl1_WireCylinder> { };

class KVX2_API gl1_WireCapsule : public WireListTechnique {
public:
    gl1_WireCapsule() : WireListTechnique(2) { }

protected:
    void compile(unsigned list) const override;
    bool renderRecords(const DeferredWidgetContainer& container) override;
};
class KVX2_API gl2_WireCapsule : public ConstantColourTechnique<gl1_WireCapsule> { };

class KVX2_API gl1_WireHemiSphere : public WireListTechnique {
protected:
    void compile(unsigned) const override;
};
class KVX2_API gl2_WireHemiSphere : public ConstantColourTechnique<gl1_WireHemiSphere> { };

class KVX2_API gl1_WireSlopedCylinder : public WireListTechnique {
protected:
    void compile(unsigned) const override;
    bool renderRecords(const DeferredWidgetContainer& container) override;
};
class KVX2_API gl2_WireSlopedCylinder : public ConstantColourTechnique<gl1_WireSlopedCylinder> { };

/// The 16 rim points of a disc sector, from the start angle to the end angle.
KVX2_API float discAngle(float startAngle, float endAngle, int j);

} // namespace kvx::widgets
