/*
 * Splits a word into a text that keeps its marks and one that drops most of them, and tells
 * whether its quotes and brackets are paired, counting partners in the text around it. Scan runs
 * first: it counts marks without a clear direction, stacks opening and closing ones, and reduces a
 * mark written exactly twice before another byte to one. Finish then cancels partners inside the
 * word and next to it; anything left over makes the word unbalanced. Counters and stacks pass from
 * Scan to Finish, so each word needs a fresh object.
 */
#include "text/linguistics/engine/le_mark_balance.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"

#include <cstring>

namespace {

constexpr uint8_t kLang1 = 1;
constexpr uint8_t kLang2 = 2;
constexpr uint8_t kLang7 = 7;
constexpr uint8_t kLang10 = 10;
constexpr uint8_t kLang11 = 11;
constexpr uint8_t kLang13 = 13;
constexpr uint8_t kLang14 = 14;
constexpr uint8_t kLang15 = 15;
constexpr int kStackDepth = 64;

enum class TKind { kNone, kSymmetric, kOpen, kClose, kTwoWay, kPunct, kLetter };
// The counters of two-way marks.
enum TGroup { kTypographic, kAngle, kOtherTwoWay, kGroups };

// The list ends at its terminator, so a zero byte is never found in it.
bool In(unsigned char c, const char* list) {
    for (const char* p = list; *p; ++p)
        if (static_cast<unsigned char>(*p) == c) return true;
    return false;
}

struct TMark {
    unsigned char c;
    int position;
};

// Opening marks are taken from the top and closing marks from the bottom, so the live part runs
// from bottom up to depth. Top and First may be read only while Left() is above 0. Marks beyond
// kStackDepth are not recorded.
struct TStack {
    TMark marks[kStackDepth];
    int depth = 0;
    void Push(unsigned char c, int position) {
        if (depth < kStackDepth) marks[depth++] = TMark{c, position};
    }
    // Never goes below bottom, so marks already taken by TakeFirst stay out of reach.
    void Pop(int n) { depth = n >= depth ? bottom : (depth - n < bottom ? bottom : depth - n); }
    const TMark& Top() const { return marks[depth - 1]; }
    // Closing marks are matched in the order they stand: the first one closes the innermost
    // opening mark, and the one nearest the text before the word.
    int Left() const { return depth - bottom; }
    const TMark& First() const { return marks[bottom]; }
    void TakeFirst() { ++bottom; }
    int bottom = 0;
};

class TBalance {
public:
    // Both buffers need LE_MAX_WORD + 1 bytes: appending stops at LE_MAX_WORD and Finish writes a
    // terminator after that. The object keeps the pointers without owning them.
    TBalance(const LeRequest* request, const uint32_t* classes, char* bare, char* marks)
        : fLanguage(request->language), fClasses(classes), fBare(bare), fMarks(marks) {}

    // The kind comes from the class bits, except for symmetric marks, which are tested first. A
    // quote or bracket that can neither open nor close, or that is also a sentence end, falls
    // through to kLetter, because the punctuation test excludes quotes and brackets.
    TKind KindOf(unsigned char c) const {
        if (Symmetric(c)) return TKind::kSymmetric;
        const uint32_t k = fClasses[c];
        const bool qb = (k & LE_CC_QUOTE_BRACKET) != 0;
        const bool open = (k & LE_CC_MAY_OPEN) != 0;
        const bool close = (k & LE_CC_MAY_CLOSE) != 0;
        const bool end = (k & LE_CC_SENTENCE_END) != 0;
        if (qb && !end) {
            if (open && !close) return TKind::kOpen;
            if (close && !open) return TKind::kClose;
            if (open && close) return TKind::kTwoWay;
        }
        if ((k & LE_CC_PUNCT) && (k & LE_CC_SEPARATOR) && !qb && (close || end))
            return TKind::kPunct;
        return TKind::kLetter;
    }

    bool Symmetric(unsigned char c) const {
        return c == '\'' || c == '"' || (c == 0xBB && fLanguage == kLang7) ||
               (c == 0x60 && fLanguage == kLang11);
    }

