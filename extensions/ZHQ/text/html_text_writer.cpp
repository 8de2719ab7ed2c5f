/*
 * Turns a styled text into HTML on a stream, run by run, followed by its footnotes. Write acquires
 * the range iterators, then for each run calls StartFormatting, which opens or keeps the
 * surrounding div and span, and WriteRun, which writes the characters and interrupts them where a
 * link, anchor, note reference or floating object begins or ends. The fields paragraph, span,
 * caseCode and lineCounter carry the state of the open output from run to run, while runLength,
 * runRead, runWritten and pending describe the current run. Note texts pass through the same
 * fields, with access pointed at the note meanwhile.
 */
#include "extensions/ZHQ/text/html_text_writer.h"

#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "core/strings/str.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/style_list.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "draw/drawings/draw_contents.h"
#include "extensions/ZHQ/elements/html_table.h"
#include "extensions/ZHQ/elements/table_cells.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/images/rendered_image.h"
#include "extensions/ZHQ/regions/pixel_rect.h"
#include "storage/item_addresses/address.h"
#include "ui/views/view.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/unicode_conversion.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/colour.h"
#include "graphics/values/fill_style.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/char_style_interfaces.h"
#include "text/styles/para_style.h"
#include "text/styles/para_style_interfaces.h"
#include "text/styles/text_styles.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"
#include "word/word_text_access.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Entries of the markup, alignment and style lists the text writer writes.
enum : int32_t {
    kTextMarkupAnchor = 10,
    kTextMarkupName = 14,
    kTextMarkupAlign = 24,
    kTextMarkupWidth = 33,
    kTextMarkupBreak = 60,
    kTextMarkupDiv = 75,
    kTextMarkupRule = 106,
    kTextMarkupSpan = 181
};
constexpr int32_t kTextAlignLeft = 1;
constexpr int32_t kTextStyleWebLink = 7;
constexpr int32_t kTextStyleReferenceLink = 8;
constexpr const char* kFootnotePrefix = "footnote_";
constexpr const char* kFootnoteRuleWidth = "25%";

const std::string& TextMarkup(int32_t entry) {
    return CHTMLTranslator::Markup(entry);
}

// Adds 32 to ASCII capitals, so 'H' (72) becomes 'h' (104). Other characters come back unchanged,
// which keeps the scheme comparison independent of the locale.
char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// Folds the text but not the prefix, so the prefix has to be passed in lower case.
bool StartsWithLower(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(text[i]) != prefix[i]) return false;
    return true;
}

// Whether the address names a scheme before its first '/', '?' or '#', and which.
bool HasScheme(std::u16string_view address, std::u16string_view* scheme) {
    // "mailto:x" gives the scheme "mailto"; "notes/a:b" has none, because the slash comes before
    // the colon. *scheme is a view into the address, so it lives no longer than those characters,
    // and it stays untouched when the answer is false.
    for (size_t i = 0; i < address.size(); ++i) {
        const char16_t c = address[i];
        if (c == u':') {
            *scheme = address.substr(0, i);
            return true;
        }
        if (c == u'/' || c == u'?' || c == u'#') return false;
    }
    return false;
}

// Leaves out the scale and the base character format. Two paragraphs that differ just in their
// base text therefore count as the same layout, and StartParagraph keeps them in one div.
bool SameLayout(const THTMLParaFormat& a, const THTMLParaFormat& b) {
    return a.alignment == b.alignment && a.firstLineIndent == b.firstLineIndent &&
           a.leftIndent == b.leftIndent && a.rightIndent == b.rightIndent &&
           a.lineSpacingMode == b.lineSpacingMode && a.lineSpacing1 == b.lineSpacing1 &&
           a.lineSpacing2 == b.lineSpacing2;
}

} // namespace

// A null access is refused here, so the other methods use it without a test. A null document is
// accepted, but then there is no style list, and a run that reports a style index above 0 makes
// StyleOf throw.
THTMLTextWriter::THTMLTextWriter(ISorvexTextAccess* access, CMivoDocument* document, int32_t scale)
    : access(access), document(document), scale(scale) {
    if (!access) ThrowError(kStatusBadParameter);
    paragraph.scale = scale;
    span = THTMLCharFormat::Empty(scale);
}

THTMLTextWriter::~THTMLTextWriter() = default;

// Adds the bytes written to lineCounter, the length of the current output line, which
// WriteCharacters consults to decide where to break.
void THTMLTextWriter::Count(TStream* stream, const std::string& text) {
    CHTMLTranslator::WriteText(stream, text, false);
    lineCounter += static_cast<int32_t>(text.size());
}

// ---- Paragraphs and runs ----

void THTMLTextWriter::CloseSpan(TStream* stream) {
    // Does nothing when no span is open, so callers need not test first. Setting span back to the
    // empty format is what marks it as closed.
    if (!SpanOpen()) return;
    Count(stream, TextMarkup(kMarkupEndTagOpen) + TextMarkup(kTextMarkupSpan) +
                      TextMarkup(kMarkupTagClose));
    span = THTMLCharFormat::Empty(scale);
}

void THTMLTextWriter::CloseParagraph(TStream* stream) {
    // The span lies inside the div, so its end tag has to be written first.
    CloseSpan(stream);
    if (!ParagraphOpen()) return;
    CHTMLTranslator::WriteMarkup(stream, {kMarkupEndTagOpen, kTextMarkupDiv, kMarkupTagClose},
                                 true);
    lineCounter = 0;
    // A fresh format marks the paragraph as closed. It has lost the writer's scale, which is
    // therefore put back.
    paragraph = THTMLParaFormat();
    paragraph.scale = scale;
}

void THTMLTextWriter::StartParagraph(TStream* stream, const THTMLParaFormat& format) {
    // Neighbouring paragraphs of equal layout share one div; the break tag that WriteCharacters
    // writes for character 13 separates them. The div then keeps the base format of its first
    // paragraph, and later runs are compared with that one.
    if (ParagraphOpen() && SameLayout(paragraph, format)) return;
    CloseParagraph(stream);
    CHTMLTranslator::WriteText(stream,
                               TextMarkup(kMarkupTagOpen) + TextMarkup(kTextMarkupDiv) +
                                   " id=" + THTMLClassRegistries::ParagraphClassName(format) +
                                   TextMarkup(kMarkupTagClose),
                               true);
    lineCounter = 0;
    paragraph = format;
    // A paragraph of unknown alignment still counts as open.
    if (paragraph.alignment == kParaAlignUnknown) paragraph.alignment = kParaAlignLeft;
}

