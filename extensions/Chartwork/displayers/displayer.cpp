/*
 * Carries the behaviour that the kinds of displayer share: binding to a series, colours, pasted
 * cells, drop lines, symbols, labels, selection marks and clipping tests. A displayer has to be
 * bound to a series first; colours, extras and marks yield nothing without one. Drawing reads a
 * cache with one fixed-size record per value, filled by MakeCacheAt and read through GetCacheAt
 * and GetFirstVectorAt, where a NaN in the first x means that the value is not drawn. The cache
 * holds for one view key and one dirty count of the chart; without a current one, records are
 * computed on demand.
 */
#include "extensions/Chartwork/displayers/displayer.h"

#include "components/cell_data/cell_data_interface.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory_manager.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/persistence/cluster.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/formula_links.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_xdata.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_text.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "graphics/shapes/shape.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The parameters of a displayer's construction: its owner and its chart.
constexpr uint32_t kParamDisplayerOwner = 0x3C037;
constexpr uint32_t kParamDisplayerContents = 0x16A8817;
constexpr uint32_t kTypeCGContentsPointer = 0x16A8852;

// The persistent fields: the series drawn, the features and the main value list.
constexpr uint32_t kFieldDisplayerSeries = 0x16AC015;
constexpr uint32_t kFieldDisplayerFeatures = 0x16AC045;
constexpr uint32_t kFieldDisplayerValueList = 0x16AC055;
constexpr uint32_t kTypeCGValueListRef = 0x16C1052;

// The chart's display modes and the dimension flags of the displayer table for them.
constexpr uint16_t kModeFlat = 0x0100;
constexpr uint16_t kModeDepth = 0x0200;
constexpr uint16_t kModeOneLayer = 0x0400;
constexpr uint16_t kModeFull3D = 0x0800;
constexpr uint16_t kModeBits = kModeFlat | kModeDepth | kModeOneLayer | kModeFull3D;

// Moves the mode bits 8 to 11 down to bits 0 to 3: 0x0900, flat and full 3D, gives 1 | 8 = 9.
// Other display flags are ignored.
uint16_t DimensionFlagsOf(uint16_t displayFlags) {
    uint16_t d = 0;
    if (displayFlags & kModeFlat) d |= 1;
    if (displayFlags & kModeDepth) d |= 2;
    if (displayFlags & kModeOneLayer) d |= 4;
    if (displayFlags & kModeFull3D) d |= 8;
    return d;
}

// Colour flags GetColor reports: the fore colour is the series' own (through the object) and
// may cycle; the label background is a fill of the object.
constexpr uint8_t kForeColourFlags = 0x13;
constexpr uint8_t kTextBackColourFlags = 0x91;
// The automatic colour and automatic pattern bits of autoStyle (0x04 and 0x08). SetColor replaces
// these two and keeps the others.
constexpr uint8_t kColourBitsFromCaller = 0x0C;
// Series flag: the label text background takes the fore colour.
constexpr uint32_t kSeriesTextBackIsFore = 0x04000000;

// The colour of a value's drop and leader lines: its extra colour; a series that has none (as
// every new series) draws them in its fore colour rather than not at all.
int16_t ExtraLineColour(const CGSeries* series, int32_t index) {
    const int16_t extra = series->GetExtraColor(index);
    return extra != 0 ? extra : series->GetForeColor(index);
}
// The per-value data hold drop-line settings of their own.
constexpr uint32_t kXDataDropLineFlags = 0xE000;
// A value's symbol is drawn when its point lies inside the chart on all six sides.
constexpr uint8_t kSymbolSides = 0x3F;
// The label content that comes from the label-text list.
constexpr uint32_t kLabelContentFormula = 0xF0000000;
// Axis flags read here.
constexpr uint32_t kAxisUpperFixed = 0x1;
constexpr uint32_t kAxisLowerFixed = 0x2;
constexpr uint32_t kAxisReversed = 0x80;
constexpr uint32_t kAxisCategory = 0x4000000;
constexpr uint32_t kAxisStacked = 0x2000020;
// The series' Z values and label texts.
constexpr uint32_t kListTagSeriesZ = 0x16B483A;
// The entry of the external value-list table that is skipped.
constexpr uint32_t kExternalListSkip = 0x8003B018;
// The bits of the label number style in the chart type's option word, and the six bits of it
// a series keeps.
constexpr uint16_t kNumberStyleBits = 0x3F00;
constexpr uint8_t kLabelFormatBits = 0x3F;
constexpr int32_t kStatusValueNotUnderstood = static_cast<int32_t>(0x8007D118);
// The memory reserve asked for a cache: the list object and the records.
constexpr int32_t kReserveType = 2;
constexpr int32_t kCacheListOverhead = 64;
constexpr int32_t kCacheSmallCount = 10;
constexpr int32_t kCacheGrowth = 8;

// The sub-part of a part code: its element when it is a chart part code that has one.
bool SubPartOf(const TValue* part, uint32_t* sub) {
    // On false, sub keeps the caller's value. An element of 0 counts as having no sub-part, so the
    // caller has to supply its own default.
    TGSel sel;
    if (!part || !TGSel::From(part, &sel) || sel.element == 0) return false;
    *sub = sel.element;
    return true;
}

// The chart type of the series' contents, or null.
CGType* TypeOf(const CGSeries* series) {
    CGContents* contents = series ? series->Contents() : nullptr;
    return contents ? contents->GetType() : nullptr;
}

// While it lives, the focus carries the drawing-extras bit.
class TExtrasBit {
public:
    // The earlier state is kept in had, so a nested instance does not clear the bit while an outer
    // one still needs it. The focus must not be null and must outlive this object.
    explicit TExtrasBit(CGFocus* focus) : focus(focus), had(focus->Flags() & kCGFocusTextsOverlap) {
        focus->SetFlagBits(kCGFocusTextsOverlap, true);
    }
    ~TExtrasBit() {
        if (!had) focus->SetFlagBits(kCGFocusTextsOverlap, false);
    }
    TExtrasBit(const TExtrasBit&) = delete;
    TExtrasBit& operator=(const TExtrasBit&) = delete;

private:
    CGFocus* focus;
    bool had;
};

} // namespace

