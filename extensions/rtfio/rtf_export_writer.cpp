#include "extensions/rtfio/rtf_export_writer.h"

#include "extensions/rtfio/rtf_export.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/colour.h"
#include "graphics/values/fill_style.h"
#include "graphics/values/style.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_containers/task_progress.h"
#include "text/styles/char_style.h"
#include "text/styles/char_style_interfaces.h"
#include "text/styles/font_descriptor.h"
#include "extensions/rtfio/rtf_style_sheet.h"
#include "text/styles/para_style.h"
#include "text/styles/para_style_interfaces.h"
#include "text/styles/text_styles.h"
#include "text/text_access/text_access.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

constexpr uint16_t kEncodingLatin1 = kEncodingWinLatin1;
// Characters read from the text access at a time.
constexpr int32_t kRunBufferUnits = 1024;
constexpr Fixed kExportFixedOne = 0x10000;
// The line height of a paragraph without a character style, twips.
constexpr int32_t kDefaultLineTwips = 240;
// Line spacing that means "single" (the reset state's).
constexpr int16_t kSingleLineSpacing = 1000;
// Default tab distances outside this range are written as 720.
constexpr int32_t kMostDefaultTab = 16000;

// The 16 colours every colour table starts with.
constexpr TRTFColorEntry kFixedColors[] = {
    {0, 0, 0},     {0, 0, 255},     {0, 255, 255},   {0, 255, 0},    {255, 0, 255}, {255, 0, 0},
    {255, 255, 0}, {255, 255, 255}, {0, 0, 128},     {0, 128, 128},  {0, 128, 0},   {128, 0, 128},
    {128, 0, 0},   {128, 128, 0},   {128, 128, 128}, {192, 192, 192}};

// 16.16 points times a factor, rounded by adding one half and dropping the fraction.
int32_t Scaled(Fixed points, int32_t factor) {
    const int64_t product = static_cast<int64_t>(points) * factor + 0x8000;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product) >> 16));
}
int32_t Twips(Fixed points) {
    return Scaled(points, 20);
}
int16_t Clamp16(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

template <typename I>
I* AcquireOf(IVLUnknown* object, const TGUID& iid) {
    return object ? static_cast<I*>(object->AcquireInterface(iid)) : nullptr;
}
template <typename I>
I* AcquireOf(CStyle* style, const TGUID& iid) {
    return style ? static_cast<I*>(style->AcquireInterface(iid)) : nullptr;
}

// Control words of a format record, and whether any was written.
struct TWordsWritten {
    explicit TWordsWritten(TRTFOut& out) : out(out) {}
    void Word(const char* text) {
        out.String(text);
        wrote = true;
    }
    void Numbered(const char* text, int32_t value) {
        Word(text);
        out.Number(value);
    }
    TRTFOut& out;
    bool wrote = false;
};

// A style index of the text access, given back to the style sheet when the holder goes.
struct TStyleUse {
    CTextStyles* styles = nullptr;
    int32_t index = 0;
    ~TStyleUse() {
        if (styles && index > 0) styles->DeleteAt(index);
    }
};

// The text size of a paragraph style's character style in twips; 240 without one.
int32_t LineTwipsOf(Sorvex::IParagraphStyle* para) {
    TempRef<TPX::IBasicCharacterStyle> basic;
    basic.Attach(static_cast<TPX::IBasicCharacterStyle*>(
        para->AcquireCharacterStyle(TPX::kIID_IBasicCharacterStyle)));
    if (!basic) return kDefaultLineTwips;
    const int32_t twips = Twips(basic->GetSize());
    return twips > 0 ? twips : kDefaultLineTwips;
}

// Space before or after: the base plus the mode's share.
int16_t SpaceOf(int16_t mode, int32_t value, Fixed base, int32_t line) {
    int64_t twips = Twips(base);
    if (mode == 0 || mode == 2)
        twips += (static_cast<int64_t>(line) * (value - kExportFixedOne) + 0x8000) >> 16;
    else if (mode == 1)
        twips += Twips(value);
    return Clamp16(static_cast<int32_t>(std::max<int64_t>(twips, 0)));
}

} // namespace

// ---- language identifiers ----

int32_t RTFLanguageId(uint16_t code) {
    switch (code & 0xFF) {
    case 5:
        return (code & 0x8000) ? 3084 : 1036;
    case 7:
        return (code & 0x6000) ? 2057 : 1033;
    case 14:
        return (code & 0x4000) ? 1046 : 2070;
    case 18:
        return (code & 0x4000) ? 2068 : 1044;
    case 6:
        // German: Swiss German where the regional bit says so, else German.
        return (code & 0x4000) ? 2055 : 1031;
    default:
        break;
    }
    static constexpr struct {
        uint16_t code;
        int16_t id;
    } kTable[] = {{1, 1050},  {2, 1029},  {3, 1027},  {4, 1049},  {8, 1030},  {9, 1053},
                  {10, 1043}, {11, 1035}, {12, 1040}, {13, 1034}, {15, 1032}, {16, 1037},
                  {17, 1041}, {19, 1025}, {20, 1039}, {22, 1055}, {23, 1028}, {24, 1056},
                  {26, 1054}, {27, 1042}, {29, 1045}, {30, 1038}, {36, 2052}, {39, 1052},
                  {40, 1048}, {41, 1051}, {45, 1026}};
    for (const auto& entry : kTable)
        if (entry.code == code) return entry.id;
    return 1024;
}

