// The bytes of a cursor picture ('CURS') of a domain, for tests of the cursors the views show.
#pragma once

#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kTestResTypeCursorPicture = 0x43555253; // 'CURS'
// A picture: two planes of 32 by 32 pixels and the hot spot's row and column.
constexpr int32_t kTestCursorPictureBytes = 260;

// Empty when the domain has no such picture.
inline std::vector<uint8_t> CursorPicture(int16_t number, CDomain* domain) {
    RItem item(kTestResTypeCursorPicture, number, domain);
    if (item.IsEmpty()) return {};
    THandle h;
    item.Lock(&h, false);
    std::vector<uint8_t> bytes;
    if (h.handle) bytes.assign(h.Lock(), h.Lock() + item.Size());
    item.Unlock(&h, false);
    return bytes;
}
