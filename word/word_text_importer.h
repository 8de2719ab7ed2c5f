// TWordTextImporter: fills a range of a word text from any text access, run by run: the
// characters in blocks of at most 256, each run's paragraph and character style, footnotes
// (their own text imported by a second importer), formulas, floating objects, named
// markers and index entries. The characters a footnote, formula or floating-object range covers
// stand for the element and are not inserted.
//
// A source is outside data: a run that says it is longer than its characters, ranges placed
// outside their run or a footnote text that never ends stop the import with
// kStatusDamagedTextSource once the runs, ranges or characters pass the importer's limits,
// never with a hang or a read past the buffer.
#pragma once

#include "core/kernel/object.h"
#include "text/engine/text_contents.h"

#include <cstdint>
#include <string>
#include <vector>

class CWordContents;
class ISorvexTextAccess;
class ISorvexTextRange;
class ISorvexTextRangeIterator;
class IVLTextAccessStyleInfo;
class TProgress;

constexpr int32_t kImportBufferChars = 256;
constexpr int32_t kStatusDamagedTextSource = kStatusBadParameter;
// Floating objects at most this wide or tall (5 points, 16.16) keep the size they are placed
// with.
constexpr int32_t kImportSmallestObjectSize = 0x50000;

// The most synonyms and levels an imported index entry keeps.
constexpr int32_t kImportMostIndexSynonyms = 64;
constexpr int32_t kImportMostIndexLevels = 16;

// What one import (with the imports of its footnotes) may read at most.
struct TTextImportLimits {
    int32_t runs = 1 << 20;
    int32_t ranges = 1 << 20;
    int64_t characters = int64_t{1} << 26;
};

class TWordTextImporter {
public:
    // The text is not counted; the caller holds it and sets its busy flag for the import.
    explicit TWordTextImporter(CWordContents* text, const TTextImportLimits& limits = {});
    ~TWordTextImporter();
    TWordTextImporter(const TWordTextImporter&) = delete;
    TWordTextImporter& operator=(const TWordTextImporter&) = delete;

    // Fills the range (either way round) from the source; the progress (may be null) goes
    // from 0 to `total`, the source's units remaining when the caller began.
    void Import(ISorvexTextAccess* source, const TTextRange& range, TProgress* progress,
                int32_t total);

private:
    // What every importer of one import has used so far.
    struct TBudget {
        int32_t runs = 0;
        int32_t ranges = 0;
        int64_t characters = 0;
    };
    // A range of a kind the import turns into an element.
    enum TKind { kFootnote = 0, kFormula, kFloater, kKinds };
    // A named marker's, an index entry's or a link's range, from its start to its end in the
    // text. While the runs go in, every change of the text stands at the insertion point, at
    // or behind each edge already met: the edges are kept as plain positions, and become text
    // pointers (pinned) only once the runs are in.
    enum TMarkKind { kMarkName, kMarkIndex, kMarkURLLink, kMarkTargetLink };
    struct TNameMark {
        ISorvexTextRange* range = nullptr; // counted
        TMarkKind kind = kMarkName;
        bool started = false;
        bool ended = false;
        int32_t from = 0; // positions in the text
        int32_t to = 0;
        int32_t start = 0; // text pointers, once pinned
        int32_t end = 0;
    };
    // A mark's edge in the current run: its offset there and the mark's index.
    struct TMarkEdge {
        int32_t offset = 0;
        size_t mark = 0;
        bool operator>(const TMarkEdge& other) const { return offset > other.offset; }
    };

    TWordTextImporter(CWordContents* text, const TTextImportLimits& limits, TBudget* budget,
                      int32_t depth);

