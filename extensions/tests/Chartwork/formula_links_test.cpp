// The formula links of the value lists: the formula text asked of a list with and without a
// formula service, the formula text and number format as list properties, the copy into another
// document with its transfer pass, the list taken out of its document, a list that outlives its
// contents, and the note of a full list through the module document.
#include "calc/calculator/calc_interface.h"
#include "calc/format/format_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/application_fixture.h"
#include "core/tests/exception_expect.h"
#include "extensions/Chartwork/model/formula_links.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/tests/Chartwork/fake_formula_service.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// A string value of the text.
TValue* StringValue(const std::u16string& s) {
    // The creation reference is dropped once the value holds the string, so the returned value
    // keeps the text alive. The caller releases the value when done with it.
    CStr* str = new CStr(s.c_str());
    auto* v = new TValue;
    v->Set(str, kTypeCStr);
    str->Release();
    return v;
}

std::u16string FirstStringOf(const TValue& out) {
    const TValue* v = &out;
    TValue* first = nullptr;
    if (out.Kind() == kKindList) v = first = static_cast<const TValueList&>(out).NthElement(1);
    auto* s = v ? dynamic_cast<CStr*>(v->ObjectPayload()) : nullptr;
    std::u16string text = s ? s->ToUTF16() : u"<none>";
    if (first) first->Release();
    return text;
}

// Gives each test a series of three numbers and the list of its Y values. No service is registered
// at the start, so a test that needs one calls Service() itself, and a test can also check what
// happens before that call.
class FormulaLinksTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        series = AddSeries({1.0, 2.0, 3.0});
        list = series->ValueList(kListTagSeriesY);
    }
    void TearDown() override {
        // Registration goes through a static slot that would carry over into the next test, and
        // the fake's callback captures this fixture and writes to its series. The slot is
        // therefore emptied before the base class takes the chart down.
        CMivoService::RegisterService(nullptr, kServiceCalculator);
        ChartTest::TearDown();
    }
    // The fake service, registered: the owner series learns the formula it makes.
    CFakeFormulaService* Service() {
        auto* service = new CFakeFormulaService;
        // The link in the contents and the formula number in the owner are separate records. This
        // callback writes the second one, which is why list->Formula() changes as soon as the fake
        // has made a formula.
        service->made = [this](int32_t f) { series->SetFormula(kListTagSeriesY, f); };
        CMivoService::RegisterService(service, kServiceCalculator);
        // From here the registration keeps the service alive. The returned pointer is borrowed and
        // stays usable until TearDown registers null.
        service->Release();
        return service;
    }

    CGSeries* series = nullptr;
    CGValueList* list = nullptr;
};

// A document with a format list of one format, which the test's lists use.
struct TFormatDocument {
    // The list is tied to the document before the format is added through document->FormatList(),
    // so the number kept in format belongs to this document's list and means nothing in another
    // one.
    TFormatDocument() : document(new CMivoDocument) {
        auto* formats = new CFormatList(nullptr, 0);
        formats->SetFormatDocument(document);
        document->SetFormatList(formats);
        CStr picture(u"0.00");
        CStr name(u"Fixed");
        format = document->FormatList()->AddFormat(&picture, 1, &name);
    }
    ~TFormatDocument() { document->Release(); }
    // A copy would release the same document a second time, so copying is ruled out.
    TFormatDocument(const TFormatDocument&) = delete;
    TFormatDocument& operator=(const TFormatDocument&) = delete;
    // The tests compare this count with one taken earlier instead of with a fixed number, since
    // only the change caused by the list or axis matters.
    int32_t Uses() const { return document->FormatList()->UseCountAt(format); }
    CMivoDocument* document;
    int16_t format = 0;
};

} // namespace

