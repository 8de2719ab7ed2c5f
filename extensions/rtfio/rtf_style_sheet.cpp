/*
 * Collects the entries of an RTF style table and turns them, and the formatting of single runs and
 * paragraphs, into styles of a document. AddStyleEntry gathers entries while the table is read;
 * FinishStyles then makes their styles once, under pending names, and resolves them by linking
 * bases and merging equal styles. After that the Acquire methods compare a state with its entry
 * and record only the differences, sharing one unnamed style among equal records. Fonts, fills and
 * the dotted pattern are made on first need and kept. The sheet holds uses of the styles it keeps
 * and gives them back when it goes, so its lists must outlive it.
 */
#include "extensions/rtfio/rtf_style_sheet.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "components/styles/style_merge.h"
#include "components/styles/style_record.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value_list.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/twips.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/strings/unicode_conversion.h"
#include "extensions/rtfio/module_entry.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/colour.h"
#include "text/encodings/script_manager.h"
#include "text/style_records/char_records.h"
#include "text/style_records/para_records.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/para_style.h"
#include "text/styles/text_style_ref.h"
#include "text/styles/text_styles.h"
#include "text/styles/value_format_access.h"
#include "ui/progress/progress.h"

#include <algorithm>

namespace {

constexpr const char* kFallbackConverter = "windows-1252";

// The name cut at the first comma that is not its first character ("Heading 1,h1").
std::u16string CutAtComma(std::u16string name) {
    // The search starts at the second character, so a name that begins with a comma is not cut to
    // nothing: ",a,b" becomes ",a".
    const size_t comma = name.find(u',', 1);
    if (comma != std::u16string::npos) name.resize(comma);
    return name;
}

// Character flags of the RTF state and the style bits they stand for.
constexpr struct {
    uint32_t flag, bit;
} kToggleBits[] = {{0x1, 0x1},    {0x8, 0x2},   {0x10, 0x8},
                   {0x40, 0x400}, {0x80, 0x10}, {0x100, 0x200}};
// 12 points, taken for a size of 0 or less on both sides of a comparison, so that an unset size
// and 24 do not differ.
constexpr int32_t kDefaultHalfPoints = 24;
constexpr int32_t kMostIndent = 17000;     // twips
constexpr int32_t kMostSpace = 40960;      // twips, the most space a paragraph style takes
constexpr int32_t kLeastColumnWidth = 240; // twips
constexpr int32_t kMostShift = 32767;      // twips or half points
constexpr int32_t kShiftedScale = 0xC000;
constexpr uint32_t kRtfCharCapitals = 0x2;
constexpr uint32_t kCaseAllCapitals = 0x616C6370; // 'alcp'
constexpr uint32_t kUnderlineSingle = 0x756E646C; // 'undl'
constexpr int32_t kRtfUnderlineDotted = 2;
constexpr int32_t kRtfStrParagraphCharacters = 1;
constexpr int32_t kRtfStrDottedPattern = 2;
constexpr int32_t kRtfStrMakingStyles = 2;
constexpr Fixed kDotLength = 2 << 16;             // a dotted underline: 2 points on, 2 off
constexpr Fixed kHiddenTint = 50463;              // hidden text is drawn lighter
constexpr uint32_t kUnderlineDouble = 0x44756E64; // 'Dund'
constexpr uint32_t kRtfParaKeepTogether = 0x4;
constexpr uint32_t kRtfParaPageBreakBefore = 0x40;
constexpr uint32_t kRtfBreakNextPage = 0x6E787450; // 'nxtP'

int32_t Indent(int32_t twips) {
    // A negative indent becomes 0. 1440 twips are 72 points.
    return TwipsToFixedPoints(std::clamp(twips, 0, kMostIndent));
}

// The paragraph indents in which S differs from its base B, as style properties.
void ParagraphDifferences(const TRTFParagraphProperties& s, const TRTFParagraphProperties& b,
                          const TRTFSectionProperties& section, TTaggedMallocAccess* record) {
    // The source gives the first line relative to the left indent, the style takes it from the
    // margin. Left 720 with first -360 records 360 twips as the first indent; left 200 with first
    // -360 would be -160 and records 0. A change of the left indent alone therefore rewrites the
    // first indent too. The sum is made in 64 bits so that extreme values cannot overflow before
    // the clamp.
    if (s.leftIndent != b.leftIndent || s.firstIndent != b.firstIndent) {
        const int32_t left = std::clamp(s.leftIndent, 0, kMostIndent);
        const int64_t first =
            std::clamp(int64_t(left) + s.firstIndent, int64_t(0), int64_t(kMostIndent));
        if (s.leftIndent != b.leftIndent) {
            const int32_t value = Indent(left);
            record->SetTypedData(kParaPropLeftIndent, kTypeParaPoints, &value, sizeof value);
        }
        const int32_t value = Indent(int32_t(first));
        record->SetTypedData(kParaPropFirstIndent, kTypeParaPoints, &value, sizeof value);
    }
    if (s.rightIndent != b.rightIndent) {
        const int32_t value = Indent(s.rightIndent);
        record->SetTypedData(kParaPropRightIndent, kTypeParaPoints, &value, sizeof value);
    }
    if (s.alignment != b.alignment) {
        const uint32_t code = s.alignment == 1   ? kTabCodeRight
                              : s.alignment == 2 ? kAlignCodeFull
                              : s.alignment == 3 ? kTabCodeCentred
                                                 : kTabCodeLeft;
        record->SetTypedData(kParaPropAlignment, kTypeEnumeration, &code, sizeof code);
    }
    if ((s.flags ^ b.flags) & kRtfParaKeepTogether) {
        // A paragraph kept together carries all its lines to the next page.
        const uint8_t lines = (s.flags & kRtfParaKeepTogether) ? 0 : 1;
        record->SetTypedData(kParaPropLinesCarried, kTypeInt8, &lines, sizeof lines);
        record->SetTypedData(kParaPropLinesAtEnd, kTypeInt8, &lines, sizeof lines);
    }
    // In a section of two or more columns the page break is not recorded at all. Otherwise a style
    // that drops its base's break records the code for none, since leaving it out would inherit
    // the break.
    if (((s.flags ^ b.flags) & kRtfParaPageBreakBefore) && section.columns < 2) {
        const uint32_t code =
            (s.flags & kRtfParaPageBreakBefore) ? kRtfBreakNextPage : kParaCodeNone;
        record->SetTypedData(kParaPropBreakBefore, kTypeEnumeration, &code, sizeof code);
    }
    // Negative space becomes 0, and so does negative space after the paragraph below.
    if (s.spaceBefore != b.spaceBefore) {
        const int32_t value = TwipsToFixedPoints(std::clamp(s.spaceBefore, 0, kMostSpace));
        record->SetTypedData(kParaPropAddedBefore, kTypeParaSigned, &value, sizeof value);
    }
    if (s.spaceAfter != b.spaceAfter) {
        const int32_t value = TwipsToFixedPoints(std::clamp(s.spaceAfter, 0, kMostSpace));
        record->SetTypedData(kParaPropAddedAfter, kTypeParaSigned, &value, sizeof value);
    }
    if (s.contentsLevel != b.contentsLevel)
        record->SetTypedData(kParaPropContentsLevel, kTypeInt8, &s.contentsLevel,
                             sizeof s.contentsLevel);
    if (s.lineSpacing != b.lineSpacing || s.lineSpacingMultiple != b.lineSpacingMultiple) {
        // The sign is dropped, and an amount of 0 means one line. As a multiple, 360 gives (360 *
        // 65536 + 120) / 240 = 98304, one and a half lines in 16.16; not as a multiple, 360 twips
        // are 18 points.
        const int32_t amount = std::abs(int32_t(s.lineSpacing));
        TRLineInfo info;
        if (s.lineSpacingMultiple || amount == 0) {
            // Lines: 240 twips to a line, rounded half away from zero.
            info = {kSpacingFraction, amount == 0 ? 0x10000 : (amount * 65536 + 120) / 240};
        } else {
            info = {kSpacingPoints, TwipsToFixedPoints(amount)};
        }
        record->SetTypedData(kParaPropLineSpacing, kTypeLineInfo, &info, sizeof info);
    }
    // Tabs are one property holding the whole list, so an entry with tabs records all of them,
    // even when its base has the same count. The count is clamped before it indexes the fixed
    // arrays.
    if (s.tabCount != b.tabCount || s.tabCount > 0) {
        std::vector<TRTabInfo> tabs;
        for (int32_t i = 0; i < std::clamp<int32_t>(s.tabCount, 0, kRtfMaxTabs); ++i) {
            TRTabInfo tab;
            tab.position = TwipsToFixedPoints(s.tabPositions[i]);
            tab.kind = s.tabAlignments[i] == 1   ? kTabRight
                       : s.tabAlignments[i] == 2 ? kTabCentred
                       : s.tabAlignments[i] == 3 ? kTabDecimal
                                                 : kTabLeft;
            // Leader 6 brings its own character; 0 and unknown values give a space.
            const int32_t leader = s.tabLeaders[i];
            tab.character = leader == 1                  ? u'.'
                            : leader == 2                ? u'-'
                            : leader == 3 || leader == 4 ? u'_'
                            : leader == 5                ? u'='
                            : leader == 6                ? int16_t(s.tabLeaderChars[i])
                                                         : u' ';
            tabs.push_back(tab);
        }
        if (!tabs.empty())
            record->SetTypedData(kParaPropTabs, kTypeTabList, tabs.data(),
                                 uint32_t(tabs.size() * sizeof(TRTabInfo)));
    }
    // Columns only where the section has more than one, so that a plain paragraph differs in
    // nothing from its style.
    if (section.columns < 2) return;
    const uint8_t columns = uint8_t(std::min<int32_t>(section.columns, kMaxColumns));
    record->SetTypedData(kParaPropColumns, kTypeInt8, &columns, sizeof columns);
    // The gap fits the page's text width less one column's least width.
    const int32_t textWidth = section.pageWidth - std::max(section.rightMargin, 0) -
                              std::max(section.leftMargin, 0) - kLeastColumnWidth;
    // A page 12240 twips wide with margins of 1800 leaves 8400 as the widest gap. Margins wider
    // than the page make that width negative; the inner max then turns the upper limit into 0, as
    // std::clamp needs a limit not below its lower one.
    const int32_t gap = std::clamp(section.columnSpace, 0, std::max(textWidth, 0));
    const int32_t gapPoints = TwipsToFixedPoints(gap);
    record->SetTypedData(kParaPropColumnGap, kTypeParaPoints, &gapPoints, sizeof gapPoints);
}

// An entry of one of the module's string lists; false outside the module or when it is empty.
bool ModuleString(int16_t listId, int32_t entry, CStr* out) {
    if (RtfModuleEnded() || !RtfModuleDomain()) return false;
    TStringList list(listId, RtfModuleDomain());
    list.Init();
    return list.GetNonEmptyString(entry, out);
}

// The family name the font service gives the font of that name and style bits (the string of
// its family atom), or null.
CStr* ServiceFamilyName(CStr* name, uint32_t styleMask) {
    // Goes from the service to its default collection, to a font matching name and style bits, to
    // that font's family atom and its string. Whatever is lacking on the way answers null, and
    // FontFamily then keeps the name of the table. The caller owns the reference of the string it
    // gets.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<IVLUnknown> service(
        registry->AcquireService(TPX::kFontServiceId, TPX::IID_IFontService));
    if (!service) return nullptr;
    TempRef<IVLUnknown> collection(
        static_cast<TPX::IFontService*>(service.Get())
            ->AcquireDefaultCollection(TPX::IID_IFontInstanceCollection));
    if (!collection) return nullptr;
    TRecord record(kTypeFontDescription, 0);
    TValue named(name, kTypeCStr);
    record.SetElement(TPX::kNameFamily, &named, true);
    TValue mask(kTypeStyleWord, styleMask);
    record.SetElement(kCharPropStyleBits, &mask, true);
    TempRef<IVLUnknown> font(static_cast<TPX::IFontInstanceCollection*>(collection.Get())
                                 ->AcquireFontInstance(&record, nullptr, TPX::IID_IFontAccess));
    if (!font) return nullptr;
    // A font that only stands in for one not installed would put its own family in place of
    // the one the file names.
    if (TempRef<IVLUnknown> instance(font->AcquireInterface(TPX::IID_IFontInstance));
        instance && static_cast<TPX::IFontInstance*>(instance.Get())->MissingParts() > 0)
        return nullptr;
    const uint32_t atom = static_cast<TPX::IFontAccess*>(font.Get())->FamilyAtom();
    if (atom == 0) return nullptr;
    TempRef<Sorvex::IStringAtoms> atoms(static_cast<Sorvex::IStringAtoms*>(
        registry->AcquireService(Sorvex::CLSID_XStringAtoms, Sorvex::IID_IStringAtoms)));
    if (!atoms) return nullptr;
    try {
        return atoms->GetString(atom, nullptr);
    } catch (CException* e) {
        e->Release(); // an atom the table does not know names nothing
        return nullptr;
    }
}

