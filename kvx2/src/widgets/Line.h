/*
 * Declares a widget whose record can be drawn as it stands: a line is two vertices laid out the
 * way the vertex arrays read them. Line fills the records, LineManager sets their size and
 * registers the techniques, and gl1_Line draws them.
 */
#pragma once

// A line between two points in one colour, drawn opaque.

#include "kvx2/src/widgets/WidgetTechnique.h"

namespace kvx::widgets {

struct alignas(16) LineVertex
{
    float position[4];
    float colour[4];
};

// Nothing may be added around the two vertices, since the drawing code counts exactly two per
// record.
struct alignas(16) LineData
{
    LineVertex start;
    LineVertex end;
};

class KVX2_API Line : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 66;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Vector3& start, const Vector3& end, unsigned passId) const;

protected:
    Line() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API LineManager : public DeferredWidgetManager
{
public:
    LineManager();
    unsigned type() const override { return Line::kTypeId; }
    LineData* getNextLineData(unsigned passId) const { return static_cast<LineData*>(getNextRecord(passId)); }
};

class KVX2_API gl1_Line : public WidgetTechnique
{
protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;
};

class KVX2_API gl2_Line : public ConstantColourTechnique<gl1_Line>
{
};

} // namespace kvx::widgets
