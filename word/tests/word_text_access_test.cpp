// The word text's text access: runs, delivered characters and held-back markers, offsets of
// ranges, footnote markers, note kinds and the styles of a run.
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_service.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_selection.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "word/testing/styled_text_place.h"
#include "word/word_module.h"
#include "storage/documents/index_list.h"
#include "word/word_text_access.h"
#include "word/word_text_ranges.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using word_testing::TStyledTextPlace;

// The fixture owns the place; text and blocks are borrowed from it. Tests fill the text, add runs
// and elements, then read through an access object, which they must drop themselves before
// TearDown deletes the place.
class WordTextAccessTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
    }
    // The text pointers go back to the block list first, because the list is gone once the place
    // is deleted.
    void TearDown() override {
        for (int32_t tp : pointers)
            blocks->FreeTP(tp);
        delete place;
        KernelTest::TearDown();
    }
    // The end is made with kTPAfter, the start without it. Both pointers are remembered for
    // TearDown, so a test must not free them.
    TSimpleTextSelection Range(int32_t from, int32_t to) {
        TSimpleTextSelection r;
        r.start = blocks->NewTPAt(from, 0);
        r.end = blocks->NewTPAt(to, kTPAfter);
        pointers.push_back(r.start);
        pointers.push_back(r.end);
        return r;
    }
    // The caller holds the new object and gives it up through Drop.
    XMivoWordTextAccessInterface* Access(int32_t from, int32_t to) {
        return new XMivoWordTextAccessInterface(text, Range(from, to));
    }
    // The cast names the interface whose Release is called, so the helper does not depend on what
    // other faces the class has.
    static void Drop(XMivoWordTextAccessInterface* access) {
        static_cast<ISorvexTextAccess*>(access)->Release();
    }
    // An element over [from, to) in its stored form; answers its code.
    uint32_t Add(CCalculatedText* list, int32_t from, int32_t to, uint16_t flags = 0,
                 int16_t marker = 0) {
        // The two text pointers made for the element are not entered in pointers, so TearDown
        // frees only those made by Range.
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(from, 0);
        record.head.range.end = blocks->NewTPAt(to, 0);
        record.head.flags = flags;
        // Only a footnote record has a marker index. The field is written for that list alone,
        // because the same offset in another list's record may hold something else.
        if (list == text->Footnotes(false)) record.SetData<int16_t>(kFootnoteMarkAt, marker);
        const uint32_t code = list->CreateTextElem(&record);
        list->PrepareForPassiveStorage(&record);
        // A hyperlink not flagged internal is a URL link, whatever its characters.
        if (list == text->HyperLinks(false) && !(flags & kLinkIsInternal)) {
            TempRef<CStr> address(CStr::Create("https://example.org/"));
            const TValue value(address.Get(), kTypeCStr);
            text->HyperLinks(false)->SetElementProperty(code, kPropLinkURL, &value);
        }
        return code;
    }
    // Answers null when the access does not offer the kind. A non-null iterator carries a
    // reference the test must release.
    ISorvexTextRangeIterator* Iterator(XMivoWordTextAccessInterface* access, const TGUID& kind) {
        return access->AcquireRangeIterator(kind, IID_ISorvexTextRangeIterator);
    }
    // Every character of the current run, fetched `most` at a time; the counts of the calls.
    std::u16string ReadRun(ISorvexTextAccess* access, int32_t most,
                           std::vector<int32_t>* counts = nullptr) {
        std::u16string all;
        std::vector<char16_t> buffer(static_cast<size_t>(most));
        // The run ends with a call that answers 0, and that 0 is entered in counts too. The guard
        // stops after 1000 calls, so an access that keeps delivering fails the comparison instead
        // of hanging the test.
        for (int32_t guard = 0; guard < 1000; ++guard) {
            const int32_t n = access->GetCharacters(buffer.data(), most);
            if (counts) counts->push_back(n);
            if (n == 0) break;
            all.append(buffer.data(), static_cast<size_t>(n));
        }
        return all;
    }
    // Answers the string's index in the document's string list, narrowed to the 16 bits in which
    // footnote records and the module string index are given here.
    int16_t AddString(const char16_t* chars) {
        CStrList* strings = text->WordModuleDocument()->StrList(true);
        return static_cast<int16_t>(strings->InsertInOrder(CStr(chars)));
    }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    // The text pointers made by Range, freed together in TearDown.
    std::vector<int32_t> pointers;
};

TEST_F(WordTextAccessTest, AnEmptyRangeEndsAtOnceAndTheProgressIsTheRangeLength) {
    place->Insert(0, u"abcdef");
    // Start and end position are equal, so there is no run to enter even though the text has
    // characters.
    XMivoWordTextAccessInterface* empty = Access(2, 2);
    EXPECT_EQ(empty->ProgressUnitsRemaining(), 0);
    EXPECT_FALSE(empty->NextRun());
    EXPECT_EQ(empty->RunLength(), 0);
    Drop(empty);
    XMivoWordTextAccessInterface* access = Access(1, 5);
    // Progress is counted in characters of the range: 5 - 1 = 4. It reaches 0 when the run has
    // been read.
    EXPECT_EQ(access->ProgressUnitsRemaining(), 4);
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(ReadRun(access, 16), u"bcde");
    EXPECT_EQ(access->ProgressUnitsRemaining(), 0);
    EXPECT_FALSE(access->NextRun());
    // Reset goes back to the start of the range and restores the full progress. The second reading
    // uses a buffer of two, so the same text must come as "bc" and "de".
    access->Reset();
    EXPECT_EQ(access->ProgressUnitsRemaining(), 4);
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(ReadRun(access, 2), u"bcde");
    EXPECT_EQ(access->SourceEncoding(), 0);
    Drop(access);
}

TEST_F(WordTextAccessTest, RunsFollowTheStyleRunsWithoutGaps) {
    place->Insert(0, u"abcdef");
    // The style runs are 0 to 2, 2 to 4 and 4 to 6. The range starts at 1, so the first run is cut
    // to "b" while the others come whole.
    place->AddRun(2, place->emphasis);
    place->AddRun(4, place->bodyText);
    XMivoWordTextAccessInterface* access = Access(1, 6);
    std::vector<std::u16string> runs;
    while (access->NextRun())
        runs.push_back(ReadRun(access, 8));
    EXPECT_EQ(runs, (std::vector<std::u16string>{u"b", u"cd", u"ef"}));
    Drop(access);
}

