#include "extensions/legacyio/vl3_text.h"

#include "calc/format/format_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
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
#include <set>

TClass CVL3Text::sClass(kCVL3TextClassTag, kCVL3UnitClassTag, 0, &CVL3Text::RegisterClass);

namespace {

// Slot flags that turn the frame by a quarter: the column then runs along its height.
constexpr uint32_t kVL3SlotTurned = 0x4000000;
constexpr int kVL3SlotTop = 8, kVL3SlotLeft = 12, kVL3SlotBottom = 16, kVL3SlotRight = 20;
// Object kinds that stand for something the reader does not convert yet: placeholder fields.
bool IsUnconvertedObject(int16_t kind) {
    return kind >= 50 && kind <= 54;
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
    const int32_t tp = blocks->NewTPAt(at, 0);
    const TTextRange where{tp, tp, 0};
    const int32_t status =
        text->ReplaceText(&where, style, chars.data(), static_cast<int32_t>(chars.size()), 0);
    blocks->FreeTP(tp);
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
    // The places of the objects anchored in the text and of its formulas, with their entries.
    std::vector<std::pair<int32_t, int32_t>> anchored;
    std::vector<std::pair<int32_t, int32_t>> formulas;
    for (const TVL3TextPiece& piece : pieces) {
        std::u16string chars = piece.text;
        if (piece.object >= 0) {
            // A space keeps the object's place; what it stood for goes there later, or, when
            // it is not converted, the space stays.
            const int16_t kind = block.objects[size_t(piece.object)].kind;
            if (kind == kVL3ObjectAnchored)
                anchored.emplace_back(written, piece.object);
            else if (kind == kVL3ObjectFormula || kind == kVL3ObjectDateField ||
                     kind == kVL3ObjectTimeField || IsPageNumberField(kind))
                formulas.emplace_back(written, piece.object);
            else if (IsUnconvertedObject(kind))
                complete = false;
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
        const int32_t a = blocks->NewTPAt(spans[p].start, 0);
        const int32_t b = blocks->NewTPAt(std::max(spans[p].start, spans[p].end - 1), 0);
        text->ApplyParagraphStyle(a, b, paraStyle);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
    }
    for (const TCharSpan& run : charRuns) {
        if (run.end <= run.start) continue;
        const int32_t a = blocks->NewTPAt(run.start, 0);
        const int32_t b = blocks->NewTPAt(run.end, 0);
        text->ChangeCharProperty(a, b, run.style);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
    }
    // A paragraph behind a column break starts in the next container of the chain.
    for (const auto& [at, paragraph] : columnStarts) {
        if (!styles) break;
        const int32_t tp = blocks->NewTPAt(at, 0);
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
        blocks->FreeTP(tp);
    }
    // The anchored objects, the last first, so that the places before stay where they are.
    for (auto it = anchored.rbegin(); it != anchored.rend(); ++it)
        PlaceAnchoredObject(block.objects[size_t(it->second)], it->first);
    for (auto it = formulas.rbegin(); it != formulas.rend(); ++it)
        PlaceFormula(block.objects[size_t(it->second)], it->first);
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
    // The formula set over the text from `at` to `to` (an empty range: inserted there).
    const auto place = [&](uint32_t tag, const TValue& value, int32_t to) {
        try {
            CTPList* tps = blocks->TPList();
            const int32_t a = blocks->NewTPAt(at, 0);
            const int32_t b = blocks->NewTPAt(to, 0);
            const TTextRange range{tps->CloneTP(a, 0, 0), tps->CloneTP(b, 0, 0), 0};
            blocks->FreeTP(a);
            blocks->FreeTP(b);
            TempRef<TValue> where(text->NewSelectionValue(&range, nullptr, 0, nullptr));
            if (text->SetProperty(tag, &value, where.Get()) >= 0) return true;
        } catch (CException* e) {
            if (dynamic_cast<CCancelException*>(e)) throw;
            e->Release(); // the space stays where the formula could not go
        }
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
    const int32_t a = blocks->NewTPAt(at + grown, 0);
    const int32_t b = blocks->NewTPAt(at + grown + 1, 0);
    const TTextRange space{a, b, 0};
    text->ReplaceText(&space, nullptr, nullptr, 0, 0);
    blocks->FreeTP(a);
    blocks->FreeTP(b);
    written += grown - 1;
}

void CVL3Text::PlaceAnchoredObject(const TVL3ObjectEntry& entry, int32_t at) {
    const int16_t number = entry.Int16At(kVL3AnchoredSlot);
    CWordContents* text = Text();
    CSlotArray* slots = translator ? translator->Slots() : nullptr;
    TVL3SlotRecord slot;
    // Only a container's contents go into a text; a graphic frame or a group of objects,
    // which would need a drawing of their own there, leave the space.
    if (!text || !slots || !managers || !slots->RecordAt(number, &slot) ||
        !IsAnchorableKind(slot.Kind()) || slot.DataPosition() == 0 || number == readerState ||
        AnchoringSlots().count(number) || AnchoringSlots().size() >= kVL3MostAnchorDepth) {
        complete = false;
        return;
    }
    // The text being written counts as being placed too: an object in it that anchors it
    // ends there.
    TAnchoring anchoring(number);
    std::unique_ptr<TAnchoring> host;
    if (!AnchoringSlots().count(readerState)) host = std::make_unique<TAnchoring>(readerState);
    const bool fresh = slot.Kind() == kVL3KindTextSlot;
    CVL3Unit* unit = translator->UnitForSlotKind(slot.Kind(), fresh);
    TempRef<CVL3Unit> own(fresh ? unit : nullptr);
    if (!unit || unit == this) {
        complete = false;
        return;
    }
    unit->complete = true;
    unit->accepted = true;
    unit->warningCode = kVL3DefaultWarning;
    CTextBlockList* blocks = text->TextBlocks();
    try {
        int16_t width = 0;
        const int32_t length = managers->SlotDataLength(slot, &width);
        unit->Read(translator->Stream(), length, slot, number);
        unit->Build(true);
        TToken* contents = unit->Contents();
        if (!contents || !contents->Object()) ThrowError(kStatusVL3NoWritePosition);
        const int32_t before = blocks->TextLength();
        {
            const TTextRange where{blocks->NewTPAt(at, 0), blocks->NewTPAt(at + 1, 0), 0};
            // The selection value takes the two positions over.
            TempRef<TValue> range(text->NewSelectionValue(&where, nullptr, 0, nullptr));
            const TToken component(contents->Object(), nullptr);
            const int32_t status = text->PlaceComponent(range.Get(), &component, true, true);
            if (status < 0) ThrowError(status);
        }
        const int32_t placed = std::max(blocks->TextLength() - before + 1, 1);
        written += blocks->TextLength() - before;
        // The object keeps the size of its frame.
        TRect frame = VL3SlotRect(slot);
        if (slot.Flags() & kVL3SlotQuarterTurn) frame = FlipRect(frame);
        const TRect size(0, 0, frame.right - frame.left, frame.bottom - frame.top);
        const TTextRange object{blocks->NewTPAt(at, 0), blocks->NewTPAt(at + placed, 0), 0};
        TempRef<TValue> range(text->NewSelectionValue(&object, nullptr, 0, nullptr));
        const TValue value(kTypeVL3ElementSize, &size, static_cast<int16_t>(sizeof size), false);
        if (size.right > 0 && size.bottom > 0 &&
            text->SetProperty(kPropVL3ElementSize, &value, range.Get()) < 0)
            accepted = false;
    } catch (CException* e) {
        unit->Finish();
        managers->CharFormatList();
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        complete = false;
        return;
    }
    if (!unit->complete) complete = false;
    if (!unit->accepted) accepted = false;
    unit->Finish();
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
