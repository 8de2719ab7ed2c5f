// Colour tables (`ICLUT`) of indexed bitmaps: a QuickDraw colour table read from a stream, a
// table over a colour set, the fixed two-entry gray-and-alpha table, and a wrapper that turns
// the entries of another table from RGB to gray or back. Tables are immutable once made.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/values/colour_set.h"

#include <cstdint>

class CColorWorld;
class TStream;

namespace Sorvex {

// A QuickDraw colour table: seed, flags, size (entries − 1), then entries of value, red, green,
// blue, all 16-bit in the stream's byte order. With bit 15 of the flags the entries come in
// order (at most 256 kept); otherwise each entry's value is its index (values outside 0 to 255
// are skipped). The stream is left behind all the table's entries, however many were kept; a
// stream that ends inside the table throws as its reads do.
class XQDClut final : public XBase<TInterfaceList<ICLUT>> {
public:
    explicit XQDClut(TStream* stream);

    int32_t Count() override { return lastIndex + 1; }
    int32_t ColorKind() override { return kBitmapRGB; }
    int32_t AlphaCount() override { return 0; }
    int32_t ChannelCount() override { return 3; }
    int32_t GetEntries(int32_t first, int32_t count, float* out) override;

    int32_t Seed() const { return seed; }
    int16_t Flags() const { return flags; }

private:
    struct TEntry {
        uint16_t value, red, green, blue;
    };
    int32_t seed = 0;
    int16_t flags = 0;
    int16_t lastIndex = -1;
    TEntry entries[256] = {};
};

// The colours of a colour set, as RGB entries.
class XColorSetClut final : public XBase<TInterfaceList<ICLUT>> {
public:
    explicit XColorSetClut(const RColorSet& colors) : colors(colors) {}

    int32_t Count() override { return colors.ColorEntries(); }
    int32_t ColorKind() override { return kBitmapRGB; }
    int32_t AlphaCount() override { return 0; }
    int32_t ChannelCount() override { return 3; }
    // At most Count − first entries.
    int32_t GetEntries(int32_t first, int32_t count, float* out) override;

private:
    RColorSet colors;
};

// Two gray-and-alpha entries.
class XBlackWhiteCLUT final : public XBase<TInterfaceList<ICLUT>> {
public:
    XBlackWhiteCLUT(float gray0, float alpha0, float gray1, float alpha1)
        : values{gray0, alpha0, gray1, alpha1} {}

    int32_t Count() override { return 2; }
    int32_t ColorKind() override { return kBitmapGray; }
    int32_t AlphaCount() override { return 1; }
    int32_t ChannelCount() override { return 2; }
    int32_t GetEntries(int32_t first, int32_t count, float* out) override;

private:
    float values[4];
};

// The entries of another table matched through a colour world (none: passed as they are) into
// the target kind; with `inverted` every colour component is complemented before matching.
class XColorWorldCLUTConverter final : public XBase<TInterfaceList<ICLUT>> {
public:
    // A null source throws 0x80041018.
    XColorWorldCLUTConverter(ICLUT* source, int32_t targetKind, CColorWorld* world, bool inverted);
    ~XColorWorldCLUTConverter() override;

    int32_t Count() override { return source->Count(); }
    int32_t ColorKind() override { return targetKind; }
    int32_t AlphaCount() override { return source->AlphaCount(); }
    int32_t ChannelCount() override;
    int32_t GetEntries(int32_t first, int32_t count, float* out) override;

private:
    ICLUT* source;
    int32_t targetKind;
    CColorWorld* world;
    bool inverted;
};

// The entries of another table turned from RGB to gray (0.30 R + 0.59 G + 0.11 B) or from gray
// to RGB, alpha kept. Only those two pairs of kinds exist: any other throws 0x8003B018.
class XCLUTColorSpaceConverter final : public XBase<TInterfaceList<ICLUT>> {
public:
    // A null source throws 0x80041018.
    XCLUTColorSpaceConverter(ICLUT* source, int32_t targetKind);
    ~XCLUTColorSpaceConverter() override;

    int32_t Count() override { return source->Count(); }
    int32_t ColorKind() override { return targetKind; }
    int32_t AlphaCount() override { return source->AlphaCount(); }
    int32_t ChannelCount() override;
    int32_t GetEntries(int32_t first, int32_t count, float* out) override;

private:
    ICLUT* source;
    int32_t targetKind;
};

} // namespace Sorvex
