// One character property set over a range of the text: each style run of the range takes the
// character style that differs from its own in that property, the runs split at the range's
// ends and equal neighbours merged.
#include "word/word_contents.h"

#include "components/styles/style.h"
#include "core/kernel/value.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "word/text_selection_value.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// How a change of character styles is laid out again: the end extended, the change passed on,
// the end looked up one character earlier.
constexpr uint16_t kInvalidateCharStyles = 11;

bool IsBreakChar(char16_t c) {
    return c == 11 || c == 13 || c == kPartSeparator || c == kEndOfTextMark;
}

char16_t CharAtPos(CTextBlockList* blocks, int32_t position) {
    if (position < 0 || position >= blocks->TextLength()) return 0;
    TBlockCursor cursor(blocks, position);
    return cursor.CurrentChar();
}

} // namespace

int32_t CWordContents::ChangeCharProperty(uint32_t tag, const TValue* value, int32_t startTP,
                                          int32_t endTP) {
    if (!textBlocks || !styleRuns || !textStyles) return kStatusNoTextRange;
    CTextBlockList* blocks = textBlocks;
    int32_t from = blocks->PosOfTP(startTP);
    int32_t to = blocks->PosOfTP(endTP);
    if (from > to) std::swap(from, to);
    if (from == to) return kStatusNoTextRange;
    // A range that ends just before a line or paragraph end takes that end with it, and one
    // that ends at the end of the body takes the end-of-text mark.
    if (!IsBreakChar(CharAtPos(blocks, to - 1)) && IsBreakChar(CharAtPos(blocks, to))) ++to;
    if (to == blocks->PosOfTP(BodyRange().end) && to < blocks->TextLength()) ++to;

    // The pieces of the range that one run each covers, with that run's character style.
    struct TPiece {
        int32_t from, to, style;
    };
    std::vector<TPiece> pieces;
    for (int32_t p = from; p < to;) {
        const int32_t at = blocks->NewTPAt(p, 0);
        TFoundRun found;
        styleRuns->FindRun(at, &found);
        blocks->FreeTP(at);
        if (found.run < 1) break;
        CCharStyle* style = styleRuns->RunCharStyle(found.run);
        int32_t next = to;
        if (found.run + 1 <= styleRuns->Runs())
            next = std::min(to, blocks->PosOfTP(styleRuns->RunAt(found.run + 1).start));
        if (next <= p) break;
        pieces.push_back({p, next, style ? style->Index() : 0});
        p = next;
    }

    bool changed = false;
    for (const TPiece& piece : pieces) {
        if (piece.style < 1) continue;
        // The style list moves this extra use from the run's style to the variant that holds
        // the property (or leaves it where it is when nothing differs).
        auto slot = static_cast<int16_t>(piece.style);
        UseStyle(slot);
        const int32_t status = textStyles->SetDirectProperty(&slot, tag, value, 0);
        if (status >= 0 && slot > 0 && slot != piece.style) {
            const int32_t a = blocks->NewTPAt(piece.from, 0);
            const int32_t b = blocks->NewTPAt(piece.to, 0);
            ChangeCharProperty(a, b, slot);
            blocks->FreeTP(a);
            blocks->FreeTP(b);
            changed = true;
        }
        ReleaseStyle(slot);
        if (status < 0) return status;
    }
    if (changed) {
        const int32_t a = blocks->NewTPAt(from, 0);
        const int32_t b = blocks->NewTPAt(to, 0);
        TTextRange r{a, b, 0};
        blocks->InvalidateRange(&r, kInvalidateCharStyles);
        BroadcastChangeNotification(r, true);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
    }
    return kStatusStyleChanged;
}
