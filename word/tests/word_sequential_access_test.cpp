// The word text's sequential text access: runs cut at references, anchors and formulas, the
// replacement texts delivered across small reads, the run information and the text's property
// that hands the access to readers.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/strings/string_list.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_selection.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"
#include "word/word_sequential_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

// A run's kind and length, without the encoding. The defaulted comparison lets a test match a
// whole vector of runs at once, so order and count are checked along with the contents.
struct TRun {
    uint32_t kind;
    int32_t length;
    bool operator==(const TRun&) const = default;
};

// A missing string comes back empty instead of failing here, so tests that build an expected text
// from the result first assert its size or that it is not empty.
std::u16string ResString(int32_t index) {
    TempRef<CStr> s(ResGetString(kStrListWordTexts, index, nullptr, nullptr));
    return s ? s->ToUTF16() : std::u16string();
}

class WordSequentialAccessTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
    }
    void TearDown() override {
        // The positions go back while the place still exists, because the block list was reached
        // through the place's text.
        for (int32_t tp : pointers)
            blocks->FreeTP(tp);
        delete place;
        KernelTest::TearDown();
    }
    // Characters into the body, which grows with them.
    void Put(const std::u16string& chars) {
        // The range covers the whole body, so a second call would replace the earlier characters,
        // not add to them.
        const TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
    }
    // Both positions are recorded for TearDown to free, so the selection stays valid to the end of
    // the test and the caller must not free them.
    TSimpleTextSelection Range(int32_t from, int32_t to) {
        TSimpleTextSelection r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, kTPAfter)};
        pointers.push_back(r.start);
        pointers.push_back(r.end);
        return r;
    }
    // An access over the body for a reader of the kinds.
    CWordTextAccess* Over(std::vector<uint32_t> kinds) {
        // The cast selects the constructor that takes a value. With a null value the access runs
        // over the whole body.
        auto* access = new CWordTextAccess(text, static_cast<const TValue*>(nullptr));
        // The list of kinds ends with a zero. An empty list thus becomes a lone terminator, which
        // makes a reader that gets plain runs.
        kinds.push_back(0);
        // The call is made for its effect on the access itself, which then cuts runs for these
        // kinds. The wrapper is let go at once, and the caller must release the returned access.
        CTextAccess* wrapper = access->AcquireWrapper(kinds.data());
        wrapper->Release();
        return access;
    }
    // This uses the access up, so a test that wants to read characters afterwards has to call
    // Reset first.
    static std::vector<TRun> Runs(CTextAccess* access) {
        std::vector<TRun> runs;
        TTextRunDesc desc;
        // The limit turns an access that never ends into a failed comparison instead of a hang.
        while (access->PlusPlus(&desc) && runs.size() < 100)
            runs.push_back({desc.kind, desc.length});
        return runs;
    }
    // The current run's characters, `max` at a time, as a reader asks for them.
    static std::u16string Read(CTextAccess* access, int32_t max, int32_t* calls = nullptr) {
        // The offset passed on is the number of characters delivered so far, not a text position,
        // so a replacement counts at its full length. With seven characters and a maximum of 3,
        // the offsets 0, 3 and 6 yield 3, 3 and 1 characters, and offset 7 ends the loop.
        std::u16string out;
        std::vector<uint16_t> buffer(static_cast<size_t>(max));
        for (int guard = 0; guard < 1000; ++guard) {
            const int32_t n =
                access->GetCharacters(static_cast<int32_t>(out.size()), buffer.data(), max);
            if (n <= 0) break;
            // The final call that delivers nothing is not counted.
            if (calls) ++*calls;
            out.append(buffer.begin(), buffer.begin() + n);
        }
        return out;
    }
    // Only the range is filled in, so the formula has no number. Its positions stay out of the
    // list that TearDown frees.
    uint32_t AddFormula(int32_t from, int32_t to) {
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(from, 0);
        record.head.range.end = blocks->NewTPAt(to, 0);
        CCalculatedText* list = text->Formulas(true);
        const uint32_t code = list->CreateTextElem(&record);
        list->PrepareForPassiveStorage(&record);
        return code;
    }

    // Owned by the fixture; the text and block list below are borrowed from it.
    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    std::vector<int32_t> pointers;
};

