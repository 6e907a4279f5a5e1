/*
 * Drives the database file layer end to end on a real host in temporary folders: opening, saving,
 * copying, importing and exporting XML, falling back to defaults, migrating old files and
 * answering file dialogs. A test writes a literal file, lets the host or a database load it, then
 * checks the returned status, the resulting nodes and the recorded log messages. A translator,
 * migrators, a node type and a scripted user interface defined here plug into the host, so that
 * its choices can be steered and recorded. Whatever is registered by address must stay alive until
 * it is unregistered or the host stops.
 */
#include "kvx2/src/FileTranslator.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/Migrator.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/Utilities.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "tests/kvx2/src/HostFixture.h"

#include <gtest/gtest.h>

using namespace kvx;
using namespace kvxtest;

namespace {

// The database calls and log messages use wide strings. This is the conversion the fixture applies
// to the folder names it gives the host, so expected names and texts match character by character.
std::wstring wide(const std::filesystem::path& p)
{
    return KVutils::utf8ToWide(p.string());
}

// Defaults whose global node carries data no attribute claims: they load with legacy data.
const char* kLegacyDefaults =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kvx format=\"1\" type=\"kvx\" generator=\"test\">\n"
    "  <node name=\"GlobalSettings\" type=\"GlobalRoamingSettingsNode\" module=\"kvx\">\n"
    "    <a n=\"AngleUnits\" v=\"0\" c=\"Radians\" />\n"
    "    <a n=\"RetiredSetting\" v=\"3\" />\n"
    "  </node>\n"
    "</kvx>\n";

// A translator that offers loading only and fails each load with a reason. Because kSave is
// missing from its capabilities, its extension turns up in the load filter but not in the save
// filter.
class OtherTranslator : public FileTranslator
{
public:
    unsigned getId() const override { return 3100; }
    String name() const override { return L"Other"; }
    String extension() const override { return L"oth"; }
    String filter() const override { return L"Other Files|*.oth"; }
    unsigned getCapabilities() const override { return kLoad; }
    Status loadFile(Database&, Node*, const String&) override
    {
        // The text set here ends up behind the file name in the log, as "Loading (path) failed:
        // bad header", while the returned status reaches the caller of openFile.
        setErrorString(L"bad header");
        return Status::kFail;
    }
};

} // namespace

TEST(Files, FailedDeserialiseLeavesAnUnnamedDatabaseAndTheFileUntouched)
{
    // The order of these three matters in the tests that use them: locals are destroyed in
    // reverse, so the host stops first, while its logger and its folders still exist.
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    Settings* roaming = running.host->getRoamingUserSettings();
    {
        // RunningHost turns auto-save on, and the commit at the end of this scope writes the file.
        // Reading it inside the scope would be too early.
        ChangeBlock block(roaming, __FILE__, __LINE__, L"write");
        running.host->getGlobalRoamingSettingsNode()->getAttribute(GlobalRoamingSettingsNode::kManipSize).setFloat(7.5f);
    }
    // Guards the last comparison of the test: if the value had not reached the file, finding the
    // file unchanged later would prove nothing.
    const std::string before = readText(folders.roamingFile());
    ASSERT_NE(before.find("ManipSize"), std::string::npos);

    // The text breaks off after "name=", so it is not well-formed XML. The checks that follow pin
    // down the state a failed load leaves: no file name, no change block still open, and the
    // startup nodes present.
    EXPECT_EQ(roaming->deserialise("<kvx format=\"1\" type=\"kvx\"><node name="), Status::kFail_fileNotReadable);
    EXPECT_TRUE(roaming->getFilename().empty());
    EXPECT_EQ(roaming->getChangeBlockDepth(), 0u);
    EXPECT_NE(roaming->getNodeFromPath(L"|GlobalSettings"), nullptr) << "the startup nodes are there again";
    {
        ChangeBlock block(roaming, __FILE__, __LINE__, L"after");
        // This commits a real change to a database that has lost its name. Should 1.0 turn up in
        // the file, auto-save would still have known the old path.
        running.host->getGlobalRoamingSettingsNode()->getAttribute(GlobalRoamingSettingsNode::kManipSize).setFloat(1.0f);
    }
    EXPECT_EQ(readText(folders.roamingFile()), before) << "auto-save has no name to write over";
}