// The first font of a number wins when the table repeats it. The pointer is into the caller's
// vector and ends with any change to that.
const TRtfSheetFont* FindFont(const std::vector<TRtfSheetFont>& fonts, int32_t number) {
    for (const TRtfSheetFont& f : fonts)
        if (f.number == number) return &f;
    return nullptr;
}

} // namespace

// Undoes the escapes but does not decode: the result is still bytes in the font's or style's
// encoding, so "Caf\'e9" becomes four bytes, the last 0xE9. Of any other escape only the backslash
// and one character go, so "a\bc" becomes "ac". A backslash at the very end is dropped.
std::string RtfNameText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i + 1 >= bytes.size()) break;
        const char after = bytes[++i];
        if (after == '\'') {
            // Both digits are checked against the end of the bytes. A broken or cut escape such as
            // "\'4" at the end gives one '?', and the position moves over at most the two bytes
            // that follow the quote. The cast keeps bytes above 0x7F from becoming negative.
            const int high = i + 1 < bytes.size() ? RtfHexDigit(uint8_t(bytes[i + 1])) : -1;
            const int low = i + 2 < bytes.size() ? RtfHexDigit(uint8_t(bytes[i + 2])) : -1;
            i += std::min<size_t>(2, bytes.size() - 1 - i);
            out.push_back(high < 0 || low < 0 ? '?' : char(high * 16 + low));
        } else if (after == '\\' || after == '{' || after == '}') {
            out.push_back(after);
        }
    }
    return out;
}