TEST_F(WordSequentialAccessTest, AFootnoteReferenceFormsARunOfItsOwnThatCarriesTheNoteText) {
    Put(u"abcd");
    {
        // A footnote between "ab" and "cd", its own text "note".
        const TTextRange anchor{blocks->NewTPAt(2, 0), blocks->NewTPAt(2, kTPAfter), 0};
        TTextElemRecord element;
        ASSERT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
        blocks->FreeTP(anchor.start);
        blocks->FreeTP(anchor.end);
        // The element's data holds the start and end positions of the note's text as two
        // neighbouring 32-bit values.
        TTextRange own{element.Data<int32_t>(kFootnoteTextAt),
                       element.Data<int32_t>(kFootnoteTextAt + 4), 0};
        text->OrderRange(&own);
        const std::u16string note = u"note";
        text->ReplaceText(&own, nullptr, note.data(), 4, 0);
    }
    // Only the first five characters are compared, since the note's own text lies behind the body
    // in the same blocks.
    ASSERT_EQ(blocks->Text().substr(0, 5), std::u16string(u"ab") + kFootnoteReferenceChar + u"cd");
    CWordTextAccess* access = Over({kTextRunFootnote});
    // The body alone: the note area behind it is not read.
    EXPECT_EQ(access->ProgressUnitsRemaining(), 5);
    EXPECT_TRUE(access->InfoSupported(kTextRunFootnote));
    TTextRunDesc desc;
    std::vector<TRun> runs;
    std::vector<std::u16string> chars;
    CTextAccess* note = nullptr;
    while (access->PlusPlus(&desc)) {
        EXPECT_EQ(desc.encoding, kTextAccessUnicode);
        runs.push_back({desc.kind, desc.length});
        if (desc.kind == kTextRunFootnote) {
            TFootnoteRunInfo info;
            ASSERT_TRUE(access->GetRunInfo(kTextRunFootnote, &info));
            EXPECT_TRUE(info.present);
            // The run information hands over an access of its own for the note, which outlives the
            // walk over the body and is released separately below.
            note = info.access;
        } else {
            // Characters must be read here, before the next step, because GetCharacters serves the
            // current run.
            chars.push_back(Read(access, 16));
        }
    }
    EXPECT_EQ(runs, (std::vector<TRun>{{0, 2}, {kTextRunFootnote, 1}, {0, 2}}));
    EXPECT_EQ(chars, (std::vector<std::u16string>{u"ab", u"cd"}));
    EXPECT_FALSE(access->More());
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->IsA(kCWordTextAccessClassTag));
    EXPECT_TRUE(static_cast<CWordTextAccess*>(note)->NotesExcluded());
    EXPECT_FALSE(note->InfoSupported(kTextRunFootnote));
    ASSERT_TRUE(note->PlusPlus(&desc));
    EXPECT_EQ(Read(note, 3), u"note");
    EXPECT_FALSE(note->PlusPlus(&desc));
    note->Release();
    access->Release();
}

TEST_F(WordSequentialAccessTest, OverANoteTextAReferenceStaysInAPlainRunAsItsReplacement) {
    Put(std::u16string(u"ab") + kFootnoteReferenceChar + u"cd");
    // Built from a selection instead of a value, this access refuses footnote runs even though the
    // reader asks for them below.
    auto* access = new CWordTextAccess(text, Range(0, 5));
    const uint32_t kinds[] = {kTextRunFootnote, kTextRunFloatingObject, 0};
    access->AcquireWrapper(kinds)->Release();
    EXPECT_FALSE(access->InfoSupported(kTextRunFootnote));
    EXPECT_FALSE(access->GetRunInfo(kTextRunFootnote, nullptr));
    // The length counts characters of the text, so the reference is one of the five whatever the
    // length of its replacement.
    EXPECT_EQ(Runs(access), (std::vector<TRun>{{0, 5}}));
    access->Reset();
    TTextRunDesc desc;
    ASSERT_TRUE(access->PlusPlus(&desc));
    const std::u16string star = ResString(kStrFootnoteReplacement);
    // With an empty replacement the comparison below would also pass if the reference were simply
    // dropped.
    ASSERT_FALSE(star.empty());
    EXPECT_EQ(Read(access, 64), u"ab" + star + u"cd");
    access->Release();
}

