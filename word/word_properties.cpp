// CWordContents: the property table of the text. The text answers its own settings (flag bits,
// separator factors, the reflow options, the footnote marks string) and the counts and metrics
// of ranges; everything else goes to the component. A change of a setting lays the text out
// again as the setting needs, tells the observers and marks the text dirty.
#include "word/word_contents.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/kernel/value_list_iterator.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "word/text_selection_value.h"
#include "word/word_element_properties.h"
#include "word/word_style_properties.h"
#include "components/styles/style_index_list.h"
#include "text/styles/text_styles.h"
#include "word/word_module.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"
#include "storage/documents/index_list.h"
#include "word/index_entries.h"
#include "word/word_calc_interface.h"
#include "word/word_sequential_access.h"
#include "word/word_text_access.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// What the text gives: its own flavours (kPropGivenFlavors) and the flavours of its value
// (kPropValueFlavors, kPropTransferFlavors), each a list of tags.
constexpr uint32_t kPropGivenFlavors = 0x7D14A;
// What the text accepts from a paste or a drop: a list of tags.
constexpr uint32_t kPropAcceptedFlavors = 0x7D15A;
constexpr uint32_t kPropValueFlavors = 0x7D0FA;
constexpr uint32_t kPropTransferFlavors = 0x8D82A;
// The flavours themselves: a piece of text, a range dragged within texts, the print handler.
constexpr uint32_t kFlavorWordText = 0x15E5842;
constexpr uint32_t kFlavorWordRange = 0x1499000;
constexpr uint32_t kPropPrintHandler = 0x8709A;

// The component's answer after the text's own: the text has answered when the component does
// not add to it.
int32_t ComponentAddsItsOwn(CWordContents* text, uint32_t tag, TValue* out, const TValue* param) {
    const int32_t status = text->CMivoComponent::GetProperty(tag, out, param, false);
    return status == kStatusRefused ? 0 : status;
}

// Boolean properties backed by a bit of the flag word.
struct TFlagProperty {
    uint32_t tag;
    uint32_t bit;
};
constexpr TFlagProperty kFlagProperties[] = {
    {kPropHyphenation, kTextFlagHyphenation},
    {kPropBalancedColumns, kTextFlagBalanceColumns},
    {kPropComposeBit4, kTextFlagOwnSpacing},
    {kPropNotesAtEnd, kTextFlagNotesAtEnd},
    {kPropRestartNumbers, kTextFlagRestartNumbers},
    {kPropFootnoteMarks, kTextFlagFootnoteMarks},
    {kPropWidestSegment, kTextFlagWidestSegment},
    {kPropWholePoints, kTextFlagWholePoints},
    {kPropNoRecalculation, kTextFlagNoRecalculation},
    {kPropVerticalText, kTextFlagVertical},
};

const TFlagProperty* FlagProperty(uint32_t tag) {
    for (const TFlagProperty& p : kFlagProperties)
        if (p.tag == tag) return &p;
    return nullptr;
}

// The list separator of the application's number settings.
char16_t ApplicationListSeparator() {
    TScanValueInfo* info = TArithmetic::ApplScanInfo();
    return info ? static_cast<char16_t>(info->listSeparator) : u',';
}

void Exchange(std::u16string* text, char16_t from, char16_t to) {
    if (text->empty() || from == to) return;
    std::replace(text->begin(), text->end(), from, to);
}

} // namespace

std::u16string CWordContents::SwapListSeparator(const std::u16string& text, bool forStorage) {
    std::u16string out = text;
    const char16_t shown = ApplicationListSeparator();
    if (forStorage)
        Exchange(&out, shown, kStoredListSeparator);
    else
        Exchange(&out, kStoredListSeparator, shown);
    return out;
}

bool CWordContents::BodyIsEmpty() const {
    return textBlocks && textBlocks->PosOfTP(bodyRange.start) == textBlocks->PosOfTP(bodyRange.end);
}