uint16_t RtfCharsetToEncoding(int32_t charset, uint16_t fallback) {
    // 256 must be tested first, as the range check below would give it the fallback. Charsets that
    // name no known Windows encoding, and 255, also take the fallback.
    if (charset == 256) return kRtfEncodingMacRoman;
    if (charset < 0 || charset >= 255) return fallback;
    const TWinEncodingInfo* info = CScriptManager::LookupWinCharSetId(uint8_t(charset));
    return info ? info->encoding : fallback;
}

TRtfFontSuffixes RtfLoadFontSuffixes() {
    TRtfFontSuffixes suffixes;
    if (RtfModuleEnded() || !RtfModuleDomain()) return suffixes;
    TStringList list(kRtfStrListFontSuffixes, RtfModuleDomain());
    list.Init();
    // The list holds pairs counted from 1: a suffix, then its charset as a number. A last entry
    // without a partner is ignored: of five entries the pairs at 1 and 3 are read. Both vectors
    // grow together, since RtfDecodeFontName uses the place of a suffix to find its charset.
    for (int32_t i = 1; i + 1 <= list.Count(); i += 2) {
        CStr suffix, charset;
        list.GetString(i, &suffix);
        list.GetString(i + 1, &charset);
        suffixes.words.push_back(suffix.ToUTF16());
        suffixes.charsets.push_back(int16_t(std::atoi(charset.ToUTF8().c_str())));
    }
    return suffixes;
}

std::u16string RtfDecodeBytes(Sorvex::IUnicodeConversion* conversion, std::string_view bytes,
                              uint16_t encoding) {
    if (bytes.empty()) return {};
    TempRef<CStr> name(conversion->EncodingToConverterName(encoding));
    // An encoding without a converter name is read as Windows ANSI from the start.
    if (!name || name->IsEmpty()) name.Attach(CStr::Create(kFallbackConverter));
    TempRef<TStream> stream(new TPtrStream(bytes.data(), int32_t(bytes.size())));
    TempRef<CStr> text(conversion->StreamToString(stream.Get(), name.Get()));
    if (!text) {
        // A converter the library does not have: read the bytes as Windows ANSI.
        TempRef<CStr> fallback(CStr::Create(kFallbackConverter));
        // The first attempt may have moved the stream, so it is rewound before the bytes are read
        // again.
        stream->SetPos(0);
        text.Attach(conversion->StreamToString(stream.Get(), fallback.Get()));
    }
    return text ? text->ToUTF16() : std::u16string();
}

std::u16string RtfDecodeFontName(Sorvex::IUnicodeConversion* conversion,
                                 const TRtfFontSuffixes& suffixes, std::string_view bytes,
                                 uint16_t defaultEncoding, TRTFFontEntry* font) {
    // The order matters. Escapes are undone first, then the suffix is cut from the bytes, and its
    // charset is taken only when the font names none of its own. Only then is the encoding worked
    // out from the charset, and the remaining bytes are decoded with it. The entry gets its
    // charset and encoding here as a side effect.
    std::string name = RtfNameText(bytes);
    int32_t length = int32_t(name.size());
    const int32_t found = StripFontNameSuffix(name.data(), &length, suffixes.words);
    if (found >= 0) {
        name.resize(size_t(length));
        if (font->charset == kRtfCharsetDefault) font->charset = suffixes.charsets[size_t(found)];
    }
    font->encoding = int16_t(RtfCharsetToEncoding(font->charset, defaultEncoding));
    return RtfDecodeBytes(conversion, name, uint16_t(font->encoding));
}

// Without text styles the draw styles are dropped too, so a later test of either pointer is enough
// to skip making anything. The default styles read here are among those whose use the destructor
// gives back.
CRTFStyleSheet::CRTFStyleSheet(CTextStyles* textStyles, CDrawStyleList* draws, uint32_t optionBits)
    : styles(textStyles), drawStyles(textStyles ? draws : nullptr), options(optionBits) {
    if (styles) {
        defaultCharStyle = int16_t(styles->DefaultCharStyle());
        defaultParaStyle = int16_t(styles->DefaultParaStyle());
    }
}

// Gives back one use for every index the sheet kept: entries, variants, fonts, fills, the dotted
// pattern and the two defaults. An index kept without taking a use would be freed under its other
// holders here. Zero marks what was never made.
CRTFStyleSheet::~CRTFStyleSheet() {
    if (!styles) return;
    for (const TEntry& e : entries) {
        if (e.paraStyle > 0) styles->UseFreeAt(e.paraStyle, false);
        if (e.charStyle > 0) styles->UseFreeAt(e.charStyle, false);
    }
    for (const auto& [key, index] : variants)
        styles->UseFreeAt(index, false);
    for (const auto& [number, entry] : fontEntries)
        if (entry > 0) styles->UseFreeAt(entry, false);
    if (drawStyles) {
        for (const auto& [key, fill] : fills)
            if (fill > 0) drawStyles->UseFreeAt(fill, false);
        if (dottedPattern > 0) drawStyles->UseFreeAt(dottedPattern, false);
    }
    if (defaultCharStyle > 0) styles->UseFreeAt(defaultCharStyle, false);
    if (defaultParaStyle > 0) styles->UseFreeAt(defaultParaStyle, false);
}

