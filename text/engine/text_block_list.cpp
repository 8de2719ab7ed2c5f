/*
 * Keeps a text as an ordered chain of blocks of 16-bit characters, with one entry of line, word
 * and hyphenation marks per character and one behind the last. Edits enter through ReplaceRange or
 * ReplaceText, which split blocks that would grow too long and leave the characters and marks to
 * ReplaceChars. Text pointers name a block index and an offset, so the pointer list is adjusted
 * along with the blocks. Blocks also hold their own index and start, which Renumber brings up to
 * date when blocks come or go. Summaries, floors and quiet stretches are caches that spare reading
 * the marks.
 */
#include "text/engine/text_block_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/bit_array.h"
#include "core/persistence/cluster.h"
#include "graphics/typography/font_interfaces.h"
#include "text/encodings/script_manager.h"
#include "text/engine/style_runs_list.h"
#include "text/styles/char_style.h"
#include "text/styles/text_style_ref.h"
#include "text/unicode/break_finder.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

TClass CUniBlock::sClass(kCUniBlockClassTag, kCObjectClassTag, 0, &CUniBlock::RegisterClass);
TClass CTextBlockList::sClass(kCTextBlockListClassTag, kCObjectListClassTag, 0,
                              &CTextBlockList::RegisterClass);

namespace {

constexpr uint32_t kFieldBlockOwner = 0x15E4015;
constexpr uint32_t kFieldBlockMarks = 0x15E4025;
constexpr uint32_t kFieldBlockChars = 0x15E4035;
constexpr uint32_t kFieldBlockIndex = 0x15E4045;
constexpr uint32_t kFieldListContents = 0x15E3815;
constexpr uint32_t kFieldListFirstBlock = 0x15E3825;
constexpr uint32_t kFieldListPointers = 0x15E3835;
constexpr uint32_t kTypeWordContentsRef = 0x15E0852;
constexpr uint32_t kTypeUniBlockRef = 0x15E4052;
constexpr uint32_t kTypeTPListRef = 0x15E3052;
constexpr uint32_t kTypeStorageItem = 0x1F4000;
constexpr uint32_t kTypeObjectRef = 0x3C052;
constexpr int16_t kMarkWidth = 4;

// The 1-based index of the first of n characters that differ, or 0 when all agree.
int32_t FirstDifference(const char16_t* old, const char16_t* chars, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (old[i] != chars[i]) return i + 1;
    return 0;
}

[[noreturn]] void ThrowBadText() {
    ThrowError(kStatusBadCluster);
}

// The clone block for a part of a copy: made for `destination`, into `result` when given.
TClonePB PartClone(const TClonePB& pb, int16_t kind, CObject* destination, CObject* result) {
    // The copied block goes one level deeper than the caller's. A null `result` asks the part's
    // Clone to make its own object; a given one is filled in place.
    TClonePB part = pb;
    part.kind = kind;
    part.destination = destination;
    part.result = result;
    part.depth = static_cast<uint8_t>(pb.depth + 1);
    return part;
}

// Fills the copy in pb->result; when that fails, a copy made here (`made`) goes and the
// failure is passed on.
template <typename Fill>
CObject* FillCopy(TClonePB* pb, bool made, Fill fill) {
    try {
        fill();
    } catch (...) {
        if (made) {
            // The result is cleared before the release so that the caller's clone block does not
            // keep a pointer to a copy that is gone. A copy the caller supplied stays with the
            // caller, filled as far as it got.
            CObject* copy = pb->result;
            pb->result = nullptr;
            copy->Release();
        }
        throw;
    }
    return pb->result;
}

} // namespace

// ---- CUniBlock ----

void CUniBlock::RegisterClass() {
    // The owner field of older documents names the contents: the block repairs that itself.
    const int32_t c =
        gClassList->RegisterClass(&sClass, kClassChecksPointerClasses, sizeof(CUniBlock), &Make);
    gClassList->AddField(c, kFieldBlockOwner, kTypeTextBlockListRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CUniBlock, blockList));
    gClassList->AddField(c, kFieldBlockMarks, kCBitArrayClassTag, 0,
                         VL_FIELD_OFFSET(CUniBlock, marks));
    gClassList->AddField(c, kFieldBlockChars, kTypeStorageItem, 0,
                         VL_FIELD_OFFSET(CUniBlock, characters));
    gClassList->AddField(c, kFieldBlockIndex, kTypeUInt8, 0, VL_FIELD_OFFSET(CUniBlock, index));
}

CObject* CUniBlock::Make(const RItem& item, TClassInstanceSize size) {
    return new CUniBlock(item, size);
}

// A new block starts with one mark entry, the one behind its last character, so that the entry
// count is the length plus one from the beginning. With `reading` set the marks start without it,
// since the copied marks bring their own entries. The counted reference to the list is dropped in
// the destructor.
CUniBlock::CUniBlock(CTextBlockList* list, uint8_t index, bool reading)
    : CObject(list), blockList(list), marks(this, kMarkWidth, false, reading ? 0 : 1, reading),
      index(index) {
    if (blockList) blockList->AddRef();
}

CUniBlock::CUniBlock(const RItem& item, TClassInstanceSize size)
    : CObject(item, size), marks(item, TClassInstanceSize(sizeof(CBitArray))) {}

CUniBlock::~CUniBlock() {
    // Read from damaged data, the owner field may name an object of another class.
    if (blockList) reinterpret_cast<CObject*>(blockList)->Release();
}

// While the contents carry the minor-changes flag, an edit sets only the weaker dirty state
// instead of counting as a full change.
void CUniBlock::MarkChanged() {
    if (blockList && (blockList->ContentsFlags() & kTextFlagMinorChanges))
        SetNitDirty();
    else
        IncDirty();
}

uint8_t CUniBlock::MarksAt(int32_t offset) {
    // Offsets outside the entries read as no marks, so callers may ask about a neighbour at either
    // edge without a check. The offset equal to the length is still a real entry.
    if (offset < 0 || offset >= marks.Count()) return 0;
    return static_cast<uint8_t>(marks.Get(offset) & kMarkAll);
}

namespace {

// The bits of each kind of mark the summary keeps: line, word, hyphenation.
constexpr uint8_t kSummaryKinds[3] = {kMarkPieceStart, kMarkWordStart, kMarkHyphenation};
// A clear of more entries than this keeps to the stretch that has marks to clear.
constexpr int32_t kMarksClearedWhole = 64;

// Until kept, a block's summary is forgotten when the change that keeps it fails part way:
// counts already taken off or added would be wrong, and searches would pass the marks and
// anchors they miss.
struct TSummaryGuard {
    CUniBlock* block;
    bool kept = false;
    ~TSummaryGuard() {
        if (!kept) block->ForgetSummary();
    }
};

} // namespace

