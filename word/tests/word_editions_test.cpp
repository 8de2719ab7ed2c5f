// Editions of a text: a put that subscribes makes its edition a subscriber section of the
// document whose place is an edition element over what went in, the section list's requests
// for an address make and free such elements, and a new text's numbered default name.
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/item_addresses/address.h"
#include "storage/sections/section_list.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/text_access/plain_text_access.h"
#include "transfer/files/file_spec.h"
#include "word/testing/typing_place.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test its own text "one two three", in which "one" is 0 to 3, "two" is 4 to 7, "three"
// is 8 to 13 and 13 is the end; the end of a range is exclusive. Sections come about in two ways,
// through a put-data message or by cloning a model section, and both lead to an edition element in
// the text. The link is held from both sides: the section's place names the element's code, and
// the element stores the section's number. The helpers read either side, so a test can tell a lost
// section from a lost element.
class WordEditionsTest : public DispatchTest {
protected:
    // The base set-up runs first because the typing place is built on `main`. The inserted string
    // fixes the positions that the tests use as plain numbers.
    void SetUp() override {
        DispatchTest::SetUp();
        typing = new word_testing::TTypingPlace(main);
        text = typing->Text();
        blocks = typing->Blocks();
        typing->place.Insert(0, u"one two three");
    }
    // The typing place goes before the base tears down, the reverse of the set-up. `text` and
    // `blocks` were obtained from it and are not freed on their own.
    void TearDown() override {
        delete typing;
        DispatchTest::TearDown();
    }
    // Wraps the half-open range in a selection value of the text, so Range(4, 7) is "two". The
    // caller takes over the result and holds it in a TempRef.
    TValue* Range(int32_t from, int32_t to) {
        TTextRange r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        return text->SelectionValue(&r, nullptr, 0);
    }
    // The put-data message of a plain text at the range, subscribing as asked, with an
    // edition of the short file-specification type when `edition` is set.
    int32_t PutSubscribing(int32_t from, int32_t to, const std::string& chars, int16_t mode,
                           bool subscribe, bool edition, bool modeByPointer = false) {
        // The stream is built over the string's own buffer, hence the cast. `chars` has to outlive
        // the message, which it does as a parameter of this method.
        TempRef<TStream> stream(
            new TPtrStream(const_cast<char*>(chars.data()), static_cast<int32_t>(chars.size())));
        TempRef<CStr> encoding(CStr::Create("UTF-8"));
        auto* access = new XPlainTextAccess(stream.Get(), encoding.Get());
        TValue data(static_cast<IVLUnknown*>(access));
        // The local reference is given up only after `data` has been built from the access. From
        // here on the put reaches the access through `data` alone.
        access->Release();
        TempRef<TValue> where(Range(from, to));
        TToken target(text, where.Get());
        TMessage put(kMsgPutData, nullptr);
        put.SetElement(kElemDirectObject, &target, true);
        put.SetElement(kElemPutDataValue, &data, true);
        TValue type(kTypeTag, kPutTextAccess);
        put.SetElement(kElemPutDataType, &type, true);
        // The token exchange hands its mode as a pointer to it.
        TValue m = modeByPointer
                       ? TValue(kTypeInt16Pointer, reinterpret_cast<uintptr_t>(&mode))
                       : TValue(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(mode)));
        // By value, the mode is narrowed to 16 unsigned bits before it is widened, so a negative
        // mode does not fill the upper bits: -1 would go in as 0xFFFF. By pointer, it is the
        // address of this method's own parameter, which stays valid until the message has been
        // handled.
        put.SetElement(kElemPutDataMode, &m, true);
        TValue flag(kTypeBoolean, subscribe ? 1u : 0u);
        put.SetElement(kElemPutDataSubscribe, &flag, true);
        TFileSpec spec;
        spec.SetNativePath("/nowhere/edition.txt");
        TValue file(kTypeFileSpecPointer, reinterpret_cast<uintptr_t>(&spec));
        // Without an edition the element is left out of the message altogether instead of being
        // set to an empty value. The specification lives on the stack, so the pointer to it holds
        // only while this method runs.
        if (edition) put.SetElement(kElemPutDataEdition, &file, true);
        main->OpenGroup(true);
        // The status is kept in a variable so that the group is closed again before returning,
        // also when the put reports an error.
        const int32_t status = text->Message(&put);
        main->CloseGroup(true);
        return status;
    }
    CSectionList* Sections() { return typing->place.document->SectionList(); }
    // A section of the kind over [from, to) of the text, made as the section list copies one:
    // the text makes its edition element. Its number.
    static int32_t MakeSection(CWordContents* into, CSectionList* sections, CTextBlockList* b,
                               uint32_t kind, int32_t from, int32_t to, int16_t fileIndex = 0) {
        TSectionRecord record;
        record.kind = kind;
        record.fileIndex = fileIndex;
        record.kept1 = 0x1234;
        // The model gets an empty address, so it has no place in the text. Only the clone below is
        // given one, and that is what makes the text create an element.
        const int32_t model = sections->AddSection(TAddress(), record);
        TTextRange r{b->NewTPAt(from, 0), b->NewTPAt(to, 0), 0};
        TempRef<TValue> where(into->SelectionValue(&r, nullptr, 0));
        TToken at(into, where.Get());
        // The clone is made while the model still exists, so the two have different numbers.
        // Callers must use the returned number and not assume that the first section is 1.
        const int32_t made = sections->CloneSection(sections, model, &at, 0);
        sections->DeleteAt(model);
        return made;
    }
    int32_t MakeSection(uint32_t kind, int32_t from, int32_t to) {
        return MakeSection(text, Sections(), blocks, kind, from, to);
    }
    // The edition code of a section's place in the text (0 when it names no element there).
    static uint32_t EditionCodeOf(CSectionList* sections, CObject* in, int32_t section) {
        const TAddress place = sections->SectionPlace(section);
        // Both tests are needed. A section can be placed in another object, such as the text kept
        // for undo, and an address in this text can name an element of another kind; either gives
        // 0.
        return place.Object() == in && ElementKind(place.Part()) == kElemKindEdition ? place.Part()
                                                                                     : 0;
    }
    bool Changed(int32_t section) {
        TSectionRecord record;
        // False also when the section can't be read, so a false result alone does not prove that
        // the section still exists.
        return Sections()->ReadSection(section, &record) && (record.flags & kSectionUpdated);
    }
    // The live sections of the document.
    int32_t SectionCount() {
        int32_t n = 0;
        TSectionRecord record;
        // Section numbers start at 1, and Count() is only the upper bound of the numbers in use. A
        // deleted section may leave a number that no longer reads, so ReadSection decides what is
        // counted.
        for (int32_t i = 1; i <= Sections()->Count(); ++i)
            if (Sections()->ReadSection(i, &record)) ++n;
        return n;
    }
    // The live sections placed in the text (the undo record's kept text holds copies of its
    // own for deleted runs).
    int32_t SectionsInText() {
        int32_t n = 0;
        for (int32_t i = 1; i <= Sections()->Count(); ++i)
            if (EditionCodeOf(Sections(), text, i) != 0) ++n;
        return n;
    }
    // The edition elements besides the one over the end mark.
    int32_t EditionCount() {
        CWordEditions* editions = text->Editions(false);
        int32_t n = 0;
        TTextElemRecord record;
        for (int32_t i = 1; editions && i <= editions->Count(); ++i)
            if (editions->GetTextElem(ElementCode(kElemKindEdition, i), &record) &&
                record.head.Valid())
                ++n;
        // The reserved element is taken off, so 0 means that the list exists and holds no run. If
        // the text has no edition list at all, the result is -1.
        return n - 1;
    }
    // The edition element an address names, with its range as positions.
    bool EditionOf(const TAddress& place, TTextElemRecord* record, int32_t* from, int32_t* to) {
        // Looks the list up without creating it. `from` and `to` are written only when the result
        // is true; a freed element, whose head is no longer valid, gives false and leaves them as
        // they were.
        CWordEditions* editions = text->Editions(false);
        if (place.Object() != text || ElementKind(place.Part()) != kElemKindEdition || !editions ||
            !editions->GetTextElem(place.Part(), record) || !record->head.Valid())
            return false;
        *from = blocks->PosOfTP(record->head.range.start);
        *to = blocks->PosOfTP(record->head.range.end);
        return true;
    }

    word_testing::TTypingPlace* typing = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
};

