// Word and line marks of a text and the linguistic work that stands on them: marking the
// pieces of the break finders, renewing the marks around an edit, hyphenation and spelling
// through the linguistic service, counting words and paragraphs and classifying a range.
#include "core/kernel/exception.h"
#include "text/encodings/script_manager.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/linguistics/ling_service.h"
#include "text/search/spell_check_handler.h"
#include "text/styles/char_style.h"

#include <algorithm>
#include <vector>

namespace {

// The encoding the linguistic service reads (the program's own table).
constexpr uint16_t kLingEncoding = 0x300;
// Pointer flags of the two ends of a stretch that whole-text marking hyphenates.
constexpr uint8_t kLingStretchFlags = 0x40;
// Character types that join a word to the next line-break piece when spelling.
bool JoinsWordType(int32_t type) {
    return type == 36 || type == 38 || type == 39 || type == 40;
}
// The mark of each hyphenation kind the service answers (1 to 6).
constexpr uint8_t kHyphenMarkOfKind[7] = {0, 4, 8, 12, 8, 12, 12};

// The language that the service last reported unavailable; skipped until a run of kind 0 or
// 4 starts.
uint16_t gLingUnavailableLanguage = 0;

// The language and hyphenation settings of a stretch of text.
struct TLingLooks {
    uint16_t language = kDefaultLanguage;
    THyphenationInfo hyphenation;
};

// The style runs of a text, read as positions, for the groups of one language.
class TLingRuns {
public:
    explicit TLingRuns(CTextBlockList* text) {
        ITextContents* contents = text->TextContents();
        runs = contents ? contents->StyleRuns() : nullptr;
        if (!runs) return;
        const int32_t n = runs->Runs();
        starts.reserve(static_cast<size_t>(n));
        for (int32_t i = 1; i <= n; ++i)
            starts.push_back(text->PosOfTP(runs->RunAt(i).start));
    }
    // The run (1-based; 0 without runs) that holds the position.
    int32_t RunOf(int32_t position) const {
        const auto it = std::upper_bound(starts.begin(), starts.end(), position);
        return it == starts.begin() ? (starts.empty() ? 0 : 1)
                                    : static_cast<int32_t>(it - starts.begin());
    }
    // Where the run after the position's run starts (INT32_MAX when none).
    int32_t NextRunStart(int32_t position) const {
        const auto it = std::upper_bound(starts.begin(), starts.end(), position);
        return it == starts.end() ? INT32_MAX : *it;
    }
    TLingLooks LooksAt(int32_t position) const {
        TLingLooks looks;
        const int32_t run = RunOf(position);
        if (!runs || run == 0) return looks;
        if (CCharStyle* style = runs->RunCharStyle(run)) {
            const TRCharProp* info = style->GetStyleInfo(0);
            if (info) {
                looks.language = info->language;
                looks.hyphenation = info->hyphenation;
            }
        }
        return looks;
    }

private:
    CStyleRunsList* runs = nullptr;
    std::vector<int32_t> starts;
};

// A temporary pointer that goes in every case.
class TTempTP {
public:
    TTempTP(CTextBlockList* text, int32_t pointer) : text(text), pointer(pointer) {}
    ~TTempTP() {
        if (pointer) text->DisposeTP(&pointer);
    }
    TTempTP(const TTempTP&) = delete;
    TTempTP& operator=(const TTempTP&) = delete;
    int32_t Get() const { return pointer; }
    void MoveTo(int32_t position) {
        text->TPList()->MoveTP(pointer, position - text->PosOfTP(pointer));
    }

private:
    CTextBlockList* text;
    int32_t pointer;
};

bool IsLetterType(int32_t type) {
    return type <= 5;
}

// The characters of a window that the break finders may see: up to and with the first paragraph
// separator. No piece runs on over a paragraph end, so every paragraph (every part of a small
// text) starts a line piece and a word, and its marks never depend on its neighbours.
int32_t CutAtParagraphEnd(const char16_t* buffer, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (IsParagraphSeparator(buffer[i])) return i + 1;
    return count;
}

} // namespace

