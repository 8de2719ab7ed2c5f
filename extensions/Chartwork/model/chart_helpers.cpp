#include "extensions/Chartwork/model/chart_helpers.h"

#include "core/persistence/cluster.h"
#include "core/kernel/class_list.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "components/styles/draw_style_list.h"
#include "core/lists/use_var_list.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/types/pie_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/polar_type.h"
#include "extensions/Chartwork/types/spider_type.h"
#include "extensions/Chartwork/types/ternary_type.h"
#include "extensions/Chartwork/types/category_type.h"
#include "extensions/Chartwork/types/xy_type.h"
#include "extensions/Chartwork/types/xyz_type.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/value_list.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "graphics/shapes/shape.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "extensions/Chartwork/views/legend_container.h"
#include "extensions/Chartwork/views/section_sizing.h"
#include "extensions/Chartwork/views/title_container.h"
#include "storage/documents/mivo_document.h"
#include "components/styles/gradient_fill.h"
#include "storage/documents/measure_kind_units.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "ui/hilite/hilite_service.h"
#include "ui/views/view.h"
#include "word/small_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kShownArea = 0x0080;
constexpr uint16_t kShownTitle = 0x0020;
constexpr uint16_t kShownLegend = 0x0040;

template <class T>
CObject* MakeHelper(const RItem& item, TClassInstanceSize size) {
    return new T(item, size);
}

// The elements of a piece's part code that name its frame and its fill.
constexpr uint32_t kElementFrame = 0x16A8A6A;
constexpr uint32_t kElementOutline = 0x145C87A;
constexpr uint32_t kElementFill = 0x16A8A8A;
constexpr uint32_t kElementFillToo = 0x16A8AAA;
constexpr uint32_t kElementInside = 0x145C88A;
// A title's frame: a thin line in the colour of the default fill; a legend's: a thin line.
constexpr uint8_t kTitleFrameLine = kDefaultLineThin | kDefaultLineFillColour;
constexpr uint8_t kLegendFrameLine = kDefaultLineThin;
// The background lies 1 pt inside the piece's view.
constexpr Fixed kPieceBackgroundInset = 1 << 16;

// The frame or fill style of a title or legend that the part code (else the colour flags'
// fill bit) names: its index, with the member as the slot; -1 for another element. A fill
// answer sets the fill bit of the flags, a frame answer clears them.
int16_t PieceColor(const TValue* partCode, int16_t** slot, uint8_t* flags, int16_t* frame,
                   int16_t* fill, bool plainIsFill) {
    TGSel sel;
    uint32_t element = 0;
    if (TGSel::From(partCode, &sel) && sel.element != 0)
        element = sel.element;
    else if (flags)
        element = (*flags & kColourFill) ? 0 : kElementOutline;
    if (flags) *flags = 0;
    if (slot) *slot = nullptr;
    int16_t* chosen = nullptr;
    if (element == kElementFrame || element == kElementOutline) {
        chosen = frame;
    } else if (element == kElementFill || element == kElementFillToo || element == kElementInside ||
               (element == 0 && plainIsFill)) {
        chosen = fill;
        if (flags) *flags = kColourFill;
    }
    if (!chosen) return -1;
    if (slot) *slot = chosen;
    return *chosen;
}

// Takes the chart's default frame and fill for a piece that has none.
void TakeDefaultPieceStyles(CGContents* contents, uint8_t frameLine, int16_t* frame,
                            int16_t* fill) {
    if (!contents || !contents->DrawStyles()) return;
    if (*frame == 0) *frame = contents->DefaultLine(frameLine);
    if (*fill == 0) *fill = contents->DefaultFill();
}

// Gives back the uses a piece holds of its styles.
void GiveBackPieceStyles(CGContents* contents, int16_t* frame, int16_t* fill) {
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    for (int16_t* style : {frame, fill}) {
        if (styles && *style > 0 && styles->DrawStyleAt(*style)) styles->UseFreeAt(*style, false);
        *style = 0;
    }
}

} // namespace

void CGDrawPieceBackground(CGContents* contents, IFocus* focus, const TRect& bounds,
                           int16_t frameStyle, int16_t fillStyle) {
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    if (!styles || !focus) return;
    TRect r = bounds;
    r.Inset(kPieceBackgroundInset, kPieceBackgroundInset);
    if (r.right <= r.left || r.bottom <= r.top) return;
    const bool framed = frameStyle > 0 && !styles->IsTransparent(frameStyle);
    if (fillStyle > 0 && styles->DrawStyleAt(fillStyle)) {
        RShape ground(kShapeRect, &r, kShapeCopy);
        styles->Draw(fillStyle, ground, framed ? kFillPaintOutline : kFillPaint, focus);
    }
    if (frameStyle > 0 && styles->DrawStyleAt(frameStyle)) {
        RShape frame(kShapeRect, &r, kShapeCopy);
        styles->Draw(frameStyle, frame, kFillClosedFrame, focus);
    }
}

// ---- the shown bit and the place ----

