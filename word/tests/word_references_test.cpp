// References into a text: named markers noted with the pages they are drawn on, the pages of
// index entries and headings, tokens of the index-entry list, the text of an entry's range, the
// dependants recalculated per key, and markers, entries and references kept when stored.
#include "calc/calculator/calc_interface.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/tests/cluster_item_bytes.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "print/postscript/flatten_state.h"
#include "storage/documents/index_list.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"
#include "word/text_selection_value.h"
#include "word/word_ref_admin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

// A drawing focus of an output with a flatten state and a page number (or, without
// `withProperty`, one that lacks the property interface).
class TOutputFocus final : public IFocusFlattenState, public IVLProperty {
public:
    explicit TOutputFocus(bool withProperty) : withProperty(withProperty) {}
    // Each cast picks the base subobject that matches the requested interface, so the caller gets
    // the right address. With `withProperty` false, a request for IID_IVLProperty falls through to
    // null, which sets up the missing-interface case.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IFocusFlattenState) return static_cast<IFocusFlattenState*>(this);
        if (iid == IID_IVLProperty && withProperty) return static_cast<IVLProperty*>(this);
        return nullptr;
    }
    // The tests keep the focus on the stack, so counting is inert: both calls return 1 and Release
    // must not delete.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    IFlattenStore* Store() override { return &store; }
    // Knows the page-number tag and refuses the rest with -1. `page` is read at the time of the
    // call, so a test can change it between two collections on the same focus.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag != kFocusPropPageNumber) return -1;
        out->Set(kTypeInt32, static_cast<uintptr_t>(page));
        return 0;
    }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override { return -1; }
    // The entries noted under "PageRefList".
    std::vector<TPageRef> Noted() {
        // Goes through the output level of the flatten store by key name, and gives an empty
        // vector while nothing is stored there. Both the fetched object and the list interface
        // acquired from it are released here; the entries are copied out first.
        IKeyedObjectTable* table = store.Table(kFlattenLevelOutput);
        IVLUnknown* stored = table->FetchObject(table->KeyOfName(kPageRefListKey), IID_IVLUnknown);
        std::vector<TPageRef> refs;
        if (!stored) return refs;
        auto* list = static_cast<IPageRefList*>(stored->AcquireInterface(IID_IPageRefList));
        for (int32_t i = 0; list && i < list->PageRefCount(); ++i)
            refs.push_back(list->PageRefAt(i));
        if (list) list->Release();
        stored->Release();
        return refs;
    }
    int32_t page = 3;

private:
    bool withProperty;
    TFlattenStore store;
};

// Stands in for the calculation service: the override notes the key of each request in order and
// recalculates nothing. The using declaration keeps the base class's other overloads visible,
// which the override would otherwise hide.
class TKeyRecordingCalculator final : public CCalculator {
public:
    using CCalculator::RecalcDependees;
    void RecalcDependees(CObject*, int32_t key, bool) override { keys.push_back(key); }
    std::vector<int32_t> keys;
};

// Pages by position: before 10 page 1, then page 2.
bool PageOfPosition(CWordContents*, int32_t position, CObject*, int16_t* page) {
    *page = position < 10 ? 1 : 2;
    return true;
}
// Paragraphs starting with 'H' are headings of level 1.
int32_t HeadingLevel(CWordContents* text, int32_t position) {
    // Looks at a single character, so a paragraph that holds only its mark yields "\r" and level
    // 0. In u"Heading\rtext of it\r\rHead\r" the paragraphs start at 0, 8, 19 and 20, and those at
    // 0 and 20 are headings.
    return TextChars(text->TextBlocks(), position, 1) == u"H" ? 1 : 0;
}

