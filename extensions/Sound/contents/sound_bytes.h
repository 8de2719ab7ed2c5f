// Moving a sound's bytes between storage items and streams, in pieces of bounded size.
#pragma once

#include <cstdint>

class CItemContainer;
class RItem;
class TStream;

// The largest sound the module keeps: a storage item's sizes are 32-bit.
constexpr int32_t kLargestSoundBytes = 0x7FFFFFF0;

// `to` holds the bytes of `from` (an item made in `container` first when `to` is empty; the
// memory container when null). An empty `from` leaves `to` with no bytes.
void CopySoundBytes(const RItem& from, RItem* to, CItemContainer* container);
// `to` holds `length` bytes read from the stream's position 0 (made as above).
void ReadSoundBytes(TStream* from, int32_t length, RItem* to, CItemContainer* container);
// Writes all bytes of the item into the stream.
void WriteSoundBytes(const RItem& from, TStream* to);