// With no service registered a request can make no formula, so whatever use of a link was taken
// for it must be given back. Both reading and setting the text end with formula 0 and no used
// entry.
TEST_F(FormulaLinksTest, WithoutAFormulaServiceTextsStayEmptyAndNoLinkIsLeft) {
    TValue out;
    EXPECT_EQ(CGGetFormulaText(contents, &out, nullptr, 0), 0);
    EXPECT_EQ(FirstStringOf(out), u"") << "formula 0 reads as an empty text, not an error";
    TValue none;
    EXPECT_EQ(list->GetProperty(kPropCgFormulaText, &none, nullptr, false), 0);
    EXPECT_EQ(list->Formula(), 0);
    EXPECT_EQ(contents->ReferenceList()->CountUsed(), 0);
    TValue* text = StringValue(u"=A1");
    // The set still reports a change although nobody took the text; the empty reference list below
    // is what shows that no link stayed behind.
    EXPECT_EQ(list->SetProperty(kPropCgFormulaText, text, nullptr), kCgChanged);
    text->Release();
    EXPECT_EQ(contents->ReferenceList()->CountUsed(), 0);
    // A nonzero formula with no place for the result also returns 0 when there is no service to
    // ask.
    EXPECT_EQ(CGGetFormulaText(contents, nullptr, nullptr, 3), 0);
}

// Reading the text of a list with formula 0 takes two requests: the first makes a formula from the
// list's cells, the second reads the text of the formula just made. That is why one GetProperty
// leaves exactly two entries in heard.
TEST_F(FormulaLinksTest, AListWithoutAFormulaIsGivenOneOfItsConstants) {
    const int32_t dirty = contents->SeriesAllDirtyCount(); // adding the series marked some
    CFakeFormulaService* service = Service();
    TValue out;
    EXPECT_EQ(list->GetProperty(kPropCgFormulaText, &out, nullptr, false), 0);
    ASSERT_EQ(service->heard.size(), 2u);
    const THeard& create = service->heard[0];
    EXPECT_EQ(create.message, CFakeFormulaService::kMsgCgFromValue);
    EXPECT_EQ(create.elements, 3) << "one constant per cell";
    // A link is found by its owner and list tag together. Entry numbers start at 1, so 0 or less
    // means there is no such link, and the service receives the entry number as the address part.
    const int32_t entry = contents->ReferenceList()->FindReference(series, kListTagSeriesY);
    ASSERT_GT(entry, 0);
    EXPECT_EQ(create.addressPart, static_cast<uint32_t>(entry));
    EXPECT_EQ(contents->ReferenceList()->UseCountAt(entry), 1) << "the new formula keeps its link";
    EXPECT_EQ(list->Formula(), kFormulaMade);
    EXPECT_EQ(service->heard[1].message, CFakeFormulaService::kMsgCgRead);
    EXPECT_EQ(service->heard[1].formula, kFormulaMade);
    EXPECT_EQ(FirstStringOf(out), u"=F7");
    // Making the formula marks the series dirty once; reading its text adds nothing.
    EXPECT_EQ(contents->SeriesAllDirtyCount(), dirty + 1);
    // The row-and-column property hands the service the notation flag.
    TValue r1c1;
    EXPECT_EQ(list->GetProperty(kPropCgFormulaTextR1C1, &r1c1, nullptr, false), 0);
    EXPECT_TRUE(service->heard.back().withParameter);
    // The list names the contents that keeps its formula.
    TValue owner;
    EXPECT_EQ(list->GetProperty(kPropCgFormulaContents, &owner, nullptr, false), 0);
    EXPECT_EQ(owner.ObjectPayload(), contents);
}