TEST(Files, DefaultsWithLegacyDataStillReplaceACorruptSettingsFile)
{
    HostFolders folders;
    // Both files must be in place before RunningHost is built, because the settings load during
    // start-up. The user's file is cut off in a tag, so the host turns to the defaults. These hold
    // RetiredSetting, which no attribute claims, so their load ends with the legacy data status
    // instead of plain success, and that still has to count as usable.
    writeText(folders.roamingDefaults(), kLegacyDefaults);
    writeText(folders.roamingFile(), "<kvx format=\"1\" type=\"kvx\"><node name=");
    HostLogger logger;
    RunningHost running(folders, logger);
    auto* global = static_cast<GlobalRoamingSettingsNode*>(running.host->getGlobalRoamingSettingsNode());
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->getAngleUnits(), Angle::kRadians) << "the defaults are kept";
    EXPECT_TRUE(logger.has(L"Load succeeded but contained unhandled legacy data"));
    // The database carries the name of the user's file, not that of the defaults it was filled
    // from, so later changes are saved to the user's file.
    EXPECT_EQ(running.host->getRoamingUserSettings()->getFilename(), wide(folders.roamingFile()));
}

TEST(Files, SaveCopyFlagOneWritesXmlAndFailuresAreNamed)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    Settings* roaming = running.host->getRoamingUserSettings();
    // No registered translator claims this extension. With flag 0 the extension decides and the
    // copy is refused; with flag 1 the same call writes XML whatever the extension says, and
    // isKVXFile then accepts the result.
    const std::wstring dat = wide(folders.path("copy.dat"));
    EXPECT_FALSE(roaming->saveFileCopy(dat, Nodes(), 0)) << "no translator saves .dat";
    ASSERT_TRUE(roaming->saveFileCopy(dat, Nodes(), 1));
    EXPECT_TRUE(Database::isKVXFile(dat));

    // The parent folders do not exist and saving does not create them, so the file cannot be
    // written. The log message quotes the full path, which is what the last check looks for.
    const std::wstring unwritable = wide(folders.path("missing/folder/copy.xml"));
    EXPECT_FALSE(roaming->saveFileCopy(unwritable, Nodes(), 1));
    EXPECT_TRUE(logger.has(L"Unable to save '" + unwritable + L"'"));

}

