// The drawing's undo records: undo and redo of a creation, a deletion and a class change
// bring back the record and every value the drawing keeps beside it; a data change swaps
// records of different sizes; dropping a record deletes the objects it holds hidden.
#include "draw/tests/tools/rect_fixture.h"

#include "components/styles/draw_style_list.h"
#include "components/kernel/tenants.h"
#include "components/tests/tenant_host.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_undoer.h"
#include "draw/drawings/draw_view.h"
#include "runtime/application/actors/context_target.h"
#include "draw/drawings/draw_object_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first two are property tags handed to Set and GetObjProperty; the third is the task passed
// to the undoers made here.
constexpr uint32_t kUndoClass = 0x0007D08A;
constexpr uint32_t kUndoOpacity = 0x0007D42A;
constexpr uint32_t kUndoTask = 0x7E5D0014;

// Helpers for comparing an object before and after undo: Bytes gives the record itself, Kept the
// values the drawing holds under the object's reference, and Data the part of the record that a
// data change swaps.
class DrawUndo : public RectTools {
protected:
    void TearDown() override {
        // The tenant log is shared by all tests of the program, so what one test logged is dropped
        // before the next runs.
        tenant_host::gLog.clear();
        RectTools::TearDown();
    }
    // A rectangle with a name, the four distances and opacity.
    int32_t Dressed() {
        const TRect r(F(20), F(30), F(60), F(50));
        const int32_t index = Make(rectTool, &r);
        EXPECT_EQ(SetName(index, u"Lid"), kStatusDrawChanged);
        // The distances get 2, 3, 4 and 5 in table order, so values brought back under the wrong
        // tag would change the text Kept builds.
        double d = 2;
        for (const TAreaDistance& distance : kAreaDistances)
            EXPECT_EQ(Set(index, distance.tag, FixedValue(d++)), kStatusDrawChanged);
        EXPECT_EQ(Set(index, kUndoOpacity, TValue(0xB6000, static_cast<uint32_t>(F(0.25)))),
                  kStatusDrawChanged);
        return index;
    }
    std::vector<uint8_t> Bytes(int32_t index) {
        // The size is asked first, so the copy fits records of any tool and also one that has
        // grown.
        std::vector<uint8_t> r(contents->ObjectDataSize(index));
        contents->GetObjectData(index, r.data(), static_cast<uint32_t>(r.size()), nullptr);
        return r;
    }
    // The values kept beside the record, as one comparable text.
    std::string Kept(int32_t index) {
        // The text contains the use count of the reference. An undo record holds a use of its own,
        // so texts compare equal only if both were taken with the record present, or both without
        // it.
        const TDrawObjHeader h = Header(index);
        std::string out =
            "own " + std::to_string(h.ownReference) + " uses " +
            std::to_string(contents->ReferenceUses(static_cast<int32_t>(h.ownReference)));
        // The name comes with a reference the caller must release; an object without a name gives
        // null and adds nothing to the text.
        if (CStr* name = contents->NameOfKey(h.ownReference, nullptr)) {
            const std::u16string s = name->ToUTF16();
            out += " name " + std::string(s.begin(), s.end());
            name->Release();
        }
        for (const TAreaDistance& d : kAreaDistances) {
            TValue v;
            contents->ReadProperty(d.tag, h.ownReference, &v);
            // A distance that is not set prints as a dash, which keeps it apart from a distance of
            // 0. The shift leaves the whole part: 2.0 is 0x20000 and prints as 2.
            out += " " +
                   (v.IsEmpty() ? std::string("-") : std::to_string(CDrawTool::FixedOf(&v) >> 16));
        }
        out += " alpha " + std::to_string(contents->GetAlpha(static_cast<int32_t>(h.ownReference)));
        return out;
    }
    // The record from its tool-info index on: what a data change swaps.
    std::vector<uint8_t> Data(int32_t index) {
        const std::vector<uint8_t> r = Bytes(index);
        // The skipped bytes hold the flags and the references, so hiding an object does not alter
        // this result.
        return std::vector<uint8_t>(r.begin() + kDrawObjStoredHeadBytes, r.end());
    }
    bool Hidden(int32_t index) { return (Header(index).flags & kDrawObjHidden) != 0; }
    void Hide(int32_t index) {
        THandle handle;
        // The handle is taken for writing and must be released with the same flag; in between the
        // tool changes the hidden state in the record.
        contents->GetObjectData(index, &handle, nullptr, true);
        contents->GetPrimitiveToolClass(index)->ShowHide(contents, handle, false);
        contents->ReleaseObjectData(index, &handle, true);
    }
};

