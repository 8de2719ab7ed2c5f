// Images on the PostScript focus: bitmap shapes become "image", "imagemask" or "colorimage" with
// their rows inline, and the bitmaps of pictures (read as straight ARGB and laid on white paper)
// become images stretched over their rectangles: run-length and ASCII85 encoded, one block per
// row and component, on language level 2, as hexadecimal or binary rows on level 1. Every image
// sits in its own save level and its data between "%%BeginData:" and "%%EndData", so that
// document managers can skip them.
#include "print/postscript/ps_focus.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/colour_set.h"
#include "graphics/writers/bitmap_iterator.h"
#include "print/postscript/alpha_bitmaps_focus.h"
#include "print/postscript/ps_std_insertions.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Sorvex {

namespace {

// The procedure set that reads colour image rows.
constexpr int16_t kProcSetImages = 136;
// Pixel formats of bitmap shapes.
constexpr int32_t kPixelsGrey = 0;
constexpr int32_t kPixelsCMYK = 2;
constexpr int32_t kPixelsGreyStripe = 10;
constexpr int32_t kPixelsRGB555 = 0x501;
constexpr int32_t kPixelsRGB24 = 0x601;
constexpr int32_t kPixelsXRGB = 0x801;
// An ink of this mode paints masks in white.
constexpr int16_t kInkModeWhiteMask = 6;
// The largest image written, in pixels a side: bigger bitmaps are refused as damaged.
constexpr int32_t kLargestImageSide = 0x8000;

const char kHexDigits[] = "0123456789ABCDEF";

// The luminance of an RGB pixel, 0 to 255.
uint8_t Luminance(uint8_t r, uint8_t g, uint8_t b) {
    const TDirectColor colour(kColorRGB, uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257));
    return static_cast<uint8_t>(colour.Lumi() >> 8);
}

// A 5-bit channel widened to 8 bits by repeating its top bits below it.
uint8_t Widen5(uint32_t v) {
    v &= 0x1F;
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}

// What a bitmap shape is written as.
struct TImageKind {
    int32_t components = 0; // 0: not written
    bool mask = false;
    int32_t bits = 8;
    int32_t rowBytes = 0;
};

bool WhiteThenBlackTable(const TColorSetData* table) {
    if (!table || table->entries != 2) return false;
    const TSetColor& white = table->colors[0];
    const TSetColor& black = table->colors[1];
    return white.red == 0xFFFF && white.green == 0xFFFF && white.blue == 0xFFFF && black.red == 0 &&
           black.green == 0 && black.blue == 0;
}

bool IsGrey(int32_t format) {
    return format == kPixelsGrey || format == kPixelsGreyStripe;
}

TImageKind KindOf(const TBitmap& b, bool greyOutput) {
    TImageKind kind;
    const int32_t w = b.width;
    if (b.depth == 1 && (!b.colors || (!IsGrey(b.colorKind) && WhiteThenBlackTable(b.colors)))) {
        kind.components = 1;
        kind.mask = true;
        kind.bits = 1;
        kind.rowBytes = (w + 7) / 8;
        return kind;
    }
    if (IsGrey(b.colorKind) && !b.colors) {
        if (b.depth != 2 && b.depth != 4 && b.depth != 8) return kind;
        kind.components = 1;
        kind.bits = b.depth;
        kind.rowBytes = (w * b.depth + 7) / 8;
        return kind;
    }
    const bool known = (b.colorKind == kPixelsXRGB && b.depth == 32) ||
                       (b.colorKind == kPixelsRGB555 && b.depth == 16) ||
                       (b.colorKind == kPixelsRGB24 && b.depth == 24) ||
                       (b.colorKind == kPixelsCMYK && b.depth == 32) ||
                       (b.colors && b.depth >= 1 && b.depth <= 8);
    if (!known) return kind;
    kind.components = greyOutput ? 1 : b.colorKind == kPixelsCMYK ? 4 : 3;
    kind.rowBytes = w * kind.components;
    return kind;
}

