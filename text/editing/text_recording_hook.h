// The hook through which a text selection hands recorded typing to the script recorder: the
// typed text (0x7D014 with the characters) or a deletion (0x7D064), each naming the selection,
// after the select message (0x7D134) of the range it replaced when the selection's own actions
// are recorded.
// The recorder installs it; while none is installed no typing is recorded.
#pragma once

#include <cstdint>

class TMessage;
class TValue;

// A text range by character positions (a value of 10 bytes: start, end, flags): the flag
// word marks the end and, when both are one position, an insertion point.
constexpr uint32_t kTypeCharPosRange = 0x15E5840;
constexpr int16_t kCharPosRangeSize = 10;
constexpr uint16_t kCharPosRangeEnd = 0x1;
constexpr uint16_t kCharPosRangeCaret = 0x2;
void SetCharPositionRangeValue(int32_t start, int32_t end, TValue* out);
void SetCharPositionRangeValue(int32_t start, int32_t end, uint16_t flags, TValue* out);
// The fields of such a value; false (nothing set) for any other value.
bool ReadCharPositionRange(const TValue* value, int32_t* start, int32_t* end, uint16_t* flags);

class ITextRecordingHook {
public:
    // The message stays the caller's.
    virtual void Record(TMessage* message) = 0;

protected:
    ~ITextRecordingHook() = default;
};

ITextRecordingHook* TextRecordingHook();
// Installs the hook (null: none) and answers the one installed before.
ITextRecordingHook* SetTextRecordingHook(ITextRecordingHook* hook);