TEST_F(DrawUndo, UndoOfACreationHidesTheObjectAndRedoBringsBackAllItHeld) {
    const int32_t index = Dressed();
    const std::vector<uint8_t> record = Bytes(index);
    // Taken before the undo record exists, so the count in it is without that record's use. It can
    // match again only after the record has been dropped.
    const std::string kept = Kept(index);
    // Given an index, the constructor already adds the object as the first element.
    auto* undoer = new CDrawUndoer(contents, kUndoTask, kDrawUndoCreate, index, 0, nullptr, 0);
    ASSERT_EQ(undoer->Elements().size(), 1u);
    EXPECT_TRUE(undoer->InEffect());

    // One method does both directions: this call undoes the creation and the next one redoes it,
    // with InEffect turning over each time.
    undoer->UndoRedo();
    EXPECT_FALSE(undoer->InEffect());
    EXPECT_TRUE(undoer->Done());
    EXPECT_TRUE(Hidden(index));
    undoer->UndoRedo();
    EXPECT_TRUE(undoer->InEffect());
    EXPECT_FALSE(Hidden(index));
    // Equal bytes include the flags and the own reference, so the redo leaves neither a hidden bit
    // nor a new reference behind.
    EXPECT_EQ(Bytes(index), record);
    // The creation is in effect at this point, so dropping the record gives back its use of the
    // reference and leaves the object in the drawing.
    undoer->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(Kept(index), kept) << "the record's use of the reference given back";
    EXPECT_EQ(contents->Count(), 1) << "a record dropped in effect leaves its creation";
    undoer->Release();
}

TEST_F(DrawUndo, UndoOfADeletionShowsTheObjectAndRedoHidesIt) {
    // This object takes index 1 and the dressed one index 2; deleting it later shifts the object
    // under test.
    const int32_t other = Make(ovalTool);
    const int32_t index = Dressed();
    const std::vector<uint8_t> record = Bytes(index);
    auto* undoer = new CDrawUndoer(contents, kUndoTask, kDrawUndoDelete);
    undoer->AddObjectToUndoer(index, 0, nullptr, 0);
    undoer->AddObjectToUndoer(index, 0, nullptr, 0);
    EXPECT_EQ(undoer->Elements().size(), 1u) << "one element per object";
    Hide(index); // the deletion hides the object while it can be undone
    // Read after the object was added, so the text counts the record's use; the comparison below
    // is made while the record still holds it.
    const std::string kept = Kept(index);

    undoer->UndoRedo();
    EXPECT_FALSE(Hidden(index));
    // The bytes were saved before the object was hidden, so equality means that undo cleared the
    // hidden flag and touched nothing else.
    EXPECT_EQ(Bytes(index), record);
    EXPECT_EQ(Kept(index), kept);
    // Another object deleted meanwhile: the reference still finds the object.
    ovalTool->Delete(contents, other, 0);
    // The object has moved from index 2 to 1. An undo record that kept the index would now miss
    // it.
    const int32_t moved = index - 1;
    undoer->UndoRedo();
    EXPECT_TRUE(Hidden(moved));
    undoer->UndoRedo();
    EXPECT_FALSE(Hidden(moved));
    // The last call undid the deletion, so the object is visible and has to survive the record.
    undoer->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(contents->Count(), 1) << "the undone deletion deletes nothing";
    undoer->Release();
}

// A record dropped while its object is hidden: a creation undone, a deletion in effect.
struct TDropped {
    // Printed when the object count is wrong, to tell the two cases apart.
    const char* what;
    uint32_t kind;
    // Selects how the object becomes hidden: true runs the undo, false hides it the way a deletion
    // does.
    bool undone;
};

class DroppedUndo : public DrawUndo, public testing::WithParamInterface<TDropped> {};