namespace {

// The properties of a piece's rectangle beside the rectangle itself: its centre, a centre
// coordinate, an edge the piece moves to (its size kept), an edge set alone, and its size.
enum class TGeometry { kCentre, kCentreX, kCentreY, kMoveEdge, kSetEdge, kWidth, kHeight };
// The edges of a rectangle as the rows name them.
enum TEdge : int { kEdgeLeft, kEdgeRight, kEdgeTop, kEdgeBottom };
struct TGeometryRow {
    uint32_t tag;
    TGeometry kind;
    int edge;
    uint32_t type; // the type of the value a get answers
};
constexpr TGeometryRow kGeometryRows[] = {
    {0x7D09A, TGeometry::kCentre, 0, kTypePointValue},
    {0x7D1CA, TGeometry::kCentreX, 0, kMeasureHorizontal},
    {0x7D1DA, TGeometry::kCentreY, 0, kMeasureVertical},
    {0x7D30A, TGeometry::kMoveEdge, kEdgeLeft, kMeasureHorizontal},
    {0x7D31A, TGeometry::kMoveEdge, kEdgeRight, kMeasureHorizontal},
    {0x7D32A, TGeometry::kMoveEdge, kEdgeTop, kMeasureVertical},
    {0x7D33A, TGeometry::kMoveEdge, kEdgeBottom, kMeasureVertical},
    {0x146094A, TGeometry::kSetEdge, kEdgeLeft, kMeasureHorizontal},
    {0x146096A, TGeometry::kSetEdge, kEdgeRight, kMeasureHorizontal},
    {0x146095A, TGeometry::kSetEdge, kEdgeTop, kMeasureVertical},
    {0x146097A, TGeometry::kSetEdge, kEdgeBottom, kMeasureVertical},
    {0x146089A, TGeometry::kWidth, 0, kMeasureHorizontalSize},
    {0x14608AA, TGeometry::kHeight, 0, kMeasureVerticalSize},
};

// The row of a tag (the centre point only for the chart area), or null.
const TGeometryRow* GeometryRowOf(uint32_t tag, bool chartArea) {
    for (const TGeometryRow& row : kGeometryRows)
        if (row.tag == tag) return row.kind == TGeometry::kCentre && !chartArea ? nullptr : &row;
    return nullptr;
}

Fixed& EdgeOf(TRect& r, int edge) {
    switch (edge) {
    case kEdgeLeft:
        return r.left;
    case kEdgeRight:
        return r.right;
    case kEdgeTop:
        return r.top;
    default:
        return r.bottom;
    }
}

// A centre as the chart gives it: each half rounded toward zero.
Fixed Middle(Fixed from, Fixed to) {
    return from + (to - from) / 2;
}

// The value the row answers for the rectangle.
TValue GeometryValue(const TGeometryRow& row, TRect r) {
    Fixed v = 0;
    switch (row.kind) {
    case TGeometry::kCentre: {
        const TPoint centre(Middle(r.left, r.right), Middle(r.top, r.bottom));
        return TValue(row.type, &centre, static_cast<int16_t>(sizeof centre), false);
    }
    case TGeometry::kCentreX:
        v = Middle(r.left, r.right);
        break;
    case TGeometry::kCentreY:
        v = Middle(r.top, r.bottom);
        break;
    case TGeometry::kMoveEdge:
    case TGeometry::kSetEdge:
        v = EdgeOf(r, row.edge);
        break;
    case TGeometry::kWidth:
        v = r.right - r.left;
        break;
    case TGeometry::kHeight:
        v = r.bottom - r.top;
        break;
    }
    return TValue(row.type, static_cast<uintptr_t>(static_cast<uint32_t>(v)));
}

// A coordinate or length value as 16.16 points; false for a value that is none.
bool ReadCoordinate(const TValue* value, Fixed* out) {
    if (!value || value->IsEmpty()) return false;
    switch (value->Type()) {
    case kMeasureHorizontal:
    case kMeasureVertical:
    case kMeasureHorizontalSize:
    case kMeasureVerticalSize:
    case kTypeFixed:
        *out = static_cast<Fixed>(static_cast<uint32_t>(value->payload));
        return true;
    default:
        break;
    }
    try {
        *out = value->GetFixed();
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// The rectangle the row makes of `r` with the value; false for a value it cannot take.
bool ApplyGeometry(const TGeometryRow& row, const TValue* value, TRect* r) {
    if (row.kind == TGeometry::kCentre) {
        if (!value || value->Type() != kTypePointValue || !value->payload ||
            value->size < static_cast<int16_t>(sizeof(TPoint)))
            return false;
        TPoint at;
        std::memcpy(&at, reinterpret_cast<const void*>(value->payload), sizeof at);
        r->Offset(at.x - Middle(r->left, r->right), at.y - Middle(r->top, r->bottom));
        return true;
    }
    Fixed v = 0;
    if (!ReadCoordinate(value, &v)) return false;
    switch (row.kind) {
    case TGeometry::kCentreX:
        r->Offset(v - Middle(r->left, r->right), 0);
        break;
    case TGeometry::kCentreY:
        r->Offset(0, v - Middle(r->top, r->bottom));
        break;
    case TGeometry::kMoveEdge: {
        const Fixed by = v - EdgeOf(*r, row.edge);
        if (row.edge == kEdgeLeft || row.edge == kEdgeRight)
            r->Offset(by, 0);
        else
            r->Offset(0, by);
        break;
    }
    case TGeometry::kSetEdge:
        EdgeOf(*r, row.edge) = v;
        break;
    case TGeometry::kWidth:
        r->right = r->left + v;
        break;
    case TGeometry::kHeight:
        r->bottom = r->top + v;
        break;
    default:
        break;
    }
    return true;
}

} // namespace

CGPieceHelper::CGPieceHelper(CGContents* contents, uint16_t bit)
    : CGSelObject(contents, contents), shownBit(bit) {}

CGPieceHelper::CGPieceHelper(const RItem& item, TClassInstanceSize size, uint16_t bit)
    : CGSelObject(item, size), shownBit(bit) {}

int32_t CGPieceHelper::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    CGContents* contents = Contents();
    if (tag == kPropCgShown && contents) {
        if (out)
            out->AddToList(kTypeBoolean, (contents->DisplayFlags() & shownBit) ? 1u : 0u, true);
        return 0;
    }
    if ((tag == PlaceTag() && tag != 0) || tag == kPropCgFreePlacement)
        if (contents) return contents->GetProperty(tag, out, parameter, flag);
    const TGeometryRow* row = GeometryRowOf(tag, shownBit == kShownArea);
    if ((tag == kPropCgSectionRect || row) && contents) {
        // The rectangle of the piece's view (as the chart's first view shows it), or one of
        // its edges, centres or sizes; a hidden piece has none.
        TRect r;
        if (!(contents->DisplayFlags() & shownBit) || !CgGetSectionRect(contents, ClassTag(), &r))
            return kStatusPropertyRefused;
        if (!out) return 0;
        TValue rect(kTypeCgSectionRect, &r, static_cast<int16_t>(sizeof r), false);
        if (!flag || contents->FreePlacement()) {
            if (row) {
                TValue answer = GeometryValue(*row, r);
                out->Set(&answer, true);
            } else {
                out->Set(&rect, true);
            }
            return 0;
        }
        // For undo: the piece was placed by the layout, which places it again.
        TRecord record(kTypeRecord);
        record.AddElement(kPropCgSectionRect, &rect, true);
        TValue automatic(kTypeBoolean, 0u);
        record.AddElement(kPropCgFreePlacement, &automatic, true);
        out->Set(&record, true);
        return 0;
    }
    return CGSelObject::GetProperty(tag, out, parameter, flag);
}

int32_t CGPieceHelper::ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    CGContents* contents = Contents();
    if (tag == kPropCgShown && contents) {
        uint16_t flags = contents->DisplayFlags();
        const int32_t r = ReadPropValueMask(value, &flags, shownBit);
        contents->SetDisplayFlags(flags);
        if (r != kCgChanged) return r;
        // The chart's views take the piece's section in or out.
        contents->ShowSectionInViews(shownBit, (flags & shownBit) != 0);
        return kCgChangedLayout;
    }
    if ((tag == PlaceTag() && tag != 0) || tag == kPropCgFreePlacement)
        if (contents) return contents->SetProperty(tag, value, parameter);
    if (const TGeometryRow* row = GeometryRowOf(tag, shownBit == kShownArea); row && contents) {
        // An edge, a centre or a size: the rectangle it makes, set as a whole.
        if (value && value->Type() == kTypeRecord)
            return ApplyProperty(kPropCgSectionRect, value, parameter);
        TRect r;
        if (!CgGetSectionRect(contents, ClassTag(), &r)) return kStatusPropertyRefused;
        if (!ApplyGeometry(*row, value, &r)) return kStatusPropertyRefused;
        r.Validate();
        TValue rect(kTypeCgSectionRect, &r, static_cast<int16_t>(sizeof r), false);
        return ApplyProperty(kPropCgSectionRect, &rect, parameter);
    }
    if (tag == kPropCgSectionRect && contents) {
        if (value && value->Type() == kTypeRecord) {
            // The placement the chart had, then the piece where it was (as undo gives them).
            const auto* record =
                static_cast<const TRecord*>(static_cast<const TSimpleValue*>(value));
            TempRef<TValue> placement(record->LookupElement(kPropCgFreePlacement));
            if (!placement) return kStatusPropertyRefused;
            const int32_t placed =
                contents->SetProperty(kPropCgFreePlacement, placement.Get(), nullptr);
            if (placed < 0) return placed;
            TempRef<TValue> rect(record->LookupElement(kPropCgSectionRect));
            TRect r;
            if (rect && CgReadSectionRect(rect.Get(), &r))
                CgSetSectionRect(contents, ClassTag(), r);
            // The sections are back where the layout had placed them.
            return kCgChangedRedraw;
        }
        TRect r, before;
        if (!CgReadSectionRect(value, &r)) return kStatusPropertyRefused;
        // A piece left where it is changes nothing, not even the placement.
        if (CgGetSectionRect(contents, ClassTag(), &before) && before == r) return 0;
        // A piece placed by hand puts the chart in free placement: every piece keeps its place.
        CgSetFreePlacement(contents, true);
        return CgSetSectionRect(contents, ClassTag(), r) ? kCgChangedLayout
                                                         : kStatusPropertyRefused;
    }
    return CGSelObject::ApplyProperty(tag, value, parameter);
}

