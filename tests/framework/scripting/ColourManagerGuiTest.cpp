// The colour manager with the GUI services and a main frame: needs a display (xvfb-run).

#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "framework/scripting/ColourManager.h"

#include "platform/kvwidgets/GUIServices.h"
#include "tests/support/GuiEnvironment.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>

#include <cstdlib>

namespace {

using Services = kvui::GUIServices;

using testsupport::GuiEnvironment;

// Counts the notices it gets, so that a later change can be told apart from those sent during
// init.
struct ClientPanel : wxPanel, kvui::ColourSchemeClient
{
    explicit ClientPanel(wxWindow* parent) : wxPanel(parent) {}
    void onActiveColourSchemeChanged() override { ++told; }
    int told = 0;
};

TEST(ColourManagerGui, ColoursReachTheGuiServicesAndTheirClients)
{
    if (!GuiEnvironment::start())
        GTEST_SKIP() << "no display";
    Services services;
    ORV::WindowManager windows;
    // The globals have to be in place before the manager is made, because it registers itself as
    // the colour source while being constructed, before init.
    ORV::gORV.guiServices = &services;
    ORV::gORV.windowManager = &windows;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "colours");
    auto* client = new ClientPanel(frame);
    windows.setMainFrame(frame);

    {
        // The inner scope ends the manager while the services live on, so that the check after it
        // can see the source reset to null.
        ORV::ColourManager manager;
        EXPECT_EQ(services.getColourSchemeSource(), &manager);
        manager.init();
        EXPECT_EQ(services.getColour(Services::ControlSelectedBackground), wxColour(49, 106, 197));
        EXPECT_EQ(services.getColour(Services::ControlMixedDataBackground), wxColour(0, 255, 0));
        EXPECT_EQ(services.getColour(Services::WindowEdge), wxColour(40, 40, 40));
        EXPECT_EQ(services.getColour(Services::WindowBackground), wxColour(236, 233, 216));
        // How many notices init sends is left open. Later checks compare with the count taken
        // after it.
        EXPECT_GE(client->told, 1);

        // "Control Scrollbar" feeds two colours; clients hear every change.
        const int told = client->told;
        manager.setActiveDisplayItemColour(ORV::APPLICATION_GROUP, ORV::EDITABLE_SCROLLBAR, wxColour(1, 2, 3));
        EXPECT_EQ(services.getColour(Services::ControlScrollbar), wxColour(1, 2, 3));
        EXPECT_EQ(services.getColour(Services::ControlScrollbarHighlight), wxColour(1, 2, 3));
        EXPECT_GT(client->told, told);

        // Clients ask the manager through the services.
        EXPECT_EQ(kvui::ColourSchemeClient::getSchemeColour(ORV::APPLICATION_GROUP, ORV::HIGHLIGHT_ERROR_TEXT, *wxBLUE),
                  wxColour(237, 63, 63));
        // An unknown item gives back the fallback colour passed by the caller.
        EXPECT_EQ(kvui::ColourSchemeClient::getSchemeColour(ORV::APPLICATION_GROUP, L"No Such Item", *wxBLUE), *wxBLUE);

        // An item a scheme file lacks leaves the services' colour alone.
        manager.removeDisplayItem(ORV::APPLICATION_GROUP, ORV::STANDARD_TEXT);
        EXPECT_TRUE(services.getColour(Services::WindowText).IsOk());
    }
    EXPECT_EQ(services.getColourSchemeSource(), nullptr);

    // Destroying a frame is put off until idle time, so the idle call below is what really deletes
    // it and its panel.
    frame->Destroy();
    wxTheApp->ProcessIdle();
    // The services and the window manager are locals, so the globals must not keep pointing at
    // them after the test.
    ORV::gORV = ORV::ORVglobals();
}

} // namespace
