// What saving a product document shares with the translators that write it: the document
// formats, the extra data of the document's cluster, and the answers of a refused save.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

// The extra data of the document's cluster: the stored references of the behaviours that head
// clusters of their own (a packed byte length, then 4 bytes per behaviour).
constexpr uint32_t kDocuExtraBehaviors = 0x14510B7;
constexpr int32_t kStoredReferenceSize = 4;

// FlattenExtra's format conversion: the parameter block is a TDocuFormatConversion.
constexpr int16_t kFlattenConvertFormat = 100;
struct TDocuFormatConversion {
    uint16_t from = 0;
    uint16_t to = 0;
};

// The colour list was made anew by a format conversion.
constexpr uint32_t kChangeColorListRenewed = 0x17D501B;

// Document property: whether the document command list was shown expanded when last saved.
constexpr uint32_t kDocuPropCommandListExpanded = 0x145701A;

// Refusals of a save.
// A copy of a document whose class dictionary lacks named classes.
constexpr int32_t kStatusCopyMissingClasses = static_cast<int32_t>(0x8006D018);
// The old format was asked for a document read from a file below major 2.
constexpr int32_t kStatusOldFormatRefused = static_cast<int32_t>(0x81451088);
// The answer to the format question is none of the three.
constexpr int32_t kStatusUnknownFormatAnswer = static_cast<int32_t>(0x8007D118);
// No translator can save the document.
constexpr int32_t kStatusNoSaveTranslator = kStatusMissing;