// Works on the parser's own state, which is changed: a style without a font takes the document's
// default one. A paragraph style's characters refer to the paragraph's own number unless they name
// a style, and a linked character style overrides both. An example: paragraph style 1 without any
// character style stores 1 as its character style number, which CharBaseOf later follows back to
// this entry.
void CRTFStyleSheet::AddStyleEntry(TRTFParser& parser, const std::u16string& decodedName) {
    TRTFPropertyState& state = parser.State();
    if (state.character.font < 0) state.character.font = parser.document.defaultFont;
    const int32_t kind = parser.styleKind;
    const int16_t number = parser.styleNumber;
    if (kind == kRtfStyleParagraph) {
        state.paragraph.styleNumber = number;
        if (state.character.styleNumber < 0) state.character.styleNumber = number;
        if (parser.linkedCharStyle > 0) state.character.styleNumber = parser.linkedCharStyle;
    } else if (kind == kRtfStyleCharacter) {
        state.character.styleNumber = number;
    } else if (kind == kRtfStyleSection) {
        state.section.styleNumber = number;
    }
    const std::u16string name = CutAtComma(decodedName);
    // Numbers stay unique: an entry read again under a known number overwrites the earlier one in
    // its place, without adding to the count.
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const TEntry& e) { return e.number == number; });
    if (found == entries.end()) {
        // The limit holds back new numbers only. An entry dropped here also leaves the remembered
        // document properties as they were.
        if (Count() >= kMaxEntries) return;
        found = entries.emplace(entries.end());
    }
    found->section = state.section;
    found->paragraph = state.paragraph;
    found->character = state.character;
    found->number = number;
    found->kind = kind;
    found->basedOn = parser.basedOn;
    found->next = parser.nextStyle;
    found->name = name;
    // Kept for later comparisons, which run without the parser: the root character base and the
    // default font come from it.
    format = parser.document;
}

TRTFCharacterProperties CRTFStyleSheet::RootCharacterBase() const {
    // The document's own default style knows nothing of the table's default font (\deff), so
    // a style without a base, and text outside the styles, name it as any other font.
    TRTFCharacterProperties root;
    root.Reset(format);
    root.font = -1;
    return root;
}

const CRTFStyleSheet::TEntry* CRTFStyleSheet::Find(int32_t number) const {
    for (const TEntry& e : entries)
        if (e.number == number) return &e;
    return nullptr;
}

// Before FinishStyles has begun, and for numbers that are negative, unknown or without a made
// style, the answer is the default. A paragraph's number is accepted as well and gives the
// character style that belongs to the paragraph. No use is added for the caller.
int16_t CRTFStyleSheet::CharStyleFor(int32_t number) const {
    if (!(options & kRtfOptionStyleSheet) || number < 0) return defaultCharStyle;
    const TEntry* e = Find(number);
    if (!e || !finished || (e->kind != kRtfStyleParagraph && e->kind != kRtfStyleCharacter) ||
        e->charStyle <= 0)
        return defaultCharStyle;
    return e->charStyle;
}

int16_t CRTFStyleSheet::ParaStyleFor(int32_t number) const {
    if (!(options & kRtfOptionStyleSheet) || number < 0) return defaultParaStyle;
    // Unlike the lookup for characters, this one takes paragraph entries alone; a character
    // style's number gives the default.
    const TEntry* e = Find(number);
    if (!e || !finished || e->kind != kRtfStyleParagraph || e->paraStyle <= 0)
        return defaultParaStyle;
    return e->paraStyle;
}

// Works as soon as the entry is added, whether or not styles have been made. On false the state is
// left untouched, and the callers rely on that: they go on with the base they prepared.
bool CRTFStyleSheet::EntryState(int32_t number, TRTFPropertyState* state) const {
    if (!(options & kRtfOptionStyleSheet)) return false;
    const TEntry* e = Find(number);
    if (!e) return false;
    state->section = e->section;
    state->paragraph = e->paragraph;
    state->character = e->character;
    return true;
}

// A run without a character style number is measured against its paragraph's entry. As the entry's
// own properties are the base, only direct formatting is recorded: italic text that is bold
// through its style records italic alone. When there are text styles, the caller gets a use of the
// index and must give it back.
int32_t CRTFStyleSheet::AcquireCharacterStyleFrom(const TRTFPropertyState& state,
                                                  int16_t valueFormat) {
    int32_t number = state.character.styleNumber;
    if (number < 0) number = state.paragraph.styleNumber;
    int32_t index = CharStyleFor(number);
    if (!styles) return index;
    TRTFPropertyState base;
    if (!EntryState(number, &base)) base.character = RootCharacterBase();
    TTaggedMallocAccess access(0);
    if (options & kRtfOptionCharacterFormat)
        CharacterDifferences(state.character, base.character, &access);
    // A value format is recorded whatever the character option says, and sets the run apart from
    // one that is otherwise equal.
    if (valueFormat > 0)
        access.SetTypedData(kCharPropFormat, kTypeFormatRef, &valueFormat, sizeof valueFormat);
    return AcquireVariant(kCCharStyleClassTag, index, access);
}

int32_t CRTFStyleSheet::AcquireParagraphStyleFrom(const TRTFPropertyState& state) {
    const int32_t number = state.paragraph.styleNumber;
    int32_t index = ParaStyleFor(number);
    if (!styles) return index;
    // A number without an entry leaves this state fresh, so the paragraph is then compared with
    // the plain defaults. The section comes from the current state, because the columns are
    // recorded with the paragraph.
    TRTFPropertyState base;
    EntryState(number, &base);
    TTaggedMallocAccess access(0);
    if (options & kRtfOptionParagraphFormat)
        ParagraphDifferences(state.paragraph, base.paragraph, state.section, &access);
    return AcquireVariant(kCParaStyleClassTag, index, access);
}

int32_t CRTFStyleSheet::AcquireVariant(uint32_t classTag, int32_t index,
                                       const TTaggedMallocAccess& access) {
    // An empty record means the style fits as it is. Otherwise the key is the style index together
    // with the record's exact bytes, so two runs that add the same italics to style 5 share one
    // unnamed style. The map keeps the use the style was made with; the use added at the end is
    // the caller's.
    if (access.BufferSize() > 0) {
        const std::string bytes(reinterpret_cast<const char*>(access.Buffer()),
                                size_t(access.BufferSize()));
        auto [at, added] = variants.try_emplace({index, bytes}, 0);
        if (added) at->second = CreateStyle(classTag, index > 0 ? index : 0, nullptr, access);
        index = at->second;
    }
    if (index > 0) styles->UseFreeAt(index, true);
    return index;
}

