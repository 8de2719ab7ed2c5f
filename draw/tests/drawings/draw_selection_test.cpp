// The drawing's selection: it names objects and handles by references with one use each, so
// that it survives restacking; a batch reports one change; the curve modes, the page and
// master-page checks and the tenant iterator of the selected objects.
#include "draw/tests/tools/rect_fixture.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "draw/drawings/coord_command.h"
#include "draw/drawings/draw_obj_iterator.h"
#include "draw/drawings/draw_record_access.h"
#include "components/styles/gradient_fill.h"
#include "components/styles/pattern_fill.h"
#include "draw/drawings/draw_selection.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "runtime/application/application.h"
#include "runtime/hooks/selection_export.h"
#include "storage/documents/mivo_document.h"
#include "ui/palettes/formatting/style_previews.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A polygon-family tool: curve-edit mode keeps to its objects.
TClass sSelTestPolyClass(kCPolyDToolClassTag, kCDrawToolClassTag, 0, nullptr);
// Overrides nothing but Class(), so an object drawn with it counts as polygon-family by its class
// alone and otherwise behaves as CDrawTool's default does.
class CSelTestPolyTool : public CDrawTool {
public:
    TClass* Class() const override { return &sSelTestPolyClass; }
};
// RegisterMaker takes this as a plain function, so it hands the new tool back as the base CObject.
CObject* MakeSelTestPolyTool() {
    return new CSelTestPolyTool;
}

// Counts the changes the selection reports (those outside a batch).
class CCountingSelection : public CDrawSelection {
public:
    CCountingSelection(CDrawContents* contents) : CDrawSelection(contents, nullptr) {}
    // The override is also called inside a batch, so the depth decides whether a call counts.
    // Three adds within a raised batch leave the counter at 0; the call made when the batch ends
    // finds the depth back at 0 and brings it to 1. The base is called in both cases, since it
    // keeps the selection's own state.
    void SelectionChanged() override {
        if (GroupSelectDepth() <= 0) ++reported;
        CDrawSelection::SelectionChanged();
    }
    int reported = 0;
};

class DrawSelection : public RectTools {
protected:
    // The order matters: the base fixture sets up the module and drawing that the rest uses, and
    // the maker has to be registered before LookupTool asks for that class. The tool then has an
    // index in the module document, which the records made with it carry.
    void SetUp() override {
        RectTools::SetUp();
        tool = moduleDoc->GetDrawToolInfoIndex(kToolA);
        RegisterMaker(kCPolyDToolClassTag, &MakeSelTestPolyTool);
        module->LookupTool(kCPolyDToolClassTag, true);
        poly = moduleDoc->GetDrawToolInfoIndex(kCPolyDToolClassTag);
        selection = new CCountingSelection(contents);
    }
    // The selection works on the fixture's drawing and holds uses of its references, so it is
    // released while the drawing still exists.
    void TearDown() override {
        selection->Release();
        RectTools::TearDown();
    }
    // Appends a 10 by 10 object with its top at 0 and returns its index. Indexes count from 1 in
    // stacking order, so the first Plain() in an empty drawing is object 1.
    int32_t Plain(Fixed left = 0, uint32_t flags = 0) {
        return Append(Record(tool, TRect(left, 0, left + F(10), F(10)), 0, flags));
    }
    // Overwrites the flags in the stored record, without going through the selection. The handle
    // is borrowed: GetObjectData needs its ReleaseObjectData, with the same last argument.
    void SetFlags(int32_t index, uint32_t flags) {
        THandle h;
        contents->GetObjectData(index, &h, nullptr, true);
        drawrec::PutFlags(&h, flags);
        contents->ReleaseObjectData(index, &h, true);
    }
    // Part 0 stands for the object itself, other parts for its handles. The lookup makes no
    // reference and adds no use: it answers 0 for an object that has none, and tests can call it
    // between two use counts without changing them.
    int32_t Own(int32_t index) { return contents->GetObjectDataRef(index, 0); }
    // Gives the stored entries as they are, counted from 1. An entry is the object's reference,
    // not its index, and it is negative while the object is in the selection through its handles.
    std::vector<int32_t> Entries() {
        std::vector<int32_t> v;
        for (int32_t k = 1; k <= selection->CountSelection(); ++k)
            v.push_back(selection->PrimitiveSelection()->At(k));
        return v;
    }

    int16_t tool = 0;
    int16_t poly = 0;
    CCountingSelection* selection = nullptr;
};

TEST_F(DrawSelection, GroupedAndHiddenObjectsAreNotSelectedAndNothingIsReported) {
    const int32_t group = Plain();
    const int32_t member = Plain();
    const int32_t hidden = Plain(0, kDrawObjHidden);
    // The member's header names its group by a reference, so one has to be made for the group
    // before the field can be filled.
    const auto parent = static_cast<uint32_t>(contents->CreateObjectDataRef(group, 0));
    THandle h;
    contents->GetObjectData(member, &h, nullptr, true);
    drawrec::PutFieldAt<uint32_t>(&h, offsetof(TDrawObjHeader, parentRef), parent);
    contents->ReleaseObjectData(member, &h, true);
    // The drawing holds three objects, so 0, -3 and 99 name none, while the other two exist but
    // cannot be selected. Each has to be ignored without an entry, a report or an error.
    for (const int32_t index : {member, hidden, 0, -3, 99}) {
        selection->AddToSelection(index);
        EXPECT_EQ(selection->CountSelection(), 0) << index;
    }
    EXPECT_EQ(selection->reported, 0);
    EXPECT_EQ(Own(hidden), 0) << "no reference was made for it";
}