// Each set takes a use of the link for the new formula and gives back the one the replaced formula
// held. Without the second half the count would grow by one with every edit and the entry would
// never become free.
TEST_F(FormulaLinksTest, SettingAFormulaTextKeepsOneUseOfTheLink) {
    CFakeFormulaService* service = Service();
    TValue* text = StringValue(u"=A1:A3");
    EXPECT_EQ(list->SetProperty(kPropCgFormulaText, text, nullptr), kCgChanged);
    ASSERT_EQ(service->heard.size(), 1u);
    EXPECT_EQ(service->heard[0].message, CFakeFormulaService::kMsgCgSet);
    EXPECT_EQ(service->heard[0].text, u"=A1:A3");
    EXPECT_FALSE(service->heard[0].withParameter);
    const int32_t entry = contents->ReferenceList()->FindReference(series, kListTagSeriesY);
    EXPECT_EQ(contents->ReferenceList()->UseCountAt(entry), 1);
    // Replacing it gives the second use back; a refused one (no reply) leaves none extra.
    EXPECT_EQ(list->SetProperty(kPropCgFormulaTextR1C1, text, nullptr), kCgChanged);
    EXPECT_TRUE(service->heard.back().withParameter);
    EXPECT_EQ(contents->ReferenceList()->UseCountAt(entry), 1);
    // An owner that takes no formula refuses.
    series->SetObjectFlags(kSelNoFormula);
    EXPECT_ERROR_STATUS(list->SetProperty(kPropCgFormulaText, text, nullptr),
                        kStatusCgNoFormulaHere);
    series->SetObjectFlags(0);
    text->Release();
    // A list value goes to the owner, which takes the constants as the list's values.
    TValueList constants;
    Doubles(&constants, {1.0, 2.0});
    EXPECT_EQ(list->SetProperty(kPropCgFormulaText, &constants, nullptr), kCgChanged);
    // The two entries are the A1 set and the row-and-column set above; neither the refused text
    // nor the list of constants added one.
    EXPECT_EQ(service->heard.size(), 2u) << "the service hears nothing of constants";
    double second = 0;
    EXPECT_TRUE(list->GetDirectNumAt(2, &second, 0));
    EXPECT_EQ(second, 2.0);
}

// With reply off the fake receives the request but makes no formula. The use taken for the request
// must then be returned, both when a text is set and when a formula is made from constants.
TEST_F(FormulaLinksTest, ALinkWhoseServiceDoesNotAnswerLeavesNoUse) {
    CFakeFormulaService* service = Service();
    service->reply = false;
    TValue* text = StringValue(u"=B2");
    EXPECT_EQ(list->SetProperty(kPropCgFormulaText, text, nullptr), kCgChanged);
    text->Release();
    EXPECT_EQ(contents->ReferenceList()->CountUsed(), 0);
    TValueList constants;
    Doubles(&constants, {4.0});
    // Called directly, without going through the list property, to cover the same release on the
    // path that makes a formula from values.
    EXPECT_EQ(CGCreateTValueFormula(&constants, contents, 0, series, kListTagSeriesY), kCgChanged);
    EXPECT_EQ(contents->ReferenceList()->CountUsed(), 0);
}

// Follows the use count of one link through four calls: 0 without a service, 1 once a formula is
// made, still 1 when it is replaced, and still 1 after a replacement that throws.
TEST_F(FormulaLinksTest, ALinkToAnAddressKeepsOneUseAndAFailureKeepsNone) {
    const int32_t dirty = contents->SeriesAllDirtyCount();
    TAddress cells(contents, 42);
    // Without a service the link's use is given back at once.
    EXPECT_EQ(CGSetFormulaAddress(&cells, contents, 0, series, kListTagSeriesY), kCgChanged);
    EXPECT_EQ(contents->ReferenceList()->CountUsed(), 0);
    // The series is marked dirty even though no formula came of it. The successful link further
    // down therefore brings the total to dirty + 2.
    EXPECT_EQ(contents->SeriesAllDirtyCount(), dirty + 1);

    CFakeFormulaService* service = Service();
    EXPECT_EQ(CGSetFormulaAddress(&cells, contents, 0, series, kListTagSeriesY), kCgChanged);
    ASSERT_EQ(service->heard.size(), 1u);
    EXPECT_EQ(service->heard[0].message, CFakeFormulaService::kMsgCgFromAddress);
    // The part number of the source address, 42, must reach the service unchanged; the entry
    // number of the new link travels separately as the address part.
    EXPECT_EQ(service->heard[0].sourcePart, 42u);
    const int32_t entry = contents->ReferenceList()->FindReference(series, kListTagSeriesY);
    ASSERT_GT(entry, 0);
    EXPECT_EQ(service->heard[0].addressPart, static_cast<uint32_t>(entry));
    EXPECT_EQ(contents->ReferenceList()->UseCountAt(entry), 1) << "the new formula keeps its link";
    EXPECT_EQ(list->Formula(), kFormulaMade);
    EXPECT_EQ(contents->SeriesAllDirtyCount(), dirty + 2);
    // Linking it again replaces the formula: still one use.
    EXPECT_EQ(CGSetFormulaAddress(&cells, contents, kFormulaMade, series, kListTagSeriesY),
              kCgChanged);
    EXPECT_EQ(contents->ReferenceList()->UseCountAt(entry), 1);

    // A service that throws: the exception reaches the caller and the request's use is gone.
    service->fail = true;
    EXPECT_ERROR_STATUS(
        CGSetFormulaAddress(&cells, contents, kFormulaMade, series, kListTagSeriesY),
        kStatusBadParameter);
    // The remaining use belongs to the formula linked before the failure. A count of 2 would mean
    // that the exception skipped the release, and 0 that it took the older formula's use as well.
    EXPECT_EQ(contents->ReferenceList()->UseCountAt(entry), 1);
}

