#pragma once

// The registry of debug-draw widget types that the GL device owns, and the per-pass
// container with one record container per registered deferred type. Types register
// themselves with the factory; a pass is given a container for the types registered when
// it is made.

#include "kvx2/src/Containers.h"
#include "kvx2/src/Status.h"
#include "kvx2/src/gl/Technique.h"
#include "kvx2/src/gl/Types.h"
#include "kvtl/allocated.h"
#include "platform/kvx2foundation/Maths.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx::widgets {

class DeferredTransparentWidgetContainer;
class DeferredWidget;
class DeferredWidgetContainer;
class DeferredWidgetManager;
class WidgetFactory;

/// One transparent record in a pass's front or back list; greater depths are drawn first.
/// `data` is the transparent container that holds the record.
struct DepthSortedEntry
{
    float depth = 0.0f;
    std::uint32_t index = 0;
    gl::Technique* technique = nullptr;
    void* data = nullptr;
};
using DepthSortedEntries = kvx::pod_vector<DepthSortedEntry>;

/// The base of every widget. Widgets allocate through KVTL; a failed allocation makes the
/// new expression give null.
class KVX2_API WidgetBase : public kvtl::allocated<false>
{
public:
    WidgetBase() = default;
    WidgetBase(const WidgetBase&) = delete;
    WidgetBase& operator=(const WidgetBase&) = delete;
    virtual ~WidgetBase() = default;
    virtual unsigned type() const = 0;
    /// A retained widget draws itself; deferred widgets are drawn by their technique.
    virtual void render(Viewport*) {}

    void setVisible(bool on) { m_visible = on; }
    bool isVisible() const { return m_visible; }
    void set3d(bool on) { m_3d = on; }
    bool is3d() const { return m_3d; }


private:
    bool m_visible = true;
    bool m_3d = true;
};

/// A widget kept by its holder, drawn by the one technique it owns.
class KVX2_API Widget : public WidgetBase
{
public:
    ~Widget() override;
    void render(Viewport* viewport) override;
    gl::Technique* getTechnique() const { return m_technique; }

protected:
    Widget(gl::Technique* technique, gl::Device* device) : m_technique(technique), m_device(device) {}
    void setDirty() { m_dirty = true; }

private:
    gl::Technique* m_technique;
    gl::Device* m_device;
    bool m_dirty = false;
};

using TechniqueFactory = gl::Technique* (*)();

/// The description of a retained widget type.
class KVX2_API WidgetDesc
{
public:
    using Creator = Widget* (*)(gl::Technique* technique, gl::Device* device);

    WidgetDesc(unsigned id, Creator make) : m_id(id), m_creator(make) {}
    void addTechnique(TechniqueFactory factory, gl::Technique::Api api);
    /// A new technique of the requested level or, without a factory there, of the nearest
    /// lower level; null when there is none at or below it.
    gl::Technique* initTechnique(gl::Technique::Api api) const;
    unsigned id() const { return m_id; }
    Creator creator() const { return m_creator; }

private:
    unsigned m_id;
    Creator m_creator;
    TechniqueFactory m_techniques[3] = {};
};

/// The description of a deferred widget type.
struct DeferredWidgetDesc
{
    using Creator = DeferredWidget* (*)();
    using ManagerCreator = DeferredWidgetManager* (*)();

    unsigned id = 0;
    bool transparent = false;
    Creator creator = nullptr;
    ManagerCreator createManager = nullptr;
};

/// The record containers of one render pass, in registration order of their types.
class KVX2_API WidgetContainer
{
public:
    WidgetContainer() = default;
    WidgetContainer(WidgetFactory* factory, gl::Device* device) : m_factory(factory), m_device(device) {}
    ~WidgetContainer();
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;

    /// The container of a widget type id, null when the type has none in this pass.
    DeferredWidgetContainer* containerFromWidgetId(unsigned typeId) const;
    /// Lets every type with records update its technique and list its transparent records
    /// along the eye ray; kFail when no type had records.
    Status updateWidgets(Viewport* viewport, const Ray& eyeRay, DepthSortedEntries& front, DepthSortedEntries& back);
    /// Draws the opaque records type by type; kFail at the first technique that fails.
    Status renderWidgets(Viewport* viewport, bool unused);
    /// Drops every record; the buffers keep their size.
    void clear();
    std::size_t numContainers() const { return m_containers.size(); }
    DeferredWidgetContainer* getContainer(std::size_t index) const { return m_containers[index]; }

private:
    friend class WidgetFactory;
    WidgetFactory* m_factory = nullptr;
    gl::Device* m_device = nullptr;
    std::vector<DeferredWidgetContainer*> m_containers;
};

class KVX2_API WidgetFactory
{
public:
    /// The factory of the device that owns it; the managers are initialised against it.
    explicit WidgetFactory(gl::Device* device = nullptr) : m_device(device) {}
    ~WidgetFactory();
    WidgetFactory(const WidgetFactory&) = delete;
    WidgetFactory& operator=(const WidgetFactory&) = delete;

    /// Registers a deferred type: its manager and prototype are made and the manager chooses
    /// its technique. Ids are not checked for duplicates: the first registration answers.
    Status registerWidget(const DeferredWidgetDesc* desc);
    Status registerWidget(const WidgetDesc* desc);
    /// Removes a registered type; kFail for an id not registered.
    Status unregisterWidget(unsigned typeId);
    /// A new retained widget (owned by the caller), null for an id without a retained type.
    WidgetBase* createWidget(unsigned typeId);
    /// The shared prototype of a deferred type, null when none is registered.
    DeferredWidget* getWidget(unsigned typeId) const;
    /// Gives the pass its widget container.
    Status initialiseRenderPass(gl::RenderPass& pass);

    gl::Device* getDevice() const { return m_device; }
    std::size_t numDeferredTypes() const { return m_deferred.size(); }
    DeferredWidgetManager* getManager(std::size_t index) const { return m_managers[index]; }

private:
    gl::Device* m_device;
    std::vector<WidgetDesc*> m_retained;
    std::vector<DeferredWidgetDesc*> m_deferred;
    std::vector<DeferredWidgetManager*> m_managers;
};

} // namespace kvx::widgets
