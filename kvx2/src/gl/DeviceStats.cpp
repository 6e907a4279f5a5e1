/*
 * Keeps the device's counters and memory figures and turns them into an on-screen report. Counters
 * are zeroed for each frame by resetFrame, while times and memory figures last until init. The
 * report is made in two steps: reportLines formats the figures into positioned lines without
 * touching OpenGL, and renderText draws those lines with a font. Sections are placed by fixed
 * vertical offsets and the lines inside them by a running row number, so the layout and the number
 * of lines depend on each other.
 */
#include "kvx2/src/gl/DeviceStats.h"

#include "kvx2/src/gl/Font.h"
#include "kvx2/src/gl/GLInternal.h"

#include <cstdarg>
#include <cwchar>

namespace kvx::gl {

namespace {

// Each line is formatted into a buffer of 256 wide characters, longer texts cut.
String formatLine(const wchar_t* format, ...)
{
    wchar_t buffer[256];
    va_list arguments;
    va_start(arguments, format);
    // vswprintf returns a negative value when the text does not fit, not the length it would need.
    // The last element is then set to zero so that the conversion to String finds an end.
    const int written = std::vswprintf(buffer, 256, format, arguments);
    va_end(arguments);
    if (written < 0)
        buffer[255] = L'\0';
    return buffer;
}

const wchar_t kRule[] = L"--------------------------------------------------  ";

} // namespace

void DeviceStats::init()
{
    // The fields have no initialisers of their own, so a new one must be zeroed here or in
    // resetFrame, or it starts with an indeterminate value.
    resetFrame();
    renderTime = totalFrameTime = framesPerSecond = 0.0;
    vertexBufferMemory = blendStateMemory = depthStencilStateMemory = fontMemory = shaderMemory = programMemory = 0;
    rasterStateMemory = vertexLayoutMemory = frameBufferMemory = textureMemory = miscMemory = totalMemory = 0;
}

void DeviceStats::resetFrame()
{
    matricesPushed = currentMatrixModified = 0;
    drawCalls = primitivesSent = actualPrimitives = verticesProcessed = 0;
    maxMatrixStackDepth = maxBlendStateStackDepth = maxDepthStencilStateStackDepth = maxRasterStateStackDepth = 0;
    blendStatePushes = depthStencilStatePushes = rasterStatePushes = programSets = 0;
    setVertexLayoutCalls = setIndexBuffersCalls = buffersBound = setVertexBuffersCalls = 0;
    texturesBound = setTexturesCalls = 0;
}

// The stored totalMemory is left out of the sum, so refreshing it again and again gives the same
// result. A new memory figure has to be added here to reach the total.
std::uint64_t DeviceStats::sumMemory() const
{
    return vertexBufferMemory + blendStateMemory + depthStencilStateMemory + fontMemory + shaderMemory +
           programMemory + rasterStateMemory + vertexLayoutMemory + frameBufferMemory + textureMemory + miscMemory;
}

} // namespace kvx::gl

