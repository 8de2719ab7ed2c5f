// A writer of small QuickDraw pictures for the tests (version 1 with byte opcodes, version 2
// with word opcodes, even-aligned, and the extended header), and a focus that records what a
// play draws, with the tints and the pixels of bitmaps.
#pragma once

#include "core/kernel/stream.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/values/matrix.h"
#include "pictures/tests/wmf/wmf_builder.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

class TPICTBuilder {
public:
    // The picture's size word and frame; a version-2 picture gets its version opcode and an
    // extended header whose source rectangle is `source` (the frame when not given).
    explicit TPICTBuilder(bool version2 = true,
                          std::initializer_list<int16_t> frame = {0, 0, 100, 100},
                          std::initializer_list<int16_t> source = {}, int32_t resolution = 72)
        : v2(version2) {
        U16(0);
        for (int16_t v : frame)
            I16(v);
        if (!v2) {
            U8(0x11);
            U8(0x01);
            return;
        }
        U16(0x0011);
        U16(0x02FF);
        Op(0x0C00);
        I16(-2);
        U16(0);
        U32(uint32_t(resolution) << 16);
        U32(uint32_t(resolution) << 16);
        for (int16_t v : source.size() ? source : frame)
            I16(v);
        U32(0);
    }
    TPICTBuilder& Op(uint16_t opcode) {
        if (v2) {
            if (bytes.size() & 1) U8(0);
            U16(opcode);
        } else {
            U8(uint8_t(opcode));
        }
        return *this;
    }
    TPICTBuilder& Rect(int16_t t, int16_t l, int16_t b, int16_t r) {
        I16(t), I16(l), I16(b), I16(r);
        return *this;
    }
    TPICTBuilder& Clip(int16_t t, int16_t l, int16_t b, int16_t r) {
        Op(0x0001).U16(10);
        return Rect(t, l, b, r);
    }
    TPICTBuilder& Colour(uint16_t r, uint16_t g, uint16_t b) {
        Op(0x001A).U16(r);
        U16(g), U16(b);
        return *this;
    }
    TPICTBuilder& PenSize(int16_t v, int16_t h) {
        Op(0x0007).I16(v);
        return I16(h);
    }
    TPICTBuilder& Pattern(uint16_t opcode, std::initializer_list<uint8_t> rows) {
        Op(opcode);
        for (uint8_t v : rows)
            U8(v);
        return *this;
    }
    TPICTBuilder& Text(int16_t v, int16_t h, const char* text) {
        Op(0x0028).I16(v);
        I16(h);
        const auto n = uint8_t(std::char_traits<char>::length(text));
        U8(n);
        for (uint8_t i = 0; i < n; ++i)
            U8(uint8_t(text[i]));
        return *this;
    }
    TPICTBuilder& Comment(int16_t kind, std::initializer_list<uint8_t> data = {}) {
        if (data.size() == 0) return Op(0x00A0).I16(kind);
        Op(0x00A1).I16(kind);
        U16(uint16_t(data.size()));
        for (uint8_t v : data)
            U8(v);
        return *this;
    }
    std::vector<uint8_t> End() {
        Op(0x00FF);
        return bytes;
    }
    TPICTBuilder& U8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    TPICTBuilder& U16(uint16_t v) {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
        return *this;
    }
    TPICTBuilder& I16(int16_t v) { return U16(uint16_t(v)); }
    TPICTBuilder& U32(uint32_t v) {
        U16(uint16_t(v >> 16));
        return U16(uint16_t(v));
    }
    TPICTBuilder& Bytes(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }

    bool v2;
    std::vector<uint8_t> bytes;
};

// Records each shape as the metafile focus does, and for every shape its ink's tint; for a
// bitmap its destination and its pixels (4 bytes each, blue first).
class TRecordingPICTFocus : public TRecordingMetafileFocus {
public:
    int32_t DrawShape(RShape shape) override {
        TRecordingMetafileFocus::DrawShape(shape);
        tints.push_back(shape.GetInk().Tint());
        TMatrix mapping;
        shape.GetMapping(&mapping);
        mappings.push_back(mapping);
        std::vector<uint8_t> pixels;
        TRect into;
        int32_t width = 0;
        if (auto* in = static_cast<TBitmapInRect*>(shape.Geometry(kShapeBitmapInRect))) {
            into = in->rect;
            width = in->bitmap->Width();
            const int32_t bytes = in->bitmap->RowBytes() * in->bitmap->Height();
            TStream* s = in->bitmap->AcquirePixelStream();
            if (s) {
                s->SetPos(0);
                pixels.resize(size_t(bytes));
                s->Read(bytes, pixels.data());
                s->Release();
            }
        }
        bitmaps.push_back({into, width, pixels});
        return 0;
    }
    struct TBitmapSeen {
        TRect rect;
        int32_t width = 0;
        std::vector<uint8_t> pixels;
    };
    std::vector<int32_t> tints;
    std::vector<TMatrix> mappings;
    std::vector<TBitmapSeen> bitmaps;
};
