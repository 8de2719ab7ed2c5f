// Selectable chart objects: hiding, the base's properties and change results, the part-code
// test, and the elements a token resolves.
#include "extensions/Chartwork/model/sel_object.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/numeric/fixed_geometry.h"
#include "core/tests/exception_expect.h"
#include "extensions/tests/Chartwork/chart_fixture.h"

namespace {

using SelObjectTest = ChartTest;

// A chart object whose property change answers what the test gives it.
class TAnsweringObject final : public CGSelObject {
public:
    // The stored answer never changes after construction, so a test makes one object for each
    // answer it wants to try.
    TAnsweringObject(CGContents* contents, int32_t answer)
        : CGSelObject(contents, contents), answer(answer) {}

protected:
    // Answers the one tag the tests set with the stored value, untouched. Other tags go on to the
    // base, so the object otherwise behaves like an ordinary chart object. What SetProperty
    // returns beyond this answer is therefore the work of the code around this hook.
    int32_t ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag == 0x16C2FFA) return answer;
        return CGSelObject::ApplyProperty(tag, value, parameter);
    }

private:
    int32_t answer;
};

// Returns a new value that the caller must release. The index is fixed at 2, not 0, so that a test
// can tell an index carried over from one that was reset.
TValue* PartCode(uint32_t part, uint32_t element) {
    TGSel sel;
    sel.part = part;
    sel.element = element;
    sel.index = 2;
    return sel.NewValue();
}

} // namespace

TEST_F(SelObjectTest, HidingSetsAndClearsOnlyTheHiddenBit) {
    CGSeries* series = AddSeries({1});
    // Hidden, the series leaves the chart: what hides it holds it, as the undo record does.
    series->AddRef();
    TempRef<CGSeries> held(series);
    series->SetObjectFlags(0x0102);
    // With the object shown, 2 leaves the flags alone. Below, 0 hides by setting the lowest bit
    // (0x0102 becomes 0x0103) and 1 shows by clearing it again. The other bits, 0x0100 and 0x0002,
    // must come through each call.
    series->Hide(2);
    EXPECT_EQ(series->ObjectFlags(), 0x0102);
    EXPECT_TRUE(series->IsInDisplay());
    series->Hide(0);
    EXPECT_EQ(series->ObjectFlags(), 0x0103);
    EXPECT_FALSE(series->IsInDisplay());
    series->Hide(1);
    EXPECT_EQ(series->ObjectFlags(), 0x0102);
    EXPECT_TRUE(series->IsInDisplay());
    // Request 11 adds the bit 0x0004 to the flags and keeps the rest: 0x0102 becomes 0x0106.
    series->FlattenExtra(11, nullptr);
    EXPECT_EQ(series->ObjectFlags(), 0x0106);
}

TEST_F(SelObjectTest, TheCategoryAxisOfASeriesFollowsTheChartType) {
    CGSeries* main = AddSeries({1});
    CGSeries* overlay = AddSeries({2}, 2);
    // The overlay state is what later sends this series to the overlay's axis; the main series,
    // without it, gets the main axis.
    overlay->SetDisplayState(kSeriesOverlay);
    auto* xy = new CGType(contents, 0x16BB042);
    contents->SetType(xy);
    // The test gives up its own reference once the contents has the type. The pointer stays usable
    // below because the contents keeps the type in use.
    xy->Release();
    TToken token;
    TTokPieceParams params{nullptr, kElemCgCategoryAxis, &token};
    EXPECT_EQ(main->TokenAccessor(kTokRequestPiece, &params), 0);
    // With a chart type that is not the category type, the request is answered with the type
    // object itself, not with an axis.
    EXPECT_EQ(token.Object(), xy);

    auto* category = new CGType(contents, kCGCategoryTypeClassTag);
    CGScaler* mainX = Axis(kScalerCategoryAxis, 0, kListTagCategories);
    CGScaler* overlayX = Axis(kScalerCategoryAxis, 0, kListTagCategories2);
    // Both axes are set before the type goes to the contents, and they differ, so a series
    // resolved to the wrong one shows up in the comparisons below.
    category->mainXAxis = mainX;
    category->overlayXAxis = overlayX;
    contents->SetType(category);
    category->Release();
    EXPECT_EQ(overlay->TokenAccessor(kTokRequestPiece, &params), 0);
    EXPECT_EQ(token.Object(), overlayX);
    EXPECT_EQ(main->TokenAccessor(kTokRequestPiece, &params), 0);
    EXPECT_EQ(token.Object(), mainX);
    // An axis gets itself when it is a category axis, else its other axis when that is one.
    CGScaler* y = Axis(kScalerValueAxis);
    // A value axis is no category axis itself, so it can answer the request only through this
    // link.
    y->SetOtherAxis(mainX);
    EXPECT_EQ(y->TokenAccessor(kTokRequestPiece, &params), 0);
    EXPECT_EQ(token.Object(), mainX);
    EXPECT_EQ(overlayX->TokenAccessor(kTokRequestPiece, &params), 0);
    EXPECT_EQ(token.Object(), overlayX);
}