// ---- the chart area ----

TClass CGContentsHelper::sClass(kCGContentsHelperClassTag, kCGSelObjectClassTag, 0,
                                &CGContentsHelper::RegisterClass);

void CGContentsHelper::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGContentsHelper),
                                                &MakeHelper<CGContentsHelper>);
    gClassList->AddField(c, 0x16C3815, kTypeUInt16, 0, VL_FIELD_OFFSET(CGContentsHelper, word));
}

CGContentsHelper::CGContentsHelper(CGContents* contents) : CGPieceHelper(contents, kShownArea) {}

CGContentsHelper::CGContentsHelper(const RItem& item, TClassInstanceSize size)
    : CGPieceHelper(item, size, kShownArea) {}

int32_t CGContentsHelper::GetFormula(uint32_t listTag) {
    CGContents* contents = Contents();
    const CGValueList* list = contents ? contents->GetValueList(listTag, 0) : nullptr;
    return list ? list->Formula() : 0;
}

namespace {

// The display mode a record of a kind names beside it.
constexpr uint32_t kPropCgDisplayMode = 0x16B5A4A;
// A display mode that is not one, or not one the chart's kind has.
constexpr int32_t kCgUnknownMode = static_cast<int32_t>(0x8007D118);

// A new chart type of the kind on the contents (one reference); null for a kind the program
// does not have.
CGType* MakeChartType(CGContents* contents, uint32_t kind) {
    switch (kind) {
    case kCGXYZTypeClassTag:
        return new CGXYZ(contents);
    case kCGXYTypeClassTag:
        return new CGXY(contents);
    case kCGCategoryTypeClassTag:
        return new CGCategory(contents);
    case kCGPieTypeClassTag:
        return new CGPie(contents);
    case kCGPolarTypeClassTag:
        return new CGPolar(contents);
    case kCGSpiderTypeClassTag:
        return new CGSpider(contents);
    case kCGTernaryTypeClassTag:
        return new CGTernary(contents);
    default:
        return nullptr;
    }
}

} // namespace

