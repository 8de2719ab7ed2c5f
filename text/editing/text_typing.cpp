// Typing into a text selection: the buffer of typed characters, their insertion with the
// typing style, overtype and smart quotes, the deletion keys, special characters by command
// and the transposition of two characters.
#include "text/editing/text_sel_list.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/threads/semaphore.h"
#include "text/calculated/calculated_text.h"
#include "text/editing/typing_settings.h"
#include "text/editing/typing_text.h"
#include "text/editing/word_im_client.h"
#include "text/editing/undo_word.h"
#include "text/encodings/script_manager.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/text_contents.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <vector>

namespace {

constexpr char16_t kCharEnter = 3;
constexpr char16_t kCharBackspace = 8;
constexpr char16_t kCharTab = 9;
constexpr char16_t kCharLineBreak = 11;
constexpr char16_t kCharReturn = 13;
constexpr char16_t kCharEscape = 27;
constexpr char16_t kCharArrowFirst = 28;
constexpr char16_t kCharArrowLast = 31;
constexpr char16_t kCharDelete = 127;
constexpr char16_t kCharDoubleQuote = 34;
constexpr char16_t kCharSingleQuote = 39;
constexpr char16_t kParaSeparatorA = 0xE834;
constexpr char16_t kParaSeparatorB = 0xE835;
constexpr char16_t kNonBreakingHyphen = 0x2011;
constexpr char16_t kNoBreakSpace = 0x00A0;
// The character attribute that message 0x15E0A14 sets, within its mask.
constexpr uint8_t kCharBitsSpecialValue = 4;
constexpr uint8_t kCharBitsSpecialMask = 0xC;
constexpr uint16_t kInvalidateForLayout = 8;

// The three characters that end a paragraph. kCharLineBreak is left out on purpose of the split
// with IsLineEnd: it ends a line but keeps the paragraph, so it must not trigger the paragraph
// style steps in TypeCharacters.
bool IsParaSeparator(char16_t c) {
    return c == kCharReturn || c == kParaSeparatorA || c == kParaSeparatorB;
}

bool IsLineEnd(char16_t c) {
    return c == kCharLineBreak || IsParaSeparator(c);
}

bool IsWhite(char16_t c) {
    return c == u' ' || c == kCharTab || c == kNoBreakSpace;
}

// Answers 0 for a missing block list and for a position outside 0 to TextLength() - 1, so callers
// may ask beside either end of the text. 0 is neither a line end nor white space to the tests
// above.
char16_t CharAt(CTextBlockList* blocks, int32_t position) {
    if (!blocks || position < 0 || position >= blocks->TextLength()) return 0;
    TBlockCursor cursor(blocks, position);
    return cursor.CurrentChar();
}

int32_t ClassOf(char16_t c) {
    return CScriptManager::CharType(c);
}

} // namespace

// True when an edit of the range would leave the text it starts in. A range that ends within the
// body is fine; behind the body, it must lie in one footnote's text. With note text from 105 to
// 120, a range 110 to 118 gives false and 110 to 125 gives true.
bool CrossesIntoTheNotes(ITextContents* text, ITypingText* typing, const TTextRange& range) {
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    // bodyEnd is a text pointer, not a position: 0 means there is none, and PosOfTP turns it into
    // a position before it is compared.
    const int32_t bodyEnd = text ? text->BodyRange().end : 0;
    if (!blocks || !typing || !bodyEnd) return false;
    // The ends are sorted here because a range may come with its start behind its end.
    const int32_t s = std::min(blocks->PosOfTP(range.start), blocks->PosOfTP(range.end));
    const int32_t e = std::max(blocks->PosOfTP(range.start), blocks->PosOfTP(range.end));
    if (e <= blocks->PosOfTP(bodyEnd)) return false;
    int32_t from = 0;
    int32_t to = 0;
    return !typing->FootnoteTextAround(s, &from, &to) || e > to;
}

