/*
 * Shows how far a thread's long task has come, in a window that appears after a delay or at once
 * on request. The outermost TProgress makes the CProgressState and hangs it on the current UI
 * thread; a nested one finds it there and works on a level that fills a share of its parent's
 * range. Reports go through SetProgress, which shows the window, moves the bar, renews the text
 * and dispatches events, so that a cancel can arrive during the work. Levels end from the
 * innermost outwards, and the last one closes the window.
 */
#include "ui/progress/progress.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/item_containers/task_progress.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <exception>

TClass CProgressState::sClass(kCProgressStateClassTag, kCBehaviorClassTag, 0,
                              &CProgressState::RegisterClass);
TClass CProgressBar::sClass(kCProgressBarClassTag, kCControlClassTag, 0,
                            &CProgressBar::RegisterClass);

namespace {

// The stop text of the Cancel button: string 700 of list 4.
constexpr int16_t kStopTextList = 4;
constexpr int32_t kStopTextIndex = 700;
// The least rise of the bar that is shown.
constexpr float kBarStep = 0.009f;
// The template format of the bar and the parameter of a view template's construction.
constexpr uint32_t kElemConstructionMessage = 0x44827;
constexpr uint32_t kChangeNotice = 0x3C334;
constexpr uint32_t kElemChange = 0x3B017;
constexpr uint32_t kTypeMessagePointer = 0x3B050;

// A 16.16 product, rounded.
int32_t FxProduct(int32_t a, int32_t b) {
    // Multiplied in 64 bits, with half a unit added before the shift: 0x8000 times 0x4000 gives
    // 0x2000, that is 0.5 * 0.25 = 0.125.
    return static_cast<int32_t>((static_cast<int64_t>(a) * b + 0x8000) >> 16);
}

// A level's total and the shifts that bring it to 16 bits for the ratio.
void SetTotal(TProgressLevel* level, int32_t total) {
    // FxRatio is given 16-bit numbers, so the total is halved until it fits: 100000 becomes 50000,
    // then 25000, a shift of 2. Fraction shifts the done count alike, so 50000 done gives 12500 /
    // 25000, one half.
    level->total = total;
    level->shift = 0;
    for (int32_t t = total; t > 0x7FFF; t >>= 1)
        ++level->shift;
}

bool Reached(uint32_t now, uint32_t tick) {
    // The signed difference survives a wrap of the tick counter: with now at 5 and tick at
    // 0xFFFFFFFB it is 10, so the tick is reached. This holds while the two are less than 2^31
    // ticks apart.
    return static_cast<int32_t>(now - tick) >= 0;
}

CStr* CopyOf(const CStr* text) {
    return text ? new CStr(*text) : nullptr;
}

// Takes over the caller's reference to the text and releases the one the slot held; null empties
// the slot.
void Assign(CStr** slot, CStr* text) {
    if (*slot) (*slot)->Release();
    *slot = text;
}

// Keeps a zombie hold on a view so that its death can be seen.
CView* HoldView(CView* view) {
    if (view) view->ZombieHold();
    return view;
}

void LetGo(CView** view) {
    if (*view) CObject::ZombieFree(*view);
    *view = nullptr;
}

// A held pointer may outlast its view, so it is used only after this test.
CView* LivingView(CView* view) {
    return view ? static_cast<CView*>(CObject::TestZombie(view)) : nullptr;
}

// Callers pass the result of a tag lookup unchecked; a missing view, or one that is no control, is
// passed over.
void SetControlTitle(CView* view, const CStr& text) {
    if (view && view->IsA(kCControlClassTag)) static_cast<CControl*>(view)->SetTitle(&text, 0);
}

CObject* MakeProgressBar(uintptr_t messageArgument) {
    auto* message = reinterpret_cast<TMessage*>(messageArgument);
    TempRef<CProgressBar> bar(new CProgressBar(nullptr, nullptr, nullptr, 0));
    if (message) {
        // This overwrites the tag that the constructor set, so a template without a tag must get
        // the standard one back: ShowWindow finds the bar by it.
        bar->SetTag(static_cast<uint32_t>(TemplateElement(message, kElemTemplateViewTag, 0)));
        if (bar->Tag() == 0) bar->SetTag(kProgressBarViewTag);
        TakeTemplateFrame(bar.Get(), message);
        if (CView* super = TemplateSuperView(message)) super->AddSubView(bar.Get(), nullptr, 0);
    }
    bar->MakeNativeBar();
    return bar.Forget();
}

uintptr_t CancelHandler(CProgressState* self, TMessage* message) {
    // Goes through uint32_t so that a negative status is not sign-extended into the upper half of
    // a 64-bit result.
    return static_cast<uint32_t>(self->CancelMessage(message));
}

uintptr_t ChangeHandler(CProgressState* self, TMessage*, uintptr_t change) {
    return static_cast<uint32_t>(self->ChangeNotice(static_cast<uint32_t>(change)));
}

uintptr_t CloseHandler(CProgressState* self, TMessage* message) {
    return static_cast<uint32_t>(self->CloseRequest(message));
}

} // namespace