TEST_F(WordEditionsTest, ASubscribingPutMakesASubscriberOverWhatWentIn) {
    ASSERT_EQ(PutSubscribing(4, 7, "TWO", kTransferModeDefault, true, true), 0);
    EXPECT_EQ(typing->Chars(), u"one TWO three");
    ASSERT_EQ(SectionCount(), 1);
    TSectionRecord record;
    ASSERT_TRUE(Sections()->ReadSection(1, &record));
    EXPECT_EQ(record.kind, kSectionSubscriber);
    EXPECT_EQ(record.flags, kSubscriberSectionFlags);
    TTextElemRecord element;
    int32_t from = 0, to = 0;
    // The new text is as long as the old, so the element must lie exactly over 4 to 7. Reading it
    // through the section's place checks the link from section to element.
    ASSERT_TRUE(EditionOf(Sections()->SectionPlace(1), &element, &from, &to));
    EXPECT_EQ(from, 4);
    EXPECT_EQ(to, 7);
    // The way back: the element stores the number of the section that was read above. Both
    // directions must agree, as cancelling starts from the section and deleting text starts from
    // the element.
    EXPECT_EQ(element.Data<int32_t>(kEditionSectionAt), 1);
    EXPECT_TRUE(element.head.flags & kElemRefusePartial);

    // Cancelling the section frees its place: the element goes.
    Sections()->CancelSection(1, false);
    EXPECT_EQ(SectionCount(), 0);
    EXPECT_EQ(EditionCount(), 0);
}

