// The element classes, insertion kinds and piece properties through which token requests
// address parts of a text.
#pragma once

#include <cstdint>

// Element classes: characters (also as 0x15E4040, the one class with relative access), words
// and paragraphs (the selection kinds), insertion points.
constexpr uint32_t kElemClassCharacters = 0x57840;
constexpr uint32_t kElemClassInsertionPoints = 0x95840;
// Insertion kinds of an insertion-position request.
constexpr uint32_t kInsertBefore = 0x6265666F;    // 'befo'
constexpr uint32_t kInsertBeginning = 0x62676E67; // 'bgng'
constexpr uint32_t kInsertAfter = 0x61667465;     // 'afte'
constexpr uint32_t kInsertEnd = 0x656E6420;       // 'end '
constexpr uint32_t kInsertAppend = 0x69417064;    // 'iApd'
constexpr uint32_t kInsertReplace = 0x72706C63;   // 'rplc'
// Properties a range turns into a piece: the word around its start, its whole paragraphs.
constexpr uint32_t kPropWordAround = 0x15E095A;
constexpr uint32_t kPropWholeParagraphs = 0x15E096A;
// An element class the text does not serve.
constexpr int32_t kStatusElementClassNotServed = static_cast<int32_t>(0x8007D058);