TEST(Files, LoadMessagesFilterTextImportAndExport)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    OtherTranslator other;
    // The translator lives on this stack frame and is registered by address. It is declared after
    // the host and so is destroyed before it, which is why the test unregisters it explicitly at
    // the end.
    running.host->onFileTranslatorRegistered(&other);
    // The load filter starts with a combined entry that joins the patterns with a semicolon,
    // followed by one entry per translator. The save filter has no combined entry and leaves out
    // the translator that can only load.
    EXPECT_EQ(Database::getFileDialogFilter(FileTranslator::kLoad),
              L"All Supported Files|*.xml;*.oth|XML Files|*.xml|Other Files|*.oth");
    EXPECT_EQ(Database::getFileDialogFilter(FileTranslator::kSave), L"XML Files|*.xml");

    Database* target = running.host->createDatabase(L"Target", L"", 0x2);
    writeText(folders.path("file.oth"), "x");
    // The extension alone sends the file to OtherTranslator, so its content "x" is not tried as
    // XML.
    EXPECT_EQ(target->openFile(wide(folders.path("file.oth"))), Status::kFail);
    EXPECT_TRUE(logger.has(L"Loading " + wide(folders.path("file.oth")) + L" failed: bad header"));
    // This form takes no path and would have to ask for one. The host was given no UIServices, so
    // the call fails and logs the reason.
    EXPECT_EQ(target->saveFileAs(0), Status::kFail);
    EXPECT_TRUE(logger.has(L"Cannot show file dialog in in command line mode."));

    // Export two settings nodes, import them under a node of another database.
    Settings* roaming = running.host->getRoamingUserSettings();
    SelectionList chosen;
    chosen.add(roaming->getNodeFromPath(L"|GlobalSettings"));
    chosen.add(roaming->getNodeFromPath(L"|ColourSettings"));
    const std::wstring exported = wide(folders.path("export.xml"));
    ASSERT_TRUE(roaming->exportFile(chosen, exported));
    // An empty selection is refused instead of producing an empty file. The call gets the path of
    // the export just made, and the import below still reads both nodes from there, so a refusal
    // must leave an existing file alone.
    EXPECT_EQ(roaming->exportFile(SelectionList(), exported), Status::kFail);
    EXPECT_TRUE(logger.has(L"No nodes passed to NativeFileTranslatorXML::saveFile()."));

    Node* holder = nullptr;
    {
        // The inner scope commits the new holder before the import starts; the pointer is declared
        // outside because the imports below need it as their parent.
        ChangeBlock block(target, __FILE__, __LINE__, L"holder");
        holder = target->createNode(Node::kClassTypeId, L"Holder", nullptr);
    }
    ASSERT_TRUE(target->importFile(exported, holder));
    // The exported nodes were roots in their own database. Here they are found below the holder,
    // so their paths gain the prefix "|Holder".
    EXPECT_NE(target->getNodeFromPath(L"|Holder|GlobalSettings"), nullptr);
    EXPECT_NE(target->getNodeFromPath(L"|Holder|ColourSettings"), nullptr);
    EXPECT_TRUE(logger.has(L"Successfully loaded " + exported));
    // The count is taken just before an import that breaks halfway. Node A is fine, but the name
    // of the second node contains a tab, written as the character reference 9, and is rejected. An
    // equal count afterwards shows that A did not stay behind.
    const std::size_t count = target->numNodes();
    writeText(folders.path("half.xml"), "<kvx format=\"1\" type=\"kvx\"><node name=\"A\" type=\"Node\" module=\"kvx\"/>"
                                        "<node name=\"B&#9;C\" type=\"Node\" module=\"kvx\"/></kvx>");
    EXPECT_EQ(target->importFile(wide(folders.path("half.xml")), holder), Status::kFail);
    EXPECT_EQ(target->numNodes(), count) << "a failed import is rolled back";
    EXPECT_FALSE(target->isUndoEnabled()) << "the import's own undo went off again";
    running.host->destroyDatabase(target);
    running.host->onFileTranslatorUnregistered(&other);
}

namespace {

// Version 2 of the module renamed its node type and one attribute, and renumbered a choice.
class VersionTwoMigrator : public Migrator
{
public:
    // A migrator is asked about names in general, so one that has not changed must be handed back
    // as it came; returning something else would rename types that are still valid.
    String migrateNodeTypeName(const String& typeName) override
    {
        return typeName == L"OldThing" ? String(L"Thing") : typeName;
    }
    // Applies to every node type, since the node argument is ignored. With it the value of "Size"
    // in an old file lands in attribute 6 of Thing, which is now called "Extent".
    String migrateAttributeName(const String& name, Node*) override { return name == L"Size" ? String(L"Extent") : name; }
    // The comma operator counts the call first and then yields true as the result; onLoadSuccess
    // and the last line of onNodeLoaded work the same way.
    bool onLoadBegin(Node*, const String&, const String&) override { return ++begun, true; }
    // The legacy array is read here, during the load, so the sum proves that the items are already
    // attached to the node when a migrator gets to see it. The names are stored in the order in
    // which the calls arrive.
    bool onNodeLoaded(Node* node) override
    {
        legacyItems += node->findLegacyAttributeArray(L"Marks").size();
        return loaded.push_back(node->getName()), true;
    }
    bool onLoadSuccess(Node*) override { return ++succeeded, true; }
    int begun = 0;
    int succeeded = 0;
    std::size_t legacyItems = 0;
    std::vector<String> loaded;
};

// The node type as version 2 of the module knows it. It has no id of its own in the class:
// registerNode ties the type name, the id 3200, the attribute registration and the create function
// together.
class Thing : public Node
{
public:
    static Node* create()
    {
        // The memory comes from the KVTL allocator and the object is built in place, so it has to
        // be released through that allocator too. If the allocation fails, null is returned and no
        // constructor runs.
        void* block = kvtl::KVTLAlloc(sizeof(Thing));
        return block != nullptr ? new (block) Thing : nullptr;
    }
    static Status registerAttributes(NodeTemplate& t)
    {
        // The tests fetch these attributes by the numbers 6 and 7, so the ids must not shift. Ball
        // is choice 1 here, whereas the old file stores it with the number 0; the two disagree,
        // which makes visible whether the text or the number decides.
        t.addFloatAttribute(6, L"Extent", FloatOptions());
        t.addEnumAttribute(7, L"Shape", EnumOptions().choice(0, L"Box").choice(1, L"Ball"));
        return Status::kSuccess;
    }
};

// Version 2 of the "things" module with its node type and the migrator for older files.
struct ThingsModule
{
    explicit ThingsModule(HostApplication& host) : module(host.createModule(L"things", 2))
    {
        module->registerNode(L"Thing", 3200, Node::kClassTypeId, Thing::registerAttributes, nullptr, Thing::create,
                             L"A thing", false);
        // The number says which files need this migrator: those saved with a lower module version.
        // A file at version 1 runs it, while a file saved by the present version 2 does not.
        module->registerMigrator(migrator, 2);
    }
    // There is no destructor that gives the module back. The tests call destroyModule themselves,
    // after destroying the database whose nodes are of the module's type.
    Module* module;
    // The initialiser runs before the constructor body, so registerMigrator receives a finished
    // object. The pointer may be read only until destroyModule is called.
    VersionTwoMigrator* migrator = new VersionTwoMigrator; // the module owns it
};

} // namespace

