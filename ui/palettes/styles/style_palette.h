// The style palette's work on a document's text style sheet: the list of its named paragraph
// and character styles (the sheet's two groups), the styles in effect at a text selection,
// applying a style to the selection (a paragraph style to the selected paragraphs, a character
// style to the selected characters) as one undo step, defining a new style from the formatting
// at the selection, and basing a style on another so that what it does not set itself follows
// the base. Format > Styles… shows it to the user (desktop/windows/style_palette_window).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CObject;
class CStyle;
class CTextSelList;
class CTextStyles;
class TValue;

// A name that another style of the sheet has (^0 the name), and a name left empty.
constexpr int32_t kStatusStyleNameInUse = static_cast<int32_t>(0x8145D5A8);
constexpr int32_t kStatusStyleNameEmpty = static_cast<int32_t>(0x8145D5B8);
// The selection is no text whose styles the palette can read.
constexpr int32_t kStatusNoTextStyles = static_cast<int32_t>(0x8145D5C8);
// The document's default style of its kind, which the sheet cannot do without (^0 the name).
constexpr int32_t kStatusStyleIsDefault = static_cast<int32_t>(0x8145D5D8);
// The longest name a style takes (in UTF-16 units).
constexpr size_t kMaxStyleNameLength = 255;

// One named style of the list.
struct TStylePaletteEntry {
    int32_t index = 0;
    bool paragraph = false;
    std::u16string name;
    // The named style it is based on (0 for none).
    int32_t base = 0;
};

// The styles in effect at the start of a selection's first record: the paragraph style and, where
// the characters there carry a character style of their own, the named character style they
// follow (0 where there is none).
struct TStylesAtSelection {
    int32_t paragraph = 0;
    int32_t character = 0;
};

class TStylePalette {
public:
    explicit TStylePalette(CTextStyles* styles) : styles(styles) {}

    // The sheet of the selection's text, or null.
    static CTextStyles* SheetOf(CTextSelList* selection);

    // The named paragraph styles, then the named character styles, each group in the sheet's
    // order.
    std::vector<TStylePaletteEntry> Entries() const;
    // The entry's name, or an empty text.
    std::u16string NameOf(int32_t index) const;
    // Whether the index names a paragraph style (else a character style, or nothing).
    bool IsParagraphStyle(int32_t index) const;

    static TStylesAtSelection StylesAt(CTextSelList* selection);

    // Sends the style to the selection as one undoable change: through `target` (the program's
    // selection targeteer, or the selection itself) the property that gives the selected
    // paragraphs their paragraph style or the selected characters their character style.
    void Apply(CObject* target, int32_t index) const;

    // A new named style with the formatting at the selection: a paragraph style based on the
    // paragraph's own, keeping the character style of the characters there; a character style
    // with the characters' formatting, based on the named style they follow. A name left empty,
    // too long, or that another style of the sheet has is refused (kStatusStyleNameEmpty,
    // kStatusStyleNameInUse with the name). Answers the new style's index (the name holds it).
    int32_t Define(CTextSelList* selection, const std::u16string& name, bool paragraph);

    // Bases the style on another of its kind (0: on none): what the style does not set itself
    // follows the new base from then on. A base that is the style itself or one of the styles
    // based on it throws kStatusStyleCycle; a style of the other kind, kStatusStyleNotHere.
    void Base(int32_t index, int32_t base);

    // Where a style dragged onto the palette's list is to be based when dropped on a row: the
    // row's style (`row`, of the style's kind), or none (0) on the heading of its kind's group
    // (`row` 0, `paragraphHeading` saying which); -1 where it cannot go (a row of the other
    // kind, the style itself or a style based on it, a style of another sheet).
    int32_t DropBase(CStyle* dragged, int32_t row, bool paragraphHeading) const;

    // Gives the style another name, refused as a new style's name is (its own name, in other
    // capitals, is no refusal).
    void Rename(int32_t index, const std::u16string& name);

    // Takes the named style out of the list: the styles based on it are based on its base (or
    // on the document's default style of the kind) instead, and text that was in it falls to
    // that base, keeping its own formatting. The document's default styles are refused
    // (kStatusStyleIsDefault with the name).
    void Delete(int32_t index);

    // Changes one property of the named style itself (a paragraph style's character properties
    // change the characters it gives its paragraphs), so that the text in the style, and the
    // styles based on it, follow. Answers the style's answer: kStatusStyleChanged when the
    // style changed (one undo step then), 0 when it had the value already; a refusal throws.
    int32_t Change(int32_t index, uint32_t tag, const TValue* value);

    // Each of the changes above and each definition is one step of the document's undo, in
    // the undo step open for the running thread.

private:
    // The name checked and tidied (spaces around it dropped); the style `self` may have it.
    std::u16string CheckedName(const std::u16string& name, int32_t self = 0) const;
    // The named style at the index, or a thrown kStatusNoStyleAtIndex.
    CStyle* NamedStyle(int32_t index) const;
    // The nearest named style along the bases, starting at the style itself.
    static CStyle* NamedAncestor(CStyle* style);
    // A new style of the kind named `name`: based on the model when that is named, else a copy
    // of the model's own formatting on the model's base.
    int32_t NewStyleLike(CStyle* model, uint32_t kind, const std::u16string& name);

    CTextStyles* styles; // not counted: the document's
};
