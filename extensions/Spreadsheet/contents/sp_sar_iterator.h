// TSpSaRIterator: the walk of the text services (search and replace, the spelling check,
// hyphenation) over the cells of a sheet. It visits the cells of its ranges in order, forwards
// or backwards (plane by plane, row by row, the column changing fastest), and stops at the next
// cell that holds a match: a piece of text found, a questionable word, or a text or component
// in the cell, into which the traversal then descends. The match is answered as a token of the
// sheet with the cell and the piece's place in the cell's text; replacing is the traversal's.
#pragma once

#include "core/kernel/iterator.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>
#include <memory>
#include <string>

class CSpContents;
struct TCellStyle;
class CSpellCheckHandler;
class TValue;
struct TExtendedDataParams;
struct TTraversalData;

// The element type of a match's token: the cell as a range, then the match's start and length
// in the cell's text as 16-bit numbers.
constexpr uint32_t kTypeSpSaRMatch = 0x166D840;
constexpr int16_t kSpSaRMatchBytes = 16;
constexpr int32_t kSpSaRNothingLeft = 0x7FFFFFFF;

class TSpSaRIterator final : public TIterator {
public:
    // The walk of the traversal class over the ranges the value names (a token, a list, a
    // range or a cell; none: the whole sheet), each cut to the largest sheet. The spelling
    // walk asks `speller` about the words. The sheet is held until the iterator goes.
    TSpSaRIterator(CSpContents* contents, uint32_t traversalClass, const TValue* ranges,
                   CSpellCheckHandler* speller);
    ~TSpSaRIterator() override;

    // The next match from where the last one was; `parameters` is the step's TTraversalData.
    bool UPlusPlus(void* parameters) override;
    // The current match as a token (a TToken*, may be null): false without one.
    bool UCurrentPos(void* out) override;
    void Reset() override;

    const T3DRange& Found() const { return found; }
    int32_t MatchStart() const { return matchStart; }
    int32_t MatchLength() const { return matchLength; }
    const T3DCoords& Position() const { return position; }
    int32_t RangeCount() const { return ranges.Count(); }
    const T3DRange& RangeAt(int32_t index) const { return ranges.At(index); }

private:
    // The sheet while it lives; a deleted one is let go.
    CSpContents* Live();
    void ResetTo(bool towardsStart);
    void ClearMatch();
    bool AtFirstCell() const;
    bool AtLastCell() const;
    // The walk changes its direction.
    void Turn(bool towardsStart);
    bool Walk(TTraversalData* data, const std::u16string* pattern);
    // The class's test of the cell at the position: true at a match or an embedded object.
    bool TestCell(TTraversalData* data, const std::u16string* pattern);
    bool SearchCell(TTraversalData* data, const std::u16string& pattern,
                    const TExtendedDataParams& record);
    bool SpellCell(const TExtendedDataParams& record);
    bool Embedded(TTraversalData* data, const TExtendedDataParams& record, bool textParts);
    // A search for formats alone: the next area of the current range whose cell style has
    // the wanted attributes, or first a text or component in a cell before it.
    bool FormatWalk(TTraversalData* data);
    // Whether the cell style has every wanted attribute of the traversal (none: true).
    bool HasWantedAttributes(const TCellStyle& style, const void* wanted);
    // Looks for the pattern in the part of the text still to be searched; a hit becomes the
    // match.
    bool FindIn(const std::u16string& text, const std::u16string& pattern, uint16_t options);
    void Advance();

    uint32_t traversalClass;
    CSpContents* contents; // zombie-held
    TRangeList ranges;
    T3DRange found;
    int16_t rangeIndex = 0;
    int32_t remaining = kSpSaRNothingLeft;
    bool displayedText = false;
    bool rawHit = false; // the cell's own text held a match: its displayed text is not searched
    int32_t matchStart = 0;
    int32_t matchLength = 0;
    // The last match and its cell's text length, for a walk that turns within the cell.
    int32_t lastStart = 0;
    int32_t lastLength = 0;
    int32_t textLength = 0;
    bool backwards = false;
    T3DCoords position;
    T3DRange usedArea;           // the used cells of the sheet, found once per step
    // A format search's areas still to report in the current range, and that range (both
    // made on first use, dropped by a reset).
    std::unique_ptr<TRangeList> formatMatches;
    std::unique_ptr<T3DRange> formatArea;
    CSpellCheckHandler* speller; // the traversal, which outlives its iterators
};