TEST(Files, TheLoaderRunsMigratorsOnAnOldFileAndListsThem)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    const ThingsModule things(*running.host);
    Module* module = things.module;
    VersionTwoMigrator* migrator = things.migrator;
    // Registered for version 1. The file below states version 1 and is therefore not older, so
    // this migrator has to stay idle and must not show up in getMigratorsThatRan.
    auto* unused = new VersionTwoMigrator;
    ASSERT_TRUE(module->registerMigrator(unused, 1)) << "for files older than this one";

    const std::wstring old = wide(folders.path("old.xml"));
    // One old type name, one renamed attribute and one renumbered choice. After the load the node
    // has type 3200, Extent is 2.5 and Shape is 1.
    writeText(folders.path("old.xml"),
              "<kvx format=\"1\" type=\"kvx\"><module id=\"things\" version=\"1\"/>"
              "<node name=\"T\" type=\"OldThing\" module=\"things\"><a n=\"Size\" v=\"2.5\"/><a n=\"Shape\" v=\"0\" c=\"Ball\"/></node></kvx>");
    Database* database = running.host->createDatabase(L"Things", L"", 0x2);
    // Nothing was lost, yet the result is not plain success: a separate status tells the caller
    // that the file on disk is still in the old form.
    EXPECT_EQ(database->openFile(old), Status::kSuccessfulMigration);
    EXPECT_TRUE(logger.has(old + L" was successfully imported from a legacy format and required data migration. Save in the current format to avoid this in the future."));
    Node* thing = database->getNodeFromPath(L"|T");
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->getTypeId(), 3200u);
    EXPECT_EQ(thing->getAttribute(6).asFloat(), 2.5f);
    // Taken by number, the stored 0 would now mean Box. The text "Ball" wins and gives 1.
    EXPECT_EQ(thing->getAttribute(7).asInt(), 1) << "the choice is found by its text";
    ASSERT_EQ(database->getMigratorsThatRan().size(), 1u);
    EXPECT_EQ(database->getMigratorsThatRan()[0], migrator);
    EXPECT_EQ(migrator->begun, 1);
    EXPECT_EQ(migrator->succeeded, 1);
    EXPECT_EQ(migrator->loaded, (std::vector<String>{L"T"}));

    // Saved in the current format it loads without migration.
    const std::wstring current = wide(folders.path("current.xml"));
    // Saving writes the present names and module version. Opening that file on the same database
    // then needs no migrator, and the list left by the earlier load is emptied.
    ASSERT_TRUE(database->saveFileAs(current, 0));
    EXPECT_EQ(database->openFile(current), Status::kSuccess);
    EXPECT_TRUE(database->getMigratorsThatRan().empty());
    // The database goes first, because it still holds a node whose type belongs to the module.
    running.host->destroyDatabase(database);
    running.host->destroyModule(module);
}