// One call of Report, held by value. The heading's text and runs are copied during the call
// because all headings of a collection pass through the same record.
struct TReported {
    int32_t number;
    TPages pages;
    std::u16string heading; // the heading's text the collection was handed
    std::vector<uint16_t> runs;
};
// The collection's user data, with the reports behind it.
struct TCollected {
    // Must stay the first member. GetPagesXREF is handed the address of the whole structure and
    // finds the mode and heading record there, while Report casts that same address back to
    // TCollected to reach `reported`.
    TPagesXREFContext context;
    std::vector<TReported>* reported;
};
// The text and the run table of a heading's record.
std::u16string HeadingText(TRecord* record) {
    // A null record, an absent element, a value of another type and a null payload all end as an
    // empty text, so a report made without a heading, as for index entries, needs no special case.
    TempRef<TValue> text(record ? record->LookupElement(kElemDirectObject) : nullptr);
    if (!text || text->Type() != kCStrClassTag || !text->payload) return u"";
    return reinterpret_cast<CStr*>(text->payload)->ToUTF16();
}
// Reads the runs through their flattened form: a 4-byte count, then two 16-bit numbers per run.
// One run therefore takes 8 bytes and comes back as two numbers. A missing or differently typed
// value gives an empty vector.
std::vector<uint16_t> HeadingRuns(TRecord* record) {
    TempRef<TValue> runs(record ? record->LookupElement(kElemHeadingRuns) : nullptr);
    std::vector<uint16_t> out;
    if (!runs || runs->Type() != kTypeHeadingRuns) return out;
    const uint16_t raw = kFlattenNoType | kFlattenNoLength;
    // The size must be asked with the same flags that Flatten gets below, since the stream writes
    // straight into this buffer.
    std::vector<uint8_t> bytes(static_cast<size_t>(runs->FlattenSize(raw)));
    TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    runs->Flatten(&stream, raw);
    uint32_t count = 0;
    if (bytes.size() < 4) return out;
    std::memcpy(&count, bytes.data(), 4);
    // Bounded by the bytes really present, so a count larger than the data cannot make the copy
    // read past the buffer. For one run in 8 bytes this is min(2, 2) = 2.
    out.resize(std::min<size_t>(count * 2, (bytes.size() - 4) / 2));
    if (!out.empty()) std::memcpy(out.data(), bytes.data() + 4, out.size() * 2);
    return out;
}
// Runs inside GetPagesXREF, once per entry or heading. `pages` is copied by value and the heading
// record is read at once, so nothing in `reported` depends on memory the collector reuses.
void Report(void* userData, int32_t number, const TPages* pages) {
    auto* data = static_cast<TCollected*>(userData);
    data->reported->push_back(
        {number, *pages, HeadingText(data->context.heading), HeadingRuns(data->context.heading)});
}

class WordReferencesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The two lookup calls are process-wide. Setting null returns the call in force, which is
        // kept for TearDown, so each test starts with none and installs its own when it needs
        // pages or headings.
        pageLookup = SetPageLookupCall(nullptr);
        headingLevel = SetHeadingLevelCall(nullptr);
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = place->Blocks();
    }
    void TearDown() override {
        SetPageLookupCall(pageLookup);
        SetHeadingLevelCall(headingLevel);
        delete place;
        KernelTest::TearDown();
    }
    // Makes a marker over [from, to) and returns its element code, which MarkerEntry and
    // AddElementName take. Its two text pointers go into the record and are not freed here, unlike
    // those in IndexEntry.
    uint32_t Marker(int32_t from, int32_t to, uint16_t flags) {
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(from, 0);
        record.head.range.end = blocks->NewTPAt(to, kTPAfter);
        record.head.flags = flags;
        return text->TextMarkers(true)->CreateTextElem(&record);
    }
    // The pointers only describe the range for the call and are freed straight after it; the entry
    // can still be resolved to its positions later, as the token test does.
    uint32_t IndexEntry(int32_t from, int32_t to) {
        const TTextRange r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        const uint32_t code = text->CreateINDEXEntry(r, 0, 0);
        blocks->FreeTP(r.start);
        blocks->FreeTP(r.end);
        return code;
    }
    // Runs one collection in the given mode. Both `heading` and `reported` are locals that the
    // context points to, so they have to outlive the call; the status goes out separately because
    // a refusal also leaves the vector empty.
    std::vector<TReported> Pages(int32_t mode, int32_t* status) {
        std::vector<TReported> reported;
        TRecord heading;
        TCollected data{{mode, {}, &heading}, &reported};
        *status = text->GetPagesXREF(place->document, &Report, &data);
        return reported;
    }
    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    TPageLookupCall pageLookup = nullptr;
    THeadingLevelCall headingLevel = nullptr;
};

