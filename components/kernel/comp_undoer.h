// CCompUndoer: the undo record that hides or shows a whole component. A deletion hides the
// component instead of destroying it; its record shows it again on undo. The record keeps
// the component's storage item alive in the document file with a stored reference of its own.
#pragma once

#include "core/kernel/identifier.h"
#include "core/persistence/cluster_item.h"
#include "runtime/application/undo/undoer.h"

#include <cstdint>

class CMivoComponent;
class TMessage;

constexpr uint32_t kCCompUndoerClassTag = 0x1491042;
// A component without a storage item.
constexpr int32_t kStatusComponentWithoutItem = static_cast<int32_t>(0x80041018);

class CCompUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // `shownByChange`: the change showed the component (a creation) rather than hid it.
    CCompUndoer(CMivoComponent* component, TMessage* message, uint32_t commandTag,
                bool shownByChange);
    CCompUndoer(const RItem& item, TClassInstanceSize size);
    ~CCompUndoer() override;

    // Shows the component when the shown-by-change flag equals the done toggle (and has the
    // document select it), else hides it; the toggle flips.
    void UndoRedo() override;
    // Dropped with the undo history (kind 11): a component hidden at that moment is deleted
    // from the document; one that is shown only loses the record's stored reference.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // The component of the record (loaded when needed), or null when it is gone.
    CMivoComponent* Component() const;
    bool ShownByChange() const { return shownByChange; }

private:
    // Gives the record's stored reference back once.
    void LetGo();

    RClusterItem component;
    [[maybe_unused]] uint32_t commandTag = 0; // read through its stored field description
    bool shownByChange = false;
    bool holding = false; // the record holds a stored reference of the component
};