void CRTFStyleSheet::CharacterDifferences(const TRTFCharacterProperties& s,
                                          const TRTFCharacterProperties& b,
                                          TTaggedMallocAccess* record) {
    // Two words are built, one of bits to set and one of bits to clear. With base flags 0x1 and
    // text flags 0x8, the on word is 0x2, the off word 0x1 and baseBits 0x1; the font below is
    // then asked for with 0x2 | (0x1 & ~0x1) = 0x2.
    uint32_t bits[2] = {0, 0}; // on, off
    uint32_t baseBits = 0;
    for (const auto& t : kToggleBits) {
        if ((s.flags & t.flag) && !(b.flags & t.flag)) bits[0] |= t.bit;
        if (!(s.flags & t.flag) && (b.flags & t.flag)) bits[1] |= t.bit;
        if (b.flags & t.flag) baseBits |= t.bit;
    }
    if ((s.flags ^ b.flags) & kRtfCharCapitals) {
        const uint32_t code = (s.flags & kRtfCharCapitals) ? kCaseAllCapitals : kParaCodeNone;
        record->SetTypedData(kCharPropCase, kTypeEnumeration, &code, sizeof code);
    }
    // A negative number means that no font is named, and the base's font stays.
    if (s.font >= 0 && s.font != b.font) {
        // A font the table lacks stands for the default font.
        const int32_t number = FindFont(fonts, s.font)   ? s.font
                               : format.defaultFont >= 0 ? format.defaultFont
                                                         : 0;
        // The font is asked for in the style the text takes (a bold face for bold text).
        const int32_t entry = FontFamily(number, bits[0] | (baseBits & ~bits[1]));
        if (entry > 0) record->SetTypedData(kCharPropFont, kTypeTextStyleRef, &entry, sizeof entry);
    }
    const int32_t size = s.fontSize > 0 ? s.fontSize : kDefaultHalfPoints;
    const int32_t baseSize = b.fontSize > 0 ? b.fontSize : kDefaultHalfPoints;
    if (size != baseSize) {
        // Half points to 16.16 points: 25 gives 819200, which is 12.5 points.
        const int32_t points = size * 65536 / 2;
        record->SetTypedData(kCharPropSize, kTypePoints, &points, sizeof points);
    }
    if (s.spacing != b.spacing) {
        const TTrackInfo tracking{
            TwipsToFixedPoints(std::clamp(s.spacing, -kMostShift, kMostShift)), 0};
        record->SetTypedData(kCharPropTracking, kTypeTrackInfo, &tracking, sizeof tracking);
    }
    const bool hidden = s.flags & TRTFCharacterProperties::kHidden;
    // One fill carries both colour and hidden state, so a change of either needs the fill for the
    // pair. When none can be had, nothing is recorded and the text keeps its style's colour.
    if (s.colour != b.colour || hidden != bool(b.flags & TRTFCharacterProperties::kHidden)) {
        // The colour and the hidden state live in a fill of the document's draw styles.
        if (const int16_t fill = FillFor(s.colour, hidden); fill > 0)
            record->SetTypedData(kCharPropColor, kTypeDrawStyleRef, &fill, sizeof fill);
    }
    if (s.underline != b.underline) {
        if (s.underline == kRtfUnderlineDotted) {
            if (const int16_t dotted = DottedPattern(); dotted > 0)
                record->SetTypedData(kCharPropLineStyle, kTypeDrawStyleRef, &dotted, sizeof dotted);
        }
        // 3 is double; 1, 2 and 4 are single, with 2 also taking the dotted pattern; other values
        // switch the underline off. Kind 4 alone sets the kStyleWordUnderline bit, and the others
        // clear it: going from 4 to 1 keeps the single code but puts that bit in the off word.
        const uint32_t code = s.underline == 3                       ? kUnderlineDouble
                              : s.underline >= 1 && s.underline <= 4 ? kUnderlineSingle
                                                                     : kParaCodeNone;
        bits[s.underline == 4 ? 0 : 1] |= kStyleWordUnderline;
        record->SetTypedData(kCharPropUnderline, kTypeEnumeration, &code, sizeof code);
    }
    // Offsets in half points (raised or lowered text) and twips (drawing shift).
    const int32_t offset = std::clamp(s.verticalOffset, -kMostShift, kMostShift);
    // The clamp to 32767 keeps offset * 65536 at 2147418112 or less, inside 32 bits. 6 half points
    // come out as 3 points.
    if (s.verticalOffset != b.verticalOffset) {
        const TTrackInfo shift{offset * 65536 / 2, 0};
        record->SetTypedData(kCharPropBaselineOffset, kTypeTrackInfo, &shift, sizeof shift);
    }
    if (s.spacingA != b.spacingA) {
        const int32_t shift = TwipsToFixedPoints(std::clamp(s.spacingA, -kMostShift, kMostShift));
        record->SetTypedData(kCharPropDrawShift, kTypePoints, &shift, sizeof shift);
    }
    if (s.positionKind != b.positionKind) {
        // Sub- and superscript: three quarters of the size, moved by half of it.
        const bool shifted = s.positionKind == 1 || s.positionKind == 2;
        const int32_t scale = shifted ? kShiftedScale : 0x10000;
        record->SetTypedData(kCharPropOffsetScale, kTypeScaleFraction, &scale, sizeof scale);
        // An offset given in the text wins, as both would write the same property. Otherwise kind
        // 1 moves down and kind 2 up: at 24 half points (12 points) the shift is (24 * 65536 + 2)
        // / 4 = 393216, which is 6 points. Going back to an unshifted kind records 0, so that the
        // base's shift does not stay.
        if (offset == 0) {
            const int32_t by = s.positionKind == 1 ? -size : s.positionKind == 2 ? size : 0;
            const int32_t rounded = by < 0 ? -2 : 2;
            const TTrackInfo shift{shifted ? (by * 65536 + rounded) / 4 : 0, 0};
            record->SetTypedData(kCharPropBaselineOffset, kTypeTrackInfo, &shift, sizeof shift);
        }
    }
    // Must come after the underline step, which may still add to either word.
    if (bits[0] || bits[1])
        record->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, bits, sizeof bits);
    if (languages && s.language != b.language) {
        // A language without a counterpart answers 0 and records nothing, so the style's language
        // stays.
        const uint16_t code = languages->ToProgramLanguage(uint16_t(s.language));
        if (code) record->SetTypedData(kCharPropLanguage, kTypeLanguage, &code, sizeof code);
    }
}

int16_t CRTFStyleSheet::FillFor(int32_t colourIndex, bool hidden) {
    if (!drawStyles) return 0;
    const int32_t count = colours ? int32_t(colours->size()) : 0;
    // An index outside the colour table counts as colour 0, the one without a colour of its own.
    // This happens before the cache is asked, so that all such indexes share one fill.
    if (colourIndex < 0 || colourIndex >= count) colourIndex = 0;
    auto [at, added] = fills.try_emplace({colourIndex, hidden}, 0);
    if (!added) return at->second;
    if (colourIndex == 0 && !hidden && CCharStyle::TextInkOf(drawStyles) > 0) {
        // The standard ink.
        at->second = CCharStyle::TextInkOf(drawStyles);
        // This fill belongs to the document already. The sheet takes a use of its own, because the
        // destructor gives back one for each fill in the cache.
        drawStyles->UseFreeAt(at->second, true);
        return at->second;
    }
    TTaggedMallocAccess data(0);
    if (colourIndex > 0) {
        // Multiplying by 257 spreads 8 bits over 16 evenly: 0x80 becomes 0x8080 and 0xFF becomes
        // 0xFFFF. For hidden text of colour 0 no colour is recorded, only the tint.
        const uint32_t rgb = (*colours)[size_t(colourIndex)];
        const TDirectColor colour{kColorRGB, uint16_t(((rgb >> 16) & 0xFF) * 257),
                                  uint16_t(((rgb >> 8) & 0xFF) * 257),
                                  uint16_t((rgb & 0xFF) * 257)};
        data.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
    }
    const Fixed tint = hidden ? kHiddenTint : kFillValueNotSet;
    data.SetTypedData(kFillPropTint, kTypePercent, &tint, sizeof tint);
    at->second = int16_t(drawStyles->AddStyleElement(kCFillStyleClassTag, kFillRootIndex, nullptr,
                                                     data.Buffer(), data.BufferSize()));
    return at->second;
}