TClass CGDisplayer::sClass(kCGDisplayerClassTag, kCObjectClassTag, 1, &CGDisplayer::RegisterClass);

void CGDisplayer::RegisterClass() {
    // Never made by class id: each kind of displayer is.
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGDisplayer), nullptr);
    gClassList->AddField(c, kFieldDisplayerSeries, kTypeCGSeriesRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGDisplayer, series));
    gClassList->AddField(c, kFieldDisplayerFeatures, kTypeUInt32, 0,
                         VL_FIELD_OFFSET(CGDisplayer, features));
    gClassList->AddField(c, kFieldDisplayerValueList, kTypeCGValueListRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGDisplayer, valueList));
    // The series holds the displayer and its lists, not the other way round.
    gClassList->MarkFieldUncounted(kFieldDisplayerSeries);
    gClassList->MarkFieldUncounted(kFieldDisplayerValueList);
}

CGDisplayer::CGDisplayer(const CObject* owner, CGContents*) : CObject(owner) {}

// The record size is not among the stored fields, so the derived class has to pass it again when a
// displayer is read.
CGDisplayer::CGDisplayer(const RItem& item, TClassInstanceSize size, int16_t recordSize)
    : CObject(item, size), cacheRecordSize(recordSize) {}

CGDisplayer::~CGDisplayer() {
    InvalidateVectorsCache();
}

CGDisplayer* CGDisplayer::Construct(uint32_t displayerClass, CGContents* contents,
                                    CObject* target) {
    // Returns a displayer whose reference belongs to the caller, or null: for a zero class, for no
    // contents, when construction raises a CException, or when the object made is not a displayer,
    // which is then released. The contents go into the message twice, once as the owner and once
    // as the chart.
    if (!displayerClass || !contents || !gConstructorList) return nullptr;
    CObject* made = nullptr;
    try {
        TMessage message(displayerClass, target);
        TValue owner(static_cast<CObject*>(contents), kTypeObjectPtr);
        TValue chart(kTypeCGContentsPointer, reinterpret_cast<uintptr_t>(contents));
        message.AddElement(kParamDisplayerOwner, &owner, true);
        message.AddElement(kParamDisplayerContents, &chart, true);
        made = gConstructorList->Construct(&message);
    } catch (CException* e) {
        // A displayer class without a constructor draws nothing: the chart goes on without.
        e->Release();
        return nullptr;
    }
    auto* displayerMade = dynamic_cast<CGDisplayer*>(made);
    if (!displayerMade && made) made->Release();
    return displayerMade;
}

int32_t CGDisplayer::CachedCount() const {
    return vectorsCache ? vectorsCache->Count() : 0;
}

// ---- binding, type changes ----

void CGDisplayer::RegisterCGSeriesProperties(CGSeries* s, bool) {
    // Both pointers are back links set without taking a reference, and a null series clears both.
    series = s;
    valueList = s ? s->GetValueList(kListTagSeriesY, true) : nullptr;
    // A series outside a chart (as it is read) still has the list it holds.
    if (!valueList && s) valueList = s->ValueList(kListTagSeriesY);
}

CGDisplayer* CGDisplayer::CanWithType(CGSeries* s) {
    // Each non-null result carries a reference for the caller: this displayer with one added, or a
    // newly made alternative. Null means that neither suits the chart. Without a type or a module
    // there is nothing to compare, so the displayer stays. This sets the series but leaves
    // valueList alone.
    series = s;
    CGContents* contents = s ? s->Contents() : nullptr;
    CGType* type = contents ? contents->GetType() : nullptr;
    const CGModule* module = CGModule::sCGModule;
    if (!type || !module) {
        AddRef();
        return this;
    }
    const uint32_t typeClass = type->Class()->tag;
    const uint16_t wanted = DimensionFlagsOf(contents->DisplayFlags() & kModeBits);
    uint32_t ownType = 0;
    uint16_t ownDimensions = 0;
    module->GetDisplayerGraphType(Class()->tag, &ownType, &ownDimensions);
    // One shared mode bit is enough to stay, whereas an alternative has to cover every wanted bit.
    // With wanted 2, own dimensions 3 pass because 2 & 3 is 2; an alternative with dimensions 1 is
    // refused because 2 & ~1 is 2.
    if (ownType == typeClass && (wanted & ownDimensions)) {
        AddRef();
        return this;
    }
    uint32_t alternative = 0;
    // Class 0 is passed when the graph type already matches and just the display mode does not.
    module->GetDisplayerAlternative(Class()->tag, ownType == typeClass ? 0 : typeClass,
                                    &alternative);
    if (!alternative) return nullptr;
    uint32_t altType = 0;
    uint16_t altDimensions = 0;
    module->GetDisplayerGraphType(alternative, &altType, &altDimensions);
    if (wanted & ~altDimensions) return nullptr;
    return Construct(alternative, contents, contents);
}

// ---- colours ----

