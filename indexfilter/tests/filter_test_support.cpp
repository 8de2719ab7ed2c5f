/*
 * Builds the tests' input from the inside out: characters become bytes, the bytes are delta-coded
 * where the mode asks, turned into LZW codes, packed into bits and given a header. Such values are
 * then stored in a container in memory, whose start is stamped before the bytes go to disk. No
 * state is kept between calls.
 */
#include "indexfilter/tests/filter_test_support.h"

#include "storage/container/cm_api.h"
#include "storage/container/testing/cm_test_streams.h"

#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>

namespace filter_testing {

std::vector<uint8_t> CodeBits(const std::vector<std::pair<uint32_t, int>>& codes) {
    std::vector<uint8_t> out;
    uint64_t pending = 0;
    int bits = 0;
    for (const auto& [code, width] : codes) {
        // Bits already written stay in the upper part of pending, and the cast to a byte cuts them
        // off. A code must fit its width, or it would alter the code before it.
        pending = (pending << width) | code;
        bits += width;
        while (bits >= 8) {
            out.push_back(uint8_t(pending >> (bits - 8)));
            bits -= 8;
        }
    }
    if (bits > 0) out.push_back(uint8_t(pending << (8 - bits)));
    while (out.size() % 4 != 0)
        out.push_back(0);
    return out;
}

std::vector<uint8_t> LzwCode(const std::vector<uint8_t>& bytes) {
    std::vector<std::pair<uint32_t, int>> codes;
    // The decoder's code width, which grows as its table does.
    int width = 9;
    uint32_t decoderNext = 258, limit = 511;
    bool firstAfterClear = true;
    // A clear code still goes out in the old width. The first code after it adds no decoder entry,
    // so 253 more codes take decoderNext from 258 to 511, and the code after those has 10 bits.
    auto emit = [&](uint32_t code) {
        codes.emplace_back(code, width);
        if (code == 256) {
            width = 9;
            decoderNext = 258;
            limit = 511;
            firstAfterClear = true;
            return;
        }
        if (firstAfterClear) {
            firstAfterClear = false;
            return;
        }
        ++decoderNext;
        if (decoderNext == limit && width < 12) {
            ++width;
            limit = limit * 2 + 1;
        }
    };
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    uint32_t next = 258;
    emit(256);
    // -1 means that no string is pending. Three bytes of 'a' give the codes 256, 97, 258, 257: the
    // second makes entry 258 and the third matches it.
    int64_t w = -1;
    for (uint8_t b : bytes) {
        if (w < 0) {
            w = b;
            continue;
        }
        const auto found = table.find({uint32_t(w), b});
        if (found != table.end()) {
            w = found->second;
            continue;
        }
        emit(uint32_t(w));
        table[{uint32_t(w), b}] = next++;
        w = b;
        // w already holds the current byte, which becomes the first code after the clear, so
        // nothing is lost.
        if (next >= 4094) {
            emit(256);
            table.clear();
            next = 258;
        }
    }
    if (w >= 0) emit(uint32_t(w));
    emit(257);
    return CodeBits(codes);
}

std::vector<uint8_t> PackedValueOf(uint32_t mode, uint32_t length,
                                   const std::vector<uint8_t>& codes) {
    // The mode takes the top three bits: mode 2 with length 7 gives the bytes 40 00 00 07.
    const uint32_t header = mode << 29 | (length & 0x1FFFFFFF);
    std::vector<uint8_t> value = {uint8_t(header >> 24), uint8_t(header >> 16),
                                  uint8_t(header >> 8), uint8_t(header)};
    value.insert(value.end(), codes.begin(), codes.end());
    return value;
}

std::vector<uint8_t> PackedValue(std::vector<uint8_t> bytes, uint32_t mode) {
    const size_t stride = mode == 1 ? 1 : mode == 2 ? 3 : 0;
    if (stride) {
        const size_t end = stride == 1 ? bytes.size() : bytes.size() - bytes.size() % 3;
        // Runs from the end down so that each byte is reduced by a neighbour not yet changed: in
        // mode 2, 1 2 3 11 22 33 7 becomes 1 2 3 10 20 30 7.
        for (size_t i = end; i-- > stride;)
            bytes[i] = uint8_t(bytes[i] - bytes[i - stride]);
    }
    return PackedValueOf(mode, uint32_t(bytes.size()), LzwCode(bytes));
}

std::vector<uint8_t> CharBytes(const std::u16string& text, bool highFirst) {
    std::vector<uint8_t> out;
    for (char16_t c : text) {
        const uint8_t high = uint8_t(c >> 8), low = uint8_t(c);
        out.push_back(highFirst ? high : low);
        out.push_back(highFirst ? low : high);
    }
    return out;
}

std::vector<uint8_t> DocumentFileBytes(const std::vector<TStoredObject>& objects) {
    cmtest::MemoryFile file;
    CMSession session = cmtest::NewSession();
    CMContainer c = CMOpenNewContainer(session, &file, cmtest::kMemoryType, 0, 0, 0, nullptr);
    if (!c) throw std::runtime_error("no container");
    for (const TStoredObject& stored : objects) {
        CMObject o = CMCreateObject(c);
        for (const TStoredValue& v : stored) {
            CMValue value = CMNewValue(o, CMDeclareProperty(c, v.property.c_str()),
                                       CMDeclareType(c, v.type.c_str()));
            if (!v.data.empty()) CMWriteValueData(value, v.data.data(), 0, CMSize(v.data.size()));
            CMReleaseValue(value);
        }
        CMDropObject(o);
    }
    CMFinishContainer(c);
    CMDestroySession(session, 1);
    // The program's files: the document type and a copy of the end label in the 32 bytes that
    // a new container leaves free at its start.
    std::vector<uint8_t> bytes = file.bytes;
    // 56 is the 32 free bytes plus the 24 of the label, so the copy below cannot overlap its
    // source.
    if (bytes.size() < 56) throw std::runtime_error("container too short");
    std::memcpy(bytes.data(), "C#+D", 4);
    std::memcpy(bytes.data() + 4, bytes.data() + bytes.size() - 24, 24);
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace filter_testing