int32_t CWordContents::GetWholeTextProperty(uint32_t tag, TValue* out, const TValue* param, bool) {
    if (const TFlagProperty* flag = FlagProperty(tag)) {
        // Restarted numbers mean nothing while the notes are collected at the end.
        if (tag == kPropRestartNumbers && (textFlags & kTextFlagNotesAtEnd)) return kStatusRefused;
        if (out) out->Set(kTypeBoolean, (textFlags & flag->bit) ? 1 : 0);
        // Whole points do not apply to vertical text: the request goes on.
        if (tag == kPropWholePoints && (textFlags & kTextFlagVertical))
            return kStatusWrongDirection;
        return 0;
    }
    switch (tag) {
    case kPropBodyEmpty:
        if (out) out->Set(kTypeBoolean, BodyIsEmpty() ? 1 : 0);
        return 0;
    case kPropFixedKindsCopy:
        if (!(textFlags & kTextFlagFixedKinds)) return kStatusRefused;
        if (out) out->Set(kTypeInt32, 1);
        return 0;
    case kPropTextRulerKind:
        if (out) out->Set(kTypeInt16Value, 32);
        return 0;
    case kPropColumnRuleLine:
    case kPropFootnoteRuleLine: {
        CDrawStyleList* styles = DocumentDrawStyles();
        if (!styles) return kStatusRefused;
        return styles->GetLineStyleProp(
            tag == kPropColumnRuleLine ? columnRuleStyle : footnoteRuleStyle, tag, out, false);
    }
    case kPropRuleLengthFactor:
    case kPropRuleWidthFactor:
        if (out)
            out->Set(kTypeFixedRatio,
                     static_cast<uint32_t>(tag == kPropRuleLengthFactor ? ruleLengthFactor
                                                                        : ruleWidthFactor));
        return 0;
    case kPropReflowOptions:
        if (out) out->Set(kTypeBoolean, reflowOptions == kReflowOptionsAll ? 1 : 0);
        return 0;
    case kPropValueFlavors:
    case kPropTransferFlavors:
        // The text gives a sequential reader and a print handler of itself.
        if (out) {
            out->AddToList(kTypeTag, uintptr_t{kCTextAccessClassTag}, false);
            out->AddToList(kTypeTag, uintptr_t{kPropPrintHandler}, false);
        }
        return ComponentAddsItsOwn(this, tag, out, param);
    case kPropAcceptedFlavors:
        // What a paste or a drop may put in: a dragged range, a piece of text, a reader (which
        // the import translators of other formats give), the two formula kinds, text and a
        // component.
        if (!out) return 0;
        out->AddToList(kTypeTag, uintptr_t{kFlavorWordRange}, false);
        for (const uint32_t flavor : {kFlavorWordText, kCTextAccessClassTag, kPutFormula,
                                      kPutFormulaLocal, kKindText, kCMivoComponentClassTag})
            out->AddToList(kTypeTag, uintptr_t{flavor}, true);
        return 0;
    case kPropGivenFlavors:
        // A piece of text always; a range also as a reader, as a dragged range when it is one,
        // and as a text and a component. The whole text gives what every component gives.
        if (!out) return 0;
        out->AddToList(kTypeTag, uintptr_t{kFlavorWordText}, true);
        if (!param || param->IsEmpty()) return ComponentAddsItsOwn(this, tag, out, param);
        out->AddToList(kTypeTag, uintptr_t{kCTextAccessClassTag}, true);
        if (param->typeId == kFlavorWordRange)
            out->AddToList(kTypeTag, uintptr_t{kFlavorWordRange}, true);
        out->AddToList(kTypeTag, uintptr_t{kCWordContentsClassTag}, true);
        out->AddToList(kTypeTag, uintptr_t{kCMivoComponentClassTag}, true);
        return 0;
    case kPropTextAccess: {
        // A range that designates no text of this one: the request goes on.
        IVLUnknown* face = nullptr;
        try {
            face = AcquireTextAccessInterface(param, IID_ISorvexTextAccess);
        } catch (CException* e) {
            e->Release();
        }
        if (!face) return kStatusInsertionRefused;
        if (out) out->Set(face);
        face->Release();
        return 0;
    }
    case kCTextAccessClassTag: {
        // The sequential reader over the range the parameter designates (the body without).
        if (!out) return 0;
        CWordTextAccess* access = nullptr;
        try {
            access = new CWordTextAccess(this, param);
        } catch (CException* e) {
            e->Release();
            return kStatusInsertionRefused;
        }
        out->Set(access, kTypeWordTextAccessRef);
        access->Release();
        return 0;
    }
    case kPropRevealRange:
        if (out) out->Set(kTypeBoolean, 1);
        return 0;
    case kPropComponentToken: {
        // Over a range: the component placed at the floating object that starts it, taken
        // from the object's tenant. Any other request goes on.
        if (!out || !param || IsA(kCSmallTextClassTag)) break;
        TTextRangeInfo range;
        try {
            if (!ValueToTextRange(param, &range, false, false)) return kStatusNoTextRange;
        } catch (CException* e) {
            e->Release();
            return kStatusNoTextRange;
        }
        const int32_t from =
            std::min(textBlocks->PosOfTP(range.start), textBlocks->PosOfTP(range.end));
        textBlocks->FreeTP(range.start);
        textBlocks->FreeTP(range.end);
        TToken token;
        if (!FloatingComponentAt(from, &token, nullptr)) return kStatusNoTextRange;
        out->Set(&token, true);
        return 0;
    }
    case kPropFootnoteMarksString: {
        if (!out) return 0;
        std::u16string shown;
        CWordModuleDocument* module = WordModuleDocument();
        CStrList* strings = module ? module->StrList(true) : nullptr;
        if (strings && moduleStringIndex > 0 && strings->ElementValid(moduleStringIndex)) {
            CStr stored;
            strings->GetAt(moduleStringIndex, &stored);
            shown = SwapListSeparator(stored.ToUTF16(), false);
        }
        auto* str = new CStr(shown.c_str());
        out->Set(str, kCStrClassTag);
        str->Release();
        return 0;
    }
    default:
        break;
    }
    (void)param;
    return kStatusRefused;
}

int32_t CWordContents::CountInRange(uint32_t tag, const TTextRangeInfo& range) {
    const int32_t from = textBlocks->PosOfTP(range.start);
    const int32_t to = textBlocks->PosOfTP(range.end);
    const int32_t start = std::min(from, to);
    const int32_t end = std::max(from, to);
    if (tag == kPropCharacterCount) return end - start;
    int32_t count = 0;
    TBlockCursor cursor(textBlocks, start);
    bool inWord = false;
    for (int32_t at = start; at < end; ++at) {
        const char16_t c = cursor.NextChar();
        if (tag == kPropParagraphCount) {
            if (c == kParagraphEnd || c == kPartSeparator || c == kEndOfTextMark) ++count;
            continue;
        }
        const bool word = cursor.IsWordCharAt(at);
        if (word && !inWord) ++count;
        inWord = word;
    }
    return count;
}

