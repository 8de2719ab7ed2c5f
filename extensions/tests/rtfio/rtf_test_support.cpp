/*
 * Gives the RTF tests their input in the forms the reader takes: bytes fetched from the built
 * resource file, a table packed in memory from rows, or a stream filled from a string.
 */
#include "extensions/tests/rtfio/rtf_test_support.h"

#include "extensions/tests/resource_file_bytes.h"

#include <cstring>
#include <string>

std::vector<uint8_t> RtfBuiltTableBytes() {
    return RtfBuiltResourceBytes(kResTypeRtfControlWords, kRtfControlWordTableId);
}

std::vector<uint8_t> RtfBuiltResourceBytes(uint32_t type, int16_t id) {
    return ResourceFileBytes(VORLANO_RTF_RESOURCE_FILE, type, id);
}

std::vector<uint8_t> RtfTableBytes(const std::vector<TRtfWordRow>& rows) {
    // Zero filling leaves the unused tail of each name field as zeros.
    std::vector<uint8_t> bytes(4 + rows.size() * kRtfTableEntryBytes, 0);
    const int32_t count = int32_t(rows.size());
    std::memcpy(bytes.data(), &count, 4);
    for (size_t i = 0; i < rows.size(); ++i) {
        uint8_t* e = bytes.data() + 4 + i * kRtfTableEntryBytes;
        const size_t length = std::strlen(rows[i].name);
        // The name has bytes 1 to 31 for itself, since the numbers start at 32.
        e[0] = uint8_t(length);
        std::memcpy(e + 1, rows[i].name, length);
        const int16_t fields[3] = {rows[i].id, rows[i].kind, rows[i].category};
        for (int f = 0; f < 3; ++f) {
            // Low byte first on any machine: 0x0102 is stored as 02 01.
            e[32 + 2 * f] = uint8_t(uint16_t(fields[f]));
            e[33 + 2 * f] = uint8_t(uint16_t(fields[f]) >> 8);
        }
    }
    return bytes;
}

std::unique_ptr<TBufferStream> RtfStream(std::string_view bytes) {
    auto stream = std::make_unique<TBufferStream>(int32_t(bytes.size()), false);
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(stream->Buffer(nullptr), bytes.data(), bytes.size());
    return stream;
}