int16_t CGDisplayer::GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) {
    uint32_t sub = 0;
    // Without a sub-part the caller's incoming flags decide: a fill means the fore colour,
    // anything else the back colour. They must be read here, before the next line clears them for
    // the answer.
    if (!SubPartOf(part, &sub)) sub = ioFlags && (*ioFlags & kColourFill) ? 0 : kCgSubPartBack;
    if (ioFlags) *ioFlags = 0;
    if (!series) {
        if (ioFlags) *ioFlags = kColourFixed;
        return 0;
    }
    TCommonProperties& common = series->CommonProperties();
    int16_t* field = nullptr;
    switch (sub) {
    case 0:
    case kCgSubPartFore:
        field = &common.foreColor;
        // The style bits travel with the colour, so a caller can hand the automatic bits back to
        // SetColor. A new series with autoStyle 0x08 reports 0x08 | 0x13 = 0x1B.
        if (ioFlags) *ioFlags |= static_cast<uint8_t>(common.autoStyle | kForeColourFlags);
        break;
    case kCgSubPartBack:
        field = &common.backColor;
        break;
    case kCgSubPartExtra:
        field = &common.extraColor;
        break;
    case kCgSubPartTextBack:
    case kCgSubPartTextBack2:
        if (ioFlags) {
            *ioFlags |= kTextBackColourFlags;
            if (common.seriesFlags & kSeriesTextBackIsFore) *ioFlags |= kColourFillCycles;
        }
        // This returns before where is written. The pointer is handed out for the fore, back and
        // extra colours; in the other cases the caller's variable stays as it was.
        return common.textBackColor;
    default:
        if (ioFlags) *ioFlags = kColourFixed;
        return 0;
    }
    if (where) *where = field;
    return *field;
}

void CGDisplayer::SetColor(int16_t colour, uint8_t flags, const TValue* part) {
    if (!series) return;
    uint32_t sub = 0;
    // A part without a sub-part means the fore colour, but non-zero flags that lack the fill bit
    // concern something else and are ignored.
    if (!SubPartOf(part, &sub)) {
        if (flags != 0 && !(flags & kColourFill)) return;
        sub = 0;
    }
    TCommonProperties& common = series->CommonProperties();
    switch (sub) {
    case 0:
    case kCgSubPartFore:
        // With autoStyle 0x0A and flags 0x04 the result is (0x0A & ~0x0C) | 0x04 = 0x06: the
        // no-pattern bit 0x02 survives and the caller's choice replaces the pattern bit.
        common.autoStyle = static_cast<uint8_t>((common.autoStyle & ~kColourBitsFromCaller) |
                                                (flags & kColourBitsFromCaller));
        // The style bits and the colour are both stored before ActualiseForeColor, so that it
        // works from the new values. Index 0 addresses the series-wide colour.
        if (colour != common.foreColor) series->SetForeColor(0, colour);
        // The automatic colour and pattern are taken again even when the index stayed.
        series->ActualiseForeColor(series->AutoColourPosition());
        break;
    case kCgSubPartTextBack:
    case kCgSubPartTextBack2:
        if (flags & kColourFillCycles)
            common.seriesFlags |= kSeriesTextBackIsFore;
        else
            common.seriesFlags &= ~kSeriesTextBackIsFore;
        if (colour != common.textBackColor) series->SetTextBackColor(0, colour);
        break;
    // The back and extra colours can be read through GetColor but are not changed here; a request
    // for them is ignored.
    default:
        break;
    }
}

void CGDisplayer::AddFullSeriesToken(TToken* list) {
    if (list && series) list->AddTokenToList(series, nullptr, false, false);
}

// ---- pasted cells ----

int16_t CGDisplayer::ReceiveCellPaste(CCellDataInterface* cells, bool byColumns, int16_t* row,
                                      int16_t* column, int16_t* lastRow, int16_t* lastColumn) {
    // Works in two steps. Without cells it returns how many value lists would take some; with
    // cells it gives each of those lists one column or row and returns 1, or 0 when the range runs
    // out or an argument is missing. The caller's row or column advances with each list: by
    // columns, with columns 2 to 4 and two lists, the lists get 2 and 3 and *column ends at 4.
    const CGModule* module = CGModule::sCGModule;
    std::vector<uint32_t> taken;
    for (int32_t i = 1; module; ++i) {
        const uint32_t tag = module->GetExternalValueListTag(i, false);
        if (tag == 0) break;
        if (tag == kExternalListSkip) continue;
        // With no output value this just asks whether the displayer knows the list; a result of 0
        // means that it does.
        if (GetProperty(tag, nullptr, nullptr, false) == 0) taken.push_back(tag);
    }
    if (!cells) return static_cast<int16_t>(taken.size());
    if (!series || !row || !column || !lastRow || !lastColumn) return 0;
    CGContents* contents = series->Contents();
    const bool linked = CGCanLinkCells(cells, contents);
    for (uint32_t tag : taken) {
        // Tested before each list, so lists served earlier keep their new cells even when the
        // result is 0.
        if (*lastRow < *row || *lastColumn < *column) return 0; // a list is left without cells
        int16_t top = *row, left = *column, bottom = *lastRow, right = *lastColumn;
        if (byColumns)
            right = left = (*column)++;
        else
            bottom = top = (*row)++;
        CGValueList* list = series->GetValueList(tag, true);
        if (!list) continue;
        // Linked cells are not copied: the list's formula gets a reference to the range. That
        // reference is freed on both paths, and the exception still reaches the caller.
        if (linked) {
            TAddress address;
            cells->CreateReference(&address, left, top, right, bottom);
            try {
                CGSetFormulaAddress(&address, contents, list->Formula(), series, tag);
            } catch (CException*) {
                cells->FreeReference(&address);
                throw;
            }
            cells->FreeReference(&address);
            continue;
        }
        for (int16_t r = top; r <= bottom; ++r)
            for (int16_t c = left; c <= right; ++c) {
                TValue cell;
                if (!cells->GetCellValue(c, r, &cell)) {
                    // An unreadable cell goes in as NaN rather than being skipped, so the cells
                    // after it are not shifted onto the wrong values.
                    const double missing = std::nan("");
                    cell.Set(kTypeDouble, &missing, sizeof missing, false);
                }
                list->InsertInOrder(&cell, 0);
            }
    }
    return 1;
}

// ---- drawing ----

