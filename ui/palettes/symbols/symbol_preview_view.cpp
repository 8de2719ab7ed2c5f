#include "ui/palettes/symbols/symbol_preview_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/integer_helpers.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "ui/palettes/symbols/character_panel_control.h"
#include "ui/palettes/symbols/symbol_glyphs.h"
#include "ui/palettes/symbols/symbol_select_view.h"

#include <algorithm>
#include <cmath>

TClass CSymbolPreviewView::sClass(kCSymbolPreviewViewClassTag, kCControlClassTag, 0,
                                  &CSymbolPreviewView::RegisterClass);

namespace {

constexpr int32_t kPreviewPoints = 48;
constexpr int32_t kMaxLineHeight = 64;
constexpr int32_t kMaxInkWidth = 72;
constexpr int32_t kLowestBaseline = 40;
constexpr int32_t kGuideTop = 2;
constexpr int32_t kGuideBottom = 78;
constexpr int32_t kGuideInset = 2;
constexpr uint16_t kGuideLight = 0xC000;

uintptr_t PreviewChangedHandler(CObject* self, TMessage*, CObject* sender, uintptr_t) {
    return static_cast<uintptr_t>(static_cast<CSymbolPreviewView*>(self)->TargetChanged(sender));
}

Fixed RoundPixels(double value) {
    return IntToFixed(static_cast<int32_t>(std::floor(value + 0.5)));
}

void DrawLine(IFocus* focus, Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RInk& ink) {
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

bool BooleanOf(const TTarget& target, uint32_t tag, bool byDefault) {
    TValue value;
    if (target.GetProperty(tag, &value) < 0 || value.IsEmpty()) return byDefault;
    return value.GetBoolean();
}

} // namespace

void CSymbolPreviewView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSymbolPreviewView), nullptr);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &PreviewChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CSymbolPreviewView::CSymbolPreviewView(const CObject* owner, CView* container, const TRect* frame,
                                       CObject* targetObject, uint16_t controlFlags,
                                       uint16_t viewFlags)
    : CControl(owner, nullptr, frame, 0, 0, nullptr, nullptr, 0,
               static_cast<uint16_t>(controlFlags | kSymbolViewOwnFlags), viewFlags) {
    SetStateA(kStateDrawsBefore, true);
    if (targetObject) {
        target.object = targetObject;
        target.Setup();
        targetObject->AddObserver(this);
    }
    if (container) container->AddSubView(this, nullptr, 0);
}

CSymbolPreviewView::~CSymbolPreviewView() {
    if (target.object) target.object->RemoveObserver(this);
    target.Dispose();
    if (font) font->Release();
}

int32_t CSymbolPreviewView::TargetChanged(CObject* sender) {
    if (sender && sender == target.object) Setup(0);
    return 0;
}

void CSymbolPreviewView::VisibilityChanges(bool visible, CView* view) {
    if (visible) {
        try {
            DoSetup(0);
        } catch (CException* e) {
            e->Release();
        }
    }
    CControl::VisibilityChanges(visible, view);
}

bool CSymbolPreviewView::TargetShowable() const {
    return BooleanOf(target, kPropSymbolShowable, true);
}

void CSymbolPreviewView::Setup(uint16_t flags) {
    CControl::Setup(flags);
    if (!target.object) return;
    bool redraw = false;
    TValue fontValue;
    if (target.GetProperty(kPropSymbolFont, &fontValue) >= 0 && !fontValue.IsEmpty()) {
        TempRef<IVLUnknown> given(fontValue.AcquireInterface(TPX::IID_IFontAccess));
        if (given && given.Get() != font) {
            if (font) font->Release();
            font = given.Get();
            font->AddRef();
            redraw = true;
        }
    }
    if (TargetShowable()) {
        TValue value;
        uint16_t ch = kNoSymbol;
        if (target.GetProperty(kPropSymbolCharacter, &value) >= 0 && !value.IsEmpty()) {
            TempRef<CStr> text(value.AcquireStr());
            const std::u16string units = text ? text->ToUTF16() : std::u16string();
            if (!units.empty()) ch = units[0];
        }
        if (ch != character) {
            character = ch;
            redraw = true;
        }
    } else if (character != kNoSymbol) {
        redraw = true;
    }
    const bool box = BooleanOf(target, kPropSymbolAlternate, false);
    if (box != showInkBox) {
        showInkBox = box;
        redraw = true;
    }
    if (redraw) InvalidateView(nullptr);
}