// ---- CProgressBar ----

void CProgressBar::RegisterClass() {
    const int32_t maker = RegisterMaker(kCProgressBarClassTag, &MakeProgressBar);
    gConstructorList->AddParameter(maker, kElemConstructionMessage, kTypeMessagePointer, 0, 0, 0);
}

CProgressBar::CProgressBar(CObject* owner, CView* enclosing, const TRect* frame, uint16_t flags)
    : CControl(owner) {
    if (frame) {
        SetLocation(TPoint(frame->left, frame->top));
        SetSizeDirect(TPoint(frame->right - frame->left, frame->bottom - frame->top));
    }
    if (flags) SetViewFlags(flags, true);
    SetTag(kProgressBarViewTag);
    if (enclosing) enclosing->AddSubView(this, nullptr, 0);
}

CProgressBar::~CProgressBar() = default;

void CProgressBar::MakeNativeBar() {
    if (impl) return;
    impl = static_cast<IProgressBarImpl*>(
        AcquireImplementation(kProgressBarImplTag, IID_IProgressBarImpl));
    // Without a native bar the bar only keeps its value. The bar's aggregate keeps the native
    // bar as long as the bar lives: a counted reference here would keep the bar alive for ever.
    if (!impl) return;
    impl->Release();
    impl->Attach(this, false);
}

void CProgressBar::SetFraction(float value) {
    value = std::clamp(value, 0.0f, 1.0f);
    // After 0.500 a value of 0.505 is ignored and 0.510 is shown. lastValue moves only with a
    // shown value, so small rises add up until they reach the step. A fall is below the step too,
    // so the bar never moves back.
    if (value - lastValue < kBarStep) return;
    lastValue = value;
    ++updates;
    if (impl) impl->SetValue(value);
}

// ---- CProgressState ----

void CProgressState::RegisterClass() {
    // One handler serves all four, since CancelMessage learns from the message itself whether it
    // is a query.
    for (const uint32_t tag : {0x71020u, 0x71024u, 0x71028u, 0x7102Cu})
        RegisterMessageMethod(&sClass, tag, &CancelHandler);
    const int32_t at = RegisterMessageMethod(&sClass, kChangeNotice, &ChangeHandler);
    AddParameter(&sClass, at, kElemChange, kTypeTag, kParamOptional, 4, 0);
    RegisterMessageMethod(&sClass, kMsgProgressClose, &CloseHandler);
}

CProgressState::CProgressState(CUIThread* thread_, CObject* owner_, uint32_t windowTemplate_)
    : thread(thread_), startTick(HostTickCount()), windowTemplate(windowTemplate_), owner(owner_) {
    // A template of 0 asks for the standard window here, but in ShowWindow it means that no window
    // is to be made.
    if (windowTemplate == 0)
        windowTemplate = thread && thread->IsCancelable() ? kProgressWindowTemplate
                                                          : kProgressWindowNoCancelTemplate;
}

CProgressState::~CProgressState() {
    TearDown();
    Assign(&title, nullptr);
    Assign(&cancelTitle, nullptr);
}

CProgressBar* CProgressState::Bar() const {
    CView* view = LivingView(bar);
    // A window template may hold another kind of view under the bar's tag; that counts as having
    // no bar.
    return view && view->IsA(kCProgressBarClassTag) ? static_cast<CProgressBar*>(view) : nullptr;
}

CView* CProgressState::TextView() const {
    return LivingView(textView);
}

