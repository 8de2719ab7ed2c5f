// Keys in a text selection: the arrows, Home and End move or extend the single record by
// character, line, word, paragraph, frame, part or line end; Backspace and Delete delete; the
// footnote key jumps between a footnote reference and its text.
#include "text/editing/text_sel_list.h"

#include "core/numeric/platform_wrappers.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/modification_tables/modification_table.h"
#include "text/editing/typing_text.h"
#include "text/editing/word_im_client.h"
#include "text/encodings/script_manager.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/text_contents.h"
#include "text/engine/tp_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/text_reflow.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint16_t kKeyBackspace = 8;
constexpr uint16_t kKeyEnd = 35;
constexpr uint16_t kKeyHome = 36;
constexpr uint16_t kKeyLeft = 37;
constexpr uint16_t kKeyUp = 38;
constexpr uint16_t kKeyRight = 39;
constexpr uint16_t kKeyDown = 40;
constexpr uint16_t kKeyDelete = 46;
// The most modification entries a key group holds.
constexpr int32_t kMaxModifications = 8;
// The side of an end reached moving backward while extending; the line lookup takes it as the
// start of the later line where one line ends and the next starts.
constexpr int8_t kSideReachedBackward = 2;

enum TMoveKind : int32_t {
    kMoveChar = 0,
    kMoveLine,
    kMoveWord,
    kMoveParagraph,
    kMoveFrame,
    kMovePart,
    kMoveLineEnd
};

bool IsParaSeparator(char16_t c) {
    return c == 13 || c == 0xE834 || c == 0xE835;
}

// The nearest place at or before the position where the text takes typing: the body, or a
// footnote's own text behind it. Behind the notes, or on a note's number or paragraph end,
// that is the end of the note before (the body's end when there is none).
int32_t TypingPlaceAtOrBefore(ITextContents* text, ITypingText* typing, int32_t position) {
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    const int32_t bodyEnd = text ? text->BodyRange().end : 0;
    if (!blocks || !typing || !bodyEnd || !blocks->TPList()->IsLiveTP(bodyEnd)) return position;
    const int32_t body = blocks->PosOfTP(bodyEnd);
    int32_t from = 0;
    int32_t to = 0;
    for (int32_t p = position; p > body; --p)
        if (typing->FootnoteTextAround(p, &from, &to)) return p;
    return std::min(position, body);
}

bool IsBreakOrWhite(char16_t c) {
    return c == 11 || IsParaSeparator(c) || c == u' ' || c == u'\t' || c == 0xA0;
}

char16_t CharAt(CTextBlockList* blocks, int32_t position) {
    if (position < 0 || position >= blocks->TextLength()) return 0;
    TBlockCursor cursor(blocks, position);
    return cursor.CurrentChar();
}

bool IsWordChar(char16_t c) {
    return c != 0 && CScriptManager::IsWordCharType(CScriptManager::CharType(c));
}

// The next boundary between a run of word characters and a run of others, from q in the
// direction, within [from, to].
int32_t WordBoundary(CTextBlockList* blocks, int32_t q, int32_t dir, int32_t from, int32_t to) {
    int32_t p = q;
    if (dir > 0) {
        if (p >= to) return to;
        const bool word = IsWordChar(CharAt(blocks, p));
        while (p < to && IsWordChar(CharAt(blocks, p)) == word)
            ++p;
    } else {
        if (p <= from) return from;
        const bool word = IsWordChar(CharAt(blocks, p - 1));
        while (p > from && IsWordChar(CharAt(blocks, p - 1)) == word)
            --p;
    }
    return p;
}

int32_t ParagraphStartOf(CTextBlockList* blocks, int32_t position) {
    TBlockCursor cursor(blocks, position);
    return cursor.ParagraphStart(position);
}

// The reflow that lays out the position: for a selection in a container, the text's own
// lookup, where affinity 0 (the position belongs to the following line) takes the later
// container where one ends and the next starts, any other the earlier; otherwise, or when
// the text finds none, the selection's own reflow.
CTextReflow* ReflowLayingOut(ITextFlow* text, CTextReflow* flow, int16_t container,
                             int32_t position, int8_t affinity, int32_t partEnd) {
    if (!text || container == 0 || container == kNoContainerIndex) return flow;
    CTextReflow* found = text->ReflowAtPosition(position, affinity != 0, container, partEnd, 0);
    return found ? found : flow;
}

} // namespace