    bool CopyCharacters(ISorvexTextAccess* source, TProgress* progress, int32_t total,
                        int32_t count);
    // The marks open from earlier runs whose ends stand in this run of n characters.
    void BeginRunMarks(int32_t n);
    int32_t NextStop(int32_t h, int32_t n);
    void HandleEndsAt(int32_t i, int32_t n);
    void NoteStartsAt(int32_t i, int32_t n);
    // Each mark that has both edges gets text pointers for them.
    void PinMarks();
    void EndFootnote();
    void EndFormula();
    void EndFloater();
    // Inserts the characters at the insertion point, which moves past them.
    void InsertCharacters(const char16_t* characters, int32_t count);
    void ApplyRunStyles(int32_t runFrom, int32_t runTo, int32_t* lastPara);
    // The character style that a run without one of its own (a source answering 0) takes: its
    // paragraph's, when the characters went in with another one, carried over from the text
    // before them; 0 when they already have it.
    int32_t ParagraphCharStyleFor(int32_t runFrom);
    // The style runs at the position; false for a text without runs.
    bool RunAt(int32_t position, struct TFoundRun* found);
    // The index of the paragraph style in effect at the position, or 0.
    int32_t ParagraphStyleAt(int32_t position);
    // The paragraph behind the imported text, when the import ended its last paragraph, keeps
    // the paragraph style it had before (`style`), rather than taking the last imported
    // paragraph's: a text opened from a file ends without a break or heading of its own, and a
    // paste leaves the paragraph after it as it was.
    void RestoreFollowingParagraph(int32_t importStart, int32_t style);
    // The texts of the footnotes met, imported once the body is in: until then the body's last
    // paragraph is still open and runs on into the first note's paragraph, so each took the
    // other's paragraph style.
    void ImportNoteTexts(TProgress* progress, int32_t total);
    void FreeNoteTexts();
    // The words' marks over what the import put in from importStart on, and the words it
    // touches, as each piece's own renewal would have left them.
    void RecheckImportedWords(int32_t importStart);
    void SetMarkers();
    std::vector<std::u16string> GivenNames();
    // The index entry of the text for a mark, with its levels, sort keys and synonyms.
    void SetIndexEntry(const TNameMark& mark);
    // The link of a mark, to its address or to the name it gives (after the names are set, so
    // that a link finds a name the same text brings).
    void SetLink(const TNameMark& mark);
    void FreeMarks();
    void ReleaseAll();
    ISorvexTextRange* TakeRange(ISorvexTextRangeIterator* iterator);
    // The insertion point moves to the position: an empty range there.
    void MoveInsertionTo(int32_t position);
    int32_t Position(int32_t pointer) const;
    int32_t TextLength() const;

    CWordContents* text;
    TTextImportLimits limits;
    TBudget ownBudget;
    TBudget* budget;
    int32_t depth = 0;
    std::vector<char16_t> buffer;
    // Optional hyphens (character 31) of the source leave a hyphenation mark before the
    // character behind them (the application's preference, read when the import starts).
    bool keepHyphens = false;
    std::vector<int32_t> hyphens;        // offsets in the characters about to go in
    bool hyphenPending = false;          // a hyphen ended the characters that went in last
    std::u16string formulaResult;        // the current formula's characters
    ISorvexTextAccess* source = nullptr; // not counted: the caller's, for one Import
    IVLTextAccessStyleInfo* styleInfo = nullptr;
    ISorvexTextRangeIterator* iterators[kKinds] = {};
    ISorvexTextRange* current[kKinds] = {};
    bool inside[kKinds] = {};
    ISorvexTextRangeIterator* names = nullptr;
    ISorvexTextRangeIterator* indexes = nullptr;
    ISorvexTextRangeIterator* urlLinks = nullptr;
    ISorvexTextRangeIterator* targetLinks = nullptr;
    // Every mark taken, in the order taken; of these the ones open from an earlier run, and the
    // edges still to come in the current run, nearest first. A run looks only at the marks
    // open across it and at its own edges, so that the import's cost grows with the marks.
    std::vector<TNameMark> marks;
    // The other text's name in front of all the source's names, that comes off them.
    std::u16string sharedName;
    std::vector<size_t> openMarks;
    std::vector<TMarkEdge> runStarts, runEnds; // heaps by offset
    // A footnote's text access (counted) and its own text's range in the note area.
    struct TNoteText {
        ISorvexTextAccess* access = nullptr;
        TTextRange own;
    };
    std::vector<TNoteText> noteTexts;
    TTextRange insertion;
};