TEST_F(WordReferencesTest, NamedMarkersAreNotedOnThePageWhereTheyStart) {
    place->Insert(0, u"alpha beta gamma delta");
    const uint32_t named = Marker(6, 10, kMarkerIsName);
    text->AddElementName(CStr(u"beta"), named);
    Marker(0, 5, 0); // an index marker: never noted
    // Covers "gamma delta", 11 to 22. The first page below ends at 16, so this marker starts on it
    // and runs over onto the second.
    const uint32_t across = Marker(11, 22, kMarkerIsName);
    text->AddElementName(CStr(u"rest"), across);
    TOutputFocus focus(true);
    const TTextRange firstPage{blocks->NewTPAt(0, 0), blocks->NewTPAt(16, 0), 0};
    text->CollectPageReferences(firstPage, static_cast<IFocusFlattenState*>(&focus));
    text->CollectPageReferences(
        firstPage, static_cast<IFocusFlattenState*>(&focus)); // drawn twice: noted twice
    // A noted reference is the text's component index, the marker's entry number and the page the
    // focus reported, here 3. The entry numbers are looked up because the element codes are not
    // what is noted.
    const int32_t number = text->ComponentIndex();
    const int32_t beta = text->TextMarkers(false)->MarkerEntry(named, nullptr);
    const int32_t rest = text->TextMarkers(false)->MarkerEntry(across, nullptr);
    const std::vector<TPageRef> twice{
        {number, beta, 3}, {number, rest, 3}, {number, beta, 3}, {number, rest, 3}};
    EXPECT_EQ(focus.Noted(), twice);
    // On the next page the marker that started before it is not noted again.
    focus.page = 4;
    const TTextRange secondPage{blocks->NewTPAt(16, 0), blocks->NewTPAt(22, 0), 0};
    text->CollectPageReferences(secondPage, static_cast<IFocusFlattenState*>(&focus));
    EXPECT_EQ(focus.Noted(), twice);
    // An output without the page's property interface is a fault of the output.
    TOutputFocus broken(false);
    // Declared outside the try so that the expectation also fails when nothing is thrown. The
    // caught exception is counted and is released here after its class is checked.
    bool missing = false;
    try {
        text->CollectPageReferences(firstPage, static_cast<IFocusFlattenState*>(&broken));
    } catch (CException* e) {
        missing = e->IsA(kCMissingInterfaceClassTag);
        e->Release();
    }
    EXPECT_TRUE(missing);
    for (const int32_t p : {firstPage.start, firstPage.end, secondPage.start, secondPage.end})
        blocks->FreeTP(p);
}

