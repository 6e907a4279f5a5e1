/*
 * Hosts the 3D view in a panel and connects the canvas, the camera model and the capture
 * observers. Construction only builds the windows and the model; the GL work waits for a timer,
 * for the panel to be shown and for the canvas to have its context. After that the canvas reports
 * button changes and finished renders to the panel, which turns them into picks, menus and overlay
 * text. Capture events reach the model through the observer hub, and the model answers by asking
 * for a repaint. Teardown has to cut these links before the objects behind them go.
 */
#include "app/viewport/qScopeViewportNVSG.h"

#include "app/capture/CaptureLog.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qScopeSessionSeams.h"
#include "app/src/qScopePreferences.h"
#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvutils/BasicLogger.h"
#include "platform/kvutils/FunctionLookup.h"
#include "platform/kvwidgets/Menu.h"

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The panel the session's first-frame zoom goes to: the one made last.
qScopeViewportNVSG* g_lastViewport = nullptr;

} // namespace

qScopeViewportNVSG::qScopeViewportNVSG(wxWindow* parent, qScopeData* session)
    : kvui::Panel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), "Panel"),
      m_initTimerId(wxNewId()), m_initTimer(this, m_initTimerId)
{
    // Without a running session either, the model is made with an empty scene, transform and line
    // set.
    if (session == nullptr)
        session = gScopeData;
    if (ORV::gORV.envData)
        resourcesDir = ORV::gORV.envData->getAppResourcesDir();

    // The ray-tracing renderer is never supported here, so the preference (still created,
    // so the settings list it) always ends with the GL renderer.
    const bool rayTracing = qScopePreferences::tracing() && nvrt::RTIsSupported();
    (void)rayTracing;
    // The pipeline wraps the renderer here, but the canvas gets it only in initGL(), once a GL
    // context exists.
    m_sceneRenderer = nvgl::SceneRendererGL2::create();
    m_pipeline = SceneRendererPipeline::create();
    m_pipeline->setSceneRenderer(m_sceneRenderer);

    model = std::make_unique<ViewportModel>(session ? session->getScene() : nvsg::SceneSharedPtr(),
                                            session ? session->getWorldTransform() : nvsg::TransformSharedPtr(),
                                            session ? &session->globalLines : nullptr, session);
    // This callback holds a bare this pointer, so the destructor clears it. The one below captures
    // nothing and looks the hub up at each call.
    model->requestRepaint = [this] { requestRepaint(); };
    model->trackingTargetChanged = [](const nvsg::Path* path) {
        if (g_observerHub)
            g_observerHub->notifyTrackingTarget(path);
    };

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    canvas = new SceniXwxGLSceneRendererCanvas(this, wxDefaultPosition, wxDefaultSize, "SceniXwxGLSceneRendererCanvas");
    sizer->Add(canvas, 1, wxEXPAND);
    SetSizer(sizer);

    model->updateOverlayText();

    Bind(wxEVT_TIMER, &qScopeViewportNVSG::onInitTimer, this, m_initTimerId);
    // One shot only: onInitTimer(), onShow() and initGL() start it again when the GL setup has to
    // wait longer.
    m_initTimer.StartOnce(150);
    // Covers the whole range of ids from the first to the last, so the camera menu's commands must
    // keep their ids inside it.
    Bind(wxEVT_MENU, &qScopeViewportNVSG::onMenu, this, ViewportMenu_Default, ViewportMenu_GlobalDebugOverlay);
    Bind(wxEVT_SHOW, &qScopeViewportNVSG::onShow, this);

    if (g_observerHub) {
        g_observerHub->addPlaybackObserver(this);
        g_observerHub->addScenegraphObserver(this);
        g_observerHub->addNetBufferObserver(this);
    }
    g_lastViewport = this;
    // The hook reads g_lastViewport when it is called instead of capturing this, so a newer panel
    // takes over and a null pointer makes it do nothing.
    qScopeSeams::installViewportZoom([](const nvmath::Sphere3f& sphere) {
        if (g_lastViewport)
            g_lastViewport->zoomCameraToSphere(sphere, g_lastViewport->model->defaultCamera);
    });
}

// Callers must expect null: before the first panel is made and after the latest one is destroyed.
qScopeViewportNVSG* qScopeViewportNVSG::last()
{
    return g_lastViewport;
}

