/*
 * Drives a database through change blocks and checks what comes out at the outermost commit:
 * reports to observers, undo entries, auto saves, startup nodes and selection lists. The fixture
 * builds a fresh database per test; a test opens a ChangeBlock, edits nodes, and lets the scope
 * end to commit. Observers defined here either copy the figures of a change set for later checks
 * or query it during the callback. They live on the test's stack while the database belongs to the
 * fixture, so tests take them off again before returning.
 */
#include "kvx2/src/DataBaseImpl.h"
#include "kvx2/src/FileTranslator.h"
#include "kvx2/src/Observers.h"
#include "kvx2/src/nodes/SelectionNode.h"
#include "tests/kvx2/src/Kvx2Fixture.h"

#include <functional>
#include <map>

using namespace kvx;
using kvxtest::TestNode;

namespace {

constexpr unsigned kSettingsFlags = 0x72;

// Writes nothing; counts the saves that reach it.
class CountingTranslator : public FileTranslator
{
public:
    unsigned getId() const override { return 9000; }
    String name() const override { return L"Counting"; }
    String extension() const override { return L"cnt"; }
    String filter() const override { return L"Counting|*.cnt"; }
    unsigned getCapabilities() const override { return kSave; }
    Status saveFile(Database&, const Nodes& nodes, const String&, unsigned) override
    {
        ++saves;
        lastNodeCount = nodes.size();
        return Status::kSuccess;
    }
    int saves = 0;
    std::size_t lastNodeCount = 0;
};

// Figures from one notification, copied out so that they can be read after the callback has
// returned. The observer fills it by position, so a member added or moved here needs the same
// change in that list.
struct Report
{
    std::size_t created, destroyed, renamed, reparented, changedNodes, changedAttributes, createdAttributes,
        destroyedAttributes;
    std::wstring previousName;
    bool selection;
};

class RecordingObserver : public DatabaseObserver
{
public:
    void onDatabaseChanged(Database*, const DatabaseChangeSet& c, bool) override
    {
        // PreviousName(0) is null when the commit renamed nothing, and a std::wstring can't be
        // built from null, hence the empty string.
        reports.push_back({c.CreatedNodeCount(), c.DestroyedNodeCount(), c.RenamedNodeCount(), c.ReparentedNodeCount(),
                           c.ChangedNodeCount(), c.ChangedAttributeCount(), c.CreatedDynamicAttributeCount(),
                           c.DestroyedDynamicAttributeCount(), c.PreviousName(0) != nullptr ? c.PreviousName(0) : L"",
                           c.hasSelectionChanged()});
        // Unlike the reports, these three are overwritten by each notification and describe the
        // latest one. An id that no created node has must give an empty list, not a failure.
        createdOfType = c.CreatedNodes(TestNode::kClassTypeId).size();
        createdAsNodes = c.CreatedNodes(Node::kClassTypeId).size();
        createdOfUnseenType = c.CreatedNodes(4242).size();
        // Taking itself off the list from inside its own callback tests that the loop over
        // observers survives the removal.
        if (removeDuring != nullptr)
            removeDuring->removeDatabaseObserver(this);
    }
    void onDatabaseCleared(Database*) override { ++clears; }

    std::vector<Report> reports;
    std::size_t createdOfType = 0, createdAsNodes = 0, createdOfUnseenType = 0;
    int clears = 0;
    Database* removeDuring = nullptr;
};

class DatabaseTest : public kvxtest::Kvx2Test
{
protected:
    DatabaseTest()
    {
        settings = std::make_unique<kvxtest::TestDatabase>(kSettingsFlags);
        settings->newFile(L"", false);
        host->onFileTranslatorRegistered(&translator);
    }
    ~DatabaseTest() override
    {
        settings.reset();
    }

    TestNode* create(const wchar_t* name, Node* parent = nullptr)
    {
        // The cast holds because the id asked for is that of TestNode. A null parent puts the node
        // at the top level, at a path such as |A. Callers keep a change block open around the
        // call.
        return static_cast<TestNode*>(settings->createNode(TestNode::kClassTypeId, name, parent));
    }

    CountingTranslator translator;
    std::unique_ptr<kvxtest::TestDatabase> settings;
};

} // namespace

