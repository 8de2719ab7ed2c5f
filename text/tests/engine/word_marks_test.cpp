// Word and line marks: marking after an edit, hyphenation and spelling through a test
// linguistic service, the words that end at an anchor, the longest word, classifying ranges,
// counting, and local renewal after many random edits agreeing with marking the whole text.
#include "text/tests/engine/tp_test_text.h"

#include "core/kernel/memory.h"
#include "text/encodings/script_manager.h"
#include "text/linguistics/ling_service.h"

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using tp_test::Erase;
using tp_test::Insert;
using tp_test::TTextPlace;

// Offers a hyphenation point behind every second byte and remembers every word it is asked.
class TTestLingService : public CLingService {
public:
    int32_t Verify(const uint8_t* text, int32_t length, uint16_t, int32_t) override {
        verified.emplace_back(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        return 0;
    }
    int32_t Hyphenate(const uint8_t* word, int32_t length, uint8_t* kinds, int16_t,
                      uint16_t) override {
        hyphenated.emplace_back(reinterpret_cast<const char*>(word), static_cast<size_t>(length));
        if (unavailable) return kLingLanguageUnavailable;
        for (int32_t i = 0; i < length; ++i)
            kinds[i] = i % 2 == 1 ? 1 : 0;
        return 0;
    }
    std::vector<std::string> verified;
    std::vector<std::string> hyphenated;
    bool unavailable = false;
};

class WordMarksTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        place = new TTextPlace;
        text = place->Text();
        previous = InstallLingServer(&service);
    }
    void TearDown() override {
        InstallLingServer(previous);
        delete place;
        CClassList::ShutDown();
    }
    // The text becomes the characters (before its final paragraph end), marked whole.
    void Fill(const std::u16string& chars) {
        Insert(text, 0, chars);
        text->RemarkAllWords();
    }
    std::set<int32_t> Marked(uint8_t mask) {
        std::set<int32_t> at;
        TBlockCursor cursor(text, 0);
        for (int32_t p = 0; p < text->TextLength(); ++p)
            if (cursor.CharBits(p) & mask) at.insert(p);
        return at;
    }
    TTextRange Range(int32_t from, int32_t to) {
        return {text->NewTPAt(from, kTPTemporary), text->NewTPAt(to, kTPTemporary), 0};
    }
    void Free(TTextRange* r) {
        text->DisposeTP(&r->start);
        text->DisposeTP(&r->end);
    }
    // Inserts characters as typing does: the text changes, then the marks are renewed.
    void Type(int32_t position, const std::u16string& chars, bool hyphenate) {
        int32_t at = text->NewTPAt(position, 0);
        text->ReplaceRange(chars.data(), static_cast<int32_t>(chars.size()), at, at);
        text->TPList()->MoveTP(at, position - text->PosOfTP(at));
        text->RecheckAroundEdit(at, static_cast<int32_t>(chars.size()), hyphenate);
        text->DisposeTP(&at);
    }
    int32_t Words() {
        TBlockCursor cursor(text, 0);
        return cursor.CountWords(0, text->TextLength(), -1);
    }
    // The text's one block and its mark entries, as a failed edit must leave them.
    struct TBlockState {
        std::u16string chars;
        int32_t length = 0;
        std::vector<uint8_t> marks;
    };
    static TBlockState StateOf(CUniBlock* b) {
        TBlockState state{b->Chars(), b->Length(), {}};
        for (int32_t i = 0; i < b->Marks()->Count(); ++i)
            state.marks.push_back(b->MarksAt(i));
        return state;
    }
    // Fills one block with 4000 characters (one in ten an anchor) and cuts it to 500 under an
    // allocation limit of 600 bytes; `cut` gets the block then. The deletion of more than
    // three quarters gives back the marks' room (half a byte a character) but not the
    // characters' (two bytes a character), which keep their larger block: an insertion of 3000
    // anchors then fits the characters and fails when its marks grow.
    void FailAnInsertionWhoseMarksCannotGrow(TBlockState* cut) {
        std::u16string chars;
        for (int32_t i = 0; i < 4000; ++i)
            chars.push_back(i % 10 == 3 ? kAnchorChar : static_cast<char16_t>(u'a' + i % 7));
        Fill(chars);
        ASSERT_EQ(text->BlockCount(), 1);
        CUniBlock* b = text->Block(1);
        ASSERT_GT(b->Summary().anchors, 0);
        struct TLimit {
            ~TLimit() { SetAllocationLimitForTesting(UINT64_MAX); }
        } limit;
        SetAllocationLimitForTesting(2 * 300);
        ASSERT_NO_THROW(b->ReplaceChars(100, 3500, nullptr, 0));
        ASSERT_EQ(b->Summary(), b->CountSummary());
        *cut = StateOf(b);
        const std::u16string anchors(3000, kAnchorChar);
        EXPECT_ANY_THROW(b->ReplaceChars(100, 0, anchors.data(), 3000));
    }

    TTestLingService service;
    CLingService* previous = nullptr;
    TTextPlace* place = nullptr;
    CTextBlockList* text = nullptr;
};

TEST_F(WordMarksTest, MarkingGivesEveryPieceALineAndAWordMark) {
    Fill(u"Hello world");
    EXPECT_EQ(Marked(kMarkWordStart), (std::set<int32_t>{0, 5, 6, 11}));
    EXPECT_EQ(Words(), 2);
    // The default style hyphenates words of 5 letters and more, 2 letters on each side.
    EXPECT_EQ(Marked(kMarkHyphenation), (std::set<int32_t>{2, 8}));
}