TEST_F(WordTextAccessTest, AFloatingAnchorAloneDeliversNothingAndSitsAtOffsetZero) {
    place->Insert(0, std::u16string(1, kAnchorChar));
    Add(text->FloatingObjects(true), 0, 1);
    XMivoWordTextAccessInterface* access = Access(0, 1);
    ISorvexTextRangeIterator* floaters = Iterator(access, kFloatingObjectRangeKind);
    ASSERT_NE(floaters, nullptr);
    ASSERT_TRUE(access->NextRun());
    // An anchor has no character to deliver, yet the run is still entered and reports a range, so
    // a reader must not take a length of 0 for the end of the text.
    EXPECT_EQ(access->RunLength(), 0);
    EXPECT_TRUE(access->RunHasRanges());
    // Both ends of the anchor fall on offset 0, since the stored character at position 0 adds
    // nothing to the delivered run.
    EXPECT_EQ(access->RunOffsetOf(0, false), 0);
    EXPECT_EQ(access->RunOffsetOf(1, true), 0);
    EXPECT_EQ(access->RunRelationOf(0, 1), 1);
    char16_t buffer[4];
    EXPECT_EQ(access->GetCharacters(buffer, 4), 0);
    floaters->Release();
    Drop(access);
}

TEST_F(WordTextAccessTest, SoftHyphensStandAtHyphenationPointsAndMoveTheOffsets) {
    place->Insert(0, u"abcdef");
    // Over the whole run: the link's look would otherwise split it. The look comes first: a
    // new look drops the hyphenation points of its characters.
    Add(text->HyperLinks(true), 0, 6);
    {
        TBlockCursor cursor(blocks, 0);
        // The mark stands on position 3, the letter d, so the soft hyphen is delivered between c
        // and d. The run grows from six to seven characters, and an end at position 6 moves to
        // offset 7.
        cursor.SetCharBits(3, 0x4, kMarkHyphenation);
    }
    XMivoWordTextAccessInterface* access = Access(0, 6);
    ISorvexTextRangeIterator* links = Iterator(access, kURLRefRangeKind);
    ASSERT_NE(links, nullptr);
    // Set before the run is entered, and followed by Reset where it is changed later, so each
    // measured run is entered with the setting already in force.
    access->SetSoftHyphens(true);
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(access->RunLength(), 7);
    EXPECT_TRUE(access->RunHasRanges());
    // The link's ends: its start before the soft hyphen, its end moved behind it.
    EXPECT_EQ(access->RunOffsetOf(0, false), 0);
    EXPECT_EQ(access->RunOffsetOf(6, true), 7);
    // With two characters per call the pieces are "ab", "c" with the hyphen, "de" and "f". The
    // inserted character has to share a buffer with a stored one without pushing any out.
    EXPECT_EQ(ReadRun(access, 2), u"abc\u00ADdef");
    // Without soft hyphens the same run has six characters.
    access->SetSoftHyphens(false);
    access->Reset();
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(access->RunLength(), 6);
    EXPECT_EQ(access->RunOffsetOf(6, true), 6);
    links->Release();
    Drop(access);
}

TEST_F(WordTextAccessTest, AMarkerLongerThanTheBufferArrivesOverSeveralCalls) {
    place->Insert(0, std::u16string(u"ab") + kFootnoteReferenceChar);
    // The reference at position 2 is replaced by the six characters of its marker, which gives 2 +
    // 6 = 8. Its start maps to offset 2 and its end, position 3, to offset 8.
    Add(text->Footnotes(true), 2, 3, 0, AddString(u"[note]"));
    XMivoWordTextAccessInterface* access = Access(0, 3);
    // The iterator is acquired before the run is entered. Having it is what makes the access
    // deliver the marker, as the second access below shows.
    ISorvexTextRangeIterator* notes = Iterator(access, kTextnotesRangeKind);
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(access->RunLength(), 8);
    EXPECT_EQ(access->RunOffsetOf(2, false), 2);
    EXPECT_EQ(access->RunOffsetOf(3, true), 8);
    // Three characters per call split the text into "ab[", "not" and "e]", so the marker is cut
    // twice and each call must resume where the last one stopped.
    std::vector<int32_t> counts;
    EXPECT_EQ(ReadRun(access, 3, &counts), u"ab[note]");
    // The marker closes the run: the call with its last held-back characters answers their
    // count, the one after it 0.
    EXPECT_EQ(counts, (std::vector<int32_t>{3, 3, 2, 0}));
    // Without the text-notes iterator the reference is not delivered.
    XMivoWordTextAccessInterface* plain = Access(0, 3);
    // This access has no iterator of its own; the one still held on the other access has no effect
    // on it.
    ASSERT_TRUE(plain->NextRun());
    EXPECT_EQ(plain->RunLength(), 2);
    EXPECT_EQ(ReadRun(plain, 8), u"ab");
    Drop(plain);
    notes->Release();
    Drop(access);
}

TEST_F(WordTextAccessTest, CharactersHeldBackFromARunAreNotDeliveredAsTheNextRuns) {
    place->Insert(0, std::u16string(u"a") + kFootnoteReferenceChar + u"xyz");
    // The second run starts right behind the reference, so the marker is the last thing the first
    // run delivers.
    place->AddRun(2, place->emphasis);
    Add(text->Footnotes(true), 1, 2, 0, AddString(u"long marker"));
    XMivoWordTextAccessInterface* access = Access(0, 5);
    ISorvexTextRangeIterator* notes = Iterator(access, kTextnotesRangeKind);
    ASSERT_TRUE(access->NextRun());
    char16_t buffer[4];
    EXPECT_EQ(access->GetCharacters(buffer, 4), 4); // "a" and "lon", the rest held back
    // Leaving the run must discard the undelivered "g marker"; otherwise it would appear in front
    // of "xyz".
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(ReadRun(access, 8), u"xyz");
    access->Reset();
    ASSERT_TRUE(access->NextRun());
    // Two characters are taken, "al", and the rest of the marker is left pending. The next Reset
    // has to clear that too, or the full reading would start with leftovers.
    EXPECT_EQ(access->GetCharacters(buffer, 2), 2);
    access->Reset();
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(ReadRun(access, 64), u"along marker");
    notes->Release();
    Drop(access);
}

