// The shared part of the type managers of references that name an entry of a list (a style, a
// value format): such a reference equals the same reference or the entry's name, and its text is
// that name.
#pragma once

#include <cstdint>

class CObject;
class CStr;
struct TCompareBlock;
struct TConvertBlock;

// The name of the entry the reference names in the context's list, with one use for the
// caller; null when it names none.
using TReferenceNamer = CStr* (*)(CObject* context, uint32_t reference);

// kOpEqual of a reference of `referenceType`: against the same type by value, against text by
// the named entry's name (the block's flags say how); anything else is not handled.
uint32_t CompareNamedReference(TCompareBlock* b, uint32_t referenceType, TReferenceNamer name);
// kOpPromote to text (or to no type in particular): the named entry's name; not handled when
// the reference names none.
uint32_t PromoteNamedReference(TConvertBlock* b, TReferenceNamer name);