int16_t CRTFStyleSheet::DottedPattern() {
    // Made or found once and then answered from the member; without draw styles the answer is 0,
    // and the caller records no pattern.
    if (dottedPattern > 0 || !drawStyles) return dottedPattern;
    CStr name;
    const bool named = ModuleString(kRtfStrListStyleNames, kRtfStrDottedPattern, &name);
    // A pattern of that name the document has already is taken again.
    if (named) {
        if (const int32_t found = drawStyles->FindNamedStyle(name, kCLineStyleClassTag);
            found > 0) {
            drawStyles->UseFreeAt(found, true);
            return dottedPattern = int16_t(found);
        }
    }
    TTaggedMallocAccess data(0);
    const Fixed dash[2] = {kDotLength, kDotLength};
    data.SetTypedData(kLinePropDash, kTypeDashLengths, dash, sizeof dash);
    const int32_t made =
        drawStyles->AddStyleElement(kCLineStyleClassTag, kLineRootIndex, named ? &name : nullptr,
                                    data.Buffer(), data.BufferSize());
    // A named pattern's first use is its name's; the sheet holds one of its own.
    if (named && made > 0) drawStyles->UseFreeAt(made, true);
    return dottedPattern = int16_t(made);
}

int32_t CRTFStyleSheet::FontFamily(int32_t fontNumber, uint32_t styleMask) {
    if (!styles) return 0;
    // The key includes the style bits, since a bold request may find another font than a plain
    // one. The entry is placed as 0 before the search, so a font that cannot be found is looked
    // for only once; 0 tells the caller to record no font.
    auto [at, added] = fontEntries.try_emplace({fontNumber, styleMask}, 0);
    if (!added) return at->second;
    const TRtfSheetFont* font = FindFont(fonts, fontNumber);
    if (!font || font->name.empty()) return 0;
    TempRef<CStr> name(new CStr(font->name.c_str()));
    // A table names a face as often as a family ("Arial Black"): the font service's family of
    // the font of that name and style is the name the document keeps.
    if (TempRef<CStr> family(ServiceFamilyName(name.Get(), styleMask));
        family && family->ByteLength() > 0)
        name = family;
    TRecord record(kTypeFontDescription, 0);
    TValue named(name.Get(), kTypeCStr);
    record.SetElement(TPX::kNameFamily, &named, true);
    TValue mask(kTypeStyleWord, styleMask);
    record.SetElement(kCharPropStyleBits, &mask, true);
    // The document's fonts ask their collection for the font the record describes.
    try {
        at->second = styles->ResolveFont(&record, nullptr);
    } catch (CException* e) {
        e->Release(); // a font nobody has keeps the style's own
    }
    return at->second;
}

int32_t CRTFStyleSheet::CreateStyle(uint32_t classTag, int32_t basedOn, const CStr* name,
                                    const TTaggedMallocAccess& access) {
    // The record's references become the new style's, so each gets a use of its own.
    auto* record = const_cast<TTaggedMallocAccess*>(&access);
    int16_t drawn[2] = {0, 0};
    int32_t font = 0;
    int16_t format = 0;
    // Only character records carry references to other styles; those made by ParagraphDifferences
    // hold plain values, so for them nothing is counted.
    if (classTag == kCCharStyleClassTag) {
        ReadOwn(record, kCharPropColor, kTypeDrawStyleRef, &drawn[0]);
        ReadOwn(record, kCharPropLineStyle, kTypeDrawStyleRef, &drawn[1]);
        ReadOwn(record, kCharPropFont, kTypeTextStyleRef, &font);
        ReadOwn(record, kCharPropFormat, kTypeFormatRef, &format);
    }
    IValueFormatAccess* formats = format > 0 ? ValueFormatAccess() : nullptr;
    auto useAll = [&](bool use) {
        for (int16_t index : drawn)
            if (index > 0 && drawStyles) drawStyles->UseFreeAt(index, use);
        if (font > 0) styles->UseFreeAt(font, use);
        if (formats) formats->UseFree(styles->StyleDocument(), format, use);
    };
    // The uses are taken before the style is added and given back when adding throws. The caller's
    // own uses are not touched either way, so a cached font or fill stays valid for the next
    // style.
    useAll(true);
    try {
        return styles->AddStyleElement(classTag, basedOn, name, access.Buffer(),
                                       uint32_t(access.BufferSize()));
    } catch (...) {
        useAll(false);
        throw;
    }
}

int32_t CRTFStyleSheet::DerivedCharStyle(const TEntry& e, const TEntry* base,
                                         const TRTFPropertyState& fresh) {
    // Answers 0, for no style, when character formats are not wanted or the module's strings
    // cannot be had, because the name is built from one of them. The base's properties are left
    // out here, while the link to it is set later by Resolve.
    if (!(options & kRtfOptionCharacterFormat) || RtfModuleEnded() || !RtfModuleDomain()) return 0;
    TTaggedMallocAccess access(0);
    CharacterDifferences(e.character, base ? base->character : fresh.character, &access);
    // Its name is the paragraph style's, in the words of the module's string list.
    CStr name;
    if (!ModuleString(kRtfStrListStyleNames, kRtfStrParagraphCharacters, &name)) return 0;
    CStr paragraphName(e.name.c_str());
    name.ReplaceParam(&paragraphName, 0);
    return CreateStyle(kCCharStyleClassTag, 0, &name, access);
}

namespace {

// Names the new styles carry until they are resolved, so that no name of the document meets
// a style that is not finished yet.
constexpr char16_t kPendingNameMark = 0xE837;
// The merge flags of a style without base: any equal style of its name and data stays, as
// long as it has no base itself.
constexpr uint16_t kMergeAsRoot = kMergeIgnoreBase | kMergeOnlyRoots;

void SetStyleValue(CTextStyles* styles, int16_t index, uint32_t tag, TValue* value) {
    TValue target(kTypeIndex, static_cast<uint16_t>(index));
    // A property the style refuses is passed over; other failures are thrown, which ends
    // FinishStyles through its handler.
    const int32_t status = styles->SetProperty(tag, value, &target);
    if (status < 0 && status != kStatusPropertyRefused) ThrowError(status);
}

void SetStyleRef(CTextStyles* styles, int16_t index, uint32_t tag, int16_t to) {
    TValue value(kTypeTextStyleReference, static_cast<uint16_t>(to));
    SetStyleValue(styles, index, tag, &value);
}

// The name of a style made for an entry: named styles keep their name's one use.
void SetStyleName(CTextStyles* styles, int16_t index, const std::u16string& name) {
    TempRef<CStr> text(new CStr(name.c_str()));
    TValue value(text.Get(), kTypeCStr);
    SetStyleValue(styles, index, kStylePropName, &value);
}

} // namespace