TEST_F(WordTextAccessTest, FootnoteMarkersComeFromTheOwnTextTheCycleOrTheNumber) {
    std::u16string chars;
    for (int i = 0; i < 12; ++i)
        chars += kFootnoteReferenceChar;
    place->Insert(0, chars);
    CFootnotes* notes = text->Footnotes(true);
    const int16_t own = AddString(u"a,b");
    std::vector<uint32_t> codes;
    // Only the first footnote gets a string of its own. Index 0 means no own text, so the others
    // take their marker from the cycle or their number.
    for (int32_t i = 0; i < 12; ++i)
        codes.push_back(Add(notes, i, i + 1, 0, i == 0 ? own : 0));
    XMivoWordTextAccessInterface* access = Access(0, 12);
    // The commas of an own text are plain characters; only the text's marker string is split at
    // them.
    EXPECT_EQ(access->FootnoteMarkerText(codes[0]), u"a,b"); // an own text is whole
    // Without the cycle flag the marker is the footnote's number, counted from 1, so the element
    // at index 11 gives 12.
    EXPECT_EQ(access->FootnoteMarkerText(codes[11]), u"12");
    text->SetModuleStringIndex(AddString(u"*,+,#"));
    // The first argument holds the new bits and the second the mask of those to change, so other
    // text flags stay as they are.
    text->SetTextFlags(kTextFlagFootnoteMarks, kTextFlagFootnoteMarks);
    std::u16string cycle;
    // The mark is chosen by (number - 1) modulo 3. Footnote 2 takes "+", 3 takes "#", and 4 starts
    // again with "*". The first footnote counts in the numbering although it shows its own text.
    for (int32_t i = 1; i < 6; ++i)
        cycle += access->FootnoteMarkerText(codes[static_cast<size_t>(i)]);
    EXPECT_EQ(cycle, u"+#*+#"); // footnotes 2 to 6
    text->SetModuleStringIndex(AddString(u""));
    EXPECT_EQ(access->FootnoteMarkerText(codes[3]), u"*");
    Drop(access);
}

TEST_F(WordTextAccessTest, NoteKindsFollowTheFootnoteAreaAndDoNotMix) {
    place->Insert(0, u"abc");
    // With this flag set, the text offers its notes as endnotes, and asking for footnotes yields
    // null.
    text->SetTextFlags(kTextFlagFootnoteArea, kTextFlagFootnoteArea);
    XMivoWordTextAccessInterface* access = Access(0, 3);
    EXPECT_EQ(Iterator(access, kFootnotesRangeKind), nullptr);
    ISorvexTextRangeIterator* endnotes = Iterator(access, kEndnotesRangeKind);
    ASSERT_NE(endnotes, nullptr);
    EXPECT_EQ(access->NoteKind(), kNoteKindEndnotes);
    // Once the access serves endnotes, asking for text notes raises an error instead of answering
    // null. One access keeps to one note kind.
    EXPECT_EQ(ErrorStatusOf([&] { Iterator(access, kTextnotesRangeKind); }), kStatusBadParameter);
    // The same iterator on every request, also through the range's identifier.
    ISorvexTextRangeIterator* again =
        access->AcquireRangeIterator(kEndnotesRangeKind, IID_ISorvexTextRange);
    // The pointer is the same, but each successful request adds a reference, which is why the
    // iterator is released twice below.
    EXPECT_EQ(again, endnotes);
    // An interface the iterator does not offer, or an unknown kind, gives null and leaves nothing
    // to release.
    EXPECT_EQ(access->AcquireRangeIterator(kEndnotesRangeKind, IID_ISorvexTextAccess), nullptr);
    EXPECT_EQ(Iterator(access, IID_ISorvexTextAccess), nullptr);
    again->Release();
    endnotes->Release();
    Drop(access);
}

TEST_F(WordTextAccessTest, TheCharStyleOfTheOwnDocumentGetsOneMoreUse) {
    place->Insert(0, u"abcdef");
    int32_t style = 0;
    // Adds styles until one lands at index 5, however many the place starts with, and gives up
    // after eight. Each gets a different letter in its name. The assertion stops the test if 5 was
    // not hit exactly.
    for (int32_t n = 0; n < 8 && style < 5; ++n)
        style = place->AddStyle(kCCharStyleClassTag,
                                (u"Style " + std::u16string(1, u'A' + n)).c_str(), 0);
    ASSERT_EQ(style, 5);
    place->AddRun(0, style);
    XMivoWordTextAccessInterface* access = Access(0, 6);
    ASSERT_TRUE(access->NextRun());
    // Counted after the run has the style, so the difference below is the acquire's use alone.
    const int32_t uses = place->sheet->UseCountAt(style);
    EXPECT_EQ(access->AcquireCharStyle(place->document), 5);
    EXPECT_EQ(place->sheet->UseCountAt(style), uses + 1);
    // Gives back the use that AcquireCharStyle added for its caller. The same is done after the
    // call without a document, which answers the same index.
    place->sheet->UseFreeAt(style, false);
    EXPECT_EQ(access->AcquireCharStyle(nullptr), 5);
    place->sheet->UseFreeAt(style, false);
    Drop(access);
}

TEST_F(WordTextAccessTest, TheTextAccessPropertyHandsOutTheWholeText) {
    place->Insert(0, u"hello");
    TValue out;
    ASSERT_EQ(text->GetWholeTextProperty(kPropTextAccess, &out, nullptr, false), 0);
    // The property's value hands out an interface whose reference this holder owns. The typed
    // pointer below borrows it, so it must not be released separately.
    TempRef<IVLUnknown> face(out.AcquireInterface(IID_ISorvexTextAccess));
    ASSERT_TRUE(face);
    // The cast is valid because the object was asked for exactly this interface.
    auto* access = static_cast<ISorvexTextAccess*>(face.Get());
    std::u16string all;
    while (access->NextRun())
        all += ReadRun(access, 3);
    EXPECT_EQ(all, u"hello");
    TempRef<IVLUnknown> styles(access->AcquireInterface(IID_IVLTextAccessStyleInfo));
    EXPECT_TRUE(styles);
}

