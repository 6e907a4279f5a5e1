#pragma once

// The main-frame base: keeps the window's position, size, maximized and full-screen state
// in the configuration store and hands its close to the application first.

#include "framework/app/ORVCoreExport.h"
#include "platform/kvwidgets/Window.h"

#include <wx/icon.h>

namespace ORV {

class ORVCommonApp;

class ORVCORE_API ORVBasicFrame : public kvui::Frame
{
public:
    /// Configuration keys of the frame's placement.
    static constexpr const wchar_t* posXKey = L"MainFrame/pos/x";
    static constexpr const wchar_t* posYKey = L"MainFrame/pos/y";
    static constexpr const wchar_t* sizeXKey = L"MainFrame/size/x";
    static constexpr const wchar_t* sizeYKey = L"MainFrame/size/y";
    static constexpr const wchar_t* maximizedKey = L"MainFrame/maximized";
    static constexpr const wchar_t* fullScreenKey = L"MainFrame/fullscreen";

    /// The application is not owned.
    explicit ORVBasicFrame(ORVCommonApp* app);
    /// Stores the geometry (see storePlacement) unless Destroy did.
    ~ORVBasicFrame() override;
    /// Stores the geometry while the whole frame still answers for its state.
    bool Destroy() override;

    /// Position and size come from the store (else the default position and 1024 by 768),
    /// not from the arguments; maximizes when the store says so. False when the window
    /// could not be made, and nothing is connected then.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                long style, const wxString& name, const wxIcon& icon);

    /// Shows the frame, going full screen when the store says so.
    virtual void display();
    /// Stores the flag (and, when turning it on, the size at this moment), then switches
    /// full-screen mode without border and caption; the bars stay.
    virtual void showFullScreen(bool on);
    /// The stored flag, not the window's state; false when it cannot be read.
    virtual bool isFullScreen() const;
    /// Tells the application, then lets the frame close.
    virtual void onClose(wxCloseEvent& event);

    ORVCommonApp* getApp() const { return m_app; }

protected:
    /// A normal frame stores its size and position; both flags are always stored, so a
    /// maximized or full-screen frame keeps the normal geometry stored before.
    void storePlacement();

private:
    void onCloseEvent(wxCloseEvent& event) { onClose(event); }

    ORVCommonApp* m_app;
    bool m_created = false;
    bool m_placementStored = false;
};

} // namespace ORV