TEST(Files, ArrayDataThatNoAttributeClaimsIsKeptItemByItemAsLegacyData)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    const ThingsModule things(*running.host);

    // Version 1 had an attribute array "Marks", a typed array "Weights" and a list value "Labels".
    const std::wstring old = wide(folders.path("old.xml"));
    // Size is renamed to Extent and leaves nothing over. The three arrays and Labels match no
    // attribute of Thing, and they are what turns the result into the unhandled legacy data
    // status, although a migrator ran.
    writeText(folders.path("old.xml"),
              "<kvx format=\"1\" type=\"kvx\"><module id=\"things\" version=\"1\"/>"
              "<node name=\"T\" type=\"OldThing\" module=\"things\"><a n=\"Size\" v=\"2.5\"/>"
              "<arr n=\"Marks\"><e v=\"0.5\"/><e v=\"x\"/><e v=\"\"/></arr>"
              "<arr n=\"Weights\" k=\"float\"><e v=\"0.5\"/><e v=\"0.25\"/></arr>"
              "<arr n=\"Mixed\" k=\"float\"><e v=\"1\"/><e v=\"high\"/></arr>"
              "<a n=\"Labels\"><i>red</i><i>blue</i></a></node></kvx>");
    Database* database = running.host->createDatabase(L"Things", L"", 0x2);
    EXPECT_EQ(database->openFile(old), Status::kLoadSucceededButHadUnhandledLegacyData);
    // One node with three Marks gives 3, so the item with the empty text counts as well.
    EXPECT_EQ(things.migrator->legacyItems, 3u) << "the migrator sees the items while the node loads";
    Node* thing = database->getNodeFromPath(L"|T");
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->getAttribute(6).asFloat(), 2.5f);

    // What each array should look like after loading. The stated kind survives only if every item
    // fits it: Weights stays float, while "high" in Mixed turns its neighbour "1" into text too.
    const struct
    {
        const wchar_t* name;
        AttributeTypeId type;
        std::vector<String> items;
    } arrays[] = {
        {L"Marks", kAttributeString, {L"0.5", L"x", L""}}, // no kind in the file: kept as text
        {L"Weights", kAttributeFloat, {L"0.5", L"0.25"}},
        {L"Mixed", kAttributeString, {L"1", L"high"}}, // an item that is no float: all kept as text
    };
    for (const auto& expected : arrays) {
        const LegacyAttributeArray array = thing->findLegacyAttributeArray(expected.name);
        ASSERT_TRUE(array.isValid()) << expected.name;
        EXPECT_EQ(array.getName(), expected.name);
        EXPECT_EQ(array.getTypeId(), expected.type) << expected.name;
        ASSERT_EQ(array.size(), expected.items.size()) << expected.name;
        for (std::size_t i = 0; i < array.size(); ++i) {
            // Text is compared for the float array as well, so 0.5 and 0.25 must print as they
            // were written. Both are exact in binary, which keeps rounding out of the comparison.
            EXPECT_EQ(array[i].asString(), expected.items[i]) << expected.name << " " << i;
            // Goes from the raw element back to a handle. The item has to lead to the same array
            // and the same node, as code that starts from an element has no other way to find
            // them.
            const LegacyAttribute item = InternalUtilities::getLegacyAttribute(array[i].element());
            EXPECT_EQ(item.getAttributeArray(), array) << expected.name << " " << i;
            EXPECT_EQ(item.getNode(), thing);
        }
        // Reading one past the end gives an invalid handle, which a caller can test with isValid.
        EXPECT_FALSE(array[array.size()].isValid()) << expected.name;
        EXPECT_FALSE(thing->findLegacyAttribute(expected.name).isValid()) << "an array is no single attribute";
    }
    EXPECT_FLOAT_EQ(thing->findLegacyAttributeArray(L"Weights")[1].asFloat(), 0.25f);

    // A list value is a single attribute that holds a StringArray, so it is found by the other
    // lookup than the arrays above. The pointer from get is checked before it is dereferenced.
    const LegacyAttribute labels = thing->findLegacyAttribute(L"Labels");
    ASSERT_TRUE(labels.isValid());
    ASSERT_NE(labels.value()->get<StringArray>(), nullptr);
    EXPECT_EQ(*labels.value()->get<StringArray>(), (StringArray{L"red", L"blue"}));
    EXPECT_FALSE(thing->findLegacyAttributeArray(L"Labels").isValid()) << "a list value is no attribute array";

    const LegacyAttributeArray marks = thing->findLegacyAttributeArray(L"Marks");
    EXPECT_FALSE(marks.isHandled());
    // Marking the array does not mark its items, so code that looks at single items must not
    // conclude anything from the array's mark.
    marks.setHandled(true);
    EXPECT_TRUE(marks.isHandled());
    EXPECT_FALSE(InternalUtilities::getLegacyAttribute(marks[0].element()).isHandled()) << "items are marked apart";

    // A save writes only what current attributes hold.
    const std::wstring saved = wide(folders.path("saved.xml"));
    // The save succeeds even though unhandled data is present, and that data is dropped. From then
    // on only the original file still has Marks.
    ASSERT_TRUE(database->saveFileAs(saved, 0));
    EXPECT_EQ(readText(folders.path("saved.xml")).find("Marks"), std::string::npos);
    running.host->destroyDatabase(database);
    running.host->destroyModule(things.module);
}

