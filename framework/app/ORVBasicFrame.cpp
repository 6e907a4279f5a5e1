/*
 * Restores the main frame's placement from gORV.envData and saves it there again, working with
 * defaults when there is no store. Create reads the geometry before it makes the window, display
 * applies the full-screen flag once the window shows, and storePlacement saves the final state a
 * single time, from Destroy or else from the destructor. Close events go through the virtual
 * onClose, so a derived frame can act before the application is told.
 */
#include "framework/app/ORVBasicFrame.h"

#include "framework/app/EnvData.h"
#include "framework/app/ORVCommonApp.h"
#include "framework/app/ORVglobals.h"

#include <wx/iconbndl.h>

namespace ORV {

namespace {

// False without a store as well as when the read fails, so callers keep their own default in both
// cases.
bool readLong(const wchar_t* key, long& out)
{
    return gORV.envData != nullptr && gORV.envData->configRead(key, out);
}

bool readBool(const wchar_t* key, bool& out)
{
    return gORV.envData != nullptr && gORV.envData->configRead(key, out);
}

// Callers cast to long because an int would convert equally well to the bool overload, and the
// call would be ambiguous.
void write(const wchar_t* key, long value)
{
    if (gORV.envData != nullptr)
        gORV.envData->configWrite(key, value);
}

void write(const wchar_t* key, bool value)
{
    if (gORV.envData != nullptr)
        gORV.envData->configWrite(key, value);
}

} // namespace

ORVBasicFrame::ORVBasicFrame(ORVCommonApp* app) : m_app(app) {}

ORVBasicFrame::~ORVBasicFrame()
{
    storePlacement();
}

bool ORVBasicFrame::Destroy()
{
    storePlacement();
    return kvui::Frame::Destroy();
}

bool ORVBasicFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint&, const wxSize&,
                           long style, const wxString& name, const wxIcon& icon)
{
    wxPoint position = wxDefaultPosition;
    long x = 0;
    long y = 0;
    // Both halves must be readable: with x stored and y missing, the default position stays.
    if (readLong(posXKey, x) && readLong(posYKey, y))
        position = wxPoint(int(x), int(y));
    wxSize size(1024, 768);
    long width = 0;
    long height = 0;
    if (readLong(sizeXKey, width) && readLong(sizeYKey, height))
        size = wxSize(int(width), int(height));

    if (!kvui::Frame::Create(parent, id, title, position, size, style, name))
        return false;
    // storePlacement does nothing until this is set, so a failed Create leaves the stored geometry
    // alone.
    m_created = true;

    if (icon.IsOk())
        SetIcons(wxIconBundle(icon));
    bool maximized = false;
    if (readBool(maximizedKey, maximized) && maximized)
        Maximize(true);
    Bind(wxEVT_CLOSE_WINDOW, &ORVBasicFrame::onCloseEvent, this);
    return true;
}

void ORVBasicFrame::display()
{
    Show(true);
    bool fullScreen = false;
    if (readBool(fullScreenKey, fullScreen) && fullScreen)
        showFullScreen(true);
}

void ORVBasicFrame::showFullScreen(bool on)
{
    write(fullScreenKey, on);
    if (on) {
        // Taken before the switch, after which GetSize would give the full-screen size.
        const wxSize size = GetSize();
        write(sizeXKey, long(size.x));
        write(sizeYKey, long(size.y));
    }
    ShowFullScreen(on, wxFULLSCREEN_NOBORDER | wxFULLSCREEN_NOCAPTION);
}

bool ORVBasicFrame::isFullScreen() const
{
    bool fullScreen = false;
    return readBool(fullScreenKey, fullScreen) && fullScreen;
}

void ORVBasicFrame::onClose(wxCloseEvent& event)
{
    if (m_app != nullptr)
        m_app->onMainFrameClose(event);
    // Without Skip the event would count as handled, and the wx default that destroys the frame
    // would not run.
    event.Skip();
}

void ORVBasicFrame::storePlacement()
{
    if (!m_created || m_placementStored)
        return;
    // The destructor runs after Destroy and must not overwrite what was stored there.
    m_placementStored = true;
    const bool fullScreen = IsFullScreen();
    if (!IsMaximized() && !IsIconized() && !fullScreen) {
        const wxSize size = GetSize();
        const wxPoint position = GetPosition();
        write(sizeXKey, long(size.x));
        write(sizeYKey, long(size.y));
        write(posXKey, long(position.x));
        write(posYKey, long(position.y));
    }
    write(maximizedKey, IsMaximized());
    write(fullScreenKey, fullScreen);
}

} // namespace ORV
