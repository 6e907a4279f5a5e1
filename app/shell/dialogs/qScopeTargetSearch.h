#pragma once

// The development-kit searches of the target selector, free of any window: each walks one
// kit interface and hands every finished row to a sink. They run on the selector's search
// threads, read their stop flag between calls and touch nothing else.

#include "platform/targetmanagers/TargetManagers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

/// One listed kit: name, address (the column a selection copies), information and whether
/// it can be chosen.
struct qScopeKitRow
{
    std::wstring name;
    std::wstring address;
    std::wstring info;
    bool enabled = false;
    bool operator==(const qScopeKitRow&) const = default;
};

using qScopeKitRowSink = std::function<void(const qScopeKitRow&)>;
/// Looks a host name up; true with its first IPv4 address, most significant byte first.
using qScopeHostResolver = std::function<bool(const std::string& host, std::uint32_t& address)>;

namespace qScopeTargetSearch {

/// The timeout type the search shortens while it connects, and its value.
constexpr std::uint32_t connectTimeoutType = 2;
constexpr std::uint32_t connectTimeoutValue = 500;

/// "%i.%i.%i.%i" from the most significant byte.
std::wstring formatAddress(std::uint32_t address);
/// True for four dot-separated decimal numbers 0 to 255.
bool isDottedAddress(const std::string& text);
/// The system's resolver (IPv4).
bool resolveHost(const std::string& host, std::uint32_t& address);

/// Lists every PlayStation target: init, enumerate (one row a target), close.
void searchPS3Targets(targetmanagers::PS3TargetManager& manager, const std::atomic<bool>& stop,
                      const qScopeHostResolver& resolver, const qScopeKitRowSink& sink);
/// Lists every Xbox console of the automation object.
void searchXboxConsoles(targetmanagers::XboxDevKit& kit, const std::atomic<bool>& stop, const qScopeKitRowSink& sink);

} // namespace qScopeTargetSearch
