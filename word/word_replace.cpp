// Text replacement: every change of a text's characters goes through ReplaceText, which keeps
// the style runs and paragraph styles consistent around the change and tells the observers.
#include "word/word_contents.h"

#include "text/editing/typing_settings.h"

#include "components/styles/style.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Text pointers and style uses a replacement holds: all are given back on every path.
class THeldPointers {
public:
    explicit THeldPointers(CTextBlockList* list) : blocks(list) {}
    ~THeldPointers() {
        for (int32_t& p : pointers)
            if (p) blocks->FreeTP(p);
    }
    THeldPointers(const THeldPointers&) = delete;
    THeldPointers& operator=(const THeldPointers&) = delete;
    int32_t& Add(int32_t pointer) {
        for (int32_t& p : pointers)
            if (!p) return p = pointer;
        ThrowError(kStatusBadParameter);
    }

private:
    CTextBlockList* blocks;
    int32_t pointers[6] = {};
};

class THeldStyle {
public:
    explicit THeldStyle(CTextStyles* sheet) : styles(sheet) {}
    ~THeldStyle() { Release(); }
    THeldStyle(const THeldStyle&) = delete;
    THeldStyle& operator=(const THeldStyle&) = delete;
    void Hold(int32_t i) {
        Release();
        if (styles && i > 0) {
            styles->UseFreeAt(i, true);
            index = i;
        }
    }
    // Hands the use over to the caller.
    int32_t Take() { return std::exchange(index, 0); }
    int32_t Index() const { return index; }
    void Release() {
        if (styles && index > 0) styles->DeleteAt(index);
        index = 0;
    }

private:
    CTextStyles* styles;
    int32_t index = 0;
};

int32_t StyleIndexOf(const CStyle* style) {
    return style ? style->Index() : 0;
}

// A run of the style from the position on; the list takes over a use the caller holds.
void InsertRunAt(CStyleRunsList* runs, CTextBlockList* blocks, int32_t position, int32_t style) {
    TStyleRun run;
    run.start = blocks->NewTPAt(position, 0);
    run.style = static_cast<int16_t>(style);
    runs->InsertRun(run);
}

} // namespace

char16_t CWordContents::TransformOpenQoute(char16_t ch) {
    char16_t quotes[2];
    if (ch == u'"') {
        TypingDoubleQuotes(quotes);
        return quotes[0];
    }
    if (ch == u'\'') {
        TypingSingleQuotes(quotes);
        return quotes[0];
    }
    return ch;
}

bool CWordContents::ContainsBreak(const char16_t* chars, int32_t count) {
    if (count >= 8) return true;
    for (int32_t i = 0; chars && i < count; ++i)
        if (chars[i] == kLineEnd || IsParagraphSeparator(chars[i])) return true;
    return false;
}

int32_t CWordContents::ReplaceTextWithString(const TTextRange* range, const CStr* string,
                                             CStyle* style, uint16_t flags) {
    const std::u16string chars = string ? string->ToUTF16() : std::u16string();
    return ReplaceText(range, style, chars.data(), static_cast<int32_t>(chars.size()), flags);
}

int32_t CWordContents::PastePreflight(const TTextRange* range) {
    int32_t result = kPreflightAllowed;
    // A footnote's reference stands in the body: a range in the note area (a note's text
    // filled in or replaced) meets none, and the footnotes are not asked one by one at each
    // note that an import or a paste fills in.
    const bool inNotes = range && InNoteAreaOnly(*range);
    for (int32_t kind = 0; kind < kElementListKinds; ++kind) {
        if (kind == kListFootnotes && inNotes) continue;
        ITextElementList* list = ElementList(kind, false);
        if (!list) continue;
        // The text markers are asked without the caller's details.
        uint8_t info[8] = {};
        const int32_t answer =
            list->PastePreflight(range, kind == kListTextMarkers ? nullptr : info);
        if (!(answer & kPreflightAllowed)) return answer;
        result |= answer;
    }
    return result;
}

