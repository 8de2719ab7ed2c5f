// TSpImporter: how the converter modules fill a sheet while they read a foreign file. A
// converter makes one for the target sheet (or a range of it) on its stack, writes values,
// properties and cell styles through it and lets it go when done. The importer clears the target
// unless told to keep it, holds the sheet's reflow locked for its whole life (layout happens once,
// at the end) and, when the import stays linked to its source file, registers the filled range
// as a subscriber of the document's sections.
//
// The cells and ranges a converter passes come from the file it reads: a cell or range outside
// the sheet is refused with kStatusSpRangeOutside before anything is written, and a range given
// more values than it has cells ignores the rest.
#pragma once

#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/sp_export.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CSmallText;
class CSpContents;
class TMessage;
class TToken;
class TValue;
struct TCellStyle;

// Kinds of the part arguments: a cell (T3DCoords), a range (T3DRange), a part passed through
// to the property as it is (22 bytes), and the forms the property's parameter takes.
constexpr uint32_t kImpPartCell = kTypeT3DCoords;
constexpr uint32_t kImpPartRange = kTypeT3DRange;
constexpr uint32_t kImpPartPassThrough = 0x01655040;
constexpr int16_t kImpPassThroughBytes = 22;
constexpr uint32_t kImpParamCell = 0x01653840;
constexpr uint32_t kImpParamRange = kTypeT3DRange;
constexpr uint32_t kImpParamRefRange = 0x0166E040;
// Value types of a value list: texts (every value kept as text), integers, rich-text parts of
// one line and rich-text areas.
constexpr uint32_t kImpValuesTexts = 0x0004C040;
constexpr uint32_t kImpValuesIntegers = 0x00052000;
constexpr uint32_t kImpValuesRichLine = 0x01664000;
constexpr uint32_t kImpValuesRichArea = 0x01664800;
// Message elements the importer reads: whether the import stays linked, the transfer mode and
// the target of a refill, the source file of the link.
constexpr uint32_t kElemImpSubscribe = 0x0007D297;
constexpr uint32_t kElemImpTransferMode = 0x0007D1D7;
constexpr uint32_t kElemImpTarget = 0x0003B017;
constexpr uint32_t kElemImpSourceFile = 0x0008A827;
// Transfer modes that refill a subscribed range: its section stays.
constexpr int16_t kImpModeRefill = 25;
constexpr int16_t kImpModeRefillAgain = 26;
// The flags of a new subscriber section.
constexpr uint16_t kImpSubscriberFlags = 16;
// The sides SetImpBorders switches on, one bit each.
constexpr uint8_t kImpSideLeft = 1;
constexpr uint8_t kImpSideRight = 2;
constexpr uint8_t kImpSideTop = 4;
constexpr uint8_t kImpSideBottom = 8;
// The lines between the range's columns (left of each but the first) and between its rows
// (above each but the first).
constexpr uint8_t kImpSideInnerLeft = 16;
constexpr uint8_t kImpSideInnerTop = 32;
// A border line's colour that is the sheet's standard line's.
constexpr int32_t kImpLineAutoColour = -1;

// A border line a converter describes: its width (16.16 points; 0 the standard line's), colour
// (0xRRGGBB) and dash lengths (16.16 points, on and off in turn; none for a solid line).
struct TSpImpLine {
    int32_t width = 0;
    int32_t colour = kImpLineAutoColour;
    std::vector<int32_t> dash;
    bool operator==(const TSpImpLine&) const = default;
};

// A value list without values.
constexpr int32_t kStatusImpNoValues = static_cast<int32_t>(0x8003B018);

class VL_SP_EXPORT TSpImporter {
public:
    // The target's object is the sheet, its part (a range) the target range; without a part
    // the whole sheet is the target.
    TSpImporter(TToken* target, TMessage* message, bool keepContents);
    ~TSpImporter();
    TSpImporter(const TSpImporter&) = delete;
    TSpImporter& operator=(const TSpImporter&) = delete;

