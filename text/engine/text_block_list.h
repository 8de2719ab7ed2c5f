// CTextBlockList and CUniBlock: the characters of a text, in blocks of at most 32767 UTF-16
// units, each block's characters in a storage item of the document. The block list owns the
// text's pointer list and keeps the pointers right while characters are replaced and blocks
// are inserted, split, joined and removed. Each character carries four mark bits (line-break
// piece, word start, hyphenation kind). A block cursor (TBlockCursor) reads and writes across
// block boundaries.
#pragma once

#include "core/kernel/handle.h"
#include "core/kernel/identifier.h"
#include "core/lists/bit_array.h"
#include "core/lists/object_list.h"
#include "text/engine/text_contents.h"
#include "text/engine/tp_list.h"

#include <cstdint>
#include <string>

class CTextBlockList;
class TBlockCursor;
class TUniBreakFinder;

constexpr uint32_t kCUniBlockClassTag = 0x15E4042;
// The word-processing contents, the owner of a text's block list.
constexpr uint32_t kCWordContentsClassTag = ClassId(0x2BC1); // 0x15E0842
// A block never holds more characters than this; a split moves at most kMaxSplitChars.
constexpr int32_t kMaxBlockChars = 0x7FFF;
constexpr int32_t kMaxSplitChars = 12288;
// The value that holds a block's characters in a container file.
constexpr const char kBlockCharsProperty[] = "Varnholtia:ItemData";
constexpr const char kBlockCharsType[] = "Varnholtia:Unicode:LoHi";
// Every text ends with a paragraph end; these end paragraphs, 11 ends a line only.
constexpr char16_t kParagraphEnd = 13;
constexpr char16_t kPartSeparator = 0xE834;
constexpr char16_t kEndOfTextMark = 0xE835;
constexpr char16_t kLineEnd = 11;
inline bool IsParagraphSeparator(char16_t c) {
    return c == kParagraphEnd || c == kPartSeparator || c == kEndOfTextMark;
}
// An edit that would need more blocks than a text can number is refused before it changes
// anything.
constexpr int32_t kStatusTextBlocksFull = static_cast<int32_t>(0x815E3818);
// The mark bits of a character.
constexpr uint8_t kMarkPieceStart = 0x1;
constexpr uint8_t kMarkWordStart = 0x2;
constexpr uint8_t kMarkHyphenation = 0xC;
constexpr uint8_t kMarkAll = 0xF;

class CSpellCheckHandler;
// What linguistic work gives back: the counts of kind 3 (each optional) and, for kind 4, the
// spelling action's answer with the range of the word it stopped at (new pointers, which the
// record's owner frees).
struct TLingCheckRecord {
    int32_t* characters = nullptr;
    int32_t* words = nullptr;
    int32_t* paragraphs = nullptr;
    CSpellCheckHandler* handler = nullptr;
    int32_t result = 0;
    int32_t start = 0;
    int32_t end = 0;
};
// What ClassifyRange answers.
struct TRangeClass {
    int32_t code = 0;
    int32_t a = 0;
    int32_t b = 0;
};
constexpr int32_t kRangeEmpty = 128;
constexpr int32_t kRangeWholeText = 64;
constexpr int32_t kRangeParagraphs = 36;
constexpr int32_t kRangeParagraphsPartly = 4;
constexpr int32_t kRangeWords = 18;
constexpr int32_t kRangeCharacters = 9;
// Characters that stand for an element anchored in the text and for a footnote reference:
// a word ends before them.
constexpr char16_t kAnchorChar = 0xE820;
constexpr char16_t kFootnoteReferenceChar = 0xE824;
inline bool IsAnchorChar(char16_t c) {
    return c == kAnchorChar || c == kFootnoteReferenceChar;
}

