// The properties of the cells of ranges: the cell-style properties, the number format and the
// character properties of the document's text styles go into the cell-style matrix, one undo
// step, over the ranges widened by the merged cells they touch; a new number format reaches the
// formulas of the cells and rounds their numbers, a character property reaches the styled texts
// of the cells. Fill properties go to the background matrix in the same way.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "calc/format/format_data_list.h"
#include "components/styles/draw_style_list.h"
#include "calc/format/format_list.h"
#include "calc/formula/formula_service.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/sel_prop_cache.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_interfaces.h"
#include "product/mivo_app.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/threads/loom.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "word/small_text.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCellVisibilityNowhere = 0x6E6F5768;  // 'noWh'
constexpr uint32_t kCellVisibilityOnScreen = 0x6F6E5363; // 'onSc'
// The dependency word of a formula that follows the style of its cell.
constexpr uint32_t kDependencyFollowsStyle = 0x80000000;
constexpr int32_t kStatusSpBadEntryKind = static_cast<int32_t>(0x8007D118);
// Notes of cells an alignment or the wrap flag passed over: multi-line cells left out of an
// alignment for single lines, other cells left out of one for several lines.
constexpr int32_t kStatusSpMultilineLeftOut = static_cast<int32_t>(0x81645258);
constexpr int32_t kStatusSpSingleLineLeftOut = static_cast<int32_t>(0x81645268);
constexpr uint32_t kAlignCodeGeneral = 0x676E726C; // 'gnrl'
constexpr uint32_t kAlignCodeDecimal = 0x6463416C; // 'dcAl'
constexpr uint32_t kAlignCodeFull = 0x66756C6C;    // 'full'
constexpr uint32_t kAlignCodeFilled = 0x6666756C;  // 'fful'
// The text styles' property information of a character property.
constexpr uint16_t kTextStylesCharacterInfo = 0x1;

constexpr uint32_t kEntryKinds[] = {0x4175746F, 0x436F6E74, 0x54657874,
                                    0x57547874}; // 'Auto' 'Cont' 'Text' 'WTxt'
constexpr uint32_t kEntryKindText = 0x54657874;  // 'Text'
constexpr uint32_t kEntryKindWText = 0x57547874; // 'WTxt'

// The range grown over the merged cells it touches.
T3DRange WidenedByUnions(CUnionList* unions, const T3DRange& given) {
    return unions ? unions->WidenedOver(given) : given;
}

// The format index a value names: a format reference of this document's list, or the index as
// a number; -1 for none.
// The proper ranges of a list, each widened over the merged cells it cuts.
std::vector<T3DRange> WidenedProperRanges(CUnionList* unions, const TRangeList& ranges) {
    std::vector<T3DRange> widened;
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        T3DRange r = ranges.At(i);
        r.ValidateColRow();
        if (r.MakeProperRange()) widened.push_back(WidenedByUnions(unions, r));
    }
    return widened;
}

// The cell styles and the ranges a style change touches, kept by the current undo step.
void SaveStylesForUndo(CUndoSp* undo, const TRangeList& ranges) {
    if (undo) undo->SaveStylesFor(ranges);
}

int32_t FormatIndexOf(const TValue* value) {
    if (!value) return -1;
    const auto payload = static_cast<uint32_t>(value->payload);
    if (value->Type() == kTypeFormatReference) {
        if (payload >> kFormatDepthShift) return -1; // a format of another document's list
        return static_cast<int32_t>(payload & 0x00FFFFFF);
    }
    if (value->Type() == kTypeInt16) return static_cast<int16_t>(payload);
    if (value->Type() == kTypeInt32) return static_cast<int32_t>(payload);
    return -1;
}

// A new entry kind in a cell style, with the alignment that goes with it: a cell that becomes
// multi-line aligns 'gnrl' left and 'dcAl' right (a wrapped text has no decimal point to line
// up); one that stops being multi-line loses its wrap flag, 'fful' and a left alignment that it
// had as a multi-line cell become 'gnrl' again.
int32_t SpSetEntryKind(TCellStyle* style, uint32_t tag, const TValue* value) {
    const TCellStyle before = *style;
    const int32_t status = style->SetProperty(tag, value);
    if (status < 0) return status;
    uint32_t align = style->flags & kStyleAlignMask;
    if (style->ValueTypeBits() == kStyleValueTypeWrapped) {
        if (align == kStyleAlignGeneral)
            align = kStyleAlignLeft;
        else if (align == kStyleAlignDecimal)
            align = kStyleAlignRight;
    } else {
        if (align == kStyleAlignFilled ||
            (align == kStyleAlignLeft && before.ValueTypeBits() == kStyleValueTypeWrapped))
            align = kStyleAlignGeneral;
        style->flags &= ~kStyleWrap;
    }
    style->flags = (style->flags & ~kStyleAlignMask) | align;
    return *style == before ? 0 : kStatusCellStyleChanged;
}

} // namespace