void THTMLTextWriter::StartRun(TStream* stream, const THTMLCharFormat& format,
                               uint32_t runCaseCode) {
    // Set before the early returns below, because the case code is not part of the format: a run
    // that differs from its neighbour just in case keeps the span but still needs its own code.
    caseCode = runCaseCode;
    if (SpanOpen() && format == span) return;
    // Spans are not nested. The old one ends before the new one is written as a difference from
    // the paragraph's base, not from the previous run.
    CloseSpan(stream);
    // Text that looks like the paragraph's base takes no span at all and stands directly in the
    // div.
    if (format == paragraph.base) return;
    const THTMLCharDifference difference =
        THTMLClassRegistries::CharFormatDifference(paragraph.base, format);
    CHTMLTranslator::WriteText(stream,
                               TextMarkup(kMarkupTagOpen) + TextMarkup(kTextMarkupSpan) +
                                   " id=" + THTMLClassRegistries::CharacterClassName(difference) +
                                   TextMarkup(kMarkupTagClose),
                               false);
    lineCounter = 0;
    span = format;
    // A size of -1 is stored as 0, so the span just opened does not carry the -1 of an unset size.
    if (span.size == -1) span.size = 0;
}

// ---- Characters ----

void THTMLTextWriter::WriteCharacters(TStream* stream, const char16_t* text, int32_t count) {
    // Applies the current case code to the chunk, then escapes it and breaks the output into
    // lines. An empty or negative count writes nothing.
    if (count <= 0) return;
    std::u16string_view chunk(text, static_cast<size_t>(count));
    std::u16string cased;
    if (caseCode == kCaseCodeInitials || caseCode == kCaseCodeAllCaps ||
        caseCode == kCaseCodeLower) {
        TempRef<Sorvex::IUnicodeCompatibilityCaseMapping> cases;
        cases.Attach(AcquireUnicodeInterface<Sorvex::IUnicodeCompatibilityCaseMapping>());
        if (!cases) ThrowError(kStatusMissing);
        // The mapping works in place, so it is done on a copy; the caller's characters stay as
        // they were. The length does not change, which is why count serves for the mapped text
        // too.
        cased.assign(chunk);
        if (caseCode == kCaseCodeInitials)
            cases->TitleInPlace(cased.data(), count, true);
        else if (caseCode == kCaseCodeAllCaps)
            cases->UpperInPlace(cased.data(), count);
        else
            cases->LowerInPlace(cased.data(), count);
        // The view now refers to the local copy, which has to stay alive until the loop below has
        // finished.
        chunk = cased;
    }
    // The bytes go into one buffer that the writer keeps, written once per chunk.
    std::string& out = bytes;
    out.clear();
    for (size_t i = 0; i < chunk.size(); ++i) {
        const char16_t c = chunk[i];
        // Printable ASCII other than the four markup characters is copied directly as one byte;
        // the rest goes through the branches below.
        if (c > u' ' && c < 0x80 && c != u'"' && c != u'&' && c != u'<' && c != u'>') {
            out.push_back(static_cast<char>(c));
            ++lineCounter;
        } else if (c == u'\t' || c == u' ') {
            out += ' ';
            // Output lines are broken just after a space or tab, so a long word is left whole and
            // a line can run past the wrap column. The break follows the written space, and HTML
            // treats the two together as one gap, so the displayed text is the same.
            if (lineCounter <= kHTMLTextWrapColumn) {
                ++lineCounter;
            } else {
                out += "\r\n";
                lineCounter = 0;
            }
        } else if (c == 11 || c == 13) {
            // Character 11 (line break) and 13 (paragraph end) both become a break tag, since a
            // paragraph end does not by itself close the div.
            out += CHTMLTranslator::MakeTag(true, {{kZHQMarkupList, kTextMarkupBreak}});
            out += "\r\n";
            lineCounter = 0;
        } else {
            // A surrogate pair goes to the escaper as one character. U+1F600 is stored as D83D
            // DE00, so n is 2 and i is moved on by one more to pass the second half.
            size_t n = 1;
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < chunk.size() && chunk[i + 1] >= 0xDC00 &&
                chunk[i + 1] < 0xE000)
                n = 2;
            const size_t before = out.size();
            CHTMLTranslator::AppendEscaped(&out, chunk.substr(i, n));
            // Counts the escaped length, not the source length: if one character is written as
            // five bytes, the line grows by five.
            lineCounter += static_cast<int32_t>(out.size() - before);
            i += n - 1;
        }
    }
    CHTMLTranslator::WriteText(stream, out, false);
}

// ---- Links and anchors ----

std::u16string THTMLTextWriter::LinkAddress(std::u16string_view address) {
    std::u16string full(address);
    if (address.substr(0, 4) == u"www.") full = u"http://" + full;
    std::u16string_view scheme;
    // What browsers skip before a scheme could hide one: such an address is refused.
    if (!full.empty() && full[0] <= u' ') return {};
    if (HasScheme(full, &scheme)) {
        static const std::u16string_view kAllowed[] = {u"http", u"https", u"ftp", u"mailto"};
        bool allowed = false;
        for (std::u16string_view name : kAllowed)
            if (scheme.size() == name.size() && StartsWithLower(scheme, name)) allowed = true;
        if (!allowed) return {};
    }
    // Control characters are refused at any place in the address, not just at its start as above.
    // A space inside is let through.
    for (char16_t c : full)
        if (c < u' ' || c == 0x7F) return {};
    return full;
}

std::u16string THTMLTextWriter::ValidId(std::u16string_view name) {
    // Replaces blanks, control characters and several Unicode spaces with underscores one for one:
    // "Part 1" becomes "Part_1". An empty name becomes a single underscore, so the result is never
    // empty. Anchors and cross references both pass through here, which keeps the two ends of a
    // link equal.
    std::u16string id(name);
    for (char16_t& c : id)
        if (c <= u' ' || c == 0x7F || c == 0xA0 || c == 0x2028 || c == 0x2029 || c == 0x3000)
            c = u'_';
    if (id.empty()) id.assign(1, u'_');
    return id;
}

// Note 3 gives "footnote_3". The reference in the text and the anchor at the note both build their
// name here, so the prefix has to be changed for both at once.
std::string THTMLTextWriter::FootnoteId(int32_t number) {
    return kFootnotePrefix + std::to_string(number);
}

void THTMLTextWriter::OpenFootnoteReference(TStream* stream, int32_t number) {
    Count(stream, "<a href=\"#" + FootnoteId(number) + "\">");
}

// Returns false and writes nothing when the address is refused. The caller must then not call
// CloseLink, or an end tag would stand without its start.
bool THTMLTextWriter::OpenWebLink(TStream* stream, std::u16string_view address) {
    const std::u16string target = LinkAddress(address);
    if (target.empty()) return false;
    Count(stream, "<a class=\"" + CHTMLTranslator::StyleWord(kTextStyleWebLink) + "\" href=\"" +
                      CHTMLTranslator::EscapeText(target) + "\">");
    return true;
}