// The contents' edit hint, and the range record it adjusts: three integers.
struct TEditHint {
    int32_t p = 0;
    int32_t l = 0;
    int32_t d = 0;
};
// A case change for TBlockCursor::ProcessRange: the four-character kind ("alcp", "lowc",
// "Icas"; four hyphens for none) and the extra argument of initial capitals.
struct TCaseChange {
    uint32_t kind = 0;
    int32_t argument = 0;
};
constexpr uint32_t kCaseNone = 0x2D2D2D2D;     // "----"
constexpr uint32_t kCaseAllCaps = 0x616C6370;  // "alcp"
constexpr uint32_t kCaseLower = 0x6C6F7763;    // "lowc"
constexpr uint32_t kCaseInitials = 0x49636173; // "Icas"
// An in-place character converter over a part of a block; true when it changed anything.
using TCharTransformer = bool (*)(char16_t* chars, int32_t count, void* context);

class CUniBlock : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CUniBlock(CTextBlockList* list, uint8_t index, bool reading);
    CUniBlock(const RItem& item, TClassInstanceSize size);
    ~CUniBlock() override;

    // Reading: the characters come into the program's byte order; the length follows them.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // A copy (plain or into another document) for the block list that pb->destination names:
    // its own mark array and its own storage item in that list's container.
    CObject* Clone(TClonePB* pb) override;
    // Characters of a version-5 document: each style run's part of this block is converted in
    // place by the version-5 mapping of the run's character style (runs without one are left).
    // The block's storage item asks for it once, when its data are first loaded.
    void ApplyCharMapping();

    // With create a new storage item for the characters; then start and length anew.
    void UpdateBlockInfo(bool create);
    // Replaces `removed` characters at `offset` by `count` characters, inside this block. With
    // a result slot the old characters are compared with the new ones: the slot gets the
    // 1-based index of the first difference, 0 (same length) or the compared count + 1 when
    // they agree; equal characters of the same length are not written.
    void ReplaceChars(int32_t offset, int32_t removed, const char16_t* chars, int32_t count,
                      int32_t* result = nullptr);
    // Appends the first `count` characters of another block, with their marks.
    void AppendFrom(int32_t count, CUniBlock* other);
    // The four mark bits of an entry (0 outside the block).
    uint8_t MarksAt(int32_t offset);
    void SetMarks(int32_t offset, int32_t count, uint8_t value, uint8_t mask);
    // Whether the hyphenation bits are set at offset (offset + 1 when behind).
    bool HyphenPointAt(int32_t offset, bool behind);
    CBitArray* Marks() { return &marks; }
    // Whether any mark entry of the block may carry a bit of the mask: false only when the
    // block's summary knows none does, so that searches may pass the whole block.
    bool MayHoldMarks(uint8_t mask);
    // The same for the entries up to and with `last`.
    bool MayHoldMarksUpTo(uint8_t mask, int32_t last);
    // No entry before this one carries a bit of the mask (a bound kept with the summary):
    // a search forward may start there.
    int32_t NoMarkBefore(uint8_t mask);
    // Whether the block holds an anchor or a note's reference character.
    bool HoldsAnchors();
    // The block's summary (counted when first asked, then kept through its changes): the
    // mark entries with a line mark, a word mark, any hyphenation mark, and the anchor and
    // note reference characters.
    struct TSummary {
        int32_t pieces = 0;
        int32_t words = 0;
        int32_t hyphens = 0;
        int32_t anchors = 0;
        bool operator==(const TSummary&) const = default;
    };
    const TSummary& Summary();
    // The same counted afresh from the marks and characters, for checking the summary.
    TSummary CountSummary();
    // The summary is counted again when next asked: for a change that does not keep it (the
    // characters written in place). The quiet stretch goes with it.
    void ForgetSummary() {
        summarised = false;
        quiet = {};
    }
    // A quiet stretch: characters that both break finders read as one piece wherever they
    // stand (see TUniBreakFinder::PlainRun), no paragraph separator or anchor among them and
    // no mark on their entries. A block keeps one, learnt by the walks over long pieces and
    // kept through its changes, so that the walks and searches behind an edit in a long word
    // pass the word unread. The end of the stretch kept that holds the offset, else the offset.
    int32_t QuietEnd(int32_t offset) const {
        return offset >= quiet.from && offset < quiet.to ? quiet.to : offset;
    }
    // The start of the stretch kept that holds the offset, else offset + 1.
    int32_t QuietStart(int32_t offset) const {
        return offset >= quiet.from && offset < quiet.to ? quiet.from : offset + 1;
    }
    // How many entries from the offset (with it) come before the stretch kept, forward or back,
    // when it lies that way; else INT32_MAX.
    int32_t BeforeQuiet(int32_t offset, bool forward) const {
        if (quiet.to <= quiet.from) return INT32_MAX;
        if (forward) return quiet.from > offset ? quiet.from - offset : INT32_MAX;
        return quiet.to <= offset ? offset - quiet.to + 1 : INT32_MAX;
    }
    // As QuietEnd, learnt from the characters and marks from the offset on when the stretch kept
    // does not hold it or was taken with other break finders; the offset itself when the
    // finders are missing.
    int32_t LearnQuietEnd(int32_t offset);
    // Sets or clears the storage item's owner (this block).
    void SetItemOwner(bool on);
    // Marks the block changed: quietly while the contents' character changes are minor.
    void MarkChanged();

    uint8_t Index() const { return index; }
    int32_t Start() const { return start; }
    int32_t Length() const { return length; }
    int32_t End() const { return start + length; }
    CUniBlock* Next() const;
    CUniBlock* Prev() const;
    std::u16string Chars() const;
    CTextBlockList* BlockList() const { return blockList; }
    const RItem& Characters() const { return characters; }

