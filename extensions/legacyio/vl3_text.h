// CVL3Text: the reader of the text containers of a version-3 document (and the default reader
// of kinds without their own). For each container it reads the data block (the eight-bit
// characters, character runs, paragraph runs and object entries) and writes the text into one
// text component of the new document in UTF-16, each run in the character style of its format
// and each paragraph in the paragraph style of its ruler. A text that flows through a chain of
// containers is read piece by piece into the same component. A container anchored in a text
// stands in it as its contents where it was anchored, and graphic lines and groups anchored in
// it as a drawing of their own there; formulas, date, time and page-number fields become
// formulas of the text. Placeholder fields become chapter numbers of the text, which numbers
// them; a text that makes no chapter keeps the field's space and is reported as not fully
// converted.
#pragma once

#include "extensions/legacyio/vl3_text_block.h"
#include "extensions/legacyio/vl3_unit.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CObject;
class CWordContents;
class TToken;
struct TRect;
struct TVL3SlotRecord;
class RClusterItem;
struct TVL3ObjectEntry;

constexpr uint32_t kCVL3TextClassTag = 0x1A47842;
// The text component's class, and the failure of a write that leaves no position.
constexpr uint32_t kCVL3TextComponentClass = 0x15E0842;
constexpr int32_t kStatusVL3NoWritePosition = static_cast<int32_t>(0x81A45018);

// The reader's character table: codes 0 ... 31 stand for themselves (the reader gives those it
// keeps their meaning), 32 ... 255 are Mac Roman.
const TVL3CharTable& VL3CharTable();

class CVL3Text : public CVL3Unit {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CVL3Text(CVL3Translator* translator, int32_t itemId, const TToken* document, int16_t version);
    ~CVL3Text() override;

    const int32_t* Read(TStream* stream, int32_t length, const TVL3SlotRecord& slot,
                        int32_t slotNumber) override;
    void Build(bool newPhase) override;
    void Finish() override;

    // The text component being written (null between containers).
    CWordContents* Text() const;
    // Characters written into the component so far for the current container or chain.
    int32_t Written() const { return written; }

private:
    // Writes the characters at the end of the text in the character style; answers the
    // offset of their start.
    int32_t Put(const std::u16string& chars, int32_t charStyle);
    void WriteBlock();
    void MakeContents();
    // The container anchored at the text's offset `at` (a space): its contents, read by its
    // unit reader, take the space's place at the size of its frame. A graphic frame or a group,
    // an object anchored in itself, a slot the file does not have, a container not anchored in
    // this text or placed in a text already, or nesting deeper than kVL3MostAnchorDepth leaves
    // the space and marks the text as not fully converted.
    void PlaceAnchoredObject(const TVL3ObjectEntry& entry, int32_t at);
    // The formula of a formula entry (the document's stored formula it names), of a date or
    // time field (today's date, the time now) or of a page-number field (the page's number, the
    // next page's, the number of pages), set at the text's offset `at` (a space, which
    // the formula takes the place of) in the value format of the entry's number and date
    // formats; a formula the sheet reader cannot write, or the text refuses, leaves the space
    // and marks the text as not fully converted.
    void PlaceFormula(const TVL3ObjectEntry& entry, int32_t at);
    // A placeholder field at the text's offset `at` (a space): the chapter number of the
    // module's name for its level takes the space's place, the first two levels followed by a
    // full stop. A text that makes no chapter (no handler for chapters, a refusal, or no
    // change) keeps the space and marks the text as not fully converted.
    void PlacePlaceholder(const TVL3ObjectEntry& entry, int32_t at);
    // The graphic lines and groups anchored at `at` (a space), slot `number` (a line or a
    // group with its members), drawn into a new drawing that takes the space's place at the
    // size they cover together. Only a slot anchored in this text is taken, and each line,
    // group or member is drawn once in the whole import: a slot that stands on its page, in
    // another text, or is drawn already keeps the space and marks the text as not fully
    // converted.
    void PlaceAnchoredDrawing(int16_t number, const TVL3SlotRecord& slot, int32_t at);
    // Widens `box` by what the slot covers (a group: by its members, recursively) or, with a
    // drawing, converts the slot into it at the box's origin. Groups already met, and slots
    // already drawn in a text, end there.
    // The members a drawing takes are collected in `drawn`.
    void AnchoredSlots(int16_t number, TRect* box, const TToken* drawing, std::set<int16_t>* met,
                       std::vector<int16_t>* drawn, size_t depth);
    // Lists an object anchored in the text that could not be placed (or read) among the
    // problems, under its own kind and page.
    void ReportObjectProblem(const TVL3SlotRecord& slot, bool read);
    // Places the component at the text's offset `at` (a space), at the size of the frame.
    void PutComponent(CObject* component, int32_t at, const TRect& frame);
    // Sets the property over the text from `from` to `to`; the text's answer, or a failure's
    // status.
    int32_t SetOverRange(uint32_t tag, const TValue& value, int32_t from, int32_t to);

    std::unique_ptr<RClusterItem> item;
    TVL3TextBlock block;
    bool continuation = false;
    bool emptyPiece = false;
    char16_t lastChar = 0;
    int32_t columnWidth = 0;
    int32_t written = 0;
};