void THTMLTextWriter::OpenCrossReference(TStream* stream, std::u16string_view name) {
    Count(stream,
          "<a class=\"" + CHTMLTranslator::StyleWord(kTextStyleReferenceLink) + "\" href=\"");
    const std::u16string id = ValidId(name);
    // Taken before the '#' is written, so that the recorded stretch covers the '#' and the escaped
    // id but not the quotes around them. The id is handed over unescaped, in the form that
    // WriteNamedAnchor registers.
    const int32_t start = stream->GetPos();
    std::string target(1, '#');
    Count(stream, target.append(CHTMLTranslator::EscapeText(id)));
    CHTMLTranslator::AddReference(start, stream->GetPos(), id);
    Count(stream, "\">");
}

void THTMLTextWriter::CloseLink(TStream* stream) {
    Count(stream, TextMarkup(kMarkupEndTagOpen) + TextMarkup(kTextMarkupAnchor) +
                      TextMarkup(kMarkupTagClose));
}

void THTMLTextWriter::WriteNamedAnchor(TStream* stream, std::u16string_view name) {
    const std::u16string id = ValidId(name);
    // The anchor is written complete, start and end tag together, so no range has to be kept open
    // for it.
    Count(stream, "<a name=\"" + CHTMLTranslator::EscapeText(id) + "\"> </a>");
    CHTMLTranslator::AddAnchor(id);
}

void THTMLTextWriter::WriteFootnoteSeparator(TStream* stream) {
    CHTMLTranslator::WriteText(stream,
                               TextMarkup(kMarkupTagOpen) + TextMarkup(kTextMarkupRule) +
                                   TextMarkup(kTextMarkupWidth) + kFootnoteRuleWidth + "\"" +
                                   TextMarkup(kTextMarkupAlign) +
                                   CHTMLTranslator::ListText(kZHQAlignmentList, kTextAlignLeft) +
                                   TextMarkup(kMarkupTagClose),
                               true);
    lineCounter = 0;
}

void THTMLTextWriter::WriteFootnoteStart(TStream* stream, int32_t number,
                                         std::u16string_view marker) {
    // Writes the anchor that OpenFootnoteReference points to, with the note's marker as its text.
    // It is called after the note's first run has been formatted, so the anchor stands inside the
    // paragraph and the marker takes that run's look and case.
    Count(stream, TextMarkup(kMarkupTagOpen) + TextMarkup(kTextMarkupAnchor) +
                      TextMarkup(kTextMarkupName) + FootnoteId(number) + "\"" +
                      TextMarkup(kMarkupTagClose));
    // Caps the marker at 1024 UTF-16 units, which also keeps the size well within the int32_t it
    // is cast to.
    constexpr size_t kMostMarker = 1024;
    WriteCharacters(stream, marker.data(),
                    static_cast<int32_t>(std::min(marker.size(), kMostMarker)));
    CloseLink(stream);
}

// ---- The whole text ----

