/*
 * Splits text into paragraphs at line breaks, optionally wraps each one greedily to a width, and
 * builds a picture shape with one text part per non-empty line. The constructor fixes the line
 * height and ascent, which Wrap turns into height and baseline and CreateShape uses to step down
 * the page. Measure serves both wrapping and alignment, so the two agree on line widths.
 * CreateShape reuses the lines of an earlier Wrap and wraps by itself only when there are none.
 */
#include "ui/views/controls/static_text_wrap.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/strings/str.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"

#include <algorithm>
#include <climits>

namespace Sorvex {

namespace {

bool IsBreak(char16_t c) {
    return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029;
}

} // namespace

TStaticTextWrap::TStaticTextWrap(const CStr& t, TStyleData* s, bool, int16_t j)
    : text(t.ToUTF16()), style(s), justification(j) {
    if (!style) return;
    try {
        RStyle measure(style);
        const Fixed size = measure.GetSize();
        if (size > 0) {
            // A size of 10 points gives a line height of 12 and an ascent of 8; the 64-bit product
            // keeps size * 6 from overflowing.
            lineHeight = static_cast<Fixed>((static_cast<int64_t>(size) * 6) / 5);
            ascent = static_cast<Fixed>((static_cast<int64_t>(size) * 4) / 5);
        }
    } catch (CException* x) {
        x->Release();
        // With the style cleared, Measure goes straight to the fallback width and CreateShape
        // leaves its parts unstyled.
        style = nullptr;
    }
}

TStaticTextWrap::~TStaticTextWrap() {
    TShapeData::Drop(shape);
}

Fixed TStaticTextWrap::Measure(const std::u16string& line) const {
    if (line.empty()) return 0;
    if (style) {
        try {
            RStyle measure(style);
            // The length is in bytes, two per UTF-16 unit.
            return measure.MeasureText(line.data(), static_cast<int32_t>(line.size() * 2),
                                       kEncodingUnicode, nullptr, nullptr, nullptr);
        } catch (CException* x) {
            x->Release();
        }
    }
    return static_cast<Fixed>(
        std::min<int64_t>(INT32_MAX, static_cast<int64_t>(line.size()) * kWrapFallbackCharWidth));
}

void TStaticTextWrap::Wrap(Fixed inset, int32_t kind, Fixed offered) {
    lines.clear();
    const bool wraps = (kind == kWrapAtWidth || kind == kWrapAtWidthNarrow) && offered > 0;
    // At least one point of room remains, however large the inset.
    const Fixed room = std::max<Fixed>(offered - 2 * inset, 1 << 16);
    size_t start = 0;
    const size_t n = text.size();
    // The test includes start == n, so empty text yields one empty line and a trailing break adds
    // an empty last line.
    while (start <= n && static_cast<int32_t>(lines.size()) < kWrapMostLines) {
        size_t end = start;
        while (end < n && !IsBreak(text[end]))
            ++end;
        std::u16string paragraph = text.substr(start, end - start);
        if (!wraps) {
            lines.push_back(paragraph);
        } else {
            // Greedy: as many words as fit; a word wider than the room stands alone.
            size_t from = 0;
            do {
                size_t fit = from;
                size_t lastSpace = std::u16string::npos;
                while (fit < paragraph.size()) {
                    // Noted before measuring, so a space that itself overflows can still end the
                    // line.
                    if (paragraph[fit] == u' ') lastSpace = fit;
                    if (Measure(paragraph.substr(from, fit - from + 1)) > room) break;
                    ++fit;
                }
                // With 6-point characters and 20 points of room, "ab cd" overflows at "c" and
                // falls back to the space, giving "ab" and "cd". Without a usable space the cut
                // falls inside the word.
                if (fit < paragraph.size() && lastSpace != std::u16string::npos && lastSpace > from)
                    fit = lastSpace;
                // Taking at least one unit guarantees progress when even a single character is too
                // wide.
                if (fit == from) fit = from + 1;
                std::u16string line = paragraph.substr(from, fit - from);
                while (!line.empty() && line.back() == u' ')
                    line.pop_back();
                lines.push_back(line);
                from = fit;
                while (from < paragraph.size() && paragraph[from] == u' ')
                    ++from;
            } while (from < paragraph.size() &&
                     static_cast<int32_t>(lines.size()) < kWrapMostLines);
        }
        if (end >= n) break;
        // CR LF is one break.
        start = end + ((text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ? 2 : 1);
    }
    width = 0;
    for (const std::u16string& line : lines)
        width = std::max(width, Measure(line));
    width += 2 * inset;
    if (kind == kWrapOneLine && offered > 0) width = std::min(width, offered);
    // At 12 points a line, 2731 lines already exceed the 16.16 range, hence the clamp.
    height = static_cast<Fixed>(std::min<int64_t>(
        INT32_MAX, static_cast<int64_t>(lineHeight) * std::max<size_t>(lines.size(), 1)));
    baseline = ascent;
}

int32_t TStaticTextWrap::CreateShape(Fixed shapeWidth, int32_t) {
    if (lines.empty()) Wrap(0, shapeWidth > 0 ? kWrapAtWidth : kWrapFree, shapeWidth);
    std::vector<RShape> parts;
    parts.reserve(lines.size());
    Fixed y = ascent;
    for (const std::u16string& line : lines) {
        if (!line.empty()) {
            Fixed x = 0;
            if (justification != 0) {
                // A 60-point line in 100 points starts at 20 when centred and at 40 when
                // right-aligned; an overlong line starts at 0.
                const Fixed room = std::max<Fixed>(shapeWidth - Measure(line), 0);
                x = justification > 0 ? room / 2 : room;
            }
            const TPoint anchor(x, y);
            // A line longer than a text shape holds is cut at what it holds.
            const size_t units = std::min<size_t>(line.size(), kMaxTextShapeBytes / 2);
            RShape part(kEncodingUnicode, static_cast<int32_t>(units * 2), line.data(), &anchor,
                        kShapeCopy);
            if (style) part.SetStyle(style);
            parts.push_back(part);
        }
        // Empty lines add no part but still advance the base line.
        y = static_cast<Fixed>(std::min<int64_t>(INT32_MAX, int64_t{y} + lineHeight));
    }
    std::vector<TShapeData*> records;
    records.reserve(parts.size());
    for (const RShape& part : parts)
        records.push_back(part.Record());
    RShape picture(static_cast<int32_t>(records.size()), records.data(), nullptr, nullptr, nullptr,
                   0);
    TShapeData::Drop(shape);
    shape = picture.Record();
    // This takes the wrapper's own reference, which the destructor or the next CreateShape drops.
    TShapeData::Acquire(shape);
    return LineCount();
}

RShape TStaticTextWrap::Shape() const {
    return RShape(shape);
}

} // namespace Sorvex
