/*
 * Exercises the database in memory through the small test schema: defaults, clamping, change
 * blocks, undo and redo, checkpoints, snapshots, copying, ownership and observers. Each test
 * builds its own database on the stack, so apart from the static schema definitions no state
 * passes between tests. A write outside a block counts as a change by itself, while a block
 * gathers its writes into one undo step and one notification. Observers are registered by address
 * and have to leave the list before they are destroyed.
 */
#include "tests/platform/kvdatabase/TestSchema.h"

#include <gtest/gtest.h>

#include <vector>

using testschema::Item;
using testschema::TestDB;

namespace {

// Keeps the number of notifications and the flag of the latest one. lastFlag starts as true, so a
// test that expects false also proves that a call arrived.
class CountingObserver : public db::DatabaseObserver
{
public:
    void onDatabaseChanged(db::Database&, const db::ChangeSet&, bool flag) override
    {
        ++changes;
        lastFlag = flag;
    }
    int changes = 0;
    bool lastFlag = true;
};

// The container owns the item once add succeeds, so the returned pointer is borrowed and ends with
// the item. The label is written while the item still belongs to no database. EXPECT_TRUE is used
// because the fatal ASSERT macros need a function returning void.
Item* addItem(TestDB& database, const std::wstring& name, const std::wstring& label)
{
    auto* item = new Item(name);
    item->label() = label;
    EXPECT_TRUE(database.items().add(item));
    return item;
}

} // namespace

TEST(KvDatabase, FreshDatabaseHasItsDefaults)
{
    TestDB database(L"db");
    EXPECT_EQ(database.getName(), L"db");
    // These values come from the schema definition, not from the constructor arguments.
    EXPECT_EQ(database.count().get(), 3);
    EXPECT_FLOAT_EQ(database.gain().get(), 1.0f);
    EXPECT_EQ(database.items().size(), 0u);
    EXPECT_EQ(database.colours().size(), 0u);
    EXPECT_DOUBLE_EQ(database.tint().red().get(), 1.0);
    // Building the database from its definition leaves nothing to undo and does not count as a
    // change.
    EXPECT_FALSE(database.canUndo());
    EXPECT_FALSE(database.changedSinceCheckpoint());

    // An item works without a database or container around it; its label default comes from its
    // own definition.
    Item item;
    EXPECT_EQ(item.label().get(), L"unnamed");
}

TEST(KvDatabase, WritesAreClampedToTheDeclaredRange)
{
    TestDB database;
    // Count is declared with the range 0 to 10, so 20 is stored as 10 instead of being refused.
    database.count() = 20;
    EXPECT_EQ(database.count().get(), 10);
    database.gain() = 0.0f; // a gamma of 0 would divide by zero downstream
    EXPECT_FLOAT_EQ(database.gain().get(), 0.7f);
    database.gain() = 5.0f;
    EXPECT_FLOAT_EQ(database.gain().get(), 2.0f);
}

TEST(KvDatabase, NestedBlocksMakeOneUndoStepAndNotifyOnce)
{
    TestDB database;
    CountingObserver observer;
    database.getObservers().add(&observer);

    // Each begin needs its own end. The inner end only steps back one level; the outer one closes
    // the change, and its name becomes the name of the undo step.
    database.beginChangeBlock(1);
    database.count() = 5;
    database.beginChangeBlock(1);
    addItem(database, L"a", L"first");
    database.endChangeBlock(L"inner");
    database.title() = L"t";
    // The inner block has ended, but observers stay uninformed until the outermost one does.
    EXPECT_EQ(observer.changes, 0);
    database.endChangeBlock(L"outer");

    EXPECT_EQ(observer.changes, 1);
    EXPECT_FALSE(observer.lastFlag);
    ASSERT_TRUE(database.canUndo());
    EXPECT_EQ(database.undoName(), L"outer");
    ASSERT_TRUE(database.undo());
    // One undo used up the whole history, which shows that the inner block left no step of its
    // own.
    EXPECT_FALSE(database.canUndo());
    EXPECT_EQ(database.count().get(), 3);
    EXPECT_EQ(database.items().size(), 0u);
    EXPECT_EQ(database.title().get(), L"");
    // Undo is itself a change to the content, so it brings the second notification.
    EXPECT_EQ(observer.changes, 2);
    // Declared after the database, the observer is destroyed before it and so must leave the list
    // here.
    database.getObservers().remove(&observer);
}

