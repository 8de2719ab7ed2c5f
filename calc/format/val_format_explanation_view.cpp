/*
 * Prints the value under edit and a fixed set of samples through one value format and draws the
 * texts as a grid. The format is not kept: each cell's text asks the observed target for it again,
 * so a change of format needs no more than an invalidation. The edited value is cached behind a
 * flag, which a change notice from the target sets and the next drawing clears. The samples are
 * read once, on construction. Drawing and measuring share the row count, which covers the edited
 * value as cell 0 followed by the samples.
 */
#include "calc/format/val_format_explanation_view.h"

#include "calc/format/format_data_list.h"
#include "calc/format/format_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/number_text/arithmetic.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/layout/layouter.h"

#include <algorithm>

TClass CValFormatExplView::sClass(kCValFormatExplViewClassTag, kCControlClassTag, 0,
                                  &CValFormatExplView::RegisterClass);

namespace {

constexpr uint32_t kPropTargetObject = 0x9101A;
constexpr int32_t kStatusChanged = 0x3C028;
// The view's own flag: it is drawn as a whole.
constexpr uint16_t kViewFlagOpaque = 0x20;
// The second control flag word always carries this.
constexpr uint16_t kSecondFlagsAdded = 0x100;
constexpr Fixed kOnePoint = 1 << 16;
// The grey of the grid lines.
constexpr int kGridGreyInk = 4;

uintptr_t ChangedHandler(CObject* self, TMessage*, CObject* sender, uintptr_t) {
    return static_cast<uintptr_t>(static_cast<CValFormatExplView*>(self)->TargetChanged(sender));
}

void DrawLine(IFocus* focus, Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RInk& ink) {
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

bool IsNumber(const TValue& v) {
    return v.Type() == kTypeFixed || v.Type() == kTypeDouble;
}

bool IsDate(const TValue& v) {
    return v.Type() == kTypeDateTime || v.Type() == kTypeDuration;
}

} // namespace

void CValFormatExplView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CValFormatExplView), nullptr);
    // The two parameters are attached at the position this registration returns, so the message
    // method has to be registered before them.
    const int32_t at = RegisterMessageMethod(&sClass, kMsgValFormatTargetChanged, &ChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

// The column count is raised to at least 1 because the row count, the cell boxes and the text
// width all divide by it.
CValFormatExplView::CValFormatExplView(const CObject* owner, CView* superView, const TRect* frame,
                                       uint32_t viewId, CObject* targetObject,
                                       uint32_t formatProperty, int16_t styleIndex, int16_t columns,
                                       uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, frame, viewId, 0, nullptr, nullptr, 0, controlFlags,
               static_cast<uint16_t>(viewFlags | kSecondFlagsAdded)),
      formatProperty(formatProperty), styleIndex(styleIndex > 0 ? styleIndex : int16_t{1}),
      columns(std::max<int16_t>(columns, 1)) {
    TStringList list(kStrValFormatSamples, nullptr);
    list.Init();
    // List entries count from 1 and the vector from 0: entry i is stored at samples[i - 1] and
    // shown in cell i, since cell 0 is the edited value.
    for (int32_t i = 1; i <= list.Count(); ++i) {
        TValue value;
        list.GetValue(i, &value);
        samples.push_back(value);
    }
    SetViewFlags(kViewFlagOpaque, true);
    // A pointer value of 1 is a marker and no object, so it must not be followed; like null it
    // leaves the view without a target until the property sets one.
    if (targetObject && targetObject != reinterpret_cast<CObject*>(uintptr_t{1}))
        ObserveTarget(targetObject);
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CValFormatExplView::~CValFormatExplView() {
    // The object must not keep a pointer to a view that is gone, and it can be told so only while
    // the target still names it.
    if (target.object) target.object->RemoveObserver(this);
    target.Dispose();
}

// The old registration is undone before the new one is made, so giving the same object again
// leaves one registration and not two. Null just ends the observing.
void CValFormatExplView::ObserveTarget(CObject* object) {
    if (target.object) target.object->RemoveObserver(this);
    target.Dispose();
    if (!object) return;
    target.object = object;
    target.Setup();
    object->AddObserver(this);
    rereadPanelValue = true;
}

int32_t CValFormatExplView::SetProperty(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    if (tag != kPropTargetObject || parameter) return CControl::SetProperty(tag, value, parameter);
    ObserveTarget(value ? value->ObjectPayload() : nullptr);
    Invalidate(nullptr, nullptr, 0);
    return kStatusChanged;
}

int32_t CValFormatExplView::TargetChanged(CObject* changed) {
    // A notice from another sender still redraws the view but keeps the cached value.
    if (changed && changed == target.object) rereadPanelValue = true;
    try {
        // A failing invalidation ends here, so that it does not travel back to the object that
        // sent the notice.
        Invalidate(nullptr, nullptr, 0);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}

RInk CValFormatExplView::BackgroundInk() {
    return kWhiteInk;
}

// Rounds up: 7 samples in 3 columns are 8 cells, and (7 + 1 + 3 - 1) / 3 gives 3 rows. Without
// samples the result is 1, so dividing a height by it is possible in every case.
int32_t CValFormatExplView::Rows() const {
    // The panel's value, then the samples.
    return (SampleCount() + 1 + columns - 1) / columns;
}

void CValFormatExplView::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    // The same rounding as in Rows with the + 1 - 1 left out. Three rows ask for 3 * 15 - 1 = 44
    // points; the width of the request is not touched.
    const int32_t rows = (SampleCount() + columns) / columns;
    request->desired.y = rows * (kLineHeight + kOnePoint) - kOnePoint;
}

// Cells run along a row first: with 3 columns, cell 5 is in row 1, column 2. The divisions drop
// their remainder, and Draw divides the same way, so the grid lines fall on the edges of these
// boxes.
TRect CValFormatExplView::CellBox(int32_t k) {
    const TRect bounds = Bounds();
    const Fixed rowHeight = (bounds.bottom - bounds.top) / Rows();
    const Fixed columnWidth = (bounds.right - bounds.left) / columns;
    const int32_t row = k / columns;
    const int32_t column = k % columns;
    const Fixed left = bounds.left + column * columnWidth;
    const Fixed top = bounds.top + row * rowHeight;
    return TRect(left, top, left + columnWidth, top + rowHeight);
}

bool CValFormatExplView::FindFormat(CFormatList** list, int16_t* index) {
    *list = nullptr;
    *index = 0;
    if (!target.object && !target.token) return false;
    TValue answer;
    if (target.GetProperty(formatProperty, &answer) < 0) return false;
    CFormatList* formats = nullptr;
    uint32_t entry = 0;
    if (answer.Type() == kTypeToken) {
        // An entry token of a format list: the list, and the entry in its part code.
        auto* token = dynamic_cast<TToken*>(answer.ObjectPayload());
        CObject* object = token ? token->Object() : nullptr;
        formats = dynamic_cast<CFormatList*>(object);
        const TValue* part = token ? token->PartCode() : nullptr;
        entry = part ? static_cast<uint32_t>(part->payload) : 0;
    } else if (answer.Type() == kTypeFormatReference) {
        // A reference into the format list of the target's document.
        entry = static_cast<uint32_t>(answer.payload);
        TValue document;
        if (target.GetProperty(kPropDocumentObject, &document) >= 0)
            if (auto* d = dynamic_cast<CMivoDocument*>(document.ObjectPayload()))
                formats = d->FormatList();
    }
    // The low 16 bits are the index; from 0x8000 up they turn negative and fail the test below, as
    // does 0. An answer of another type has left the list null and fails there too.
    const auto at = static_cast<int16_t>(entry & 0xFFFF);
    if (!formats || at < 1 || !formats->Formats() || !formats->Formats()->ElementValid(at))
        return false;
    *list = formats;
    *index = at;
    return true;
}

void CValFormatExplView::RereadPanelValue() {
    if (!rereadPanelValue) return;
    // The flag is cleared before the value is asked for, so a target that cannot answer is not
    // asked again at each drawing, but after its next notice.
    rereadPanelValue = false;
    panelValue.Dispose();
    if (target.GetProperty(kPropPanelEditedValue, &panelValue) < 0) panelValue.Dispose();
}

// The pointer stays the view's own and must not be released; a cell number outside the grid's
// values gives null.
const TValue* CValFormatExplView::CellValue(int32_t k) {
    if (k == 0) {
        RereadPanelValue();
        return &panelValue;
    }
    return k >= 1 && k <= SampleCount() ? &samples[static_cast<size_t>(k - 1)] : nullptr;
}

std::u16string CValFormatExplView::CellText(int32_t k) {
    CFormatList* formats = nullptr;
    int16_t index = 0;
    const TValue* value = CellValue(k);
    if (!value || !FindFormat(&formats, &index)) return {};
    // The 3 points are the margins Draw leaves beside the text, 2 on the left and 1 on the right:
    // a view of 300 points with 3 columns offers 97 points.
    const Fixed width = (Bounds().right - Bounds().left) / columns - 3 * kOnePoint;
    CStr text;
    if (IsNumber(*value)) {
        int32_t textStyle = 0, colour = 0;
        formats->PictureFormatForNumber(value, width, nullptr, nullptr, nullptr, &text, index,
                                        false, nullptr, nullptr, &textStyle, &colour, nullptr);
    } else if (IsDate(*value)) {
        formats->PictureFormatForDate(value, width, nullptr, nullptr, nullptr, &text, index, false,
                                      nullptr, 0, nullptr);
    } else {
        return {};
    }
    return text.ToUTF16();
}

void CValFormatExplView::Draw(IFocus* focus, uint16_t pass) {
    // The content belongs to one pass; the base class below gets the call for the other passes as
    // well.
    if (focus && (pass & kPassAfter)) {
        TRect bounds = Bounds();
        RShape background(kShapeRect, &bounds, kShapeCopy);
        background.SetInk(BackgroundInk().Record());
        focus->DrawShape(background);
        const int32_t cells = SampleCount() + 1;
        for (int32_t k = 0; k < cells; ++k) {
            const std::u16string shown = CellText(k);
            if (shown.empty()) continue;
            TRect cell = CellBox(k);
            // The text box: 2 points in on the left, 1 point on the other sides.
            TRect box(cell.left + 2 * kOnePoint, cell.top + kOnePoint, cell.right - kOnePoint,
                      cell.bottom - kOnePoint);
            CStr str(shown.c_str());
            // The shape has no position yet, as right alignment needs the measured width first.
            RShape text(&str, nullptr);
            text.SetInk(kBlackInk.Record());
            // Right-aligned in its box; a text that cannot be measured (no typography
            // service) starts at the box's left and is clipped to it.
            Fixed width = -1;
            try {
                width = text.MeasureText(0, nullptr);
            } catch (CException* e) {
                e->Release();
            }
            // A text 40 points wide in a box that ends at 97 starts at 57. Its vertical position
            // is the descent above the box's bottom.
            const TPoint anchor(width >= 0 ? box.right - width : box.left, box.bottom - kDescent);
            text.SetText(&str, &anchor);
            // A text wider than its box is clipped to the box.
            const bool clip = width < 0 || width > box.right - box.left;
            // A measured text that is too wide starts left of its box, so the clip cuts off its
            // beginning and keeps its end. The saved state is restored after the text, or the next
            // cell would be clipped to this box.
            if (clip) {
                focus->SaveState();
                RShape boxShape(kShapeRect, &box, kShapeCopy);
                focus->ClipShape(kClipIntersect, boxShape, 0);
            }
            focus->DrawShape(text);
            if (clip) focus->RestoreState();
        }
        // The grid: the view's outline and the lines between rows and columns.
        const RInk& grey = kGrayInks[kGridGreyInk];
        RShape outline(kShapeRect, &bounds, kShapeCopy);
        outline.SetFill(kFillClosedFrame);
        outline.SetInk(grey.Record());
        focus->DrawShape(outline);
        const int32_t rows = Rows();
        const Fixed rowHeight = (bounds.bottom - bounds.top) / rows;
        const Fixed columnWidth = (bounds.right - bounds.left) / columns;
        // Both loops start at 1 because the outline has already drawn the outer edges; a single
        // row or column adds no line.
        for (int32_t r = 1; r < rows; ++r)
            DrawLine(focus, bounds.left, bounds.top + r * rowHeight, bounds.right,
                     bounds.top + r * rowHeight, grey);
        for (int32_t c = 1; c < columns; ++c)
            DrawLine(focus, bounds.left + c * columnWidth, bounds.top,
                     bounds.left + c * columnWidth, bounds.bottom, grey);
    }
    CControl::Draw(focus, pass);
}