// A request for one part of the selected objects names the part by a part value that holds its
// code in itself: the fill part sets and reads the objects' fill.
TEST_F(DrawSelection, TheFillPartOfTheSelectedObjectsIsReachedByItsPartValue) {
    const TDirectColor redColor(kColorRGB, 0xFFFF, 0, 0);
    const TDirectColor blueColor(kColorRGB, 0, 0, 0xFFFF);
    const TRect box(F(20), F(30), F(60), F(70));
    const int32_t a = Make(rectTool, &box, FillStyle(redColor));
    selection->AddToSelection(a);
    const TValue fillPart(kTypeSelProperty, 0x0145C88Au);
    const TValue blue(kTypeDirectColor, &blueColor, kColorRecordBytes, false);
    EXPECT_EQ(selection->SetProperty(kFillPropColor, &blue, &fillPart), kStatusDrawChanged);
    EXPECT_TRUE(Get(a, kFillPropColor).Equal(blue));
    TValue read;
    // GetProperty's status is not looked at here or for the text part below; what counts is that
    // naming a part raises no exception, also where the part has no fill colour to give.
    EXPECT_NO_THROW(selection->GetProperty(kFillPropColor, &read, &fillPart, false));
    const TValue textPart(kTypeSelProperty, 0x00057840u);
    EXPECT_NO_THROW(selection->GetProperty(kFillPropColor, &read, &textPart, false));
}

// Adding is idempotent: the second call finds the entry and takes no further use. If it did take
// one, the single removal at the end would leave the count at 1 and the reference would never be
// given up.
TEST_F(DrawSelection, TheSameObjectTwiceKeepsOneEntryAndOneUse) {
    const int32_t a = Plain();
    selection->AddToSelection(a);
    // Read after the add, because it is selecting the object that makes its reference.
    const int32_t reference = Own(a);
    ASSERT_NE(reference, 0);
    EXPECT_EQ(contents->ReferenceUses(reference), 1);
    selection->AddToSelection(a);
    EXPECT_EQ(Entries(), std::vector<int32_t>{reference});
    EXPECT_EQ(contents->ReferenceUses(reference), 1);
    EXPECT_EQ(selection->reported, 1);
    selection->RemoveFromSelection(a);
    EXPECT_EQ(selection->CountSelection(), 0);
    EXPECT_EQ(contents->ReferenceUses(reference), 0) << "the use went back";
}

TEST_F(DrawSelection, HandlesFlagTheirObjectWhileAnyIsSelected) {
    const int32_t a = Plain();
    const int32_t b = Plain();
    selection->AddHandleToSelection(a, 2);
    ASSERT_TRUE(selection->IsInSelection(a)) << "the handle selects its object";
    // The sign carries the flag: if the object's reference is 7, the entry reads -7 while handles
    // of it are selected and 7 again once the last of them is removed.
    EXPECT_EQ(Entries(), std::vector<int32_t>{-Own(a)});
    EXPECT_TRUE(selection->HandleSelected(a));
    selection->AddHandleToSelection(a, 5);
    selection->AddToSelection(b);
    EXPECT_TRUE(selection->IsHandleInSelection(a, 5));
    EXPECT_FALSE(selection->IsHandleInSelection(a, 3));
    EXPECT_EQ(selection->CountHandleSelection(), 2);

    // Two handle tokens, no token of the flagged object, and one of the plain object.
    TValue token;
    selection->GetSelectionToken(&token);
    ASSERT_EQ(TValueList::CountOf(&token), 3);
    int handles = 0;
    for (int32_t k = 1; k <= 3; ++k) {
        // NthElement hands out a reference of its own, which the TempRef releases at the end of
        // each round.
        TempRef<TValue> element(static_cast<TValueList&>(token).NthElement(k));
        const TToken* t = TToken::Verify(element.Get());
        ASSERT_NE(t, nullptr);
        int32_t index = 0;
        int16_t part = 0;
        // The token's part code holds a reference; resolving it gives the object's present index
        // and the part, where 0 means the whole object and anything else a handle.
        ASSERT_TRUE(contents->ResolvePartCode(t->PartCode(), &index, &part, nullptr));
        if (part != 0) {
            EXPECT_EQ(index, a);
            ++handles;
        } else {
            EXPECT_EQ(index, b) << "the flagged object appears through its handles only";
        }
    }
    EXPECT_EQ(handles, 2);
    token.Dispose(); // the tokens held uses of the references

    // Both references are noted while they are still in use, as the checks below ask for their use
    // counts after the selection has let them go.
    const int32_t own = Own(a);
    const int32_t second = contents->GetObjectDataRef(a, 5);
    selection->RemoveHandleFromSelection(a, 2);
    EXPECT_TRUE(selection->HandleSelected(a)) << "one handle is left";
    selection->RemoveHandleFromSelection(a, 5);
    EXPECT_FALSE(selection->HandleSelected(a)) << "the last handle unflags it";
    // Removing the last handle does not deselect the object: its entry stays in first place and
    // turns positive again.
    EXPECT_EQ(Entries()[0], own);
    EXPECT_EQ(contents->ReferenceUses(second), 0);

    selection->AddHandleToSelection(a, 7);
    const int32_t seventh = contents->GetObjectDataRef(a, 7);
    // Removing the object has to take handle 7 along, or that handle's reference would keep a use
    // that nothing gives back. Both counts come to 0 here only because the token list, which held
    // uses too, was disposed of above.
    selection->RemoveFromSelection(a);
    EXPECT_EQ(selection->CountHandleSelection(), 0) << "its handles went with it";
    EXPECT_EQ(contents->ReferenceUses(seventh), 0);
    EXPECT_EQ(contents->ReferenceUses(own), 0);
}

TEST_F(DrawSelection, AnEmptySelectionsTokenNamesTheDrawing) {
    TValue token;
    selection->GetSelectionToken(&token);
    const TToken* t = TToken::Verify(&token);
    ASSERT_NE(t, nullptr);
    // Dereferencing the token twice gives the object it names. With no part code it means the
    // whole drawing, and it is a single token, not a list of one.
    EXPECT_EQ(**t, contents);
    EXPECT_EQ(t->PartCode(), nullptr);
}

