// The metric operations of a style that make tables: from the installed font, and from the
// older stored layout, whose 8-bit codes are turned into characters by the script manager.
#include "graphics/values/style.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/font_metric_kinds.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The first code of an 8-bit encoding that the older width arrays translate; the codes below
// are the same in every encoding.
constexpr int32_t kFirstTranslatedCode = 32;

// One array of widths or pairs of the older layout, in its encoding.
struct TOldPart {
    uint16_t encoding;
    uint8_t precision;
    // Points at the element data the block handed out, not at a copy, so a part may be used only
    // while the block keeps that data.
    const uint8_t* data;
    // In bytes, without the part header.
    int32_t length;
};

// Copies byte by byte because stored data need not be aligned for T. The value is taken in the
// machine's own byte order.
template <typename T>
T ReadMachine(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The first array (the element of the header's kind) and every further part of `partType`.
std::vector<TOldPart> OldParts(const TFMHeader& header, Sorvex::ITaggedAccess* block,
                               uint32_t firstType, uint32_t partType) {
    // The first array has no header of its own and takes encoding and precision from the caller's
    // header. Further parts start with their own header. The order of the result matters: both
    // converters let earlier parts win.
    std::vector<TOldPart> parts;
    int32_t size = 0;
    if (auto* d =
            static_cast<const uint8_t*>(block->FindTyped(header.kind, firstType, &size, false));
        d && size > 0)
        parts.push_back({header.encoding, header.precision, d, size});
    uint32_t tag = 0, type = 0;
    for (auto* d = static_cast<const uint8_t*>(block->First(&tag, &size, &type)); d;
         d = static_cast<const uint8_t*>(block->Next(&tag, &size, &type))) {
        // The length check keeps the header read inside the element and the remaining length from
        // going negative. An element that is just a header gives a part of length 0.
        if (tag != kMetricOldPart || type != partType || size < int32_t(kFMHeaderBytes)) continue;
        const TFMHeader h = TFMHeader::Read(d);
        parts.push_back(
            {h.encoding, h.precision, d + kFMHeaderBytes, size - int32_t(kFMHeaderBytes)});
    }
    return parts;
}

// The character of an 8-bit code; 0 when the encoding has none for it.
char16_t CharacterOfCode(uint16_t encoding, uint8_t code) {
    int32_t used = 0;
    const char16_t c = gScriptMngr->TranslateToUnicode(encoding, &code, 1, &used);
    // The code must be a whole character by itself: a translation that does not use exactly one
    // byte counts as none. Callers skip 0, so a code that translates to U+0000 is skipped too.
    return used == 1 && c != kReplacementCharacter ? c : 0;
}

// Must be true before CharacterOfCode is called, which uses the script manager without checking
// it.
bool KnownEncoding(uint16_t encoding) {
    return gScriptMngr && gScriptMngr->HasEncoding(encoding);
}

// Reads four 32-bit values from the block. Size and flags come from the header, and just the flags
// in kMetricStoredFlags are passed on.
TFMTable* ConvertOldVertical(const TFMHeader& header, Sorvex::ITaggedAccess* block) {
    int32_t size = 0;
    auto* d = static_cast<const uint8_t*>(
        block->FindTyped(kMetricVertical, kMetricTypeOldVertical, &size, false));
    if (!d) return nullptr;
    int32_t values[4] = {};
    // Any other length gives the table size 0, and such a table is dropped.
    if (size != kOldVerticalBytes || header.size <= 0) return nullptr;
    for (int i = 0; i < 4; ++i)
        values[i] = ReadMachine<int32_t>(d + 4 * i);
    return new TFMVerticalMetric(header.size, values, header.flags & kMetricStoredFlags);
}

// Merges all usable parts into one table at the lowest precision among them. The first usable part
// creates the table, and later ones fill characters that still have no width.
TFMTable* ConvertOldWidths(const TFMHeader& header, Sorvex::ITaggedAccess* block) {
    TFMWidthTable* table = nullptr;
    for (const TOldPart& part :
         OldParts(header, block, kMetricTypeOldWidthArray, kMetricTypeOldWidths)) {
        if (!KnownEncoding(part.encoding) || part.precision > 16) continue;
        // Widths take two bytes each, so an odd last byte is ignored.
        const int32_t count = std::min(part.length / 2, kOldCodeCount);
        auto width = [&](int32_t i) { return ReadMachine<int16_t>(part.data + 2 * i); };
        int shift = 0;
        if (!table) {
            table =
                new TFMWidthTable(header.size, part.precision, header.flags & kMetricStoredFlags);
            // In this range 0 marks a width not yet filled, which the merge below tests for. Above
            // it, kMetricAbsent does that job.
            for (uint32_t c = 0; c < 0x80; ++c)
                table->SetEntry(c, 0);
            // Runs for the first usable part alone. The table has just been made with that part's
            // precision, so these widths need no shift.
            for (int32_t i = 0; i < std::min(count, kFirstTranslatedCode); ++i)
                table->SetEntry(uint32_t(i), width(i));
        } else if (table->Precision() > part.precision) {
            // The table is finer than the part, so what it already holds is made coarser. The
            // part's own widths then go in unshifted.
            table->LowerPrecision(table->Precision() - part.precision);
        } else {
            // The part is at least as fine as the table, so its widths are shifted down: with part
            // precision 10 and table precision 6 the shift is 4, and a stored 160 becomes 10.
            shift = part.precision - table->Precision();
        }
        for (int32_t i = kFirstTranslatedCode; i < count; ++i) {
            const char16_t c = CharacterOfCode(part.encoding, uint8_t(i));
            if (c == 0) continue;
            const int16_t w = int16_t(width(i) >> shift);
            if (c < 0x80) {
                // A width of 0 from an earlier part looks unfilled here and gives way to a later
                // part's width.
                if (table->Width(c) == 0) table->SetEntry(c, w);
            } else if (table->Width(c) == kMetricAbsent) {
                table->InsertWidth(c, w);
            }
        }
    }
    // One part of precision 0 is enough to bring the whole table down to 0, and then no table is
    // returned.
    if (table && table->Precision() == 0) {
        table->Release();
        return nullptr;
    }
    return table;
}

TFMTable* ConvertOldKerning(const TFMHeader& header, Sorvex::ITaggedAccess* block) {
    std::vector<TFMPair> pairs;
    // Tells apart no part in a known encoding, which gives null, from known parts without a usable
    // pair, which give an empty table.
    bool any = false;
    for (const TOldPart& part :
         OldParts(header, block, kMetricTypeOldPairArray, kMetricTypeOldKerning)) {
        if (!KnownEncoding(part.encoding)) continue;
        any = true;
        const int32_t count = part.length / int32_t(kOldPairBytes);
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* p = part.data + kOldPairBytes * size_t(i);
            const char16_t a = CharacterOfCode(part.encoding, p[0]);
            const char16_t b = CharacterOfCode(part.encoding, p[1]);
            // An entry is two code bytes and a 16-bit amount. It is dropped when either code has
            // no character.
            if (a && b) pairs.push_back({a, b, ReadMachine<int16_t>(p + 2)});
        }
    }
    if (!any) return nullptr;
    // Stable, so that pairs comparing equal stay in reading order and the erase below removes the
    // later ones.
    std::stable_sort(pairs.begin(), pairs.end());
    // A pair named twice keeps its first amount: repeated pairs cannot be searched or stored.
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const TFMPair& x, const TFMPair& y) { return x.Key() == y.Key(); }),
                pairs.end());
    return new TFMKernTable(std::move(pairs), 0, header.flags & kMetricStoredFlags);
}

} // namespace

