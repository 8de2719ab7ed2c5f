/*
 * Holds one maker function and calls it on request for a progress display.
 */
#include "storage/item_containers/task_progress.h"

namespace {

TTaskProgressMaker sMaker = nullptr;

} // namespace

TTaskProgressMaker SetTaskProgressMaker(TTaskProgressMaker maker) {
    TTaskProgressMaker before = sMaker;
    sMaker = maker;
    return before;
}

std::unique_ptr<ITaskProgress> MakeTaskProgress(const CStr* title, const CStr* cancelTitle,
                                                int32_t range) {
    // The caller owns the result and must expect null, also from an installed maker.
    return std::unique_ptr<ITaskProgress>(sMaker ? sMaker(title, cancelTitle, range) : nullptr);
}