TEST_F(WordMarksTest, TypingASpaceIntoAWordMarksBothHalvesAndRenewsItsHyphenation) {
    Fill(u"international");
    EXPECT_EQ(Marked(kMarkHyphenation), (std::set<int32_t>{2, 4, 6, 8, 10}));
    Type(5, u" ", true);
    EXPECT_EQ(text->Text().substr(0, 14), u"inter national");
    const std::set<int32_t> words = Marked(kMarkWordStart);
    EXPECT_TRUE(words.count(0) && words.count(5) && words.count(6));
    EXPECT_EQ(Words(), 2);
    // The old points of "national" (7, 9, 11 after the shift) are gone; each half has its own.
    EXPECT_EQ(Marked(kMarkHyphenation), (std::set<int32_t>{2, 8, 10, 12}));
}

TEST_F(WordMarksTest, AWordHoldingAnAnchorEndsBeforeIt) {
    Fill(u"abc\uE820def ghi");
    TTextRange all = Range(0, text->TextLength());
    service.verified.clear();
    text->LingCheckRange(&all, 2, nullptr, false);
    // The word ends before the anchor; the walk ends at the anchor (which alone is the last
    // piece asked about), so nothing behind it is checked.
    ASSERT_FALSE(service.verified.empty());
    EXPECT_EQ(service.verified.front(), "abc");
    EXPECT_LE(service.verified.size(), 2u);
    for (const std::string& word : service.verified)
        EXPECT_EQ(word.find_first_of("dgh"), std::string::npos) << word;
    Free(&all);
}

TEST_F(WordMarksTest, OnlyWordsOfAtMostSixtyTwoCharactersAreCheckedAndHyphenated) {
    struct Case {
        int32_t letters;
        bool asked;
    };
    for (const Case c : {Case{62, true}, Case{63, false}}) {
        SCOPED_TRACE(c.letters);
        TearDown();
        SetUp();
        service.verified.clear();
        service.hyphenated.clear();
        Fill(std::u16string(static_cast<size_t>(c.letters), u'a'));
        EXPECT_EQ(!service.hyphenated.empty(), c.asked);
        EXPECT_EQ(!Marked(kMarkHyphenation).empty(), c.asked);
        TTextRange all = Range(0, text->TextLength());
        text->LingCheckRange(&all, 2, nullptr, false);
        EXPECT_EQ(!service.verified.empty(), c.asked);
        Free(&all);
    }
}

