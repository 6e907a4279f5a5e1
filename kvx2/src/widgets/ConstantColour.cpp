/*
 * Loads a vertex and a fragment shader file and links them into a program that widget techniques
 * can bind. WidgetProgram does the work, and the two derived programs just name their files. A
 * create() that succeeds has to be paired with destroy() on the same device.
 */
#include "kvx2/src/widgets/ConstantColour.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/Program.h"

namespace kvx::widgets {

namespace {

// Technique's shader helpers are protected; this gives the widgets' shared program access.
struct ShaderMaker : gl::Technique
{
    using gl::Technique::makeFragmentShader;
    using gl::Technique::makeVertexProgram;
    using gl::Technique::makeVertexShader;
};

} // namespace

String widgetShaderPath(const wchar_t* fileName)
{
    // No separator is inserted, so the folder path has to end with one.
    return Application::getWidgetShadersPath() + fileName;
}

bool WidgetProgram::create(gl::Device* device, const wchar_t* vertexFile, const wchar_t* fragmentFile)
{
    vertex = ShaderMaker::makeVertexShader(device, widgetShaderPath(vertexFile).c_str());
    // Later steps run only if the earlier ones gave a result, so the single test of program below
    // covers a failure at any step. This relies on the three pointers being null on entry.
    if (vertex != nullptr)
        fragment = ShaderMaker::makeFragmentShader(device, widgetShaderPath(fragmentFile).c_str());
    if (fragment != nullptr)
        program = ShaderMaker::makeVertexProgram(device, vertex, fragment, nullptr);
    if (program == nullptr) {
        destroy(device);
        return false;
    }
    return true;
}

void WidgetProgram::destroy(gl::Device* device)
{
    // The null tests let this clean up a half-built program, and the reset below makes a second
    // call harmless.
    if (program != nullptr)
        device->destroyProgram(program);
    if (vertex != nullptr)
        device->destroyShader(vertex);
    if (fragment != nullptr)
        device->destroyShader(fragment);
    program = nullptr;
    vertex = fragment = nullptr;
}

void WidgetProgram::bind() const
{
    if (program != nullptr)
        program->bind();
}

void WidgetProgram::unbind() const
{
    if (program != nullptr)
        program->unbind();
}

bool ConstantColourProgram::create(gl::Device* device)
{
    return WidgetProgram::create(device, L"constant_colour_gl2.vs", L"constant_colour_gl2.fs");
}

bool SolidProgram::create(gl::Device* device)
{
    return WidgetProgram::create(device, L"solid_widget_gl2.vs", L"solid_widget_gl2.fs");
}

} // namespace kvx::widgets