qScopeViewportNVSG::~qScopeViewportNVSG()
{
    // Destroying an older panel must leave the hook alone, since it then serves a newer one.
    if (g_lastViewport == this) {
        g_lastViewport = nullptr;
        qScopeSeams::installViewportZoom({});
    }
    if (g_observerHub) {
        g_observerHub->removeNetBufferObserver(this);
        g_observerHub->removeScenegraphObserver(this);
        g_observerHub->removePlaybackObserver(this);
    }
    m_initTimer.Stop();
    // The canvas holds plain pointers to this panel and to a manipulator the panel owns. Both are
    // taken back before the manipulators are freed, so that no late event or paint reaches them.
    canvas->notifySink = nullptr;
    if (canvas->getManipulator())
        canvas->setManipulator(nullptr);
    // The font was created with the canvas's context current, so that context is made current
    // again to destroy it, while the canvas still exists.
    if (m_screenFont) {
        canvas->makeGLCurrent();
        ScreenFont::destroy(*m_screenFont);
        m_screenFont.reset();
    }
    m_trackball.reset();
    m_walk.reset();
    m_cylindrical.reset();
    canvas->Destroy();
    // requestRepaint() tests for this null, so a request arriving from here on is dropped.
    canvas = nullptr;
    // The model is a member and outlives this body, so its callback into the panel is removed by
    // hand.
    model->requestRepaint = nullptr;
}

void qScopeViewportNVSG::requestRepaint()
{
    if (canvas)
        canvas->requestRepaint();
}

void qScopeViewportNVSG::onInitTimer(wxTimerEvent&)
{
    // Set even when the panel is hidden: it tells onShow() that no first timer is pending and that
    // it has to start one itself.
    m_initTimerFired = true;
    if (IsShown() && !m_glInitialised)
        initGL();
}

void qScopeViewportNVSG::onShow(wxShowEvent& event)
{
    event.Skip();
    // Before the first timer has fired there is nothing to do, as that timer will find the panel
    // shown. Once GL is ready, showing the panel again starts nothing.
    if (event.IsShown() && m_initTimerFired && !m_glInitialised)
        m_initTimer.StartOnce(150);
}

// Does the GL setup once, after which m_glInitialised stops the timer and show handlers from
// calling it again. The flag is set last, so it also means that the manipulators exist and the
// font has been tried.
void qScopeViewportNVSG::initGL()
{
    // The canvas makes its GL objects on its first paint; until then try again shortly.
    if (!canvas->isGLInitialized()) {
        canvas->requestRepaint();
        m_initTimer.StartOnce(150);
        return;
    }
    const nvgl::RenderContextGLSharedPtr context = canvas->glRenderContext();
    // The outline setup and the font loading below both need the context to be current. If the
    // outline cannot be set up, rendering goes on with outlineEnabled false.
    canvas->makeGLCurrent();
    m_pipeline->outlineEnabled = m_pipeline->initOutline(context, canvas->glRenderTarget());
    canvas->setViewState(model->viewState);
    canvas->setSceneRenderer(m_pipeline);
    canvas->notifySink = this;
    // propertyChanged() recognises a button by comparing these pointers with the one it is given,
    // so they must come from this same canvas.
    m_mousePosition = canvas->getProperty("Mouse_Position");
    m_mouseLeft = canvas->getProperty("Mouse_Left");
    m_mouseMiddle = canvas->getProperty("Mouse_Middle");
    m_mouseRight = canvas->getProperty("Mouse_Right");
    m_keyShift = canvas->getProperty("Key_Shift");
    m_keyControl = canvas->getProperty("Key_Control");
    m_keyAlt = canvas->getProperty("Key_Alt");
    createManipulators();
    loadScreenFont();
    m_glInitialised = true;
    requestRepaint();
}

// All three manipulators are bound to the canvas and its render target, but only the cylindrical
// one is handed over to drive the camera. The canvas gets a plain pointer; ownership stays with
// the panel.
void qScopeViewportNVSG::createManipulators()
{
    const nvui::RenderTargetSharedPtr target = canvas->glRenderTarget();
    m_trackball = std::make_unique<TrackballCameraManipulatorHIDSync>();
    m_trackball->bindHID(canvas);
    m_trackball->setRenderTarget(target);
    m_walk = std::make_unique<WalkCameraManipulatorHIDSync>();
    m_walk->bindHID(canvas);
    m_walk->setRenderTarget(target);
    m_cylindrical = std::make_unique<CylindricalCameraManipulatorHIDSync>();
    m_cylindrical->bindHID(canvas);
    m_cylindrical->setRenderTarget(target);
    canvas->setManipulator(m_cylindrical.get());
}