TEST_F(WordTextAccessTest, WithoutATextThereIsNoTextAccess) {
    TSimpleTextSelection none;
    // The constructor throws, and ErrorStatusOf turns the exception into its status. A new
    // expression whose constructor throws frees its memory itself, so there is nothing to drop.
    EXPECT_EQ(ErrorStatusOf([&] { new XMivoWordTextAccessInterface(nullptr, none); }),
              kStatusBadParameter);
}

// ---- range iterators and ranges ----

class WordTextRangesTest : public WordTextAccessTest {
protected:
    // Every range the iterator hands out now, as the element spans it places.
    static std::vector<std::pair<int32_t, int32_t>> Drain(ISorvexTextRangeIterator* it) {
        std::vector<std::pair<int32_t, int32_t>> out;
        // The limit keeps an iterator that never runs dry from hanging the test.
        for (int32_t guard = 0; guard < 100; ++guard) {
            ISorvexTextRange* r = it->AcquireNext();
            if (!r) break;
            // The -1 values would show up in the result if ElementSpan left them unset. The cast
            // relies on the word text's iterators handing out XMivoWordRange objects.
            int32_t a = -1, b = -1;
            static_cast<XMivoWordRange*>(r)->ElementSpan(&a, &b);
            out.emplace_back(a, b);
            r->Release();
        }
        return out;
    }
    using TSpans = std::vector<std::pair<int32_t, int32_t>>;
    template <class I>
    static TempRef<I> Face(IVLUnknown* object, const TGUID& iid) {
        // AcquireInterface already answers a reference for the caller, so it is attached rather
        // than counted again. The result is empty if the object lacks the interface.
        TempRef<I> face;
        face.Attach(static_cast<I*>(object->AcquireInterface(iid)));
        return face;
    }
    // Takes over the string's reference and releases it, so it may only be given strings acquired
    // for the caller. A null comes out as "(null)", which keeps it apart from an empty string.
    static std::u16string Text(CStr* s) {
        std::u16string out = s ? s->ToUTF16() : u"(null)";
        if (s) s->Release();
        return out;
    }
    // The first index entry that an access over the whole text hands out after Reset, with the
    // access and the iterator it came from; all go with the holder.
    struct TFirstIndexEntry {
        // Members are initialised in the order they are declared, so access exists when the
        // iterator is asked of it. Reset allows ranges to be fetched without entering a run.
        explicit TFirstIndexEntry(WordTextRangesTest* test)
            : test(test), access(test->Access(0, 6)),
              it(test->Iterator(access, kIndexEntryRangeKind)) {
            it->Reset();
            range = it->AcquireNext();
            if (range)
                info = Face<IVLTextAccessIndexEntryInfo>(range, IID_IVLTextAccessIndexEntryInfo);
        }
        // The range goes before its iterator and the iterator before the access. The info face has
        // a reference of its own and is released after this body, when the members are destroyed.
        ~TFirstIndexEntry() {
            if (range) range->Release();
            it->Release();
            test->Drop(access);
        }
        WordTextRangesTest* test;
        XMivoWordTextAccessInterface* access;
        ISorvexTextRangeIterator* it;
        ISorvexTextRange* range = nullptr;
        TempRef<IVLTextAccessIndexEntryInfo> info;
    };
};

TEST_F(WordTextRangesTest, NestedLinksComeShorterFirstAndLinksOverTheEdgesStayOut) {
    // Runs with a ':' are URL links.
    place->Insert(0, u"ab:de:gh:j");
    CHyperLinks* links = text->HyperLinks(true);
    // The access covers 1 to 9. The links 2 to 6 and 2 to 4 lie inside; 0 to 5 starts too early
    // and 7 to 10 ends too late. The two accepted ones share their start, so the length decides,
    // not the order of adding.
    Add(links, 2, 6);
    Add(links, 0, 5); // starts before the range
    const uint32_t shorter = Add(links, 2, 4);
    Add(links, 7, 10);              // ends after it
    Add(links, 3, 4, kElemSubkind); // a cross reference, not a URL
    XMivoWordTextAccessInterface* access = Access(1, 9);
    ISorvexTextRangeIterator* urls = Iterator(access, kURLRefRangeKind);
    ISorvexTextRangeIterator* xrefs = Iterator(access, kXRefRangeKind);
    {
        // The shorter link's address stands among the list's own strings.
        TTextElemRecord record;
        ASSERT_TRUE(links->GetTextElem(shorter, &record));
        TempRef<CStr> address(CStr::Create("https://example.org/"));
        const TValue value(address.Get(), kTypeCStr);
        ASSERT_EQ(links->SetElementProperty(shorter, kPropLinkURL, &value), 0x3C028);
    }
    // After Reset the iterator gives every range it collected, without NextRun having been called
    // on the access.
    urls->Reset();
    ISorvexTextRange* first = urls->AcquireNext();
    ASSERT_NE(first, nullptr);
    TempRef<ISorvexURLRefAccess> url = Face<ISorvexURLRefAccess>(first, IID_ISorvexURLRefAccess);
    ASSERT_TRUE(url);
    EXPECT_EQ(Text(url->GetURL(nullptr)), u"https://example.org/");
    url.Clear();
    first->Release();
    // Starts over, so the link already handed out comes again and Drain sees both.
    urls->Reset();
    EXPECT_EQ(Drain(urls), (TSpans{{2, 4}, {2, 6}}));
    EXPECT_FALSE(urls->More());
    xrefs->Reset();
    EXPECT_EQ(Drain(xrefs), (TSpans{{3, 4}}));
    urls->Release();
    xrefs->Release();
    Drop(access);
}

TEST_F(WordTextRangesTest, AFootnoteAtTheRangeStartIsCollectedOneAtItsEndIsNot) {
    const char16_t ref = kFootnoteReferenceChar;
    place->Insert(0, std::u16string(u"ab") + ref + u"cd" + ref + u"e");
    Add(text->Footnotes(true), 2, 3);
    // The references stand at 2 and 5 and the access covers 2 to 5. The end is exclusive, so the
    // second footnote stays out.
    Add(text->Footnotes(false), 5, 6);
    XMivoWordTextAccessInterface* access = Access(2, 5);
    ISorvexTextRangeIterator* notes = Iterator(access, kTextnotesRangeKind);
    notes->Reset();
    ISorvexTextRange* first = notes->AcquireNext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(notes->AcquireNext(), nullptr);
    TempRef<ISorvexTextnoteAccess> note =
        Face<ISorvexTextnoteAccess>(first, IID_ISorvexTextnoteAccess);
    ASSERT_TRUE(note);
    // The reference was added with marker index 0, so the note reports its number as its marker,
    // not an own text.
    EXPECT_EQ(note->GetNoteNumber(), 1);
    EXPECT_EQ(note->GetMarkerMode(), kNoteMarkerNumber);
    first->Release();
    notes->Release();
    Drop(access);
}