TEST_F(WordMarksTest, ClassifyRangeTellsWhatARangeCovers) {
    Fill(u"Hello world\rSecond one");
    struct Case {
        int32_t from, to;
        TRangeClass expected;
    };
    const Case cases[] = {
        {3, 3, {kRangeEmpty, 4, 0}},       {0, 12, {kRangeParagraphs, 1, 1}},
        {0, 23, {kRangeParagraphs, 2, 2}}, {0, 15, {kRangeParagraphsPartly, 2, 2}},
        {0, 11, {kRangeWords, 2, 2}},      {6, 11, {kRangeWords, 1, 1}},
        {1, 5, {kRangeCharacters, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        TTextRange r = Range(c.from, c.to);
        const TRangeClass got = text->ClassifyRange(r);
        EXPECT_EQ(got.code, c.expected.code);
        EXPECT_EQ(got.a, c.expected.a);
        EXPECT_EQ(got.b, c.expected.b);
        Free(&r);
    }
}

TEST_F(WordMarksTest, InvalidateRangeOnATextWithoutContainersChangesNothing) {
    Fill(u"Hello");
    TTextRange r = Range(0, 3);
    EXPECT_FALSE(text->InvalidateRange(&r, 0x7));
    EXPECT_FALSE(text->InvalidateRange(nullptr, 0x1));
    Free(&r);
}

TEST_F(WordMarksTest, CountingGivesCharactersWordsAndParagraphs) {
    Fill(u"Two words.\rAnd three here");
    int32_t chars = 0, words = 0, paragraphs = 0;
    TLingCheckRecord record;
    record.characters = &chars;
    record.words = &words;
    record.paragraphs = &paragraphs;
    TTextRange all = Range(0, text->TextLength());
    // Counting works without a linguistic service.
    InstallLingServer(nullptr);
    text->LingCheckRange(&all, 3, &record, false);
    EXPECT_EQ(chars, text->TextLength());
    EXPECT_EQ(words, 5);
    EXPECT_EQ(paragraphs, 2);
    Free(&all);
}

TEST_F(WordMarksTest, WithoutAServiceNothingIsHyphenatedAndAnUnavailableLanguageIsAskedOnce) {
    InstallLingServer(nullptr);
    Fill(u"international");
    EXPECT_TRUE(Marked(kMarkHyphenation).empty());
    EXPECT_EQ(Words(), 1);
    InstallLingServer(&service);
    service.unavailable = true;
    TTextPlace other;
    Insert(other.Text(), 0, u"longer words everywhere");
    other.Text()->RemarkAllWords();
    // Once reported unavailable, the language is skipped for the rest of the walk.
    EXPECT_EQ(service.hyphenated.size(), 1u);
}

TEST_F(WordMarksTest, ClearingHyphenationKeepsTheWordMarks) {
    Fill(u"international");
    TTextRange all = Range(0, text->TextLength());
    const std::set<int32_t> words = Marked(kMarkWordStart);
    text->LingCheckRange(&all, 1, nullptr, false);
    EXPECT_TRUE(Marked(kMarkHyphenation).empty());
    EXPECT_EQ(Marked(kMarkWordStart), words);
    Free(&all);
}

TEST_F(WordMarksTest, WordsAroundAPositionFollowTheMarks) {
    Fill(u"Hello world");
    TBlockCursor cursor(text, 0);
    int32_t start = -1, length = -1;
    cursor.WordAt(8, &start, &length);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(cursor.WordBoundary(3, true), 0);
    EXPECT_EQ(cursor.WordBoundary(3, false), 5);
    int32_t lastStart = -1, lastLength = -1;
    EXPECT_EQ(cursor.CountParagraphs(0, 0, 12, &lastStart, &lastLength), 0);
    EXPECT_EQ(lastStart, 0);
    EXPECT_EQ(lastLength, 12);
    TTextRange r = Range(2, 7);
    TTextRange paragraphs = text->ParagraphRangeOf(r);
    EXPECT_EQ(text->PosOfTP(paragraphs.start), 0);
    EXPECT_EQ(text->PosOfTP(paragraphs.end), 12);
    Free(&paragraphs);
    Free(&r);
}

// All four mark bits of every character of a text.
std::vector<uint8_t> AllMarks(CTextBlockList* blocks) {
    std::vector<uint8_t> marks;
    TBlockCursor cursor(blocks, 0);
    for (int32_t p = 0; p < blocks->TextLength(); ++p)
        marks.push_back(cursor.CharBits(p) & kMarkAll);
    return marks;
}

TEST_F(WordMarksTest, AnEditInOnePartRenewsTheMarksOfThatPartAlone) {
    // Parts of a small text: all of them lie in one line piece of the break finder, so only
    // the part separators can bound the renewal.
    constexpr int32_t kParts = 40;
    constexpr int32_t kPartLength = 6; // "alpha" and its separator
    std::u16string parts;
    for (int32_t i = 0; i < kParts; ++i)
        parts += u"alpha\uE834";
    Fill(parts);
    const std::vector<uint8_t> before = AllMarks(text);
    constexpr int32_t kEdited = 17;
    const int32_t at = kEdited * kPartLength + 2;
    service.hyphenated.clear();
    Type(at, u"x", true);

    // The service was asked about the edited part only.
    EXPECT_EQ(service.hyphenated, (std::vector<std::string>{"alxpha"}));
    const std::vector<uint8_t> after = AllMarks(text);
    ASSERT_EQ(after.size(), before.size() + 1);
    for (int32_t p = 0; p < static_cast<int32_t>(before.size()); ++p) {
        if (p >= kEdited * kPartLength && p < (kEdited + 1) * kPartLength) continue;
        const int32_t now = p < at ? p : p + 1;
        EXPECT_EQ(after[static_cast<size_t>(now)], before[static_cast<size_t>(p)]) << p;
    }
    // And the renewed marks are those of marking the edited text whole.
    TTextPlace fresh;
    const std::u16string all = text->Text();
    Insert(fresh.Text(), 0, all.substr(0, all.size() - 1));
    fresh.Text()->RemarkAllWords();
    EXPECT_EQ(after, AllMarks(fresh.Text()));
}

TEST_F(WordMarksTest, WordCountsAfterManyRandomEditsEqualMarkingTheWholeText) {
    // Paragraph ends, and the part separators of a small text; hyphens and apostrophes; and
    // mostly letters, so that words grow past the longest the service is asked about.
    for (const std::u16string alphabet : {u"ab c.\r\u00e9", u"ab1 c.\uE834\u00e9", u"ab-' \r1",
                                          u"abcdefghijklmnopqrstuvwxyz-' \r"}) {
        SCOPED_TRACE(alphabet.size());
        TearDown();
        SetUp();
        InstallLingServer(nullptr); // marks only; hyphenation is not what is compared
        std::mt19937 random(155);
        for (int edit = 0; edit < 10000; ++edit) {
            const int32_t length = text->TextLength();
            const int32_t at = static_cast<int32_t>(random() % static_cast<uint32_t>(length));
            if (length > 2 && random() % 3 == 0) {
                const int32_t count =
                    std::min<int32_t>(length - 1 - at, static_cast<int32_t>(random() % 4));
                if (count <= 0) continue;
                Erase(text, at, count);
                int32_t p = text->NewTPAt(at, 0);
                text->RecheckAroundEdit(p, 0, false);
                text->DisposeTP(&p);
            } else {
                std::u16string chars;
                for (uint32_t n = random() % 3 + 1; n > 0; --n)
                    chars.push_back(alphabet[random() % alphabet.size()]);
                Type(at, chars, false);
            }
            if (text->TextLength() > 400) {
                Erase(text, 0, 100);
                int32_t front = text->NewTPAt(0, 0);
                text->RecheckAroundEdit(front, 0, false);
                text->DisposeTP(&front);
            }
        }

        TTextPlace fresh;
        const std::u16string all = text->Text();
        Insert(fresh.Text(), 0, all.substr(0, all.size() - 1));
        fresh.Text()->RemarkAllWords();
        TBlockCursor mine(text, 0);
        TBlockCursor theirs(fresh.Text(), 0);
        EXPECT_EQ(mine.CountWords(0, text->TextLength(), -1),
                  theirs.CountWords(0, fresh.Text()->TextLength(), -1));
        EXPECT_EQ(mine.CountParagraphs(-1, 0, text->TextLength(), nullptr, nullptr),
                  theirs.CountParagraphs(-1, 0, fresh.Text()->TextLength(), nullptr, nullptr));
        std::vector<uint8_t> words = AllMarks(text), freshWords = AllMarks(fresh.Text());
        for (uint8_t& m : words)
            m &= kMarkWordStart | kMarkPieceStart;
        for (uint8_t& m : freshWords)
            m &= kMarkWordStart | kMarkPieceStart;
        EXPECT_EQ(words, freshWords);
    }
}

} // namespace

namespace {

TEST_F(WordMarksTest, TypingIntoALongWordKeepsTheMarksOfMarkingTheWholeText) {
    // Bursts typed on at the end of a word (as the caret moves on), into its middle or at its
    // start, until the word is many windows of the break finders long, now and then with a
    // hyphen, an apostrophe, a space or a paragraph end in the burst, or as long as one or two
    // window steps: after each burst the line and word marks are those of marking the edited
    // text whole.
    enum TWhere { kAtTheCaret, kInTheMiddle, kAtTheStart };
    struct Case {
        const char16_t* burst;
        TWhere where;
    };
    const std::u16string steps(61, u'w'), twoSteps(122, u'v');
    for (const Case c : {Case{u"abcdefghij", kAtTheCaret}, Case{u"abcdefghij", kInTheMiddle},
                         Case{u"abcd-fghij", kAtTheCaret}, Case{u"abc'efghij", kInTheMiddle},
                         Case{u"abcdefgh j", kAtTheCaret}, Case{u"abcdefghi\r", kInTheMiddle},
                         Case{u"abcdefghij", kAtTheStart}, Case{u"abc'efghij", kAtTheStart},
                         Case{u"ab1de fghi", kAtTheStart}, Case{steps.c_str(), kAtTheStart},
                         Case{twoSteps.c_str(), kAtTheStart}, Case{u"\u00e9\u0436", kAtTheStart}}) {
        SCOPED_TRACE(std::u16string(c.burst).size() + 100 * c.where);
        TearDown();
        SetUp();
        InstallLingServer(nullptr);
        Fill(u"one two three");
        int32_t caret = 4;
        for (int burst = 0; burst < 40; ++burst) {
            std::u16string chars = burst % 7 == 6 ? c.burst : u"klmnopqrst";
            const int32_t at = c.where == kInTheMiddle  ? 4 + (text->TextLength() - 10) / 2
                               : c.where == kAtTheStart ? 4
                                                        : caret;
            Type(at, chars, false);
            caret = at + static_cast<int32_t>(chars.size());
            TTextPlace fresh;
            const std::u16string all = text->Text();
            Insert(fresh.Text(), 0, all.substr(0, all.size() - 1));
            fresh.Text()->RemarkAllWords();
            std::vector<uint8_t> mine = AllMarks(text), theirs = AllMarks(fresh.Text());
            for (uint8_t& m : mine)
                m &= kMarkWordStart | kMarkPieceStart;
            for (uint8_t& m : theirs)
                m &= kMarkWordStart | kMarkPieceStart;
            ASSERT_EQ(mine, theirs) << burst;
        }
    }
}

} // namespace

namespace {

// Turns letters a into anchors and anchors into letters a, in place.
bool SwapAnchors(char16_t* chars, int32_t count, void*) {
    bool changed = false;
    for (int32_t i = 0; i < count; ++i)
        if (chars[i] == u'a' || chars[i] == kAnchorChar) {
            chars[i] = chars[i] == u'a' ? kAnchorChar : u'a';
            changed = true;
        }
    return changed;
}

TEST_F(WordMarksTest, BlockSummariesAgreeWithARecountThroughEditsSplitsAndJoins) {
    // Random typing (with anchors, note references, paragraph ends and hyphenated words),
    // deletions across blocks, pastes that split blocks, splits and joins, characters written
    // in place, characters overtyped by as many others and hyphenation cleared: after each step
    // every block's summary is its recount, and no mark lies before the bound it keeps below its
    // first; and searches for marks and anchors (which pass blocks or their fronts by their
    // summaries) find what a walk of every character finds.
    std::u16string words;
    while (words.size() < 30000)
        words += u"alpha international words ";
    Fill(words);
    const std::u16string alphabet = u"abcdefghij  \r-\uE820\uE824";
    auto summariesHold = [&](int step) {
        for (int32_t i = 1; i <= text->BlockCount(); ++i) {
            CUniBlock* b = text->Block(i);
            const CUniBlock::TSummary kept = b->Summary(), counted = b->CountSummary();
            // No mark lies before the bound the block keeps for its kind.
            for (const uint8_t mask : {kMarkPieceStart, kMarkWordStart, kMarkHyphenation}) {
                int32_t first = 0;
                while (first <= b->Length() && !(b->MarksAt(first) & mask))
                    ++first;
                if (b->NoMarkBefore(mask) <= first) continue;
                ADD_FAILURE() << "step " << step << " block " << i << ": no mark " << int{mask}
                              << " before " << b->NoMarkBefore(mask) << ", the first at " << first;
                return false;
            }
            if (kept == counted) continue;
            ADD_FAILURE() << "step " << step << " block " << i << ": kept " << kept.pieces << " "
                          << kept.words << " " << kept.hyphens << " " << kept.anchors
                          << ", counted " << counted.pieces << " " << counted.words << " "
                          << counted.hyphens << " " << counted.anchors;
            return false;
        }
        return true;
    };
    ASSERT_TRUE(summariesHold(-1));
    std::mt19937 random(261);
    const auto below = [&](int32_t n) {
        return n > 0 ? static_cast<int32_t>(random() % static_cast<uint32_t>(n)) : 0;
    };
    int32_t most = 0;
    for (int step = 0; step < 400; ++step) {
        const int32_t length = text->TextLength();
        const int32_t at = below(length - 1);
        switch (random() % 9) {
        case 0:
        case 1: {
            std::u16string chars;
            for (int32_t n = 1 + below(30); n > 0; --n)
                chars.push_back(alphabet[static_cast<size_t>(below(alphabet.size()))]);
            Type(at, chars, true);
            break;
        }
        case 2: {
            const int32_t count = std::min(length - 1 - at, 1 + below(3000));
            if (count <= 0) break;
            Erase(text, at, count);
            int32_t p = text->NewTPAt(at, 0);
            text->RecheckAroundEdit(p, 0, true);
            text->DisposeTP(&p);
            break;
        }
        case 3:
            Type(at, words.substr(0, static_cast<size_t>(2000 + below(8000))), true);
            break;
        case 4: {
            CUniBlock* b = text->Block(1 + below(text->BlockCount()));
            if (text->BlockCount() < 200 && b->Length() > 2)
                text->SplitBlock(b, 1 + below(b->Length() - 1));
            else if (b->Next())
                text->JoinWithNext(b);
            break;
        }
        case 5: {
            TBlockCursor cursor(text, 0);
            cursor.PutChar(random() % 2 ? kFootnoteReferenceChar : u'x', at);
            break;
        }
        case 6: {
            TTextRange r = Range(at, std::min(length - 1, at + below(5000)));
            text->TransformRange(r.start, r.end, &SwapAnchors, nullptr);
            Free(&r);
            break;
        }
        case 7: {
            // Overtyped inside one block, the text's final paragraph end kept.
            CUniBlock* b = text->Block(1 + below(text->BlockCount()));
            const int32_t room = b->Length() - (b->Next() ? 0 : 1);
            if (room < 1) break;
            const int32_t from = below(room);
            std::u16string chars;
            for (int32_t n = std::min(room - from, 1 + below(40)); n > 0; --n)
                chars.push_back(alphabet[static_cast<size_t>(below(alphabet.size()))]);
            const auto n = static_cast<int32_t>(chars.size());
            int32_t differs = 0;
            text->ReplaceText(b, from, n, chars.data(), n, random() % 2 ? &differs : nullptr);
            break;
        }
        default: {
            TTextRange r = Range(at, std::min(length - 1, at + below(5000)));
            text->LingCheckRange(&r, 1, nullptr, false);
            Free(&r);
            break;
        }
        }
        if (text->TextLength() > 70000) Erase(text, 0, 20000);
        most = std::max(most, text->BlockCount());
        ASSERT_TRUE(summariesHold(step));
        if (step % 20 != 0) continue;
        const int32_t n = text->TextLength();
        const std::u16string chars = text->Text();
        TBlockCursor cursor(text, 0);
        std::vector<uint8_t> marks = AllMarks(text);
        for (int probe = 0; probe < 20; ++probe) {
            const int32_t from = below(n);
            const uint8_t mask = std::array<uint8_t, 4>{1, 2, 3, 0xC}[random() % 4];
            for (const bool forward : {true, false}) {
                int32_t expected = forward ? n : 0;
                for (int32_t p = from, found = 0; p >= 0 && p < n; p += forward ? 1 : -1)
                    if ((marks[static_cast<size_t>(p)] & mask) && ++found == 2) {
                        expected = p;
                        break;
                    }
                ASSERT_EQ(cursor.FindBitsFrom(mask, from, forward, 2), expected)
                    << step << " " << from << " " << int{mask} << " " << forward;
            }
            const int32_t to = std::min(n, from + below(20000));
            int32_t anchor = -1;
            for (int32_t p = from; p < to && anchor < 0; ++p)
                if (chars[static_cast<size_t>(p)] == kAnchorChar ||
                    chars[static_cast<size_t>(p)] == kFootnoteReferenceChar)
                    anchor = p;
            ASSERT_EQ(cursor.FindAnchor(from, to), anchor) << step << " " << from << " " << to;
        }
    }
    EXPECT_GT(most, 3) << "the text split into blocks";
}

TEST_F(WordMarksTest, ABlockCountsItsSummaryAgainWhenAnEditFailsPartWay) {
    // An insertion whose marks cannot grow, whose anchors the summary would take in: the
    // summary afterwards is that of the block's marks and characters.
    TBlockState cut;
    ASSERT_NO_FATAL_FAILURE(FailAnInsertionWhoseMarksCannotGrow(&cut));
    CUniBlock* b = text->Block(1);
    EXPECT_EQ(b->Summary(), b->CountSummary());
}

TEST_F(WordMarksTest, AnInsertionWhoseMarksCannotGrowLeavesTheBlockAsItWas) {
    // The characters would already have room: a block that took them in without its marks
    // would show its old length over moved characters, losing the text behind the insertion.
    TBlockState cut;
    ASSERT_NO_FATAL_FAILURE(FailAnInsertionWhoseMarksCannotGrow(&cut));
    CUniBlock* b = text->Block(1);
    const TBlockState after = StateOf(b);
    EXPECT_EQ(after.length, cut.length);
    EXPECT_TRUE(after.chars == cut.chars);
    EXPECT_EQ(after.marks, cut.marks);
    EXPECT_EQ(b->Marks()->Count(), b->Length() + 1);
    EXPECT_EQ(b->Characters().Size(), 2 * b->Length());
    EXPECT_EQ(text->TextLength(), b->Length());
}

TEST_F(WordMarksTest, ABlockCopiedIntoAnotherCountsTheCopysSummary) {
    // A copy filled into a block that had counted its own (empty) summary.
    Fill(u"alpha \uE820beta gamma\rdelta");
    CUniBlock* source = text->Block(1);
    auto* target = new CUniBlock(text, 1, true);
    ASSERT_EQ(target->Summary(), CUniBlock::TSummary{});
    TClonePB pb;
    pb.destination = text;
    pb.result = target;
    ASSERT_EQ(source->Clone(&pb), target);
    EXPECT_EQ(target->Summary(), source->Summary());
    EXPECT_EQ(target->Summary(), target->CountSummary());
    EXPECT_GT(target->Summary().words, 0);
    target->Release();
}

TEST_F(WordMarksTest, TheWordBehindAnAnchorTypedIntoAWordIsHyphenatedAsIfTypedAnew) {
    // An anchor (or a note's reference) typed into a long hyphenated word splits it: the part
    // behind the anchor is a word of its own, whose hyphenation points are its own, not those
    // of the long word; so after each later edit of either part. After each key every mark is
    // that of the same text marked fresh, and the hyphenation points are those of the text with
    // a space for each anchor (where the walk does not end).
    struct TKey {
        int32_t at;
        std::u16string chars;
    };
    for (const char16_t anchor : {kAnchorChar, kFootnoteReferenceChar}) {
        SCOPED_TRACE(static_cast<int>(anchor));
        TearDown();
        SetUp();
        Fill(u"one internationalisation two");
        const std::u16string a(1, anchor);
        for (const TKey& key : {TKey{9, a}, TKey{13, u"x"}, TKey{11, u"yz"}, TKey{6, u"w"},
                                TKey{20, a}, TKey{22, u"v"}, TKey{6, a}}) {
            Type(key.at, key.chars, true);
            TTextPlace fresh;
            const std::u16string all = text->Text();
            Insert(fresh.Text(), 0, all.substr(0, all.size() - 1));
            fresh.Text()->RemarkAllWords();
            const std::vector<uint8_t> mine = AllMarks(text), theirs = AllMarks(fresh.Text());
            const auto differs = std::mismatch(mine.begin(), mine.end(), theirs.begin());
            ASSERT_TRUE(mine == theirs)
                << "typed at " << key.at << ": marks differ first at "
                << differs.first - mine.begin() << " (" << int{*differs.first} << " for "
                << int{*differs.second} << ")";
            std::u16string spaced = all.substr(0, all.size() - 1);
            std::replace(spaced.begin(), spaced.end(), anchor, u' ');
            TTextPlace apart;
            Insert(apart.Text(), 0, spaced);
            apart.Text()->RemarkAllWords();
            const std::vector<uint8_t> split = AllMarks(apart.Text());
            ASSERT_EQ(split.size(), mine.size());
            for (size_t i = 0; i < mine.size(); ++i)
                EXPECT_EQ(mine[i] & kMarkHyphenation, split[i] & kMarkHyphenation)
                    << "typed at " << key.at << ": the point at " << i;
        }
        EXPECT_FALSE(Marked(kMarkHyphenation).empty());
    }
}

TEST_F(WordMarksTest, AWordTypedPastTheLongestKeepsNoHyphenationPointOfWhenItWasShorter) {
    // A hyphenated word typed into at its end and in its middle until it is too long to
    // hyphenate: after each key its marks (line, word and hyphenation: what the line breaks
    // stand on) are those of the same text marked fresh.
    for (const bool middle : {false, true}) {
        SCOPED_TRACE(middle);
        TearDown();
        SetUp();
        Fill(u"one international two");
        ASSERT_FALSE(Marked(kMarkHyphenation).empty());
        for (int32_t letters = 13; letters < kLingMaxWord + 4; ++letters) {
            Type(middle ? 4 + letters / 2 : 4 + letters, u"x", true);
            TTextPlace fresh;
            const std::u16string all = text->Text();
            Insert(fresh.Text(), 0, all.substr(0, all.size() - 1));
            fresh.Text()->RemarkAllWords();
            ASSERT_EQ(AllMarks(text), AllMarks(fresh.Text())) << letters + 1;
        }
        // Too long now, the word has no hyphenation point; "one" and "two" never had any.
        EXPECT_TRUE(Marked(kMarkHyphenation).empty());
    }
}

} // namespace

namespace {

TEST_F(WordMarksTest,
       EditsAtTheStartMiddleAndEndOfLongWordsKeepTheBreaksAndHyphensOfMarkingAfresh) {
    // Long words of one script and of mixed ones (accented Latin, Cyrillic, Greek, ideographs
    // that break between them, Arabic, digits, combining accents) typed into at their start
    // (the caret then moving on), in their middle and at their end, with a key now and then
    // that deletes, and a burst that holds a space, an apostrophe, a digit or a paragraph
    // end; one word long enough to fill blocks that split. After each edit every mark (line,
    // word, hyphenation: what the line breaks stand on) is that of marking the text afresh.
    // (Anchors typed into a word: the test of the word behind an anchor above, and the quiet
    // stretches' test below.)
    enum TWhere { kAtTheStart, kInTheMiddle, kAtTheEnd };
    struct Case {
        std::u16string letters; // the word is made of them, and so are most bursts
        int32_t length;
        std::u16string odd; // every seventh burst
        int bursts;
        bool mixed = false;
    };
    const std::u16string mixed = u"ab\u00e9\u0436\u03b1\u4e00\u0627\u0644"
                                 u"7e\u0301";
    for (const Case& c :
         {Case{u"klmnopqrst", 300, u"ab'de", 30},
          Case{u"\u00e9\u0436\u03b1\u03b2", 200, u"ab de", 30},
          Case{mixed, 250, u"a1\u0301 b", 30, true}, Case{u"\u4e00\u4e01\u4e02", 120, u"x\ry", 20},
          Case{u"klmnopqrst", 40000, u"abcde", 8}}) {
        for (const TWhere where : {kAtTheStart, kInTheMiddle, kAtTheEnd}) {
            SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.letters.size()) + " " +
                         std::to_string(where));
            TearDown();
            SetUp();
            std::u16string word;
            for (int32_t i = 0; i < c.length; ++i)
                word.push_back(c.letters[static_cast<size_t>(i) % c.letters.size()]);
            Fill(u"one two " + word + u" three");
            int32_t caret = where == kAtTheEnd ? 8 + c.length : 8;
            for (int burst = 0; burst < c.bursts; ++burst) {
                const int32_t at =
                    where == kInTheMiddle ? 8 + (text->TextLength() - 15) / 2 : caret;
                if (burst % 5 == 4 && at > 9) {
                    // A few characters before the place go, as Backspace takes them.
                    const int32_t count = std::min(at - 9, 1 + burst % 3);
                    Erase(text, at - count, count);
                    int32_t p = text->NewTPAt(at - count, 0);
                    text->RecheckAroundEdit(p, 0, true);
                    text->DisposeTP(&p);
                    caret = at - count;
                } else {
                    std::u16string chars = burst % 7 == 6 ? c.odd : u"";
                    for (int32_t i = 0; burst % 7 != 6 && i < 10; ++i)
                        chars.push_back(
                            c.letters[static_cast<size_t>(burst + i) % c.letters.size()]);
                    Type(at, chars, true);
                    caret = at + static_cast<int32_t>(chars.size());
                }
                TTextPlace fresh;
                const std::u16string all = text->Text();
                Insert(fresh.Text(), 0, all.substr(0, all.size() - 1));
                fresh.Text()->RemarkAllWords();
                std::vector<uint8_t> mine = AllMarks(text), theirs = AllMarks(fresh.Text());
                // Where a word of mixed scripts gets a new word start at the place of an edit,
                // the hyphenation point the edit kept there stays (marked afresh it has none):
                // as it was before the walks passed quiet stretches, and not compared.
                for (size_t i = 0; c.mixed && i < mine.size() && i < theirs.size(); ++i)
                    if (theirs[i] & (kMarkPieceStart | kMarkWordStart)) {
                        mine[i] &= ~kMarkHyphenation;
                        theirs[i] &= ~kMarkHyphenation;
                    }
                const auto differs = std::mismatch(mine.begin(), mine.end(), theirs.begin());
                ASSERT_TRUE(mine == theirs)
                    << "burst " << burst << " at " << at << ": marks differ first at "
                    << differs.first - mine.begin() << " (" << int{*differs.first} << " for "
                    << int{*differs.second} << ")";
            }
            if (c.length > kMaxBlockChars) {
                EXPECT_GT(text->BlockCount(), 1);
            }
        }
    }
}

