#include "text/reflow/line_drawing.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/text_style_data.h"
#include "storage/documents/mivo_document.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/encodings/script_manager.h"
#include "text/engine/tp_list.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/ui_text_styles.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_views.h"
#include "text/reflow/text_reflow.h"

#include <algorithm>
#include <vector>

namespace {

TPageRefInsertionHook gPageRefInsertionHook = nullptr;
TLinkInsertionHook gLinkInsertionHook = nullptr;
bool gShowSpecialCharacters = false;

constexpr Fixed kOnePoint = 0x10000;
constexpr Fixed kHalfPoint = 0x8000;
constexpr int16_t kUnicodeEncoding = static_cast<int16_t>(0x8000);
constexpr char16_t kEmphasisDot = 0x30FB;
// The tallest caret-like hilite that stays without a pattern.
constexpr Fixed kPatternMinHeight = 16 << 16;
constexpr uint32_t kOutputFlags = kFocusPrinting;

bool IsOutput(IFocus* focus) {
    return focus && (focus->IsPrinting() || (focus->GetFlags() & kOutputFlags));
}

bool ShowsAsPrinted(CTextReflow* reflow) {
    CObject* text = reflow ? reflow->Text() : nullptr;
    auto* document = text ? dynamic_cast<CMivoDocument*>(text->Document()) : nullptr;
    return document && document->ShowAsPrinted();
}

bool IsInvisible(char16_t c) {
    return c == 9 || c == 11 || c == 13 || c == 32 || c == 0xA0 || c == 0 || c == 0xE834 ||
           c == 0xE835 || c == 0xE836;
}

bool IsWordChar(char16_t c) {
    return !IsInvisible(c) && c != u'-';
}

} // namespace

