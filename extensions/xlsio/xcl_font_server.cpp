// The font table of the Excel import and the workbook's palette. Each FONT record becomes an
// entry: its height, face, underline, colour and the document font its name resolves to; the
// character style of a font (the document's default style with the font's properties set on it)
// is made the first time a cell or a formatting run asks for it, and kept until the table is
// emptied. The palette is the PALETTE record's, else the default one of the published format.
#include "extensions/xlsio/xcl_formats.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/xlsio/xcl_translator.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/style_codes.h"
#include "text/styles/text_style_ref.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kFontEntryBytes = static_cast<int16_t>(sizeof(TXclFont));
// The most FONT records one workbook keeps (Excel writes a few hundred at most).
constexpr int32_t kMostFonts = 4096;
// BIFF has no font index 4.
constexpr uint16_t kMissingFontIndex = 4;
// The attribute word: bit 0 bold (BIFF4), 1 italic, 2 underlined (BIFF4), 4 outline, 5 shadow.
constexpr uint16_t kAttrBold = 0x01, kAttrItalic = 0x02, kAttrUnderline = 0x04;
constexpr uint16_t kAttrOutline = 0x10, kAttrShadow = 0x20;
// A weight above this is bold.
constexpr uint16_t kNormalWeight = 400;
// The underline byte of BIFF5 and BIFF8: single and double, plain or of the accounting kind.
constexpr uint8_t kUnderlineSingleByte = 0x01, kUnderlineDoubleByte = 0x02;
constexpr uint8_t kUnderlineSingleAccounting = 0x21, kUnderlineDoubleAccounting = 0x22;
// The Mac OS Roman text encoding and the character set its fonts are given.
constexpr uint16_t kFontEncodingMacRoman = 0x0100;
constexpr uint8_t kCharSetMac = 77;
constexpr uint32_t kFaceBits = kStyleBold | kStyleItalic | kStyleOutline | kStyleShadow;
constexpr uint32_t kPropTextColour = 0x7D02A;
constexpr int32_t kFontTwipsPerPoint = 20;

// The palette: the automatic colour's index (BIFF4, later), the fixed colours of indexes 0 to 7
// (the same as 8 to 15) and the first index the palette record defines.
constexpr uint16_t kAutomaticColour4 = 24, kAutomaticColour = 64;
constexpr uint16_t kNoColour = 0x7FFF;
constexpr uint16_t kFirstPaletteIndex = 8;
constexpr uint32_t kFixedColours[kFirstPaletteIndex] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                                        0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
constexpr size_t kMostPaletteEntries = 256;
// The default palette of the published format: indexes 8 to 63.
constexpr uint32_t kDefaultPalette[] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

void Swallow(CException* e) {
    if (dynamic_cast<CCancelException*>(e)) throw e;
    e->Release();
}

} // namespace

// ---- palette ----

void CXCLTranslator::ReadPalette(const TBIFFRecord* record) {
    if (!record) {
        if (palette.empty()) palette.assign(std::begin(kDefaultPalette), std::end(kDefaultPalette));
        return;
    }
    TBIFFReader in(*record);
    const uint16_t count = in.U16();
    std::vector<uint32_t> read;
    // Red, green, blue and a byte that is not used; a list cut short keeps what it holds.
    for (uint16_t i = 0; i < count && in.Left() >= 4 && read.size() < kMostPaletteEntries; ++i) {
        const uint32_t red = in.U8(), green = in.U8(), blue = in.U8();
        in.U8();
        read.push_back(red << 16 | green << 8 | blue);
    }
    palette = std::move(read);
}

uint32_t CXCLTranslator::ColorRGB(uint16_t index, bool automaticBlack) {
    if (palette.empty()) ReadPalette(nullptr);
    if (index == (version == kBIFF4 ? kAutomaticColour4 : kAutomaticColour))
        return automaticBlack ? 0x000000 : 0xFFFFFF;
    if (index < kFirstPaletteIndex) return kFixedColours[index];
    if (index != kNoColour && index - kFirstPaletteIndex < static_cast<int32_t>(palette.size()))
        return palette[index - kFirstPaletteIndex];
    return 0x000000;
}

TDirectColor CXCLTranslator::GetColor(uint16_t index, bool automaticBlack) {
    const uint32_t rgb = ColorRGB(index, automaticBlack);
    return TDirectColor(kColorRGB, static_cast<uint16_t>((rgb >> 16 & 0xFF) * 257),
                        static_cast<uint16_t>((rgb >> 8 & 0xFF) * 257),
                        static_cast<uint16_t>((rgb & 0xFF) * 257));
}

CTextStyles* CXCLTranslator::DocumentTextStyles() const {
    auto* document = dynamic_cast<CMivoDocument*>(documentToken.Object());
    return document ? document->TextStyles() : nullptr;
}

// ---- fonts ----

CXCLFontServer::CXCLFontServer() : CFixedList(nullptr, kFontEntryBytes, 0, 0, 0, 0) {}

CXCLFontServer::~CXCLFontServer() {
    Unbind();
}

CTextStyles* CXCLFontServer::Styles() const {
    return owner && owner->FormatsOption() ? owner->DocumentTextStyles() : nullptr;
}

