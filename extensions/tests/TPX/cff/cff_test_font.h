// Small CFF fonts built in the tests: INDEX and DICT bytes, and a CID-keyed font.
#pragma once

#include "extensions/tests/TPX/psfonts/charstring_bytes.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace CFFTestFont {

using CharstringBytes::Cat;
using SfntTest::TBe;

inline std::vector<uint8_t> Index(const std::vector<std::vector<uint8_t>>& elements) {
    TBe out;
    out.u16(uint32_t(elements.size()));
    if (elements.empty()) return out.b;
    out.u8(4);
    uint32_t offset = 1;
    out.u32(offset);
    for (const auto& e : elements)
        out.u32(offset += uint32_t(e.size()));
    for (const auto& e : elements)
        out.bytes(e);
    return out.b;
}

// An operand in the five-byte form, so that DICT sizes do not depend on the values.
inline std::vector<uint8_t> Int(int32_t v) {
    return TBe().u8(29).u32(uint32_t(v)).b;
}

// A CID-keyed font of two FDs: glyph 1 in FD 0, glyph 2 in FD 1, each with its own widths and
// one subroutine; `glyphs` glyphs in all (glyph 0 the empty .notdef, the others as glyph 1).
inline std::vector<uint8_t> BuildCIDFont(std::vector<uint8_t> fdSelect, int32_t fdCount = 2,
                                         int32_t glyphs = 3) {
    const std::vector<uint8_t> header{1, 0, 4, 4};
    const std::vector<uint8_t> name = Index({{'C'}});
    const std::vector<uint8_t> stringIndex = Index({{'A'}, {'I'}});
    const std::vector<uint8_t> globals = Index({});
    // Glyph programs: call local subroutine 0 (biased -107), endchar.
    std::vector<std::vector<uint8_t>> programs{{14}};
    for (int32_t g = 1; g < glyphs; ++g)
        programs.push_back({32, 10, 14});
    const std::vector<uint8_t> charStrings = Index(programs);
    auto priv = [](int32_t width, int32_t pushed) {
        const std::vector<uint8_t> entries = Cat({Int(width), {20}, Int(0), {21}});
        std::vector<uint8_t> withSubrs = Cat({entries, Int(int32_t(entries.size() + 6)), {19}});
        return Cat({withSubrs, Index({{uint8_t(139 + pushed), 11}})});
    };
    const std::vector<uint8_t> priv0 = priv(300, 1), priv1 = priv(700, 2);
    const size_t privSize = Cat({Int(300), {20}, Int(0), {21}, Int(0), {19}}).size();
    auto topDict = [&](uint32_t cs, uint32_t fda, uint32_t fds) {
        return Cat({Int(391),
                    Int(392),
                    Int(0),
                    {12, 30},
                    Int(int32_t(cs)),
                    {17},
                    Int(int32_t(fda)),
                    {12, 36},
                    Int(int32_t(fds)),
                    {12, 37}});
    };
    auto fd = [&](uint32_t at) { return Cat({Int(int32_t(privSize)), Int(int32_t(at)), {18}}); };
    const size_t topIndexSize = Index({topDict(0, 0, 0)}).size();
    std::vector<std::vector<uint8_t>> fds;
    for (int32_t i = 0; i < fdCount; ++i)
        fds.push_back(fd(0));
    const size_t fdArraySize = Index(fds).size();
    const uint32_t charStringsAt =
        uint32_t(header.size() + name.size() + topIndexSize + stringIndex.size() + globals.size());
    const uint32_t fdArrayAt = charStringsAt + uint32_t(charStrings.size());
    const uint32_t fdSelectAt = fdArrayAt + uint32_t(fdArraySize);
    const uint32_t priv0At = fdSelectAt + uint32_t(fdSelect.size());
    const uint32_t priv1At = priv0At + uint32_t(priv0.size());
    fds.clear();
    for (int32_t i = 0; i < fdCount; ++i)
        fds.push_back(fd(i == 0 ? priv0At : priv1At));
    return Cat({header, name, Index({topDict(charStringsAt, fdArrayAt, fdSelectAt)}), stringIndex,
                globals, charStrings, Index(fds), fdSelect, priv0, priv1});
}

} // namespace CFFTestFont