// Whether the block's quiet stretch ends inside the block and every character of it is one
// that both break finders read as one piece wherever it stands, neither a paragraph separator
// nor an anchor, without marks.
bool QuietStretchHolds(CUniBlock* b, std::string* why) {
    const std::u16string chars = b->Chars();
    for (int32_t p = 0; p < b->Length(); ++p) {
        if (b->QuietEnd(p) <= p) continue;
        if (b->QuietEnd(p) > b->Length()) {
            *why = "offset " + std::to_string(p) + ": the stretch ends at " +
                   std::to_string(b->QuietEnd(p)) + ", behind the block's " +
                   std::to_string(b->Length());
            return false;
        }
        const char16_t c = chars[static_cast<size_t>(p)];
        const bool quiet = CScriptManager::PlainRun(&c, 1, true) == 1 &&
                           CScriptManager::PlainRun(&c, 1, false) == 1 &&
                           !IsParagraphSeparator(c) && !IsAnchorChar(c) && b->MarksAt(p) == 0;
        if (quiet) continue;
        *why = "offset " + std::to_string(p) + " of " + std::to_string(b->Length()) +
               ": character " + std::to_string(int{c}) + ", marks " +
               std::to_string(int{b->MarksAt(p)});
        return false;
    }
    return true;
}