// Asks for leave to change the text. The callers take a negative answer as a refusal and stop
// before touching anything; with no component the answer is 0, which counts as leave.
int32_t CTextSelList::AnnounceChange() {
    // A selection shown in a view asks through it (a shared container gets its own copy);
    // one in no view asks its text.
    if (FocusView()) return WantChange(0, 0, nullptr);
    CMivoComponent* text = Component();
    return text ? text->WantChange(0, 0, nullptr) : 0;
}

// Tells whether the single selection crosses out of the body or out of its note. Several
// selections or a missing text give false, so no beep comes for them; TypeCharacters meets those
// cases itself and throws.
bool CTextSelList::TypingRefusedHere() {
    EnsureCaret();
    ITextContents* text = Text();
    auto* typing = dynamic_cast<ITypingText*>(Component());
    if (Count() != 1 || !text || !typing) return false;
    const TTextSelection record = RecordAt(1);
    return CrossesIntoTheNotes(text, typing, {record.range.start, record.range.end, 0});
}

bool CTextSelList::BeepWhereTypingIsRefused() {
    if (!TypingRefusedHere()) return false;
    VHBeep();
    return true;
}

// The flush has to come first: waiting characters belong in front of whatever comes next, and the
// place to be tested is the one where the caret stands after them.
bool CTextSelList::FlushAndBeepWhereRefused() {
    FlushTyping();
    return BeepWhereTypingIsRefused();
}

// Collects characters in typedChars and types them in batches, so that a run of keys becomes one
// insertion. False means a character was not taken; the ones gathered before it are still typed on
// the way out.
bool CTextSelList::HandleChar(TCharEvents* events) {
    if (!events) return false;
    bool took = true;
    for (bool more = true; more; more = events->PlusPlus()) {
        const char16_t c = static_cast<char16_t>(events->Char());
        // In a text field Return and Tab can be set to leave the field. The break skips PlusPlus,
        // so the events still stand on the character that was not taken.
        if ((fieldOptions & kViewOptionTextField) &&
            ((c == kCharReturn && (fieldOptions & kViewOptionReturnLeaves)) ||
             (c == kCharTab && (fieldOptions & kViewOptionTabLeaves)))) {
            took = false;
            break;
        }
        // Of the codes below 32 only Tab, Return and Backspace pass. A line break (11) is
        // therefore not taken as a key; InsertSpecialChar types it by command.
        const bool control = c < 32 && c != kCharTab && c != kCharReturn && c != kCharBackspace;
        if (c == 0 || c == kCharEnter || c == kCharEscape ||
            (c >= kCharArrowFirst && c <= kCharArrowLast) || control) {
            took = false;
            break;
        }
        if (c == kCharBackspace || c == kCharDelete) {
            TypingObscureCursor();
            // Waiting characters go into the text before the deletion, or Backspace would remove
            // the character in front of them instead of the last one typed.
            FlushTyping();
            const int32_t answer = DeleteChar(c == kCharDelete);
            // Only negative answers are errors. DeleteChar answers 1 when there is nothing beside
            // the caret to delete, and that passes silently.
            if (answer < 0) ThrowError(answer);
            continue;
        }
        // The place is tested only for the first character of a batch, since the caret does not
        // move while characters wait. A refused character is dropped with a beep and still counts
        // as taken.
        if (typedCount == 0 && BeepWhereTypingIsRefused()) continue;
        // A full buffer is emptied before the next character is stored, which keeps the index
        // below kTypedCharsRoom.
        if (typedCount >= kTypedCharsRoom) {
            TypingObscureCursor();
            FlushTyping();
        }
        typedChars[typedCount++] = c;
    }
    if (typedCount > 0) {
        TypingObscureCursor();
        FlushTyping();
    }
    return took;
}

void CTextSelList::FlushTyping() {
    if (typedCount <= 0) return;
    const int16_t count = typedCount;
    // The count is cleared before typing: a nested flush then finds nothing to do, and characters
    // whose insertion throws are not typed again by the next flush.
    typedCount = 0;
    TypeCharacters(typedChars, count);
}