TEST_F(WordTextRangesTest, InRunModeRangesWaitForTheirRunAndPassedOnesNeverReturn) {
    place->Insert(0, u"abcdef");
    place->AddRun(2, place->emphasis);
    place->AddRun(4, place->bodyText);
    // Each link covers its whole run (a link's look would split a run it covers in part).
    CHyperLinks* links = text->HyperLinks(true);
    // Added out of order on purpose: the iterator must hand them out by position.
    Add(links, 4, 6);
    Add(links, 0, 2);
    Add(links, 2, 4);
    XMivoWordTextAccessInterface* access = Access(0, 6);
    ISorvexTextRangeIterator* it = Iterator(access, kURLRefRangeKind);
    ASSERT_TRUE(access->NextRun());
    EXPECT_EQ(Drain(it), (TSpans{{0, 2}}));
    EXPECT_TRUE(it->More());        // the later ones wait
    ASSERT_TRUE(access->NextRun()); // the second run is not asked for its ranges
    // The link of the second run, 2 to 4, is passed over here. It may not be delivered later, so
    // the next range is the one at 4.
    ASSERT_TRUE(access->NextRun());
    ISorvexTextRange* last = it->AcquireNext();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(static_cast<XMivoWordRange*>(last)->ElementPosition(), 4);
    EXPECT_EQ(last->RunRelation(), 1);
    // Offsets count from the start of the current run: 4 - 4 = 0 for the start and 6 - 4 = 2 for
    // the end.
    EXPECT_EQ(last->RunStartOffset(), 0);
    EXPECT_EQ(last->RunEndOffset(), 2);
    EXPECT_EQ(it->AcquireNext(), nullptr);
    EXPECT_FALSE(it->More());
    // After Reset every range once, whatever the runs, placed nowhere.
    it->Reset();
    EXPECT_EQ(Drain(it), (TSpans{{0, 2}, {2, 4}, {4, 6}}));
    // This range was acquired before the Reset and is still held. It is no longer placed in a run,
    // so both offsets turn to -1 and the relation changes from 1 to 5.
    EXPECT_EQ(last->RunRelation(), 5);
    EXPECT_EQ(last->RunStartOffset(), -1);
    EXPECT_EQ(last->RunEndOffset(), -1);
    last->Release();
    it->Release();
    Drop(access);
}

TEST_F(WordTextRangesTest, AFloatingObjectLiesInsideItsRunWithEqualOffsets) {
    place->Insert(0, std::u16string(u"ab") + kAnchorChar + u"c");
    // The anchor is stored at position 2 but delivers no character. Its start and its end
    // therefore both fall on offset 2, between "b" and "c".
    Add(text->FloatingObjects(true), 2, 3);
    XMivoWordTextAccessInterface* access = Access(0, 4);
    ISorvexTextRangeIterator* it = Iterator(access, kFloatingObjectRangeKind);
    ASSERT_TRUE(access->NextRun());
    ISorvexTextRange* r = it->AcquireNext();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->RunRelation(), 1);
    EXPECT_EQ(r->RunStartOffset(), 2);
    EXPECT_EQ(r->RunEndOffset(), 2);
    TempRef<IVLTextAccessFloatingObjectAccess> floater =
        Face<IVLTextAccessFloatingObjectAccess>(r, IID_IVLTextAccessFloatingObjectAccess);
    ASSERT_TRUE(floater);
    // Properties cannot be set through this face; the attempt raises status -1.
    EXPECT_EQ(ErrorStatusOf([&] { floater->SetProperty(0x7D0BA, nullptr, nullptr); }), -1);
    // What the object does not answer itself, the text answers for its anchor.
    TValue size;
    EXPECT_EQ(floater->GetProperty(kCharPropSize, &size, nullptr, false), 0);
    EXPECT_EQ(size.Type(), kTypePoints);
    r->Release();
    it->Release();
    Drop(access);
}

TEST_F(WordTextRangesTest, AReferenceAtARunStartSpansItsMarkerAndOpensItsOwnText) {
    place->Insert(0, std::u16string(u"ab") + kFootnoteReferenceChar + u"xy");
    // The run boundary lies directly before the reference, so the marker opens the second run.
    place->AddRun(2, place->emphasis);
    const uint32_t code = Add(text->Footnotes(true), 2, 3, 0, AddString(u"[1]"));
    {
        // The footnote's own text: the two letters behind it.
        TTextElemRecord record;
        CFootnotes* notes = text->Footnotes(false);
        ASSERT_TRUE(notes->GetTextElem(code, &record));
        // The footnote's text is stored in the record as two text pointers, four bytes apart. The
        // change exists only in this local copy until ReplaceTextElem writes it back.
        record.SetData<int32_t>(kFootnoteTextAt, blocks->NewTPAt(3, 0));
        record.SetData<int32_t>(kFootnoteTextAt + 4, blocks->NewTPAt(5, kTPAfter));
        notes->ReplaceTextElem(code, &record);
    }
    XMivoWordTextAccessInterface* access = Access(0, 5);
    ISorvexTextRangeIterator* it = Iterator(access, kTextnotesRangeKind);
    ASSERT_TRUE(access->NextRun());
    // The reference lies in the next run, so nothing is handed out yet. Unlike a passed range it
    // is only waiting.
    EXPECT_EQ(it->AcquireNext(), nullptr);
    ASSERT_TRUE(access->NextRun());
    ISorvexTextRange* r = it->AcquireNext();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->RunStartOffset(), 0);
    // Measured in delivered characters: the one reference character spans the three of "[1]".
    EXPECT_EQ(r->RunEndOffset(), 3);
    EXPECT_EQ(r->RunRelation(), 1);
    TempRef<ISorvexTextnoteAccess> note = Face<ISorvexTextnoteAccess>(r, IID_ISorvexTextnoteAccess);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->GetMarkerMode(), kNoteMarkerOwnText);
    CStr marker;
    // Given a string, the call fills it and answers that same pointer. There is no new reference
    // to release, in contrast to the calls with null that go through Text.
    EXPECT_EQ(note->GetMarkerText(&marker), &marker);
    EXPECT_EQ(marker.ToUTF16(), u"[1]");
    // The note's text is read through a separate access with runs of its own, covering positions 3
    // to 5. The caller holds a reference to it.
    ISorvexTextAccess* own = note->AcquireNoteTextAccess(IID_ISorvexTextAccess);
    ASSERT_NE(own, nullptr);
    std::u16string all;
    while (own->NextRun())
        all += ReadRun(own, 4);
    EXPECT_EQ(all, u"xy");
    own->Release();
    r->Release();
    it->Release();
    Drop(access);
}

