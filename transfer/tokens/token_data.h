// Token data exchange and element creation: the one way that pasted, dropped and imported data
// reaches the place a token names (TToken::SetData, installed here), the global handler of the
// copy and move messages, and the small vocabulary (CTCreateElementF and its kin) with which
// the converters build documents element by element.
#pragma once

#include "core/kernel/data_exchange.h"

#include <cstdint>

class CFixedList;
class CList32;
class CStr;
class CTransfer;
class TFileSpec;
class TMessage;
class TSimpleValue;
class TToken;
class TValue;
class TValueList;
struct TListFilterData;

// Token properties: flavours the object accepts, flavours it gives, its channel, its own
// channel for conversions, its title.
constexpr uint32_t kPropAcceptedFlavors = 0x7D15A;
constexpr uint32_t kPropGivenFlavors = 0x7D14A;
constexpr uint32_t kPropOwnTransfer = 0x9E81A;
constexpr uint32_t kPropChannel = 0x8D81A;

// Status codes.
constexpr int32_t kStatusMissingData = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusNoPlace = static_cast<int32_t>(0x8007D0E8);
constexpr int32_t kStatusNoElementMade = -50;

// The list type of {32-bit key, token} lists.
constexpr uint32_t kTypeKeyTokenList = 0x352040;
// The strings of the import progress title.
constexpr int16_t kStrListImportProgress = 1800;

// The mode used, 10 after a translation, 0 when nothing was done.
int16_t ExchangeTokenData(const TToken* target, TMessage* message, const TValue* sourceToken,
                          int16_t mode, const TValue* accepted);
// The global handler of the copy (0x7D0F4) and move (0x7D0D4) messages.
void HandleInsertDataMsg(TMessage* message, uint32_t tag);

// A new element of the class in the container; a new token of it (the caller releases it).
TToken* CTCreateElementF(TToken* container, uint32_t elementClass);
TToken* CTCreateElementF(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data);
TToken* CTCreateElementF(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data,
                         bool copy2, TSimpleValue* data2);
TToken* CTCreateElementF(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data,
                         bool copy2, TSimpleValue* data2, uint32_t position);
// The same without throwing: a status, and `out` set to the new element's token on success.
int32_t CTCreateElementNF(TToken* container, uint32_t elementClass, TToken* out);
int32_t CTCreateElementNF(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data,
                          TToken* out);
int32_t CTCreateElementNF(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data,
                          bool copy2, TSimpleValue* data2, TToken* out);
int32_t CTCreateElementNF(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data,
                          bool copy2, TSimpleValue* data2, uint32_t position, TToken* out);
// A new token of the element selected by key, or null.
TToken* CTGetElementTok(TToken* container, uint32_t keyForm, TSimpleValue* keyData,
                        uint32_t elementClass);
// A new token of the property's value, or null.
TToken* CTPropertyToPiece(TToken* token, uint32_t propertyTag, TSimpleValue* partCode);
// Inserts the message's text at the position of the caller's token; the caller's pointer
// becomes the token the receiver answers (null when none).
void CTPutText(TToken** where, TMessage* message, uint32_t position);

// Releases every value of the list; the list stays.
void FreeTokenList(CList32* list);
// Frees the token of every {key, token} element of a list of type 0x352040; other lists are
// left alone.
void Free32TokenList(CFixedList* list);
// List filters comparing the first 2 or 4 bytes, and {key, order} elements by order then key.
bool CompareFirst16(TListFilterData* data);
bool CompareFirst32(TListFilterData* data);
bool CompareOrderThenKey(TListFilterData* data);

// The title of an import's progress: the file's name, else the channel's title.
CStr* ImportProgressTitle(TFileSpec* file, CTransfer* channel, CStr* out);