// Types characters that do not come from key events, behind those still waiting. False means the
// place refused them and the user heard a beep.
bool CTextSelList::TypeAsKeys(const char16_t* chars, int32_t count) {
    if (FlushAndBeepWhereRefused()) return false;
    TypeCharacters(chars, count);
    return true;
}

// Looks at the character before the position. `paragraphStart` may be null; without a block list
// the answer is true and it is left unwritten.
bool CTextSelList::AtParagraphStartOrAfterSpace(int32_t position, bool* paragraphStart) {
    ITextContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks) return true;
    const char16_t before = position > 0 ? CharAt(blocks, position - 1) : 0;
    if (paragraphStart) *paragraphStart = position == 0 || IsParaSeparator(before);
    return position == 0 || IsLineEnd(before) || IsWhite(before);
}

// Replaces the selection with the characters and leaves a caret behind them. The checks all come
// before the first change and report by throwing. A count below 1 only deletes the selected range.
void CTextSelList::TypeCharacters(const char16_t* chars, int32_t count) {
    const int32_t agreed = AnnounceChange();
    if (agreed < 0) ThrowError(agreed);
    if (insertRefused) ThrowError(kStatusInsertRefused);
    EnsureCaret();
    if (Count() != 1) ThrowError(kStatusNeedsSingleSelection);
    CMivoComponent* component = Component();
    ITextContents* text = Text();
    auto* typing = dynamic_cast<ITypingText*>(component);
    auto* owner = dynamic_cast<ITextElementOwner*>(component);
    if (!component || !text || !typing || !owner || !wordSelection) ThrowError(kStatusMissing);
    {
        const TTextSelection typedOver = RecordAt(1);
        if (CrossesIntoTheNotes(text, typing, {typedOver.range.start, typedOver.range.end, 0}))
            ThrowError(kStatusInsertRefused);
    }
    CDocument* document = component->Document();
    if (!document) ThrowError(kStatusMissing);
    TOwnerSemaphoreHolder semaphore(DocumentObject(document), 0);
    ArmRecording();
    // The selection may be let go by a notice while the text changes.
    ZombieHold();
    // Ends the hold on every way out, exceptions included. As it runs only when the function is
    // left, the TestZombie check at the end can still ask about this object.
    struct TZombieLet {
        CObject* held;
        ~TZombieLet() { CObject::ZombieFree(held); }
    } zombie{this};

    CTextBlockList* blocks = text->TextBlocks();
    CTPList* tps = blocks->TPList();
    TTextSelection record = RecordAt(1);
    // Kept from before any change, since the selection turns into a caret after the first chunk.
    // It decides below whether the style comes from the replaced text and whether overtype
    // applies.
    const bool wasCaret = tps->CompareTPs(record.range.start, record.range.end) == 1;
    if (wasCaret && wordSelection->TypingStyle() == 0) wordSelection->UpdateSelection(nullptr);
    const TTextRange opened{record.range.start, record.range.end, 0};
    // The undo is opened on the range as it stands before the text changes, so it covers what the
    // typing replaces.
    typing->BeginTypingUndo(kUndoKindTyping, true, &opened);
    if (count < 1) {
        owner->ReplaceElementText(opened, nullptr, nullptr, 0, 0);
    } else {
        record.startAffinity = record.endAffinity = 0;
        // The old pointers are not freed because the new record holds the very same ones; only the
        // line sides differ.
        wordSelection->ReplaceSelection(1, record, false);
        // Text typed over a range takes the character style of the run at the range's start, in
        // place of the typing style held so far. A caret keeps its typing style and comes here
        // only if it still has none.
        if (!wasCaret || wordSelection->TypingStyle() == 0) {
            TFoundRun found;
            CStyleRunsList* runs = text->StyleRuns();
            if (runs && runs->Runs() > 0) {
                runs->FindRun(record.range.start, &found);
                CCharStyle* style = found.run ? runs->RunCharStyle(found.run) : nullptr;
                if (style) wordSelection->SetTypingStyle(static_cast<int16_t>(style->Index()));
            }
        }
        // A copy, because MapSymbolFont changes characters in place and the caller's are const.
        std::vector<char16_t> typed(chars, chars + count);
        wordSelection->MapSymbolFont(typed.data(), count);
        char16_t dbl[2], sng[2];
        TypingDoubleQuotes(dbl);
        TypingSingleQuotes(sng);
        // A pair made of two straight quotes means that kind is typed as it is; such quotes then
        // do not split the text into chunks either.
        const bool smartDouble = !(dbl[0] == kCharDoubleQuote && dbl[1] == kCharDoubleQuote);
        const bool smartSingle = !(sng[0] == kCharSingleQuote && sng[1] == kCharSingleQuote);
        // With a range selected, the range itself is what gets replaced, so overtype works from a
        // caret only.
        const bool overtype = TypingOvertype() && wasCaret;
        int32_t done = 0;
        // Each pass handles one character in overtype and the whole rest otherwise. Overtyping
        // "ab" with the caret before "xyz" takes two passes: "a" replaces x, "b" replaces y, and
        // "abz" remains.
        while (done < count) {
            record = RecordAt(1);
            int32_t take = count - done;
            bool overwriting = false;
            if (overtype) {
                const int32_t at = blocks->PosOfTP(record.range.end);
                const int32_t partEnd = blocks->PosOfTP(CoverableRange().end);
                // The end-of-text mark is never overwritten.
                const int32_t last = std::min(partEnd, blocks->TextLength() - 1);
                const char16_t over = CharAt(blocks, at);
                if (at < last && !IsLineEnd(over)) {
                    if (IsLineEnd(typed[done])) {
                        // A separator is inserted, never put in place of a character.
                    } else {
                        // This moves the selection's own end pointer, so the record read again
                        // below is a range of one character and the insertion replaces it. Undo is
                        // opened once more because that character was not in the first range.
                        tps->MoveTP(record.range.end, 1);
                        overwriting = true;
                        const TTextRange over1{record.range.start, record.range.end, 0};
                        typing->BeginTypingUndo(kUndoKindTyping, true, &over1);
                    }
                }
                take = 1;
            }
            // Chunks: the run before the next straight quote, or that quote alone.
            int32_t chunkStart = done;
            const int32_t passEnd = done + take;
            // With both smart quotes on, `say "hi"` goes in as four chunks: `say `, the quote,
            // `hi`, the quote. Each quote is thus judged with the text before it already in place.
            while (chunkStart < passEnd) {
                int32_t chunkEnd = chunkStart;
                auto isQuote = [&](char16_t c) {
                    return (smartDouble && c == kCharDoubleQuote) ||
                           (smartSingle && c == kCharSingleQuote);
                };
                if (isQuote(typed[chunkStart])) {
                    chunkEnd = chunkStart + 1;
                } else {
                    while (chunkEnd < passEnd && !isQuote(typed[chunkEnd]))
                        ++chunkEnd;
                }
                record = RecordAt(1);
                std::vector<char16_t> chunk(typed.begin() + chunkStart, typed.begin() + chunkEnd);
                if (chunk.size() == 1 && isQuote(chunk[0])) {
                    // A selected range goes first, so that the character read at the start is the
                    // one that will follow the quote, not one about to be replaced.
                    if (!overwriting && tps->CompareTPs(record.range.start, record.range.end) != 1)
                        owner->ReplaceElementText({record.range.start, record.range.end, 0},
                                                  nullptr, nullptr, 0, 0);
                    const int32_t at = blocks->PosOfTP(record.range.start);
                    const char16_t after = CharAt(blocks, at);
                    // Opening at a paragraph start, after a line end or white space and
                    // before a letter or digit; closing anywhere else.
                    const bool open = AtParagraphStartOrAfterSpace(at, nullptr) ||
                                      ClassOf(after) == 4 || ClassOf(after) == 5;
                    const char16_t* pair = chunk[0] == kCharDoubleQuote ? dbl : sng;
                    chunk[0] = open ? pair[0] : pair[1];
                }
                tps->SetTPFlags(record.range.start, kTPAfter, kTPAfter);
                tps->SetTPFlags(record.range.end, kTPAfter, kTPAfter);
                // For a plain insertion the start must stay in front of the new text while the end
                // moves behind it. With the caret at 5 and a chunk of three characters, the record
                // then runs from 5 to 8 and is closed to a caret at 8 below.
                if (!overwriting) tps->SetTPFlags(record.range.start, 0, kTPAfter);
                TextElementsBeforeChunk(chunk[0]);
                CStyle* style = nullptr;
                // The style is looked up only after TextElementsBeforeChunk, which may have
                // changed the typing style to take a link's look off it.
                if (CTextStyles* styles = text->TextStyles();
                    styles && wordSelection->TypingStyle() > 0)
                    style = styles->TextStyleAt(wordSelection->TypingStyle(), kCCharStyleClassTag);
                const int32_t answer =
                    owner->ReplaceElementText({record.range.start, record.range.end, 0}, style,
                                              chunk.data(), static_cast<int32_t>(chunk.size()), 0);
                if (answer == -1) {
                    // Takes back the step over the character to be overwritten, so a refused
                    // insertion does not leave it selected. TextElementsAfterChunk also has to run
                    // before the throw, to finish what was prepared for the chunk.
                    if (overwriting) tps->MoveTP(record.range.end, -1);
                    TextElementsAfterChunk();
                    ThrowError(kStatusInsertRefused);
                }
                TextElementsAfterChunk();
                // The caret stands behind what was typed.
                record = RecordAt(1);
                if (tps->CompareTPs(record.range.start, record.range.end) != 1) {
                    TTextSelection caret = record;
                    // The start becomes a new pointer cloned from the end rather than the end
                    // itself: the two ends of a record must not share one pointer.
                    caret.range.start = tps->CloneTP(record.range.end, kTPSourceFlags, 0);
                    wordSelection->ReplaceSelection(1, caret, true);
                }
                chunkStart = chunkEnd;
                overwriting = false;
            }
            done = passEnd;
            const char16_t lastChar = typed[passEnd - 1];
            if (IsLineEnd(lastChar)) {
                record = RecordAt(1);
                typing->RemoveWhiteSpaceAfter(record.range.end);
                if (IsParaSeparator(lastChar)) {
                    const int32_t at = blocks->PosOfTP(record.range.end);
                    // True when the new paragraph is empty: the caret stands right before another
                    // separator or at the end-of-text mark. Return at the end of a heading gets
                    // here; Return in the middle of a paragraph splits it and leaves the style
                    // alone.
                    if (IsParaSeparator(CharAt(blocks, at)) || at >= blocks->TextLength() - 1) {
                        // ClearOwnBreakBefore is tried only if no next style was applied. Either
                        // one changes the paragraph at the caret, so the typing style is derived
                        // again.
                        if (typing->ApplyNextParaStyle(record.range.end) ||
                            typing->ClearOwnBreakBefore(record.range.end))
                            wordSelection->UpdateSelection(nullptr);
                    }
                }
            }
        }
    }
    if (CObject::TestZombie(this) && Text()) {
        SyncContainer(false);
        ScheduleHilite(0);
    }
}

