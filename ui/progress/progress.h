// The progress display of long tasks. A task puts a TProgress on its stack and moves it on with
// Progress or Step; displays started while another runs on the same user-interface thread become
// levels of it, each covering a sub-range of the outer one, so that one bar rises from 0 to 1
// over all of them. The shared state of a thread's displays is a CProgressState kept by the
// thread; its window (a bar, a task text and a Cancel button) appears once the task has run 2
// seconds and then stays at least 2 seconds. The Cancel button's message reaches the thread,
// which throws the cancel into the task at its next Progress, Step or SetTask. Calls on any
// thread but the owning one do nothing.
#pragma once

#include <cstdint>

#include "runtime/application/actors/actor.h"
#include "ui/views/controls/controls.h"

class CStr;
class CUIThread;
class CWindow;
class TMessage;

constexpr uint32_t kCProgressStateClassTag = 0x118042;
constexpr uint32_t kCProgressBarClassTag = 0xFE042;
// The progress windows (with and without cancelling) and the tags of their parts.
constexpr uint32_t kProgressWindowTemplate = 0xFE817;
constexpr uint32_t kProgressWindowNoCancelTemplate = 0xFE827;
constexpr uint32_t kProgressBarViewTag = 0xFE042;
constexpr uint32_t kProgressTextViewTag = 0xFE837;
constexpr uint32_t kProgressCancelButtonTag = 0x71024;
// The Cancel button's message, the close request of the window, and their answers.
constexpr uint32_t kMsgProgressCancel = 0x71024;
constexpr uint32_t kMsgProgressClose = 0x7D074;
constexpr uint32_t kParamCloseToken = 0x3B017;
constexpr uint32_t kParamCloseFlag = 0x78057;
constexpr int32_t kStatusProgressNotHandled = static_cast<int32_t>(0x8003B028);
constexpr int32_t kStatusProgressDeclined = static_cast<int32_t>(0x8003B038);
// Options of StartProgress and SetTask: show the window at once; renew the text at once.
constexpr uint16_t kProgressShowNow = 0x0001;
constexpr uint16_t kProgressTextNow = 0x0002;
// Timing, in milliseconds of the tick count.
constexpr uint32_t kProgressShowDelay = 2000;
constexpr uint32_t kProgressMinimumShown = 2000;
constexpr uint32_t kProgressDispatchInterval = 33;
constexpr uint32_t kProgressTextInterval = 500;

// One level of a thread's progress, in its own units.
struct TProgressLevel {
    TProgressLevel* parent = nullptr;
    int32_t end = 0; // where the sub-level pushed last ends
    int32_t total = 0;
    int16_t shift = 0; // right shifts that bring total to 0x7FFF or below
    int32_t done = 0;
    int32_t scale = 0x10000; // 16.16 share of the whole bar
    int32_t base = 0;        // 16.16 start on the whole bar
    CStr* text = nullptr;    // counted
    bool started = false;
    bool keepText = false;
};

class IProgressBarImpl;

// The bar: a control, so that the platform's native bar can join it.
class CProgressBar : public CControl {
public:
    static TClass sClass;
    // Enters the constructor of the views that a view template builds.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CProgressBar(CObject* owner, CView* enclosing, const TRect* frame, uint16_t flags);
    ~CProgressBar() override;
    // Makes the platform's native bar, when the platform enters one, and attaches it.
    void MakeNativeBar();

    // Takes the value (0 to 1); only a rise of at least 0.009 reaches the native bar.
    void SetFraction(float value);
    float LastValue() const { return lastValue; }
    // How often the native bar was told a value.
    int32_t Updates() const { return updates; }

private:
    IProgressBarImpl* impl = nullptr; // a member of the bar's aggregate, not counted
    float lastValue = 0.0f;
    int32_t updates = 0;
};

class CProgressState : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CProgressState(CUIThread* thread, CObject* owner, uint32_t windowTemplate);
    ~CProgressState() override;

    // The levels (innermost first) and the parts of the window.
    TProgressLevel* Top() const { return top; }
    CUIThread* Thread() const { return thread; }
    CWindow* Window() const { return window; }
    CProgressBar* Bar() const;
    CView* TextView() const;
    uint32_t WindowTemplate() const { return windowTemplate; }
    uint32_t StartTick() const { return startTick; }
    bool Cancelled() const { return cancelled; }
    bool StopMode() const { return stopMode; }
    // The share of the whole bar done, 16.16, of the innermost level.
    int32_t Fraction() const;

    // The message handlers.
    int32_t CancelMessage(TMessage* message);
    int32_t ChangeNotice(uint32_t change);
    int32_t CloseRequest(TMessage* message);

private:
    friend class TProgress;

    TProgressLevel* PushLevel(int32_t end, bool keepText);
    void DropUnstarted();
    void SetProgress(TProgressLevel* level, int32_t done);
    void SetTask(const CStr* text, uint16_t options);
    void RenewText(uint16_t flags);
    void ShowWindow();
    void CancelToStop();
    void SetCancelTitle(const CStr* text);
    // Ends the innermost level; true when none remains.
    bool EndLevel(bool abort);
    void TearDown();
    void Observe();

    TProgressLevel* top = nullptr;
    CUIThread* thread = nullptr;
    uint32_t startTick = 0;
    uint32_t windowTemplate = 0;
    CObject* owner = nullptr;
    CWindow* window = nullptr;   // counted
    CView* bar = nullptr;        // zombie-held
    CView* textView = nullptr;   // zombie-held
    CStr* title = nullptr;       // counted
    CStr* cancelTitle = nullptr; // counted
    uint32_t nextDispatchTick = 0;
    uint32_t nextTextTick = 0;
    bool textPending = false;
    bool stopMode = false;
    bool cancelled = false;
    bool observing = false;
};

class TProgress {
public:
    TProgress() = default;
    // Starts at once (without an owner); a failure leaves the display ended and is thrown.
    TProgress(const CStr* title, const CStr* text, int32_t total, uint32_t windowTemplate = 0,
              uint16_t options = 0);
    // Ends the display as EndProgress(false).
    ~TProgress() noexcept(false);
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    void StartProgress(const CStr* title, const CStr* text, int32_t total, CObject* owner,
                       uint32_t windowTemplate, uint16_t options);
    // The next nested display covers this level's units from done up to `end`.
    void PushProgress(int32_t end, bool keepText = false);
    void Progress(int32_t done);
    void Step(int32_t n = 1);
    void SetTask(const CStr* text, uint16_t options = 0);
    // The Cancel button shows the stop text from now on.
    void CancelToStop();
    void SetCancelTitle(const CStr* title);
    void EndProgress(bool abort = false);
    // Counts the innermost level again from 0 over a new total.
    void Restart(int32_t total);

    // The progress window (not counted), null when none is shown or on another thread.
    CWindow* Window() const;
    // The shared state (not counted) while the display is started, else null.
    CProgressState* State() const { return state; }
    bool Started() const { return state != nullptr; }
    // Whether the running thread is a user-interface thread with a progress state.
    static bool Active();
    // Does nothing (the window stays as it is around alerts).
    static void ShowHide(bool) {}

private:
    bool OnOwningThread() const;

    CProgressState* state = nullptr; // counted
};
