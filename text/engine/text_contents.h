// ITextContents: what the text engine asks of the text that owns a block list and its style
// runs (the word-processing contents). The blocks and runs hold their owner as a CObject and
// reach it through this face, so that the text engine needs nothing of the word processor.
#pragma once

#include <cstdint>
#include <vector>

class CStyleRunsList;
class CTextBlockList;
class CTextStyles;

// A range of a text: its start and end text pointers and the flags kept after it.
struct TTextRange {
    int32_t start = 0;
    int32_t end = 0;
    uint16_t flags = 0;
};

// Bits of the contents' flag word that the text engine reads.
// Footnotes are collected at the end of the text instead of at the foot of their boxes (a
// setting of the text, stored with it; an open edit session is the session's end pointer).
constexpr uint32_t kTextFlagNotesAtEnd = 0x8;
constexpr uint32_t kTextFlagLayoutOff = 0x40000;    // no reflow is asked to lay out
constexpr uint32_t kTextFlagMinorChanges = 0x80000; // character changes are quiet changes
constexpr uint32_t kTextFlagWordsMarked = 0x800000; // words marked after loading

// A list of a text's calculated elements (footnotes, markers, formulas and the like) as a
// replacement of the text's characters asks it.
class ITextElementList {
public:
    // Whether the range may be replaced: bit 0x1 allowed, 0x2 elements inside it must go.
    virtual int32_t PastePreflight(const TTextRange* range, void* info) = 0;
    // Removes the elements inside the range. The footnotes answer the 1-based index of the
    // first one removed in the low 24 bits (0: none).
    virtual int64_t PasteRemoveElements(const TTextRange* range) = 0;
    virtual int32_t ElementCount() = 0;
    // A new element over the range (the list takes the pointers), with its flag byte.
    virtual int32_t CreateTextElem(const TTextRange* range, uint8_t elementFlags) = 0;
    // The text a valid element (1-based index) designates: its own range, or for a footnote
    // the range of its text in the note area. False for an index that names no valid element.
    virtual bool ElementRange(int32_t index, TTextRange* out) = 0;

protected:
    ~ITextElementList() = default;
};

class ITextContents {
public:
    virtual uint32_t TextFlags() const = 0;
    virtual void SetTextFlags(uint32_t bits, uint32_t mask) = 0;
    virtual CTextBlockList* TextBlocks() const = 0;
    virtual CStyleRunsList* StyleRuns() const = 0;
    // The document's text style sheet (not counted), or null.
    virtual CTextStyles* TextStyles() const = 0;
    // The pointer behind the last character the runs cover (the run list measures the last
    // run to it).
    virtual int32_t EndOfTextTP() const = 0;
    // The text's own range (its main text).
    virtual TTextRange BodyRange() const = 0;
    // All the text a selection of the whole text may cover: the main text and, behind it, the
    // area that holds the footnotes' own texts, when the text has one.
    virtual TTextRange WholeRange() const { return BodyRange(); }
    // Whether footnotes' own texts stand behind the main text's end.
    virtual bool HasFootnotes() const { return false; }
    // The end of the text's current range: an open edit session's end pointer when there is
    // one, else the end pointer of the text's own range.
    virtual int32_t CurrentRangeEndTP() const = 0;
    // Puts a range's start before its end.
    virtual void OrderRange(TTextRange* range) = 0;
    // A replacement changed the text's length: a pending length-change request is served.
    virtual void TextLengthChanged() = 0;
    // Asks the text's reflows to lay a range out again (flags of
    // CTextBlockList::InvalidateRange); true when a reflow had to start again from nothing.
    // A text without reflows answers false.
    virtual bool InvalidateReflows(const TTextRange*, uint16_t) { return false; }
    // Adds the pointers the text's own structures hold (its ranges, elements and reflows): a
    // stored selection never takes one of them over.
    virtual void AddHeldPointers(std::vector<int32_t>* into) const { (void)into; }

protected:
    ~ITextContents() = default;
};