private:
    friend class CTextBlockList;
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    // Read: an owner field that names the contents (older documents) takes their block list;
    // an owner of any other class is refused. True when repaired.
    bool RepairOwner();
    // The summary's counts of the kinds of the mask in [offset, offset + count) taken off
    // (sign -1) or added (1) around a change of them.
    void TallyMarks(int32_t offset, int32_t count, int32_t sign, uint8_t mask);
    // The bounds below the first marks kept through marks set or cleared over a range, and
    // through entries inserted or deleted (a negative count) at an offset.
    void MoveFloors(int32_t offset, int32_t count, uint8_t value, uint8_t mask);
    void ShiftFloors(int32_t offset, int32_t count);
    // The quiet stretch through `removed` characters at `offset` replaced by `count` new ones
    // (already in place): what stays quiet of it, the longer side where the change breaks it.
    void KeepQuiet(int32_t offset, int32_t removed, const char16_t* chars, int32_t count);
    // What is left of the quiet stretch outside the entries [from, to) (marks set on them, or
    // characters replaced): the longer side, the one behind moved by `shift` entries.
    void CutQuiet(int32_t from, int32_t to, int32_t shift);

    CTextBlockList* blockList = nullptr; // the owner, not owned (a counted reference)
    // Part of the block, stored with it: 4 bits per character and one entry behind the last.
    CBitArray marks;
    RItem characters;
    uint8_t index = 0;
    int32_t start = 0;
    int32_t length = 0;
    // In memory only.
    TSummary summary;
    // With the summary, for the line, word and hyphenation marks: no entry before the floor
    // carries one (exact when counted, a lower bound after changes).
    int32_t floors[3] = {0, 0, 0};
    bool summarised = false;
    // The quiet stretch [from, to) and the break finders it was read with.
    struct TQuiet {
        int32_t from = 0;
        int32_t to = 0;
        const TUniBreakFinder* lines = nullptr;
        const TUniBreakFinder* words = nullptr;
    };
    TQuiet quiet;
};

