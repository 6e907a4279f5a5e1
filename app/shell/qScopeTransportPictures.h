#pragma once

// XPM data of the status bar's 16-by-16 button pictures and the timeline's 32-by-32
// cursors (tip at the top-left corner).

extern const char* const qScopeConnectPicture[];
extern const char* const qScopeConnectedPicture[];
extern const char* const qScopeCancelPicture[];
extern const char* const qScopePreviousMessagePicture[];
extern const char* const qScopePreviousFramePicture[];
extern const char* const qScopePlaybackOffPicture[];
extern const char* const qScopePlaybackOnPicture[];
extern const char* const qScopeRealtimeOffPicture[];
extern const char* const qScopeRealtimeOnPicture[];
extern const char* const qScopeNextFramePicture[];
extern const char* const qScopeNextMessagePicture[];
extern const char* const qScopeScrubCursorPicture[];
extern const char* const qScopeSliceCursorPicture[];
