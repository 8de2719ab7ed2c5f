// TWordSaRIterator: the step-by-step walk through a word text that search and replace, the
// spelling check and hyphenation make of it. Each step finds the next occurrence of what the
// asking handler looks for (a text with case, accent and whole-word options and wanted
// character properties; the next misspelled word; for hyphenation the whole rest of the range
// at once), or reports a floating object or footnote at the current position to descend into.
// The positions are text pointers, so replacements between steps shift them with the text.
//
// The step record is the traversal's TTraversalData: `address` receives the sub-object to
// descend into and `place` says that one was reported; `backwards`, `text`, `formats` and
// `options` tell what to look for.
#pragma once

#include "core/kernel/iterator.h"

#include <cstdint>

class CObject;
class CWordContents;
class TToken;
class TValue;
struct TTraversalData;

// Iterator flags: report floating objects and footnotes; a start from a selection starts
// after it.
constexpr uint16_t kSaRReportSubObjects = 0x1;
constexpr uint16_t kSaRStartAfterSelection = 0x4;

class TWordSaRIterator final : public TIterator {
public:
    // Over the text's body (and its footnote area), narrowed by the tokens that carry a part:
    // `scope` the text searched, `from` where it starts, `to` where it ends.
    TWordSaRIterator(CWordContents* contents, uint32_t kind, uint16_t flags, const TToken* scope,
                     const TToken* from, const TToken* to);
    ~TWordSaRIterator() override;

    // One step with the step record (a TTraversalData); false at the end.
    bool UPlusPlus(void* record) override;
    // The occurrence into the token (a TToken, may be null) as a selection of the text.
    bool UCurrentPos(void* token) override;
    void Reset() override;

    // Where things stand, as character positions (-1 for none or a text gone).
    int32_t CurrentPosition();
    int32_t RangeStartPosition();
    int32_t RangeEndPosition();
    int32_t FoundStartPosition();
    int32_t FoundEndPosition();
    bool Backward() const { return backward; }

    // Whether the text's value of a wanted property (for a candidate) is the wanted one: the
    // same font for a font, the wanted bits of two attribute masks, a list's first element, else
    // equal values.
    static bool WantedValueMatches(uint32_t tag, const TValue& want, const TValue& have,
                                   CObject* text);

private:
    // The text, or null once it has been deleted (the hold is then gone).
    CWordContents* Alive();
    int32_t Pos(int32_t pointer);
    int32_t Clone(int32_t pointer, uint8_t flags);
    int32_t NewAt(int32_t position, uint8_t flags);
    void Free(int32_t* pointer);
    // `current` takes the flags of the search's direction.
    void DirectionFlags();
    void SetCurrent(int32_t pointer);
    // The editing context of the text a token's part designates (new pointers).
    // With ownStart and ownEnd also copies of the designated text's own ends.
    bool TokenRange(const TToken* token, int32_t* start, int32_t* end, uint32_t* code,
                    int32_t* ownStart = nullptr, int32_t* ownEnd = nullptr);
    // The pointers are replaced by new ones over the context that editing them would use (the
    // body, or the own text of the footnote that holds them), as the text puts it in order.
    void ToEditingContext(int32_t* start, int32_t* end);
    void MoveToWordBoundaries();
    // Floating objects, then footnotes, between `current` and the limit. True when the one at
    // `current` is reported: a note as a place to enter, a floating object by its component's
    // own address (place false), to be walked as a whole.
    bool Descent(TTraversalData* data, int32_t* limit);
    bool SearchText(TTraversalData* data, int32_t limit);
    bool CheckSpelling(TTraversalData* data, int32_t limit);
    void Hyphenate(TTraversalData* data, int32_t limit);
    // Whether a candidate [start, end) has every wanted property.
    bool HasWantedProperties(const void* wanted, int32_t start, int32_t end);
    bool IsWholeWord(int32_t start, int32_t end);
    // The end of the text searched by properties: the footnote area's, else the body's.
    int32_t TextEndPosition();

    CWordContents* contents = nullptr; // held by a zombie hold
    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
    uint8_t startByte = 0;
    uint8_t endByte = 0;
    int32_t current = 0;
    int32_t foundStart = 0;
    int32_t foundEnd = 0;
    uint16_t foundWord = 0;
    uint32_t kind = 0;
    uint16_t flags = 0;
    bool backward = false;
    bool rangeCut = false;
    bool descendReported = false;
};