int64_t CWordContents::PasteRemoveElements(const TTextRange* range) {
    for (int32_t kind = 0; kind < kElementListKinds; ++kind)
        if (kind != kListFootnotes)
            if (ITextElementList* list = ElementList(kind, false)) list->PasteRemoveElements(range);
    ITextElementList* footnotes = ElementList(kListFootnotes, false);
    if (!footnotes) return 0;
    const int32_t before = footnotes->ElementCount();
    const int64_t answer = footnotes->PasteRemoveElements(range);
    const auto first = static_cast<int32_t>(answer & 0xFFFFFF);
    if (first > 0) RenumberFootnotes(first, before, footnotes->ElementCount());
    return answer;
}

void CWordContents::BroadcastChangeNotification(const TTextRange& range, bool) {
    ++changeBroadcasts;
    if (!textBlocks) return;
    // A change inside a published run makes its edition out of date.
    if (editions) editions->MarkSectionsDirty(range);
    lastChangeStart = textBlocks->PosOfTP(range.start);
    lastChangeEnd = textBlocks->PosOfTP(range.end);
}

int32_t CWordContents::StyledParagraphStart(int32_t position) {
    TBlockCursor cursor(textBlocks, 0);
    const int32_t start = cursor.ParagraphStart(position);
    const int32_t notes = NotesStartForStyles();
    return start < notes && notes <= position ? notes : start;
}

int32_t CWordContents::StyledParagraphEnd(int32_t start) {
    TBlockCursor cursor(textBlocks, 0);
    return cursor.ParagraphEndWithin(start, NotesStartForStyles());
}

int32_t CWordContents::NotesStartForStyles() {
    // A stored text's pointers are outside data: a note area start that is not live parts
    // nothing.
    if (!noteArea.start || !textBlocks->TPList()->IsLiveTP(noteArea.start)) return -1;
    return textBlocks->PosOfTP(noteArea.start);
}

int32_t CWordContents::StyledTextEnd() {
    // The note area's end, where both its ends are live and in order, as the rest of the text
    // takes it; else the main text's end.
    const int32_t notes = NotesStartForStyles();
    if (notes >= 0 && noteArea.end && textBlocks->TPList()->IsLiveTP(noteArea.end)) {
        const int32_t end = textBlocks->PosOfTP(noteArea.end);
        if (end >= notes) return end;
    }
    return textBlocks->PosOfTP(BodyRange().end);
}

void CWordContents::ApplyParagraphStyle(int32_t startTP, int32_t endTP, int32_t paraStyle) {
    if (!styleRuns || !textStyles || paraStyle < 1) return;
    CTextBlockList* blocks = textBlocks;
    const int32_t from = blocks->PosOfTP(startTP);
    const int32_t to = std::max(from, blocks->PosOfTP(endTP));
    std::vector<int32_t> starts;
    for (int32_t p = StyledParagraphStart(from); p <= to && p < blocks->TextLength();) {
        starts.push_back(p);
        const int32_t next = StyledParagraphEnd(p);
        if (next <= p) break;
        p = next;
    }
    for (int32_t p : starts) {
        int32_t at = blocks->NewTPAt(p, 0);
        TFoundRun found;
        const bool exact = styleRuns->FindRun(at, &found);
        if (exact && styleRuns->IsParaRun(found.run)) {
            TStyleRun run = styleRuns->RunAt(found.run);
            blocks->FreeTP(at);
            if (run.style == paraStyle) continue;
            UseStyle(paraStyle);
            const int16_t old = run.style;
            run.style = static_cast<int16_t>(paraStyle);
            styleRuns->ReplaceRunAt(found.run, run);
            ReleaseStyle(old);
            continue;
        }
        // The character style in effect there goes on behind the paragraph run.
        CCharStyle* chars = exact ? styleRuns->RunCharStyle(found.run) : nullptr;
        blocks->FreeTP(at);
        UseStyle(paraStyle);
        InsertRunAt(styleRuns, blocks, p, paraStyle);
        if (chars) {
            UseStyle(chars->Index());
            InsertRunAt(styleRuns, blocks, p, chars->Index());
        }
    }
    MergeRunsAround(startTP, endTP);
}

