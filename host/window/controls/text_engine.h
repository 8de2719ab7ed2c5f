// The text of an edit field, apart from any window: UTF-16 text with a selection (its anchor and
// the caret), a limit on its length, caret moves by character, word and line, lines broken at
// line feeds and, when wrapping, between words to fit a width, and one undo step. The "EDIT"
// class and the edit of a drop-down combo box are drawn over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class THostTextEngine {
public:
    // The longest text by default, and the largest limit one may set.
    static constexpr size_t kDefaultLimit = 30000;
    static constexpr size_t kLargestLimit = 0x7FFFFFFE;

    // One laid-out line: [start, end) is its text without the line break, next the start of the
    // line after it.
    struct TLine {
        size_t start = 0;
        size_t end = 0;
        size_t next = 0;
    };
    // The advance of one character (a code point) in pixels.
    using TAdvance = std::function<float(char32_t)>;

    enum class TMove {
        kLeft,
        kRight,
        kWordLeft,
        kWordRight,
        kLineStart,
        kLineEnd,
        kUp,
        kDown,
        kTextStart,
        kTextEnd
    };

    THostTextEngine() { Relayout(); }

    const std::u16string& Text() const { return text_; }
    // Replaces the whole text, the caret at its start; forgets the undo step. Text set from
    // outside is kept whole even past the limit, which holds back only what the user adds.
    void SetText(std::u16string_view text);

    size_t Anchor() const { return anchor_; }
    size_t Caret() const { return caret_; }
    size_t SelectionStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
    size_t SelectionEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
    bool HasSelection() const { return anchor_ != caret_; }
    std::u16string SelectedText() const;
    // Selects from the anchor to the caret; a negative anchor removes the selection (the caret
    // stays), a negative caret or one past the end means the end. Never splits a surrogate pair.
    void Select(int64_t anchor, int64_t caret);
    // The word (or run of blanks) around a position, for a double-click.
    void SelectWord(size_t at);

    size_t Limit() const { return limit_; }
    // 0 sets the largest limit. The text already held is kept.
    void SetLimit(size_t limit);

    // Replaces the selection with the text, cut to the room the limit leaves (never in the middle
    // of a surrogate pair); the caret after it. False when nothing changed. `typing` joins runs of
    // typed characters into one undo step.
    bool Replace(std::u16string_view text, bool typing = false);
    // Whether the last replacement held back text that the limit left no room for.
    bool HeldBack() const { return heldBack_; }
    // A typed character: a high surrogate waits for its low half, so a pair goes in whole.
    bool Type(char16_t unit);
    // Backspace and Delete: the selection, or the character (a whole pair) before or after the
    // caret.
    bool DeleteBack();
    bool DeleteForward();
    // Moves the caret; `extend` keeps the anchor (Shift), otherwise the selection goes.
    void Move(TMove move, bool extend);

    bool CanUndo() const { return undoable_; }
    // Takes back the last change; a second undo takes back the undo.
    bool Undo();

    // Breaks the text into lines (at line feeds, a carriage return before one dropped, and when
    // `wrap` between words to fit `width`; a word longer than the width is cut between
    // characters). The lines are kept for line moves and LineOf.
    const std::vector<TLine>& Layout(const TAdvance& advance, float width, bool wrap);
    const std::vector<TLine>& Lines() const { return lines_; }
    size_t LineOf(size_t at) const;
    // The character nearest to an x within a line (the x measured from the line's start).
    size_t PositionInLine(size_t line, float x) const;
    // The x of a position within its line.
    float XOf(size_t at) const;

private:
    void Remember();
    // Lays the text out again with the last measures, from the line holding a changed position.
    void Relayout(size_t changedAt = 0);
    void LayoutFrom(size_t start);
    size_t Previous(size_t at) const;
    size_t Next(size_t at) const;
    size_t Fit(size_t at) const; // moved off the low half of a pair
    char32_t CodeAt(size_t at) const;

    std::u16string text_;
    size_t anchor_ = 0;
    size_t caret_ = 0;
    size_t limit_ = kDefaultLimit;
    char16_t pendingHigh_ = 0;
    bool heldBack_ = false;
    // The one undo step: the text and selection before the last change.
    std::u16string undoText_;
    size_t undoAnchor_ = 0;
    size_t undoCaret_ = 0;
    bool undoable_ = false;
    bool typingRun_ = false;
    // The last layout and what made it.
    std::vector<TLine> lines_;
    TAdvance advance_;
    float width_ = 0;
    bool wrap_ = false;
    float goalX_ = -1; // the x that up and down keep to
};
