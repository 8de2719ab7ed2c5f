// CReflowThread: the queue of reflow work that the user need not wait for: one entry per reflow
// and kind, sorted so that the text the user works in goes first, earlier containers of a
// pipeline before later ones and lower kinds of one reflow before higher ones; the entry being
// worked on; Restart, which takes a text or a reflow off the thread and replaces a thread busy
// with it; and a counted pause that foreground code holds while it reads or changes line
// tables. RunAll works the queue off on the caller's thread (no loom runs it there yet), under
// the document's semaphore when the document has one.
//
// In a program with a loom the thread runs there: it waits for work, takes one entry at a time
// and yields at pause points inside a pass. Its busy signal is pending while it works on an
// entry and fired while it is idle or paused; the program-wide pause signal is pending while
// some other thread holds a pause (PauseReflowThread), which waits until the reflow thread is
// idle or at a pause point. Without a loom RunAll works the queue off on the caller's thread.
#pragma once

#include "runtime/application/threads/semaphore.h"
#include "runtime/application/threads/thread.h"
#include "text/reflow/text_reflow.h"

#include <cstdint>
#include <deque>

class CSignal;

constexpr uint32_t kCReflowThreadClassTag = 0x15EA042;
// Kinds of reflow work.
constexpr int32_t kReflowWorkPending = 0;
constexpr int32_t kReflowWorkLastParagraph = 1;
constexpr int32_t kReflowWorkRestart = 2;
constexpr int32_t kReflowWorkFootnotes = 3;
constexpr int32_t kReflowWorkComposer = 5;
constexpr int32_t kReflowWorkRefreshViews = 6;

class CReflowThread : public CThread {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CReflowThread();
    ~CReflowThread() override;

    // The program's reflow thread, made when create is true and there is none.
    static CReflowThread* Get(bool create);
    // Queues work for a reflow once per kind; work of the kind being done now is not queued.
    void Enqueue(CTextReflow* reflow, int32_t kind, TReflowCallback callback = nullptr);
    // The callback of the queued entry of the reflow and kind, or null.
    TReflowCallback FindCallback(const CTextReflow* reflow, int32_t kind) const;
    // Every queued entry of the reflow (null: of every reflow of the text) loses its reflow.
    void RemoveEntries(const CObject* text, const CTextReflow* reflow);
    // Takes the text (or one reflow of it) off the reflow thread: its queued work is dropped,
    // and a thread working on it is replaced by a new one that takes the other work over.
    static void Restart(const CObject* text, const CTextReflow* reflow);

    // The run loop's two halves: take the first entry as the current one, finish it.
    bool BeginNext();
    void FinishCurrent();
    // Works off the queue; nothing while paused.
    void RunAll();
    // The loop on the loom: waits for work, works each entry off, yields at pause points.
    int32_t Run() override;
    // As a signal the thread is pending while it lives and has work (a current entry, queued
    // entries or a kill to take): waiting on it waits until all reflow work is done.
    bool Pending() const override;
    // Inside a pass on the reflow thread: lets a requested pause happen (giving the document's
    // semaphore up meanwhile when releaseSemaphore), or yields when the time slice is over
    // unless noYield. True when the thread paused or yielded: the text may have changed, and
    // the pass ends its work unit. False on every other thread.
    static bool PausePoint(bool noYield, bool releaseSemaphore);
    // Whether the thread runs on a loom (else RunAll does its work).
    bool OnLoom() const { return Loom() != nullptr; }
    // Fired while the thread is idle or paused, pending while it works on an entry.
    CSignal* BusySignal() const { return busy; }
    // The text and container slot of the user's current selection: their work goes first.
    void SetForeground(int32_t containerSlot, const CObject* text);
    // The first queued entry of the reflow and kind loses its reflow; true when one was found.
    bool RemoveEntry(const CTextReflow* reflow, int32_t kind);
    // Whether work of that kind is queued for the reflow.
    bool HasEntry(const CTextReflow* reflow, int32_t kind) const;
    // The queued reflows and kinds in the order they will run.
    int32_t EntryKind(int32_t index) const;
    CTextReflow* EntryReflow(int32_t index) const;
    // The counted pause (PauseReflowThread, ResumeReflowThread): nests, and the queue waits
    // until the last pause ends.
    void Pause();
    void Resume();
    bool Paused() const;

    CTextReflow* CurrentReflow() const { return current.reflow; }
    int32_t QueuedEntries() const;
    bool HasWorkFor(const CObject* text) const;

private:
    struct TEntry {
        CTextReflow* reflow = nullptr; // null once removed
        int32_t kind = 0;
        TReflowCallback callback = nullptr;
    };
    static void Drop(TEntry& entry);
    bool IsForeground(CTextReflow* reflow) const;
    // Whether a queued entry goes before a new one for the reflow and kind; `stop` ends the
    // walk there.
    bool Precedes(const TEntry& queued, CTextReflow* reflow, int32_t kind, bool foreground,
                  bool* stop) const;
    void RemoveDead();
    // The queue's signal is pending while no entry is queued.
    void NoteQueue();
    // On the thread: waits while a pause is requested.
    void WaitWhilePaused();

    std::deque<TEntry> queue;
    TEntry current;
    CSignal* queued = nullptr; // owned
    CSignal* busy = nullptr;   // owned
    TSemaphoreHolder holder;   // the document's semaphore while a pass runs
    int16_t foregroundSlot = 0;
    const CObject* foregroundText = nullptr; // not counted: only compared
};
// The counted pause of the background reflow, on any thread but the reflow thread: the first
// pause waits until the reflow thread is idle or at a pause point.
void PauseReflowThread();
void ResumeReflowThread();
// The same pause held for a scope.
class TReflowPause {
public:
    TReflowPause() { PauseReflowThread(); }
    ~TReflowPause() { ResumeReflowThread(); }
    TReflowPause(const TReflowPause&) = delete;
    TReflowPause& operator=(const TReflowPause&) = delete;
};

// Priorities of the thread: with foreground work queued, and otherwise.
constexpr int8_t kReflowForegroundPriority = -10;
constexpr int8_t kReflowBackgroundPriority = -5;
constexpr int8_t kLoomExclusivePriority = 127;
