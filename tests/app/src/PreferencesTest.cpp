/*
 * Runs the preference functions against a host and restarts it by letting one RunningHost go out
 * of scope and building the next over the same folders. What a later host returns therefore has to
 * come from the stored settings. The tests follow a value from default to saved to changed,
 * compare the defaults, and carry the stored editor command on to vsautomation.
 */
#include "app/src/qScopePreferences.h"
#include "kvx2/src/Application.h"
#include "kvx2/src/Node.h"
#include "platform/vsautomation/EditorAutomation.h"
#include "tests/kvx2/src/HostFixture.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <string>

using namespace kvxtest;
using testsupport::ScopedEnv;

TEST(Preferences, CreatedOnFirstUseSavedAndFoundAfterARestart)
{
    // Declared outside the inner blocks, so folders and logger outlive each host and the next one
    // finds the same settings.
    HostFolders folders;
    HostLogger logger;
    {
        RunningHost first(folders, logger);
        EXPECT_FALSE(kvx::Application::getGlobalRoamingSettingsNode()->findAttribute(L"qScope-RingBufferSize").isValid());
        EXPECT_EQ(getOrCreateIntAttribute(L"qScope-RingBufferSize", 10000).asInt(), 10000);
    }
    EXPECT_NE(readText(folders.roamingFile()).find("n=\"qScope-RingBufferSize\" k=\"int\" dyn=\"1\" def=\"10000\" v=\"10000\""),
              std::string::npos);
    {
        RunningHost second(folders, logger);
        kvx::Node* global = kvx::Application::getGlobalRoamingSettingsNode();
        ASSERT_TRUE(global->findAttribute(L"qScope-RingBufferSize").isValid()) << "loaded, not added again";
        // Counted before the call, so an equal count afterwards shows that nothing was added. The
        // default 5 differs from the stored 10000, so the result tells which one was used.
        const std::size_t count = global->getNumElements();
        EXPECT_EQ(getOrCreateIntAttribute(L"qScope-RingBufferSize", 5).asInt(), 10000) << "the stored value wins";
        EXPECT_EQ(global->getNumElements(), count);
        setPreference(5000);
        setPreference(L"qScope-Tracing", true); // missing: made with the new value
        setPreference(L"10.0.0.2");
    }
    {
        RunningHost third(folders, logger);
        EXPECT_EQ(qScopePreferences::ringBufferSize(), 5000);
        EXPECT_TRUE(qScopePreferences::tracing());
        EXPECT_EQ(qScopePreferences::targetIP(), L"10.0.0.2");
    }
}

TEST(Preferences, SixPreferencesWithTheirDefaults)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    EXPECT_EQ(qScopePreferences::targetIP(), L"localhost");
    EXPECT_EQ(qScopePreferences::ringBufferSize(), 10000);
    EXPECT_EQ(qScopePreferences::msaaSamples(), 8);
    EXPECT_FALSE(qScopePreferences::tracing());
    EXPECT_FALSE(qScopePreferences::fixedWidth());
    EXPECT_TRUE(qScopePreferences::showTargetSelectorAtStartup());
    // The first caller's default is the one stored.
    EXPECT_TRUE(getOrCreateBoolAttribute(L"qScope-FixedWidth", true).asBool() == false);
    // Read while the host still runs: the keys must reach the file without a shutdown.
    const std::string saved = readText(folders.roamingFile());
    for (const char* key : {"qScope-TargetIP", "qScope-RingBufferSize", "qScope-MSAASamples", "qScope-Tracing",
                            "qScope-FixedWidth", "qScope-ShowTargetSelectorAtStartup"})
        EXPECT_NE(saved.find(key), std::string::npos) << key;
}

TEST(Preferences, TheStoredEditorCommandReachesTheEditorBridgeElseTheVariablesDo)
{
    ScopedEnv visual("VISUAL", "visual-editor");
    ScopedEnv editor("EDITOR", "plain-editor");
    HostFolders folders;
    HostLogger logger;
    {
        RunningHost first(folders, logger);
        EXPECT_EQ(qScopePreferences::sourceEditor(), L"");
        qScopePreferences::applySourceEditor();
        EXPECT_EQ(vsautomation::configuredEditor(), "visual-editor") << "nothing stored: VISUAL";
        {
            // applySourceEditor is not called again, so the changed result shows that the
            // variables are looked up when configuredEditor is called.
            ScopedEnv noVisual("VISUAL", nullptr);
            EXPECT_EQ(vsautomation::configuredEditor(), "plain-editor") << "then EDITOR";
        }
        // The user's command, as a settings file edit would leave it.
        kvx::Attribute stored = getOrCreateStringAttribute(qScopePreferences::kSourceEditor, L"");
        // Declared after the host and the attribute, so it is destroyed before both and the change
        // closes while the host still runs.
        kvx::ChangeBlock block(kvx::Application::getRoamingUserSettings(), "test", __LINE__, L"edit");
        stored.setString(L"my editor --wait");
    }
    EXPECT_NE(readText(folders.roamingFile()).find("qScope-SourceEditor"), std::string::npos);
    {
        RunningHost second(folders, logger);
        qScopePreferences::applySourceEditor();
        EXPECT_EQ(vsautomation::configuredEditor(), "my editor --wait") << "the setting wins over VISUAL";
    }
    // The command is kept by vsautomation, not by a host, so without this it would carry over into
    // later tests of the process.
    vsautomation::setConfiguredEditor("");
}
