/*
 * Holds an edited UTF-16 text with its selection, one step of undo and its division into lines,
 * and turns keys and positions into changes of these. Typing and deleting go through Replace,
 * which enforces the limit, takes the undo snapshot and lays the text out again from near the
 * change. Positions are offsets in UTF-16 units, and the selection runs between an anchor and the
 * caret, in either order. Character widths come from the function handed to Layout; without one
 * nothing wraps and horizontal positions fall back to the line's start.
 */
#include "host/window/controls/text_engine.h"

#include <algorithm>

namespace {

bool IsHigh(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
bool IsBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

} // namespace

// Replaces everything without consulting the limit, and drops the undo step, so the previous text
// can't be brought back.
void THostTextEngine::SetText(std::u16string_view text) {
    text_.assign(text);
    anchor_ = caret_ = 0;
    pendingHigh_ = 0;
    undoable_ = typingRun_ = false;
    goalX_ = -1;
    Relayout();
}

std::u16string THostTextEngine::SelectedText() const {
    return text_.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

// Brings any offset into the text and off the middle of a surrogate pair. With a pair at units 1
// and 2, offset 2 becomes 1.
size_t THostTextEngine::Fit(size_t at) const {
    at = std::min(at, text_.size());
    if (at > 0 && at < text_.size() && IsLow(text_[at]) && IsHigh(text_[at - 1])) --at;
    return at;
}

// A negative anchor drops the selection where the caret stands; a negative caret means the end of
// the text, so Select(0, -1) selects all. Either way a typing run ends, and the next unit typed
// starts a new undo step.
void THostTextEngine::Select(int64_t anchor, int64_t caret) {
    typingRun_ = false;
    goalX_ = -1;
    if (anchor < 0) {
        anchor_ = caret_;
        return;
    }
    caret_ = caret < 0 ? text_.size() : Fit(static_cast<size_t>(caret));
    anchor_ = Fit(static_cast<size_t>(anchor));
}

// Selects the run of blanks or of non-blanks around the position. In "ab  cd", position 2 gives 2
// to 4, and the end, 6, steps back onto the last unit and gives 4 to 6.
void THostTextEngine::SelectWord(size_t at) {
    at = Fit(at);
    if (text_.empty()) return Select(0, 0);
    if (at == text_.size()) --at;
    const bool blank = IsBlank(text_[at]);
    size_t start = at, end = at;
    while (start > 0 && IsBlank(text_[start - 1]) == blank)
        --start;
    while (end < text_.size() && IsBlank(text_[end]) == blank)
        ++end;
    Select(static_cast<int64_t>(start), static_cast<int64_t>(end));
}

// Zero asks for the largest limit. Text already longer than the new limit stays; only later
// replacements are measured against it.
void THostTextEngine::SetLimit(size_t limit) {
    limit_ = limit == 0 || limit > kLargestLimit ? kLargestLimit : limit;
}

void THostTextEngine::Remember() {
    undoText_ = text_;
    undoAnchor_ = anchor_;
    undoCaret_ = caret_;
    undoable_ = true;
}

bool THostTextEngine::Replace(std::u16string_view text, bool typing) {
    const size_t start = SelectionStart(), end = SelectionEnd();
    const size_t kept = text_.size() - (end - start);
    // The selection's units count as free. With a limit of 10, a text of 8 and 3 selected, 5 are
    // kept and 5 may come in; a text already over the limit leaves no room.
    const size_t room = limit_ > kept ? limit_ - kept : 0;
    heldBack_ = text.size() > room;
    if (heldBack_) {
        text = text.substr(0, room);
        // The cut may fall inside a surrogate pair; the half left at the end goes too.
        if (!text.empty() && IsHigh(text.back())) text.remove_suffix(1);
    }
    if (text.empty() && start == end) return false;
    // A run of typing without a selection is one undo step.
    if (!(typing && typingRun_ && start == end)) Remember();
    // The snapshot above has to come before this, as it copies the text and selection as they
    // were.
    text_.replace(start, end - start, text);
    anchor_ = caret_ = start + text.size();
    typingRun_ = typing;
    goalX_ = -1;
    Relayout(start);
    return true;
}

// A character outside the basic plane arrives as two calls. The high half waits and changes
// nothing until the low half comes, so the pair enters the text as one edit. Any other unit
// discards a waiting half.
bool THostTextEngine::Type(char16_t unit) {
    heldBack_ = false;
    if (IsHigh(unit)) {
        pendingHigh_ = unit;
        return false;
    }
    if (IsLow(unit)) {
        if (!pendingHigh_) return false; // half a pair alone is dropped
        const char16_t pair[] = {pendingHigh_, unit};
        pendingHigh_ = 0;
        return Replace(std::u16string_view(pair, 2), true);
    }
    pendingHigh_ = 0;
    return Replace(std::u16string_view(&unit, 1), true);
}

// Joins a pair into its code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A half
// without its partner is returned as it is. The position must lie inside the text.
char32_t THostTextEngine::CodeAt(size_t at) const {
    if (IsHigh(text_[at]) && at + 1 < text_.size() && IsLow(text_[at + 1]))
        return 0x10000 + ((char32_t{text_[at]} - 0xD800) << 10) +
               (char32_t{text_[at + 1]} - 0xDC00);
    return text_[at];
}

size_t THostTextEngine::Previous(size_t at) const {
    if (at == 0) return 0;
    --at;
    if (at > 0 && IsLow(text_[at]) && IsHigh(text_[at - 1])) --at;
    // A line break of a carriage return and a line feed is passed whole.
    else if (at > 0 && text_[at] == u'\n' && text_[at - 1] == u'\r')
        --at;
    return at;
}

size_t THostTextEngine::Next(size_t at) const {
    if (at >= text_.size()) return text_.size();
    if (IsHigh(text_[at]) && at + 1 < text_.size() && IsLow(text_[at + 1])) return at + 2;
    if (text_[at] == u'\r' && at + 1 < text_.size() && text_[at + 1] == u'\n') return at + 2;
    return at + 1;
}

// Without a selection it first selects the character before the caret and then replaces that with
// nothing, so a pair or a CR LF goes as a whole.
bool THostTextEngine::DeleteBack() {
    if (!HasSelection()) {
        if (caret_ == 0) return false;
        anchor_ = Previous(caret_);
    }
    return Replace({});
}

bool THostTextEngine::DeleteForward() {
    if (!HasSelection()) {
        if (caret_ >= text_.size()) return false;
        anchor_ = Next(caret_);
    }
    return Replace({});
}

void THostTextEngine::Move(TMove move, bool extend) {
    typingRun_ = false;
    size_t at = caret_;
    const bool keepGoal = move == TMove::kUp || move == TMove::kDown;
    // Without Shift, left and right first collapse a selection to its side.
    if (!extend && HasSelection() && (move == TMove::kLeft || move == TMove::kRight)) {
        at = move == TMove::kLeft ? SelectionStart() : SelectionEnd();
    } else {
        switch (move) {
        case TMove::kLeft:
            at = Previous(at);
            break;
        case TMove::kRight:
            at = Next(at);
            break;
        case TMove::kWordLeft:
            while (at > 0 && IsBlank(text_[at - 1]))
                --at;
            while (at > 0 && !IsBlank(text_[at - 1]))
                --at;
            break;
        case TMove::kWordRight:
            while (at < text_.size() && !IsBlank(text_[at]))
                ++at;
            while (at < text_.size() && IsBlank(text_[at]))
                ++at;
            break;
        case TMove::kLineStart:
            at = lines_[LineOf(at)].start;
            break;
        case TMove::kLineEnd:
            at = lines_[LineOf(at)].end;
            break;
        case TMove::kUp:
        case TMove::kDown: {
            const size_t line = LineOf(at);
            // The goal is taken on the first step up or down and kept through the following ones,
            // so a caret that crosses a short line returns to its old column on a longer one.
            // Every other move clears it.
            if (goalX_ < 0) goalX_ = XOf(at);
            if (move == TMove::kUp && line > 0)
                at = PositionInLine(line - 1, goalX_);
            else if (move == TMove::kDown && line + 1 < lines_.size())
                at = PositionInLine(line + 1, goalX_);
            break;
        }
        case TMove::kTextStart:
            at = 0;
            break;
        case TMove::kTextEnd:
            at = text_.size();
            break;
        }
    }
    if (!keepGoal) goalX_ = -1;
    caret_ = Fit(at);
    if (!extend) anchor_ = caret_;
}

// Swaps the current state with the remembered one, so a second call brings the undone edit back.
bool THostTextEngine::Undo() {
    if (!undoable_) return false;
    std::swap(text_, undoText_);
    std::swap(anchor_, undoAnchor_);
    std::swap(caret_, undoCaret_);
    typingRun_ = false;
    goalX_ = -1;
    Relayout();
    return true;
}

void THostTextEngine::Relayout(size_t changedAt) {
    // The lines before the one changed stay; the one before it is laid out again too, since a
    // word may now fit back on it.
    size_t line = lines_.empty() ? 0 : LineOf(std::min(changedAt, text_.size()));
    if (line > 0) --line;
    const size_t start = line < lines_.size() ? lines_[line].start : 0;
    lines_.resize(std::min(line, lines_.size()));
    LayoutFrom(start);
}

const std::vector<THostTextEngine::TLine>& THostTextEngine::Layout(const TAdvance& advance,
                                                                   float width, bool wrap) {
    // The caller may pass the stored function itself to lay out again with a new width.
    if (&advance != &advance_) advance_ = advance;
    width_ = width;
    wrap_ = wrap && advance_;
    lines_.clear();
    LayoutFrom(0);
    return lines_;
}

// Appends lines from this offset to the end of the text. Each entry holds its start, the end of
// its visible text and the start of what follows; for "a\r\nb" the first is 0, 1, 3. At least one
// line is always added, even for an empty text or after a final line feed, and the lookups below
// depend on that.
void THostTextEngine::LayoutFrom(size_t start) {
    for (;;) {
        size_t feed = text_.find(u'\n', start);
        const size_t hard = feed == std::u16string::npos ? text_.size() : feed;
        size_t stop = hard > start && text_[hard - 1] == u'\r' ? hard - 1 : hard;
        // Lines broken to fit within the hard line [start, stop).
        while (wrap_) {
            float x = 0;
            size_t at = start, lastBreak = std::u16string::npos;
            while (at < stop) {
                const size_t next = Next(at);
                const float step = advance_(CodeAt(at));
                // A blank never starts a new line, even past the width. With a width of 5 and
                // steps of 1, "ab cd ef" breaks at 6, after the second blank. A word too long for
                // the line is cut where it overflows, and at least one character is always taken,
                // so the loop advances at any width.
                if (text_[at] == u' ')
                    lastBreak = next; // a blank stays at the end of its line
                else if (x + step > width_ && at > start)
                    break;
                x += step;
                at = next;
            }
            if (at >= stop) break;
            const size_t cut = lastBreak != std::u16string::npos ? lastBreak : at;
            lines_.push_back({start, cut, cut});
            start = cut;
        }
        if (feed == std::u16string::npos) {
            lines_.push_back({start, stop, text_.size()});
            break;
        }
        lines_.push_back({start, stop, feed + 1});
        start = feed + 1;
    }
}

// Relies on the lines being sorted by start. An offset where one line ends and the next begins
// belongs to the later one.
size_t THostTextEngine::LineOf(size_t at) const {
    // The last line starting at or before the position.
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), at,
                                        [](size_t p, const TLine& l) { return p < l.start; });
    return after == lines_.begin() ? 0 : static_cast<size_t>(after - lines_.begin()) - 1;
}

float THostTextEngine::XOf(size_t at) const {
    if (!advance_) return 0;
    const TLine& line = lines_[LineOf(at)];
    float x = 0;
    for (size_t p = line.start; p < std::min(at, line.end); p = Next(p))
        x += advance_(CodeAt(p));
    return x;
}

// The nearer side of a character wins: with steps of 10, an x of 14 gives the second character and
// 16 the third. An x past the text gives the line's end.
size_t THostTextEngine::PositionInLine(size_t line, float x) const {
    const TLine& l = lines_[std::min(line, lines_.size() - 1)];
    if (!advance_) return l.start;
    float left = 0;
    for (size_t p = l.start; p < l.end; p = Next(p)) {
        const float step = advance_(CodeAt(p));
        if (x < left + step / 2) return p;
        left += step;
    }
    return l.end;
}