int32_t TBlockCursor::FindBitsOrEnd(uint8_t mask, int32_t position, bool forward, int32_t n) {
    const int32_t at = FindBitsFrom(mask, position, forward, n);
    if (at != -1) return at;
    if (!forward) return 0;
    Seek(position);
    return block ? block->End() : 0;
}

int32_t TBlockCursor::WordBoundary(int32_t position, bool backward) {
    const int32_t length = TextLength();
    const int32_t from = std::clamp(position, 0, length);
    for (int32_t p = from; p >= 0 && p < length; p += backward ? -1 : 1)
        if (CharBits(p) & kMarkWordStart) return p;
    return from;
}

int32_t TBlockCursor::NewTPAtWordBoundary(int32_t position, bool backward) {
    CTextBlockList* text = block ? block->BlockList() : nullptr;
    if (!text) return 0;
    return text->NewTPAt(WordBoundary(position, backward), 0);
}

void TBlockCursor::WordAt(int32_t position, int32_t* start, int32_t* length) {
    const int32_t from = WordBoundary(position, true);
    const int32_t to = WordBoundary(position + 1, false);
    if (start) *start = from;
    if (length) *length = std::max(0, to - from);
}

int32_t TBlockCursor::CountWords(int32_t start, int32_t length, int32_t limit) {
    const int32_t end = std::min(TextLength(), start + std::max(0, length));
    int32_t count = 0;
    for (int32_t p = std::max(0, start); p < end; ++p) {
        if (!(CharBits(p) & kMarkWordStart) || !IsWordCharAt(p)) continue;
        ++count;
        if (limit >= 0 && count >= limit) break;
    }
    return count;
}

int32_t TBlockCursor::CountParagraphs(int32_t limit, int32_t from, int32_t to, int32_t* lastStart,
                                      int32_t* lastLength) {
    int32_t steps = 0;
    int32_t p = std::max(0, from);
    const int32_t length = TextLength();
    while (p < to && p < length) {
        if (limit >= 0 && steps >= limit) {
            if (lastStart) *lastStart = p;
            if (lastLength) *lastLength = ParagraphEnd(p) - p;
            break;
        }
        const int32_t next = ParagraphEnd(p);
        ++steps;
        if (next <= p) break;
        p = next;
    }
    return steps;
}

