#pragma once

// One picking question from a viewport: a ray (a click) or a frustum (a marquee), the pixel
// rectangle it came from, the filter to apply and the list that receives the answer.

#include "kvx2/src/SelectionFilter.h"
#include "kvx2/src/SelectionList.h"
#include "platform/kvx2foundation/Maths.h"

namespace kvx {

class KVX2_API SelectionRequest
{
public:
    /// The rectangle is normalised (min and max of the two corners).
    SelectionRequest(Viewport* viewport, const SelectionFilter& filter, int x0, int y0, int x1, int y1);

    /// A ray request; up is (0, 1, 0), or (0, 0, 1) when the ray runs nearly along it.
    void init(const Vector3& origin, const Vector3& direction);
    /// A frustum request: four near corners, then four far ones.
    void init(const Vector3 corners[8], bool flag);
    bool isFrustumTest() const { return !m_ray; }
    Ray getRay() const;
    Ray getRay(const Matrix& m) const;
    Frustum getFrustum() const;
    /// The frustum with its corners (or the ray) moved by m; a mirroring m swaps the near and
    /// far corners so the planes keep their winding.
    Frustum getFrustum(const Matrix& m) const;
    /// Moves the request by m in place.
    void transform(const Matrix& m);

    Viewport* getViewport() const { return m_viewport; }
    SelectionList& getSelectionList() { return m_list; }
    const SelectionList& getSelectionList() const { return m_list; }
    const SelectionFilter& getFilter() const { return m_filter; }
    int minX() const { return m_minX; }
    int minY() const { return m_minY; }
    int maxX() const { return m_maxX; }
    int maxY() const { return m_maxY; }
    unsigned getSelectMode() const { return m_selectMode; }
    void setSelectMode(unsigned mode) { m_selectMode = mode; }
    const Vector3& point(std::size_t i) const { return m_points[i]; }

private:
    int m_minX, m_minY, m_maxX, m_maxY;
    Vector3 m_points[8];
    Viewport* m_viewport;
    SelectionList m_list;
    SelectionFilter m_filter;
    bool m_ray = false;
    bool m_flag = false;
    unsigned m_selectMode = 0;
};

} // namespace kvx
