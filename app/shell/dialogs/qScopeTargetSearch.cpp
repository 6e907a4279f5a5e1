/*
 * Walks the PlayStation and Xbox kit interfaces and turns their answers into rows for a sink,
 * keeping no state between calls. A PlayStation target goes through listPS3Target, which tries the
 * debug address, then the connection string, then the resolver. Addresses travel as 32-bit numbers
 * with the first part in the top byte, from the kits and resolveHost to formatAddress. The stop
 * flag is read between kit calls, so a call already under way runs to its end before a search can
 * stop.
 */
#include "app/shell/dialogs/qScopeTargetSearch.h"

#include "platform/kvutils/StringConversion.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cwchar>

namespace qScopeTargetSearch {

namespace {

std::wstring widen(const std::string& text)
{
    return KVutils::stringToWstring(text);
}

// One step of the enumeration: 1 ends it, 0 goes on.
int listPS3Target(targetmanagers::PS3TargetManager& manager, std::uint32_t target, const std::atomic<bool>& stop,
                  const qScopeHostResolver& resolver, const qScopeKitRowSink& sink)
{
    if (stop)
        return 1;
    std::string name, info;
    if (manager.getTargetInfo(target, name, info) < 0)
        return 1;
    qScopeKitRow row{widen(name), {}, widen(info), false};

    std::string connection;
    if (manager.getConnectionInfo(target, connection) < 0) {
        sink(row);
        return 0;
    }
    if (stop) {
        sink(row);
        return 1;
    }
    // The target's timeouts are saved here and put back after the attempt, so the short connect
    // timeout does not outlast the search. An empty list skips both writes.
    std::vector<targetmanagers::Timeout> previous;
    manager.getTimeouts(target, previous);
    if (!previous.empty()) {
        auto shortened = previous;
        for (auto& timeout : shortened)
            if (timeout.type == connectTimeoutType)
                timeout.value = connectTimeoutValue;
        manager.setTimeouts(target, shortened);
    }
    std::uint32_t debugAddress = 0;
    bool haveDebugAddress = false;
    if (manager.connect(target) >= 0) {
        haveDebugAddress = manager.getGamePortDebugIPAddrData(target, debugAddress) >= 0;
        manager.disconnect(target);
    }
    if (!previous.empty())
        manager.setTimeouts(target, previous);

    // The debug address wins; without it the connection string is used as it stands when numeric
    // and looked up otherwise.
    if (haveDebugAddress) {
        row.address = formatAddress(debugAddress);
        row.enabled = true;
    } else if (isDottedAddress(connection)) {
        row.address = widen(connection);
        row.enabled = true;
    } else {
        std::uint32_t resolved = 0;
        if (resolver && resolver(connection, resolved)) {
            row.address = formatAddress(resolved);
            row.enabled = true;
        } else {
            row.address = L"Could not resolve";
        }
    }
    sink(row);
    return 0;
}

} // namespace

std::wstring formatAddress(std::uint32_t address)
{
    wchar_t text[20];
    std::swprintf(text, 20, L"%i.%i.%i.%i", int(address >> 24), int((address >> 16) & 0xff), int((address >> 8) & 0xff),
                  int(address & 0xff));
    return text;
}

bool isDottedAddress(const std::string& text)
{
    int parts = 0, digits = 0, value = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (++digits > 3 || value > 255)
                return false;
        } else if (c == '.' && digits > 0) {
            ++parts;
            digits = value = 0;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

bool resolveHost(const std::string& host, std::uint32_t& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return true;
}

void searchPS3Targets(targetmanagers::PS3TargetManager& manager, const std::atomic<bool>& stop,
                      const qScopeHostResolver& resolver, const qScopeKitRowSink& sink)
{
    manager.initTargetComms();
    manager.enumerateTargets(
        [&](std::uint32_t target) { return listPS3Target(manager, target, stop, resolver, sink); });
    manager.closeTargetComms();
}

void searchXboxConsoles(targetmanagers::XboxDevKit& kit, const std::atomic<bool>& stop, const qScopeKitRowSink& sink)
{
    std::vector<std::string> names;
    if (!kit.getConsoleNames(names))
        return;
    for (const std::string& name : names) {
        if (stop)
            return;
        // The row starts as a failure and is overwritten only when open, address and process all
        // succeed, so an unreachable console is still listed.
        qScopeKitRow row{widen(name), L"Could not connect", {}, false};
        std::uint32_t address = 0;
        std::string process;
        const auto console = kit.openConsole(name);
        if (console != nullptr && console->getAddress(address) && console->getRunningProcess(process)) {
            row.address = formatAddress(address);
            row.info = widen(process);
            row.enabled = true;
        }
        sink(row);
        if (stop)
            return;
    }
}

} // namespace qScopeTargetSearch