namespace {

// A piece that fills its window is read on in windows that start a window less one character
// further each: at its start, kLingWindowStep after it, twice that, and so on.
constexpr int32_t kLingWindowStep = kLingMaxWord - 1;
// The characters read at a time when looking how far such windows may be passed.
constexpr int32_t kLingPassChunk = 1024;

// How far the windows of a piece that fills them may be passed unread from a window at `from`,
// among the `available` characters there: a window wholly in a stretch that the break finder
// reads as one piece wherever it stands (and that holds no paragraph end) is full. A whole
// number of window steps.
int32_t PassableWindows(TBlockCursor* cursor, bool line, int32_t from, int32_t available) {
    if (available < kLingMaxWord) return 0;
    int32_t plain = 0;
    // The blocks' quiet stretches first (read once, then kept through the edits), the
    // characters beyond them then.
    cursor->Seek(from);
    for (CUniBlock* b = cursor->Block(); b && plain < available; b = b->Next()) {
        const int32_t at = from + plain - b->Start();
        if (at >= b->Length()) continue;
        const int32_t end = b->LearnQuietEnd(at);
        plain += end - at;
        if (end < b->Length()) break;
    }
    plain = std::min(plain, available);
    char16_t chunk[kLingPassChunk];
    cursor->Seek(from + plain);
    // The first read is a window's worth: most windows are not passed.
    for (int32_t want = kLingMaxWord; plain < available; want = kLingPassChunk) {
        const int32_t n = cursor->ProcessRange(chunk, std::min(want, available - plain), nullptr);
        if (n <= 0) break;
        const int32_t run = CScriptManager::PlainRun(chunk, n, line);
        const int32_t kept =
            static_cast<int32_t>(std::find_if(chunk, chunk + run, IsParagraphSeparator) - chunk);
        plain += kept;
        if (kept < n) break;
    }
    if (plain < kLingMaxWord) return 0;
    return ((plain - kLingMaxWord) / kLingWindowStep + 1) * kLingWindowStep;
}

// The marks of one kind (the line-break pieces' or the words') from `from` to `to`: a mark at
// each piece's start and at `to`. Without `markFrom` the walk takes up a piece at one of its
// windows (see kLingWindowStep), which sets no mark there.
void MarkPieces(TBlockCursor* cursor, uint8_t bit, int32_t from, int32_t to, bool markFrom) {
    char16_t buffer[kLingMaxWord];
    const bool line = bit == kMarkPieceStart;
    int32_t p = from;
    int32_t remaining = to - from;
    if (markFrom) cursor->SetBit(p, bit);
    while (remaining > 0) {
        cursor->Seek(p);
        const int32_t n = CutAtParagraphEnd(
            buffer, cursor->ProcessRange(buffer, std::min(kLingMaxWord, remaining), nullptr));
        if (n <= 0) break;
        int32_t g = CScriptManager::FindWord(buffer, n, line);
        if (g <= 0) break;
        // A piece that fills the window may go on behind it: read on from its last
        // character, so that a long word keeps one mark (and stays too long to hyphenate).
        for (int32_t window = n; g == window && g < remaining;) {
            g += PassableWindows(cursor, line, p + g - 1, remaining - g + 1);
            if (g >= remaining) break;
            cursor->Seek(p + g - 1);
            window = CutAtParagraphEnd(
                buffer,
                cursor->ProcessRange(buffer, std::min(kLingMaxWord, remaining - g + 1), nullptr));
            const int32_t more = window > 1 ? CScriptManager::FindWord(buffer, window, line) : 0;
            if (more <= 1) break;
            g += more - 1;
            window = more == window ? g : -1;
        }
        p += g;
        cursor->SetBit(p, bit);
        remaining -= g;
    }
}

} // namespace

void CTextBlockList::MarkWords(TBlockCursor* cursor, int32_t from, int32_t to) {
    MarkPieces(cursor, kMarkPieceStart, from, to, true);
    MarkPieces(cursor, kMarkWordStart, from, to, true);
}