// One source row of a colour bitmap as components (3 or 4), or their grey; on a process plate
// (-1 to -4) the grey of that plate's ink.
void ConvertRow(const TBitmap& b, const uint8_t* row, const TImageKind& kind, int16_t plate,
                uint8_t* out) {
    for (int32_t x = 0; x < b.width; ++x) {
        uint8_t c[4] = {0, 0, 0, 0};
        int n = 3;
        if (b.colors && b.depth <= 8) {
            const int32_t bit = x * b.depth;
            const uint32_t index =
                (row[bit / 8] >> (8 - b.depth - bit % 8)) & ((1u << b.depth) - 1);
            if (index < uint32_t(b.colors->entries)) {
                const TSetColor& e = b.colors->colors[index];
                c[0] = uint8_t(e.red >> 8);
                c[1] = uint8_t(e.green >> 8);
                c[2] = uint8_t(e.blue >> 8);
            }
        } else if (b.colorKind == kPixelsXRGB) {
            const uint8_t* p = row + x * 4;
            const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            c[0] = uint8_t(v >> 16);
            c[1] = uint8_t(v >> 8);
            c[2] = uint8_t(v);
        } else if (b.colorKind == kPixelsRGB555) {
            const uint8_t* p = row + x * 2;
            const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            c[0] = Widen5(v >> 10);
            c[1] = Widen5(v >> 5);
            c[2] = Widen5(v);
        } else if (b.colorKind == kPixelsRGB24) {
            const uint8_t* p = row + x * 3;
            c[0] = p[0];
            c[1] = p[1];
            c[2] = p[2];
        } else { // CMYK
            const uint8_t* p = row + x * 4;
            for (int i = 0; i < 4; ++i)
                c[i] = p[i];
            n = 4;
        }
        if (kind.components == 1 && plate != 0) {
            *out++ = n == 4 ? uint8_t(255 - c[-plate - 1])
                            : PlateGrey(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2], plate);
        } else if (kind.components == 1) {
            if (n == 4) {
                const int k = c[3];
                c[0] = uint8_t(255 - std::min(255, c[0] + k));
                c[1] = uint8_t(255 - std::min(255, c[1] + k));
                c[2] = uint8_t(255 - std::min(255, c[2] + k));
            }
            *out++ = Luminance(c[0], c[1], c[2]);
        } else {
            for (int i = 0; i < kind.components; ++i)
                *out++ = c[i];
        }
    }
}

const char* ReadProcedure(int32_t components) {
    return components == 4 ? "_igdc4_}\n" : components == 3 ? "_igdc3_}\n" : "_igd_}\n";
}

void WriteHexRow(TStream* out, const uint8_t* bytes, int32_t count) {
    std::string text;
    text.reserve(size_t(count) * 2 + 1);
    for (int32_t i = 0; i < count; ++i) {
        text += kHexDigits[bytes[i] >> 4];
        text += kHexDigits[bytes[i] & 0xF];
    }
    text += '\n';
    out->Write(int32_t(text.size()), text.data());
}

} // namespace

void XPSFocus::WriteImagePlacement(const ::TRect& into, bool bottomUp) {
    const Fixed top = bottomUp ? into.bottom : into.top;
    const Fixed height = bottomUp ? into.top - into.bottom : into.bottom - into.top;
    if (into.left != 0 || top != 0) WriteFixed("^0 ^1 translate\n", 2, into.left, top);
    WriteFixed("^0 ^1 scale\n", 2, into.right - into.left, height);
}

