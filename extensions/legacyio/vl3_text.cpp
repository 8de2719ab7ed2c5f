#include "extensions/legacyio/vl3_text.h"

#include "calc/format/format_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/legacyio/module_entry.h"
#include "draw/drawings/draw_contents.h"
#include "extensions/legacyio/vl3_frames.h"
#include "extensions/legacyio/vl3_managers.h"
#include "extensions/legacyio/vl3_translator.h"
#include "extensions/legacyio/vl3_unit.h"
#include "extensions/legacyio/vl3_rulers.h"
#include "extensions/legacyio/vl3_sheet_formula.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_spreadsheet.h"
#include "storage/documents/mivo_document.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "transfer/translators/text_import.h"
#include "word/word_contents.h"
#include "word/word_style_properties.h"

#include <algorithm>
#include <climits>
#include <set>

TClass CVL3Text::sClass(kCVL3TextClassTag, kCVL3UnitClassTag, 0, &CVL3Text::RegisterClass);

namespace {

// Slot flags that turn the frame by a quarter: the column then runs along its height.
constexpr uint32_t kVL3SlotTurned = 0x4000000;
constexpr int kVL3SlotTop = 8, kVL3SlotLeft = 12, kVL3SlotBottom = 16, kVL3SlotRight = 20;
// Placeholder fields: a chapter's number at one of five levels, named by the module's list; the
// first two levels end with a full stop.
constexpr int16_t kVL3FirstPlaceholder = 50;
constexpr int16_t kVL3LastPlaceholder = 54;
constexpr int16_t kVL3LastDottedPlaceholder = 51;
constexpr int16_t kVL3PlaceholderNames = 20564;
bool IsPlaceholderField(int16_t kind) {
    return kind >= kVL3FirstPlaceholder && kind <= kVL3LastPlaceholder;
}
// Page-number fields: the number of the field's page, the next page's number and the number of
// pages, which become the layout's page functions.
constexpr int16_t kVL3ObjectPageNumber = 300;
constexpr int16_t kVL3ObjectNextPageNumber = 301;
constexpr int16_t kVL3ObjectPageCount = 302;
bool IsPageNumberField(int16_t kind) {
    return kind >= kVL3ObjectPageNumber && kind <= kVL3ObjectPageCount;
}
const char16_t* PageNumberFormula(int16_t kind) {
    switch (kind) {
    case kVL3ObjectNextPageNumber:
        return u"VLPAGE()+1";
    case kVL3ObjectPageCount:
        return u"VLPAGECOUNT()";
    default:
        return u"VLPAGE()";
    }
}
// A formula entry: the number of the document's stored formula, its number and date format.
constexpr int kVL3FormulaNumber = 4;
constexpr int kVL3FormulaNumberFormat = 6;
constexpr int kVL3FormulaDateFormat = 8;
// Date and time fields: the kinds, and the date format of the field.
constexpr int16_t kVL3ObjectDateField = 100;
constexpr int16_t kVL3ObjectTimeField = 101;
constexpr int kVL3FieldDateFormat = 4;
// The entries of the sheet reader's function names that the fields compute: today's date and
// the time now.
constexpr int32_t kVL3TodayFunction = 79;
constexpr int32_t kVL3NowFunction = 78;
constexpr uint32_t kNextColumn = 0x6E787443; // 'nxtC'
// An object placed in a text: its size in the text (a rectangle from 0, 0).
constexpr uint32_t kPropVL3ElementSize = 0x7D0BA;
constexpr uint32_t kTypeVL3ElementSize = 0x74840;
constexpr int kVL3AnchoredSlot = 4;
constexpr uint8_t kVL3KindTextSlot = 2;
// Objects anchored in texts anchored in texts: the deepest nesting converted.
constexpr size_t kVL3MostAnchorDepth = 8;
// Groups within an anchored group: the deepest nesting followed.
constexpr size_t kVL3MostGroupDepth = 64;

// The slots being placed in texts now, so that an object anchored in itself (or in a text
// inside itself) ends there.
std::set<int32_t>& AnchoringSlots() {
    static std::set<int32_t> slots;
    return slots;
}
struct TAnchoring {
    int32_t slot;
    explicit TAnchoring(int32_t s) : slot(s) { AnchoringSlots().insert(s); }
    ~TAnchoring() { AnchoringSlots().erase(slot); }
};

// The containers whose contents a text takes: texts, sheets, pictures and charts.
bool IsAnchorableKind(uint8_t kind) {
    return kind == kVL3KindTextSlot || kind == 3 || kind == 4 || kind == 6;
}
// Graphic lines and groups stand in a text as a drawing of their own.
bool IsDrawnKind(uint8_t kind) {
    return kind == kVL3KindFrame || kind == kVL3KindGroup;
}

// Text positions made in a text's block list, freed when the holder goes (also when a step
// between fails) unless handed over to what keeps them.
class TTextPositions {
public:
    explicit TTextPositions(CTextBlockList* list) : blocks(list) {}
    ~TTextPositions() {
        for (int32_t tp : made)
            blocks->FreeTP(tp);
    }
    TTextPositions(const TTextPositions&) = delete;
    TTextPositions& operator=(const TTextPositions&) = delete;
    int32_t At(int32_t offset) { return Hold(blocks->NewTPAt(offset, 0)); }
    int32_t Hold(int32_t tp) {
        made.push_back(tp);
        return tp;
    }
    // What was made is kept by another now.
    void HandOver() { made.clear(); }

private:
    CTextBlockList* blocks;
    std::vector<int32_t> made;
};

} // namespace

