// The format side of the SYLK import: P records bring the number format pictures and the fonts,
// F records the formats of cells, rows, columns and the whole sheet. With the formats option the
// formats go to the sheet through its importer (fonts as character styles, pictures as formats
// of the document's format list, alignment, borders, shading, row heights and column widths);
// without it only the pictures' date parts and the cells' text encodings are kept, which the
// C records' values still read by.
//
// Every field is outside data: numbers are read with their digit limits, picture and font
// numbers that name no entry are passed over, and the lists are bounded.
#include "extensions/sylkio/sylk_translator.h"

#include "calc/format/format_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/sylkio/module_entry.h"
#include "extensions/sylkio/sylk_escapes.h"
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

constexpr uint8_t kCR = '\r', kSeparator = ';';
// The palette resource: a 16-bit count (high byte first), then red, green, blue and a spare byte.
constexpr uint32_t kResTypePalette = 0x58636C50; // 'XclP'
constexpr int16_t kPaletteResource = 20750;
constexpr size_t kPaletteEntryBytes = 4;
// Files of other programs count their colours from 8 on.
constexpr uint32_t kOwnProgramId = 0x564C; // "VL"
constexpr int32_t kForeignColourBase = 8;
// The lists one import keeps at most: a file beyond them keeps its first entries.
constexpr size_t kMostPictures = 4096;
constexpr size_t kMostFonts = 1024;
constexpr size_t kMostFormatEntries = 1 << 20;
constexpr size_t kLongestFontName = 255;
// Counted in UTF-16 units after decoding. ReadPictureText keeps twice as many raw bytes, since a
// doubled semicolon takes two bytes for one unit.
constexpr size_t kLongestPicture = 255;
// The general picture and its longest leading part compared.
constexpr char kGeneralPicture[] = "GENERAL";
constexpr size_t kGeneralLetters = 7;
constexpr char16_t kTextPicture[] = u"@";
// Style bits of S fields, and the border bits of a cell's S field.
constexpr uint32_t kSylkBold = 0x1, kSylkItalic = 0x2, kSylkOutline = 0x8, kSylkHidden = 0x10;
constexpr uint32_t kSylkUnderline = 0x8000, kSylkShadow = 0x200;
constexpr uint32_t kSylkStyleBits =
    kSylkBold | kSylkItalic | kSylkOutline | kSylkHidden | kSylkUnderline | kSylkShadow;
// The order of these bits differs from the importer's, so ApplyFormat translates them one by one;
// the value must not be passed on as it is.
constexpr int32_t kBorderLeft = 0x1, kBorderTop = 0x2, kBorderRight = 0x4, kBorderBottom = 0x8;
constexpr int32_t kBorderShaded = 0x10;
constexpr int32_t kBorderSides = kBorderLeft | kBorderTop | kBorderRight | kBorderBottom;
// The sides as the importer counts them: bit 0 left, 1 right, 2 top, 3 bottom.
constexpr uint8_t kImpLeft = 0x1, kImpRight = 0x2, kImpTop = 0x4, kImpBottom = 0x8;
// The shading of a shaded cell.
constexpr uint32_t kShadeColour = 0xE0E0E0;
// Font numbers of a cell's M letter: 0 to 3 name entries 1 to 4, from 5 on the number itself.
constexpr int32_t kFirstPlainFontNumber = 4;
// Sizes and widths: twips to 16.16 points, characters of 9 points.
constexpr int32_t kTwipsPerPoint = 20;
constexpr int32_t kCharWidth = 9 << 16;
constexpr int64_t kWidestColumn = 0x7FFFFFFF;
// Properties and their value types.
constexpr uint32_t kPropCharStyle = 0x147411A;
constexpr uint32_t kPropRowHeight = 0x14608AA;
constexpr uint32_t kPropColumnWidth = 0x146089A;
constexpr uint32_t kTypeRowHeight = 0x33000;
constexpr uint32_t kTypeColumnWidth = 0x1493800;
constexpr uint32_t kTypeFontSize = kTypePoints;
constexpr uint32_t kPropTextColour = 0x7D02A;
constexpr uint32_t kTypeCode = 0x8D000;
constexpr int32_t kStatusAlignmentRefused = kStatusCellStyleVerticalBaseline;
// Alignment codes.
constexpr uint32_t kAlignGeneral = 0x676E726C; // 'gnrl'
constexpr uint32_t kAlignLeft = 0x6C656674;    // 'left'
constexpr uint32_t kAlignCentre = 0x63656E74;  // 'cent'
constexpr uint32_t kAlignRight = 0x72676874;   // 'rght'
constexpr uint32_t kAlignDecimal = 0x6463416C; // 'dcAl'
// Means that no letter was read, so a missing field can be told from one that names an alignment.
constexpr uint8_t kLetterNone = 0xFF;
// Positions of C, R and W fields: 1-based, 16 bits.
constexpr uint32_t kLastPosition = 0xFFFF;
// Rows and columns of the sheet's one plane.
constexpr int16_t kPlaneEnd = 2;

