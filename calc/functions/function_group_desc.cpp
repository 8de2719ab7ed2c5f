/*
 * Parses the binary description of a function group into its identity, title, description,
 * categories and function records. Read checks the header and takes the strings and categories
 * through a stream, then hands over to ReadFunctions, which steps from record to record by their
 * stored lengths. Counts and offsets are checked before use, and strings that run out of bytes end
 * as a caught exception. Functions are kept all or none, while the identity, texts and categories
 * read before a failure stay in the result.
 */
#include "calc/functions/function_group_desc.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"

namespace {

// The header's fields by offset; every integer is little-endian.
constexpr int32_t kAtGroupId = 0;
constexpr int32_t kAtCollectionId = 4;
constexpr int32_t kAtPriority = 8;
constexpr int32_t kAtFlags = 10;
// Passed on to each string of the description, those in the function records included.
constexpr int32_t kAtEncoding = 12;
constexpr int32_t kAtFunctionCount = 14;
// Counted from the start of the description, like the other header offsets. Offsets are taken as
// signed 16-bit values, so one of 0x8000 or more turns negative and fails the lower bound check.
constexpr int32_t kAtFirstFunction = 16;
constexpr int32_t kAtTitle = 18;
constexpr int32_t kAtDescription = 20;
constexpr int32_t kAtCategoryCount = 22;
constexpr int32_t kAtCategories = 24;
// A category entry before its title: tag and sort order.
constexpr int32_t kCategoryHeadBytes = 6;
// A function record's fixed fields by offset.
constexpr int32_t kRecTag = 0;
constexpr int32_t kRecLength = 4;
// Counted from the start of the record, not of the description.
constexpr int32_t kRecTextBlock = 8;
constexpr int32_t kRecCategoryCount = 10;
constexpr int32_t kRecKindCount = 11;
constexpr int32_t kRecRepeat = 12;
constexpr int32_t kRecEager = 13;
constexpr int32_t kRecFlags = 14;

// The bytes 34 12 give 0x1234. Reading byte by byte works at any alignment, which the fields
// behind the kinds need.
uint16_t U16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
// Each byte is widened before its shift, so a high bit in the last byte does not overflow a signed
// int.
uint32_t U32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// The flattened string at the offset; false when it does not lie within the bytes.
bool ReadString(TTempStream* stream, int32_t size, int16_t offset, int16_t encoding, CStr* out) {
    // Only the start of the string is checked here; one that runs on past the end is left to the
    // exception handler in Read.
    if (offset < TFunctionGroupDesc::kHeaderBytes || offset >= size) return false;
    stream->SetPos(offset);
    out->Unflatten(stream, 0, encoding, 0);
    return true;
}

// One function record, read through a stream over the record's own bytes, so that no field
// reaches past the record; false when a field does not lie within it.
bool ReadRecord(const uint8_t* record, int32_t length, int16_t encoding, TFunctionRecord* out) {
    constexpr int32_t kHead = TFunctionGroupDesc::kRecordHeadBytes;
    const auto textAt = static_cast<int16_t>(U16(record + kRecTextBlock));
    if (textAt < kHead || textAt >= length) return false;
    out->tag = U32(record + kRecTag);
    out->repeat = record[kRecRepeat];
    out->eager = record[kRecEager];
    out->flags = U16(record + kRecFlags);
    const int32_t categoryCount = record[kRecCategoryCount];
    const int32_t kindCount = record[kRecKindCount];
    // The repeating parameters are among the described kinds, so there cannot be more of them than
    // kinds.
    if (out->repeat > kindCount) return false;
    // Kinds take one byte and categories four: 3 kinds and 2 categories need 11 bytes after the
    // head, and these must end before the text block.
    if (kHead + kindCount + 4 * categoryCount > textAt) return false;
    out->kinds.assign(record + kHead, record + kHead + kindCount);
    for (int32_t n = 0; n < categoryCount; ++n)
        out->categories.push_back(U32(record + kHead + kindCount + 4 * n));
    TempRef<TTempStream> stream(new TTempStream);
    stream->Write(length, record);
    // The two names follow directly on the categories, the sylk name first.
    stream->SetPos(kHead + kindCount + 4 * categoryCount);
    out->sylkName.Unflatten(stream.Get(), 0, encoding, 0);
    out->name.Unflatten(stream.Get(), 0, encoding, 0);
    // The names end where the text block starts, or before it.
    if (stream->GetPos() > textAt) return false;
    stream->SetPos(textAt);
    out->callName.Unflatten(stream.Get(), 0, encoding, 0);
    out->description.Unflatten(stream.Get(), 0, encoding, 0);
    // The count byte is checked for separately, since a record may end right after its
    // description.
    if (!stream->BytesAvailable(1)) return false;
    uint8_t variants = 0;
    stream->Read(1, &variants);
    // One byte holds the count, so at most 255 strings are made before their text is read.
    out->variants.resize(variants);
    for (CStr& variant : out->variants)
        variant.Unflatten(stream.Get(), 0, encoding, 0);
    // A record without a name is refused, and with it the whole function list.
    return !out->name.IsEmpty();
}

} // namespace