const TVL3CharTable& VL3CharTable() {
    static const TVL3CharTable table = [] {
        TVL3CharTable t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = static_cast<char16_t>(i);
        if (gScriptMngr) {
            uint8_t high[128];
            for (int i = 0; i < 128; ++i)
                high[i] = static_cast<uint8_t>(128 + i);
            char16_t units[128];
            if (gScriptMngr->TranslateToUnicode(kEncodingMacRoman, high, units, 128) == 128)
                std::copy(units, units + 128, t.begin() + 128);
        }
        return t;
    }();
    return table;
}

CVL3Text::CVL3Text(CVL3Translator* owner, int32_t item, const TToken* documentToken,
                   int16_t fileVersion)
    : CVL3Unit(owner, item, documentToken, fileVersion) {}

CVL3Text::~CVL3Text() = default;

CWordContents* CVL3Text::Text() const {
    return contents ? dynamic_cast<CWordContents*>(contents->Object()) : nullptr;
}

void CVL3Text::MakeContents() {
    auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
    auto made = std::make_unique<RClusterItem>(
        mivo ? CreateImportComponent(mivo, kCVL3TextComponentClass, nullptr) : RClusterItem());
    auto* text = dynamic_cast<CWordContents*>(**made);
    if (!text) ThrowError(kStatusVL3NoWritePosition);
    item = std::move(made);
    SetContents(new TToken(text, nullptr));
    written = 0;
    lastChar = 0;
}

const int32_t* CVL3Text::Read(TStream* stream, int32_t length, const TVL3SlotRecord& slot,
                              int32_t slotNumber) {
    continuation = readerState != 0;
    if (continuation) {
        progressShare += length;
    } else {
        progressDone = 0;
        progressShare = length;
    }
    readerState = static_cast<int16_t>(slotNumber);
    if (!contents) MakeContents();
    const bool turned = (slot.Flags() & kVL3SlotTurned) != 0;
    columnWidth = turned ? slot.Int32At(kVL3SlotBottom) - slot.Int32At(kVL3SlotTop)
                         : slot.Int32At(kVL3SlotRight) - slot.Int32At(kVL3SlotLeft);
    std::vector<uint8_t> bytes(size_t(std::max(length, 0)));
    if (length > 0) stream->Read(length, bytes.data());
    ReadVL3TextBlock(bytes.data(), length, &block);
    emptyPiece = continuation && block.count <= 1;
    // A piece that goes on in a paragraph left open keeps that paragraph's format.
    if (continuation && !block.paragraphs.empty()) {
        TVL3ParaRun& first = block.paragraphs.front();
        if (lastChar != kVL3ParagraphEnd && first.first == 0)
            first.keep = true;
        else if (block.count > 1 && block.paragraphs.size() > 1 && block.chars.size() >= 2 &&
                 block.chars[0] == 0 && block.chars[1] == 0)
            first.keep = true;
    }
    return nullptr;
}

