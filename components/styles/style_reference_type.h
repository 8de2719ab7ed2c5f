// The shared part of the type managers of style references (a unit, a ruler description): a
// 32-bit value whose low 24 bits name an entry of the context's list of that kind and whose top
// bits name the inherited list it lies in. Such a reference equals the same reference or the
// entry's name, reads as that name, is made from a name, holds one use of the storing
// document's own list while stored, comes along into another document's list when copied
// there and gives its use back when a stored copy is let go.
#pragma once

#include <cstdint>

class CObject;
class CStyleList;

struct TStyleReferenceKind {
    uint32_t referenceType; // the value type of the references
    uint32_t styleKind;     // the class of the entries they name
    // The list of the kind for the context's document, or null.
    CStyleList* (*listOf)(CObject* context);
    // A name made into a reference: true takes (and names) a style of the name with a use,
    // false only finds it.
    bool acquireByName;
};

// The operations of a style reference's type manager that every such reference shares; the
// others go to the default manager of small values.
uint32_t StyleReferenceTypeManager(const TStyleReferenceKind& kind, int32_t operation,
                                   void* block);
