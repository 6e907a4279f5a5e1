/*
 * Registers widget types, creates retained widgets and runs the deferred types of a render pass. A
 * retained widget is made on request with the best technique level that can be created, while a
 * deferred type gets one manager and one prototype at registration. initialiseRenderPass() turns
 * the managers into record containers, which WidgetContainer then updates, renders and clears.
 * m_deferred and m_managers are matched by index, so registering and unregistering must keep them
 * in step.
 */
#include "kvx2/src/widgets/WidgetFactory.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/widgets/DeferredWidget.h"

namespace kvx::widgets {

namespace {

// Every type's update and render run inside a saved attribute state, so that one
// technique's state changes cannot leak into the next.
constexpr GLbitfield kAllAttributes = 0xFFFFF;

// Removes just the slot; callers delete the pointed-to object first.
template <typename T>
void eraseAt(std::vector<T>& list, std::size_t index)
{
    list.erase(list.begin() + std::ptrdiff_t(index));
}

} // namespace

Widget::~Widget()
{
    // The widget owns its technique, which must release its device objects before it is deleted.
    if (m_technique != nullptr) {
        m_technique->destroy(m_device);
        delete m_technique;
    }
}

void Widget::render(Viewport* viewport)
{
    if (m_technique == nullptr)
        return;
    // The flag starts false, so update() runs here only after a setDirty() call, and once per
    // change.
    if (m_dirty) {
        m_technique->update(m_device, this, nullptr, nullptr);
        m_dirty = false;
    }
    m_technique->render(viewport, this, false);
}

void WidgetDesc::addTechnique(TechniqueFactory factory, gl::Technique::Api api)
{
    // Levels outside the table are ignored, and adding a level again replaces its factory.
    if (api >= gl::Technique::kGL1 && api <= gl::Technique::kGL3)
        m_techniques[api] = factory;
}

gl::Technique* WidgetDesc::initTechnique(gl::Technique::Api api) const
{
    // Walks down from the requested level: asking for kGL3 when only kGL1 has a factory gives a
    // kGL1 technique.
    for (int level = std::min<int>(api, gl::Technique::kGL3); level >= 0; --level)
        if (m_techniques[level] != nullptr)
            return m_techniques[level]();
    return nullptr;
}

// ---- WidgetContainer

WidgetContainer::~WidgetContainer()
{
    for (DeferredWidgetContainer* container : m_containers)
        delete container;
}

DeferredWidgetContainer* WidgetContainer::containerFromWidgetId(unsigned typeId) const
{
    for (DeferredWidgetContainer* container : m_containers)
        if (container->type() == typeId)
            return container;
    return nullptr;
}

Status WidgetContainer::updateWidgets(Viewport*, const Ray& eyeRay, DepthSortedEntries& front,
                                      DepthSortedEntries& back)
{
    Status status = Status::kFail;
    for (DeferredWidgetContainer* container : m_containers) {
        if (container == nullptr || !container->shouldDraw())
            continue;
        glPushAttrib(kAllAttributes);
        container->update(m_device, eyeRay, front, back);
        // One updated type is enough for success; the status stays kFail if the loop skips them
        // all.
        status = Status::kSuccess;
        glPopAttrib();
    }
    return status;
}

Status WidgetContainer::renderWidgets(Viewport* viewport, bool)
{
    for (DeferredWidgetContainer* container : m_containers) {
        if (container->numWidgets() == 0)
            continue;
        glPushAttrib(kAllAttributes);
        // The result is kept until the attributes are popped, so the early return on failure
        // leaves the attribute stack balanced.
        const bool drawn = container->render(viewport);
        glPopAttrib();
        if (!drawn)
            return Status::kFail;
    }
    return Status::kSuccess;
}

void WidgetContainer::clear()
{
    for (DeferredWidgetContainer* container : m_containers)
        container->clear();
}

// ---- WidgetFactory

WidgetFactory::~WidgetFactory()
{
    for (WidgetDesc* desc : m_retained)
        delete desc;
    for (DeferredWidgetDesc* desc : m_deferred)
        delete desc;
}

Status WidgetFactory::registerWidget(const DeferredWidgetDesc* desc)
{
    if (desc == nullptr || desc->createManager == nullptr || desc->creator == nullptr)
        return Status::kFail;
    DeferredWidgetManager* manager = desc->createManager();
    if (manager == nullptr)
        return Status::kFail;
    // From here the manager exists but nothing holds it yet, so a failed prototype has to delete
    // it.
    DeferredWidget* prototype = desc->creator();
    if (prototype == nullptr) {
        delete manager;
        return Status::kFail;
    }
    // The description is copied because callers such as SolidTriangle::registerWidget() pass a
    // local variable.
    m_deferred.push_back(new DeferredWidgetDesc(*desc));
    // Manager, prototype and factory are linked before init(), so they are already in place when
    // the manager sets itself up.
    manager->m_factory = this;
    manager->m_prototype = prototype;
    prototype->m_manager = manager;
    manager->init(m_device);
    // Pushed in the same call as the description, which gives both the same index.
    m_managers.push_back(manager);
    return Status::kSuccess;
}

Status WidgetFactory::registerWidget(const WidgetDesc* desc)
{
    if (desc == nullptr)
        return Status::kFail;
    m_retained.push_back(new WidgetDesc(*desc));
    return Status::kSuccess;
}

Status WidgetFactory::unregisterWidget(unsigned typeId)
{
    // Retained types are searched first, so an id present in both lists loses its retained entry
    // and keeps the deferred one until another call.
    for (std::size_t i = 0; i < m_retained.size(); ++i)
        if (m_retained[i]->id() == typeId) {
            delete m_retained[i];
            eraseAt(m_retained, i);
            return Status::kSuccess;
        }
    std::size_t found = m_deferred.size();
    // The list size stands for "not found"; the second condition stops the loop at the first
    // match.
    for (std::size_t i = 0; i < m_deferred.size() && found == m_deferred.size(); ++i)
        if (m_deferred[i]->id == typeId)
            found = i;
    if (found == m_deferred.size())
        return Status::kFail;
    delete m_deferred[found];
    eraseAt(m_deferred, found);
    for (std::size_t i = 0; i < m_managers.size(); ++i)
        if (m_managers[i]->type() == typeId) {
            // The manager gives up its device objects while it still exists, then it is deleted.
            m_managers[i]->destroy(m_device);
            delete m_managers[i];
            eraseAt(m_managers, i);
            // One description was removed, so one manager goes too; with duplicate ids the first
            // of each list is taken, which keeps the indices matched.
            break;
        }
    return Status::kSuccess;
}

WidgetBase* WidgetFactory::createWidget(unsigned typeId)
{
    const WidgetDesc* desc = nullptr;
    for (const WidgetDesc* candidate : m_retained)
        if (candidate->id() == typeId) {
            desc = candidate;
            break;
        }
    if (desc == nullptr || desc->creator() == nullptr)
        return nullptr;
    // Without a device there are no capabilities to ask, so only the fixed-function attempt below
    // is made.
    const gl::DeviceCaps* caps = m_device != nullptr ? m_device->getCaps() : nullptr;
    // The fixed-function level is the last resort: its widget is kept even when its
    // create fails.
    auto attempt = [&](gl::Technique::Api api, bool keepFailed) -> Widget* {
        gl::Technique* technique = desc->initTechnique(api);
        if (technique == nullptr)
            return nullptr;
        // Until a widget exists the technique belongs to this function, which deletes it if the
        // creator gives null; afterwards the widget owns it.
        Widget* widget = desc->creator()(technique, m_device);
        if (widget == nullptr) {
            delete technique;
            return nullptr;
        }
        // create() is called in either case, since it stands first; keepFailed just decides
        // whether a failure still returns the widget.
        if (technique->create(m_device, widget) || keepFailed)
            return widget;
        delete widget; // destroys and deletes the technique
        return nullptr;
    };
    // Levels are tried from highest to lowest. As initTechnique() also falls back, a type with
    // kGL2 and kGL1 factories gets its kGL2 technique from the kGL3 attempt already, and a failure
    // there moves on to the next attempt.
    if (caps != nullptr && caps->hasGeometryShaders())
        if (Widget* widget = attempt(gl::Technique::kGL3, false))
            return widget;
    if (caps != nullptr && caps->hasGL20())
        if (Widget* widget = attempt(gl::Technique::kGL2, false))
            return widget;
    return attempt(gl::Technique::kGL1, true);
}

DeferredWidget* WidgetFactory::getWidget(unsigned typeId) const
{
    // Returns the manager's own widget rather than a new one, so settings made on it are shared by
    // its users.
    for (DeferredWidgetManager* manager : m_managers)
        if (manager->type() == typeId)
            return manager->getWidget();
    return nullptr;
}

Status WidgetFactory::initialiseRenderPass(gl::RenderPass& pass)
{
    auto* container = new WidgetContainer(this, pass.getDevice());
    for (DeferredWidgetManager* manager : m_managers) {
        DeferredWidgetContainer* typeContainer = nullptr;
        // The number of containers made so far is the position of this manager: the third one
        // finds two containers and reads m_deferred[2].
        const std::size_t index = container->m_containers.size();
        if (m_deferred[index]->transparent)
            typeContainer = new DeferredTransparentWidgetContainer(manager->recordSize(), manager);
        else
            typeContainer = new DeferredWidgetContainer(manager->recordSize(), manager);
        if (typeContainer == nullptr) {
            // Deleting the container also frees the type containers already added to it.
            delete container;
            return Status::kFail;
        }
        container->m_containers.push_back(typeContainer);
    }
    // Handed over once it is complete, so the pass does not receive a partly filled container.
    pass.setWidgetContainer(container);
    return Status::kSuccess;
}

} // namespace kvx::widgets