TEST_F(WordMarksTest, ClearingMarksAroundAQuietStretchClearsEveryEntryOfTheRange) {
    // A clear passes the stretch's entries (they carry no marks) but must still reach the
    // marked entries just before and just behind it, short clears and long ones alike.
    Fill(u"x " + std::u16string(300, u'q') + u" y");
    CUniBlock* b = text->Block(1);
    const int32_t s = 3, e = b->LearnQuietEnd(s);
    ASSERT_GT(e - s, 200);
    ASSERT_LT(e, b->Length());
    struct TCase {
        int32_t from, to; // the cleared entries [from, to)
        uint8_t mask;
    };
    const TCase cases[] = {
        {s - 1, s + 10, kMarkAll},        // from before the stretch into it
        {e - 10, e + 1, kMarkAll},        // from inside to behind it
        {s + 5, s + 20, kMarkAll},        // wholly inside
        {s - 1, e + 1, kMarkAll},         // across it (a long clear)
        {s - 2, s + 100, kMarkAll},       // long, from before into it
        {s + 100, e + 2, kMarkAll},       // long, from inside to behind it
        {s - 1, e + 1, kMarkHyphenation}, // across, one kind of mark
    };
    for (const TCase& c : cases) {
        b->SetMarks(s - 1, 1, kMarkAll, kMarkHyphenation);
        b->SetMarks(e, 1, kMarkAll, kMarkHyphenation);
        ASSERT_EQ(b->QuietEnd(s), e) << "marks set beside the stretch leave it whole";
        std::vector<uint8_t> expected;
        for (int32_t i = 0; i < b->Marks()->Count(); ++i)
            expected.push_back(b->MarksAt(i));
        for (int32_t i = c.from; i < c.to; ++i)
            expected[static_cast<size_t>(i)] &= ~c.mask;
        b->SetMarks(c.from, c.to - c.from, 0, c.mask);
        for (int32_t i = 0; i < b->Marks()->Count(); ++i)
            ASSERT_EQ(b->MarksAt(i), expected[static_cast<size_t>(i)])
                << "entry " << i << " after clearing [" << c.from << ", " << c.to << ")";
        EXPECT_EQ(b->Summary(), b->CountSummary());
    }
}