CRTFStyleSheet::TEntry* CRTFStyleSheet::ParaBaseOf(const TEntry& e) {
    // A base counts only when it is another entry, is itself a paragraph style and has been made.
    // In every other case the entry is resolved as one without a base.
    TEntry* base =
        e.basedOn >= 0 && e.basedOn != e.number ? const_cast<TEntry*>(Find(e.basedOn)) : nullptr;
    return base && base != &e && base->kind == kRtfStyleParagraph && base->madePara ? base
                                                                                    : nullptr;
}

CRTFStyleSheet::TEntry* CRTFStyleSheet::CharBaseOf(const TEntry& e) {
    const TEntry* of = &e;
    if (e.kind == kRtfStyleParagraph) {
        // A paragraph's own character style is based on that of the paragraph it is based on.
        of = e.basedOn >= 0 && e.basedOn != e.number ? Find(e.basedOn) : nullptr;
        if (!of || of == &e || of->kind != kRtfStyleParagraph) return nullptr;
        // Goes from the base paragraph to the character style number stored with it. If paragraph
        // 2 is based on paragraph 1 and that one names no character style, the number is 1 again,
        // and the base is the style derived for paragraph 1. If it names character style 10, the
        // base is that style.
        const int32_t number = of->character.styleNumber;
        auto* base = const_cast<TEntry*>(number >= 0 ? Find(number) : nullptr);
        return base && base != &e && base->madeChar ? base : nullptr;
    }
    auto* base =
        const_cast<TEntry*>(e.basedOn >= 0 && e.basedOn != e.number ? Find(e.basedOn) : nullptr);
    return base && base != &e && base->kind == kRtfStyleCharacter && base->madeChar ? base
                                                                                    : nullptr;
}

void CRTFStyleSheet::Replace(int16_t from, int16_t to) {
    // Several entries can share one character style, so after a merge all of them must follow to
    // the remaining index, not just the entry being resolved.
    for (TEntry& e : entries) {
        if (e.paraStyle == from) e.paraStyle = to;
        if (e.charStyle == from) e.charStyle = to;
    }
}

void CRTFStyleSheet::CreateStyles(TProgress* progress) {
    auto wanted = [&](const TEntry& e) {
        return (e.kind == kRtfStyleParagraph && (options & kRtfOptionParagraphFormat)) ||
               (e.kind == kRtfStyleCharacter && (options & kRtfOptionCharacterFormat));
    };
    // The properties of each style are those in which its entry differs from the entry it is
    // based on; the bases themselves are linked when the styles are resolved.
    auto sameKindBase = [&](const TEntry& e) -> const TEntry* {
        // A base whose kind is not being made counts as none. The entry is then compared with the
        // fresh state and records the properties it would otherwise have left to the base.
        const TEntry* base = e.basedOn >= 0 && e.basedOn != e.number ? Find(e.basedOn) : nullptr;
        return base && base != &e && base->kind == e.kind && wanted(*base) ? base : nullptr;
    };
    TRTFPropertyState fresh;
    fresh.character = RootCharacterBase();
    // Character styles first, so that paragraph styles can name them.
    for (int32_t kind : {kRtfStyleCharacter, kRtfStyleParagraph}) {
        auto make = [&](TEntry& e) {
            const bool paragraph = kind == kRtfStyleParagraph;
            const TEntry* base = sameKindBase(e);
            TTaggedMallocAccess access(0);
            if (paragraph)
                ParagraphDifferences(e.paragraph, base ? base->paragraph : fresh.paragraph,
                                     e.section, &access);
            else
                CharacterDifferences(e.character, base ? base->character : fresh.character,
                                     &access);
            CStr name((e.name + kPendingNameMark).c_str());
            // The base is 0 for now, as the entry it is based on may come later in the table. An
            // unnamed entry passes no name, which matters for the use counts in FinishStyles.
            const int32_t made = CreateStyle(paragraph ? kCParaStyleClassTag : kCCharStyleClassTag,
                                             0, e.name.empty() ? nullptr : &name, access);
            // The entry keeps its index 0, and lookups of its number give the default style.
            if (made <= 0) return;
            if (!paragraph) {
                e.charStyle = int16_t(made);
                e.madeChar = true;
                return;
            }
            e.paraStyle = int16_t(made);
            e.madePara = true;
            // Its character style: the entry's own character style when that is made, else
            // one of its own, of the character properties in which it differs from its base's.
            const TEntry* own =
                e.character.styleNumber != e.number ? Find(e.character.styleNumber) : nullptr;
            if (own && own->kind == kRtfStyleCharacter && own->madeChar) {
                // The style is shared, not made for this entry, so madeChar stays false: it is
                // resolved once, through the entry that made it.
                e.charStyle = own->charStyle;
            } else {
                const TEntry* of = CharBaseOf(e);
                if (const int32_t derived = DerivedCharStyle(e, of, fresh); derived > 0) {
                    e.charStyle = int16_t(derived);
                    e.madeChar = true;
                }
            }
        };
        for (TEntry& e : entries) {
            if (e.kind != kind) continue;
            if (wanted(e)) make(e);
            // Steps for unwanted entries of the kind too, matching the count FinishStyles gave the
            // progress stage.
            progress->Step();
        }
    }
}

void CRTFStyleSheet::SetFinalName(TEntry& e, bool paragraph) {
    // A paragraph's own character style has its final name from the start.
    if (!e.name.empty() && (paragraph || e.kind == kRtfStyleCharacter))
        SetStyleName(styles, paragraph ? e.paraStyle : e.charStyle, e.name);
}

bool CRTFStyleSheet::Resolve(TEntry& e, bool paragraph) {
    // A reference into the entry, so that a Replace further down also changes what this name
    // reads.
    int16_t& index = paragraph ? e.paraStyle : e.charStyle;
    TEntry* base = paragraph ? ParaBaseOf(e) : CharBaseOf(e);
    // False means try again in a later pass. The base must be finished first, because merging may
    // still change its index.
    if (base && !(paragraph ? base->paraDone : base->charDone)) return false;
    // The final name has to be there before the merging below, which looks for styles of equal
    // name and data.
    SetFinalName(e, paragraph);
    const int16_t baseIndex = base ? (paragraph ? base->paraStyle : base->charStyle) : 0;
    const int16_t defaultIndex = paragraph ? defaultParaStyle : defaultCharStyle;
    if (paragraph) {
        // A paragraph without a character style of its own takes its base's.
        const bool ownChar = e.charStyle > 0;
        // An inherited character style is noted in the entry for lookups but not written to the
        // style, since the base style brings it. A paragraph without either gets the default
        // character style written.
        if (!ownChar) e.charStyle = base ? base->charStyle : int16_t(0);
        const int16_t charStyle = e.charStyle > 0 ? e.charStyle : defaultCharStyle;
        if ((ownChar || !base) && charStyle > 0)
            SetStyleRef(styles, index, kParaPropCharStyle, charStyle);
    }
    const int16_t before = index;
    int16_t equal = 0;
    // Three cases. Without a base, an equal style that has none either is preferred, then one
    // under the plain merge rules. A base that has a base itself is linked before the merge. A
    // base at the root is linked only if no equal style is found without the link, and not when it
    // is the document's default style. The checks against index keep a style from being based on
    // itself after merges.
    if (!base) {
        equal = MergeWithEqualStyle(styles, index, &kMergeAsRoot);
        if (!equal) equal = MergeWithEqualStyle(styles, index);
    } else if (paragraph ? ParaBaseOf(*base) : CharBaseOf(*base)) {
        if (baseIndex != index) {
            SetStyleRef(styles, index, kStylePropBase, baseIndex);
            equal = MergeWithEqualStyle(styles, index);
        }
    } else {
        equal = MergeWithEqualStyle(styles, index);
        if (!equal && baseIndex > 0 && baseIndex != defaultIndex && baseIndex != index) {
            SetStyleRef(styles, index, kStylePropBase, baseIndex);
            equal = MergeWithEqualStyle(styles, index);
        }
    }
    if (equal > 0) Replace(before, equal);
    (paragraph ? e.paraDone : e.charDone) = true;
    return true;
}