TEST_P(DroppedUndo, DeletesTheHiddenObjectWithWhatItHeld) {
    const int32_t index = Dressed();
    // The reference is read now because the header it stands in is gone once the object has been
    // deleted.
    const uint32_t own = Header(index).ownReference;
    auto* undoer = new CDrawUndoer(contents, kUndoTask, GetParam().kind, index, 0, nullptr, 0);
    if (GetParam().undone)
        undoer->UndoRedo();
    else
        Hide(index); // the deletion hides the object while it can be undone
    // Both ways must arrive at a hidden object, since that state decides whether dropping the
    // record deletes it.
    ASSERT_TRUE(Hidden(index));
    // Nothing can bring the object back after this, so it is deleted together with its uses, its
    // name and its alpha.
    undoer->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(contents->Count(), 0) << GetParam().what;
    EXPECT_EQ(contents->ReferenceUses(static_cast<int32_t>(own)), 0);
    EXPECT_EQ(contents->NameOfKey(own, nullptr), nullptr);
    // The dressed object was the only one with an opacity, so the drawing is left without a
    // transparency list.
    EXPECT_EQ(contents->Transparency(), nullptr);
    undoer->Release();
}

INSTANTIATE_TEST_SUITE_P(Kinds, DroppedUndo,
                         testing::Values(TDropped{"an undone creation", kDrawUndoCreate, true},
                                         TDropped{"a deletion in effect", kDrawUndoDelete, false}));

TEST_F(DrawUndo, UndoOfAClassChangeRestoresTheRecordAndKeepsTheValuesBesideIt) {
    const int32_t index = Dressed();
    const std::vector<uint8_t> rectangle = Bytes(index);
    // What the selection records before it changes the class: the record as a snapshot.
    auto* undoer = new CDrawUndoer(contents, kUndoTask, kDrawUndoSetData);
    // The undoer learns which property it stands for before any object is added with an old value.
    undoer->MakePropertyUndo(kUndoClass, 0);
    {
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, false);
        TValue before;
        // Asked for the class with the last argument true, the tool answers with a snapshot of the
        // record and not with a mere class tag, as the type check below shows. Undo needs the
        // whole record, since another tool will replace its contents.
        EXPECT_EQ(
            rectTool->GetObjProperty(contents, index, &handle, size, kUndoClass, &before, 0, true),
            0);
        // The handle is released before the class is set below, because that replaces the record.
        contents->ReleaseObjectData(index, &handle, false);
        EXPECT_EQ(before.Type(), kTypeDrawObjSnapshot);
        undoer->AddObjectToPropUndoer(index, &before, nullptr);
    }
    const std::string kept = Kept(index); // with the record's use of the reference
    ASSERT_EQ(Set(index, kUndoClass, TValue(kTypeTag, kCOvalDToolClassTag)), kStatusDrawChanged);
    const std::vector<uint8_t> oval = Bytes(index);
    ASSERT_EQ(contents->GetPrimitiveToolClass(index), ovalTool);

    // Each call exchanges the record in the drawing with the one held: rectangle, oval, rectangle.
    // The name, distances and alpha hang on the reference, so they stay the same through all
    // three.
    undoer->UndoRedo();
    EXPECT_EQ(contents->GetPrimitiveToolClass(index), rectTool);
    EXPECT_EQ(Bytes(index), rectangle);
    EXPECT_EQ(Kept(index), kept);
    undoer->UndoRedo();
    EXPECT_EQ(contents->GetPrimitiveToolClass(index), ovalTool);
    EXPECT_EQ(Bytes(index), oval);
    EXPECT_EQ(Kept(index), kept);
    undoer->UndoRedo();
    EXPECT_EQ(Bytes(index), rectangle);
    // Dropped while undone; unlike a creation, a class change leaves its object in place then.
    undoer->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(contents->Count(), 1);
    undoer->Release();
}