TEST_F(FormulaLinksTest, NumberFormatsAreListProperties) {
    TFormatDocument doc;
    contents->SetChartDocument(doc.document);
    const TValue reference(kTypeFormatReference, FormatReference(0, doc.format));
    // The format is passed as a reference value but stored in the list as the plain format number;
    // reading the property packs it into the same reference again.
    EXPECT_EQ(list->SetProperty(kPropValueFormat, &reference, nullptr), kCgChanged);
    EXPECT_EQ(list->PicFormat(), doc.format);
    TValue out;
    EXPECT_EQ(list->GetProperty(kPropValueFormat, &out, nullptr, false), 0);
    EXPECT_EQ(static_cast<uint32_t>(out.payload), FormatReference(0, doc.format));
    // The contents outlives doc, which releases its document at the end of the test, so the
    // contents is detached first.
    contents->SetChartDocument(nullptr);
}

// Gives the list one of each thing it can hold (a format use, a pooled text and a formula) and
// then checks that taking it out returns them all.
TEST_F(FormulaLinksTest, TakenOutOfItsDocumentAListGivesBackFormulaCellsTextsAndFormat) {
    CFakeFormulaService* service = Service();
    TFormatDocument doc;
    contents->SetChartDocument(doc.document);
    // Taken before the list receives the format, so the list's own use shows as exactly one more
    // and has to be gone again at the end.
    const int32_t usesBefore = doc.Uses();
    const TValue reference(kTypeFormatReference, FormatReference(0, doc.format));
    ASSERT_EQ(list->SetProperty(kPropValueFormat, &reference, nullptr), kCgChanged);
    EXPECT_EQ(doc.Uses(), usesBefore + 1);
    TValue* word = StringValue(u"north");
    ASSERT_GT(list->InsertInOrder(word, 0), 0);
    word->Release();
    // The word is the first text in the pool, so it has index 1, with the new cell as its single
    // user.
    EXPECT_EQ(contents->StringPool()->UseCountAt(1), 1);
    TValue out;
    // Called for its side effect: reading the text makes a formula for a list that has none. The
    // text itself is not looked at.
    list->GetProperty(kPropCgFormulaText, &out, nullptr, false);
    ASSERT_EQ(list->Formula(), kFormulaMade);

    // Taking out empties the list but does not destroy it, so its formula, cells and format can
    // still be queried below.
    list->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(service->heard.back().message, CFakeFormulaService::kMsgCgDelete);
    EXPECT_EQ(list->Formula(), 0);
    // The delete request takes no use of its own; the formula's use is given up by the
    // contents' calculation interface when the service drops the formula.
    EXPECT_EQ(contents->ReferenceList()->CountUsed(), 1);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(contents->StringPool()->UseCountAt(1), 0) << "the text cell gave its text back";
    EXPECT_EQ(list->PicFormat(), 0);
    EXPECT_EQ(doc.Uses(), usesBefore);
    contents->SetChartDocument(nullptr);
}