uint16_t CgPossibleDimensions(const CGType* type) {
    CGModule* module = CGModule::sCGModule;
    if (!type || !module || module->GetNumOfGraphTypes() == 0) return kDisplayDimensions;
    uint16_t modes = 0;
    uint32_t displayer = 0;
    module->GetGraphTypeDisplayer(type->KindTag(), &displayer, &modes);
    if (!modes) return kDisplayDimensions;
    uint16_t dimensions = 0;
    if (modes & kCgMode2D) dimensions |= kDisplay2D;
    if (modes & kCgMode2DDepth) dimensions |= kDisplay2DDepth;
    if (modes & kCgMode3DOneLayer) dimensions |= kDisplay3DOneLayer;
    if (modes & kCgMode3D) dimensions |= kDisplay3D;
    return dimensions;
}

int32_t CGContentsHelper::SetDisplayMode(const TValue* value) {
    CGContents* chart = Contents();
    CGType* type = chart ? chart->GetType() : nullptr;
    uint16_t mode = 0;
    if (!type || !value || !ReadPropValueDimension(const_cast<TValue*>(value), &mode, false))
        return kCgUnknownMode;
    if (!(CgPossibleDimensions(type) & mode)) return kCgUnknownMode;
    const uint16_t old = chart->DisplayFlags();
    const uint16_t flags = static_cast<uint16_t>((old & ~kDisplayDimensions) | mode);
    if (flags == old) return 0;
    chart->WantChange();
    // The kind keeps its settings of the old mode and takes those of the new one.
    type->RegisterCGTypeProperties(true);
    CGSeriesList* list = chart->SeriesList();
    for (int16_t i = 1; list && i <= list->Count(); ++i)
        if (CGSeries* series = list->GetCGSeriesByIndex(i)) {
            series->SetAllDirty();
            if (CGDisplayer* d = series->CurrentDisplayer()) d->InvalidateVectorsCache();
        }
    chart->SetSeriesAllDirty();
    chart->SetDisplayFlags(flags);
    type->RegisterCGTypeProperties(false);
    type->SmartSort();
    return kCgChangedRecalc;
}

int32_t CGContentsHelper::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    CGContents* chart = Contents();
    if (tag == kPropCgDisplayMode && chart) {
        int32_t result = SetDisplayMode(value);
        IChanged(&result, parameter);
        return result;
    }
    if (tag != kPropCgChartType || !chart) return CGPieceHelper::SetProperty(tag, value, parameter);
    if (!value || value->IsEmpty()) return kStatusPropertyRefused;
    // A record: the kind, then the display mode.
    if (value->Type() == kTypeRecord) {
        const auto* record = static_cast<const TRecord*>(value);
        TempRef<TValue> kind(record->LookupElement(kPropCgChartType));
        int32_t result = kind ? SetProperty(kPropCgChartType, kind.Get(), parameter) : 0;
        TempRef<TValue> mode(record->LookupElement(kPropCgDisplayMode));
        if (mode && chart->GetType()) {
            const int32_t moded =
                chart->GetType()->SetProperty(kPropCgDisplayMode, mode.Get(), nullptr);
            if (moded < 0) return moded;
            if (result == 0) result = moded;
        }
        return result;
    }
    const uint32_t kind = value->GetTag();
    CGType* old = chart->GetType();
    if (old && old->KindTag() == kind) return 0;
    TempRef<CGType> made(MakeChartType(chart, kind));
    if (!made) return kStatusPropertyRefused;
    chart->WantChange();
    // What was selected belongs to the old kind.
    if (CGSelection* selection = chart->GetSelection(0, nullptr)) {
        selection->WillChangeSel(0);
        selection->Clear();
    }
    made->Init();
    chart->SetType(made.Get());
    // The display modes the new kind has.
    if (CGModule* module = CGModule::sCGModule; module && module->GetNumOfGraphTypes() > 0) {
        uint16_t modes = 0;
        uint32_t displayer = 0;
        module->GetGraphTypeDisplayer(kind, &displayer, &modes);
        if (modes)
            chart->ValidateDimension({(modes & kCgMode2D) != 0, (modes & kCgMode2DDepth) != 0,
                                      (modes & kCgMode3DOneLayer) != 0, (modes & kCgMode3D) != 0});
    }
    made->RegisterCGTypeProperties(false);
    return kCgChangedRecalc;
}

void CGContentsHelper::SetFormula(uint32_t listTag, int32_t formula) {
    CGContents* contents = Contents();
    if (CGValueList* list = contents ? contents->GetValueList(listTag, 0) : nullptr)
        list->SetFormula(formula);
}

int32_t CGContentsHelper::SetFormulaValue(uint32_t listTag, const TValue* value, TCalcValueInfo*) {
    // Linked names take the category axis's label style, as when they reach the axis itself;
    // a chart without a list of names yet gets one.
    return SetCategoryNames(Contents(), listTag, value, true);
}

// ---- the title ----

TClass CGTitleHelper::sClass(kCGTitleHelperClassTag, kCGSelObjectClassTag, 0,
                             &CGTitleHelper::RegisterClass);