TEST_F(DrawUndo, ADataChangeOfAnotherSizeSwapsBothRecords) {
    const int32_t index = Make(rectTool);
    const std::vector<uint8_t> before = Data(index);
    // The old data goes in with its size before the change, starting at the tool index and without
    // the stored head.
    auto* undoer = new CDrawUndoer(contents, kUndoTask, kDrawUndoChangeData, index,
                                   static_cast<uint32_t>(before.size()), before.data(), 0);
    // The change: the record grows by 8 bytes of the kind's own.
    contents->SetObjectDataSize(index, contents->ObjectDataSize(index) + 8);
    // Read after the growth, so the copy already has the eight new bytes; they are filled with
    // 0x5A to be recognisable when they come back.
    std::vector<uint8_t> after = Bytes(index);
    std::fill(after.end() - 8, after.end(), 0x5A);
    {
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        // The complete record is written back, head included, through a handle taken and released
        // for writing.
        std::memcpy(handle.Lock(), after.data(), after.size());
        contents->ReleaseObjectData(index, &handle, true);
    }
    // From here on the variable holds the data without its head, which is what the swaps are
    // compared with.
    after = Data(index);
    undoer->UndoRedo();
    EXPECT_EQ(Data(index), before);
    // After the first swap the element holds the longer data, and its size says so.
    EXPECT_EQ(undoer->Elements()[0].size, static_cast<int32_t>(after.size()));
    undoer->UndoRedo();
    EXPECT_EQ(Data(index), after);
    undoer->UndoRedo();
    EXPECT_EQ(Data(index), before);
    // The third call has put the longer data back into the element. Its buffer has the full length
    // after shrinking and growing in between.
    EXPECT_EQ(undoer->Elements()[0].data.size(), after.size())
        << "the element keeps the larger size";
    undoer->Release();
}

TEST_F(DrawUndo, PointsRecordedTwiceStayAscending) {
    const int32_t index = Make(rectTool);
    auto* undoer = new CDrawUndoer(contents, kUndoTask, kDrawUndoChangeData);
    // The points come as 5, 2, 9, 3 for one object, and a single element collects them as 2, 3, 5,
    // 9: the insertion keeps the order.
    for (int16_t point : {5, 2, 9, 3})
        undoer->AddObjectToUndoer(index, 0, nullptr, point);
    ASSERT_EQ(undoer->Elements().size(), 1u);
    EXPECT_EQ(undoer->Elements()[0].points, (std::vector<int16_t>{2, 3, 5, 9}));
    const int32_t own = static_cast<int32_t>(Header(index).ownReference);
    // The plain rectangle had no use of its reference before, so this 1 belongs to the element,
    // however many points were added.
    EXPECT_EQ(contents->ReferenceUses(own), 1) << "one use for the element";
    // Objects are removed by reference, not by index; with the element goes its use.
    EXPECT_TRUE(undoer->RemoveFromUndo(own));
    EXPECT_EQ(contents->ReferenceUses(own), 0);
    undoer->Release();
}

TEST_F(DrawUndo, TheComponentOfAnObjectIsHiddenAndShownWithIt) {
    tenant_host::TComponentStore world;
    auto* tenant = world.Make<tenant_host::CTestTenant>("text");
    const int32_t index = Dressed();
    // The component is bound to the object through this reference, whose address goes into
    // NewTenant.
    int32_t reference = contents->CreateObjectDataRef(index, 0);
    const TAddress slot(tenant, 0x90000001);
    TAddress tenantAddress;
    const auto t =
        static_cast<int16_t>(contents->InitTenants()->NewTenant(&slot, &reference, &tenantAddress));
    {
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        // The tenant's index is written into the header by hand, since that field is what ties the
        // object to its component.
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), t);
        contents->ReleaseObjectData(index, &handle, true);
    }
    auto* undoer = new CDrawUndoer(contents, kUndoTask, kDrawUndoCreate, index, 0, nullptr, 0);
    // Making the component may have logged messages too; the list below is compared whole, so it
    // has to start empty.
    tenant_host::gLog.clear();
    undoer->UndoRedo();
    undoer->UndoRedo();
    // Undo sends one hide and redo one show, in that order, with nothing in between.
    EXPECT_EQ(tenant_host::gLog,
              (std::vector<tenant_host::TLogged>{{kMsgHideTenantForUndo, "text", kTenantHide},
                                                 {kMsgHideTenantForUndo, "text", kTenantShow}}));
    EXPECT_EQ(Header(index).tenant, t) << "the object keeps its component";
    undoer->Release();
}