TEST_F(DatabaseTest, NestedBlocksReportOnceWithCollapsedChanges)
{
    RecordingObserver observer;
    ASSERT_TRUE(settings->addDatabaseObserver(&observer));
    ASSERT_TRUE(settings->addDatabaseObserver(&observer)); // a second add registers nothing more
    {
        ChangeBlock outer(settings.get(), __FILE__, __LINE__, L"outer");
        TestNode* a = create(L"A");
        {
            ChangeBlock inner(settings.get(), __FILE__, __LINE__, L"inner");
            create(L"B");
            TestNode* c = create(L"C");
            EXPECT_TRUE(settings->deleteNode(c, true)); // made and unmade: retracted
            a->getAttribute(TestNode::kCount).setInt(5); // changes to a new node are no news
        }
        EXPECT_TRUE(observer.reports.empty()) << "the inner end commits nothing";
    }
    ASSERT_EQ(observer.reports.size(), 1u);
    // Three nodes were made and C cancelled itself out, which leaves A and B; A's new Count is
    // part of its creation.
    EXPECT_EQ(observer.reports[0].created, 2u);
    EXPECT_EQ(observer.reports[0].destroyed, 0u);
    EXPECT_EQ(observer.reports[0].changedAttributes, 0u);
    EXPECT_EQ(observer.createdOfType, 2u);
    EXPECT_EQ(observer.createdAsNodes, 2u) << "per-type lists include derived types";
    EXPECT_EQ(observer.createdOfUnseenType, 0u);

    Node* a = settings->getNodeFromPath(L"|A");
    Node* b = settings->getNodeFromPath(L"|B");
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"edit");
        EXPECT_TRUE(a->setName(L"Alpha"));
        EXPECT_TRUE(b->reparent(a));
        a->getAttribute(TestNode::kCount).setInt(6);
        a->getAttribute(TestNode::kCount).setInt(7); // twice, recorded once
        EXPECT_NE(a->addIntAttribute(L"Extra", IntOptions()), 0u);
    }
    ASSERT_EQ(observer.reports.size(), 2u);
    const Report& edit = observer.reports[1];
    EXPECT_EQ(edit.renamed, 1u);
    EXPECT_EQ(edit.previousName, L"A");
    EXPECT_EQ(edit.reparented, 1u);
    EXPECT_EQ(edit.changedAttributes, 1u);
    EXPECT_EQ(edit.changedNodes, 1u);
    EXPECT_EQ(edit.createdAttributes, 1u);
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"remove");
        a->deleteAttribute(a->findAttribute(L"Extra").getId());
        // B was moved below A in the block before, so the recursive delete takes both and the
        // report counts 2.
        EXPECT_TRUE(settings->deleteNode(a, true));
    }
    ASSERT_EQ(observer.reports.size(), 3u);
    EXPECT_EQ(observer.reports[2].destroyed, 2u);
    EXPECT_EQ(observer.reports[2].destroyedAttributes, 0u) << "folded into the node's destruction";
    {
        ChangeBlock quiet(settings.get(), __FILE__, __LINE__, L"read only");
    }
    EXPECT_EQ(observer.reports.size(), 3u) << "a block that changed nothing tells no one";
    settings->removeDatabaseObserver(&observer);
}

TEST_F(DatabaseTest, ObserverListsChangeSafelyDuringNotification)
{
    RecordingObserver leaving, staying;
    leaving.removeDuring = settings.get();
    settings->addDatabaseObserver(&leaving);
    settings->addDatabaseObserver(&staying);
    // Both observers hear the first commit, in which leaving removes itself; the second reaches
    // staying alone, giving 1 and 2 reports.
    for (int i = 0; i < 2; ++i) {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"make");
        create(L"N");
    }
    EXPECT_EQ(leaving.reports.size(), 1u) << "removed in its own notification";
    EXPECT_EQ(staying.reports.size(), 2u);
    logger.messages.clear();
    settings->removeDatabaseObserver(&leaving);
    EXPECT_TRUE(logger.has(L"Observer not found in ObserverManager::remove()"));
    settings->removeDatabaseObserver(&staying);

    // With flags of 0 the database has no change tracking, so an observer is refused with a log
    // message and needs no removal.
    kvxtest::TestDatabase untracked(0);
    EXPECT_FALSE(untracked.addDatabaseObserver(&staying));
    EXPECT_TRUE(logger.has(L"addDatabaseObserver() failed. Database does not have change manager service"));
}