int16_t CTextSelList::CaretChainPosition() const {
    ITextContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks || !blocks->TPList() || Count() < 1 || ContainerNumber() == 0 ||
        ContainerNumber() == kNoContainerIndex)
        return 0;
    const TTextSelection record = RecordAt(1);
    const int32_t moving = record.backwards ? record.range.start : record.range.end;
    const int8_t side = record.backwards ? record.startAffinity : record.endAffinity;
    const TTextRange limit = CoverableRange();
    const int32_t end = std::min(blocks->PosOfTP(limit.end), std::max(0, blocks->TextLength() - 1));
    CTextReflow* found = ReflowLayingOut(dynamic_cast<ITextFlow*>(Component()), nullptr,
                                         ContainerNumber(), blocks->PosOfTP(moving), side, end);
    return found ? static_cast<int16_t>(found->PipeIndex()) : int16_t{0};
}

int32_t CTextSelList::HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers,
                                     TEventData* event, TShortcutDesc* shortcut) {
    if (shortcut || !Text() || !wordSelection)
        return CMivoSel::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
    EnsureCaret();
    if (key == kKeyBackspace || key == kKeyDelete) {
        FlushTyping();
        const int32_t answer = DeleteChar(key == kKeyDelete);
        SelectionChanged();
        if (answer < 0) return CMivoSel::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
        return kKeyHandled;
    }
    if (key == kKeyFootnoteJump && modifiers == 0) {
        FlushTyping();
        auto* typing = dynamic_cast<ITypingText*>(Component());
        TTextRange target;
        if (Count() == 1 && typing) {
            TTextSelection record = RecordAt(1);
            OrderTextSelection(TPs(), &record);
            if (typing->FootnoteJumpTarget({record.range.start, record.range.end, 0}, &target)) {
                // The jump goes to the text as a select message of a caret at the target's
                // end, which scripts record; the text makes the caret this selection's record.
                PostSelectRange({target.end, target.end, 0});
                return kKeyHandled;
            }
        }
        return kKeyHandled;
    }
    if (key < kKeyEnd || key > kKeyDown)
        return CMivoSel::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
    FlushTyping();
    const bool beep = MoveForKey(key, modifiers);
    markerAtCaret = linkAtCaret = -1;
    if (beep) {
        VHBeep();
    } else {
        ScheduleHilite(0);
        if (wordSelection->UpdateSelection(nullptr)) SelectionChanged();
    }
    return kKeyHandled;
}

void CTextSelList::PostSelectRange(const TTextRange& range) {
    auto* typing = dynamic_cast<ITypingText*>(Component());
    CObject* text = Component();
    if (!typing || !text || !gApplication || !gApplication->MsgDispatcher()) return;
    TempRef<TValue> value(new TValue);
    typing->RangeValueOf(range, value.Get());
    TempRef<TMessage> select(new TMessage(kMsgSelect, this));
    TToken token(text, value.Get());
    select->SetElement(kElemDirectObject, &token, true);
    gApplication->MsgDispatcher()->PostMessage(select.Get(), text, nullptr,
                                               kPostRecord | kPostWhileModal);
}

