// CReflowThread: the queue of reflow work that the user need not wait for. This is the least
// form: the queue (one entry per reflow and kind), the entry being worked on, Restart, which
// takes a text or a reflow off the thread and replaces a thread busy with it, and a counted
// pause that foreground code holds while it reads or changes line tables. The thread is not
// put on the loom yet: RunAll works the queue off on the caller's thread when asked.
#pragma once

#include "runtime/application/threads/thread.h"

#include <cstdint>
#include <deque>

class CTextReflow;

constexpr uint32_t kCReflowThreadClassTag = 0x15EA042;
// Kinds of reflow work.
constexpr int32_t kReflowWorkPending = 0;
constexpr int32_t kReflowWorkLastParagraph = 1;
constexpr int32_t kReflowWorkRestart = 2;
constexpr int32_t kReflowWorkFootnotes = 3;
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
    void Enqueue(CTextReflow* reflow, int32_t kind);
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
    // The counted pause: nests, and the queue waits until the last pause ends.
    void Pause() { ++pauses; }
    void Resume() {
        if (pauses > 0) --pauses;
    }
    bool Paused() const { return pauses > 0; }

    CTextReflow* CurrentReflow() const { return current.reflow; }
    int32_t QueuedEntries() const;
    bool HasWorkFor(const CObject* text) const;

private:
    struct TEntry {
        CTextReflow* reflow = nullptr; // null once removed
        int32_t kind = 0;
    };
    static void Drop(TEntry& entry);

    std::deque<TEntry> queue;
    TEntry current;
    int32_t pauses = 0;
};