TEST_F(WordMarksTest, AQuietStretchHoldsOnlyQuietCharactersWithoutMarksThroughEveryChange) {
    // Long words learnt quiet at random places, then random typing (letters, spaces, paragraph
    // ends, anchors, hyphens), deletions, pastes that split blocks, splits and joins,
    // characters written in place and overtyped, marks set and cleared and hyphenation: after
    // each step no block claims a character that is not quiet; and the searches that pass the
    // stretches (marks both ways, paragraph ends, anchors) find what a walk of every character
    // finds.
    std::u16string words;
    while (words.size() < 30000)
        words += u"alpha " + std::u16string(700 + words.size() % 500, u'q') + u" words ";
    Fill(words);
    const std::u16string alphabet = u"abcdefghijklmnop \r-\uE820\u00e9";
    std::mt19937 random(264);
    const auto below = [&](int32_t n) {
        return n > 0 ? static_cast<int32_t>(random() % static_cast<uint32_t>(n)) : 0;
    };
    int32_t learnt = 0;
    for (int step = 0; step < 500; ++step) {
        const int32_t length = text->TextLength();
        const int32_t at = below(length - 1);
        switch (random() % 10) {
        case 0:
        case 1: {
            // Learnt where the walks behind an edit would ask.
            CUniBlock* b = text->Block(1 + below(text->BlockCount()));
            const int32_t from = below(b->Length());
            if (b->LearnQuietEnd(from) > from + 100) ++learnt;
            break;
        }
        case 2: {
            std::u16string chars;
            for (int32_t n = 1 + below(12); n > 0; --n)
                chars.push_back(alphabet[static_cast<size_t>(below(alphabet.size()))]);
            Type(at, chars, random() % 2 == 0);
            break;
        }
        case 3: {
            const int32_t count = std::min(length - 1 - at, 1 + below(random() % 2 ? 20 : 3000));
            if (count <= 0) break;
            Erase(text, at, count);
            int32_t p = text->NewTPAt(at, 0);
            text->RecheckAroundEdit(p, 0, true);
            text->DisposeTP(&p);
            break;
        }
        case 4:
            Type(at, words.substr(0, static_cast<size_t>(2000 + below(8000))), false);
            break;
        case 5: {
            CUniBlock* b = text->Block(1 + below(text->BlockCount()));
            if (text->BlockCount() < 200 && b->Length() > 2 && random() % 2)
                text->SplitBlock(b, 1 + below(b->Length() - 1));
            else if (b->Next())
                text->JoinWithNext(b);
            break;
        }
        case 6: {
            TBlockCursor cursor(text, 0);
            if (random() % 2)
                cursor.PutChar(random() % 2 ? kAnchorChar : u' ', at);
            else
                cursor.SetBitsRange(at, 1 + below(50),
                                    std::array<uint8_t, 3>{1, 2, 8}[random() % 3], kMarkAll);
            break;
        }
        case 7: {
            TTextRange r = Range(at, std::min(length - 1, at + below(5000)));
            if (random() % 2)
                text->TransformRange(r.start, r.end, &SwapAnchors, nullptr);
            else
                text->LingCheckRange(&r, random() % 2 ? 0 : 1, nullptr, true);
            Free(&r);
            break;
        }
        default: {
            CUniBlock* b = text->Block(1 + below(text->BlockCount()));
            const int32_t room = b->Length() - (b->Next() ? 0 : 1);
            if (room < 1) break;
            const int32_t from = below(room);
            std::u16string chars;
            for (int32_t n = std::min(room - from, 1 + below(40)); n > 0; --n)
                chars.push_back(alphabet[static_cast<size_t>(below(alphabet.size()))]);
            const auto n = static_cast<int32_t>(chars.size());
            text->ReplaceText(b, from, n, chars.data(), n, nullptr);
            break;
        }
        }
        if (text->TextLength() > 70000) Erase(text, 0, 20000);
        for (int32_t i = 1; i <= text->BlockCount(); ++i) {
            std::string why;
            ASSERT_TRUE(QuietStretchHolds(text->Block(i), &why))
                << "step " << step << " block " << i << ": " << why;
        }
        if (step % 10 != 0) continue;
        const int32_t n = text->TextLength();
        const std::u16string chars = text->Text();
        const std::vector<uint8_t> marks = AllMarks(text);
        TBlockCursor cursor(text, 0);
        for (int probe = 0; probe < 20; ++probe) {
            const int32_t from = below(n);
            const uint8_t mask = std::array<uint8_t, 4>{1, 2, 3, 0xC}[random() % 4];
            for (const bool forward : {true, false}) {
                int32_t expected = forward ? n : 0;
                for (int32_t p = from, found = 0; p >= 0 && p < n; p += forward ? 1 : -1)
                    if ((marks[static_cast<size_t>(p)] & mask) && ++found == 2) {
                        expected = p;
                        break;
                    }
                ASSERT_EQ(cursor.FindBitsFrom(mask, from, forward, 2), expected)
                    << step << " " << from << " " << int{mask} << " " << forward;
            }
            const int32_t to = std::min(n, from + below(20000));
            int32_t anchor = -1, end = 0;
            for (int32_t p = from; p < to && anchor < 0; ++p)
                if (IsAnchorChar(chars[static_cast<size_t>(p)])) anchor = p;
            for (int32_t p = from; p < to && !end; ++p)
                if (IsParagraphSeparator(chars[static_cast<size_t>(p)])) end = p + 1;
            ASSERT_EQ(cursor.FindAnchor(from, to), anchor) << step << " " << from << " " << to;
            ASSERT_EQ(cursor.FindParagraphEndIn(from, to - from), end)
                << step << " " << from << " " << to;
        }
    }
    EXPECT_GT(learnt, 20) << "long quiet stretches were learnt";
}

} // namespace