namespace {

constexpr int32_t kTextChunk = 1024;

// Paragraph alignment codes of a paragraph style, as the formats number them.
int32_t TextAlignmentCode(uint8_t alignment) {
    switch (alignment) {
    case 0:
        return kParaAlignLeft;
    case 1:
        return kParaAlignCentre;
    case 2:
        return kParaAlignRight;
    case 3:
        return kParaAlignJustifyLastLeft;
    case 4:
        return kParaAlignJustifyAll;
    default:
        return kParaAlignUnknown;
    }
}

// A 16.16 length at the writer's scale, in whole pixels.
int32_t ScaledPixels(Fixed value, int32_t scale) {
    // Both steps round to the nearest value, halves upwards. At scale 1.0, 10.5 (688128) gives
    // (688128 + 32768) >> 16 = 11, and -10.5 gives -10. The product is formed in 64 bits because
    // two 16.16 values overflow 32.
    const int64_t scaled = (static_cast<int64_t>(value) * scale + 0x8000) >> 16;
    return static_cast<int32_t>((scaled + 0x8000) >> 16);
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would turn it negative.
int16_t ClampPixels(int32_t pixels) {
    return static_cast<int16_t>(std::clamp<int32_t>(pixels, INT16_MIN, INT16_MAX));
}

template <typename I>
I* AcquireOf(IVLUnknown* object, const TGUID& iid) {
    // The interface comes back counted, so the caller has to attach it to a holder or release it.
    // A null object gives null, which lets calls be chained without a test between them.
    return object ? static_cast<I*>(object->AcquireInterface(iid)) : nullptr;
}

// The style of a style index of the document's text styles; the index is given back when the
// holder goes.
struct TStyleUse {
    // Index 0 means no style and is not given back. Do not copy a holder: both copies would give
    // back the same index.
    CTextStyles* styles = nullptr;
    int32_t index = 0;
    ~TStyleUse() {
        if (styles && index > 0) styles->UseFreeAt(index, false);
    }
};

CStyle* StyleOf(CTextStyles* styles, int32_t index, uint32_t classTag) {
    // Index 0, a missing style list and a style of another class are all treated alike and throw
    // kStatusMissing. Call it just when a style is required; callers do not release the result.
    CStyle* style = styles && index > 0 ? styles->StyleAt(index, 0) : nullptr;
    if (!style || !style->IsA(classTag)) ThrowError(kStatusMissing);
    return style;
}

// The fill's colour as a web colour (0xAARRGGBB), its tint applied.
uint32_t WebColorOf(Sorvex::IFillStyle* fill) {
    TDirectColor direct;
    fill->GetColor(&direct);
    TRGBColor rgb;
    direct.TintedRGB(fill->GetTint(), &rgb);
    // Alpha is a 16.16 fraction stretched to 0..255: 0.5 (32768) gives (32768 * 255 + 32768) >> 16
    // = 128. The clamp keeps a value outside 0..1 from spilling into other bits of the colour.
    const int64_t alpha =
        std::clamp<int64_t>((static_cast<int64_t>(fill->GetAlpha()) * 255 + 0x8000) >> 16, 0, 255);
    // The colour channels have 16 bits, of which the upper 8 are kept: 0xFFFF becomes 0xFF.
    return (static_cast<uint32_t>(alpha) << 24) | (static_cast<uint32_t>(rgb.red >> 8) << 16) |
           (static_cast<uint32_t>(rgb.green >> 8) << 8) | static_cast<uint32_t>(rgb.blue >> 8);
}

Fixed FixedProduct(Fixed a, Fixed b) {
    // 1.5 times 2.0 is 98304 * 131072, which shifted back by 16 gives 196608, or 3.0. Results too
    // large for 32 bits are clamped to the limits.
    const int64_t product = (static_cast<int64_t>(a) * b + 0x8000) >> 16;
    return static_cast<Fixed>(std::clamp<int64_t>(product, INT32_MIN, INT32_MAX));
}

// The family name of the style's font, through the program's string table; empty when the
// style has no font or the table does not know its family.
std::u16string FontFamilyOf(TPX::IBasicCharacterStyle* basic) {
    TempRef<IVLUnknown> font;
    font.Attach(basic->AcquireStyleFontInstance(TPX::IID_IFontAccess));
    if (!font) return {};
    const uint32_t atom = static_cast<TPX::IFontAccess*>(font.Get())->FamilyAtom();
    if (atom == 0) return {};
    try {
        CStr name;
        AcquireStringAtoms()->GetString(atom, &name);
        return name.ToUTF16();
    } catch (CException* e) {
        e->Release(); // no table, or an atom it does not know: no family is named
        return {};
    }
}

// The line the run's style takes in a paragraph's line spacing (16.16 pixels at the scale):
// the font's ascent and descent, or the spacing's own value.
Fixed LineHeightOf(IVLUnknown* style, const THTMLCharFormat& spacing, int32_t scale) {
    // Without a drawing style the metric stays 0, and a proportional spacing then yields just its
    // addition.
    TempRef<Sorvex::ICharacterStyleToRStyle> drawing;
    drawing.Attach(
        AcquireOf<Sorvex::ICharacterStyleToRStyle>(style, Sorvex::kIID_ICharacterStyleToRStyle));
    Fixed metric = 0;
    if (drawing) {
        TCharStyleMetric metrics;
        drawing->GetDrawingStyle().CharStyleMetric(&metrics);
        metric = metrics.values[kMetricAscent] + metrics.values[kMetricDescent];
    }
    Fixed height = metric;
    // Mode 0 multiplies the font's height, mode 1 replaces it, and other modes keep it as it is.
    // With a metric of 12, a value of 1.5 and an addition of 2, mode 0 gives 20, which at scale
    // 2.0 becomes 40. The scale is applied last, so it covers the addition too.
    if (spacing.lineSpacingMode == 0)
        height = FixedProduct(spacing.lineSpacingValue, metric) + spacing.lineSpacingAddition;
    else if (spacing.lineSpacingMode == 1)
        height = spacing.lineSpacingValue + spacing.lineSpacingAddition;
    return FixedProduct(height, scale);
}

// The run's format in the paragraph's line spacing (`spacing`'s three line-spacing fields);
// *caseCode (when given) the style's case transformation.
THTMLCharFormat CharFormatOf(IVLUnknown* style, int32_t scale, const THTMLCharFormat& spacing,
                             uint32_t* caseCode = nullptr) {
    THTMLCharFormat format = THTMLCharFormat::Empty(scale);
    // The spacing fields are copied in because they take part in the look of the run: its line
    // height is computed from them below.
    format.lineSpacingMode = spacing.lineSpacingMode;
    format.lineSpacingValue = spacing.lineSpacingValue;
    format.lineSpacingAddition = spacing.lineSpacingAddition;
    TempRef<TPX::IBasicCharacterStyle> basic;
    basic.Attach(AcquireOf<TPX::IBasicCharacterStyle>(style, TPX::kIID_IBasicCharacterStyle));
    if (!basic) ThrowMissingInterface(TPX::kIID_IBasicCharacterStyle, "character style");
    format.name = FontFamilyOf(basic.Get());
    format.size = ClampPixels(ScaledPixels(basic->GetSize(), scale));
    format.lineHeight = LineHeightOf(style, spacing, scale);
    format.bold = basic->GetBold() ? 1 : 0;
    format.italic = basic->GetItalic() ? 1 : 0;
    if (basic->GetUnderline()) format.decoration |= kDecorationUnderline;
    // Stands when the style has no colour with a fill interface; otherwise the fill's own colour
    // and alpha replace it.
    format.color = kWebColorOpaque;
    TempRef<IVLUnknown> colour;
    colour.Attach(basic->AcquireColor());
    TempRef<Sorvex::IFillStyle> fill;
    fill.Attach(AcquireOf<Sorvex::IFillStyle>(colour.Get(), Sorvex::IID_IFillStyle));
    if (fill) {
        format.color = WebColorOf(fill.Get());
        format.printing = fill->IsNonPrinting() ? 0 : 1;
    }
    TempRef<Sorvex::INonTPXCharacterStyle> extended;
    extended.Attach(
        AcquireOf<Sorvex::INonTPXCharacterStyle>(style, Sorvex::kIID_INonTPXCharacterStyle));
    if (caseCode) *caseCode = extended ? extended->GetCaseCode() : kCaseCodeNone;
    // kCaseCodeNone serves here as the "no underline given" value as well. Both it and 0 leave the
    // underline to the basic style's answer above.
    const uint32_t underline = extended ? extended->GetUnderlineCode() : kCaseCodeNone;
    if (underline != kCaseCodeNone && underline != 0) format.decoration |= kDecorationUnderline;
    if (extended && extended->GetStrikeThrough()) format.decoration |= kDecorationStyleBit9;
    if (extended) {
        // A raised or lowered run: shifted by its offset (a fraction of its size, or points)
        // and set in its smaller size.
        bool relative = false;
        const int32_t offset = extended->GetBaselineOffset(&relative);
        if (offset != 0) {
            // The size is already in whole scaled pixels, so a relative offset needs no further
            // scaling while an offset in points does. For a size of 12, a relative offset of 0.25
            // shifts by 3 pixels and a size factor of 0.5 sets the run in 6. Both use the size
            // from before the reduction.
            const Fixed size = static_cast<Fixed>(format.size) << 16;
            const Fixed shift = relative ? FixedProduct(offset, size) : FixedProduct(offset, scale);
            format.shift = ClampPixels((shift + 0x8000) >> 16);
            const Fixed factor = extended->GetOffsetSizeScale();
            if (factor > 0) format.size = ClampPixels((FixedProduct(factor, size) + 0x8000) >> 16);
        }
    }
    return format;
}

} // namespace

int32_t THTMLTextWriter::FirstLineHeight(ISorvexTextAccess* access, CMivoDocument* document) {
    // Returns the height metric of the text's first run, without the writer's scale. Throws when
    // there is no first run, no style information or no character style, since StyleOf does not
    // accept index 0.
    if (!access) ThrowError(kStatusBadParameter);
    TempRef<IVLTextAccessStyleInfo> info;
    info.Attach(AcquireOf<IVLTextAccessStyleInfo>(access, IID_IVLTextAccessStyleInfo));
    access->Reset();
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    // NextRun has to succeed before the style is asked for, because the style information answers
    // for the current run.
    TStyleUse chars{styles, info && access->NextRun() ? info->AcquireCharStyle(document) : 0};
    // Puts the access back to its start, so that a later reader still meets the first run.
    access->Reset();
    CStyle* style = StyleOf(styles, chars.index, kCCharStyleClassTag);
    TempRef<Sorvex::ICharacterStyleToRStyle> drawing;
    drawing.Attach(static_cast<Sorvex::ICharacterStyleToRStyle*>(
        style->AcquireInterface(Sorvex::kIID_ICharacterStyleToRStyle)));
    if (!drawing) ThrowMissingInterface(Sorvex::kIID_ICharacterStyleToRStyle, "character style");
    TCharStyleMetric metrics;
    drawing->GetDrawingStyle().CharStyleMetric(&metrics);
    return metrics.values[kMetricHeight];
}

void THTMLTextWriter::StartFormatting(TStream* stream, IVLTextAccessStyleInfo* info) {
    if (!info) {
        // A text without styles is one plain paragraph.
        if (!ParagraphOpen()) {
            THTMLParaFormat plain;
            plain.scale = scale;
            plain.alignment = kParaAlignLeft;
            plain.base = THTMLCharFormat::Empty(scale);
            StartParagraph(stream, plain);
        }
        return;
    }
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    // Both indexes are held until the method ends, also when something below throws, so the styles
    // stay in use while their interfaces are read.
    TStyleUse para{styles, info->AcquireParaStyle(document)};
    TStyleUse chars{styles, info->AcquireCharStyle(document)};
    if (para.index > 0) {
        CStyle* style = StyleOf(styles, para.index, kCParaStyleClassTag);
        TempRef<Sorvex::IParagraphStyle> paragraphStyle;
        paragraphStyle.Attach(static_cast<Sorvex::IParagraphStyle*>(
            style->AcquireInterface(Sorvex::kIID_IParagraphStyle)));
        if (!paragraphStyle) ThrowMissingInterface(Sorvex::kIID_IParagraphStyle, "paragraph");
        THTMLParaFormat format;
        format.scale = scale;
        format.alignment = TextAlignmentCode(paragraphStyle->GetAlignment());
        format.firstLineIndent =
            ClampPixels(ScaledPixels(paragraphStyle->GetFirstLineIndent(), scale));
        format.leftIndent = ClampPixels(ScaledPixels(paragraphStyle->GetLeftIndent(), scale));
        format.rightIndent = ClampPixels(ScaledPixels(paragraphStyle->GetRightIndent(), scale));
        Fixed added = 0;
        format.lineSpacingMode = paragraphStyle->GetLineSpacing(&format.lineSpacing1, &added);
        format.lineSpacing2 = added;
        TempRef<IVLUnknown> base;
        base.Attach(paragraphStyle->AcquireCharacterStyle(TPX::kIID_IBasicCharacterStyle));
        // An empty format that carries just the three line-spacing fields. It tells CharFormatOf
        // how to work out line heights, and it becomes the base itself when the paragraph style
        // has no character style.
        THTMLCharFormat spacing = THTMLCharFormat::Empty(scale);
        spacing.lineSpacingMode = format.lineSpacingMode;
        spacing.lineSpacingValue = format.lineSpacing1;
        spacing.lineSpacingAddition = format.lineSpacing2;
        format.base = base ? CharFormatOf(base.Get(), scale, spacing) : spacing;
        // The paragraph's own text colour is always opaque.
        if (format.base.color != 0) format.base.color |= kWebColorOpaque;
        StartParagraph(stream, format);
    } else if (!ParagraphOpen()) {
        // A run without a paragraph style goes on in the open paragraph. If there is none, the
        // plain one is opened, because the run below needs a base to be compared with.
        StartFormatting(stream, nullptr);
    }
    if (chars.index > 0) {
        CStyle* style = StyleOf(styles, chars.index, kCCharStyleClassTag);
        TempRef<IVLUnknown> basic;
        basic.Attach(style->AcquireInterface(TPX::kIID_IBasicCharacterStyle));
        uint32_t runCase = kCaseCodeNone;
        // Takes the spacing from the paragraph's base, so that line heights are computed the same
        // way on both sides and a run equal to the base is recognised as equal. This is why the
        // paragraph has to be started first.
        const THTMLCharFormat format = CharFormatOf(basic.Get(), scale, paragraph.base, &runCase);
        StartRun(stream, format, runCase);
    }
}

namespace {

// What a floating object answers: its bounds, its container's address, its fill and line.
constexpr uint32_t kPropFloaterBounds = 0x7D0BA;
constexpr uint32_t kTypeFloaterBounds = 0x74840;
constexpr uint32_t kPropFloaterContainer = 0x14518AA;
constexpr uint32_t kPropFloaterFill = 0x145E01A;
constexpr uint32_t kPropFloaterLine = 0x146001A;
// What a line style answers: its width (an enumeration for a hairline) and its dashes.
constexpr uint32_t kPropLineWidth = 0x7D04A;
constexpr uint32_t kPropLineDashes = 0x14600CA;
// The note of a floating object written as a table.
constexpr int32_t kNoteFloatingTable = 4;

// The draw style index a style property gives: an index, or a style token whose part is one.
int32_t DrawStyleIndexOf(const TValue& value) {
    // Gives 0 for a value of neither form, which DrawStyleOf takes as no style.
    if (value.Type() == kTypeDrawStyleRef) return value.GetInt32();
    if (value.Type() == kTypeStyleToken && TToken::IsToken(&value)) {
        const TValue* part = static_cast<const TToken&>(value).PartCode();
        if (part && part->Type() == kTypeDrawStyleRef) return part->GetInt32();
    }
    return 0;
}

// The style's fill interface (counted), or null.
Sorvex::IFillStyle* FillOfStyle(CStyle* style) {
    return style ? static_cast<Sorvex::IFillStyle*>(style->AcquireInterface(Sorvex::IID_IFillStyle))
                 : nullptr;
}

CStyle* DrawStyleOf(IVLTextAccessFloatingObjectAccess* object, uint32_t tag, CDrawStyleList* styles,
                    bool line) {
    TValue value;
    // A missing style list, a failed property and an index of 0 or less all end in null, which
    // callers read as no fill or no border.
    if (!styles || object->GetProperty(tag, &value, nullptr, false) < 0) return nullptr;
    const int32_t index = DrawStyleIndexOf(value);
    if (index <= 0) return nullptr;
    return line ? static_cast<CStyle*>(styles->LineStyleAt(index))
                : static_cast<CStyle*>(styles->FillStyleAt(index));
}

} // namespace

void THTMLTextWriter::WriteFloatingObject(TStream* stream, ISorvexTextRange* range) {
    TempRef<IVLTextAccessFloatingObjectAccess> object;
    object.Attach(
        AcquireOf<IVLTextAccessFloatingObjectAccess>(range, IID_IVLTextAccessFloatingObjectAccess));
    // Each check that fails from here down to the component leaves the object out without an
    // error, so one unusable object does not stop the rest of the text.
    if (!object) return;
    TValue boundsValue;
    if (object->GetProperty(kPropFloaterBounds, &boundsValue, nullptr, false) < 0 ||
        boundsValue.Type() != kTypeFloaterBounds || !boundsValue.payload ||
        boundsValue.size < static_cast<int16_t>(sizeof(TRect)))
        return;
    TRect bounds;
    std::memcpy(&bounds, reinterpret_cast<const void*>(boundsValue.payload), sizeof bounds);
    // Scaled and widened to whole pixels: left and top down, right and bottom up.
    auto scaled = [&](Fixed v) { return (static_cast<int64_t>(v) * scale + 0x8000) >> 16; };
    auto down = [](int64_t v) {
        return ClampPixels(
            static_cast<int32_t>(std::clamp<int64_t>(v >> 16, INT32_MIN, INT32_MAX)));
    };
    auto up = [](int64_t v) {
        return ClampPixels(
            static_cast<int32_t>(std::clamp<int64_t>((v + 0xFFFF) >> 16, INT32_MIN, INT32_MAX)));
    };
    // Widening keeps partly covered pixels: edges at 10.25 and 20.25 become 10 and 21, a width of
    // 11 where rounding to the nearest pixel would give 10.
    const TPixelRect pixels(down(scaled(bounds.left)), down(scaled(bounds.top)),
                            up(scaled(bounds.right)), up(scaled(bounds.bottom)));
    const int32_t width = pixels.Width();
    const int32_t height = pixels.Height();
    // The edges are clamped one by one, so their distance can still exceed 16 bits: -32768 to
    // 32767 is 65535 wide. The limit here makes the int16_t casts for the table sizes lossless.
    if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return;
    TValue addressValue;
    if (object->GetProperty(kPropFloaterContainer, &addressValue, nullptr, false) < 0) return;
    const TAddress* address = TAddress::FromValue(addressValue);
    if (!address || address->IsEmpty()) return;
    TValue token;
    if (!XHTMLTranslator::ComponentToken(*address, &token) || !TToken::IsToken(&token)) return;
    // The component is not counted here; token stays in scope until the method returns and has to
    // do so while the component is used.
    CObject* component = *static_cast<const TToken&>(token);
    if (!component) return;

    CDrawStyleList* drawStyles = document ? document->DrawStyleList() : nullptr;
    uint32_t fillColor = 0;
    TempRef<Sorvex::IFillStyle> fill;
    fill.Attach(FillOfStyle(DrawStyleOf(object.Get(), kPropFloaterFill, drawStyles, false)));
    if (fill) fillColor = WebColorOf(fill.Get());
    // A width of 0 means no border, both for the table cell and for the image. A line that does
    // not print leaves the border in its initial state.
    THTMLBorder border;
    if (CStyle* line = DrawStyleOf(object.Get(), kPropFloaterLine, drawStyles, true)) {
        TempRef<Sorvex::IFillStyle> ink;
        ink.Attach(FillOfStyle(line));
        if (ink && !ink->IsNonPrinting()) {
            border.color = WebColorOf(ink.Get());
            TValue lineWidth;
            if (line->GetStyleProp(kPropLineWidth, &lineWidth, false) >= 0)
                border.width = lineWidth.Type() == kTypeEnumeration
                                   ? 1
                                   : ClampPixels(ScaledPixels(lineWidth.GetFixed(), scale));
            TValue dashes;
            // Dashes need a list of more than one element; a missing property or a shorter list
            // gives a plain line.
            border.kind = line->GetStyleProp(kPropLineDashes, &dashes, false) >= 0 &&
                                  dashes.Kind() == kKindList &&
                                  static_cast<const TValueList&>(dashes).ElementCount() > 1
                              ? kCellLineDashed
                              : kCellLinePlain;
        }
    }

    // In the absolute mode a component that is no drawing writes itself into a one-cell table
    // when its exporter can; a drawing is always an image.
    if (CHTMLTranslator::Options().exportMode == kZHQModeAbsolute &&
        !component->IsA(kCDrawContentsClassTag)) {
        TSMatrix scaling;
        scaling.a = scale;
        scaling.d = scale;
        TempRef<XHTMLTranslator> translator;
        translator.Attach(new XHTMLTranslator(address, &scaling));
        if (translator->CanWriteInline()) {
            TempRef<XHTMLTable> table;
            table.Attach(new XHTMLTable(true, fillColor, translator->HorizontalAlignment(),
                                        translator->VerticalAlignment()));
            const int16_t columnWidth = static_cast<int16_t>(width);
            const int16_t rowHeight = static_cast<int16_t>(height);
            table->SetColumnWidths(1, &columnWidth);
            table->SetRowHeights(1, &rowHeight);
            // A border with zero alpha would not be seen, so such an object goes into a plain
            // cell.
            if (border.width != 0 && (border.color >> 24) != 0) {
                TempRef<XHTMLBorderedTableCell> cell;
                cell.Attach(new XHTMLBorderedTableCell(border.color, border.width, border.kind));
                cell->SetContents(translator.Get());
                table->SetCell(0, 0, cell.Get());
            } else {
                table->SetCell(0, 0, translator.Get());
            }
            table->Write(stream);
            CHTMLTranslator::AddNote(kNoteFloatingTable);
            lineCounter = 0;
            return;
        }
    }
    // Otherwise the component shows itself in a view, written as an image.
    TAddress container(*address);
    TValue containerValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&container));
    // The view gets the unscaled extent of the object; the scaled size reaches the image through
    // pixels.
    TPoint size(bounds.right - bounds.left, bounds.bottom - bounds.top);
    TValue sizeValue(kTypeViewExtent, reinterpret_cast<uintptr_t>(&size));
    CView* view = nullptr;
    TValue viewOut(kTypeViewResult, reinterpret_cast<uintptr_t>(&view));
    // The 4 is the number of parameters that follow: container, view kind, extent and result. It
    // has to change along with them.
    TMessage make(kMsgCreateView, nullptr, 0, 4, kElemContTarget, kEncodeCopy, &containerValue,
                  kElemViewKind, kEncode32, kTypeTag, kViewKindContainer, kElemViewExtent,
                  kEncodeCopy, &sizeValue, kElemViewResult, kEncodeCopy, &viewOut);
    const int32_t status = component->Message(&make);
    TempRef<CView> held;
    // Attached before the status is tested, so that a view returned along with a failure is
    // released too.
    held.Attach(view);
    if (status < 0 || !view) return;
    // The image is counted by hand, so it is released on the normal path as well as before an
    // exception is passed on.
    auto* image = new TCSSRenderedImage(view, pixels, fillColor, nullptr);
    try {
        image->WriteImgElement(stream, 0, border.width != 0 ? &border : nullptr);
    } catch (...) {
        image->Release();
        throw;
    }
    image->Release();
}