TEST_F(DrawSelection, ABatchReportsItsChangesOnce) {
    const int32_t a = Plain(), b = Plain(F(20)), c = Plain(F(40));
    // Raises the depth, so that changes are applied at once but not reported. The pending flag
    // remembers that there was one, and EndGroupSelect reports if it is set.
    selection->RaiseGroupSelect();
    selection->AddToSelection(a);
    selection->AddToSelection(b);
    selection->AddToSelection(c);
    EXPECT_EQ(selection->reported, 0);
    EXPECT_TRUE(selection->ModeFlags() & kDrawSelChangePending);
    selection->EndGroupSelect();
    EXPECT_EQ(selection->reported, 1);
    EXPECT_EQ(selection->CountSelection(), 3);
    // A batch without a change reports nothing.
    selection->RaiseGroupSelect();
    // Object a is selected already, so this add changes nothing and leaves no change pending for
    // EndGroupSelect to report.
    selection->AddToSelection(a);
    selection->EndGroupSelect();
    EXPECT_EQ(selection->reported, 1);
}

// Entering curve-edit mode sets the keep-once flag. The first DeSelect that honours it uses the
// flag up and leaves the selection and the mode alone; the second finds it gone, empties the
// selection and so ends the mode.
TEST_F(DrawSelection, KeepOnceSparesOneDeselect) {
    const int32_t a = Append(Record(poly, TRect(0, 0, F(5), F(5))));
    selection->AddToSelection(a);
    selection->SetCurveEditMode(true, 0);
    EXPECT_TRUE(selection->ModeFlags() & kDrawSelKeepOnce);
    selection->DeSelect(kDeSelectHonourKeepOnce);
    EXPECT_EQ(selection->CountSelection(), 1) << "only keep-once went";
    EXPECT_FALSE(selection->ModeFlags() & kDrawSelKeepOnce);
    EXPECT_TRUE(selection->EditsHandles());
    selection->DeSelect(kDeSelectHonourKeepOnce);
    EXPECT_EQ(selection->CountSelection(), 0);
    EXPECT_FALSE(selection->EditsHandles()) << "deselecting left the mode";
}

TEST_F(DrawSelection, CurveEditModeLastsWhileACurveIsSelected) {
    const int32_t curve = Append(Record(poly, TRect(0, 0, F(5), F(5))));
    const int32_t other = Append(Record(poly, TRect(0, 0, F(5), F(5))));
    const int32_t plain = Plain();
    selection->AddToSelection(curve);
    selection->AddToSelection(other);
    selection->AddToSelection(plain);
    selection->SetCurveEditMode(true, 0);
    // Each removal makes the selection look again for a polygon-family object. After this one, two
    // objects are left and one of them is a curve; after the next, only the plain one is left and
    // the mode ends.
    selection->RemoveFromSelection(curve);
    EXPECT_TRUE(selection->EditsHandles()) << "another curve is left";
    selection->RemoveFromSelection(other);
    EXPECT_FALSE(selection->EditsHandles()) << "only a rectangle-like object is left";
}

// The recorder below is a lambda without captures, so it passes its messages on through this
// global. Each message in it holds a reference of its own that the test has to release.
std::vector<TMessage*> gSelTestRecorded;

TEST_F(DrawSelection, EndingCurveCreationRecordsTheCurveAndItsContentKind) {
    // A polygon record: the point count at 48, the points from 52.
    std::vector<uint8_t> r = Record(poly, TRect(0, 0, F(10), F(10)));
    // Makes the record 52 + 3 * 8 = 76 bytes long. With a count of 2, the points fill bytes 52 to
    // 67 and the last 8 bytes are room to spare, so a reader that goes by the record's length
    // instead of its count would find a third point.
    r.resize(52 + 3 * 8);
    const int32_t n = 2; // the record holds room for three; two count
    // Copied bytewise, as a byte vector's contents are not int32_t or TPoint objects to assign
    // through.
    std::memcpy(&r[48], &n, 4);
    const TPoint points[2] = {TPoint(F(1), F(2)), TPoint(F(7), F(9))};
    std::memcpy(&r[52], points, sizeof points);
    const int32_t curve = Append(r);
    selection->AddToSelection(curve);

    auto* app = new CApplication;
    // SetRecorder returns the recorder it replaces, which is put back at the end. The message is
    // kept past the callback, hence the AddRef.
    const TMessageRecorder saved = app->SetRecorder([](int, TMessage* m, CObject*) {
        m->AddRef();
        gSelTestRecorded.push_back(m);
    });
    constexpr uint32_t kKind = 0x7E57C042;
    selection->SetCurveCreateMode(true);
    EXPECT_TRUE(selection->ModeFlags() & kDrawSelCurveCreate);
    selection->SetPendingContentKind(kKind);
    // Leaving the mode is what records: the selected curve is turned into a create message, and
    // the pending content kind moves into it. The kind is therefore set before this call and reads
    // 0 after it.
    selection->SetCurveCreateMode(false);
    EXPECT_FALSE(selection->ModeFlags() & kDrawSelCurveCreate);
    EXPECT_EQ(selection->PendingContentKind(), 0u) << "taken";
    ASSERT_EQ(gSelTestRecorded.size(), 1u);
    TMessage* m = gSelTestRecorded[0];
    EXPECT_EQ(m->MessageTag(), kMsgCreateElement);
    TempRef<TValue> cls(m->LookupParameter(kElemCreateClass));
    ASSERT_NE(cls.Get(), nullptr);
    EXPECT_EQ(cls->GetTag(), kCPolyDToolClassTag);
    TempRef<TValue> data(m->LookupParameter(kElemCreateData));
    ASSERT_NE(data.Get(), nullptr);
    ASSERT_EQ(TValueList::CountOf(data.Get()), 2);
    for (int32_t k = 1; k <= 2; ++k) {
        // Asking for the element as kTypePoint fixes the form in which the payload is read below.
        TempRef<TValue> p(static_cast<TValueList*>(data.Get())->NthElement(k, kTypePoint));
        ASSERT_NE(p.Get(), nullptr);
        TPoint got;
        // A point's payload is the address of its bytes, unlike small values such as line widths,
        // which sit in the payload itself.
        std::memcpy(&got, reinterpret_cast<const void*>(p->payload), sizeof got);
        EXPECT_EQ(got, points[k - 1]);
    }
    TempRef<TValue> parameters(m->LookupParameter(kElemCreateParameters));
    ASSERT_NE(parameters.Get(), nullptr);
    // The content kind travels inside the parameter record, not as a message parameter of its own,
    // and its value is the tag of the element found there.
    TempRef<TValue> kind(static_cast<TRecord*>(parameters.Get())->LookupElement(kPropContentKind));
    ASSERT_NE(kind.Get(), nullptr);
    EXPECT_EQ(kind->GetTag(), kKind);

    // Ending the mode again, or ending it with the kind that stands for none and no recorder,
    // records nothing.
    selection->SetCurveCreateMode(false);
    app->SetRecorder(nullptr);
    selection->SetCurveCreateMode(true);
    selection->SetPendingContentKind(kNoContentKind);
    selection->SetCurveCreateMode(false);
    EXPECT_EQ(gSelTestRecorded.size(), 1u);
    // Matches the AddRef in the recorder. The vector is a global, so it is emptied as well, or a
    // repeated run would start with released messages in it.
    for (TMessage* message : gSelTestRecorded)
        message->Release();
    gSelTestRecorded.clear();
    app->SetRecorder(saved);
    app->Release();
}