IVLUnknown* CSymbolPreviewView::AcquireShownFont(uint16_t* glyph) const {
    bool usePanelFont = true;
    if (BooleanOf(target, kPropSymbolBlockMode, false))
        usePanelFont = BooleanOf(target, kPropSymbolUseFont, true);
    TempRef<IVLUnknown> chosen;
    if (font && usePanelFont) {
        font->AddRef();
        chosen.Attach(font);
    } else {
        chosen.Attach(AcquireInterfaceFont());
    }
    if (!chosen) return nullptr;
    if (HasGlyph(chosen.Get(), character, glyph)) {
        IVLUnknown* answer = chosen.Get();
        answer->AddRef();
        return answer;
    }
    TempRef<IVLUnknown> fallback(AcquireFallbackFont(chosen.Get(), character));
    if (fallback && HasGlyph(fallback.Get(), character, glyph)) {
        IVLUnknown* answer = fallback.Get();
        answer->AddRef();
        return answer;
    }
    return nullptr;
}

CSymbolPreviewView::TPreviewSize CSymbolPreviewView::PreviewSize(IVLUnknown* shown,
                                                                 uint16_t glyph) {
    TPreviewSize out;
    out.size = IntToFixed(kPreviewPoints);
    TSymbolLineMetrics metrics = SymbolLineMetrics(shown, out.size);
    if (metrics.lineHeight >= IntToFixed(kMaxLineHeight)) {
        out.size = MulDivRound(out.size, IntToFixed(kMaxLineHeight), metrics.lineHeight);
        metrics = SymbolLineMetrics(shown, out.size);
    }
    out.height = metrics.lineHeight;
    out.descent = metrics.descent;
    out.width = 2 * out.height / 3;
    out.left = 0;
    GlyphExtent(shown, out.size, glyph, &out.width, &out.left);
    if (out.width > IntToFixed(kMaxInkWidth)) {
        out.size = MulDivRound(out.size, IntToFixed(kMaxInkWidth), out.width);
        metrics = SymbolLineMetrics(shown, out.size);
        out.height = metrics.lineHeight;
        out.descent = metrics.descent;
        GlyphExtent(shown, out.size, glyph, &out.width, &out.left);
    }
    return out;
}

void CSymbolPreviewView::Draw(IFocus* focus, uint16_t pass) {
    CControl::Draw(focus, pass);
    if (!focus || !(pass & kPassBefore) || !TargetShowable() || character == kNoSymbol) return;
    uint16_t glyph = 0;
    TempRef<IVLUnknown> shown(AcquireShownFont(&glyph));
    if (!shown) return;
    const TPreviewSize p = PreviewSize(shown.Get(), glyph);
    const Fixed anchorX = (IntToFixed(kSymbolPreviewWidth) - p.width) / 2 - p.left;
    const Fixed anchorY =
        std::max(IntToFixed(kSymbolPreviewHeight) -
                     (IntToFixed(kSymbolPreviewHeight) - p.height) / 2 - p.descent,
                 IntToFixed(kLowestBaseline));
    const double s = p.size / 65536.0;
    float advance = 0, leftBearing = 0, rightBearing = 0, bounds[4] = {};
    GlyphMetricsPerEm(shown.Get(), glyph, &advance, &leftBearing, &rightBearing, bounds);
    const RInk blue(TDirectColor(kColorRGB, kGuideLight, kGuideLight, 0xFFFF, 0));
    if (showInkBox) {
        const RInk green(TDirectColor(kColorRGB, kGuideLight, 0xFFFF, kGuideLight, 0));
        const Fixed x0 = anchorX + RoundPixels(s * leftBearing);
        TRect box(x0, anchorY - RoundPixels(s * bounds[3]),
                  x0 + RoundPixels(s * (advance - leftBearing - rightBearing)),
                  anchorY - RoundPixels(s * bounds[1]));
        RShape fill(kShapeRect, &box, kShapeCopy);
        fill.SetFill(kFillPaint);
        fill.SetInk(green.Record());
        focus->DrawShape(fill);
    }
    DrawLine(focus, anchorX, IntToFixed(kGuideTop), anchorX, IntToFixed(kGuideBottom), blue);
    if (const Fixed a = RoundPixels(s * advance); a > 0) {
        const Fixed low = anchorY + p.descent;
        const Fixed high = anchorY - p.height + p.descent;
        DrawLine(focus, anchorX, low, anchorX + a, low, blue);
        DrawLine(focus, anchorX, high, anchorX + a, high, blue);
        DrawLine(focus, anchorX + a, high, anchorX + a, low, blue);
    }
    DrawLine(focus, IntToFixed(kGuideInset), anchorY, Size().x - IntToFixed(kGuideInset), anchorY,
             blue);
    RStyle style;
    style.SetFontInstance(shown.Get());
    style.SetSize(p.size);
    const char16_t units[2] = {static_cast<char16_t>(character), 0};
    CStr text(units);
    TPoint anchor{anchorX, anchorY};
    RShape shape(&text, &anchor);
    shape.SetStyle(style.Record());
    focus->DrawShape(shape);
}
