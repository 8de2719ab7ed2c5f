// The stream form shared by the list kinds: what CList itself writes in front of the
// elements, and the checks every reader of a stream form makes before it allocates.
#pragma once

#include <cstdint>
#include <vector>

class TStream;

// CList's part of a stream form, read completely before the list is changed.
struct TListStreamHead {
    int32_t count = 0;
    uint32_t dataType = 0;
    int32_t freeCount = 0;
    std::vector<uint8_t> freeBits; // empty: no table of freed slots
};

// Throws the past-the-end stream error unless the stream still holds n bytes.
void NeedStreamBytes(TStream& stream, int64_t n);
// Throws the bad-form error for a count of slots that store no bytes of their own beyond what
// the stream as a whole could describe: no more slots than the stream has bytes.
void NeedCountWithinStream(TStream& stream, int32_t count);
// Whether a stored table of freed slots fits a list of `count` slots: exactly count / 8 + 1
// bytes, no slot 0 nor slots beyond the count, and as many set bits as the free count says.
bool FreeSlotBitsValid(int32_t count, int32_t freeCount, const std::vector<uint8_t>& bits);
// Throws the past-the-end stream error: the stream form does not hold together.
[[noreturn]] void ThrowBadStreamForm();