TEST_F(DrawSelection, RestackingKeepsTheSelectedObjectsSelected) {
    std::vector<int32_t> made;
    for (int k = 0; k < 5; ++k)
        made.push_back(Plain(F(10 * k)));
    selection->AddToSelection(2);
    selection->AddToSelection(4);
    const int32_t refTwo = Own(2), refFour = Own(4);
    // Objects inserted before, restacked and removed around them.
    contents->InsertBefore(1, Record(tool, TRect(0, 0, F(1), F(1))).data(),
                           kDrawObjHeaderBytes + 4);
    // Both inserts go to the front, so the new objects take positions 1 and 2 and the five made
    // before move to 3 to 7. The selected ones are now at 4 and 6, though no entry of the
    // selection was touched.
    contents->InsertBefore(1, Record(tool, TRect(0, 0, F(1), F(1))).data(),
                           kDrawObjHeaderBytes + 4);
    EXPECT_TRUE(selection->IsInSelection(4)) << "object 2 moved up by two";
    contents->MovePrimitive(4, 7);
    // Position 3 holds the first object made and position 1 one of the inserted ones, so neither
    // delete hits a selected object, yet both shift the positions of those behind.
    contents->DeleteAt(3);
    contents->DeleteAt(1);
    // The old indexes no longer mean the same objects, so the present ones are asked for by the
    // references noted at the start.
    const int32_t two = contents->GetRefObject(refTwo), four = contents->GetRefObject(refFour);
    ASSERT_NE(two, 0);
    ASSERT_NE(four, 0);
    EXPECT_TRUE(selection->IsInSelection(two));
    EXPECT_TRUE(selection->IsInSelection(four));
    std::vector<int32_t> selected = selection->Selected();
    // Sorted on both sides, so that the comparison is about which objects are selected and not
    // about their order.
    std::sort(selected.begin(), selected.end());
    std::vector<int32_t> expected{two, four};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
    // Looks at the rest of the drawing too: an entry kept by position would now show up as another
    // object being selected.
    for (int32_t index = 1; index <= contents->Count(); ++index)
        if (index != two && index != four) {
            EXPECT_FALSE(selection->IsInSelection(index)) << index;
        }
}

TEST_F(DrawSelection, ValidateDropsEntriesOfGoneObjectsAndGivesTheirUsesBack) {
    const int32_t a = Plain(), b = Plain();
    selection->AddToSelection(a);
    selection->AddToSelection(b);
    // Noted before the delete: afterwards index 1, which was a, belongs to b, and Own(a) would
    // answer for the wrong object.
    const int32_t reference = Own(a);
    contents->DeleteAt(a);
    EXPECT_EQ(contents->GetRefObject(reference), 0);
    EXPECT_EQ(contents->ReferenceUses(reference), 1) << "the entry still holds its use";
    // Deleting an object does not touch the selection, so its entry stays with a reference that
    // resolves to 0. Validate finds such entries, drops them and returns their uses; b's entry
    // stays.
    selection->Validate();
    EXPECT_EQ(selection->CountSelection(), 1);
    EXPECT_EQ(contents->ReferenceUses(reference), 0) << "given back with the entry";
}

TEST_F(DrawSelection, TheCoordinateCommandShowsTheSelectedObjectsAtOnceAndAtEveryChange) {
    // Both are 10 wide with their top at 0 and differ in their left and right edges. The centre of
    // the first is (5 + 15) / 2 = 10.
    const TRect near(F(5), 0, F(15), F(10)), far(F(30), 0, F(40), F(10));
    const int32_t a = Make(rectTool, &near), b = Make(rectTool, &far);
    selection->AddToSelection(a);
    TempRef<CDCoordCommand> command(new CDCoordCommand(selection, 0));
    // Registering fills the fields straight away from the present selection, without waiting for
    // its next change.
    selection->RegisterCoordCommand(command.Get(), true);
    EXPECT_EQ(command->FieldValue(kCoordLeft), F(5)) << "told at once";
    EXPECT_EQ(command->FieldValue(kCoordRight), F(15));
    EXPECT_EQ(command->FieldValue(kCoordWidth), F(10));
    EXPECT_EQ(command->FieldValue(kCoordRefCentreH), F(10));
    // Each field is compared by itself: the lefts, 5 and 30, differ and give the mixed value,
    // while both widths are 10 and remain shown.
    selection->AddToSelection(b);
    EXPECT_EQ(command->FieldValue(kCoordLeft), kCacheCellMixed) << "the objects differ";
    EXPECT_EQ(command->FieldValue(kCoordWidth), F(10)) << "they agree";
    EXPECT_EQ(command->FieldValue(kCoordTop), 0);
    selection->DeSelect(0);
    EXPECT_EQ(command->FieldValue(kCoordLeft), kCacheCellEmpty) << "nothing selected";
    // While an object is dragged out, the tool shows its coordinates instead.
    command->SetCoordState(kCoordCreating);
    // The fields were emptied by the DeSelect above. With the creating state set, this change does
    // not write to them, so they are still empty.
    selection->AddToSelection(a);
    EXPECT_EQ(command->FieldValue(kCoordLeft), kCacheCellEmpty);
    command->ClearCoordState(kCoordCreating);
    // Selected handles show their positions; a selection that does not know them, mixed.
    selection->AddHandleToSelection(a, 1);
    EXPECT_EQ(command->FieldValue(kCoordRefLeft), kCacheCellMixed);
    EXPECT_EQ(command->FieldValue(kCoordRefBottom), kCacheCellMixed);
    // Handles are shown in the reference fields; the plain left edge is not filled for them.
    EXPECT_EQ(command->FieldValue(kCoordLeft), kCacheCellEmpty);
    // The command goes at the end of this test but the selection lives until TearDown, so the
    // selection has to let go of it here.
    selection->RegisterCoordCommand(command.Get(), false);
    EXPECT_EQ(selection->CoordCommand(), nullptr);
}

