// CUndoBehavior: the behaviour of a document that can undo. It collects the undoers of one user
// action into one undo step. So far the least the actors' undo lookup and data messages need:
// the two counts that switch recording off, adding an undoer, and discarding the history.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/actor.h"

#include <cstdint>
#include <vector>

class CUndoer;

constexpr uint32_t kCUndoBehaviorClassTag = ClassId(225);
// Announced by the behaviour when its undo state changed.
constexpr uint32_t kNoticeUndoStateChanged = 0xB7819;

class CUndoBehavior : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CUndoBehavior(const CObject* owner = nullptr) : CBehavior(owner) {}
    ~CUndoBehavior() override;

    // Drops the step and its undoers.
    virtual void KillUndo();
    // Takes the undoer into the step (one reference). Ignored while suspended or disabled; on a
    // thread that is not a user-interface thread the history is discarded instead.
    virtual void AddUndo(CUndoer* undoer);
    // Drops the undoers that refer to an object of the cluster of `object`.
    void KillUndoIfInCluster(CObject* object);

    // While above 0, new undoers are ignored.
    int16_t Suspension() const { return suspension; }
    void Suspend(bool on) { suspension = static_cast<int16_t>(suspension + (on ? 1 : -1)); }
    // Recording happens only while it is above 0.
    int16_t RecordingEnabled() const { return recordingEnabled; }
    void EnableRecording(bool on) {
        recordingEnabled = static_cast<int16_t>(recordingEnabled + (on ? 1 : -1));
    }
    // Whether undoers are taken now.
    bool Recording() const { return suspension == 0 && recordingEnabled > 0; }

    // The undoers of the step, oldest first (not counted for the caller).
    const std::vector<CUndoer*>& Undoers() const { return undoers; }

private:
    std::vector<CUndoer*> undoers; // counted
    int16_t recordingEnabled = 1;
    int16_t suspension = 0;
};
