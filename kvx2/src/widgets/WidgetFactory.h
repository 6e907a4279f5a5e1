#pragma once

// The registry of debug-draw widget types that the GL device owns, and the per-pass
// container with one record container per registered deferred type. Types register
// themselves with the factory; a pass is given a container for the types registered when
// it is made.

#include "kvx2/src/Containers.h"
#include "kvx2/src/Status.h"
#include "kvx2/src/gl/Types.h"
#include "platform/kvx2foundation/Maths.h"

#include <cstdint>
#include <vector>

namespace kvx::widgets {

/// A record of a transparent widget or deferred object, sorted by decreasing depth.
struct DepthSortedEntry
{
    float depth = 0.0f;
    std::uint32_t index = 0;
    gl::Technique* technique = nullptr;
    void* data = nullptr;
};
using DepthSortedEntries = kvx::pod_vector<DepthSortedEntry>;

class DeferredWidgetContainer;
class WidgetFactory;

/// The record containers of one render pass, in registration order of their types.
class KVX2_API WidgetContainer
{
public:
    WidgetContainer(WidgetFactory* factory, gl::Device* device) : m_factory(factory), m_device(device) {}
    ~WidgetContainer();
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;

    /// The container of a widget type id, null when the type has none in this pass.
    DeferredWidgetContainer* containerFromWidgetId(unsigned typeId) const;
    /// Lets every type's container add its transparent records along the eye ray.
    void updateWidgets(Viewport* viewport, const Ray& eyeRay, DepthSortedEntries& front, DepthSortedEntries& back);
    /// Draws every type's records, clearing them after drawing when asked.
    void renderWidgets(Viewport* viewport, bool clearAfter);
    /// Drops every record.
    void clear();
    std::size_t numContainers() const { return m_containers.size(); }

private:
    friend class WidgetFactory;
    WidgetFactory* m_factory;
    gl::Device* m_device;
    std::vector<DeferredWidgetContainer*> m_containers;
    std::vector<unsigned> m_typeIds;
};

class KVX2_API WidgetFactory
{
public:
    WidgetFactory() = default;
    ~WidgetFactory();
    WidgetFactory(const WidgetFactory&) = delete;
    WidgetFactory& operator=(const WidgetFactory&) = delete;

    /// Gives the pass its widget container; kFail when it cannot be equipped.
    Status initialiseRenderPass(gl::RenderPass& pass);
    /// Removes a registered type; kFail for an id not registered.
    Status unregisterWidget(unsigned typeId);
    std::size_t numDeferredTypes() const { return m_deferredTypeIds.size(); }

private:
    std::vector<unsigned> m_deferredTypeIds;
};

} // namespace kvx::widgets
