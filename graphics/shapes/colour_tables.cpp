/*
 * Serves colour tables as packed floats, whether they come from a stream, a colour set or a fixed
 * pair of entries. Two converters wrap another table, hold a reference to it and turn its entries
 * into another colour kind at the moment they are asked for. GetEntries follows one contract
 * throughout: it writes the entries that exist to out and returns how many, which may be fewer
 * than count or 0. The caller must provide room for every channel of each entry requested.
 */
#include "graphics/shapes/colour_tables.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/values/colour.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Sorvex {

namespace {

// A 16-bit component as a float from 0 to 1: v × 65537 / 2^32, that is v / 65535.
float ComponentOf(uint16_t v) {
    // 65535 × 65537 is 2^32 − 1, a hair under 1 as a double, and the cast to float rounds it to
    // exactly 1.0.
    return static_cast<float>(double(v) * 65537.0 / 4294967296.0);
}

// Entries first .. first + n − 1 of a table of `count` entries: n, 0 for a first outside it.
int32_t EntriesFrom(int32_t first, int32_t count, int32_t entries) {
    if (first < 0 || first >= entries || count < 1) return 0;
    // Subtracting avoids the overflow that first + count could cause. With 10 entries, first = 8
    // and count = 5 give 2.
    return std::min(count, entries - first);
}

} // namespace

XQDClut::XQDClut(TStream* stream) {
    if (!stream) ThrowError(kStatusMissing);
    uint16_t rawFlags = 0;
    int16_t size = 0;
    *stream >> seed >> rawFlags >> size;
    flags = static_cast<int16_t>(rawFlags);
    const int32_t headerEnd = stream->GetPos();
    // size is the entry count less one, so 299 means 300 entries and −1 an empty table. The uncut
    // count is kept for the final SetPos: 300 entries end 2400 bytes past the header, although at
    // most 256 are kept.
    const int32_t stored = std::max(int32_t{size} + 1, 0);
    if ((rawFlags & 0x8000) != 0) {
        // Entries in order, each stored whole.
        const int32_t n = std::min(int32_t{size}, 255);
        for (int32_t i = 0; i <= n; ++i) {
            TEntry& e = entries[i];
            *stream >> e.value >> e.red >> e.green >> e.blue;
        }
        lastIndex = static_cast<int16_t>(n < 0 ? -1 : n);
    } else {
        // Entries addressed by their values; the others stay black.
        int32_t last = 0;
        for (int32_t i = 0; i < stored; ++i) {
            int16_t v = 0;
            *stream >> v;
            // An entry is 8 bytes and its value has just been read, so the 6 bytes of its colour
            // are skipped to keep the next read in step.
            if (v < 0 || v > 255) {
                stream->SetPos(6, 1);
                continue;
            }
            TEntry& e = entries[v];
            e.value = static_cast<uint16_t>(v);
            *stream >> e.red >> e.green >> e.blue;
            // Tracks the highest value, not the number read: entries for 0 and 200 make lastIndex
            // 200. A repeated value overwrites the earlier colour.
            last = std::max(last, int32_t{v});
        }
        lastIndex = static_cast<int16_t>(last);
    }
    // Behind all the table's entries, however many were kept.
    stream->SetPos(headerEnd + stored * 8);
}

int32_t XQDClut::GetEntries(int32_t first, int32_t count, float* out) {
    const int32_t n = EntriesFrom(first, count, Count());
    for (int32_t i = 0; i < n; ++i) {
        const TEntry& e = entries[first + i];
        *out++ = ComponentOf(e.red);
        *out++ = ComponentOf(e.green);
        *out++ = ComponentOf(e.blue);
    }
    return n;
}

int32_t XColorSetClut::GetEntries(int32_t first, int32_t count, float* out) {
    const int32_t n = EntriesFrom(first, count, Count());
    if (n == 0) return 0;
    std::vector<TSetColor> got(static_cast<size_t>(n));
    // The set may deliver fewer colours than asked for, so the loop and the result go by what was
    // read.
    const int32_t read = colors.GetColors(got.data(), n, first);
    for (int32_t i = 0; i < read; ++i) {
        *out++ = ComponentOf(got[i].red);
        *out++ = ComponentOf(got[i].green);
        *out++ = ComponentOf(got[i].blue);
    }
    return read;
}

int32_t XBlackWhiteCLUT::GetEntries(int32_t first, int32_t count, float* out) {
    // Each entry is two floats: entry 1 lies at values[2] and values[3].
    const int32_t n = EntriesFrom(first, count, 2);
    for (int32_t i = 0; i < n; ++i) {
        *out++ = values[2 * (first + i)];
        *out++ = values[2 * (first + i) + 1];
    }
    return n;
}

XColorWorldCLUTConverter::XColorWorldCLUTConverter(ICLUT* s, int32_t kind, CColorWorld* w,
                                                   bool invert)
    : source(s), targetKind(kind), world(w), inverted(invert) {
    // Thrown before any AddRef, because the destructor does not run for an object whose
    // constructor throws. A null world is allowed and leaves the colours unmatched.
    if (!source) ThrowError(kStatusMissing);
    source->AddRef();
    if (world) world->AddRef();
}

