/*
 * Rewrites the fonts that a sheet's character styles name themselves, and supplies the names,
 * lists and titles the replace dialog shows. Both states take counted fonts from the list's
 * entries when built, gather their families once each, then let the Choose methods narrow the
 * choice that the Add methods report. Replace reads each style's own font, finds a face in the
 * wanted family by typeface name, falls back to that family's default face, and passes the pair to
 * SetStyleFont, which records the change. A choice must be set before Replace. Families are
 * compared by displayed name, fonts by object identity, so the two tests are not interchangeable.
 */
#include "text/styles/replace_font_state.h"

#include "components/styles/style_list.h"
#include "components/styles/style_record.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/compare_bits.h"
#include "core/services/atoms.h"
#include "core/services/list_provider.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/typography/font_interfaces.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/fonts_list.h"
#include "text/styles/text_styles.h"

#include <algorithm>

namespace {

std::u16string AtomText(uint32_t atom) {
    if (atom == 0) return {};
    try {
        CStr text;
        AcquireStringAtoms()->GetString(atom, &text);
        return text.ToUTF16();
    } catch (CException* e) {
        e->Release(); // no string table, or an atom it does not know: no name
        return {};
    }
}

// The name as menus show it.
std::u16string Displayed(const std::u16string& name) {
    // An empty name is returned without asking the font service, and without a service the raw
    // name is kept. Names made here are thus comparable with each other, but may differ from the
    // raw text of the atom.
    if (name.empty()) return name;
    CStr text(name.c_str());
    TempRef<TPX::IFontService> service(TPX::AcquireFontService());
    if (service) service->DisplayName(&text);
    return text.ToUTF16();
}

// The font's access; a null font throws 0x80041018, one without names the missing-interface
// exception.
TempRef<TPX::IFontAccess> AccessOf(IVLUnknown* font) {
    if (!font) ThrowError(kStatusMissing);
    return TempRef<TPX::IFontAccess>(font, TPX::IID_IFontAccess);
}

// The font's family as its root interface (one reference), or null.
IVLUnknown* AcquireFamilyOf(IVLUnknown* font) {
    TempRef<TPX::IFontAccess> access(AccessOf(font));
    return access->AcquireFamily(IID_IVLUnknown);
}

// Two different objects count as one family when their displayed names are equal. A family without
// a name equals just itself, because two empty names prove nothing; two unnamed families therefore
// both enter a set built by AddFamily.
bool SameFamily(IVLUnknown* a, IVLUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    const std::u16string name = FamilyName(a);
    return !name.empty() && name == FamilyName(b);
}

// Adds the family (one reference taken) unless the set has it.
void AddFamily(std::vector<TempRef<IVLUnknown>>* set, IVLUnknown* family) {
    if (!family) return;
    for (const auto& f : *set)
        if (SameFamily(f.Get(), family)) return;
    TempRef<IVLUnknown> held;
    held.Assign(family);
    set->push_back(held);
}

// The value becomes a list at the first append, so with nothing to add it stays as the caller
// passed it. A value that already is a list is extended, which lets several calls fill the same
// one.
void AppendObject(TValue* out, IVLUnknown* object) {
    if (!out || !object) return;
    auto* list = static_cast<TValueList*>(out);
    if (out->Kind() != kKindList) list->SetList(4);
    TValue element(object);
    list->AddElement(&element, true);
}

void AppendText(TValue* out, const std::u16string& text) {
    if (!out) return;
    auto* list = static_cast<TValueList*>(out);
    if (out->Kind() != kKindList) list->SetList(4);
    TempRef<CStr> string(new CStr(text.c_str()));
    TValue element(string.Get(), kTypeCStr);
    list->AddElement(&element, true);
}

void SetText(TValue* out, const std::u16string& text) {
    if (!out) return;
    TempRef<CStr> string(new CStr(text.c_str()));
    out->Set(string.Get(), kTypeCStr);
}

// The value as a family (one reference): a family object, or a font whose family is asked.
IVLUnknown* AcquireFamilyOfValue(const TValue* value) {
    // The family interface is tried first, then the font interface, so the dialog may hand over
    // either kind of object. Both ways return the root interface, the form in which the states
    // keep their families. A value that is neither gives null.
    if (!value) return nullptr;
    if (IVLUnknown* family = value->AcquireInterface(TPX::IID_IFontFamily)) {
        IVLUnknown* root = family->AcquireInterface(IID_IVLUnknown);
        family->Release();
        return root;
    }
    TempRef<IVLUnknown> font(value->AcquireInterface(TPX::IID_IFontAccess));
    return font ? AcquireFamilyOf(font.Get()) : nullptr;
}

// The texts of a value: its string, or each string of a list.
std::vector<std::u16string> TextsOf(const TValue* value) {
    std::vector<std::u16string> texts;
    if (!value || value->IsEmpty()) return texts;
    if (value->Kind() == kKindList) {
        const int32_t count = TValueList::CountOf(value);
        // List elements count from 1. An element that yields no string is dropped, so there can be
        // fewer texts than elements; callers that test for exactly one text count what could be
        // read.
        for (int32_t i = 1; i <= count; ++i) {
            TempRef<TValue> element(static_cast<const TValueList*>(value)->NthElement(i));
            TempRef<CStr> text(element ? element->AcquireStr() : nullptr);
            if (text) texts.push_back(text->ToUTF16());
        }
        return texts;
    }
    TempRef<CStr> text(value->AcquireStr());
    if (text) texts.push_back(text->ToUTF16());
    return texts;
}

// The default typeface of a family (one reference), or null.
IVLUnknown* AcquireDefaultFace(IVLUnknown* family) {
    TempRef<IVLUnknown> f(family ? family->AcquireInterface(TPX::IID_IFontFamily) : nullptr);
    if (!f) return nullptr;
    return static_cast<TPX::IFontFamily*>(f.Get())->AcquireMatchingInstance(0, nullptr, 0,
                                                                            IID_IVLUnknown);
}

// The typeface of the family with that name (one reference), or null.
IVLUnknown* AcquireNamedFace(IVLUnknown* family, const std::u16string& name) {
    TempRef<IVLUnknown> f(family ? family->AcquireInterface(TPX::IID_IFontFamily) : nullptr);
    if (!f || name.empty()) return nullptr;
    auto* fam = static_cast<TPX::IFontFamily*>(f.Get());
    TempRef<CStr> text(new CStr(name.c_str()));
    uint32_t atom = 0;
    try {
        atom = AcquireStringAtoms()->Lookup(text.Get());
    } catch (CException* e) {
        e->Release(); // no string table: asked by the name only
    }
    // The atom is the first way to the face. When the atom is 0, or the family has no face under
    // it, the search goes on with the name as a string value, so a failed atom lookup does not yet
    // mean that the face is missing.
    if (atom != 0)
        if (IVLUnknown* face = fam->AcquireTypeFaceByAtom(atom, IID_IVLUnknown)) return face;
    const TValue named(text.Get(), kTypeCStr);
    return fam->AcquireTypeFaceByName(&named, IID_IVLUnknown);
}

// The chosen-font instance of the entry at the position (one reference); a position out of
// range is skipped (null), an entry without a font throws 0x80041018.
IVLUnknown* AcquireEntryFont(CFontsListList* list, int32_t position) {
    const TFontsListEntry* entry = list ? list->EntryAt(position) : nullptr;
    if (!entry) return nullptr;
    if (!entry->instance) ThrowError(kStatusMissing);
    // The entry keeps its own reference; this one belongs to the caller, whose TempRef releases
    // it.
    entry->instance->AddRef();
    return entry->instance;
}

// The own font of the style (its descriptor's instance, one reference), or null when the
// style's record names none.
IVLUnknown* AcquireOwnFont(CTextStyles* sheet, CCharStyle* style) {
    int32_t reference = 0;
    {
        TStyleOwnData own(style);
        // A style whose own record names no font ends here with null. Both Replace methods skip
        // such a style, so a font it gets from elsewhere is not written into it as an override.
        if (!ReadOwn(own.Get(), kCharPropFont, kTypeTextStyleRef, &reference)) return nullptr;
    }
    // The stored reference carries more than the index, so it is masked before the sheet is asked
    // for the descriptor.
    CFontDescriptor* descriptor =
        sheet->FontAt(static_cast<int32_t>(static_cast<uint32_t>(reference) & kStyleIndexMask));
    return descriptor ? descriptor->AcquireInstance(IID_IVLUnknown) : nullptr;
}

bool SameFont(IVLUnknown* a, IVLUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // Pointers to different interfaces of one object may differ, so both sides are brought to the
    // root interface before they are compared. This is identity, not equality of names: two
    // separate instances with the same names are different fonts here.
    TempRef<IVLUnknown> ra(a->AcquireInterface(IID_IVLUnknown));
    TempRef<IVLUnknown> rb(b->AcquireInterface(IID_IVLUnknown));
    return ra.Get() == rb.Get();
}

} // namespace