TRTFExportLanguages::TRTFExportLanguages() {
    try {
        list = new CRTFLanguageList(CRTFLanguageList::kResourceId);
    } catch (CException* e) {
        e->Release(); // without the module's list the built-in table serves
        list = nullptr;
    }
}

TRTFExportLanguages::~TRTFExportLanguages() {
    if (list) list->Release();
}

int32_t TRTFExportLanguages::ToRTF(uint16_t code) const {
    const int32_t listed = list ? list->ToRTFLanguage(code) : 1024;
    return listed != 1024 ? listed : RTFLanguageId(code);
}

// ---- output ----

void TRTFOut::String(const char* text) {
    for (; *text; ++text)
        stream->WriteByte(static_cast<uint8_t>(*text));
}

void TRTFOut::Number(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    String(text);
}

void TRTFOut::NewLine() {
    stream->WriteByte(13);
    stream->WriteByte(10);
}

void TRTFOut::CloseGroupLine() {
    stream->WriteByte('}');
    NewLine();
}

void TRTFOut::Byte(uint8_t b) {
    if (b >= 32 && b <= 127 && b != '\\' && b != '{' && b != '}') {
        stream->WriteByte(b);
        return;
    }
    static const char kHex[] = "0123456789ABCDEF";
    stream->WriteByte('\\');
    stream->WriteByte('\'');
    stream->WriteByte(static_cast<uint8_t>(kHex[b >> 4]));
    stream->WriteByte(static_cast<uint8_t>(kHex[b & 15]));
}

// ---- the document settings ----

void TRTFExportSettings::Write(TRTFOut& out) const {
    out.String("\\deftab");
    out.Number(defaultTab);
    out.String("\\hyphhotz360\\hyphconsec2\\hyphcaps1\\hyphauto0\\deflang");
    out.Number(language);
    out.String("\\viewkind1");
    if (notesAsEndnotes && notesAtPageEnd)
        out.String("\\fet2");
    else if (notesAsEndnotes)
        out.String("\\fet1\\endnotes\\aenddoc");
    else if (notesAtPageEnd)
        out.String("\\ftnbj\\aenddoc");
    out.String(footnoteNumbering == 2 ? "\\ftnnchi" : "\\ftnnar");
    out.String(endnoteNumbering == 2 ? "\\aftnnchi" : "\\aftnnar");
    out.String("\\paperw");
    out.Number(paperWidth);
    out.String("\\paperh");
    out.Number(paperHeight);
    out.String("\\margl");
    out.Number(marginLeft);
    out.String("\\margr");
    out.Number(marginRight);
    out.String("\\margt");
    out.Number(marginTop);
    out.String("\\margb");
    out.Number(marginBottom);
    if (facingPages) {
        out.String("\\facingp\\gutter");
        out.Number(gutter);
        out.String("\\margmirror");
    }
    if (landscape) out.String("\\landscape");
    out.String("\\pgnstart");
    out.Number(firstPage);
    out.String("\\widowctrl\\sectd\\pard\\plain");
    out.NewLine();
}

// ---- sections ----

void TRTFSectionFormat::Collect(CStyle* paraStyle) {
    *this = TRTFSectionFormat();
    TempRef<Sorvex::IParagraphStyle> para;
    para.Attach(AcquireOf<Sorvex::IParagraphStyle>(paraStyle, Sorvex::kIID_IParagraphStyle));
    if (!para) return;
    columns = std::max<int16_t>(1, para->GetColumns());
    columnGap = Clamp16(Twips(para->GetColumnGap()));
    breakKind = para->GetBreakBefore();
}

bool TRTFSectionFormat::Differs(const TRTFSectionFormat& other) const {
    return columns != other.columns ||
           (columns > 1 && other.columns > 1 && columnGap != other.columnGap) ||
           breakKind != other.breakKind;
}

void TRTFSectionFormat::Write(TRTFOut& out) const {
    if (columns >= 2) {
        out.String("\\cols");
        out.Number(columns);
        out.String("\\colsx");
        out.Number(columnGap);
    }
    switch (breakKind) {
    case kRTFBreakNone:
        out.String("\\sbknone");
        break;
    case kRTFBreakColumn:
        out.String("\\sbkcol");
        break;
    case kRTFBreakEvenPage:
        out.String("\\sbkeven");
        break;
    case kRTFBreakOddPage:
        out.String("\\sbkodd");
        break;
    case kRTFBreakPage:
        out.String("\\sbkpage");
        break;
    default:
        break;
    }
}

// ---- paragraphs ----

