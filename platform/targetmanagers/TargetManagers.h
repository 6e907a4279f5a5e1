#pragma once

// The console development-kit interfaces the target selector searches. On this system
// neither kit is installed: the target-manager library is never found and the automation
// object cannot be created. Tests put fakes of these interfaces in their place.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(TARGETMANAGERS_BUILDING)
#define TARGETMANAGERS_API __attribute__((visibility("default")))
#else
#define TARGETMANAGERS_API
#endif

namespace targetmanagers {

/// One timeout of a target: its type and value.
struct Timeout
{
    std::uint32_t type = 0;
    std::uint32_t value = 0;
};

/// The PlayStation 3 target-manager library's calls. Results below 0 are failures.
class TARGETMANAGERS_API PS3TargetManager
{
public:
    virtual ~PS3TargetManager() = default;

    virtual int initTargetComms() = 0;
    virtual int closeTargetComms() = 0;
    /// Calls `step` with each target until it returns 1 (0 continues).
    virtual int enumerateTargets(const std::function<int(std::uint32_t target)>& step) = 0;
    /// Name and information text of a target (request flags 1).
    virtual int getTargetInfo(std::uint32_t target, std::string& name, std::string& info) = 0;
    /// The connection text: a dotted address or a host name.
    virtual int getConnectionInfo(std::uint32_t target, std::string& connection) = 0;
    virtual int getTimeouts(std::uint32_t target, std::vector<Timeout>& timeouts) = 0;
    virtual int setTimeouts(std::uint32_t target, const std::vector<Timeout>& timeouts) = 0;
    virtual int connect(std::uint32_t target) = 0;
    virtual int disconnect(std::uint32_t target) = 0;
    /// The game port's debug address, most significant byte first.
    virtual int getGamePortDebugIPAddrData(std::uint32_t target, std::uint32_t& address) = 0;
    virtual int getGamePortIPAddrData(std::uint32_t target, std::uint32_t& address) = 0;

    /// Releases the library; further calls fail. Safe to call again.
    virtual void unload() = 0;
    virtual bool isLoaded() const = 0;
};

enum class LoadResult { NotFound, Incomplete, Bound };

/// The eleven entry points, looked up by name.
TARGETMANAGERS_API const std::vector<const char*>& ps3EntryPointNames();

/// Loads the target-manager library by name and binds its entry points.
TARGETMANAGERS_API std::unique_ptr<PS3TargetManager> loadPS3TargetManager(const char* libraryName,
                                                                           LoadResult& result);

/// One opened development kit.
class TARGETMANAGERS_API XboxConsole
{
public:
    virtual ~XboxConsole() = default;
    /// The title address, most significant byte first.
    virtual bool getAddress(std::uint32_t& address) = 0;
    /// The name of the running program.
    virtual bool getRunningProcess(std::string& name) = 0;
};

/// The development-kit automation object: the consoles known to the machine.
class TARGETMANAGERS_API XboxDevKit
{
public:
    virtual ~XboxDevKit() = default;
    virtual bool getConsoleNames(std::vector<std::string>& names) = 0;
    /// Null when the console cannot be opened.
    virtual std::unique_ptr<XboxConsole> openConsole(const std::string& name) = 0;
};

/// The automation object, or null when it cannot be created (always, here).
TARGETMANAGERS_API std::unique_ptr<XboxDevKit> createXboxDevKit();

} // namespace targetmanagers
