/*
 * Decodes two little-endian resource layouts from raw bytes. The era reader walks a cursor over a
 * copy of the data, and an error thrown on the way empties the table again, so users see either a
 * complete table or none. The settings lookup keeps no state and scans the records afresh on each
 * call.
 */
#include "core/number_text/calendar_tables.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/strings/str.h"

namespace {

constexpr uint16_t kNoCalendarSource = 15;
constexpr int32_t kCalendarRecordSize = 8;

uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The string belongs to the caller. If Unflatten throws, the caller has no pointer yet, so it is
// released here before the error goes on.
CStr* ReadText(THandle* cursor, int32_t end, int16_t encoding) {
    CStr* s = new CStr;
    try {
        s->Unflatten(cursor, end - cursor->offset, encoding, 0);
    } catch (...) {
        s->Release();
        throw;
    }
    return s;
}

} // namespace

// The null checks matter for an era whose reading stopped between its two names. Clearing twice is
// harmless.
void TJapaneseEraTable::Clear() {
    if (defaultText) defaultText->Release();
    defaultText = nullptr;
    for (TJapaneseEra& era : eras) {
        if (era.longName) era.longName->Release();
        if (era.shortName) era.shortName->Release();
    }
    eras.clear();
}

bool TJapaneseEraTable::Read(const uint8_t* data, int32_t size) {
    Clear();
    if (data == nullptr || size < 2) return false;
    std::vector<uint8_t> bytes(data, data + size);
    THandle cursor(bytes.data());
    try {
        const auto encoding = static_cast<int16_t>(Read16(bytes.data()));
        cursor += 2;
        defaultText = ReadText(&cursor, size, encoding);
        if (cursor.offset + 2 > size) ThrowError(kStatusPastEnd);
        const int count = Read16(bytes.data() + cursor.offset);
        cursor += 2;
        for (int i = 0; i < count; ++i) {
            // The era joins the list before its names are read, so that Clear() finds and releases
            // a long name when reading the short one fails.
            eras.push_back(TJapaneseEra());
            TJapaneseEra& era = eras.back();
            era.longName = ReadText(&cursor, size, encoding);
            era.shortName = ReadText(&cursor, size, encoding);
            if (cursor.offset + 4 > size) ThrowError(kStatusPastEnd);
            era.first = Read16(bytes.data() + cursor.offset);
            era.last = Read16(bytes.data() + cursor.offset + 2);
            cursor += 4;
        }
    } catch (CException* e) {
        // A damaged table counts as none.
        e->Release();
        Clear();
        return false;
    }
    return true;
}

uint16_t LookupCalendarSource(const uint8_t* data, int32_t size, uint16_t key, int16_t* value) {
    *value = 0;
    if (data == nullptr || size < 2) return kNoCalendarSource;
    const int32_t count = Read16(data);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = 2 + i * kCalendarRecordSize;
        // Only whole records are used: with a size of 20, the record at 2 and the one at 10 fit,
        // while one at 18 does not.
        if (at + kCalendarRecordSize > size) break; // a table shorter than its count
        const uint8_t* record = data + at;
        const uint16_t first = Read16(record);
        const uint16_t last = Read16(record + 2);
        const uint16_t flags = Read16(record + 4);
        if (first <= key && key <= last) {
            *value = static_cast<int16_t>(Read16(record + 6));
            // Each of the four low flag bits sets its own bit when on, or the bit four places
            // higher when off. Flags 0 give 48 | 64 | 128 = 240, flags 5 give 33 | 4 | 128 = 165,
            // and flags 15 give 15, the same answer as for no record.
            return static_cast<uint16_t>((48 - (flags & 3) * 15) | ((flags & 4) ? 4 : 64) |
                                         ((flags & 8) ? 8 : 128));
        }
    }
    return kNoCalendarSource;
}