int32_t CProgressState::Fraction() const {
    const TProgressLevel* level = top;
    if (!level) return 0x10000;
    int32_t fraction = 0x10000;
    // A total of 0 or less counts as complete, which also keeps the division away from zero.
    if (level->total > 0)
        fraction = FxRatio(static_cast<int16_t>(level->done >> level->shift),
                           static_cast<int16_t>(level->total >> level->shift));
    // Maps the level's own 0 to 1 onto its share of the whole bar: with scale 0.2 and base 0.4, a
    // level half done gives 0.5.
    if (level->scale != 0x10000) fraction = FxProduct(fraction, level->scale) + level->base;
    return fraction;
}

TProgressLevel* CProgressState::PushLevel(int32_t end, bool keepText) {
    TProgressLevel* level = top;
    // A level that was pushed but not started is used again, so at most one waits for its
    // StartProgress, and a second push only changes its range.
    if (level->started) {
        level = new TProgressLevel;
        level->parent = top;
        top = level;
    }
    level->keepText = keepText;
    TProgressLevel* parent = level->parent;
    if (!parent) return level;
    // Kept between what the parent has done and its total, so a child can move the parent neither
    // back nor past its end. EndLevel and DropUnstarted later take the parent to this mark.
    parent->end = std::clamp(end, parent->done, std::max(parent->total, parent->done));
    level->scale = 0x10000;
    level->base = 0;
    if (parent->total >= 1) {
        // The parent's own scale and base are worked in, so Fraction needs to look only at the top
        // level. Under an outermost parent at 4 of 10, an end of 6 gives scale 0.2 and base 0.4.
        level->scale = FxProduct(FxDiv(parent->end - parent->done, parent->total), parent->scale);
        level->base = FxProduct(FxDiv(parent->done, parent->total), parent->scale) + parent->base;
    }
    return level;
}

// A pushed range that nobody started counts as done: its level goes and the parent moves to the
// range's end. Reports call this first, so that they apply to a level in use. The outermost level
// has no parent and stays.
void CProgressState::DropUnstarted() {
    while (top && !top->started && top->parent) {
        TProgressLevel* level = top;
        top = level->parent;
        Assign(&level->text, nullptr);
        delete level;
        SetProgress(top, top->end);
    }
}

void CProgressState::SetProgress(TProgressLevel* level, int32_t done) {
    level->done = std::clamp(done, 0, std::max(level->total, 0));
    const uint32_t now = HostTickCount();
    // Until there is a window, startTick is the time the state was made, so a task shorter than
    // the delay shows none unless asked to.
    if (!window && TicksElapsed(startTick, now) > kProgressShowDelay) ShowWindow();
    if (CProgressBar* shown = Bar()) shown->SetFraction(static_cast<float>(Fraction()) / 65536.0f);
    // Text that RenewText held back gets its next chance here.
    if (textPending) RenewText(0);
    // A click on Cancel is received here, so a task that reports seldom also reacts seldom. The
    // next interval counts from the end of the dispatch, however long that took.
    if (window && Reached(HostTickCount(), nextDispatchTick)) {
        thread->DispatchEvents();
        nextDispatchTick = HostTickCount() + kProgressDispatchInterval;
    }
}

void CProgressState::SetTask(const CStr* text, uint16_t options) {
    DropUnstarted();
    if (!top) return;
    Assign(&top->text, CopyOf(text));
    // ShowWindow fills in the text itself while it builds the window.
    if ((options & kProgressShowNow) && !window)
        ShowWindow();
    else
        RenewText(options);
}

void CProgressState::RenewText(uint16_t flags) {
    CView* view = TextView();
    if (!view) return;
    const uint32_t now = HostTickCount();
    // Texts that come too fast are not queued: the level keeps its latest one, and textPending
    // makes SetProgress try again. ShowWindow passes kProgressTextNow because a new window must
    // not wait.
    if (!Reached(now, nextTextTick) && !(flags & kProgressTextNow)) {
        textPending = true;
        return;
    }
    textPending = false;
    const CStr* text = nullptr;
    // The innermost text wins. A level without one shows that of the nearest level around it, and
    // with none at all the view is emptied.
    for (const TProgressLevel* level = top; level && !text; level = level->parent)
        text = level->text;
    SetControlTitle(view, text ? *text : CStr());
    YieldIfTimeSliceOver();
    nextTextTick = HostTickCount() + kProgressTextInterval;
}

