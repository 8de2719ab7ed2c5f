// Small helpers of property answers and texts: a value put into a ^n parameter of a text, the
// send procedure that collects a value's text into a string, and a property answer with the
// list of values the property may take.
#pragma once

#include <cstdint>

class CStr;
class TValue;
class TValueList;

// Elements of an answer with its possible values: the current value and the possible ones.
constexpr uint32_t kElemCurrentValue = 0xA0817;
constexpr uint32_t kElemPossibleValues = 0x97017;
// The text put in for a value that is empty (list 700).
constexpr int32_t kTextEmptyValuePlaceholder = 71;

// Replaces ^n of the text by the value as text; an empty (or unconvertible) value puts in the
// placeholder text, or nothing. Answers whether the text changed.
bool VHReplaceStrParam(CStr* text, const TValue* value, int32_t n, bool usePlaceholder);

// A value-text receiver: `target` is a CStr*; an empty one becomes the piece, otherwise the
// piece replaces its ^0.
void InsertValueSendProc(uintptr_t target, const CStr& piece);

// Adds the value (one value list encoding and its arguments) to the answer, together with the
// values the property may take: an empty answer becomes {0xA0817 the value, 0x97017 the list}
// (or the value alone without list); a record of that kind gets both added to its elements.
void AddWithPossibleList(TValue* answer, TValueList* possible, int encoding, ...);
