/*
 * Moves widget draws from the moment of the call to the rendering of a pass. A widget asks its
 * manager for a record, the manager finds the container for its type in the given render pass, and
 * the container hands out the next slot of a growing buffer for the caller to fill. Later the
 * manager's technique draws the stored records. The manager must have been through init() first,
 * because without a technique no records are given out.
 */
#include "kvx2/src/widgets/DeferredWidget.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/RenderPass.h"

namespace kvx::widgets {

namespace {
constexpr std::size_t kInitialRecords = 32;
}

void copyTransform(const Matrix& matrix, PackedTransform& out)
{
    // The matrix has four values a row and the packed form three, so the translation in m[12] to
    // m[14] lands in out.m[9] to out.m[11]. The fourth column is dropped.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            out.m[row * 3 + column] = matrix.m[row * 4 + column];
}

void packTransform(const Matrix& matrix, PackedTransform& out)
{
    copyTransform(matrix, out);
    // For a matrix reported as negated, the X row is stored reversed, which flips the handedness
    // of the packed frame.
    if (gl::Technique::hasNegatedMatrix(matrix))
        for (int column = 0; column < 3; ++column)
            out.m[column] = -out.m[column];
}

Matrix unpackTransform(const PackedTransform& packed)
{
    Matrix matrix;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column)
            matrix.m[row * 4 + column] = packed.m[row * 3 + column];
        matrix.m[row * 4 + 3] = 0.0f;
    }
    return matrix;
}

void* DeferredWidget::nextRecord(unsigned passId) const
{
    return m_manager != nullptr ? m_manager->getNextRecord(passId) : nullptr;
}

// ---- DeferredWidgetManager

DeferredWidgetManager::~DeferredWidgetManager()
{
    // The manager owns its prototype. The technique is freed in destroy() instead, since releasing
    // it takes the device.
    delete m_prototype;
}

Status DeferredWidgetManager::registerWidgetTechnique(gl::Technique::Api api, TechniqueFactory factory)
{
    // The level indexes the factory table, so values outside GL1 to GL3 are ignored. Registering a
    // level again replaces its factory.
    if (api >= gl::Technique::kGL1 && api <= gl::Technique::kGL3)
        m_factories[api] = factory;
    return Status::kSuccess;
}

bool DeferredWidgetManager::tryLevel(gl::Device* device, gl::Technique::Api api)
{
    if (m_factories[api] == nullptr)
        return false;
    gl::Technique* technique = m_factories[api]();
    if (technique == nullptr)
        return false;
    if (!technique->create(device, this)) {
        // A technique releases what a failed create made; it is not kept, so a type
        // without a working technique takes no records.
        delete technique;
        return false;
    }
    m_technique = technique;
    m_api = api;
    return true;
}

bool DeferredWidgetManager::init(gl::Device* device)
{
    m_device = device;
    // A record size of 0 marks a type that stores nothing, so it needs no technique and counts as
    // initialised.
    if (m_recordSize == 0)
        return true;
    // A second call keeps the technique it has. With neither technique nor device the result is
    // false.
    if (m_technique != nullptr || device == nullptr)
        return m_technique != nullptr;
    const gl::DeviceCaps* caps = device->getCaps();
    // Levels are tried from the highest down. One that is unsupported, has no factory or fails to
    // create falls through to the next, with GL1 as the last resort.
    if (caps->hasGeometryShaders() && tryLevel(device, gl::Technique::kGL3))
        return true;
    if (caps->hasGL20() && tryLevel(device, gl::Technique::kGL2))
        return true;
    return tryLevel(device, gl::Technique::kGL1);
}

bool DeferredWidgetManager::destroy(gl::Device* device)
{
    if (m_recordSize == 0 || m_technique == nullptr)
        return true;
    // The technique is deleted even if its own destroy() reports failure. The null pointer then
    // stops new records and lets init() choose again.
    const bool result = m_technique->destroy(device);
    delete m_technique;
    m_technique = nullptr;
    return result;
}

bool DeferredWidgetManager::update(gl::Device* device, const Ray&, DepthSortedEntries&, DepthSortedEntries&,
                                   DeferredWidgetContainer* container)
{
    return m_technique != nullptr && m_technique->update(device, container, nullptr, nullptr);
}