void TRTFParaFormat::Collect(CStyle* style, int32_t number, CTextStyles*) {
    Reset();
    TempRef<Sorvex::IParagraphStyle> para;
    para.Attach(AcquireOf<Sorvex::IParagraphStyle>(style, Sorvex::kIID_IParagraphStyle));
    if (!para) ThrowMissingInterface(Sorvex::kIID_IParagraphStyle, "paragraph style");
    styleNumber = number;
    breakKind = para->GetBreakBefore();
    alignment = para->GetAlignment();
    leftIndent = Clamp16(Twips(para->GetLeftIndent()));
    firstIndent = Clamp16(Twips(para->GetFirstLineIndent()) - leftIndent);
    rightIndent = Clamp16(Twips(para->GetRightIndent()));
    int32_t value = 0;
    Fixed base = 0;
    const int16_t lineMode = para->GetLineSpacing(&value, &base);
    int32_t beforeValue = 0, afterValue = 0;
    Fixed beforeBase = 0, afterBase = 0;
    const int16_t beforeMode = para->GetSpaceBefore(&beforeValue, &beforeBase);
    const int16_t afterMode = para->GetSpaceAfter(&afterValue, &afterBase);
    int32_t line = kDefaultLineTwips;
    for (const int16_t mode : {lineMode, beforeMode, afterMode})
        if (mode == 0 || mode == 2) line = LineTwipsOf(para.Get());
    const int32_t baseTwips = Twips(base);
    int64_t spacing = kSingleLineSpacing;
    if (lineMode == 0) {
        if (value == kExportFixedOne && baseTwips == 0)
            spacing = kSingleLineSpacing;
        else if (baseTwips == 0) {
            lineMultiple = true;
            spacing = (static_cast<int64_t>(kDefaultLineTwips) * value + 0x8000) >> 16;
        } else
            spacing = baseTwips + ((static_cast<int64_t>(line) * value + 0x8000) >> 16);
    } else if (lineMode == 1) {
        spacing = baseTwips + Twips(value);
    } else if (lineMode == 2) {
        spacing = baseTwips + ((static_cast<int64_t>(line) * value + 0x8000) >> 16);
    }
    if (spacing < 0) {
        spacing = 0;
        lineMultiple = false;
    }
    lineSpacing = Clamp16(static_cast<int32_t>(spacing));
    spaceBefore = SpaceOf(beforeMode, beforeValue, beforeBase, line);
    spaceAfter = SpaceOf(afterMode, afterValue, afterBase, line);
    // The style's own tab stops; those counted from the right edge have no RTF form.
    if (style->IsA(kCParaStyleClassTag))
        if (const TRParaProp* info = static_cast<CParaStyle*>(style)->GetStyleInfo(0))
            for (const TRTabInfo& tab : info->tabs)
                if (tab.position >= 0 && tab.kind != kTabNone)
                    tabs.push_back({tab.position, tab.kind,
                                    static_cast<int16_t>(tab.character ? tab.character : ' ')});
    section.Collect(style);
}

bool TRTFParaFormat::Write(TRTFOut& out, const TRTFParaFormat* against) const {
    const TRTFParaFormat reset;
    const TRTFParaFormat& other = against ? *against : reset;
    TWordsWritten words(out);
    const auto word = [&](const char* text) { words.Word(text); };
    const auto numbered = [&](const char* text, int32_t value) { words.Numbered(text, value); };
    if (styleNumber != 0 && styleNumber != other.styleNumber) numbered("\\s", styleNumber);
    if (breakKind == kRTFBreakColumn || breakKind == kRTFBreakEvenPage ||
        breakKind == kRTFBreakOddPage || breakKind == kRTFBreakPage)
        word("\\pagebb");
    if (alignment != other.alignment && alignment <= 4) {
        static const char* const kWords[] = {"\\ql", "\\qc", "\\qr", "\\qj", "\\qj"};
        word(kWords[alignment]);
    }
    if (leftIndent != other.leftIndent) numbered("\\li", leftIndent);
    if (firstIndent != other.firstIndent) numbered("\\fi", firstIndent);
    if (rightIndent != other.rightIndent) numbered("\\ri", rightIndent);
    if (lineSpacing != other.lineSpacing || lineMultiple != other.lineMultiple) {
        numbered("\\sl", lineSpacing);
        if (lineMultiple) out.String("\\slmult1");
    }
    if (spaceBefore != other.spaceBefore) numbered("\\sb", spaceBefore);
    if (spaceAfter != other.spaceAfter) numbered("\\sa", spaceAfter);
    if (WriteTabs(out, &other)) words.wrote = true;
    return words.wrote;
}

bool TRTFParaFormat::WriteTabs(TRTFOut& out, const TRTFParaFormat* against) const {
    if (against && tabs == against->tabs) return false;
    if (!against && tabs.empty()) return false;
    bool wrote = false;
    for (const TRTFTab& tab : tabs) {
        if (tab.kind == 0) continue;
        switch (tab.kind) {
        case 2:
        case 5:
            out.String("\\tqr");
            break;
        case 3:
            out.String("\\tqc");
            break;
        case 4:
            out.String("\\tqdec");
            break;
        default:
            break;
        }
        switch (tab.leader) {
        case '.':
            out.String("\\tldot");
            break;
        case '-':
            out.String("\\tlhyph");
            break;
        case '_':
            out.String("\\tlul");
            break;
        case '=':
            out.String("\\tleq");
            break;
        default:
            break;
        }
        out.String("\\tx");
        out.Number(Twips(tab.position));
        wrote = true;
    }
    return wrote;
}