bool CTextSelList::MoveForKey(uint16_t key, uint8_t modifiers) {
    ITextContents* text = Text();
    CTextBlockList* blocks = text->TextBlocks();
    CTPList* tps = blocks ? blocks->TPList() : nullptr;
    auto* flow = CObject::TestZombie(reflow) ? dynamic_cast<CTextReflow*>(reflow) : nullptr;
    if (!tps || Count() != 1 || (!flow && ContainerNumber() == 0)) return false;
    const bool vertical = (flow && flow->Vertical()) || (text->TextFlags() & kTextFlagVertical);
    const bool homeEnd = key == kKeyHome || key == kKeyEnd;
    const bool along =
        vertical ? (key == kKeyUp || key == kKeyDown) : (key == kKeyLeft || key == kKeyRight);
    int32_t dir = 1;
    if (homeEnd)
        dir = key == kKeyHome ? -1 : 1;
    else if (vertical)
        dir = key == kKeyUp || key == kKeyRight ? -1 : 1;
    else
        dir = key == kKeyLeft || key == kKeyUp ? -1 : 1;
    int32_t kind = homeEnd ? kMoveLineEnd : along ? kMoveChar : kMoveLine;
    bool extend = false;
    uint32_t found[kMaxModifications] = {};
    int32_t n = 0;
    if (gApplication) {
        const uint32_t group = homeEnd ? kModsHomeEndKeys : kModsArrowKeys;
        if (gApplication->Modifications() &&
            gApplication->Modifications()->CountRecords(group) <= kMaxModifications)
            n = gApplication->LookupModifications(group, modifiers, 1, found);
    }
    for (int32_t i = 0; i < n; ++i) {
        switch (found[i]) {
        case kModExtend:
            extend = true;
            break;
        case kModWordOrParagraph:
            if (!homeEnd) kind = along ? kMoveWord : kMoveParagraph;
            break;
        case kModPartRange:
            kind = kMovePart;
            break;
        case kModLineOrFrameEnd:
            if (!homeEnd) kind = along ? kMoveLineEnd : kMoveFrame;
            break;
        default:
            break;
        }
    }

    TTextSelection record = RecordAt(1);
    const bool caret = tps->CompareTPs(record.range.start, record.range.end) == 1;
    const bool equalSides = record.startAffinity == record.endAffinity;
    if (!extend && !(caret && equalSides)) {
        // Collapse to the end in the direction; nothing moves further.
        record.backwards = dir > 0;
        TTextSelection collapsed = record;
        if (dir > 0) {
            collapsed.range.start = tps->CloneTP(record.range.end, kTPSourceFlags, 0);
            collapsed.startAffinity = record.endAffinity;
        } else {
            collapsed.range.end = tps->CloneTP(record.range.start, kTPSourceFlags, 0);
            collapsed.endAffinity = record.startAffinity;
        }
        {
            // A range that ends where the text takes no typing (Select All's end, behind the
            // notes) collapses to the last place before it that does: the last note's end.
            const int32_t at = blocks->PosOfTP(collapsed.range.start);
            const int32_t to =
                TypingPlaceAtOrBefore(text, dynamic_cast<ITypingText*>(Component()), at);
            if (to != at) {
                tps->MoveTP(collapsed.range.start, to - at);
                tps->MoveTP(collapsed.range.end, to - at);
            }
        }
        wordSelection->SetTypingStyle(0);
        wordSelection->ReplaceSelection(1, collapsed, true);
        wordSelection->SetSymbolMapAnswer(0);
        // Home and End go on from there to the line's start or end, as a user expects of
        // them; the arrows stop at the collapsed end.
        if (!homeEnd) {
            ArmRefreshTimer(false);
            return false;
        }
        record = RecordAt(1);
    }
    const bool movingStart = record.backwards;
    const int32_t moving = movingStart ? record.range.start : record.range.end;
    const int8_t movingSide = movingStart ? record.startAffinity : record.endAffinity;
    const TTextRange limit = CoverableRange();
    int32_t partStart = blocks->PosOfTP(limit.start);
    int32_t partEnd = std::min(blocks->PosOfTP(limit.end), std::max(0, blocks->TextLength() - 1));
    const int32_t q = blocks->PosOfTP(moving);
    {
        // Behind the body the caret moves inside the footnote's own text that holds it; in the
        // body it stays in the body, whose end is the last place there that takes typing (the
        // notes' numbers and paragraph ends behind it take none).
        auto* typing = dynamic_cast<ITypingText*>(Component());
        const int32_t bodyEnd = text->BodyRange().end;
        int32_t from = 0;
        int32_t to = 0;
        if (typing && bodyEnd && tps->IsLiveTP(bodyEnd)) {
            const int32_t body = blocks->PosOfTP(bodyEnd);
            if (q <= body && body >= partStart) {
                partEnd = std::min(partEnd, body);
            } else if (typing->FootnoteTextAround(q, &from, &to)) {
                partStart = std::max(partStart, from);
                partEnd = std::min(partEnd, to);
            }
        }
    }
    int32_t p = -1;
    int8_t side = 0;
    int32_t newTP = 0; // a pointer a reflow gave
    // Lines and frames are those of the container that lays out the moving end, which need
    // not be the selection's own once the caret went on into the next one.
    flow = ReflowLayingOut(dynamic_cast<ITextFlow*>(Component()), flow, ContainerNumber(), q,
                           movingSide, partEnd);
    if (kind == kMoveLine || kind == kMoveFrame) {
        if (!flow) return true;
        if (kind == kMoveLine) {
            TLineUpDown step;
            step.mode = movingSide;
            step.tp = moving;
            step.up = dir < 0;
            newTP = flow->LineUpDown(&step);
            // The line step tells which line a position between two lines belongs to.
            side = step.mode == kModeLineBefore ? 1 : 0;
        } else if (dir < 0) {
            const int32_t first = flow->FirstTP(true);
            if (first) newTP = tps->CloneTP(first, 0, kTPSourceFlags);
        } else {
            CTextReflow* last = nullptr;
            const int32_t at = flow->LastLinePos(&last);
            const TComposedLine* line = last && at ? last->LineAt(at) : nullptr;
            if (line && line->runCount > 0) {
                int32_t end = blocks->PosOfTP(line->Run(0).start) + line->Length();
                if (end > 0 && IsParaSeparator(CharAt(blocks, end - 1))) --end;
                newTP = blocks->NewTPAt(end, 0);
                side = 1;
            }
        }
        if (!newTP) return true;
        p = std::clamp(blocks->PosOfTP(newTP), partStart, partEnd);
        blocks->FreeTP(newTP);
    } else {
        if (std::clamp(q + dir, partStart, partEnd) == q) {
            ArmRefreshTimer(false);
            return false;
        }
        switch (kind) {
        case kMoveChar: {
            p = q + dir;
            side = dir > 0 && !IsBreakOrWhite(CharAt(blocks, q)) ? 1 : 0;
            break;
        }
        case kMoveWord: {
            int32_t at = q;
            int32_t tries = 0;
            for (; tries < kMaxWordMoveTries; ++tries) {
                at = WordBoundary(blocks, at, dir, partStart, partEnd);
                const char16_t look = dir > 0 ? CharAt(blocks, at - 1) : CharAt(blocks, at);
                if (at != q && IsWordChar(look)) break;
                const int32_t next = std::clamp(at + dir, partStart, partEnd);
                if (next == at || next == partEnd || next == partStart) {
                    at = dir > 0 ? partEnd : partStart;
                    break;
                }
                at = next;
            }
            if (tries >= kMaxWordMoveTries) {
                ArmRefreshTimer(false);
                return false;
            }
            p = at;
            side = dir > 0 ? 1 : 0;
            break;
        }
        case kMoveParagraph: {
            const int32_t from = std::clamp(q + dir, partStart, partEnd);
            if (dir < 0) {
                p = ParagraphStartOf(blocks, from);
            } else {
                p = partEnd;
                for (int32_t i = from; i < partEnd; ++i)
                    if (IsParaSeparator(CharAt(blocks, i))) {
                        p = i;
                        break;
                    }
            }
            side = extend ? 1 : 0;
            break;
        }
        case kMovePart:
            p = dir < 0 ? partStart : partEnd;
            side = extend ? 1 : 0;
            break;
        case kMoveLineEnd: {
            const int32_t lineAt =
                flow ? flow->FindLine(moving, kFirstLinePosition, movingSide) : 0;
            const TComposedLine* line = lineAt ? flow->LineAt(lineAt) : nullptr;
            if (!line || line->runCount < 1) {
                // Without laid-out lines the paragraph stands for the line.
                p = dir < 0 ? ParagraphStartOf(blocks, q) : q;
                if (dir > 0)
                    while (p < partEnd && !IsParaSeparator(CharAt(blocks, p)))
                        ++p;
                side = dir > 0 ? 1 : 0;
                break;
            }
            const int32_t start = blocks->PosOfTP(line->Run(0).start);
            if (dir < 0) {
                p = start;
                side = 0;
            } else {
                p = start + line->Length();
                const char16_t last = CharAt(blocks, p - 1);
                if (p > start && (last == 11 || IsParaSeparator(last)))
                    --p;
                else
                    while (p > start && (CharAt(blocks, p - 1) == u' '))
                        --p;
                side = 1;
            }
            break;
        }
        default:
            break;
        }
        p = std::clamp(p, partStart, partEnd);
    }
    TTextSelection moved = record;
    if (extend) {
        const int32_t to = blocks->NewTPAt(p, 0);
        // Moving backward marks the end as reached so, unless the line step put it at the end
        // of a line where the next one starts: that end belongs to the line before, as a
        // caret's does, or the next step up would begin again from the later line.
        const bool lineEnd = kind == kMoveLine && side == kModeLineBefore;
        const int8_t newSide = dir < 0 && !lineEnd ? kSideReachedBackward : side;
        if (movingStart) {
            moved.range.start = to;
            moved.startAffinity = newSide;
        } else {
            moved.range.end = to;
            moved.endAffinity = newSide;
        }
        // Moved past the other end, the record turns round.
        if (tps->CompareTPs(moved.range.start, moved.range.end) == 4) {
            const int32_t start = moved.range.start;
            const int8_t startSide = moved.startAffinity;
            moved.range.start = moved.range.end;
            moved.range.end = start;
            moved.startAffinity = moved.endAffinity;
            moved.endAffinity = startSide;
            moved.backwards = !moved.backwards;
        }
    } else {
        moved.range.start = blocks->NewTPAt(p, 0);
        moved.range.end = blocks->NewTPAt(p, 0);
        moved.startAffinity = moved.endAffinity = side;
    }
    if (tps->CompareTPs(moved.range.start, moved.range.end) == 1) {
        const int8_t s = movingStart ? moved.startAffinity : moved.endAffinity;
        moved.startAffinity = moved.endAffinity = s;
    }
    wordSelection->ReplaceSelection(1, moved, true);
    wordSelection->SetSymbolMapAnswer(0);
    ArmRefreshTimer(false);
    return false;
}