// ---- names ----

std::vector<TempRef<IVLUnknown>> InstalledFonts(int32_t most) {
    std::vector<TempRef<IVLUnknown>> fonts;
    TempRef<IVLUnknown> list(
        TPX::AcquireApplicationFontList(TPX::kPropInstalledFamilies, Sorvex::IID_IListProvider));
    if (!list) {
        // No application (or it does not answer): the service's own list.
        TempRef<TPX::IFontService> service(TPX::AcquireFontService());
        if (service) list.Attach(service->AcquireFamiliesList(Sorvex::IID_IListProvider));
    }
    if (!list) return fonts;
    auto* families = static_cast<Sorvex::IListProvider*>(list.Get());
    // The limit applies to the families looked at, not to the fonts returned. With `most` 3 and
    // five families of which the second gives no font, positions 0 to 2 are read and two fonts
    // come back. This provider counts from 0, unlike the value lists.
    const int32_t count = std::min(families->Count(), most);
    for (int32_t i = 0; i < count; ++i) {
        TValue element;
        families->GetAt(i, &element);
        TempRef<IVLUnknown> family(element.AcquireInterface(TPX::IID_IFontFamily));
        if (!family) continue;
        TempRef<IVLUnknown> font(
            static_cast<TPX::IFontFamily*>(family.Get())
                ->AcquireMatchingInstance(0, nullptr, 0, TPX::IID_IFontAccess));
        if (font) fonts.push_back(std::move(font));
    }
    return fonts;
}