int32_t CVL3Text::Put(const std::u16string& chars, int32_t charStyle) {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks) ThrowError(kStatusVL3NoWritePosition);
    const int32_t at = written;
    if (chars.empty()) return at;
    CTextStyles* styles = managers ? managers->TextStyles() : nullptr;
    CStyle* style =
        styles && charStyle > 0 ? styles->TextStyleAt(charStyle, kCCharStyleClassTag) : nullptr;
    TTextPositions positions(blocks);
    const int32_t tp = positions.At(at);
    const TTextRange where{tp, tp, 0};
    const int32_t status =
        text->ReplaceText(&where, style, chars.data(), static_cast<int32_t>(chars.size()), 0);
    if (status < 0) ThrowError(kStatusVL3NoWritePosition);
    written += static_cast<int32_t>(chars.size());
    return at;
}

void CVL3Text::WriteBlock() {
    CWordContents* text = Text();
    if (!text || !managers) ThrowError(kStatusVL3NoWritePosition);
    const std::vector<TVL3TextPiece> pieces =
        DecodeVL3Text(block, VL3CharTable(), continuation, &lastChar);
    CTextStyles* styles = managers->TextStyles();
    CTransRulerList* rulers = managers->RulerList();
    struct TParagraphSpan {
        int32_t start = -1, end = -1;
    };
    std::vector<TParagraphSpan> spans(block.paragraphs.size());
    // The character runs written, applied once the paragraphs have their styles.
    struct TCharSpan {
        int32_t start, end, style;
    };
    std::vector<TCharSpan> charRuns;
    // Offsets of the paragraphs behind a column break, with their paragraph runs.
    std::vector<std::pair<int32_t, int32_t>> columnStarts;
    // The places of the objects anchored in the text, of its formulas and of its fields, with
    // their entries, in text order.
    std::vector<std::pair<int32_t, int32_t>> objects;
    for (const TVL3TextPiece& piece : pieces) {
        std::u16string chars = piece.text;
        if (piece.object >= 0) {
            // A space keeps the object's place; what it stood for goes there later, or, when
            // it is not converted, the space stays.
            const int16_t kind = block.objects[size_t(piece.object)].kind;
            if (kind == kVL3ObjectAnchored || kind == kVL3ObjectFormula ||
                kind == kVL3ObjectDateField || kind == kVL3ObjectTimeField ||
                IsPageNumberField(kind) || IsPlaceholderField(kind))
                objects.emplace_back(written, piece.object);
            chars.assign(1, u' ');
        }
        int32_t style = 0;
        if (piece.run >= 0 && !block.runs[size_t(piece.run)].keep)
            style = managers->CharStyle(block.runs[size_t(piece.run)].style);
        const int32_t at = Put(chars, 0);
        if (style > 0) charRuns.push_back({at, written, style});
        if (piece.breakBefore) columnStarts.emplace_back(at, piece.paragraph);
        if (piece.paragraph >= 0) {
            TParagraphSpan& span = spans[size_t(piece.paragraph)];
            if (span.start < 0) span.start = at;
            span.end = written;
        }
    }
    CTextBlockList* blocks = text->TextBlocks();
    std::vector<int32_t> paraStyles(spans.size(), 0);
    for (size_t p = 0; p < spans.size() && rulers && styles; ++p) {
        if (block.paragraphs[p].keep || spans[p].start < 0) continue;
        const int32_t paraStyle =
            rulers->ParagraphStyle(block.paragraphs[p].ruler, columnWidth, 0, 0);
        paraStyles[p] = paraStyle;
        if (paraStyle <= 0) continue;
        // Every paragraph that starts inside the span, not the one behind its last end.
        TTextPositions positions(blocks);
        const int32_t a = positions.At(spans[p].start);
        const int32_t b = positions.At(std::max(spans[p].start, spans[p].end - 1));
        text->ApplyParagraphStyle(a, b, paraStyle);
    }
    for (const TCharSpan& run : charRuns) {
        if (run.end <= run.start) continue;
        TTextPositions positions(blocks);
        const int32_t a = positions.At(run.start);
        const int32_t b = positions.At(run.end);
        text->ChangeCharProperty(a, b, run.style);
    }
    // A paragraph behind a column break starts in the next container of the chain.
    for (const auto& [at, paragraph] : columnStarts) {
        if (!styles) break;
        TTextPositions positions(blocks);
        const int32_t tp = positions.At(at);
        int32_t index = paragraph >= 0 ? paraStyles[size_t(paragraph)] : 0;
        if (index > 0)
            styles->UseFreeAt(index, true);
        else
            index = styles->DefaultParaStyle();
        if (index > 0) {
            auto slot = static_cast<int16_t>(index);
            TValue next(kTypeEnumeration, kNextColumn);
            if (styles->SetDirectProperty(&slot, kParaPropBreakBefore, &next, 0) >= 0 && slot > 0)
                text->ApplyParagraphStyle(tp, tp, slot);
            else
                accepted = false;
            if (slot > 0) styles->DeleteAt(slot);
        }
    }
    // The objects, the last first, so that the places before stay where they are.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        const TVL3ObjectEntry& entry = block.objects[size_t(it->second)];
        if (entry.kind == kVL3ObjectAnchored)
            PlaceAnchoredObject(entry, it->first);
        else if (IsPlaceholderField(entry.kind))
            PlacePlaceholder(entry, it->first);
        else
            PlaceFormula(entry, it->first);
    }
}