void CSpContents::TellFormulasTheirFormats(const T3DRange& rangeIn) {
    T3DRange range = rangeIn;
    CFormulaService* service = FormulaService();
    if (!service || !tree || tree->IsEmpty() || !tree->CellData() || !range.MakeProperRange())
        return;
    CCellDataList* data = tree->CellData();
    std::vector<std::pair<int32_t, T3DCoords>> cells;
    {
        T3DTreeIterator walk(tree, &range);
        int32_t index = 0;
        T3DCoords c;
        while (walk.Next(index, &c))
            if (data->InUse(index) && (data->FlagsAt(index) & kCellHasFormula))
                cells.emplace_back(index, c);
    }
    const bool locked = MasterLocked();
    for (const auto& [index, cell] : cells) {
        const TCellStyle style = CellStyleOf(cell);
        if (locked && (style.flags & kStyleContentsProtected)) continue;
        TAddress address(this, kAddrCell | static_cast<uint32_t>(index));
        service->ChangeFormat(&address,
                              (style.flags & kStyleFormulaFormat) ? style.numberFormat : 0);
    }
}

void CSpContents::FixValuesAfterFormatChange(const T3DRange& rangeIn) {
    T3DRange range = rangeIn;
    if (!tree || tree->IsEmpty() || !tree->CellData() || !range.MakeProperRange()) return;
    // The formulas show their results in their cells' formats when the styles say so.
    TellFormulasTheirFormats(range);
    CCellDataList* data = tree->CellData();
    CFormatList* formats = NumberFormats();
    if (!formats) return;
    // Collected first: rewriting a cell changes the tree under a walk.
    std::vector<T3DCoords> cells;
    {
        T3DTreeIterator walk(tree, &range);
        int32_t index = 0;
        T3DCoords c;
        while (walk.Next(index, &c)) {
            if (!data->InUse(index)) continue;
            const uint16_t flags = data->FlagsAt(index);
            const uint16_t kind = flags & kCellKindMask;
            if (!(flags & kCellHasFormula) && (kind == kCellKindFixed || kind == kCellKindDouble))
                cells.push_back(c);
        }
    }
    const bool locked = MasterLocked();
    for (const T3DCoords& cell : cells) {
        const TCellStyle style = CellStyleOf(cell);
        if (locked && (style.flags & kStyleContentsProtected)) continue;
        if (!(style.flags & kStyleFormulaFormat)) continue;
        TValue value;
        GetCell(cell, &value);
        TValue rounded(value);
        formats->RoundNumber(style.numberFormat, &rounded);
        if (!rounded.Equal(value)) SetCellValue(cell, &rounded);
    }
}

int32_t CSpContents::SetRangesFormat(const TRangeList& ranges, const TValue* value) {
    const int32_t format = FormatIndexOf(value);
    CFormatList* formats = NumberFormats();
    if (format < 0 || format > INT16_MAX ||
        (format > 0 &&
         (!formats || !formats->Formats() || !formats->Formats()->ElementValid(format))))
        return kStatusPropertyRefused;
    if (!cellStyles) return kStatusOutOfMemory;
    // A master-locked document keeps the formatting of cells whose style protects it.
    std::vector<T3DRange> widened;
    const int32_t refused = CheckRangeProtection(WidenedProperRanges(Unions(), ranges),
                                                 kStyleFormatProtected, true, &widened);
    if (widened.empty() && refused < 0) return refused;
    CUndoSp* current = Undoer();
    TSafeSpUndoGroup group(this, 0);
    if (!current) group.Begin(kSpActionSetData, nullptr);
    SaveStylesForUndo(Undoer(), ranges);
    TSpReflowLock reflow(this);
    int32_t result = 0;
    std::vector<T3DRange> changed;
    for (const T3DRange& r : widened) {
        const int32_t status = cellStyles->ChangeRangeStyles(r, [&](TCellStyle* style) {
            if (style->numberFormat == format) return 0;
            style->numberFormat = static_cast<int16_t>(format);
            return kStatusCellStyleChanged;
        });
        if (status > 0) {
            result = status;
            changed.push_back(r);
        }
    }
    if (!changed.empty()) {
        WantChange(0, 0, nullptr);
        CountStoredChange();
    }
    for (const T3DRange& r : changed) {
        FixValuesAfterFormatChange(r);
        RangeChanged(&r, kPropValueFormat);
        RecalcCellSizes(r, 0);
    }
    group.Detach();
    return result;
}