void CGDisplayer::HitHilite(Sorvex::IHiliteService* service, CGContainer*, TValue* part,
                            CGFocus* focus) {
    if (!focus) return;
    uint32_t sub = 0;
    const bool hasSub = SubPartOf(part, &sub);
    // Every hit of a line series is reported as the back part, since it has no separate fore area
    // to hit; other series report the back part just when it was asked for.
    const uint32_t hitSub = (features & kDispLineSeries) || (hasSub && sub == kCgSubPartBack)
                                ? kCgSubPartBack
                                : kCgSubPartFore;
    focus->SetHiliteService(service, hitSub);
    try {
        TGSel sel;
        if (hasSub && sub == kCgSubPartLabelText && TGSel::From(part, &sel)) {
            if (sel.index != 0)
                DrawLabelAt(focus, sel.index, sel.index, 0, 1, nullptr);
            else
                DrawAllExtrasForSeries(focus, kDisplayerExtrasLabelsOnly);
        } else {
            DisplaySelf(focus, part);
        }
    } catch (...) {
        // The service has to leave the focus on both paths, or later drawing through the same
        // focus would still go to it.
        focus->ClearHiliteService();
        throw;
    }
    focus->ClearHiliteService();
}

void CGDisplayer::DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) {
    // The cache is built before the first value, so that the loop and the extras read ready
    // records instead of computing them each time.
    BuildVectorsCache(focus);
    bool downwards = false;
    CGContents* contents = series ? series->Contents() : nullptr;
    if (CGType* type = TypeOf(series)) {
        CGScaler* x = type->Axis(1);
        CGScaler* y = type->Axis(2);
        // Values run from last to first when the Y axis is reversed and has both bits of
        // kAxisStacked, the X axis is a category axis, and the chart is flat, has depth or has one
        // layer. Either bit of kAxisStacked alone does not reverse the order. DisplayValueCaller
        // gets the same last in both directions.
        downwards = x && y && (y->Flags() & kAxisReversed) && (x->Flags() & kAxisCategory) &&
                    (y->Flags() & kAxisStacked) == kAxisStacked && contents &&
                    (contents->DisplayFlags() & (kModeFlat | kModeDepth | kModeOneLayer));
    }
    if (downwards)
        for (int32_t i = last; i >= first; --i)
            DisplayValueCaller(focus, i, last);
    else
        for (int32_t i = first; i <= last; ++i)
            DisplayValueCaller(focus, i, last);
}

void CGDisplayer::DisplaySelectionHilite(CGFocus* focus, uint8_t hiliteKind, TValue* part) {
    SelectionMarks(focus, hiliteKind, part, false);
}

void CGDisplayer::InvalidateSelectionHilite(CGFocus* focus, TValue* part) {
    SelectionMarks(focus, 0, part, true);
}

void CGDisplayer::SelectionMarks(CGFocus* focus, uint8_t hiliteKind, TValue* part, bool erase) {
    // Drawing and erasing share this path so that marks are erased at the points where they were
    // drawn. A value code marks one value, a label code goes to the labels (index 0 means all of
    // them), and anything else, including a value code with index 0, marks the whole series.
    if (!focus || !series) return;
    const int32_t n = series->NumOfValues(0, nullptr);
    TGSel sel;
    const bool coded = part && TGSel::From(part, &sel);
    auto mark = [&](const TGVector& at) {
        if (erase)
            focus->InvalidateHiliteSymbol(at);
        else
            focus->DisplayHiliteSymbol(at, hiliteKind);
    };
    TGVector first;
    if (coded && sel.part == kCgPartValue && sel.index > 0) {
        if (GetFirstVectorAt(focus, sel.index, &first)) mark(first);
        return;
    }
    if (coded && sel.part == kCgPartLabel) {
        const int32_t from = sel.index > 0 ? sel.index : 1;
        const int32_t to = sel.index > 0 ? sel.index : n;
        if (erase)
            InvalidateLabelAt(focus, from, to, 1, nullptr);
        else
            DrawLabelAt(focus, from, to, hiliteKind, 1, nullptr);
        return;
    }
    // The whole series: up to five marks spread over the values, each at the first drawable
    // value of its stretch.
    const int32_t m = std::min(n, kDispMaxSeriesMarks);
    for (int32_t k = 0; k < m; ++k) {
        // With 12 values and 5 marks the searches start at 1, 3, 5, 8 and 10. Each runs on to the
        // last value if need be, so two marks can share a value when others are not drawable. With
        // no values m is 0 and nothing is divided by it.
        for (int32_t i = k * n / m + 1; i <= n; ++i)
            if (GetFirstVectorAt(focus, i, &first)) {
                mark(first);
                break;
            }
    }
}

void CGDisplayer::DrawAllExtrasForSeries(CGFocus* focus, uint16_t mode) {
    if (!focus || !series) return;
    const uint32_t labelPlace = series->LabelPlacement();
    // In the try state the extras are worth visiting just when the displayer supports the series'
    // label placement or asks to be kept.
    if (focus->InTryState() && !(features & labelPlace & kDispLabelBits) &&
        !(features & kDispKeepInInvalidate))
        return;
    TExtrasBit extras(focus);
    const bool drops = DropsWanted();
    bool labels = labelPlace != 0 && mode != kDisplayerExtrasNoLabels;
    if (labels && series->LabelKind() == kLabelContentFormula) {
        CGValueList* texts = series->ValueList(kListTagLabelTexts);
        // Labels of the formula kind have no text of their own, so without a list that carries a
        // formula they are left out.
        labels = texts && texts->Formula() != 0;
    }
    const bool perValue = (features & kDispExtraAtValue) != 0;
    const bool symbols =
        (features & kDispSymbols) && series->CommonProperties().symbolIndex != kCommonSymbolNone;
    if (!drops && !labels && !perValue && !symbols) return;
    const int32_t n = series->NumOfValues(0, nullptr);
    TGVector at;
    // The order decides what covers what: drop lines first, then the per-value extras, the symbols
    // and the label pass with 2, and last the labels themselves, which end up on top. The
    // labels-only mode goes straight to that last step.
    if (mode != kDisplayerExtrasLabelsOnly) {
        if (drops)
            for (int32_t i = 1; i <= n; ++i)
                if (GetFirstVectorAt(focus, i, &at)) DrawDrop(focus, at, i);
        if (perValue)
            for (int32_t i = 1; i <= n; ++i)
                if (GetFirstVectorAt(focus, i, &at)) ShowExtraAtValue(focus, i, at);
        if (symbols) DrawSymbols(focus, 1, n);
        DrawLabelAt(focus, 1, n, 0, 2, nullptr);
    }
    if (labels) DrawLabelAt(focus, 1, n, 0, 1, nullptr);
}

