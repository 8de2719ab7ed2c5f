/*
 * Finds the names of typographic features and settings through a font's 'feat' table and fetches
 * the strings from its 'name' table. The constructor checks the header and the room for the
 * feature records once and keeps a reference to the table data, because the lookups read through a
 * raw pointer into it. A feature is found by binary search over the 12-byte records; a setting
 * takes a second search over the array that its feature's record points to, and that array is
 * checked against the table length on each call.
 */
#include "extensions/TPX/layouttables/aat_features.h"

#include "core/kernel/exception.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/sfnt/name_table.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"

namespace TPX {

using Sfnt::U16;
using Sfnt::U32;

namespace {

constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kFeatureRecordSize = 12;
constexpr uint32_t kSettingRecordSize = 4;
constexpr uint32_t kLargestVersion = 0x0001FFFF;
constexpr uint16_t kExclusive = 0x8000;
constexpr uint16_t kOffBit = 0x0001;

} // namespace

XTTFeatureTable::XTTFeatureTable(ITPXTrueTypeFont* owner, ITTTableDataAccess* tables) {
    if (!owner || !tables) ThrowError(Sfnt::kStatusMissingObject);
    names.Attach(static_cast<ITPXTTNames*>(owner->AcquireNames(IID_ITPXTTNames)));
    if (!names) ThrowError(Sfnt::kStatusMissingObject);
    data.Attach(Sfnt::RequireTable(tables, kTagFeat, Sfnt::kStatusMissingObject));
    const Sfnt::TTableBytes bytes = Sfnt::BytesOf(data.Get());
    table = bytes.data;
    length = bytes.length;
    // The low half of the version does not matter: 0x00010000 and 0x0001FFFF both pass, 0x00020000
    // is refused.
    if (length < kHeaderSize || U32(table) > kLargestVersion) ThrowError(kStatusFontTableMalformed);
    featureNameCount = U16(table + 4);
    // The header is as long as one record, hence the + 1: with 2 features both take 36 bytes, and
    // the table must be longer than that.
    if ((uint64_t(featureNameCount) + 1) * kFeatureRecordSize >= length)
        ThrowError(kStatusFontTableMalformed);
}

// Relies on records that ascend by feature type; one out of order can be missed. With no features
// hi starts at -1 and the answer is null.
const uint8_t* XTTFeatureTable::FindFeature(uint16_t featureType) const {
    int32_t lo = 0;
    int32_t hi = int32_t(featureNameCount) - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const uint8_t* record = table + kHeaderSize + uint32_t(mid) * kFeatureRecordSize;
        const uint16_t type = U16(record);
        if (type < featureType)
            lo = mid + 1;
        else if (type == featureType)
            return record;
        else
            hi = mid - 1;
    }
    return nullptr;
}

CStr* XTTFeatureTable::GetFeatureName(uint16_t featureType, int32_t, CStr* name) {
    const uint8_t* record = FindFeature(featureType);
    return record ? names->GetName(U16(record + 10), name) : nullptr;
}

CStr* XTTFeatureTable::GetSettingName(uint16_t featureType, uint16_t setting, int32_t,
                                      int16_t* onOff, CStr* name) {
    const uint8_t* record = FindFeature(featureType);
    if (!record) return nullptr;
    const uint16_t nSettings = U16(record + 2);
    // Counted from the start of the table, not from the record. The sum below is made in 64 bits
    // so that a large offset cannot wrap past the check.
    const uint32_t settings = U32(record + 4);
    // Settings that do not lie in the table are none.
    if (uint64_t(settings) + uint64_t(nSettings) * kSettingRecordSize > length) return nullptr;
    const bool exclusive = (U16(record + 8) & kExclusive) != 0;
    // The off code of a non-exclusive setting finds the record of its on code.
    const uint16_t wanted = exclusive ? setting : uint16_t(setting & ~kOffBit);
    int32_t lo = 0;
    int32_t hi = int32_t(nSettings) - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const uint8_t* entry = table + settings + uint32_t(mid) * kSettingRecordSize;
        const uint16_t code = U16(entry);
        if (code < wanted) {
            lo = mid + 1;
        } else if (code == wanted) {
            // Written only when the setting is found. In a non-exclusive feature, settings 2 and 3
            // both reach record 2 and give 1 and 0; in an exclusive one, 3 is looked up as 3 and
            // gives -1.
            if (onOff) *onOff = exclusive ? int16_t(-1) : int16_t((setting & kOffBit) ? 0 : 1);
            return names->GetName(U16(entry + 2), name);
        } else {
            hi = mid - 1;
        }
    }
    return nullptr;
}

} // namespace TPX