void CTextBlockList::RecheckAroundEdit(int32_t pointer, int32_t inserted, bool hyphenateAgain) {
    if (inserted < 0) return;
    // A block list of its own counts as one run of the default style.
    if (ITextContents* text = TextContents(); text && !text->StyleRuns()) return;
    const int32_t d = PosOfTP(pointer);
    int32_t f = 0, h = 0;
    {
        TBlockCursor cursor(this, 0);
        // The nearest mark of each kind before the edit, and the second at or before it
        // (the nearest, or the one before it when the edit starts at a mark): the word before
        // the edit is crossed once.
        int32_t nearest[2] = {0, 0};
        int32_t second[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const uint8_t bit = k == 0 ? kMarkPieceStart : kMarkWordStart;
            if (d <= 0 || d >= TextLength()) {
                nearest[k] = d > 0 ? cursor.FindBitsOrEnd(bit, d - 1, false, 1) : 0;
                second[k] = cursor.FindBitsOrEnd(bit, d, false, 2);
                continue;
            }
            const int32_t atOrBefore = cursor.FindBitsOrEnd(bit, d, false, 1);
            if (atOrBefore == d) {
                nearest[k] = cursor.FindBitsOrEnd(bit, d - 1, false, 1);
                second[k] = nearest[k];
            } else {
                nearest[k] = atOrBefore;
                second[k] =
                    atOrBefore > 0 ? cursor.FindBitsOrEnd(bit, atOrBefore - 1, false, 1) : 0;
            }
        }
        f = std::min(second[0], second[1]);
        h = cursor.FindBitsOrEnd(kMarkWordStart, d + inserted, true, 2);
        h = std::max(h, cursor.FindBitsOrEnd(kMarkPieceStart, h, true, 2));
        // Marks never reach over a paragraph end, so the renewal keeps to the paragraphs of
        // the edit: the other parts of a small text (all of them may lie between two line
        // marks) are left as they are.
        // A piece of each kind that starts before the edit and is read in more windows than
        // one before it: its windows that end before the edit read what they read before, so
        // its walk is taken up at its first window that reaches the edit. Such a piece holds
        // no paragraph end but as its last character.
        int32_t last[2] = {0, 0};
        int32_t resume[2] = {0, 0};
        bool takenUp = d > 0;
        for (int k = 0; k < 2 && takenUp; ++k) {
            const uint8_t bit = k == 0 ? kMarkPieceStart : kMarkWordStart;
            last[k] = nearest[k];
            const int32_t windows = (d - last[k] - kLingMaxWord) / kLingWindowStep + 1;
            takenUp = (cursor.CharBits(last[k]) & bit) && d - last[k] >= kLingMaxWord;
            resume[k] = last[k] + windows * kLingWindowStep;
        }
        // Back from the edit, character by character with one cursor, for the paragraph's
        // start.
        cursor.Seek(d);
        for (int32_t p = d; p > f; --p) {
            if (IsParagraphSeparator(cursor.PrevChar())) {
                f = p;
                break;
            }
            if (takenUp && p == d && last[0] + 1 < d) {
                p = last[0] + 1;
                cursor.Seek(p - 1);
            }
        }
        takenUp = takenUp && f <= std::min(last[0], last[1]);
        if (h > d + inserted)
            if (const int32_t end = cursor.FindParagraphEndIn(d + inserted, h - d - inserted))
                h = end;
        const uint8_t mask = kMarkPieceStart | kMarkWordStart;
        if (h > d + inserted) cursor.SetBitsRange(d + inserted, h - d - inserted, 0, mask);
        // A space or an anchor typed at a hyphenation point takes the point's place: the walk
        // below marks only inside words, so it would keep a break there.
        if (hyphenateAgain && inserted > 0) cursor.SetBitsRange(d, inserted, 0, kMarkHyphenation);
        if (takenUp) {
            for (int k = 0; k < 2; ++k) {
                const uint8_t bit = k == 0 ? kMarkPieceStart : kMarkWordStart;
                cursor.SetBitsRange(resume[k] + 1, d - resume[k] - 1, 0, bit);
                MarkPieces(&cursor, bit, resume[k], h, false);
            }
        } else {
            if (d > f) cursor.SetBitsRange(f, d - f, 0, mask);
            if (f < h) MarkWords(&cursor, f, h);
        }
    }
    if (!hyphenateAgain) return;
    const int32_t end = std::max(h, d + inserted);
    TTempTP clone(this, TPList()->CloneTP(pointer, kTPTemporary, 0xFF));
    clone.MoveTo(end);
    TPList()->MoveTP(pointer, f - d);
    try {
        TTextRange range{pointer, clone.Get(), 0};
        LingCheckRange(&range, 0, nullptr, true);
        // An anchor typed into a word splits it: the word behind takes its own points.
        HyphenateBehindAnchors(f, end, clone.Get());
    } catch (...) {
        TPList()->MoveTP(pointer, d - PosOfTP(pointer));
        throw;
    }
    TPList()->MoveTP(pointer, d - PosOfTP(pointer));
}

