// The progress of a long storage task (compacting a document file), shown by the user
// interface: storage asks for one through this hook, and the user interface installs the maker
// (a progress display with a title and a cancel title). Without a maker the task runs unseen.
// A step may throw the cancel exception when the user stops the task.
#pragma once

#include <cstdint>
#include <memory>

class CStr;

class ITaskProgress {
public:
    virtual ~ITaskProgress() = default;
    // The text of the step the task is at.
    virtual void SetTask(const CStr* text) = 0;
    // Starts counting again over `range` units.
    virtual void StartProgress(int32_t range) = 0;
    // Advances by `count` units.
    virtual void Step(int32_t count) = 0;
};

// Makes a progress under `title` (with `cancelTitle` on its cancel button) of `range` units,
// shown at once; null when it cannot.
using TTaskProgressMaker = ITaskProgress* (*)(const CStr* title, const CStr* cancelTitle,
                                              int32_t range);
// Installs the maker and answers the one installed before (tests put it back).
TTaskProgressMaker SetTaskProgressMaker(TTaskProgressMaker maker);
// A progress from the installed maker; null without one.
std::unique_ptr<ITaskProgress> MakeTaskProgress(const CStr* title, const CStr* cancelTitle,
                                                int32_t range);
