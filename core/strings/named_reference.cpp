/*
 * Compares list-entry references and turns them into text, with the caller's namer supplying the
 * name. A name obtained that way carries a use, which is released here once the text has been
 * compared or stored.
 */
#include "core/strings/named_reference.h"

#include "core/kernel/value.h"
#include "core/strings/str.h"

uint32_t CompareNamedReference(TCompareBlock* b, uint32_t referenceType, TReferenceNamer name) {
    const auto reference = static_cast<uint32_t>(b->first->payload);
    if (b->second->typeId == referenceType) {
        b->result = reference == static_cast<uint32_t>(b->second->payload);
        return kManagerHandled;
    }
    if (b->second->typeId != kTypeCStr || !b->second->payload) return kManagerNotHandled;
    CStr* named = name(b->context, reference);
    const auto* other = reinterpret_cast<const CStr*>(b->second->payload);
    // A reference that names no entry is unequal to any text, yet the comparison still counts as
    // handled.
    b->result = named && named->Equal(*other, b->flags);
    if (named) named->Release();
    return kManagerHandled;
}

uint32_t PromoteNamedReference(TConvertBlock* b, TReferenceNamer name) {
    if (b->target != kTypeEmpty && b->target != kTypeCStr) return kManagerNotHandled;
    CStr* named = name(b->context, static_cast<uint32_t>(b->source->payload));
    if (!named) return kManagerNotHandled;
    b->destination->Set(named, kTypeCStr);
    named->Release();
    return kManagerHandled;
}