namespace {

// A pre-observer that sets "Count" of the created nodes, or keeps writing for ever.
class WritingPreObserver : public DatabasePreObserver
{
public:
    void onDatabasePreChange(Database*, const DatabaseChangeSet& pending, bool) override
    {
        ++calls;
        if (forever) {
            database->createNode(TestNode::kClassTypeId, L"More", nullptr); // new news every pass
            return;
        }
        for (std::size_t i = 0; i < pending.CreatedNodeCount(); ++i) {
            Attribute count = pending.CreatedNode(i)->getAttribute(TestNode::kCount);
            // Writes only where the value differs, so that a repeated pass over the same nodes
            // would settle instead of making changes again.
            if (count.asInt() != 9)
                count.setInt(9);
        }
    }
    bool forever = false;
    Database* database = nullptr;
    int calls = 0;
};

} // namespace

TEST_F(DatabaseTest, PreObserversWriteIntoTheCommitWithinABound)
{
    WritingPreObserver pre;
    settings->addDatabasePreObserver(&pre);
    Node* node = nullptr;
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"make");
        node = create(L"N");
    }
    EXPECT_EQ(node->getAttribute(TestNode::kCount).asInt(), 9);
    EXPECT_EQ(pre.calls, 1) << "its own writes to a new node are no new changes";

    pre.forever = true;
    pre.database = settings.get();
    pre.calls = 0;
    unsigned id = 0;
    // Begun and ended by hand because the result of endChangeBlock() is what is tested; the id
    // filled in here pairs the two calls.
    settings->beginChangeBlock(&id, L"f", 1);
    create(L"M");
    EXPECT_FALSE(settings->endChangeBlock(id, L"f", 1, L"endless")) << "refused after the bound";
    // A pass that leaves new changes leads to another one, so a pre-observer that creates a node
    // each time would never settle; the commit gives up after 16 passes.
    EXPECT_EQ(pre.calls, 16);
    settings->removeDatabasePreObserver(&pre);
}

TEST_F(DatabaseTest, RollbackUndoAndRedoRestoreState)
{
    TestNode* node = nullptr;
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"make");
        node = create(L"N");
    }
    // Drops the entry for making N, so the next block is the only step that undo can take back.
    settings->clearUndoHistory();
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"change");
        node->getAttribute(TestNode::kCount).setInt(8);
        node->addStringAttribute(L"Note", StringOptions().defaultValue(L"n"));
        create(L"Child", node);
        node->setName(L"Renamed");
    }
    ASSERT_TRUE(settings->canUndo());
    // One undo takes back the whole block: the value, the dynamic attribute, the child and the
    // name together. Count returns to 4, the value it had before the block set 8.
    EXPECT_TRUE(settings->undo());
    Node* back = settings->getNodeFromPath(L"|N");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getAttribute(TestNode::kCount).asInt(), 4);
    EXPECT_FALSE(back->findAttribute(L"Note").isValid());
    EXPECT_EQ(back->getFirstChild(), nullptr);
    ASSERT_TRUE(settings->canRedo());
    EXPECT_TRUE(settings->redo());
    Node* again = settings->getNodeFromPath(L"|Renamed");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getAttribute(TestNode::kCount).asInt(), 8);
    EXPECT_EQ(again->findAttribute(L"Note").asString(), L"n");
    ASSERT_NE(again->getFirstChild(), nullptr);

    // A deleted subtree comes back with its values and dynamic attributes.
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"delete");
        EXPECT_TRUE(settings->deleteNode(again, true));
    }
    EXPECT_EQ(settings->getNodeFromPath(L"|Renamed"), nullptr);
    settings->undo();
    // Undo brings the subtree back, and the node is fetched by path again instead of through the
    // pointer that was passed to deleteNode().
    Node* restored = settings->getNodeFromPath(L"|Renamed");
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getAttribute(TestNode::kCount).asInt(), 8);
    EXPECT_EQ(restored->findAttribute(L"Note").asString(), L"n");
    EXPECT_NE(settings->getNodeFromPath(L"|Renamed|Child"), nullptr);

    // A requested rollback undoes the block's changes and commits nothing.
    RecordingObserver observer;
    // Registered only now, so an empty report list means that the abandoned block told it nothing.
    settings->addDatabaseObserver(&observer);
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"abandoned");
        restored->getAttribute(TestNode::kCount).setInt(1);
        create(L"Temporary");
        block.rollback();
    }
    EXPECT_EQ(restored->getAttribute(TestNode::kCount).asInt(), 8);
    EXPECT_EQ(settings->getNodeFromPath(L"|Temporary"), nullptr);
    EXPECT_EQ(settings->getChangeBlockDepth(), 0u);
    EXPECT_TRUE(observer.reports.empty());
    settings->removeDatabaseObserver(&observer);
}

