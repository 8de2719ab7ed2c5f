// Picture data stored once per document: a value is looked for among the document container's
// values of the same property and type by a full byte comparison before it is stored, and an
// equal one is shared, each holder keeping one persistent use of its object. Also the copy of
// a stream into a container value.
#pragma once

#include "core/kernel/storage_item.h"

#include <cstdint>

class CItemContainer;
class CStr;
class TStream;

// The comparison's buffers are at most this size each; they halve under memory shortage.
constexpr int32_t kPictCompareChunk = 0x8000;
// Stream flags under which the length of a stream is not known.
constexpr uint16_t kPictLengthUnknown = 0x401;
// The compression kind that stores a value unpacked (item flag 512).
constexpr int32_t kPictNoCompression = 0x7FFF;

// The main item of the container's object whose value (property, type) holds exactly the
// bytes of `data`, or an empty item. Values of "Varnholtia:OriginalScreenRep" are never shared.
// Candidates of another length are skipped unread; comparison stops at the first differing
// chunk. Read errors are rethrown after the buffers go.
RItem FindSharedPictValue(CItemContainer* container, TStream* data, const char* property,
                          const char* type);

// Stores `data` as the value (property, type), sharing an equal value where the container has
// one: `*item` becomes that object with one more use. Otherwise a new object of `container`
// (or `*item` when it holds one) gets the value. Takes over `data`. Throws 0x8003B018 when the
// value cannot be made.
void InsertSharedPictValue(CItemContainer* container, TStream* data, const char* property,
                           const char* type, RItem* item, int32_t compression);

// Copies bytes of `src` from `offset`, at most `maxLength` (and the rest of a stream of known
// length), into the value `item` holds, in pieces of 64 KB; an item without a record first
// gets a new memory item, one with data is emptied. A failure is rethrown once the copy stops:
// the value keeps the bytes copied so far.
void ReadStreamIntoItem(TStream* src, RItem* item, int32_t offset, int32_t maxLength);