int32_t CWordContents::GetRangeProperty(uint32_t tag, TValue* out, const TValue* param) {
    switch (tag) {
    case kPropCharacterCount:
    case kPropWordCount:
    case kPropParagraphCount: {
        if (!out) return 0;
        // One count for each range of the parameter.
        TValueListIterator it(param, false);
        int32_t status = kStatusRefused;
        for (TValue* element = nullptr; it.PlusPlus(&element);) {
            TTextRangeInfo range;
            if (!ValueToTextRange(element, &range, true, false)) continue;
            const int32_t count = CountInRange(tag, range);
            textBlocks->FreeTP(range.start);
            textBlocks->FreeTP(range.end);
            out->AddToList(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(count)), true);
            status = 0;
        }
        if (!param) {
            TTextRangeInfo range;
            if (ValueToTextRange(nullptr, &range, true, false)) {
                const int32_t count = CountInRange(tag, range);
                textBlocks->FreeTP(range.start);
                textBlocks->FreeTP(range.end);
                out->Set(kTypeInt32, static_cast<uint32_t>(count));
                status = 0;
            }
        }
        return status;
    }
    case kPropMetricsLineHeight:
    case kPropMetricsAscent:
    case kPropMetricsDescent: {
        if (!out) return 0;
        // One running maximum for the whole request: each range answers the largest value
        // seen so far.
        Fixed largest = static_cast<Fixed>(0x80000000);
        auto measure = [&](const TValue* element) {
            TTextRangeInfo range;
            if (!ValueToTextRange(element, &range, true, false)) return false;
            const bool any = LargestRunMetric(tag, range, &largest);
            textBlocks->FreeTP(range.start);
            textBlocks->FreeTP(range.end);
            return any;
        };
        int32_t status = kStatusRefused;
        if (!param) {
            if (measure(nullptr)) out->Set(kTypeFixed, static_cast<uint32_t>(largest));
            return 0;
        }
        TValueListIterator it(param, false);
        for (TValue* element = nullptr; it.PlusPlus(&element);) {
            status = 0;
            if (measure(element))
                out->AddToList(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(largest)),
                               true);
        }
        return status;
    }
    default:
        return kStatusRefused;
    }
}

bool CWordContents::LargestRunMetric(uint32_t tag, const TTextRangeInfo& range, Fixed* largest) {
    if (!styleRuns || !textBlocks) return false;
    const int32_t from = textBlocks->PosOfTP(range.start);
    const int32_t to = textBlocks->PosOfTP(range.end);
    const int32_t start = std::min(from, to);
    const int32_t end = std::max(from, to);
    const int32_t runs = styleRuns->Runs();
    const int32_t textEnd = textBlocks->TextLength();
    bool any = false;
    for (int32_t i = 1; i <= runs; ++i) {
        // Each run sets the character style up to the next (a paragraph run its paragraph
        // style's own).
        const int32_t runStart = textBlocks->PosOfTP(styleRuns->RunAt(i).start);
        const int32_t runEnd =
            i < runs ? textBlocks->PosOfTP(styleRuns->RunAt(i + 1).start) : textEnd;
        // An empty range measures the run it stands in.
        const bool inside = start == end
                                ? runStart <= start && (start < runEnd || runEnd == textEnd)
                                : runStart < end && runEnd > start;
        if (!inside) continue;
        CCharStyle* style = styleRuns->RunCharStyle(i);
        if (!style) continue;
        TCharStyleMetric metric;
        style->GetDrawingStyle().CharStyleMetric(&metric);
        Fixed value = metric.values[kMetricAscent];
        if (tag == kPropMetricsDescent) value = metric.values[kMetricDescent];
        if (tag == kPropMetricsLineHeight)
            value = metric.values[kMetricHeight] - metric.values[kMetricDepth];
        *largest = std::max(*largest, value);
        any = true;
    }
    return any;
}

namespace {

// A formula's result and the character style it is in.
struct TResultStyle {
    uint32_t code = 0;
    int32_t from = 0, to = 0;
    int32_t style = 0;
};

// The results of the text's formulas that overlap or touch start..end, with their styles (a
// result is written in one style, the one at its start).
std::vector<TResultStyle> ResultStylesIn(CWordContents* text, int32_t start, int32_t end) {
    std::vector<TResultStyle> found;
    CFormulas* list = text->Formulas(false);
    for (int32_t i = 1; list && text->TextBlocks() && text->StyleRuns() && i <= list->Count();
         ++i) {
        const uint32_t code = ElementCode(list->Kind(), i);
        TTextElemRecord record;
        if (!list->GetTextElem(code, &record) || !record.head.Valid()) continue;
        int32_t a = 0, b = 0;
        CCharStyle* style = text->FormulaResultStyle(record, &a, &b);
        if (a == b || b < start || a > end) continue;
        if (style && style->Index() > 0) found.push_back({code, a, b, style->Index()});
    }
    return found;
}

} // namespace

