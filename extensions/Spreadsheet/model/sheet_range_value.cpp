#include "extensions/Spreadsheet/model/sheet_range_value.h"

#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <algorithm>

namespace {

TSheetRangeValue* RecordOf(const TSimpleValue* value) {
    return reinterpret_cast<TSheetRangeValue*>(value->payload);
}

void FreeRecord(TSheetRangeValue* record) {
    if (!record) return;
    delete[] record->merged;
    delete record->valueIterator;
    delete record;
}

TTypeRegistrator sSheetRangeValueType(kTypeSheetRangeValue, &SheetRangeValueManager);

} // namespace

uint32_t SheetRangeValueManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kSheetRangeValueKind;
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        FreeRecord(RecordOf(v));
        v->payload = 0;
        return kManagerHandled;
    }
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        const TSheetRangeValue* source = RecordOf(v);
        v->flags &= ~kValueDataNotOwned;
        if (!source) return kManagerHandled;
        auto* copy = new TSheetRangeValue(*source);
        // The walk in progress stays with the original; the copy makes its own.
        copy->valueIterator = nullptr;
        copy->merged = nullptr;
        if (source->merged && source->mergedCount > 0) {
            copy->merged = new TSheetRangeMerged[static_cast<size_t>(source->mergedCount)];
            std::copy(source->merged, source->merged + source->mergedCount, copy->merged);
        } else {
            copy->mergedCount = 0;
        }
        v->payload = reinterpret_cast<uintptr_t>(copy);
        return kManagerHandled;
    }
    default:
        return kManagerNotHandled;
    }
}
