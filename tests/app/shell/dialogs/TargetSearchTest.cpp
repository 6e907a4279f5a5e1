/*
 * Runs the kit searches against scripted fakes and compares the rows they report, in order, with
 * the expected name, address, type and enabled flag. Each search hands its rows to a callback one
 * at a time and looks at a shared stop flag between kits. The fake target manager also records the
 * calls it receives, so the tests can check the order of connecting, changing timeouts and closing
 * as well as the result. The remaining tests cover the address helpers and loading the real
 * libraries on a machine that has no kit.
 */
#include "app/shell/dialogs/qScopeTargetSearch.h"
#include "tests/app/shell/dialogs/FakeKits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kittest;
using testing::ElementsAre;

namespace {

// The flag keeps its starting value for the whole search, so passing true asks for a stop before
// the first kit.
std::vector<qScopeKitRow> searchPS3(FakePS3& ps3, FakeProviders& providers, bool stopped = false)
{
    std::vector<qScopeKitRow> rows;
    std::atomic<bool> stop{stopped};
    qScopeTargetSearch::searchPS3Targets(
        ps3, stop, [&](const std::string& host, std::uint32_t& a) { return providers.resolveHost(host, a); },
        [&](const qScopeKitRow& row) { rows.push_back(row); });
    return rows;
}

} // namespace

TEST(TargetSearch, PlayStationRowsTakeTheDebugAddressTheDottedTextOrTheResolvedHost)
{
    FakeProviders providers;
    providers.hosts["devkit-7.studio"] = 0x0a000107;
    // The number is the debug address with its highest byte first: 0xc0a80117 is c0.a8.01.17, or
    // 192.168.1.23. Where it is 0 the host text decides, either as a dotted address or through the
    // resolver. Only the first kit has timeouts, as type and value pairs.
    FakePS3 ps3({
        {"Debug address", "Reference Tool", true, "tm-host", 0xc0a80117, {{1, 60}, {2, 9000}}},
        {"Dotted", "Test Kit", true, "10.1.2.3", 0, {}},
        {"Named", "Test Kit", true, "devkit-7.studio", 0, {}},
        {"Unknown host", "Test Kit", true, "nowhere.invalid", 0, {}},
        {"No connection", "Test Kit", false, "", 0, {}},
    });
    EXPECT_THAT(searchPS3(ps3, providers),
                ElementsAre(qScopeKitRow{L"Debug address", L"192.168.1.23", L"Reference Tool", true},
                            qScopeKitRow{L"Dotted", L"10.1.2.3", L"Test Kit", true},
                            qScopeKitRow{L"Named", L"10.0.1.7", L"Test Kit", true},
                            qScopeKitRow{L"Unknown host", L"Could not resolve", L"Test Kit", false},
                            qScopeKitRow{L"No connection", L"", L"Test Kit", false}));
    // Timeout type 2 is shortened to 500 around the connection and then put back.
    const auto calls = ps3.calls();
    EXPECT_EQ(calls.front(), "init");
    EXPECT_EQ(calls.back(), "close");
    // The slice skips "init" and takes the five calls made for the first kit. Type 1 must be
    // passed along unchanged at 60 while type 2 goes from 9000 to 500 and back.
    EXPECT_THAT(std::vector<std::string>(calls.begin() + 1, calls.begin() + 6),
                ElementsAre("info 0", "set 0 1=60 2=500", "connect 0", "disconnect 0", "set 0 1=60 2=9000"));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "game port"), 0) << "bound but never called";
}

TEST(TargetSearch, AStopFlagEndsEitherSearchBeforeTheNextKit)
{
    FakeProviders providers;
    FakePS3 ps3({{"A", "", true, "1.2.3.4", 0, {}}, {"B", "", true, "1.2.3.5", 0, {}}});
    EXPECT_TRUE(searchPS3(ps3, providers, true).empty());
    // Even a search stopped from the start opens and closes the target manager, but it asks about
    // no kit.
    EXPECT_THAT(ps3.calls(), ElementsAre("init", "close"));

    FakeXbox xbox({{"one", true, 0x01020304, "game.xex"}, {"two", true, 0x01020305, "game.xex"}});
    std::atomic<bool> stop{false};
    std::vector<qScopeKitRow> rows;
    // Raising the flag from inside the callback stops the search after the row being delivered, so
    // "two" is never reported.
    qScopeTargetSearch::searchXboxConsoles(xbox, stop, [&](const qScopeKitRow& row) {
        rows.push_back(row);
        stop = true;
    });
    EXPECT_EQ(rows.size(), 1u);
}

TEST(TargetSearch, XboxConsolesThatCannotBeOpenedAreListedDisabled)
{
    FakeXbox xbox({{"jade", true, 0xac100a02, "default.xex"}, {"refuses", false, 0, ""}});
    std::atomic<bool> stop{false};
    std::vector<qScopeKitRow> rows;
    qScopeTargetSearch::searchXboxConsoles(xbox, stop, [&](const qScopeKitRow& row) { rows.push_back(row); });
    // A console that refuses still gets a row, with the reason in place of its address.
    EXPECT_THAT(rows, ElementsAre(qScopeKitRow{L"jade", L"172.16.10.2", L"default.xex", true},
                                  qScopeKitRow{L"refuses", L"Could not connect", L"", false}));
}

TEST(TargetSearch, AddressesAreFourDecimalNumbers)
{
    EXPECT_EQ(qScopeTargetSearch::formatAddress(0x7f000001), L"127.0.0.1");
    EXPECT_EQ(qScopeTargetSearch::formatAddress(0xffffffff), L"255.255.255.255");
    for (const char* dotted : {"10.0.0.1", "255.255.255.255", "0.0.0.0"})
        EXPECT_TRUE(qScopeTargetSearch::isDottedAddress(dotted)) << dotted;
    // These cover too few and too many parts, a part above 255, empty parts in the middle and at
    // the end, and text after the last number.
    for (const char* other : {"", "localhost", "10.0.0", "10.0.0.1.2", "256.1.1.1", "1..2.3", "1.2.3.", "1.2.3.4a"})
        EXPECT_FALSE(qScopeTargetSearch::isDottedAddress(other)) << other;
}

TEST(TargetManagers, ThisMachineHasNeitherKit)
{
    // Starting from Bound means the NotFound check passes only if the loader really wrote its
    // result.
    targetmanagers::LoadResult result = targetmanagers::LoadResult::Bound;
    EXPECT_EQ(targetmanagers::loadPS3TargetManager("PS3TMAPIx64.dll", result), nullptr);
    EXPECT_EQ(result, targetmanagers::LoadResult::NotFound);
    EXPECT_EQ(targetmanagers::loadPS3TargetManager("/tmp/PS3TMAPIx64.dll", result), nullptr) << "by name only";
    // A library that exists but lacks the entry points is let go again.
    EXPECT_EQ(targetmanagers::loadPS3TargetManager("libm.so.6", result), nullptr);
    EXPECT_EQ(result, targetmanagers::LoadResult::Incomplete);
    EXPECT_EQ(targetmanagers::createXboxDevKit(), nullptr);
    EXPECT_EQ(targetmanagers::ps3EntryPointNames().size(), 11u);
}