int32_t CWordContents::RestoreRecordOf(uint32_t tag, const TValue* param, TValue* out) {
    TTextRangeInfo range;
    if (!ValueToTextRange(param, &range, true, false)) return kStatusNoTextRange;
    const int32_t from = textBlocks->PosOfTP(range.start);
    const int32_t to = textBlocks->PosOfTP(range.end);
    textBlocks->FreeTP(range.start);
    textBlocks->FreeTP(range.end);
    const int32_t start = std::min(from, to);
    const int32_t end = std::max(from, to);
    const bool paragraphs = tag == kPropApplyParaStyle;
    TRecord record(kRecordTypeRestore);
    int32_t key = 0;
    const int32_t runs = styleRuns->Runs();
    // The notes behind the main text are styled by runs too.
    const int32_t textEnd = StyledTextEnd();
    for (int32_t i = 1; i <= runs; ++i) {
        const TStyleRun run = styleRuns->RunAt(i);
        if ((paragraphs && !styleRuns->IsParaRun(run)) || run.style <= 0) continue;
        // A paragraph run's characters are in the paragraph style's own character style: the
        // record keeps that one for them, so that replaying it restores them too.
        int32_t style = run.style;
        if (!paragraphs) {
            CCharStyle* own = styleRuns->RunCharStyle(i);
            style = own ? own->Index() : 0;
            if (style <= 0) continue;
        }
        int32_t runStart = textBlocks->PosOfTP(run.start);
        // The run lasts to the next run of its kind (or the end of the text and its notes).
        int32_t runEnd = textEnd;
        for (int32_t j = i + 1; j <= runs; ++j) {
            const TStyleRun after = styleRuns->RunAt(j);
            if (paragraphs && !styleRuns->IsParaRun(after)) continue;
            runEnd = textBlocks->PosOfTP(after.start);
            break;
        }
        runStart = std::max(runStart, start);
        runEnd = std::min(runEnd, end);
        if (runStart >= runEnd && !(runStart == runEnd && start == end)) continue;
        const TTextRange part{textBlocks->NewTPAt(runStart, 0), textBlocks->NewTPAt(runEnd, 0), 0};
        TValue* value = NewSelectionValue(&part, nullptr, 0, nullptr);
        // The record holds a use of the run's style until it is freed.
        if (TTextSelectionRecord* selection = TextSelectionRecord(value)) {
            selection->style = static_cast<int16_t>(style);
            UseStyle(style);
        }
        record.AddElement(static_cast<uint32_t>(++key), value, false);
        value->Release();
    }
    // A formula's result is written anew as a whole, after the record was made (a change
    // recalculates the formulas it reaches), and a run's pointers do not follow that: each
    // result the range reaches, or touches, is kept by its formula with its style.
    if (!paragraphs && start < end)
        for (const TResultStyle& result : ResultStylesIn(this, start, end)) {
            const TTextRange over{textBlocks->NewTPAt(result.from, 0),
                                  textBlocks->NewTPAt(result.to, 0), 0};
            TValue* value = ElementSelectionValue(static_cast<int32_t>(result.code), &over);
            if (TTextSelectionRecord* selection = TextSelectionRecord(value)) {
                selection->style = static_cast<int16_t>(result.style);
                UseStyle(result.style);
            }
            record.AddElement(static_cast<uint32_t>(++key), value, false);
            value->Release();
        }
    if (paragraphs) {
        const TTextRange whole{textBlocks->NewTPAt(start, 0), textBlocks->NewTPAt(end, 0), 0};
        TValue* value = NewSelectionValue(&whole, nullptr, 0, nullptr);
        record.AddElement(kKeyRestoreWholeRange, value, false);
        value->Release();
    }
    if (out) out->Set(&record, true);
    return 0;
}

int32_t CWordContents::ReplayRestoreRecord(uint32_t tag, const TValue* value) {
    const auto* record = static_cast<const TRecord*>(value);
    TempRef<TValue> whole(record->LookupElement(kKeyRestoreWholeRange));
    const bool paragraphs = tag == kPropApplyParaStyle || whole;
    int32_t result = 0;
    // The span of the replayed runs, whose formulas show their values in the styles' formats.
    int32_t from = INT32_MAX, to = INT32_MIN;
    for (int32_t i = 1;; ++i) {
        TempRef<TValue> element(record->LookupElement(static_cast<uint32_t>(i)));
        if (!element) break;
        TTextSelectionRecord* selection = TextSelectionRecord(element.Get());
        if (!selection || selection->style < 1 || !selection->start || !selection->end) continue;
        // A run whose characters were written again since (a formula's new result) has its
        // ends the other way round: its characters lie between them all the same.
        int32_t first = selection->start, last = selection->end;
        // A formula's result is where its formula has it now.
        if ((selection->flags & kSelectionHasPart) && !paragraphs) {
            TTextElemRecord result;
            CFormulas* list = Formulas(false);
            if (!list || ElementKind(static_cast<uint32_t>(selection->part)) != kElemKindFormula ||
                !list->GetTextElem(static_cast<uint32_t>(selection->part), &result) ||
                !result.head.Valid())
                continue;
            first = result.head.range.start;
            last = result.head.range.end;
        }
        const int32_t a = textBlocks->PosOfTP(first);
        const int32_t b = textBlocks->PosOfTP(last);
        if (a > b) std::swap(first, last);
        from = std::min(from, std::min(a, b));
        to = std::max(to, std::max(a, b));
        if (paragraphs)
            ApplyParagraphStyle(first, last, selection->style);
        else
            ChangeCharProperty(first, last, selection->style);
        // Each run lays itself out again, unless the record covers whole paragraphs.
        if (!whole) {
            const TTextRange range{first, last, 0};
            textBlocks->InvalidateRange(&range, kInvalidateLayout);
        }
        result = kStatusChanged;
    }
    if (whole)
        if (TTextSelectionRecord* selection = TextSelectionRecord(whole.Get())) {
            const TTextRange range{selection->start, selection->end, 0};
            textBlocks->InvalidateRange(&range, kInvalidateLayout);
        }
    // Undone or redone, a style change recalculates the formulas it reaches, as the change did.
    if (result != 0 && from <= to) RecalcFormulasForProperty(tag, from, to);
    return result;
}