// Gives the entries from `offset` the bits of `value` that `mask` selects; mask bits missing from
// `value` are cleared. The summary counts are corrected by what changes instead of being counted
// anew. The count is cut at the last entry, so a range may reach past the end of the block.
void CUniBlock::SetMarks(int32_t offset, int32_t count, uint8_t value, uint8_t mask) {
    if (marks.DataItem().IsEmpty()) return;
    offset = std::max(offset, 0);
    count = std::min(count, marks.Count() - offset);
    if (count <= 0) return;
    // The floors move before any of the early returns below. That is right even when nothing gets
    // written, because a stretch skipped there has no marks of the kinds to clear.
    MoveFloors(offset, count, value, mask);
    // A change that sets at least one bit counts as setting, even if it clears others, and cuts
    // the quiet stretch, which may hold no marked entry. Clearing leaves the stretch valid and
    // uses it to shorten the work.
    const bool clearing = !(value & mask);
    if (!clearing) {
        CutQuiet(offset, offset + count, 0);
    } else if (const int32_t to = QuietEnd(offset); to >= offset + count) {
        // The entries of the quiet stretch carry no marks to clear.
        return;
    } else if (to > offset) {
        // The front of the range is quiet and needs no write. Clearing 20 entries from 100 with a
        // quiet stretch up to 112 leaves 8 entries from 112.
        count -= to - offset;
        offset = to;
    } else if (const int32_t from = QuietStart(offset + count - 1); from < offset + count) {
        count = from - offset;
    }
    if (clearing && count > kMarksClearedWhole) {
        // A long clear: only the stretch from the first to the last entry that has a bit to
        // clear.
        if (!MayHoldMarks(mask)) return;
        const int32_t first = marks.Scan(offset, 0, false, true, mask, count);
        if (first < 0) return;
        // The first scan found an entry, so the backward scan over the same range meets one too,
        // at worst the same. With hits at 130 and 170 in a clear of 100 to 299, just the 41
        // entries from 130 are written.
        const int32_t last = marks.Scan(offset + count - 1, 0, false, false, mask, count);
        offset = first;
        // A short clear asks the summary only if it is already there; building one would read the
        // whole block to save a few entries.
        count = last - first + 1;
    } else if (clearing && summarised && !MayHoldMarks(mask)) {
        return;
    }
    // One entry is tallied from its old and new bits without a range count. Bits outside the mask
    // are taken off and added again, so they cancel out. A kind with several bits counts once per
    // entry, however many of them are set.
    if (count == 1 && summarised) {
        const uint8_t old = MarksAt(offset);
        marks.SetRange(offset, 1, value, mask);
        const auto tally = [&](uint8_t m, int32_t sign) {
            summary.pieces += sign * ((m & kMarkPieceStart) != 0);
            summary.words += sign * ((m & kMarkWordStart) != 0);
            summary.hyphens += sign * ((m & kMarkHyphenation) != 0);
        };
        tally(old, -1);
        tally(static_cast<uint8_t>(((old & ~mask) | (value & mask)) & kMarkAll), 1);
        return;
    }
    TSummaryGuard guard{this};
    // The old marks must come off the counts before SetRange overwrites them, as they can't be
    // counted afterwards.
    TallyMarks(offset, count, -1, mask);
    marks.SetRange(offset, count, value, mask);
    // A kind the change sets or clears whole is counted without reading it again.
    if (!summarised) return;
    int32_t* counts[3] = {&summary.pieces, &summary.words, &summary.hyphens};
    for (int k = 0; k < 3; ++k) {
        const uint8_t bits = kSummaryKinds[k];
        if (!(mask & bits)) continue;
        // After setting, each entry of the range holds the kind, so the count grows by the full
        // range. If the mask covers the whole kind and sets none of it, nothing is left to add.
        // Only a partial clear of a kind with several bits needs reading again.
        if (value & mask & bits)
            *counts[k] += count;
        else if ((mask & bits) != bits)
            *counts[k] += marks.CountAny(offset, count, bits);
    }
    guard.kept = true;
}

namespace {

// A negative count is taken as zero, so an empty insertion can pass a null pointer.
int32_t CountAnchors(const char16_t* chars, int32_t count) {
    return static_cast<int32_t>(std::count_if(chars, chars + std::max(count, 0), IsAnchorChar));
}

} // namespace

// Adds or takes off, by `sign`, the entries of the range that hold each kind the mask touches.
// Without a summary there is nothing to correct, and the next Summary call counts from the start.
void CUniBlock::TallyMarks(int32_t offset, int32_t count, int32_t sign, uint8_t mask) {
    if (!summarised) return;
    int32_t* counts[3] = {&summary.pieces, &summary.words, &summary.hyphens};
    for (int k = 0; k < 3; ++k)
        if (mask & kSummaryKinds[k])
            *counts[k] += sign * marks.CountAny(offset, count, kSummaryKinds[k]);
}

// Counts afresh from the marks and the characters and stores nothing in the block. Anchors are
// counted in the characters, the other three in the mark entries, including the one behind the
// last character.
CUniBlock::TSummary CUniBlock::CountSummary() {
    TSummary counted;
    if (!marks.DataItem().IsEmpty()) {
        const int32_t n = marks.Count();
        counted.pieces = marks.CountAny(0, n, kMarkPieceStart);
        counted.words = marks.CountAny(0, n, kMarkWordStart);
        counted.hyphens = marks.CountAny(0, n, kMarkHyphenation);
    }
    if (length > 0 && !characters.IsEmpty()) {
        THandle h;
        characters.Lock(&h, false);
        counted.anchors = CountAnchors(reinterpret_cast<const char16_t*>(h.Lock()), length);
        characters.Unlock(&h);
    }
    return counted;
}

// A floor is a lower bound: no entry before it holds its kind, though the entry at the floor need
// not. Setting a mark pulls the floor down to it. Clearing a whole kind over the floor lifts it:
// with a floor of 10, clearing 8 entries from 8 gives 16. A partial clear proves nothing and
// leaves the floor.
void CUniBlock::MoveFloors(int32_t offset, int32_t count, uint8_t value, uint8_t mask) {
    if (!summarised) return;
    for (int k = 0; k < 3; ++k) {
        const uint8_t bits = kSummaryKinds[k];
        if (value & mask & bits)
            floors[k] = std::min(floors[k], offset);
        else if ((mask & bits) == bits && offset <= floors[k])
            floors[k] = std::max(floors[k], offset + count);
    }
}

// Moves the floors along with entries inserted (`count` above 0) or deleted (below 0) at `offset`.
// With a floor of 10, deleting 4 entries at 2 gives 6; deleting 4 at 8 takes the floor's own entry
// away, so it falls back to 8, the place where the rest closes up.
void CUniBlock::ShiftFloors(int32_t offset, int32_t count) {
    if (!summarised) return;
    for (int32_t& floor : floors) {
        if (count > 0 && offset <= floor)
            floor += count;
        else if (count < 0 && offset - count <= floor)
            floor += count;
        else if (count < 0 && offset < floor)
            floor = offset;
    }
}

namespace {

// How many characters from the start are quiet for the two finders (see CUniBlock::QuietEnd).
int32_t QuietPrefix(const char16_t* chars, int32_t count, const TUniBreakFinder* lines,
                    const TUniBreakFinder* words) {
    if (!chars || count <= 0 || !lines || !words) return 0;
    // The word finder looks only at what the line finder already found plain, so the result is
    // plain for both. Paragraph separators and anchors end it too, whatever the finders say about
    // them.
    const int32_t plain = words->PlainRun(chars, lines->PlainRun(chars, count));
    return static_cast<int32_t>(
        std::find_if(chars, chars + plain,
                     [](char16_t c) { return IsParagraphSeparator(c) || IsAnchorChar(c); }) -
        chars);
}

} // namespace

// Answers the end of the quiet stretch around `offset`, or `offset` itself when nothing is known
// to be quiet there. A stretch is quiet only for the finders it was learned with, so other finders
// make it worthless. Characters alone do not suffice: the stretch also ends at the first entry
// that carries a mark.
int32_t CUniBlock::LearnQuietEnd(int32_t offset) {
    const TUniBreakFinder* lines = CScriptManager::GetLineBreakFinder();
    const TUniBreakFinder* words = CScriptManager::GetWordBreakFinder();
    const bool same = lines && words && quiet.lines == lines && quiet.words == words;
    if (same && offset >= quiet.from && offset < quiet.to) return quiet.to;
    if (offset < 0 || offset >= length || characters.IsEmpty() || !lines || !words) return offset;
    THandle h;
    characters.Lock(&h, false);
    const auto* chars = reinterpret_cast<const char16_t*>(h.Lock());
    int32_t n = chars ? QuietPrefix(chars + offset, length - offset, lines, words) : 0;
    characters.Unlock(&h);
    if (!marks.DataItem().IsEmpty()) {
        const int32_t held = std::min(n, marks.Count() - offset);
        const int32_t marked = held > 0 ? marks.Scan(offset, 0, false, true, kMarkAll, held) : -1;
        if (marked >= 0) n = marked - offset;
    }
    // One stretch is remembered, and the longer wins: with 100 to 400 held, a new 500 to 600 is
    // answered but not kept. A stretch of other finders is replaced at any length.
    if (!same || n > quiet.to - quiet.from) quiet = {offset, offset + n, lines, words};
    return offset + n;
}