bool CGDisplayer::DropsWanted() const {
    // The series' own flags count where the features allow them, while the per-value data are not
    // masked by the features. Those data are the contents' list, so true means that drops are
    // possible; DrawDrop then asks the series about each side of each value.
    if (!series) return false;
    if (series->CommonFlags() & features & kDispDropLines) return true;
    CGContents* contents = series->Contents();
    CGSeriesXDataList* xdata = contents ? contents->XDataList() : nullptr;
    return xdata && (xdata->UnionOfFlags() & kXDataDropLineFlags);
}

void CGDisplayer::DrawSymbols(CGFocus* focus, int32_t first, int32_t last) {
    if (!focus || !series || focus->InTryState() || first > last) return;
    // The symbols of the values inside the chart on all six sides.
    std::vector<TGVector> points;
    TGVector at;
    for (int32_t i = first; i <= last; ++i)
        if (GetFirstVectorAt(focus, i, &at) && VectorInChart(at, kSymbolSides))
            points.push_back(at);
    // The points are packed, so a position in them is not a value index: if value 2 of 4 lies
    // outside, the third point belongs to value 4.
    gSymbol.DrawSeriesSymbols(focus, series, 0, points.data(), points.size());
}

namespace {

// How far a parameter of a crossing lies outside its segment (0 inside).
double Outside(double t) {
    // Outside(1.25) is 0.25, Outside(-0.5) is 0.5, and 0 to 1 inclusive gives 0.
    return t > 1 ? t - 1 : (t < 0 ? -t : 0);
}

// The largest device coordinate a leg's start may take (16.16, inside a 32-bit point).
constexpr double kLegLimit = 2147483647.0;
// A leg is drawn when its line meets the label's outline within this share of an edge.
constexpr double kLegMissAllowed = 0.01;

} // namespace

void CGDisplayer::DrawSpiderLegToLabel(CGFocus* focus, TGText* text, TGVector& anchor,
                                       TGVector& legOffset, int32_t index) {
    if (!focus || !text || !text->outline || !series) return;
    RShape& outline = *text->outline;
    if (!outline.Record()) return;
    // The outline's four corners: a placed text's quadrilateral, else its bounds.
    TPoint corner[4];
    const TPolygons* polygons =
        outline.Type() == kShapePolygons ? outline.GetPolygons(nullptr) : nullptr;
    const TPolygon* contour = polygons ? polygons->NextContour(nullptr) : nullptr;
    if (contour && contour->count >= 4) {
        std::copy(contour->points, contour->points + 4, corner);
    } else {
        TRect r;
        outline.LocalBounds(&r);
        if (r.Empty()) return;
        corner[0] = TPoint(r.left, r.top), corner[1] = TPoint(r.right, r.top);
        corner[2] = TPoint(r.right, r.bottom), corner[3] = TPoint(r.left, r.bottom);
    }
    // The start: the anchor's device point moved by the leg offset as the view turns it.
    TGVector a, b = anchor;
    // Rotating the anchor with and without the offset and subtracting leaves the turned offset
    // alone. The difference is scaled to 16.16, so 0.5 becomes 32768, and y is subtracted the
    // other way round because device y runs against chart y.
    a.Sum(anchor, legOffset);
    focus->RotateDot(&a);
    focus->RotateDot(&b);
    const double dx = std::round((a.x - b.x) * 65536.0), dy = std::round((b.y - a.y) * 65536.0);
    TPoint at;
    // TransAllDot works on a copy, so the caller's anchor stays as it was.
    TGVector point = anchor;
    focus->TransAllDot(&at, &point);
    const bool swapped = (focus->Flags() & kCGFocusAxesSwapped) != 0;
    // With swapped axes the offset makes a quarter turn: (dx, dy) is applied as (-dy, dx).
    const double sx = double(at.x) + (swapped ? -dy : dx);
    const double sy = double(at.y) + (swapped ? dx : dy);
    // This must come before the casts to Fixed below, because converting a double that does not
    // fit, or is not finite, to an integer is undefined.
    if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) > kLegLimit ||
        std::fabs(sy) > kLegLimit)
        return;
    // The outline grown by the descent: each corner pushed out along both its edges.
    const double grow = double(focus->TextStyleDescent(text->textStyle));
    double gx[4], gy[4], cx = 0, cy = 0;
    for (int k = 0; k < 4; ++k) {
        // Each corner moves by the descent along both of its edges, away from the neighbours.
        // Corner (0, 0) with neighbours (100, 0) and (0, 40) moves to (-grow, -grow). Edges
        // without length are skipped, as they have no direction to divide out.
        gx[k] = corner[k].x, gy[k] = corner[k].y;
        for (const TPoint& n : {corner[(k + 1) % 4], corner[(k + 3) % 4]}) {
            const double ex = double(corner[k].x) - n.x, ey = double(corner[k].y) - n.y;
            const double length = std::sqrt(ex * ex + ey * ey);
            if (length > 0) gx[k] += grow * ex / length, gy[k] += grow * ey / length;
        }
        cx += gx[k] / 4, cy += gy[k] / 4;
    }
    // The edge that the line from the start to the centre meets, or misses least.
    const double lx = cx - sx, ly = cy - sy;
    double best = std::numeric_limits<double>::infinity(), bestG = 0;
    for (int k = 0; k < 4 && best > 0; ++k) {
        const double fx = gx[(k + 1) % 4] - gx[k], fy = gy[(k + 1) % 4] - gy[k];
        // Solves start + g * l = corner + e * f, where l runs to the centre and f along the edge.
        // With start (0, 0), centre (10, 0) and an edge from (8, 2) to (8, -2) the denominator is
        // -40, g is 0.8 and e is 0.5, so the leg ends at x 8. A zero denominator means parallel
        // lines without a single meeting point.
        const double denominator = lx * fy - ly * fx;
        if (denominator == 0) continue;
        const double wx = gx[k] - sx, wy = gy[k] - sy;
        const double g = (wx * fy - wy * fx) / denominator;
        const double e = (wx * ly - wy * lx) / denominator;
        const double miss = std::max(Outside(e), Outside(g));
        if (miss < best) best = miss, bestG = g;
    }
    // When the start lies on the centre every denominator is 0 and best stays infinite. A start
    // well inside the grown outline meets no edge on its way to the centre either. In both cases
    // no leg is drawn.
    if (!(best <= kLegMissAllowed)) return;
    const double ex = std::round(sx + bestG * lx), ey = std::round(sy + bestG * ly);
    if (std::fabs(ex) > kLegLimit || std::fabs(ey) > kLegLimit) return;
    TLine line{static_cast<Fixed>(sx), static_cast<Fixed>(sy), static_cast<Fixed>(ex),
               static_cast<Fixed>(ey)};
    RShape leg(&line, kShapeCopy);
    focus->DrawLineShape(ExtraLineColour(series, index), leg);
}