namespace {

// Joins a connection from a version-1 attribute that no longer exists to its successor.
class ReconnectingMigrator : public VersionTwoMigrator
{
public:
    using Migrator::migrateLegacyConnection;
    // Overriding one overload hides the others of the same name, which the using line above brings
    // back. The method notes each question as source->node.attribute and makes no connection
    // itself; its answer is true for Retired and false for other names.
    bool migrateLegacyConnection(LegacyAttribute& first, Attribute& second) override
    {
        asked.push_back(first.getName() + L"->" + second.getNode()->getName() + L"." + second.getName());
        return first.getName() == L"Retired";
    }
    std::vector<String> asked;
};

} // namespace

TEST(Files, SavedConnectionsFollowMigratedNamesAndLegacyEndsGoToTheMigrators)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    Module* module = running.host->createModule(L"things", 2);
    // The type is registered by hand here, since ThingsModule would bring its own
    // VersionTwoMigrator and that one does not record the questions.
    module->registerNode(L"Thing", 3200, Node::kClassTypeId, Thing::registerAttributes, nullptr, Thing::create,
                         L"A thing", false);
    auto* migrator = new ReconnectingMigrator;
    ASSERT_TRUE(module->registerMigrator(migrator, 2));

    // A migrator is asked only when the source names legacy data. Retired is an unclaimed value;
    // Gone[1] is an item of an unclaimed array and is reported under the array's name; Nowhere
    // matches nothing, so nobody is asked. The target has already been migrated by then, which is
    // why "|U.Size" appears as U.Extent.
    const struct
    {
        const char* refs;
        std::vector<String> asked;
    } cases[] = {
        // "Size" is now "Extent": the connection is made between the renamed attributes.
        {"<ref src=\"|T.Size\" dst=\"|U.Size\"/>", {}},
        // Retired data is no attribute: the migrator joins it anew, or the load says it was not.
        {"<ref src=\"|T.Retired\" dst=\"|U.Size\"/>",
         {L"Retired->U.Extent"}},
        {"<ref src=\"|T.Gone[1]\" dst=\"|U.Size\"/>",
         {L"Gone->U.Extent"}},
        {"<ref src=\"|T.Nowhere\" dst=\"|U.Size\"/>", {}},
    };
    for (const auto& c : cases) {
        // One migrator serves all four cases, so the questions of the previous file must go first.
        migrator->asked.clear();
        writeText(folders.path("old.xml"),
                  std::string("<kvx format=\"1\" type=\"kvx\"><module id=\"things\" version=\"1\"/>"
                              "<node name=\"T\" type=\"OldThing\" module=\"things\"><a n=\"Size\" v=\"2.5\"/>"
                              "<a n=\"Retired\" v=\"1\"/><arr n=\"Gone\"><e v=\"1\"/><e v=\"2\"/></arr></node>"
                              "<node name=\"U\" type=\"OldThing\" module=\"things\"/>") +
                      c.refs + "</kvx>");
        Database* database = running.host->createDatabase(L"Things", L"", 0x2);
        // The retired data itself is still unhandled.
        EXPECT_EQ(database->openFile(wide(folders.path("old.xml"))), Status::kLoadSucceededButHadUnhandledLegacyData)
            << c.refs;
        EXPECT_EQ(migrator->asked, c.asked) << c.refs;
        Node* t = database->getNodeFromPath(L"|T");
        Node* u = database->getNodeFromPath(L"|U");
        ASSERT_TRUE(t != nullptr && u != nullptr) << c.refs;
        // Only the first reference contains "T.Size", so only there must U take its input from T's
        // attribute 6. For the others the comparison has to be false.
        const bool joined = std::string(c.refs).find("T.Size") != std::string::npos;
        EXPECT_EQ(u->getAttribute(6).getInput() == t->getAttribute(6), joined) << c.refs;
        running.host->destroyDatabase(database);
    }
    running.host->destroyModule(module);
}

