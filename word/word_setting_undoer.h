// The undo record of a setting of a whole text that the user turns on and off (its notes
// collected at its end): the setting as it was before the change. Undoing brings that back,
// redoing the one after. It lives in the document's run-time home and is not stored.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/undo/undoer.h"

#include <cstdint>

class CWordContents;

constexpr uint32_t kCWordSettingUndoerClassTag = ClassId(12351);

class CWordSettingUndoer final : public CUndoer {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    CWordSettingUndoer(CWordContents* text, uint32_t tag, bool before);
    ~CWordSettingUndoer() override;
    CWordSettingUndoer(const CWordSettingUndoer&) = delete;
    CWordSettingUndoer& operator=(const CWordSettingUndoer&) = delete;

    void UndoRedo() override;

    // Records the change of the setting as part of the user's undo step, where the text's
    // undo behaviour records and the running thread is in a user's step (a text changed by an
    // import or a script outside one records nothing).
    static void Record(CWordContents* text, uint32_t tag, bool before);

private:
    CWordContents* text; // one reference
    uint32_t tag;
    bool state; // the setting the next UndoRedo gives the text
};