TEST_F(DrawSelection, AnEmptySelectionHasTheEmptyBounds) {
    // The rectangle is inside out, left and top at the largest value and right and bottom at the
    // smallest. That makes it a neutral start for a union: the smaller of 0x7FFFFFFF and F(5) is
    // F(5), so the first object's bounds replace it whole.
    EXPECT_EQ(selection->Bounds(), TRect(0x7FFFFFFF, 0x7FFFFFFF, static_cast<Fixed>(0x80000000),
                                         static_cast<Fixed>(0x80000000)));
    // The polygon belongs to the caller, who frees it. For an empty selection it collapses to the
    // origin and does not take over the inside-out bounds.
    TPolygon* reveal = selection->CalcRevealShape(0);
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(reveal->count, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(reveal->points[k], TPoint(0, 0)) << "the zero extent";
    Free(reveal);
    Plain(F(5));
    selection->AddToSelection(1);
    selection->AddToSelection(Plain(F(30)));
    // The objects span 5 to 15 and 30 to 40, both 0 to 10 high, so the union runs from 5 to 40 and
    // includes the gap.
    EXPECT_EQ(selection->Bounds(), TRect(F(5), 0, F(40), F(10)));
}

TEST_F(DrawSelection, ObjectsBeyondThePageEdgeAreMovedBackInside) {
    const Fixed width = kDrawFreePageSize;
    const TRect edge(width, F(10), width + F(20), F(30));
    const int32_t touching = Make(rectTool, &edge);
    selection->AddToSelection(touching);
    EXPECT_EQ(selection->CountOutOffPage(), 0) << "touching the edge is on the page";
    const TRect beyond(width + F(1), F(10), width + F(21), F(30));
    const int32_t off = Make(rectTool, &beyond);
    selection->AddToSelection(off);
    EXPECT_EQ(selection->CountOutOffPage(), 1);
    // Only the objects counted as off the page are moved, each by itself. The second goes from 1
    // beyond the edge to 3 inside it, a shift of 4; the same shift is not applied to the first,
    // whose left edge stays on the page edge.
    selection->ForceToBeOnPage(kUngroupPageMargin);
    EXPECT_EQ(selection->CountOutOffPage(), 0);
    EXPECT_EQ(rectTool->PositionRect(contents, off).left, width - F(3));
    EXPECT_EQ(rectTool->PositionRect(contents, touching).left, width) << "left where it was";
}

TEST_F(DrawSelection, LockedMasterObjectsAreRefused) {
    // The lock belongs to the document, not to the objects, so the same master object is refused
    // here and accepted once the lock is cleared at the end.
    document->SetMasterLock(1);
    const int32_t master = Plain(0, kDrawObjMasterObject);
    const int32_t unlocked = Plain();
    const int32_t copy = Plain(0, kDrawObjMasterCopy);
    selection->AddToSelection(master);
    EXPECT_EQ(CDrawSelection::MasterRefusal(selection, true), kStatusLockedMaster);
    selection->AddToSelection(unlocked);
    // The answer depends on the whole selection: one locked object alone gives the plain status,
    // and a second, unlocked one beside it turns it into the mixed status. The same pair exists
    // for master copies.
    EXPECT_EQ(CDrawSelection::MasterRefusal(selection, true), kStatusLockedMasterMixed);
    selection->DeSelect(0);
    selection->AddToSelection(copy);
    EXPECT_EQ(CDrawSelection::MasterRefusal(selection, true), kStatusMasterCopy);
    // The second argument decides whether a master copy is refused: with false the very same
    // selection gives 0.
    EXPECT_EQ(CDrawSelection::MasterRefusal(selection, false), 0);
    selection->AddToSelection(unlocked);
    EXPECT_EQ(CDrawSelection::MasterRefusal(selection, true), kStatusMasterCopyMixed);
    // Preset to values that cannot be the right answer, so the checks show that a null selection
    // still has both results written.
    int32_t count = -1;
    bool any = true;
    CDrawSelection::CountMasterObjects(nullptr, &count, &any);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(any);
    document->SetMasterLock(0);
    selection->DeSelect(0);
    selection->AddToSelection(master);
    EXPECT_EQ(CDrawSelection::MasterRefusal(selection, true), 0)
        << "without the master lock a master object counts as unlocked";
}

TEST_F(DrawSelection, ABackwardTenantWalkStartsAfterTheLastKeptObject) {
    std::vector<int32_t> carriers;
    for (int k = 0; k < 3; ++k) {
        const int32_t index = Plain(F(10 * k));
        THandle h;
        contents->GetObjectData(index, &h, nullptr, true);
        // Each object gets a tenant number of its own, 1 to 3, written straight into its header
        // before it is selected.
        drawrec::PutFieldAt<int16_t>(&h, offsetof(TDrawObjHeader, tenant),
                                     static_cast<int16_t>(k + 1));
        contents->ReleaseObjectData(index, &h, true);
        carriers.push_back(index);
        selection->AddToSelection(index);
    }
    selection->AddToSelection(Plain(F(50))); // carries nothing: not kept
    {
        // The walk has a block to itself because its destructor gives the uses back, which is
        // checked after the block.
        TDrawSelTIterator walk(selection, true);
        EXPECT_EQ(walk.Count(), 3);
        EXPECT_EQ(walk.Position(), 3) << "after the last";
        TTenantStep step;
        step.backwards = 1;
        ASSERT_TRUE(walk.UPlusPlus(&step));
        // Positions count from 0 over the three kept objects. A backward walk starts at 3, one
        // past the last, and steps to 2, 1 and 0, so position 2 is the third carrier. At 0 a
        // further step is refused.
        EXPECT_EQ(walk.Position(), 2);
        EXPECT_EQ(step.kind, 1) << "a tenant";
        {
            // This token has a block of its own, so that it is gone before the uses are counted
            // below.
            TToken token;
            ASSERT_TRUE(walk.UCurrentPos(&token));
            int32_t index = 0;
            int16_t part = 0;
            ASSERT_TRUE(contents->ResolvePartCode(token.PartCode(), &index, &part, nullptr));
            EXPECT_EQ(index, carriers[2]) << "the last one first";
        }
        ASSERT_TRUE(walk.UPlusPlus(&step));
        ASSERT_TRUE(walk.UPlusPlus(&step));
        EXPECT_EQ(walk.Position(), 0);
        EXPECT_FALSE(walk.More()) << "at the first";
        EXPECT_FALSE(walk.UPlusPlus(&step));
        // One use is the selection's entry and the other the walk's, so an object named by the
        // walk keeps its reference even if the selection drops it meanwhile.
        for (int32_t index : carriers)
            EXPECT_EQ(contents->ReferenceUses(Own(index)), 2) << "the walk holds a use";
    }
    for (int32_t index : carriers)
        EXPECT_EQ(contents->ReferenceUses(Own(index)), 1) << "given back by the walk";
}

TEST_F(DrawSelection, TheObjectWalkSkipsHiddenAndGoneObjectsUnlessAsked) {
    const int32_t a = Plain();
    const int32_t b = Plain();
    const int32_t c = Plain();
    SetFlags(b, kDrawObjHidden);
    std::vector<int32_t> seen;
    {
        // The flag makes the walk run from the top of the stack down, hence c before a; b is
        // hidden and passed over.
        TDrawObjIterator walk(contents, true);
        THandle record;
        uint32_t size = 0;
        while (walk.PlusPlus(&record, &size))
            seen.push_back(walk.CurrentIndex());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{c, a}));
    seen.clear();
    {
        // The bounds are indexes and both are included: 2 to 3 forwards covers b and c.
        // includeHidden has to be set before the first step to bring b in.
        TDrawObjIterator walk(contents, 2, 3, false);
        walk.includeHidden = 1;
        while (walk.PlusPlus())
            seen.push_back(walk.CurrentIndex());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{b, c}));
}

} // namespace

