#include "ui/cursors/cursor_table.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream_status.h"

namespace {

// Reads numbers low byte first, never past the end of the bytes it was given.
class TTableReader {
public:
    TTableReader(const uint8_t* data, int32_t size) : data(data), size(size) {}
    int32_t Left() const { return size - at; }
    uint16_t U16() {
        Need(2);
        const uint16_t v = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        return v;
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | (uint32_t{U16()} << 16);
    }

private:
    void Need(int32_t n) const {
        if (Left() < n) ThrowError(kStatusStreamPastEnd);
    }
    const uint8_t* data;
    int32_t size;
    int32_t at = 0;
};

} // namespace

void ReadCursorTable(const uint8_t* data, int32_t size, TCursorTable* out) {
    if (!out) ThrowError(kStatusBadParameter);
    out->entries.clear();
    if (!data || size < 0) ThrowError(kStatusStreamPastEnd);
    TTableReader in(data, size);
    const int16_t count = static_cast<int16_t>(in.U16());
    if (count < 0) ThrowError(kStatusBadParameterForm);
    // Every entry takes at least its fixed bytes: a count beyond what the bytes can hold is
    // refused before anything is reserved for it.
    if (count > in.Left() / kCursorEntryFixedBytes) ThrowError(kStatusStreamPastEnd);
    std::vector<TCursorEntry> entries(static_cast<size_t>(count));
    for (TCursorEntry& entry : entries) {
        entry.key = in.U32();
        const int16_t length = static_cast<int16_t>(in.U16());
        // The length counts itself and the pairs; reserved word and default cursor follow.
        if (length < 2 || (length - 2) % kCursorPairBytes != 0) ThrowError(kStatusBadParameterForm);
        const int32_t pairs = (length - 2) / kCursorPairBytes;
        if (pairs * kCursorPairBytes + 4 > in.Left()) ThrowError(kStatusStreamPastEnd);
        entry.pairs.resize(static_cast<size_t>(pairs));
        for (TCursorPair& pair : entry.pairs) {
            pair.code = in.U32();
            in.U16(); // reserved
            pair.cursor = in.U16();
        }
        in.U16(); // reserved
        entry.defaultCursor = in.U16();
    }
    out->entries = std::move(entries);
}