void THTMLTextWriter::WriteUpTo(TStream* stream, int32_t position) {
    char16_t buffer[kTextChunk];
    // Writes the run's characters up to the given offset. pending holds what has been read but not
    // written, so runRead equals runWritten plus its size. For a run of 3000 and a position of
    // 1500, two reads of 1024 are made, 1500 characters are written and 548 wait for the next
    // call.
    while (runWritten < position) {
        if (pending.empty()) {
            const int32_t want = std::min(kTextChunk, runLength - runRead);
            const int32_t got = want > 0 ? access->GetCharacters(buffer, want) : 0;
            if (got <= 0) {
                // Counts the shortfall as written. Without this, runWritten would stay behind and
                // the loops here and in WriteRun would not end.
                runWritten = position; // the run gave less than it said
                return;
            }
            // The smaller of the two is used so that a reply larger than the request cannot read
            // beyond the buffer.
            runRead += std::min(got, want);
            pending.assign(buffer, buffer + std::min(got, want));
        }
        const int32_t n =
            std::min<int32_t>(static_cast<int32_t>(pending.size()), position - runWritten);
        WriteCharacters(stream, pending.data(), n);
        pending.erase(0, static_cast<size_t>(n));
        runWritten += n;
    }
}

int32_t THTMLTextWriter::NextEvent() {
    // Returns the next offset in the run at which a range begins or ends, or the run's length when
    // there is none. With a link open until 12 and an anchor at 8 in a run of 20, the answer is 8.
    int32_t event = runLength;
    for (int kind = 0; kind < kRanges; ++kind) {
        TRangeSlot& slot = ranges[kind];
        // The next range of a kind is fetched just when its slot is empty, so at most one range
        // per kind is followed at a time.
        if (!slot.current && slot.iterator) slot.current = slot.iterator->AcquireNext();
        if (!slot.current) continue;
        // An open link is waiting for its end, the others for their start. Anchors are finished
        // where they start and have no end to wait for. An offset of -1 does not count as an
        // event.
        const int32_t at = slot.open && kind != kRangeAnchor ? slot.current->RunEndOffset()
                                                             : slot.current->RunStartOffset();
        if (at != -1 && at < event) event = at;
    }
    return event;
}