// Palettes read the line and fill of what is selected: one value while the selected objects
// agree, the list of their distinct values when they differ.
TEST_F(DrawSelection, TheSelectedObjectsAnswerTheirFillAndLineOneValueWhileTheyAgree) {
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    const TDirectColor blue(kColorRGB, 0, 0, 0xFFFF);
    const TValue redValue(kTypeDirectColor, &red, kColorRecordBytes, false);
    const TValue blueValue(kTypeDirectColor, &blue, kColorRecordBytes, false);
    const TRect box(F(20), F(30), F(60), F(70));
    const int32_t a = Make(rectTool, &box, FillStyle(red));
    const int32_t b = Make(rectTool, &box, FillStyle(red));
    const int32_t c = Make(rectTool, &box, FillStyle(blue));
    // Each a border of its own: a line style of the width.
    auto setWidth = [&](int32_t index, int32_t points) {
        // Each call adds a new style element, so objects with the same width still have different
        // style entries. The checks of the whole line style below rely on this.
        const Fixed width = F(points);
        TTaggedMallocAccess line(0);
        line.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
        const auto border = static_cast<int16_t>(styles->AddStyleElement(
            kCLineStyleClassTag, kLineRootIndex, nullptr, line.Buffer(), line.BufferSize()));
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        // The object refers to its border by style index, so writing that index into its record is
        // enough to give it the new line.
        drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, border);
        contents->ReleaseObjectData(index, &handle, true);
    };
    setWidth(a, 2);
    setWidth(b, 2);
    setWidth(c, 5);
    // The distinct values of the answer; empty when refused.
    auto read = [&](uint32_t tag, const TValue* parameter = nullptr) {
        TValue out;
        std::vector<TValue> values;
        // A negative status means there is no answer, as with an empty selection, and gives an
        // empty vector.
        if (selection->GetProperty(tag, &out, parameter, false) < 0) return values;
        // A record is of the list kind too, but it is one value with named fields, so it must not
        // be taken apart into elements.
        if (out.Kind() == kKindList && out.Type() != kTypeRecord) {
            const auto* list =
                static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&out));
            for (int32_t n = 1; n <= list->ElementCount(); ++n) {
                TempRef<TValue> element(list->NthElement(n));
                values.push_back(*element.Get());
            }
        } else if (!out.IsEmpty()) {
            values.push_back(out);
        }
        return values;
    };
    // The two numbers are the distinct values expected. Objects a and b are red with width 2, c is
    // blue with width 5, so a with b gives one of each and a with c two of each.
    const struct {
        const char* name;
        std::vector<int32_t> selected;
        size_t colours, widths;
    } cases[] = {
        {"one object", {a}, 1, 1},
        {"two alike", {a, b}, 1, 1},
        {"two unlike", {a, c}, 2, 2},
        {"none", {}, 0, 0},
    };
    for (const auto& t : cases) {
        selection->DeSelect(0);
        for (int32_t index : t.selected)
            selection->AddToSelection(index);
        const std::vector<TValue> colours = read(kFillPropColor);
        ASSERT_EQ(colours.size(), t.colours) << t.name;
        if (t.colours > 0) {
            // Where the objects differ, the list gives a's value first and c's second; the widths
            // follow the same order.
            EXPECT_TRUE(colours[0].Equal(redValue)) << t.name;
        }
        if (t.colours > 1) {
            EXPECT_TRUE(colours[1].Equal(blueValue)) << t.name;
        }
        const std::vector<TValue> widths = read(kLinePropWidth);
        ASSERT_EQ(widths.size(), t.widths) << t.name;
        if (t.widths > 0) {
            EXPECT_EQ(CDrawTool::FixedOf(&widths[0]), F(2)) << t.name;
        }
        if (t.widths > 1) {
            EXPECT_EQ(CDrawTool::FixedOf(&widths[1]), F(5)) << t.name;
        }
        // The styles themselves, as the previews show them (these objects' styles are entries
        // of their own, so alike objects answer each their own).
        if (t.selected.empty()) continue;
        // Here the count follows the objects, not the distinct looks: "two alike" answers one
        // width but two line styles.
        EXPECT_EQ(read(kLinePropSelf).size(), t.selected.size()) << t.name;
        EXPECT_FALSE(read(kFillPropSelf).empty()) << t.name;
        EXPECT_FALSE(read(kFillTriggerPattern).empty()) << t.name;
        // The fill and line parts named: the fill's colour, and the border's width.
        const TValue fillPart(kTypeSelProperty, 0x0145C88Au);
        const TValue linePart(kTypeSelProperty, 0x0145C87Au);
        // Naming the part that the property belongs to must not change the answer, so the expected
        // counts are the same as without a part.
        EXPECT_EQ(read(kFillPropColor, &fillPart).size(), t.colours) << t.name;
        EXPECT_EQ(read(kLinePropWidth, &linePart).size(), t.widths) << t.name;
    }
    // A change reaches the objects and is read back at once, not from before.
    selection->DeSelect(0);
    selection->AddToSelection(a);
    selection->AddToSelection(c);
    // The new width differs from both old ones, 2 and 5. A single value of 7 afterwards shows that
    // both objects were changed and that the read did not repeat the answer of the loop above.
    const TValue seven(kTypeLineWidth, static_cast<uintptr_t>(F(7)));
    ASSERT_GE(selection->SetProperty(kLinePropWidth, &seven, nullptr), 0);
    const std::vector<TValue> after = read(kLinePropWidth);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(CDrawTool::FixedOf(&after[0]), F(7));
}