TEST_F(DatabaseTest, HistoryLimitAndUndoSwitch)
{
    TestNode* node = nullptr;
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"make");
        node = create(L"N");
    }
    settings->setMaxUndoItems(3);
    // Six steps set Count to 0 through 5. With three entries kept, undo takes back 5, 4 and 3 and
    // stops at the value from step 2; the older steps and the making of N have dropped out.
    for (int i = 0; i < 6; ++i) {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"step %d", i);
        node->getAttribute(TestNode::kCount).setInt(i);
    }
    int undone = 0;
    while (settings->canUndo()) {
        settings->undo();
        ++undone;
    }
    EXPECT_EQ(undone, 3);
    EXPECT_EQ(node->getAttribute(TestNode::kCount).asInt(), 2);

    {
        // Undo is off only for this scope and is on again after it, without a call to turn it
        // back.
        UndoDisabler off(settings.get());
        EXPECT_FALSE(settings->isUndoEnabled());
        logger.messages.clear();
        EXPECT_FALSE(settings->undo());
        EXPECT_TRUE(logger.has(L"Could not undo because undo was not enabled"));
    }
    EXPECT_TRUE(settings->isUndoEnabled());

    // clearUndoOnNextCommit followed by a rolled-back block keeps the history.
    {
        // The loop above emptied the undo history; this block puts an entry in it, so the last
        // check has something to lose.
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"one more");
        node->getAttribute(TestNode::kCount).setInt(40);
    }
    settings->clearUndoOnNextCommit();
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"dropped");
        node->getAttribute(TestNode::kCount).setInt(41);
        block.rollback();
    }
    EXPECT_TRUE(settings->canUndo());
}

TEST_F(DatabaseTest, RollbackWithUndoOffEndsTheBlock)
{
    // Differs from kSettingsFlags by 0x40 alone; with that bit clear the database has undo off.
    kvxtest::TestDatabase noUndo(0x32);
    noUndo.newFile(L"", false);
    TestNode* node = nullptr;
    {
        ChangeBlock block(&noUndo, __FILE__, __LINE__, L"make");
        node = static_cast<TestNode*>(noUndo.createNode(TestNode::kClassTypeId, L"N", nullptr));
    }
    logger.messages.clear();
    {
        ChangeBlock block(&noUndo, __FILE__, __LINE__, L"cannot roll back");
        node->getAttribute(TestNode::kCount).setInt(3);
        // With undo off the rollback can't be carried out and is refused with a message. The block
        // must still close, or the depth would stay at 1 and later edits outside blocks would not
        // be refused.
        block.rollback();
    }
    EXPECT_TRUE(logger.has(L"Could not rollback because undo was not enabled"));
    EXPECT_EQ(noUndo.getChangeBlockDepth(), 0u) << "no block is left open";
    {
        ChangeBlock block(&noUndo, __FILE__, __LINE__, L"later");
        EXPECT_TRUE(node->getAttribute(TestNode::kCount).setInt(5));
    }
    EXPECT_EQ(noUndo.getChangeBlockDepth(), 0u);
    logger.messages.clear();
    EXPECT_FALSE(node->getAttribute(TestNode::kCount).setInt(6)) << "the guard works again outside blocks";
}