std::u16string FontFamilyName(IVLUnknown* font) {
    TempRef<IVLUnknown> access(font ? font->AcquireInterface(TPX::IID_IFontAccess) : nullptr);
    if (!access) return {};
    return Displayed(AtomText(static_cast<TPX::IFontAccess*>(access.Get())->FamilyAtom()));
}

// Unlike the family name, this one is the raw text of the atom and does not pass through the font
// service. The Replace methods hand it to AcquireNamedFace, which turns the text back into an
// atom; a displayed form might not be found there.
std::u16string FontTypeFaceName(IVLUnknown* font) {
    TempRef<IVLUnknown> access(font ? font->AcquireInterface(TPX::IID_IFontAccess) : nullptr);
    if (!access) return {};
    return AtomText(static_cast<TPX::IFontAccess*>(access.Get())->TypeFaceAtom());
}

std::u16string FamilyName(IVLUnknown* family) {
    TempRef<IVLUnknown> f(family ? family->AcquireInterface(TPX::IID_IFontFamily) : nullptr);
    if (!f) return {};
    return Displayed(AtomText(static_cast<TPX::IFontFamily*>(f.Get())->FamilyAtom()));
}

std::u16string ListedNamesTitle(const std::vector<std::u16string>& names) {
    auto text = [](int32_t entry) {
        CStr s;
        ResGetString(entry, kFontListTexts, nullptr, &s);
        return s.ToUTF16();
    };
    // The order of the four texts must follow the members of TListedNamesTexts: name, comma, last
    // of many, last of two. They are all strings, so a swap would compile and give wrong titles.
    return ListedNamesTitle(names, {text(kFontListTextTitleName), text(kFontListTextTitleComma),
                                    text(kFontListTextTitleLastOfMany),
                                    text(kFontListTextTitleLastOfTwo)});
}