namespace {

// A host's user interface that answers every dialog as told and keeps what it was asked.
class FakeUIServices : public UIServices
{
public:
    // One record per file dialog; the flag tells an open dialog from a save dialog, since both
    // kinds share one list.
    struct Asked
    {
        bool opens;
        String title;
        String filter;
    };
    // The format is stored unexpanded beside its argument, so a test can compare the text with its
    // "%s" and the path separately.
    struct Shown
    {
        String title;
        String format;
        int kind;
        String argument;
    };
    void uiService0() override {}
    int showMessage(const wchar_t* title, const wchar_t* format, int kind, int, const wchar_t* argument) override
    {
        shown.push_back({title, format, kind, argument});
        return 0;
    }
    int showOpenFileDialog(const wchar_t* title, const wchar_t* filter, String& path) override
    {
        return ask(true, title, filter, path);
    }
    int showSaveFileDialog(const wchar_t* title, const wchar_t* filter, String& path) override
    {
        return ask(false, title, filter, path);
    }
    void uiService4() override {}
    void uiService5() override {}

    // A test sets answer and chosen before the call. The two lists below keep growing until the
    // test clears them.
    int answer = 0;
    String chosen;
    std::vector<Asked> asked;
    std::vector<Shown> shown;

private:
    int ask(bool opens, const wchar_t* title, const wchar_t* filter, String& path)
    {
        asked.push_back({opens, title, filter});
        // The path is filled in even when the answer is a cancel. A caller that did not look at
        // the answer would go on with this path, and the test would notice.
        path = chosen;
        return answer;
    }
};

} // namespace

