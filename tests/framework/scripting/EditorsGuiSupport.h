#pragma once

// The framework as a host sets it up for its editors: environment and user folders in the
// test's sandbox, the GUI services, the shared Lua state and the colour manager, and a
// frame to put windows in. Needs a display (xvfb-run).

#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/AutoCompleteManager.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvwidgets/GUIServices.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "tests/framework/app/EnvTestSupport.h"
#include "tests/framework/scripting/ScriptingTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/ScreenShot.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stc/stc.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace editorstest {

namespace fs = std::filesystem;

class EditorsGui : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::startGui())
            GTEST_SKIP() << "no display";
        setenv("XDG_CONFIG_HOME", (tree.path() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (tree.path() / "data").c_str(), 1);
        const fs::path root = tree.path() / "tree";
        envtest::touch(root / ".pulse.properties");
        env = envtest::makeEnv(root / "bin" / "x64" / "qScope3");
        fs::create_directories(env->getRoamingUserDataDir().ToStdString());
        ORV::gORV.envData = env.get();
        ORV::gORV.logger = &logger;
        services = std::make_unique<kvui::GUIServices>();
        ORV::gORV.guiServices = services.get();
        autoComplete = std::make_unique<ORV::AutoCompleteManager>();
        ORV::gORV.autoCompleteManager = autoComplete.get();
        scripts = std::make_unique<ORV::ScriptManager>();
        ORV::gORV.scriptManager = scripts.get();
        scripts->Init();
        colours = std::make_unique<ORV::ColourManager>();
        ORV::gORV.colourManager = colours.get();
        colours->init();
        frame = new wxFrame(nullptr, wxID_ANY, "editors", wxPoint(0, 0), wxSize(760, 560));
        kvui::setMessageBoxHandler([this](const wxString& text, const wxString& caption, long) {
            messages.push_back(caption + ": " + text);
            return nextAnswer;
        });
    }

    void TearDown() override
    {
        kvui::setMessageBoxHandler({});
        // Hidden at once, so no later test's screenshot finds it on the shared display.
        if (frame != nullptr) {
            frame->Hide();
            frame->Destroy();
        }
        if (testsupport::GuiEnvironment::started) {
            testsupport::pump();
            wxTheApp->ProcessIdle();
        }
        colours.reset();
        scripts.reset();
        autoComplete.reset();
        services.reset();
        ORV::gORV = ORV::ORVglobals();
        ORV::scriptServices() = ORV::ScriptServices();
    }

    fs::path writeFile(const std::string& name, const std::string& bytes)
    {
        const fs::path path = tree.path() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    bool messageShown(const wxString& part) const
    {
        for (const wxString& message : messages)
            if (message.Contains(part))
                return true;
        return false;
    }

    /// Shows the frame, lets it paint and saves what the screen shows of it.
    wxImage screenshot(const std::string& name, wxTopLevelWindow* window = nullptr)
    {
        if (window == nullptr)
            window = frame;
        window->Show();
        const wxImage image = testsupport::screenshot(window, testsupport::Grab::whole);
        const wxString file = wxString(QSCOPE_TEST_ARTEFACTS) + "/editors-" + name + ".png";
        EXPECT_TRUE(testsupport::savePng(image, file)) << file;
        return image;
    }

    /// Screenshots until more than `minimum` pixels near the colour show (a loaded display
    /// paints late), at most a second; the count of the last shot.
    int shownPixels(const std::string& name, wxTopLevelWindow* window, const wxColour& colour, int top = 0,
                    int minimum = 5)
    {
        int count = 0;
        for (int attempt = 0; attempt < 10 && count <= minimum; ++attempt) {
            if (attempt > 0)
                wxMilliSleep(100);
            count = pixelsNear(screenshot(name, window), colour, top);
        }
        return count;
    }

    /// Pixels of the image close to the colour, in the rows from `top` on.
    static int pixelsNear(const wxImage& image, const wxColour& colour, int top = 0)
    {
        int count = 0;
        for (int y = top; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                const int r = image.GetRed(x, y) - colour.Red(), g = image.GetGreen(x, y) - colour.Green(),
                          b = image.GetBlue(x, y) - colour.Blue();
                count += r * r + g * g + b * b < 30 * 30;
            }
        return count;
    }

    testsupport::TempDir tree{"editors"};
    std::unique_ptr<ORV::EnvData> env;
    scriptingtest::RecordingLogger logger;
    std::unique_ptr<kvui::GUIServices> services;
    std::unique_ptr<ORV::AutoCompleteManager> autoComplete;
    std::unique_ptr<ORV::ScriptManager> scripts;
    std::unique_ptr<ORV::ColourManager> colours;
    wxFrame* frame = nullptr;
    std::vector<wxString> messages;
    int nextAnswer = wxOK;
};

inline std::string readFile(const fs::path& path)
{
    return envtest::readFile(path);
}

} // namespace editorstest