// Carries the quiet stretch over a replacement of `b` characters at `a` by `n` new ones. With a
// stretch of 10 to 50, replacing 5 characters at 20 by 8 quiet ones gives 10 to 53. A pure
// deletion inside it also keeps it, as no characters at all are quiet.
void CUniBlock::KeepQuiet(int32_t a, int32_t b, const char16_t* chars, int32_t n) {
    const int32_t s = quiet.from, e = quiet.to;
    if (e <= s) return;
    const int32_t d = n - b;
    // An edit inside the stretch or at its ends keeps it whole when what it puts in is quiet:
    // the new entries carry no marks (a mark set on them after cuts the stretch).
    if (s <= a && a + b <= e && quiet.lines == CScriptManager::GetLineBreakFinder() &&
        quiet.words == CScriptManager::GetWordBreakFinder() &&
        QuietPrefix(chars, n, quiet.lines, quiet.words) == n) {
        quiet.to = e + d;
        return;
    }
    // Else what is left before the edit and behind it: the longer part.
    CutQuiet(a, a + b, d);
}

// Takes the range from `from` to `to` out of the stretch and keeps the longer rest, the left one
// on a tie; what lies behind moves by `shift`. With a stretch of 10 to 50, a cut of 20 to 25 and a
// shift of 3, the left rest has 10 characters and the right 25, so 28 to 53 stays. A cut wholly in
// front just shifts the stretch.
void CUniBlock::CutQuiet(int32_t from, int32_t to, int32_t shift) {
    const int32_t s = quiet.from, e = quiet.to;
    if (e <= s) return;
    const int32_t left = std::min(from, e) - s;
    const int32_t rightFrom = std::max(s, to);
    const int32_t right = e - rightFrom;
    if (left <= 0 && right <= 0)
        quiet.from = quiet.to = 0;
    else if (left >= right)
        quiet.to = s + left;
    else
        quiet.from = rightFrom + shift, quiet.to = e + shift;
}

// Counts on first use after ForgetSummary and sets the floors to the exact first entry of each
// kind. A kind without marks gets the entry count as its floor, which is behind every entry.
const CUniBlock::TSummary& CUniBlock::Summary() {
    if (!summarised) {
        summary = CountSummary();
        const bool held = !marks.DataItem().IsEmpty();
        for (int k = 0; k < 3; ++k) {
            const int32_t first = held ? marks.Scan(0, 0, false, true, kSummaryKinds[k], 0) : -1;
            floors[k] = first < 0 ? marks.Count() : first;
        }
        summarised = true;
    }
    return summary;
}

// A false answer is certain; a true one is not, since the floor may lie before the first real mark
// and the counts do not tell the bits of one kind apart. Callers must still look at the entries.
bool CUniBlock::MayHoldMarksUpTo(uint8_t mask, int32_t last) {
    const TSummary& s = Summary();
    const int32_t counts[3] = {s.pieces, s.words, s.hyphens};
    for (int k = 0; k < 3; ++k)
        if ((mask & kSummaryKinds[k]) && counts[k] > 0 && floors[k] <= last) return true;
    return false;
}

// The lowest floor among the kinds asked for: a search may begin there. A mask that names none of
// the kinds gives INT32_MAX. The Summary call is made for its effect, as the floors mean nothing
// before it.
int32_t CUniBlock::NoMarkBefore(uint8_t mask) {
    Summary();
    int32_t floor = INT32_MAX;
    for (int k = 0; k < 3; ++k)
        if (mask & kSummaryKinds[k]) floor = std::min(floor, floors[k]);
    return floor;
}

bool CUniBlock::MayHoldMarks(uint8_t mask) {
    const TSummary& s = Summary();
    return ((mask & kMarkPieceStart) && s.pieces > 0) || ((mask & kMarkWordStart) && s.words > 0) ||
           ((mask & kMarkHyphenation) && s.hyphens > 0);
}

bool CUniBlock::HoldsAnchors() {
    return Summary().anchors > 0;
}

// With `behind` set the entry after the character is read. For the last character that is the
// extra entry at the end, so no special case is needed.
bool CUniBlock::HyphenPointAt(int32_t offset, bool behind) {
    if (offset < 0) return false;
    return (MarksAt(behind ? offset + 1 : offset) & kMarkHyphenation) != 0;
}

void CUniBlock::SetItemOwner(bool on) {
    if (characters.IsEmpty()) return;
    if (on)
        characters.SetLoaderObject(this);
    else
        characters.Record()->SetLoaderObject(nullptr, 0);
}

CUniBlock* CUniBlock::Next() const {
    return blockList ? blockList->Block(index + 1) : nullptr;
}

CUniBlock* CUniBlock::Prev() const {
    return blockList && index > 1 ? blockList->Block(index - 1) : nullptr;
}

// Takes the start from the block in front and the length from the item, so blocks must be brought
// up to date in order, each with its right index. The length counts 16-bit units, half the item's
// bytes. With `create` the block first gets an empty item opened on the character value.
void CUniBlock::UpdateBlockInfo(bool create) {
    if (create) {
        characters.New(ItemContainer(), 0, 0);
        characters.SelectValue(kBlockCharsProperty, kBlockCharsType, true);
    }
    const CUniBlock* prev = Prev();
    const int32_t newStart = prev ? prev->End() : 0;
    if (newStart != start) SetNitDirty();
    start = newStart;
    const int32_t newLength = characters.IsEmpty() ? 0 : characters.Size() / 2;
    if (create || newLength != length) ForgetSummary();
    length = newLength;
}

std::u16string CUniBlock::Chars() const {
    std::u16string text(static_cast<size_t>(length), u'\0');
    if (length > 0) characters.Record()->Read(0, text.data(), 2 * length);
    return text;
}