void CTextBlockList::RemarkAllWords() {
    const int32_t length = TextLength();
    auto renew = [&](int32_t c, int32_t b) {
        {
            TBlockCursor cursor(this, 0);
            cursor.SetBitsRange(c, b - c, 0, kMarkAll);
            MarkWords(&cursor, c, b);
        }
        TTempTP from(this, NewTPAt(c, kLingStretchFlags));
        TTempTP to(this, NewTPAt(b, kLingStretchFlags));
        TTextRange range{from.Get(), to.Get(), 0};
        LingCheckRange(&range, 0, nullptr, false);
        HyphenateBehindAnchors(c, b, to.Get());
    };
    char16_t buffer[kLingMaxWord];
    int32_t c = 0;
    int32_t b = 0;
    {
        TBlockCursor cursor(this, 0);
        b = cursor.FindBitsFrom(kMarkWordStart, 1, true, 1);
    }
    while (b < length) {
        if (b > 0) {
            int32_t e = 0;
            {
                TBlockCursor cursor(this, b - 1);
                const int32_t n = cursor.ProcessRange(buffer, kLingMaxWord, nullptr);
                e = n > 0 ? CScriptManager::FindWord(buffer, n, false) : 0;
            }
            if (e > 1) {
                b = std::min(length, b + e - 1);
                renew(c, b);
            }
        }
        c = std::max(c, b);
        TBlockCursor cursor(this, 0);
        b = cursor.FindBitsFrom(kMarkWordStart, b + 1, true, 1);
    }
    // A text that was never marked (or the stretch behind its last mark) is marked whole.
    if (c < length) renew(c, length);
}

void CTextBlockList::HyphenateBehindAnchors(int32_t from, int32_t to, int32_t endPointer) {
    for (int32_t anchor = TBlockCursor(this, from).FindAnchor(from, to);
         anchor >= 0 && anchor + 1 < to;) {
        TTempTP behind(this, NewTPAt(anchor + 1, kLingStretchFlags));
        TTextRange range{behind.Get(), endPointer, 0};
        LingCheckRange(&range, 0, nullptr, false);
        anchor = TBlockCursor(this, anchor + 1).FindAnchor(anchor + 1, to);
    }
}

