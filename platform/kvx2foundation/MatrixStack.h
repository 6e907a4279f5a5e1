#pragma once

// A stack of row-vector matrices whose top is the matrix a renderer loads; every operation
// applies its transform before the current top (in the top's local frame).

#include "platform/kvx2foundation/Maths.h"

#include <vector>

namespace kvx {

class MatrixStack
{
public:
    MatrixStack() : m_stack(1, Matrix::kIdentity) {}

    /// Pushes a copy of the top.
    void push() { m_stack.push_back(m_stack.back()); }
    /// Pops the top; the bottom entry stays.
    void pop()
    {
        if (m_stack.size() > 1)
            m_stack.pop_back();
    }
    std::size_t size() const { return m_stack.size(); }

    void identity() { m_stack.back() = Matrix::kIdentity; }
    void load(const Matrix& m) { m_stack.back() = m; }
    /// The given matrix applies to vertices first.
    /// Applies an affine matrix first: its fourth components are not read, so packed
    /// transforms rebuilt with zeros there place their vertices as intended.
    void mult(const Matrix& m)
    {
        Matrix affine = m;
        affine.m[3] = affine.m[7] = affine.m[11] = 0.0f;
        affine.m[15] = 1.0f;
        m_stack.back() = affine * m_stack.back();
    }
    void rotate(const Quat& q) { mult(Matrix::fromQuatTranslation(q, Vector3::kZero)); }
    void rotate(const Vector3& axis, float radians)
    {
        Vector3 unit = axis;
        if (!unit.normalise())
            return;
        rotate(Quat::fromAxisAngle(unit, radians));
    }
    void scale(const Vector3& s)
    {
        Matrix m;
        m.m[0] = s.x;
        m.m[5] = s.y;
        m.m[10] = s.z;
        mult(m);
    }
    void translate(const Vector3& t)
    {
        Matrix m;
        m.setTranslation(t);
        mult(m);
    }

    const Matrix& top() const { return m_stack.back(); }
    /// The matrix to load into GL: row vectors with the translation in elements 12 to 14 are
    /// GL's column-major layout as they stand.
    const float* renderTM() const { return m_stack.back().m; }

private:
    std::vector<Matrix> m_stack;
};

} // namespace kvx