std::u16string ListedNamesTitle(const std::vector<std::u16string>& names,
                                const TListedNamesTexts& texts) {
    auto replace = [](std::u16string* in, const std::u16string& marker, const std::u16string& by) {
        const size_t at = in->find(marker);
        if (at != std::u16string::npos) in->replace(at, marker.size(), by);
    };
    // Each name is appended with its separator marker still open, because the right separator is
    // known once it is clear whether another name follows. With the name text "^1^0" and the names
    // A, B, C, the result grows from "^1A" to "A^1B" to "A, B^1C", and the last marker then
    // becomes the text before the last of many. With one name the marker is simply removed.
    std::u16string result;
    for (size_t i = 0; i < names.size(); ++i) {
        // The separator left open before this name: none before the second, a comma later.
        replace(&result, u"^1", i < 2 ? std::u16string() : texts.comma);
        std::u16string one = texts.name;
        replace(&one, u"^0", names[i]);
        result += one;
    }
    replace(&result, u"^1",
            names.size() == 2  ? texts.lastOfTwo
            : names.size() > 2 ? texts.lastOfMany
                               : std::u16string());
    return result;
}

// ---- the common part ----

void TReplaceFontState::SetStyleFont(CTextStyles* sheet, CCharStyle* style, IVLUnknown* before,
                                     IVLUnknown* face) {
    const TValue value(face);
    int32_t status = 0;
    {
        TStyleOwnData own(style);
        status =
            style->SetStyleProp(kCharPropFont, &value, nullptr, own.Get(), kInvalMetricsDropped);
    }
    // A positive status means that the record changed. Zero or a negative one leaves here, so the
    // style is neither invalidated nor listed among the changes.
    if (status <= 0) return;
    // What the style stored of the old font's metrics goes with it.
    style->MetricsChanged(kCharPropFont);
    style->Invalidate(kCharPropFont, kInvalMetricsDropped);
    style->IncDirty();
    // The texts in the style (named or not) lay out and draw anew in the new font.
    style->TriggerDocuStyleChanged();
    TFontReplacement change;
    change.style = style;
    change.before.Assign(before);
    // The new font is read back through the style's record, the way the callers got `before`, so
    // both ends of the change are instances the sheet's descriptors supplied, not the face that
    // was asked for.
    change.after.Attach(AcquireOwnFont(sheet, style));
    changes.push_back(change);
}

// ---- the family ----

TReplaceFamilyState::TReplaceFamilyState(CFontsListList* list,
                                         const std::vector<int32_t>& positions) {
    bool missing = false;
    for (int32_t position : positions) {
        TempRef<IVLUnknown> font(AcquireEntryFont(list, position));
        if (!font) continue;
        TempRef<TPX::IFontAccess> access(AccessOf(font.Get()));
        const std::u16string name = FontFamilyName(font.Get());
        // These names are more than title text: Replace tests the family name of a style's font
        // against them. Selecting fonts of the families A, B and A leaves two names. The sort
        // below serves the order of display; the search in Replace does not depend on it.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        TempRef<IVLUnknown> family(access->AcquireFamily(IID_IVLUnknown));
        AddFamily(&families, family.Get());
        missing = missing || FontIsMissing(font.Get());
    }
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return CStr(a.c_str()).Compare(CStr(b.c_str())) == kCompareLess;
    });
    // A single family with a missing font is preset as the choice, so AddCandidates offers it and
    // ChooseFamily reports no change when the same family is picked. With several families nothing
    // is preset and the user has to choose.
    if (missing && families.size() == 1) chosen = families.front();
}

void TReplaceFamilyState::AddCandidates(TValue* out) {
    if (chosen) {
        AppendObject(out, chosen.Get());
        return;
    }
    for (const auto& family : families)
        AppendObject(out, family.Get());
}

