// CGTextValueList: the value list of the texts a chart shows per value index, the category
// names of the contents and the label texts of a series. Each entry keeps its value, the kind
// it came as and the number of a part of the module document's small text that holds it as
// formatted text: numbers, time points and time ranges are rendered in the list's number
// format, texts keep their character formatting. Legends, axes and labels draw those parts.
#pragma once

#include "extensions/Chartwork/model/value_list.h"

#include <cstdint>

class CGModuleDocument;

constexpr uint32_t kCGTextValueListClassTag = 0x16D8042;
// How the contents registers the kind of a text list, and the kind flags that ask the
// contents for one (a text list, made when missing).
constexpr uint16_t kValueListKindText = 0x40;
constexpr uint16_t kValueListKindCreate = 0x80;
// How wide the texts of parts rendered again may be: numbers, then time points and ranges.
constexpr int32_t kCgRenderNumberLimit = 10;
constexpr int32_t kCgRenderTimeLimit = 1000;
constexpr int32_t kCgRenderNoLimit = 0x7FFFFFFF;
// The character style property of the document's default text style, and a part's colour.
constexpr uint32_t kPropCgCharStyle = 0x1474042;
constexpr uint32_t kPropCgPartColour = 0x7D02A;
// The text style a part's characters take from the series.
constexpr uint32_t kPropCgPartCharStyle = 0x147411A;

class CGTextValueList : public CGValueList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGTextValueList(CGContents* contents, uint32_t tag, CGSeries* series);
    CGTextValueList(const RItem& item, TClassInstanceSize size);

    // The entry at index (1-based); an empty one past the end.
    TGTextValue EntryAt(int32_t index);
    // The small-text part of the entry; 0 for none or an index out of range.
    int32_t GetSTTextIndex(int32_t index);

    // The text of the entry: in the list's own format (0) the part's text, in another the
    // number formatted afresh (a text entry always answers its part). Null past the end and
    // for an entry without value.
    CStr* GetTextAt(int32_t index, CStr* into, uint16_t format) override;
    // A text list never finds a text equal: SetValues rebuilds from the first text on.
    bool EqualString(int32_t, const TValue*) override { return false; }
    // Appends an entry with its part; 0 when the list is full (the user is told).
    int32_t InsertInOrder(const TValue* value, uint16_t textStyle) override;
    using CGValueList::InsertInOrder;
    int32_t AppendedElementBytes() const override { return int32_t(sizeof(TGTextValue)); }
    // Removes the entry and its part.
    void DeleteAt(int32_t index) override;
    // A new format renders every number, time point and time range part again.
    void SetPicFormat(int16_t format) override;
    void UpdateSmallTextParts();

    // Besides the formula and number-format properties of every value list, any other property
    // is that of the entries' parts: a part code (TGSel) with an index names one entry, else
    // every entry with a part is asked (with `all` each answers on its own). A list value is
    // handed out element by element, any other value to every entry. What the parts refuse is
    // the value list's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool all) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The making pass copies the entries with copies of their parts into the target's module
    // document; the transfer pass moves the parts (a part that cannot move is dropped).
    CObject* Clone(TClonePB* pb) override;

protected:
    // By entry: a text reference its string, else by kind an empty value, a number, a time
    // range, a time point or the entry's text.
    void AddFormulaConstants(TValueList* constants) override;

private:
    CGModuleDocument* Module() const;
    // A formula now gives the series' labels: its displayer shows the formula's texts, over the
    // values unless the series chose a placement.
    void LabelsFromFormula();
    // The entries a part code names: one entry for a non-zero index, else all of them.
    void EntriesNamed(const TValue* parameter, int32_t* first, int32_t* last);
    bool IsNumberFormatTag(uint32_t tag) const;
    CGSelObject* PartOwner() const;
    void StoreEntry(int32_t index, const TGTextValue& entry);
    // The part's text in the list's format, at most `limit` wide, coloured for entry `index`.
    void RenderNumber(uint32_t part, double number, int32_t limit, int32_t index);
    // The colour the format answered (a draw style) colours the part; without one the part
    // takes the series' text style for the entry.
    void ColourPart(uint32_t part, int32_t colour, int32_t index);
    void RenderTime(uint32_t part, double days, uint16_t kind, int32_t limit);
};
