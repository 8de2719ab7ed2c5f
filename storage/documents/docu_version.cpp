/*
 * Finds, reads and rewrites the stamp that a container keeps for a code name. The readers reach
 * the stamp's version record through one lookup, which yields an empty item when there is no
 * match, and they turn that into false. The writer uses the same lookup, creates what is absent
 * and then updates the record in place. The opening check relies on the format reader's zeroed
 * outputs. Nothing is cached here, so each call walks the container again.
 */
#include "storage/documents/docu_version.h"

#include <cstring>

#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "storage/item_containers/bento_container.h"

namespace {

// The main item of the code name's stamp object; empty when the container has none.
RItem FindStamp(CItemContainer* container, const char* codeName) {
    if (!container || !codeName) return RItem();
    const int32_t length = static_cast<int32_t>(std::strlen(codeName));
    RItem walk;
    // Any type: a walk that names the wanted type would add it to objects lacking it.
    while (walk.Next(container, kStampDocuVersionProperty, walk, kItemMarkerValue)) {
        // The walk stands on a property value; the name and the record hang on the object that
        // owns it.
        RItem main = walk.MainItem();
        RItem record;
        // Passing false only looks the value up. Since the walk accepts any type, this is where an
        // object without a properly typed version record drops out.
        if (!main.SubItem(&record, kStampDocuVersionProperty, kStampDocuVersionType, false))
            continue;
        RItem name;
        if (!main.SubItem(&name, kStampCodeNameProperty, kStamp7BitAsciiType, false)) continue;
        // Names are stored without a terminating zero, so the sizes must agree before the bytes
        // are compared; otherwise a stored "ABC" would match a wanted "AB".
        if (name.Size() != length) continue;
        char bytes[256];
        if (length > static_cast<int32_t>(sizeof bytes)) continue;
        if (name.Record()->Read(0, bytes, length) != length) continue;
        if (std::memcmp(bytes, codeName, size_t(length)) == 0) return main;
    }
    return RItem();
}

// The stamp's version record; empty without a stamp.
RItem VersionRecord(CItemContainer* container, const char* codeName) {
    RItem main = FindStamp(container, codeName);
    RItem record;
    if (!main.IsEmpty())
        main.SubItem(&record, kStampDocuVersionProperty, kStampDocuVersionType, false);
    return record;
}

// Reads exactly `length` bytes at `offset`; false when the record holds fewer.
bool ReadExactly(const RItem& record, int32_t offset, void* into, int32_t length) {
    return record.Record()->Read(offset, into, length) == length;
}

} // namespace

bool GetDocuVersion(CItemContainer* container, const char* codeName, int* major, int* minor) {
    // Cleared before any lookup, because CheckDocuVersionOnOpen ignores the result and takes major
    // 0 as no stamp.
    if (major) *major = 0;
    if (minor) *minor = 0;
    const RItem record = VersionRecord(container, codeName);
    if (record.IsEmpty() || record.Size() < 2) return false;
    uint8_t format[2];
    if (!ReadExactly(record, 0, format, 2)) return false;
    if (major) *major = format[0];
    if (minor) *minor = format[1];
    return true;
}

bool GetDocuLastCodeVersion(CItemContainer* container, const char* codeName,
                            TCodeVersion* version) {
    std::memset(version->bytes, 0, sizeof version->bytes);
    const RItem record = VersionRecord(container, codeName);
    // The last version fills bytes 2 to 7, so a record of fewer than 8 bytes cannot hold it.
    if (record.IsEmpty() || record.Size() < kStampHistoryOffset) return false;
    TCodeVersion read;
    if (!ReadExactly(record, kStampLastVersionOffset, read.bytes, kStampEntrySize)) return false;
    *version = read;
    return true;
}