void CGTitleHelper::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CGTitleHelper), &MakeHelper<CGTitleHelper>);
    gClassList->AddField(c, 0x16C8015, kTypeIndex, 0, VL_FIELD_OFFSET(CGTitleHelper, textPart));
    gClassList->AddField(c, 0x16C8025, kTypeIndex16, 0, VL_FIELD_OFFSET(CGTitleHelper, frameStyle));
    gClassList->AddField(c, 0x16C8035, kTypeIndex16, 0, VL_FIELD_OFFSET(CGTitleHelper, fillStyle));
}

CGTitleHelper::CGTitleHelper(CGContents* contents) : CGPieceHelper(contents, kShownTitle) {}

CGTitleHelper::CGTitleHelper(const RItem& item, TClassInstanceSize size)
    : CGPieceHelper(item, size, kShownTitle) {}

namespace {
// The text style class of a title, its part's flags and its alignment.
constexpr uint32_t kTitleStyleClass = 0x01474042;
constexpr uint16_t kTitlePartFlags = 4;
constexpr uint32_t kTitleAlignCentre = 0x63656E74; // 'cent'
// The room an edited title leaves beside it in its chart view: 8 points on either side.
constexpr Fixed kCgTitleEditRoom = 16 << 16;

CSmallText* TitleTexts(CGContents* contents) {
    CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
    return module ? module->SmallText() : nullptr;
}
} // namespace

int32_t CGTitleHelper::MakeTextPart(const TRect* area, bool defaultText) {
    CGContents* contents = Contents();
    CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
    if (textPart != 0 || !module) return textPart;
    CMivoDocument* document = contents->ChartDocument();
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    const int32_t style = styles ? styles->DefaultStyleIndex(kTitleStyleClass) : 0;
    textPart =
        static_cast<int32_t>(module->NewSTPart(this, static_cast<uint16_t>(std::max(style, 0)),
                                               nullptr, area, kTitlePartFlags, kTitleAlignCentre));
    // The part holds the style now; the use taken for it goes back.
    if (styles && style > 0) styles->DeleteAt(style);
    if (textPart == 0 || !defaultText) return textPart;
    TempRef<CStr> title;
    title.Attach(CgNewModuleString(kCgNameStrings, kCgDefaultTitleString));
    if (title.Get()) {
        TValue value;
        value.Set(title.Get(), kTypeCStr);
        module->SmallText()->SetDataForPart(static_cast<uint32_t>(textPart), &value);
    }
    return textPart;
}

std::u16string CGTitleHelper::Text() const {
    CSmallText* texts = textPart > 0 ? TitleTexts(Contents()) : nullptr;
    return texts ? texts->Text(static_cast<uint32_t>(textPart)) : std::u16string();
}

int32_t CGTitleHelper::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropCgTitleText || tag == kPropCgTitleData) {
        CSmallText* texts = textPart > 0 ? TitleTexts(Contents()) : nullptr;
        if (texts && out) texts->GetDataForPart(static_cast<uint32_t>(textPart), out);
        return 0;
    }
    const int32_t r = CGGetPropDrawStyle(tag, out, parameter, flag, this);
    if (r != kStatusPropertyRefused) return r;
    return CGPieceHelper::GetProperty(tag, out, parameter, flag);
}

int16_t CGTitleHelper::GetColor(const TValue* partCode, int16_t** slot, uint8_t* flags) {
    return PieceColor(partCode, slot, flags, &frameStyle, &fillStyle, false);
}

void CGTitleHelper::Init() {
    CGPieceHelper::Init();
    TakeDefaultPieceStyles(Contents(), kTitleFrameLine, &frameStyle, &fillStyle);
}

void CGTitleHelper::FlattenExtra(int16_t phase, void* parameterBlock) {
    CGPieceHelper::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenTakenOut) return;
    // Taken out (a second time finds nothing left): the title's text goes with it.
    CGContents* contents = Contents();
    if (textPart > 0)
        if (CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr)
            module->DeleteSTPart(static_cast<uint32_t>(textPart), this, nullptr);
    textPart = 0;
    GiveBackPieceStyles(contents, &frameStyle, &fillStyle);
}

void CGTitleHelper::TakeStylesFrom(const CGTitleHelper* source, CDrawStyleList* from,
                                   CDrawStyleList* to) {
    if (!source || !to) return;
    frameStyle = CGStyleInto(from, to, source->frameStyle);
    fillStyle = CGStyleInto(from, to, source->fillStyle);
}

void CGTitleHelper::StartEditSession(CView* view, TValue*, IFocus*) {
    CGContents* contents = Contents();
    CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
    if (CObject::IsA(view, kCGContainerClassTag))
        view = static_cast<CGContainer*>(view)->TitleContainer();
    if (!module || !view || textPart <= 0) return;
    if (!contents->FreePlacement()) {
        // The text may grow to the chart view's width, less the room on both sides: the section
        // takes that width while the edit lasts (the next layout fits it to the text again).
        if (CGContainer* chartView = CGContainer::Of(view)) {
            const Fixed room = kCgTitleEditRoom / 2;
            const Fixed right = chartView->Size().x - room;
            const TPoint at = view->Location(), size = view->Size();
            if (right - room > size.x) view->Resize(room, at.y, right, at.y + size.y, 0);
        }
    }
    const TPoint size = view->Size();
    TRect area(0, 0, size.x, size.y);
    area.Inset(kCgTitleMargin, kCgTitleMargin);
    const Fixed width = area.right - area.left;
    module->StartEditSession(this, kCgTextPartTag, static_cast<uint32_t>(textPart), view, nullptr,
                             width, &area, !contents->FreePlacement(), 0);
}