// Decides whether the coming chunk, judged by its first character, joins the marker or link at the
// caret. It must be paired with TextElementsAfterChunk, which finishes the element or takes the
// link off the inserted text.
void CTextSelList::TextElementsBeforeChunk(char16_t first) {
    // -1 means not known yet, 0 means none; any other value is the code of the element.
    // linkAtCaret follows the same rule.
    if (markerAtCaret == -1) UpdateMarkerAtCaret();
    const int32_t marker = markerAtCaret;
    markerAtCaret = 0;
    pendingElement = 0;
    auto* typing = dynamic_cast<ITypingText*>(Component());
    ITextContents* text = Text();
    if (!typing || !text) return;
    const bool ends = IsWhite(first) || IsLineEnd(first) || ClassOf(first) > 5;
    // Answers -1 when the code names no valid element, 0 when the chunk ends the element and stays
    // outside, and 1 when the chunk goes into it. Only for 1 is pendingElement set, so only then
    // is there an element to finish afterwards.
    auto prepare = [&](int32_t code) {
        CCalculatedText* list = typing->TenantsOf(static_cast<uint32_t>(code));
        TTextElemRecord element;
        if (!list || !list->GetTextElem(static_cast<uint32_t>(code), &element) ||
            !element.head.Valid())
            return -1;
        if (ends) return 0;
        list->PrepareForPaste(&element);
        list->ReplaceTextElem(static_cast<uint32_t>(code), &element);
        pendingElement = code;
        return 1;
    };
    // A marker goes before a link: with one at the caret the link is not looked at.
    if (marker != 0) {
        prepare(marker);
        return;
    }
    if (linkAtCaret == -1) UpdateLinkAtCaret();
    if (linkAtCaret == 0) return;
    const int32_t taken = prepare(linkAtCaret);
    if (taken < 0) {
        // The code led to no element, so it is forgotten and later chunks do not look for it
        // again.
        linkAtCaret = 0;
    } else if (taken == 0 && wordSelection) {
        // White space or punctuation typed at the link's end stays outside the link, and
        // without its look: in the typing style and over what the chunk puts in.
        const TValue none(kTypeCharCount, 0);
        wordSelection->SetTypingStyleProperty(kCharPropHyperlink, &none);
        CTPList* tps = TPs();
        const TTextSelection record = RecordAt(1);
        // A range left by a chunk that failed goes first.
        FreePointers(&linkEndRange);
        // These two pointers enclose the chunk once it is in: the start stays before it and the
        // end, with kTPAfter, moves behind it. They are clones, so the selection's own pointers
        // stay free to change.
        linkEndRange.start = tps->CloneTP(record.range.start, 0, 0);
        linkEndRange.end = tps->CloneTP(record.range.end, kTPAfter, 0);
    }
}

