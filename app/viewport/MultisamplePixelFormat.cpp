/*
 * Picks the canvas's pixel format by asking the display for ever smaller sample counts, starting
 * from the preference. The same attribute builder serves the trial formats and the final one, so
 * what was tested is what the canvas gets.
 */
#include "app/viewport/MultisamplePixelFormat.h"

#include "app/capture/CaptureLog.h"
#include "app/src/qScopePreferences.h"
#include "platform/kvutils/BasicLogger.h"

#include <wx/glcanvas.h>

#include <string>

// With 8 refused, 4 is tried and the search ends, as the next half is 2. A preference of 6 goes on
// to 3, which is dropped even if offered, because its half is 1.
MultisampleChoice chooseMultisampleSamples(int preferred, const std::function<bool(int samples)>& displayOffers)
{
    MultisampleChoice choice;
    int tried = preferred;
    bool found = false;
    for (;;) {
        found = displayOffers(tried);
        choice.tried.push_back(tried);
        const int half = tried >> 1;
        if (found || half <= 2)
            break;
        tried = half;
    }
    if (found && (tried >> 1) >= 2)
        choice.samples = tried;
    return choice;
}

void fillCanvasAttributes(wxGLAttributes& attributes, int samples)
{
    // Clears what the object held before, so a reused one does not pile up attributes.
    attributes.Reset();
    attributes.PlatformDefaults().RGBA().MinRGBA(8, 8, 8, 8).Depth(24).Stencil(0).DoubleBuffer();
    if (samples > 0)
        attributes.SampleBuffers(1).Samplers(samples);
    attributes.EndList();
}

void setupMultisamplePixelFormat(wxGLAttributes& attributes)
{
    const int preferred = qScopePreferences::msaaSamples();
    const MultisampleChoice choice = chooseMultisampleSamples(preferred, [](int samples) {
        // Counts below 2 are refused without asking the display; for 0 the candidate would be a
        // plain format and prove nothing about multisampling.
        if (samples < 2)
            return false;
        wxGLAttributes candidate;
        fillCanvasAttributes(candidate, samples);
        return wxGLCanvas::IsDisplaySupported(candidate);
    });
    fillCanvasAttributes(attributes, choice.samples);
    if (choice.samples != 0)
        return;
    if (preferred < 2)
        logToFramework(KVutils::BasicLogger::Info, L"Viewport: multisampling is off (qScope-MSAASamples is " +
                                                       std::to_wstring(preferred) + L")");
    else
        logToFramework(KVutils::BasicLogger::Info,
                       L"Viewport: the display offers no multisampled format for " + std::to_wstring(preferred) +
                           L" samples (qScope-MSAASamples) or fewer; drawing without multisampling");
}
