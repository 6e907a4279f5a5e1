#pragma once

// Pictures of the agent panels' buttons (XPM data), and the icon list they share.

class wxImageList;

const char* const* agentFocusPicture();
const char* const* agentUntrackedPicture();
const char* const* agentTrackedPicture();

/// The application's icon list; without an application context (window tests) one made
/// here once, in the same order.
wxImageList* agentPanelIcons();
