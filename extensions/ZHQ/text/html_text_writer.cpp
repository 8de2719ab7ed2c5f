#include "extensions/ZHQ/text/html_text_writer.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/unicode_conversion.h"
#include "extensions/ZHQ/writer/html_translator.h"

#include <algorithm>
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

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool StartsWithLower(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(text[i]) != prefix[i]) return false;
    return true;
}

// Whether the address names a scheme before its first '/', '?' or '#', and which.
bool HasScheme(std::u16string_view address, std::u16string_view* scheme) {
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

bool SameLayout(const THTMLParaFormat& a, const THTMLParaFormat& b) {
    return a.alignment == b.alignment && a.firstLineIndent == b.firstLineIndent &&
           a.leftIndent == b.leftIndent && a.rightIndent == b.rightIndent &&
           a.lineSpacingMode == b.lineSpacingMode && a.lineSpacing1 == b.lineSpacing1 &&
           a.lineSpacing2 == b.lineSpacing2;
}

} // namespace

THTMLTextWriter::THTMLTextWriter(ISorvexTextAccess* access, CMivoDocument* document, int32_t scale)
    : access(access), document(document), scale(scale) {
    if (!access) ThrowError(kStatusBadParameter);
    paragraph.scale = scale;
    span = THTMLCharFormat::Empty(scale);
}

THTMLTextWriter::~THTMLTextWriter() = default;

void THTMLTextWriter::Count(TStream* stream, const std::string& text) {
    CHTMLTranslator::WriteText(stream, text, false);
    lineCounter += static_cast<int32_t>(text.size());
}

// ---- Paragraphs and runs ----

void THTMLTextWriter::CloseSpan(TStream* stream) {
    if (!SpanOpen()) return;
    Count(stream, TextMarkup(kMarkupEndTagOpen) + TextMarkup(kTextMarkupSpan) +
                      TextMarkup(kMarkupTagClose));
    span = THTMLCharFormat::Empty(scale);
}

void THTMLTextWriter::CloseParagraph(TStream* stream) {
    CloseSpan(stream);
    if (!ParagraphOpen()) return;
    CHTMLTranslator::WriteMarkup(stream, {kMarkupEndTagOpen, kTextMarkupDiv, kMarkupTagClose},
                                 true);
    lineCounter = 0;
    paragraph = THTMLParaFormat();
    paragraph.scale = scale;
}

void THTMLTextWriter::StartParagraph(TStream* stream, const THTMLParaFormat& format) {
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
    caseCode = runCaseCode;
    if (SpanOpen() && format == span) return;
    CloseSpan(stream);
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
    if (span.size == -1) span.size = 0;
}

// ---- Characters ----

void THTMLTextWriter::WriteCharacters(TStream* stream, const char16_t* text, int32_t count) {
    if (count <= 0) return;
    std::u16string chunk(text, static_cast<size_t>(count));
    if (caseCode == kCaseCodeInitials || caseCode == kCaseCodeAllCaps ||
        caseCode == kCaseCodeLower) {
        TempRef<Sorvex::IUnicodeCompatibilityCaseMapping> cases;
        cases.Attach(AcquireUnicodeInterface<Sorvex::IUnicodeCompatibilityCaseMapping>());
        if (!cases) ThrowError(kStatusMissing);
        if (caseCode == kCaseCodeInitials)
            cases->TitleInPlace(chunk.data(), count, true);
        else if (caseCode == kCaseCodeAllCaps)
            cases->UpperInPlace(chunk.data(), count);
        else
            cases->LowerInPlace(chunk.data(), count);
    }
    std::string out;
    out.reserve(chunk.size() + 16);
    for (size_t i = 0; i < chunk.size(); ++i) {
        const char16_t c = chunk[i];
        if (c == u'\t' || c == u' ') {
            out += ' ';
            if (lineCounter <= kHTMLTextWrapColumn) {
                ++lineCounter;
            } else {
                out += "\r\n";
                lineCounter = 0;
            }
        } else if (c == 11 || c == 13) {
            out += CHTMLTranslator::MakeTag(true, {{kZHQMarkupList, kTextMarkupBreak}});
            out += "\r\n";
            lineCounter = 0;
        } else {
            size_t n = 1;
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < chunk.size() && chunk[i + 1] >= 0xDC00 &&
                chunk[i + 1] < 0xE000)
                n = 2;
            const std::string bytes =
                CHTMLTranslator::EscapeText(std::u16string_view(chunk).substr(i, n));
            out += bytes;
            lineCounter += static_cast<int32_t>(bytes.size());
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
    for (char16_t c : full)
        if (c < u' ' || c == 0x7F) return {};
    return full;
}

std::u16string THTMLTextWriter::ValidId(std::u16string_view name) {
    std::u16string id(name);
    for (char16_t& c : id)
        if (c <= u' ' || c == 0x7F || c == 0xA0 || c == 0x2028 || c == 0x2029 || c == 0x3000)
            c = u'_';
    if (id.empty()) id = u"_";
    return id;
}

std::string THTMLTextWriter::FootnoteId(int32_t number) {
    return kFootnotePrefix + std::to_string(number);
}

void THTMLTextWriter::OpenFootnoteReference(TStream* stream, int32_t number) {
    Count(stream, "<a href=\"#" + FootnoteId(number) + "\">");
}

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
    const int32_t start = stream->GetPos();
    Count(stream, "#" + CHTMLTranslator::EscapeText(id));
    CHTMLTranslator::AddReference(start, stream->GetPos(), id);
    Count(stream, "\">");
}

void THTMLTextWriter::CloseLink(TStream* stream) {
    Count(stream, TextMarkup(kMarkupEndTagOpen) + TextMarkup(kTextMarkupAnchor) +
                      TextMarkup(kMarkupTagClose));
}

void THTMLTextWriter::WriteNamedAnchor(TStream* stream, std::u16string_view name) {
    const std::u16string id = ValidId(name);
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
    Count(stream, TextMarkup(kMarkupTagOpen) + TextMarkup(kTextMarkupAnchor) +
                      TextMarkup(kTextMarkupName) + FootnoteId(number) + "\"" +
                      TextMarkup(kMarkupTagClose));
    constexpr size_t kMostMarker = 1024;
    WriteCharacters(stream, marker.data(),
                    static_cast<int32_t>(std::min(marker.size(), kMostMarker)));
    CloseLink(stream);
}