bool DeferredWidgetManager::render(Viewport* viewport, DeferredWidgetContainer* container, bool clearAfter)
{
    if (m_recordSize == 0 || container == nullptr || container->numWidgets() == 0)
        return true;
    // Having no technique counts as success, and the records are cleared on request even when
    // rendering failed.
    const bool result = m_technique == nullptr || m_technique->render(viewport, container, false);
    if (clearAfter)
        container->clear();
    return result;
}

void DeferredWidgetManager::clear(DeferredWidgetContainer* container)
{
    if (m_recordSize != 0 && container != nullptr && container->shouldDraw())
        container->clear();
}

DeferredWidgetContainer* DeferredWidgetManager::getContainer(unsigned passId) const
{
    if (m_device == nullptr || m_prototype == nullptr)
        return nullptr;
    // The container belongs to the pass, so one manager serves several passes, with the
    // prototype's type as the key.
    gl::RenderPass* pass = m_device->getRenderPass(passId);
    return pass != nullptr ? pass->getWidgetContainer(m_prototype->type()) : nullptr;
}

void* DeferredWidgetManager::getNextRecord(unsigned passId) const
{
    if (m_recordSize == 0 || m_technique == nullptr)
        return nullptr;
    DeferredWidgetContainer* container = getContainer(passId);
    return container != nullptr ? container->getNextWidget() : nullptr;
}

// ---- Containers

DeferredWidgetContainer::DeferredWidgetContainer(std::size_t recordSize, DeferredWidgetManager* manager)
    : m_manager(manager), m_recordSize(recordSize)
{
    if (recordSize != 0)
        m_buffer.resize(kInitialRecords * recordSize);
}

void* DeferredWidgetContainer::takeRecord(kvx::pod_vector<char>& buffer, std::size_t& count)
{
    const std::size_t n = count + 1;
    // Growth by half starts one record early: with 32 slots of 64 bytes, the 32nd request enlarges
    // 2048 bytes to 3072, or 48 slots. If that fails the count stays as it was and the caller gets
    // null. Growing may move the buffer, so a record should be filled before the next one is
    // requested.
    if (n >= buffer.size() / m_recordSize) {
        const std::size_t grown = buffer.size() + buffer.size() / 2;
        if (!buffer.resize(grown) || n > buffer.size() / m_recordSize)
            return nullptr;
    }
    count = n;
    return buffer.data() + (n - 1) * m_recordSize;
}

void* DeferredWidgetContainer::getNextWidget()
{
    return m_recordSize != 0 ? takeRecord(m_buffer, m_count) : nullptr;
}

bool DeferredWidgetContainer::update(gl::Device* device, const Ray& eye, DepthSortedEntries& front,
                                     DepthSortedEntries& back)
{
    return m_manager->update(device, eye, front, back, this);
}

const void* DeferredWidgetContainer::getWidgetData(std::size_t index) const
{
    // The index is used as given and must be below the number of stored records.
    return m_recordSize != 0 ? m_buffer.data() + index * m_recordSize : nullptr;
}

bool DeferredWidgetContainer::render(Viewport* viewport)
{
    if (m_recordSize == 0 || m_count == 0)
        return true;
    gl::Technique* technique = m_manager->getTechnique();
    return technique == nullptr || technique->render(viewport, this, false);
}

unsigned DeferredWidgetContainer::type() const
{
    return m_manager->type();
}

DeferredTransparentWidgetContainer::DeferredTransparentWidgetContainer(std::size_t recordSize,
                                                                       DeferredWidgetManager* manager)
    : DeferredWidgetContainer(recordSize, manager)
{
    if (recordSize != 0)
        m_transparent.resize(kInitialRecords * recordSize);
}

void* DeferredTransparentWidgetContainer::getNextWidget()
{
    if (m_recordSize == 0)
        return nullptr;
    // The prototype's state at the time of the request decides the buffer, so transparency has to
    // be set before asking for a record. Without a prototype the record counts as opaque.
    const DeferredWidget* prototype = m_manager->getWidget();
    if (prototype != nullptr && prototype->isTransparent())
        return takeRecord(m_transparent, m_transparentCount);
    return takeRecord(m_buffer, m_count);
}

void DeferredTransparentWidgetContainer::clear()
{
    // Resetting the counts is enough: both buffers keep their size for the next records.
    m_count = 0;
    m_transparentCount = 0;
}

const void* DeferredTransparentWidgetContainer::getTransparentWidgetData(std::size_t index) const
{
    // Indexes here count transparent records alone, separately from those of getWidgetData().
    return m_recordSize != 0 ? m_transparent.data() + index * m_recordSize : nullptr;
}

} // namespace kvx::widgets