TEST(KvDatabase, EmptyBlocksNotifyButLeaveNoUndoStep)
{
    TestDB database;
    CountingObserver observer;
    database.getObservers().add(&observer);
    {
        // The guard ends its block when it goes out of scope, so the braces decide when the
        // notification is sent.
        db::ChangeBlock block(database, 1, L"nothing");
    }
    EXPECT_EQ(observer.changes, 1);
    EXPECT_FALSE(database.canUndo());
    {
        db::ChangeBlock block(database, 1, L"same value");
        database.count() = 3; // written, but nothing changed
    }
    EXPECT_FALSE(database.canUndo());
    database.getObservers().remove(&observer);
}

TEST(KvDatabase, UndoAndRedoRestoreValuesNodesAndDynamicAttributes)
{
    TestDB database;
    {
        db::ChangeBlock block(database, 1, L"build");
        addItem(database, L"a", L"first");
        addItem(database, L"b", L"second");
        database.colours().addAs<testschema::Rgb>()->red() = 0.25;
        database.addDynamicFloat(L"SplitterSash", 0.5f, 0.0f, 1.0f);
    }
    {
        db::ChangeBlock block(database, 1, L"edit");
        // Removing index 0 moves "b" down to index 0, so the next line relabels "b". Undo
        // therefore has to restore both the position of "a" and the old label of "b".
        database.items().removeAt(0);
        database.items().nodeAs<Item>(0).label() = L"changed";
        database.removeDynamicAttribute(L"SplitterSash");
        database.colours().clear();
    }
    ASSERT_TRUE(database.undo());
    ASSERT_EQ(database.items().size(), 2u);
    EXPECT_EQ(database.items()[0].getName(), L"a");
    EXPECT_EQ(database.items().nodeAs<Item>(1).label().get(), L"second");
    ASSERT_EQ(database.colours().size(), 1u);
    EXPECT_DOUBLE_EQ(database.colours().elementAs<testschema::Rgb>(0).red().get(), 0.25);
    // The attribute was removed in between, so it is looked up by name; the dynamic_cast also
    // checks that it came back as a float.
    auto* sash = dynamic_cast<db::FloatAttribute*>(database.findDynamicAttribute(L"SplitterSash"));
    ASSERT_NE(sash, nullptr);
    EXPECT_FLOAT_EQ(sash->get(), 0.5f);

    ASSERT_TRUE(database.redo());
    // Redo replays the complete edit block: "a" is gone again and "b" carries the changed label at
    // index 0.
    ASSERT_EQ(database.items().size(), 1u);
    EXPECT_EQ(database.items().nodeAs<Item>(0).label().get(), L"changed");
    EXPECT_EQ(database.findDynamicAttribute(L"SplitterSash"), nullptr);

    // Puts a step on the redo side first, so that the next write has something to drop.
    ASSERT_TRUE(database.undo());
    database.title() = L"new branch"; // a new change drops the redo history
    EXPECT_FALSE(database.canRedo());
}

TEST(KvDatabase, UndoHistoryKeepsOnlyItsLimit)
{
    // This history holds two steps. Of the writes 1, 2, 3 and 4, only 2 to 3 and 3 to 4 can be
    // undone, which ends at 2, and the third undo returns false.
    db::Database database(L"small", nullptr, false, 2, 0);
    auto* value = database.addDynamicInt(L"v", 0, 0, 100);
    ASSERT_NE(value, nullptr);
    for (int i = 1; i <= 4; ++i)
        *value = i;
    EXPECT_TRUE(database.undo());
    EXPECT_TRUE(database.undo());
    EXPECT_FALSE(database.undo());
    // Looked up again by name, so the check does not depend on the earlier attribute object having
    // survived the undos.
    auto* now = static_cast<db::IntAttribute*>(database.findDynamicAttribute(L"v"));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->get(), 2);
}

TEST(KvDatabase, CheckpointReportsChangesSinceIt)
{
    TestDB database;
    database.count() = 4;
    EXPECT_TRUE(database.changedSinceCheckpoint());
    // The checkpoint marks the content with count 4. Going to 5 differs from it, and undoing to 4
    // matches it again.
    database.setCheckpoint();
    EXPECT_FALSE(database.changedSinceCheckpoint());
    database.count() = 5;
    EXPECT_TRUE(database.changedSinceCheckpoint());
    database.undo();
    EXPECT_FALSE(database.changedSinceCheckpoint()); // back to the checkpoint's content
}