bool IsDocuTouchedByCodeVersion(CItemContainer* container, const char* codeName,
                                const TCodeVersion& from, const TCodeVersion& to) {
    const RItem record = VersionRecord(container, codeName);
    if (record.IsEmpty()) return false;
    const int32_t size = record.Size();
    // Only whole entries count: a record of 20 bytes has entries at 8 and 14, one of 19 bytes only
    // the entry at 8.
    for (int32_t at = kStampHistoryOffset; size - at >= kStampEntrySize; at += kStampEntrySize) {
        TCodeVersion entry;
        if (!ReadExactly(record, at, entry.bytes, kStampEntrySize)) return false;
        if (entry >= from && to >= entry) return true;
    }
    return false;
}

void WriteDocuVersion(CItemContainer* container, const char* codeName,
                      const TCodeVersion& version, int major, int minor) {
    if (!container || !codeName) ThrowError(kStatusBadParameter);
    RItem main = FindStamp(container, codeName);
    // A new object needs both its name, written here, and the version record added further down
    // before FindStamp can find it.
    if (main.IsEmpty()) {
        main.New(container, 0, kItemNoPacking);
        RItem name;
        if (!main.SubItem(&name, kStampCodeNameProperty, kStamp7BitAsciiType, true))
            ThrowError(kStatusBadParameter);
        name.Record()->Write(0, codeName, static_cast<int32_t>(std::strlen(codeName)));
    }
    RItem kind;
    if (!main.SubItem(&kind, kStampCodeKindProperty, kStamp7BitAsciiType, true))
        ThrowError(kStatusBadParameter);
    const uint8_t zero = 0;
    kind.Record()->Write(0, &zero, 1);

    RItem record;
    if (!main.SubItem(&record, kStampDocuVersionProperty, kStampDocuVersionType, true))
        ThrowError(kStatusBadParameter);
    const int32_t size = record.Size();
    // The end of the last whole history entry: a version appended goes there, so a record cut
    // inside an entry gets whole entries again.
    const int32_t entries =
        size >= kStampHistoryOffset ? (size - kStampHistoryOffset) / kStampEntrySize : 0;
    // With 23 bytes there are (23 - 8) / 6 = 2 whole entries, so the end is 20 and the 3 bytes
    // after it are a cut entry. An empty record gives 8, just past the head.
    const int32_t end = kStampHistoryOffset + entries * kStampEntrySize;
    bool append = true;
    // A record too short for a head has no history to search, so its version is appended.
    if (size >= kStampHistoryOffset) {
        uint8_t head[kStampHistoryOffset];
        if (ReadExactly(record, 0, head, kStampHistoryOffset) && head[0] == major &&
            head[1] == minor &&
            std::memcmp(head + kStampLastVersionOffset, version.bytes, kStampEntrySize) == 0)
            return; // already says this
        // The last entry is not searched: a version written again after another is appended.
        for (int32_t n = 0; n + 1 < entries; ++n) {
            TCodeVersion entry;
            if (ReadExactly(record, kStampHistoryOffset + n * kStampEntrySize, entry.bytes,
                            kStampEntrySize) &&
                entry == version) {
                // With history A, B, writing A again changes only the head; A is already on record
                // for IsDocuTouchedByCodeVersion.
                append = false;
                break;
            }
        }
    }
    const uint8_t format[2] = {uint8_t(major), uint8_t(minor)};
    // The two writes cover bytes 0 to 7 without a gap, so the history can start at 8 even in a new
    // record.
    record.Record()->Write(0, format, 2);
    record.Record()->Write(kStampLastVersionOffset, version.bytes, kStampEntrySize);
    if (append) {
        // Drops the cut entry's bytes first, so that none of them remain behind the appended
        // version.
        if (record.Size() > end) record.SetSize(end, 0);
        record.Record()->Write(end, version.bytes, kStampEntrySize);
    }
}

void CheckDocuVersionOnOpen(CItemContainer* container, const char* codeName) {
    int major = 0;
    int minor = 0;
    GetDocuVersion(container, codeName, &major, &minor);
    // A stored major of 0 is refused just like an absent stamp. Majors 1 to 4 pass, and 5 is too
    // new.
    if (major == 0) ThrowError(kStatusNoDocuVersion);
    if (major > kHighestReadableMajor) ThrowError(kStatusDocuTooNew);
}
