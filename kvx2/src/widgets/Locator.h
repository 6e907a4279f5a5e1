#pragma once

// A three-axis cross placed by a matrix, reaching one unit of its scale each way.

#include "kvx2/src/widgets/WidgetTechnique.h"

namespace kvx::widgets {

struct alignas(16) LocatorData
{
    PackedTransform transform; // rows as given, no mirror test
    float colour[4];
};

class KVX2_API Locator : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 67;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Matrix& matrix, unsigned passId) const;

    /// Whether any of the three axis lines of the given half-length meets the frustum, which
    /// is given in the locator's own space.
    static bool intersects(const Frustum& frustum, float size);
    /// The nearest of the three axis lines that the ray passes within the tolerance of:
    /// distance from the ray's origin and the point on the line.
    static bool intersects(const Ray& ray, float size, float tolerance, float& distance, Vector3& point);

protected:
    Locator() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API LocatorManager : public DeferredWidgetManager
{
public:
    LocatorManager();
    unsigned type() const override { return Locator::kTypeId; }
    LocatorData* getNextLocatorData(unsigned passId) const
    {
        return static_cast<LocatorData*>(getNextRecord(passId));
    }
};

class KVX2_API gl1_Locator : public WidgetTechnique
{
protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;
};

class KVX2_API gl2_Locator : public ConstantColourTechnique<gl1_Locator>
{
};

} // namespace kvx::widgets