int32_t CVL3Text::SetOverRange(uint32_t tag, const TValue& value, int32_t from, int32_t to) {
    CWordContents* text = Text();
    if (!text) return kStatusVL3NoWritePosition;
    CTextBlockList* blocks = text->TextBlocks();
    try {
        CTPList* tps = blocks->TPList();
        TTextPositions ends(blocks);
        const int32_t a = ends.At(from);
        const int32_t b = ends.At(to);
        TTextPositions range(blocks);
        const TTextRange selected{range.Hold(tps->CloneTP(a, 0, 0)),
                                  range.Hold(tps->CloneTP(b, 0, 0)), 0};
        // The selection value takes the range's two positions over.
        TempRef<TValue> where(text->NewSelectionValue(&selected, nullptr, 0, nullptr));
        range.HandOver();
        return text->SetProperty(tag, &value, where.Get());
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        return kStatusVL3NoWritePosition;
    }
}

void CVL3Text::PlacePlaceholder(const TVL3ObjectEntry& entry, int32_t at) {
    CWordContents* text = Text();
    TempRef<CStr> name(ResGetString(kVL3PlaceholderNames,
                                    static_cast<int32_t>(entry.kind - kVL3FirstPlaceholder + 1),
                                    nullptr, LegacyModuleDomain()));
    if (!text || !name.Get() || name->ByteLength() == 0) {
        complete = false;
        return;
    }
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t before = blocks->TextLength();
    const TValue value(name.Get(), kTypeCStr);
    // The field takes the space's place; a text that makes no chapter there keeps the space.
    // Any answer that is no failure counts, as for formulas (0 is success too); a chapter was
    // put in when the text changed its length or the answer says it was changed (a chapter of
    // one character in the space's place).
    const int32_t status = SetOverRange(kPropChapterName, value, at, at + 1);
    const int32_t grown = blocks->TextLength() - before;
    if (status < 0) accepted = false;
    if (status < 0 || (grown == 0 && status == 0)) {
        complete = false;
        return;
    }
    written += grown;
    if (entry.kind <= kVL3LastDottedPlaceholder) {
        const int32_t end = at + 1 + grown;
        TTextPositions positions(blocks);
        const int32_t tp = positions.At(end);
        const TTextRange where{tp, tp, 0};
        const char16_t stop = u'.';
        const int32_t put = text->ReplaceText(&where, nullptr, &stop, 1, 0);
        if (put < 0)
            accepted = false;
        else
            ++written;
    }
}