void CProgressState::ShowWindow() {
    if (windowTemplate == 0 || window) return;
    CWindow* made = nullptr;
    try {
        made = CWindow::CreateFromTemplate(windowTemplate, nullptr, owner ? owner : thread, 0,
                                           nullptr);
    } catch (CException* e) {
        e->Release();
        made = nullptr;
    }
    if (!made) {
        // Keeps later reports from trying again each time; the task runs on without a window.
        windowTemplate = 0;
        return;
    }
    window = made;
    bar = HoldView(window->FindSubViewWithTag(kProgressBarViewTag, nullptr, 0));
    textView = HoldView(window->FindSubViewWithTag(kProgressTextViewTag, nullptr, 0));
    if (title) window->SetTitle(*title);
    CView* button = window->FindSubViewWithTag(kProgressCancelButtonTag, nullptr, 0);
    bool anyText = false;
    for (const TProgressLevel* level = top; level; level = level->parent)
        anyText = anyText || level->text;
    if (anyText) RenewText(kProgressTextNow);
    // A title given before the window existed goes before the stop text, whichever was asked for
    // first.
    if (cancelTitle) {
        SetControlTitle(button, *cancelTitle);
    } else if (stopMode) {
        CStr stop;
        TStringList(kStopTextList, nullptr).GetString(kStopTextIndex, &stop);
        SetControlTitle(button, stop);
    }
    // As a behaviour of the window this object receives its cancel and close messages, through the
    // handlers set up in RegisterClass.
    AddTo(window);
    window->DispatchSetVisible(true);
    // From now on startTick tells when the window appeared, which EndLevel needs for the minimum
    // time on screen.
    startTick = HostTickCount();
    YieldIfTimeSliceOver();
}

void CProgressState::CancelToStop() {
    // Remembered as well as applied, because the window may be made only later.
    stopMode = true;
    if (!window) return;
    CStr stop;
    TStringList(kStopTextList, nullptr).GetString(kStopTextIndex, &stop);
    SetControlTitle(window->FindSubViewWithTag(kProgressCancelButtonTag, nullptr, 0), stop);
}

void CProgressState::SetCancelTitle(const CStr* text) {
    if (window) {
        SetControlTitle(window->FindSubViewWithTag(kProgressCancelButtonTag, nullptr, 0),
                        text ? *text : CStr());
        return;
    }
    // Waits for ShowWindow; a title that comes when the window is there goes straight to the
    // button and is not kept.
    Assign(&cancelTitle, CopyOf(text));
}

// Ends the top level and answers whether it was the last. A failure on the way is held until the
// level is unlinked and, for the last one, the window closed and the thread's pointer cleared;
// only then is it thrown on.
bool CProgressState::EndLevel(bool abort) {
    TProgressLevel* level = top;
    if (!level) return true;
    CException* failure = nullptr;
    // Decided once: an aborted or cancelled task does not fill the bar, wait or hand its text on.
    const bool normal = !abort && !cancelled;
    bool handed = false;
    try {
        if (normal && !level->parent) {
            SetProgress(level, level->total);
            // Keeps a window that has only just appeared from flashing by.
            if (window && thread) thread->WaitTill(startTick + kProgressMinimumShown);
        }
        if (normal && level->keepText && level->text && level->parent) {
            // Copied, since the level's own text is released below.
            Assign(&level->parent->text, CopyOf(level->text));
            handed = true;
        }
    } catch (CException* e) {
        failure = e;
    }
    top = level->parent;
    Assign(&level->text, nullptr);
    delete level;
    if (!failure && normal && top) {
        try {
            // The parent moves to the mark set by PushLevel, so a child that stopped at 3 of 5
            // still yields its whole share.
            SetProgress(top, top->end);
            if (!handed) RenewText(0);
        } catch (CException* e) {
            failure = e;
        }
    }
    const bool last = top == nullptr;
    if (last) {
        AddRef(); // the thread lets go of its reference below
        TearDown();
        // Cleared only if the thread still points here, so that another progress object is left
        // alone.
        if (thread && thread->Progress() == this) thread->SetProgress(nullptr);
        Release();
    }
    if (failure) throw failure;
    return last;
}