TEST_F(DatabaseTest, AutoSaveOncePerOutermostCommitAndNeverOnClear)
{
    settings->setFilename(L"/tmp/settings.cnt");
    settings->enableAutoSave(true);
    {
        // The two guards end in reverse order, inner first; that end leaves the outer block open
        // and saves nothing, so the pair gives one save.
        ChangeBlock outer(settings.get(), __FILE__, __LINE__, L"outer");
        ChangeBlock inner(settings.get(), __FILE__, __LINE__, L"inner");
        create(L"N");
    }
    EXPECT_EQ(translator.saves, 1);
    EXPECT_EQ(translator.lastNodeCount, 2u) << "the selection node and N";
    {
        ChangeBlock quiet(settings.get(), __FILE__, __LINE__, L"nothing");
    }
    EXPECT_EQ(translator.saves, 1);
    settings->update();
    EXPECT_EQ(translator.saves, 1) << "a transient report is no commit";
    settings->newFile(L"/tmp/settings.cnt", false);
    EXPECT_EQ(translator.saves, 2) << "the rebuilt startup nodes are a commit of their own";
    // Calls the clear step directly, without the rebuild that newFile() adds, to separate the two.
    settings->impl()->dispatcher->db_clear();
    EXPECT_EQ(translator.saves, 2) << "a clear never saves";

    // With auto save still on, an empty filename ends in a log message instead of a save.
    settings->setFilename(L"");
    logger.messages.clear();
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"unnamed");
        create(L"M");
    }
    EXPECT_TRUE(logger.has(L"Can't auto save 'Test' database as database has no filename."));
    settings->enableAutoSave(false);
}

TEST_F(DatabaseTest, StartupNodesAreRebuiltAndProtected)
{
    ASSERT_NE(settings->getSelectionNode(), nullptr) << "every database has |Selection";
    EXPECT_EQ(settings->getNodeFromPath(L"|Selection")->getTypeId(), SelectionNode::kClassTypeId);

    // Nothing exists at |Missing, so there is no parent for the new path; a malformed path has its
    // own status.
    EXPECT_EQ(settings->registerStartupNode(TestNode::kClassTypeId, L"|Missing|Child", 0, nullptr, false), Status::kFail);
    EXPECT_EQ(settings->registerStartupNode(TestNode::kClassTypeId, L"bad||", 0, nullptr, false),
              Status::kFail_invalidStartupNodePath);
    // Receives the address of the pointer kept for this entry. That pointer is updated when the
    // node is rebuilt, so *slot stays usable where a copied Node* may not.
    Node** slot = nullptr;
    ASSERT_TRUE(settings->registerStartupNode(TestNode::kClassTypeId, L"|Global", 0, &slot, true));
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(*slot, nullptr);
    ASSERT_TRUE(settings->registerStartupNode(TestNode::kClassTypeId, L"|Global|Inner", 0, nullptr, false));
    EXPECT_EQ(settings->registerStartupNode(TestNode::kClassTypeId, L"|Global", 0, nullptr, false), Status::kFail);
    EXPECT_EQ(settings->unregisterStartupNode(L"|Global"), Status::kFail) << "an entry is registered below it";
    logger.messages.clear();
    EXPECT_EQ(settings->registerStartupNode(4242, L"|Nothing", 0, nullptr, false), Status::kFail);
    EXPECT_TRUE(logger.has(L"Settings node type '4242' not found. Have you registered it? (Must be registered before object that needs settings)"));

    Node* global = *slot;
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"try");
        // Both calls are refused even with a block open: this startup node can't be deleted or
        // renamed in the ordinary way. The third argument used further down forces the delete.
        EXPECT_FALSE(settings->deleteNode(global, true));
        EXPECT_EQ(global->setName(L"Other"), Status::kFail_cannotRenameNonRenamableNode);
    }
    // From here global may point to a node that is gone, so the test goes through *slot.
    settings->newFile(L"", false);
    ASSERT_NE(*slot, nullptr);
    EXPECT_NE(settings->getNodeFromPath(L"|Global|Inner"), nullptr);
    EXPECT_NE(settings->getNodeFromPath(L"|Selection"), nullptr);

    // A node of another type found at a startup path is kept and reported.
    settings->unregisterStartupNode(L"|Global|Inner");
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"squat");
        settings->deleteNode(*slot, true, true);
        settings->createNode(SelectionEntryNode::kClassTypeId, L"Global", nullptr);
    }
    logger.messages.clear();
    // With |Global|Inner unregistered above, the refresh has nothing to rebuild under the node
    // that now sits at |Global.
    settings->refreshStartupNodes();
    EXPECT_TRUE(logger.has(L"Startup node for the path '|Global' (2019) is a different type to the node (3000) actually at that path"));
    // The slot follows the path, not the type, so its user can be handed a node of a type other
    // than the registered one.
    EXPECT_EQ((*slot)->getTypeId(), SelectionEntryNode::kClassTypeId);
}