// Searches in stored order, so the first of two records with the same tag answers. The pointer is
// valid as long as `functions` is not changed.
const TFunctionRecord* TFunctionGroupDesc::Find(uint32_t tag) const {
    for (const TFunctionRecord& f : functions)
        if (f.tag == tag) return &f;
    return nullptr;
}

// Needs just the first kIdentityBytes, so a group can be identified without reading its strings or
// functions.
bool TFunctionGroupDesc::ReadIdentity(const uint8_t* bytes, int32_t size, TFunctionGroupDesc* out) {
    if (!bytes || !out || size < kIdentityBytes) return false;
    out->groupId = U32(bytes + kAtGroupId);
    out->collectionId = U32(bytes + kAtCollectionId);
    out->priority = static_cast<int16_t>(U16(bytes + kAtPriority));
    out->flags = U16(bytes + kAtFlags);
    return true;
}

// False does not mean that `out` is untouched: the identity is filled in before the later checks.
// A fault in the title, description or categories ends the reading before any function is looked
// at.
bool TFunctionGroupDesc::Read(const uint8_t* bytes, int32_t size, TFunctionGroupDesc* out) {
    if (size < kHeaderBytes || !ReadIdentity(bytes, size, out)) return false;
    const auto encoding = static_cast<int16_t>(U16(bytes + kAtEncoding));
    const auto titleAt = static_cast<int16_t>(U16(bytes + kAtTitle));
    const auto descriptionAt = static_cast<int16_t>(U16(bytes + kAtDescription));
    const auto count = static_cast<int16_t>(U16(bytes + kAtCategoryCount));
    const auto categoriesAt = static_cast<int16_t>(U16(bytes + kAtCategories));
    if (count < 0 || count > kMaxCategories) return false;
    TempRef<TTempStream> stream(new TTempStream);
    stream->Write(size, bytes);
    try {
        if (!ReadString(stream.Get(), size, titleAt, encoding, &out->title) ||
            !ReadString(stream.Get(), size, descriptionAt, encoding, &out->description))
            return false;
        // The offset is checked only when there are categories, so a description without them may
        // hold any value there.
        if (count > 0) {
            if (categoriesAt < kHeaderBytes || categoriesAt >= size) return false;
            stream->SetPos(categoriesAt);
            for (int16_t n = 0; n < count; ++n) {
                // Categories already added stay in the list when the next one is cut short.
                if (!stream->BytesAvailable(kCategoryHeadBytes)) return false;
                TCategory category;
                *stream.Get() >> category.tag >> category.sortOrder;
                category.title.Unflatten(stream.Get(), 0, encoding, 0);
                out->categories.push_back(std::move(category));
            }
        }
    } catch (CException* e) {
        e->Release(); // a string cut short
        return false;
    }
    if (!ReadFunctions(bytes, size, encoding, out)) {
        // Drops the records read before the damaged one, so that no partial function list is used.
        out->functions.clear();
        return false;
    }
    return true;
}

bool TFunctionGroupDesc::ReadFunctions(const uint8_t* bytes, int32_t size, int16_t encoding,
                                       TFunctionGroupDesc* out) {
    const auto count = static_cast<int16_t>(U16(bytes + kAtFunctionCount));
    if (count < 0 || count > kMaxFunctions) return false;
    if (count == 0) return true;
    // Not looked at when the count is 0, so the offset matters only for a group with functions.
    int32_t at = static_cast<int16_t>(U16(bytes + kAtFirstFunction));
    if (at < kHeaderBytes) return false;
    out->functions.reserve(static_cast<size_t>(count));
    for (int16_t n = 0; n < count; ++n) {
        // Written as a subtraction from `size`, so that a position near the end needs no addition
        // that could pass it.
        if (at > size - kRecordHeadBytes) return false;
        const auto length = static_cast<int16_t>(U16(bytes + at + kRecLength));
        // A length of at least the head also guarantees that `at` moves forward each round; a
        // length stored as 0x8000 or more reads as negative and is refused.
        if (length < kRecordHeadBytes || length > size - at) return false;
        TFunctionRecord record;
        try {
            if (!ReadRecord(bytes + at, length, encoding, &record)) return false;
        } catch (CException* e) {
            e->Release(); // a string reaching past its record
            return false;
        }
        out->functions.push_back(std::move(record));
        // Records lie one after another: one at 100 with length 60 puts the next at 160. Bytes
        // after the last record are not examined.
        at += length;
    }
    return true;
}
