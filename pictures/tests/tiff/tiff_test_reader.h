// A small reader of the files the TIFF writer makes, for its tests: the directory through
// CTIFFDirectory, the strips decoded (none, PackBits, LZW) and the differencing undone, so that
// a test compares the image bytes it gave with what the file holds.
#pragma once

#include "core/kernel/ptr_stream.h"
#include "pictures/lzw/lzw_codec.h"
#include "pictures/tests/tiff/tiff_test_support.h"
#include "pictures/tiff/tiff_directory.h"
#include "pictures/tiff/tiff_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tiff_test {

// A control byte of 0 to 127 copies the next control + 1 bytes, -1 to -127 repeats the next byte 1
// - control times, and -128 is skipped. So FD 05 has control -3 and gives four 5s. Cut-off input
// throws instead of being read past its end.
inline Bytes UnpackBits(const uint8_t* p, size_t size) {
    Bytes out;
    size_t i = 0;
    while (i < size) {
        const auto control = static_cast<int8_t>(p[i++]);
        if (control >= 0) {
            const size_t n = size_t(control) + 1;
            if (i + n > size) throw std::runtime_error("PackBits literal past the end");
            out.insert(out.end(), p + i, p + i + n);
            i += n;
        } else if (control != -128) {
            if (i >= size) throw std::runtime_error("PackBits run past the end");
            out.insert(out.end(), size_t(1 - control), p[i++]);
        }
    }
    return out;
}

// Feeds the decoder. The context is the address of the caller's pointer, so each call goes on
// where the last one stopped.
inline int Fetch(void* buffer, int count, void* context) {
    auto* source = static_cast<const uint8_t**>(context);
    std::memcpy(buffer, *source, size_t(count));
    *source += count;
    return count;
}

inline Bytes UnLZW(const uint8_t* p, size_t size, size_t expected) {
    Bytes out(expected);
    const uint8_t* source = p;
    TLZWDecoder decoder;
    decoder.Init(int32_t(size), &Fetch, &source, out.data(), int32_t(out.size()));
    // Cut to what was decoded, so that the size check in ReadImage sees a strip that came out
    // short.
    out.resize(size_t(decoder.Written()));
    return out;
}

struct Image {
    CTIFFDirectory* directory = nullptr; // one reference, released by the destructor
    Bytes pixels;                        // all strips decoded, in file order
    Bytes coded;                         // all strips as stored
    uint32_t compression = 0;
    uint32_t predictor = 1;
    bool hasPredictor = false;
    uint32_t directoryOffset = 0;

    Image() = default;
    // Copying is barred because the destructor releases the one reference; a copy would release it
    // twice.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() {
        if (directory) directory->Release();
    }
};

// Reads the file; the differencing of 8-bit samples is undone at the distance the directory
// implies.
inline void ReadImage(const Bytes& file, Image* image) {
    TStream* s = Over(file);
    image->directory = new CTIFFDirectory();
    CTIFFDirectory* d = image->directory;
    image->directoryOffset = uint32_t(d->ReadHeader(s));
    d->ReadDirectory(s, int32_t(image->directoryOffset));
    // The strips are taken from the file's bytes directly, so the stream is needed only for the
    // directory.
    s->Release();
    const uint32_t width = d->GetUInt(kTIFFTagImageWidth);
    const uint32_t height = d->GetUInt(kTIFFTagImageLength);
    const uint32_t samples = d->GetUInt(kTIFFTagSamplesPerPixel);
    uint32_t bits[8] = {};
    d->GetUIntValues(kTIFFTagBitsPerSample, bits, 8);
    const bool planar = d->LookupEntry(kTIFFTagPlanarConfiguration, nullptr, nullptr, nullptr) &&
                        d->GetUInt(kTIFFTagPlanarConfiguration) == 2;
    // A file may record more rows per strip than it has. Without the limit the rounding up below
    // could overflow and the last strip's rows would come out wrong.
    const uint32_t rowsPerStrip = std::min(d->GetUInt(kTIFFTagRowsPerStrip), height);
    image->compression = d->GetUInt(kTIFFTagCompression);
    image->hasPredictor = d->LookupEntry(kTIFFTagPredictor, nullptr, nullptr, nullptr);
    if (image->hasPredictor) image->predictor = d->GetUInt(kTIFFTagPredictor);
    int32_t strips = 0;
    d->LookupEntry(kTIFFTagStripOffsets, nullptr, &strips, nullptr);
    std::vector<uint32_t> offsets(static_cast<size_t>(strips)), sizes(static_cast<size_t>(strips));
    d->GetUIntValues(kTIFFTagStripOffsets, offsets.data(), strips);
    d->GetUIntValues(kTIFFTagStripByteCounts, sizes.data(), strips);
    // Rounded up to whole bytes: 10 bilevel pixels take (10 + 7) / 8 = 2. A row of a separate
    // plane holds one sample per pixel. The first sample's depth stands for all.
    const uint32_t rowBytes = (bits[0] * width * (planar ? 1 : samples) + 7) / 8;
    const uint32_t perPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
    for (int32_t i = 0; i < strips; ++i) {
        // Separate planes are stored one after another, so each plane has its own short last
        // strip. With 7 rows at 3 per strip, strips 0 to 2 hold 3, 3 and 1 rows, and strip 5 (5 %
        // 3 = 2) again holds 1.
        const uint32_t rows = uint32_t(i) % perPlane == perPlane - 1
                                  ? height - (perPlane - 1) * rowsPerStrip
                                  : rowsPerStrip;
        const size_t expected = size_t(rows) * rowBytes;
        if (offsets[size_t(i)] + size_t(sizes[size_t(i)]) > file.size())
            throw std::runtime_error("strip past the end");
        const uint8_t* p = file.data() + offsets[size_t(i)];
        image->coded.insert(image->coded.end(), p, p + sizes[size_t(i)]);
        Bytes strip;
        if (image->compression == 1)
            strip.assign(p, p + sizes[size_t(i)]);
        else if (image->compression == 32773)
            strip = UnpackBits(p, sizes[size_t(i)]);
        else
            strip = UnLZW(p, sizes[size_t(i)], expected);
        // The loop below indexes by rows * rowBytes, so it needs exactly this size.
        if (strip.size() != expected) throw std::runtime_error("strip of the wrong size");
        if (image->predictor == 2 && bits[0] == 8) {
            const uint32_t distance = planar ? 1 : samples;
            // Goes left to right, so the byte added is already restored; sums wrap at 256. The
            // first pixel of each row is stored as it is.
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t k = distance; k < rowBytes; ++k)
                    strip[r * rowBytes + k] =
                        uint8_t(strip[r * rowBytes + k] + strip[r * rowBytes + k - distance]);
        }
        image->pixels.insert(image->pixels.end(), strip.begin(), strip.end());
    }
}

} // namespace tiff_test