TEST_F(SelObjectTest, AValueListPartCodeSelectsTheWholeObject) {
    CGSeries* series = AddSeries({1});
    TValue* values = PartCode(kListTagSeriesY, 0);
    TValue* text = PartCode(0x16A808A, 0);
    EXPECT_FALSE(series->PartCodeIsValidForSelect(values));
    EXPECT_TRUE(series->PartCodeIsValidForSelect(text));
    EXPECT_TRUE(series->PartCodeIsValidForSelect(nullptr));
    // The same number as the value list's part code, but held in a plain integer. It is not read
    // as a part code, so it does not count as a value list.
    TValue other(kTypeInt32, static_cast<uintptr_t>(kListTagSeriesY));
    EXPECT_TRUE(series->PartCodeIsValidForSelect(&other));
    // The next selection of direction 13 takes the piece without its element.
    TValue* withElement = PartCode(0x16A808A, 0x16A8A6A);
    // The value passed in is changed in place: read back afterwards, its element is 0 while its
    // part is still 0x16A808A.
    EXPECT_TRUE(series->SelTokenForNext(13, withElement, nullptr));
    TGSel sel;
    ASSERT_TRUE(TGSel::From(withElement, &sel));
    EXPECT_EQ(sel.element, 0u);
    EXPECT_EQ(sel.part, 0x16A808Au);
    // A dropped style goes to the series as a whole: its value index becomes 0.
    EXPECT_TRUE(series->SelTokenForNext(12, withElement, nullptr));
    for (TValue* v : {values, text, withElement})
        v->Release();
}

TEST_F(SelObjectTest, TheBaseRefusesToAnswerTheRefusedPropertyButPassesItsSetOn) {
    CGSeries* series = AddSeries({1});
    TValue out;
    EXPECT_EQ(series->GetProperty(kPropCgRefusedHere, &out, nullptr, false),
              kStatusPropertyRefused);
    const TValue value(kTypeInt32, 1);
    // The qualified call skips the overrides of the chart classes and gets the object model's bare
    // status, which the contents has not yet seen.
    const int32_t generic =
        static_cast<CObject*>(series)->CObject::SetProperty(kPropCgRefusedHere, &value, nullptr);
    // The set is the object model's own answer, as the contents passes it back.
    int32_t expected = generic;
    // IChanged rewrites the status through the pointer. Passing the bare status through it gives
    // the value the full SetProperty must return, without fixing a particular status in the test.
    contents->IChanged(&expected, series, nullptr);
    EXPECT_EQ(series->SetProperty(kPropCgRefusedHere, &value, nullptr), expected);
    EXPECT_EQ(contents->WantChanges(), 1);
    // The chart type's class tag.
    auto* type = new CGType(contents, kCGCategoryTypeClassTag);
    contents->SetType(type);
    type->Release();
    TValue tag;
    EXPECT_EQ(series->GetProperty(kPropCgChartTypeTag, &tag, nullptr, false), 0);
    EXPECT_EQ(tag.GetTag(), kCGCategoryTypeClassTag);
}

TEST_F(SelObjectTest, ChangeResultsAreRewrittenByTheContents) {
    struct Case {
        int32_t answer;
        int32_t result;
        bool redrawn;
    };
    // The two answers about displayer groups both become kCgNoSmallTextPart and leave the change
    // count alone. The redraw and layout answers both become kCgChanged and move the count. Zero
    // and a refusal pass through as they are.
    const Case cases[] = {
        {kCgNoDisplayerGroups, kCgNoSmallTextPart, false},
        {kCgNoDisplayerGroups2, kCgNoSmallTextPart, false},
        {kCgChangedRedraw, kCgChanged, true},
        {kCgChangedLayout, kCgChanged, true},
        {0, 0, false},
        {kStatusPropertyRefused, kStatusPropertyRefused, false},
    };
    for (const Case& c : cases) {
        auto* object = new TAnsweringObject(contents, c.answer);
        // The contents is shared by all the cases and its count carries over from one to the next,
        // so it is read afresh before each change.
        const int32_t before = contents->ChangeCount();
        const TValue value(kTypeInt32, 1);
        EXPECT_EQ(object->SetProperty(0x16C2FFA, &value, nullptr), c.result) << c.answer;
        EXPECT_EQ(contents->ChangeCount() != before, c.redrawn) << c.answer;
        object->Release();
    }
}