TEST_F(WordReferencesTest, ThePagesOfIndexEntriesAndHeadings) {
    place->Insert(0, u"Heading\rtext of it\r\rHead\r");
    SetPageLookupCall(&PageOfPosition);
    SetHeadingLevelCall(&HeadingLevel);
    // Positions below 10 are on page 1. The entry at 12 to 15 gives pages 2 to 2, the one at 5 to
    // 15 gives 1 to 2. They are numbered by creation, so the entry that comes later in the text is
    // number 1.
    IndexEntry(12, 15); // on page 2 alone
    IndexEntry(5, 15);  // across pages 1 and 2
    // Starts at a value that is not success, so a call that leaves the status alone cannot pass
    // the check.
    int32_t status = -1;
    std::vector<TReported> entries = Pages(kPagesIndexEntries, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(
        (std::vector<int32_t>{entries[0].number, entries[0].pages.first, entries[0].pages.last,
                              entries[1].number, entries[1].pages.first, entries[1].pages.last}),
        (std::vector<int32_t>{1, 2, 2, 2, 1, 2}));
    EXPECT_EQ(entries[0].pages.one, 1);
    // Headings: "Heading" and "Head"; the empty paragraph (only its mark) is none.
    std::vector<TReported> headings = Pages(kPagesHeadings, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_EQ(headings[0].pages.first, 1);
    EXPECT_EQ(headings[1].pages.first, 2);
    // Each heading's text, without its mark, and its one run go to the collector first.
    EXPECT_EQ(headings[0].heading, u"Heading");
    EXPECT_EQ(headings[1].heading, u"Head");
    // A run is two numbers, so size 2 means a single run; its first number is 4, the length of
    // "Head" without the mark.
    ASSERT_EQ(headings[1].runs.size(), 2u);
    EXPECT_EQ(headings[1].runs[0], 4);

    // A mode other than the two collections is refused before anything is reported, which the
    // empty vector and the status show together.
    EXPECT_EQ(Pages(5, &status).size(), 0u);
    EXPECT_EQ(status, kStatusPagesRefused);
    EXPECT_EQ(text->GetPagesXREF(nullptr, nullptr, nullptr), 0) << "the text takes part";
    // The second argument selects the bits to change. While this flag is set, both a real
    // collection and the bare query with null arguments are refused; it is cleared again before
    // the fixture tears the text down.
    text->SetTextFlags(kTextFlagUndoStore, kTextFlagUndoStore);
    EXPECT_EQ(Pages(kPagesIndexEntries, &status).size(), 0u);
    EXPECT_EQ(status, kStatusPagesRefused);
    EXPECT_EQ(text->GetPagesXREF(nullptr, nullptr, nullptr), kStatusPagesRefused);
    text->SetTextFlags(0, kTextFlagUndoStore);
}

// A copy of a text's index list (as a copy of the component takes its lists) is an index
// list with the same entries, so that the copy's index-entry lookups read it as one.
TEST_F(WordReferencesTest, ACopyOfTheIndexListIsAnIndexList) {
    place->Insert(0, u"alpha beta");
    IndexEntry(0, 5);
    IndexEntry(6, 10);
    CINDEXList* index = text->IndexList(false);
    ASSERT_NE(index, nullptr);
    TClonePB pb;
    pb.destination = text;
    CObject* made = index->Clone(&pb);
    // Checked before the static_cast below: a clone of a plainer list class would have the same
    // entries but not be usable as an index list.
    ASSERT_TRUE(CObject::IsA(made, kCINDEXListClassTag));
    auto* copy = static_cast<CINDEXList*>(made);
    EXPECT_EQ(copy->Count(), 2);
    EXPECT_EQ(copy->EntryMarker(1), index->EntryMarker(1));
    EXPECT_EQ(copy->EntryMarker(2), index->EntryMarker(2));
    // `copy` is the same object under another type, so this one release ends both.
    made->Release();
}

TEST_F(WordReferencesTest, TokensOfTheIndexListAndTheTextOfAnEntrysRange) {
    place->Insert(0, u"zero one two three four five");
    IndexEntry(10, 15);
    CINDEXList* index = text->IndexList(false);
    ASSERT_NE(index, nullptr);
    TValue first(kTypeInt32, 1);
    TToken entry(index, &first);
    TTextRangeInfo range;
    // The range comes back as text pointers that belong to the caller, hence the two FreeTP calls
    // once the positions are read.
    text->RangeOfToken(&entry, &range, true, false);
    EXPECT_EQ(blocks->PosOfTP(range.start), 10);
    EXPECT_EQ(blocks->PosOfTP(range.end), 15);
    blocks->FreeTP(range.start);
    blocks->FreeTP(range.end);
    // Another object's token, an entry whose marker is gone.
    TStyledTextPlace elsewhere;
    TToken foreign(elsewhere.Text(), nullptr);
    EXPECT_ERROR_STATUS(text->RangeOfToken(&foreign, &range, true, false), kStatusNoTextRange);
    // Adds entry 2 with the code of a marker that was never made, so the list knows the entry
    // while its range cannot be resolved.
    index->AddEntry(ElementCode(kElemKindMarker, 40));
    TValue second(kTypeInt32, 2);
    TToken dangling(index, &second);
    EXPECT_ERROR_STATUS(text->RangeOfToken(&dangling, &range, true, false), kStatusNoTextRange);

    CStr pattern;
    // The expected text is built from the same resource pattern, with parameters 0 and 1 replaced
    // by the start and end positions, so the test does not depend on the wording.
    ResGetString(5000, 9, &pattern, nullptr);
    TempRef<CStr> said(text->TextMarkerRangeText(index->EntryMarker(1), nullptr));
    ASSERT_NE(said.Get(), nullptr);
    CStr expected = pattern;
    const CStr from("10"), to("15");
    expected.ReplaceParam(&from, 0);
    expected.ReplaceParam(&to, 1);
    EXPECT_EQ(said->ToUTF16(), expected.ToUTF16());
    if (!pattern.IsEmpty()) {
        const std::u16string s = said->ToUTF16();
        EXPECT_LT(s.find(u"10"), s.find(u"15"));
    }
    // Filled beforehand so that the check proves the call empties the string for a marker it
    // cannot find, rather than leaving it untouched.
    CStr none(u"kept?");
    text->TextMarkerRangeText(ElementCode(kElemKindMarker, 40), &none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(WordReferencesTest, TheNamesDictionaryAnswersTokensAndRangeTexts) {
    place->Insert(0, u"zero one two three four five");
    const uint32_t named = Marker(10, 15, kMarkerIsName);
    text->AddElementName(CStr(u"middle"), named);
    CUDict* names = text->CalcPropertyDict(false);
    ASSERT_NE(names, nullptr);
    const int32_t entry = names->Lookup(CStr(u"middle"));
    // The names dictionary takes the entry number as the part code and hands the same number back
    // inside the token, whose object is the text and not the dictionary.
    TValue part(kTypeIndex, static_cast<uintptr_t>(entry));
    TValue token;
    ASSERT_EQ(names->GetProperty(kPropNameToken, &token, &part, false), 0);
    ASSERT_TRUE(TToken::IsToken(&token));
    EXPECT_EQ(static_cast<TToken*>(&token)->Object(), text);
    EXPECT_EQ(static_cast<TToken*>(&token)->PartCode()->payload, static_cast<uintptr_t>(entry));
    TValue said;
    ASSERT_EQ(names->GetProperty(kPropNameRangeText, &said, &part, false), 0);
    TempRef<CStr> expected(text->TextMarkerRangeText(named, nullptr));
    TempRef<CStr> got(said.AcquireStr());
    ASSERT_NE(got.Get(), nullptr);
    EXPECT_EQ(got->ToUTF16(), expected->ToUTF16());
}

TEST_F(WordReferencesTest, OnlyTheEntriesOfTheKeyRecalculateAndForeignMarkersAreNeverFollowed) {
    place->Insert(0, u"some marked text");
    const uint32_t marker = Marker(5, 11, kMarkerIsName);
    CWordRefAdmin* admin = text->RefAdmin(true);
    // Keys 5, 6 and 5 on one marker: notifying key 5 must count two references and request two
    // recalculations, leaving the one with key 6 alone.
    admin->AddReference(0, marker, 5);
    admin->AddReference(1, marker, 6);
    admin->AddReference(2, marker, 5);
    // Two references that lead to no marker: one names a formula element, the other marker 9,
    // which was not made. MarkerOf answers 0 for both. AddReference returns the entry number used
    // to ask.
    const int32_t foreign = admin->AddReference(0, ElementCode(kElemKindFormula, 1), 7);
    const int32_t missing = admin->AddReference(3, ElementCode(kElemKindMarker, 9), 8);
    auto* service = new TKeyRecordingCalculator;
    CMivoService::RegisterService(service, kServiceCalculator);
    EXPECT_EQ(admin->NotifyReferences(text, 5), 2);
    EXPECT_EQ(service->keys, (std::vector<int32_t>{5, 5}));
    // Taken out of the registry before the test gives up its own reference, so no later lookup
    // finds the recording service.
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    service->Release();
    EXPECT_EQ(admin->MarkerOf(1, text), marker);
    EXPECT_EQ(admin->MarkerOf(foreign, text), 0u);
    EXPECT_EQ(admin->MarkerOf(missing, text), 0u);
}

TEST_F(WordReferencesTest, MarkersIndexEntriesAndReferencesSurviveStoringAndReading) {
    place->Insert(0, u"a named place and an entry");
    const uint32_t named = Marker(2, 7, kMarkerIsName);
    text->AddElementName(CStr(u"place"), named);
    IndexEntry(21, 26);
    text->RefAdmin(true)->AddReference(4, named, 12);
    text->SetClusterDirty();
    gClassList->FlattenCluster(&place->cluster);
    // From here on `text`, `blocks` and other objects of the cluster are gone; dereferencing the
    // cluster below reads them anew, and everything after goes through `read`.
    place->cluster.DisposeClusterObjects();
    auto* read = static_cast<CWordContents*>(*place->cluster);
    ASSERT_NE(read, nullptr);
    CUDict* names = read->CalcPropertyDict(false);
    ASSERT_NE(names, nullptr);
    TValue code;
    ASSERT_GT(names->Lookup(CStr(u"place")), 0);
    // The dictionary's value is the marker's element code. The reference at the end is compared
    // with this code as read, which ties the name and the reference to the same stored marker.
    names->VGetAt(names->Lookup(CStr(u"place")), &code);
    TTextElemRecord record;
    ASSERT_TRUE(
        read->TextMarkers(false)->GetTextElem(static_cast<uint32_t>(code.payload), &record));
    EXPECT_EQ(read->TextBlocks()->PosOfTP(record.head.range.start), 2);
    CINDEXList* index = read->IndexList(false);
    ASSERT_NE(index, nullptr);
    TValue first(kTypeInt32, 1);
    TToken entry(index, &first);
    TTextRangeInfo range;
    read->RangeOfToken(&entry, &range, true, false);
    EXPECT_EQ(read->TextBlocks()->PosOfTP(range.start), 21);
    read->TextBlocks()->FreeTP(range.start);
    read->TextBlocks()->FreeTP(range.end);
    CWordRefAdmin* admin = read->RefAdmin(false);
    ASSERT_NE(admin, nullptr);
    ASSERT_EQ(admin->Count(), 1);
    EXPECT_EQ(admin->EntryAt(1).flags, 4);
    EXPECT_EQ(admin->EntryAt(1).key, 12u);
    EXPECT_EQ(admin->MarkerOf(1, read), static_cast<uint32_t>(code.payload));
}

// The administrator's entries as a writer that stores high byte first leaves them: each
// entry's use count, flags, marker code and key turned. They read back as written here.
TEST_F(WordReferencesTest, ReferenceEntriesStoredHighByteFirstReadTheSame) {
    place->Insert(0, u"a named place");
    const uint32_t named = Marker(2, 7, kMarkerIsName);
    text->AddElementName(CStr(u"place"), named);
    CWordRefAdmin* admin = text->RefAdmin(true);
    admin->AddReference(4, named, 12);
    // The bytes of these values differ from each other, so a field left unturned shows: 0x102
    // would read as 0x201 and 0x01020304 as 0x04030201.
    admin->AddReference(0x102, named, 0x01020304);
    text->SetClusterDirty();
    gClassList->FlattenCluster(&place->cluster);
    // Taken while the administrator still exists; the item outlives the objects disposed of next
    // and is what the bytes are edited through.
    const RItem item = admin->DataItem();
    place->cluster.DisposeClusterObjects();
    cluster_item_bytes::Bytes b = cluster_item_bytes::ItemBytes(item);
    const size_t entry = kUseCountBytes + kRefElementBytes;
    ASSERT_EQ(b.size(), 2 * entry);
    // The fields lie at offsets 0, 4, 6 and 10 with widths 4, 2, 4 and 4. Each is reversed by
    // itself, since turning the entry as a whole would also change the order of the fields.
    for (size_t at = 0; at < b.size(); at += entry)
        for (const auto& [offset, width] :
             {std::pair<size_t, size_t>{0, 4}, {4, 2}, {6, 4}, {10, 4}})
            std::reverse(&b[at + offset], &b[at + offset + width]);
    cluster_item_bytes::SetItemBytes(item, b, false);
    // Reading is tried on its own first, so that a refused cluster fails here with its status and
    // not at the dereference below.
    ASSERT_EQ(cluster_item_bytes::ReadError(place->cluster), 0);
    auto* read = static_cast<CWordContents*>(*place->cluster);
    ASSERT_NE(read, nullptr);
    CWordRefAdmin* back = read->RefAdmin(false);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Count(), 2);
    const struct {
        uint16_t flags;
        uint32_t key;
    } expected[] = {{4, 12}, {0x102, 0x01020304}};
    // Entries are numbered from 1, the expected array from 0. The marker code is only required to
    // resolve, which it can do only if its own four bytes were turned back.
    for (int32_t i = 1; i <= 2; ++i) {
        EXPECT_EQ(back->EntryAt(i).flags, expected[i - 1].flags) << i;
        EXPECT_EQ(back->EntryAt(i).key, expected[i - 1].key) << i;
        EXPECT_NE(back->MarkerOf(i, read), 0u) << i;
    }
}

} // namespace
