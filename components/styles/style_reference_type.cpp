/*
 * Serves the value operations of style references by finding the list of the block's context
 * through the kind record and acting on it. A name becomes an index by lookup or by acquiring a
 * style; storing swaps the held reference for the one this list answers; copying and releasing
 * work on the index inside bytes that are already flattened. Operations not treated here go to the
 * default manager of small values.
 */
#include "components/styles/style_reference_type.h"

#include "components/styles/style_list.h"
#include "core/kernel/object.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/strings/named_reference.h"
#include "core/strings/str.h"

#include <cstring>

namespace {

// Indexes start at 1, so a stored 0, a missing list or an entry that is gone makes copying and
// releasing do nothing.
bool Present(CStyleList* list, int32_t index) {
    return list && index > 0 && list->Elements() && list->Elements()->ElementValid(index);
}

} // namespace

uint32_t StyleReferenceTypeManager(const TStyleReferenceKind& kind, int32_t operation,
                                   void* block) {
    switch (operation) {
    case kOpConvertFrom: {
        auto* b = static_cast<TConvertBlock*>(block);
        if (b->source->typeId != kTypeCStr) return DefaultSmallTypeManager(operation, block);
        CStyleList* list = kind.listOf(b->context);
        const auto* name = reinterpret_cast<const CStr*>(b->source->payload);
        if (!list || !name) return kManagerNotHandled;
        const int32_t index = kind.acquireByName
                                  ? list->AquireNamedStyle(*name, kind.styleKind, 0x1)
                                  : list->FindNamedStyle(*name, kind.styleKind);
        // Without a style of that name the destination value stays untouched and the conversion
        // counts as not handled.
        if (index <= 0) return kManagerNotHandled;
        b->destination->Set(kind.referenceType, static_cast<uintptr_t>(index));
        return kManagerHandled;
    }
    case kOpFlattenSize: {
        auto* b = static_cast<TFlattenBlock*>(block);
        if (!kind.listOf(b->context)) {
            b->result = 0;
            return kManagerNotHandled; // no document to hold the entry's use
        }
        return DefaultSmallTypeManager(operation, block);
    }
    case kOpFlattenToStream:
    case kOpFlattenToHandle: {
        // A stored reference holds one use of the storing document's own list: an entry of an
        // inherited list is copied into it first.
        auto* b = static_cast<TFlattenBlock*>(block);
        if (CStyleList* list = kind.listOf(b->context); list && b->value)
            b->value->payload = StyleReference(
                0, list->UseReference(static_cast<uint32_t>(b->value->payload), kind.styleKind));
        return DefaultSmallTypeManager(operation, block);
    }
    case kOpCloneFlattened: {
        // Copied into another document: the entry comes along into that document's list.
        auto* b = static_cast<TCloneFlattenedBlock*>(block);
        if (!b || !b->clone || b->clone->kind != kCloneKindMove) return kManagerHandled;
        CStyleList* from = kind.listOf(b->source);
        CStyleList* to = kind.listOf(b->destination);
        uint8_t* at = nullptr;
        const int16_t index = StoredStyleIndex(b, &at);
        // Within one list the index keeps its meaning; in another list the same number could name
        // a different style, so the entry is transferred.
        if (!to || from == to || !Present(from, index)) return kManagerHandled;
        const auto moved = static_cast<int16_t>(
            to->Transfer(from, index, kStyleTransferBetweenLists, kind.styleKind));
        // Replaces just the 16-bit index inside the flattened bytes; the byte copy works at any
        // alignment.
        std::memcpy(at, &moved, sizeof moved);
        return kManagerHandled;
    }
    case kOpReleaseFlattened: {
        // A discarded stored reference gives its use back.
        auto* b = static_cast<TCloneFlattenedBlock*>(block);
        // The use is given back to the list of the block's destination; its source plays no part
        // here.
        CStyleList* list = kind.listOf(b ? b->destination : nullptr);
        uint8_t* at = nullptr;
        const int16_t index = StoredStyleIndex(b, &at);
        if (Present(list, index)) list->DeleteAt(index);
        return kManagerHandled;
    }
    default:
        return DefaultSmallTypeManager(operation, block);
    }
}