// Called by EndLevel and again by the destructor; everything let go is cleared, so the second pass
// finds nothing.
void CProgressState::TearDown() {
    while (top) {
        TProgressLevel* level = top;
        top = level->parent;
        Assign(&level->text, nullptr);
        delete level;
    }
    LetGo(&bar);
    LetGo(&textView);
    if (CWindow* closing = window) {
        // Cleared before closing, so that code reached during the close finds no window here.
        window = nullptr;
        if (Actor() == closing) Remove();
        closing->CloseWindow(0);
        closing->Release();
    }
    if (observing && thread) thread->RemoveObserver(this);
    observing = false;
}

// The thread is watched only from the first cancel message or query on, and the flag keeps it to
// one registration.
void CProgressState::Observe() {
    if (observing || !thread) return;
    thread->AddObserver(this);
    observing = true;
}

int32_t CProgressState::CancelMessage(TMessage* message) {
    if (!thread) return kStatusProgressNotHandled;
    Observe();
    const bool query = message && message->IsQuery();
    TMessage toThread(kMsgCancelThread | (query ? kMsgQueryBit : 0u), this);
    const int32_t answer = thread->Message(&toThread);
    // Only a real cancel that the thread accepted marks the task; a query merely asks. EndLevel
    // reads the mark.
    if (!query && answer >= 0) cancelled = true;
    return answer;
}

int32_t CProgressState::ChangeNotice(uint32_t change) {
    if (change != kChangeCancelable) return 0;
    Changed(kMsgProgressCancel, false);
    if (gApplication) gApplication->SendNotis(nullptr);
    return 0;
}

int32_t CProgressState::CloseRequest(TMessage* message) {
    if (!thread || !message) return kStatusProgressNotHandled;
    // A token that names another thread means the request is not for this task. Without a token it
    // is taken as meant for this one.
    if (TempRef<TValue> token{message->LookupElement(kParamCloseToken)}) {
        TempRef<CObject> named(token->AcquireObject(kCObjectClassTag));
        if (named.Get() != thread) return kStatusProgressNotHandled;
    }
    TempRef<TValue> flag(message->LookupElement(kParamCloseFlag));
    // A close without a true flag is declined. Otherwise it becomes a cancel of the thread, and
    // the window stays until TearDown closes it.
    if (!flag || !flag->GetBoolean()) return kStatusProgressDeclined;
    TMessage toThread(kMsgCancelThread, this);
    const int32_t answer = thread->Message(&toThread);
    if (answer >= 0) cancelled = true;
    return answer;
}

// ---- TProgress ----

TProgress::TProgress(const CStr* title, const CStr* text, int32_t total, uint32_t windowTemplate,
                     uint16_t options) {
    StartProgress(title, text, total, nullptr, windowTemplate, options);
}

// May throw, since ending a level runs reports and event dispatch. A later failure replaces the
// earlier one, whose reference is released, so at most one leaves here. After an explicit
// EndProgress there is nothing left to do.
TProgress::~TProgress() noexcept(false) {
    if (!state) return;
    CException* kept = nullptr;
    if (OnOwningThread()) {
        try {
            state->DropUnstarted();
        } catch (CException* e) {
            kept = e;
        }
    }
    try {
        EndProgress(false);
    } catch (CException* e) {
        if (kept) kept->Release();
        kept = e;
    }
    if (!kept) return;
    // Never a second exception while one unwinds the stack.
    if (std::uncaught_exceptions() > 0) {
        kept->Release();
        return;
    }
    throw kept;
}

// Also false when nothing was started, so callers need no null test of their own.
bool TProgress::OnOwningThread() const {
    return state && state->thread && CUIThread::Current() == state->thread;
}

void TProgress::StartProgress(const CStr* title, const CStr* text, int32_t total, CObject* owner,
                              uint32_t windowTemplate, uint16_t options) {
    // Without a loom, an application or a UI thread the object stays without a state, and calls on
    // it report nothing.
    if (state || !gLoom || !gApplication) return;
    CUIThread* thread = CUIThread::Current();
    if (!thread) return;
    CObject* running = thread->Progress();
    if (running && running->IsA(kCProgressStateClassTag)) {
        state = static_cast<CProgressState*>(running);
        state->AddRef();
        // A range set aside by PushProgress is taken as it is. Otherwise the task gets one unit of
        // its parent: at 3 of 10 it fills the parent's range from 0.3 to 0.4.
        if (state->top->started) state->PushLevel(state->top->done + 1, false);
    } else {
        // The outermost progress alone decides title, owner and window template; those of a nested
        // one are not used.
        auto* made = new CProgressState(thread, owner, windowTemplate);
        made->title = CopyOf(title);
        made->top = new TProgressLevel;
        thread->SetProgress(made);
        state = made; // the reference of the new object
    }
    TProgressLevel* level = state->top;
    // Must come before SetTask, whose DropUnstarted would otherwise remove a nested level again.
    level->started = true;
    SetTotal(level, total);
    try {
        state->SetTask(text, options);
        if ((options & kProgressShowNow) && !state->window) state->ShowWindow();
    } catch (...) {
        // When the constructor is the caller, no destructor will run after a throw, so the level
        // must be ended here.
        EndProgress(true);
        throw;
    }
}