CDrawStyleList* CWordContents::DocumentDrawStyles() const {
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    return document ? document->DrawStyleList() : nullptr;
}

int16_t* CWordContents::SeparatorRuleOf(const TValue* param) {
    const TTextSelectionRecord* selection = param ? TextSelectionRecord(param) : nullptr;
    if (!selection) return nullptr;
    if (selection->flags & kSelectionColumnRule) return &columnRuleStyle;
    if (selection->flags & kSelectionFootnoteRule) return &footnoteRuleStyle;
    return nullptr;
}

namespace {

// The codes of the valid elements of the list that lie inside the range, in text order.
std::vector<uint32_t> ElementsInRange(CCalculatedText* list, CTextBlockList* blocks,
                                      const TTextRange& range) {
    std::vector<std::pair<int32_t, uint32_t>> found;
    for (int32_t i = 1; list && i <= list->Count(); ++i) {
        const uint32_t code = ElementCode(list->Kind(), i);
        TTextElemRecord record;
        if (!list->GetTextElem(code, &record) || !record.head.Valid()) continue;
        if (!(blocks->CompareRanges(record.head.Range(), range) & 0x2)) continue;
        found.emplace_back(blocks->PosOfTP(record.head.range.start), code);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint32_t> codes;
    for (const auto& [at, code] : found)
        codes.push_back(code);
    return codes;
}

// The range of a request, with its pointers freed when the request ends.
struct TRequestRange {
    CWordContents* text;
    TTextRangeInfo range;
    bool valid = false;
    TRequestRange(CWordContents* owner, const TValue* param) : text(owner) {
        valid = text->ValueToTextRange(param, &range, true, false);
    }
    ~TRequestRange() {
        if (!valid) return;
        text->TextBlocks()->FreeTP(range.start);
        text->TextBlocks()->FreeTP(range.end);
    }
    TTextRange Range() const { return {range.start, range.end, 0}; }
    TRequestRange(const TRequestRange&) = delete;
    TRequestRange& operator=(const TRequestRange&) = delete;
};

// Part mask, part bits and whether a request of the floating objects is meant for their frame.
struct TFramePart {
    uint32_t tag;
    uint16_t mask;
    uint16_t bits;
    bool frame;
};

TFramePart FramePartOf(uint32_t tag, const TTextSelectionRecord* selection, bool mapPreferences) {
    const bool frame = selection && (selection->flags & kSelectionFrameParts);
    TFramePart part{tag, static_cast<uint16_t>(frame ? 3 : 2),
                    static_cast<uint16_t>(frame ? selection->flags & kSelectionFrameParts : 0),
                    frame};
    if (mapPreferences && tag == kPropFrameLinePreference)
        part = {kPropFrameLine, 1, kSelectionFrameLine, true};
    else if (mapPreferences && tag == kPropFrameFillPreference)
        part = {kPropFrameFill, 2, kSelectionFrameFill, true};
    return part;
}

} // namespace

int32_t CWordContents::GetElementProperty(uint32_t tag, TValue* out, const TValue* param,
                                          bool recordForm, bool* taken) {
    *taken = false;
    if (!param) return 0;
    const TTextSelectionRecord* selection = TextSelectionRecord(param);
    const bool frameSelection = selection && (selection->flags & kSelectionFrameParts);
    const bool floating = floatingObjects && floatingObjects->ValidCount() > 0;
    // A frame is only there with a floating object.
    if (frameSelection && !floating) {
        *taken = true;
        return kStatusRefused;
    }
    const TElementPropertyCalls& calls = ElementPropertyCalls();
    int32_t status = 0;
    if (floating && calls.getFloating && (frameSelection || HasTextRange(param))) {
        TRequestRange request(this, param);
        if (!request.valid) return 0;
        TFramePart part = FramePartOf(tag, selection, true);
        CDrawStyleList* styles = DocumentDrawStyles();
        if (!part.frame && styles) {
            // A fill property asked of a range holding a floating object is its frame's fill.
            const uint16_t kind = styles->PropertyInfo(tag);
            if ((kind & 0x3) == 0x2 && floatingObjects->FindFirstTextElem(request.Range())) {
                part.frame = true;
                part.bits = kSelectionFrameFill;
            }
        }
        const uint16_t kind = styles ? styles->PropertyInfo(part.tag) : 0;
        if (TagListContains(kFloatingObjectTags, part.tag) ||
            (part.bits && part.frame && (kind & part.mask))) {
            *taken = true;
            TRecord record(kRecordTypeRestore);
            uint32_t key = 0;
            for (const uint32_t code :
                 ElementsInRange(floatingObjects, textBlocks, request.Range())) {
                if (!recordForm) {
                    status =
                        calls.getFloating(floatingObjects, part.bits, code, part.tag, out, false);
                    continue;
                }
                TValue value;
                if (calls.getFloating(floatingObjects, part.bits, code, part.tag, &value, true) < 0)
                    continue;
                TValue address(kTypeAddressPart, code);
                record.AddElement(++key, &address, true);
                record.AddElement(++key, &value, true);
            }
            if (recordForm && key > 0) {
                TValue bits(kTypeUInt16, static_cast<uint16_t>(part.bits & kSelectionFrameParts));
                record.AddElement(kKeyRestoreFrameParts, &bits, true);
                if (out) out->Set(&record, true);
            }
            return status;
        }
    }
    if (hyperLinks && hyperLinks->ValidCount() > 0 && calls.getLink &&
        TagListContains(kHyperLinkTags, tag) && HasTextRange(param)) {
        TRequestRange request(this, param);
        if (request.valid && hyperLinks->FindFirstTextElem(request.Range())) {
            *taken = true;
            for (const uint32_t code : ElementsInRange(hyperLinks, textBlocks, request.Range()))
                status = calls.getLink(hyperLinks, code, tag, out);
            return status;
        }
    }
    return 0;
}

int32_t CWordContents::SetElementProperty(uint32_t tag, const TValue* value, const TValue* param,
                                          bool* taken) {
    *taken = false;
    if (!param) return 0;
    const TTextSelectionRecord* selection = TextSelectionRecord(param);
    const bool frameSelection = selection && (selection->flags & kSelectionFrameParts);
    const TElementPropertyCalls& calls = ElementPropertyCalls();
    int32_t status = 0;
    if (floatingObjects && floatingObjects->ValidCount() > 0 && calls.setFloating &&
        (frameSelection || HasTextRange(param))) {
        TRequestRange request(this, param);
        if (!request.valid) return 0;
        const TFramePart part = FramePartOf(tag, selection, false);
        CDrawStyleList* styles = DocumentDrawStyles();
        const uint16_t kind = styles ? styles->PropertyInfo(tag) : 0;
        if (TagListContains(kFloatingObjectSetTags, tag) ||
            (part.bits && part.frame && (kind & part.mask))) {
            *taken = true;
            bool changed = false;
            for (const uint32_t code :
                 ElementsInRange(floatingObjects, textBlocks, request.Range())) {
                status = calls.setFloating(floatingObjects, part.bits, code, tag, value);
                if (status <= 0) continue;
                // The object's paragraphs make room for its new size.
                TTextElemRecord record;
                if (floatingObjects->GetTextElem(code, &record)) {
                    const TTextRange range = record.head.Range();
                    textBlocks->ReflowParagraphs(&range, true, false);
                }
                changed = true;
            }
            if (changed) InvalidateVisibleViews();
            return status;
        }
    }
    if (hyperLinks && hyperLinks->ValidCount() > 0 && calls.setLink &&
        TagListContains(kHyperLinkTags, tag) && HasTextRange(param)) {
        TRequestRange request(this, param);
        if (request.valid && hyperLinks->FindFirstTextElem(request.Range())) {
            *taken = true;
            for (const uint32_t code : ElementsInRange(hyperLinks, textBlocks, request.Range()))
                status = calls.setLink(hyperLinks, code, tag, value);
            return status;
        }
    }
    return 0;
}

int32_t CWordContents::ReplayFloatingRecord(uint32_t tag, const TRecord* record,
                                            uint16_t partBits) {
    const TElementPropertyCalls& calls = ElementPropertyCalls();
    if (!floatingObjects || !calls.setFloating) return kStatusRefused;
    int32_t status = 0;
    bool changed = false;
    for (uint32_t key = 1;; key += 2) {
        TempRef<TValue> address(record->LookupElement(key));
        TempRef<TValue> value(record->LookupElement(key + 1));
        if (!address || !value) break;
        if (address->typeId != kTypeAddressPart || IsPlainAddressPart(address.Get())) continue;
        status = calls.setFloating(floatingObjects, partBits,
                                   static_cast<uint32_t>(address->payload), tag, value.Get());
        changed = changed || status > 0;
    }
    if (changed) InvalidateVisibleViews();
    return status;
}

int32_t CWordContents::GetStyleProperty(uint32_t tag, TValue* out, const TValue* param,
                                        bool recordForm, bool* taken) {
    *taken = false;
    if (!textStyles || !param || !HasTextRange(param)) return 0;
    const uint32_t kind = textStyles->PropertyInfo(tag) & kTextStyleInfoMask;
    if (!kind) return 0;
    const TStylePropertyCalls& calls = StylePropertyCalls();
    const bool character = kind & kTextStyleInfoChar;
    // The request goes on while nothing can answer it.
    if (character ? !calls.getCharProperty : !recordForm && !calls.styleIndexesOfValue) return 0;
    *taken = true;
    if (!out) return 0;
    if (!character && recordForm) return RestoreRecordOf(kPropApplyParaStyle, param, out);
    int32_t status = 0;
    TValueListIterator it(param, false);
    for (TValue* element = nullptr; it.PlusPlus(&element);) {
        if (character) {
            status = calls.getCharProperty(this, tag, out, element, recordForm);
            continue;
        }
        // The sheet decides how the paragraph styles of the range combine into one answer.
        TStyleIndexList indexes;
        if (!calls.styleIndexesOfValue(this, element, kStyleIndexesParagraph, &indexes)) continue;
        status = textStyles->GetStylePropertyForList(&indexes, tag, out);
    }
    return status;
}

int32_t CWordContents::SetStyleProperty(uint32_t tag, const TValue* value, const TValue* param,
                                        bool relative, int32_t symbolFontMode, bool* taken) {
    *taken = false;
    const TStylePropertyCalls& calls = StylePropertyCalls();
    switch (tag) {
    case kPropComponentToken:
    case kPropNewComponent:
        if (!calls.placeComponent) return 0;
        *taken = true;
        if (!value || value->IsEmpty() ||
            (param && param->typeId == kTypeAddressPart && IsPlainAddressPart(param)))
            return kStatusRefused;
        return calls.placeComponent(this, tag, value, param);
    case kPropFormulaText:
    case kPropFormulaTextLocal:
        if (!calls.insertFormula || (param && param->typeId == kTypeFormulaParameter)) return 0;
        *taken = true;
        return calls.insertFormula(this, tag, value, param);
    case kPropChapterName:
        if (!calls.insertChapter) return 0;
        *taken = true;
        return calls.insertChapter(this, value, param);
    case kPropRevealRange:
        if (!calls.revealAndSelect) return 0;
        *taken = true;
        return value && value->GetBoolean() ? calls.revealAndSelect(this, param) : 0;
    default:
        break;
    }
    const uint32_t kind = textStyles ? textStyles->PropertyInfo(tag) & kTextStyleInfoMask : 0;
    if (!kind || !calls.setCharProperty || !calls.applyParagraphStyle) return 0;
    *taken = true;
    // Without a range the whole body is meant.
    TempRef<TValue> whole;
    if (!param) {
        const TTextRange body{textBlocks->NewTPAt(textBlocks->PosOfTP(bodyRange.start), 0),
                              textBlocks->NewTPAt(textBlocks->PosOfTP(bodyRange.end), 0), 0};
        whole = TempRef<TValue>(NewSelectionValue(&body, nullptr, 0, nullptr));
        param = whole.Get();
    }
    if (kind & kTextStyleInfoChar)
        return calls.setCharProperty(this, tag, value, param, relative, symbolFontMode);
    return calls.applyParagraphStyle(this, tag, value, param, relative);
}

int32_t CWordContents::GetProperty(uint32_t tag, TValue* out, const TValue* param,
                                   bool recordForm) {
    if (tag == kPropCalcInterface && out) {
        out->Set(kTypeCalcInterface,
                 reinterpret_cast<uintptr_t>(static_cast<CCalcInterface*>(CalcInterface())));
        return 0;
    }
    if (tag == kPropIndexHeader) return IndexHeaderProperty(this, out, param);
    // A separator line's properties are those of its line style.
    if (const int16_t* rule = SeparatorRuleOf(param)) {
        CDrawStyleList* styles = DocumentDrawStyles();
        return styles ? styles->GetLineStyleProp(*rule, tag, out, recordForm) : kStatusRefused;
    }
    if (recordForm && (tag == kPropApplyCharStyle || tag == kPropApplyParaStyle) && param)
        return RestoreRecordOf(tag, param, out);
    // A formula put into a range keeps its own undo (the text's typing record of the range),
    // so that it joins the step of the action that made it.
    if (recordForm && (tag == kPropFormulaText || tag == kPropFormulaTextLocal) && param &&
        HasTextRange(param))
        return kStatusNoUndoNeeded;
    int32_t status = GetWholeTextProperty(tag, out, param, recordForm);
    if (status >= 0) return status;
    bool taken = false;
    status = GetElementProperty(tag, out, param, recordForm, &taken);
    if (taken) return status;
    status = GetRangeProperty(tag, out, param);
    if (status != kStatusRefused) return status;
    status = GetStyleProperty(tag, out, param, recordForm, &taken);
    if (taken) return status;
    return CMivoComponent::GetProperty(tag, out, param, recordForm);
}

int32_t CWordContents::SetProperty(uint32_t tag, const TValue* value, const TValue* param) {
    return SetPropertyForRange(tag, value, param, false, 2);
}

void CWordContents::InvalidateFootnoteElements() {
    if (!footnotes) return;
    ITextElementList* list = ElementList(kListFootnotes, false);
    if (!list) return;
    for (int32_t i = 1; i <= list->ElementCount(); ++i) {
        TTextRange range;
        if (list->ElementRange(i, &range)) textBlocks->InvalidateRange(&range, kInvalidateLayout);
    }
    // The notes' marks change with their references: the text's own windows measure the notes
    // again.
    if (openViewCount > 0) TellViewsOfInvalidation(-1);
}

void CWordContents::RecordSettingUndo(uint32_t tag, bool before) {
    // Only in a user's step: a text set up by an import or a script outside one records nothing.
    CUndoBehavior* undo = UndoBehavior();
    CUIThread* thread = CUIThread::Current();
    if (!undo || !undo->Recording() || !thread || thread->UndoGroupId() == 0) return;
    try {
        TToken property(this, tag, nullptr);
        TValue old(kTypeBoolean, static_cast<uintptr_t>(before ? 1 : 0));
        TSafeObjPtr record(new CPropertyUndoer(nullptr, tag, &property, false, &old, false));
        undo->AddUndo(static_cast<CUndoer*>(record.Get()));
    } catch (CException* e) {
        // The change stands; what came before it can no longer be undone in order.
        e->Release();
        undo->KillUndo();
    }
}

void CWordContents::RecordElementUndo(uint32_t tag, TValue* range, TValue* before) {
    // Only in a user's step, as a setting of the text's own is.
    CUndoBehavior* undo = UndoBehavior();
    CUIThread* thread = CUIThread::Current();
    if (!undo || !undo->Recording() || !thread || thread->UndoGroupId() == 0) return;
    try {
        TToken property(this, tag, range);
        TSafeObjPtr record(new CPropertyUndoer(nullptr, tag, &property, true, before, false));
        undo->AddUndo(static_cast<CUndoer*>(record.Get()));
    } catch (CException* e) {
        // The change stands; what came before it can no longer be undone in order.
        e->Release();
        undo->KillUndo();
    }
}

int32_t CWordContents::SetFlagProperty(uint32_t tag, const TValue* value) {
    const TFlagProperty* flag = FlagProperty(tag);
    if (!value) return kStatusRefused;
    const bool on = value->GetBoolean();
    if (((textFlags & flag->bit) != 0) == on) return 0;
    textFlags = on ? (textFlags | flag->bit) : (textFlags & ~flag->bit);
    switch (tag) {
    case kPropNoRecalculation:
        break;
    case kPropNotesAtEnd:
        if (FootnoteCount() > 0) ResetAllReflows();
        break;
    case kPropRestartNumbers:
    case kPropFootnoteMarks:
        InvalidateFootnoteElements();
        break;
    case kPropVerticalText:
        RebuildViewsForDirection();
        ResetAllReflows();
        break;
    default:
        ResetAllReflows();
        break;
    }
    return kStatusChanged;
}

int32_t CWordContents::SetPropertyForRange(uint32_t tag, const TValue* value, const TValue* param,
                                           bool relative, int32_t symbolFontMode) {
    // Style-list observers hear of the whole change once.
    TStyleNotificationSuspender suspender(dynamic_cast<CMivoDocument*>(Document()));
    int32_t result = kStatusRefused;
    if (int16_t* rule = SeparatorRuleOf(param)) {
        // A property of a separator line changes its line style (the rule may get a new one).
        CDrawStyleList* styles = DocumentDrawStyles();
        if (!styles) return kStatusRefused;
        result = styles->SetLineStyleProp(rule, tag, value, 0);
        if (result > 0) {
            InvalidateVisibleViews();
            SeparatorChanged(false);
        }
    } else if (value && value->RecordType() == kRecordTypeRestore) {
        const auto* record = static_cast<const TRecord*>(value);
        TempRef<TValue> parts(record->LookupElement(kKeyRestoreFrameParts));
        result = parts ? ReplayFloatingRecord(tag, record, static_cast<uint16_t>(parts->payload))
                       : ReplayRestoreRecord(tag, value);
    } else if (FlagProperty(tag)) {
        result = SetFlagProperty(tag, value);
        // The user turns the notes' place on and off for the whole text (no range, unlike the
        // document's defaults a new text takes): one step of Edit > Undo.
        if (tag == kPropNotesAtEnd && result == kStatusChanged && !param)
            RecordSettingUndo(tag, (textFlags & kTextFlagNotesAtEnd) == 0);
    } else {
        switch (tag) {
        case kPropRedrawViews:
            InvalidateVisibleViews();
            result = kStatusChanged;
            break;
        case kPropColumnRuleLine:
        case kPropFootnoteRuleLine: {
            // The whole line style of the rule.
            CDrawStyleList* styles = DocumentDrawStyles();
            if (!styles || !value) break;
            result = styles->SetLineStyleProp(tag == kPropColumnRuleLine ? &columnRuleStyle
                                                                         : &footnoteRuleStyle,
                                              kLinePropNamed, value, 0);
            SeparatorChanged(false);
            break;
        }
        case kPropRuleLengthFactor:
        case kPropRuleWidthFactor: {
            result = 0;
            if (!value) break;
            TempRef<TValue> fixed(value->Convert(kTypeFixedRatio, this));
            if (!fixed) break;
            const auto factor = static_cast<int32_t>(fixed->payload);
            int32_t& field = tag == kPropRuleLengthFactor ? ruleLengthFactor : ruleWidthFactor;
            if (factor == field) break;
            field = factor;
            SeparatorChanged(true);
            result = kStatusChanged;
            break;
        }
        case kPropReflowOptions: {
            result = 0;
            if (!value) break;
            const bool all = value->GetBoolean();
            if (all == (reflowOptions == kReflowOptionsAll)) break;
            reflowOptions = all ? kReflowOptionsAll : kDefaultReflowOptions;
            UpdateContainerViews(kPropReflowOptions);
            result = kStatusChanged;
            break;
        }
        case kPropFootnoteMarksString: {
            if (!value) break;
            TempRef<CStr> str(value->AcquireStr());
            if (!str) break;
            CStr trimmed(*str.Get());
            trimmed.ConvertToUnicode();
            trimmed.Trim();
            const std::u16string stored = SwapListSeparator(trimmed.ToUTF16(), true);
            CWordModuleDocument* module = WordModuleDocument();
            CStrList* strings = module ? module->StrList(true) : nullptr;
            if (!strings) break;
            // The old entry goes; the new one is entered once.
            if (moduleStringIndex > 0 && strings->ElementValid(moduleStringIndex))
                strings->DeleteAt(moduleStringIndex);
            moduleStringIndex = static_cast<int16_t>(strings->NewIfNotThere(CStr(stored.c_str())));
            InvalidateFootnoteElements();
            result = kStatusChanged;
            break;
        }
        case kPropCharacterCount:
        case kPropWordCount:
        case kPropParagraphCount:
        case kPropWholeTextRect:
        case kPropMetricsLineHeight:
        case kPropMetricsAscent:
        case kPropMetricsDescent:
            return 0; // read only
        default: {
            // The floating objects and hyperlinks of the range take what is theirs.
            bool taken = false;
            if (value) result = SetElementProperty(tag, value, param, &taken);
            if (!taken && value)
                result = SetStyleProperty(tag, value, param, relative, symbolFontMode, &taken);
            if (!taken) return CMivoComponent::SetProperty(tag, value, param);
            break;
        }
        }
    }
    if (result == kStatusChangedRedraw) {
        InvalidateVisibleViews();
        return kStatusChanged;
    }
    if (result < 1) return result;
    Changed(tag, true);
    if (textFlags & kTextFlagNitDirty)
        SetNitDirty();
    else
        IncDirty();
    return result;
}

void CWordContents::RebuildViewsForDirection() {
    // The views of the text turn with it: each is told to redraw from the new layout.
    InvalidateVisibleViews();
}
