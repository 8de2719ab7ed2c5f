// Charstrings made in the tests: numbers, operators, and a charstring source of one format.
#pragma once

#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/psfonts/charstring_decoder.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

namespace CharstringBytes {

using namespace TPX;

using TBytes = std::vector<uint8_t>;

// One number in the shortest encoding both formats share.
inline TBytes N(int v) {
    if (v >= -107 && v <= 107) return {uint8_t(v + 139)};
    if (v >= 108 && v <= 1131) return {uint8_t((v - 108) / 256 + 247), uint8_t((v - 108) % 256)};
    if (v <= -108 && v >= -1131)
        return {uint8_t((-v - 108) / 256 + 251), uint8_t((-v - 108) % 256)};
    return {28, uint8_t(uint16_t(v) >> 8), uint8_t(v)};
}

inline TBytes Cat(std::initializer_list<TBytes> parts) {
    TBytes all;
    for (const TBytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline TBytes Op(int code) {
    return code >= 32 ? TBytes{12, uint8_t(code - 32)} : TBytes{uint8_t(code)};
}

// Charstrings and subroutines by number, of one format.
class TTestAccess final : public TCharstringAccess {
public:
    explicit TTestAccess(bool type2) : type2(type2) {}
    void RunCharstring(uint16_t glyph, TCharStringDecoder* decoder) override {
        decoder->SetGlyph(glyph);
        Run(glyphs.at(glyph), decoder);
    }
    void RunSubr(uint16_t, int32_t index, TCharStringDecoder* decoder) override {
        auto found = subrs.find(index);
        if (found == subrs.end()) MiniPS::ThrowPS(MiniPS::kRangeCheck);
        Run(found->second, decoder);
    }
    uint16_t GlyphIndexForName(uint32_t nameId) override { return uint16_t(nameId); }
    void RunGlobalSubr(int32_t index, TCharStringDecoder* decoder) override {
        RunSubr(0, index, decoder);
    }
    float DefaultWidthX(uint16_t) override { return 500; }
    float NominalWidthX(uint16_t) override { return 100; }
    bool IsMultipleMaster() override { return false; }
    int32_t MasterCount() override { return 0; }
    float WeightAt(int32_t) override { return 0; }

    std::map<uint16_t, TBytes> glyphs;
    std::map<int32_t, TBytes> subrs;

private:
    void Run(const TBytes& bytes, TCharStringDecoder* decoder) {
        if (type2)
            decoder->ParseType2(bytes.data(), int32_t(bytes.size()));
        else
            decoder->ParseType1(bytes.data(), int32_t(bytes.size()));
    }
    bool type2;
};

// The PostScript error code the body throws, 0 when it throws none.
inline int32_t PSCodeOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const MiniPS::PSException& e) {
        return e.Code();
    }
    return 0;
}

} // namespace CharstringBytes