void CVL3Text::PlaceFormula(const TVL3ObjectEntry& entry, int32_t at) {
    CWordContents* text = Text();
    auto* sheets =
        translator
            ? dynamic_cast<CVL3Spreadsheet*>(translator->UnitForSlotKind(kVL3KindSheet, false))
            : nullptr;
    std::u16string formula;
    int16_t numberFormat = 0, dateFormat = 0;
    bool made = false;
    if (text && IsPageNumberField(entry.kind)) {
        formula = PageNumberFormula(entry.kind);
        made = true;
    } else if (text && sheets && entry.kind == kVL3ObjectFormula) {
        made = sheets->StoredFormulaText(entry.Int16At(kVL3FormulaNumber), &formula);
        numberFormat = entry.Int16At(kVL3FormulaNumberFormat);
        dateFormat = entry.Int16At(kVL3FormulaDateFormat);
    } else if (text && sheets) {
        const int32_t function =
            entry.kind == kVL3ObjectDateField ? kVL3TodayFunction : kVL3NowFunction;
        try {
            TVL3FormulaWriter::AppendListText(&formula, sheets->FormulaTexts().functions, function,
                                              false);
            made = true;
        } catch (CException* e) {
            if (dynamic_cast<CCancelException*>(e)) throw;
            e->Release();
        }
        dateFormat = entry.Int16At(kVL3FieldDateFormat);
    }
    if (!made || formula.empty()) {
        complete = false;
        return;
    }
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t before = blocks->TextLength();
    // The formula set over the text from `at` to `to` (an empty range: inserted there); the
    // space stays where the formula could not go.
    const auto place = [&](uint32_t tag, const TValue& value, int32_t to) {
        if (SetOverRange(tag, value, at, to) >= 0) return true;
        accepted = false;
        return false;
    };
    TempRef<CStr> source(new CStr(formula.c_str()));
    const TValue formulaText(source.Get(), kTypeCStr);
    place(kPropFormulaTextLocal, formulaText, at);
    int32_t grown = blocks->TextLength() - before;
    if (grown <= 0) {
        complete = false;
        return;
    }
    // The formula's value in its own number or date format: the result takes the style at the
    // formula's start when it is set, so the formula is set once more over its formatted text.
    if (const int32_t format = (numberFormat || dateFormat) && managers
                                   ? managers->FormatFor(numberFormat, dateFormat)
                                   : 0) {
        const TValue value(kTypeFormatReference, uintptr_t(FormatReference(0, format)));
        if (place(kPropValueFormat, value, at + grown) &&
            place(kPropFormulaTextLocal, formulaText, at + grown))
            grown = blocks->TextLength() - before;
        if (grown <= 0) {
            complete = false;
            return;
        }
    }
    // The formula stands before the space that kept its place: the space goes.
    TTextPositions positions(blocks);
    const TTextRange space{positions.At(at + grown), positions.At(at + grown + 1), 0};
    text->ReplaceText(&space, nullptr, nullptr, 0, 0);
    written += grown - 1;
}

void CVL3Text::PlaceAnchoredObject(const TVL3ObjectEntry& entry, int32_t at) {
    const int16_t number = entry.Int16At(kVL3AnchoredSlot);
    CWordContents* text = Text();
    CSlotArray* slots = translator ? translator->Slots() : nullptr;
    TVL3SlotRecord slot;
    if (text && slots && managers && slots->RecordAt(number, &slot) && IsDrawnKind(slot.Kind())) {
        PlaceAnchoredDrawing(number, slot, at);
        return;
    }
    // A container's contents go into the text as they are, when it is anchored in this text
    // and has not been placed in one yet (a container on its page stays there alone).
    if (!text || !slots || !managers || !slots->RecordAt(number, &slot) ||
        !IsAnchorableKind(slot.Kind()) || slot.DataPosition() == 0 || number == readerState ||
        slot.Int16At(kVL3SlotAnchor) != readerState || AnchoringSlots().count(number) ||
        AnchoringSlots().size() >= kVL3MostAnchorDepth || translator->DrawnInText(number)) {
        complete = false;
        return;
    }
    // The text being written counts as being placed too: an object in it that anchors it
    // ends there. The object counts as placed only once it stands in the text: a placement
    // that fails leaves it free for a later entry, and it is listed among the problems.
    TAnchoring anchoring(number);
    std::unique_ptr<TAnchoring> host;
    if (!AnchoringSlots().count(readerState)) host = std::make_unique<TAnchoring>(readerState);
    const bool fresh = slot.Kind() == kVL3KindTextSlot;
    CVL3Unit* unit = translator->UnitForSlotKind(slot.Kind(), fresh);
    TempRef<CVL3Unit> own(fresh ? unit : nullptr);
    if (!unit || unit == this) {
        complete = false;
        ReportObjectProblem(slot, false);
        return;
    }
    unit->complete = true;
    unit->accepted = true;
    unit->warningCode = kVL3DefaultWarning;
    bool read = false;
    try {
        int16_t width = 0;
        const int32_t length = managers->SlotDataLength(slot, &width);
        unit->Read(translator->Stream(), length, slot, number);
        unit->Build(true);
        read = true;
        TToken* contents = unit->Contents();
        if (!contents || !contents->Object()) ThrowError(kStatusVL3NoWritePosition);
        // The object keeps the size of its frame.
        TRect frame = VL3SlotRect(slot);
        if (slot.Flags() & kVL3SlotQuarterTurn) frame = FlipRect(frame);
        PutComponent(contents->Object(), at, frame);
    } catch (CException* e) {
        unit->Finish();
        managers->CharFormatList();
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        complete = false;
        ReportObjectProblem(slot, read);
        return;
    }
    translator->MarkDrawnInText(number);
    if (!unit->complete) {
        complete = false;
        ReportObjectProblem(slot, true);
    }
    if (!unit->accepted) accepted = false;
    unit->Finish();
    managers->CharFormatList();
}

