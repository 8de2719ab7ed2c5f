/*
 * Cuts a text into line pieces, one for each call of NextBreak, which starts at the stored
 * position and leaves it behind the piece and its separator. Line ends bound the stretch that the
 * break finder may look at, and the character at the break then decides the kind and the separator
 * length.
 */
#include "text/encodings/text_break_finder.h"

#include "text/unicode/break_finder.h"
#include "text/encodings/script_manager.h"

#include <algorithm>

namespace {

constexpr int32_t kLineEndType = 3;
constexpr char16_t kBreakSpace = 0x20;
constexpr char16_t kBreakTab = 0x09;
constexpr char16_t kBreakIdeographicSpace = 0x3000;
constexpr char16_t kVerticalTab = 0x0B;
constexpr char16_t kCarriageReturn = 0x0D;
constexpr char16_t kLineFeed = 0x0A;

} // namespace

TSimpleTextBreakFinder::TSimpleTextBreakFinder()
    : finder(CScriptManager::GetStaticTextLineBreakFinder()) {}

// Keeps the pointer, not a copy, so the characters must outlive the walk. The position stays as it
// was; SetPosition chooses the start.
int32_t TSimpleTextBreakFinder::SetText(const char16_t* t, int32_t n) {
    if (n < 0 || !t) n = 0;
    text = t;
    length = n;
    return length;
}

int32_t TSimpleTextBreakFinder::SetPosition(int32_t p) {
    position = std::max(p, 0);
    return position;
}

bool TSimpleTextBreakFinder::NextBreak(TTextBreak* result) {
    if (position > length) return false;
    int32_t piece = 0;
    if (position < length && CScriptManager::CharType(text[position]) != kLineEndType) {
        const int32_t rest = length - position;
        // A piece never runs over a line end: the line end's character decides the break.
        int32_t line = 1;
        while (line < rest && CScriptManager::CharType(text[position + line]) != kLineEndType)
            ++line;
        // The whole line is the answer when there is no finder. The clamp below keeps a finder's
        // answer within 1..line, so a piece is neither empty nor past the line end.
        piece = line;
        if (finder) finder->FindBreak(text + position, line, &piece);
        piece = std::clamp(piece, 1, line);
    }
    *result = TTextBreak{};
    result->position = position + piece;
    if (result->position < length) {
        const char16_t c = text[result->position];
        if (c == kBreakSpace || c == kBreakTab || c == kBreakIdeographicSpace) {
            result->separatorLength = 1;
        } else if (c == kVerticalTab) {
            result->separatorLength = 1;
            result->kind = kBreakForcedLine;
        } else if (c == kCarriageReturn) {
            // With the break at index 2 of "ab\r\ncd" the separator takes 2 characters and the
            // next piece starts at 4.
            const bool lineFeed =
                result->position + 1 < length && text[result->position + 1] == kLineFeed;
            result->separatorLength = lineFeed ? 2 : 1;
            result->kind = kBreakParagraphEnd;
        }
    } else {
        result->kind = kBreakParagraphEnd;
    }
    // Every call moves on, also over an empty piece; the end of the text is handed out once.
    position = result->position >= length
                   ? length + 1
                   : std::max(result->position + result->separatorLength, position + 1);
    return true;
}