TEST_F(WordEditionsTest, APutsModeMayComeAsAPointerToTheSendersMode) {
    // A plain put without subscribing comes first, to show that a mode given by pointer is
    // accepted at all.
    ASSERT_EQ(PutSubscribing(4, 7, "TWO", kTransferModeDefault, false, false, true), 0);
    EXPECT_EQ(typing->Chars(), u"one TWO three");
    // The mode read through the pointer: no subscriber in a mode that records nothing.
    ASSERT_EQ(PutSubscribing(0, 3, "ONE", kTransferModeNoUndo, true, true, true), 0);
    // The text is replaced although no section is made. Subscribe flag and edition were both
    // given, so the mode alone accounts for the missing subscriber.
    EXPECT_EQ(typing->Chars(), u"ONE TWO three");
    EXPECT_EQ(SectionCount(), 0);
}

TEST_F(WordEditionsTest, NoSubscriberWithoutTheFlagAnEditionOrInTheModesThatRecordNothing) {
    // Each row takes away one condition for a subscriber and keeps the others, so a failing row
    // names the condition that was not respected.
    const struct {
        const char* what;
        int16_t mode;
        bool subscribe, edition;
    } cases[] = {
        {"no flag", kTransferModeDefault, false, true},
        {"no edition", kTransferModeDefault, true, false},
        {"no undo", kTransferModeNoUndo, true, true},
        {"no undo, second form", kTransferModeNoUndo2, true, true},
    };
    for (const auto& c : cases) {
        // The put itself must still succeed in each row. The rows share one text: "ONE" replaces
        // three characters by three, so 0 to 3 stays the right range throughout.
        EXPECT_EQ(PutSubscribing(0, 3, "ONE", c.mode, c.subscribe, c.edition), 0) << c.what;
        EXPECT_EQ(SectionCount(), 0) << c.what;
        EXPECT_EQ(EditionCount(), 0) << c.what;
    }
}