// Failure is not fatal: m_screenFont stays null and afterRender() then draws no text.
void qScopeViewportNVSG::loadScreenFont()
{
    // The handler list is shared by the whole program, so the PNG handler is added only if nobody
    // has done so; wxImage takes ownership of it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const wxString path = resourcesDir + "ScreenFont.png";
    wxImage picture;
    {
        wxLogNull quiet; // a missing picture is reported once below, not in a message box
        if (!wxFileExists(path) || !picture.LoadFile(path, wxBITMAP_TYPE_PNG) || !picture.IsOk()) {
            logToFramework(KVutils::BasicLogger::Warning,
                           L"Viewport: cannot read the overlay font " + path.ToStdWstring() + L"; no overlay text");
            return;
        }
    }
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    const unsigned char* rgb = picture.GetData();
    const unsigned char* alpha = picture.HasAlpha() ? picture.GetAlpha() : nullptr;
    // Widening to size_t before multiplying keeps the byte count of a large picture from
    // overflowing int.
    std::vector<std::uint8_t> bgra(std::size_t(width) * std::size_t(height) * 4);
    // wxImage keeps colour as RGB triples and alpha in a separate array; the font wants them
    // interleaved as BGRA. Pixel 1 with colour (10, 20, 30) and no alpha fills bytes 4 to 7 with
    // 30, 20, 10, 255.
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
        bgra[i * 4 + 0] = rgb[i * 3 + 2];
        bgra[i * 4 + 1] = rgb[i * 3 + 1];
        bgra[i * 4 + 2] = rgb[i * 3 + 0];
        bgra[i * 4 + 3] = alpha ? alpha[i] : 255;
    }
    m_screenFont = std::make_unique<ScreenFont>();
    ScreenFont::create(*m_screenFont, bgra.data(), width, height);
}

// Lets a release that ends a camera drag be told from a click. Before initGL() there is no
// manipulator, and the answer is false.
bool qScopeViewportNVSG::dragActive() const
{
    return m_cylindrical && m_cylindrical->getMode() != ManipulatorMode::None;
}

void qScopeViewportNVSG::propertyChanged(nvutil::Property* property)
{
    if (property == nullptr || (property != m_mouseRight && property != m_mouseLeft))
        return;
    // Only releases count as clicks. Starting from true means that a value getValue() does not
    // fill in is taken as still held and is ignored.
    bool down = true;
    canvas->getValue(property, down);
    if (down)
        return;
    nvmath::Vec2i position;
    bool shift = false, control = false, alt = false;
    canvas->getValue(m_mousePosition, position);
    canvas->getValue(m_keyShift, shift);
    canvas->getValue(m_keyControl, control);
    canvas->getValue(m_keyAlt, alt);
    // The canvas fills the panel through the sizer, so the panel's client size matches the area
    // the pointer position refers to.
    const wxSize size = GetClientSize();
    switch (ViewportModel::classifyRelease(property == m_mouseRight, shift, dragActive())) {
    case ViewportClick::Track:
        // A miss leaves the present tracking target alone. A hit tracks the path's getFromTail(1),
        // while a selection below sends the whole path.
        if (const auto hit = model->pickAt(position.x, position.y, size.x, size.y))
            model->setTrackingTarget(hit->path->getFromTail(1));
        break;
    case ViewportClick::CameraMenu: showCameraMenu(position.x, position.y); break;
    case ViewportClick::Select:
        if (const auto hit = model->pickAt(position.x, position.y, size.x, size.y))
            if (g_observerHub)
                g_observerHub->notifySelection(hit->path.get(), shift, control, alt);
        break;
    case ViewportClick::None: break;
    }
}

int qScopeViewportNVSG::iconIndex(ViewportMenuItem::Icon icon)
{
    // Places in the application's icon list, whose order is fixed.
    switch (icon) {
    case ViewportMenuItem::Icon::Camera: return 39;
    case ViewportMenuItem::Icon::Tracking: return 113;
    case ViewportMenuItem::Icon::Fit: return 40;
    case ViewportMenuItem::Icon::OverlayOn: return 162;
    case ViewportMenuItem::Icon::OverlayOff: return 182;
    case ViewportMenuItem::Icon::None: break;
    }
    // fillCameraMenu() tests for a negative index and shows a blank picture in its place.
    return -1;
}

namespace {

// The toolkit draws no picture beside a check item, so a pictured item is a plain item whose
// picture is the check box (ticked or not, drawn as the toolkit draws one) and the icon.
wxBitmap checkAndIcon(wxWindow* window, const wxBitmap& icon, bool checked)
{
    const int box = 16;
    // The sum is box, gap, icon: a 16 by 16 icon gives 36 by 16. With an icon 24 high the picture
    // is 24 high and the box starts at row 4, centred.
    wxBitmap picture(box + 4 + icon.GetWidth(), std::max(box, icon.GetHeight()), 32);
    {
        // The inner scope ends the memory DC, which releases the bitmap before it is returned.
        wxMemoryDC dc(picture);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU)));
        dc.Clear();
        wxRendererNative::Get().DrawCheckBox(window, dc, wxRect(0, (picture.GetHeight() - box) / 2, box, box),
                                             checked ? int(wxCONTROL_CHECKED) : 0);
        dc.DrawBitmap(icon, box + 4, (picture.GetHeight() - icon.GetHeight()) / 2, true);
    }
    return picture;
}