// Replaces `b` characters at `a` by `n` new ones and keeps marks, floors, summary, quiet stretch
// and the starts of later blocks in step. Text pointers are left to the caller. With `result` it
// reports the 1-based place of the first difference, or 0 when the text stays the same. A null
// `chars` makes it a deletion.
void CUniBlock::ReplaceChars(int32_t a, int32_t b, const char16_t* chars, int32_t n,
                             int32_t* result) {
    if (characters.IsEmpty()) Sorvex::IHThrowNIL();
    a = std::clamp(a, 0, length);
    b = std::clamp(b, 0, length - a);
    n = chars ? std::max(n, 0) : 0;
    const int32_t d = n - b;
    // The sum is made in 64 bits so that a huge insertion can't wrap round and pass the limit.
    // Longer texts must be split by the list first.
    if (int64_t{length} + d > kMaxBlockChars) ThrowError(kStatusBadParameter);
    if (blockList) blockList->ClearHints();
    TSummaryGuard guard{this};
    // The hyphenation bits of entry `a` are saved because the clearing or deletion of entries
    // below would lose them; the last step puts them back.
    const uint8_t hyphen = MarksAt(a) & kMarkHyphenation;
    const int32_t tail = length - a - b;
    const bool holdsMarks = !marks.DataItem().IsEmpty();
    bool written = true;
    THandle h;
    if (d > 0) {
        // What can fail comes before the block changes: the characters and the marks grow and
        // the characters are locked. A failure takes back what grew, so that the block keeps
        // its characters, length and marks.
        characters.SetSize(2 * (length + d), kAllocThrow);
        bool marksGrown = false;
        try {
            if (holdsMarks) {
                // The new entries go in behind the replaced range, at `a + b`. It does not matter
                // which of the entries are new, since all `n` from `a` on are cleared once the
                // characters are in.
                marks.Insert(a + b, d);
                marksGrown = true;
            }
            characters.Lock(&h, true);
        } catch (...) {
            if (marksGrown) marks.Delete(a + b, d);
            characters.SetSize(2 * length, 0);
            throw;
        }
    }
    if (d == 0) {
        // Equal characters leave the block untouched: compared under a read lock.
        if (result && n > 0) {
            characters.Lock(&h, false);
            *result = FirstDifference(reinterpret_cast<char16_t*>(h.Lock()) + a, chars, n);
            characters.Unlock(&h);
        } else if (result) {
            *result = 0;
        }
        written = n > 0 && (!result || *result != 0);
        if (written) {
            characters.Lock(&h, true);
            auto* p = reinterpret_cast<char16_t*>(h.Lock());
            // The anchors going out must be counted before the copy overwrites them.
            if (summarised) summary.anchors += CountAnchors(chars, n) - CountAnchors(p + a, n);
            std::memcpy(p + a, chars, static_cast<size_t>(n) * sizeof(char16_t));
            characters.Unlock(&h, true);
        }
    } else {
        if (d < 0) characters.Lock(&h, true);
        auto* p = reinterpret_cast<char16_t*>(h.Lock());
        if (result) {
            // Only the shorter of the old and new stretches can be compared. If it agrees, the
            // difference starts right behind it: replacing "ab" by "abc" compares 2 characters and
            // reports 3.
            const int32_t compared = d > 0 ? b : n;
            const int32_t first = FirstDifference(p + a, chars, compared);
            *result = first ? first : compared + 1;
        }
        if (summarised) summary.anchors += CountAnchors(chars, n) - CountAnchors(p + a, b);
        // The tail moves first; in a growing block the new characters would otherwise overwrite
        // its beginning. Source and target may overlap, hence memmove.
        if (tail > 0)
            std::memmove(p + a + n, p + a + b, static_cast<size_t>(tail) * sizeof(char16_t));
        if (n > 0) std::memcpy(p + a, chars, static_cast<size_t>(n) * sizeof(char16_t));
        characters.Unlock(&h, true);
    }
    // The item shrinks only now that the tail has moved down; cut earlier, it would lose its last
    // characters.
    if (d < 0) characters.SetSize(2 * (length + d), kAllocThrow);
    if (holdsMarks) {
        if (d > 0) ShiftFloors(a + b, d);
        if (d < 0) {
            // The entries to be deleted are taken off the counts while they still exist. For 5
            // characters at 2 replaced by 3, entries 5 and 6 go, and 2 to 4 stay for the new
            // characters.
            TallyMarks(a + n, -d, -1, kMarkAll);
            marks.Delete(a + n, -d);
            ShiftFloors(a + n, d);
        }
    }
    // The length changes before the quiet stretch and the marks are handled, because LearnQuietEnd
    // measures against it.
    length += d;
    KeepQuiet(a, b, chars, n);
    if (d != 0)
        for (CUniBlock* next = Next(); next; next = next->Next()) {
            // Later blocks keep their characters, so shifting the stored starts is enough.
            // Pointers into them hold offsets within their block and stay right.
            next->start += d;
            next->SetNitDirty();
        }
    if (n > 0) {
        // New characters carry no marks until breaks are found for them. The entry behind them
        // loses its hyphenation as well, since the characters in front of it have changed.
        SetMarks(a, n, 0, kMarkAll);
        SetMarks(a + n, 1, 0, kMarkHyphenation);
    }
    if (hyphen) SetMarks(a, 1, hyphen, kMarkHyphenation);
    // Reached only if nothing above threw, so the corrected counts match the block. From here on
    // the summary may stay.
    guard.kept = true;
    if (written) MarkChanged();
}

// Copies the first `n` characters of `other`, with their marks, to the end of this block. `other`
// keeps them: the caller moves the text pointers and then deletes the characters there.
void CUniBlock::AppendFrom(int32_t n, CUniBlock* other) {
    const std::u16string taken = other->Chars().substr(0, static_cast<size_t>(std::max(n, 0)));
    const int32_t oldLength = length;
    const int32_t m = static_cast<int32_t>(taken.size());
    ReplaceChars(length, 0, taken.data(), m);
    if (!marks.DataItem().IsEmpty() && !other->marks.DataItem().IsEmpty()) {
        // ReplaceChars left the new entries clear, so the marks are copied over them afterwards.
        // They come in past the tallies, which is why the summary is forgotten.
        marks.BitsMove(&other->marks, 0, m, oldLength);
        marks.DisableCache();
        other->marks.DisableCache();
        ForgetSummary();
        // The characters and marks came as they were: what they held of the other block's
        // quiet stretch stays quiet here.
        const TQuiet& moved = other->quiet;
        // The part of the other block's stretch within the `m` characters taken moves by the old
        // length. With 100 characters here, 40 taken and a stretch of 10 to 60 there, 110 to 140
        // is quiet.
        if (std::min(moved.to, m) > moved.from)
            quiet = {oldLength + moved.from, oldLength + std::min(moved.to, m), moved.lines,
                     moved.words};
    }
}

// Handles the making pass of the two copying kinds and leaves all else to the base class. The copy
// belongs to the list given as destination, or to none if that is another class. Index, start and
// length are taken over as they are, so they fit a copy of the whole list.
CObject* CUniBlock::Clone(TClonePB* pb) {
    if ((pb->kind != 0 && pb->kind != kCloneKindBetweenDocuments) || pb->phase != kClonePassMake)
        return CObject::Clone(pb);
    const bool made = !pb->result;
    if (made) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        auto* list = CObject::IsA(pb->destination, kCTextBlockListClassTag)
                         ? static_cast<CTextBlockList*>(pb->destination)
                         : nullptr;
        pb->result = new CUniBlock(list, index, true);
    }
    auto* copy = static_cast<CUniBlock*>(pb->result);
    return FillCopy(pb, made, [&] {
        CObject::Clone(pb);
        TClonePB inner = PartClone(*pb, 0, copy, &copy->marks);
        marks.Clone(&inner);
        CItemContainer* container = copy->ItemContainer();
        if (!characters.IsEmpty()) characters.CloneInto(&copy->characters, container);
        copy->index = index;
        copy->start = start;
        copy->length = length;
        copy->ForgetSummary();
        // The copy becomes the loader of its item only if this block is the loader of its own.
        if (!characters.IsEmpty() && Sorvex::LoaderOf(characters.Record()) == this)
            copy->SetItemOwner(true);
    });
}

// Turns an owner field that names the contents into one that names their block list; true when it
// changed something. A missing owner or a proper list is left alone, and an owner that leads to no
// list is refused as damaged.
bool CUniBlock::RepairOwner() {
    auto* owner = reinterpret_cast<CObject*>(blockList);
    if (!owner || owner->IsA(kCTextBlockListClassTag)) return false;
    // Older documents name the contents as the owner: the contents' block list is meant.
    auto* text = owner->IsA(kCWordContentsClassTag) ? dynamic_cast<ITextContents*>(owner) : nullptr;
    CTextBlockList* list = text ? text->TextBlocks() : nullptr;
    if (!list || !static_cast<const CObject*>(list)->IsA(kCTextBlockListClassTag)) ThrowBadText();
    // The list is counted before the contents are released, since that release could otherwise
    // take the list along.
    list->AddRef();
    blockList = list;
    owner->Release();
    return true;
}