TEST_F(WordEditionsTest, TheMakeAddressMessageMakesEditionElementsOfTheTwoKindsOnly) {
    TempRef<TValue> two(Range(4, 7));
    TToken at(text, two.Get());
    const struct {
        uint32_t kind;
        int32_t status;
        uint16_t flag;
    } cases[] = {
        {kSectionSubscriber, 0, kElemRefusePartial},
        {kSectionPublisher, 0, kElemSubkind},
        {kSectionKeptOnCancel, kStatusNoGenericAddr, 0},
    };
    for (const auto& c : cases) {
        TAddress place;
        // The result comes back through this pointer. The message writes the new address into
        // `place`, which stays empty when the request is refused.
        TValue out(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&place));
        TMessage make(kMsgMakeAddress, nullptr, 0, 4, kElemAddressToken, kEncodeCopy, &at,
                      kElemAddressPartTag, kEncode32, kTypeTag, c.kind, 0x1486027u, kEncode32,
                      kTypeInt32, 7u, kElemAddressTarget, kEncodeCopy, &out);
        EXPECT_EQ(static_cast<int32_t>(text->Message(&make)), c.status) << std::hex << c.kind;
        if (c.status != 0) {
            // A kind for which the text makes no element is answered with a status, and the
            // caller's address is left untouched.
            EXPECT_TRUE(place.IsEmpty());
            continue;
        }
        TTextElemRecord element;
        int32_t from = 0, to = 0;
        ASSERT_TRUE(EditionOf(place, &element, &from, &to)) << std::hex << c.kind;
        EXPECT_EQ(from, 4);
        EXPECT_EQ(to, 7);
        // The 7 is the section number sent in the message. No section 7 has been made here, so the
        // element keeps the number it is given without needing a section behind it.
        EXPECT_EQ(element.Data<int32_t>(kEditionSectionAt), 7);
        EXPECT_TRUE(element.head.flags & c.flag);
        // Freeing the address takes the element away; freeing it again changes nothing.
        place.FreeAddress(false);
        EXPECT_FALSE(EditionOf(place, &element, &from, &to));
        EXPECT_NO_THROW(place.FreeAddress(false));
    }
    // A subscriber's element refuses a second one partly over it.
    TAddress first, second;
    ASSERT_EQ(text->NewEditionElement(&at, kSectionSubscriber, 1, &first), 0);
    TempRef<TValue> across(Range(5, 10));
    TToken over(text, across.Get());
    // 5 to 10 shares 5 to 7 with the subscriber's run and leaves its first character out, which
    // makes the overlap partial. Both kinds are refused, each with a status of its own, and
    // `second` must stay empty after both attempts.
    EXPECT_EQ(text->NewEditionElement(&over, kSectionSubscriber, 2, &second),
              static_cast<int32_t>(0x815E0878));
    EXPECT_EQ(text->NewEditionElement(&over, kSectionPublisher, 2, &second),
              static_cast<int32_t>(0x815E0858));
    EXPECT_TRUE(second.IsEmpty());
    // In a list kept in text order the next element moves into a freed one's place: freeing
    // the first of two chapter marks leaves the second.
    CChapters* chapters = text->Chapters(true);
    // Adds a chapter mark over the range and returns its element code. The end is placed with
    // kTPAfter, unlike the start.
    auto chapter = [&](int32_t from, int32_t to) {
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(from, 0);
        record.head.range.end = blocks->NewTPAt(to, kTPAfter);
        return chapters->CreateTextElem(&record);
    };
    const uint32_t firstMark = chapter(0, 3);
    chapter(8, 13);
    ASSERT_EQ(firstMark, ElementCode(kElemKindChapter, 1));
    EXPECT_EQ(text->DeleteElementOfAddress(firstMark), 0);
    TTextElemRecord left;
    // The marks were 0 to 3 and 8 to 13. With the first one deleted, code 1 answers with the mark
    // that starts at 8, so a chapter code kept across a deletion may name a different chapter.
    ASSERT_TRUE(chapters->GetTextElem(ElementCode(kElemKindChapter, 1), &left));
    EXPECT_TRUE(left.head.Valid());
    EXPECT_EQ(blocks->PosOfTP(left.head.range.start), 8);
    // A code of no list of the text is not the text's to free.
    EXPECT_EQ(text->DeleteElementOfAddress(ElementCode(12, 1)), kStatusPassToBase);
    // The kind is one of the text's own but there is no element 40. Freeing what is not there
    // counts as done and returns 0, in contrast to a foreign kind, which is passed on.
    EXPECT_EQ(text->DeleteElementOfAddress(ElementCode(kElemKindEdition, 40)), 0);
}

// What a subscriber's update puts into its place: the edition element's range, which takes
// the new text whole, unrecorded, and is neither busy nor left without typing undo after.
TEST_F(WordEditionsTest, DataPutIntoAnEditionReplacesItsTextWithoutUndo) {
    TempRef<TValue> two(Range(4, 7));
    TToken at(text, two.Get());
    TAddress place;
    ASSERT_EQ(text->NewEditionElement(&at, kSectionSubscriber, 1, &place), 0);
    // Taken before the put and compared after it, so that a flag changed for the length of the put
    // has to be put back.
    const uint32_t flags = text->TextFlags();
    std::string chars = "fresh words";
    TempRef<TStream> stream(new TPtrStream(chars.data(), static_cast<int32_t>(chars.size())));
    TempRef<CStr> encoding(CStr::Create("UTF-8"));
    auto* access = new XPlainTextAccess(stream.Get(), encoding.Get());
    TValue data(static_cast<IVLUnknown*>(access));
    access->Release();
    // The target is the element's own code and not a range of text. The put has to find the run's
    // present extent from the element.
    TValue code(kTypeAddressPart, place.Part());
    TToken into(text, &code);
    TPutDataOptions options;
    main->OpenGroup(true);
    EXPECT_EQ(text->PutData(&into, &data, kPutTextAccess, options), 0);
    main->CloseGroup(true);
    EXPECT_EQ(typing->Chars(), u"one fresh words three");
    TTextElemRecord element;
    int32_t from = 0, to = 0;
    ASSERT_TRUE(EditionOf(place, &element, &from, &to));
    // "fresh words" has 11 characters, so the run starting at 4 now ends at 15. The element has to
    // grow with its text and keep its code, because `place` is still the address made before the
    // put.
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(4, 15));
    EXPECT_FALSE(element.head.flags & kElemBusy);
    EXPECT_EQ(text->TextFlags(), flags);
    EXPECT_TRUE(typing->undo->Undoers().empty());
}

