#pragma once

// Pictures of the agent panels' buttons (XPM data).

const char* const* agentFocusPicture();
const char* const* agentUntrackedPicture();
const char* const* agentTrackedPicture();