void CXCLFontServer::Unbind() {
    CTextStyles* sheet = owner ? owner->DocumentTextStyles() : nullptr;
    if (sheet) {
        // The uses the table held: a style or font no cell took goes with them.
        for (int16_t style : styles)
            if (style > 0) try {
                    sheet->DeleteAt(style);
                } catch (CException* e) {
                    e->Release();
                }
        for (int32_t i = 1; i <= Count(); ++i) {
            TXclFont font;
            GetAt(i, &font);
            if (font.documentFont > 0) try {
                    sheet->DeleteAt(font.documentFont);
                } catch (CException* e) {
                    e->Release();
                }
        }
    }
    styles.clear();
    while (Count() > 0)
        DeleteAt(Count());
    owner = nullptr;
}

void CXCLFontServer::ReadFont(const TBIFFRecord& record) {
    if (!owner || Count() >= kMostFonts) return;
    const uint16_t version = owner->Version();
    TBIFFReader in(record);
    TXclFont font;
    font.height = in.U16();
    const uint16_t attributes = in.U16();
    font.colour = in.U16();
    uint16_t weight = 0;
    uint8_t underline = 0;
    if (version != kBIFF4) {
        weight = in.U16();
        font.escapement = in.U16();
        underline = in.U8();
        font.family = in.U8();
        font.charSet = in.U8();
        in.U8();
        if (owner->TextEncoding() == kFontEncodingMacRoman && font.charSet == 0)
            font.charSet = kCharSetMac;
    }
    if (attributes & kAttrItalic) font.face |= kStyleItalic;
    if (attributes & kAttrOutline) font.face |= kStyleOutline;
    if (attributes & kAttrShadow) font.face |= kStyleShadow;
    if (version == kBIFF4 ? (attributes & kAttrBold) != 0 : weight > kNormalWeight)
        font.face |= kStyleBold;
    if (version == kBIFF4)
        font.underline = (attributes & kAttrUnderline) ? kCodeUnderline : kCodeNone;
    else if (underline == kUnderlineSingleByte || underline == kUnderlineSingleAccounting)
        font.underline = kCodeUnderline;
    else if (underline == kUnderlineDoubleByte || underline == kUnderlineDoubleAccounting)
        font.underline = kCodeDoubleUnderline;
    else
        font.underline = kCodeNone;
    // The name; a record cut before it keeps the font without one.
    std::u16string name;
    if (in.Left() >= 1) {
        const uint8_t length = in.U8();
        try {
            TempRef<CStr> s(owner->ReadBIFFString(in, length));
            if (s) name = s->ToUTF16();
        } catch (CException* e) {
            Swallow(e);
        }
    }
    if (CTextStyles* sheet = Styles(); sheet && !name.empty()) {
        TempRef<CStr> family(new CStr(name.c_str()));
        TRecord description(kTypeFontDescription, 0);
        TValue named(family.Get(), kTypeCStr);
        description.SetElement(TPX::kNameFamily, &named, true);
        TValue bits(kTypeStyleWord, uintptr_t{font.face});
        description.SetElement(kCharPropStyleBits, &bits, true);
        try {
            font.documentFont = static_cast<int16_t>(sheet->ResolveFontRecord(&description, 0));
        } catch (CException* e) {
            // A font the document cannot find keeps the default style's typeface.
            Swallow(e);
            font.documentFont = 0;
        }
    }
    InsertBefore(Count() + 1, &font, true);
    styles.push_back(0);
}

bool CXCLFontServer::Font(uint16_t biffIndex, TXclFont* out) {
    if (biffIndex == kMissingFontIndex) return false;
    const int32_t entry = biffIndex < kMissingFontIndex ? biffIndex + 1 : biffIndex;
    if (entry > Count()) return false;
    GetAt(entry, out);
    return true;
}

void CXCLFontServer::ApplyFontToStyle(uint16_t biffIndex, int16_t* slot) {
    CTextStyles* sheet = Styles();
    TXclFont font;
    if (!sheet || !Font(biffIndex, &font)) return;
    const auto set = [&](uint32_t tag, const TValue& value) {
        sheet->SetDirectProperty(slot, tag, &value, 0);
    };
    const int32_t points = (font.height + kFontTwipsPerPoint - 1) / kFontTwipsPerPoint;
    if (points > 0) set(kCharPropSize, TValue(kTypePoints, uintptr_t(uint32_t(points) << 16)));
    if (font.documentFont > 0)
        set(kCharPropFont, TValue(kTypeTextStyleRef, uintptr_t(uint32_t(font.documentFont))));
    const TOnOffStyleBits face{font.face, kFaceBits & ~uint32_t{font.face}};
    set(kCharPropStyleBits, TValue(kTypeOnOffStyleBits, &face, sizeof face, false));
    set(kCharPropUnderline, TValue(kTypeEnumeration, uintptr_t{font.underline}));
    // The automatic colour of a font is the window's text colour: black.
    const TDirectColor colour = owner->GetColor(font.colour, true);
    set(kPropTextColour, TValue(kTypeDirectColor, &colour, sizeof colour, false));
}

int16_t CXCLFontServer::CharStyle(uint16_t biffIndex) {
    CTextStyles* sheet = Styles();
    TXclFont font;
    if (!sheet || !Font(biffIndex, &font)) return 0;
    const size_t entry = biffIndex < kMissingFontIndex ? biffIndex : biffIndex - 1u;
    if (entry >= styles.size()) return 0;
    if (styles[entry] != 0) return std::max<int16_t>(styles[entry], 0);
    int16_t slot = static_cast<int16_t>(sheet->DefaultCharStyle());
    try {
        ApplyFontToStyle(biffIndex, &slot);
    } catch (CException* e) {
        // The style keeps what was set before the failure.
        Swallow(e);
    }
    styles[entry] = slot > 0 ? slot : -1;
    return std::max<int16_t>(slot, 0);
}