// Passes the block's characters through the mapper of each run's character style, in place. The
// length does not change, so pointers and runs stay where they are.
void CUniBlock::ApplyCharMapping() {
    ITextContents* text = blockList ? blockList->TextContents() : nullptr;
    CStyleRunsList* runs = text ? text->StyleRuns() : nullptr;
    if (!runs || length == 0 || characters.IsEmpty()) return;
    // The run look-up needs a text pointer, so a temporary one is made at the block's start. The
    // destructor disposes of it on every way out, also when a mapper throws.
    struct TTemporaryTP {
        CTextBlockList* list;
        int32_t tp;
        ~TTemporaryTP() { list->DisposeTP(&tp); }
    } at{blockList, blockList->TPList()->NewTP(index, 0, kTPTemporary)};
    TFoundRun found;
    runs->FindRun(at.tp, &found);
    const int32_t endTP = text->EndOfTextTP();
    const int32_t textEnd = endTP ? blockList->PosOfTP(endTP) : blockList->TextLength();
    for (int32_t r = std::max(found.run, 1); r <= runs->Count(); ++r) {
        const int32_t runStart = blockList->PosOfTP(runs->RunAt(r).start);
        // The walk ends at a run that starts in another block or at the end of the text.
        if (r != found.run && (runStart >= End() || runStart >= textEnd)) break;
        const int32_t next =
            r < runs->Count() ? blockList->PosOfTP(runs->RunAt(r + 1).start) : End();
        // The run is clipped to the block and turned into offsets. In a block of 100 to 200, a run
        // from 80 with the next at 150 covers offsets 0 to 50, and the one from 150 covers 50 to
        // 100.
        const int32_t from = std::max(runStart, start) - start;
        const int32_t to = (next > start && next < End() ? next : End()) - start;
        if (to <= from) continue;
        CCharStyle* style = runs->RunCharStyle(r);
        if (!style) continue;
        TempRef<IVLUnknown> mapping(
            style->AcquireVL5Mapping(TPX::kMapperVersion5, TPX::IID_IUCS2Mapper));
        if (!mapping) continue;
        THandle h;
        characters.Lock(&h, true);
        bool changed = false;
        try {
            changed = static_cast<TPX::IUCS2Mapper*>(mapping.Get())
                          ->MapCharacters(reinterpret_cast<char16_t*>(h.Lock()) + from, to - from);
        } catch (...) {
            // The item must be unlocked before the failure goes on. It counts as changed, because
            // the mapper may have written part of the run.
            characters.Unlock(&h, true);
            throw;
        }
        characters.Unlock(&h, changed);
        if (changed) {
            ForgetSummary();
            MarkChanged();
        }
    }
}

void CUniBlock::FlattenExtra(int16_t phase, void* parameterBlock) {
    CObject::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenDataConvert) {
        ApplyCharMapping();
        return;
    }
    if (phase != kFlattenReadExtra) return;
    ForgetSummary();
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    // Repaired, the block is written back in the current form.
    if (RepairOwner() && pb) pb->rewrite = true;
    if (marks.Width() != kMarkWidth || marks.IsSigned()) ThrowBadText();
    // Start and length are not trusted from before the read. The length comes from the item below,
    // and AfterReading sets the starts when all blocks are there.
    start = length = 0;
    if (characters.IsEmpty()) return;
    // A file opens the item on its plain data value: the characters are the Unicode value
    // (an item without one keeps what it has).
    characters.SelectValue(kBlockCharsProperty, kBlockCharsType, false);
    const int32_t size = characters.Size();
    // An odd byte count can't be 16-bit characters, and a block over the limit would break the
    // arithmetic of the splits.
    if (size % 2 != 0 || size / 2 > kMaxBlockChars) ThrowBadText();
    length = size / 2;
    Sorvex::IItemRecord* record = characters.Record();
    if (!record->IsNativeOrder()) {
        THandle h;
        characters.Lock(&h, true);
        uint8_t* p = h.Lock();
        // Swaps the two bytes of each character in place; the record's order is set afterwards so
        // that a second read does not swap them back.
        for (int32_t i = 0; i < length; ++i)
            std::swap(p[2 * i], p[2 * i + 1]);
        characters.Unlock(&h, true);
        record->SetByteOrder(false);
        if (pb) pb->rewrite = true;
    }
}

// ---- CTextBlockList ----

void CTextBlockList::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CTextBlockList), &Make);
    gClassList->AddField(c, kFieldListContents, kTypeWordContentsRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CTextBlockList, contents));
    gClassList->AddField(c, kFieldListFirstBlock, kTypeUniBlockRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CTextBlockList, firstBlock));
    gClassList->AddField(c, kFieldListPointers, kTypeTPListRef, 0,
                         VL_FIELD_OFFSET(CTextBlockList, tpList));
}

CObject* CTextBlockList::Make(const RItem& item, TClassInstanceSize size) {
    return new CTextBlockList(item, size);
}

// A new text is not empty: it gets one block holding a paragraph end. The pointer list must exist
// before that block, because InsertBlockBefore and ReplaceText both use it. A list made for
// cloning stays without blocks, as Clone refuses a copy that already has some.
CTextBlockList::CTextBlockList(const CObject* owner, bool cloning)
    : CObjectList(owner, 0, 0, true, 0, kTypeObjectRef),
      contents(CObject::IsA(owner, kCWordContentsClassTag) ? const_cast<CObject*>(owner)
                                                           : nullptr) {
    if (contents) contents->AddRef();
    tpList = new CTPList(this, false);
    if (cloning) return;
    CUniBlock* block = InsertBlockBefore(nullptr);
    ReplaceText(block, 0, 0, &kParagraphEnd, 1);
}

CTextBlockList::CTextBlockList(const RItem& item, TClassInstanceSize size)
    : CObjectList(item, size) {}

CTextBlockList::~CTextBlockList() {
    if (tpList) tpList->Release();
    if (firstBlock) firstBlock->Release();
    if (contents) contents->Release();
}

CObject* CTextBlockList::Clone(TClonePB* pb) {
    if ((pb->kind != 0 && pb->kind != kCloneKindBetweenDocuments) || pb->phase != kClonePassMake)
        return CObjectList::Clone(pb);
    const bool made = !pb->result;
    if (made) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CTextBlockList(pb->destination, true);
    }
    auto* copy = static_cast<CTextBlockList*>(pb->result);
    return FillCopy(pb, made, [&] {
        CObject::Clone(pb);
        if (copy->Count() != 0) ThrowError(kStatusBadParameter);
        // The blocks are copied, each for the new list, not shared.
        for (int32_t i = 1; i <= Count(); ++i) {
            TClonePB inner = PartClone(*pb, pb->kind, copy, nullptr);
            CObject* block = Block(i)->Clone(&inner);
            // The copied list takes its own reference to the block, so the one from Clone is given
            // back. The pointers are copied after the blocks, with the same indices, so they fit
            // without change.
            copy->InsertBefore(i, block, true);
            block->Release();
        }
        TClonePB pointers = PartClone(*pb, 0, copy, copy->tpList);
        tpList->Clone(&pointers);
        copy->SetFirstBlock(copy->Block(1));
        copy->ClearHints();
    });
}

void CTextBlockList::SetFirstBlock(CUniBlock* block) {
    if (block == firstBlock) return;
    // The new block is counted before the old one is released, so that the field does not pass
    // through a block without a reference.
    if (block) block->AddRef();
    if (firstBlock) firstBlock->Release();
    firstBlock = block;
}

// Indices start at 1, and anything outside the list gives null. Renumber, Next and TextLength
// build on that at the ends of the list.
CUniBlock* CTextBlockList::Block(int32_t index) {
    if (index < 1 || index > Count()) return nullptr;
    return static_cast<CUniBlock*>(At(index));
}

int32_t CTextBlockList::TextLength() {
    CUniBlock* last = Block(Count());
    return last ? last->End() : 0;
}

std::u16string CTextBlockList::Text() {
    std::u16string text;
    for (int32_t i = 1; i <= Count(); ++i)
        text += Block(i)->Chars();
    return text;
}

// Gives each block from `from` on its index and its start, the end of the one in front; the blocks
// before must already be right. Blocks whose values stay the same are not marked dirty. The index
// is stored in 8 bits, so the list must keep to its block limit.
void CTextBlockList::Renumber(int32_t from) {
    for (int32_t i = std::max(from, 1); i <= Count(); ++i) {
        CUniBlock* b = Block(i);
        const CUniBlock* prev = Block(i - 1);
        const int32_t start = prev ? prev->End() : 0;
        if (b->index != i || b->start != start) b->SetNitDirty();
        b->index = static_cast<uint8_t>(i);
        b->start = start;
    }
    SetFirstBlock(Block(1));
}