TEST_F(WordTextRangesTest, TheMarkerCycleComesAsOneStringPerElement) {
    place->Insert(0, u"abc");
    XMivoWordTextAccessInterface* access = Access(0, 3);
    ISorvexTextRangeIterator* it = Iterator(access, kTextnotesRangeKind);
    // The marker cycle is offered as a second interface of the note iterator, not of the access.
    TempRef<ISorvexTextnoteMarkerCycleList> cycles =
        Face<ISorvexTextnoteMarkerCycleList>(it, IID_ISorvexTextnoteMarkerCycleList);
    ASSERT_TRUE(cycles);
    // Both faces answer for the one iterator.
    TempRef<IVLUnknown> unknown = Face<IVLUnknown>(cycles.Get(), IID_IVLUnknown);
    EXPECT_EQ(unknown.Get(), static_cast<IVLUnknown*>(it));
    EXPECT_FALSE(it->More()); // a text without footnotes
    struct TCase {
        const char16_t* cycle;
        bool flag;
        std::vector<std::u16string> expected;
    };
    // An empty element between two commas is kept as an empty string, so "a,,b" gives three marks.
    // With the flag off the string is ignored.
    const TCase cases[] = {{u"*", true, {u"*"}},
                           {u"*,+,#", true, {u"*", u"+", u"#"}},
                           {u"a,,b", true, {u"a", u"", u"b"}},
                           {u"*,+", false, {}},
                           {u"", true, {}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.cycle, c.cycle + std::char_traits<char16_t>::length(c.cycle)));
        // Every case sets both the string and the flag, so none depends on what the case before it
        // left behind.
        text->SetModuleStringIndex(AddString(c.cycle));
        text->SetTextFlags(c.flag ? kTextFlagFootnoteMarks : 0, kTextFlagFootnoteMarks);
        CStrList* list = cycles->AcquireMarkerCycle();
        std::vector<std::u16string> got;
        // No cycle may come as a null list; got then stays empty and is compared like any other
        // result. The list counts from 1.
        if (list) {
            for (int32_t i = 1; i <= list->Count(); ++i) {
                CStr s;
                list->GetAt(i, &s);
                got.push_back(s.ToUTF16());
            }
            list->Release();
        }
        EXPECT_EQ(got, c.expected);
    }
    it->Release();
    Drop(access);
}

TEST_F(WordTextRangesTest, AnIndexEntryGivesItsPathSegmentsThenItsText) {
    place->Insert(0, u"abcdef");
    const uint32_t marker = Add(text->TextMarkers(true), 1, 3);
    CINDEXList* index = text->IndexList(true);
    const int32_t entry = index->AddEntry(marker, u"c");
    // The term's key (none here), then the keys of the path's levels.
    index->SetEntryDetails(entry, u"a:b", u"\u001Eka\u001Fkb");
    const TFirstIndexEntry first(this);
    ISorvexTextRangeIterator* names = Iterator(first.access, kNameRangeKind);
    // Passes if the iterator reports nothing left, or if it reports more but then yields no range.
    // The marker has no name flag, so it must not appear under this kind.
    EXPECT_FALSE(names->More() && names->AcquireNext()); // not a name marker
    names->Release();
    ASSERT_TRUE(first.info);
    IVLTextAccessIndexEntryInfo* info = first.info.Get();
    EXPECT_EQ(info->SynonimCount(), 1);
    // The path "a:b" gives two levels and the entry's text the third. Asking for level 4 repeats
    // the text, as the loop below shows.
    EXPECT_EQ(info->LevelCount(1), 3);
    std::vector<std::u16string> levels;
    for (int32_t level = 1; level <= 4; ++level)
        levels.push_back(Text(info->GetLevelText(1, level, nullptr)));
    EXPECT_EQ(levels, (std::vector<std::u16string>{u"a", u"b", u"c", u"c"}));
    // The part before U+001E is the term's key, empty here. Behind it the path's keys are
    // separated by U+001F, which gives "ka" for level 1 and "kb" for level 2.
    EXPECT_EQ(Text(info->GetLevelSortKey(1, 1, nullptr)), u"ka");
    EXPECT_EQ(Text(info->GetLevelSortKey(1, 2, nullptr)), u"kb");
    // Level 3 is the text itself and has no key. The call answers null and must also empty the
    // caller's string, or the old contents could pass for a key.
    CStr key(u"stale");
    EXPECT_EQ(info->GetLevelSortKey(1, 3, &key), nullptr);
    EXPECT_TRUE(key.IsEmpty());
    // Synonyms and levels are both counted from 1; a 0 in either place raises an error.
    EXPECT_EQ(ErrorStatusOf([&] { info->GetLevelText(0, 1, nullptr); }), kStatusBadParameter);
    EXPECT_EQ(ErrorStatusOf([&] { info->GetLevelText(1, 0, nullptr); }), kStatusBadParameter);
    // The term of the entry is still its text alone.
    EXPECT_EQ(index->EntryTerm(entry), u"c");
}