int32_t CGTitleHelper::ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropCgShowText) {
        CGContents* contents = Contents();
        if (textPart <= 0 || !contents || !Text().empty())
            return contents && contents->FreePlacement() ? kCgChangedQuiet : kCgChangedLayout;
        // Edited to nothing: the title goes.
        const TValue hidden(kTypeBoolean, 0u);
        ApplyProperty(kPropCgShown, &hidden, nullptr);
        if (CGModuleDocument* module = contents->ModuleDocument())
            module->DeleteSTPart(static_cast<uint32_t>(textPart), this, nullptr);
        textPart = 0;
        if (CGSelection* selection = contents->GetSelection(0, nullptr)) {
            selection->BeginChange();
            selection->Clear();
            selection->AddToken(TToken(contents->SelObject(), nullptr));
            selection->EndUpdate();
        }
        return kCgChangedLayout;
    }
    if (tag != kPropCgTitleText && tag != kPropCgTitleData) {
        const int32_t r = ReadPropValueDrawStyle(tag, value, parameter, this);
        if (r != kStatusPropertyRefused) return r;
    }
    if (tag == kPropCgTitleText || tag == kPropCgTitleData) {
        if (!value || MakeTextPart(nullptr, false) == 0) return kStatusPropertyRefused;
        CSmallText* texts = TitleTexts(Contents());
        if (!texts) return kStatusPropertyRefused; // a chart outside any document keeps no texts
        texts->SetDataForPart(static_cast<uint32_t>(textPart), value);
        return kCgChangedLayout;
    }
    return CGPieceHelper::ApplyProperty(tag, value, parameter);
}

// ---- the legend ----

TClass CGLegendHelper::sClass(kCGLegendHelperClassTag, kCGSelObjectClassTag, 0,
                              &CGLegendHelper::RegisterClass);

void CGLegendHelper::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CGLegendHelper), &MakeHelper<CGLegendHelper>);
    gClassList->AddField(c, 0x16C8825, kTypeIndex16, 0, VL_FIELD_OFFSET(CGLegendHelper, textStyle));
    gClassList->AddField(c, 0x16C8835, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CGLegendHelper, frameStyle));
    gClassList->AddField(c, 0x16C8845, kTypeIndex16, 0, VL_FIELD_OFFSET(CGLegendHelper, fillStyle));
}

CGLegendHelper::CGLegendHelper(CGContents* contents) : CGPieceHelper(contents, kShownLegend) {}

CGLegendHelper::CGLegendHelper(const RItem& item, TClassInstanceSize size)
    : CGPieceHelper(item, size, kShownLegend) {}

int16_t CGLegendHelper::GetColor(const TValue* partCode, int16_t** slot, uint8_t* flags) {
    return PieceColor(partCode, slot, flags, &frameStyle, &fillStyle, true);
}

namespace {

// The series counted among the legend's entries: all of both groups on a category chart that
// shows its overlay series, else the main group.
constexpr uint16_t kLegendEntriesAll = 3;
constexpr uint16_t kLegendEntriesMain = 1;
// Series are found by their position.
constexpr uint16_t kLegendEntryByPosition = 1;

// The name parts of the series the legend lists, in order (0 for a series without a name
// part); none when the legend lists the categories, whose names take the legend's text style
// as they are drawn.
std::vector<uint32_t> LegendEntryParts(CGContents* contents) {
    std::vector<uint32_t> parts;
    CGType* type = contents ? contents->GetType() : nullptr;
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    if (!type || !list || CGLegendContainer::IsCategoryLegend(contents)) return parts;
    const uint16_t kinds =
        type->IsCategoryChart() && list->OverlayCategory() ? kLegendEntriesAll : kLegendEntriesMain;
    const int16_t n = list->CountSeries(kinds);
    for (int16_t i = 1; i <= n; ++i) {
        CGSeries* series = list->QuickGetCGSeries(i, kLegendEntryByPosition);
        const int32_t part = series ? series->NamePart() : 0;
        parts.push_back(part > 0 ? static_cast<uint32_t>(part) : 0);
    }
    return parts;
}

CSmallText* LegendTexts(CGContents* contents) {
    CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
    return module ? module->SmallText() : nullptr;
}

// A value that hands one element to each receiver in turn (not a record).
bool IsListValue(const TValue* value) {
    return value && !value->IsSingleValue() && value->RecordType() == 0;
}

} // namespace

int32_t CGLegendHelper::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropCgShown && tag != PlaceTag()) {
        int32_t r = CGGetPropDrawStyle(tag, out, parameter, flag, this);
        if (r != kStatusPropertyRefused) return r;
        // The legend's text style, which its entries are shown in; a legend without one of its
        // own shows them in the document's default.
        CGContents* contents = Contents();
        CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
        CTextStyles* styles = document ? document->TextStyles() : nullptr;
        int16_t shown = textStyle;
        if (shown <= 0 && styles) {
            shown = static_cast<int16_t>(styles->DefaultStyleIndex(kCCharStyleClassTag));
            if (shown > 0) styles->DeleteAt(shown); // the use taken for the look goes back
        }
        if (shown > 0) {
            r = CGGetPropTextStyle(out, tag, document, shown, flag);
            if (r != kStatusPropertyRefused) {
                CSmallText* texts = LegendTexts(contents);
                const std::vector<uint32_t> parts =
                    texts ? LegendEntryParts(contents) : std::vector<uint32_t>();
                // With `flag` each name answers beside the legend, equal or not; without it
                // the last answer stands.
                if (flag && out && !parts.empty())
                    static_cast<TValueList*>(out)->SetAlwaysAdd(true);
                for (const uint32_t part : parts) {
                    if (flag && out) {
                        // Every entry holds its place in the answer, one without a name or
                        // an answer too, so that the value set back (undo) gives each name
                        // its own.
                        auto* list = static_cast<TValueList*>(out);
                        const int32_t before = TValueList::CountOf(list);
                        if (part != 0)
                            CGGetSetPropResultAdder(&r, texts->GetPropertyForPart(part, tag, out));
                        if (TValueList::CountOf(list) == before) {
                            TValue none;
                            list->AddElement(&none, true);
                        }
                        continue;
                    }
                    if (part == 0) continue;
                    if (!out) {
                        CGGetSetPropResultAdder(&r, texts->GetPropertyForPart(part, tag, out));
                        continue;
                    }
                    TValue answer;
                    const int32_t answered = texts->GetPropertyForPart(part, tag, &answer);
                    CGGetSetPropResultAdder(&r, answered);
                    if (answered >= 0 && !answer.IsEmpty()) *out = answer;
                }
                return r;
            }
        }
    }
    return CGPieceHelper::GetProperty(tag, out, parameter, flag);
}

