/*
 * Fills the textured solids' records and gives their techniques the sampler, binding list and
 * shader program they share. drawTexturedSolid() writes a record, and bindTexture() later makes a
 * record's texture current. create() has to run before bindTexture(), which does nothing while the
 * binding list is empty.
 */
#include "kvx2/src/widgets/TexturedSolid.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/Program.h"
#include "kvx2/src/gl/States.h"

#include <cstddef>

namespace kvx::widgets {

// With 8-byte pointers the colour ends at byte 72, and the 16-byte alignment rounds the size up to
// 80.
static_assert(sizeof(SolidTexturedData) == 80 && offsetof(SolidTexturedData, texture) == 48);

void drawTexturedSolid(const DeferredWidget& widget, const Matrix& matrix, unsigned passId)
{
    // Checked before a record is taken, so no record is left in the pass without a texture.
    if (widget.getTexture() == nullptr || widget.getManager() == nullptr)
        return;
    auto* record = static_cast<SolidTexturedData*>(widget.getManager()->getNextRecord(passId));
    if (record == nullptr)
        return;
    packTransform(matrix, record->transform);
    // Only the pointer is stored, so the texture must stay alive until the record has been drawn.
    record->texture = widget.getTexture();
    storeColour(record->colour, widget.getColour());
}

bool TexturedSolidTechnique::create(gl::Device* device, void* owner)
{
    SolidTechnique::create(device, owner);
    m_bindings.resize(1);
    m_sampler = device->createSamplerState(gl::SamplerStateDesc());
    return true;
}

bool TexturedSolidTechnique::destroy(gl::Device* device)
{
    SolidTechnique::destroy(device);
    if (m_sampler != nullptr)
        device->destroySamplerState(m_sampler);
    // Cleared so that a repeated destroy does not release the sampler twice.
    m_sampler = nullptr;
    m_bindings.reserve(0);
    return true;
}

bool TexturedSolidTechnique::createTexturedProgram(gl::Device* device)
{
    // The textured files in place of the plain solid ones: the shared loop binds whatever
    // program is held.
    return m_program.WidgetProgram::create(device, L"solid_textured_widget_gl2.vs", L"solid_textured_widget_gl2.fs");
}

int TexturedSolidTechnique::samplerLocation() const
{
    // Without a program there is no uniform to find, and bindTexture() still accepts the -1.
    return m_program.program != nullptr ? m_program.program->getUniformLocation("diffuseTexture") : -1;
}

void TexturedSolidTechnique::bindTexture(const gl::Texture2d* texture, int location)
{
    if (m_bindings.empty())
        return;
    // Bindings name the textures they bind; the records only read them.
    m_bindings[0].init(const_cast<gl::Texture2d*>(texture));
    m_bindings[0].setSamplerState(m_sampler);
    m_bindings[0].setSampler(location);
    m_device->setTextures(m_bindings);
}

} // namespace kvx::widgets