bool CSpContents::FixValueTypes(const T3DRange& rangeIn, uint32_t typeBits) {
    T3DRange range = rangeIn;
    if (!tree || tree->IsEmpty() || !tree->CellData() || !range.MakeProperRange()) return false;
    CCellDataList* data = tree->CellData();
    // Collected first: rewriting a cell changes the tree under a walk.
    std::vector<std::pair<int32_t, T3DCoords>> cells;
    {
        T3DTreeIterator walk(tree, &range);
        int32_t index = 0;
        T3DCoords c;
        while (walk.Next(index, &c))
            if (data->InUse(index)) cells.emplace_back(index, c);
    }
    const bool locked = MasterLocked();
    const auto bits = static_cast<uint16_t>(typeBits & kCellValueTypeMask);
    const bool wrapped = bits == kStyleValueTypeWrapped;
    bool changed = false;
    for (auto& [index, cell] : cells) {
        if (locked && (CellStyleOf(cell).flags & kStyleContentsProtected)) continue;
        uint16_t flags = data->FlagsAt(index);
        // A formula's cell takes the type too: its result shows as the type shows a value.
        if ((flags & kCellValueTypeMask) == bits) continue;
        data->ChangeFlags(index, bits, kCellValueTypeMask, Undoer(), &cell);
        changed = true;
        uint16_t kind = flags & kCellKindMask;
        // A styled text is multi-line exactly under the wrapped type; one of a single style
        // that stops being multi-line is a plain text again.
        if (kind == kCellKindSmallText && wrapped) {
            data->ChangeFlags(index, kCellKindSmallText2, kCellKindMask, Undoer(), &cell);
            continue;
        }
        if (kind == kCellKindSmallText2 && !wrapped) {
            data->ChangeFlags(index, kCellKindSmallText, kCellKindMask, Undoer(), &cell);
            if (!PlainTextIfOneRun(index)) continue;
            kind = kCellKindText;
        }
        // Kinds that fit the type stay as they are; so do empty, covered and component cells
        // and styled texts.
        const bool fits =
            bits >= kStyleValueTypeText ? kind == kCellKindText : kind < kCellKindText;
        if (!fits && kind >= kCellKindFixed && kind <= kCellKindText) {
            TExtendedDataParams record;
            GetCellViaIndex(index, &record);
            record.flags = static_cast<uint16_t>((record.flags & ~kCellValueTypeMask) | bits);
            TUpdACellUpdParams params;
            params.record = &record;
            try {
                SetSpCell(index, &cell, &params, 0, 0, kSetCellApplyType | kSetCellKeepFormula,
                          nullptr);
            } catch (...) {
                FreeExtendedData(&record);
                throw;
            }
            FreeExtendedData(&record);
        }
        if (wrapped && (data->FlagsAt(index) & kCellKindMask) == kCellKindText)
            MakeMultilineText(index, cell);
    }
    return changed;
}

uint32_t CSpContents::NewMultilinePart(TValue* textIn, const T3DCoords& cell) {
    CSmallText* server = CreateRichTextServer();
    if (!server || !textIn) return 0;
    TValue& text = *textIn;
    if (text.Type() == kTypeUnicodeText && text.payload && text.size > 0) {
        // The cell keeps tabs and line ends in their stored form; the rich text takes them as
        // they are typed.
        std::u16string plain(reinterpret_cast<const char16_t*>(text.payload),
                             static_cast<size_t>(text.size) / 2);
        ConvertSpecWhiteChars(false, plain.data(), static_cast<int32_t>(plain.size()));
        text.Set(kTypeUnicodeText, plain.data(), text.size, false);
    }
    const uint32_t part = server->NewPart(0, 0, nullptr, false);
    if (!part) return 0;
    server->SetDataForPart(part, &text);
    server->SetPartStyle(part, CellStyleOf(cell).charStyle);
    return part;
}

void CSpContents::MakeMultilineText(int32_t index, const T3DCoords& cell) {
    TValue text;
    GetCellViaIndex(index, &text);
    const uint32_t part = NewMultilinePart(&text, cell);
    if (!part) return;
    TExtendedDataParams record;
    GetCellViaIndex(index, &record);
    TExtendedDataParams multi;
    multi.flags = static_cast<uint16_t>((record.flags & ~kCellKindMask) | kCellKindSmallText2);
    multi.value1 = part;
    multi.formula = record.formula;
    multi.dependency = record.dependency;
    multi.unionIndex = record.unionIndex;
    FreeExtendedData(&record);
    TUpdACellUpdParams params;
    params.record = &multi;
    SetSpCell(index, &cell, &params, 0, 0, kSetCellKeepFormula, nullptr);
}

