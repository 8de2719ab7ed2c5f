// The chart's undo record of creating, inserting, deleting and cutting chart objects: undo and
// redo hide, show and reselect them; dropping the record frees the objects still hidden.
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/chart_undoer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/tests/Chartwork/chart_fixture.h"

#include <vector>

namespace {

// Each record in these tests carries this same command number, and no expectation depends on it;
// the kind passed to Record decides the outcome.
constexpr uint32_t kCommand = 0x7D064;

// Record overwrites a and b on each call, so they point at the newest pair only. The caller owns
// the returned record and has to release it.
class ChartUndoerTest : public ChartTest {
protected:
    // Two series, recorded as the objects of an operation of the kind.
    CGUndoer* Record(uint32_t kind) {
        a = AddSeries({1.0});
        b = AddSeries({2.0});
        // The first object goes in through the constructor and the second through
        // AddObjectToUndoer, so the expectations on a and b cover both ways in.
        auto* undoer = new CGUndoer(contents, kCommand, kind, a);
        undoer->AddObjectToUndoer(b);
        return undoer;
    }
    CGSelection* Selection() { return contents->GetSelection(1, nullptr); }
    // The series the chart shows, in their order.
    std::vector<CGSeries*> SeriesShown() const {
        std::vector<CGSeries*> shown;
        // Positions count from 1, and hidden series are left out of the count.
        for (int32_t i = 1; i <= contents->CountSeries(1); ++i)
            shown.push_back(contents->QuickGetCGSeries(i, 1));
        return shown;
    }

    CGSeries* a = nullptr;
    CGSeries* b = nullptr;
};

TEST_F(ChartUndoerTest, UndoingADeletionShowsAndSelectsTheObjectsAndRedoHidesThem) {
    for (uint32_t kind : {kCgUndoDelete, kCgUndoCut}) {
        CGUndoer* undoer = Record(kind);
        EXPECT_TRUE(undoer->Applied());
        EXPECT_FALSE(a->IsInDisplay()) << "a deleted object is hidden at once";
        EXPECT_FALSE(b->IsInDisplay());
        // This holds on the second pass too, because the first one ends with its deletion redone
        // and its two series hidden.
        EXPECT_EQ(contents->CountSeries(1), 0) << "the chart no longer shows them";
        // Taken with the deletion already in effect: the undo has to lower the count by one and
        // the redo has to bring it back to exactly this value.
        const int32_t dirty = contents->DirtyCount();
        const int32_t reveals = Selection()->Reveals();
        undoer->UndoRedo();
        EXPECT_FALSE(undoer->Applied());
        EXPECT_TRUE(a->IsInDisplay());
        EXPECT_TRUE(b->IsInDisplay());
        EXPECT_TRUE(Selection()->ContainsObject(a));
        EXPECT_TRUE(Selection()->ContainsObject(b));
        EXPECT_EQ(Selection()->Tokens().size(), 2u);
        EXPECT_EQ(SeriesShown(), (std::vector<CGSeries*>{a, b})) << "back in their order";
        EXPECT_EQ(Selection()->Nesting(), 0);
        // One reveal for the whole undo, not one for each of the two objects.
        EXPECT_EQ(Selection()->Reveals(), reveals + 1);
        EXPECT_EQ(contents->DirtyCount(), dirty - 1);
        undoer->UndoRedo();
        EXPECT_TRUE(undoer->Applied());
        EXPECT_FALSE(a->IsInDisplay()) << "redone, the objects are hidden again";
        EXPECT_EQ(contents->DirtyCount(), dirty);
        undoer->Release();
    }
}

TEST_F(ChartUndoerTest, UndoingACreationHidesTheObjectsAndRedoShowsThem) {
    CGUndoer* undoer = Record(kCgUndoCreate);
    EXPECT_TRUE(a->IsInDisplay()) << "a created object stays shown";
    undoer->UndoRedo();
    EXPECT_FALSE(a->IsInDisplay());
    EXPECT_FALSE(b->IsInDisplay());
    EXPECT_TRUE(SeriesShown().empty()) << "an undone paste takes its series out of the chart";
    undoer->UndoRedo();
    EXPECT_TRUE(a->IsInDisplay());
    EXPECT_TRUE(Selection()->ContainsObject(b));
    EXPECT_EQ(SeriesShown(), (std::vector<CGSeries*>{a, b})) << "redone, they are back";
    undoer->Release();
    // Other operations only refresh.
    CGUndoer* other = Record(0x7D0A4);
    // Record has added a fresh pair, so a is a new series here; for this kind the undo leaves it
    // shown.
    other->UndoRedo();
    EXPECT_TRUE(a->IsInDisplay());
    other->Release();
}

TEST_F(ChartUndoerTest, DroppingTheRecordFreesTheHiddenObjectsAndTakesThemOutOfTheSelection) {
    struct Case {
        const char* what;
        uint32_t kind;
        int undos;  // undone this often before the record is dropped
        bool freed; // the objects are hidden then, and freed
    };
    // An even number of undos leaves the operation in effect. Objects are hidden by a deletion in
    // effect or by an undone creation, and only those two rows expect freeing.
    const Case cases[] = {
        {"a deletion in effect", kCgUndoDelete, 0, true},
        {"an undone deletion", kCgUndoDelete, 1, false},
        {"an undone creation", kCgUndoInsert, 1, true},
        {"a creation in effect", kCgUndoCreate, 0, false},
    };
    for (const Case& c : cases) {
        CGUndoer* undoer = Record(c.kind);
        for (int i = 0; i < c.undos; ++i)
            undoer->UndoRedo();
        // Selected even where a is hidden, so that the drop has a token to remove.
        Selection()->AddToken(a, nullptr);
        // The test's own reference keeps a alive, so its count can still be read after the record
        // lets go.
        a->AddRef();
        const int32_t uses = a->RefCount();
        // This empties the record but does not destroy it: Objects() is still read below, and
        // Release follows separately.
        undoer->FlattenExtra(kFlattenTakenOut, nullptr);
        EXPECT_EQ(undoer->Objects()->Count(), c.freed ? 0 : 2) << c.what;
        EXPECT_EQ(Selection()->ContainsObject(a), !c.freed) << c.what;
        EXPECT_EQ(a->RefCount(), c.freed ? uses - 1 : uses) << c.what << ": the record let go";
        undoer->Release();
        a->Release();
        Selection()->Clear();
    }
}

} // namespace
