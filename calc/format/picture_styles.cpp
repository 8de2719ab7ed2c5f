#include "calc/format/picture_styles.h"

#include "calc/format/complete_picture.h"
#include "calc/format/picture_sections.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

#include <cstring>

namespace {

// String n of the colour names, empty when the resources lack it.
std::u16string ColourName(int n) {
    TempRef<CStr> name;
    name.Attach(ResGetString(kStrListPictColourNames, n, nullptr, nullptr));
    return name.Get() ? name.Get()->ToUTF16() : std::u16string();
}

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (LowerPictChar(a[k]) != LowerPictChar(b[k])) return false;
    return true;
}

// An index a 16-bit slot of a picture can keep, else the use given back and 0.
int16_t Kept(CStyleList* list, int32_t index) {
    if (index > 0 && index <= INT16_MAX) return static_cast<int16_t>(index);
    if (index > 0) list->DeleteAt(index);
    return 0;
}

// The fill style of colour k under its name in the user's language, one use for the caller:
// the document's (or an inherited one's) style of that name, else a new one of that colour.
int16_t ColourFillStyle(int k, CMivoDocument* document) {
    CDrawStyleList* styles = document->DrawStyleList();
    if (!styles) return 0;
    std::u16string local = ColourName(kPictColourCount + 1 + k);
    if (local.empty()) local = ColourName(1 + k);
    if (local.empty()) return 0;
    const CStr name(local.c_str());
    if (const int32_t found = styles->AquireNamedStyle(name, kCFillStyleClassTag, 0x1))
        return Kept(styles, found);
    const TDirectColor colour{kColorRGB, (k & 4) ? kComponentFull : uint16_t(0),
                              (k & 2) ? kComponentFull : uint16_t(0),
                              (k & 1) ? kComponentFull : uint16_t(0)};
    TTaggedMallocAccess data(0);
    data.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
    const uint8_t printed = 0;
    data.SetTypedData(kFillPropNonPrinting, kTypeBoolean, &printed, sizeof printed);
    const int32_t index =
        styles->AddStyleElement(kCFillStyleClassTag, kFillRootIndex, &name, data.Buffer(),
                                static_cast<uint32_t>(data.BufferSize()));
    if (index <= 0) return 0;
    // The name holds the new style's own use; the picture takes one more.
    styles->UseFreeAt(index, true);
    return Kept(styles, index);
}

// The name of the style at the index of the list, empty for an unnamed or missing one.
std::u16string StyleName(CStyleList* list, int16_t index) {
    if (!list || index <= 0) return std::u16string();
    CStyle* style = nullptr;
    try {
        style = list->StyleAt(index, 0);
    } catch (CException* e) {
        e->Release();
        return std::u16string();
    }
    if (!style || !style->Named()) return std::u16string();
    TempRef<CStr> name;
    name.Attach(style->Name(nullptr));
    return name.Get() ? name.Get()->ToUTF16() : std::u16string();
}

// The style lists of a document given as a plain document, or null.
CMivoDocument* MivoOf(CDocument* document) {
    return dynamic_cast<CMivoDocument*>(document);
}

// Walks the style indexes of the number sections of a picture in memory.
template <typename F>
void ForEachStyleSlot(TCompletePicture* picture, F f) {
    const TPictSections sections = SplitPictSections(picture);
    for (const uint8_t* section : sections.numbers) {
        auto* field = const_cast<uint8_t*>(section) + kSectionHeaderBytes + section[6];
        if (section[5] & kSectionTextStyle) {
            f(field, false);
            field += 2;
        }
        if (section[5] & kSectionFillStyle) f(field, true);
    }
}

int16_t SlotValue(const uint8_t* field) {
    int16_t index = 0;
    std::memcpy(&index, field, sizeof index);
    return index;
}

void SetSlot(uint8_t* field, int16_t index) {
    std::memcpy(field, &index, sizeof index);
}

} // namespace