TEST_F(WordTextRangesTest, AnIndexEntryWithSynonymsGivesEachSynonymsLevels) {
    place->Insert(0, u"abcdef");
    const uint32_t marker = Add(text->TextMarkers(true), 1, 3);
    CINDEXList* index = text->IndexList(true);
    const int32_t entry = index->AddEntry(marker, u"cat");
    index->SetEntryDetails(entry, u"pets", u"k0");
    // The entry's own path moves into its first synonym; the second has a path of its own.
    EXPECT_EQ(index->AddNewSynonim(entry, u"", u""), 1);
    EXPECT_EQ(index->AddNewSynonim(entry, u"kitten", u"animals:young"), 2);
    // The term's key is "k2a"; the path's keys follow as "k2c" for "animals" and "k2b" for
    // "young". Level 2 of this synonym is therefore expected to answer "k2b".
    index->ChangeSortKey(entry, 2, u"k2a\u001Ek2c\u001Fk2b");
    // There is no entry behind the last one. The call answers 0, which is not a synonym number,
    // since those start at 1.
    EXPECT_EQ(index->AddNewSynonim(entry + 1, u"none", u""), 0);
    const TFirstIndexEntry first(this);
    ASSERT_TRUE(first.info);
    IVLTextAccessIndexEntryInfo* info = first.info.Get();
    EXPECT_EQ(info->SynonimCount(), 2);
    struct TCase {
        int32_t synonym;
        int32_t levels;
        std::vector<std::u16string> texts; // levels 1 to 3
        const char16_t* sortKey2;          // of level 2; null for none
    };
    const TCase cases[] = {
        {1, 2, {u"pets", u"cat", u"cat"}, nullptr},
        {2, 3, {u"animals", u"young", u"kitten"}, u"k2b"},
        // Beyond the synonyms: the entry itself, whose path went to its first synonym.
        {3, 1, {u"cat", u"cat", u"cat"}, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.synonym);
        // Levels are the path's segments plus the term. Synonym 1 has "pets" and "cat", two
        // levels; synonym 2 has "animals", "young" and "kitten", three. Levels past the count
        // repeat the term.
        EXPECT_EQ(info->LevelCount(c.synonym), c.levels);
        std::vector<std::u16string> texts;
        for (int32_t level = 1; level <= 3; ++level)
            texts.push_back(Text(info->GetLevelText(c.synonym, level, nullptr)));
        EXPECT_EQ(texts, c.texts);
        CStr* key = info->GetLevelSortKey(c.synonym, 2, nullptr);
        if (c.sortKey2) {
            EXPECT_EQ(Text(key), c.sortKey2);
        } else {
            EXPECT_EQ(key, nullptr);
        }
    }
    // Moving the path into the first synonym leaves the entry's own sort key and term where they
    // were.
    EXPECT_EQ(index->GetSortingKey(entry, 0), u"k0");
    EXPECT_EQ(index->EntryTerm(entry), u"cat");
    // A stored entry whose tail holds no whole synonym has none.
    const int32_t damaged = index->AddEntry(marker);
    // The explicit length of 17 is needed because the string contains nulls; without it, it would
    // end after "dog".
    const std::u16string stored(u"dog\0path\0key\0half", 17);
    // A stored entry is the four-byte marker code followed by two-byte characters: 4 + 17 * 2 = 38
    // bytes. Behind the term, the path and the key only "half" remains, which is too little for a
    // synonym.
    std::vector<uint8_t> bytes(4 + stored.size() * 2);
    std::memcpy(bytes.data(), &marker, 4);
    std::memcpy(bytes.data() + 4, stored.data(), stored.size() * 2);
    ASSERT_TRUE(index->ReplaceAt(damaged, bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(index->SynonimCount(damaged), 0);
    std::u16string term, path;
    // The incomplete tail must not spoil the parts in front of it: term, path and sort key are
    // still read.
    EXPECT_TRUE(index->GetEntry(damaged, &term, &path, 1));
    EXPECT_EQ(term + u"|" + path, u"dog|path");
    EXPECT_EQ(index->GetSortingKey(damaged, 0), u"key");
}

TEST_F(WordTextRangesTest, ANameRangeGivesTheMarkersName) {
    place->Insert(0, u"abcdef");
    // The flag makes the marker a name range. The name itself is kept apart from the element and
    // is tied to it by the marker's code.
    const uint32_t marker = Add(text->TextMarkers(true), 2, 4, kMarkerIsName);
    text->AddElementName(CStr(u"total"), marker);
    XMivoWordTextAccessInterface* access = Access(0, 6);
    ISorvexTextRangeIterator* it = Iterator(access, kNameRangeKind);
    it->Reset();
    ISorvexTextRange* r = it->AcquireNext();
    ASSERT_NE(r, nullptr);
    TempRef<IVLTextAccessNameInfo> name = Face<IVLTextAccessNameInfo>(r, IID_IVLTextAccessNameInfo);
    ASSERT_TRUE(name);
    EXPECT_EQ(Text(name->GetName(nullptr)), u"total");
    r->Release();
    it->Release();
    Drop(access);
}

// A link to a named range of the text itself names it as the range's bookmark is named, so
// that the exports' cross reference finds the bookmark.
TEST_F(WordTextRangesTest, ALinkToTheTextsOwnRangeNamesItsBookmark) {
    text->SetComponentIndex(1);
    place->Insert(0, u"Intro, see Intro");
    const uint32_t marker = Add(text->TextMarkers(true), 0, 5, kMarkerIsName);
    text->AddElementName(CStr(u"Intro"), marker);
    // Covers the second "Intro", positions 11 to 16. MakeLink is given no target, only this range,
    // whose characters equal the name registered for 0 to 5.
    const TTextRange over{blocks->NewTPAt(11, 0), blocks->NewTPAt(16, 0), 0};
    ASSERT_NE(text->HyperLinks(true)->MakeLink(over), 0u);
    // These pointers were made directly, not through Range, so TearDown does not know them and
    // they are freed here, once the link is made.
    blocks->FreeTP(over.start);
    blocks->FreeTP(over.end);
    XMivoWordTextAccessInterface* access = Access(0, 16);
    ISorvexTextRangeIterator* names = Iterator(access, kNameRangeKind);
    names->Reset();
    ISorvexTextRange* bookmark = names->AcquireNext();
    ASSERT_NE(bookmark, nullptr);
    // The temporary face lives to the end of the full expression, long enough for GetName to be
    // called on it.
    const std::u16string named =
        Text(Face<IVLTextAccessNameInfo>(bookmark, IID_IVLTextAccessNameInfo)->GetName(nullptr));
    ISorvexTextRangeIterator* xrefs = Iterator(access, kXRefRangeKind);
    xrefs->Reset();
    ISorvexTextRange* link = xrefs->AcquireNext();
    ASSERT_NE(link, nullptr);
    TempRef<IVLTextAccessXRefInfo> reference =
        Face<IVLTextAccessXRefInfo>(link, IID_IVLTextAccessXRefInfo);
    ASSERT_TRUE(reference);
    const std::u16string target = Text(reference->GetTargetName(nullptr));
    // Checks only that the name occurs in the target, which leaves room for additions. What counts
    // is the next line: link and bookmark must give the same string.
    EXPECT_NE(target.find(u"Intro"), std::u16string::npos) << CStr(target.c_str()).ToUTF8();
    EXPECT_EQ(target, named);
    reference.Clear();
    link->Release();
    bookmark->Release();
    xrefs->Release();
    names->Release();
    Drop(access);
}

TEST_F(WordTextRangesTest, ARangeOutlivingItsIteratorIsDetached) {
    place->Insert(0, std::u16string(u"a") + kFootnoteReferenceChar);
    Add(text->Footnotes(true), 1, 2);
    XMivoWordTextAccessInterface* access = Access(0, 2);
    ISorvexTextRangeIterator* it = Iterator(access, kTextnotesRangeKind);
    ASSERT_TRUE(access->NextRun());
    ISorvexTextRange* r = it->AcquireNext();
    ASSERT_NE(r, nullptr);
    // While the access lives, the range is placed in the current run, with its reference behind
    // "a" at offset 1.
    EXPECT_EQ(r->RunStartOffset(), 1);
    it->Release();
    Drop(access); // the text access lets its iterators go
    // With its iterator gone the range reports relation 0 and offsets of -1, instead of reaching
    // into freed objects.
    EXPECT_EQ(r->RunRelation(), 0);
    EXPECT_EQ(r->RunStartOffset(), -1);
    EXPECT_EQ(r->RunEndOffset(), -1);
    TempRef<ISorvexTextnoteAccess> note = Face<ISorvexTextnoteAccess>(r, IID_ISorvexTextnoteAccess);
    ASSERT_TRUE(note);
    // The number can still be answered after the detachment. The marker text and the note's own
    // text cannot, and raise an error.
    EXPECT_EQ(note->GetNoteNumber(), 1);
    EXPECT_EQ(ErrorStatusOf([&] { note->GetMarkerText(nullptr); }), kStatusBadParameter);
    EXPECT_EQ(ErrorStatusOf([&] { note->AcquireNoteTextAccess(IID_ISorvexTextAccess); }),
              kStatusBadParameter);
    note.Clear();
    r->Release();
}

// A formula service that gives the source text of formula 7 and records what it was asked.
constexpr uint32_t kFormulaTextsClassTag = ClassId(0x7F61A);
class CFormulaTexts : public CCalculator {
public:
    static TClass sClass;
    // Ties the message to Answer. sClass is given this function, so the formula request arrives as
    // a message and not through a virtual method.
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgGetFormulaText, &Answer); }
    TClass* Class() const override { return &sClass; }
    CFormulaTexts() : CCalculator(kServiceCalculator) {}
    int32_t TransferFormula(const TAddress&, const TAddress&, uint16_t, TExtFunctionCallPB*,
                            int32_t) override {
        return 0;
    }
    // Both fields hold the latest request only; a further request overwrites them.
    uint32_t askedFor = 0;
    CObject* askedBy = nullptr;

private:
    // Each parameter may be absent and is checked before use. The answer is written straight into
    // the string object the caller passed; for a number other than 7 that string is left as it
    // came.
    static uintptr_t Answer(CFormulaTexts* self, TMessage* m) {
        TempRef<TValue> index(m->LookupParameter(kElemDirectObject));
        TempRef<TValue> owner(m->LookupParameter(kElemFormulaOwner));
        TempRef<TValue> out(m->LookupParameter(kElemFormulaText));
        self->askedFor = index ? static_cast<uint32_t>(index->payload) : 0;
        self->askedBy = owner ? reinterpret_cast<CObject*>(owner->payload) : nullptr;
        auto* text = out ? static_cast<CStr*>(reinterpret_cast<CObject*>(out->payload)) : nullptr;
        if (text && self->askedFor == 7) *text = u"=SUM(A1:A3)";
        return 0;
    }
};
TClass CFormulaTexts::sClass(kFormulaTextsClassTag, kCCalculatorClassTag, 0,
                             &CFormulaTexts::RegisterClass);