TEST_F(WordSequentialAccessTest, AnAnchorInAPlainRunComesAsItsReplacementAcrossSmallReads) {
    Put(std::u16string(u"x") + kAnchorChar + u"y");
    const std::u16string object = ResString(kStrAnchorReplacement);
    // The numbers below rest on this size: 1 + 5 + 1 makes seven delivered characters from a run
    // of length 3.
    ASSERT_EQ(object.size(), 5u) << "the word module's text for an object";
    CWordTextAccess* access = Over({});
    TTextRunDesc desc;
    ASSERT_TRUE(access->PlusPlus(&desc));
    EXPECT_EQ(desc.kind, kTextRunPlain);
    EXPECT_EQ(desc.length, 3);
    // The small sizes stop inside the replacement, 7 fits the run exactly and 64 exceeds it.
    for (const int32_t max : {1, 2, 3, 7, 64}) {
        SCOPED_TRACE(max);
        access->Reset();
        ASSERT_TRUE(access->PlusPlus(&desc));
        // The count has a lower bound only, as a call may deliver less than asked. For a maximum
        // of 2 the bound is (7 + 1) / 2 = 4.
        int32_t calls = 0;
        EXPECT_EQ(Read(access, max, &calls), u"x" + object + u"y");
        // Each call continues where the last one stopped, inside the replacement too.
        EXPECT_GE(calls, (7 + max - 1) / max);
    }
    // An offset beyond what the run delivers gives nothing.
    uint16_t buffer[8];
    EXPECT_EQ(access->GetCharacters(8, buffer, 8), 0);
    EXPECT_FALSE(access->PlusPlus(&desc));
    // Once the walk has ended there is no current run, so even offset 0 delivers nothing.
    EXPECT_EQ(access->GetCharacters(0, buffer, 8), 0);
    access->Release();
}

TEST_F(WordSequentialAccessTest, AnAnchorRunIsOneCharacterForAReaderOfFloatingObjects) {
    Put(std::u16string(u"ab") + kAnchorChar + u"c");
    CWordTextAccess* access = Over({kTextRunFloatingObject});
    // The character alone cuts the run; no object has to be attached to it.
    EXPECT_EQ(Runs(access), (std::vector<TRun>{{0, 2}, {kTextRunFloatingObject, 1}, {0, 1}}));
    access->Reset();
    TTextRunDesc desc;
    // Two steps lead past "ab" to the anchor's run.
    access->PlusPlus(&desc);
    access->PlusPlus(&desc);
    // No floating object stands there: no component to tell of.
    TFloatingObjectRunInfo info;
    EXPECT_FALSE(access->GetRunInfo(kTextRunFloatingObject, &info));
    EXPECT_FALSE(access->GetRunInfo(kTextRunFloatingObject, nullptr));
    access->Release();
}

