// Record snapshots: a snapshot holds style uses of its own and its drawing in memory, copies
// hold theirs, and putting one back restores the record while the values kept beside it stay.
#include "draw/tests/tools/rect_fixture.h"

#include "components/styles/draw_style_list.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_object_snapshot.h"

#include <gtest/gtest.h>

namespace {

// Asked with the get flag, the first two tags each answer with a snapshot. kSnapClass is also the
// property a snapshot is put back through.
constexpr uint32_t kSnapClass = 0x0007D08A;
constexpr uint32_t kSnapKind = 0x014E824A;
constexpr uint32_t kSnapWidth = 0x0146089A;

// Snapshot asks the tool class itself, since the get flag is the last argument of GetObjProperty.
// GetObjectData and ReleaseObjectData must bracket that call with the same index, handle and last
// argument. The check inside is an EXPECT because gtest's ASSERT macros return without a value and
// so cannot stand in a function that returns one.
class Snapshots : public RectTools {
protected:
    // The record as a snapshot: the class asked with the get flag.
    TValue Snapshot(int32_t index, uint32_t tag = kSnapClass) {
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, false);
        TValue out;
        EXPECT_EQ(contents->GetPrimitiveToolClass(index)->GetObjProperty(contents, index, &handle,
                                                                         size, tag, &out, 0, true),
                  0);
        contents->ReleaseObjectData(index, &handle, false);
        return out;
    }
};

TEST_F(Snapshots, ASnapshotAndEachCopyHoldUsesOfTheStyle) {
    const int16_t fill = LineStyle(F(1), 0);
    const int32_t index = Make(rectTool, nullptr, fill);
    // The baseline is read after Make, so the use held by the record itself is already counted.
    // With n uses here, the count goes n + 1 with the snapshot, n + 2 with its copy, then n + 1
    // and n again as each scope closes.
    const int32_t uses = styles->UseCountAt(fill);
    const uint16_t holds = contents->ZombieCount();
    {
        // The inner scopes end the lives of the copy and the snapshot at known places, so the
        // checks after each brace see the uses given back by the destructors.
        TValue snapshot = Snapshot(index);
        ASSERT_EQ(snapshot.Type(), kTypeDrawObjSnapshot);
        EXPECT_EQ(styles->UseCountAt(fill), uses + 1);
        EXPECT_EQ(contents->ZombieCount(), holds + 1) << "the drawing stays in memory under it";
        {
            TValue copy(snapshot);
            EXPECT_EQ(styles->UseCountAt(fill), uses + 2);
            // The copy equals its source although it counts a style use of its own.
            EXPECT_TRUE(copy.Equal(snapshot));
        }
        EXPECT_EQ(styles->UseCountAt(fill), uses + 1);
        EXPECT_FALSE(snapshot.CanBeFlattened()) << "it holds the drawing's address";
    }
    EXPECT_EQ(styles->UseCountAt(fill), uses);
    EXPECT_EQ(contents->ZombieCount(), holds);
}

TEST_F(Snapshots, WithoutTheGetFlagTheClassIsATag) {
    const int32_t index = Make(ovalTool);
    // The same tag has two answers: read plainly it gives the tool's class tag as a tag value, and
    // read with the get flag it gives the snapshot.
    const TValue v = Get(index, kSnapKind);
    EXPECT_EQ(v.Type(), kTypeTag);
    EXPECT_EQ(static_cast<uint32_t>(v.payload), kCOvalDToolClassTag);
    EXPECT_EQ(Snapshot(index, kSnapKind).Type(), kTypeDrawObjSnapshot);
}

TEST_F(Snapshots, PuttingASnapshotBackKeepsTheNameMadeSince) {
    const int32_t index = Make(rectTool);
    const TRect before = DefRect(index);
    // The order matters. Taken before the name exists, the snapshot holds a record without a
    // reference, so copying it back whole would lose the name and the standoff set below.
    const TValue snapshot = Snapshot(index); // no own reference yet
    ASSERT_EQ(SetName(index, u"Lid"), kStatusDrawChanged);
    ASSERT_EQ(Set(index, kPropVerticalStandoff, FixedValue(4)), kStatusDrawChanged);
    ASSERT_EQ(Set(index, kSnapWidth, FixedValue(300)), kStatusDrawChanged);
    // Read after all three changes, so it holds the reference that must survive the restore. The
    // width of 300 is the one change that must not survive, which the comparison with the first
    // rectangle shows.
    const TDrawObjHeader named = Header(index);

    EXPECT_EQ(Set(index, kSnapClass, snapshot), kStatusDrawChanged);
    EXPECT_EQ(DefRect(index), before);
    const TDrawObjHeader back = Header(index);
    EXPECT_EQ(back.ownReference, named.ownReference) << "the reference of the kept values";
    EXPECT_EQ(back.flags & (kDrawObjNamed | kDrawObjVerticalStandoff),
              kDrawObjNamed | kDrawObjVerticalStandoff);
    // NameOfKey hands over a counted reference, so the string is released here once its text has
    // been compared.
    CStr* kept = contents->NameOfKey(back.ownReference, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->ToUTF16(), u"Lid");
    kept->Release();
    EXPECT_EQ(FixedProp(index, kPropVerticalStandoff), F(4));
}

TEST_F(Snapshots, ASnapshotOfAnotherDrawingIsRefused) {
    const int32_t index = Make(rectTool);
    TValue snapshot = Snapshot(index);
    // A second drawing of the same document: sharing the document is not enough, as the snapshot
    // goes back only into the drawing it was taken from.
    auto* other = new CDrawContents(document);
    TDrawObjHeader h{};
    h.toolInfoIndex = rectIndex;
    const int32_t there = other->InsertBefore(1, &h, sizeof h);
    THandle handle;
    other->GetObjectData(there, &handle, nullptr, true);
    // A refusal checked with EXPECT lets the test go on, so the record and the drawing are still
    // released below.
    EXPECT_EQ(RestoreDrawObjSnapshot(other, there, &handle, &snapshot), kStatusBadParameter);
    other->ReleaseObjectData(there, &handle, true);
    other->Release();
}

TEST_F(Snapshots, ASnapshotMayOutliveItsDrawing) {
    auto* drawing = new CDrawContents(document);
    moduleDoc->AddDrawing(drawing);
    TDrawObjHeader h{};
    h.toolInfoIndex = rectIndex;
    const int32_t index = drawing->InsertBefore(1, &h, sizeof h);
    // The insertion gave the record a bare header with only its tool index set, and Create makes
    // an object of it before a snapshot is taken.
    ASSERT_EQ(rectTool->Create(drawing, index, nullptr, nullptr), 0);
    // Declared outside the block that reads the record, so the snapshot is still alive when the
    // drawing is released.
    TValue snapshot;
    {
        THandle handle;
        uint32_t size = 0;
        drawing->GetObjectData(index, &handle, &size, false);
        rectTool->GetObjProperty(drawing, index, &handle, size, kSnapClass, &snapshot, 0, true);
        drawing->ReleaseObjectData(index, &handle, false);
    }
    ASSERT_TRUE(IsDrawObjSnapshot(&snapshot));
    drawing->Release(); // kept in memory as a zombie while the snapshot holds it
    // Copying after the release shows that a new holder can still be added. Locals are destroyed
    // in reverse order, so the copy goes first and the snapshot last.
    TValue copy(snapshot);
    EXPECT_TRUE(IsDrawObjSnapshot(&copy));
    // Both go with no tool asked: the sanitizer sees no use of the gone drawing.
}

} // namespace