// Finds the block that holds a position and answers the offset in it; `*block` may give a block to
// start from. With blocks of 0 to 100 and 100 to 250, position 100 is offset 0 of the second, and
// 250, the end of the text, is its offset 150. Positions outside the text go to its first or last
// place. Without blocks it answers 0 and leaves `*block` null.
int32_t CTextBlockList::LocatePosition(CUniBlock** block, int32_t position) {
    CUniBlock* b = *block ? *block : Block(1);
    if (!b) return 0;
    // The blocks' starts follow each other, so the block that a walk from `b` would reach, back
    // by the lengths and then on, is found by halving.
    int32_t r = position - b->start;
    if (r < 0) {
        // The last block in front that starts at or before the position; the first at 0.
        // A block that has left the list keeps its old index: only the blocks held are looked at.
        int32_t low = 1;
        int32_t high = std::min<int32_t>(b->index - 1, Count());
        if (high < 1 || Block(1)->start > position) {
            b = Block(1);
            r = 0;
        } else {
            while (low < high) {
                // The middle is rounded up: with 1 and 2 left it must be 2, or `low = middle`
                // would not advance and the loop would not end.
                const int32_t middle = high - (high - low) / 2;
                if (Block(middle)->start <= position)
                    low = middle;
                else
                    high = middle - 1;
            }
            b = Block(low);
            r = position - b->start;
        }
    }
    if (r > 0 && r >= b->length) {
        // The first block behind that ends behind the position; else the last, at its end.
        int32_t low = b->index + 1;
        int32_t high = Count();
        if (low > high) {
            r = b->length;
        } else if (Block(high)->End() <= position) {
            b = Block(high);
            r = b->length;
        } else {
            while (low < high) {
                const int32_t middle = low + (high - low) / 2;
                if (Block(middle)->End() > position)
                    high = middle;
                else
                    low = middle + 1;
            }
            b = Block(low);
            r = position - b->start;
        }
    }
    *block = b;
    return r;
}

// A null `before` appends. The limit is checked first, so a refusal leaves the list as it was.
CUniBlock* CTextBlockList::InsertBlockBefore(CUniBlock* before) {
    if (Count() >= kMaxTextBlocks) ThrowError(kStatusTextBlocksFull);
    int32_t i = Count() + 1;
    if (before) {
        const int32_t found = Find(before);
        i = found > 0 ? found : 1;
    }
    // The pointers into blocks from `i` on are renumbered before the new block takes that index;
    // otherwise they would name the wrong block.
    tpList->InsertBlockIndex(i);
    auto* block = new CUniBlock(this, static_cast<uint8_t>(i), false);
    InsertBefore(i, block, true);
    block->Release();
    // The new block needs its index and start before UpdateBlockInfo looks for the block in front
    // of it.
    Renumber(i);
    block->UpdateBlockInfo(true);
    SetNitDirty();
    return block;
}

// Answers the length of a block that still has characters, else the number of blocks left. The
// last block stays even when empty, so there is still a block for pointers and insertions to name.
int32_t CTextBlockList::DeleteBlockIfEmpty(CUniBlock* block) {
    if (!block) return Count();
    if (block->length > 0) return block->length;
    if (Count() <= 1) return Count();
    const int32_t i = block->index;
    tpList->RemoveBlockIndex(i);
    DeleteAt(i);
    Renumber(i);
    SetNitDirty();
    return Count();
}

void CTextBlockList::RemoveEmptyBlocks() {
    for (int32_t i = 1; i <= Count() && Count() > 1;) {
        CUniBlock* b = Block(i);
        if (b->length == 0)
            DeleteBlockIfEmpty(b);
        else
            ++i;
    }
}

// Moves the first `m` characters of `block` into a new block in front of it and answers that one.
// `block` itself keeps the rest, so pointers to the object stay usable, but its index is one
// higher.
CUniBlock* CTextBlockList::SplitBlock(CUniBlock* block, int32_t m) {
    CUniBlock* front = InsertBlockBefore(block);
    const int32_t frontLength = front->length;
    m = std::clamp(m, 0, std::min(block->length, kMaxBlockChars - frontLength));
    front->AppendFrom(m, block);
    tpList->AdjustForEdit(front->index, frontLength, m);
    // The text pointers move while the characters are still in both blocks. Were the characters
    // deleted and the offsets adjusted first, the pointers could no longer be told apart by
    // offset.
    tpList->MoveBlockTPs(block->index, m, front->index, frontLength);
    block->ReplaceChars(0, m, nullptr, 0);
    tpList->AdjustForEdit(block->index, 0, -m);
    return front;
}

bool CTextBlockList::JoinWithNext(CUniBlock* block) {
    CUniBlock* next = block ? block->Next() : nullptr;
    // A join is refused when the two would not fit in one block; nothing has changed then.
    if (!next || block->length + next->length > kMaxBlockChars) return false;
    const int32_t oldLength = block->length;
    const int32_t m = next->length;
    block->AppendFrom(m, next);
    tpList->MoveBlockTPs(next->index, kTPWholeBlock, block->index, oldLength);
    next->ReplaceChars(0, m, nullptr, 0);
    DeleteBlockIfEmpty(next);
    return true;
}

// Counts the blocks that ReplaceText would add, without touching any. Were the block limit 100 and
// the split limit 60, inserting 30 characters at 80 of a full block would split off 50, fill up to
// 80 and split off 40 more: 2. Both loops must stay alike, or the check before an edit would be
// wrong.
int32_t CTextBlockList::SplitsNeeded(int32_t length, int32_t a, int32_t b, int32_t n) {
    a = std::clamp(a, 0, length);
    b = std::clamp(b, 0, length - a);
    n = std::max(n, 0);
    if (int64_t{length} - b + n <= kMaxBlockChars) return 0;
    // The same steps as ReplaceText, on the lengths alone.
    int32_t splits = 0;
    length -= b;
    for (;;) {
        const int32_t k = std::min(n, kMaxBlockChars - length);
        if (k > 0) {
            length += k;
            n -= k;
            a += k;
        }
        if (n == 0 && length <= kMaxSplitChars) return splits;
        const int32_t m = std::min(length / 2, kMaxSplitChars);
        // Past the limit the exact number no longer matters, which bounds the loop for huge
        // insertions.
        if (++splits > kMaxTextBlocks) return splits;
        length -= m;
        if (n == 0) return splits;
        a -= m;
        if (a < 0) {
            length = m;
            a += m;
        }
    }
}

// Called before the first change, so a text that would need too many blocks is refused whole
// instead of being left half edited.
void CTextBlockList::CheckBlockRoom(CUniBlock* block, int32_t a, int32_t b, int32_t n) {
    if (int64_t{Count()} + SplitsNeeded(block->length, a, b, n) > kMaxTextBlocks)
        ThrowError(kStatusTextBlocksFull);
}

void CTextBlockList::ClearHints() {
    editHint = {};
    secondHint = {};
}

// Replaces characters within one block and adjusts the text pointers. If the outcome fits, it is
// one ReplaceChars; else the old characters go first and the new ones come in by portions, with
// splits between them. `result` is -1 on that second way, where no first difference is worked out.
void CTextBlockList::ReplaceText(CUniBlock* block, int32_t a, int32_t b, const char16_t* chars,
                                 int32_t n, int32_t* result) {
    ClearHints();
    a = std::clamp(a, 0, block->length);
    b = std::clamp(b, 0, block->length - a);
    n = chars ? std::max(n, 0) : 0;
    CheckBlockRoom(block, a, b, n);
    if (int64_t{block->length} - b + n <= kMaxBlockChars) {
        block->ReplaceChars(a, b, chars, n, result);
        if (b > 0) tpList->AdjustForEdit(block->index, a, -b);
        if (n > 0) tpList->AdjustForEdit(block->index, a, n);
        return;
    }
    if (result) *result = -1;
    if (b > 0) {
        block->ReplaceChars(a, b, nullptr, 0);
        tpList->AdjustForEdit(block->index, a, -b);
    }
    for (;;) {
        const int32_t k = std::min(n, kMaxBlockChars - block->length);
        if (k > 0) {
            block->ReplaceChars(a, 0, chars, k);
            tpList->AdjustForEdit(block->index, a, k);
            n -= k;
            a += k;
            chars += k;
        }
        if (n == 0 && block->length <= kMaxSplitChars) return;
        const int32_t m = std::min(block->length / 2, kMaxSplitChars);
        // The split moves the first `m` characters away, so the insertion place drops by `m`. A
        // negative place lies in the front block: with 50 split off, place 20 becomes -30 and then
        // 20 again there, while place 80 becomes 30 in the rest.
        CUniBlock* front = SplitBlock(block, m);
        if (n == 0) return;
        a -= m;
        if (a < 0) {
            block = front;
            a += front->length;
        }
    }
}