void CGDisplayer::DrawDrop(CGFocus* focus, const TGVector& at, int32_t index) {
    CGType* type = TypeOf(series);
    if (!focus || !type) return;
    const int kind = GeometryKind();
    // Geometry kind 3 puts the drop at the middle of the depth, 4 and above at the back, and lower
    // kinds pass no depth flag.
    uint32_t flags = kind == 3 ? kDropDepthMiddle : (kind >= 4 ? kDropDepthBack : 0);
    const uint32_t seriesFlags = series->CommonFlags();
    // The focus's line style, and a symbol lent to a series without one, come back however
    // the drawing ends.
    struct TRestore {
        CGFocus* focus;
        int16_t style;
        int32_t* symbol = nullptr;
        ~TRestore() {
            focus->SetLineColor(style);
            if (symbol) *symbol = kCommonSymbolNone;
        }
    } restore{focus, focus->LineColor()};
    // A drop line of the line style is drawn in the extra colour, one of the symbol style with
    // the symbol.
    if (seriesFlags & kSeriesDropStyleLine) {
        focus->SetLineColor(ExtraLineColour(series, index));
        flags |= kDropHowLine;
    } else if (seriesFlags & kSeriesDropStyleSymbol) {
        flags |= kDropHowSymbol;
        int32_t& symbol = series->CommonProperties().symbolIndex;
        // The symbol is a reference into the series' own properties, so this changes the series
        // until the restorer's destructor puts none back, also when a drop throws.
        if (symbol == kCommonSymbolNone) {
            symbol = kCommonSymbolCycling;
            restore.symbol = &symbol;
        }
    } else {
        focus->SetLineColor(series->GetForeColor(index));
    }
    if (series->GetDropLineX(index)) type->Drop2X(focus, at, flags, this);
    if (series->GetDropLineY(index)) type->Drop2Y(focus, at, flags, this);
    if (series->GetDropLineZ(index)) type->Drop2Z(focus, at, flags, this);
}

void CGDisplayer::GetLabelOffsetDirection(CGFocus*, int32_t, TPoint* direction, uint32_t* below) {
    if (below) *below = 0;
    // The default direction is one whole unit against y, which is -65536 in 16.16. Both outputs
    // are optional.
    if (direction) *direction = TPoint(0, IntToFixed(-1));
}

// ---- values ----

bool CGDisplayer::GetMinMax(uint32_t listTag, CGScaler* axis, double* min, double* max) {
    CGValueList* list = series ? series->GetValueList(listTag, false) : nullptr;
    if (!list) return false;
    return list->GetMinMax(axis, min, max);
}

void CGDisplayer::SetDirty(uint32_t listTag, CGScaler* axis) {
    if (!series) return;
    // Tag 0 stands for all lists. For a single list a given axis is prepared before the list is
    // marked. The vectors cache is not dropped here; CacheCurrentFor compares the contents' dirty
    // count instead.
    if (listTag == 0) {
        series->SetAllDirty();
        return;
    }
    CGValueList* list = series->ValueList(listTag);
    if (!list) return;
    if (axis) list->ReadyForScaler(axis);
    list->SetDirty();
}

int16_t CGDisplayer::NumOfValues(CGScaler* axis) {
    return valueList ? static_cast<int16_t>(valueList->CountSpecial(axis)) : 0;
}

// ---- the vectors cache ----

void CGDisplayer::BuildVectorsCache(CGFocus* focus) {
    if (!focus || !focus->ViewCache() || !series || cacheRecordSize <= 0) return;
    const uint32_t viewId = focus->ViewCache()->ViewKey();
    if (CacheCurrentFor(focus)) return;
    InvalidateVectorsCache();
    // The view key and the dirty count are noted here, but vectorsCache is set after the last
    // record is in. Until then CacheCurrentFor answers false, so a GetCacheAt call from within
    // MakeCacheAt computes its record instead of reading a half-filled list.
    cacheViewId = viewId;
    const CGContents* chart = series->Contents();
    cacheDirtyCount = chart ? chart->SeriesAllDirtyCount() : 0;
    const int32_t n = series->NumOfValues(0, nullptr);
    // Without the room the records are computed on every call.
    if (!gMemManager.ReserveMemory(n * cacheRecordSize + kCacheListOverhead, kReserveType)) return;
    auto* list =
        new CFixedList(this, cacheRecordSize, n, n < kCacheSmallCount ? 0 : kCacheGrowth, 0, 0);
    std::vector<unsigned char> record(static_cast<size_t>(cacheRecordSize));
    for (int32_t i = 1; i <= n; ++i) {
        // The buffer serves all values, so it is cleared first; otherwise a MakeCacheAt that fills
        // part of it would leave bytes of the previous value.
        std::fill(record.begin(), record.end(), 0);
        MakeCacheAt(focus, static_cast<int16_t>(i), record.data());
        // Indexes start at 1, so inserting before i in a list of i - 1 records appends.
        list->InsertBefore(i, record.data(), true);
    }
    vectorsCache = list;
}