bool IsDigit(int b) {
    return b >= '0' && b <= '9';
}

// Row in the high half, column in the low: row 3, column 5 gives 0x00030005. The cast comes first
// because a 16-bit value is promoted to int, and shifting rows from 0x8000 on would not fit in
// that.
uint32_t Key(uint16_t row, uint16_t col) {
    return static_cast<uint32_t>(row) << 16 | col;
}

// Refuses 0, which also stands for an X or Y too large to keep. Tested before positions are
// narrowed to the signed 16-bit coordinates of the importer.
bool OnSheet(uint32_t position) {
    return position >= 1 && position <= static_cast<uint32_t>(kSpLastLine);
}

// A general picture: GENERAL or a leading part of it, letter case ignored.
bool IsGeneral(const std::string& bytes) {
    // The size test keeps the loop inside kGeneralPicture. Both gen and GENERAL are general, while
    // 0.00 fails on its first byte.
    if (bytes.empty() || bytes.size() > kGeneralLetters) return false;
    for (size_t i = 0; i < bytes.size(); ++i)
        if ((static_cast<uint8_t>(bytes[i]) & ~0x20u) != static_cast<uint8_t>(kGeneralPicture[i]))
            return false;
    return true;
}

} // namespace

// Answers -1 at the end of the stream or without a stream, so callers must test for a negative
// value before they use the byte or step back over it.
int CSYLKTranslator::NextByte() {
    uint8_t b;
    return text && text->ReadMax(1, &b) == 1 ? b : -1;
}

bool CSYLKTranslator::SkipNumberSeparator() {
    // The byte between two numbers of a field; the field's or the line's end stays.
    const int b = NextByte();
    if (b < 0) return false;
    if (b == kSeparator || b == kCR || b == '\n') {
        // Steps back one byte from the current position, so that the field readers still find the
        // mark that ends the field.
        text->SetPos(-1, 1);
        return false;
    }
    return true;
}

// ---- the palette ----

void CSYLKTranslator::LoadPalette() {
    palette.clear();
    CDomain* domain = SylkModuleDomain();
    if (!domain || SylkModuleEnded()) return;
    std::vector<uint8_t> bytes;
    try {
        RItem item(kResTypePalette, kPaletteResource, domain);
        if (item.IsEmpty()) return;
        THandle h;
        item.Lock(&h, false);
        const auto* data = static_cast<const uint8_t*>(h.Lock());
        // Copied while the handle is locked, because the pointer is good only until the unlock;
        // the parsing below works on the copy.
        if (data) bytes.assign(data, data + std::max(item.Size(), 0));
        item.Unlock(&h, false);
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        return;
    }
    if (bytes.size() < 2) return;
    // The bytes 0x00 and 0x38 give a count of 56. A resource of ten bytes holds two entries (2 + 2
    // * 4 = 10), so a third is not read even if the count asks for it.
    const size_t count = static_cast<size_t>(bytes[0] << 8 | bytes[1]);
    // A count beyond the resource's bytes keeps the entries it holds.
    for (size_t i = 0; i < count && 2 + (i + 1) * kPaletteEntryBytes <= bytes.size(); ++i) {
        const uint8_t* e = &bytes[2 + i * kPaletteEntryBytes];
        palette.push_back(static_cast<uint32_t>(e[0] << 16 | e[1] << 8 | e[2]));
    }
}

TDirectColor CSYLKTranslator::PaletteColor(int32_t index) const {
    // In a file of another program number 9 means entry 1. A number that names no entry, 0 and
    // negative ones included, gives black below.
    if (programId != kOwnProgramId && index > kForeignColourBase) index -= kForeignColourBase;
    if (index < 1 || static_cast<size_t>(index) > palette.size())
        return TDirectColor(1, 0, 0, 0, 0);
    const uint32_t rgb = palette[static_cast<size_t>(index) - 1];
    // Multiplying by 257 spreads 8 bits over the full 16-bit range: 0xFF becomes 0xFFFF and 0x80
    // becomes 0x8080.
    return TDirectColor(1, static_cast<uint16_t>((rgb >> 16 & 0xFF) * 257),
                        static_cast<uint16_t>((rgb >> 8 & 0xFF) * 257),
                        static_cast<uint16_t>((rgb & 0xFF) * 257), 0);
}

