/*
 * Settles the target and the view state of a render, then passes both to doRender. A provider that
 * answers null cancels the render instead of falling back to viewState.
 */
#include "platform/scenix/SceneRenderer.h"

namespace nvui {

void SceneRenderer::render(const nvsg::ViewStateSharedPtr& viewState, const RenderTargetSharedPtr& target,
                           unsigned stereoTarget)
{
    const RenderTargetSharedPtr& into = target ? target : getRenderTarget();
    if (!viewState || !into)
        return;
    if (m_provider) {
        const nvsg::ViewStateSharedPtr shown = m_provider->getViewState(viewState, stereoTarget);
        if (shown)
            doRender(shown, into);
        return;
    }
    doRender(viewState, into);
}

} // namespace nvui