bool CGDisplayer::GetCacheAt(CGFocus* focus, int32_t index, void* record) {
    // The caller's buffer must hold cacheRecordSize bytes, and each record has to begin with a
    // TGVector, because its x carries the not-drawn mark. The vector is copied out with memcpy
    // since the buffer is raw bytes with no promised alignment.
    if (!record || cacheRecordSize < static_cast<int16_t>(sizeof(TGVector))) return false;
    if (vectorsCache && (index < 1 || index > vectorsCache->Count())) return false;
    if (CacheCurrentFor(focus))
        vectorsCache->GetAt(index, record);
    else
        MakeCacheAt(focus, static_cast<int16_t>(index), record);
    TGVector first;
    std::memcpy(&first, record, sizeof first);
    return !std::isnan(first.x);
}

bool CGDisplayer::GetFirstVectorAt(CGFocus* focus, int32_t index, TGVector* first) {
    if (!first || cacheRecordSize < static_cast<int16_t>(sizeof(TGVector))) return false;
    if (vectorsCache && (index < 1 || index > vectorsCache->Count())) return false;
    std::vector<unsigned char> record(static_cast<size_t>(cacheRecordSize));
    const bool drawn = GetCacheAt(focus, index, record.data());
    // The vector is copied also when the answer is false, and its x is then NaN. The early returns
    // above leave first untouched.
    std::memcpy(first, record.data(), sizeof *first);
    return drawn;
}

bool CGDisplayer::CacheCurrentFor(CGFocus* focus) const {
    // Both values noted by BuildVectorsCache have to match: another view key or a changed dirty
    // count makes the records stale. A series without a chart has no count to compare, so the view
    // key alone decides.
    if (!vectorsCache || !focus || !focus->ViewCache() ||
        cacheViewId != focus->ViewCache()->ViewKey())
        return false;
    const CGContents* chart = series ? series->Contents() : nullptr;
    return !chart || chart->SeriesAllDirtyCount() == cacheDirtyCount;
}

void CGDisplayer::InvalidateVectorsCache() {
    if (vectorsCache) vectorsCache->Release();
    // Clearing the pointer makes a second call harmless, which matters because building, cloning,
    // reading and destruction all come through here.
    vectorsCache = nullptr;
}

// ---- properties, clone ----

int32_t CGDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropCgLabelNumberStyle) return CObject::GetProperty(tag, out, parameter, flag);
    if (out && series) {
        // The style is kept in six low bits and handed over in bits 8 to 13, so 0x05 becomes
        // 0x0500. With no output value the result 0 simply says that the property is known.
        uint16_t code = static_cast<uint16_t>((series->LabelLayout() & kLabelFormatBits) << 8);
        ReadPropValueNumberStyle(out, &code, true);
    }
    return 0;
}

int32_t CGDisplayer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropCgLabelNumberStyle) return CObject::SetProperty(tag, value, parameter);
    uint16_t code = 0;
    if (!value || !ReadPropValueNumberStyle(const_cast<TValue*>(value), &code, false))
        return kStatusValueNotUnderstood;
    // The chart type takes the style too, since a new series starts with its type's label number
    // style.
    if (CGType* type = TypeOf(series))
        type->SetOptions(static_cast<uint16_t>((type->Options() & ~kNumberStyleBits) |
                                               (code & kNumberStyleBits)));
    if (!series) return 0;
    const uint8_t before = series->CommonProperties().labelFormat;
    // The two upper bits of labelFormat are kept: with 0xC3 before and code 0x0500 the result is
    // 0xC0 | 0x05 = 0xC5. An unchanged byte returns 0 even if the type's options were altered
    // above.
    const uint8_t after =
        static_cast<uint8_t>((before & ~kLabelFormatBits) | ((code & kNumberStyleBits) >> 8));
    if (after == before) return 0;
    series->CommonProperties().labelFormat = after;
    return kCgChanged;
}

CObject* CGDisplayer::Clone(TClonePB* pb) {
    if (!pb) return nullptr;
    // A transfer moves the displayer itself, so there is no copy to fill. Of the other passes, the
    // rest of this method acts in the make pass.
    if (pb->phase == kClonePassTransfer) {
        CGCheckCloneMode(pb);
        return this;
    }
    CObject* made = CObject::Clone(pb);
    if (pb->phase != kClonePassMake) return made;
    auto* copy = dynamic_cast<CGDisplayer*>(made);
    if (!copy || copy == this) return made;
    copy->features = features;
    copy->cacheRecordSize = cacheRecordSize;
    // The copy starts without records, because the cache belongs to the original's series and
    // view; it is filled again when the copy is drawn.
    copy->InvalidateVectorsCache();
    copy->cacheViewId = kDispNoCache;
    // The copy draws the series that owns it, with that series' copy of the main list.
    copy->series = dynamic_cast<CGSeries*>(pb->destination);
    copy->valueList = nullptr;
    CMivoDocument* document = CGCloneTargetDocument(pb);
    CMivoDocument::TClonedPiece piece;
    // The copy's list comes from the document's record of clones. If the list has no clone the
    // pointer stays null, so the copy does not refer to the original's values.
    if (document && valueList && document->FindClone(valueList, nullptr, 1, &piece) != 0)
        copy->valueList = dynamic_cast<CGValueList*>(piece.clone);
    return made;
}

void CGDisplayer::FlattenExtra(int16_t phase, void* parameterBlock) {
    CObject::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    // The stored series and value list are back links that hold nothing: whatever a cluster
    // names there may be gone once the read ends (or be another kind of object). They are
    // dropped; the series that holds the displayer binds it again.
    series = nullptr;
    valueList = nullptr;
    InvalidateVectorsCache();
    // Of the three fields this class stores, the features are the one kept from the read.
    cacheViewId = kDispNoCache;
}