int32_t CGLegendHelper::ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropCgShown && tag != PlaceTag()) {
        int32_t r = ReadPropValueDrawStyle(tag, value, parameter, this);
        if (r != kStatusPropertyRefused) return r;
        CGContents* contents = Contents();
        CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
        // A list: its first value is the legend's, the following ones the names' in order.
        const bool list = IsListValue(value);
        TempRef<TValue> first;
        if (list) first.Attach(static_cast<const TValueList*>(value)->NthElement(1));
        // A legend without a text style of its own starts its own from the document's default.
        CTextStyles* styles = document ? document->TextStyles() : nullptr;
        const bool fromDefault = textStyle <= 0 && styles && CTextStyles::TextStylesInfo(tag) != 0;
        if (fromDefault)
            textStyle = static_cast<int16_t>(styles->DefaultStyleIndex(kCCharStyleClassTag));
        r = ReadPropValueTextStyle(list ? first.Get() : value, tag, document, &textStyle);
        if (r == kStatusPropertyRefused && fromDefault) SetTextStyle(styles, 0);
        if (r != kStatusPropertyRefused) {
            CSmallText* texts = LegendTexts(contents);
            const std::vector<uint32_t> parts =
                texts ? LegendEntryParts(contents) : std::vector<uint32_t>();
            const int32_t elements = list ? TValueList::CountOf(value) : 0;
            int32_t element = 1;
            for (const uint32_t part : parts) {
                TempRef<TValue> own;
                const TValue* given = value;
                if (list) {
                    if (++element > elements) break;
                    own.Attach(static_cast<const TValueList*>(value)->NthElement(element));
                    given = own.Get();
                }
                // An empty element stands for an entry that answered nothing.
                if (part != 0 && given && !given->IsEmpty())
                    CGGetSetPropResultAdder(&r, texts->SetPropertyForPart(part, tag, given));
            }
            return r;
        }
    }
    return CGPieceHelper::ApplyProperty(tag, value, parameter);
}

void CGLegendHelper::Init() {
    CGPieceHelper::Init();
    // The legend shows its entries in the document's default text style (a use of it held).
    CGContents* contents = Contents();
    CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
    if (CTextStyles* styles = document ? document->TextStyles() : nullptr; styles && textStyle <= 0)
        textStyle =
            static_cast<int16_t>(std::max(styles->DefaultStyleIndex(kCCharStyleClassTag), 0));
    TakeDefaultPieceStyles(contents, kLegendFrameLine, &frameStyle, &fillStyle);
}

void CGLegendHelper::FlattenExtra(int16_t phase, void* parameterBlock) {
    CGPieceHelper::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenTakenOut) return;
    CGContents* contents = Contents();
    CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
    SetTextStyle(document ? document->TextStyles() : nullptr, 0);
    GiveBackPieceStyles(contents, &frameStyle, &fillStyle);
}

void CGLegendHelper::TakeStylesFrom(const CGLegendHelper* source, CDrawStyleList* from,
                                    CDrawStyleList* to, CTextStyles* textFrom,
                                    CTextStyles* textTo) {
    if (!source) return;
    if (to) {
        frameStyle = CGStyleInto(from, to, source->frameStyle);
        fillStyle = CGStyleInto(from, to, source->fillStyle);
    }
    // The copy's text style is its own use in its own sheet (the one it had is no use of it).
    if (textTo && source->textStyle > 0 && textStyle == 0)
        textStyle = CGStyleInto(textFrom, textTo, source->textStyle);
}

int16_t CGLegendHelper::PicFormat() const {
    if (picFormat != 0 || !Contents()) return picFormat;
    return Contents()->DefaultPicFormat(0, 0);
}

void CGLegendHelper::SetTextStyle(CTextStyles* styles, int16_t style) {
    const auto listed = [styles](int16_t s) {
        return styles && s > 0 && styles->Elements() && styles->Elements()->ElementValid(s);
    };
    if (listed(style)) styles->UseFreeAt(style, true);
    if (listed(textStyle)) styles->DeleteAt(textStyle);
    textStyle = style;
}

// ---- selection marks of the title and the legend ----

void CGMarkSection(TGShowHilitePB* pb, bool draw) {
    if (!pb || !pb->focus || !pb->section) return;
    const TPoint size = pb->section->Size();
    const TPoint half = gSymbol.HiliteHalfSize();
    const Fixed left = half.x, top = half.y;
    const Fixed right = std::max(left, size.x - half.x), bottom = std::max(top, size.y - half.y);
    const Fixed midX = left + (right - left) / 2, midY = top + (bottom - top) / 2;
    const TPoint marks[] = {{left, top},   {midX, top},    {right, top},   {left, midY},
                            {right, midY}, {left, bottom}, {midX, bottom}, {right, bottom}};
    for (const TPoint& at : marks) {
        if (draw)
            gSymbol.DrawHiliteSymbol(pb->focus, at, pb->hiliteKind);
        else
            gSymbol.InvalidateHiliteSymbol(pb->focus, at);
    }
}