// The formatting palette's fill preview, following the selection, paints the selected
// rectangle's fill; with two objects of different fills it shows its background only.
TEST_F(DrawSelection, TheFillPreviewShowsTheSelectedObjectsFill) {
    const TRect box(F(20), F(30), F(60), F(70));
    const int32_t a = Make(rectTool, &box, FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0)));
    const int32_t b = Make(rectTool, &box, FillStyle(TDirectColor(kColorRGB, 0, 0, 0xFFFF)));
    selection->AddToSelection(a);
    const TRect frame(0, 0, F(80), F(30));
    // The view is given the selection and the property to show, not a style, so it works out the
    // shown style from what is selected.
    TempRef<CDrawStyleView> view(
        new CDrawStyleView(nullptr, nullptr, &frame, 0, selection, kFillPropSelf, nullptr));
    ASSERT_NE(view->ShownStyle(), nullptr);
    // The surface starts black, and the pixel read is the middle of the 80 by 30 frame. The limits
    // on red and blue leave room for small differences in colour from drawing.
    TOffscreenFocus focus(80, 30, 0xFF000000);
    view->Draw(focus.focus, CView::kPassAfter);
    const uint32_t pixel = focus.Pixel(40, 15);
    EXPECT_GT((pixel >> 16) & 0xFF, 0xC0u) << std::hex << pixel;
    EXPECT_LT(pixel & 0xFF, 0x40u) << std::hex << pixel;
    selection->AddToSelection(b);
    // Nothing told the view of the second object: it follows the selection's change itself. Red
    // and blue have no single style in common, so there is none to show.
    EXPECT_EQ(view->ShownStyle(), nullptr);
    // A new surface, so that no red from the first drawing is left. As it starts black, finding
    // nothing but white shows that the background was painted over the whole frame.
    TOffscreenFocus mixed(80, 30, 0xFF000000);
    view->Draw(mixed.focus, CView::kPassAfter);
    EXPECT_EQ(mixed.CountOther(0xFFFFFFFF), 0) << std::hex << mixed.Pixel(40, 15);
}

// The selected objects take a gradient (its kind, end colour and angle) and an opacity through
// the selection, and the preview then shows the object's gradient fill.
TEST_F(DrawSelection, TheSelectedObjectsTakeAGradientAndAnOpacity) {
    const TRect box(F(20), F(30), F(60), F(70));
    const int32_t a = Make(rectTool, &box, FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0)));
    selection->AddToSelection(a);
    const TRect frame(0, 0, F(80), F(30));
    TempRef<CDrawStyleView> view(
        new CDrawStyleView(nullptr, nullptr, &frame, 0, selection, kFillPropSelf, nullptr));
    // The kind comes first because the object starts with a plain colour fill: it is that step
    // which makes the fill a gradient, and the angle then has something to apply to.
    const struct {
        const char* name;
        uint32_t tag;
        TValue value;
    } steps[] = {
        {"kind", kGradientPropKind,
         TValue(kTypeEnumeration, static_cast<uintptr_t>(kCodeGradientLinear))},
        {"angle", kGradientPropAngle,
         TValue(kTypeGradientAngle, static_cast<uintptr_t>(kGradientTurn / 4))},
        {"alpha", kFillPropAlpha, TValue(kTypePercent, static_cast<uintptr_t>(kFillFull / 2))},
    };
    for (const auto& s : steps) {
        ASSERT_GE(selection->SetProperty(s.tag, &s.value, nullptr), 0) << s.name;
        TValue out;
        ASSERT_GE(selection->GetProperty(s.tag, &out, nullptr, false), 0) << s.name;
        // Each value is read back right after it is set. The angle is checked once more at the
        // end, which shows that the later opacity change kept it.
        EXPECT_TRUE(out.Equal(s.value)) << s.name << " " << std::hex << out.payload;
    }
    auto* fill = dynamic_cast<CGradientFill*>(view->ShownStyle());
    ASSERT_NE(fill, nullptr) << "the object's fill became a gradient";
    EXPECT_EQ(fill->GradientKind(), kGradientLinear);
    EXPECT_EQ(fill->Angle(), kGradientTurn / 4);
}