void CWordContents::MergeRunsAround(int32_t startTP, int32_t endTP) {
    // The rest of the list is merged already: only the runs around the change are looked at.
    TFoundRun first, last;
    styleRuns->FindRun(startTP, &first);
    styleRuns->FindRun(endTP, &last);
    styleRuns->ClearMerged();
    styleRuns->MergeRuns(std::max(first.run - 1, 1), last.run + 2);
}

void CWordContents::KeepParagraphStyleBehind(int32_t from, int32_t to) {
    // A paragraph run that starts inside the range carries the range's character style on as a
    // variant of its paragraph style; that variant must not reach the paragraphs behind the
    // range, which keep the paragraph style they had in a paragraph run of their own.
    CTextBlockList* blocks = textBlocks;
    int32_t behind = to;
    {
        TBlockCursor cursor(blocks, 0);
        if (!cursor.AtParagraphStart(to)) behind = cursor.ParagraphEnd(to);
    }
    if (behind >= blocks->CurrentRangeEnd()) return;
    THeldPointers ends(blocks);
    TFoundRun first, atBehind;
    styleRuns->FindRun(ends.Add(blocks->NewTPAt(from, 0)), &first);
    // A run of its own there already says what follows.
    if (styleRuns->FindRun(ends.Add(blocks->NewTPAt(behind, 0)), &atBehind)) return;
    bool carried = false;
    for (int32_t i = std::max(first.run, 1); i <= atBehind.run && !carried; ++i) {
        const int32_t p = blocks->PosOfTP(styleRuns->RunAt(i).start);
        carried = styleRuns->IsParaRun(i) && p >= from && p < to;
    }
    if (!carried) return;
    CParaStyle* para = styleRuns->ParaStyleAt(atBehind.run);
    if (!para || para->Index() < 1) return;
    UseStyle(para->Index());
    InsertRunAt(styleRuns, blocks, behind, para->Index());
}

void CWordContents::ChangeCharProperty(int32_t startTP, int32_t endTP, int32_t charStyle) {
    if (!styleRuns || !textStyles || charStyle < 1) return;
    CTextBlockList* blocks = textBlocks;
    const int32_t from = blocks->PosOfTP(startTP);
    const int32_t to = blocks->PosOfTP(endTP);
    if (to <= from) return;
    KeepParagraphStyleBehind(from, to);
    // What follows the range keeps the character style it has.
    TFoundRun atEnd;
    const bool endExact = styleRuns->FindRun(endTP, &atEnd);
    if (!endExact && to < blocks->CurrentRangeEnd()) {
        // (A paragraph style without a character style shows in the sheet's default one.) A
        // character run keeps its own style, which may stand for the paragraph's characters.
        CCharStyle* after = styleRuns->RunCharStyle(atEnd.run);
        CStyle* standard = after ? nullptr : textStyles->DefaultSheet(kCCharStyleClassTag);
        int32_t kept = after ? after->Index() : standard ? standard->Index() : 0;
        if (atEnd.run >= 1 && !styleRuns->IsParaRun(atEnd.run) &&
            styleRuns->RunAt(atEnd.run).style >= 1)
            kept = styleRuns->RunAt(atEnd.run).style;
        if (kept > 0 && kept != charStyle) {
            UseStyle(kept);
            InsertRunAt(styleRuns, blocks, to, kept);
        }
    }
    // Character runs inside the range go; paragraph runs inside carry the style on.
    TFoundRun first, last;
    styleRuns->FindRun(startTP, &first);
    styleRuns->FindRun(endTP, &last);
    for (int32_t i = std::min(last.run, styleRuns->Runs()); i >= std::max(first.run, 1); --i) {
        const int32_t p = blocks->PosOfTP(styleRuns->RunAt(i).start);
        if (p <= from || p >= to) continue;
        if (styleRuns->IsParaRun(i)) {
            UseStyle(charStyle);
            InsertRunAt(styleRuns, blocks, p, charStyle);
        } else {
            styleRuns->RemoveRun(i, false);
        }
    }
    UseStyle(charStyle);
    InsertRunAt(styleRuns, blocks, from, charStyle);
    MergeRunsAround(startTP, endTP);
}