void CGTitleHelper::DrawSelHilite(TGShowHilitePB* pb) {
    if (pb && pb->which == kCgHiliteTitle) CGMarkSection(pb, true);
}

void CGTitleHelper::InvalidateSelHilite(TGShowHilitePB* pb) {
    if (pb && pb->which == kCgHiliteTitle) CGMarkSection(pb, false);
}

void CGLegendHelper::DrawSelHilite(TGShowHilitePB* pb) {
    if (pb && pb->which == kCgHiliteLegend) CGMarkSection(pb, true);
}

void CGLegendHelper::InvalidateSelHilite(TGShowHilitePB* pb) {
    if (pb && pb->which == kCgHiliteLegend) CGMarkSection(pb, false);
}

// ---- roll-over hilites ----

namespace {

// A roll-over hilite lies 1 pt inside its view.
constexpr Fixed kHitHiliteInset = 1 << 16;

// Hilites the rectangle of `size` at `origin`, 1 pt inside, framed or painted.
void HiliteArea(Sorvex::IHiliteService* service, IFocus* focus, TPoint origin, TPoint size,
                bool framed) {
    if (!service || !focus) return;
    TRect r(origin.x, origin.y, origin.x + size.x, origin.y + size.y);
    r.Inset(kHitHiliteInset, kHitHiliteInset);
    if (r.right <= r.left || r.bottom <= r.top) return;
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(framed ? kFillClosedFrame : kFillPaint);
    service->DrawHilite(shape, focus);
}

// Whether the part code names the frame of a title or legend.
bool NamesFrame(const TValue* partCode) {
    TGSel sel;
    return TGSel::From(partCode, &sel) && sel.element == kElementOutline;
}

} // namespace

void CGContentsHelper::HitHilite(Sorvex::IHiliteService* service, CGContainer* view, TValue*,
                                 CGFocus* focus) {
    CGGraphContainer* graph = view ? view->GraphContainer() : nullptr;
    if (!graph || !focus) return;
    // The chart view's area, in the plot's own coordinates.
    const TPoint at = graph->Location();
    HiliteArea(service, focus->UnderlyingFocus(), TPoint(-at.x, -at.y), view->Size(), false);
}

void CGTitleHelper::HitHiliteHelper(Sorvex::IHiliteService* service, CGContainer* view,
                                    TValue* partCode, IFocus* focus) {
    if (CView* section = view ? view->TitleContainer() : nullptr)
        HiliteArea(service, focus, TPoint(0, 0), section->Size(), NamesFrame(partCode));
}

void CGLegendHelper::HitHiliteHelper(Sorvex::IHiliteService* service, CGContainer* view,
                                     TValue* partCode, IFocus* focus) {
    if (CView* section = view ? view->LegendContainer() : nullptr)
        HiliteArea(service, focus, TPoint(0, 0), section->Size(), NamesFrame(partCode));
}

// ---- tokens of the title and the legend ----

namespace {

// The title and the legend are described as properties of their chart.
constexpr uint32_t kPropCgTitleObject = 0x16A888A;
constexpr uint32_t kPropCgLegendObject = 0x16C203A;

// Every request block starts with its part code.
TValue* RequestPartCode(void* params) {
    return params ? *static_cast<TValue**>(params) : nullptr;
}

// The chart as the container of a piece; refused without one.
int32_t AnswerContainer(CGContents* contents, void* params) {
    auto* p = static_cast<TTokContainerParams*>(params);
    if (!contents || !p || !p->result) return kStatusTokenRequestUnsupported;
    p->result->SetToken(contents, nullptr);
    return 0;
}

int32_t AnswerDescription(uint32_t tag, void* params) {
    auto* p = static_cast<TTokDescribeParams*>(params);
    if (!p) return kStatusTokenRequestUnsupported;
    p->keyForm = kKeyFormProperty;
    if (p->keyData) p->keyData->Set(kTypeTag, uintptr_t{tag});
    return 0;
}

} // namespace

int32_t CGTitleHelper::TokenAccessor(int32_t request, void* params) {
    CGContents* contents = Contents();
    TGSel sel;
    const bool onText = TGSel::From(RequestPartCode(params), &sel) && sel.part == kPartCgText;
    const auto text = [&] { return CGTokenAccessorForST(contents, textPart, request, params); };
    switch (request) {
    case kTokRequestPiece: {
        auto* p = static_cast<TTokPieceParams*>(params);
        if (p && p->destination &&
            (p->propertyTag == kPropCgTitleText || p->propertyTag == kPartCgText)) {
            TGSel named;
            named.part = kPartCgText;
            TempRef<TValue> part(named.NewValue());
            p->destination->SetToken(this, part.Get());
            return 0;
        }
        const int32_t r = text();
        if (r != kStatusNoPiece && r != kStatusNotAvailable) return r;
        return CGPieceHelper::TokenAccessor(request, params);
    }
    case kTokRequestContainer:
        return onText ? text() : AnswerContainer(contents, params);
    case kTokRequestDescribe:
        return onText ? text() : AnswerDescription(kPropCgTitleObject, params);
    default:
        break;
    }
    if (onText) {
        const int32_t r = text();
        return r >= 0 ? r : CGPieceHelper::TokenAccessor(request, params);
    }
    const int32_t r = CGPieceHelper::TokenAccessor(request, params);
    if (r != kStatusTokenRequestUnsupported || textPart <= 0) return r;
    return text();
}

int32_t CGLegendHelper::TokenAccessor(int32_t request, void* params) {
    if (request == kTokRequestContainer && !RequestPartCode(params))
        return AnswerContainer(Contents(), params);
    if (request == kTokRequestDescribe) return AnswerDescription(kPropCgLegendObject, params);
    return CGPieceHelper::TokenAccessor(request, params);
}
