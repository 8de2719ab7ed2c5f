// CCharReplaceUndoer: the undo record of characters exchanged in place (the symbol-font mapping
// a font change can trigger). No text is inserted or deleted: for each exchanged position the
// record keeps the character that stood there, and undoing exchanges them again, so that the
// next call redoes the change. The record lives only while the document is open and holds its
// text by a zombie reference: once the text is gone it does nothing.
#pragma once

#include "runtime/application/undo/undoer.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCCharReplaceUndoerClassTag = 0x15FB042;

class CCharReplaceUndoer final : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Consecutive exchanged positions, in the order recorded.
    struct TRun {
        int32_t position = 0;
        int32_t count = 0;
    };

    // A record in the run-time-only home of the text's document (none without one).
    CCharReplaceUndoer(CObject* text, uint32_t undoTag);
    ~CCharReplaceUndoer() override;

    // One exchanged character: its position and the character it replaced.
    void AddChar(int32_t position, char16_t previous);
    // Exchanges every recorded character with the text's; nothing once the text is gone.
    void UndoRedo() override;

    const std::vector<char16_t>& Chars() const { return chars; }
    const std::vector<TRun>& Runs() const { return runs; }
    // The text while it lives, else null (and the record forgets it).
    CObject* LiveText();

private:
    CObject* text = nullptr; // zombie-held
    std::vector<char16_t> chars;
    std::vector<TRun> runs;
};
