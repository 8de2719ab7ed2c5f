/*
 * Turns a stored cluster from low byte first to high byte first by reversing each multi-byte
 * number in place in a copy. After the 8-byte header it walks object by object: the raw part by
 * the dictionary's field sizes, then tagged contents up to the object's end. Packed numbers are
 * read only to move on and stay as they are. Every tag, count or offset the walk needs must be
 * read before it is reversed.
 */
#include "calc/tests/format/stored_bytes.h"

#include "calc/format/format_data_list.h"
#include "core/kernel/handle.h"
#include "core/lists/list32.h"
#include "core/lists/var_list.h"
#include "core/persistence/docu_class_list.h"
#include "core/strings/str_list.h"

#include <algorithm>
#include <cstring>

namespace {

// The entry of a list's stored contents that holds its freed slots.
constexpr uint32_t kFreeSlotsEntry = 0xCE017;
// Only the low 20 bits tell entries apart; 0x300CE017, for instance, still matches the freed-slots
// entry.
constexpr uint32_t kEntryTagMask = 0xFFFFF;

} // namespace

std::vector<uint8_t> ToHighByteFirst(const std::vector<uint8_t>& lo, CDocuClassList* dict) {
    std::vector<uint8_t> b = lo;
    auto reverse = [&](size_t at, size_t n) {
        std::reverse(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
    };
    auto packed = [&](size_t* at) {
        void* cursor = b.data() + *at;
        const uint32_t v = ReadPackedUInt32(&cursor);
        *at = static_cast<size_t>(static_cast<uint8_t*>(cursor) - b.data());
        return v;
    };
    auto get32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    reverse(0, 4);
    reverse(4, 2);
    reverse(6, 2);
    size_t at = 8;
    while (at < b.size()) {
        const auto entry = static_cast<int32_t>(packed(&at));
        const size_t end = packed(&at) + at;
        packed(&at);
        // Base classes store their fields first, so the chain is built root first: entry 5 with
        // base 2 gives 2, 5.
        std::vector<int32_t> chain;
        for (int32_t i = entry; i > 0; i = dict->CachedEntry(i)->baseIndex)
            chain.insert(chain.begin(), i);
        const uint32_t classTag = dict->CachedEntry(entry)->tag;
        for (int32_t index : chain)
            for (const TStoredField& f : dict->CachedEntry(index)->fields)
                for (int k = 0; k < std::max<int>(f.count, 1); ++k) {
                    // A count of 0 still means one value; size 2 with count 3 gives three separate
                    // reversals, not one of 6 bytes.
                    reverse(at, static_cast<size_t>(f.size));
                    at += static_cast<size_t>(f.size);
                }
        while (at < end) {
            const uint32_t tag = get32(at) & kEntryTagMask;
            reverse(at, 4);
            at += 4;
            const uint32_t length = packed(&at);
            if (tag == kFreeSlotsEntry) {
                reverse(at, 4); // the count of free slots; the bit map follows
            } else if (tag == kCList32ClassTag) {
                for (size_t k = 0; k + 4 <= length; k += 4)
                    reverse(at + k, 4);
            } else if (tag == kCVarListClassTag) {
                size_t n = 0;
                // The element count is not stored but found from the length: n + 1 offsets, the
                // last being the data's size. Elements of 6 and 10 bytes have offsets 0, 6, 16 and
                // length 28; n = 0 gives 4, n = 1 gives 14, n = 2 gives 12 + 16 = 28. An empty
                // list is a single 0 with length 4.
                while (4 * (n + 1) + get32(at + 4 * n) != length)
                    ++n;
                const size_t data = at + 4 * (n + 1);
                for (size_t k = 0; k < n; ++k) {
                    const size_t from = data + get32(at + 4 * k);
                    const size_t size = get32(at + 4 * (k + 1)) - get32(at + 4 * k);
                    if (classTag == kCStrListClassTag) {
                        for (size_t u = 0; u + 2 <= size; u += 2)
                            reverse(from + u, 2);
                    } else if (classTag == kCFormatDataListClassTag && size >= 6) {
                        reverse(from, 4);     // the use count
                        reverse(from + 4, 2); // the name index
                    }
                }
                // Offsets are turned last, since the loop above finds the elements through them; k
                // runs to n to include the end offset.
                for (size_t k = 0; k <= n; ++k)
                    reverse(at + 4 * k, 4);
            }
            at += length;
        }
    }
    return b;
}