void CVL3Text::ReportObjectProblem(const TVL3SlotRecord& slot, bool read) {
    CErrAccumListVL3* problems = translator ? translator->Problems() : nullptr;
    CSlotArray* slots = translator ? translator->Slots() : nullptr;
    if (!problems || !slots) return;
    TVL3SlotRecord page;
    const int16_t pageNumber =
        slots->RecordAt(slot.Int16At(kVL3SlotPage), &page) ? page.Int16At(kVL3SlotNumber) : 0;
    problems->AddProblem(read ? kVL3ProblemNotConverted : kVL3ProblemNotRead,
                         kVL3ProblemSecondMessage, slot.Kind(), pageNumber);
}

void CVL3Text::PutComponent(CObject* component, int32_t at, const TRect& frame) {
    CWordContents* text = Text();
    if (!text || !component) ThrowError(kStatusVL3NoWritePosition);
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t before = blocks->TextLength();
    {
        TTextPositions positions(blocks);
        const TTextRange where{positions.At(at), positions.At(at + 1), 0};
        // The selection value takes the two positions over.
        TempRef<TValue> range(text->NewSelectionValue(&where, nullptr, 0, nullptr));
        positions.HandOver();
        const TToken placedComponent(component, nullptr);
        const int32_t status = text->PlaceComponent(range.Get(), &placedComponent, true, true);
        if (status < 0) ThrowError(status);
    }
    const int32_t placed = std::max(blocks->TextLength() - before + 1, 1);
    written += blocks->TextLength() - before;
    const TRect size(0, 0, frame.right - frame.left, frame.bottom - frame.top);
    TTextPositions positions(blocks);
    const TTextRange object{positions.At(at), positions.At(at + placed), 0};
    TempRef<TValue> range(text->NewSelectionValue(&object, nullptr, 0, nullptr));
    positions.HandOver();
    const TValue value(kTypeVL3ElementSize, &size, static_cast<int16_t>(sizeof size), false);
    if (size.right > 0 && size.bottom > 0 &&
        text->SetProperty(kPropVL3ElementSize, &value, range.Get()) < 0)
        accepted = false;
}

