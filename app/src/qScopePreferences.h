#pragma once

// The program's preferences: typed attributes of the roaming global settings node, made
// with their default the first time they are asked for and saved on every change (the
// roaming settings database auto-saves once the program is up).

#include "kvx2/src/Attribute.h"

/// The bool preference of that key, created with the default when missing.
kvx::Attribute getOrCreateBoolAttribute(const wchar_t* key, bool defaultValue);
/// The signed 32-bit preference of that key, created with the default when missing.
kvx::Attribute getOrCreateIntAttribute(const wchar_t* key, int defaultValue);
/// The text preference "qScope-TargetIP", created with the default when missing.
kvx::Attribute getOrCreateStringAttribute(const wchar_t* defaultValue);
/// The text preference of that key, created with the default when missing.
kvx::Attribute getOrCreateStringAttribute(const wchar_t* key, const wchar_t* defaultValue);

/// Writes a bool preference (made with the value when missing).
void setPreference(const wchar_t* key, bool value);
/// Writes "qScope-RingBufferSize".
void setPreference(int value);
/// Writes "qScope-TargetIP".
void setPreference(const wchar_t* value);

namespace qScopePreferences {

constexpr const wchar_t* kTargetIP = L"qScope-TargetIP";
constexpr const wchar_t* kRingBufferSize = L"qScope-RingBufferSize";
constexpr const wchar_t* kMSAASamples = L"qScope-MSAASamples";
constexpr const wchar_t* kTracing = L"qScope-Tracing";
constexpr const wchar_t* kFixedWidth = L"qScope-FixedWidth";
constexpr const wchar_t* kShowTargetSelectorAtStartup = L"qScope-ShowTargetSelectorAtStartup";
/// The editor command a game-log line's source opens in ("" : VISUAL, then EDITOR).
constexpr const wchar_t* kSourceEditor = L"qScope-SourceEditor";
/// Where Help > User Guide goes.
constexpr const wchar_t* kUserGuideAddress = L"qScope-UserGuideAddress";

// The six preferences with their defaults.
inline kvx::String targetIP() { return getOrCreateStringAttribute(L"localhost").asString(); }
inline int ringBufferSize() { return getOrCreateIntAttribute(kRingBufferSize, 10000).asInt(); }
inline int msaaSamples() { return getOrCreateIntAttribute(kMSAASamples, 8).asInt(); }
inline bool tracing() { return getOrCreateBoolAttribute(kTracing, false).asBool(); }
inline bool fixedWidth() { return getOrCreateBoolAttribute(kFixedWidth, false).asBool(); }
inline bool showTargetSelectorAtStartup() { return getOrCreateBoolAttribute(kShowTargetSelectorAtStartup, true).asBool(); }
inline kvx::String sourceEditor() { return getOrCreateStringAttribute(kSourceEditor, L"").asString(); }
/// Made with the given default (the installed guide's file address) when missing.
inline kvx::String userGuideAddress(const wchar_t* defaultAddress)
{
    return getOrCreateStringAttribute(kUserGuideAddress, defaultAddress).asString();
}

/// Hands the stored editor command to the editor bridge (an empty one leaves it to the
/// VISUAL and EDITOR variables).
void applySourceEditor();

} // namespace qScopePreferences
