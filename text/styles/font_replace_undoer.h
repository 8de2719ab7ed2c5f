// The undo record of a font replacement: the character styles whose font it changed, each
// with the font it named before and the one it names since. Undoing sets the fonts before
// again, redoing the ones after; both recount the font uses. The record lives in the
// document's run-time home and is never stored.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/undo/undoer.h"
#include "text/styles/replace_font_state.h"

#include <cstdint>
#include <vector>

class CTextStyles;

constexpr uint32_t kCFontReplaceUndoerClassTag = ClassId(12292); // 0x1802042

class CFontReplaceUndoer final : public CUndoer {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    // `kind` is the tag of the replacement message.
    CFontReplaceUndoer(CTextStyles* sheet, uint32_t kind,
                       const std::vector<TFontReplacement>& changes);
    ~CFontReplaceUndoer() override;

    void UndoRedo() override;
    // Whether the change is in effect (redone or never undone).
    bool InEffect() const { return inEffect; }

private:
    struct TEntry {
        int32_t style = 0; // the style's index in the sheet
        TempRef<IVLUnknown> before;
        TempRef<IVLUnknown> after;
    };
    CTextStyles* sheet = nullptr; // one reference
    std::vector<TEntry> entries;
    bool inEffect = true;
};

// Adds the undo record of the changes to the undo step of the sheet's document (nothing
// without changes, a document or an undo behaviour that records).
void RecordFontReplacement(CTextStyles* sheet, uint32_t kind,
                           const std::vector<TFontReplacement>& changes);
