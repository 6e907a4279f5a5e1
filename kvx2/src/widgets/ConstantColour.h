#pragma once

// The unlit program that draws the fixed-function arrays in the colour they carry, shared
// (and reference counted by the device) by every technique that loads it.

#include "kvx2/src/gl/Technique.h"
#include "platform/kvx2foundation/Types.h"

namespace kvx::widgets {

struct KVX2_API ConstantColourProgram
{
    gl::Shader* vertex = nullptr;
    gl::Shader* fragment = nullptr;
    gl::Program* program = nullptr;

    /// Loads "constant_colour_gl2.vs" and ".fs" from the widget shader folder and links
    /// them; false, with everything released, when a step fails.
    bool create(gl::Device* device);
    /// Releases the program and both shaders.
    void destroy(gl::Device* device);
    void bind() const;
    void unbind() const;
};

/// The path of a widget shader file: the widget shader folder followed by the name.
KVX2_API String widgetShaderPath(const wchar_t* fileName);

} // namespace kvx::widgets
