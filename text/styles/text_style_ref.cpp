#include "text/styles/text_style_ref.h"

#include "core/strings/named_reference.h"
#include "core/kernel/object.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/handle.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"

#include <cstring>

namespace {

// The entry a reference names, seen from the holder's sheet: the chained sheet and the index
// there; false when the chain or the sheet is missing.
bool ChainedEntry(CTextStyles* sheet, uint32_t reference, CStyleList** list, int32_t* index) {
    if (!sheet) return false;
    *list = sheet->ChainList(static_cast<int>(reference >> kStyleChainShift));
    *index = static_cast<int32_t>(reference & kStyleIndexMask);
    return *list != nullptr;
}

// The display name of the entry a reference names (a new string), or null.
CStr* ReferencedName(CObject* context, uint32_t reference) {
    CStyleList* list = nullptr;
    int32_t index = 0;
    if (!ChainedEntry(HolderTextStyles(context), reference, &list, &index) || index <= 0)
        return nullptr;
    CStyle* style = list->StyleAt(index, 0);
    return style ? style->Name(nullptr) : nullptr;
}

// Brings a reference into the holder's own sheet: a use of a local entry, else the entry moved
// in from the chained sheet (the payload then names it here).
void TakeReference(CObject* holder, TSimpleValue* value) {
    const auto reference = static_cast<uint32_t>(value->payload);
    if (reference == 0) return;
    CTextStyles* sheet = HolderTextStyles(holder);
    if (!sheet) return;
    if (reference < kTextStyleRefChained) {
        sheet->UseFreeAt(static_cast<int32_t>(reference & kStyleIndexMask), true);
        return;
    }
    CStyleList* from = nullptr;
    int32_t index = 0;
    if (!ChainedEntry(sheet, reference, &from, &index)) return;
    value->payload = static_cast<uintptr_t>(
        sheet->Transfer(from, index, kStyleTransferBetweenLists, 0) & kStyleIndexMask);
}

uint32_t ReadReference(const TCloneFlattenedBlock* b) {
    uint32_t reference = 0;
    std::memcpy(&reference, static_cast<const uint8_t*>(b->data->Lock()) + b->length - 4, 4);
    return reference;
}

} // namespace

CTextStyles* HolderTextStyles(CObject* holder) {
    CDocument* document = holder ? holder->SearchDocument() : nullptr;
    if (!document || !document->IsA(kCMivoDocumentClassTag)) return nullptr;
    return static_cast<CMivoDocument*>(document)->TextStyles();
}

uint32_t TextStyleRefTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kTextStyleRefKind;
    case kOpEqual:
        // Equal to the same reference, and to the name of the entry it names.
        return CompareNamedReference(static_cast<TCompareBlock*>(block), kTypeTextStyleReference,
                                     ReferencedName);
    case kOpPromote:
        return PromoteNamedReference(static_cast<TConvertBlock*>(block), ReferencedName);
    case kOpFlattenSize: {
        // A reference of no holder and no style is not written.
        auto* b = static_cast<TFlattenBlock*>(block);
        if (!b->context && (!b->value || b->value->payload == 0)) {
            b->result = 0;
            return kManagerHandled;
        }
        return DefaultSmallTypeManager(operation, block);
    }
    case kOpFlattenToStream:
    case kOpFlattenToHandle: {
        auto* b = static_cast<TFlattenBlock*>(block);
        if (b->value) TakeReference(b->context, b->value);
        return DefaultSmallTypeManager(operation, block);
    }
    case kOpCloneFlattened: {
        // Between documents the entry moves into the destination's sheet.
        auto* b = static_cast<TCloneFlattenedBlock*>(block);
        if (!b || !b->data || b->length < 4 || !b->clone ||
            b->clone->kind != kCloneKindBetweenDocuments)
            return kManagerHandled;
        CTextStyles* from = HolderTextStyles(b->source);
        CTextStyles* to = HolderTextStyles(b->destination);
        const uint32_t reference = ReadReference(b);
        if (!from || !to || reference == 0 || reference >= kTextStyleRefChained)
            return kManagerHandled;
        const uint32_t local = static_cast<uint32_t>(
            to->Transfer(from, static_cast<int32_t>(reference), kStyleTransferBetweenLists, 0));
        std::memcpy(static_cast<uint8_t*>(b->data->Lock()) + b->length - 4, &local, 4);
        return kManagerHandled;
    }
    case kOpReleaseFlattened: {
        // A discarded reference gives its use back.
        auto* b = static_cast<TCloneFlattenedBlock*>(block);
        if (!b || !b->data || b->length < 4) return kManagerHandled;
        CTextStyles* sheet = HolderTextStyles(b->destination);
        const uint32_t reference = ReadReference(b);
        if (sheet && reference != 0 && reference < kTextStyleRefChained)
            sheet->DeleteAt(static_cast<int32_t>(reference & kStyleIndexMask));
        return kManagerHandled;
    }
    default:
        return DefaultSmallTypeManager(operation, block);
    }
}

namespace {
const TTypeRegistrator sTextStyleRefType(kTypeTextStyleReference, &TextStyleRefTypeManager);
} // namespace
