#include "kvx2/src/widgets/WidgetFactory.h"

#include "kvx2/src/gl/RenderPass.h"

#include <algorithm>

namespace kvx::widgets {

WidgetContainer::~WidgetContainer() = default;

DeferredWidgetContainer* WidgetContainer::containerFromWidgetId(unsigned typeId) const
{
    for (std::size_t i = 0; i < m_typeIds.size(); ++i)
        if (m_typeIds[i] == typeId)
            return m_containers[i];
    return nullptr;
}

void WidgetContainer::updateWidgets(Viewport*, const Ray&, DepthSortedEntries&, DepthSortedEntries&)
{
}

void WidgetContainer::renderWidgets(Viewport*, bool)
{
}

void WidgetContainer::clear()
{
}

WidgetFactory::~WidgetFactory() = default;

Status WidgetFactory::initialiseRenderPass(gl::RenderPass& pass)
{
    auto* container = new WidgetContainer(this, pass.getDevice());
    pass.setWidgetContainer(container);
    return Status::kSuccess;
}

Status WidgetFactory::unregisterWidget(unsigned typeId)
{
    auto found = std::find(m_deferredTypeIds.begin(), m_deferredTypeIds.end(), typeId);
    if (found == m_deferredTypeIds.end())
        return Status::kFail;
    m_deferredTypeIds.erase(found);
    return Status::kSuccess;
}

} // namespace kvx::widgets