    // Writes the values into the cell or, row by row, into the range (as many as it has cells).
    // kStatusImpNoValues without values; kStatusSpRangeOutside (thrown) for a cell or range
    // outside the sheet.
    int32_t SetImpVal(const void* part, uint32_t partKind, TValue* values, uint32_t valueType,
                      uint16_t cellMode);
    // Sets a property of the cell or range (or of the whole sheet without a part): the status of
    // the sheet's property setter.
    int32_t SetImpProp(const void* part, uint32_t partKind, uint32_t property, TValue* value);
    // Gives the cell or range (or the whole sheet without a part) the style.
    void SetImpCellStyle(const void* part, uint32_t partKind, TCellStyle* style);
    // Switches on the borders of the cell or range (or of the whole sheet without a part) on
    // its sides (kImpSide*), in the sheet's border style.
    void SetImpBorders(const void* part, uint32_t partKind, uint8_t sides);
    // Switches on the borders of the cell or range on its sides in the line described: each
    // distinct line becomes one line style of the document, made once for the importer, based
    // on the sheet's standard line (past a few hundred distinct lines, the standard line).
    void SetImpBorderLine(const void* part, uint32_t partKind, uint8_t sides,
                          const TSpImpLine& line);
    // Fills the cell or range (or the whole sheet without a part) with the colour (0xRRGGBB).
    void SetImpFill(const void* part, uint32_t partKind, uint32_t rgb);
    // The sheet's rich-text server, made when it has none.
    CSmallText* GetSmallTextComponent();
    // A new part of the rich-text server for the cell: addressed to it, with the part flags, in
    // an area of the cell's size. Its code, or 0 when none was made; the cell takes it through
    // SetImpVal with kImpValuesRichLine.
    uint32_t NewCellTextPart(const T3DCoords& cell, uint16_t flags);
    // Writes the text into the cell as a new part of the sheet's rich text, which keeps its
    // lines, with the part flags and as the rich-text kind (kImpValuesRichLine or
    // kImpValuesRichArea); false, leaving no part behind, when no part could take the text.
    bool SetImpRichText(const T3DCoords& cell, const std::u16string& text, uint16_t flags,
                        uint32_t kind);
    // The same with the tabs and line breaks as typed, as a text of lines.
    bool SetImpRichText(const T3DCoords& cell, const std::u16string& text);
    // The width and height (16.16 points) of the range of the sheet, for the modules that place
    // what they filled.
    void RangeSize(const T2DRange& range, int32_t* width, int32_t* height) const;
    // Registers the target range as a subscriber of the import's source file, when the import
    // asked to stay linked to it.
    void CreateSubscriberForSp();

    CSpContents* Sheet() const { return sheet; }
    int32_t SectionIndex() const { return sectionIndex; }
    bool SubscriberPending() const { return pendingSubscriber != 0; }

private:
    void MakePendingSubscriber();
    void PrepareTarget();
    // The sheet's border manager with its standard line set, or null without border styles.
    class CSpMatrixBorderMgr* PreparedBorders();
    // The line style of the line described, made on first use; 0 where none can be made.
    int16_t LineStyleFor(const TSpImpLine& line);
    // The range a cell or range argument names, checked against the sheet; false for another
    // kind of part.
    bool PartRange(const void* part, uint32_t partKind, T3DRange* out) const;
    // A rich-text part becoming the working cell's: a text area gets its unbounded frame, a
    // text of several lines gives the cell its alignment and wrapping.
    void TakeRichTextLayout(CSmallText* server, uint32_t part, uint16_t kind);

    TToken* token = nullptr;
    CSpContents* sheet = nullptr;
    const T3DRange* range = nullptr; // the token part's data; null: the whole sheet
    T3DRange workRange;
    T3DCoords workCell;
    uint8_t* buffer = nullptr;
    int32_t bufferSize = 0;
    TMessage* message = nullptr;
    uint8_t pendingSubscriber = 0;
    int32_t sectionIndex = 0;
    // The line styles made for described lines, one use of each held until the importer ends.
    std::vector<std::pair<TSpImpLine, int16_t>> lineStyles;
};
