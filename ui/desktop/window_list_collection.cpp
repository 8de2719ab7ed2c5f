/*
 * Answers scripts that ask the desktop for its windows, by count or by position. GetProperty takes
 * the count from the desktop, while RegisterClass ties the collection-item message to the static
 * handler WindowItem, which looks up one window. Both ask the desktop again at each call, so no
 * window list is kept here that could grow stale.
 */
#include "ui/desktop/window_list_collection.h"

#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/lists/object_list.h"
#include "core/kernel/parameter_record.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"

TClass CWindowListCollection::sClass(kCWindowListCollectionClassTag,
                                     kCObjectListCollectionClassTag, 0,
                                     &CWindowListCollection::RegisterClass);

namespace {
// Parameters asked for as the message's value element itself.
constexpr uint32_t kWindowItemWholeValue = 0x10;
} // namespace

void CWindowListCollection::RegisterClass() {
    const int32_t method = RegisterMethod(&sClass, kMsgCollectionItem, &WindowItem);
    AddParameter(&sClass, method, kParamCollectionIndex, kWindowItemWholeValue, kParamOptional, 4,
                 0);
    AddParameter(&sClass, method, kParamCollectionResult, kWindowItemWholeValue, 0, 4, 0);
}

CWindowListCollection::CWindowListCollection(const CObject* owner, CDesktop* desktop_)
    : CObjectListCollection(owner, desktop_ ? desktop_->WindowObjList() : nullptr),
      desktop(desktop_) {}

int32_t CWindowListCollection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                           bool flag) {
    if (tag == kPropCollectionCount && !parameter) {
        // The cast through uint32_t widens the 32-bit count with zero bits rather than sign bits.
        out->AddToList(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(desktop->WindowCount())),
                       false);
        return kStatusPropertyAdded;
    }
    return CObjectListCollection::GetProperty(tag, out, parameter, flag);
}

uintptr_t CWindowListCollection::WindowItem(CObject* self, const TValue* index, TValue* result) {
    auto* collection = static_cast<CWindowListCollection*>(self);
    if (!index) {
        result->Set(collection, 0);
        return 0;
    }
    const std::vector<CWindow*> windows = collection->desktop->OpenWindows();
    const int32_t i = index->GetIndex();
    // Scripts count from 1 and the vector from 0: with three open windows, index 3 gives element
    // 2, while 0 and 4 throw. With no window open, any index throws.
    if (i < 1 || i > static_cast<int32_t>(windows.size())) ThrowError(kStatusWindowIndexOutOfRange);
    result->Set(windows[static_cast<size_t>(i) - 1], 0);
    return 0;
}