void CRTFStyleSheet::ResolveStyles(TProgress* progress) {
    // Character styles go first, so that paragraph styles refer to their indexes as they are after
    // merging.
    for (const bool paragraph : {false, true}) {
        auto takes = [&](const TEntry& e) {
            return paragraph ? e.madePara && !e.paraDone
                             : e.madeChar && !e.charDone &&
                                   (e.kind == kRtfStyleCharacter || e.kind == kRtfStyleParagraph);
        };
        // Passes stop when a whole pass resolves nothing: the styles of a based-on cycle stay
        // without their base.
        for (bool progressed = true; progressed;) {
            // With entries in the order 3, 2, 1, where 3 is based on 2 and 2 on 1, the first pass
            // resolves 1, the second 2 and the third 3. Each pass that goes on has resolved at
            // least one style, so the loop ends.
            progressed = false;
            for (TEntry& e : entries)
                if (takes(e) && Resolve(e, paragraph)) {
                    progress->Step();
                    progressed = true;
                }
        }
        // They keep their names and properties, and a paragraph its character style.
        for (TEntry& e : entries) {
            // What is left waits on a cycle, such as 4 based on 5 and 5 on 4, or on an entry that
            // is part of one.
            if (!takes(e)) continue;
            SetFinalName(e, paragraph);
            if (paragraph && e.charStyle > 0)
                SetStyleRef(styles, e.paraStyle, kParaPropCharStyle, e.charStyle);
            (paragraph ? e.paraDone : e.charDone) = true;
        }
    }
}

void CRTFStyleSheet::FinishStyles() {
    if (!(options & kRtfOptionStyleSheet) || !styles || finished) return;
    // Set before the work, so a second call does nothing even after a failure; the lookups then
    // find index 0 in each entry and give the defaults.
    finished = true;
    // Two stages: making the styles, one step per entry, and resolving them, one step per
    // resolution; a cancel arrives at a step.
    CStr task;
    const bool hasTask = ModuleString(kRtfStrListProgress, kRtfStrMakingStyles, &task);
    TProgress display(nullptr, hasTask ? &task : nullptr, 2);
    try {
        display.PushProgress(1, true);
        {
            const auto styled = std::count_if(entries.begin(), entries.end(), [](const TEntry& e) {
                return e.kind == kRtfStyleParagraph || e.kind == kRtfStyleCharacter;
            });
            TProgress stage(nullptr, nullptr, int32_t(styled));
            CreateStyles(&stage);
        }
        display.PushProgress(2, true);
        {
            int32_t made = 0;
            // One step for each style made: a paragraph with a derived character style counts
            // twice, one that shares a character style once.
            for (const TEntry& e : entries)
                made += int32_t(e.madePara) + int32_t(e.madeChar);
            TProgress stage(nullptr, nullptr, made);
            ResolveStyles(&stage);
        }
    } catch (...) {
        // What was made keeps its final name and stays the document's; the sheet holds none.
        for (TEntry& e : entries) {
            for (const bool paragraph : {false, true}) {
                const bool made = paragraph ? e.madePara : e.madeChar;
                const bool done = paragraph ? e.paraDone : e.charDone;
                int16_t& index = paragraph ? e.paraStyle : e.charStyle;
                if (made && !done) {
                    try {
                        // A failure to rename is swallowed, so that the remaining entries are
                        // still dealt with and the first exception is the one that goes on.
                        SetFinalName(e, paragraph);
                    } catch (CException* failed) {
                        failed->Release();
                    }
                }
                // An unnamed style has only the use it was made with, which is the sheet's, so it
                // is given back here. A named one lives on by the use of its name.
                if (made && e.name.empty() && (paragraph || e.kind == kRtfStyleCharacter))
                    styles->UseFreeAt(index, false);
            }
            // The sheet's uses of named styles are taken only after success, below. Without these
            // zeros the destructor would give back uses that were never taken.
            e.paraStyle = e.charStyle = 0;
            e.madePara = e.madeChar = false;
        }
        throw;
    }
    // The sheet holds one use of every entry's styles; an unnamed style made for an entry
    // has had the sheet's use from the start.
    for (TEntry& e : entries) {
        // Entries that share a style after a merge take one use each, as the destructor gives one
        // back per entry.
        if (e.paraStyle > 0 && !(e.madePara && e.name.empty()))
            styles->UseFreeAt(e.paraStyle, true);
        if (e.charStyle > 0 && !(e.madeChar && e.kind == kRtfStyleCharacter && e.name.empty()))
            styles->UseFreeAt(e.charStyle, true);
    }
}

// No fields and no constructor from a cluster: neither is ever stored.
TClass CRTFStyleSheet::sClass(kCRTFStyleSheetClassTag, kCObjectClassTag, 0,
                              &CRTFStyleSheet::RegisterClass);

void CRTFStyleSheet::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CRTFStyleSheet), nullptr);
}

TClass CRTFLanguageList::sClass(kCRTFLanguageListClassTag, kCFixedListClassTag, 0,
                                &CRTFLanguageList::RegisterClass);

void CRTFLanguageList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CRTFLanguageList), nullptr);
}

CRTFLanguageList::CRTFLanguageList(int16_t resourceId) {
    // Once the module has ended there is no domain to load from, and null is passed in its place;
    // a table that cannot be loaded is reported as a missing resource.
    LoadTableOrThrow(RtfModuleEnded() ? nullptr : RtfModuleDomain(), resourceId,
                     kRtfStatusMissingResource);
}

CRTFLanguageList::CRTFLanguageList(std::string_view bytes) {
    // Loads the table from bytes in memory instead of a resource, with the same status on failure.
    LoadTableOrThrow(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                     kRtfStatusMissingResource);
}

CRTFLanguageList::~CRTFLanguageList() = default;