bool ShowsGenericSymbol(char16_t c) {
    try {
        const int32_t type = CScriptManager::CharType(c);
        return type >= 1 && type <= 3;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

namespace {

// Draws characters as one text shape with the ink, in the style they were measured with (the
// standard style when it is empty), so that the glyphs stand where the reflow measured them.
void DrawText(IFocus* focus, const char16_t* chars, int32_t count, TPoint at,
              const TDirectColor& ink, const RStyle& style = RStyle()) {
    if (count <= 0) return;
    RShape shape(kUnicodeEncoding, count * 2, chars, &at, kShapeCopy);
    RInk colour(ink);
    shape.SetInk(colour.Record());
    if (style.Record()) shape.SetStyle(style.Record());
    focus->DrawShape(shape);
}

// How far a run that ends in a tab (not the line's last) reaches from its x, given where the
// tab starts and ends as measured: to the next run's start, where the caret behind the tab
// stands; before a gap in the line (an object the line is split around) no further than the
// tab's own width or its leader's, since the next run lies beyond the gap.
Fixed TabReach(const TComposedLine* line, int32_t index, Fixed tabStart, Fixed tabEnd) {
    const TComposedRun& run = line->Run(index);
    const Fixed reach =
        (run.flags & kRunEndsSpan) ? tabStart + run.TabWidth() : line->Run(index + 1).x - run.x;
    return std::max(tabEnd, reach);
}

// Measures a run's characters where they stand in the text, as they are drawn: with the run's
// own extras (a justified line's wider spaces, a character extra).
void MeasureDrawn(CTextReflow* reflow, const TComposedRun& run, int32_t position,
                  const char16_t* chars, int32_t count, Fixed* boundaries) {
    TComposedLine::MeasureChars(reflow, position, chars, count, boundaries);
    run.AddExtras(chars, count, boundaries);
}

// Draws the characters from `from` to `to` of a run with extras at the boundaries measured with
// them (from the run's origin `at`): a word with the space behind it at a time, or each
// character when the run has a character extra, so that every glyph stands where the line
// measured it.
void DrawPlaced(IFocus* focus, const TComposedRun& run, const char16_t* chars, int32_t from,
                int32_t to, const Fixed* boundaries, TPoint at, const TDirectColor& ink,
                const RStyle& style) {
    const bool eachCharacter = run.CharExtra() != 0;
    for (int32_t k = from; k < to;) {
        int32_t end = k + 1;
        if (!eachCharacter)
            while (end < to && chars[end - 1] != u' ')
                ++end;
        DrawText(focus, chars + k, end - k, TPoint(at.x + boundaries[k], at.y), ink, style);
        k = end;
    }
}

void DrawLineShape(IFocus* focus, Fixed x0, Fixed x1, Fixed y, const TDirectColor& ink) {
    if (x1 <= x0) return;
    TLine line{x0, y, x1, y};
    RShape shape(&line, kShapeCopy);
    RInk colour(ink);
    shape.SetInk(colour.Record());
    focus->DrawShape(shape);
}

// The symbols of invisible characters: one byte of UI text style 24 in the 8-bit encoding,
// in a half grey.
constexpr int16_t kSymbolEncoding = 0x200;
constexpr int32_t kSymbolTextStyle = 24;

Fixed SymbolWidth(CTextReflow* reflow, int slot) {
    const char16_t code = kSymbolCodes[slot];
    Fixed w[2] = {0, 0};
    TComposedLine::MeasureChars(reflow, -1, &code, 1, w);
    return w[1];
}

void DrawSymbol(IFocus* focus, int slot, TPoint at) {
    const uint8_t code = kSymbolCodes[slot];
    RShape shape(kSymbolEncoding, 1, &code, &at, kShapeCopy);
    if (TStyleData* style = UITextStyle(kSymbolTextStyle)) shape.SetStyle(style);
    RInk ink(TDirectColor(kColorGrey, 0x8000));
    shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

// The first line of a link's underline: the text's underline style drawn in the link colour
// (a colour modification); false when the document has no such style.
bool DrawLinkUnderline(CTextReflow* reflow, int16_t styleIndex, IFocus* focus, Fixed x0, Fixed x1,
                       Fixed y, const TDirectColor& linkColour) {
    if (styleIndex <= 0 || x1 <= x0) return false;
    CObject* text = reflow ? reflow->Text() : nullptr;
    CDrawStyleList* styles = text ? DrawStyleListOf(text) : nullptr;
    if (!styles) return false;
    TLine line{x0, y, x1, y};
    RShape shape(&line, kShapeCopy);
    TDrawStyleModification colour;
    colour.kind = kModifyColor;
    colour.color = linkColour;
    styles->Draw(styleIndex, shape, kFillOpenFrame, focus, &colour);
    return true;
}

TDirectColor Black() {
    return TDirectColor(kColorRGB, 0, 0, 0);
}

// The looks of the character style of the text's style runs at the position.
bool StyleLooksAt(CTextReflow* reflow, int32_t position, TRunLooks* out) {
    ITextContents* contents = reflow ? reflow->Contents() : nullptr;
    CStyleRunsList* runs = contents ? contents->StyleRuns() : nullptr;
    CTextBlockList* blocks = reflow ? reflow->Blocks() : nullptr;
    if (!runs || !blocks || position < 0 || runs->Runs() < 1) return false;
    const int32_t at = blocks->NewTPAt(position, kTPTemporary);
    TFoundRun found;
    runs->FindRun(at, &found);
    blocks->FreeTP(at);
    return CharStyleLooks(runs->RunCharStyle(found.run), out);
}

} // namespace

bool CharStyleLooks(CCharStyle* style, TRunLooks* out) {
    if (!style || !out) return false;
    CDrawStyle* fill = nullptr;
    try {
        if (const TRCharProp* prop = style->GetStyleInfo(0)) {
            out->underline = prop->underlineCode;
            out->underlineStyle = prop->lineStyle;
            out->strikeThrough = (prop->styleBits & kStyleStrikeThrough) != 0;
            out->wordUnderline = (prop->styleBits & kStyleWordUnderline) != 0;
            out->emphasisDots = (prop->styleBits & kStyleKuro) != 0;
            if (prop->hyperlink == 1 || prop->hyperlink == 2) out->linkKind = prop->hyperlink;
        }
        fill = style->AcquireDrawStyleToUse(kCharPropColor);
        if (fill && fill->Kind() == kCFillStyleClassTag) {
            auto* f = static_cast<CFillStyle*>(fill);
            f->GetColor(&out->ink);
            // A tinted fill paints its colour lightened, as shapes are painted with it.
            out->ink *= f->GetTint();
            out->nonPrinting = f->NonPrinting();
            out->hasFill = true;
        }
    } catch (CException* e) {
        // A style that cannot be resolved draws as plain text.
        e->Release();
    }
    if (fill) fill->Release();
    return true;
}

TPageRefInsertionHook SetPageRefInsertionHook(TPageRefInsertionHook hook) {
    const TPageRefInsertionHook old = gPageRefInsertionHook;
    gPageRefInsertionHook = hook;
    return old;
}

TPageRefInsertionHook PageRefInsertionHook() {
    return gPageRefInsertionHook;
}

TLinkInsertionHook SetLinkInsertionHook(TLinkInsertionHook hook) {
    const TLinkInsertionHook old = gLinkInsertionHook;
    gLinkInsertionHook = hook;
    return old;
}

TLinkInsertionHook LinkInsertionHook() {
    return gLinkInsertionHook;
}

bool ShowSpecialCharacters() {
    return gShowSpecialCharacters;
}

bool SetShowSpecialCharacters(bool on) {
    const bool was = gShowSpecialCharacters;
    gShowSpecialCharacters = on;
    return was;
}

int SymbolSlotFor(char16_t c, bool other) {
    switch (c) {
    case 0xA0:
        return 2;
    case 9:
    case 0xE836:
        return 4;
    case 11:
        return 5;
    case 13:
        return 6;
    case 0:
    case 0xE834:
    case 0xE835:
        return 7;
    default:
        return other ? 1 : -1;
    }
}

TLeaderFill LeaderFill(Fixed tabWidth, Fixed leaderWidth, Fixed charExtra) {
    TLeaderFill fill;
    if (leaderWidth <= 0) return fill;
    const int64_t room = static_cast<int64_t>(tabWidth) + charExtra;
    const int64_t n = (room << 16) / leaderWidth; // 16.16
    if (n < 0x10000) return fill;
    const int64_t covered = (n * leaderWidth) >> 16;
    if (covered < room - (3 * static_cast<int64_t>(leaderWidth)) / 2 ||
        covered > room + leaderWidth / 2)
        return fill;
    fill.count = static_cast<int32_t>(std::min<int64_t>(n >> 16, kMaxLeaderCopies));
    fill.shift = static_cast<Fixed>(tabWidth - static_cast<int64_t>(leaderWidth) * fill.count);
    return fill;
}

TExtraLines ExtraLineOffsets(bool vertical, Fixed m3, Fixed m4) {
    TExtraLines lines;
    if (vertical) {
        lines.underline = -m4 + kHalfPoint;
        lines.secondUnderline = lines.underline + kOnePoint + kHalfPoint;
        lines.strike = static_cast<Fixed>(static_cast<int64_t>(m3) * 8 / 100);
    } else {
        lines.underline = kOnePoint;
        lines.secondUnderline = lines.underline + 2 * kOnePoint;
        lines.strike = static_cast<Fixed>(-static_cast<int64_t>(m3) * 23 / 100);
    }
    return lines;
}

THiliteArea MakeHiliteArea(int16_t kind, bool vertical, const TRect& rect, const TRect* columns,
                           const TRect* clip) {
    THiliteArea area;
    TRect r = rect;
    auto bar = [&](Fixed height) {
        if (vertical)
            r.bottom = r.top + height;
        else
            r.top = r.bottom - height;
        r.left += kHalfPoint;
        r.right -= kHalfPoint;
    };
    switch (kind) {
    case 2:
    case 3:
        bar(2 * kOnePoint);
        area.pattern = kHilitePatternA;
        break;
    case 4:
        if (vertical) {
            r.top += 2 * kOnePoint;
            r.bottom = r.top + kOnePoint;
        } else {
            r.bottom -= kOnePoint;
            r.top = r.bottom - kOnePoint;
        }
        r.left += kHalfPoint;
        r.right -= kHalfPoint;
        break;
    case 5:
        bar(2 * kOnePoint);
        break;
    case 6:
        if (r.bottom - r.top > kPatternMinHeight) area.pattern = kHilitePatternC;
        break;
    case 7:
        area.pattern = kHilitePatternA;
        break;
    case 8:
    case 9:
    case 10:
    case 11:
        area.pattern = kHilitePatternA;
        area.fillKind = 2;
        break;
    case 12:
        bar(2 * kOnePoint);
        area.pattern = kHilitePatternB;
        break;
    default:
        break;
    }
    if (columns) {
        r.left = std::max(r.left, columns->left);
        r.right = std::min(r.right, columns->right);
    }
    if (clip) {
        r.left = std::max(r.left, clip->left);
        r.top = std::max(r.top, clip->top);
        r.right = std::min(r.right, clip->right);
        r.bottom = std::min(r.bottom, clip->bottom);
    }
    area.rect = r;
    return area;
}

TRect WidenCaret(const TRect& caret, const TRect& column) {
    TRect r = caret;
    if (r.right - r.left >= 1) return r;
    r.left -= kHalfPoint;
    r.right += kHalfPoint;
    const Fixed width = r.right - r.left;
    if (r.left < column.left + kHalfPoint) {
        r.left = column.left + kHalfPoint;
        r.right = r.left + width;
    }
    if (r.right > column.right - kHalfPoint) {
        r.right = column.right - kHalfPoint;
        r.left = r.right - width;
    }
    return r;
}

TRect HiliteClipArea(const TRect& from) {
    TRect r = from;
    if (static_cast<int64_t>(r.right) - r.left < kMinHiliteClipWidth) {
        const int64_t middle = (static_cast<int64_t>(r.left) + r.right) / 2;
        r.left = static_cast<Fixed>(std::max<int64_t>(middle - kMinHiliteClipWidth / 2, INT32_MIN));
        r.right = static_cast<Fixed>(
            std::min<int64_t>(r.left + static_cast<int64_t>(kMinHiliteClipWidth), INT32_MAX));
    }
    return r;
}

bool LineHiliteRect(const TComposedLine* line, CTextReflow* reflow, int32_t from, int32_t to,
                    const TRect& column, const TRect* clip, TRect* out) {
    CTextBlockList* blocks = reflow ? reflow->Blocks() : nullptr;
    if (!line || !blocks || !out || line->runCount < 1 || !line->Run(0).start) return false;
    if (from > to) std::swap(from, to);
    const int32_t lineStart = blocks->PosOfTP(line->Run(0).start);
    const int32_t lineEnd = lineStart + line->Length();
    if (to < lineStart || from > lineEnd) return false;
    // A range that only touches the line at one of its ends is not on it.
    if (from < to && (to == lineStart || from == lineEnd)) return false;
    const int32_t a = std::max(from, lineStart);
    const int32_t z = std::min(to, lineEnd);
    auto caretAt = [&](int32_t position) {
        TRect caret = line->bounds;
        caret.right = caret.left;
        // Right behind a tab the selection meets the tab's reach, where its lines end, not
        // the tab character's own width.
        for (int32_t i = 0; i + 1 < line->runCount; ++i) {
            const TComposedRun& run = line->Run(i);
            if (!run.start || (run.flags & kRunObject) || !run.EndsInTab()) continue;
            if (blocks->PosOfTP(run.start) + run.textCount != position) continue;
            const int32_t stored = run.storedCount;
            const Fixed reach =
                TabReach(line, i, line->MeasureRun(reflow, kMeasureHit, i, stored - 1),
                         line->MeasureRun(reflow, kMeasureHit, i, stored));
            caret.left = caret.right = line->bounds.left + run.x + reach;
            return caret;
        }
        const int32_t tp = blocks->NewTPAt(position, kTPTemporary);
        uint8_t side = 0;
        line->PositionShape(false, &column, &side, reflow, blocks, tp, 0, &caret);
        blocks->FreeTP(tp);
        return caret;
    };
    const TRect first = caretAt(a);
    const TRect last = a == z ? first : caretAt(z);
    TRect r(std::min(first.left, last.left), line->bounds.top, std::max(first.right, last.right),
            line->bounds.bottom);
    if (from == to) r = WidenCaret(r, column);
    const TRect limit = HiliteClipArea(clip ? *clip : line->bounds);
    r.left = std::max(r.left, limit.left);
    r.right = std::min(r.right, limit.right);
    r.top = std::max(r.top, limit.top);
    r.bottom = std::min(r.bottom, limit.bottom);
    if (r.right < r.left || r.bottom < r.top) return false;
    *out = r;
    return true;
}

RShape MakeHiliteShape(bool vertical, const TRect& rect, int16_t kind, const TRect* columns,
                       const TRect* clip) {
    const THiliteArea area = MakeHiliteArea(kind, vertical, rect, columns, clip);
    TRect r = area.rect;
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(area.fillKind == 2 ? kFillClosedFrame : kFillPaint);
    shape.SetPattern(area.pattern);
    RInk ink(TDirectColor(kColorRGB, 0, 0, 0));
    ink.SetTransferMode(kHiliteTransferMode);
    shape.SetInk(ink.Record());
    return shape;
}

bool LineHiliteShape(bool caretOnly, RShape* shape, IFocus* focus, CTextReflow* reflow,
                     const TComposedLine* line, int32_t from, int32_t to, int16_t kind,
                     const TRect& column, const TRect* clip) {
    TRect rect;
    if (!LineHiliteRect(line, reflow, from, to, column, clip, &rect)) return false;
    const bool vertical = reflow && reflow->Vertical();
    RShape part = MakeHiliteShape(vertical, rect, kind, &column, clip);
    if (caretOnly) {
        if (focus) focus->DrawShape(part);
        return true;
    }
    if (!shape) return true;
    if (shape->Type() == kShapeEmpty || !shape->Record()) {
        *shape = part;
    } else if (shape->Type() == kShapePicture) {
        TShapeData* parts[1] = {part.Record()};
        shape->AddPicture(1, parts);
    } else {
        TShapeData* parts[2] = {shape->Record(), part.Record()};
        RShape group(kShapePicture);
        group.SetPicture(2, parts);
        *shape = group;
    }
    return true;
}

namespace {

// The run's extra styles: underlines (ordinary, double, word), strike-through, emphasis dots and
// the symbols of invisible characters. The run's characters start at `position` in the text and
// are measured there, in their own style, as they are drawn: measured in the standard style a
// line would end short of its characters or run on under the next run's.
void DrawRunExtraStyles(bool lastRun, const TComposedLine* line, int32_t index, int32_t position,
                        CTextReflow* reflow, IFocus* focus, const TRunLooks& looks, TPoint at,
                        bool showInvisibles, const TDirectColor& ink) {
    const TComposedRun& run = line->Run(index);
    const char16_t* chars = run.Chars();
    if (!chars) return;
    const int32_t stored = run.storedCount;
    const int32_t trailing = run.TrailingCount();
    std::vector<Fixed> b(static_cast<size_t>(stored) + 1, 0);
    MeasureDrawn(reflow, run, position, chars, stored, b.data());
    TCharStyleMetric metric;
    metric.values[kMetricAscent] = line->ascent;
    metric.values[kMetricHeight] = 12 * kOnePoint;
    const bool vertical = reflow && reflow->Vertical();
    const TExtraLines offsets =
        ExtraLineOffsets(vertical, metric.values[kMetricHeight], metric.values[kMetricDepth]);
    bool underline = looks.underline != 0 && looks.underline != kCodeNone;
    uint32_t code = looks.underline;
    TDirectColor lineInk = ink;
    // The document underlines links of this kind: in the underline style, in the link colour.
    bool linkUnderline = false;
    if (looks.linkKind == 1 || looks.linkKind == 2) {
        ITextFlow* flow = reflow ? reflow->Flow() : nullptr;
        const uint32_t d = LinkBlockOffset(looks.linkKind, IsOutput(focus));
        bool colours = false;
        TDirectColor unused;
        if (flow && flow->LinkSetting(kPropColourLinks + d, &colours, &unused) && colours) {
            bool under = false;
            flow->LinkSetting(kPropUnderlineLinks + d, &under, &unused);
            underline = under;
            linkUnderline = under;
            if (under) code = kCodeUnderline;
            bool dummy = false;
            flow->LinkSetting(kPropLinkColour + d, &dummy, &lineInk);
        }
    }
    const bool isDouble = code == kCodeDoubleUnderline;
    const Fixed baseline = at.y;
    auto drawLines = [&](Fixed x0, Fixed x1) {
        if (underline) {
            if (!linkUnderline || !DrawLinkUnderline(reflow, looks.underlineStyle, focus, x0, x1,
                                                     baseline + offsets.underline, lineInk))
                DrawLineShape(focus, x0, x1, baseline + offsets.underline, lineInk);
            if (isDouble) DrawLineShape(focus, x0, x1, baseline + offsets.secondUnderline, lineInk);
        }
        if (looks.strikeThrough) DrawLineShape(focus, x0, x1, baseline + offsets.strike, ink);
    };
    if (looks.wordUnderline) {
        for (int32_t k = 0; k < stored;) {
            if (!IsWordChar(chars[k])) {
                ++k;
                continue;
            }
            int32_t e = k;
            while (e < stored && IsWordChar(chars[e]))
                ++e;
            drawLines(at.x + b[static_cast<size_t>(k)], at.x + b[static_cast<size_t>(e)]);
            k = e;
        }
    } else if (const int32_t end = lastRun ? stored - trailing : stored; end > 0) {
        // The last run's trailing characters stay bare; others' lie under the line (a tab,
        // alone in its run or ending it, among them), a tab under all it reaches: to the next
        // run's start, where the caret behind it stands. A tab before a gap in the line (an
        // object the line is split around) reaches no further than its own width, or its
        // leader's: the next run lies beyond the gap.
        Fixed x1 = b[static_cast<size_t>(end)];
        if (!lastRun && run.EndsInTab()) x1 = TabReach(line, index, b[size_t(stored) - 1], x1);
        drawLines(at.x, at.x + x1);
    }
    if (looks.emphasisDots) {
        // A dot centred over each character cell of the words, above the characters.
        const char16_t dot = kEmphasisDot;
        Fixed w[2] = {0, 0};
        TComposedLine::MeasureChars(reflow, -1, &dot, 1, w);
        const Fixed y = baseline + metric.values[kMetricHeight] / 6 -
                        (vertical ? metric.values[kMetricDepth] : metric.values[kMetricAscent]);
        for (int32_t k = 0; k < stored - trailing; ++k) {
            if (!IsWordChar(chars[k])) continue;
            const Fixed cell = b[static_cast<size_t>(k) + 1] - b[static_cast<size_t>(k)];
            DrawText(focus, &dot, 1,
                     TPoint(at.x + b[static_cast<size_t>(k)] + (cell - w[1]) / 2, y), ink);
        }
    }
    if (!showInvisibles) return;
    CTextBlockList* blocks = reflow ? reflow->Blocks() : nullptr;
    if (!blocks || !run.start) return;
    const int32_t textLength = blocks->TextLength();
    TBlockCursor cursor(blocks, position);
    for (int32_t k = 0; k < stored; ++k) {
        const char16_t c = chars[k];
        const int slot = SymbolSlotFor(c, ShowsGenericSymbol(c));
        if (slot >= 0) {
            const Fixed w = SymbolWidth(reflow, slot);
            const Fixed cell = b[static_cast<size_t>(k) + 1] - b[static_cast<size_t>(k)];
            DrawSymbol(focus, slot,
                       TPoint(at.x + b[static_cast<size_t>(k)] + (cell - w) / 2, baseline));
        }
        // A marker position behind the character: the marker, centred on the cell's right.
        const int32_t behind = position + k + 1;
        if (behind < textLength && (cursor.CharBits(behind) & kMarkHyphenation)) {
            const Fixed w = SymbolWidth(reflow, kMarkerSlot);
            DrawSymbol(focus, kMarkerSlot,
                       TPoint(at.x + b[static_cast<size_t>(k) + 1] - w / 2, baseline));
        }
    }
}

// The floating object `element` draws itself at the run's point through its view: behind its
// behaviours, clipped to its frame, then in front of them.
void DrawInlineObject(CView* view, IFocus* focus, CTextReflow* reflow, int32_t element, TPoint at) {
    IInlineObjectViews* host = InlineObjectViews();
    if (!view || !host || !host->IsWordView(view)) return;
    IInlineObjectView* object = host->ObjectView(view, reflow, element);
    if (!object) return;
    struct TRelease {
        IInlineObjectView* object;
        ~TRelease() { object->Release(); }
    } release{object};
    auto alive = [object] {
        if (!object->Alive()) ThrowError(kErrObjectViewDied);
    };
    const Fixed border = object->Border();
    object->MoveTo(TPoint(at.x + border + kOnePoint, at.y - object->Ascent() + border + kOnePoint));
    const uint32_t viewFlags = object->ViewFlags();
    object->DrawBehaviours(focus, kObjectPhaseBehind);
    alive();
    if (viewFlags & kObjectViewDrawsBehind) object->DrawOwn(focus, kObjectPhaseBehindOwn);
    object->DrawBehaviours(focus, kObjectPhaseBehindOwn);
    alive();
    TRect frame = object->Frame();
    frame.Inset(-border, -border);
    focus->SaveState();
    try {
        RShape clip(kShapeRect, &frame, kShapeCopy);
        focus->ClipShape(0, clip, 0);
        object->Display(focus);
        alive();
    } catch (...) {
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
    object->DrawBehaviours(focus, kObjectPhaseFront);
    alive();
    if (viewFlags & kObjectViewDrawsFront) object->DrawOwn(focus, kObjectPhaseFrontOwn);
    object->DrawBehaviours(focus, kObjectPhaseFrontOwn);
    alive();
}

bool Overlaps(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    return a0 < b1 && b0 < a1;
}

} // namespace

void DrawComposedLine(TComposedLine* line, IFocus* focus, CTextReflow* reflow, CView* view,
                      bool skipObjects, const TSelectionPaint* selection) {
    if (!line || !focus || !reflow) return;
    if (reflow->Flags() & kReflowDiscarded) return;
    CTextBlockList* blocks = reflow->Blocks();
    if (!blocks) return;
    const bool nested = line->BeginDrawing();
    const bool output = IsOutput(focus);
    const bool printedLook = output || ShowsAsPrinted(reflow);
    const bool showInvisibles = !output && ShowSpecialCharacters();
    ITextFlow* flow = reflow->Flow();
    const int32_t lineStart = line->runCount ? blocks->PosOfTP(line->Run(0).start) : 0;
    const int32_t lineEnd = lineStart + line->Length();
    // The selections that meet the line beyond touching, and whether one holds it whole.
    bool lineSelected = false;
    std::vector<std::pair<int32_t, int32_t>> cuts;
    if (selection)
        for (const auto& [from, to] : selection->ranges) {
            const int32_t a = std::min(from, to);
            const int32_t z = std::max(from, to);
            if (!Overlaps(a, z, lineStart, lineEnd)) continue;
            if (a <= lineStart && z >= lineEnd) lineSelected = true;
            cuts.emplace_back(a, z);
        }
    std::sort(cuts.begin(), cuts.end());
    try {
        for (int32_t i = 0; i < line->runCount && (line->flags & kLineDrawing); ++i) {
            if (reflow->Flags() & kReflowDiscarded) break;
            const TComposedRun& run = line->Run(i);
            if (run.flags & kRunObject) {
                // Drawn by the object's own view, which only a word view has.
                if (!skipObjects && run.characters)
                    DrawInlineObject(
                        view, focus, reflow, static_cast<int32_t>(run.characters),
                        TPoint(line->bounds.left + run.x, line->bounds.top + run.baseline));
                continue;
            }
            const char16_t* chars = run.Chars();
            if (!chars || !run.start) continue;
            const int32_t position = blocks->PosOfTP(run.start);
            const bool lastRun = i == line->runCount - 1;
            TRunLooks looks;
            // A run whose style names no fill style draws in black, whatever ink the run
            // before it had.
            const bool known = (flow && flow->RunLooksAt(position, &looks)) ||
                               StyleLooksAt(reflow, position, &looks);
            if (!known || !looks.hasFill) {
                looks.hasFill = false;
                looks.ink = Black();
            }
            if (looks.nonPrinting && printedLook) continue;
            int32_t drawCount = run.storedCount - run.TrailingCount();
            TPoint at(line->bounds.left + run.x, line->bounds.top + run.baseline);
            std::vector<char16_t> leaders;
            const char16_t* drawn = chars;
            if (run.flags & kRunLeader) {
                const char16_t leader = run.Leader();
                Fixed w[2] = {0, 0};
                TComposedLine::MeasureChars(reflow, -1, &leader, 1, w);
                const TLeaderFill fill = LeaderFill(run.TabWidth(), w[1], 0);
                if (fill.count > 0) {
                    leaders.assign(static_cast<size_t>(fill.count), leader);
                    drawn = leaders.data();
                    drawCount = fill.count;
                    at.x += fill.shift;
                } else {
                    drawCount = 0;
                }
            }
            const bool black = looks.ink.IsBlack() || !looks.hasFill;
            TDirectColor ink = looks.ink;
            if (looks.linkKind == 1 || looks.linkKind == 2) {
                bool colours = false;
                TDirectColor linkInk;
                TDirectColor unused;
                const uint32_t d = LinkBlockOffset(looks.linkKind, output);
                if (flow && flow->LinkSetting(kPropColourLinks + d, &colours, &unused) && colours &&
                    flow->LinkSetting(kPropLinkColour + d, &colours, &linkInk))
                    ink = linkInk;
            }
            if (drawCount > 0) {
                // Leaders are measured without a position, in the standard style.
                const RStyle style =
                    leaders.empty() ? TComposedLine::MeasuringStyle(reflow, position) : RStyle();
                // A run with extras (a justified line's wider spaces) and a run cut at the
                // selections are drawn in pieces, each where the line measured it.
                const bool spread = leaders.empty() && (run.SpaceExtra() || run.CharExtra());
                const bool cut =
                    black && selection && !lineSelected && !cuts.empty() && leaders.empty();
                std::vector<Fixed> b;
                if (spread || cut) {
                    b.assign(static_cast<size_t>(drawCount) + 1, 0);
                    MeasureDrawn(reflow, run, position, drawn, drawCount, b.data());
                }
                auto draw = [&](int32_t from, int32_t to, const TDirectColor& colour) {
                    if (spread)
                        DrawPlaced(focus, run, drawn, from, to, b.data(), at, colour, style);
                    else
                        DrawText(
                            focus, drawn + from, to - from,
                            TPoint(at.x + (b.empty() ? 0 : b[static_cast<size_t>(from)]), at.y),
                            colour, style);
                };
                if (black && lineSelected && selection) {
                    draw(0, drawCount, selection->selectedInk);
                } else if (cut) {
                    // Cut at the selections, in text order.
                    int32_t k = 0;
                    while (k < drawCount) {
                        const int32_t p = position + k;
                        bool inside = false;
                        int32_t until = drawCount;
                        for (const auto& [a, z] : cuts) {
                            if (p >= a && p < z) {
                                inside = true;
                                until = std::min(until, z - position);
                            } else if (a > p) {
                                until = std::min(until, a - position);
                            }
                        }
                        until = std::clamp(until, k + 1, drawCount);
                        draw(k, until, inside ? selection->selectedInk : ink);
                        k = until;
                    }
                } else {
                    draw(0, drawCount, ink);
                }
            }
            // Link areas on PostScript output.
            const bool pageRef = looks.pageRefFirst && gPageRefInsertionHook;
            const bool address = !looks.linkAddress.empty() && gLinkInsertionHook;
            if (output && looks.linkKind && (pageRef || address)) {
                std::vector<Fixed> b(static_cast<size_t>(run.storedCount) + 1, 0);
                MeasureDrawn(reflow, run, position, chars, run.storedCount, b.data());
                const Fixed width = b[run.storedCount];
                const TRect area(at.x, line->bounds.top, at.x + width, line->bounds.bottom);
                if (pageRef)
                    gPageRefInsertionHook(focus, looks.pageRefFirst, looks.pageRefSecond, area);
                else
                    gLinkInsertionHook(focus, area, looks.linkAddress);
            }
            const bool extra = showInvisibles || looks.strikeThrough ||
                               (looks.underline && looks.underline != kCodeNone) ||
                               looks.linkKind || looks.wordUnderline || looks.emphasisDots;
            if (extra) {
                const TPoint runAt(line->bounds.left + run.x, at.y);
                DrawRunExtraStyles(lastRun, line, i, position, reflow, focus, looks, runAt,
                                   showInvisibles, ink);
            }
        }
    } catch (...) {
        TComposedLine::EndDrawing(line, nested, blocks, reflow);
        throw;
    }
    TComposedLine::EndDrawing(line, nested, blocks, reflow);
}