TEST_F(WordTextRangesTest, AFormulaRangeAsksTheFormulaServiceForItsSource) {
    place->Insert(0, u"total: 6");
    CFormulas* formulas = text->Formulas(true);
    const uint32_t code = Add(formulas, 7, 8);
    Add(formulas, 0, 5); // no formula attached
    {
        TTextElemRecord record;
        ASSERT_TRUE(formulas->GetTextElem(code, &record));
        // Attaches formula 7 to the element over the digit. As with other elements, the record is
        // a copy and has to be written back.
        record.SetData<int32_t>(kFormulaNumberAt, 7);
        formulas->ReplaceTextElem(code, &record);
    }
    auto* service = new CFormulaTexts;
    // The service must be registered before the ranges are asked for their source, because that is
    // how the request finds it.
    CMivoService::RegisterService(service, kServiceCalculator);
    XMivoWordTextAccessInterface* access = Access(0, 8);
    ISorvexTextRangeIterator* it = Iterator(access, kFormulaRangeKind);
    it->Reset();
    std::vector<std::u16string> sources;
    for (ISorvexTextRange* r; (r = it->AcquireNext()) != nullptr;) {
        TempRef<IVLTextFormulaAccess> formula =
            Face<IVLTextFormulaAccess>(r, IID_IVLTextFormulaAccess);
        sources.push_back(formula ? Text(formula->GetFormulaText(nullptr)) : u"(none)");
        r->Release();
    }
    // Ranges come by position, so the element at 0 without a formula is first and gives an empty
    // string, though it was added second.
    EXPECT_EQ(sources, (std::vector<std::u16string>{u"", u"=SUM(A1:A3)"}));
    // The last request seen is the one for formula 7, made in the name of the text that owns it.
    EXPECT_EQ(service->askedFor, 7u);
    EXPECT_EQ(service->askedBy, text);
    it->Release();
    Drop(access);
    // The service is taken out of the registry before the test gives up its reference, so later
    // tests cannot find this one.
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    service->Release();
}

} // namespace