// The list points back to its contents without keeping it alive. When the contents goes, that
// pointer must become null, and later calls on the list have to manage without it.
TEST_F(FormulaLinksTest, AListThatOutlivesItsContentsNeverReachesIt) {
    auto* other = new CGContents();
    auto* kept = new CGValueList(other, nullptr, kListTagCategories, 0);
    // The contents takes its own reference here, so the list has two holders and survives when the
    // contents lets go.
    other->AddValueList(kept);
    TValue* word = StringValue(u"east");
    ASSERT_EQ(kept->InsertInOrder(word, 0), 1);
    word->Release();
    other->Release(); // the list is still held here
    EXPECT_EQ(kept->Contents(), nullptr);
    CStr into;
    ASSERT_NE(kept->GetTextAt(1, &into, 0), nullptr) << "the list keeps the pool of its texts";
    EXPECT_EQ(into.ToUTF16(), u"east");
    // Giving the texts back needs the pool but no contents, so this must also work with Contents()
    // null.
    kept->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(kept->Count(), 0);
    kept->Release();
}

TEST_F(FormulaLinksTest, ACopyInTheSameChartHoldsItsOwnTexts) {
    TValue* word = StringValue(u"west");
    ASSERT_GT(list->InsertInOrder(word, 0), 0);
    word->Release();
    // The word was inserted after the numbers, so the last cell is the text cell; its index names
    // the entry in the shared pool.
    const int32_t text = list->CellAt(list->Count()).GetTextIndex();
    TClonePB pb;
    // No destination is set, so the copy stays in the same contents and shares its string pool.
    // Its text cell adds a use to the entry, from 1 to 2.
    auto* copy = static_cast<CGValueList*>(list->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(contents->StringPool()->UseCountAt(text), 2);
    // Gives back the copy's use alone. If cloning had not counted it, this would drop the
    // original's use and the text read below could be lost.
    copy->FlattenExtra(kFlattenTakenOut, nullptr);
    copy->Release();
    CStr into;
    ASSERT_NE(list->GetTextAt(list->Count(), &into, 0), nullptr);
    EXPECT_EQ(into.ToUTF16(), u"west");
}

// Copying between documents has two stages. Clone makes the list at once, with its cells and texts
// in the target; the format and the formula follow when the copy operation is closed, since they
// need the finished copies on the other side.
TEST_F(FormulaLinksTest, ACopyIntoAnotherDocumentTakesItsFormulaFormatAndTexts) {
    CFakeFormulaService* service = Service();
    TFormatDocument source;
    TFormatDocument target;
    contents->SetChartDocument(source.document);
    const TValue reference(kTypeFormatReference, FormatReference(0, source.format));
    ASSERT_EQ(list->SetProperty(kPropValueFormat, &reference, nullptr), kCgChanged);
    TValue* word = StringValue(u"south");
    // Position 4 follows the three numbers of the fixture; the copy is expected to have its text
    // at the same position.
    ASSERT_EQ(list->InsertInOrder(word, 0), 4);
    word->Release();
    TValue out;
    list->GetProperty(kPropCgFormulaText, &out, nullptr, false);
    ASSERT_EQ(list->Formula(), kFormulaMade);

    // The target document already holds the copies of the contents and the series.
    auto* targetContents = new CGContents();
    targetContents->SetChartDocument(target.document);
    auto* targetSeries = new CGSeries(targetContents);
    // Phase 0 opens the copy operation. It has to come before the AddClone calls, because copies
    // are recorded only while an operation is open.
    ASSERT_TRUE(target.document->CloneControlSelf(0, CMivoDocument::kCloneKindCopy, nullptr));
    target.document->AddClone(contents, nullptr, targetContents, nullptr);
    // These two pairs let the list's Clone find its new contents and series. Without them it would
    // have no target objects to attach the copy to.
    target.document->AddClone(series, nullptr, targetSeries, nullptr);
    TClonePB pb;
    pb.kind = CMivoDocument::kCloneKindCopy;
    pb.destination = target.document;
    auto* copy = static_cast<CGValueList*>(list->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Contents(), targetContents);
    EXPECT_EQ(copy->Series(), targetSeries);
    EXPECT_EQ(copy->Count(), 4);
    // The stacking state was worked out for the source's surroundings, so the copy must not carry
    // it over.
    EXPECT_EQ(copy->CacheState() & kCacheStacking, 0);
    CStr into;
    ASSERT_NE(copy->GetTextAt(4, &into, 0), nullptr);
    EXPECT_EQ(into.ToUTF16(), u"south");
    EXPECT_EQ(targetContents->StringPool()->Count(), 1) << "the text went into the target pool";
    // Phase 1 closes the operation and runs the transfer. The format, link and service checks only
    // make sense after this call.
    ASSERT_TRUE(target.document->CloneControlSelf(1, CMivoDocument::kCloneKindCopy, nullptr));

    // The transfer pass: the format into the target's list, the formula to the copy's link.
    EXPECT_GT(copy->PicFormat(), 0);
    EXPECT_GT(target.document->FormatList()->UseCountAt(copy->PicFormat()), 0);
    // The pair holds the source entry first and the target entry second. The numbers belong to two
    // different reference lists, so each is looked up in its own contents.
    ASSERT_EQ(service->transfers.size(), 1u);
    const int32_t targetEntry =
        targetContents->ReferenceList()->FindReference(targetSeries, kListTagSeriesY);
    EXPECT_EQ(service->transfers[0].second, static_cast<uint32_t>(targetEntry));
    EXPECT_EQ(
        service->transfers[0].first,
        static_cast<uint32_t>(contents->ReferenceList()->FindReference(series, kListTagSeriesY)));
    EXPECT_EQ(contents->ReferenceList()->UseCountAt(service->transfers[0].first), 1)
        << "the source link's entry was taken for the move only";

    // The copy gives back its texts, format and formula while the target contents and series still
    // exist, and only then are the three released.
    copy->FlattenExtra(kFlattenTakenOut, nullptr);
    copy->Release();
    targetSeries->Release();
    targetContents->Release();
    contents->SetChartDocument(nullptr);
}

TEST_F(FormulaLinksTest, AFullListIsToldToTheUserThroughTheModuleDocument) {
    TTestApplication application;
    auto* document = new CMivoDocument;
    contents->SetChartDocument(document);
    auto* full = NewList(nullptr, kListTagCategories2, 0);
    const TGValue cell = TGValue::Number(1);
    // The cast picks the overload that takes a raw cell, so filling the list to its limit needs no
    // TValue per step. All of these inserts must succeed without a note.
    for (int32_t i = 0; i < kMaxListValues; ++i)
        full->InsertInOrder(static_cast<const void*>(&cell));
    const double one = 1;
    TValue number(kTypeDouble, &one, 8, false);
    // One value past the limit is refused: the result is 0, where a successful insert gives the
    // position from 1 up.
    EXPECT_EQ(full->InsertInOrder(&number, 0), 0);
    ASSERT_EQ(application.alerts.size(), 1u);
    EXPECT_EQ(application.alerts[0].first, kCgNoteAlert);
    // The test never creates the module document itself; finding it under this kind shows that
    // reporting the note brought it into being.
    EXPECT_NE(dynamic_cast<CGModuleDocument*>(document->LookupModuleDocument(kCgModuleKind)),
              nullptr);
    EXPECT_EQ(notes.size(), 1u) << "the hook hears the note too";
    contents->SetChartDocument(nullptr);
    document->Release();
}

TEST_F(FormulaLinksTest, ACopiedChartObjectIsRecordedWithTheTargetDocument) {
    auto* target = new CMivoDocument;
    auto* copy = new CGSeries(contents);
    series->SetObjectFlags(kSelHidden);
    ASSERT_TRUE(target->CloneControlSelf(0, CMivoDocument::kCloneKindCopy, nullptr));
    TClonePB pb;
    pb.destination = target;
    // With a result already present, Clone makes no object of its own. It copies the common state,
    // here the object flags, into this one and records the pair.
    pb.result = copy; // the class made its copy
    EXPECT_EQ(series->Clone(&pb), copy);
    EXPECT_EQ(copy->ObjectFlags(), kSelHidden);
    CMivoDocument::TClonedPiece piece;
    EXPECT_GT(target->FindClone(series, nullptr, 0, &piece), 0);
    EXPECT_EQ(piece.clone, copy);
    // Phase 2 ends the operation and drops what was recorded, which is why the count below can be
    // 0 although one pair was found before.
    ASSERT_TRUE(target->CloneControlSelf(2, CMivoDocument::kCloneKindCopy, nullptr));
    // Without an open copy operation nothing is recorded.
    TClonePB plain;
    plain.destination = target;
    plain.result = copy;
    series->Clone(&plain);
    EXPECT_EQ(target->CloneCount(), 0);
    copy->Release();
    target->Release();
}

// Copied into another document, an axis brings its number format into the target's format
// list and its title formula moves to the copy's link.
TEST_F(FormulaLinksTest, AnAxisCopiedIntoAnotherDocumentTakesItsFormatAndTitleFormula) {
    CFakeFormulaService* service = Service();
    TFormatDocument source;
    TFormatDocument target;
    contents->SetChartDocument(source.document);
    auto* axis = new CGScaler(contents, contents, kListTagSeriesY, 0x16B582A);
    axis->SetNumberFormat(source.format);
    // Does by hand what making a title formula would do: takes one use of the entry for this axis
    // and tag, then stores the formula number in the axis. Both are needed, since the transfer
    // looks for the formula and its link.
    CGLinkAddress(contents, axis, 0x7D01A, nullptr);
    axis->SetFormula(0x7D01A, kFormulaMade);

    auto* targetContents = new CGContents();
    targetContents->SetChartDocument(target.document);
    // Counted before the copy because the target list already has this format; the copy should add
    // a use to it and not a second format.
    const int32_t targetUses = target.Uses();
    ASSERT_TRUE(target.document->CloneControlSelf(0, CMivoDocument::kCloneKindCopy, nullptr));
    // Only the contents is recorded beforehand. The axis has no series to look up, and its own
    // Clone makes the copy.
    target.document->AddClone(contents, nullptr, targetContents, nullptr);
    TClonePB pb;
    pb.kind = CMivoDocument::kCloneKindCopy;
    pb.destination = target.document;
    auto* copy = dynamic_cast<CGScaler*>(axis->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Contents(), targetContents);
    ASSERT_TRUE(target.document->CloneControlSelf(1, CMivoDocument::kCloneKindCopy, nullptr));

    // Both documents hold the same picture, so the transfer must match the source's format to the
    // one already in the target instead of adding another.
    EXPECT_EQ(copy->NumberFormat(), target.format) << "the target's own format of that picture";
    EXPECT_EQ(target.Uses(), targetUses + 1) << "the copy holds a use of it";
    ASSERT_EQ(service->transfers.size(), 1u);
    const int32_t from = contents->ReferenceList()->FindReference(axis, 0x7D01A);
    EXPECT_EQ(service->transfers[0].first, static_cast<uint32_t>(from));
    EXPECT_EQ(service->transfers[0].second,
              static_cast<uint32_t>(targetContents->ReferenceList()->FindReference(copy, 0x7D01A)));
    // The transfer takes the source entry for a moment; the count must return to the single use
    // taken by CGLinkAddress above.
    EXPECT_EQ(contents->ReferenceList()->UseCountAt(from), 1)
        << "the source link's entry was taken for the move only";

    copy->Release();
    axis->Release();
    targetContents->Release();
    contents->SetChartDocument(nullptr);
}