TEST_F(DrawUndo, AStyleChangeSwapsTheFillAndTheBorderAndHoldsUsesOfItsOwn) {
    const int16_t first = LineStyle(F(1), 0);
    const int16_t second = LineStyle(F(3), 0);
    const int16_t border = LineStyle(F(2), 0);
    const int32_t index = Make(rectTool, nullptr, first);
    auto* undoer = new CDrawUndoer(contents, kUndoTask, kDrawUndoSetData);
    undoer->MakePropertyUndo(0, 0);
    // The old fill and border are handed over before the change. The record takes uses of both,
    // which the counts read next already include.
    undoer->AddObjectToPropUndoer(index, first, Border(index));
    const int32_t firstUses = styles->UseCountAt(first);
    const int32_t secondUses = styles->UseCountAt(second);
    // The change: the object takes the second fill and a border of its own.
    const int16_t oldBorder = Border(index);
    {
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, drawStyle), second);
        drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, border);
        contents->ReleaseObjectData(index, &handle, true);
    }
    // Writing the fields directly counts nothing, so the fill's uses are moved by hand: one more
    // for the second style, one less for the first.
    styles->UseFreeAt(second, true);
    styles->UseFreeAt(first, false);

    undoer->UndoRedo();
    EXPECT_EQ(Header(index).drawStyle, first);
    EXPECT_EQ(Border(index), oldBorder);
    undoer->UndoRedo();
    EXPECT_EQ(Header(index).drawStyle, second);
    EXPECT_EQ(Border(index), border);
    // The first fill began with the object's use and the record's. The object has moved on to the
    // second fill, so one less remains after undo and redo.
    EXPECT_EQ(styles->UseCountAt(first), firstUses - 1) << "the record gave its use back";
    EXPECT_EQ(styles->UseCountAt(second), secondUses + 1);
    undoer->FlattenExtra(kFlattenTakenOut, nullptr);
    // Dropping the record takes away its own use as well, two less than at the start. The second
    // fill keeps the use of the object that still wears it.
    EXPECT_EQ(styles->UseCountAt(first), firstUses - 2) << "and the record its own";
    EXPECT_EQ(styles->UseCountAt(second), secondUses + 1);
    EXPECT_EQ(contents->Count(), 1) << "a property change deletes nothing";
    undoer->Release();
}

TEST_F(DrawUndo, ObjectsBroughtBackBecomeTheSelectionAndHiddenOnesLeaveIt) {
    const int32_t kept = Make(ovalTool);
    const int32_t a = Make(rectTool);
    const int32_t b = Make(rectTool);
    // The drawing's selection at a context target, as a view's is.
    auto* target = new CContextTarget;
    auto* selection = new CDrawSelection(contents, contents, 0, nullptr, target, 0);
    // The selection is set at the target, as the one the undoer is expected to find and change.
    target->SetSelection(selection, 0);
    selection->AddToSelection(kept);
    auto* undoer = new CDrawUndoer(contents, kUndoTask, kDrawUndoCreate);
    undoer->AddObjectToUndoer(a, 0, nullptr, 0);
    undoer->AddObjectToUndoer(b, 0, nullptr, 0);
    // Only the first of the two recorded objects is selected, next to one the record does not
    // know.
    selection->AddToSelection(a);
    undoer->UndoRedo();
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{kept}) << "the hidden objects left it";
    undoer->UndoRedo();
    // Redo replaces the selection by what it brought back: the second object is in although it was
    // not selected before, and the unrelated one is out.
    EXPECT_EQ(selection->Selected(), (std::vector<int32_t>{a, b})) << "in recorded order";
    undoer->Release();
    selection->Release();
    target->MakeEmpty();
    target->Release();
}

TEST_F(DrawUndo, TheUsedSizeFollowsTheObjectsThatUndoHidesAndShows) {
    const TRect near(F(10), F(10), F(50), F(40));
    const TRect far(F(300), F(200), F(400), F(260));
    Make(rectTool, &near);
    const int32_t index = Make(rectTool, &far);
    CDrawView view(contents);
    const TPoint whole = contents->UsedSize();
    // The right edge of the far rectangle is at 400, so the used size must reach at least that
    // far.
    ASSERT_GE(whole.x, F(400));
    auto* undoer = new CDrawUndoer(contents, kUndoTask, kDrawUndoCreate, index, 0, nullptr, 0);
    undoer->UndoRedo();
    // 300 is the left edge of the far rectangle. A width below it means that no part of the hidden
    // object counts any more.
    EXPECT_LT(contents->UsedSize().x, F(300)) << "the hidden object no longer counts";
    undoer->UndoRedo();
    EXPECT_EQ(contents->UsedSize(), whole);
    undoer->Release();
}

} // namespace