bool TReplaceFamilyState::ChooseFamily(const TValue* value) {
    TempRef<IVLUnknown> family(AcquireFamilyOfValue(value));
    if (!family) return false;
    // Choosing the same family again, even as another object, keeps the held one and reports no
    // change. A value without a family also returns false and leaves an earlier choice in place.
    if (chosen && SameFamily(chosen.Get(), family.Get())) return false;
    chosen = family;
    return true;
}

bool TReplaceFamilyState::AddCurrentChoice(TValue* out) {
    IVLUnknown* family = chosen ? chosen.Get() : families.size() == 1 ? families[0].Get() : nullptr;
    if (!family || !out) return false;
    out->Set(family);
    return true;
}

void TReplaceFamilyState::AddTitle(TValue* out) {
    SetText(out, ListedNamesTitle(names));
}

void TReplaceFamilyState::Replace(CFontsListList* list) {
    CTextStyles* sheet = list ? list->Owner() : nullptr;
    if (!chosen || !sheet) return;
    changes.clear();
    for (CCharStyle* style : SheetCharStyles(sheet)) {
        TempRef<IVLUnknown> font(AcquireOwnFont(sheet, style));
        if (!font) continue;
        // Matching by family name reaches beyond the selected entries. If just the regular face of
        // family A was selected, a style on A Bold is changed too: it gets the chosen family's
        // Bold, or its default face when it has no Bold.
        if (std::find(names.begin(), names.end(), FontFamilyName(font.Get())) == names.end())
            continue;
        TempRef<IVLUnknown> face(AcquireNamedFace(chosen.Get(), FontTypeFaceName(font.Get())));
        if (!face) face.Attach(AcquireDefaultFace(chosen.Get()));
        if (!face || SameFont(face.Get(), font.Get())) continue;
        SetStyleFont(sheet, style, font.Get(), face.Get());
    }
    // The font uses are brought up to date once, after the last style has its new font.
    sheet->ValidateFontUses();
}

// ---- the typeface ----

TReplaceTypeFaceState::TReplaceTypeFaceState(CFontsListList* list,
                                             const std::vector<int32_t>& positions) {
    bool missing = false;
    for (int32_t position : positions) {
        TempRef<IVLUnknown> font(AcquireEntryFont(list, position));
        if (!font) continue;
        missing = missing || FontIsMissing(font.Get());
        fonts.push_back(font);
    }
    for (const auto& font : fonts) {
        TempRef<IVLUnknown> family(AcquireFamilyOf(font.Get()));
        AddFamily(&families, family.Get());
    }
    // Whenever `chosen` is set, `families` holds just that family: here because there is one, in
    // ChooseFamily because the set is rebuilt. AddCandidates and AddCurrentChoice rely on this and
    // read `families` without looking at `chosen`.
    if (missing && families.size() == 1) chosen = families.front();
}

IVLUnknown* TReplaceTypeFaceState::AcquireFace(IVLUnknown* family, const std::u16string& name) {
    return AcquireNamedFace(family, name);
}

void TReplaceTypeFaceState::AddCandidates(TValue* out) {
    for (const auto& family : families)
        AppendObject(out, family.Get());
}

bool TReplaceTypeFaceState::ChooseFamily(const TValue* value) {
    TempRef<IVLUnknown> family(AcquireFamilyOfValue(value));
    if (!family) return false;
    if (chosen && SameFamily(chosen.Get(), family.Get())) return false;
    chosen = family;
    families.clear();
    families.push_back(family);
    return true;
}

void TReplaceTypeFaceState::AddFamilyItems(TValue* out) {
    for (const auto& family : families) {
        TempRef<IVLUnknown> f(family->AcquireInterface(TPX::IID_IFontFamily));
        if (f) static_cast<TPX::IFontFamily*>(f.Get())->AppendTypeFaceNames(out);
    }
}