// ---- clipping ----

bool CGDisplayer::ChartIs3D() const {
    CGContents* contents = series ? series->Contents() : nullptr;
    // The depth mode, 0x0200, counts as flat here; one layer and full 3D are the modes that take
    // the 3D limit.
    return contents && (contents->DisplayFlags() & (kModeOneLayer | kModeFull3D));
}

double CGDisplayer::GetClippingLimit(uint8_t side) const {
    // Sides 1 and 2 follow the chart's mode, while the codes from 4 to 32 give fixed limits. The
    // tests below ask for 1 and 2, so the same half extent applies to x, y and z. An unknown side
    // gives 0.
    const double half = ChartIs3D() ? kDispClip3D : kDispClipFlat;
    switch (side) {
    case 1:
        return half;
    case 2:
        return -half;
    case 4:
        return kDispClipFlat;
    case 8:
        return -kDispClipFlat;
    case 16:
        return kDispClip3D;
    case 32:
        return -kDispClip3D;
    default:
        return 0.0;
    }
}

double CGDisplayer::GetClippingLimitForVectorPart(const double& v) const {
    // Whatever is not above the high limit gets the low one, even a value inside such as 0, so
    // callers should pass a part already known to lie outside.
    return v > GetClippingLimit(1) ? GetClippingLimit(1) : GetClippingLimit(2);
}

bool CGDisplayer::VectorInChart(const TGVector& v, const uint8_t& sides, bool) const {
    // Just the sides in the mask are tested, and a point exactly on a limit is inside. A NaN
    // coordinate fails every comparison and so passes as inside, which is why undrawable values
    // have to be filtered out beforehand.
    const double low = GetClippingLimit(2), high = GetClippingLimit(1);
    if ((sides & kDispSideXLow) && v.x < low) return false;
    if ((sides & kDispSideXHigh) && v.x > high) return false;
    if ((sides & kDispSideYLow) && v.y < low) return false;
    if ((sides & kDispSideYHigh) && v.y > high) return false;
    if ((sides & kDispSideZLow) && v.z < low) return false;
    if ((sides & kDispSideZHigh) && v.z > high) return false;
    return true;
}

bool CGDisplayer::VectorsInChart(const TGVector& a, const TGVector& b, const uint8_t& sides,
                                 bool flag) const {
    return VectorInChart(a, sides, flag) && VectorInChart(b, sides, flag);
}

bool CGDisplayer::VectorPartsCrossSameLimit(const double& a, const double& b) const {
    const double low = GetClippingLimit(2), high = GetClippingLimit(1);
    // Two ends beyond the same limit mean that the segment misses the chart. One above and one
    // below gives false, because the segment may pass through it.
    return (a > high && b > high) || (a < low && b < low);
}

bool CGDisplayer::CalcIntersectionPoint(const TGVector& a, const TGVector& b, const uint8_t& side,
                                        const double& limit, TGVector* out) const {
    const double TGVector::*axis = nullptr;
    // One axis is used even if the mask names several: x comes before y, and y before z.
    if (side & (kDispSideXLow | kDispSideXHigh))
        axis = &TGVector::x;
    else if (side & (kDispSideYLow | kDispSideYHigh))
        axis = &TGVector::y;
    else if (side & (kDispSideZLow | kDispSideZHigh))
        axis = &TGVector::z;
    else
        return false;
    const double span = b.*axis - a.*axis;
    // A segment parallel to the plane meets it nowhere (or everywhere): no one point.
    if (span == 0.0 || !std::isfinite(span)) return false;
    // From x 0 to x 2 with limit 0.5, t is 0.25, so a y that runs from 0 to 4 gives 1.
    const double t = (limit - a.*axis) / span;
    if (out) {
        out->x = a.x + t * (b.x - a.x);
        out->y = a.y + t * (b.y - a.y);
        out->z = a.z + t * (b.z - a.z);
        // The coordinate is set to the limit itself, so rounding cannot put the point just outside
        // and make VectorInChart refuse it. The point is written even when t lies outside 0 to 1
        // and the answer is false.
        const_cast<double&>(out->*axis) = limit;
    }
    return t >= 0.0 && t <= 1.0;
}

uint8_t CGDisplayer::PerformManualClipping(CGFocus*, uint32_t viewId) {
    CGType* type = TypeOf(series);
    if (!type || !series) return kDispNothingCrosses;
    // The range is asked of the displayer the series currently uses, which may be another one than
    // this.
    CGDisplayer* current = series->CurrentDisplayer() ? series->CurrentDisplayer() : this;
    struct TAxisRow {
        int slot;
        uint32_t listTag;
        uint8_t low, high;
    };
    const TAxisRow rows[] = {{1, kListTagSeriesX, kDispSideXLow, kDispSideXHigh},
                             {2, kListTagSeriesY, kDispSideYLow, kDispSideYHigh},
                             {3, kListTagSeriesZ, kDispSideZLow, kDispSideZHigh}};
    uint8_t sides = 0;
    bool crossed = false;
    for (const TAxisRow& row : rows) {
        CGScaler* axis = type->Axis(row.slot);
        if (!axis) continue;
        double min = 0, max = 0;
        if (!current->GetMinMax(row.listTag, axis, &min, &max)) continue;
        // An end without its fixed flag adds its side to the mask whether or not a value passes
        // it; a value beyond any such end makes the whole mask the result. If x has neither flag,
        // y has the lower one and just the y maximum is too high, the result is both x sides and
        // the high y side. A value exactly on a limit does not cross it.
        if (!(axis->Flags() & kAxisLowerFixed)) {
            sides |= row.low;
            if (min < axis->GetLower(viewId)) crossed = true;
        }
        if (!(axis->Flags() & kAxisUpperFixed)) {
            sides |= row.high;
            if (axis->GetUpper(viewId) < max) crossed = true;
        }
    }
    return crossed ? sides : kDispNothingCrosses;
}