// Field offsets are fixed: kind 0, size 4, encoding 8, precision 10, flags 11. The caller must
// supply at least 12 readable bytes.
TFMHeader TFMHeader::Read(const uint8_t* data) {
    TFMHeader h;
    h.kind = ReadMachine<uint32_t>(data);
    h.size = ReadMachine<int32_t>(data + 4);
    h.encoding = ReadMachine<uint16_t>(data + 8);
    h.precision = data[10];
    h.flags = data[11];
    return h;
}

bool RStyle::IsWidthTableLinear(IVLUnknown* font, Fixed size) {
    if (!font) return false;
    IVLUnknown* found = font->AcquireInterface(TPX::IID_IFontMetricSource);
    if (!found) return false;
    // Takes over the reference from AcquireInterface and releases it on return.
    TempRef<TPX::IFontMetricSource> held(static_cast<TPX::IFontMetricSource*>(found));
    return held->ScalesLinearly(size);
}

// The flags are not used.
TFMTable* RStyle::CreateWidthTable(IVLUnknown* font, Fixed size, uint16_t) {
    return TFMWidthTable::FromFont(font, size);
}

TFMTable* RStyle::CreateKernTable(IVLUnknown* font) {
    return TFMKernTable::FromFont(font);
}

TFMTable* RStyle::CreateVerticalMetricTable() {
    Sorvex::TTextStyleData* data = TextData();
    if (!data) ThrowError(kStatusMissing);
    // The font is prepared on demand. With no font set, PreparedFont() can still be null when it
    // is passed on.
    if (!data->PreparedFont()) data->PrepareFont();
    return TFMVerticalMetric::FromFont(data->PreparedFont(), data->GetSize());
}

// Picks the converter by the header's kind. A missing block or an unknown kind gives null, not an
// exception.
TFMTable* RStyle::ConvertMetricFormat(const TFMHeader& header, Sorvex::ITaggedAccess* block) {
    if (!block) return nullptr;
    switch (header.kind) {
    case kMetricVertical:
        return ConvertOldVertical(header, block);
    case kMetricWidths:
        return ConvertOldWidths(header, block);
    case kMetricKerning:
        return ConvertOldKerning(header, block);
    default:
        return nullptr;
    }
}
