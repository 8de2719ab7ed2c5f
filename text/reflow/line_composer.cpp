#include "text/reflow/line_composer.h"

#include "text/engine/text_block_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/text_reflow.h"

#include <algorithm>

namespace {

bool EndsParagraphOrLine(char16_t c) {
    return c == 11 || c == 13 || c == 0xE834 || c == 0xE835;
}
bool IsSpace(char16_t c) {
    return c == u' ' || c == 9 || c == 0xE836;
}

} // namespace

TLineComposer::TLineComposer(CTextReflow* owner)
    : reflow(owner), blocks(owner ? owner->Blocks() : nullptr) {}

int32_t TLineComposer::BreakAt(const char16_t* text, int32_t count, const Fixed* b, Fixed width,
                               bool* ended) {
    *ended = false;
    int32_t lastBreak = 0; // behind the last space run that fits
    for (int32_t k = 0; k < count; ++k) {
        const char16_t c = text[k];
        if (EndsParagraphOrLine(c)) {
            *ended = true;
            return k + 1;
        }
        if (IsSpace(c)) {
            // Spaces hang behind the width: the line may break behind them.
            lastBreak = k + 1;
            continue;
        }
        if (b[k + 1] > width) {
            if (lastBreak > 0) return lastBreak;
            return std::max<int32_t>(k, 1);
        }
    }
    return -1; // the whole chunk fits
}

TComposedLine* TLineComposer::ComposeLine(int32_t position, int32_t limit, const TRect& column,
                                          Fixed top, const TComposedLine* previous,
                                          int32_t* behind) {
    const Fixed width = column.right - column.left;
    int32_t count = 0;
    bool ended = false;
    chars.clear();
    {
        TBlockCursor cursor(blocks, position);
        // Reads chunk by chunk until the line breaks or the limit is reached.
        while (position + count < limit) {
            const int32_t have = static_cast<int32_t>(chars.size());
            const int32_t more = std::min(kComposeChunk, limit - position - have);
            if (more <= 0) break;
            // A line ends at the latest with its paragraph: nothing behind that is read.
            for (int32_t k = 0; k < more; ++k) {
                const char16_t c = cursor.NextChar();
                chars.push_back(c);
                if (EndsParagraphOrLine(c)) break;
            }
            const auto total = static_cast<int32_t>(chars.size());
            boundaries.assign(static_cast<size_t>(total) + 1, 0);
            TComposedLine::MeasureChars(reflow, position, chars.data(), total,
                                        boundaries.data());
            const int32_t at = BreakAt(chars.data(), total, boundaries.data(), width, &ended);
            if (at >= 0) {
                count = at;
                break;
            }
            count = total;
        }
    }
    if (count <= 0) count = std::max<int32_t>(std::min<int32_t>(1, limit - position), 0);
    // Spaces behind a break hang on the line.
    while (!ended && position + count < limit && count < static_cast<int32_t>(chars.size()) &&
           IsSpace(chars[count]))
        ++count;
    TComposedLine* line = TComposedLine::Allocate(kComposedLineHeaderSize, 1);
    line->Init(previous, 1);
    line->bounds = TRect(column.left, top, column.right, top + kComposedLineHeight);
    line->ascent = kComposedLineAscent;
    TLinePiece piece;
    piece.position = position;
    piece.baseline = kComposedLineAscent;
    piece.count = count;
    piece.chars = chars.data();
    try {
        line->SetRun(piece, blocks, 1, true);
    } catch (...) {
        TComposedLine::Dispose(line, blocks);
        throw;
    }
    *behind = position + count;
    return line;
}