void CVL3Text::AnchoredSlots(int16_t number, TRect* box, const TToken* drawing,
                             std::set<int16_t>* met, std::vector<int16_t>* drawn, size_t depth) {
    CSlotArray* slots = translator->Slots();
    TVL3SlotRecord slot;
    if (!slots->RecordAt(number, &slot)) return;
    // A member drawn in a text already (a group named by another entry) is not drawn again,
    // and the text misses it.
    if (depth > 0 && translator->DrawnInText(number)) {
        complete = false;
        return;
    }
    // What the drawing takes counts as drawn as it is visited, so that a member's own text
    // cannot draw a sibling again; the marks go again when the drawing fails.
    if (drawing && depth > 0) {
        drawn->push_back(number);
        translator->MarkDrawnInText(number);
    }
    const uint8_t kind = slot.Kind();
    if (kind >= kVL3KindTextSlot && kind <= kVL3KindChart) {
        if (!drawing) {
            const TRect covered = VL3OuterRect(slot);
            if (box->right <= box->left || box->bottom <= box->top) {
                *box = covered;
            } else {
                box->left = std::min(box->left, covered.left);
                box->top = std::min(box->top, covered.top);
                box->right = std::max(box->right, covered.right);
                box->bottom = std::max(box->bottom, covered.bottom);
            }
            return;
        }
        // A member that anchors what is being placed ends there.
        if (AnchoringSlots().count(number)) {
            complete = false;
            return;
        }
        TAnchoring anchoring(number);
        TVL3SlotRecord anchor;
        const TVL3SlotRecord* anchorSlot =
            slots->RecordAt(slot.Int16At(kVL3SlotAnchor), &anchor) ? &anchor : nullptr;
        if (kind == kVL3KindFrame) {
            TempRef<TToken> line(translator->CreateGraphicFrame(slot, drawing, box, anchorSlot));
            if (!line.Get()) complete = false;
        } else {
            translator->ConvertContainer(slot, number, kind == kVL3KindTextSlot, drawing, box,
                                         anchorSlot);
        }
        return;
    }
    if (kind != kVL3KindGroup || depth >= kVL3MostGroupDepth || !met->insert(number).second) return;
    for (int16_t member : translator->GroupMembers(number))
        AnchoredSlots(member, box, drawing, met, drawn, depth + 1);
}

void CVL3Text::PlaceAnchoredDrawing(int16_t number, const TVL3SlotRecord& slot, int32_t at) {
    auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
    // A line or group stands in the text it is anchored in, and in the document once: an entry
    // that names one on its page, in another text, or drawn already keeps its space.
    if (!mivo || number == readerState || slot.Int16At(kVL3SlotAnchor) != readerState ||
        AnchoringSlots().count(number) || AnchoringSlots().size() >= kVL3MostAnchorDepth ||
        translator->DrawnInText(number)) {
        complete = false;
        return;
    }
    // The group counts as being placed, so that a text in it anchoring it ends there; a line
    // is marked as it is drawn.
    std::unique_ptr<TAnchoring> group;
    if (slot.Kind() == kVL3KindGroup) group = std::make_unique<TAnchoring>(number);
    std::unique_ptr<TAnchoring> host;
    if (!AnchoringSlots().count(readerState)) host = std::make_unique<TAnchoring>(readerState);
    TRect box(0, 0, 0, 0);
    std::set<int16_t> met;
    std::vector<int16_t> drawn;
    AnchoredSlots(number, &box, nullptr, &met, &drawn, 0);
    if (box.right <= box.left || box.bottom <= box.top) {
        // A group without members, or a line of no length: nothing to draw.
        complete = slot.Kind() == kVL3KindGroup && complete;
        return;
    }
    try {
        RClusterItem made = CreateImportComponent(mivo, kCDrawContentsClassTag, nullptr);
        CObject* drawing = *made;
        if (!drawing) ThrowError(kStatusVL3NoWritePosition);
        const TToken parent(drawing, nullptr);
        met.clear();
        AnchoredSlots(number, &box, &parent, &met, &drawn, 0);
        PutComponent(drawing, at, box);
        // Only a drawing that stands in the text has drawn the line or group and its members.
        translator->MarkDrawnInText(number);
    } catch (CException* e) {
        for (int16_t member : drawn)
            translator->UnmarkDrawnInText(member);
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        complete = false;
    }
    managers->CharFormatList();
}

void CVL3Text::Build(bool) {
    if (block.count <= 1 && !continuation) {
        // An empty text: the paragraph and character formats of its first runs alone.
        CWordContents* text = Text();
        if (text && managers && !block.runs.empty() && !block.runs.front().keep)
            managers->CharStyle(block.runs.front().style);
        return;
    }
    if (emptyPiece) return;
    try {
        WriteBlock();
    } catch (CException* e) {
        if (!dynamic_cast<CCancelException*>(e)) complete = false;
        throw;
    }
}

void CVL3Text::Finish() {
    CVL3Unit::Finish();
    SetContents(nullptr);
    item.reset();
    block = TVL3TextBlock();
    continuation = false;
    emptyPiece = false;
    lastChar = 0;
    written = 0;
}
