#pragma once

// The viewport's GL window. It is also an input device: buttons, pointer, wheel and keys
// are reflection properties of the canvas, every change announced through
// notifyPropertyChanged. The window's GL context, its render context and its frame-buffer
// render target are made on the first paint.

#include "platform/scenix/HumanInterfaceDevice.h"
#include "platform/scenix/RenderTargetGL.h"

#include "app/viewport/SceniXwxGLCanvasKeys.h"

#include <wx/glcanvas.h>

#include <map>
#include <memory>
#include <vector>

class SceniXwxGLCanvas : public wxGLCanvas, public HumanInterfaceDevice
{
    wxDECLARE_ABSTRACT_CLASS(SceniXwxGLCanvas);

public:
    /// One key-table row as the canvas keeps it.
    struct KeyBinding
    {
        /// The row's property; null for the rows no property is looked up by.
        nvutil::Property* property = nullptr;
        /// The row's flag in the canvas.
        bool* state = nullptr;
        const char* label = "";
    };

    SceniXwxGLCanvas(wxWindow* parent, const wxPoint& position, const wxSize& size, const wxString& name);
    ~SceniXwxGLCanvas() override;

    bool AcceptsFocus() const override { return true; }

    /// The render context; null before the first paint.
    nvgl::RenderContextGLSharedPtr glRenderContext() const { return m_renderContext; }
    /// The window's render target; null before the first paint.
    nvgl::RenderTargetGLFBSharedPtr glRenderTarget() const { return m_renderTarget; }
    bool isGLInitialized() const { return m_initialized; }
    /// Makes the render context current on the canvas's native window. The toolkit gives
    /// the canvas a new native window whenever it moves to another parent (the docked
    /// layouts move panels between panes), and the context follows it. False before the
    /// first paint and while the canvas has no native window.
    bool makeGLCurrent();

    const nvutil::ReflectionInfo& getReflectionInfo() const override;
    unsigned extraCount() const override { return 0; }
    std::string extraLabel(unsigned) const override { return {}; }
    unsigned keyCount() const override { return unsigned(m_keyList.size()); }
    std::string keyLabel(unsigned index) const override;

protected:
    /// Called once, on the first paint, with the GL objects made and the context current.
    virtual void onGLInitialized() {}
    /// Called on every paint with the context current; the buffers are swapped after it.
    virtual void onGLPaint() {}
    virtual void onGLResize(int, int) {}
    /// Announces that the value behind property (possibly null) changed.
    virtual void notifyPropertyChanged(nvutil::Property* property);
    virtual void onEraseBackground(wxEraseEvent&) {}

private:
    friend struct CanvasReflection;

    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void onKeyUp(wxKeyEvent& event);
    void onMouse(wxMouseEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);
    void eraseBackground(wxEraseEvent& event) { onEraseBackground(event); }
    void pressButton(bool& flag, nvutil::Property* property, bool takeFocus);
    void releaseButton(bool& flag, nvutil::Property* property);

    bool m_initialized = false;
    std::unique_ptr<wxGLContext> m_glContext;
    /// The native window the render context draws to.
    unsigned long m_boundWindow = 0;
    nvgl::RenderTargetGLFBSharedPtr m_renderTarget;
    nvgl::RenderContextGLSharedPtr m_renderContext;
    std::map<int, KeyBinding> m_keyBindings;
    std::vector<KeyBinding> m_keyList;

    bool m_left = false;
    bool m_middle = false;
    bool m_right = false;
    nvmath::Vec2i m_position;
    int m_wheel = 0;
    nvutil::Property* m_leftProperty = nullptr;
    nvutil::Property* m_middleProperty = nullptr;
    nvutil::Property* m_rightProperty = nullptr;
    nvutil::Property* m_positionProperty = nullptr;
    nvutil::Property* m_wheelProperty = nullptr;
    bool m_keyFlags[kCanvasKeyCount] = {};
};
