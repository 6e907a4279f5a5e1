/*
 * Gives layout tests a shown main frame, a recording logger and temporary home and tree folders,
 * so that nothing touches the real user's layouts. SetUp puts the environment and the logger into
 * the global record before a test opens a manager, and TearDown takes them out after the manager
 * and the frame are gone. A test calls openManager() first and addPanel() after it, since panels
 * register with the open manager. Calling openManager() again acts as a restart over the same
 * files. Message boxes are answered at once and their texts kept for checking.
 */
#pragma once

// A main frame with a layout manager over fresh user and resource folders, and named panels
// to register. Needs a display (xvfb-run); tests skip without one.

#include "framework/app/LayoutManager.h"
#include "framework/app/LayoutNotebook.h"
#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "tests/framework/app/EnvTestSupport.h"
#include "tests/framework/app/LayoutTabs.h"
#include "tests/framework/app/WxBase.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace layouttest {

namespace fs = std::filesystem;

/// Keeps every message with its level; a framework logger, so it can stand in the global record.
class LayoutLogger : public ORV::Logger
{
public:
    void log(int level, const char* text) override { messages.emplace_back(level, KVutils::utf8ToWide(text)); }
    void log(int level, const wchar_t* text) override { messages.emplace_back(level, text); }
    void log(int level, const std::wstring& text) override { messages.emplace_back(level, text); }
    void logf(int level, const wchar_t* format, ...) override
    {
        // The arguments are formatted here, because the list is valid only during this call.
        va_list args;
        va_start(args, format);
        messages.emplace_back(level, KVutils::formatStringV(format, args));
        va_end(args);
    }
    std::vector<std::pair<int, std::wstring>> messages;
};

class LayoutFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip ends SetUp but TearDown still runs, which is why that one asks for the display
        // again.
        if (!wxbase::haveGui())
            GTEST_SKIP() << "no display";
        // An active loop, so that yields deliver the window system's events (maps, paints).
        if (wxEventLoopBase::GetActive() == nullptr) {
            m_loop = std::make_unique<wxGUIEventLoop>();
            wxEventLoopBase::SetActive(m_loop.get());
        }
        setenv("XDG_CONFIG_HOME", (m_home.path() / "config").c_str(), 1);
        const fs::path root = m_tree.path() / "work" / "main";
        envtest::touch(root / ".pulse.properties");
        m_env = envtest::makeEnv(root / "bin" / "qScope3");
        ORV::gORV.envData = m_env.get();
        ORV::gORV.logger = &logger;
        frame = new wxFrame(nullptr, wxID_ANY, "layouts", wxPoint(0, 0), wxSize(1000, 700));
        frame->Show();
        // Answering wxOK here keeps a modal box from blocking the test run.
        kvui::setMessageBoxHandler([this](const wxString& text, const wxString&, long) {
            boxes.push_back(text);
            return wxOK;
        });
    }

    void TearDown() override
    {
        if (!wxbase::haveGui())
            return;
        // The manager works on the frame, so it goes first. Destroy() puts off deleting a
        // top-level window, and the pump lets that happen while the logger and environment are
        // still set.
        closeManager();
        kvui::setMessageBoxHandler(nullptr);
        frame->Destroy();
        wxbase::pump();
        ORV::gORV.logger = nullptr;
        ORV::gORV.envData = nullptr;
        // Set only when SetUp found no active loop; a loop that belongs to someone else is left
        // active.
        if (m_loop) {
            wxEventLoopBase::SetActive(nullptr);
            m_loop.reset();
        }
    }

    /// A manager as the frame makes it: constructed, initialised, layouts loaded.
    ORV::LayoutManager& openManager(bool load = true)
    {
        closeManager();
        manager = std::make_unique<ORV::LayoutManager>();
        manager->init(frame);
        if (load)
            manager->loadLayouts();
        return *manager;
    }

    void closeManager()
    {
        if (!manager)
            return;
        // Recording stops before term(), so that taking the arrangement down does not count as the
        // user's change.
        manager->stopRecordingLayoutChanges();
        manager->term();
        manager.reset();
        wxbase::pump();
    }

    /// A coloured panel registered under its name.
    wxWindow* addPanel(const wxString& name, const wxColour& colour = wxColour(200, 200, 200))
    {
        auto* panel = new wxPanel(frame, wxID_ANY);
        panel->SetBackgroundColour(colour);
        // The frame owns the panel as its parent; the map keeps the latest panel of a name.
        panels[name] = panel;
        manager->addWindow(panel, name);
        return panel;
    }

    fs::path userDir() const { return fs::path(ORV::getUserLayoutsDir().ToStdString()); }
    fs::path defaultsDir() const { return fs::path(ORV::getDefaultLayoutsDir().ToStdString()); }
    fs::path layoutFile(const std::string& name) const { return userDir() / (name + ".xml"); }
    std::string fileText(const fs::path& path) const { return envtest::readFile(path); }
    std::string currentFileText() const { return fileText(userDir() / "CurrentLayout.txt"); }

    std::vector<wxString> tabsWith(const wxString& name) const { return layouttest::tabsWith(*manager, name); }

    // The folders come first among the members, so they are removed after everything that may use
    // files in them.
    testsupport::TempDir m_home{"home"};
    testsupport::TempDir m_tree{"tree"};
    std::unique_ptr<wxGUIEventLoop> m_loop;
    std::unique_ptr<ORV::EnvData> m_env;
    LayoutLogger logger;
    wxFrame* frame = nullptr;
    std::unique_ptr<ORV::LayoutManager> manager;
    std::map<wxString, wxWindow*> panels;
    /// The texts of the message boxes shown, in order.
    std::vector<wxString> boxes;
};

} // namespace layouttest