class CTextBlockList : public CObjectList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Owner = the text contents; unless cloning, a first block with the character 13.
    CTextBlockList(const CObject* contents, bool cloning);
    CTextBlockList(const RItem& item, TClassInstanceSize size);
    ~CTextBlockList() override;

    // Reading checks the blocks; after the whole cluster, starts, lengths and pointers are
    // made to agree and temporary pointers are dropped.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // A copy (plain or into another document) for the contents that pb->destination names:
    // copies of the blocks and of the pointer list, no hints.
    CObject* Clone(TClonePB* pb) override;

    CTPList* TPList() const { return tpList; }
    // The owning text (null for a block list of its own).
    CObject* Contents() const { return contents; }
    ITextContents* TextContents() const;
    uint32_t ContentsFlags() const;
    int32_t BlockCount() { return Count(); }
    CUniBlock* Block(int32_t index);
    int32_t TextLength();
    std::u16string Text();

    // The block that holds the position (from *block, the first when null) and the offset.
    int32_t LocatePosition(CUniBlock** block, int32_t position);
    // A new empty block before `block` (null: at the end).
    CUniBlock* InsertBlockBefore(CUniBlock* block);
    // Removes an empty block that is not the only one: its length when it is not empty, else
    // the new block count.
    int32_t DeleteBlockIfEmpty(CUniBlock* block);
    void RemoveEmptyBlocks();
    // Replaces characters inside a block, splitting it when it would grow too long, and keeps
    // the pointers right. Refused (kStatusTextBlocksFull) before anything changes when the
    // splits would need more than 255 blocks.
    void ReplaceText(CUniBlock* block, int32_t offset, int32_t removed, const char16_t* chars,
                     int32_t count, int32_t* result = nullptr);
    // Replaces the text between two pointers (the result slot as for CUniBlock::ReplaceChars;
    // -1 when blocks were split).
    void ReplaceRange(const char16_t* chars, int32_t count, int32_t startTP, int32_t endTP,
                      int32_t* result = nullptr);
    void ReplaceRange(const char16_t* chars, int32_t count, const TTextRange& range,
                      int32_t* result = nullptr) {
        ReplaceRange(chars, count, range.start, range.end, result);
    }
    // Runs the transformer over the characters between two pointers, block by block.
    void TransformRange(int32_t startTP, int32_t endTP, TCharTransformer transformer,
                        void* context);
    void SetItemsOwner(bool on);
    // The contents' edit hint (null clears it) and its use on a range record.
    void SetEditHint(const TEditHint* hint);
    void AdjustByEditHint(TEditHint* range) const;
    const TEditHint& EditHint() const { return editHint; }
    const TEditHint& SecondHint() const { return secondHint; }
    void SetSecondHint(const TEditHint& hint) { secondHint = hint; }
    void ClearHints();
    // 1 when the contents collect their footnotes at the end or the pointer is not behind the
    // end of the text's own range; else 2.
    int32_t SelectionSide(int32_t pointer);
    // New pointers (flags 0) at the start of the pointer's paragraph or behind its separator.
    int32_t NewTPAtParagraphStart(int32_t pointer);
    int32_t NewTPAtParagraphEnd(int32_t pointer);
    bool PrevIsParagraphSeparator(int32_t pointer);
    // A copy moved by count; 0 when it would lie behind the end of the current range.
    int32_t NewTPOffset(int32_t pointer, int32_t count);
    // The range (ordered by the contents) moved into the limit range; and one pointer.
    void ClampRangeInto(const TTextRange& limit, TTextRange* range);
    void ClampTPInto(const TTextRange& range, int32_t pointer);
    // The end of the text's current range (the contents' choice; the text length without
    // contents).
    int32_t CurrentRangeEnd();
    // Result bits of comparing two ranges: 0x14 same start, 0x08 same end or range 1 ending
    // where range 2 starts, 0x02 range 1 inside range 2, 0x01 overlapping.
    int32_t CompareRanges(const TTextRange& one, const TTextRange& two);
    // The same over positions: [a, b) against [c, d).
    static int32_t ComparePositions(int32_t a, int32_t b, int32_t c, int32_t d);
    // Asks the reflows that show the range (null: the text's own range) to lay it out again.
    // Flags: 0x1 extend the end, 0x2 passed to the reflows' change note, 0x4 update the
    // views, 0x8 look the end up one character earlier. False, with nothing done, while the
    // contents carry flag 0x40000 or have no reflows; true when a reflow started again.
    bool InvalidateRange(const TTextRange* range, uint16_t flags);
    // InvalidateRange over the whole paragraphs of a range (flags 0x3, 0x4 with views, 0x8
    // with endMinusOne); false without a range.
    bool ReflowParagraphs(const TTextRange* range, bool views, bool endMinusOne);
    // A range (new pointers the caller frees) over the word around the pointer.
    TTextRange RangeAroundTP(int32_t pointer);
    // The first `count` characters of the block go into a new block before it.
    CUniBlock* SplitBlock(CUniBlock* block, int32_t count);
    // The block takes the characters and pointers of the next one, which goes; false when
    // there is no next block or the two would be too long together.
    bool JoinWithNext(CUniBlock* block);
    // Starts of the blocks from `from` on follow the lengths; their index fields their places.
    void Renumber(int32_t from);
    // After the text's cluster has been read (sent by its head): starts and lengths from the
    // characters, pointers within their blocks, no empty blocks, no temporary pointers.
    void AfterReading();
    // Word and line marks. MarkWords sets the line-break mark (bit 0x1) and the word mark
    // (0x2) at the start of every piece the break finders give over [from, to).
    void MarkWords(TBlockCursor* cursor, int32_t from, int32_t to);
    // Renews the marks around an edit of `inserted` new characters at the pointer: from the
    // second mark before it to the second mark after it; with hyphenateAgain that stretch is
    // hyphenated anew. Nothing for a negative count or a text without style runs.
    void RecheckAroundEdit(int32_t pointer, int32_t inserted, bool hyphenateAgain);
    // Renews the word marks and hyphenation of the whole text, once after loading.
    void RemarkAllWords();
    // Linguistic work over a range: kind 0 hyphenate, 1 clear the hyphenation points, 2 check
    // the spelling, 3 count, 4 walk the words through a spelling action. With extend a start
    // inside a word moves back to the word's start.
    void LingCheckRange(const TTextRange* range, int32_t kind, TLingCheckRecord* record,
                        bool extend);
    // What a range covers: code 128 empty (a = start + 1), 64 the text's own range, 36 or 4
    // whole paragraphs (a = b = their count), 18 whole words (a = b = their count), else 9
    // (a = start + 1, b = length).
    TRangeClass ClassifyRange(const TTextRange& range);
    // Two new pointers covering the whole paragraphs of a range.
    TTextRange ParagraphRangeOf(const TTextRange& range);
    // How many blocks splitting would add to a block of `length` characters replacing
    // `removed` at `offset` by `count`.
    static int32_t SplitsNeeded(int32_t length, int32_t offset, int32_t removed, int32_t count);

    // Pointer operations for callers outside the text engine.
    int32_t PosOfTP(int32_t pointer);
    int32_t OffsetOfTP(int32_t pointer);
    int32_t NewTPAt(int32_t position, uint8_t flags);
    void FreeTP(int32_t pointer);
    void DisposeTP(int32_t* slot);
    bool TPsEqual(int32_t a, int32_t b);

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    void SetFirstBlock(CUniBlock* block);
    void CheckBlockRoom(CUniBlock* block, int32_t offset, int32_t removed, int32_t count);
    // The hyphenation walk ends at an anchor or a note's reference: after a walk over
    // [from, to), the words behind each one in that stretch are hyphenated on to `to`, from the
    // character after it, as words of their own.
    void HyphenateBehindAnchors(int32_t from, int32_t to, int32_t endPointer);

    // Object fields hold a reference each; a cluster's release cuts the cycles among them.
    CObject* contents = nullptr;     // not owned
    CUniBlock* firstBlock = nullptr; // element 1, not owned
    CTPList* tpList = nullptr;       // owned
    TEditHint editHint;
    TEditHint secondHint;
};