void CTextSelList::TextElementsAfterChunk() {
    auto* typing = dynamic_cast<ITypingText*>(Component());
    if (pendingElement != 0 && typing) {
        const auto code = static_cast<uint32_t>(pendingElement);
        TTextElemRecord element;
        if (CCalculatedText* list = typing->TenantsOf(code);
            list && list->GetTextElem(code, &element)) {
            list->PrepareForPassiveStorage(&element);
            list->ReplaceTextElem(code, &element);
        }
        pendingElement = 0;
        // TextElementsBeforeChunk set the marker to 0, so it is worked out again at the new caret
        // place for the next chunk.
        UpdateMarkerAtCaret();
    }
    if (linkEndRange.start != 0) {
        CTPList* tps = TPs();
        const TValue none(kTypeCharCount, 0);
        // The insertion may have removed the pointers from the text, so both are checked before
        // the link property is cleared between them.
        if (typing && tps && tps->IsLiveTP(linkEndRange.start) && tps->IsLiveTP(linkEndRange.end))
            typing->ChangeCharProperty(kCharPropHyperlink, &none, linkEndRange.start,
                                       linkEndRange.end);
        FreePointers(&linkEndRange);
    }
}

// Deletes the selection or, at a caret, what lies behind or in front of it. 0 means done, 1
// nothing to delete, other answers come from the deletion; a refused change or a missing single
// selection throws.
int32_t CTextSelList::DeleteChar(bool forward) {
    const int32_t agreed = AnnounceChange();
    if (agreed < 0) ThrowError(agreed);
    if (Count() != 1) ThrowError(kStatusNeedsSingleSelection);
    auto* typing = dynamic_cast<ITypingText*>(Component());
    CTPList* tps = TPs();
    if (!typing || !tps) ThrowError(kStatusMissing);
    TTextSelection record = RecordAt(1);
    // A caret at the edge of the part it edits has nothing beside it to delete: the character
    // over the edge belongs to another text of the store (a chart's category name).
    constexpr int32_t kNothingToDelete = 1;
    const TTextRange limit = CoverableRange();
    if (limit.start && limit.end && tps->CompareTPs(record.range.start, record.range.end) == 1 &&
        tps->CompareTPs(record.range.start, forward ? limit.end : limit.start) == 1)
        return kNothingToDelete;
    ArmRecording();
    // The deletion works on temporary clones instead of the selection's own pointers. They are
    // disposed of before the answer is looked at, so a failed deletion frees them too.
    const TTextRange copy{tps->CloneTP(record.range.start, kTPTemporary, 0),
                          tps->CloneTP(record.range.end, kTPTemporary, 0), 0};
    int32_t answer = kStatusInsertRefused;
    if (!insertRefused) answer = typing->DeleteTyped(copy, forward);
    tps->DisposeTP(copy.start);
    tps->DisposeTP(copy.end);
    if (answer != 0) return answer;
    // The record is read again because the deletion may have changed it.
    record = RecordAt(1);
    record.startAffinity = record.endAffinity = 0;
    wordSelection->ReplaceSelection(1, record, false);
    ScheduleHilite(0);
    // The text beside the caret is different now, so marker and link are marked unknown and looked
    // up when the next chunk is typed.
    markerAtCaret = linkAtCaret = -1;
    return 0;
}

