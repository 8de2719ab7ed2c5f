// What a character style draws itself because the drawing style does not carry it: the case
// of the text, the text colour's printing rule, underline (single, double, by words) and
// strike-through.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/text_style_data.h"
#include "graphics/values/transform.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/encodings/script_manager.h"
#include "text/style_records/style_bits.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr Fixed kOnePoint = 0x10000;

// A stretch of a line, from x0 to x1 on the text's base line.
struct TSpan {
    Fixed x0;
    Fixed x1;
};

// The text shapes of a shape: itself, or the entries of a picture list.
void CollectTexts(const RShape& shape, std::vector<RShape>* out) {
    if (shape.Type() == kShapeText) {
        out->push_back(shape);
        return;
    }
    if (shape.Type() != kShapePicture) return;
    const int32_t n = shape.PictureCount();
    std::vector<TShapeData*> parts(static_cast<size_t>(std::max(n, 0)));
    shape.GetPictureParts(1, n, parts.data());
    for (TShapeData* part : parts)
        if (part) CollectTexts(RShape(part), out);
}

// The spans of the words of a text (letters and digits first), each from its first
// character's position to the position after its last one, less the character extra.
void WordSpans(RShape text, Fixed originX, Fixed chExtra, std::vector<Fixed>* positions,
               std::vector<TSpan>* out) {
    text.ConvertToUnicode();
    const TTextRecord* r = text.GetText();
    const int32_t n = r ? r->length / 2 : 0;
    if (n <= 0) return;
    std::vector<char16_t> units(static_cast<size_t>(n));
    std::memcpy(units.data(), r->characters, units.size() * 2);
    // One shared buffer of positions, grown as needed: the width before each character.
    if (positions->size() < units.size() + 1) positions->resize(units.size() + 1);
    (*positions)[0] = 0;
    for (int32_t i = 1; i <= n; ++i)
        (*positions)[static_cast<size_t>(i)] = text.MeasureText(i, nullptr);
    for (int32_t at = 0; at < n;) {
        const int32_t length = CScriptManager::FindWord(units.data() + at, n - at);
        if (length <= 0) break;
        if (CScriptManager::IsWordCharType(
                CScriptManager::CharType(units[static_cast<size_t>(at)])))
            out->push_back({originX + (*positions)[static_cast<size_t>(at)],
                            originX + (*positions)[static_cast<size_t>(at + length)] - chExtra});
        at += length;
    }
}

void DrawLine(CDrawStyleList* styles, int16_t lineStyle, Fixed x0, Fixed x1, Fixed y,
              RTransform* transform, IFocus* focus) {
    TLine line{x0, y, x1, y};
    RShape shape(&line, kShapeCopy);
    if (transform && transform->Record()) shape.SetTransform(transform->Record());
    styles->Draw(lineStyle, shape, kFillOpenFrame, focus);
}

} // namespace

Fixed CCharStyle::UnderlinePosition(int kind, Fixed y, Fixed height, Fixed depth) {
    if (kind == 1) return y + depth + kOnePoint;
    if (kind == 2) return y + depth - height - kOnePoint;
    return y + kOnePoint;
}

Fixed CCharStyle::StrikePosition(int kind, Fixed y, Fixed height) {
    return kind == 3 ? y - (height / 100) * 23 : y;
}

CDrawStyleList* CCharStyle::DrawStyles() const {
    CMivoDocument* document = List() ? List()->StyleDocument() : nullptr;
    return document ? document->DrawStyleList() : nullptr;
}

int16_t CCharStyle::TextInkOf(const CDrawStyleList* styles) {
    return styles ? styles->StandardStyle(kStdFill2) : 0;
}

void CCharStyle::ApplyXtraStyles(RShape shape) {
    const uint32_t code = GetStyleInfo(0)->caseCode;
    if (code != kCodeNone) shape.TransformCase(code);
}

CDrawStyle* CCharStyle::AcquireDrawStyleToUse(uint32_t tag) {
    if (tag != kCharPropColor && tag != kCharPropLineStyle) return nullptr;
    const TRCharProp* r = GetStyleInfo(0);
    CDrawStyleList* styles = DrawStyles();
    CDrawStyle* style = nullptr;
    if (styles && tag == kCharPropColor) style = styles->FillStyleAt(r->textColor);
    if (styles && tag == kCharPropLineStyle) style = styles->LineStyleAt(r->lineStyle);
    if (style) style->AddRef();
    return style;
}

void CCharStyle::DrawXtraStyles(RShape shape, IFocus* focus, const TPoint& origin, bool caseDone,
                                RTransform* transform, bool drawText) {
    if (!focus) return;
    if (!caseDone) ApplyXtraStyles(shape);
    const TRCharProp* r = GetStyleInfo(0);
    CDrawStyleList* styles = DrawStyles();
    if (drawText) {
        // The text colour the style paints with (a preview's own colour for a preview).
        TempRef<CDrawStyle> fill(AcquireDrawStyleToUse(kCharPropColor));
        CMivoDocument* document = List() ? List()->StyleDocument() : nullptr;
        const bool printed = focus->IsPrinting() || (document && document->ShowAsPrinted());
        bool nonPrinting = false;
        if (auto* plain = dynamic_cast<CFillStyle*>(fill.Get())) {
            nonPrinting = plain->NonPrinting();
        } else if (fill) {
            TValue flag;
            nonPrinting = fill->GetStyleProp(kFillPropNonPrinting, &flag, false) >= 0 &&
                          flag.GetBoolean();
        }
        if (fill && printed && nonPrinting) return; // neither the text nor its lines
        RInk ink;
        if (fill && fill->GetInk(&ink)) shape.SetInk(ink.Record());
    }
    focus->DrawShape(shape);

    RStyle& drawing = const_cast<RStyle&>(r->style);
    const uint32_t bits = drawing.GetStdStyles();
    const bool strike = (bits & kStyleStrikeThrough) != 0;
    const bool underline = r->underlineCode != kCodeNone;
    if ((!strike && !underline) || !styles || !styles->LineStyleAt(r->lineStyle)) return;

    TCharStyleMetric metric;
    drawing.CharStyleMetric(&metric);
    const Fixed height = metric.values[2];
    const Fixed depth = metric.values[3];
    // The font tells nothing of its lines yet: the default kinds.
    const Fixed underlineY = UnderlinePosition(kUnderlineKindDefault, origin.y, height, depth);
    const Fixed strikeY = StrikePosition(kStrikeKindDefault, origin.y, height);

    const Fixed chExtra = drawing.GetChExtra();
    std::vector<RShape> texts;
    CollectTexts(shape, &texts);
    std::vector<TSpan> spans;
    if (bits & kStyleWordUnderline) {
        std::vector<Fixed> positions;
        for (RShape& text : texts)
            WordSpans(text, origin.x, chExtra, &positions, &spans);
    } else {
        Fixed widest = 0;
        for (RShape& text : texts)
            widest = std::max(widest, text.MeasureText(0, nullptr));
        spans.push_back({origin.x, origin.x + widest - chExtra});
    }
    for (const TSpan& span : spans) {
        if (underline) {
            DrawLine(styles, r->lineStyle, span.x0, span.x1, underlineY, transform, focus);
            if (r->underlineCode == kCodeDoubleUnderline)
                DrawLine(styles, r->lineStyle, span.x0, span.x1, underlineY + kDoubleUnderlineGap,
                         transform, focus);
        }
        if (strike) DrawLine(styles, r->lineStyle, span.x0, span.x1, strikeY, transform, focus);
    }
}