void THTMLTextWriter::CloseRangesAt(TStream* stream, int32_t position) {
    // Runs against the order in which OpenRangesAt opens these kinds, so links that began at the
    // same place are closed from the inside outwards.
    for (int kind : {kRangeCrossReference, kRangeWebLink, kRangeFootnote}) {
        TRangeSlot& slot = ranges[kind];
        if (!slot.current || !slot.open || slot.current->RunEndOffset() != position) continue;
        slot.current->Release();
        slot.current = nullptr;
        slot.open = false;
        if (slot.iterator) CloseLink(stream);
    }
}

void THTMLTextWriter::OpenRangesAt(TStream* stream, int32_t position) {
    for (int kind = 0; kind < kRanges; ++kind) {
        TRangeSlot& slot = ranges[kind];
        // Passes over slots that are empty, already open, or begin elsewhere in the run.
        if (!slot.current || slot.open || slot.current->RunStartOffset() != position) continue;
        CStr text;
        switch (kind) {
        case kRangeFootnote: {
            TempRef<ISorvexTextnoteAccess> note;
            note.Attach(AcquireOf<ISorvexTextnoteAccess>(slot.current, IID_ISorvexTextnoteAccess));
            // A range without the note interface still gets a link, to number 0, so that
            // CloseRangesAt has a start tag to match.
            OpenFootnoteReference(stream, note ? note->GetNoteNumber() : 0);
            slot.open = true;
            break;
        }
        case kRangeWebLink: {
            TempRef<ISorvexURLRefAccess> link;
            link.Attach(AcquireOf<ISorvexURLRefAccess>(slot.current, IID_ISorvexURLRefAccess));
            if (link) link->GetURL(&text);
            // A refused address stays plain text: its range is followed without a link.
            slot.open = true;
            if (!OpenWebLink(stream, text.ToUTF16())) {
                // The slot is emptied, so no end tag will be written for this range and NextEvent
                // can fetch the next one.
                slot.current->Release();
                slot.current = nullptr;
                slot.open = false;
            }
            break;
        }
        case kRangeCrossReference: {
            TempRef<IVLTextAccessXRefInfo> reference;
            reference.Attach(
                AcquireOf<IVLTextAccessXRefInfo>(slot.current, IID_IVLTextAccessXRefInfo));
            if (reference) reference->GetTargetName(&text);
            OpenCrossReference(stream, text.ToUTF16());
            slot.open = true;
            break;
        }
        case kRangeFloating: {
            // The object is written in place and its range let go.
            ISorvexTextRange* floating = slot.current;
            // The slot is cleared before the object is written, so that hold is the sole owner and
            // ReleaseRanges does not release the range again if the writing throws.
            slot.current = nullptr;
            TempRef<ISorvexTextRange> hold;
            hold.Attach(floating);
            WriteFloatingObject(stream, floating);
            break;
        }
        case kRangeAnchor: {
            TempRef<IVLTextAccessNameInfo> name;
            name.Attach(AcquireOf<IVLTextAccessNameInfo>(slot.current, IID_IVLTextAccessNameInfo));
            if (name) name->GetName(&text);
            WriteNamedAnchor(stream, text.ToUTF16());
            // An anchor is let go at once and its slot is not marked open, so the next anchor can
            // be fetched in the following pass.
            slot.current->Release();
            slot.current = nullptr;
            break;
        }
        default:
            break;
        }
    }
}

