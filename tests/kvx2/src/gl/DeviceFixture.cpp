/*
 * Supplies a lazily built scene and viewport for render-pass tests, and a way to rerun the test
 * executable in a child process. The viewport setters go through get(), so the first one called
 * builds the pair and reset() tears it down. Camera edits are wrapped in a change block on that
 * scene. The child launcher merges environments, spawns, waits and reduces the exit status to a
 * bool.
 */
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace kvxtest {

PassViewport::~PassViewport() { reset(); }

void PassViewport::reset()
{
    // The viewport was built over the scene, so it goes first. Both pointers end null, so the
    // destructor can repeat a reset the fixture has already done.
    delete m_viewport;
    m_viewport = nullptr;
    if (m_scene != nullptr)
        kvx::Application::destroyScene(m_scene);
    m_scene = nullptr;
}

kvx::Viewport* PassViewport::get()
{
    if (m_viewport == nullptr) {
        m_scene = kvx::Application::createScene(L"Pass view", L"", kvx::Database::kChangeTracking);
        m_viewport = new kvx::Viewport(m_scene, 0);
        // Style 0 is the one whose passes blend translucent records.
        m_viewport->setRenderStyle(kvx::Viewport::kTransparent);
    }
    return m_viewport;
}

void PassViewport::setFaceCulling(int culling) { get()->setFaceCulling(kvx::Viewport::FaceCulling(culling)); }

void PassViewport::setRenderStyle(int style) { get()->setRenderStyle(kvx::Viewport::RenderStyle(style)); }

void PassViewport::setCameraWorld(const kvx::Matrix& world)
{
    // get() has to run before the change block, because m_scene is null until the first use.
    kvx::TransformNode* transform = get()->getCameraSettings()->getCameraTransformDataNode();
    kvx::ChangeBlock block(m_scene, __FILE__, __LINE__, L"place camera");
    transform->setLocalMatrix(world);
}

void PassViewport::setOrthographic(bool on, float size)
{
    kvx::CameraNode* camera = get()->getCamera();
    if (camera == nullptr)
        return;
    kvx::ChangeBlock block(m_scene, __FILE__, __LINE__, L"camera projection");
    camera->setIsOrthographic(on);
    camera->setOrthographicSize(size);
}

bool runChildTest(const std::string& filter, const std::vector<std::string>& environment)
{
    // Caller entries replace inherited ones of the same name. The comparison includes the '=', so
    // "A=1" does not displace "AB=2".
    std::vector<std::string> variables(environment);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        bool replaced = false;
        for (const std::string& own : environment)
            if (text.substr(0, text.find('=') + 1) == own.substr(0, own.find('=') + 1))
                replaced = true;
        if (!replaced)
            variables.push_back(text);
    }
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    // posix_spawn expects a null-terminated array. The pointers lead into variables, which must
    // not change from here on.
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filterArg = "--gtest_filter=" + filter;
    std::string disabledArg = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filterArg.data(), disabledArg.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0)
        return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    // A child killed by a signal counts as failed, as does a non-zero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace kvxtest