    // Being listed does not decide the kind. It decides whether a byte starts a new run when it
    // differs from the mark of the current one, and for two-way marks whether it is counted at
    // all. An unlisted opening or closing mark still goes on its stack.
    bool Listed(TKind kind, unsigned char c) const {
        switch (kind) {
        case TKind::kOpen:
            return In(c, "(<>[{\x82\x84\x8B\x91\x93\x9B\xAB\xBB\xDD\xDF") ||
                   (fLanguage == kLang1 && c == 0xAF) ||
                   (fLanguage == kLang2 && (c == 0x9C || c == 0xB5));
        case TKind::kClose:
            return In(c, ")<>]}\x8B\x91\x92\x93\x94\xAB\xBB\xDE\xE0") ||
                   (fLanguage == kLang1 && (c == 0xA1 || c == 0xA3)) ||
                   (fLanguage == kLang2 && c == 0xBD) || (fLanguage == kLang15 && c == 0x8C);
        case TKind::kTwoWay:
            return GroupOf(c) != kGroups;
        case TKind::kPunct:
            return In(c, "!,./:;?");
        default:
            return false;
        }
    }

    static int GroupOf(unsigned char c) {
        if (c == '<' || c == '>') return kAngle;
        if (In(c, "\x91\x92\x93\x94")) return kTypographic;
        if (In(c, "\x8B\x9B\xAB\xBB")) return kOtherTwoWay;
        return kGroups;
    }

    // The order of the arguments matters. '<' with '>' and AB with BB are accepted both ways
    // round, while 9B with 8B is accepted in that order only.
    bool Pair(unsigned char open, unsigned char close) const {
        static constexpr unsigned char kPairs[][2] = {
            {'(', ')'},   {'[', ']'},   {'{', '}'},   {'<', '>'},   {'>', '<'},   {0xAB, 0xBB},
            {0xBB, 0xAB}, {0x9B, 0x8B}, {0x91, 0x92}, {0x93, 0x94}, {0x82, 0x91}, {0x84, 0x93}};
        for (const auto& p : kPairs)
            if (p[0] == open && p[1] == close) return true;
        if (fLanguage == kLang1)
            return (open == 0x82 && close == 0xA1) || (open == 0x84 && close == 0xA3) ||
                   (open == 0xAF && close == 0xAB);
        if (fLanguage == kLang2)
            return (open == 0x9C && close == 0x93) || (open == 0xB5 && close == 0xBD);
        if (fLanguage == kLang15)
            return (open == 0x8B && close == 0x8C) || (open == 0xDD && close == 0xDE) ||
                   (open == 0xDF && close == 0xE0);
        return false;
    }

    void Scan(const char* word) {
        for (int i = 0; word[i] && i < LE_MAX_WORD; ++i) {
            const auto c = static_cast<unsigned char>(word[i]);
            const TKind kind = KindOf(c);
            if (kind == TKind::kSymmetric) {
                if (c != fSymMark) {
                    // The old run must be settled before the new byte is appended, because
                    // DropMarks removes whatever byte is last in fMarks.
                    SettleSymmetric();
                    fSymMark = c;
                    fSymLength = 0;
                }
                ++SymmetricCounter(c);
                AppendMarks(c);
                ++fSymLength;
                continue;
            }
            SettleSymmetric();
            fSymMark = 0;
            fSymLength = 0;
            if (kind == TKind::kLetter) {
                SettleRun();
                fRunKind = TKind::kNone;
                fRunMark = 0;
                fRunLength = 0;
                // Letters go to both texts. Quotes and brackets go to fMarks alone, apart from a
                // doubled apostrophe, which SettleSymmetric also puts into fBare once.
                AppendBare(c);
                AppendMarks(c);
                continue;
            }
            const bool listed = Listed(kind, c);
            // A run ends when the kind changes or when a different listed mark of the same kind
            // arrives. In "([" the second byte therefore starts a new run, and both marks stay on
            // the stack.
            if (kind != fRunKind) {
                SettleRun();
                fRunKind = kind;
                fRunMark = listed ? c : 0;
                fRunLength = 0;
            } else if (listed && c != fRunMark) {
                SettleRun();
                fRunMark = c;
                fRunLength = 0;
            }
            ++fRunLength;
            switch (kind) {
            case TKind::kOpen:
                fOpen.Push(c, i);
                AppendMarks(c);
                break;
            case TKind::kClose:
                fClose.Push(c, i);
                AppendMarks(c);
                break;
            case TKind::kTwoWay:
                AppendMarks(c);
                if (listed) ++fTwoWay[GroupOf(c)];
                break;
            default: // punctuation
                AppendBare(c);
                AppendMarks(c);
                break;
            }
        }
    }