void THTMLTextWriter::WriteRun(TStream* stream) {
    runLength = std::max(0, access->RunLength());
    runRead = 0;
    runWritten = 0;
    pending.clear();
    // A range fetched during an earlier run may still end or begin in this one, so the short way
    // is taken just when no link slot is filled and the run reports no ranges of its own.
    const bool linksOpen = ranges[kRangeFootnote].current || ranges[kRangeWebLink].current ||
                           ranges[kRangeCrossReference].current;
    if (!linksOpen && !access->RunHasRanges()) {
        WriteUpTo(stream, runLength);
        return;
    }
    // Each pass writes characters or changes a range; a pass that does neither ends the run
    // with the rest of its characters.
    int32_t passes = 0;
    while (runWritten < runLength) {
        // Holds the position at what has been written: an event that lies further back must not
        // make the writer go backwards.
        const int32_t event = std::max(NextEvent(), runWritten);
        if (event > runWritten) WriteUpTo(stream, event);
        // A copy for comparison. It takes no counts, so its pointers must not be followed, as the
        // ranges may be released by the calls below.
        TRangeSlot before[kRanges];
        std::copy(std::begin(ranges), std::end(ranges), before);
        // Closing comes first, so a link that ends at 5 is finished before another opens at 5. If
        // both are of one kind, the second is fetched in the next pass, which then returns to the
        // same position without writing characters.
        CloseRangesAt(stream, event);
        OpenRangesAt(stream, event);
        bool changed = false;
        for (int kind = 0; kind < kRanges; ++kind)
            changed = changed || before[kind].current != ranges[kind].current ||
                      before[kind].open != ranges[kind].open;
        // Idle passes are counted over the whole run. Once there are more of them than range
        // kinds, the rest is written in one piece, which guarantees that the loop ends.
        if (!changed && event == runWritten && ++passes > kRanges) WriteUpTo(stream, runLength);
    }
}