// GTK leaves a menu item's picture out unless the item is told to show it always; the call
// is looked up in the toolkit already loaded, so nothing links against it for this alone.
void alwaysShowPicture(wxMenuItem* item)
{
    using Setter = void (*)(void*, int);
    // Looked up on the first call only; a toolkit without the function leaves the pointer null and
    // the items as they are.
    static const Setter setter = [] {
        Setter found = nullptr;
        KVutils::findFunction(RTLD_DEFAULT, "gtk_image_menu_item_set_always_show_image", found);
        return found;
    }();
    if (setter != nullptr && item->GetMenuItem() != nullptr)
        setter(item->GetMenuItem(), 1);
}

} // namespace

void qScopeViewportNVSG::fillCameraMenu(kvui::Menu& menu)
{
    // Every item is a plain item with a picture of one size (check box, then icon or room for
    // one): the toolkit's own check items and pictures take different heights and columns.
    const wxSize iconSize = icons != nullptr && icons->GetImageCount() > 0 ? icons->GetSize() : wxSize(16, 16);
    // Stands in for a missing icon in the menu's background colour, so that labels stay aligned.
    wxBitmap blank(iconSize.x, iconSize.y, 32);
    {
        wxMemoryDC dc(blank);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU)));
        dc.Clear();
    }
    auto append = [&](kvui::MenuItem* entry, const wxBitmap& picture) {
        // The toolkit takes an item's picture only before the item joins its menu.
        entry->SetBitmap(picture);
        menu.Append(entry);
        // Has to follow Append(): the native item that GetMenuItem() returns is made when the item
        // joins the menu.
        alwaysShowPicture(entry);
        return entry;
    };
    for (const ViewportMenuItem& item : model->cameraMenuItems()) {
        switch (item.kind) {
        case ViewportMenuItem::Kind::Title: {
            // Must keep the same 16 + 4 + icon width as checkAndIcon(), or the titles would not
            // line up with the items below them.
            wxBitmap room(16 + 4 + iconSize.x, std::max(16, iconSize.y), 32);
            {
                wxMemoryDC dc(room);
                dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU)));
                dc.Clear();
            }
            // A title carries no command id and is disabled, so it cannot be chosen.
            append(new kvui::MenuItem(&menu, wxID_ANY, item.label), room)->Enable(false);
            break;
        }
        case ViewportMenuItem::Kind::Check: {
            const int index = iconIndex(item.icon);
            // The fixed places can lie beyond the end of a shorter list, so the index is checked
            // against the image count before use.
            const bool hasIcon = icons != nullptr && index >= 0 && index < icons->GetImageCount();
            append(new kvui::MenuItem(&menu, item.id, item.label),
                   checkAndIcon(this, hasIcon ? icons->GetBitmap(index) : blank, item.checked));
            break;
        }
        case ViewportMenuItem::Kind::Separator: menu.addSeparator(); break;
        }
    }
}

void qScopeViewportNVSG::showCameraMenu(int x, int y)
{
    // The menu is built anew each time it is shown, which is how its drawn ticks follow the
    // model's state.
    kvui::PopupMenu menu(this);
    fillCameraMenu(menu);
    menu.Popup(x, y);
}

void qScopeViewportNVSG::onMenu(wxCommandEvent& event)
{
    // An id the model does not handle is skipped, so that other handlers can still receive it.
    if (!model->onMenuCommand(event.GetId()))
        event.Skip();
}

// Called by the canvas through notifySink, so the text lands on top of the rendered scene, in
// half-transparent white.
void qScopeViewportNVSG::afterRender()
{
    if (!m_screenFont || model->overlayText.empty())
        return;
    const wxSize size = GetClientSize();
    const float colour[] = {1.0f, 1.0f, 1.0f, 0.5f};
    ScreenFont::drawText(*m_screenFont, 1.0f, size.x, size.y, model->overlayText.c_str(), colour);
}

void qScopeViewportNVSG::onFrameDecodedLate(std::uint32_t)
{
    // The redraw the model asks for comes with the window's next paint, once per frame
    // however many observers changed what it shows. A run of frames (a search) is not
    // followed; the frame selected after it is.
    if (!kvui::RebuildHold::active())
        model->onFrameDecodedLate();
}

// Passed on even while a rebuild hold is active, unlike decoded frames; the same goes for buffer
// resets.
void qScopeViewportNVSG::onSceneChanged(nvsg::Node*)
{
    model->onSceneChanged();
}

void qScopeViewportNVSG::onBufferReset(qScopeNetBuffer*)
{
    model->onBufferReset();
}