TEST_F(WordEditionsTest, ANewTextIsNamedByTheModuleUnlessItGoesWithItsContainer) {
    const uint16_t flags = text->ComponentFlags();
    // With the auto-delete flag cleared, the text has to supply a name of its own. The flags read
    // at the start are put back at the end, so tear-down meets the component as it was.
    text->SetComponentFlags(flags & ~kCompAutoDelete);
    TempRef<CStr> first(text->CreateDefaultName());
    TempRef<CStr> second(text->CreateDefaultName());
    ASSERT_NE(first.Get(), nullptr);
    ASSERT_NE(second.Get(), nullptr);
    // Numbered from the word texts' first string (empty where no resources are read).
    if (!first->IsEmpty()) {
        EXPECT_NE(first->ToUTF16(), second->ToUTF16());
    }
    text->SetComponentFlags(flags | kCompAutoDelete);
    // With the flag set there is no name at all: the result is null, not an empty string.
    EXPECT_EQ(text->CreateDefaultName(), nullptr);
    text->SetComponentFlags(flags);
}

TEST_F(WordEditionsTest, AChangeInsideAPublishedRunMarksItsSectionChanged) {
    // "one two three": the published run is "two".
    const struct {
        const char* what;
        int32_t from, to;
        const char16_t* chars;
        bool changed;
    } cases[] = {
        {"typing inside", 5, 5, u"X", true},  {"replacing inside", 4, 6, u"Y", true},
        {"over its start", 2, 5, u"Z", true}, {"before it", 0, 1, u"W", false},
        {"behind it", 9, 10, u"V", false},
    };
    for (const auto& c : cases) {
        // Each row has a text and a section list of its own, so neither a mark nor a shifted
        // position carries over to the next row.
        word_testing::TTypingPlace local(main);
        local.place.Insert(0, u"one two three");
        CSectionList* sections = local.place.document->SectionList();
        const int32_t section =
            MakeSection(local.Text(), sections, local.Blocks(), kSectionPublisher, 4, 7);
        ASSERT_GT(section, 0) << c.what;
        ASSERT_NE(EditionCodeOf(sections, local.Text(), section), 0u) << c.what;
        TSectionRecord record;
        ASSERT_TRUE(sections->ReadSection(section, &record));
        EXPECT_FALSE(record.flags & kSectionUpdated) << c.what;
        // Replaces `from` to `to` by the characters; equal positions, as in 5 to 5, only insert.
        // The row 2 to 5 starts outside the run but takes its first character at 4, which is
        // enough to mark the section.
        local.Key(c.from, c.to, c.chars);
        ASSERT_TRUE(sections->ReadSection(section, &record));
        EXPECT_EQ((record.flags & kSectionUpdated) != 0, c.changed) << c.what;
    }
    // A subscriber's run is no publisher: a change in it marks nothing.
    const int32_t subscriber = MakeSection(kSectionSubscriber, 4, 7);
    typing->Key(5, 5, u"X");
    EXPECT_FALSE(Changed(subscriber));
}

TEST_F(WordEditionsTest, DeletingARunCancelsItsSectionAndCancellingASectionTakesItsRun) {
    const int32_t gone = MakeSection(kSectionSubscriber, 4, 7);
    const int32_t kept = MakeSection(kSectionPublisher, 8, 13);
    ASSERT_EQ(SectionCount(), 2);
    // The subscribed run "two" goes with its text.
    typing->Key(3, 8, u" ");
    // The typing replaced " two " by one space. The publisher over "three" was not touched and
    // moved along from 8 to 13 to 4 to 9.
    EXPECT_EQ(typing->Chars(), u"one three");
    EXPECT_EQ(SectionsInText(), 1);
    EXPECT_EQ(SectionCount(), 2) << "the undo record keeps the run's section for its Undo";
    EXPECT_EQ(EditionCount(), 1);
    // Without the record only the other run's section is left.
    typing->undo->KillUndo();
    EXPECT_EQ(SectionCount(), 1);
    TSectionRecord record;
    // With the undo record gone, the number of the cancelled section no longer reads. Until then a
    // section for the run was still held for a possible undo.
    EXPECT_FALSE(Sections()->ReadSection(gone, &record));
    // Cancelling the other section takes its run's element away, the text stays.
    ASSERT_NE(EditionCodeOf(Sections(), text, kept), 0u);
    Sections()->CancelSection(kept, false);
    EXPECT_EQ(SectionCount(), 0);
    EXPECT_EQ(EditionCount(), 0);
    EXPECT_EQ(typing->Chars(), u"one three");
}