// ---- characters ----

namespace {

// The colour the fill paints, its tint applied, in 8-bit components.
bool ColourOfFill(Sorvex::IFillStyle* fill, TRTFColorEntry* color) {
    if (!fill) return false;
    TDirectColor direct;
    fill->GetColor(&direct);
    TRGBColor rgb;
    direct.TintedRGB(fill->GetTint(), &rgb);
    *color = {static_cast<uint16_t>(rgb.red >> 8), static_cast<uint16_t>(rgb.green >> 8),
              static_cast<uint16_t>(rgb.blue >> 8)};
    return true;
}

} // namespace

bool RTFColorOf(CStyle* charStyle, TRTFColorEntry* color) {
    TempRef<TPX::IBasicCharacterStyle> basic;
    basic.Attach(AcquireOf<TPX::IBasicCharacterStyle>(charStyle, TPX::kIID_IBasicCharacterStyle));
    if (!basic) return false;
    TempRef<IVLUnknown> ink;
    ink.Attach(basic->AcquireColor());
    TempRef<Sorvex::IFillStyle> fill;
    fill.Attach(AcquireOf<Sorvex::IFillStyle>(ink.Get(), Sorvex::IID_IFillStyle));
    if (!ColourOfFill(fill.Get(), color)) return false;
    // Black is the automatic colour.
    return !(color->red == 0 && color->green == 0 && color->blue == 0);
}

bool RTFDrawStyleColorOf(CStyle* drawStyle, TRTFColorEntry* color) {
    TempRef<Sorvex::IFillStyle> fill;
    fill.Attach(AcquireOf<Sorvex::IFillStyle>(drawStyle, Sorvex::IID_IFillStyle));
    return ColourOfFill(fill.Get(), color);
}

void TRTFCharFormat::Collect(CStyle* style, int32_t number,
                             const std::vector<TRTFExportFont>& fonts,
                             const std::vector<TRTFColorEntry>& colors,
                             const TRTFExportLanguages* languages, CTextStyles* styles) {
    Reset();
    TempRef<TPX::IBasicCharacterStyle> basic;
    basic.Attach(AcquireOf<TPX::IBasicCharacterStyle>(style, TPX::kIID_IBasicCharacterStyle));
    if (!basic) ThrowMissingInterface(TPX::kIID_IBasicCharacterStyle, "character style");
    TempRef<Sorvex::INonTPXCharacterStyle> extended;
    extended.Attach(
        AcquireOf<Sorvex::INonTPXCharacterStyle>(style, Sorvex::kIID_INonTPXCharacterStyle));
    styleNumber = number;
    fontNumber = 1;
    const std::u16string name = CFontDescriptor::CharStyleFontName(style, styles);
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].name == name) fontNumber = static_cast<int32_t>(i + 1);
    bool relative = false;
    const int32_t shift = extended ? extended->GetBaselineOffset(&relative) : 0;
    // The size of a raised or lowered run is its unscaled one: a reader sets it smaller
    // itself.
    const Fixed size = basic->GetSize();
    fontSize = Clamp16(Scaled(size, 2));
    if (fontSize <= 0) fontSize = 24;
    TRTFColorEntry color;
    colorIndex = 0;
    try {
        if (RTFColorOf(style, &color)) {
            const auto at = std::find(colors.begin(), colors.end(), color);
            if (at != colors.end()) colorIndex = static_cast<int32_t>(at - colors.begin() + 1);
        }
    } catch (CException* e) {
        e->Release(); // a colour that cannot be read is the automatic one
    }
    styleBits = 0;
    if (basic->GetBold()) styleBits |= kRTFBitBold;
    if (basic->GetItalic()) styleBits |= kRTFBitItalic;
    if (basic->GetSmallCaps()) styleBits |= kRTFBitSmallCaps;
    TempRef<Sorvex::ICharacterStyleToRStyle> drawing;
    drawing.Attach(
        AcquireOf<Sorvex::ICharacterStyleToRStyle>(style, Sorvex::kIID_ICharacterStyleToRStyle));
    if (drawing)
        styleBits |= drawing->GetDrawingStyle().GetStdStyles() &
                     (kRTFBitOutline | kRTFBitShadow | kRTFBitWordsOnly);
    underlineKind = basic->GetUnderline() ? kRTFUnderlineSingle : kRTFUnderlineNone;
    if (extended) {
        if (extended->GetStrikeThrough()) styleBits |= kRTFBitStrike;
        const uint32_t code = extended->GetUnderlineCode();
        if (code != 0) underlineKind = code;
        const uint32_t caseCode = extended->GetCaseCode();
        if (caseCode != 0) capsKind = caseCode;
        languageId = Clamp16(languages ? languages->ToRTF(extended->GetLanguage())
                                       : RTFLanguageId(extended->GetLanguage()));
    } else {
        languageId = 1024;
    }
    if (shift != 0)
        baselineShift = relative ? Clamp16(static_cast<int32_t>(
                                       (static_cast<int64_t>(shift) * fontSize + 0x8000) >> 16))
                                 : Clamp16(Scaled(shift, 2));
}

