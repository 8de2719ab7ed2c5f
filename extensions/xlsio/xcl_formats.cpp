#include "extensions/xlsio/xcl_formats.h"

#include "calc/format/format_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/xlsio/module_entry.h"
#include "storage/documents/mivo_document.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/xlsio/xcl_translator.h"
#include "text/styles/char_style.h"

#include <cstring>

TClass CXFServer::sClass(kCXFServerClassTag, kCFixedListClassTag, 0, &CXFServer::RegisterClass);
TClass CXCLFontServer::sClass(kCXCLFontServerClassTag, kCFixedListClassTag, 0,
                              &CXCLFontServer::RegisterClass);

namespace {

// An XF record as kept: its body, as long as the version writes it (BIFF4 12 bytes, BIFF5 16,
// BIFF8 20).
constexpr int16_t kXFElementBytes = 20;
constexpr size_t kXFBytes4 = 12, kXFBytes5 = 16, kXFBytes8 = 20;
// The protection and parent word: bit 0 locked, bit 2 a style XF, bits 4 to 15 the parent.
constexpr uint16_t kXFLocked = 0x0001;
constexpr uint16_t kXFStyle = 0x0004;
constexpr int kXFParentShift = 4;
// The alignment bits: horizontal in bits 0 to 2, wrap in bit 3, vertical from bit 4 (two bits
// in BIFF4, three later); the orientation in bits 6 and 7 (BIFF4) or 8 and 9 (BIFF5).
constexpr uint16_t kXFHorizontalMask = 0x07;
constexpr uint16_t kXFWraps = 0x08;
constexpr int kXFVerticalShift = 4;
constexpr uint16_t kXFVerticalMask4 = 0x03, kXFVerticalMask = 0x07;
constexpr int kXFOrientationShift4 = 6, kXFOrientationShift5 = 8;
constexpr uint16_t kXFOrientationMask = 0x03;
// A STYLE record's XF word: the low 12 bits the XF, bit 15 a built-in style, whose id byte
// follows (0: Normal).
constexpr uint16_t kStyleXFMask = 0x0FFF;
constexpr uint16_t kStyleBuiltIn = 0x8000;
// Orientations and rotations.
constexpr uint8_t kOrientStacked = 1, kOrientCounterClockwise = 2, kOrientClockwise = 3;
constexpr uint8_t kRotationStacked = 255;
constexpr uint8_t kRotation90First = 46, kRotation90Last = 90;
constexpr uint8_t kRotation270First = 136, kRotation270Last = 180;
// The cell properties and the type of their four-character codes.
constexpr uint32_t kTypeCode = 0x8D000;
// The sheet refuses a justified or general alignment for text that runs vertically.
constexpr int32_t kStatusAlignmentRefused = kStatusCellStyleVerticalBaseline;

// Fill colours of 64 and above are the system's window colours, which fill nothing.
constexpr uint8_t kXclSystemColours = 64;
// The character style of a cell (a text style reference).
constexpr uint32_t kPropCharStyle = 0x147411A;

uint16_t Word(const uint8_t* b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

int32_t SetCode(TSpImporter* importer, const void* part, uint32_t kind, uint32_t property,
                uint32_t code) {
    TValue value(kTypeCode, uintptr_t(code));
    return importer->SetImpProp(part, kind, property, &value);
}

} // namespace

CXFServer::CXFServer() : CFixedList(nullptr, kXFElementBytes, 0, 0, 0, 0) {}

void CXFServer::Unbind() {
    owner = nullptr;
    while (Count() > 0)
        DeleteAt(Count());
}

void CXFServer::ReadXF(const TBIFFRecord& record) {
    const uint16_t version = owner ? owner->Version() : 0;
    const size_t length = version == kBIFF4 ? kXFBytes4 : version >= kBIFF8 ? kXFBytes8 : kXFBytes5;
    // A record too short for its version's fields is damaged.
    if (record.body.size() < length) ThrowError(kStatusXclUnreadable);
    uint8_t element[kXFElementBytes] = {};
    std::memcpy(element, record.body.data(), length);
    InsertBefore(Count() + 1, element, true);
}

void CXFServer::ReadStyle(const TBIFFRecord& record) {
    if (normalXF != 0xFFFF || record.body.size() < 3) return;
    const uint16_t word = Word(record.body.data(), 0);
    // The built-in style with id 0 is Normal.
    if ((word & kStyleBuiltIn) && record.body[2] == 0) normalXF = word & kStyleXFMask;
}

bool CXFServer::Fields(uint16_t xf, TXclXF* out) {
    if (xf >= Count()) return false;
    uint8_t b[kXFElementBytes];
    GetAt(xf + 1, b);
    const uint16_t version = owner ? owner->Version() : 0;
    TXclXF x;
    uint16_t protection, alignment;
    if (version == kBIFF4) {
        x.font = b[0];
        x.format = b[1];
        protection = Word(b, 2);
        alignment = b[4];
        x.vertical = (alignment >> kXFVerticalShift) & kXFVerticalMask4;
        x.orientation = (alignment >> kXFOrientationShift4) & kXFOrientationMask;
    } else {
        x.font = Word(b, 0);
        x.format = Word(b, 2);
        protection = Word(b, 4);
        alignment = Word(b, 6);
        x.vertical = (alignment >> kXFVerticalShift) & kXFVerticalMask;
        x.orientation =
            version >= kBIFF8
                ? b[7]
                : static_cast<uint8_t>((alignment >> kXFOrientationShift5) & kXFOrientationMask);
    }
    // The border lines and the fill pattern with its colour (BIFF5 and BIFF8).
    if (version >= kBIFF8) {
        const uint16_t lines = Word(b, 10);
        const uint32_t pattern = Word(b, 16) >> 10;
        for (int side = 0; side < 4; ++side)
            if ((lines >> (4 * side)) & 0xF) x.borders |= static_cast<uint8_t>(1 << side);
        if (pattern & 0x3F) x.fill = static_cast<uint8_t>(Word(b, 18) & 0x7F);
    } else if (version != kBIFF4) {
        const uint32_t low = Word(b, 8) | (uint32_t{Word(b, 10)} << 16);
        const uint16_t high = Word(b, 12);
        const uint8_t sides[4] = {
            static_cast<uint8_t>((high >> 3) & 7), static_cast<uint8_t>((high >> 6) & 7),
            static_cast<uint8_t>(high & 7), static_cast<uint8_t>((low >> 22) & 7)};
        for (int side = 0; side < 4; ++side)
            if (sides[side]) x.borders |= static_cast<uint8_t>(1 << side);
        if ((low >> 16) & 0x3F) x.fill = static_cast<uint8_t>(low & 0x7F);
    }
    x.locked = protection & kXFLocked;
    x.style = protection & kXFStyle;
    x.parent = protection >> kXFParentShift;
    x.horizontal = alignment & kXFHorizontalMask;
    x.wraps = alignment & kXFWraps;
    *out = x;
    return true;
}

bool CXFServer::Stacked(const TXclXF& x) const {
    const uint16_t version = owner ? owner->Version() : 0;
    return version >= kBIFF8 ? x.orientation == kRotationStacked : x.orientation == kOrientStacked;
}

uint32_t CXFServer::Rotation(const TXclXF& x) const {
    const uint16_t version = owner ? owner->Version() : 0;
    if (version < kBIFF8) {
        if (x.orientation == kOrientStacked || x.orientation == kOrientClockwise)
            return kXclRotation270;
        return x.orientation == kOrientCounterClockwise ? kXclRotation90 : kXclRotationNone;
    }
    if (x.orientation >= kRotation90First && x.orientation <= kRotation90Last)
        return kXclRotation90;
    if ((x.orientation >= kRotation270First && x.orientation <= kRotation270Last) ||
        x.orientation == kRotationStacked)
        return kXclRotation270;
    return kXclRotationNone;
}

uint32_t CXFServer::HorizontalAlignment(const TXclXF& x) const {
    const uint32_t r = Rotation(x);
    if (r == kXclRotationNone) {
        switch (x.horizontal) {
        case 1:
            return kXclAlignLeft;
        case 2:
        case 6:
            return kXclAlignCentre;
        case 3:
            return kXclAlignRight;
        case 5:
            return kXclAlignJustify;
        default:
            return kXclAlignGeneral;
        }
    }
    // Turned text: the line runs up or down the cell, so its vertical alignment places it
    // across.
    switch (x.vertical) {
    case 0:
        return r == kXclRotation270 ? kXclAlignLeft : kXclAlignRight;
    case 1:
        return kXclAlignCentre;
    case 2:
        return r == kXclRotation270 ? kXclAlignRight : kXclAlignLeft;
    case 3:
        return kXclAlignJustify;
    default:
        return kXclAlignGeneral;
    }
}

uint32_t CXFServer::VerticalAlignment(const TXclXF& x) const {
    const uint32_t r = Rotation(x);
    if (r == kXclRotationNone) {
        switch (x.vertical) {
        case 0:
        case 3:
            return kXclAlignTop;
        case 1:
            return kXclAlignMiddle;
        case 2:
            return kXclAlignBottom;
        default:
            return kXclAlignStandard;
        }
    }
    switch (x.horizontal) {
    case 0:
        return Stacked(x) ? kXclAlignMiddle : kXclAlignBottom;
    case 1:
        return r == kXclRotation270 ? kXclAlignBottom : kXclAlignTop;
    case 2:
    case 6:
        return kXclAlignMiddle;
    case 3:
        return r == kXclRotation270 ? kXclAlignTop : kXclAlignBottom;
    case 5:
        return kXclAlignTop;
    default:
        return kXclAlignStandard;
    }
}

bool CXFServer::ApplyXF(TSpImporter* importer, const void* part, uint32_t partKind, uint16_t xf,
                        TXclXF* copy) {
    if (copy) *copy = TXclXF();
    TXclXF x;
    if (!owner || !owner->FormatsOption() || !importer || !Fields(xf, &x)) return false;
    // A property equal to the style XF's is left to the sheet; a cell XF on the Normal style
    // (XF 0) sets them all.
    TXclXF p;
    const bool compare = !x.style && x.parent != 0 && Fields(x.parent, &p);
    // The character style of the XF's font.
    if (CXCLFontServer* fonts = owner->FontTable()) {
        const int16_t style = fonts->CharStyle(x.font);
        if (style > 0) {
            TValue value(kTypeTextStyleRef, uintptr_t(static_cast<uint32_t>(style)));
            importer->SetImpProp(part, partKind, kPropCharStyle, &value);
        }
    }
    // The number format, made in the document on first use.
    const int32_t format = owner->DocumentFormat(x.format);
    if (format > 0 && (!compare || format != owner->DocumentFormat(p.format))) {
        TValue value(kTypeFormatReference, uintptr_t(FormatReference(0, format)));
        importer->SetImpProp(part, partKind, kPropValueFormat, &value);
    }
    if (!compare || x.locked != p.locked)
        SetCode(importer, part, partKind, kPropCellProtection,
                x.locked ? kXclLocked : kXclNotLocked);
    const uint32_t horizontal = HorizontalAlignment(x);
    if (!compare || horizontal != HorizontalAlignment(p)) {
        int32_t status = 0;
        try {
            status = SetCode(importer, part, partKind, kPropCellHorizontalAlign, horizontal);
        } catch (CException* e) {
            auto* error = dynamic_cast<CErrorException*>(e);
            if (!error || error->ErrorCode() != kStatusAlignmentRefused) throw;
            e->Release();
            status = kStatusAlignmentRefused;
        }
        // The refusal is set once more, a justified or general alignment as left.
        if (status == kStatusAlignmentRefused) {
            const bool loose = horizontal == kXclAlignJustify || horizontal == kXclAlignGeneral;
            SetCode(importer, part, partKind, kPropCellHorizontalAlign,
                    loose ? kXclAlignLeft : horizontal);
        }
    }
    const uint32_t rotation = Rotation(x);
    if (!compare || rotation != Rotation(p))
        SetCode(importer, part, partKind, kPropCellRotation, rotation);
    SetCode(importer, part, partKind, kPropCellVerticalAlign, VerticalAlignment(x));
    if (x.borders) importer->SetImpBorders(part, partKind, x.borders);
    if (x.fill < kXclSystemColours)
        importer->SetImpFill(part, partKind, owner->ColorRGB(x.fill, false));
    if (copy) *copy = x;
    return true;
}

// ---- number formats ----

namespace {

// The built-in number formats by BIFF index (item i: index i - 1), and the most FORMAT records
// one workbook keeps.
constexpr int16_t kBuiltInFormatList = 20853;
constexpr int32_t kBuiltInFormatCount = 50;
constexpr size_t kMostFormats = 4096;
constexpr uint16_t kFormatTextLimit = 255;
constexpr char16_t kTextFormat[] = u"@";
constexpr char16_t kGeneralFormat[] = u"General";
constexpr int32_t kGeneralFormatIndex = 1;

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// True for an elapsed-time bracket's inside ("h", "mm", "ss"): one of h, m or s, repeated.
// Colours such as "Magenta" start with the same letters and are not one.
bool IsElapsedTime(const std::u16string& inside) {
    if (inside.empty()) return false;
    const char16_t first = Lower(inside[0]);
    if (first != u'h' && first != u'm' && first != u's') return false;
    for (const char16_t c : inside)
        if (Lower(c) != first) return false;
    return true;
}

bool IsGeneral(const std::u16string& text) {
    if (text.size() != 7) return false;
    for (size_t i = 0; i < 7; ++i)
        if (Lower(text[i]) != Lower(kGeneralFormat[i])) return false;
    return true;
}

// Calls `each` for the characters of a format text that are codes: not quoted, not escaped,
// not in brackets, not the character a "_" (a space as wide as it) or "*" (a fill) names.
template <typename F>
void ForEachCode(const std::u16string& text, F each) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'"') {
            const size_t end = text.find(u'"', i + 1);
            i = end == std::u16string::npos ? text.size() : end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const size_t end = text.find(u']', i + 1);
            i = end == std::u16string::npos ? text.size() : end;
        } else {
            each(c);
        }
    }
}

} // namespace