// Replaces the text between two pointers, which may lie in different blocks. The old characters
// are removed block by block, the new ones all go in at the start, and blocks left empty are
// dropped last.
void CTextBlockList::ReplaceRange(const char16_t* chars, int32_t n, int32_t startTP, int32_t endTP,
                                  int32_t* result) {
    n = chars ? std::max(n, 0) : 0;
    int32_t k = std::abs(tpList->Distance(endTP, startTP, 0));
    // Taken before `k` is used up by the deletion below, as the contents are told at the end only
    // if the length changes.
    const bool lengthChanges = n != k;
    const TTPEntry start = tpList->GetTP(startTP);
    const TTPEntry end = tpList->GetTP(endTP);
    CUniBlock* startBlock = Block(start.Block());
    if (!startBlock) ThrowError(kStatusBadParameter);
    const bool spans = start.Block() != end.Block() && k > 0;
    // Refused before anything changes when the insertion would need too many blocks.
    {
        const int32_t offset = std::min<int32_t>(start.Offset(), startBlock->length);
        // With several blocks, only what the start block loses makes room for the insertion.
        // Blocks about to become empty are not counted as free, since they are removed only after
        // it.
        int32_t lengthAfter = startBlock->length;
        if (spans && start.Block() < end.Block())
            lengthAfter -= std::min(k, startBlock->length - offset);
        if (int64_t{Count()} + SplitsNeeded(lengthAfter, offset, spans ? 0 : k, n) > kMaxTextBlocks)
            ThrowError(kStatusTextBlocksFull);
    }
    bool mayHaveEmptied = false;
    if (spans) {
        if (start.Block() < end.Block()) {
            int32_t offset = start.Offset();
            // Each block gives up to `k` characters, the first from the start offset, the others
            // from 0. Emptied blocks stay in the list for now, so Next keeps working and the start
            // pointer still names its block.
            for (CUniBlock* b = startBlock; b && k > 0; b = b->Next(), offset = 0) {
                const int32_t taken = std::min(k, b->length - offset);
                if (taken > 0) ReplaceText(b, offset, taken, nullptr, 0);
                k -= taken;
            }
            mayHaveEmptied = true;
        }
        k = 0;
    }
    // The offset is read again, because the deletion has adjusted the pointers since `start` was
    // taken.
    ReplaceText(startBlock, tpList->GetTP(startTP).Offset(), k, chars, n, result);
    if (mayHaveEmptied)
        for (int32_t i = startBlock->index; i <= Count() && Count() > 1;) {
            CUniBlock* b = Block(i);
            if (b->length == 0)
                DeleteBlockIfEmpty(b);
            else
                ++i;
        }
    if (lengthChanges)
        if (ITextContents* text = TextContents()) text->TextLengthChanged();
}

// Hands the transformer the part of each block inside the range, to be changed in place. It sees
// at most one block at a time, and as no length changes, pointers and starts need no adjusting.
void CTextBlockList::TransformRange(int32_t startTP, int32_t endTP, TCharTransformer transformer,
                                    void* context) {
    const TTPEntry s = tpList->GetTP(startTP);
    const TTPEntry e = tpList->GetTP(endTP);
    for (int32_t i = s.Block(); i >= 1 && i <= e.Block() && i <= Count(); ++i) {
        CUniBlock* b = Block(i);
        const int32_t from = i == s.Block() ? std::min<int32_t>(s.Offset(), b->length) : 0;
        const int32_t to = i == e.Block() ? std::min<int32_t>(b->length, e.Offset()) : b->length;
        if (to <= from) continue;
        THandle h;
        b->characters.Lock(&h, false);
        const bool changed =
            transformer(reinterpret_cast<char16_t*>(h.Lock()) + from, to - from, context);
        b->characters.Unlock(&h);
        if (!changed) continue;
        b->characters.Lock(&h, true);
        b->characters.Unlock(&h, true);
        // New characters may add or remove anchors, so the counts are dropped with the change.
        b->ForgetSummary();
        b->MarkChanged();
    }
}

void CTextBlockList::SetItemsOwner(bool on) {
    for (int32_t i = 1; i <= Count(); ++i)
        Block(i)->SetItemOwner(on);
}

void CTextBlockList::SetEditHint(const TEditHint* hint) {
    editHint = hint ? *hint : TEditHint{};
}

void CTextBlockList::AdjustByEditHint(TEditHint* r) const {
    const TEditHint& h = editHint;
    if (!r || h.l < 1) return;
    const int32_t e = h.d - r->d;
    // Here `h.d` is the larger, so `e` is above 0. Unless both conditions hold, `r` is left as it
    // was.
    if (e > 0) {
        if (h.p < r->p + r->l && r->d / 2 >= e) *r = {0, h.p, -e};
        return;
    }
    if (h.p >= r->p + r->l) return;
    const int32_t d = r->d;
    r->d = -e;
    if (d == h.d) {
        // With equal `d` values `e` is 0, so `r` ends up with a `d` of 0 and the `p` and `l` of
        // the hint.
        r->p = h.p;
        r->l = h.l;
    } else {
        r->l = r->p + r->l - h.l - h.p;
        r->p = h.l + h.p;
    }
}

ITextContents* CTextBlockList::TextContents() const {
    return contents ? dynamic_cast<ITextContents*>(contents) : nullptr;
}

uint32_t CTextBlockList::ContentsFlags() const {
    const ITextContents* text = TextContents();
    return text ? text->TextFlags() : 0;
}

// Contents without a current range end, or no contents at all, give the end of the whole text.
int32_t CTextBlockList::CurrentRangeEnd() {
    const ITextContents* text = TextContents();
    const int32_t end = text ? text->CurrentRangeEndTP() : 0;
    return end ? PosOfTP(end) : TextLength();
}

// 1 for a position up to and including the end of the body, 2 behind it. Without contents, without
// a body end, or with the notes-at-end flag, everything is side 1.
int32_t CTextBlockList::SelectionSide(int32_t pointer) {
    const ITextContents* text = TextContents();
    if (!text || (text->TextFlags() & kTextFlagNotesAtEnd)) return 1;
    const int32_t end = text->BodyRange().end;
    return end == 0 || PosOfTP(pointer) <= PosOfTP(end) ? 1 : 2;
}

// The pointer answered is new and belongs to the caller, who must dispose of it, as
// ReflowParagraphs does.
int32_t CTextBlockList::NewTPAtParagraphStart(int32_t pointer) {
    TBlockCursor cursor(this, 0);
    const int32_t at = cursor.ParagraphStart(PosOfTP(pointer));
    return NewTPAt(at, 0);
}

int32_t CTextBlockList::NewTPAtParagraphEnd(int32_t pointer) {
    TBlockCursor cursor(this, 0);
    const int32_t at = cursor.ParagraphEnd(PosOfTP(pointer));
    return NewTPAt(at, 0);
}

bool CTextBlockList::PrevIsParagraphSeparator(int32_t pointer) {
    TBlockCursor cursor(this, 0);
    return cursor.AtParagraphStart(PosOfTP(pointer));
}

// A new pointer `count` characters on from the given one, or 0 when that would lie behind the
// current range; the copy is disposed of then.
int32_t CTextBlockList::NewTPOffset(int32_t pointer, int32_t count) {
    int32_t copy = tpList->CloneTP(pointer, kTPSourceFlags, 0xFF);
    tpList->MoveTP(copy, count);
    if (PosOfTP(copy) > CurrentRangeEnd()) DisposeTP(&copy);
    return copy;
}

// Moves a pointer outside the range to its nearer edge. For a range of 10 to 20, a pointer at 25
// moves by -5 and one at 7 by 3.
void CTextBlockList::ClampTPInto(const TTextRange& range, int32_t pointer) {
    const int32_t at = PosOfTP(pointer);
    const int32_t from = PosOfTP(range.start);
    const int32_t to = PosOfTP(range.end);
    if (at < from)
        tpList->MoveTP(pointer, from - at);
    else if (at > to)
        tpList->MoveTP(pointer, to - at);
}

