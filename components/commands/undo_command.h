// CUndoCommand: the Undo and Redo commands of the menus. The command finds the undo behaviour
// of its target (following the actors' next handlers), is enabled when that behaviour can act in
// the command's direction, and posts the undo messages to it through the message dispatcher.
// The program's Undo and Redo templates target the temporary selection, where the menu
// commands' messages would go.
#pragma once

#include "components/commands/command.h"
#include "core/kernel/identifier.h"

#include <cstdint>

class CUndoBehavior;
class TMessage;
class TValue;

constexpr uint32_t kCUndoCommandClassTag = ClassId(367); // 0xB7842
// The construction parameter that gives the direction.
constexpr uint32_t kParamUndoDirection = 0xB781A;
// A disabled command refuses to perform.
constexpr int32_t kStatusCommandDisabled = static_cast<int32_t>(0x8003B018);

class CUndoCommand : public CCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // `target`: the object (often a targeteer) whose actor chain holds the undo behaviour,
    // narrowed by the view tag; `direction`: 0 toggles, above 0 undoes, below 0 redoes.
    CUndoCommand(int16_t id, CObject* target, uint32_t viewTag, int16_t direction, uint16_t flags);
    ~CUndoCommand() override;

    // Finds the undo behaviour of the target (an actor, or its token's object) and its next
    // handlers while undo is allowed (the application's undo level above 0), observes it, and
    // answers whether the command is enabled: the behaviour is neither suspended nor disabled
    // and can act in the command's direction.
    bool Setup(CObject* target, uint16_t how) override;
    // A change of the observed behaviour marks the state dirty (the menu updates); its deletion
    // makes the command forget it.
    int32_t ChangedNotification(TMessage* message, CObject* sender, uint32_t change);
    // Posts the undo, redo or undo-or-redo message to the behaviour; a disabled command answers
    // 0x8003B018.
    int32_t Perform(CObject* target, const TValue* value, int16_t how, uint16_t flags) override;
    // The command is never cloned.
    CObject* Clone(TClonePB*) override { return nullptr; }

    int16_t Direction() const { return direction; }
    bool Enabled() const { return enabled; }
    CUndoBehavior* Behavior() const { return behavior; }
    // Whether the state is asked again at the next question.
    bool StateDirty() const { return (stateFlags & kStateUpToDate) == 0; }

private:
    void Observe(CUndoBehavior* found);
    bool FindEnabled();

    CUndoBehavior* behavior = nullptr; // observed, not counted
    int16_t direction;
    bool enabled = false;
};