int32_t CTextSelList::InsertSpecialChar(TMessage* message) {
    if (message && message->IsQuery()) return 0;
    // The low four bits are replaced by 4, so messages that differ only there are handled alike:
    // 0x15E0A10 and 0x15E0A14 both give 0x15E0A14.
    const uint32_t tag = message ? (message->MessageTag() & ~0xFu) | 0x4 : 0;
    const int32_t agreed = AnnounceChange();
    if (agreed < 0) return agreed;
    CTextBlockList* blocks = Text() ? Text()->TextBlocks() : nullptr;
    if (!blocks) return kStatusMissing;
    const int32_t partLength = blocks->PosOfTP(partRange.end) - blocks->PosOfTP(partRange.start);
    if (tag == kMsgMarkSpecialChar && partLength < 2) return kStatusBadParameter;
    if (Count() != 1) return kStatusNeedsSingleSelection;
    // This command inserts nothing: it sets attribute bits on the character behind the caret and
    // has its layout done again. It needs a caret; a range is a bad parameter.
    if (tag == kMsgMarkSpecialChar) {
        const TTextSelection record = RecordAt(1);
        CTPList* tps = TPs();
        if (tps->CompareTPs(record.range.start, record.range.end) != 1) return kStatusBadParameter;
        const int32_t at = blocks->PosOfTP(record.range.start);
        {
            TBlockCursor cursor(blocks, at);
            cursor.SetCharBits(at, kCharBitsSpecialValue, kCharBitsSpecialMask);
        }
        TTextRange r{record.range.start, record.range.end, 0};
        blocks->InvalidateRange(&r, kInvalidateForLayout);
        return 0;
    }
    char16_t c = 0;
    switch (tag) {
    case kMsgTypeLineBreak:
        c = kCharLineBreak;
        break;
    case kMsgTypeNonBreakingHyphen:
        c = kNonBreakingHyphen;
        break;
    case kMsgTypeNoBreakSpace:
        c = kNoBreakSpace;
        break;
    default:
        return kStatusNotHandled;
    }
    // The answer is not passed on: where typing is refused the user hears a beep and the command
    // still counts as handled.
    TypeAsKeys(&c, 1);
    return 0;
}