    int32_t Finish(const LeRequest* request) {
        // In language 11 a grave can partner an apostrophe, so the two are counted together.
        // Elsewhere 0x60 is not symmetric and fGraves stays 0.
        if (fLanguage == kLang11) fApostrophes = static_cast<int16_t>(fApostrophes + fGraves);
        // A doubled apostrophe standing alone is taken as a literal one. For "a''b" Scan leaves
        // fApostrophes at 1, fDoubledApostrophes at 1 and "a'b" in fBare; the count becomes 0 and
        // the apostrophe stays. In other cases the apostrophes are treated as quotes and removed
        // from fBare.
        if (fDoubledApostrophes != 0 && fApostrophes == 1) {
            fApostrophes = static_cast<int16_t>(1 - fDoubledApostrophes);
        } else {
            int o = 0;
            for (int i = 0; i < fBareLength; ++i)
                if (fBare[i] != '\'') fBare[o++] = fBare[i];
            fBareLength = o;
        }
        fBare[fBareLength] = '\0';
        fMarks[fMarksLength] = '\0';
        const char* after = request->analysis_text_b;
        const char* before = request->analysis_text_a;
        Partners(&fApostrophes, after, before, "'", fLanguage == kLang11 ? "'`" : "'");
        Partners(&fQuotes, after, before, "\"", "\"");
        if (fLanguage == kLang7) Partners(&fGuillemets, after, before, "\xBB", "\xBB");
        int16_t& typographic = fTwoWay[kTypographic];
        // The partners accepted from the surrounding text differ by language. In a language
        // without a case here, an odd count of two-way marks finds no partner outside the word and
        // leaves it unbalanced.
        switch (fLanguage) {
        case kLang13:
        case kLang7:
            Partners(&typographic, after, before, "\x92\x94", "\x92\x94");
            break;
        case kLang14:
            Partners(&typographic, after, before, "\x92\x93\x94", "\x92\x93\x94");
            Partners(&fTwoWay[kAngle], after, before, ">", ">");
            Partners(&fTwoWay[kOtherTwoWay], after, before, "\xBB\x9B", "\xBB\x9B");
            break;
        case kLang11:
            Partners(&typographic, after, before, "\x92\x94", "\x91\x92\x93\x94\x82\x84");
            Partners(&fTwoWay[kAngle], after, before, "<>", "<>");
            Partners(&fTwoWay[kOtherTwoWay], after, before, "\xAB\xBB\x9B\x8B", "\xAB\xBB\x9B\x8B");
            break;
        case kLang10:
            Partners(&typographic, after, before, "\x92\x93\x94", "\x92\x94\x84");
            break;
        default:
            break;
        }
        // The languages without a case above have not had their counts reduced yet; for the
        // counters that went through Partners this changes nothing.
        for (int g = 0; g < kGroups; ++g)
            Reduce(&fTwoWay[g]);
        // Marks that close within the word.
        while (fOpen.Left() > 0 && fClose.Left() > 0) {
            const TMark& o = fOpen.Top();
            const TMark& c = fClose.First();
            // At least one byte must stand between the two marks: "(a)" has positions 0 and 2 and
            // passes, while "()" has 0 and 1 and stops the loop. With marks then left on both
            // stacks, neither loop below runs and the word is unbalanced.
            if (!Pair(o.c, c.c) || o.position > c.position - 2) break;
            fOpen.Pop(1);
            fClose.TakeFirst();
        }
        // Marks that the text around the word closes or opens.
        const auto after_len = static_cast<int>(strnlen(after, LE_MAX_WORD));
        int b = 0;
        int a = static_cast<int>(strnlen(before, LE_MAX_WORD)) - 1;
        // Runs only when no closing mark is left, since one that could not be paired inside the
        // word already settles the answer. The text after the word is read from its first byte
        // without gaps: for "(ab" followed by ")" the bracket is taken, but any other byte in
        // between ends the search.
        while (fOpen.Left() > 0 && fClose.Left() == 0) {
            const unsigned char o = fOpen.Top().c;
            const auto next = static_cast<unsigned char>(b < after_len ? after[b] : '\0');
            if (next && (Pair(o, next) || Closes(o, next))) {
                ++b;
                fOpen.Pop(1);
                continue;
            }
            // Here a two-way mark left in the word may close the opening one. In language 10, an
            // opening 84 with a single two-way 94 after it leaves typographic at 1 if no neighbour
            // has taken it, and this step brings it to 0.
            const bool takes_quote = (fLanguage == kLang11 && In(o, "\x82\x84\x91\x93")) ||
                                     (fLanguage == kLang10 && o == 0x84);
            if (takes_quote && typographic != 0) {
                --typographic;
                fOpen.Pop(1);
                continue;
            }
            break;
        }
        // The mirror of the loop above: the text before the word is read backwards from its last
        // byte, and the first closing mark is matched first.
        while (fClose.Left() > 0 && fOpen.Left() == 0) {
            const unsigned char c = fClose.First().c;
            const auto previous = static_cast<unsigned char>(a >= 0 ? before[a] : '\0');
            if (previous && (Pair(previous, c) ||
                             (fLanguage == kLang10 && c == 0x93 && In(previous, "\x92\x94")))) {
                --a;
                fClose.TakeFirst();
                continue;
            }
            if (fLanguage == kLang10 && c == 0x93 && typographic != 0) {
                --typographic;
                fClose.TakeFirst();
                continue;
            }
            break;
        }
        bool balanced = fApostrophes == 0 && fQuotes == 0 && fGuillemets == 0 &&
                        fOpen.Left() == 0 && fClose.Left() == 0;
        for (int g = 0; g < kGroups; ++g)
            balanced = balanced && fTwoWay[g] == 0;
        return balanced ? 0 : LE_MARKS_UNBALANCED;
    }

private:
    // Extra partners of opening quotation marks beside the pairs.
    bool Closes(unsigned char open, unsigned char next) const {
        // These partners hold only for the text after the word; pairs inside the word are judged
        // by Pair alone.
        if (fLanguage == kLang11) {
            if (open == 0x91 && next == 0x94) return true;
            if (open == 0x93 && next == 0x92) return true;
            if (open == 0x82 && (next == 0x92 || next == 0x94)) return true;
        }
        if ((fLanguage == kLang10 || fLanguage == kLang11) && open == 0x84 &&
            (next == 0x92 || next == 0x94))
            return true;
        return false;
    }