void CSpContents::FixCellsAfterStyleChange(const T3DRange& rangeIn, uint32_t tag,
                                           const TValue* value) {
    T3DRange range = rangeIn;
    if (!tree || tree->IsEmpty() || !tree->CellData() || !range.MakeProperRange()) return;
    CCellDataList* data = tree->CellData();
    const bool shown = tag == kPropZeroAsEmpty || tag == kPropCellVisibility;
    // Values that stop being shown may shrink the shown area; values shown again widen it.
    const uint32_t payload = value ? static_cast<uint32_t>(value->payload) : 0;
    const bool hides = (tag == kPropZeroAsEmpty && payload != 0) ||
                       (tag == kPropCellVisibility &&
                        (payload == kCellVisibilityNowhere || payload == kCellVisibilityOnScreen));
    const bool locked = MasterLocked() && cellStyles;
    // Collected first: a recalculation may write cells and change the tree under a walk.
    std::vector<std::pair<int32_t, T3DCoords>> cells;
    {
        T3DTreeIterator walk(tree, &range);
        int32_t index = 0;
        T3DCoords c;
        while (walk.Next(index, &c))
            if (data->InUse(index)) cells.emplace_back(index, c);
    }
    for (const auto& [index, cell] : cells) {
        if (!data->InUse(index)) continue;
        TCellDataSp record;
        data->GetCellData(index, &record);
        if (shown && (hides || (record.flags & kCellKindMask) != kCellKindNone))
            TriggerMaxUseSpreadsheet(kMaxUseShown | kMaxUseArea, cell, !hides);
        if (locked && (CellStyleOf(cell).flags & kStyleFormatProtected)) continue;
        if ((record.flags & kCellHasDependency) && (record.dependency & kDependencyFollowsStyle))
            TriggerRecalc(index, record.dependency, 0);
    }
}

namespace {

// Writes `text` into a cell in place of its record's text, under `flags`, keeping the record's
// formula, dependency and merged-cell index.
void ReplaceCellText(CSpContents* sheet, int32_t index, const TExtendedDataParams& record,
                     uint16_t flags, const std::u16string& text) {
    TExtendedDataParams replaced;
    replaced.flags = flags;
    replaced.formula = record.formula;
    replaced.dependency = record.dependency;
    replaced.unionIndex = record.unionIndex;
    replaced.SetPayload(text.data(), static_cast<uint32_t>(text.size() * 2));
    TUpdACellUpdParams params;
    params.record = &replaced;
    try {
        sheet->SetSpCell(index, nullptr, &params, 0, 0, kSetCellApplyType, nullptr);
    } catch (...) {
        FreeExtendedData(&replaced);
        throw;
    }
    FreeExtendedData(&replaced);
}

} // namespace

namespace {

// Whether a cell's record makes it a cell of several lines: a styled text of several lines, or
// the wrapped value type.
bool SpMultilineRecord(uint16_t flags) {
    return (flags & kCellKindMask) == kCellKindSmallText2 ||
           (flags & kCellValueTypeMask) == kCellValueTypeMask;
}

int32_t SpCellsOf(const T3DRange& r) {
    return static_cast<int32_t>(r.colEnd - r.colStart) * (r.rowEnd - r.rowStart) *
           (r.planeEnd - r.planeStart);
}

} // namespace

int32_t CSpContents::GetMultilineCells(const std::vector<T3DRange>& ranges, int32_t* multiCount,
                                       int32_t* kind9Count, std::vector<T3DRange>* cellsOut) {
    int32_t multi = 0;
    int32_t kind9 = 0;
    int32_t cells = 0;
    std::vector<T3DRange> styled;
    std::vector<T3DRange> proper;
    for (const T3DRange& given : ranges) {
        T3DRange r = given;
        r.ValidateColRow();
        if (!r.MakeProperRange()) continue;
        proper.push_back(r);
        cells += SpCellsOf(r);
    }
    if (cellStyles)
        for (const T3DRange& r : proper)
            cellStyles->StyledParts(
                r,
                [](const TCellStyle& style) {
                    return style.ValueTypeBits() == kStyleValueTypeWrapped;
                },
                &styled);
    for (const T3DRange& part : styled)
        multi += SpCellsOf(part);
    std::vector<T3DRange> listed = styled;
    if (tree && tree->CellData())
        for (const T3DRange& given : proper) {
            T3DRange r = given;
            T3DTreeIterator walk(tree, &r);
            int32_t index = 0;
            T3DCoords c;
            while (walk.Next(index, &c)) {
                if (!tree->CellData()->InUse(index)) continue;
                const uint16_t flags = tree->CellData()->FlagsAt(index);
                if ((flags & kCellKindMask) == kCellKindSmallText2) ++kind9;
                if (std::any_of(styled.begin(), styled.end(),
                                [&](const T3DRange& s) { return s.Contains(c); }))
                    continue;
                if (!SpMultilineRecord(flags)) continue;
                ++multi;
                listed.push_back(T3DRange::Of(
                    c.col, c.row, c.plane, static_cast<int16_t>(c.col + 1),
                    static_cast<int16_t>(c.row + 1), static_cast<int16_t>(c.plane + 1)));
            }
        }
    if (multiCount) *multiCount = multi;
    if (kind9Count) *kind9Count = kind9;
    if (cellsOut) cellsOut->insert(cellsOut->end(), listed.begin(), listed.end());
    return cells;
}