void TReplaceTypeFaceState::AddTypefaceNames(TValue* out) {
    if (!out) return;
    if (chosenTypeface) {
        for (const std::u16string& name : TextsOf(chosenTypeface.Get()))
            AppendText(out, name);
        return;
    }
    for (const auto& font : fonts) {
        std::u16string name = FontTypeFaceName(font.Get());
        // With a chosen family, the name shown is that of the face Replace would pick, found by
        // the same two steps. For selected faces Bold and Black and a family with Regular as
        // default and Bold, the names are Bold and Regular. Equal names are not merged: there is
        // one for each selected font.
        if (chosen) {
            TempRef<IVLUnknown> face(AcquireFace(chosen.Get(), name));
            if (!face) face.Attach(AcquireDefaultFace(chosen.Get()));
            name = face ? FontTypeFaceName(face.Get()) : std::u16string();
        }
        AppendText(out, name);
    }
}

bool TReplaceTypeFaceState::ChooseTypeface(const TValue* value) {
    // The value is copied, so the caller may change or drop its own. Null removes the choice, and
    // the names come from the selected fonts again. The result is true even when the same typeface
    // is chosen twice.
    chosenTypeface.Attach(value ? new TValue(*value) : nullptr);
    return true;
}

bool TReplaceTypeFaceState::AddCurrentChoice(TValue* out) {
    if (families.size() != 1 || !out) return false;
    std::vector<std::u16string> wanted;
    if (chosenTypeface) {
        wanted = TextsOf(chosenTypeface.Get());
    } else {
        TValue names;
        AddTypefaceNames(&names);
        wanted = TextsOf(&names);
    }
    // Several names (however many differ) leave the choice open.
    if (wanted.size() != 1) return false;
    // The name must exist in the one family. There is no fall back to the default face here, so a
    // typeface the family lacks shows no selection, although Replace would still use the default.
    TempRef<IVLUnknown> face(AcquireFace(families[0].Get(), wanted[0]));
    if (!face) return false;
    out->Set(face.Get());
    return true;
}

void TReplaceTypeFaceState::AddTitle(TValue* out) {
    std::vector<std::u16string> names;
    for (const auto& font : fonts) {
        TempRef<CStr> name(CFontDescriptor::DisplayNameOf(font.Get(), nullptr));
        // A font without a display name still takes its place as an empty text, so the number of
        // names, which decides the separators, equals the number of selected fonts. The order is
        // that of the selection, not sorted.
        names.push_back(name ? name->ToUTF16() : std::u16string());
    }
    SetText(out, ListedNamesTitle(names));
}

void TReplaceTypeFaceState::Replace(CFontsListList* list) {
    CTextStyles* sheet = list ? list->Owner() : nullptr;
    if (!sheet || (!chosen && !chosenTypeface)) return;
    changes.clear();
    const std::vector<std::u16string> chosenNames =
        chosenTypeface ? TextsOf(chosenTypeface.Get()) : std::vector<std::u16string>();
    for (const auto& font : fonts) {
        TempRef<IVLUnknown> family;
        if (chosen)
            family = chosen;
        else
            family.Attach(AcquireFamilyOf(font.Get()));
        if (!family) continue;
        // One chosen name applies to all selected fonts. With no name or several, each font keeps
        // its own typeface name, so choosing just a family turns A Bold into that family's Bold
        // where it has one.
        const std::u16string name =
            chosenNames.size() == 1 ? chosenNames[0] : FontTypeFaceName(font.Get());
        TempRef<IVLUnknown> face(AcquireFace(family.Get(), name));
        if (!face) face.Attach(AcquireDefaultFace(family.Get()));
        if (!face) continue;
        for (CCharStyle* style : SheetCharStyles(sheet)) {
            // The style's font is read anew for each selected font, since an earlier round may
            // have replaced it. Styles are matched by font identity, so other faces of the same
            // family stay as they are, and a style already on the target face is skipped and
            // leaves no change record.
            TempRef<IVLUnknown> own(AcquireOwnFont(sheet, style));
            if (!own || !SameFont(own.Get(), font.Get()) || SameFont(face.Get(), own.Get()))
                continue;
            SetStyleFont(sheet, style, own.Get(), face.Get());
        }
    }
    sheet->ValidateFontUses();
}