void XPSFocus::WriteBitmapImage(const RShape& shape, const RInk& ink) {
    const TBitmap* b = static_cast<const TBitmap*>(shape.Geometry(kShapeBitmap));
    if (!b || !b->pixels || b->width < 1 || b->height < 1) return;
    if (b->width > kLargestImageSide || b->height > kLargestImageSide)
        ThrowError(kStatusBadParameter);
    // A separation puts a picture's pixels only on the process plates: each plate gets the grey
    // of its own ink, a grey picture only the black plate.
    const int16_t plate = ProcessPlate();
    const TImageKind kind = KindOf(*b, (options & kPSOptionGrey) != 0 || plate != 0);
    if (kind.components == 0) return; // a pixel format without a printed form
    if (kind.mask && !InkPaints(ink)) return;
    // A 1-bit mask paints in the current colour, which the separation dictionary separates like
    // any fill: on a spot ink's plate only the sampled pictures stay off.
    if (SpotPlate() && !kind.mask) return;
    const bool greyRows = !kind.mask && IsGrey(b->colorKind) && !b->colors;
    if (plate != 0 && plate != kPlateBlack && greyRows) return;
    const bool perPlate = plate != 0 && !kind.mask;
    const int32_t sourceRow = (b->width * b->depth + 7) / 8;
    if (b->rowBytes < sourceRow) ThrowError(kStatusBadParameter);
    const bool hex = (options & kPSOptionHexImages) != 0;
    WriteText("save\n");
    if (perPlate) WriteText(kPSPlateBegin);
    if (kind.components > 1) MarkProcSetIncluded(kProcSetImages, PSProgramDomain());
    // A mask paints in its ink, which a separation's dictionary then puts on the ink's plate.
    if (kind.mask && ink.Record() && ink.TransferMode() == kInkModeWhiteMask)
        WriteText("1. g\n");
    else if (kind.mask && ink.Record())
        WriteColour(ink);
    WriteText(hex ? "/_igd_{readhexstring pop}def\n" : "/_igd_{readstring pop}def\n");
    const Fixed w = static_cast<Fixed>(b->width) << 16;
    const Fixed h = static_cast<Fixed>(b->height) << 16;
    const ::TRect into = {b->position.x, b->position.y, b->position.x + w, b->position.y + h};
    WriteImagePlacement(into, b->bottomUp != 0);
    WriteFormatted("/_ps_ ^0 string def\n", kPSArgInt, kind.rowBytes, 0u);
    if (kind.mask) {
        WriteFormatted("^0 ^1 true [^2 0 0 ^3 0 0]\n", kPSArgInt, b->width, kPSArgInt, b->height,
                       kPSArgInt, b->width, kPSArgInt, b->height, 0u);
        WriteText("{currentfile _ps_ _igd_}\n");
    } else {
        WriteFormatted("^0 ^1 ^2 [^3 0 0 ^4 0 0]\n", kPSArgInt, b->width, kPSArgInt, b->height,
                       kPSArgInt, kind.bits, kPSArgInt, b->width, kPSArgInt, b->height, 0u);
        WriteText("{currentfile _ps_ ");
        WriteText(ReadProcedure(kind.components));
    }
    const int32_t size = kind.rowBytes * b->height;
    if (hex)
        WriteFormatted("%%BeginData: ^0 Hex Digits\n", kPSArgInt, size * 2, 0u);
    else
        WriteFormatted("%%BeginData: ^0 Binary Bytes\n", kPSArgInt, size, 0u);
    if (kind.mask)
        WriteText("imagemask\n");
    else if (kind.components > 1)
        WriteFormatted("false ^0 colorimage\n", kPSArgInt, kind.components, 0u);
    else
        WriteText("image\n");
    std::vector<uint8_t> line(size_t(kind.rowBytes), 0);
    const auto* pixels = static_cast<const uint8_t*>(b->pixels);
    for (int32_t y = 0; y < b->height; ++y) {
        const uint8_t* row = pixels + int64_t(y) * b->rowBytes;
        const uint8_t* data = row;
        if (kind.mask || (IsGrey(b->colorKind) && !b->colors)) {
            data = row; // masks and grey rows are written as they are stored
        } else {
            ConvertRow(*b, row, kind, plate, line.data());
            data = line.data();
        }
        if (hex)
            WriteHexRow(output, data, kind.rowBytes);
        else
            output->Write(kind.rowBytes, data);
    }
    column = 0;
    WriteText("\n\n%%EndData\n");
    if (perPlate) {
        WriteText("\n");
        WriteText(kPSPlateEnd);
    }
    WriteText("restore\n");
}

