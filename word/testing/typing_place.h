// A styled text with an undo behaviour, typed into as the program types: each key event in an
// undo group of its own on the program's main thread (a CMainThread that the caller's loom
// holds), the typing record begun or continued before the change. Benchmarks and fuzz targets
// share it.
#pragma once

#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "text/editing/typing_text.h"
#include "text/editing/undo_word.h"
#include "text/engine/text_block_list.h"
#include "word/testing/styled_text_place.h"

#include <string>

namespace word_testing {

// The program around a typed text, once per process: the calling thread becomes the main
// thread of a loom, with an application that keeps one undo level.
inline CMainThread* TypingProgramMainThread() {
    static CMainThread* main = [] {
        auto* thread = new CMainThread;
        thread->SetPriority(kMainThreadPriority);
        auto* loom = new CLoom(thread);
        thread->Release(); // the loom keeps its own
        auto* app = new CApplication;
        app->SetLoom(loom);
        app->SetUndoLevel(1);
        return thread;
    }();
    return main;
}

struct TTypingPlace {
    TStyledTextPlace place;
    CUndoBehavior* undo = nullptr;
    CUIThread* main = nullptr;

    explicit TTypingPlace(CUIThread* mainThread) : main(mainThread) {
        undo = new CUndoBehavior;
        place.Text()->AttachBehavior(undo);
    }
    ~TTypingPlace() {
        undo->KillUndo();
        place.Text()->DetachBehavior(undo);
        undo->Release();
    }
    TTypingPlace(const TTypingPlace&) = delete;
    TTypingPlace& operator=(const TTypingPlace&) = delete;

    CWordContents* Text() { return place.Text(); }
    CTextBlockList* Blocks() { return place.Blocks(); }
    // The text without its end-of-text mark.
    std::u16string Chars() {
        std::u16string s = TextChars(Blocks(), 0, Blocks()->TextLength());
        if (!s.empty() && s.back() == kEndOfTextMark) s.pop_back();
        return s;
    }
    // One key event replacing [from, to) by the characters.
    void Key(int32_t from, int32_t to, const std::u16string& chars) {
        CTextBlockList* blocks = Blocks();
        main->OpenGroup(true);
        int32_t a = blocks->NewTPAt(from, 0);
        int32_t b = blocks->NewTPAt(to, 0);
        const TTextRange r{a, b, 0};
        Text()->BeginTypingUndo(kUndoKindTyping, true, &r);
        Text()->ReplaceText(&r, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
        main->CloseGroup(true);
    }
    // Moves [from, from + n) to the end of the text as one drag and drop.
    void DragToEnd(int32_t from, int32_t n) {
        CTextBlockList* blocks = Blocks();
        const int32_t length = static_cast<int32_t>(Chars().size());
        main->OpenGroup(true);
        CUndoWord* record = Text()->BeginTypingUndo(kUndoKindDragAndDrop, false, nullptr);
        int32_t s = blocks->NewTPAt(from, 0), e = blocks->NewTPAt(from + n, 0);
        int32_t at = blocks->NewTPAt(length, 0);
        Text()->CopyTextFrom({at, at, 0}, Text(), {s, e, 0});
        const TTextRange gone{s, e, 0};
        Text()->ReplaceText(&gone, nullptr, nullptr, 0, 0);
        int32_t ds = blocks->NewTPAt(length - n, 0), de = blocks->NewTPAt(length, 0);
        if (record) record->MakeDragAndDrop({s, s, 0}, {ds, de, 0});
        for (int32_t p : {s, e, at, ds, de})
            blocks->FreeTP(p);
        main->CloseGroup(true);
    }
    // A mouse click: the next change starts a new record.
    void Click() { Text()->BreakTypingUndo(); }
};

} // namespace word_testing
