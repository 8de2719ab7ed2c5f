// A copy of a storage item's bytes (a resource, a stored record), for readers that take the
// bytes as a whole and check every size against them.
#pragma once

#include <cstdint>
#include <vector>

class RItem;

// The item's bytes; none for an empty item, one of no size, or one that cannot be locked.
std::vector<uint8_t> ItemBytes(const RItem& item);
