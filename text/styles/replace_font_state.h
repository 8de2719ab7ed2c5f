// Replacing fonts of a document: while the dialog that asks for the new family or typeface is
// up, the list of the document's fonts keeps one of these states. The dialog reads the
// candidates, the current choice and the title through the list's properties and writes the
// user's choice back; once the dialog is confirmed, the state rewrites the font of every
// character style that used one of the selected fonts.
#pragma once

#include "core/kernel/temp_ref.h"

#include <cstdint>
#include <string>
#include <vector>

class CCharStyle;
class CFontsListList;
class CTextStyles;
class IVLUnknown;
class TValue;

// The list texts of the title: one name with ^0 the name and ^1 the separator before it, the
// separator between names, the one before the last of three or more and the one between two.
constexpr int16_t kFontListTexts = 3110;
constexpr int32_t kFontListTextTitleName = 18;
constexpr int32_t kFontListTextTitleComma = 19;
constexpr int32_t kFontListTextTitleLastOfMany = 20;
constexpr int32_t kFontListTextTitleLastOfTwo = 21;

// One style whose font a replacement changed: the font it named before and the one it names
// now (root interfaces, counted), for the undo record.
struct TFontReplacement {
    CCharStyle* style = nullptr; // not counted: the record holds the sheet
    TempRef<IVLUnknown> before;
    TempRef<IVLUnknown> after;
};

class TReplaceFontState {
public:
    virtual ~TReplaceFontState() = default;
    // Rewrites the styles of the list's sheet; a state without a choice changes nothing.
    virtual void Replace(CFontsListList* list) = 0;
    // The families the dialog offers first, appended to `out` as a list of family values.
    virtual void AddCandidates(TValue* out) = 0;
    // The value's family becomes the choice; whether the choice changed.
    virtual bool ChooseFamily(const TValue* value) = 0;
    virtual void AddFamilyItems(TValue*) {}
    virtual void AddTypefaceNames(TValue*) {}
    virtual bool ChooseTypeface(const TValue*) { return false; }
    // The text that names the selected fonts (a string value).
    virtual void AddTitle(TValue* out) = 0;
    // The choice to show selected at first; false when there is none.
    virtual bool AddCurrentChoice(TValue* out) = 0;

    // The styles the last Replace changed, in the order it changed them.
    std::vector<TFontReplacement>& Changes() { return changes; }

protected:
    // Sets the style's own font to `face` (a typeface value); records the change when the
    // style's record changed.
    void SetStyleFont(CTextStyles* sheet, CCharStyle* style, IVLUnknown* before, IVLUnknown* face);

    std::vector<TFontReplacement> changes;
};

// Replaces the family of the selected fonts: each style on one of their families gets the
// chosen family's typeface of the same typeface name (else its default typeface).
class TReplaceFamilyState final : public TReplaceFontState {
public:
    // From the entries of the 1-based positions of the list; an entry without a font throws
    // 0x80041018, a font without names the missing-interface exception.
    TReplaceFamilyState(CFontsListList* list, const std::vector<int32_t>& positions);

    void Replace(CFontsListList* list) override;
    void AddCandidates(TValue* out) override;
    bool ChooseFamily(const TValue* value) override;
    void AddTitle(TValue* out) override;
    bool AddCurrentChoice(TValue* out) override;

    const std::vector<std::u16string>& FamilyNames() const { return names; }
    int32_t FamilyCount() const { return static_cast<int32_t>(families.size()); }
    IVLUnknown* ChosenFamily() const { return chosen.Get(); }

private:
    std::vector<TempRef<IVLUnknown>> families; // each once
    std::vector<std::u16string> names;         // sorted, each once
    TempRef<IVLUnknown> chosen;                // IFontFamily
};

// Replaces the typeface of the selected fonts: the styles on each of them get the chosen
// typeface (by name) of the chosen family, else of the font's own family.
class TReplaceTypeFaceState final : public TReplaceFontState {
public:
    TReplaceTypeFaceState(CFontsListList* list, const std::vector<int32_t>& positions);

    void Replace(CFontsListList* list) override;
    void AddCandidates(TValue* out) override;
    bool ChooseFamily(const TValue* value) override;
    // Each family of the set gives its typeface names.
    void AddFamilyItems(TValue* out) override;
    void AddTypefaceNames(TValue* out) override;
    bool ChooseTypeface(const TValue* value) override;
    void AddTitle(TValue* out) override;
    bool AddCurrentChoice(TValue* out) override;

    int32_t FamilyCount() const { return static_cast<int32_t>(families.size()); }
    IVLUnknown* ChosenFamily() const { return chosen.Get(); }

private:
    // The typeface of `family` for the name (null: none there).
    static IVLUnknown* AcquireFace(IVLUnknown* family, const std::u16string& name);

    std::vector<TempRef<IVLUnknown>> fonts;    // the selected instances, in selection order
    std::vector<TempRef<IVLUnknown>> families; // each once
    TempRef<IVLUnknown> chosen;                // IFontFamily
    TempRef<TValue> chosenTypeface;            // a copy of the chosen value
};

// ---- the names of fonts, as menus show them ----
// The installed font families (at most `most`), each as the plainest font of it
// (TPX::IFontAccess), in the font service's order.
std::vector<TempRef<IVLUnknown>> InstalledFonts(int32_t most);
// The family name of the font (empty when it names none).
std::u16string FontFamilyName(IVLUnknown* font);
// The typeface (style) name of the font within its family.
std::u16string FontTypeFaceName(IVLUnknown* font);
// The name of a family object.
std::u16string FamilyName(IVLUnknown* family);
// The texts a title of names is made of: one name (^0 the name, ^1 the separator in front of
// it), the separator between names, the one before the last of three or more, the one between
// two.
struct TListedNamesTexts {
    std::u16string name, comma, lastOfMany, lastOfTwo;
};
// The title that lists the names ("A", "A and B", "A, B and C"), with the font list's texts.
std::u16string ListedNamesTitle(const std::vector<std::u16string>& names);
std::u16string ListedNamesTitle(const std::vector<std::u16string>& names,
                                const TListedNamesTexts& texts);
