// The bytes of a hex-coded RTF picture: a window on the RTF stream whose pairs of hexadecimal
// digits (spaces and line ends between pairs skipped) read as the bytes they encode, so that a
// picture reader can take the picture as it would a file.
#pragma once

#include "core/streams/stream_kinds.h"

#include <cstdint>

constexpr uint32_t kCHexSubStreamClassTag = 0x1A81042;

class CHexSubStream : public TSubStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    static void RegisterClass() {}

    // The window [start, start + length) on source, as TSubStream takes it (cut at the source's
    // end).
    CHexSubStream(TStream* source, bool releaseSource, bool unused, int32_t start, int32_t length);
    ~CHexSubStream() override;

    // Up to count decoded bytes from the decoded position `position`. A position other than the
    // one the last read ended at rescans the window from its start. A character that is not a
    // hexadecimal digit (or a tab, or a lone digit) ends the data.
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;

private:
    class TRawCursor;
    // Reads one pair at the cursor into *byte; false at the end of the data, with *stop the
    // offset where the data ended (before a lone digit, so that the data stays ended there).
    static bool NextPair(TRawCursor& cursor, uint8_t* byte, int32_t* stop);

    int32_t decodedPos = 0; // decoded bytes delivered so far
    int32_t rawOffset = 0;  // window bytes consumed so far
};