// Sets the parent's range up to end aside for the next nested StartProgress; nothing is shown
// until then.
void TProgress::PushProgress(int32_t end, bool keepText) {
    if (!OnOwningThread() || !state->top) return;
    state->PushLevel(end, keepText);
}

void TProgress::Progress(int32_t done) {
    if (!OnOwningThread()) return;
    state->DropUnstarted();
    if (state->top) state->SetProgress(state->top, done);
}

void TProgress::Step(int32_t n) {
    if (!OnOwningThread()) {
        // Off the owning thread, or without a state, the levels are not touched.
        if (gApplication) gApplication->Pause();
        return;
    }
    state->DropUnstarted();
    if (state->top) state->SetProgress(state->top, state->top->done + n);
}

void TProgress::SetTask(const CStr* text, uint16_t options) {
    if (OnOwningThread()) state->SetTask(text, options);
}

void TProgress::CancelToStop() {
    if (OnOwningThread()) state->CancelToStop();
}

void TProgress::SetCancelTitle(const CStr* title) {
    if (OnOwningThread()) state->SetCancelTitle(title);
}

void TProgress::EndProgress(bool abort) {
    if (!state) return;
    CProgressState* ending = state;
    // Cleared before anything can throw or dispatch events, so that the destructor or a call from
    // within does not end the level twice.
    state = nullptr;
    // Levels belong to their thread; elsewhere only this object's reference is given back.
    if (!ending->thread || CUIThread::Current() != ending->thread) {
        ending->Release();
        return;
    }
    try {
        ending->EndLevel(abort);
    } catch (...) {
        ending->Release();
        throw;
    }
    ending->Release();
}

// Begins the same level again, keeping its text and its share. Since SetFraction ignores falls,
// the bar stands still until the new count passes what is shown.
void TProgress::Restart(int32_t total) {
    if (!OnOwningThread()) return;
    state->DropUnstarted();
    TProgressLevel* level = state->top;
    if (!level) return;
    SetTotal(level, total);
    state->SetProgress(level, 0);
}

CWindow* TProgress::Window() const {
    return OnOwningThread() ? state->window : nullptr;
}

bool TProgress::Active() {
    CUIThread* thread = CUIThread::Current();
    return thread && thread->Progress() && thread->Progress()->IsA(kCProgressStateClassTag);
}

namespace {

// The progress of a long storage task (a document file's compaction) on a TProgress.
class XTaskProgress final : public ITaskProgress {
public:
    XTaskProgress(const CStr* title, const CStr* cancelTitle, int32_t range)
        : progress(title, nullptr, range) {
        progress.SetCancelTitle(cancelTitle);
    }
    // A failure of the end (the window's) is not the task's: it is dropped here.
    ~XTaskProgress() noexcept override {
        // Ending it here leaves the member's own destructor without a state; an exception from
        // there would leave a noexcept destructor and terminate the program.
        try {
            progress.EndProgress(false);
        } catch (CException* e) {
            e->Release();
        }
    }
    void SetTask(const CStr* text) override { progress.SetTask(text); }
    // The constructor has already started the level, so a new phase restarts it instead of nesting
    // another.
    void StartProgress(int32_t range) override { progress.Restart(range); }
    void Step(int32_t count) override { progress.Step(count); }

private:
    TProgress progress;
};

ITaskProgress* MakeProgress(const CStr* title, const CStr* cancelTitle, int32_t range) {
    return new XTaskProgress(title, cancelTitle, range);
}

const struct TTaskProgressInstaller {
    // Runs as static objects are constructed; storage tasks then reach TProgress through
    // ITaskProgress alone.
    TTaskProgressInstaller() { SetTaskProgressMaker(&MakeProgress); }
} sTaskProgressInstaller;

} // namespace
