/*
 * Works out the text shown during a fill-handle drag and draws it on a box. Each Update reads the
 * fill direction and the number of new cells from how the dragged range exceeds the source, lets
 * the series engine analyse the source again only when that direction changes, and sets the text
 * from the value at that distance. DrawOverlay computes nothing; it paints the shapes that the
 * last Update left.
 */
#include "extensions/Spreadsheet/views/sp_fill_down_feedback.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/views/sp_fill_down.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "text/styles/ui_text_styles.h"

#include <cstring>

namespace {

// The text stands this far right of and below its corner; its box reaches past it by a point.
constexpr Fixed kFeedbackOffsetX = 6 * kFixedOne;
constexpr Fixed kFeedbackOffsetY = 12 * kFixedOne;
constexpr Fixed kFeedbackMargin = kFixedOne;
// The user-interface text style of the value.
constexpr int32_t kFeedbackTextStyle = 15;

} // namespace

// The sheet is kept as a bare pointer without a reference, so it must outlive this object; the
// engine is owned and released in the destructor.
XSpFillDownFeedback::XSpFillDownFeedback(const T3DRange& sourceRange, CSpContents* sheet)
    : contents(sheet), engine(new TFillDownHandler(sheet)), source(sourceRange) {}

XSpFillDownFeedback::~XSpFillDownFeedback() {
    engine->Release();
}

// The ends are exclusive: colStart 3 with colEnd 4 is one column.
bool XSpFillDownFeedback::ShowsValueFor(const T3DRange& range) {
    return range.colEnd - range.colStart == 1 || range.rowEnd - range.rowStart == 1;
}

IVLUnknown* XSpFillDownFeedback::AcquireInterface(const TGUID& iid) {
    if (iid != Sorvex::IID_IViewOverlayEvents && iid != IID_IVLUnknown) return nullptr;
    AddRef();
    return this;
}

// The count is copied to a local because the member is gone after the delete.
int32_t XSpFillDownFeedback::Release() {
    const int32_t n = --refs;
    if (n == 0) delete this;
    return n;
}

// Clearing `styled` makes the next Update set the text style again on the fresh shape.
void XSpFillDownFeedback::RemoveText() {
    text = RShape();
    background = RShape();
    styled = false;
}

// The record's length counts bytes, two per UTF-16 unit, so a length of 10 gives 5 units.
std::u16string XSpFillDownFeedback::Text() const {
    const TTextRecord* record = text.GetText();
    if (!record || record->length <= 0) return std::u16string();
    std::u16string out(static_cast<size_t>(record->length / 2), u'\0');
    std::memcpy(out.data(), record->characters, out.size() * 2);
    return out;
}

void XSpFillDownFeedback::Update(const T3DRange& range, const TRect* rect, const TPoint* mouse) {
    if (range == source) {
        RemoveText();
        return;
    }
    // The direction of the fill and the number of new cells.
    bool down = false, back = false;
    int32_t count = 0;
    // The first side that grew decides, so down wins over right. With a source rowEnd of 5, a
    // range rowEnd of 9 gives 4 new cells. A range that only shrank matches no case and clears the
    // text.
    if (range.rowEnd > source.rowEnd) {
        down = true;
        count = range.rowEnd - source.rowEnd;
    } else if (range.colEnd > source.colEnd) {
        count = range.colEnd - source.colEnd;
    } else if (range.colStart < source.colStart) {
        back = true;
        count = source.colStart - range.colStart;
    } else if (range.rowStart < source.rowStart) {
        down = back = true;
        count = source.rowStart - range.rowStart;
    } else {
        RemoveText();
        return;
    }
    // While the direction stays the same, a longer or shorter drag only asks the analysed engine
    // for another position.
    if (!analysed || down != vertical || back != reverse) {
        vertical = down;
        reverse = back;
        engine->SetupFromRange(&source, nullptr, vertical, reverse, kSpFillKindAutomatic, 0,
                               nullptr, nullptr);
        analysed = true;
    }
    TValue value;
    engine->ValueAt(count, &value);
    TValue shown;
    if (contents && !value.IsEmpty())
        contents->TransferData2ValidType(&value, &shown, kStyleValueTypeText, 0);
    TempRef<CStr> str(shown.IsEmpty() ? nullptr : shown.AcquireStr());
    if (!str || str->IsEmpty()) {
        RemoveText();
        return;
    }
    // The mouse wins over the rectangle; with neither, the anchor keeps its earlier place.
    if (mouse) {
        anchor = TPoint(mouse->x + kFeedbackOffsetX, mouse->y + kFeedbackOffsetY);
    } else if (rect) {
        // The corner lies at the growing end: right bottom for down and right, right top for up,
        // left bottom for left.
        const Fixed x = vertical ? rect->right : (reverse ? rect->left : rect->right);
        const Fixed y = vertical ? (reverse ? rect->top : rect->bottom) : rect->bottom;
        anchor = TPoint(x + kFeedbackOffsetX, y + kFeedbackOffsetY);
    }
    // The text as UTF-16 units.
    const std::u16string units = str->ToUTF16();
    text.SetText(kEncodingUnicode, static_cast<int32_t>(units.size() * 2), units.data(), &anchor,
                 kShapeCopy);
    if (!styled) text.SetStyle(UITextStyle(kFeedbackTextStyle));
    TRect bounds(anchor.x, anchor.y, anchor.x, anchor.y);
    try {
        text.LocalBounds(&bounds);
    } catch (CException* e) {
        // Without the text's measure the box is the anchor's point.
        e->Release();
    }
    TRect box(bounds.left - kFeedbackMargin, bounds.top - kFeedbackMargin,
              bounds.right + kFeedbackMargin, bounds.bottom + kFeedbackMargin);
    background = RShape(kShapeRect, &box, kShapeCopy);
    if (!styled) background.SetInk(kWhiteInk.Record());
    styled = true;
}

void XSpFillDownFeedback::DrawOverlay(IFocus* focus) {
    if (!focus || Text().empty()) return;
    focus->DrawShape(background);
    focus->DrawShape(text);
}