TEST_F(DatabaseTest, SelectionListsAddRemoveAndCombine)
{
    Node *a = nullptr, *b = nullptr, *child = nullptr;
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"make");
        a = create(L"A");
        b = create(L"B");
        child = create(L"C", a);
    }
    SelectionList list;
    list.add(a);
    list.add(a); // repeats are dropped
    list.add(nullptr);
    list.add(settings->getSelectionNode()); // never stored
    list.add(settings->getRoot());          // never stored
    // The list drops only the repeat and the null, leaving A, the selection node and the root. The
    // last two are filtered out when the list is stored, so reading the selection back gives just
    // A.
    EXPECT_EQ(list.size(), 3u);
    RecordingObserver observer;
    settings->addDatabaseObserver(&observer);
    settings->setSelectionList(list);
    SelectionList selected;
    settings->getSelectionList(selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.getNode(0), a);
    ASSERT_EQ(settings->getSelectionList(1)->size(), 1u) << "what lies below A";
    EXPECT_EQ(settings->getSelectionList(1)->getNode(0), child);
    ASSERT_FALSE(observer.reports.empty());
    EXPECT_TRUE(observer.reports.back().selection);

    SelectionList more;
    more.add(b);
    settings->getSelectionNode()->getSelection(more, true);
    EXPECT_EQ(more.size(), 2u) << "append keeps what was there";
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"combine");
        SelectionList second;
        second.add(b);
        settings->getSelectionNode()->setSelection(second, true);
    }
    settings->getSelectionList(selected);
    EXPECT_EQ(selected.size(), 2u);
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"delete");
        settings->deleteNode(a, true); // its entry now selects nothing
    }
    settings->getSelectionList(selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.getNode(0), b);
    (void)child;

    settings->lockSelection();
    // While locked, the clear does nothing and B stays selected; hence the second call after
    // unlocking.
    settings->clearSelection();
    EXPECT_EQ(settings->getSelectionList(0)->size(), 1u) << "locked";
    settings->unlockSelection();
    settings->clearSelection();
    EXPECT_TRUE(settings->getSelectionList(0)->empty());
    EXPECT_TRUE(settings->getSelectionNode()->empty());
    settings->removeDatabaseObserver(&observer);
}

namespace {

// Hands the live change set to a function that the test swaps between commits, so questions are
// asked during the notification itself. An empty function means that the commit is ignored.
class QueryObserver : public DatabaseObserver
{
public:
    void onDatabaseChanged(Database*, const DatabaseChangeSet& c, bool) override
    {
        if (ask)
            ask(c);
    }
    void onDatabaseCleared(Database*) override {}
    std::function<void(const DatabaseChangeSet&)> ask;
};

} // namespace