TPictStyleRef ResolvePictStyleName(const std::u16string& name, bool neutral,
                                   CMivoDocument* document) {
    TPictStyleRef ref;
    if (!document || name.empty()) return ref;
    const CStr str(name.c_str());
    if (neutral) {
        for (int k = 0; k < kPictColourCount; ++k) {
            const std::u16string colour = ColourName(1 + k);
            if (!colour.empty() && SameIgnoringCase(colour, name)) {
                ref.fill = ColourFillStyle(k, document);
                return ref;
            }
        }
    }
    if (CDrawStyleList* fills = document->DrawStyleList()) {
        if (const int32_t found = fills->AquireNamedStyle(str, kCFillStyleClassTag, 0x1)) {
            ref.fill = Kept(fills, found);
            return ref;
        }
    }
    if (neutral) return ref;
    if (CTextStyles* texts = document->TextStyles())
        if (const int32_t found = texts->AquireNamedStyle(str, kCCharStyleClassTag, 0x1))
            ref.text = Kept(texts, found);
    return ref;
}

void ReleasePictStyles(const TPictStyleRef& styles, CMivoDocument* document) {
    if (!document) return;
    if (styles.fill > 0 && document->DrawStyleList())
        document->DrawStyleList()->DeleteAt(styles.fill);
    if (styles.text > 0 && document->TextStyles()) document->TextStyles()->DeleteAt(styles.text);
}

std::u16string PictFillStyleName(int16_t fill, bool neutral, bool styleNames,
                                 CMivoDocument* document) {
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    if (!styles || fill <= 0) return std::u16string();
    if (!neutral || styleNames) return StyleName(styles, fill);
    // The colour name whose colour the fill's is nearest to: each component full or none.
    int k = 7;
    TValue value;
    TDirectColor colour;
    if (styles->GetFillStyleProp(fill, kFillPropColor, &value, false) >= 0 &&
        ColorOfValue(&value, &colour) && !colour.IsTransparent()) {
        TRGBColor rgb;
        colour.ConvertToRGB(&rgb);
        k = ((rgb.red & 0x8000) ? 4 : 0) | ((rgb.green & 0x8000) ? 2 : 0) |
            ((rgb.blue & 0x8000) ? 1 : 0);
    }
    return ColourName(1 + k);
}

std::u16string PictTextStyleName(int16_t text, CMivoDocument* document) {
    return StyleName(document ? document->TextStyles() : nullptr, text);
}

void TCompletePicture::Transfer(CDocument* from, CDocument* to, uint16_t flags) {
    if (flags & kTransferKeepStyles) return;
    CMivoDocument* source = MivoOf(from);
    CMivoDocument* target = MivoOf(to);
    ForEachStyleSlot(this, [&](uint8_t* field, bool fill) {
        const int16_t index = SlotValue(field);
        if (index <= 0) return;
        CStyleList* theirs = nullptr;
        CStyleList* ours = nullptr;
        if (source)
            theirs = fill ? static_cast<CStyleList*>(source->DrawStyleList())
                          : static_cast<CStyleList*>(source->TextStyles());
        if (target)
            ours = fill ? static_cast<CStyleList*>(target->DrawStyleList())
                        : static_cast<CStyleList*>(target->TextStyles());
        int32_t moved = 0;
        if (theirs && ours) {
            try {
                moved = ours->Transfer(theirs, index, kStyleTransferBetweenLists, 0);
            } catch (CException* e) {
                // A style that cannot come over leaves the section without it.
                e->Release();
                moved = 0;
            }
        }
        SetSlot(field, ours ? Kept(ours, moved) : 0);
    });
}

void TCompletePicture::FreeReferences(CDocument* document) {
    CMivoDocument* owner = MivoOf(document);
    if (!owner) return;
    ForEachStyleSlot(this, [&](uint8_t* field, bool fill) {
        const int16_t index = SlotValue(field);
        if (index <= 0) return;
        TPictStyleRef ref;
        (fill ? ref.fill : ref.text) = index;
        ReleasePictStyles(ref, owner);
    });
}
