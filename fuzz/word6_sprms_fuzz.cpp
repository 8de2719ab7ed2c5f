// Bytes as grpprls of a Word 6/95 document, handed to both property decoders. The first byte
// gives the base half's flags of the character decoder; the rest is applied twice (so that
// table and tab edits meet a record that earlier opcodes built), then cut at each of its first
// bytes. Decoding never fails: nothing may crash, read past the bytes or leave the table or tab
// counts outside their arrays.
#include <cstddef>
#include <cstdint>

#include "extensions/wordio95/word6_sprms.h"
#include "fuzz/fuzz_kernel.h"

namespace {

using namespace Word6;

constexpr size_t kMaxGrpprl = 0xFFFF;
constexpr size_t kCuts = 16;

void Check(const Word6ParaRecord& r) {
    if (r.tap.itcMac < 0 || r.tap.itcMac > kMaxCells) __builtin_trap();
    if (r.pap.itbdMac < 0 || r.pap.itbdMac > kMaxTabs) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > kMaxGrpprl + 1) return 0;
    const uint8_t* grpprl = data + 1;
    const auto length = uint16_t(size - 1);
    CWordCharacterStyle chars;
    chars.pair.base.flags = uint16_t(data[0] * 0x0101);
    CWordParagraphStyle paras;
    for (int pass = 0; pass < 2; ++pass) {
        if (chars.ApplyGrpprl(length, grpprl) != length) __builtin_trap();
        if (paras.ApplyGrpprl(length, grpprl) != length) __builtin_trap();
        Check(paras.record);
    }
    for (size_t cut = 0; cut < kCuts && cut < length; ++cut) {
        CWordParagraphStyle part;
        part.ApplyGrpprl(uint16_t(cut), grpprl);
        Check(part.record);
        CWordCharacterStyle partChars;
        partChars.ApplyGrpprl(uint16_t(cut), grpprl);
    }
    // The records combine without reading outside them.
    Word6Chp merged;
    merged.MergeThree(chars.pair.own, chars.pair.base);
    merged.ApplySet(chars.pair.own);
    CWordParagraphStyle inherits;
    inherits.InheritFrom(paras.record);
    Check(inherits.record);
    return 0;
}