bool CSpContents::PlainTextIfOneRun(int32_t index) {
    CSmallText* const richText = RichTextServer();
    TExtendedDataParams record;
    GetCellViaIndex(index, &record);
    const uint32_t part = record.value1;
    const bool single = record.Kind() == kCellKindSmallText && richText &&
                        richText->PartExists(part) && richText->NumberOfRuns(part) <= 1;
    if (single) {
        try {
            ReplaceCellText(this, index, record,
                            static_cast<uint16_t>((record.flags & ~kCellKindMask) | kCellKindText),
                            richText->Text(part));
        } catch (...) {
            FreeExtendedData(&record);
            throw;
        }
    }
    FreeExtendedData(&record);
    return single;
}

namespace {

// Whether the character has a code of the platform's Roman encoding.
bool SpRomanConverts(char16_t c) {
    uint8_t code[3];
    int32_t length = 0;
    return gScriptMngr &&
           gScriptMngr->TranslateFromOneUnicode(kEncodingWinLatin1, c, code, &length) && length > 0;
}

// The text of a plain text cell's record (its payload in 16-bit units).
std::u16string SpRecordText(const TExtendedDataParams& record) {
    std::u16string text(record.payloadLength / 2, u'\0');
    if (record.payload && !text.empty())
        std::memcpy(text.data(), record.payload, text.size() * sizeof(char16_t));
    return text;
}

// Whether the user wants the characters mapped for the symbol font: the product's application
// asks (or answers from its setting); without it the setting alone decides.
bool SpWantsSymbolMapping(const CStr& fontName) {
    if (gMivoApp) return gMivoApp->AskUserForSymbolFontMapping(fontName);
    return MappingForSymbolFontsState() == kSymbolFontsYes;
}

} // namespace

bool CSpContents::MapTextsForSymbolFont(const std::vector<T3DRange>& ranges, uint32_t tag,
                                        const TValue* value, CTextStyles* texts) {
    CSmallText* const richText = RichTextServer();
    if (!tree || !tree->CellData() || ranges.empty()) return false;
    int32_t fontIndex = 0;
    TempRef<TPX::IFontAccess> font;
    font.Attach(texts->AcquireFontForMappingForSymbolFont(tag, value, &fontIndex));
    if (!font) return false;
    // The font's use is the caller's for the time of the mapping.
    struct TFontUse {
        CTextStyles* texts;
        int32_t index;
        ~TFontUse() {
            if (index > 0) texts->DeleteAt(index);
        }
    } use{texts, fontIndex};
    TempRef<TPX::IUCS2Mapper> mapper;
    mapper.Attach(static_cast<TPX::IUCS2Mapper*>(
        font->AcquireSymbolMapping(TPX::kMapperVersion5, TPX::IID_IUCS2Mapper)));
    if (!mapper) return false;
    // The used cells of a range that are not formulas, with their kinds and data.
    const auto cellsOf = [&](const T3DRange& given) {
        std::vector<int32_t> indexes;
        T3DRange r = given;
        T3DTreeIterator walk(tree, &r);
        int32_t index = 0;
        T3DCoords c;
        while (walk.Next(index, &c))
            if (tree->CellData()->InUse(index)) indexes.push_back(index);
        return indexes;
    };
    const auto needsMapping = [&](int32_t index) {
        TExtendedDataParams record;
        GetCellViaIndex(index, &record);
        bool needs = false;
        if (!(record.flags & kCellHasFormula)) {
            if (record.Kind() == kCellKindText) {
                const std::u16string text = SpRecordText(record);
                needs = std::any_of(text.begin(), text.end(), SpRomanConverts);
            } else if ((record.Kind() == kCellKindSmallText ||
                        record.Kind() == kCellKindSmallText2) &&
                       richText) {
                needs = richText->IsMappingForSymbolFontNeededForPart(record.value1, mapper.Get());
            }
        }
        FreeExtendedData(&record);
        return needs;
    };
    size_t first = ranges.size();
    for (size_t i = 0; i < ranges.size() && first == ranges.size(); ++i) {
        const std::vector<int32_t> indexes = cellsOf(ranges[i]);
        if (std::any_of(indexes.begin(), indexes.end(), needsMapping)) first = i;
    }
    if (first == ranges.size()) return false;
    CStr name;
    font->GetName(&name);
    if (!SpWantsSymbolMapping(name)) return false;
    // The ranges before the first one hold no such cell.
    bool replaced = false;
    for (size_t i = first; i < ranges.size(); ++i)
        for (const int32_t index : cellsOf(ranges[i])) {
            TExtendedDataParams record;
            GetCellViaIndex(index, &record);
            const bool plain = record.Kind() == kCellKindText && !(record.flags & kCellHasFormula);
            std::u16string text = plain ? SpRecordText(record) : std::u16string();
            bool changed = false;
            for (char16_t& c : text)
                if (SpRomanConverts(c)) changed = mapper->MapCharacters(&c, 1) || changed;
            if (changed) {
                try {
                    ReplaceCellText(this, index, record, record.flags, text);
                } catch (...) {
                    FreeExtendedData(&record);
                    throw;
                }
                replaced = true;
            }
            FreeExtendedData(&record);
        }
    return replaced;
}