XColorWorldCLUTConverter::~XColorWorldCLUTConverter() {
    source->Release();
    if (world) world->Release();
}

int32_t XColorWorldCLUTConverter::ChannelCount() {
    const int32_t alpha = source->AlphaCount() != 0 ? 1 : 0;
    switch (targetKind) {
    // This kind drops the source's alpha; the others below add a channel for it.
    case kBitmapOneComponent: return 1;
    case kBitmapGray: return 1 + alpha;
    case kBitmapRGB: return 3 + alpha;
    case kBitmapCMYK: return 4 + alpha;
    default: return 0;
    }
}

int32_t XColorWorldCLUTConverter::GetEntries(int32_t first, int32_t count, float* out) {
    if (count < 1) return 0;
    const int32_t channels = source->ChannelCount();
    if (channels < 1) return 0;
    std::vector<float> in(static_cast<size_t>(count) * static_cast<size_t>(channels));
    // Holds the source's answer within the buffer, which was sized for count entries; a negative
    // answer counts as none.
    const int32_t n = std::clamp(source->GetEntries(first, count, in.data()), 0, count);
    const bool alpha = source->AlphaCount() != 0;
    std::vector<TSetColor> records(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const float* e = in.data() + size_t(i) * size_t(channels);
        uint16_t r[4] = {};
        for (int32_t j = 0; j < std::min(channels, 4); ++j) {
            const double scaled = std::clamp(double(e[j]), 0.0, 1.0) * 65535.0;
            // The cast truncates: 0.5 × 65535 = 32767.5 becomes 32767, or 32768 once inverted.
            // Alpha, the last channel, is left out of the inversion.
            auto v = static_cast<uint16_t>(scaled);
            if (inverted && !(alpha && j == channels - 1)) v = static_cast<uint16_t>(65535 - v);
            r[j] = v;
        }
        std::memcpy(&records[size_t(i)], r, sizeof r);
    }
    // Matches the whole request in one call and in place, so the records read back below are
    // already in the target's colours.
    if (world && n > 0) world->MatchColors(records.data(), n);
    const int32_t outChannels = ChannelCount();
    for (int32_t i = 0; i < n; ++i) {
        uint16_t r[4];
        std::memcpy(r, &records[size_t(i)], sizeof r);
        // A record holds four components. CMYK with alpha has five channels, so its fifth is taken
        // from the source's floats instead.
        for (int32_t j = 0; j < std::min(outChannels, 4); ++j)
            *out++ = ComponentOf(r[j]);
        // The alpha of an RGB table with alpha, unchanged behind the four inks.
        if (targetKind == kBitmapCMYK && alpha)
            *out++ = channels >= 4 ? in[size_t(i) * size_t(channels) + 3] : 1.0f;
    }
    return n;
}

XCLUTColorSpaceConverter::XCLUTColorSpaceConverter(ICLUT* s, int32_t kind)
    : source(s), targetKind(kind) {
    if (!source) ThrowError(kStatusMissing);
    const int32_t from = source->ColorKind();
    // Only RGB to gray and gray to RGB are accepted, which is why GetEntries can treat every
    // target other than gray as RGB.
    if (!((from == kBitmapRGB && kind == kBitmapGray) || (from == kBitmapGray && kind == kBitmapRGB)))
        ThrowError(kStatusBadParameter);
    source->AddRef();
}

XCLUTColorSpaceConverter::~XCLUTColorSpaceConverter() {
    source->Release();
}

int32_t XCLUTColorSpaceConverter::ChannelCount() {
    const int32_t alpha = source->AlphaCount() != 0 ? 1 : 0;
    switch (targetKind) {
    case kBitmapGray: return 1 + alpha;
    case kBitmapRGB: return 3 + alpha;
    case kBitmapCMYK: return 4;
    default: return 0;
    }
}

int32_t XCLUTColorSpaceConverter::GetEntries(int32_t first, int32_t count, float* out) {
    if (count < 1) return 0;
    const int32_t channels = source->ChannelCount();
    if (channels < 1) return 0;
    std::vector<float> in(static_cast<size_t>(count) * static_cast<size_t>(channels));
    const int32_t n = std::clamp(source->GetEntries(first, count, in.data()), 0, count);
    const bool alpha = source->AlphaCount() != 0;
    for (int32_t i = 0; i < n; ++i) {
        const float* e = in.data() + size_t(i) * size_t(channels);
        // The weights add up to 1, so white stays white; red 0.5, green 1 and blue 0 give 0.15 +
        // 0.59 = 0.74. The index limits keep a short entry from reading into the next one.
        if (targetKind == kBitmapGray) {
            // Double weights, summed in extended precision.
            const long double gray = static_cast<long double>(0.30) * e[0] +
                                     static_cast<long double>(0.59) * e[std::min(1, channels - 1)] +
                                     static_cast<long double>(0.11) * e[std::min(2, channels - 1)];
            *out++ = static_cast<float>(gray);
        } else {
            *out++ = e[0];
            *out++ = e[0];
            *out++ = e[0];
        }
        // Alpha is the source entry's last channel and goes out last, filling the extra place
        // ChannelCount reports.
        if (alpha) *out++ = e[channels - 1];
    }
    return n;
}

} // namespace Sorvex
