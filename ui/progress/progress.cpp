#include "ui/progress/progress.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "storage/item_containers/task_progress.h"

#include <algorithm>

namespace {

IProgressDisplay* sDisplay = nullptr;

std::u16string TextOf(const CStr* text) {
    return text ? text->ToUTF16() : std::u16string();
}

} // namespace

IProgressDisplay* SetProgressDisplay(IProgressDisplay* display) {
    IProgressDisplay* before = sDisplay;
    sDisplay = display;
    return before;
}

TProgress::TProgress(const CStr* titleText, const CStr* text, int32_t steps, int32_t, int32_t)
    : title(TextOf(titleText)), task(TextOf(text)), range(std::max(steps, 0)) {
    if (sDisplay) sDisplay->Open(title, cancelTitle);
    open = true;
    Show();
}

TProgress::~TProgress() {
    EndProgress();
}

void TProgress::SetCancelTitle(const CStr* text) {
    cancelTitle = TextOf(text);
    if (open && sDisplay) sDisplay->Open(title, cancelTitle);
}

void TProgress::SetTask(const CStr* text, int16_t) {
    task = TextOf(text);
    Show();
}

void TProgress::StartProgress(int32_t steps) {
    range = std::max(steps, 0);
    done = 0;
    Show();
}

void TProgress::Step(int32_t count) {
    Progress(done + count);
}

void TProgress::PushProgress(int32_t amount) {
    if (amount > 0) range += amount;
    Step(amount);
}

void TProgress::Progress(int32_t value) {
    done = std::clamp(value, 0, range);
    Show();
    CheckCancel();
}

void TProgress::EndProgress(int32_t) {
    if (!open) return;
    open = false;
    if (sDisplay) sDisplay->Close();
}

void TProgress::ShowHide(bool show) {
    if (sDisplay) sDisplay->ShowHide(show);
}

void TProgress::Show() {
    if (open && sDisplay) sDisplay->Update(task, done, range);
}

void TProgress::CheckCancel() {
    if (!open || !sDisplay || !sDisplay->Cancelled()) return;
    if (cancelStops) {
        stopped = true;
        return;
    }
    EndProgress();
    Cancel();
}

namespace {

// The progress of a storage task (a document file's compaction) on a TProgress.
class XTaskProgress final : public ITaskProgress {
public:
    XTaskProgress(const CStr* title, const CStr* cancelTitle, int32_t range)
        : progress(title, nullptr, range) {
        progress.SetCancelTitle(cancelTitle);
    }
    void SetTask(const CStr* text) override { progress.SetTask(text); }
    void StartProgress(int32_t range) override { progress.StartProgress(range); }
    void Step(int32_t count) override { progress.Step(count); }

private:
    TProgress progress;
};

ITaskProgress* MakeProgress(const CStr* title, const CStr* cancelTitle, int32_t range) {
    return new XTaskProgress(title, cancelTitle, range);
}

const struct TTaskProgressInstaller {
    TTaskProgressInstaller() { SetTaskProgressMaker(&MakeProgress); }
} sTaskProgressInstaller;

} // namespace
