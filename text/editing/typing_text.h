// What the text editing services ask of the word-processing text beyond the text engine's
// face: its paste preflight, its element lists by code, the hidden scrap texts that typing
// undo keeps removed text in, the copy of a range between texts with its styles, the
// transposition of two characters and the paragraph style at a place. The word-processing
// text implements it.
#pragma once

#include "text/engine/text_contents.h"

#include <cstdint>
#include <string>

class CCalculatedText;
class CObject;
class CUndoWord;
class CTextBlockList;
class TValue;

// The characters of [from, from + count) of a text.
std::u16string TextChars(CTextBlockList* blocks, int32_t from, int32_t count);

class ITypingText {
public:
    // The paste preflight of the text's element lists over the range (bit 0x1: allowed).
    virtual int32_t TypingPreflight(const TTextRange& range) = 0;
    // The element list an element code's kind byte names, never made.
    virtual CCalculatedText* TenantsOf(uint32_t code) = 0;
    // A new empty hidden text of the same document, heading a cluster of its own; the
    // answer is the cluster's head (not counted).
    virtual CObject* NewScrapText() = 0;
    // Replaces `range` of this text by the characters of `sourceRange` of `source` (a text of
    // the same document), with their character styles.
    virtual void CopyTextFrom(const TTextRange& range, CObject* source,
                              const TTextRange& sourceRange) = 0;
    // Exchanges the two characters of the range, without undo.
    virtual void TransposeChars(const TTextRange& range) = 0;
    // The paragraph style of the paragraph run that starts exactly at the pointer (0: none).
    virtual int32_t ParaStyleStartingAt(int32_t pointer) = 0;
    // A paragraph style from the pointer's paragraph on; the text takes over one use.
    virtual void SetParaStyleAt(int32_t pointer, int32_t paraStyle) = 0;
    virtual void UseParaStyle(int32_t paraStyle, bool use) = 0;
    // Sets one character property over the range (a style run's variant per run); answers a
    // status.
    virtual int32_t ChangeCharProperty(uint32_t tag, const TValue* value, int32_t startTP,
                                       int32_t endTP) = 0;
    // Sets a property over the range of a selection value (mapping symbol-font characters as
    // the mode says: 0 no, 1 yes, 2 as the text decides); answers a status.
    virtual int32_t SetRangeProperty(uint32_t tag, const TValue* value, const TValue* range,
                                     int32_t symbolFontMode) = 0;
    // The marking bits of the range's characters changed: its layout is invalidated, the
    // change told and the text's calculated state brought up to date.
    virtual void CharBitsChanged(const TTextRange& range) = 0;
    // The text's range value over new copies of the range's pointers (the value owns them).
    virtual void RangeValueOf(const TTextRange& range, TValue* out) = 0;
    // The text's selection value of the given kind over new copies of the range's pointers,
    // naming the owner (may be null); a null range gives the value of an empty record (the
    // range flags 0x8 and 0x10 name no text).
    virtual void SelectionValueOf(const TTextRange* range, CObject* owner, uint16_t kind,
                                  TValue* out) = 0;
    // The mark that the next change starts a new typing record.
    virtual void BreakTypingUndo() = 0;
    // The typing record a change of the kind goes into (continued when asked and allowed, else
    // a new one); the range's text is kept when given. Null while no undo is recorded.
    virtual CUndoWord* BeginTypingUndo(uint32_t kind, bool continueRecord,
                                       const TTextRange* range) = 0;
    // Deletes the range, or for an empty range the character before it (after it when
    // forward), with typing undo. Answers 0 when deleted, 1 when there was no character to
    // delete, -1 when the text's elements refuse.
    virtual int32_t DeleteTyped(const TTextRange& range, bool forward) = 0;
    // Exchanges the two characters of the range with typing undo: exactly two, not equal and
    // neither a paragraph separator or line break. Answers 0, or 0x8003C038 when refused.
    virtual int32_t TransposeTyped(const TTextRange& range) = 0;
    // Removes the spaces and tabs that follow the pointer in its paragraph.
    virtual void RemoveWhiteSpaceAfter(int32_t pointer) = 0;
    // The paragraph that holds the pointer takes the next style its paragraph style names;
    // false (nothing changed) when the style names none.
    virtual bool ApplyNextParaStyle(int32_t pointer) = 0;
    // When the paragraph style of the paragraph that holds the pointer has its own break
    // before (0x147530A), that paragraph takes its style's variant without the break
    // ("----"), so a Return does not carry the break into the next paragraph. Answers whether
    // it changed.
    virtual bool ClearOwnBreakBefore(int32_t pointer) = 0;
    // Where the footnote key goes from the range: inside a footnote's text to its reference,
    // at or inside a reference to the footnote's text. False when the range is at no
    // footnote; the target's pointers belong to the text.
    virtual bool FootnoteJumpTarget(const TTextRange& range, TTextRange* target) = 0;
    // The own text of the footnote that holds the position (at its end included), as
    // positions; false when no footnote's text holds it.
    virtual bool FootnoteTextAround(int32_t position, int32_t* start, int32_t* end) = 0;

protected:
    ~ITypingText() = default;
};

// Whether the range reaches behind the text's body without lying inside one footnote's own
// text there: typing or pasting over it would take the notes' numbers and paragraph ends with
// it.
bool CrossesIntoTheNotes(ITextContents* text, ITypingText* typing, const TTextRange& range);
