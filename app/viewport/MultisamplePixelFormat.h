#pragma once

// The viewport canvas's pixel format: multisampled when the display offers it, with the
// sample count of the preference, halved on each refusal.

#include <functional>
#include <vector>

class wxGLAttributes;

/// The outcome of the multisample search.
struct MultisampleChoice
{
    /// The sample counts asked for, in order.
    std::vector<int> tried;
    /// The count taken; 0 when the format has no multisampling.
    int samples = 0;
};

/// Tries preferred, then half of it while the half is above 2, stopping at the first count
/// the display offers; a count counts only when it is at least 4 (so 2 samples are never
/// used, and 1, 0 or negative preferences give no multisampling).
MultisampleChoice chooseMultisampleSamples(int preferred, const std::function<bool(int samples)>& displayOffers);

/// The canvas's display attributes: RGBA, 24-bit depth, no stencil, double buffered, and
/// samples multisampled when samples is not 0.
void fillCanvasAttributes(wxGLAttributes& attributes, int samples);

/// The attributes for a new canvas: the search run against the display with the preference
/// "qScope-MSAASamples" (default 8). When nothing is taken the attributes have no
/// multisampling, and the log says so.
void setupMultisamplePixelFormat(wxGLAttributes& attributes);