int32_t CWordContents::ReplaceText(const TTextRange* given, CStyle* style, const char16_t* chars,
                                   int32_t count, uint16_t flags) {
    if (!given || !textBlocks || !styleRuns) ThrowError(kStatusBadParameter);
    if (!chars) count = 0;
    count = std::max(count, 0);
    CTextBlockList* blocks = textBlocks;
    TTextRange range = *given;
    OrderRange(&range);
    const int32_t s = blocks->PosOfTP(range.start);
    const int32_t e = blocks->PosOfTP(range.end);
    const bool empty = s == e;
    if (empty && count < 1) return 0;

    THeldPointers held(blocks);
    THeldStyle startStyle(textStyles), endStyle(textStyles), carried(textStyles),
        answered(textStyles);
    // The new range encloses what is put in.
    int32_t& newStart = held.Add(blocks->NewTPAt(s, 0));
    int32_t& newEnd = held.Add(blocks->NewTPAt(s, kTPAfter));
    int32_t startRun = 1, endRun = 1;
    if (!empty) {
        TFoundRun atStart, atEnd;
        styleRuns->FindRun(range.start, &atStart);
        styleRuns->FindRun(range.end, &atEnd);
        startRun = std::max(atStart.run, 1);
        endRun = std::max(atEnd.run, 1);
        if (!style) {
            style = styleRuns->RunCharStyle(startRun);
            startStyle.Hold(StyleIndexOf(style));
        } else if (textStyles && style->Index() > 0 &&
                   textStyles->TextStyleAt(style->Index(), kCCharStyleClassTag) == style) {
            // The style asked for keeps its place in the sheet while the old text goes: it may
            // be the style of the replaced runs alone (a formula's result in its own format).
            startStyle.Hold(style->Index());
        }
        endStyle.Hold(StyleIndexOf(styleRuns->RunCharStyle(endRun)));
        const int32_t allowed = PastePreflight(&range);
        if (!(allowed & kPreflightAllowed)) return -1;
        if (allowed & kPreflightRemoveInside) PasteRemoveElements(&range);
    }
    // A paragraph put in at a paragraph start takes that paragraph's style.
    int32_t tail = 0;
    if (!empty && count >= 1) {
        int32_t lastEnd = -1;
        for (int32_t i = 0; i < count; ++i)
            if (IsParagraphSeparator(chars[i])) lastEnd = i;
        if (lastEnd >= 0) {
            tail = count - 1 - lastEnd;
            bool atParaStart = false;
            {
                TBlockCursor cursor(blocks, 0);
                atParaStart = cursor.AtParagraphStart(s);
            }
            if (atParaStart) carried.Hold(StyleIndexOf(styleRuns->ParaStyleAt(startRun)));
        }
    }
    // A deletion from one paragraph start to another joins no words: the words around it
    // need no new hyphenation.
    bool deletesWholeParagraphs = false;
    if (count == 0) {
        TBlockCursor cursor(blocks, 0);
        deletesWholeParagraphs = cursor.AtParagraphStart(s) && cursor.AtParagraphStart(e);
    }
    // Paragraph runs inside the removed text become character runs; the style the
    // paragraph behind it must keep comes back with a use.
    if (!empty) {
        const int16_t keep = styleRuns->JoinParagraphRuns(range, false);
        if (keep > 0) {
            answered.Hold(keep);
            ReleaseStyle(keep); // the hold took its own use
        }
    }
    // The reflows hear of the change from the word around its start on: a removal before the
    // characters change, an insertion at a point after.
    // (A text without reflows has nobody to tell.)
    const bool invalidate = !(flags & kReplaceCharsOnly) && ReflowCount() > 0;
    const uint16_t mode = empty ? 0 : 0x2;
    bool complete = false;
    int32_t aroundStart = 0;
    if (invalidate) {
        const TTextRange around = blocks->RangeAroundTP(range.start);
        aroundStart = held.Add(around.start);
        held.Add(around.end);
    }
    if (invalidate && (!empty || count == 0)) {
        const TTextRange told{aroundStart, range.end, 0};
        complete = blocks->InvalidateRange(&told, mode | 0x9);
    }
    int32_t result = 0;
    blocks->ReplaceRange(chars, count, range.start, range.end,
                         (flags & kReplaceReport) ? &result : nullptr);
    KeepNoteAreaBehindBody();
    if (invalidate && empty && count > 0) {
        const TTextRange told{aroundStart, range.end, 0};
        complete = blocks->InvalidateRange(&told, mode | 0xD);
    }
    if (!empty) {
        styleRuns->ResolveParaStyles(std::max(startRun - 1, 1),
                                     std::min(endRun + 1, styleRuns->Runs()));
    }
    if (carried.Index() > 0) {
        blocks->TPList()->MoveTP(newEnd, -tail);
        ApplyParagraphStyle(newStart, newEnd, carried.Index());
        blocks->TPList()->MoveTP(newEnd, tail);
    }
    if (answered.Index() > 0) {
        bool endAtParaStart = false;
        int32_t position = 0;
        {
            TBlockCursor cursor(blocks, 0);
            endAtParaStart = cursor.AtParagraphStart(blocks->PosOfTP(newEnd));
        }
        position = endAtParaStart ? blocks->NewTPAtParagraphStart(newEnd)
                                  : blocks->NewTPAtParagraphEnd(newEnd);
        int32_t& at = held.Add(position);
        TFoundRun there;
        const bool exact = styleRuns->FindRun(at, &there);
        const bool carriesPara = exact && styleRuns->IsParaRun(there.run);
        if ((endAtParaStart || !carriesPara) && blocks->PosOfTP(at) < blocks->CurrentRangeEnd()) {
            const int32_t p = blocks->PosOfTP(at);
            InsertRunAt(styleRuns, blocks, p, answered.Take());
            if (endStyle.Index() > 0) InsertRunAt(styleRuns, blocks, p, endStyle.Take());
        }
        blocks->FreeTP(at);
        at = 0;
    }
    if (count > 0 && style) {
        TFoundRun atNew;
        styleRuns->FindRun(newStart, &atNew);
        const CCharStyle* current = atNew.run ? styleRuns->RunCharStyle(atNew.run) : nullptr;
        const bool same = current == style || (current && (current->Compare(style, 2, 0) & 1));
        if (!same) ChangeCharProperty(newStart, newEnd, style->Index());
    }
    if (!empty) {
        // Removing runs can leave equal neighbours around the start.
        styleRuns->ClearMerged();
        styleRuns->MergeRuns(std::max(startRun - 1, 1), startRun + 2);
    }
    // The word and line marks around the edit, before any line is laid out; the words are
    // hyphenated again unless the caller keeps the characters' own marks (a copy, a paste
    // that keeps optional hyphens) or whole paragraphs went.
    const bool hyphenateAgain = !(flags & kReplaceQuietWordCheck) && !deletesWholeParagraphs;
    if (!(flags & kReplaceNoWordCheck)) blocks->RecheckAroundEdit(newStart, count, hyphenateAgain);
    if (invalidate && !complete) {
        // Once more over the new range; an insertion at a point without a break need not
        // reach behind its end.
        TTextRange told{newStart, newEnd, 0};
        if (blocks->PosOfTP(aroundStart) < blocks->PosOfTP(newStart)) told.start = aroundStart;
        const uint16_t reach = (empty && !ContainsBreak(chars, count)) ? 0x8 : 0x9;
        blocks->InvalidateRange(&told, static_cast<uint16_t>(mode | ((flags & 0x2) << 1) | reach));
    }
    BroadcastChangeNotification({newStart, newEnd, 0}, false);
    // Observers (a master page's drawing, whose pages copy the text) hear of typing too.
    if (!empty || count > 0) Changed(kChangeTextReplaced, true);
    return (flags & kReplaceReport) ? result : 0;
}