bool CXCLTranslator::FormatShowsDates(const std::u16string& text) {
    bool date = false;
    ForEachCode(text, [&](char16_t c) {
        switch (Lower(c)) {
        case u'd':
        case u'm':
        case u'y':
        case u'h':
        case u's':
            date = true;
            break;
        default:
            break;
        }
    });
    // An elapsed time ("[h]:mm") is a duration, which the sheet keeps as a number.
    for (size_t at = text.find(u'['); at != std::u16string::npos; at = text.find(u'[', at + 1)) {
        const size_t end = text.find(u']', at + 1);
        if (end == std::u16string::npos) break;
        if (IsElapsedTime(text.substr(at + 1, end - at - 1))) return false;
    }
    return date;
}

std::u16string CXCLTranslator::PictureOfFormat(const std::u16string& text) {
    // Brackets name colours, conditions, locales and elapsed times: a condition and a colour
    // stay (the picture finds or makes the colour's fill style), as does a locale's currency
    // symbol; the locale itself is left out. "_x" (a space as wide as x) and "*x" (x filling the
    // cell) stay.
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'"') {
            const size_t end = text.find(u'"', i + 1);
            const size_t stop = end == std::u16string::npos ? text.size() : end + 1;
            out.append(text, i, stop - i);
            i = stop - 1;
        } else if (c == u'\\') {
            out.push_back(c);
            if (i + 1 < text.size()) out.push_back(text[++i]);
        } else if (c == u'_' || c == u'*') {
            out.push_back(c);
            if (i + 1 < text.size()) out.push_back(text[++i]);
        } else if (c == u'[') {
            const size_t end = text.find(u']', i + 1);
            const std::u16string inside =
                text.substr(i + 1, (end == std::u16string::npos ? text.size() : end) - i - 1);
            if (!inside.empty() && (inside[0] == u'<' || inside[0] == u'>' || inside[0] == u'=')) {
                out += u"[" + inside + u"]";
            } else if (inside.size() > 1 && inside[0] == u'$') {
                const size_t dash = inside.find(u'-');
                const std::u16string symbol = inside.substr(
                    1, dash == std::u16string::npos ? std::u16string::npos : dash - 1);
                if (!symbol.empty()) out += u"\"" + symbol + u"\"";
            } else if (IsElapsedTime(inside)) {
                out += inside;
            } else if (!inside.empty()) {
                out += u"[" + inside + u"]";
            }
            i = end == std::u16string::npos ? text.size() : end;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void CXCLTranslator::ReadFormat(const TBIFFRecord& record) {
    TBIFFReader in(record);
    const uint16_t biffIndex = in.U16();
    std::u16string text;
    if (version >= kBIFF8) {
        const uint16_t length = in.U16();
        TempRef<CStr> s(ReadBIFFString(in, length));
        text = s->ToUTF16();
    } else {
        const uint8_t length = in.U8();
        TempRef<CStr> s(ReadBIFFString(in, length));
        text = s->ToUTF16();
    }
    if (text.size() > kFormatTextLimit) text.resize(kFormatTextLimit);
    const size_t at = version == kBIFF4 ? static_cast<size_t>(biff4Formats++) : biffIndex;
    if (at >= kMostFormats) return;
    if (formatIndexes.size() <= at) formatIndexes.resize(at + 1);
    TFormatEntry& entry = formatIndexes[at];
    // A later record of the same index replaces the text; a format already made for the old
    // one stays with the translation until its end.
    entry.defined = true;
    entry.text = std::move(text);
    entry.format = 0;
}

CXCLTranslator::TFormatEntry* CXCLTranslator::FormatEntry(uint16_t biffIndex) {
    if (biffIndex < formatIndexes.size() && formatIndexes[biffIndex].defined)
        return &formatIndexes[biffIndex];
    // BIFF4 files write every format they use.
    if (version == kBIFF4) return nullptr;
    if (builtInFormats.empty()) {
        // Item i of the list is the built-in format of index i - 1.
        for (int32_t item = 1; item <= kBuiltInFormatCount; ++item) {
            TempRef<CStr> s(ResGetString(kBuiltInFormatList, item, nullptr, XlsModuleDomain()));
            TFormatEntry e;
            if (s) e.text = s->ToUTF16();
            e.defined = !e.text.empty();
            builtInFormats.push_back(std::move(e));
        }
        if (builtInFormats.empty()) builtInFormats.emplace_back();
    }
    if (biffIndex < builtInFormats.size() && builtInFormats[biffIndex].defined)
        return &builtInFormats[biffIndex];
    return nullptr;
}

const std::u16string* CXCLTranslator::FormatText(uint16_t biffIndex) {
    const TFormatEntry* entry = FormatEntry(biffIndex);
    return entry ? &entry->text : nullptr;
}

int32_t CXCLTranslator::DocumentFormat(uint16_t biffIndex) {
    TFormatEntry* entry = FormatEntry(biffIndex);
    if (!entry) return -1;
    if (entry->format != 0) return entry->format;
    entry->format = -1;
    if (entry->text == kTextFormat || IsGeneral(entry->text)) {
        entry->format = kGeneralFormatIndex;
        return entry->format;
    }
    auto* document = dynamic_cast<CMivoDocument*>(documentToken.Object());
    CFormatList* list = document ? document->FormatList() : nullptr;
    if (!list) return -1;
    const std::u16string picture = PictureOfFormat(entry->text);
    int16_t made = 0;
    try {
        made = list->AcquirePictureFormat(CStr(picture.c_str()));
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
    }
    if (made > 0) {
        madeFormats.push_back(made);
        entry->format = made;
    }
    return entry->format;
}

bool CXCLTranslator::IsDateXF(uint16_t xf) {
    TXclXF x;
    if (!xfTable || !xfTable->Fields(xf, &x)) return false;
    const std::u16string* text = FormatText(x.format);
    return text && FormatShowsDates(*text);
}

void CXCLTranslator::ReleaseFormats() {
    // The uses the translation held: a format no cell took is freed with its last one.
    auto* document = dynamic_cast<CMivoDocument*>(documentToken.Object());
    CFormatList* list = document ? document->FormatList() : nullptr;
    if (list)
        for (int16_t index : madeFormats) {
            try {
                list->DeleteAt(index);
            } catch (CException* e) {
                if (dynamic_cast<CCancelException*>(e)) throw;
                e->Release();
            }
        }
    madeFormats.clear();
    formatIndexes.clear();
    builtInFormats.clear();
}
