// CStyleRunsList: the formatting of a text as sorted style runs. A run says that a style of the
// document's text style sheet applies from its text pointer on: a paragraph style up to the
// next paragraph run, a character style up to the next run of any kind. Each run holds one use
// of its style; the list takes and releases the uses as runs come and go. Merging of equal
// neighbours is deferred to the next look-up after a bulk change.
#pragma once

#include "core/kernel/identifier.h"
#include "core/lists/fixed_list.h"
#include "text/engine/text_contents.h"

#include <cstdint>

class CStyle;
class CParaStyle;
class CCharStyle;
class CMivoDocument;
class CTextBlockList;
class CTextStyles;
class TParaCharFollow;

constexpr uint32_t kCStyleRunsListClassTag = 0x15E4842;
constexpr uint32_t kRecordTypeStyleRun = 0x15EC840;
// The registered run comparison.
constexpr uint32_t kStyleRunCompareFilter = 0x15E4817;
constexpr int16_t kStyleRunBytes = 6;

// One run: the text pointer at its first character and the style's index.
struct TStyleRun {
    int32_t start = 0;
    int16_t style = 0;

    // The six bytes of the list element, and back.
    void ToBytes(uint8_t* bytes) const;
    static TStyleRun FromBytes(const uint8_t* bytes);
};

// What FindRun gives besides its exact flag.
struct TFoundRun {
    int32_t run = 0;            // the run that holds the position
    int32_t paraRun = 0;        // the run of the paragraph style in effect
    CParaStyle* para = nullptr; // that style (not counted)
    int32_t rest = 0;           // characters from the position to the next run or the limit
};

class CStyleRunsList : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CStyleRunsList(const CObject* contents);
    CStyleRunsList(const RItem& item, TClassInstanceSize size);
    ~CStyleRunsList() override;

    // Reading sets the style sheet; taking the list out of its document removes every run.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // A copy for the contents that pb->destination names: the same runs, each with a use of
    // its own. Into another document (kind 3) the styles come over into that document's
    // sheet and the runs are validated there.
    CObject* Clone(TClonePB* pb) override;

    TStyleRun RunAt(int32_t index);
    int32_t Runs() { return Count(); }
    // The style of run i (any class), or null.
    CStyle* RunStyle(int32_t index);
    // The character style run i shows: a paragraph run's paragraph style's, a character run's
    // own (or the paragraph's characters that derive from it).
    CCharStyle* RunCharStyle(int32_t index);
    bool IsParaRun(const TStyleRun& run);
    bool IsParaRun(int32_t index) { return IsParaRun(RunAt(index)); }
    // The paragraph style in effect at run i, with its run index when asked.
    CParaStyle* ParaStyleAt(int32_t index, int32_t* paraRun = nullptr);
    // position(run i) - position(run j); a j of 0 or beyond the last run stands for the end of
    // the text's current range.
    int32_t RunDistance(int32_t i, int32_t j);
    // New pointers (flags 0) at the run's start and at the next run's start.
    void RunRange(int32_t index, int32_t* start, int32_t* end);
    void ParaRunRange(int32_t index, int32_t* start, int32_t* end);
    // The run that holds the pointer's position; true when the run starts exactly there.
    // `limit` (0: the contents' end of text) bounds the rest length.
    bool FindRun(int32_t pointer, TFoundRun* found = nullptr, int32_t limit = 0);
    // Inserts a run in order (the list takes over its pointer and style use) and merges it
    // with its neighbours; answers its final index.
    int32_t InsertRun(const TStyleRun& run);
    // Removes run i with its pointer and its style use (kept when keepLastUse and it is the
    // style's only one).
    void RemoveRun(int32_t index, bool keepLastUse);
    void ReplaceRunAt(int32_t index, const TStyleRun& run);
    // The run takes its paragraph style's character style.
    void ConvertRunToCharStyle(int32_t index, TStyleRun* run = nullptr);
    void MergeRuns(int32_t first, int32_t last);
    void ResolveParaStyles(int32_t first, int32_t last);
    // Before a range holding paragraph separators is replaced: the paragraph runs inside
    // become character runs; answers the style to keep (with a use for the caller) or 0.
    int16_t JoinParagraphRuns(const TTextRange& range, bool flag);
    // Copies the formatting of a range of this or another text onto the target range.
    void CopyRunsFrom(const TTextRange& target, CObject* sourceText, const TTextRange& source,
                      bool takeParaStyle);
    // Drops runs without a usable style and makes sure a paragraph run stands at position 0.
    void ValidateRuns();
    // The characters of paragraph styles changed: each word formatted apart in a paragraph of
    // one of them takes the new characters with its own differences. Answers whether a run
    // changed (the text is then laid out again).
    bool FollowParagraphCharacters(const TParaCharFollow& follow);

    bool IsMerged() const { return merged != 0; }
    void SetMerged() { merged = 1; }
    void ClearMerged() { merged = 0; }
    CTextStyles* Styles() const { return styles; }
    int32_t ParaRunCount() const { return paraRuns; }
    CObject* Contents() const { return contents; }
    CTextBlockList* Blocks() const;

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    ITextContents* Text() const;
    void ResetCaches();
    // The caches after run `index` came in or before it goes (`para`: a paragraph run).
    void CacheRunInserted(int32_t index, bool para);
    void CacheRunRemoved(int32_t index, bool para);
    CStyle* StyleOf(int32_t index);
    bool IsParaStyle(int32_t index);
    int32_t PosOfRun(int32_t index);
    int32_t MergeWithNeighbour(int32_t a, int32_t b);
    bool RunsMerge(int32_t r, int32_t s, bool* identical);
    // The style index as a paragraph style carrying `charStyle` as its direct character style
    // (the slot's use moves to the variant, which takes a use of the character style).
    void SetDirectCharStyle(int16_t* slot, int16_t charStyle);
    void UseStyle(int32_t index);
    void ReleaseStyle(int32_t index);
    void RemoveAllRuns();
    // The style sheet the runs name: their text's, else their document's.
    void FindStyles();

    CObject* contents = nullptr; // not owned (a counted reference)
    // The contents' text interface, looked up once for the contents it was looked up for: runs
    // are compared by position, and each comparison asks for the text's blocks.
    mutable CObject* textOf = nullptr;
    mutable ITextContents* text = nullptr;
    CTextStyles* styles = nullptr;
    int32_t foundRun = 1;
    int32_t paraFirst = 1;
    int32_t paraLast = 1;
    // A second span of the paragraph cache, the one looked at before.
    int32_t otherFirst = 1;
    int32_t otherLast = 1;
    int32_t paraRuns = 0;
    uint8_t merged = 1;
};

// FollowParagraphCharacters for every text of the document that uses the follow's sheet.
void FollowParagraphCharactersInTexts(CMivoDocument* document, const TParaCharFollow& follow);
