#pragma once

namespace wxbase {

/// True when the tests run with a display and wx is up as a GUI application.
bool haveGui();
/// Runs the UI's pending work (GUI runs only).
void pump();

} // namespace wxbase