TEST_F(WordEditionsTest, UndoOfDeletingARunBringsBackItsSectionAndRedoTakesItAgain) {
    // "one two three": the run is "two"; the deletion takes it with its neighbours, or alone.
    const struct {
        uint32_t kind;
        int32_t from, to;
    } cases[] = {
        {kSectionSubscriber, 3, 8},
        {kSectionPublisher, 3, 8},
        {kSectionSubscriber, 4, 7},
        {kSectionPublisher, 4, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind << std::dec << " " << c.from);
        word_testing::TTypingPlace local(main);
        local.place.Insert(0, u"one two three");
        CWordContents* in = local.Text();
        CSectionList* sections = local.place.document->SectionList();
        const int32_t section = MakeSection(in, sections, local.Blocks(), c.kind, 4, 7);
        ASSERT_GT(section, 0);
        // The sections placed in the text; all sections of the document in `all`.
        const auto live = [&](uint32_t* code, int32_t* all = nullptr) {
            int32_t n = 0;
            if (all) *all = 0;
            TSectionRecord record;
            for (int32_t i = 1; i <= sections->Count(); ++i) {
                if (!sections->ReadSection(i, &record)) continue;
                EXPECT_EQ(record.kind, c.kind);
                if (all) ++*all;
                if (const uint32_t at = EditionCodeOf(sections, in, i)) {
                    *code = at;
                    ++n;
                }
            }
            return n;
        };
        local.Click();
        local.Key(c.from, c.to, u" ");
        uint32_t code = 0;
        EXPECT_EQ(live(&code), 0) << "the run's section goes with it";
        local.undo->Undo();
        EXPECT_EQ(local.Chars(), u"one two three");
        int32_t all = 0;
        ASSERT_EQ(live(&code, &all), 1) << "the section is back with its run";
        EXPECT_EQ(all, 1) << "no copy is left behind";
        TTextElemRecord element;
        ASSERT_TRUE(in->Editions(false)->GetTextElem(code, &element));
        ASSERT_TRUE(element.head.Valid());
        // The section that undo brings back need not have its former number. The number is
        // therefore searched for by the element's code, and the element must store that one, not
        // the number from before the deletion.
        EXPECT_EQ(element.Data<int32_t>(kEditionSectionAt), sections->Count() > 0 ? [&] {
            for (int32_t i = 1; i <= sections->Count(); ++i)
                if (EditionCodeOf(sections, in, i) == code) return i;
            return 0;
        }() : 0);
        EXPECT_EQ(local.Blocks()->PosOfTP(element.head.range.start), 4);
        EXPECT_EQ(local.Blocks()->PosOfTP(element.head.range.end), 7);
        local.undo->Redo();
        // Replacing 3 to 8 takes the neighbouring spaces along and leaves one. Replacing 4 to 7
        // keeps both, so three spaces stand in a row.
        EXPECT_EQ(local.Chars(), c.from == 3 ? u"one three" : u"one   three");
        EXPECT_EQ(live(&code), 0);
        local.undo->Undo();
        EXPECT_EQ(live(&code), 1) << "a second undo brings it back again";
        // Once the record is gone, only the text's own section is left.
        local.undo->Redo();
        // The deletion stands redone at this point, so the text has no run of its own. What can
        // still be counted is the record's copy, and that must drop to 0 with the record.
        local.undo->KillUndo();
        EXPECT_EQ(live(&code, &all), 0);
        EXPECT_EQ(all, 0) << "the record's kept copy goes with the record";
    }
}