void XPSFocus::WritePictureImage(Sorvex::IBitmap* bitmap, const ::TRect& into, const RInk& ink) {
    (void)ink;
    if (!bitmap) ThrowError(kStatusMissing);
    if (into.right <= into.left || into.bottom <= into.top) return;
    TempRef<XBitmapOffscreenIterator> pixels;
    pixels.Attach(new XBitmapOffscreenIterator(bitmap));
    const int32_t width = pixels->Width();
    const int32_t height = pixels->Height();
    if (width < 1 || height < 1) return;
    if (width > kLargestImageSide || height > kLargestImageSide) ThrowError(kStatusBadParameter);
    // On a separation a picture is written once per process plate, as the grey of that plate's
    // ink, and not at all on a spot ink's plate.
    const int16_t plate = ProcessPlate();
    if (SpotPlate()) return;
    const int32_t components = (options & kPSOptionGrey) || plate != 0 ? 1 : 3;
    const bool encoded = languageLevel >= 2;
    const bool hex = (options & kPSOptionHexImages) != 0;
    WriteText("save\n");
    if (plate != 0) WriteText(kPSPlateBegin);
    if (components > 1) MarkProcSetIncluded(kProcSetImages, PSProgramDomain());
    // Encoded rows come out of the decoding filters as bytes.
    WriteText(hex && !encoded ? "/_igd_{readhexstring pop}def\n" : "/_igd_{readstring pop}def\n");
    WriteImagePlacement(into, false);
    const int32_t rowBytes = width * components;
    if (encoded) {
        for (int32_t i = 0; i < components; ++i)
            WriteFormatted("/_ps^0_ ^1 string def\n", kPSArgInt, i, kPSArgInt, width, 0u);
        WriteFormatted("^0 ^1 8 [^2 0 0 ^3 0 0]\n", kPSArgInt, width, kPSArgInt, height, kPSArgInt,
                       width, kPSArgInt, height, 0u);
        WriteText("%%BeginData: encoded data\n");
        for (int32_t i = 0; i < components; ++i) {
            WriteText("{currentfile /ASCII85Decode filter /RunLengthDecode filter ");
            WriteFormatted("_ps^0_ ", kPSArgInt, i, 0u);
            WriteText(ReadProcedure(components));
        }
        if (components > 1)
            WriteFormatted("true ^0 colorimage\n", kPSArgInt, components, 0u);
        else
            WriteText("image\n");
    } else {
        WriteFormatted("/_ps_ ^0 string def\n", kPSArgInt, rowBytes, 0u);
        WriteFormatted("^0 ^1 8 [^2 0 0 ^3 0 0]\n", kPSArgInt, width, kPSArgInt, height, kPSArgInt,
                       width, kPSArgInt, height, 0u);
        WriteText("{currentfile _ps_ ");
        WriteText(ReadProcedure(components));
        const int32_t size = rowBytes * height;
        if (hex)
            WriteFormatted("%%BeginData: ^0 Hex Digits\n", kPSArgInt, size * 2, 0u);
        else
            WriteFormatted("%%BeginData: ^0 Binary Bytes\n", kPSArgInt, size, 0u);
        if (components > 1)
            WriteFormatted("false ^0 colorimage\n", kPSArgInt, components, 0u);
        else
            WriteText("image\n");
    }
    std::vector<uint32_t> argb(size_t(width), 0);
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    std::vector<uint8_t> plane(size_t(width), 0);
    for (int32_t y = 0; y < height; ++y) {
        const int32_t got = pixels->NextPixels(argb.data(), width);
        for (int32_t x = 0; x < width; ++x) {
            // Pixels not delivered, and transparent ones, show the paper.
            const uint32_t p = x < got ? argb[size_t(x)] : 0u;
            const uint32_t a = p >> 24;
            uint8_t c[3];
            for (int i = 0; i < 3; ++i) {
                const uint32_t v = (p >> (16 - 8 * i)) & 0xFF;
                c[i] = uint8_t((v * a + 255 * (255 - a) + 127) / 255);
            }
            if (plate != 0)
                row[size_t(x)] =
                    PlateGrey(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2], plate);
            else if (components == 1)
                row[size_t(x)] = Luminance(c[0], c[1], c[2]);
            else
                for (int i = 0; i < 3; ++i)
                    row[size_t(x) * 3 + size_t(i)] = c[i];
        }
        if (encoded) {
            for (int32_t i = 0; i < components; ++i) {
                for (int32_t x = 0; x < width; ++x)
                    plane[size_t(x)] = row[size_t(x) * size_t(components) + size_t(i)];
                AppendEncodedBlock(output, plane.data(), width);
            }
        } else {
            BeginEncodedData(hex ? kPSDataHex : kPSDataPlain);
            WriteData(rowBytes, reinterpret_cast<const char*>(row.data()));
            EndEncodedData();
        }
    }
    column = 0;
    WriteText("\n\n%%EndData\n");
    if (plate != 0) {
        WriteText("\n");
        WriteText(kPSPlateEnd);
    }
    WriteText("restore\n");
}

} // namespace Sorvex