// Swaps two characters through TransposeTyped. A selected range is passed on as it is; for a caret
// the two characters are chosen from its surroundings.
int32_t CTextSelList::TransposeChars(TMessage* message) {
    if (message && message->IsQuery()) return 0;
    const int32_t agreed = AnnounceChange();
    if (agreed < 0) return agreed;
    auto* typing = dynamic_cast<ITypingText*>(Component());
    CTextBlockList* blocks = Text() ? Text()->TextBlocks() : nullptr;
    if (!typing || !blocks) return kStatusMissing;
    const TTextRange limit = CoverableRange();
    const int32_t partStart = blocks->PosOfTP(limit.start);
    // The last character of the text is the end-of-text mark and must not be swapped, so it is
    // kept out of the part.
    const int32_t partEnd = std::min(blocks->PosOfTP(limit.end), blocks->TextLength() - 1);
    if (partEnd - partStart < 2) return kStatusBadParameter;
    if (Count() != 1) return kStatusNeedsSingleSelection;
    FlushTyping();
    const TTextSelection record = RecordAt(1);
    int32_t s = blocks->PosOfTP(record.range.start);
    int32_t e = blocks->PosOfTP(record.range.end);
    // In "abcd" with the caret before c, b and c are taken, one from each side. In "ab cd" with
    // the caret behind b, a blank follows, so a and b are taken. At the part's start it is the two
    // characters ahead.
    if (s == e) {
        const int32_t after = partEnd - s;
        const int32_t before = s - partStart;
        if (before == 0) {
            e = s + 2;
        } else if (after >= 2 && (!IsWhite(CharAt(blocks, s)) || before < 2)) {
            --s;
            ++e;
        } else {
            s -= 2;
        }
        if (s == e) e = s + 2;
        if (e - s != 2) e = s + 2;
    }
    const TTextRange two{blocks->NewTPAt(s, 0), blocks->NewTPAt(e, 0), 0};
    const int32_t answer = typing->TransposeTyped(two);
    blocks->FreeTP(two.start);
    blocks->FreeTP(two.end);
    return answer;
}

