// The playing of metafile shapes. The drawing layer does not read metafiles itself: the picture
// formats install their player at start-up, and a focus hands it each metafile shape it draws.
#pragma once

#include <cstdint>

class IFocus;
class RShape;
struct TMetaFileInfo;

// A metafile description's first word: its size (24) and, above it, the metafile kind
// (0 plain old metafile, 1 placeable, 2 enhanced).
constexpr uint32_t kMetaFileInfoBytes = 24;
constexpr uint32_t MetaFileInfoWord(int16_t kind) {
    return kMetaFileInfoBytes | (uint32_t(uint16_t(kind)) << 16);
}

// Plays the described metafile onto the focus; answers true. Errors pass on.
using TMetaFilePlayer = bool (*)(TMetaFileInfo* info, IFocus* focus);
extern TMetaFilePlayer gMetaFilePlayer;

// Plays a metafile shape onto the focus in the shape's own mapping, in a state of its own, and
// puts the metafile's stream back where it was (also when the play fails). Nothing without a
// player or a stream.
void PlayMetaFileShape(IFocus* focus, const RShape& shape);
