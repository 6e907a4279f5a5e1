#pragma once

namespace wxbase {

/// True when the tests run with a display and wx is up as a GUI application.
bool haveGui();
/// Runs the UI's pending work (GUI runs only).
void pump();

} // namespace wxbase

class wxWindow;

namespace wxbase {

/// Lets the window paint, then saves what the screen shows of it as a PNG for looking at.
void saveScreenshot(wxWindow* window, const char* path);

} // namespace wxbase
