// Helpers of the tests that check interface identifiers and slot orders.
#pragma once

#include "core/kernel/guid.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace TPXTest {

// The GUID of its text form.
inline TGUID ParseGuid(const char* text) {
    TGUID g{};
    g = text;
    return g;
}

// The vtable slot of a virtual member function: under the Itanium C++ ABI a pointer to one
// holds 1 plus its byte offset in the vtable.
template <class M>
size_t SlotOf(M member) {
    static_assert(sizeof(M) == 2 * sizeof(ptrdiff_t));
    ptrdiff_t raw[2];
    std::memcpy(raw, &member, sizeof raw);
    EXPECT_EQ(raw[0] & 1, 1) << "not a virtual member";
    return size_t(raw[0] - 1) / sizeof(void*);
}

} // namespace TPXTest