void CTextBlockList::LingCheckRange(const TTextRange* range, int32_t kind, TLingCheckRecord* record,
                                    bool extend) {
    CLingService* service = AcquireLingServer();
    if (!range || (!service && kind != 3)) return;
    TTextRange ordered = *range;
    if (ITextContents* text = TextContents()) text->OrderRange(&ordered);
    if (PosOfTP(ordered.start) > PosOfTP(ordered.end)) std::swap(ordered.start, ordered.end);
    TTempTP start(this, TPList()->CloneTP(ordered.start, kTPTemporary, 0xFF));
    TTempTP end(this, TPList()->CloneTP(ordered.end, kTPTemporary, 0xFF));

    if (kind == 3) {
        const int32_t s = PosOfTP(start.Get()), e = PosOfTP(end.Get());
        if (!record) return;
        TBlockCursor cursor(this, s);
        if (record->characters) *record->characters = e - s;
        if (record->words) *record->words = cursor.CountWords(s, e - s, -1);
        if (record->paragraphs)
            *record->paragraphs = cursor.CountParagraphs(-1, s, e, nullptr, nullptr);
        return;
    }
    if (kind == 0 || kind == 4) gLingUnavailableLanguage = 0;
    if (kind < 0 || kind > 4) return;

    int32_t f = PosOfTP(start.Get());
    const int32_t g = PosOfTP(end.Get());
    {
        TBlockCursor cursor(this, f);
        if (extend && !(cursor.CharBits(f) & kMarkWordStart)) {
            f = cursor.FindBitsOrEnd(kMarkWordStart, f, false, 1);
            start.MoveTo(f);
        }
        if (kind == 1) {
            if (g > f + 1) cursor.SetBitsRange(f + 1, g - f - 1, 0, kMarkHyphenation);
            return;
        }
    }

    // The work area: the 8-bit word, its offsets and the hyphenation kinds. It goes on every
    // exit with this frame.
    std::vector<uint8_t> work(kLingBufferBytes);
    uint8_t* text8 = work.data();
    auto* offsets = reinterpret_cast<int16_t*>(work.data() + 256);
    uint8_t* kinds = work.data() + 512;
    const TLingRuns runs(this);
    const int32_t length = TextLength();
    CScriptManager* scripts = CScriptManager::BuiltIn();

    try {
        bool last = false;
        while (!last && PosOfTP(start.Get()) < PosOfTP(end.Get())) {
            TBlockCursor cursor(this, 0);
            const int32_t b = PosOfTP(start.Get());
            if (b >= length) break;
            const bool word = cursor.IsWordCharAt(b);
            int32_t stop = cursor.FindBitsOrEnd(kMarkWordStart, b + 1, true, 1);
            // An anchor or a note's reference ends the piece and the walk.
            if (const int32_t anchor = cursor.FindAnchor(b, stop); anchor >= 0) {
                stop = anchor == b ? b + 1 : anchor;
                last = true;
            }
            if (kind == 4 && word) {
                const int32_t line = cursor.FindBitsOrEnd(kMarkPieceStart, stop, true, 1);
                for (int32_t p = stop; p < line; ++p) {
                    cursor.Seek(p);
                    if (JoinsWordType(CScriptManager::CharType(cursor.CurrentChar()))) {
                        stop = line;
                        break;
                    }
                }
                stop = std::min(stop, g);
                int32_t q = b;
                while (q > 0) {
                    cursor.Seek(q);
                    if (!scripts->IsWhiteSpace(cursor.PrevChar())) break;
                    --q;
                }
                const int32_t before = q > 0 ? q - 1 : 0;
                if (cursor.AtParagraphStart(b) || (q > 0 && cursor.AtParagraphStart(before)))
                    service->SetParagraphStart();
            }
            if (stop <= b) break;
            start.MoveTo(stop);
            // A pointer a damaged text could not give (or move) ends the walk: it would
            // otherwise start the same piece again for ever.
            if (PosOfTP(start.Get()) != stop) break;

            for (int32_t from = b; from < stop;) {
                const TLingLooks looks = runs.LooksAt(from);
                int32_t to = std::min(stop, runs.NextRunStart(from));
                while (to < stop && runs.LooksAt(to).language == looks.language)
                    to = std::min(stop, runs.NextRunStart(to));
                const int32_t count = to - from;
                const int32_t groupStart = from;
                from = to;
                if (looks.language == gLingUnavailableLanguage && gLingUnavailableLanguage)
                    continue;
                // A word too long to hyphenate keeps no hyphenation point of when it was
                // shorter.
                if (kind == 0 && looks.hyphenation.hyphenate && count > kLingMaxWord)
                    cursor.SetBitsRange(groupStart + 1, count - 1, 0, kMarkHyphenation);
                if (count < 1 || count > kLingMaxWord || !cursor.IsWordCharAt(groupStart)) continue;
                const int32_t bytes = std::min<int32_t>(
                    255, cursor.GetText8(kLingEncoding, groupStart, text8, count, offsets));
                text8[bytes] = 0;
                if (kind == 2) {
                    service->Verify(text8, bytes, looks.language, 0);
                } else if (kind == 4) {
                    if (looks.language == kLingLanguage17) {
                        const uint16_t missing = CScriptManager::MissingCharSymbol(kLingEncoding);
                        if (std::find(text8, text8 + bytes, static_cast<uint8_t>(missing)) !=
                            text8 + bytes)
                            continue;
                    }
                    if (record && record->handler) {
                        record->result =
                            record->handler->DoSpellAction(text8, bytes, looks.language);
                        if (record->result != 0) {
                            if (record->start) DisposeTP(&record->start);
                            if (record->end) DisposeTP(&record->end);
                            record->start = NewTPAt(groupStart, kTPTemporary);
                            record->end = NewTPAt(to, kTPTemporary);
                            return;
                        }
                    }
                } else if (kind == 0 && looks.hyphenation.hyphenate) {
                    if (count > 1)
                        cursor.SetBitsRange(groupStart + 1, count - 1, 0, kMarkHyphenation);
                    if (count < looks.hyphenation.minWord) continue;
                    std::fill(kinds, kinds + bytes, uint8_t{0});
                    const int32_t answer = service->Hyphenate(
                        text8, bytes, kinds, looks.hyphenation.fewest, looks.language);
                    if (answer == kLingLanguageUnavailable) {
                        gLingUnavailableLanguage = looks.language;
                        continue;
                    }
                    if (answer != 0) continue;
                    // Letters before each character (consecutive, reset by other types).
                    std::vector<int32_t> letters(static_cast<size_t>(count) + 1, 0);
                    std::vector<bool> isLetter(static_cast<size_t>(count), false);
                    for (int32_t i = 0; i < count; ++i) {
                        cursor.Seek(groupStart + i);
                        isLetter[static_cast<size_t>(i)] =
                            IsLetterType(CScriptManager::CharType(cursor.CurrentChar()));
                        letters[static_cast<size_t>(i) + 1] =
                            isLetter[static_cast<size_t>(i)] ? letters[static_cast<size_t>(i)] + 1
                                                             : 0;
                    }
                    const int32_t fewest = std::max<int32_t>(1, looks.hyphenation.fewest);
                    for (int32_t k = 0; k + 1 < count; ++k) {
                        const int32_t at = offsets[k];
                        if (at < 0 || at >= bytes) continue;
                        const uint8_t hyphen = kinds[at];
                        if (hyphen < 1 || hyphen > 6) continue;
                        // The point lies behind character k.
                        if (letters[static_cast<size_t>(k) + 1] < fewest) continue;
                        int32_t after = 0;
                        for (int32_t i = k + 1; i < count && isLetter[static_cast<size_t>(i)]; ++i)
                            ++after;
                        if (after < fewest) continue;
                        cursor.SetCharBits(groupStart + k + 1, kHyphenMarkOfKind[hyphen],
                                           kMarkHyphenation);
                    }
                }
            }
        }
    } catch (CException*) {
        // A failure of the service ends the walk; the text keeps the marks made so far.
    }
}