TEST_F(DatabaseTest, ChangeSetQueriesPlaceChangesBelowTheirAncestors)
{
    TestNode* parent = nullptr;
    TestNode* child = nullptr;
    TestNode* other = nullptr;
    Node* entry = nullptr;
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"make");
        parent = create(L"Parent");
        child = create(L"Child", parent);
        other = create(L"Other");
        entry = settings->createNode(2019, L"Entry", parent);
    }
    ASSERT_NE(entry, nullptr);
    QueryObserver observer;
    ASSERT_TRUE(settings->addDatabaseObserver(&observer));
    int asked = 0;
    // Runs inside the commit of the next block, after the edits made there, not at this point.
    // Child is destroyed by then, yet the query still finds it below Parent, where it was.
    observer.ask = [&](const DatabaseChangeSet& c) {
        ++asked;
        EXPECT_TRUE(c.wasDescendantTypeDestroyed(parent, TestNode::kClassTypeId)) << "placed where it was";
        EXPECT_FALSE(c.wasDescendantTypeDestroyed(other, TestNode::kClassTypeId));
        // Only Other was renamed. It lies below the root, and asking for the Node type covers it
        // as a derived type; Parent has no renamed node below it.
        EXPECT_TRUE(c.wasDescendantTypeRenamed(settings->getRoot(), Node::kClassTypeId)) << "a base type counts";
        EXPECT_FALSE(c.wasDescendantTypeRenamed(parent, TestNode::kClassTypeId));
        // Attribute indices narrow the question: Count was set in this block and Ratio was not.
        const std::size_t count[] = {TestNode::kCount};
        const std::size_t ratio[] = {TestNode::kRatio};
        EXPECT_TRUE(c.wasDescendantTypeChanged(settings->getRoot(), TestNode::kClassTypeId, count, 1));
        EXPECT_FALSE(c.wasDescendantTypeChanged(settings->getRoot(), TestNode::kClassTypeId, ratio, 1));
        ConstAttributes both;
        both.push_back(other->getAttribute(TestNode::kCount));
        both.push_back(other->getAttribute(TestNode::kRatio));
        EXPECT_TRUE(c.hasChangedAny(both));
        EXPECT_FALSE(c.hasChangedAll(both));
        // For an empty list, any is false and all is true, the usual results when there is nothing
        // to test.
        EXPECT_FALSE(c.hasChangedAny(ConstAttributes()));
        EXPECT_TRUE(c.hasChangedAll(ConstAttributes()));
        EXPECT_TRUE(c.hasTopologicalChange());
        EXPECT_FALSE(c.hasSelectionChanged()) << "an entry outside the selection is no selection change";
    };
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"change");
        ASSERT_TRUE(settings->deleteNode(child, true));
        ASSERT_TRUE(settings->deleteNode(entry, true));
        ASSERT_TRUE(other->setName(L"Renamed"));
        ASSERT_TRUE(other->getAttribute(TestNode::kCount).setInt(7));
    }
    // Replaced before the next block, because the first answers do not hold for it: a change set
    // covers one commit, so the earlier rename and deletions no longer show.
    observer.ask = [&](const DatabaseChangeSet& c) {
        ++asked;
        EXPECT_FALSE(c.hasTopologicalChange()) << "only a value changed";
        EXPECT_FALSE(c.wasRenamed(other));
    };
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"value");
        ASSERT_TRUE(other->getAttribute(TestNode::kCount).setInt(8));
    }
    // Guards against a callback that never ran, since its expectations would then be skipped
    // without a failure.
    EXPECT_EQ(asked, 2);
    settings->removeDatabaseObserver(&observer);
}

TEST_F(DatabaseTest, TheDescendantListWalksTheDatabaseBelowTheOutermostSelectedNodes)
{
    Node *a = nullptr, *b = nullptr, *c = nullptr, *g = nullptr, *h = nullptr, *d = nullptr;
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"make");
        // The tree is A with C and H, G below C, and B with D. The walk is depth first, so G comes
        // before H, and A's branch comes before B's.
        a = create(L"A");
        c = create(L"C", a);
        g = create(L"G", c);
        h = create(L"H", a);
        b = create(L"B");
        d = create(L"D", b);
    }
    const struct
    {
        std::vector<Node*> selected;
        std::vector<Node*> below; // in walk order
    } cases[] = {
        {{c, a}, {c, g, h}},    // C is inside A: counted once, in the order of the walk
        {{d, c}, {g}},          // two tops in different trees
        {{g}, {}},              // a leaf has nothing below it
        {{b, a}, {c, g, h, d}}, // the walk order, not the selection order
    };
    for (const auto& test : cases) {
        SelectionList chosen;
        for (Node* node : test.selected)
            chosen.add(node);
        settings->setSelectionList(chosen);
        const SelectionList* below = settings->getSelectionList(1);
        ASSERT_EQ(below->size(), test.below.size()) << test.selected.front()->getName();
        for (std::size_t i = 0; i < test.below.size(); ++i)
            EXPECT_EQ(below->getNode(i), test.below[i]) << test.selected.front()->getName() << " " << i;
    }
    settings->clearSelection();
    EXPECT_TRUE(settings->getSelectionList(1)->empty());
    EXPECT_TRUE(settings->getSelectionList(2)->empty());
}