int32_t CSpContents::SetRangesTextProperty(const TRangeList& ranges, uint32_t tag,
                                           const TValue* value) {
    CSmallText* const richText = RichTextServer();
    CMivoDocument* document = MivoDocument();
    CTextStyles* texts = document ? document->TextStyles() : nullptr;
    if (!texts) return kStatusPropertyRefused;
    if (!cellStyles) return kStatusOutOfMemory;
    // A master-locked document keeps the formatting of cells whose style protects it.
    std::vector<T3DRange> widened;
    const int32_t refused = CheckRangeProtection(WidenedProperRanges(Unions(), ranges),
                                                 kStyleFormatProtected, true, &widened);
    if (widened.empty() && refused < 0) return refused;
    CUndoSp* current = Undoer();
    TSafeSpUndoGroup group(this, 0);
    if (!current) group.Begin(kSpActionSetData, nullptr);
    SaveStylesForUndo(Undoer(), ranges);
    TSpReflowLock reflow(this);
    // Texts re-encoded for a symbol font are a change even where the cells had the font.
    const bool mapped = MapTextsForSymbolFont(widened, tag, value, texts);
    // Each cell style's text style becomes its variant with the property, one variant per
    // distinct text style for the whole call; each run of cells moves its own use.
    TStyleRemapCache variants;
    int32_t result = 0;
    std::vector<T3DRange> changed;
    for (const T3DRange& r : widened) {
        const int32_t status = cellStyles->SetStyleProperty(r, tag, value, &variants);
        if (status < 0) {
            result = status;
            break;
        }
        if (status > 0) {
            result = kStatusSpRepaired;
            changed.push_back(r);
        }
    }
    // The styled texts of the cells take the character property as well.
    const bool character = (CTextStyles::TextStylesInfo(tag) & kTextStylesCharacterInfo) != 0;
    std::vector<int32_t> texted;
    if (result >= 0 && character && richText && tree && tree->CellData())
        for (const T3DRange& given : widened) {
            T3DRange r = given;
            std::vector<int32_t> indexes;
            {
                T3DTreeIterator walk(tree, &r);
                int32_t index = 0;
                T3DCoords c;
                while (walk.Next(index, &c))
                    if (tree->CellData()->InUse(index)) indexes.push_back(index);
            }
            for (const int32_t index : indexes) {
                TExtendedDataParams record;
                GetCellViaIndex(index, &record);
                const bool styled = record.Kind() == kCellKindSmallText;
                const uint32_t part = record.value1;
                FreeExtendedData(&record);
                if (!styled || !richText->PartExists(part)) continue;
                const int32_t status = richText->SetPropertyForPart(part, tag, value);
                if (status < 0) continue;  // the cell keeps its text as it was
                if (status == 0) continue; // the text had the property throughout already
                texted.push_back(index);
                if (result == 0) result = kStatusSpRepaired;
                if (std::find(changed.begin(), changed.end(), given) == changed.end())
                    changed.push_back(given);
            }
        }
    for (const int32_t index : texted)
        PlainTextIfOneRun(index);
    if (mapped) {
        if (result == 0) result = kStatusSpRepaired;
        for (const T3DRange& r : widened)
            if (std::find(changed.begin(), changed.end(), r) == changed.end()) changed.push_back(r);
    }
    if (!changed.empty()) {
        WantChange(0, 0, nullptr);
        CountStoredChange();
        group.Detach(); // an edit that changed nothing leaves no undo step
    }
    for (const T3DRange& r : changed) {
        RangeChanged(&r, tag);
        RecalcCellSizes(r, 0);
    }
    return result;
}

int32_t CSpContents::SetBackgroundProp(const TRangeList& ranges, uint32_t tag,
                                       const TValue* value) {
    // A sheet whose cells never had a fill gets its backgrounds with the first one, as a paste
    // or an import gives them.
    if (!BackgroundMatrixList()) CreateBgMatrixList(0);
    CSpMatrixBgStyleList* fills = BackgroundMatrixList();
    if (!fills) return kStatusOutOfMemory;
    CMivoDocument* document = MivoDocument();
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    // A master-locked document keeps the formatting of cells whose style protects it.
    std::vector<T3DRange> widened;
    const int32_t refused = CheckRangeProtection(WidenedProperRanges(Unions(), ranges),
                                                 kStyleFormatProtected, true, &widened);
    if (widened.empty() && refused < 0) return refused;
    CUndoSp* current = Undoer();
    TSafeSpUndoGroup group(this, 0);
    if (!current) group.Begin(kSpActionSetData, nullptr);
    SaveStylesForUndo(Undoer(), ranges);
    TSpReflowLock reflow(this);
    std::vector<T3DRange> changed;
    const int32_t result = fills->SetPropertyForRanges(widened, tag, value, styles, &changed);
    if (!changed.empty()) {
        WantChange(0, 0, nullptr);
        CountStoredChange();
        group.Detach(); // an edit that changed nothing leaves no undo step
    }
    for (const T3DRange& r : changed)
        RangeChanged(&r, tag);
    return result;
}