void THTMLTextWriter::ReleaseRanges() {
    for (TRangeSlot& slot : ranges) {
        if (slot.current) slot.current->Release();
        if (slot.iterator) slot.iterator->Release();
        // Clearing the slot makes a second call harmless, since nothing is left in it to release.
        slot = TRangeSlot();
    }
}

void THTMLTextWriter::Write(TStream* stream) {
    if (!stream) return;
    // The order has to match the kRange constants, because both this list and the slots are
    // indexed by kind.
    static const TGUID* const kKinds[kRanges] = {&kFootnotesRangeKind, &kURLRefRangeKind,
                                                 &kXRefRangeKind, &kNameRangeKind,
                                                 &kFloatingObjectRangeKind};
    styleInfo = AcquireOf<IVLTextAccessStyleInfo>(access, IID_IVLTextAccessStyleInfo);
    // The field styleInfo is a plain pointer; this holder owns the count. The field is therefore
    // set back to null on both ways out.
    TempRef<IVLTextAccessStyleInfo> holdInfo;
    holdInfo.Attach(styleInfo);
    try {
        access->Reset();
        for (int kind = 0; kind < kRanges; ++kind)
            ranges[kind].iterator =
                access->AcquireRangeIterator(*kKinds[kind], IID_ISorvexTextRangeIterator);
        // A text that keeps its notes at its end calls them endnotes: they are its notes all
        // the same, linked and written after the text.
        if (!ranges[kRangeFootnote].iterator)
            ranges[kRangeFootnote].iterator =
                access->AcquireRangeIterator(kEndnotesRangeKind, IID_ISorvexTextRangeIterator);
        while (access->NextRun()) {
            StartFormatting(stream, styleInfo);
            WriteRun(stream);
        }
        // Links that reach past the last run have not met their end offset, so they are closed
        // here, innermost first and before the paragraph that surrounds them.
        if (ranges[kRangeCrossReference].open) CloseLink(stream);
        if (ranges[kRangeWebLink].open) CloseLink(stream);
        if (ranges[kRangeFootnote].open) CloseLink(stream);
        CloseParagraph(stream);
        // Comes before ReleaseRanges, because the notes are read again through the footnote
        // iterator.
        WriteFootnotes(stream);
    } catch (...) {
        ReleaseRanges();
        styleInfo = nullptr;
        throw;
    }
    ReleaseRanges();
    styleInfo = nullptr;
}

void THTMLTextWriter::WriteFootnotes(TStream* stream) {
    // Uses the same iterator as the references in the text, started over, so the notes are written
    // in the order that iterator gives.
    TRangeSlot& notes = ranges[kRangeFootnote];
    if (!notes.iterator) return;
    if (notes.current) notes.current->Release();
    // Emptied after the release, otherwise ReleaseRanges would release the same range a second
    // time.
    notes.current = nullptr;
    notes.open = false;
    notes.iterator->Reset();
    bool first = true;
    while (ISorvexTextRange* range = notes.iterator->AcquireNext()) {
        TempRef<ISorvexTextRange> hold;
        hold.Attach(range);
        // Written on the first note found, so a text without notes gets no rule.
        if (first) WriteFootnoteSeparator(stream);
        first = false;
        WriteFootnote(stream, range);
    }
}

void THTMLTextWriter::WriteFootnote(TStream* stream, ISorvexTextRange* range) {
    TempRef<ISorvexTextnoteAccess> note;
    note.Attach(AcquireOf<ISorvexTextnoteAccess>(range, IID_ISorvexTextnoteAccess));
    if (!note) return;
    TempRef<ISorvexTextAccess> text;
    text.Attach(note->AcquireNoteTextAccess(IID_ISorvexTextAccess));
    CStr marker;
    note->GetMarkerText(&marker);
    // The note starts in a paragraph of its own, even if its layout equals that of the open one.
    CloseParagraph(stream);
    if (!text) return;
    TempRef<IVLTextAccessStyleInfo> info;
    info.Attach(AcquireOf<IVLTextAccessStyleInfo>(text.Get(), IID_IVLTextAccessStyleInfo));
    // WriteUpTo reads from the access field, so it is pointed at the note's text for the time
    // being. It has to be restored on both ways out, because text releases the note's access when
    // this method returns.
    ISorvexTextAccess* const outer = access;
    access = text.Get();
    try {
        access->Reset();
        bool started = false;
        while (access->NextRun()) {
            StartFormatting(stream, info.Get());
            // Has to follow StartFormatting, which opens the paragraph the anchor stands in, and
            // is done for the first run alone.
            if (!started) WriteFootnoteStart(stream, note->GetNoteNumber(), marker.ToUTF16());
            started = true;
            // Sets up the run as WriteRun does but leaves out the ranges: the slots belong to the
            // outer text, and WriteFootnotes is still walking one of their iterators. Links and
            // objects inside a note are therefore not followed, and its characters are written
            // straight through.
            runLength = std::max(0, access->RunLength());
            runRead = 0;
            runWritten = 0;
            pending.clear();
            WriteUpTo(stream, runLength);
        }
        CloseParagraph(stream);
    } catch (...) {
        access = outer;
        throw;
    }
    access = outer;
}