// A cursor over a text's characters, across blocks; positions are absolute. It keeps the
// current block's characters locked while it reads; callers destroy it before the text is
// changed elsewhere.
class TBlockCursor {
public:
    TBlockCursor(CUniBlock* block, int32_t position);
    explicit TBlockCursor(CTextBlockList* text, int32_t position = 0);
    ~TBlockCursor();
    TBlockCursor(const TBlockCursor&) = delete;
    TBlockCursor& operator=(const TBlockCursor&) = delete;

    // Moves to a position (clamped to 0 .. text length) and answers it.
    int32_t Seek(int32_t position);
    int32_t Position() const;
    CUniBlock* Block() const { return block; }
    int32_t Offset() const { return offset; }
    // The character at the cursor, then a step on; at the end 13 and no step.
    char16_t NextChar();
    // A step back, then the character there.
    char16_t PrevChar();
    char16_t CurrentChar();
    void PutChar(char16_t c, int32_t position);
    bool IsWordCharAt(int32_t position);
    uint8_t CharBits(int32_t position);
    void SetCharBits(int32_t position, uint8_t value, uint8_t mask);
    void SetBit(int32_t position, uint8_t bit) { SetCharBits(position, bit, bit); }
    void ClrBit(int32_t position, uint8_t bit) { SetCharBits(position, 0, bit); }
    void SetBitsRange(int32_t position, int32_t count, uint8_t value, uint8_t mask);
    // The position of the n-th entry from `position` whose masked marks equal (or, without
    // `equal`, differ from) the value, searching forward or back; the text length forward or
    // 0 back when the text ends first; -1 for an n of 0.
    int32_t FindBits(int32_t position, uint8_t value, bool equal, bool forward, uint8_t mask,
                     int32_t n);
    // The n-th entry that carries any bit of the mask.
    int32_t FindBitsFrom(uint8_t mask, int32_t position, bool forward, int32_t n) {
        return FindBits(position, 0, false, forward, mask, n);
    }
    // As FindBitsFrom; where that gives -1: 0 backward, the current block's end forward.
    int32_t FindBitsOrEnd(uint8_t mask, int32_t position, bool forward, int32_t n);
    // The nearest word mark at or before (backward) or at or after the position; the position
    // itself when there is none.
    int32_t WordBoundary(int32_t position, bool backward);
    // A new pointer (flags 0) at that boundary.
    int32_t NewTPAtWordBoundary(int32_t position, bool backward);
    // The start and length of the word that holds the position.
    void WordAt(int32_t position, int32_t* start, int32_t* length);
    // The pieces between word marks in [start, start + length) that start with a letter or a
    // digit, at most limit of them (negative: no limit).
    int32_t CountWords(int32_t start, int32_t length, int32_t limit);
    // Steps from paragraph end to paragraph end while below `to`, at most limit times
    // (negative: no limit); when the limit ran out, the last paragraph's start and length
    // (each output may be null).
    int32_t CountParagraphs(int32_t limit, int32_t from, int32_t to, int32_t* lastStart,
                            int32_t* lastLength);
    int32_t ParagraphStart(int32_t position);
    int32_t ParagraphEnd(int32_t position);
    bool AtParagraphStart(int32_t position);
    bool AtLineStart(int32_t position);
    // The first anchor or note reference character in [position, end), or -1; blocks that
    // hold none are passed whole.
    int32_t FindAnchor(int32_t position, int32_t end);
    // Behind the first paragraph separator among `count` characters from the position; 0
    // when there is none.
    int32_t FindParagraphEndIn(int32_t position, int32_t count);
    // The end of the paragraph that holds the position, cut at `limit` when the paragraph runs
    // on past it (a text's last paragraph, which has no separator of its own, into the notes
    // behind it); the search reads no further than the limit. A limit at or before the
    // position, or at or past the text's end, cuts nothing.
    int32_t ParagraphEndWithin(int32_t position, int32_t limit);
    int32_t TextLength() const;
    bool AtEnd() const;
    // Copies up to count characters from the cursor on, then changes their case; answers the
    // count copied.
    int32_t ProcessRange(char16_t* buffer, int32_t count, const TCaseChange* change);
    // Converts count characters from the position to 8-bit text of the encoding, the missing
    // ones behind the text's end as byte 13; offsets (one per character) count from the
    // range's start. Answers the bytes written.
    int32_t GetText8(uint16_t encoding, int32_t position, uint8_t* buffer, int32_t count,
                     int16_t* offsets);

private:
    void Lock();
    void Unlock();
    // The character at offset of the current block, which must be inside it.
    char16_t At(int32_t at);
    // Moves on to the next block with characters (offset 0); false at the end of the text.
    bool StepIntoNext();
    char16_t CharBefore(int32_t position);

    int32_t offset = 0;
    CUniBlock* block = nullptr;
    THandle lock;
    const char16_t* chars = nullptr; // the current block's characters while locked
};