    static void Reduce(int16_t* counter) { *counter = static_cast<int16_t>(*counter % 2); }

    // Reduces a counter and lets the characters next to the word stand in for its partners.
    static void Partners(int16_t* counter, const char* after, const char* before,
                         const char* after_partners, const char* before_partners) {
        // Pairs within the word cancel first by parity: a count of 3 becomes 1, and one neighbour
        // then brings it to 0. An even count uses up no neighbour. The text after the word is
        // asked before the text in front of it.
        Reduce(counter);
        const auto after_len = static_cast<int>(strnlen(after, LE_MAX_WORD));
        int b = 0;
        int a = static_cast<int>(strnlen(before, LE_MAX_WORD)) - 1;
        while (*counter != 0) {
            if (b < after_len && In(static_cast<unsigned char>(after[b]), after_partners)) {
                ++b;
                --*counter;
            } else if (a >= 0 && In(static_cast<unsigned char>(before[a]), before_partners)) {
                --a;
                --*counter;
            } else {
                break;
            }
        }
    }

    int16_t& SymmetricCounter(unsigned char c) {
        if (c == '\'') return fApostrophes;
        if (c == '"') return fQuotes;
        if (c == 0xBB) return fGuillemets;
        return fGraves;
    }

    void AppendBare(unsigned char c) {
        if (fBareLength < LE_MAX_WORD) fBare[fBareLength++] = static_cast<char>(c);
    }
    void AppendMarks(unsigned char c) {
        if (fMarksLength < LE_MAX_WORD) fMarks[fMarksLength++] = static_cast<char>(c);
    }
    void DropMarks() {
        if (fMarksLength > 0) --fMarksLength;
    }
    void DropBare() {
        if (fBareLength > 0) --fBareLength;
    }