int32_t CSpContents::SetRangesProperty(const TRangeList& ranges, uint32_t tag, const TValue* value,
                                       uint32_t extra) {
    // Fill properties go to the backgrounds: every property of a background part, none of a
    // selection's ranges, the draw styles' own of any other target.
    if (extra == kExtraOtherRange) return SetBackgroundProp(ranges, tag, value);
    if (extra != kExtraSelRange && (CDrawStyleList::DrawStylesInfo(tag) & kDrawInfoFill))
        return SetBackgroundProp(ranges, tag, value);
    if (tag == kPropValueFormat) return SetRangesFormat(ranges, value);
    if (!TCellStyle::IsCellStyleProp(tag)) {
        // A property the document's text styles know as a character property.
        if (CTextStyles::TextStylesInfo(tag) & kTextStylesCharacterInfo)
            return SetRangesTextProperty(ranges, tag, value);
        return kStatusPropertyRefused;
    }
    if (tag == kPropCellProtection && MasterLocked()) return kStatusPropertyRefused;
    if (tag == kPropCellEntryKind) {
        const uint32_t kind = value ? static_cast<uint32_t>(value->payload) : 0;
        bool known = false;
        for (uint32_t k : kEntryKinds)
            known = known || k == kind;
        if (!known) ThrowError(kStatusSpBadEntryKind);
    }
    if (!cellStyles) return kStatusOutOfMemory;
    // A master-locked document keeps the formatting of cells whose style protects it.
    std::vector<T3DRange> widened;
    const int32_t refused = CheckRangeProtection(WidenedProperRanges(Unions(), ranges),
                                                 kStyleFormatProtected, true, &widened);
    if (widened.empty() && refused < 0) return refused;
    CUndoSp* current = Undoer();
    TSafeSpUndoGroup group(this, 0);
    if (!current) group.Begin(kSpActionSetData, nullptr);
    SaveStylesForUndo(Undoer(), ranges);
    // Cells of several lines that stay multi-line under another entry kind (formula cells,
    // protected ones) keep their alignment and wrap flag.
    std::vector<std::pair<T3DCoords, TCellStyle>> multiline;
    // The general and decimal alignments line up single lines and leave multi-line cells out;
    // the justified alignments and the wrap flag are for multi-line cells only.
    const uint32_t code = value ? static_cast<uint32_t>(value->payload) : 0;
    const bool singleOnly =
        tag == kPropCellHorizontalAlign && (code == kAlignCodeGeneral || code == kAlignCodeDecimal);
    const bool multiOnly =
        (tag == kPropCellHorizontalAlign && (code == kAlignCodeFull || code == kAlignCodeFilled)) ||
        (tag == kPropCellWrapFlag && code != 0);
    if (singleOnly || multiOnly) {
        std::vector<T3DRange> multi;
        int32_t multiCount = 0;
        const int32_t all = GetMultilineCells(widened, &multiCount, nullptr, &multi);
        TNoteAlert* note = gLoom ? gLoom->AcquireCurrentNoteAlert() : nullptr;
        if (singleOnly) {
            for (const T3DRange& cut : multi) {
                std::vector<T3DRange> rest;
                for (const T3DRange& r : widened)
                    SpCutOutRange(r, cut, &rest);
                widened.swap(rest);
            }
            if (note && multiCount > 0) note->CountNote(kStatusSpMultilineLeftOut, multiCount);
        } else {
            widened = std::move(multi);
            if (note && all > multiCount)
                note->CountNote(kStatusSpSingleLineLeftOut, all - multiCount);
        }
    }
    if (tag == kPropCellEntryKind && tree && tree->CellData())
        for (const T3DRange& given : widened) {
            T3DRange r = given;
            T3DTreeIterator walk(tree, &r);
            int32_t index = 0;
            T3DCoords c;
            while (walk.Next(index, &c))
                if (tree->CellData()->InUse(index) &&
                    SpMultilineRecord(tree->CellData()->FlagsAt(index)))
                    multiline.emplace_back(c, cellStyles->CellStyleAt(c));
        }
    const auto set = [&](TCellStyle* style) {
        return tag == kPropCellEntryKind ? SpSetEntryKind(style, tag, value)
                                         : style->SetProperty(tag, value);
    };
    int32_t result = 0;
    std::vector<T3DRange> changed;
    for (const T3DRange& r : widened) {
        const int32_t status = cellStyles->ChangeRangeStyles(r, set);
        if (status < 0) {
            result = status;
            break;
        }
        if (status > 0) {
            result = status;
            changed.push_back(r);
        }
    }
    if (tag == kPropCellEntryKind && result >= 0) {
        // The cells take the new value type.
        const auto code = static_cast<uint32_t>(value->payload);
        const uint32_t bits = code == kEntryKindText    ? kStyleValueTypeText
                              : code == kEntryKindWText ? kStyleValueTypeWrapped
                                                        : 0;
        for (const T3DRange& r : widened)
            if (FixValueTypes(r, bits)) {
                if (result == 0) result = kStatusSpRepaired;
                if (std::find(changed.begin(), changed.end(), r) == changed.end())
                    changed.push_back(r);
            }
        constexpr uint32_t kKept = kStyleAlignMask | kStyleWrap;
        if (bits == kStyleValueTypeWrapped) multiline.clear();
        for (const auto& entry : multiline) {
            const T3DCoords& cell = entry.first;
            const int32_t index = tree->FindCellIndex(cell);
            if (!index || !SpMultilineRecord(tree->CellData()->FlagsAt(index)))
                continue; // no longer multi-line
            const uint32_t own = entry.second.flags & kKept;
            const T3DRange one = T3DRange::Of(cell.col, cell.row, cell.plane, cell.col + 1,
                                              cell.row + 1, cell.plane + 1);
            cellStyles->ChangeRangeStyles(one, [own](TCellStyle* style) {
                const uint32_t kept = (style->flags & ~kKept) | own;
                if (kept == style->flags) return 0;
                style->flags = kept;
                return kStatusCellStyleChanged;
            });
        }
    }
    for (const T3DRange& r : changed) {
        FixCellsAfterStyleChange(r, tag, value);
        // Formats for formulas switched: the formulas hear their cells' formats again and the
        // numbers of the cells that now take their format are rounded to it.
        if (tag == kPropCellFormulaFormat) {
            FixValuesAfterFormatChange(r);
            if (CUndoSp* undo = Undoer()) undo->NoteFormulaFormatChange(r);
        }
    }
    if (!changed.empty()) {
        WantChange(0, 0, nullptr);
        CountStoredChange();
        group.Detach(); // an edit that changed nothing leaves no undo step
    }
    for (const T3DRange& r : changed) {
        RangeChanged(&r, tag);
        RecalcCellSizes(r, 0);
    }
    return result;
}

