// CTargeteer: a named slot that holds one target (an object and optionally a part of it, as a
// token). Commands ask a targeteer for their target; its observers learn when the target
// changes. Attached to a context target, it follows that target's current selection. The
// program's global targeteers are found by tag (CApplication::LookupTargeteer).
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"

#include <cstdint>

class CContextTarget;
class CSelection;

constexpr uint32_t kCTargeteerClassTag = ClassId(290);
// The target piece (a token of the target), and the pending command.
constexpr uint32_t kPropTargetPiece = 0x9103A;
constexpr uint32_t kPropPendingCommand = 0x9105A;
// A value of this type (a target kind) converts to the object that stands for it.
constexpr uint32_t kTypeTargeteerTag = 0x91800;
// Announced by a targeteer whose target changed.
constexpr uint32_t kNoticeTargetChanged = 0x91019;
// The clipboard's contents changed (told by the temporary selection targeteer).
constexpr uint32_t kNoticeClipboardChanged = 0x8D842;

class CTargeteer : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An observing targeteer observes its target object and so learns of its deletion.
    explicit CTargeteer(bool observe = false);
    ~CTargeteer() override;

    // Raises the change count and announces kNoticeTargetChanged.
    virtual void TargetChanged();

    // Makes the token (object, part) the target; nothing when it names them already. A null
    // object clears the target.
    void SetTargetPiece(CObject* object, TValue* part);
    void SetTargetPiece(const TToken* token, bool flag);
    // Empties the target; `quiet`: without TargetChanged.
    void ClearTargetPiece(bool quiet);
    const TToken& TargetPiece() const { return target; }
    // The live target object, or null.
    CObject* TargetObject() const { return *target; }

    // Raises the change count and notifies the observers with the message, or with the change.
    void ForwardNoti(TMessage* message, bool post);
    void ForwardChange(uint32_t change, bool post);
    // The pending command carries out its deferred operation.
    void PerformPending(uint16_t how);
    CObject* PendingCommand() const { return pendingCommand; }
    // The target when it is a temporary selection (owned by `owner` when one is given).
    CSelection* TemporarySelection(CObject* owner) const;

    // Lets the pending command go without performing it.
    void ForgetPendingCommand();

    CContextTarget* ContextTarget() const { return contextTarget; }
    void SetContextTarget(CContextTarget* target_) { contextTarget = target_; }
    bool Observing() const { return observe != 0; }
    void SetObserving(bool on);
    uint16_t ChangeCount() const { return changeCount; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // A change of the target: its deletion empties the targeteer; other notices travel on to
    // the targeteer's observers.
    int32_t ChangedNotification(TMessage* message, CObject* sender, uint32_t changeTag);

private:
    void Observe(bool on);

    CContextTarget* contextTarget = nullptr;
    CObject* pendingCommand = nullptr; // counted
    TToken target;
    uint8_t observe;
    uint16_t changeCount = 0;
};

// The program's targeteers.
extern CTargeteer gSelTargeteer;
extern CTargeteer gTempSelTargeteer;
extern CTargeteer gMainTargetTargeteer;
extern CTargeteer gDocuSelTargeteer;
extern CTargeteer gDocuWndTargeteer;
extern CTargeteer gModelessSelTargeteer;
extern CTargeteer gFrontWndTargeteer;
extern CTargeteer gTargetWndTargeteer;
extern CTargeteer gDrawTargeteer;
extern CTargeteer gScrollerTargeteer;

// Every program targeteer lets its target and its pending command go (the application does it
// when it goes, so that nothing is held past the program's objects).
void ReleaseGlobalTargeteers();

// Where messages without a target go: the temporary selection's object, else the desktop's
// modal window, else its modeless target window, else the desktop.
CObject* DefaultTarget();

// How a targeteer reaches its pending command (the commands area installs it); null while no
// command area is there.
using TPerformPendingCommand = void (*)(CObject* command, uint16_t how);
extern TPerformPendingCommand gPerformPendingCommand;