TEST(KvDatabase, SnapshotsAreEqualForEqualContent)
{
    // Both need the same name because the name is part of the snapshot, as the renamed copy below
    // shows.
    TestDB a(L"same"), b(L"same");
    for (TestDB* database : {&a, &b}) {
        addItem(*database, L"x", L"label");
        database->gain() = 1.5f;
        database->addDynamicString(L"note", L"");
    }
    EXPECT_EQ(a.saveToMemoryBlock(), b.saveToMemoryBlock());
    b.items().nodeAs<Item>(0).label() = L"other";
    EXPECT_NE(a.saveToMemoryBlock(), b.saveToMemoryBlock());

    // The caller owns the copy, hence the unique_ptr. The name passed in replaces the original's,
    // and the remaining content is carried over.
    std::unique_ptr<db::Node> copy(a.makeCopy(L"same"));
    EXPECT_EQ(copy->saveToMemoryBlock(), a.saveToMemoryBlock());
    std::unique_ptr<db::Node> renamed(a.makeCopy(L"renamed"));
    EXPECT_EQ(renamed->getName(), L"renamed");
    EXPECT_NE(renamed->saveToMemoryBlock(), a.saveToMemoryBlock());
}

TEST(KvDatabase, CompoundsCopyAndDefaultsReset)
{
    TestDB database;
    testschema::Rgb* entry = database.colours().addAs<testschema::Rgb>();
    entry->red() = 0.1;
    entry->green() = 0.2;
    // Assigning one compound to another copies the channel values into the fixed tint attribute;
    // the array element stays where it is.
    database.tint() = *entry;
    EXPECT_DOUBLE_EQ(database.tint().green().get(), 0.2);
    // Takes the element out of its array, so entry must not be used after this line.
    EXPECT_TRUE(entry->remove());
    EXPECT_EQ(database.colours().size(), 0u);
    EXPECT_FALSE(database.count().remove()); // declared attributes stay

    addItem(database, L"a", L"l");
    // The reset empties containers as well as restoring values: green goes from 0.2 back to 1.0.
    // It forms one step, so a single undo brings the item back.
    database.setToDefaultValue();
    EXPECT_EQ(database.items().size(), 0u);
    EXPECT_DOUBLE_EQ(database.tint().green().get(), 1.0);
    ASSERT_TRUE(database.undo());
    EXPECT_EQ(database.items().size(), 1u);
}

TEST(KvDatabase, ContainersRefuseNodesTheyCannotOwn)
{
    TestDB database;
    EXPECT_FALSE(database.items().add(nullptr));
    Item* item = addItem(database, L"a", L"l");
    // A second add would give one object two places and two deletions; the refusal leaves the
    // first entry intact.
    EXPECT_FALSE(database.items().add(item)); // already held
    // A database is a node too, so this compiles, but accepting it would make the tree contain its
    // own root.
    EXPECT_FALSE(database.items().add(&database));
    EXPECT_EQ(database.items().size(), 1u);
}

namespace {

// Leaves the list and adds another observer while being told.
class ReshufflingObserver : public db::DatabaseObserver
{
public:
    // The log is held by reference and shared between observers, so it records the order of calls
    // across them and must outlive them.
    ReshufflingObserver(std::vector<int>& log, int id) : m_log(log), m_id(id) {}
    void onDatabaseChanged(db::Database& database, const db::ChangeSet&, bool) override
    {
        m_log.push_back(m_id);
        // Acts once: the pointer is cleared afterwards, so later notifications are just logged.
        if (leaveAndAdd != nullptr) {
            database.getObservers().remove(this);
            database.getObservers().add(leaveAndAdd);
            leaveAndAdd = nullptr;
        }
    }
    // Borrowed pointer to the observer that takes this one's place; null means that the observer
    // list is left alone.
    db::DatabaseObserver* leaveAndAdd = nullptr;

private:
    std::vector<int>& m_log;
    int m_id;
};

} // namespace

TEST(KvDatabase, ObserverChangesDuringANotificationWaitUntilItEnds)
{
    TestDB database;
    std::vector<int> log;
    ReshufflingObserver first(log, 1), second(log, 2), late(log, 3);
    first.leaveAndAdd = &late;
    database.getObservers().add(&first);
    database.getObservers().add(&second);
    database.count() = 4;
    // The first observer left and added "late" during this round, yet the second was still told
    // and "late" was not. Both edits show in the next round, which logs 2 and 3.
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    log.clear();
    database.count() = 5;
    EXPECT_EQ(log, (std::vector<int>{2, 3}));

    // Re-adding an observer whose removal is pending cancels the removal.
    database.getObservers().remove(&second);
    database.getObservers().add(&second);
    EXPECT_TRUE(database.getObservers().contains(&second));
    database.getObservers().remove(&second);
    database.getObservers().remove(&late);
}