namespace kvx::gl {

std::vector<StatsLine> DeviceStats::reportLines() const
{
    totalMemory = sumMemory();
    using U64 = unsigned long long;
    std::vector<StatsLine> lines;
    float offset = 0;
    int row = 0;
    // Starts a section: later lines take its offset and count rows from 0 again. The heading sits
    // at y 13 and the lines at 26, 39, 52 and so on, 13 units apart.
    auto section = [&](float at, const wchar_t* heading) {
        offset = at;
        row = 0;
        lines.push_back({offset, 5, 13, true, String(kRule) + heading});
    };
    auto line = [&](String text) { lines.push_back({offset, 5, 26 + 13 * row++, false, std::move(text)}); };

    section(0, L"Memory usage");
    line(formatLine(L"blend states:         %llu bytes", U64(blendStateMemory)));
    line(formatLine(L"depth stencil states: %llu bytes", U64(depthStencilStateMemory)));
    line(formatLine(L"fonts:                %llu bytes", U64(fontMemory)));
    line(formatLine(L"frame buffers:        %llu bytes", U64(frameBufferMemory)));
    line(formatLine(L"programs:             %llu bytes", U64(programMemory)));
    line(formatLine(L"raster states:        %llu bytes", U64(rasterStateMemory)));
    line(formatLine(L"shaders:              %llu bytes", U64(shaderMemory)));
    line(formatLine(L"textures:             %llu bytes", U64(textureMemory)));
    line(formatLine(L"vertex buffers:       %llu bytes", U64(vertexBufferMemory)));
    line(formatLine(L"vertex layouts:       %llu bytes", U64(vertexLayoutMemory)));
    line(formatLine(L"misc memory usage:    %llu bytes", U64(miscMemory)));
    const float kilobytes = float(totalMemory) / 1024.0f;
    line(formatLine(L"total memory usage:   %llu (%.2f Kb)", U64(totalMemory), double(kilobytes)));

    // The offset leaves room for the section above: its twelve lines end at 26 + 13 * 11 = 169,
    // and 182 puts this heading at 195, one row free between them. An added line means moving the
    // later offsets by 13.
    section(182, L"Matrix State");
    line(formatLine(L"number of matrices pushed/popped:            %u", unsigned(matricesPushed)));
    line(formatLine(L"number of times current matrix was modified: %u", unsigned(currentMatrixModified)));
    line(formatLine(L"maximum matrix stack depth:                  %hu", maxMatrixStackDepth));

    // These three sections differ only in their figures. Each has two lines, the second at 39, so
    // the offsets step by 39.
    const struct { float at; const wchar_t* heading; std::uint32_t pushes; std::uint16_t depth; } states[] = {
        {234, L"Blend State", blendStatePushes, maxBlendStateStackDepth},
        {273, L"Raster State", rasterStatePushes, maxRasterStateStackDepth},
        {312, L"Depth Stencil State", depthStencilStatePushes, maxDepthStencilStateStackDepth}};
    for (const auto& state : states) {
        section(state.at, state.heading);
        line(formatLine(L"number of times pushed/popped:               %u", unsigned(state.pushes)));
        line(formatLine(L"maximum stack depth:                         %hu", state.depth));
    }

    section(351, L"Texture State");
    line(formatLine(L"number textures bound                        %u", unsigned(texturesBound)));
    line(formatLine(L"number setTextures() calls:                  %u", unsigned(setTexturesCalls)));

    section(390, L"Vertex Buffers");
    line(formatLine(L"number buffers bound                         %u", unsigned(buffersBound)));
    line(formatLine(L"number setVertexBuffers() calls:             %u", unsigned(setVertexBuffersCalls)));
    line(formatLine(L"number setIndexBuffers() calls:              %u", unsigned(setIndexBuffersCalls)));
    line(formatLine(L"number setVertexLayout() calls:              %u", unsigned(setVertexLayoutCalls)));

    section(455, L"Drawing Counters");
    line(formatLine(L"number of draw calls:                        %llu", U64(drawCalls)));
    line(formatLine(L"number of primitives sent to device:         %llu", U64(primitivesSent)));
    line(formatLine(L"number of actual primitives:                 %llu", U64(actualPrimitives)));
    line(formatLine(L"number of vertices processed:                %llu", U64(verticesProcessed)));
    line(formatLine(L"render time (in milli-seconds):              %.3Lf", static_cast<long double>(renderTime)));
    line(formatLine(L"total frame time (in milli-seconds):         %.3Lf", static_cast<long double>(totalFrameTime)));
    line(formatLine(L"frames per second:                           %.3Lf", static_cast<long double>(framesPerSecond)));
    return lines;
}

void DeviceStats::renderText(const Font* font) const
{
    if (font == nullptr)
        return;
    const std::vector<StatsLine> lines = reportLines();
    const Colour heading(1.0f, 1.0f, 0.5f, 1.0f), text(0.25f, 1.0f, 1.0f, 1.0f);
    // The caller's matrix is saved once before the loop, so the first section can pop it like the
    // later ones, and the last pop leaves the stack as it was.
    glPushMatrix();
    // No section has a negative offset, so the first line always counts as a new section.
    float placed = -1.0f;
    for (const StatsLine& line : lines) {
        if (line.offset != placed) { // a new section: from the saved matrix, moved down by its offset
            glPopMatrix();
            glPushMatrix();
            glTranslatef(0.0f, line.offset, 0.0f);
            placed = line.offset;
        }
        // OpenGL takes the colour for bitmaps when the raster position is set. The colour must
        // therefore come before the position, or the line is drawn in the colour of the one before
        // it.
        font->setColour(line.heading ? heading : text);
        font->setPosition2D(line.x, line.y);
        font->renderText(line.text, 0);
    }
    glPopMatrix();
}

} // namespace kvx::gl