bool TRTFCharFormat::Write(TRTFOut& out, const TRTFCharFormat* against) const {
    const TRTFCharFormat reset;
    const TRTFCharFormat& other = against ? *against : reset;
    TWordsWritten words(out);
    const auto word = [&](const char* text) { words.Word(text); };
    const auto numbered = [&](const char* text, int32_t value) { words.Numbered(text, value); };
    if (styleNumber != other.styleNumber && styleNumber != 0) numbered("\\cs", styleNumber);
    if (fontNumber != other.fontNumber) numbered("\\f", std::max(fontNumber, 1) - 1);
    if (fontSize != other.fontSize) numbered("\\fs", fontSize);
    if (colorIndex != other.colorIndex && colorIndex > 0) numbered("\\cf", colorIndex);
    if (styleBits != other.styleBits) {
        words.wrote = true;
        static constexpr struct {
            uint32_t bit;
            const char* on;
            const char* off;
        } kBits[] = {{kRTFBitBold, "\\b", "\\b0"},
                     {kRTFBitItalic, "\\i", "\\i0"},
                     {kRTFBitOutline, "\\outl", "\\outl0"},
                     {kRTFBitShadow, "\\shad", "\\shad0"},
                     {kRTFBitSmallCaps, "\\scaps", "\\scaps0"},
                     {kRTFBitStrike, "\\strike", "\\strike0"}};
        for (const auto& bit : kBits)
            if ((styleBits & bit.bit) != (other.styleBits & bit.bit))
                out.String((styleBits & bit.bit) ? bit.on : bit.off);
    }
    if (underlineKind != other.underlineKind) {
        if (underlineKind == kRTFUnderlineNone)
            word("\\ulnone");
        else if (underlineKind == kRTFUnderlineSingle)
            word((styleBits & kRTFBitWordsOnly) ? "\\ulw" : "\\ul");
        else
            word("\\uldb");
    }
    if (capsKind != other.capsKind) {
        if (other.capsKind == kRTFCapsAll) word("\\caps0");
        if (capsKind == kRTFCapsAll) word("\\caps");
    }
    if (baselineShift != other.baselineShift) {
        if (baselineShift < 0)
            numbered("\\dn", -baselineShift);
        else
            numbered("\\up", baselineShift);
    }
    if (expansion != other.expansion) {
        int32_t value = expansion;
        if (value >= -7 && value <= -1)
            value += 64;
        else if (value >= 57 && value <= 64)
            value = 56;
        numbered("\\expnd", value);
    }
    if (languageId != other.languageId) numbered("\\lang", languageId);
    return words.wrote;
}

// ---- the writer ----

CRTFExportNew::CRTFExportNew(ISorvexTextAccess* access, CMivoDocument* document, TStream* stream,
                             ITaskProgress* progress)
    : out(stream), textAccess(access), progress(progress), document(document) {
    if (!stream || !access) ThrowError(kStatusRTFExportNotHandled);
    styleInfo = AcquireOf<IVLTextAccessStyleInfo>(access, IID_IVLTextAccessStyleInfo);
    if (styleInfo) {
        textStyles = document ? document->TextStyles() : nullptr;
        // Without a style sheet the styles the text names cannot be read.
        if (!textStyles) {
            styleInfo->Release();
            styleInfo = nullptr;
        }
    }
    progressTotal = std::max<int32_t>(0, access->ProgressUnitsRemaining());
    if (progress) progress->StartProgress(progressTotal);
    CollectTables();
    WriteHeader();
    lastSection = TRTFSectionFormat();
    WriteBody();
    out.CloseGroupLine();
}

CRTFExportNew::~CRTFExportNew() {
    ReleaseRanges();
    if (styleInfo) styleInfo->Release();
}

CStyle* CRTFExportNew::StyleOf(int32_t index, uint32_t classTag) const {
    if (!textStyles || index <= 0) return nullptr;
    CStyle* style = textStyles->StyleAt(index, 0);
    return style && style->IsA(classTag) ? style : nullptr;
}

void CRTFExportNew::AddFont(CStyle* charStyle) {
    std::u16string name = CFontDescriptor::CharStyleFontName(charStyle, textStyles);
    for (const TRTFExportFont& font : fontList)
        if (font.name == name) return;
    fontList.push_back({std::move(name), kEncodingLatin1});
}

void CRTFExportNew::AddColor(const TRTFColorEntry& color) {
    if (std::find(colorList.begin(), colorList.end(), color) == colorList.end())
        colorList.push_back(color);
}