TEST(Files, EveryDialogFormAsksItsOwnDialogAndACancelChangesNothing)
{
    HostFolders folders;
    HostLogger logger;
    // Declared before the host, which keeps a pointer to it, so it is destroyed after the host has
    // stopped.
    FakeUIServices ui;
    RunningHost running(folders, logger, false, false, &ui);
    Database* target = running.host->createDatabase(L"Target", L"", 0x2);
    // Only the XML translator is registered in this test. The combined entry is still there and
    // simply holds one pattern.
    const String loadFilter = L"All Supported Files|*.xml|XML Files|*.xml";
    // The calls are overloads with different parameters. Lambdas without captures convert to plain
    // function pointers, so one loop can run them all and check the dialog, title and filter of
    // each.
    const struct
    {
        const char* form;
        Status (*call)(Database&);
        bool opens;
        const wchar_t* title;
        String filter;
    } forms[] = {
        {"openFile", [](Database& d) { return d.openFile(); }, true, L"Open", loadFilter},
        {"importFile", [](Database& d) { return d.importFile(); }, true, L"Import", loadFilter},
        {"exportFile", [](Database& d) { return d.exportFile(); }, false, L"Export", L"XML Files|*.xml"},
        {"exportSelected", [](Database& d) { return d.exportSelected(); }, false, L"Export", L"XML Files|*.xml"},
        {"saveFile", [](Database& d) { return d.saveFile(0); }, false, L"Save", L"XML Files|*.xml"},
        {"saveFileAs", [](Database& d) { return d.saveFileAs(0u); }, false, L"Save", L"XML Files|*.xml"},
        {"saveFileCopy", [](Database& d) { return d.saveFileCopy(Nodes(), 0); }, false, L"Save", L"XML Files|*.xml"},
    };
    ui.answer = UIServices::kDialogCancelled;
    ui.chosen = wide(folders.path("never.xml"));
    for (const auto& form : forms) {
        ui.asked.clear();
        EXPECT_EQ(form.call(*target), Status::kUserCancelled) << form.form;
        // Must stop the test on failure, because the next lines index the first record. Exactly
        // one record also shows that a form does not ask twice.
        ASSERT_EQ(ui.asked.size(), 1u) << form.form;
        EXPECT_EQ(ui.asked[0].opens, form.opens) << form.form;
        EXPECT_EQ(ui.asked[0].title, form.title) << form.form;
        EXPECT_EQ(ui.asked[0].filter, form.filter) << form.form;
    }
    // The dialog did hand over this path, so the file would exist if one of the saving forms had
    // carried on after the cancel.
    EXPECT_FALSE(std::filesystem::exists(folders.path("never.xml")));
    EXPECT_TRUE(target->getFilename().empty());
    EXPECT_TRUE(ui.shown.empty()) << "a cancel is no failure";
    EXPECT_FALSE(logger.has(L"Cannot show file dialog in in command line mode."));

    // Any other answer goes on with the chosen path.
    ui.answer = 1;
    // These steps build on each other. saveFileAs names the database after the chosen path,
    // saveFile then writes to that name without asking, and openFile asks again and gets the same
    // path, which by now holds a valid file.
    ui.chosen = wide(folders.path("saved.xml"));
    ASSERT_EQ(target->saveFileAs(0u), Status::kSuccess);
    EXPECT_EQ(target->getFilename(), ui.chosen);
    ui.asked.clear();
    EXPECT_EQ(target->saveFile(0), Status::kSuccess);
    EXPECT_TRUE(ui.asked.empty()) << "a named database asks nothing";
    EXPECT_EQ(target->openFile(), Status::kSuccess);
    EXPECT_TRUE(ui.shown.empty());
    running.host->destroyDatabase(target);
}

TEST(Files, AFailedOpenThroughTheDialogIsShownInAMessage)
{
    HostFolders folders;
    HostLogger logger;
    FakeUIServices ui;
    RunningHost running(folders, logger, false, false, &ui);
    OtherTranslator other;
    running.host->onFileTranslatorRegistered(&other);
    Database* target = running.host->createDatabase(L"Target", L"", 0x2);
    // Only two of the three files are written; missing.xml stays absent so that opening it reports
    // a missing file. The .oth file goes to OtherTranslator, which fails it.
    writeText(folders.path("legacy.xml"), kLegacyDefaults);
    writeText(folders.path("broken.oth"), "x");
    // The first case is a load that succeeded but left data over, so it has a title and text of
    // its own. Both failures share one message, and only the status tells them apart.
    const struct
    {
        const char* file;
        Status result;
        const wchar_t* title;
        const wchar_t* format;
    } cases[] = {
        {"legacy.xml", Status::kLoadSucceededButHadUnhandledLegacyData, L"Versioning failure",
         L"%s contains unhandled legacy data which could cause the application to not function correctly and/or "
         L"data loss if saved. Contact Corvane."},
        {"broken.oth", Status::kFail, L"File load failure", L"Could not open %s."},
        {"missing.xml", Status::kFail_fileNotFound, L"File load failure", L"Could not open %s."},
    };
    for (const auto& test : cases) {
        ui.shown.clear();
        // The answer stays at its initial 0, which does not count as a cancel, so the host goes on
        // with the path chosen here.
        ui.chosen = wide(folders.path(test.file));
        EXPECT_EQ(target->openFile(), test.result) << test.file;
        ASSERT_EQ(ui.shown.size(), 1u) << test.file;
        EXPECT_EQ(ui.shown[0].title, test.title) << test.file;
        EXPECT_EQ(ui.shown[0].format, test.format) << test.file;
        EXPECT_EQ(ui.shown[0].kind, 2) << test.file;
        EXPECT_EQ(ui.shown[0].argument, ui.chosen) << test.file;
    }
    running.host->destroyDatabase(target);
    running.host->onFileTranslatorUnregistered(&other);
}
