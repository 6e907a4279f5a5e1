#pragma once

// The GL 2.1 scene renderer: draws a view state's scene under its traversal mask with its
// camera, lights and materials. Vertex and index data live in GL buffers uploaded once per
// revision of their set, never per frame.

#include "platform/scenix/RenderTargetGL.h"
#include "platform/scenix/SceneRenderer.h"

#include <memory>

namespace nvgl {

class SCENIX_API SceneRendererGL2 : public nvui::SceneRenderer
{
public:
    static nvutil::SmartPtr<SceneRendererGL2> create(const nvui::RenderTargetSharedPtr& target = nullptr);
    /// Deletes the GL buffers; the context they were made in must be current.
    ~SceneRendererGL2() override;

    /// How many vertex attribute and index sets were uploaded so far (a set counts again
    /// only when its revision moved).
    unsigned long getUploadCount() const;
    /// How many sets hold GL buffers now (a set nothing else refers to is dropped after
    /// the render that finds it so).
    unsigned getBufferedSetCount() const;
    /// The bounds that the last render's clip range was widened to hold: those of what it
    /// drew, gathered by its own walk of the scene.
    nvmath::Sphere3f getLastSceneBounds() const;

protected:
    void doRender(const nvsg::ViewStateSharedPtr& viewState, const nvui::RenderTargetSharedPtr& target) override;

private:
    explicit SceneRendererGL2(const nvui::RenderTargetSharedPtr& target);

    class Drawer;
    std::unique_ptr<Drawer> m_drawer;
};

using SceneRendererGL2SharedPtr = nvutil::SmartPtr<SceneRendererGL2>;

} // namespace nvgl