// The fonts and colours the text's runs use, in the order they first appear; the default
// character style's font comes first.
void CRTFExportNew::CollectTables() {
    for (const TRTFColorEntry& color : kFixedColors)
        colorList.push_back(color);
    if (!styleInfo) return;
    if (CStyle* defaults = textStyles->DefaultSheet(kCCharStyleClassTag)) AddFont(defaults);
    const auto addColorOf = [&](CStyle* style) {
        TRTFColorEntry color;
        try {
            if (RTFColorOf(style, &color)) AddColor(color);
        } catch (CException* e) {
            e->Release(); // a colour that cannot be read is left out of the table
        }
    };
    // The named styles of the style sheet, character styles first, and the fonts and colours
    // of every character style, which the style sheet and the runs name.
    // The document's default styles are a reader's own defaults, which paragraphs and runs
    // in them take without a number.
    for (const uint32_t kind : {kCCharStyleClassTag, kCParaStyleClassTag}) {
        const CStyle* defaults = textStyles->DefaultSheet(kind);
        TStyleListIterator named(textStyles, 1, 0, -1);
        for (CStyle* style = nullptr; named.PlusPlus(&style);)
            if (style && style != defaults && style->Kind() == kind)
                styleList.push_back(named.Index());
    }
    TStyleListIterator all(textStyles, 3, 0, -1);
    for (CStyle* style = nullptr; all.PlusPlus(&style);)
        if (style && style->Kind() == kCCharStyleClassTag) {
            AddFont(style);
            addColorOf(style);
        }
    textAccess->Reset();
    while (textAccess->NextRun()) {
        TStyleUse chars{textStyles, styleInfo->AcquireCharStyle(document)};
        CStyle* style = StyleOf(chars.index, kCCharStyleClassTag);
        if (!style) continue;
        AddFont(style);
        addColorOf(style);
    }
    textAccess->Reset();
    // The colours of the document's draw styles, which the tables' shading and lines name.
    CDrawStyleList* drawStyles = document ? document->DrawStyleList() : nullptr;
    if (!drawStyles) return;
    TStyleListIterator it(drawStyles, 3, 0, -1);
    for (CStyle* style = nullptr; it.PlusPlus(&style);) {
        TRTFColorEntry color;
        try {
            if (RTFDrawStyleColorOf(style, &color)) AddColor(color);
        } catch (CException* e) {
            e->Release(); // a style whose colour cannot be read is left out of the table
        }
    }
}

void CRTFExportNew::WriteHeader() {
    out.String("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0");
    out.NewLine();
    if (styleInfo) {
        if (CStyle* defaults = textStyles->DefaultSheet(kCCharStyleClassTag)) {
            TempRef<Sorvex::INonTPXCharacterStyle> extended;
            extended.Attach(AcquireOf<Sorvex::INonTPXCharacterStyle>(
                defaults, Sorvex::kIID_INonTPXCharacterStyle));
            if (extended) {
                const int32_t id = languages.ToRTF(extended->GetLanguage());
                documentFormat.language = static_cast<uint16_t>(id == 1024 ? 1031 : id);
            }
        }
    }
    if (documentFormat.defaultTab <= 0 || documentFormat.defaultTab > kMostDefaultTab)
        documentFormat.defaultTab = 720;
    WriteFontTable();
    WriteColorTable();
    if (styleInfo) WriteStyleSheet();
    documentFormat.Write(out);
    if (styleInfo)
        if (CStyle* defaults = textStyles->DefaultSheet(kCParaStyleClassTag)) {
            WriteStyleFormats(defaults);
            out.NewLine();
        }
}

void CRTFExportNew::WriteFontTable() {
    out.String("{\\fonttbl");
    if (!styleInfo || fontList.empty()) {
        out.String("{\\f0\\fnil\\fcharset0 Times;}");
        if (fontList.empty()) fontList.push_back({u"Times", kEncodingLatin1});
    } else {
        for (size_t i = 0; i < fontList.size(); ++i) {
            out.String("{\\f");
            out.Number(static_cast<int32_t>(i));
            out.String("\\fnil ");
            WriteName(fontList[i].name.empty() ? u"Times" : fontList[i].name);
            out.String(";}");
        }
    }
    out.CloseGroupLine();
}

void CRTFExportNew::WriteColorTable() {
    out.String("{\\colortbl;");
    for (const TRTFColorEntry& color : colorList) {
        out.String("\\red");
        out.Number(color.red);
        out.String("\\green");
        out.Number(color.green);
        out.String("\\blue");
        out.Number(color.blue);
        out.String(";");
    }
    out.CloseGroupLine();
}

void CRTFExportNew::WriteName(const std::u16string& name) {
    for (const char16_t unit : name) {
        uint8_t code[4] = {};
        int32_t count = 0;
        if (!gScriptMngr ||
            !gScriptMngr->TranslateFromOneUnicode(kEncodingLatin1, unit, code, &count) ||
            count != 1) {
            // As in the text: "\uN", with the fallback count the file has in force.
            WriteUnicode(unit, 0, 0);
        } else if (code[0] == ';') {
            out.String("\\'3B"); // a plain ";" would end the entry
        } else {
            out.Byte(code[0]);
        }
    }
}

int32_t CRTFExportNew::ListedNumber(int32_t index) const {
    if (index <= 0) return 0;
    const auto at = std::find(styleList.begin(), styleList.end(), index);
    return at == styleList.end() ? 0 : static_cast<int32_t>(at - styleList.begin()) + 1;
}