namespace {
// What the last export was asked for. The export hook is a plain function without a context
// argument for the test, so it leaves its results here.
CObject* gExportedTarget = nullptr;
TempRef<TValue> gExportedPart;
int gExports = 0;
TPoint gExportedSize;
void RecordExport(const TToken* source, CObject*, TMessage*) {
    ++gExports;
    gExportedTarget = source ? **source : nullptr;
    // Cleared first, so that an export without a part leaves this empty and does not show the part
    // of the export before.
    gExportedPart.Clear();
    // The token is the caller's, so its part code is copied to be looked at after the call
    // returns; the TempRef owns the copy.
    if (source && source->PartCode()) gExportedPart.Attach(new TValue(*source->PartCode()));
    // The picture an export of a view draws: the view the token answers.
    TValue view;
    gExportedSize = TPoint();
    // Asks the token for a view by the view's class tag. The answer is cast only after its class
    // has been confirmed; otherwise the size stays at zero.
    if (source && source->GetProperty(kCViewClassTag, &view, 0, false) >= 0 &&
        CObject::IsA(view.ObjectPayload(), kCViewClassTag))
        gExportedSize = static_cast<CView*>(view.ObjectPayload())->Size();
}
bool gFormatTakesIt = true;
bool FormatTakes(const TToken*, TMessage*) {
    return gFormatTakesIt;
}
} // namespace

// File > Export… offers the one object selected (its picture boxed around that object, as a
// frame's chart is exported alone), else the whole drawing. It is not offered for an empty
// drawing, nor where no format takes the drawing.
TEST_F(DrawSelection, FileExportOffersTheOneSelectedObjectElseTheWholeDrawing) {
    // Both hooks are global to the program, so the ones in place are kept and put back at the end
    // for the tests that follow.
    const TExportSelection before = SelectionExport();
    const TExportAvailable availableBefore = SelectionExportAvailable();
    SetSelectionExport(&RecordExport);
    SetSelectionExportAvailable(&FormatTakes);
    gExports = 0;
    // With the query bit the message asks whether the command is available and carries nothing
    // out, which is why the export count is still 0 after all these questions.
    TMessage query(kMsgExportSelection | kMsgQueryBit, nullptr);
    EXPECT_EQ(static_cast<int32_t>(selection->Message(&query)), kStatusNotAvailable)
        << "an empty drawing";
    const int32_t near = Plain();
    // Placed far off so that the size of the picture tells which objects it covers: one object is
    // 10 wide, both together reach from 0 to 210.
    const int32_t far = Plain(F(200));
    EXPECT_GE(static_cast<int32_t>(selection->Message(&query)), 0);
    gFormatTakesIt = false;
    EXPECT_EQ(static_cast<int32_t>(selection->Message(&query)), kStatusNotAvailable) << "no format";
    gFormatTakesIt = true;
    // Without the translators' export the question is answered too, not thrown.
    SetSelectionExport(nullptr);
    EXPECT_GE(static_cast<int32_t>(selection->Message(&query)), 0);
    SetSelectionExport(&RecordExport);
    selection->AddToSelection(near);
    EXPECT_GE(static_cast<int32_t>(selection->Message(&query)), 0);
    EXPECT_EQ(gExports, 0);
    TMessage request(kMsgExportSelection, nullptr);
    selection->Message(&request);
    EXPECT_EQ(gExports, 1);
    EXPECT_EQ(gExportedTarget, contents);
    // The part code holds a reference to the object, so it is resolved to an index before it is
    // compared.
    int32_t named = 0;
    ASSERT_TRUE(gExportedPart &&
                contents->ResolvePartCode(gExportedPart.Get(), &named, nullptr, nullptr));
    EXPECT_EQ(named, near);
    const TPoint one = gExportedSize;
    EXPECT_GT(one.x, 0);
    EXPECT_LT(one.x, F(100)) << "boxed around the selected object alone";
    selection->AddToSelection(far);
    selection->Message(&request);
    EXPECT_EQ(gExports, 2);
    EXPECT_EQ(gExportedTarget, contents);
    // With two objects selected there is no single part to name, so the token stands for the whole
    // drawing, just as it does with nothing selected.
    EXPECT_FALSE(gExportedPart);
    EXPECT_GT(gExportedSize.x, F(200)) << "boxed around both";
    // The global outlives the test, so its value is given up here and not held until the program
    // ends.
    gExportedPart.Clear();
    SetSelectionExport(before);
    SetSelectionExportAvailable(availableBefore);
}

// A pattern edited in the palette reaches the selected object, also one whose fill was a
// gradient, and is read back as the pattern it now has.
TEST_F(DrawSelection, TheSelectedObjectTakesAnEditedPattern) {
    const TRect box(F(20), F(30), F(60), F(70));
    const uint8_t dot[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
    const TValue pattern(kTypePattern8, dot, 8, false);
    const TValue radial(kTypeEnumeration, static_cast<uintptr_t>(kCodeGradientRadial));
    // The first pass starts from a plain colour and the second from a radial gradient. Each makes
    // an object of its own, so the second does not begin with the pattern left by the first.
    for (const bool gradient : {false, true}) {
        selection->DeSelect(0);
        const int32_t a = Make(rectTool, &box, FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0)));
        selection->AddToSelection(a);
        if (gradient) {
            ASSERT_GE(selection->SetProperty(kGradientPropKind, &radial, nullptr), 0);
        }
        ASSERT_GE(selection->SetProperty(kFillTriggerPattern, &pattern, nullptr), 0) << gradient;
        TValue out;
        ASSERT_GE(selection->GetProperty(kFillTriggerPattern, &out, nullptr, false), 0);
        // Type and size are asserted before the bytes are compared, because the payload may be
        // read as an address of eight bytes only for a value of this form.
        ASSERT_EQ(out.Type(), kTypePattern8) << gradient << " " << std::hex << out.Type();
        ASSERT_EQ(out.size, 8) << gradient;
        EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(out.payload), dot, 8), 0) << gradient;
    }
}