TTextRange CTextBlockList::ParagraphRangeOf(const TTextRange& range) {
    TTextRange out;
    out.start = NewTPAtParagraphStart(range.start);
    if (PosOfTP(range.start) != PosOfTP(range.end) && PrevIsParagraphSeparator(range.end))
        out.end = TPList()->CloneTP(range.end, kTPSourceFlags, 0xFF);
    else
        out.end = NewTPAtParagraphEnd(range.end);
    return out;
}

TRangeClass CTextBlockList::ClassifyRange(const TTextRange& range) {
    const int32_t s = PosOfTP(range.start);
    const int32_t e = PosOfTP(range.end);
    if (s == e) return {kRangeEmpty, s + 1, 0};
    if (ITextContents* text = TextContents()) {
        const TTextRange own = text->BodyRange();
        if (own.start && own.end && PosOfTP(own.start) == s && PosOfTP(own.end) == e)
            return {kRangeWholeText, s + 1, e - s};
    }
    TBlockCursor cursor(this, s);
    if (cursor.AtParagraphStart(s)) {
        const int32_t firstEnd = cursor.ParagraphEnd(s);
        const bool endAtStart = cursor.AtParagraphStart(e);
        if (endAtStart || e > firstEnd) {
            const int32_t n = cursor.CountParagraphs(-1, s, e, nullptr, nullptr);
            return {endAtStart || e == firstEnd ? kRangeParagraphs : kRangeParagraphsPartly, n, n};
        }
    }
    if ((cursor.CharBits(s) & kMarkWordStart) && (cursor.CharBits(e) & kMarkWordStart) &&
        cursor.IsWordCharAt(s)) {
        const int32_t n = cursor.CountWords(s, e - s, -1);
        return {kRangeWords, n, n};
    }
    return {kRangeCharacters, s + 1, e - s};
}