// ---- P records ----

std::u16string CSYLKTranslator::ReadPictureText() {
    // Collects the rest of the line first, consuming its end, then decodes it through a memory
    // stream so that the character readers can work by count. Bytes past the limit are read but
    // dropped, which still brings the file to the line's end. An empty result stands for a blank
    // picture or a general one; ReadPictureRecord tells them apart.
    std::string bytes;
    for (int b = NextByte(); b >= 0 && b != kCR && b != '\n'; b = NextByte())
        if (bytes.size() < kLongestPicture * 2) bytes.push_back(static_cast<char>(b));
    if (bytes.empty() || IsGeneral(bytes)) return std::u16string();
    TempRef<TStream> in(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
    int32_t count = static_cast<int32_t>(bytes.size());
    std::u16string out;
    // One R becomes ge and two in a row become ggge, so nothing can be written until the next
    // character is known. RRR gives ggge and then ge.
    int pendingR = 0; // era letters waiting for the next character
    const auto flushR = [&] {
        if (pendingR == 1) out += u"ge";
        pendingR = 0;
    };
    const auto next = [&]() -> char16_t {
        const char16_t c = ReadSYLKChar(in.Get(), &count, defaultEncoding);
        // An ESC as the last byte has no sequence to read, so it stays as the character it is.
        return c == kSylkEsc && count > 0 ? ReadEscapeSequence(in.Get(), &count) : c;
    };
    bool afterSeparator = false;
    while (count > 0) {
        const char16_t c = next();
        if (c == u'R' || c == u'r') {
            if (++pendingR == 2) {
                out += u"ggge";
                pendingR = 0;
            }
            afterSeparator = false;
            continue;
        }
        flushR();
        if (c == u';') {
            // One separator is the file's field mark; the second of two is the picture's.
            if (afterSeparator) out.push_back(c);
            // Toggles so that semicolons are counted in pairs: 0;;0 gives 0;0, four in a row give
            // two, and a lone one gives none.
            afterSeparator = !afterSeparator;
            continue;
        }
        afterSeparator = false;
        out.push_back(c);
        if (c == u'"') {
            // Quoted text and the bracketed part below are copied as decoded, so an R or a
            // semicolon in them is not translated. One left unclosed ends with the count.
            while (count > 0) {
                const char16_t q = next();
                out.push_back(q);
                if (q == u'"') break;
            }
        } else if (c == u'[') {
            while (count > 0) {
                const char16_t q = next();
                out.push_back(q);
                if (q == u']') break;
            }
        } else if (c == u'\\' && count > 0) {
            out.push_back(next());
        }
    }
    // A picture that ends in a single R still owes its ge.
    flushR();
    if (out.size() > kLongestPicture) out.resize(kLongestPicture);
    return out;
}

// Up to the list's limit each call adds an entry, even when no format could be made, because F
// records name pictures by position and a gap would shift the later numbers.
void CSYLKTranslator::AddPicture(const std::u16string& picture, bool general) {
    if (pictures.size() >= kMostPictures) return;
    TSylkPicture entry;
    CMivoDocument* document = dynamic_cast<CMivoDocument*>(documentToken.Object());
    CFormatList* list = document ? document->FormatList() : nullptr;
    if (!general && picture != kTextPicture && list) {
        int16_t made = 0;
        try {
            // A format the document already holds is the cells' own, and stays after the import.
            const CStr name(picture.c_str());
            // Asked before AcquirePictureFormat, which would itself make the picture findable and
            // hide whether the document had it before.
            entry.used = list->FindNamedFormat(name) > 0;
            made = list->AcquirePictureFormat(name);
        } catch (CException* e) {
            if (dynamic_cast<CCancelException*>(e)) throw;
            e->Release();
        }
        if (made > 0) {
            entry.format = made;
            entry.made = true;
            try {
                entry.dates = list->FormatHasDatePart(made);
            } catch (CException* e) {
                if (dynamic_cast<CCancelException*>(e)) throw;
                e->Release();
            }
        }
    }
    pictures.push_back(entry);
}

void CSYLKTranslator::ReadStyleLetters(bool cellMode, TSylkFormat* format) {
    uint32_t style = 0;
    bool styled = false;
    // Starts from the borders already gathered, so a second S field in the record adds to the
    // first; a negative value means none yet.
    int32_t borders = format->borders < 0 ? 0 : format->borders;
    bool bordered = false;
    for (int b = NextByte(); b >= 0; b = NextByte()) {
        if (b == kSeparator || b == kCR || b == '\n') {
            text->SetPos(-1, 1);
            break;
        }
        uint32_t bit = 0;
        int32_t side = 0;
        switch (b) {
        case 'D':
            bit = kSylkBold;
            break;
        // B, S, L, T and R are borders or shading in a cell's field. In a font's field B is bold,
        // S is shadow and the other three do nothing.
        case 'B':
            if (cellMode)
                side = kBorderBottom;
            else
                bit = kSylkBold;
            break;
        case 'I':
            bit = kSylkItalic;
            break;
        case 'O':
            bit = kSylkOutline;
            break;
        case 'H':
            bit = kSylkHidden;
            break;
        case 'U':
            bit = kSylkUnderline;
            break;
        case 'S':
            if (cellMode)
                side = kBorderShaded;
            else
                bit = kSylkShadow;
            break;
        case 'L':
            if (cellMode) side = kBorderLeft;
            break;
        case 'T':
            if (cellMode) side = kBorderTop;
            break;
        case 'R':
            if (cellMode) side = kBorderRight;
            break;
        case 'M': {
            // The digits are read in both modes to get past them, but only a cell keeps the font.
            // M0 gives entry 1, M3 entry 4 and M5 entry 5.
            const uint16_t n = ReadShortDecimal();
            if (cellMode) format->font = n < kFirstPlainFontNumber ? n + 1 : n;
            break;
        }
        default:
            break;
        }
        if (bit) {
            style |= bit;
            styled = true;
        }
        if (side) {
            borders |= side;
            bordered = true;
        }
    }
    if (styled) {
        format->style |= style;
        // ApplyFormat acts on the style letters only when the marker is 0, so a field with borders
        // alone sets no text style.
        format->styleMarker = 0;
    }
    if (bordered) format->borders = borders;
}

// Answers 0 when there is no name, there are no styles or the search fails, and AddFont then sets
// no font. The style bits go into the record beside the family name, so the search is given both.
int32_t CSYLKTranslator::ResolveFont(CTextStyles* styles, const std::string& name, uint32_t style) {
    if (!styles || name.empty()) return 0;
    TempRef<CStr> family(
        CStr::Create(name.data(), static_cast<int32_t>(name.size()), defaultEncoding));
    TRecord record(kTypeFontDescription, 0);
    TValue named(family.Get(), kTypeCStr);
    record.SetElement(TPX::kNameFamily, &named, true);
    TValue bits(kTypeStyleWord, style);
    record.SetElement(kCharPropStyleBits, &bits, true);
    try {
        return styles->ResolveFontRecord(&record, 0);
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        // A font the document's fonts cannot find keeps the default style's.
        e->Release();
        return 0;
    }
}

CTextStyles* CSYLKTranslator::DocumentTextStyles() const {
    auto* document = dynamic_cast<CMivoDocument*>(documentToken.Object());
    return document ? document->TextStyles() : nullptr;
}

void CSYLKTranslator::AddFont(const std::string& name, int32_t colour, int32_t size,
                              bool styleGiven, uint32_t style) {
    if (fonts.size() >= kMostFonts) return;
    TSylkFont entry;
    entry.colour = colour;
    entry.size = size;
    entry.styleGiven = styleGiven;
    entry.style = style;
    // Without the formats option the entry still joins the list, so font numbers keep their place,
    // but no character style is made.
    CTextStyles* styles = formatsOption ? DocumentTextStyles() : nullptr;
    if (styles) {
        entry.font = ResolveFont(styles, name, style);
        int16_t slot = 0;
        try {
            // Starts from the default character style and lays the font's properties over it. The
            // set calls get the address of slot, so its number is stored only after the last of
            // them.
            slot = static_cast<int16_t>(styles->DefaultCharStyle());
            const auto set = [&](uint32_t tag, const TValue& value) {
                styles->SetDirectProperty(&slot, tag, &value, 0);
            };
            if (entry.font > 0)
                set(kCharPropFont, TValue(kTypeTextStyleRef, uintptr_t(entry.font)));
            if (size > 0)
                set(kCharPropSize, TValue(kTypeFontSize, uintptr_t(static_cast<uint32_t>(size))));
            if (colour > 0) {
                const TDirectColor c = PaletteColor(colour);
                set(kPropTextColour, TValue(kTypeDirectColor, &c, sizeof c, false));
            }
            // For bold and italic, style is 0x3 and the off bits are 0x8218. An S field without
            // letters turns all six off.
            if (styleGiven) {
                // The letters' bits not given are off: the font is the plain one in them.
                const TOnOffStyleBits pair{style, kSylkStyleBits & ~style};
                set(kCharPropStyleBits, TValue(kTypeOnOffStyleBits, &pair, sizeof pair, false));
                // A style keeps its underline as a code, not among its own style bits.
                if (style & kSylkUnderline)
                    set(kCharPropUnderline, TValue(kTypeEnumeration, uintptr_t{kCodeUnderline}));
            }
        } catch (CException* e) {
            if (dynamic_cast<CCancelException*>(e)) {
                // The entry is not in fonts yet, so EndFormats would not give this style back.
                if (slot > 0) styles->DeleteAt(slot);
                throw;
            }
            // The font keeps what was set before the failure.
            e->Release();
        }
        entry.charStyle = slot;
    }
    fonts.push_back(entry);
}

// The first field's letter decides: P takes the whole rest of the line as a picture, and any other
// letter starts a font record.
void CSYLKTranslator::ReadPictureRecord() {
    uint8_t letter;
    if (!NextField(&letter)) return;
    if (letter == 'P') {
        const int32_t start = text->GetPos();
        std::u16string picture = ReadPictureText();
        const bool general = picture.empty();
        if (general) {
            // An empty picture adds no entry; GENERAL and its leading parts are the general one.
            text->SetPos(start);
            // ReadPictureText gives empty text in both cases, so the first byte is read again. A
            // line end means a bare P, which gets no entry; otherwise the rest of the line is
            // passed over a second time.
            int b = NextByte();
            if (b < 0 || b == kCR || b == '\n') return;
            SkipLine();
        }
        AddPicture(picture, general);
        return;
    }
    std::string name;
    int32_t colour = 0, size = 0;
    bool styleGiven = false;
    TSylkFormat styled;
    for (bool more = true; more; more = NextField(&letter)) {
        switch (letter) {
        case 'E':
        case 'F': {
            const int32_t n = FieldLength();
            name.clear();
            // Reads by count to the field's end even when the name is full, so the next field
            // starts in the right place.
            for (int32_t i = 0; i < n; ++i) {
                const int b = NextByte();
                if (b < 0) break;
                if (name.size() < kLongestFontName) name.push_back(static_cast<char>(b));
            }
            break;
        }
        case 'L':
            // The mask keeps the number from turning negative in the signed variable; AddFont
            // takes 0 or less as no colour given.
            colour = static_cast<int32_t>(ReadDecimal() & 0x7FFFFFFF);
            break;
        case 'M':
            // Multiplied in 64 bits, since the product no longer fits 32 bits from 65536 twips on.
            // 200 twips give 200 * 65536 / 20 = 655360, which is 10 points.
            size =
                static_cast<int32_t>(static_cast<int64_t>(ReadDecimal()) * 65536 / kTwipsPerPoint);
            break;
        case 'S':
            ReadStyleLetters(false, &styled);
            styleGiven = true;
            break;
        default:
            SkipField();
            break;
        }
    }
    AddFont(name, colour, size, styleGiven, styled.style);
}

// ---- F records ----

void CSYLKTranslator::ReadFormatField(uint8_t* letter, int32_t* digits, uint8_t* alignment) {
    const auto take = [&]() -> int {
        const int b = NextByte();
        if (b == kSeparator || b == kCR || b == '\n') {
            text->SetPos(-1, 1);
            return -1;
        }
        return b;
    };
    // For DG0G10 the letter is G, the digits 0 and the alignment G, and the last number is
    // skipped. A short field leaves the outputs it does not reach unchanged, so callers set their
    // defaults first.
    const int first = take();
    if (first < 0) return;
    *letter = static_cast<uint8_t>(first);
    const int b = NextByte();
    if (b >= 0) text->SetPos(-1, 1);
    if (IsDigit(b)) *digits = ReadShortDecimal();
    const int align = take();
    if (align < 0) return;
    *alignment = static_cast<uint8_t>(align);
    SkipField();
}

// D means the sheet default at the time of the call, so a D applied before the sheet-wide record
// takes the earlier default. Letters with no case of their own give the general alignment.
uint32_t CSYLKTranslator::AlignmentCode(uint8_t letter) const {
    switch (letter) {
    case 'C':
        return kAlignCentre;
    case 'L':
        return kAlignLeft;
    case 'R':
        return kAlignRight;
    case 'D':
        return defaultAlignment;
    default:
        return kAlignGeneral;
    }
}

// Gathers the fields before applying anything, since the target (a cell, columns, a row or the
// sheet) is known only once the record ends.
void CSYLKTranslator::ReadFormatRecord() {
    TSylkFormat format;
    uint32_t onColumn = 0, onRow = 0, lastColumn = 0;
    bool hasColumn = false, hasRow = false, hasWidth = false, hasDefault = false;
    uint8_t defaultLetter = kLetterNone, defaultAlignmentLetter = kLetterNone;
    int32_t defaultDigits = -1;
    uint8_t letter;
    while (NextField(&letter)) {
        switch (letter) {
        case 'X':
        case 'Y': {
            const uint32_t value = ReadDecimal();
            // Too large a position becomes 0, which OnSheet refuses; plain narrowing would turn
            // 65537 into 1. Both members outlast the record, so a record that names X alone reuses
            // the last row.
            const uint16_t position = value > kLastPosition ? 0 : static_cast<uint16_t>(value);
            (letter == 'X' ? column : row) = position;
            break;
        }
        case 'C':
            onColumn = ReadDecimal();
            lastColumn = onColumn;
            hasColumn = true;
            break;
        case 'R':
            onRow = ReadDecimal();
            hasRow = true;
            break;
        case 'W': {
            onColumn = ReadShortDecimal();
            // W1 3 10 sets columns 1 to 3 to width 10. hasWidth is set only when both separators
            // were there, so a field cut short does not choose the target.
            if (!SkipNumberSeparator()) break;
            lastColumn = ReadShortDecimal();
            if (!SkipNumberSeparator()) break;
            format.width = ReadShortDecimal();
            hasWidth = true;
            break;
        }
        case 'P':
            // P counts from 0 and the stored number from 1, so P0 gives 1. The limit is applied
            // before adding, which keeps the sum at 0x7FFF or below and so within 16 signed bits.
            format.picture =
                static_cast<int16_t>(std::min<uint32_t>(ReadShortDecimal(), 0x7FFE) + 1);
            break;
        case 'F':
            ReadFormatField(&format.letter, &format.digits, &format.alignment);
            break;
        case 'D':
            ReadFormatField(&defaultLetter, &defaultDigits, &defaultAlignmentLetter);
            if (defaultLetter == 'D') defaultLetter = kLetterNone;
            hasDefault = true;
            break;
        case 'M':
            format.height = ReadShortDecimal();
            break;
        case 'S':
            ReadStyleLetters(true, &format);
            break;
        case 'N':
            ReadShortDecimal();
            if (SkipNumberSeparator()) ReadShortDecimal();
            break;
        case 'H':
            ReadShortDecimal();
            break;
        default:
            SkipField();
            break;
        }
        // The rest of a field that held more than its reader took.
        SkipField();
    }
    // The cells of a format read their bytes as the file's: a UTF-8 file stays UTF-8.
    const uint16_t encoding = fileEncoding;
    const auto remember = [&](std::unordered_map<uint32_t, TSylkEntry>& list, uint32_t key) {
        // A full list takes no new key but still updates one it holds.
        if (list.size() >= kMostFormatEntries && !list.count(key)) return;
        list[key] = TSylkEntry{format.picture, encoding};
    };
    // X and Y choose the target only when no wider one was named. A row wins over columns, and a D
    // field reaches the sheet only without either.
    if (!hasColumn && !hasRow && !hasWidth && !hasDefault) {
        if (!OnSheet(column) || !OnSheet(row)) return;
        T3DCoords cell(static_cast<int16_t>(column), static_cast<int16_t>(row), 1);
        ApplyFormat(&cell, kImpPartCell, format);
        remember(cellFormats, Key(row, column));
    } else if ((hasColumn || hasWidth) && !hasRow) {
        if (!OnSheet(onColumn)) return;
        // std::clamp needs a lower bound not above the upper one, which the OnSheet test has just
        // made sure of. A last column before the first gives a single column.
        lastColumn = std::clamp<uint32_t>(lastColumn, onColumn, kSpLastLine);
        T3DRange range;
        range.SetColumns(static_cast<int16_t>(onColumn), static_cast<int16_t>(lastColumn + 1), 1,
                         kPlaneEnd);
        ApplyFormat(&range, kImpPartRange, format);
        remember(columnFormats, Key(0xFFFF, static_cast<uint16_t>(onColumn)));
    } else if (hasRow) {
        if (!OnSheet(onRow)) return;
        T3DRange range;
        range.SetRows(static_cast<int16_t>(onRow), static_cast<int16_t>(onRow + 1), 1, kPlaneEnd);
        ApplyFormat(&range, kImpPartRange, format);
        remember(rowFormats, Key(static_cast<uint16_t>(onRow), 0xFFFF));
    } else {
        ApplyFormat(&gSelAllRangeSp, kImpPartRange, format);
        // Kept for LookupCellFormat, which falls back on it for cells without a picture from a
        // cell, row or column record.
        if (format.picture > 0) defaultPicture = format.picture;
        if (defaultAlignmentLetter != kLetterNone && defaultAlignmentLetter != 'D')
            defaultAlignment = AlignmentCode(defaultAlignmentLetter);
        defaultEncoding = encoding;
    }
}

void CSYLKTranslator::ApplyPicture(const void* focus, uint32_t kind, int16_t picture) {
    if (picture < 1 || static_cast<size_t>(picture) > pictures.size()) return;
    TSylkPicture& entry = pictures[static_cast<size_t>(picture) - 1];
    // Marks the format as taken, so EndFormats does not delete it after giving back the import's
    // use.
    entry.used = true;
    TValue value(kTypeFormatReference, uintptr_t(FormatReference(0, entry.format)));
    importer->SetImpProp(focus, kind, kPropValueFormat, &value);
}

void CSYLKTranslator::ApplyFormat(const void* focus, uint32_t kind, const TSylkFormat& format) {
    if (!formatsOption || !importer) return;
    try {
        // Font numbers count from 1, and an entry without a character style is skipped. This step
        // goes before the style letters, which add to the style set here.
        if (format.font >= 1 && static_cast<size_t>(format.font) <= fonts.size()) {
            const int32_t style = fonts[static_cast<size_t>(format.font) - 1].charStyle;
            if (style > 0) {
                TValue value(kTypeTextStyleRef, uintptr_t(static_cast<uint32_t>(style)));
                importer->SetImpProp(focus, kind, kPropCharStyle, &value);
            }
        }
        if (format.picture > 0) ApplyPicture(focus, kind, format.picture);
        if (format.height >= 0) {
            // 255 twips give 255 * 65536 / 20 = 835584, or 12.75 points in 16.16.
            TValue value(kTypeRowHeight,
                         uintptr_t(static_cast<uint32_t>(static_cast<int64_t>(format.height) *
                                                         65536 / kTwipsPerPoint)));
            importer->SetImpProp(focus, kind, kPropRowHeight, &value);
        }
        if (format.width >= 0) {
            // 10 characters give 90 points, stored as 5898240. The product is made in 64 bits and
            // cut at kWidestColumn, which widths from 3641 on reach.
            const int64_t points =
                std::min<int64_t>(int64_t{format.width} * kCharWidth, kWidestColumn);
            TValue value(kTypeColumnWidth, uintptr_t(static_cast<uint32_t>(points)));
            importer->SetImpProp(focus, kind, kPropColumnWidth, &value);
        }
        // The text style of a cell's style letters: bold, italic, underline and the rest switch
        // on over the cell's own character style (the underline as its code).
        if (format.styleMarker == 0 && format.style) {
            // Nothing is switched off here, unlike in AddFont, so the bits of the font's own style
            // stay on.
            const TOnOffStyleBits pair{format.style, 0};
            TValue value(kTypeOnOffStyleBits, &pair, sizeof pair, false);
            importer->SetImpProp(focus, kind, kCharPropStyleBits, &value);
            if (format.style & kSylkUnderline) {
                TValue underline(kTypeEnumeration, uintptr_t{kCodeUnderline});
                importer->SetImpProp(focus, kind, kCharPropUnderline, &underline);
            }
        }
        if (format.borders > 0 && (format.borders & kBorderSides)) {
            uint8_t sides = 0;
            if (format.borders & kBorderLeft) sides |= kImpLeft;
            if (format.borders & kBorderTop) sides |= kImpTop;
            if (format.borders & kBorderRight) sides |= kImpRight;
            if (format.borders & kBorderBottom) sides |= kImpBottom;
            importer->SetImpBorders(focus, kind, sides);
        }
        if (format.borders > 0 && (format.borders & kBorderShaded))
            importer->SetImpFill(focus, kind, kShadeColour);
        if (format.alignment != kLetterNone) {
            const uint32_t code = AlignmentCode(format.alignment);
            const auto set = [&](uint32_t c) {
                TValue value(kTypeCode, uintptr_t(c));
                return importer->SetImpProp(focus, kind, kPropCellHorizontalAlign, &value);
            };
            // The refusal can come back as a status or as an error, so both are brought to one
            // value; other exceptions go on to the outer handler.
            int32_t status = 0;
            try {
                status = set(code);
            } catch (CException* e) {
                auto* error = dynamic_cast<CErrorException*>(e);
                if (!error || error->ErrorCode() != kStatusAlignmentRefused) throw;
                e->Release();
                status = kStatusAlignmentRefused;
            }
            // General falls back to left and decimal to right; another code is tried once more as
            // it is.
            if (status == kStatusAlignmentRefused)
                set(code == kAlignGeneral   ? kAlignLeft
                    : code == kAlignDecimal ? kAlignRight
                                            : code);
        }
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        // What the sheet refused ends this format; the steps done stay.
        e->Release();
    }
}

void CSYLKTranslator::LookupCellFormat(uint16_t row, uint16_t col, int16_t* picture,
                                       uint16_t* encoding) const {
    *picture = -1;
    *encoding = 0;
    // Picture and encoding are looked up apart, from the narrowest list to the widest. A cell
    // entry without a picture still gives its encoding, while the picture comes from the row, the
    // column or the default.
    const auto take = [&](const std::unordered_map<uint32_t, TSylkEntry>& list, uint32_t key) {
        const auto at = list.find(key);
        if (at == list.end()) return;
        if (*picture < 0 && at->second.picture > 0) *picture = at->second.picture;
        if (*encoding == 0) *encoding = at->second.encoding;
    };
    take(cellFormats, Key(row, col));
    take(rowFormats, Key(row, 0xFFFF));
    take(columnFormats, Key(0xFFFF, col));
    if (*picture < 0) *picture = defaultPicture;
    if (*encoding == 0) *encoding = defaultEncoding;
}

bool CSYLKTranslator::PictureShowsDates(int16_t picture) const {
    return picture >= 1 && static_cast<size_t>(picture) <= pictures.size() &&
           pictures[static_cast<size_t>(picture) - 1].dates;
}

// Element n belongs to the picture that a cell names with Pn, since the list keeps the order of
// the P records.
std::vector<int32_t> CSYLKTranslator::PictureFormats() const {
    std::vector<int32_t> out;
    for (const TSylkPicture& p : pictures)
        out.push_back(p.format);
    return out;
}

std::vector<int32_t> CSYLKTranslator::FontStyles() const {
    std::vector<int32_t> out;
    for (const TSylkFont& f : fonts)
        out.push_back(f.charStyle);
    return out;
}

// Must run after the last ApplyFormat and LookupCellFormat, since it empties the lists that both
// read.
void CSYLKTranslator::EndFormats() {
    auto* document = dynamic_cast<CMivoDocument*>(documentToken.Object());
    CFormatList* list = document ? document->FormatList() : nullptr;
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    // The uses the import held: a format or style no cell took goes with its last one.
    const auto release = [](auto&& give) {
        // Each release has its own handler, so one that fails does not keep the others from being
        // given back.
        try {
            give();
        } catch (CException* e) {
            e->Release();
        }
    };
    // A new format is named, and its name holds a use: one no cell took goes with it.
    if (list)
        for (const TSylkPicture& p : pictures)
            if (p.made)
                release([&] {
                    const auto index = static_cast<int16_t>(p.format);
                    list->DeleteAt(index);
                    // Once the import's own use is gone, a count of 1 is the name's. A format that
                    // a cell took or the document had before is left alone.
                    if (!p.used && list->UseCountAt(index) == 1) list->DeleteAt(index);
                });
    if (styles)
        for (const TSylkFont& f : fonts)
            if (f.charStyle > 0) release([&] { styles->DeleteAt(f.charStyle); });
    pictures.clear();
    fonts.clear();
    cellFormats.clear();
    rowFormats.clear();
    columnFormats.clear();
    // Set back so that a default read from one file's D field does not carry into the next import.
    defaultAlignment = kAlignDecimal;
}
