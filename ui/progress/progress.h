// TProgress: the progress display of a long task (a title, a cancel title, the task's text and
// how far it got). The display itself is drawn by whoever installs IProgressDisplay; without one
// the progress is only counted. A cancel by the user ends the task with the cancel exception, or
// only asks it to stop once the task has said it may be stopped (CancelToStop).
#pragma once

#include <cstdint>
#include <string>

class CStr;

class IProgressDisplay {
public:
    // A display opens, changes and closes; `Cancelled` is asked at every step.
    virtual void Open(const std::u16string& title, const std::u16string& cancelTitle) = 0;
    virtual void Update(const std::u16string& task, int32_t done, int32_t range) = 0;
    virtual void Close() = 0;
    virtual bool Cancelled() = 0;
    // Hidden around alerts and shown again after them.
    virtual void ShowHide(bool show) = 0;

protected:
    ~IProgressDisplay() = default;
};

// Installs the display and answers the one installed before (tests put it back).
IProgressDisplay* SetProgressDisplay(IProgressDisplay* display);

class TProgress {
public:
    // A progress of `range` steps under the title; `text` is the first task (either may be
    // null). The display opens at once.
    TProgress(const CStr* title, const CStr* text, int32_t range, int32_t = 0, int32_t = 0);
    // Closes the display when it is still open.
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    void SetCancelTitle(const CStr* title);
    void SetTask(const CStr* text, int16_t = 0);
    // Starts counting again over a new range.
    void StartProgress(int32_t range);
    // Advances by `count` steps; PushProgress widens the range by `amount` first; Progress sets
    // how far the task got. Each asks the display whether the user cancelled.
    void Step(int32_t count = 1);
    void PushProgress(int32_t amount);
    void Progress(int32_t value);
    void EndProgress(int32_t = 0);
    // From now on a cancel by the user only asks the task to stop (Stopped) instead of throwing.
    void CancelToStop() { cancelStops = true; }
    bool Stopped() const { return stopped; }

    int32_t Done() const { return done; }
    int32_t Range() const { return range; }
    const std::u16string& Title() const { return title; }
    const std::u16string& CancelTitle() const { return cancelTitle; }
    const std::u16string& Task() const { return task; }
    bool Open() const { return open; }

    // Hides or shows every progress display (around alerts).
    static void ShowHide(bool show);

private:
    void Show();
    void CheckCancel();

    std::u16string title;
    std::u16string cancelTitle;
    std::u16string task;
    int32_t range;
    int32_t done = 0;
    bool open = false;
    bool cancelStops = false;
    bool stopped = false;
};