    // Two alike in a row count as one mark, and three or more count as none. Each was already
    // counted and appended when read, so this takes back the surplus: 1 for a pair, n for a longer
    // run, whose bytes stay in fMarks.
    void SettleSymmetric() {
        const int n = fSymLength;
        if (n < 2 || fSymMark == 0) return;
        int16_t& counter = SymmetricCounter(fSymMark);
        if (n == 2) {
            --counter;
            DropMarks();
            if (fSymMark == '\'') {
                ++fDoubledApostrophes;
                AppendBare('\'');
            }
        } else {
            counter = static_cast<int16_t>(counter - n);
        }
    }

    // The same rule for the other kinds, with the stacks in place of the counters: "((" before a
    // letter leaves one entry and one byte in fMarks, while "(((" leaves no entry but all three
    // bytes.
    void SettleRun() {
        const int n = fRunLength;
        if (n < 2) return;
        switch (fRunKind) {
        case TKind::kOpen:
        case TKind::kClose: {
            TStack& stack = fRunKind == TKind::kOpen ? fOpen : fClose;
            stack.Pop(n == 2 ? 1 : n);
            if (n == 2) DropMarks();
            break;
        }
        case TKind::kTwoWay: {
            const int group = fRunMark ? GroupOf(fRunMark) : kOtherTwoWay;
            int16_t& counter = fTwoWay[group == kGroups ? kOtherTwoWay : group];
            counter = static_cast<int16_t>(counter - (n == 2 ? 1 : n));
            if (n == 2) DropMarks();
            break;
        }
        case TKind::kPunct:
            // Punctuation has no balance to keep, so only the texts change: ",," becomes "," in
            // both, and three or more stay as they are.
            if (n == 2) {
                DropBare();
                DropMarks();
            }
            break;
        default:
            break;
        }
    }

    uint8_t fLanguage;
    const uint32_t* fClasses;
    char* fBare;
    char* fMarks;
    int fBareLength = 0;
    int fMarksLength = 0;
    unsigned char fSymMark = 0;
    int fSymLength = 0;
    TKind fRunKind = TKind::kNone;
    unsigned char fRunMark = 0;
    int fRunLength = 0;
    int16_t fApostrophes = 0;
    int16_t fDoubledApostrophes = 0;
    int16_t fQuotes = 0;
    int16_t fGuillemets = 0;
    int16_t fGraves = 0;
    int16_t fTwoWay[kGroups] = {};
    TStack fOpen;
    TStack fClose;
};

} // namespace

int32_t le_check_marks(char* bare, char* marks, const LeRequest* request) {
    const LeSession* session = le_session_of(request);
    // The dictionary's own table comes first, then the one for the request's language. Table 0 is
    // the last resort, because KindOf reads the table without a null test.
    const uint32_t* classes = session && session->dict && session->dict->char_classes
                                  ? session->dict->char_classes
                                  : le_char_table(request->language);
    if (!classes) classes = le_char_table(0);
    TBalance balance(request, classes, bare, marks);
    balance.Scan(request->word);
    return balance.Finish(request);
}