TEST_F(DatabaseTest, DestroyedNodesReachObserversDeepestFirst)
{
    // In the first case B2 lies at depth 3, A1 at 2 and A at 1, so B2 is heard first although it
    // was deleted last. At equal depth the order is the reverse of deletion: S1 then S2 is heard
    // as S2, S1. An observer can thus deal with a child before its parent.
    const struct
    {
        const wchar_t* label;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> made; // name, parent name
        std::vector<const wchar_t*> deleted;                         // in this order, recursively
        std::vector<std::wstring> heard;
    } cases[] = {
        {L"a parent with its child, then a deeper leaf",
         {{L"A", nullptr}, {L"A1", L"A"}, {L"B", nullptr}, {L"B1", L"B"}, {L"B2", L"B1"}},
         {L"A", L"B2"},
         {L"B2", L"A1", L"A"}},
        {L"siblings of one depth", {{L"S1", nullptr}, {L"S2", nullptr}}, {L"S1", L"S2"}, {L"S2", L"S1"}},
    };
    QueryObserver observer;
    ASSERT_TRUE(settings->addDatabaseObserver(&observer));
    for (const auto& test : cases) {
        std::map<std::wstring, Node*> nodes;
        {
            ChangeBlock block(settings.get(), __FILE__, __LINE__, L"make");
            // A parent has to come before its children in the list: nodes[parent] would otherwise
            // add a null entry, and the child would land at the top level.
            for (const auto& [name, parent] : test.made)
                nodes[name] = create(name, parent != nullptr ? nodes[parent] : nullptr);
        }
        std::vector<std::wstring> heard;
        observer.ask = [&](const DatabaseChangeSet& c) {
            // A destroyed node can still be asked for its name inside the callback; the name is
            // copied for use after it.
            for (std::size_t i = 0; i < c.DestroyedNodeCount(); ++i)
                heard.push_back(c.DestroyedNode(i)->getName());
        };
        {
            ChangeBlock block(settings.get(), __FILE__, __LINE__, L"delete");
            for (const wchar_t* name : test.deleted)
                ASSERT_TRUE(settings->deleteNode(nodes[name], true)) << test.label;
        }
        // The function refers to heard, which ends with this pass of the loop, and the next make
        // block would still call it. Emptying it also leaves the tidy block unheard.
        observer.ask = nullptr;
        EXPECT_EQ(heard, test.heard) << test.label;
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"tidy");
        // B and B1 survive the first case; they are removed so that the next case starts without
        // them. This block commits at the end of the pass.
        settings->deleteNodeChildren(settings->getRoot(), true);
    }
    settings->removeDatabaseObserver(&observer);
}

TEST_F(DatabaseTest, ASelectionListOfATypeReplacesTheCallersList)
{
    Node *a = nullptr, *child = nullptr, *other = nullptr;
    {
        ChangeBlock block(settings.get(), __FILE__, __LINE__, L"make");
        a = create(L"A");
        child = create(L"Child", a);
        other = create(L"Other");
    }
    SelectionList chosen;
    chosen.add(a);
    settings->setSelectionList(chosen);
    // Types 0, 1 and 2 fill the list from the database, here with A, Child and A; 3 is not a known
    // type, so the call leaves Other in place.
    for (unsigned type = 0; type < 4; ++type) {
        SelectionList list;
        // Starting with Other in the list tells a replaced list from an appended one: appending
        // would give two nodes.
        list.add(other); // replaced for the known types, kept for any other
        settings->getSelectionList(list, type);
        std::vector<Node*> got;
        for (std::size_t i = 0; i < list.size(); ++i)
            got.push_back(list.getNode(i));
        const std::vector<Node*> expected = type == 0 ? std::vector<Node*>{a}
                                            : type == 1 ? std::vector<Node*>{child}
                                            : type == 2 ? std::vector<Node*>{a}
                                                        : std::vector<Node*>{other};
        EXPECT_EQ(got, expected) << "type " << type;
    }
    settings->clearSelection();
}