void CSpContents::CollectCellProps(const TRangeList& ranges, TSpSelPropCache* cache) {
    if (!cache) return;
    // A merged cell is cut out of the ranges and comes back as its first cell.
    std::vector<T3DRange> pieces;
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        T3DRange r = ranges.At(i);
        r.ValidateColRow();
        if (r.MakeProperRange()) pieces.push_back(r);
    }
    if (unions) {
        for (const TRefRange& entry : unions->Entries()) {
            T3DRange u = entry.range;
            if (!u.MakeProperRange()) continue;
            bool met = false;
            std::vector<T3DRange> rest;
            for (const T3DRange& piece : pieces) {
                T3DRange part = piece & u;
                if (!piece.Intersects(u) || !part.MakeProperRange()) {
                    rest.push_back(piece);
                    continue;
                }
                met = true;
                SpCutOutRange(piece, part, &rest);
            }
            if (met)
                rest.push_back(T3DRange::Of(u.colStart, u.rowStart, u.planeStart, u.colStart + 1,
                                            u.rowStart + 1, u.planeStart + 1));
            pieces.swap(rest);
        }
    }
    if (cellStyles) cellStyles->CollectProps(pieces, cache);
    CCellDataList* data = tree ? tree->CellData() : nullptr;
    bool plainCell = false;
    for (T3DRange piece : pieces) {
        const int64_t cells = int64_t{piece.colEnd - piece.colStart} *
                              (piece.rowEnd - piece.rowStart) * (piece.planeEnd - piece.planeStart);
        int64_t used = 0;
        if (data && !tree->IsEmpty()) {
            T3DTreeIterator walk(tree, &piece);
            int32_t index = 0;
            T3DCoords c;
            while (walk.Next(index, &c)) {
                if (!data->InUse(index)) continue;
                ++used;
                const uint16_t kind = data->FlagsAt(index) & kCellKindMask;
                cache->kinds |= static_cast<uint16_t>(1u << kind);
                if (kind >= kCellKindDate && kind <= kCellKindSmallText)
                    cache->summary |= kSpSummaryTexts;
                // A component's cell is no ordinary cell.
                if (kind != kCellKindTenant) plainCell = true;
            }
        }
        if (used < cells) {
            cache->kinds |= 1u << kCellKindNone;
            plainCell = true;
        }
    }
    if (plainCell)
        cache->values.AddToList(kTypeTag, static_cast<uintptr_t>(kSpPlainCellValue), false);
}
