// Stored clusters of value format lists as a machine writing high byte first stores them, for
// the golden-bytes tests of both byte orders.
#pragma once

#include <cstdint>
#include <vector>

class CDocuClassList;

// The cluster bytes `lo` (written low byte first) turned: the header, every object's raw part
// by its fields in the class dictionary, and the stored contents of the lists: element offsets,
// 32-bit elements, strings as 16-bit units, the freed-slot count, and the format entries' use
// counts and name indexes (their pictures must hold no number wider than a byte).
std::vector<uint8_t> ToHighByteFirst(const std::vector<uint8_t>& lo, CDocuClassList* dict);