int32_t CTextSelList::UseQuickTyperMessage(TMessage* message) {
    // Tested before the query, so that asking about the command already tells that it is not
    // available.
    if (!imClient) return kStatusNotAvailable;
    if (message && message->IsQuery()) return 0;
    // The quick typer types as keys do, and its composition over a range first deletes it.
    if (FlushAndBeepWhereRefused()) return 0;
    imClient->UseQuickTyper();
    return 0;
}

// Maps characters in place while the typing style uses a symbol font. When the setting asks, the
// user's answer is kept in symbolMapAnswer and holds for later calls too.
void CMivoWordSelection::MapSymbolFont(char16_t* chars, int32_t count) {
    const uint32_t setting = TypingSymbolMapping();
    if (setting == kSymbolMappingNo) return;
    if (setting == kSymbolMappingAsk && symbolMapAnswer == kSymbolMapRefused) return;
    CCharStyle* style = TypingCharStyle();
    CStr fontName;
    if (!style || !chars || count < 1 || !TypingSymbolFont(style, &fontName)) return;
    for (int32_t i = 0; i < count; ++i) {
        const char16_t mapped = TypingMapSymbol(style, chars[i]);
        if (mapped == chars[i]) continue;
        // The question comes only at the first character that mapping would change, so plain text
        // never raises it. A refusal there leaves the whole text as typed, since nothing before it
        // was altered.
        if (setting == kSymbolMappingAsk && symbolMapAnswer == 0) {
            if (!TypingAskSymbolMapping(fontName)) {
                symbolMapAnswer = kSymbolMapRefused;
                return;
            }
            symbolMapAnswer = kSymbolMapAccepted;
        }
        chars[i] = mapped;
    }
}