int32_t CRTFExportNew::StyleNumberOf(CStyle* style) const {
    if (!style) return 0;
    const int32_t own = ListedNumber(style->Index());
    return own != 0 ? own : ListedNumber(style->BasedUpon());
}

void CRTFExportNew::WriteStyleSheet() {
    out.String("{\\stylesheet");
    const auto nameOf = [](CStyle* style) {
        TempRef<CStr> name(style->Name(nullptr));
        return name ? name->ToUTF16() : std::u16string();
    };
    CStyle* defaultPara = textStyles->DefaultSheet(kCParaStyleClassTag);
    for (const int32_t index : styleList) {
        CStyle* style = textStyles->StyleAt(index, 0);
        if (!style) continue;
        const int32_t parent = ListedNumber(style->BasedUpon());
        if (style->Kind() == kCCharStyleClassTag) {
            out.String("{\\*");
            TRTFCharFormat format;
            format.Collect(style, StyleNumberOf(style), fontList, colorList, &languages,
                           textStyles);
            bool wrote = format.Write(out, nullptr);
            if (parent != 0) {
                out.String("\\sbasedon");
                out.Number(parent);
                wrote = true;
            }
            if (wrote) out.String(" ");
            WriteName(nameOf(style));
            out.String(";}");
            out.NewLine();
        } else {
            out.String("{");
            const bool wrote = WriteStyleFormats(style, true);
            if (style != defaultPara && parent != 0) {
                out.String("\\sbasedon");
                out.Number(parent);
                out.String(" ");
            } else if (wrote) {
                out.String(" ");
            }
            WriteName(nameOf(style));
            out.String(";");
            out.CloseGroupLine();
        }
    }
    out.CloseGroupLine();
}

bool CRTFExportNew::WriteStyleFormats(CStyle* paraStyle, bool inStyleSheet) {
    TRTFParaFormat para;
    para.Collect(paraStyle, StyleNumberOf(paraStyle), textStyles);
    bool wrote = para.Write(out, nullptr);
    // The paragraph's character style, else the document's default one.
    CStyle* chars = nullptr;
    if (paraStyle->IsA(kCParaStyleClassTag))
        if (const TRParaProp* info = static_cast<CParaStyle*>(paraStyle)->GetStyleInfo(0))
            chars = StyleOf(info->charStyle, kCCharStyleClassTag);
    if (!chars) chars = textStyles->DefaultSheet(kCCharStyleClassTag);
    if (chars) {
        TRTFCharFormat format;
        format.Collect(chars, StyleNumberOf(chars), fontList, colorList, &languages, textStyles);
        if (inStyleSheet && format.styleNumber != 0) {
            // A paragraph style's character style is no character style of its paragraphs.
            out.String("{\\*\\vorlanocs");
            out.Number(format.styleNumber);
            out.String("}");
            format.styleNumber = 0;
            wrote = true;
        }
        if (format.Write(out, nullptr)) wrote = true;
    }
    return wrote;
}

void CRTFExportNew::WriteBody() {
    textAccess->SetSoftHyphens(true);
    AcquireRangeIterators();
    textAccess->Reset();
    while (textAccess->NextRun()) {
        if (afterParagraph) {
            out.String("{");
            BeginParagraph();
        }
        out.String("{");
        const uint16_t encoding = BeginRun();
        WriteRunCharacters(encoding);
        out.String("}");
        currentUC = 0;
        if (afterParagraph) out.CloseGroupLine();
    }
    CloseOpenRanges();
    if (!afterParagraph) {
        // A table that stands last has ended its paragraph itself.
        if (closeLastParagraph && !tableEndsParagraph) out.String("\\par");
        out.CloseGroupLine();
    }
}

void CRTFExportNew::BeginParagraph() {
    if (!styleInfo) return;
    TStyleUse para{textStyles, styleInfo->AcquireParaStyle(document)};
    CStyle* style = StyleOf(para.index, kCParaStyleClassTag);
    if (!style) return;
    paraFormat.Collect(style, StyleNumberOf(style), textStyles);
    const bool broke = WriteSectionBreak();
    if (broke) lastSection = paraFormat.section;
    if (paraFormat.Write(out, nullptr) || broke) out.String(" ");
}

bool CRTFExportNew::WriteSectionBreak() {
    if (!paraFormat.section.Differs(lastSection)) return false;
    out.String("\\sect}\\sectd");
    paraFormat.section.Write(out);
    out.String("\\pard\\plain");
    if (CStyle* defaults = textStyles->DefaultSheet(kCParaStyleClassTag)) {
        TRTFParaFormat format;
        format.Collect(defaults, StyleNumberOf(defaults), textStyles);
        format.Write(out, nullptr);
        out.NewLine();
    }
    out.String("{");
    return true;
}

uint16_t CRTFExportNew::BeginRun() {
    if (!styleInfo) return kEncodingLatin1;
    TStyleUse chars{textStyles, styleInfo->AcquireCharStyle(document)};
    CStyle* style = StyleOf(chars.index, kCCharStyleClassTag);
    if (!style) return kEncodingLatin1;
    charFormat.Collect(style, StyleNumberOf(style), fontList, colorList, &languages, textStyles);
    if (charFormat.Write(out, nullptr)) out.String(" ");
    const int32_t font = charFormat.fontNumber;
    return font >= 1 && font <= static_cast<int32_t>(fontList.size())
               ? fontList[static_cast<size_t>(font - 1)].encoding
               : kEncodingLatin1;
}

