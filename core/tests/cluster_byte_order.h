// Test support: a cluster's bytes as a machine that writes high byte first stores them, made
// from the bytes written here (raw parts reversed field by field as the class dictionary lays
// them out, variable-size list entries with their offsets reversed and each element handed to
// the caller to turn), 32-bit lists and freed-slot tables turned here.
#pragma once

#include "core/kernel/class_list.h"
#include "core/kernel/handle.h"
#include "core/lists/list32.h"
#include "core/lists/var_list.h"
#include "core/persistence/docu_class_list.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace cluster_byte_order {

using Bytes = std::vector<uint8_t>;

inline void Reverse(uint8_t* p, size_t n) {
    std::reverse(p, p + n);
}

inline uint32_t Get32At(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

// A packed unsigned 32 at `at`: its value, `at` moved past it.
inline uint32_t Packed(const Bytes& b, size_t* at) {
    void* cursor = const_cast<uint8_t*>(b.data() + *at);
    const uint32_t v = ReadPackedUInt32(&cursor);
    *at = static_cast<size_t>(static_cast<const uint8_t*>(cursor) - b.data());
    return v;
}

// Walks a raw part as its dictionary entry lays it out, from `*at` to its end: `field` sees
// each element of a field that is not an embedded structure, with the element's offset.
inline void WalkRaw(size_t* at, CDocuClassList* dict, int32_t entry,
                    const std::function<void(const TStoredField&, size_t)>& field) {
    std::vector<int32_t> chain;
    for (int32_t i = entry; i > 0; i = dict->CachedEntry(i)->baseIndex)
        chain.insert(chain.begin(), i);
    for (int32_t index : chain)
        for (const TStoredField& f : dict->CachedEntry(index)->fields)
            for (int32_t k = 0; k < std::max<int32_t>(f.count, 1); ++k) {
                if (f.kind & kFieldEmbedded) {
                    WalkRaw(at, dict, static_cast<int32_t>(f.type), field);
                    continue;
                }
                field(f, *at);
                *at += static_cast<size_t>(f.size);
            }
}

// Turns the elements entry of a variable-size list at `at` of `length` bytes: count + 1
// offsets, then the elements, each handed to `element` to turn.
inline void SwapVarElements(Bytes& b, size_t at, size_t length,
                            const std::function<void(uint8_t*, size_t)>& element) {
    size_t n = 0;
    while (4 * (n + 1) + Get32At(b, at + 4 * n) != length)
        ++n;
    const size_t data = at + 4 * (n + 1);
    for (size_t k = 0; k < n; ++k)
        element(&b[data + Get32At(b, at + 4 * k)],
                Get32At(b, at + 4 * (k + 1)) - Get32At(b, at + 4 * k));
    for (size_t k = 0; k <= n; ++k)
        Reverse(&b[at + 4 * k], 4);
}

// Reverses the numbers of a raw part as its dictionary entry lays them out.
inline void SwapRaw(Bytes& b, size_t* at, CDocuClassList* dict, int32_t entry) {
    WalkRaw(at, dict, entry, [&](const TStoredField& f, size_t element) {
        Reverse(b.data() + element, static_cast<size_t>(f.size));
    });
}

// The entry of a list's stored contents that holds its freed slots: a count, then a bit map.
constexpr uint32_t kFreeSlotsEntry = 0xCE017;
// The entries of a list's stored contents that give the width of its stored ids (item lists)
// and of the stored header its element size counts (fixed address lists): 16-bit numbers.
constexpr uint32_t kStoredIdBytesEntry = 0xDE817;
constexpr uint32_t kStoredHeaderBytesEntry = 0x147A817;
// The entry tag without the bits that mark how the entry is kept.
constexpr uint32_t kEntryTagMask = 0xFFFFF;

// The field of a fixed list's element size.
constexpr uint32_t kElementSizeField = 0xCF845;

// Edits the objects of class `classTag` in a cluster written here, in place: `field` sees each
// one's raw fields with their bytes, `entry` each one's entries {tag, packed length, data}: the
// tag, its place, the data and their length.
inline void EditObjectsOfClass(
    Bytes& b, CDocuClassList* dict, uint32_t classTag,
    const std::function<void(const TStoredField&, uint8_t*)>& field,
    const std::function<void(uint32_t tag, uint8_t* tagAt, uint8_t* data, size_t length)>& entry) {
    size_t at = 8;
    while (at < b.size()) {
        const auto index = static_cast<int32_t>(Packed(b, &at));
        const size_t end = Packed(b, &at) + at;
        Packed(b, &at);
        const bool wanted = dict->CachedEntry(index)->tag == classTag;
        WalkRaw(&at, dict, index, [&](const TStoredField& f, size_t fieldAt) {
            if (wanted && field) field(f, &b[fieldAt]);
        });
        while (at < end) {
            const size_t tagAt = at;
            const uint32_t tag = Get32At(b, at);
            at += 4;
            const size_t length = Packed(b, &at);
            if (wanted && entry) entry(tag, &b[tagAt], &b[at], length);
            at += length;
        }
    }
}

// The cluster high byte first: 32-bit list entries, the freed-slot count and the widths of
// stored ids and headers are turned here,
// each element of a variable-size list is handed to `element` with the class tag of the object
// the list entry belongs to; false in *unexpected when any other entry turns up.
// `other`, when given, turns the entries this helper does not know (with their whole tag).
inline Bytes ToHiLo(const Bytes& lo, CDocuClassList* dict,
                    const std::function<void(uint32_t, uint8_t*, size_t)>& element,
                    bool* unexpected = nullptr,
                    const std::function<void(uint32_t, uint8_t*, size_t)>& other = {}) {
    Bytes b = lo;
    Reverse(&b[0], 4);
    Reverse(&b[4], 2);
    Reverse(&b[6], 2);
    size_t at = 8;
    while (at < b.size()) {
        const int32_t entry = static_cast<int32_t>(Packed(b, &at));
        const size_t end = Packed(b, &at) + at;
        Packed(b, &at);
        const uint32_t classTag = dict->CachedEntry(entry)->tag;
        SwapRaw(b, &at, dict, entry);
        while (at < end) {
            const uint32_t wholeTag = Get32At(b, at);
            const uint32_t tag = wholeTag & kEntryTagMask;
            Reverse(&b[at], 4);
            at += 4;
            const uint32_t length = Packed(b, &at);
            if (tag == kFreeSlotsEntry) {
                Reverse(&b[at], 4);
            } else if ((wholeTag == kStoredIdBytesEntry || wholeTag == kStoredHeaderBytesEntry) &&
                       length == 2) {
                Reverse(&b[at], 2);
            } else if (tag == kCList32ClassTag) {
                for (size_t k = 0; k + 4 <= length; k += 4)
                    Reverse(&b[at + k], 4);
            } else if (tag == kCVarListClassTag) {
                SwapVarElements(b, at, length,
                                [&](uint8_t* p, size_t size) { element(classTag, p, size); });
            } else if (other) {
                other(wholeTag, &b[at], length);
            } else if (unexpected) {
                *unexpected = true;
            }
            at += length;
        }
    }
    return b;
}

inline Bytes ToHiLo(const Bytes& lo, CDocuClassList* dict,
                    const std::function<void(uint8_t*, size_t)>& element,
                    bool* unexpected = nullptr) {
    return ToHiLo(
        lo, dict, [&](uint32_t, uint8_t* p, size_t size) { element(p, size); }, unexpected);
}

} // namespace cluster_byte_order
