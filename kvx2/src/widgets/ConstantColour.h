#pragma once

// The programs of the widget techniques, loaded from the widget shader folder and shared
// (and reference counted by the device) by every technique that loads the same files.

#include "kvx2/src/gl/Technique.h"
#include "platform/kvx2foundation/Types.h"

namespace kvx::widgets {

/// A vertex and a fragment shader file of the widget shader folder linked into a program.
struct KVX2_API WidgetProgram
{
    gl::Shader* vertex = nullptr;
    gl::Shader* fragment = nullptr;
    gl::Program* program = nullptr;

    /// Loads the two files and links them; false, with everything released, when a step
    /// fails (the device logs which).
    bool create(gl::Device* device, const wchar_t* vertexFile, const wchar_t* fragmentFile);
    /// Releases the program and both shaders.
    void destroy(gl::Device* device);
    void bind() const;
    void unbind() const;
};

/// The unlit program that draws the fixed-function arrays in the colour they carry.
struct KVX2_API ConstantColourProgram : WidgetProgram
{
    /// Loads "constant_colour_gl2.vs" and ".fs".
    bool create(gl::Device* device);
};

/// The lit program of the solid widgets.
struct KVX2_API SolidProgram : WidgetProgram
{
    /// Loads "solid_widget_gl2.vs" and ".fs".
    bool create(gl::Device* device);
};

/// The path of a widget shader file: the widget shader folder followed by the name.
KVX2_API String widgetShaderPath(const wchar_t* fileName);

} // namespace kvx::widgets