void CRTFExportNew::WriteRunCharacters(uint16_t encoding) {
    runPending.clear();
    runWritten = 0;
    if (!HasRanges()) {
        WriteRunUpTo(INT32_MAX, encoding);
        return;
    }
    // From boundary to boundary: a boundary where nothing happens is passed over, and at the
    // run's end the ranges are settled until none changes.
    const int32_t runLength = std::max(0, textAccess->RunLength());
    int32_t from = 0;
    for (;;) {
        const int32_t at = NextRangeBoundary(from, runLength);
        WriteRunUpTo(at, encoding);
        bool changed = WriteRangeEnds(encoding, at);
        if (WriteRangeStarts(at)) changed = true;
        if (at >= runLength && !changed) break;
        from = changed || at >= runLength ? at : at + 1;
    }
    DropPassedRanges();
    // What the run gives beyond the length it claimed.
    WriteRunUpTo(INT32_MAX, encoding);
}

void CRTFExportNew::WriteRunUpTo(int32_t to, uint16_t encoding) {
    char16_t buffer[kRunBufferUnits];
    while (runWritten < to) {
        if (runPending.empty()) {
            const int32_t count = textAccess->GetCharacters(buffer, kRunBufferUnits);
            if (count <= 0) return;
            if (count > kRunBufferUnits) ThrowError(kStatusRTFExportNotHandled);
            runPending.assign(buffer, static_cast<size_t>(count));
            if (progress) {
                const int32_t done = std::clamp<int32_t>(
                    progressTotal - textAccess->ProgressUnitsRemaining(), 0, progressTotal);
                if (done > progressShown) progress->Step(done - progressShown);
                progressShown = std::max(progressShown, done);
            }
        }
        const size_t n = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(runPending.size()), int64_t{to} - runWritten));
        if (!suppressText) {
            size_t i = 0;
            if (n > 0 && tableEndsParagraph) {
                tableEndsParagraph = false;
                if (runPending[0] == 13) i = 1;
            }
            for (; i < n; ++i)
                WriteCharacter(runPending[i], encoding);
            if (n > 0) afterParagraph = runPending[n - 1] == 13;
        }
        runPending.erase(0, n);
        runWritten += static_cast<int32_t>(n);
    }
}

void CRTFExportNew::WriteCharacter(char16_t unit, uint16_t encoding) {
    if (encoding == 0) encoding = kEncodingLatin1;
    static constexpr struct {
        char16_t unit;
        const char* text;
    } kSpecial[] = {{9, "\\tab "},
                    {11, "\\line "},
                    {13, "\\par "},
                    {31, "\\-"},
                    {173, "\\-"},
                    {160, "\\~"},
                    {0x2002, "\\enspace "},
                    {0x2003, "\\emspace "},
                    {0x200C, "\\zwnj "},
                    {0x200D, "\\zwj "},
                    {0x200E, "\\ltrmark "},
                    {0x200F, "\\rtlmark "},
                    {0x2011, "\\_"},
                    {0x2013, "\\endash "},
                    {0x2014, "\\emdash "},
                    {0x2018, "\\lquote "},
                    {0x2019, "\\rquote "},
                    {0x201C, "\\ldblquote "},
                    {0x201D, "\\rdblquote "},
                    {0x2022, "\\bullet "},
                    {0xE821, "\\chpgn "}};
    for (const auto& special : kSpecial)
        if (special.unit == unit) {
            out.String(special.text);
            return;
        }
    if (unit >= 32 && unit <= 127 && unit != '\\' && unit != '{' && unit != '}') {
        out.Byte(static_cast<uint8_t>(unit));
        return;
    }
    uint8_t code[4] = {};
    int32_t count = 0;
    const bool translated = gScriptMngr &&
                            gScriptMngr->TranslateFromOneUnicode(encoding, unit, code, &count) &&
                            count >= 1;
    if (!translated) {
        WriteUnicode(unit, 0, 0);
    } else if (encoding == kEncodingLatin1) {
        out.Byte(code[0]);
    } else if (encoding > 0x0FFF) {
        WriteUnicode(unit, code[0], count >= 2 ? code[1] : 0);
    } else {
        WriteUnicode(unit, code[0], 0);
    }
}

void CRTFExportNew::WriteUnicode(char16_t unit, uint8_t b1, uint8_t b2) {
    const int32_t wanted = (b1 && b2) ? 2 : b1 ? 1 : 0;
    if (wanted != currentUC) {
        static const char* const kWords[] = {"\\uc0", "\\uc1", "\\uc2"};
        out.String(kWords[wanted]);
        currentUC = wanted;
    }
    out.String("\\u");
    out.Number(static_cast<int16_t>(unit));
    out.String(" ");
    if (b1) out.Byte(b1);
    if (b2) out.Byte(b2);
}