void CTextBlockList::ClampRangeInto(const TTextRange& limit, TTextRange* range) {
    // The range is put in order first, so that a reversed selection is clamped as start and end.
    if (ITextContents* text = TextContents()) {
        TTextRange ordered = *range;
        text->OrderRange(&ordered);
        *range = ordered;
    }
    ClampTPInto(limit, range->start);
    ClampTPInto(limit, range->end);
}

int32_t CTextBlockList::CompareRanges(const TTextRange& one, const TTextRange& two) {
    return ComparePositions(PosOfTP(one.start), PosOfTP(one.end), PosOfTP(two.start),
                            PosOfTP(two.end));
}

// Answers bits for the range a to b against c to d: 0x14 for equal starts, 0x08 for equal ends or
// a first range ending where the second starts, 0x02 for lying inside, 0x01 for another overlap. 5
// to 10 in 5 to 20 gives 0x16, 5 to 15 against 10 to 20 gives 0x01, and 5 to 10 against 10 to 20
// just 0x08.
int32_t CTextBlockList::ComparePositions(int32_t a, int32_t b, int32_t c, int32_t d) {
    int32_t r = 0;
    if (a == c) r |= 0x14;
    if (b == d || b == c) r |= 0x08;
    // An empty range at an edge of the other neither lies inside nor overlaps: 5 to 5 against 5 to
    // 20 gives 0x1C.
    const bool emptyAtEdge = a == b && (a == c || a == d);
    if (a >= c && b <= d && !emptyAtEdge)
        r |= 0x02;
    else if ((c == d && a < c && c < b) ||
             (a != b && c != d &&
              ((a >= c && a < d) || (b > c && b <= d) || (c >= a && c < b) || (d > a && d <= b))))
        r |= 0x01;
    return r;
}

// The block's start plus the offset within it, so the result is right only while the starts are up
// to date.
int32_t CTextBlockList::PosOfTP(int32_t pointer) {
    const TTPEntry e = tpList->GetTP(pointer);
    const CUniBlock* b = Block(e.Block());
    return (b ? b->start : 0) + e.Offset();
}

int32_t CTextBlockList::OffsetOfTP(int32_t pointer) {
    return tpList->GetTP(pointer).Offset();
}

// A position where two blocks meet becomes offset 0 of the later one, as LocatePosition decides
// it.
int32_t CTextBlockList::NewTPAt(int32_t position, uint8_t flags) {
    CUniBlock* b = nullptr;
    const int32_t offset = LocatePosition(&b, position);
    if (!b) ThrowError(kStatusBadParameter);
    return tpList->NewTP(b->index, static_cast<uint16_t>(offset), flags);
}

void CTextBlockList::FreeTP(int32_t pointer) {
    if (pointer != 0) tpList->DisposeTP(pointer);
}

// Zeroes the caller's variable too, so disposing of it twice does nothing the second time.
void CTextBlockList::DisposeTP(int32_t* slot) {
    if (!slot || *slot == 0) return;
    tpList->DisposeTP(*slot);
    *slot = 0;
}

bool CTextBlockList::TPsEqual(int32_t a, int32_t b) {
    return (tpList->CompareTPs(a, b) & 1) != 0;
}

// Runs when the whole cluster is read, since starts depend on all blocks in front. Lengths and
// starts come first, then the pointers are clamped to them; empty blocks go only after Renumber,
// because their removal relies on the stored index.
void CTextBlockList::AfterReading() {
    for (int32_t i = 1; i <= Count(); ++i) {
        CUniBlock* b = Block(i);
        b->UpdateBlockInfo(false);
        // One mark entry per character and one behind the last.
        if (b->marks.Count() != b->length + 1) b->marks.SetEntryCount(b->length + 1);
        b->ForgetSummary();
    }
    Renumber(1);
    tpList->ClampOffsets();
    RemoveEmptyBlocks();
    tpList->DropTemporaryTPs();
}

void CTextBlockList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CObjectList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenClusterRead) {
        AfterReading();
        return;
    }
    if (phase != kFlattenReadExtra) return;
    // A stored text has its blocks, each once and each its own, and its pointer list.
    const int32_t n = Count();
    // The range is checked before the loop stores each index in 8 bits.
    if (n < 1 || n > kMaxTextBlocks) ThrowBadText();
    if (!tpList || !static_cast<const CObject*>(tpList)->IsA(kCTPListClassTag)) ThrowBadText();
    if (tpList->BlockCount() != n) ThrowBadText();
    std::unordered_set<CObject*> seen;
    for (int32_t i = 1; i <= n; ++i) {
        CObject* o = At(i);
        // The class is checked before the cast, and the set refuses a block listed twice, which
        // could not hold two indices.
        if (!o || !o->IsA(kCUniBlockClassTag) || !seen.insert(o).second) ThrowBadText();
        auto* b = static_cast<CUniBlock*>(o);
        // Whichever of the two is read first repairs an older document's owner field.
        if (b->RepairOwner())
            if (auto* pb = static_cast<TFEFlattenPB*>(parameterBlock)) pb->rewrite = true;
        if (b->blockList != this) ThrowBadText();
        b->index = static_cast<uint8_t>(i);
    }
    SetFirstBlock(Block(1));
}

// A null range stands for the whole body. Without contents there is nothing to lay out, and the
// answer is false.
bool CTextBlockList::InvalidateRange(const TTextRange* range, uint16_t flags) {
    // While the text's layout is off its reflows lay nothing out; the text decides, as it
    // also tells its own windows, which measure apart from the reflows.
    ITextContents* text = TextContents();
    if (!text) return false;
    if (range) return text->InvalidateReflows(range, flags);
    const TTextRange own = text->BodyRange();
    return text->InvalidateReflows(&own, flags);
}

// Widens the range to whole paragraphs and invalidates them. The flags start at 0x3, with 0x4 for
// `views` and 0x8 for `endMinusOne`: views alone gives 0x7. Both pointers are made here and must
// go even if the invalidation throws.
bool CTextBlockList::ReflowParagraphs(const TTextRange* range, bool views, bool endMinusOne) {
    if (!range) return false;
    TTextRange whole{NewTPAtParagraphStart(range->start), NewTPAtParagraphEnd(range->end), 0};
    bool answer = false;
    try {
        answer = InvalidateRange(
            &whole, static_cast<uint16_t>(0x3 | (views ? 0x4 : 0) | (endMinusOne ? 0x8 : 0)));
    } catch (...) {
        DisposeTP(&whole.start);
        DisposeTP(&whole.end);
        throw;
    }
    DisposeTP(&whole.start);
    DisposeTP(&whole.end);
    return answer;
}

namespace {

// Letters and digits by their code alone, without the script tables: the reach of an edit's
// layout needs no finer word rule.
bool IsWordUnit(char16_t c) {
    // Setting bit 0x20 folds capitals onto small letters: 'Q', 0x51, becomes 0x71, 'q'. From 0xC0
    // on all but the private use area counts, surrogates included, so a pair is not cut in two.
    // Signs caught by this merely widen the range.
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    return c >= 0xC0 && (c < 0xE000 || c > 0xF8FF);
}

} // namespace

// The word around a pointer, as two new pointers the caller must dispose of. In "the cat sat", a
// pointer at 5 gives 4 to 7. Between two characters that are not word units both ends stay at the
// pointer, and the range is empty.
TTextRange CTextBlockList::RangeAroundTP(int32_t pointer) {
    const int32_t at = PosOfTP(pointer);
    const int32_t length = TextLength();
    TBlockCursor cursor(this, 0);
    int32_t from = cursor.Seek(at);
    while (from > 0 && IsWordUnit(cursor.PrevChar()))
        --from;
    // The walk back moved the cursor, so it is set to the pointer's position again before going
    // forward.
    int32_t to = cursor.Seek(at);
    while (to < length && IsWordUnit(cursor.NextChar()))
        ++to;
    return {NewTPAt(from, 0), NewTPAt(to, kTPAfter), 0};
}
