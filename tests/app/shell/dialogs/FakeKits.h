/*
 * Answers a target search from tables filled in by the test, in place of real kits and host
 * lookup. A test fills FakeProviders, which hands over the one FakePS3 it holds, builds a new
 * FakeXbox from its console list on each request and resolves hosts from a map. FakePS3 logs many
 * of its calls as text under a mutex, so calls() can be read while another thread is searching.
 * Two atomic flags let a test hold a search inside getTargetInfo().
 */
#pragma once

// Development kits for the target selector's tests: a target manager and an automation
// object that answer from a table and record the calls made on them.

#include "app/shell/dialogs/qScopeTargetSelector.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace kittest {

struct FakeTarget
{
    std::string name;
    std::string info;
    bool connectionOk = true;
    std::string connection;       // a dotted address or a host name
    std::uint32_t debugAddress = 0; // 0: the debug address cannot be read
    std::vector<targetmanagers::Timeout> timeouts;
};

class FakePS3 : public targetmanagers::PS3TargetManager
{
public:
    explicit FakePS3(std::vector<FakeTarget> targets) : m_targets(std::move(targets)) {}

    int initTargetComms() override { return record("init"), 0; }
    int closeTargetComms() override { return record("close"), 0; }
    // A step result of 1 ends the walk early; an empty table returns 0 without calling step.
    int enumerateTargets(const std::function<int(std::uint32_t)>& step) override
    {
        for (std::uint32_t i = 0; i < m_targets.size(); ++i)
            if (step(i) == 1)
                break;
        return 0;
    }
    int getTargetInfo(std::uint32_t t, std::string& name, std::string& info) override
    {
        // Logged before the wait below, so a test can find the call in calls() and know the search
        // has got this far.
        record("info " + std::to_string(t));
        name = m_targets[t].name;
        info = m_targets[t].info;
        // With pauseInInfo set, the calling thread spins here until released turns true. The mutex
        // is not held meanwhile, so calls() still answers.
        if (pauseInInfo)
            while (!released)
                std::this_thread::yield();
        return 0;
    }
    int getConnectionInfo(std::uint32_t t, std::string& connection) override
    {
        connection = m_targets[t].connection;
        return m_targets[t].connectionOk ? 0 : -1;
    }
    int getTimeouts(std::uint32_t t, std::vector<targetmanagers::Timeout>& timeouts) override
    {
        timeouts = m_targets[t].timeouts;
        return 0;
    }
    int setTimeouts(std::uint32_t t, const std::vector<targetmanagers::Timeout>& timeouts) override
    {
        // Types 1 and 2 with values 500 and 30 on target 0 give "set 0 1=500 2=30". The table
        // keeps its old timeouts, so getTimeouts() does not reflect the change.
        std::string text = "set " + std::to_string(t);
        for (const auto& timeout : timeouts)
            text += " " + std::to_string(timeout.type) + "=" + std::to_string(timeout.value);
        return record(text), 0;
    }
    int connect(std::uint32_t t) override { return record("connect " + std::to_string(t)), 0; }
    int disconnect(std::uint32_t t) override { return record("disconnect " + std::to_string(t)), 0; }
    int getGamePortDebugIPAddrData(std::uint32_t t, std::uint32_t& address) override
    {
        address = m_targets[t].debugAddress;
        return address != 0 ? 0 : -1;
    }
    int getGamePortIPAddrData(std::uint32_t, std::uint32_t&) override { return record("game port"), -1; }
    void unload() override
    {
        // Only the first unload counts; a repeated call leaves unloads at 1.
        if (m_loaded)
            ++unloads;
        m_loaded = false;
    }
    bool isLoaded() const override { return m_loaded; }

    std::vector<std::string> calls()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }

    std::atomic<bool> pauseInInfo{false};
    std::atomic<bool> released{false};
    std::atomic<int> unloads{0};

private:
    void record(const std::string& call)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(call);
    }
    std::vector<FakeTarget> m_targets;
    std::mutex m_lock;
    std::vector<std::string> m_calls;
    bool m_loaded = true;
};

struct FakeConsole
{
    std::string name;
    bool opens = true;
    std::uint32_t address = 0;
    std::string process;
};

class FakeXbox : public targetmanagers::XboxDevKit
{
public:
    explicit FakeXbox(std::vector<FakeConsole> consoles) : m_consoles(std::move(consoles)) {}
    bool getConsoleNames(std::vector<std::string>& names) override
    {
        for (const auto& console : m_consoles)
            names.push_back(console.name);
        return true;
    }
    std::unique_ptr<targetmanagers::XboxConsole> openConsole(const std::string& name) override
    {
        // A console with opens false is listed by getConsoleNames() but gives null here, like an
        // unknown name.
        for (const auto& console : m_consoles)
            if (console.name == name && console.opens)
                return std::make_unique<Opened>(console);
        return nullptr;
    }

private:
    // Holds its own copy of the row, so it stays valid after the kit that opened it is gone.
    struct Opened : targetmanagers::XboxConsole
    {
        explicit Opened(FakeConsole c) : console(std::move(c)) {}
        bool getAddress(std::uint32_t& address) override { return address = console.address, true; }
        bool getRunningProcess(std::string& name) override { return name = console.process, true; }
        FakeConsole console;
    };
    std::vector<FakeConsole> m_consoles;
};

/// Providers that hand out the fakes (each search makes its own automation object).
class FakeProviders : public qScopeKitProviders
{
public:
    std::unique_ptr<targetmanagers::PS3TargetManager> loadPS3TargetManager(targetmanagers::LoadResult& result) override
    {
        result = ps3Result;
        if (ps3Result != targetmanagers::LoadResult::Bound || ps3 == nullptr)
            return nullptr;
        // Ownership passes to the caller and ps3 becomes null, so a second load gives null
        // although result still says Bound. To read calls() afterwards, a test must take a raw
        // pointer beforehand, valid while the new owner keeps the object.
        return std::move(ps3);
    }
    std::unique_ptr<targetmanagers::XboxDevKit> createXboxDevKit() override
    {
        // No list means no automation object; an empty list gives one that names no consoles.
        if (!xboxConsoles)
            return nullptr;
        return std::make_unique<FakeXbox>(*xboxConsoles);
    }
    bool resolveHost(const std::string& host, std::uint32_t& address) override
    {
        const auto found = hosts.find(host);
        if (found == hosts.end())
            return false;
        address = found->second;
        return true;
    }

    targetmanagers::LoadResult ps3Result = targetmanagers::LoadResult::NotFound;
    std::unique_ptr<FakePS3> ps3;
    std::optional<std::vector<FakeConsole>> xboxConsoles;
    std::map<std::string, std::uint32_t> hosts;
};

} // namespace kittest