TEST_F(WordEditionsTest, ACopyWithinTheTextTakesAPublishedRunInsideItButNotTheRunAlone) {
    // A copy of a larger piece takes the published run along as a publisher of the same
    // edition (the document keeps the edition's one link); the run copied alone is the piece
    // itself and publishes nothing new.
    const struct {
        int32_t from, to;
        int32_t sections;
    } cases[] = {{3, 8, 2}, {4, 7, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        word_testing::TTypingPlace local(main);
        local.place.Insert(0, u"one two three");
        CSectionList* sections = local.place.document->SectionList();
        CTextBlockList* b = local.Blocks();
        ASSERT_GT(MakeSection(local.Text(), sections, b, kSectionPublisher, 4, 7, 3), 0);
        // One position serves as both ends of the destination: an empty range behind the last
        // character, so the copy is added and the run at 4 to 7 stays where it is.
        const int32_t end = b->NewTPAt(13, 0);
        local.Text()->CopyTextFrom({end, end, 0}, local.Text(),
                                   {b->NewTPAt(c.from, 0), b->NewTPAt(c.to, 0), 0});
        int32_t n = 0;
        TSectionRecord record;
        for (int32_t i = 1; i <= sections->Count(); ++i) {
            if (!sections->ReadSection(i, &record)) continue;
            ++n;
            EXPECT_EQ(record.kind, kSectionPublisher);
            // Within one document the copy keeps the link number 3 of its original. Between
            // documents the number comes out as 0 instead.
            EXPECT_EQ(record.fileIndex, 3);
            EXPECT_NE(EditionCodeOf(sections, local.Text(), i), 0u);
        }
        EXPECT_EQ(n, c.sections);
    }
}

TEST_F(WordEditionsTest, DeletingABusyEditionLetsItsSectionGoWithoutCancellingIt) {
    const int32_t section = MakeSection(kSectionSubscriber, 4, 7);
    const uint32_t code = EditionCodeOf(Sections(), text, section);
    ASSERT_NE(code, 0u);
    CWordEditions* editions = text->Editions(false);
    editions->ChangeBusyState(code, true);
    // A busy element is not removed by this call. Its section leaves the list and its stored
    // number becomes 0, while the element itself stays valid.
    editions->DeleteTextElem(code, false, false);
    EXPECT_EQ(SectionCount(), 0);
    TTextElemRecord record;
    ASSERT_TRUE(editions->GetTextElem(code, &record));
    EXPECT_TRUE(record.head.Valid()) << "the element stays, without its section";
    EXPECT_EQ(record.Data<int32_t>(kEditionSectionAt), 0);
    editions->ChangeBusyState(code, false);
    // Deleted again, it goes as a plain run; the reserved first element never goes.
    editions->DeleteTextElem(code, false, false);
    EXPECT_EQ(EditionCount(), 0);
    // The reserved element is asked to go in the same way as the run before it, but has to be
    // valid afterwards.
    editions->DeleteTextElem(ElementCode(kElemKindEdition, 1), false, false);
    ASSERT_TRUE(editions->GetTextElem(ElementCode(kElemKindEdition, 1), &record));
    EXPECT_TRUE(record.head.Valid());
    EXPECT_EQ(typing->Chars(), u"one two three");
}

TEST_F(WordEditionsTest, ABusyEditionNamingAnotherRunsSectionLeavesThatSection) {
    const int32_t mine = MakeSection(kSectionSubscriber, 0, 3);
    const int32_t other = MakeSection(kSectionSubscriber, 4, 7);
    const uint32_t code = EditionCodeOf(Sections(), text, mine);
    ASSERT_NE(code, 0u);
    CWordEditions* editions = text->Editions(false);
    TTextElemRecord record;
    ASSERT_TRUE(editions->GetTextElem(code, &record));
    record.SetData<int32_t>(kEditionSectionAt, other); // as a stale stored number would
    // The record was read into a local variable, so the changed number takes effect only when it
    // is written back.
    editions->ReplaceTextElem(code, &record);
    editions->ChangeBusyState(code, true);
    editions->DeleteTextElem(code, false, false);
    // Both sections survive: `other` because its own place names a different element, and `mine`
    // because the element no longer holds its number.
    EXPECT_EQ(SectionCount(), 2);
    EXPECT_NE(EditionCodeOf(Sections(), text, other), 0u);
}

TEST_F(WordEditionsTest, ACopiedRunTakesACopyOfItsSectionIntoTheOtherDocument) {
    const int32_t subscriber = MakeSection(kSectionSubscriber, 4, 7);
    const int32_t publisher = MakeSection(kSectionPublisher, 8, 13);
    word_testing::TTypingPlace other(main);
    other.place.Insert(0, u"0123456789abcdef");
    CWordContents* into = other.Text();
    CTextBlockList* intoBlocks = other.Blocks();
    CWordEditions* editions = text->Editions(false);
    ASSERT_NE(editions, nullptr);
    // The piece "two three" goes to position 2 of the other text.
    TTextRange source{blocks->NewTPAt(4, 0), blocks->NewTPAt(13, 0), 0};
    // No characters are copied here; the other text already has enough of them. The destination is
    // a range of the same length, 9 characters, standing for the piece after it has arrived.
    TTextRange destination{intoBlocks->NewTPAt(2, 0), intoBlocks->NewTPAt(11, 0), 0};
    editions->TransferParts(source, into, destination, 7);
    CSectionList* intoSections = other.place.document->SectionList();
    struct Copied {
        uint32_t kind;
        int32_t from, to;
    };
    std::vector<Copied> copies;
    for (int32_t i = 1; i <= intoSections->Count(); ++i) {
        TSectionRecord record;
        if (!intoSections->ReadSection(i, &record)) continue;
        EXPECT_EQ(record.kept1, 0x1234u) << "the record comes along";
        EXPECT_EQ(record.fileIndex, 0) << "no file link crosses documents on its own";
        const uint32_t code = EditionCodeOf(intoSections, into, i);
        ASSERT_NE(code, 0u);
        TTextElemRecord element;
        ASSERT_TRUE(into->Editions(false)->GetTextElem(code, &element));
        // The number stored in the copied element has to be the one in the receiving list, not the
        // source's number, since each document numbers its sections by itself.
        EXPECT_EQ(element.Data<int32_t>(kEditionSectionAt), i);
        copies.push_back({record.kind, intoBlocks->PosOfTP(element.head.range.start),
                          intoBlocks->PosOfTP(element.head.range.end)});
    }
    ASSERT_EQ(copies.size(), 2u);
    // Positions shift by the distance between the two starts, 4 to 2: the subscriber goes from 4
    // to 7 to 2 to 5, the publisher from 8 to 13 to 6 to 11.
    EXPECT_EQ(copies[0].kind, kSectionSubscriber);
    EXPECT_EQ(copies[0].from, 2);
    EXPECT_EQ(copies[0].to, 5);
    EXPECT_EQ(copies[1].kind, kSectionPublisher);
    EXPECT_EQ(copies[1].from, 6);
    EXPECT_EQ(copies[1].to, 11);
    // The source keeps its own.
    EXPECT_EQ(SectionCount(), 2);
    EXPECT_NE(EditionCodeOf(Sections(), text, subscriber), 0u);
    EXPECT_NE(EditionCodeOf(Sections(), text, publisher), 0u);
    // The four positions were made here and TransferParts only works with them, so the test gives
    // them back, each to the block list that made it.
    for (int32_t p : {source.start, source.end})
        blocks->FreeTP(p);
    for (int32_t p : {destination.start, destination.end})
        intoBlocks->FreeTP(p);
}

TEST_F(WordEditionsTest, APublishedRunEqualToTheCopiedPieceStaysBehind) {
    MakeSection(kSectionPublisher, 4, 7);
    word_testing::TTypingPlace other(main);
    other.place.Insert(0, u"0123456789");
    TTextRange source{blocks->NewTPAt(4, 0), blocks->NewTPAt(7, 0), 0};
    TTextRange destination{other.Blocks()->NewTPAt(2, 0), other.Blocks()->NewTPAt(5, 0), 0};
    text->Editions(false)->TransferParts(source, other.Text(), destination, 7);
    // Asks for the section list without creating one. No list at all is as good as an empty one
    // here, and the loop condition allows for it.
    CSectionList* intoSections = other.place.document->ExistingSectionList();
    int32_t copied = 0;
    TSectionRecord record;
    for (int32_t i = 1; intoSections && i <= intoSections->Count(); ++i)
        if (intoSections->ReadSection(i, &record)) ++copied;
    EXPECT_EQ(copied, 0);
    for (int32_t p : {source.start, source.end})
        blocks->FreeTP(p);
    for (int32_t p : {destination.start, destination.end})
        other.Blocks()->FreeTP(p);
}

TEST_F(WordEditionsTest, ASectionCopyNeedsAnObjectAndASection) {
    TempRef<TValue> where(Range(4, 7));
    TToken at(text, where.Get());
    TToken nowhere;
    // The list is still empty, so section 1 does not exist either. The status shows that the
    // missing object is noticed before the missing section.
    EXPECT_ERROR_STATUS(Sections()->CloneSection(Sections(), 1, &nowhere, 0),
                        static_cast<int32_t>(0x8003B018));
    EXPECT_ERROR_STATUS(Sections()->CloneSection(Sections(), 5, &at, 0), kStatusBadParameter);
    // A refused copy must leave nothing half made, neither a section without a place nor an
    // element without a section.
    EXPECT_EQ(SectionCount(), 0);
    EXPECT_EQ(EditionCount(), 0);
}

} // namespace
