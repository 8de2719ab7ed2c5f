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
constexpr int32_t kAtEncoding = 12;
constexpr int32_t kAtTitle = 18;
constexpr int32_t kAtDescription = 20;
constexpr int32_t kAtCategoryCount = 22;
constexpr int32_t kAtCategories = 24;
// A category entry before its title: tag and sort order.
constexpr int32_t kCategoryHeadBytes = 6;

uint16_t U16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
uint32_t U32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// The flattened string at the offset; false when it does not lie within the bytes.
bool ReadString(TTempStream* stream, int32_t size, int16_t offset, int16_t encoding, CStr* out) {
    if (offset < TFunctionGroupDesc::kHeaderBytes || offset >= size) return false;
    stream->SetPos(offset);
    out->Unflatten(stream, 0, encoding, 0);
    return true;
}

} // namespace

bool TFunctionGroupDesc::ReadIdentity(const uint8_t* bytes, int32_t size, TFunctionGroupDesc* out) {
    if (!bytes || !out || size < kIdentityBytes) return false;
    out->groupId = U32(bytes + kAtGroupId);
    out->collectionId = U32(bytes + kAtCollectionId);
    out->priority = static_cast<int16_t>(U16(bytes + kAtPriority));
    out->flags = U16(bytes + kAtFlags);
    return true;
}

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
        if (count == 0) return true;
        if (categoriesAt < kHeaderBytes || categoriesAt >= size) return false;
        stream->SetPos(categoriesAt);
        for (int16_t n = 0; n < count; ++n) {
            if (!stream->BytesAvailable(kCategoryHeadBytes)) return false;
            TCategory category;
            *stream.Get() >> category.tag >> category.sortOrder;
            category.title.Unflatten(stream.Get(), 0, encoding, 0);
            out->categories.push_back(std::move(category));
        }
    } catch (CException* e) {
        e->Release(); // a string cut short
        return false;
    }
    return true;
}
