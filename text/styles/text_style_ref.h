// The text style reference: a value naming an entry of a document's text style sheet. The low
// 24 bits are the entry's index; from 0x2000000 up the value names how many steps along the
// sheet's chain of inherited sheets the entry lies. A reference held by an object keeps one use
// of the style it names; one that reaches another document brings the style into that
// document's sheet.
#pragma once

#include <cstdint>

class CObject;
class CTextStyles;

constexpr uint32_t kTypeTextStyleReference = 0x1479080;
// What operation 0 answers for the type.
constexpr uint32_t kTextStyleRefKind = 0x14A0880;
// From this payload up the reference lies in an inherited sheet.
constexpr uint32_t kTextStyleRefChained = 0x2000000;
// The clone kind that brings references from one document into another.
constexpr int16_t kCloneKindBetweenDocuments = 3;

// The text style sheet of the object's document, or null.
CTextStyles* HolderTextStyles(CObject* holder);

uint32_t TextStyleRefTypeManager(int32_t operation, void* block);