TEST_F(SelObjectTest, TokenAccessRefusesClassesAndUnknownElements) {
    CGSeries* series = AddSeries({1});
    TTokMayCreateParams create;
    create.elementClass = kCGTypeClassTag;
    // The return value says that the request was handled; the permission itself comes back in the
    // result field, so both are checked.
    EXPECT_EQ(series->TokenAccessor(kTokRequestMayCreate, &create), 0);
    EXPECT_EQ(create.result, 1);
    TTokMayCreateParams series2;
    series2.elementClass = kCGSeriesClassTag;
    // A class that may not be created here is refused with an exception, whereas the unknown
    // element below is reported through the returned status.
    EXPECT_EQ(ErrorStatusOf([&] { series->TokenAccessor(kTokRequestMayCreate, &series2); }),
              kStatusCannotCreateHere);
    TToken token;
    TTokPieceParams unknown{nullptr, 0x16C2FFA, &token};
    EXPECT_EQ(series->TokenAccessor(kTokRequestPiece, &unknown), kStatusNoPiece);
    // The contents, and a piece element with the part code's element replaced.
    TTokPieceParams toContents{nullptr, kElemCgContents, &token};
    EXPECT_EQ(series->TokenAccessor(kTokRequestPiece, &toContents), 0);
    EXPECT_EQ(token.Object(), contents);
    TValue* part = PartCode(0x16A808A, 0);
    // The request names the element to put into the given part code. Part 0x16A808A with element 0
    // and index 2 comes back with element 0x16A8A6A, its part and index kept.
    TTokPieceParams frame{part, 0x16A8A6A, &token};
    EXPECT_EQ(series->TokenAccessor(kTokRequestPiece, &frame), 0);
    EXPECT_EQ(token.Object(), series);
    TGSel sel;
    ASSERT_TRUE(TGSel::From(token.PartCode(), &sel));
    EXPECT_EQ(sel.part, 0x16A808Au);
    EXPECT_EQ(sel.element, 0x16A8A6Au);
    EXPECT_EQ(sel.index, 2);
    part->Release();
}

TEST_F(SelObjectTest, SelectTakesOnlyTokensOfTheObjectAndRestoresTheNesting) {
    CGSeries* series = AddSeries({1});
    CGSeries* other = AddSeries({2});
    TMessage message(0x7D134, nullptr, 0, 0);
    TToken foreign(other, nullptr);
    // The refusal leaves Select by an exception. The checks that follow show that the nesting is
    // back at 0 and that nothing was selected on the way out.
    EXPECT_EQ(ErrorStatusOf([&] { series->Select(&message, &foreign, nullptr); }),
              kStatusBadTokenPosition);
    CGSelection* selection = contents->GetSelection(1, nullptr);
    EXPECT_EQ(selection->Nesting(), 0);
    EXPECT_TRUE(selection->Tokens().empty());
    // A piece is selected with its part code; a value-list part code selects the object.
    TValue* text = PartCode(0x16A808A, 0);
    TToken piece(series, text);
    EXPECT_EQ(series->Select(&message, &piece, nullptr), 0);
    ASSERT_EQ(selection->Tokens().size(), 1u);
    // Compares pointers: the selected token carries this very value, not an equal copy.
    EXPECT_EQ(selection->Tokens()[0].PartCode(), text);
    TValue* values = PartCode(kListTagSeriesY, 0);
    TToken whole(series, values);
    EXPECT_EQ(series->Select(&message, &whole, nullptr), 0);
    // Still one token: the second selection replaced the first instead of adding to it.
    ASSERT_EQ(selection->Tokens().size(), 1u);
    EXPECT_EQ(selection->Tokens()[0].Object(), series);
    // The value-list part code has been dropped, so the token stands for the series as a whole.
    EXPECT_EQ(selection->Tokens()[0].PartCode(), nullptr);
    EXPECT_EQ(selection->Nesting(), 0);
    EXPECT_GE(selection->Announcements(), 2);
    text->Release();
    values->Release();
}

TEST_F(SelObjectTest, TheSelectMessageReachesSelectThroughTheMessageTable) {
    CGSeries* series = AddSeries({1});
    CGSeries* other = AddSeries({2});
    CGSelection* selection = contents->GetSelection(1, nullptr);
    TValue* text = PartCode(0x16A808A, 0);
    TToken piece(series, text);
    TMessage select(kMsgSelect, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &piece);
    EXPECT_EQ(series->Message(&select), 0);
    ASSERT_EQ(selection->Tokens().size(), 1u);
    EXPECT_EQ(selection->Tokens()[0].Object(), series);
    EXPECT_EQ(selection->Nesting(), 0);
    // Another object's token is refused by the handler, not passed on.
    TToken foreign(other, nullptr);
    TMessage refused(kMsgSelect, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &foreign);
    // The exception passes out through Message as well. The token selected before must survive the
    // refused message, and the nesting must again return to 0.
    EXPECT_EQ(ErrorStatusOf([&] { series->Message(&refused); }), kStatusBadTokenPosition);
    EXPECT_EQ(selection->Tokens().size(), 1u);
    EXPECT_EQ(selection->Nesting(), 0);
    text->Release();
}

TEST_F(SelObjectTest, TheBaseHasNoFormulaTrackingOrEditingOfItsOwn) {
    CGSeries* series = AddSeries({1});
    CGSelObject* base = series;
    EXPECT_EQ(base->GetFormula(0x16B482A), 0);
    EXPECT_EQ(base->SetFormulaValue(0x16B482A, nullptr, nullptr), 0);
    EXPECT_FALSE(base->WantToTrack(nullptr, nullptr, nullptr, TPoint{}, contents, 0, 0, nullptr,
                                   nullptr, 0, 0));
    // Without an application and its tools a double click changes nothing.
    const uint16_t flags = series->ObjectFlags();
    base->DoubleClickAction(nullptr, contents->GetSelection(1, nullptr));
    EXPECT_EQ(series->ObjectFlags(), flags);
}
