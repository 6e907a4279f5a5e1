/*
 * Helps techniques share GL resources: shaders are looked up on the device by file path and
 * programs by the shaders they consist of, and only when nothing matches is a new one built. A
 * match gains a reference, so callers hold one reference either way and have to release it through
 * the device. On failure the half-built object is destroyed and null returned. The shaders must
 * exist before makeVertexProgram, which compares them by pointer.
 */
#include "kvx2/src/gl/Technique.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/Program.h"
#include "kvx2/src/gl/Shader.h"


namespace kvx::gl {

// The sign of the 3x3 determinant tells a mirroring matrix. Scaling by (-1, 1, 1) gives x cross y
// = (0, 0, -1), whose dot product with (0, 0, 1) is -1, so the result is true; two negative axes
// cancel and give false. Elements 3, 7 and 11 are left out.
bool Technique::hasNegatedMatrix(const Matrix& m)
{
    const Vector3 x(m.m[0], m.m[1], m.m[2]);
    const Vector3 y(m.m[4], m.m[5], m.m[6]);
    const Vector3 z(m.m[8], m.m[9], m.m[10]);
    return x.cross(y).dot(z) < 0.0f;
}

namespace {

Shader* findShader(Device* device, const wchar_t* path)
{
    for (std::size_t i = 0; i < device->getNumShaders(); ++i) {
        Shader* shader = device->getShader(i);
        if (shader->getFileName() == path) {
            // The reference is taken for the caller; a newly created shader starts with a count of
            // one, so both routes hand over the same ownership.
            shader->incRef();
            return shader;
        }
    }
    return nullptr;
}

Shader* makeShader(Device* device, const wchar_t* path, bool vertex)
{
    if (device == nullptr || path == nullptr)
        return nullptr;
    if (Shader* shared = findShader(device, path))
        return shared;
    Shader* shader = vertex ? device->createVertexShader() : device->createFragmentShader();
    if (shader == nullptr)
        return nullptr;
    if (!shader->fromFile(path)) {
        Application::logError(vertex ? L"Failed to load vertex shader \"%s\"" : L"Failed to load fragment shader \"%s\"",
                              path);
        // fromFile has already stored the path, so a failed shader left on the device would be
        // found by the next lookup.
        device->destroyShader(shader);
        return nullptr;
    }
    if (!shader->compile()) {
        Application::logError(L"%S", shader->getErrorLog());
        device->destroyShader(shader);
        return nullptr;
    }
    return shader;
}

} // namespace

Shader* Technique::makeVertexShader(Device* device, const wchar_t* path)
{
    return makeShader(device, path, true);
}

Shader* Technique::makeFragmentShader(Device* device, const wchar_t* path)
{
    return makeShader(device, path, false);
}

Shader* Technique::makeGeometryShader(Device* device, const wchar_t* path, unsigned maxOutputVertices,
                                      PrimitiveType output)
{
    if (device == nullptr || path == nullptr)
        return nullptr;
    if (Shader* shared = findShader(device, path))
        return shared;
    // The input primitive is fixed to points; the caller chooses only the output type and the
    // vertex limit.
    Shader* shader = device->createGeometryShader(kPoints, output, maxOutputVertices);
    if (shader == nullptr)
        return nullptr;
    if (!shader->fromFile(path)) {
        Application::logError(L"Failed to load geometry shader \"%s\"", path);
        device->destroyShader(shader);
        return nullptr;
    }
    if (!shader->compile()) {
        Application::logError(L"Failed to compile geometry shader \"%s\". log:\n%S", path, shader->getErrorLog());
        device->destroyShader(shader);
        return nullptr;
    }
    return shader;
}

Program* Technique::makeVertexProgram(Device* device, Shader* vertex, Shader* fragment, Shader* geometry)
{
    if (device == nullptr)
        return nullptr;
    for (std::size_t i = 0; i < device->getNumPrograms(); ++i) {
        Program* program = device->getProgram(i);
        // The shader count is checked as well, so a request without a geometry stage does not
        // match a three-stage program that shares its first two shaders.
        const bool two = geometry == nullptr && program->numShaders() == 2 && program->getShader(0) == vertex &&
                         program->getShader(1) == fragment;
        const bool three = geometry != nullptr && program->numShaders() == 3 && program->getShader(0) == vertex &&
                           program->getShader(1) == fragment && program->getShader(2) == geometry;
        if (two || three) {
            program->incRef();
            return program;
        }
    }
    Program* program = device->createProgram();
    if (program == nullptr)
        return nullptr;
    // The same order as the lookup above compares: vertex, fragment, geometry.
    program->addShader(vertex);
    program->addShader(fragment);
    if (geometry != nullptr)
        program->addShader(geometry);
    const bool linked = program->link();
    // Unbinding comes before the result is examined, so it happens on failure too, ahead of the
    // program's destruction.
    program->unbind();
    if (!linked) {
        device->destroyProgram(program);
        return nullptr;
    }
    return program;
}

} // namespace kvx::gl
