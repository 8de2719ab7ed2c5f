/*
 * Holds the collection, the table from tags to keys and a link to the list object that shows them.
 * AcquireUIList makes the list on demand; the list's constructor sets the link and its destructor
 * clears it, so a living list is handed out again. A collection must be set first.
 */
#include "components/collection_list/collection_controller.h"

#include "components/collection_list/collection_ui_list.h"
#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/class_factory.h"

namespace Sorvex {

XCollectionController::~XCollectionController() {
    if (collection) collection->Release();
}

void XCollectionController::SetCollection(IMutableArray* array) {
    // Counted before the old array is released, so setting the same array again cannot destroy it.
    // A living list keeps the array it was made with.
    if (array) array->AddRef();
    if (collection) collection->Release();
    collection = array;
}

void XCollectionController::AddKeyMapping(uint32_t tag, uint32_t key) {
    for (const auto& [t, k] : keyMap)
        if (t == tag || k == key) ThrowError(kStatusMappingTaken);
    keyMap.emplace_back(tag, key);
}

uint32_t XCollectionController::KeyFor(uint32_t tag) const {
    for (const auto& [t, k] : keyMap)
        if (t == tag) return k;
    // Callers take 0 as unmapped, so a key of 0 has no effect.
    return 0;
}

int32_t XCollectionController::AcquireUIList(TValue* out) {
    if (!collection) ThrowError(kStatusMissing);
    if (!out) return 0;
    if (uiList) {
        out->AddToList(uiList, kCCollectionUIListClassTag, true);
        return 0;
    }
    TempRef<CCollectionUIList> made(new CCollectionUIList(this, collection));
    out->AddToList(made.Get(), kCCollectionUIListClassTag, true);
    return 0;
}

} // namespace Sorvex

TSorvexClassFactoryCreater<Sorvex::XCollectionController>
    sCollectionControllerCreater(Sorvex::CLSID_XCollectionController);
