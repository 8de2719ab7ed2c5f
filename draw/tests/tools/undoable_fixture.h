// A drawing of the rectangle tools as in the program's windows: the messages run on the user
// threads of a program whose undo keeps a step, the drawing has an undo behaviour, and one
// selection is the drawing's (undo selects there what it brings back).
#pragma once

#include "draw/tests/tools/rect_fixture.h"

#include "components/commands/command.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_selection.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"

#include <vector>

class UndoableRectTools : public RectTools {
protected:
    void SetUp() override {
        RectTools::SetUp();
        program.Start(contents);
        app = program.app;
        undo = program.undo;
        selection = new CDrawSelection(contents, nullptr);
        contents->SetSelections(selection);
    }
    void TearDown() override {
        selection->DeSelect(0);
        contents->SetSelections(nullptr);
        selection->Release();
        // A test that drops the undo behaviour sets `undo` to null.
        if (!undo) program.undo = nullptr;
        program.Stop();
        RectTools::TearDown();
    }
    // Runs the posted messages to their end; false after a few seconds.
    bool Settle() { return program.Settle(); }
    // Selects the objects at the indexes in place of what was selected.
    void Select(std::vector<int32_t> indexes) {
        selection->DeSelect(0);
        for (const int32_t index : indexes)
            selection->AddToSelection(index);
    }
    // The command as a menu or a key sends it to the selection, with the code as its value
    // when one is given, run to its end.
    void Command(uint32_t tag, uint32_t code = 0) {
        TempRef<TMessage> message(new TMessage(tag, nullptr));
        if (code) {
            TValue value(kTypeEnumeration, uintptr_t{code});
            message->AddElement(kElemPerformParameter, &value, true);
        }
        app->MsgDispatcher()->PostMessage(message.Get(), selection, nullptr, kPostRecord);
        ASSERT_TRUE(Settle());
    }

    TUndoProgram program;
    CApplication* app = nullptr;
    CUndoBehavior* undo = nullptr; // a test that drops it sets it to null
    CDrawSelection* selection = nullptr;
};