TEST_F(WordSequentialAccessTest, AFormulaInsideAStyleRunFormsItsOwnRun) {
    Put(u"abcdef");
    AddFormula(2, 4);
    CWordTextAccess* access = Over({kTextRunFormula});
    TTextRunDesc desc;
    std::vector<TRun> runs;
    std::vector<std::pair<bool, bool>> edges;
    while (access->PlusPlus(&desc)) {
        runs.push_back({desc.kind, desc.length});
        TFormulaRunInfo info;
        // Filled before each call to show that the source is cleared even when the answer is
        // false, as on the plain runs.
        info.source = CStr(u"stale");
        const bool has = access->GetRunInfo(kTextRunFormula, &info);
        EXPECT_EQ(has, desc.kind == kTextRunFormula);
        EXPECT_TRUE(info.source.IsEmpty()) << "emptied; a formula without a number has none";
        if (has) edges.emplace_back(info.startsFormula, info.endsFormula);
    }
    EXPECT_EQ(runs, (std::vector<TRun>{{0, 2}, {kTextRunFormula, 2}, {0, 2}}));
    // One run holds the whole formula, so it both starts and ends there.
    EXPECT_EQ(edges, (std::vector<std::pair<bool, bool>>{{true, true}}));
    // A reader that does not ask for formulas reads one run.
    CWordTextAccess* plain = Over({});
    EXPECT_EQ(Runs(plain), (std::vector<TRun>{{0, 6}}));
    plain->Release();
    access->Release();
}

TEST_F(WordSequentialAccessTest, StylesAndResetFollowTheStyleRuns) {
    Put(u"abcdef");
    // The style changes at offset 3, which splits the six characters into two runs of three.
    place->AddRun(3, place->emphasis);
    CWordTextAccess* access = Over({kTextRunStyles});
    TStylesRunInfo info;
    EXPECT_FALSE(access->GetRunInfo(kTextRunStyles, &info)) << "before the first run";
    TTextRunDesc desc;
    ASSERT_TRUE(access->PlusPlus(&desc));
    EXPECT_EQ(desc.length, 3);
    ASSERT_TRUE(access->GetRunInfo(kTextRunStyles, &info));
    EXPECT_EQ(info.paraStyle, place->body);
    EXPECT_EQ(info.textStyles, place->sheet);
    EXPECT_EQ(Read(access, 2), u"abc");
    ASSERT_TRUE(access->PlusPlus(&desc));
    ASSERT_TRUE(access->GetRunInfo(kTextRunStyles, &info));
    EXPECT_EQ(info.charStyle, place->emphasis);
    EXPECT_EQ(info.paraStyle, place->body);
    // Progress is counted when a run is fetched: nothing remains although the second run's
    // characters were never read.
    EXPECT_EQ(access->ProgressUnitsRemaining(), 0);
    // Halfway back to the start: the next run is the first again.
    access->Reset();
    EXPECT_EQ(access->ProgressUnitsRemaining(), 6);
    ASSERT_TRUE(access->PlusPlus(&desc));
    EXPECT_EQ(Read(access, 8), u"abc");
    access->Release();
}

TEST_F(WordSequentialAccessTest, TheTextHandsReadersAnAccessOverTheRangeAsked) {
    Put(u"one two");
    TValue out;
    ASSERT_EQ(text->GetProperty(kCTextAccessClassTag, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), kTypeWordTextAccessRef);
    // The pointer is borrowed from the value, so it is not released here and must not be used
    // after the value is gone.
    auto* access = static_cast<CTextAccess*>(out.ObjectPayload());
    ASSERT_NE(access, nullptr);
    ASSERT_TRUE(access->IsA(kCTextAccessClassTag));
    TTextRunDesc desc;
    ASSERT_TRUE(access->PlusPlus(&desc));
    EXPECT_EQ(Read(access, 3), u"one two");
    // Over a part: the range a selection value names.
    const TTextRange two{blocks->NewTPAt(4, 0), blocks->NewTPAt(7, 0), 0};
    TempRef<TValue> where(text->SelectionValue(&two, nullptr, 0));
    TValue part;
    ASSERT_EQ(text->GetProperty(kCTextAccessClassTag, &part, where.Get(), false), 0);
    auto* over = static_cast<CTextAccess*>(part.ObjectPayload());
    ASSERT_TRUE(over->PlusPlus(&desc));
    // Offsets 4 to 7 of "one two" hold the second word, and reading starts at the range, not at
    // the body.
    EXPECT_EQ(Read(over, 3), u"two");
}

} // namespace
