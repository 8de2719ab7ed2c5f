/*
 * Keeps a style sheet's font entry and a live font of the sheet's collection together. InitNewFont
 * starts from a live font and has it write the description. Validate goes the other way, searching
 * the collection with a description read through XTaggedAccessToFontInfo. Both leave one counted
 * reference in `instance` and its generation in `matchGeneration`, which CheckMatchGeneration
 * later compares. Methods that need the live font validate first, while those that read or write
 * elements work on the entry's own data without binding. CharStyleFontName combines the two,
 * trying the description before the live font.
 */
#include "text/styles/font_descriptor.h"

#include "components/styles/style_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "graphics/typography/font_interfaces.h"
#include "storage/documents/mivo_document.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "core/services/atoms.h"
#include "graphics/typography/text_interfaces.h"
#include "text/styles/char_style.h"
#include "text/styles/style_metric_hooks.h"
#include "text/styles/text_styles.h"

#include <cstring>
#include <optional>

namespace {
// The stored type of a four-character code as a description keeps it.
constexpr uint32_t kTypeFourCharCode = 0xA4000;
} // namespace

TClass CFontDescriptor::sClass(kCFontDescriptorClassTag, kCStyleClassTag, 0,
                               &CFontDescriptor::RegisterClass);

namespace {

CObject* MakeFontDescriptor(uintptr_t owner) {
    return new CFontDescriptor(reinterpret_cast<const CObject*>(owner));
}

// The sheet's font collection sends no notices while a descriptor binds itself: the document's
// style notifications are held, unless somebody holds them already.
class TFontCollectionQuiet {
public:
    // When the notifications are already suspended, the optional stays empty, so the earlier
    // holder alone decides when they resume. A descriptor without a list or document suspends
    // nothing.
    explicit TFontCollectionQuiet(const CFontDescriptor* descriptor) {
        CStyleList* list = descriptor->List();
        CMivoDocument* document = list ? list->StyleDocument() : nullptr;
        if (document && !document->StyleNotificationsSuspended()) suspender.emplace(document);
    }

private:
    std::optional<TStyleNotificationSuspender> suspender;
};

bool IsTextValue(const TValue& value) {
    return value.Type() == kTypeCStr || value.Type() == kTypeUnicodeText;
}

// Whether a property's parameter names the description: a tag value 0x147E817.
bool IsDescriptionParameter(const TValue* parameter) {
    return parameter && parameter->Type() == kTypeTag &&
           static_cast<uint32_t>(parameter->payload) == kFontDescriptionParam;
}

} // namespace

IVLUnknown* XTaggedAccessToFontInfo::AcquireInterface(const TGUID& iid) {
    // Only these two interfaces are answered, and the reference added here belongs to the caller.
    if (iid != IID_IVLUnknown && iid != TPX::IID_IFontLookupInfo) return nullptr;
    AddRef();
    return this;
}

int32_t XTaggedAccessToFontInfo::Release() {
    // The count starts at 1 for the creator, so the release that finds 1 is the last one. The
    // object is gone after the delete, hence the literal 0 instead of reading the member.
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

bool XTaggedAccessToFontInfo::Has(uint32_t tag) {
    int32_t size = 0;
    return entry && entry->Find(tag, &size, nullptr, false);
}

bool XTaggedAccessToFontInfo::GetValue(uint32_t tag, TValue* out) {
    return entry && out && entry->GetValue(tag, out, 0, 0);
}

template <class T>
bool XTaggedAccessToFontInfo::ReadSized(uint32_t tag, uint32_t type, T* out) {
    // With no entry or no place for the result, every width reads as missing.
    if (!entry || !out) return false;
    int32_t size = 0;
    uint32_t stored = 0;
    const void* data = entry->Find(tag, &size, &stored, false);
    if (!data) return false;
    // An element of exactly the wanted width is copied byte for byte, whatever type it was stored
    // with. GetShort on a 2-byte element ends here, but GetInteger on the same element sees 2
    // against 4 and goes on to the conversion.
    if (size == static_cast<int32_t>(sizeof(T))) {
        std::memcpy(out, data, sizeof(T));
        return true;
    }
    // Another width: what the value converts to, when it converts.
    TValue value;
    if (!entry->GetValue(tag, &value, 0, 0) || value.IsEmpty()) return false;
    TValue* converted = nullptr;
    try {
        // A conversion that throws counts as an element that cannot be read. The exception is
        // released here, so the font search sees false and not an error.
        converted = value.Convert(type);
    } catch (CException* e) {
        e->Release();
        return false;
    }
    if (!converted) return false;
    // The converted value is used only when it has the requested type, since the payload is then
    // narrowed to T without a further check. Its reference is released whether or not it was used.
    const bool read = converted->Type() == type;
    if (read) *out = static_cast<T>(converted->payload);
    converted->Release();
    return read;
}

bool XTaggedAccessToFontInfo::GetShort(uint32_t tag, int16_t* out) {
    return ReadSized(tag, kTypeInt16, out);
}

bool XTaggedAccessToFontInfo::GetInteger(uint32_t tag, int32_t* out) {
    return ReadSized(tag, kTypeUInt32, out);
}

bool XTaggedAccessToFontInfo::GetLong(uint32_t tag, int32_t* out) {
    uint32_t code = 0;
    // The code is read into a local first, so a null `out` still learns whether the element reads
    // as a code, where GetShort and GetInteger answer false.
    if (!ReadSized(tag, kTypeFourCharCode, &code)) return false;
    if (out) *out = static_cast<int32_t>(code);
    return true;
}

CStr* XTaggedAccessToFontInfo::GetName(uint32_t tag) {
    if (!entry) return nullptr;
    // A cache shared with a holder is replaced rather than overwritten.
    if (cache.Get() && cache->RefCount() > 1) cache.Clear();
    // The cache holds one reference and each caller gets another. While a caller keeps its string
    // the count is at least 2, so the next call starts a new string and the text already handed
    // out does not change under its holder.
    if (!cache.Get()) cache.Attach(new CStr);
    if (!entry->GetString(tag, cache.Get(), kStrEncodingUTF16, 0)) return nullptr;
    cache->AddRef();
    return cache.Get();
}

void CFontDescriptor::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeFontDescriptor);
    gConstructorList->AddParameter(maker, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
}

CFontDescriptor::CFontDescriptor(const CObject* owner) : CStyle(owner) {}

CFontDescriptor::~CFontDescriptor() {
    DropInstance();
}

void CFontDescriptor::DropInstance() {
    // Clearing the pointer afterwards lets the destructor or another binding call this again
    // without releasing twice.
    if (instance) instance->Release();
    instance = nullptr;
}

TPX::IFontInstanceCollection* CFontDescriptor::Collection() const {
    // A descriptor in no list, or in a list that is no text style sheet, has no collection.
    auto* sheet = dynamic_cast<CTextStyles*>(List());
    return sheet ? sheet->FontCollection() : nullptr;
}

void CFontDescriptor::ReadGeneration() {
    // Needs a bound `instance`; InitNewFont and Validate both set it just before calling.
    TempRef<IVLUnknown> face(instance->AcquireInterface(TPX::IID_IFontInstance));
    if (!face) ThrowMissingInterface(TPX::IID_IFontInstance);
    matchGeneration = static_cast<TPX::IFontInstance*>(face.Get())->GetGeneration();
}

void CFontDescriptor::InitNewFont(IVLUnknown* font) {
    TFontCollectionQuiet quiet(this);
    if (!font) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> access(font->AcquireInterface(TPX::IID_IFontAccess));
    if (!access) ThrowMissingInterface(TPX::IID_IFontAccess);
    // The new instance is acquired before the old one is dropped, so a failure up to this point
    // leaves the earlier binding in place.
    IVLUnknown* inCollection = static_cast<TPX::IFontAccess*>(access.Get())
                                   ->AcquireInstance(Collection(), TPX::IID_IFontAccess);
    if (!inCollection) ThrowError(kStatusMissing);
    DropInstance();
    // Takes over the reference AcquireInstance returned; DropInstance gives it back.
    instance = static_cast<TPX::IFontAccess*>(inCollection);
    ReadGeneration();
    {
        // The inner block ends the use of the entry's data before the style is validated.
        TStyleOwnData own(this);
        if (own.Get()) instance->Describe(own.Get());
    }
    // The base version is called on purpose: the font is already bound, while this class's
    // override could drop it and search again from the description.
    CStyle::Validate(0);
}

void CFontDescriptor::Validate(uint16_t) {
    // A valid descriptor keeps its font, so repeated calls cost no search.
    if (IsValid()) return;
    TFontCollectionQuiet quiet(this);
    CStyle::Validate(0);
    DropInstance();
    // Declared before `info`, which holds a bare pointer into this data, so that it is destroyed
    // after it.
    TStyleOwnData own(this);
    if (own.Get()) own.Get()->Remove(kFontElementMatch);
    TPX::IFontInstanceCollection* collection = Collection();
    if (!collection) ThrowError(kStatusMissing);
    TempRef<XTaggedAccessToFontInfo> info;
    // Attach takes the reference the new object starts with; adding another would keep it from
    // being deleted.
    info.Attach(new XTaggedAccessToFontInfo(own.Get()));
    IVLUnknown* found = collection->FindInstance(info.Get(), TPX::IID_IFontAccess);
    if (!found) ThrowError(kStatusMissing);
    // The reference returned by the search now belongs to `instance`.
    instance = static_cast<TPX::IFontAccess*>(found);
    ReadGeneration();
}

IVLUnknown* CFontDescriptor::AcquireInstance(const TGUID& iid) {
    if (!IsValid()) Validate(0);
    return instance ? instance->AcquireInterface(iid) : nullptr;
}

bool CFontDescriptor::CheckMatchGeneration() {
    // Unlike AcquireInstance, this does not match first; an unbound descriptor is an error here.
    if (!instance) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> face(instance->AcquireInterface(TPX::IID_IFontInstance));
    if (!face) ThrowMissingInterface(TPX::IID_IFontInstance);
    const int32_t now = static_cast<TPX::IFontInstance*>(face.Get())->GetGeneration();
    // If 3 is kept and the font now answers 4, this call returns true and keeps 4, and the next
    // returns false until the generation moves again. A change is thus reported once, to whichever
    // caller asks first.
    if (now == matchGeneration) return false;
    matchGeneration = now;
    return true;
}

CStr* CFontDescriptor::DisplayName(CStr* into) {
    if (!into) into = new CStr;
    if (!IsValid()) Validate(0);
    return DisplayNameOf(instance, into);
}

CStr* CFontDescriptor::DisplayNameOf(IVLUnknown* font, CStr* into) {
    if (!into) into = new CStr;
    TempRef<IVLUnknown> access(font ? font->AcquireInterface(TPX::IID_IFontAccess) : nullptr);
    // A null font, or one without the access interface, leaves the string as it came in.
    if (!access) return into;
    // The font's own name must be in the string first, because the service rewords it in place.
    // Without a service that name stands.
    static_cast<TPX::IFontAccess*>(access.Get())->GetName(into);
    // The font service words the name as menus show it.
    TempRef<TPX::IFontService> service(TPX::AcquireFontService());
    if (service) service->DisplayName(into);
    return into;
}

void CFontDescriptor::AddStyleList(TValue*) {
    if (!IsValid()) Validate(0);
}

void CFontDescriptor::CompleteFont(const TRecord* record) {
    if (!record) return;
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* entry = own.Get();
    if (!entry) return;
    const int32_t count = TValueList::CountOf(record);
    // Record elements are counted from 1, so the last index is `count` itself.
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t key = 0;
        TempRef<TValue> element(record->NthElement(i, &key));
        if (!element) continue;
        if (key == kFontElementMatch || key == 0) continue;
        int32_t size = 0;
        // What the entry already has is never overwritten. Only an element that gets past this
        // test clears the valid state, so a record that adds nothing leaves the current match
        // alone.
        if (entry->Find(key, &size, nullptr, false)) continue;
        if (key == kFontElementNumber) {
            // Stored in 16 bits whatever the record used, which GetShort can then copy without
            // converting.
            const int16_t number = element->GetInt16();
            entry->SetTypedData(key, kTypeInt16, &number, sizeof number);
        } else if (TempRef<CStr> text(IsTextValue(*element.Get()) ? element->AcquireStr()
                                                                  : nullptr);
                   text) {
            const CStr unicode(text->ToUTF16().c_str());
            entry->SetString(key, &unicode, 0);
        } else {
            // Takes the remaining types, and also a text element that yields no string.
            entry->SetValue(element.Get(), key, 0);
        }
        SetStateBits(kStyleStateValid, false);
    }
}

bool CFontDescriptor::MatchValue(uint32_t tag, const TValue* value) {
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* entry = own.Get();
    int32_t size = 0;
    // This test comes before the one for a null value, so an element the entry lacks matches even
    // null, while one it has never does.
    if (!entry || !entry->Find(tag, &size, nullptr, false)) return true;
    if (!value) return false;
    if (IsTextValue(*value)) {
        TempRef<CStr> wanted(value->AcquireStr());
        CStr stored;
        if (!wanted || !entry->GetString(tag, &stored, kStrEncodingUTF16, 0)) return false;
        // A stored "Sans" therefore matches a wanted "SANS"; values that are not text go through
        // TValue's own comparison below.
        return stored.Equal(*wanted.Get(), kEqualIgnoreCase);
    }
    TValue stored;
    if (!entry->GetValue(tag, &stored, 0, 0)) return false;
    return stored.Equal(*value);
}

int32_t CFontDescriptor::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    // Without the description parameter, the same tag is an ordinary style property and the base
    // class answers.
    if (!IsDescriptionParameter(parameter)) return CStyle::GetProperty(tag, out, parameter, flag);
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* entry = own.Get();
    if (!entry || !out) return 0;
    uint32_t type = 0;
    int32_t size = 0;
    // The result is 0 on each path from here on, so a caller tells a found element from a missing
    // one by what was added to `out`.
    if (!entry->Find(tag, &size, &type, false)) return 0;
    if (type == kTypeCStr) {
        // The new string starts with this function's reference, which is released once the list
        // has been given the string.
        auto* text = new CStr;
        entry->GetString(tag, text, kStrEncodingUTF16, 0);
        out->AddToList(text, kTypeCStr, false);
        text->Release();
        return 0;
    }
    TValue stored;
    if (entry->GetValue(tag, &stored, 0, 0)) out->AddToList(&stored, true, false);
    return 0;
}

int32_t CFontDescriptor::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!IsDescriptionParameter(parameter)) return CStyle::SetProperty(tag, value, parameter);
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* entry = own.Get();
    if (!entry || !value) return kStatusPropertyRefused;
    if (IsTextValue(*value)) {
        TempRef<CStr> text(value->AcquireStr());
        const CStr unicode(text ? text->ToUTF16().c_str() : u"");
        return entry->SetString(tag, &unicode, 0);
    }
    return entry->SetValue(value, tag, 0);
}

void CFontDescriptor::DeletingFromDocument() {
    // The metric tables are found by sheet and index, so this has to run while the descriptor
    // still has both. Without installed hooks there is nothing to drop.
    auto* sheet = dynamic_cast<CTextStyles*>(List());
    if (IStyleMetricHooks* hooks = StyleMetricHooks(); hooks && sheet)
        hooks->RemoveFontDescriptor(sheet, Index());
}

bool CFontDescriptor::MatchName(uint32_t tag, const CStr& name) {
    TStyleOwnData own(this);
    // Compares the stored description only, so no font is matched and the answer does not depend
    // on the live one.
    if (!own.Get()) return false;
    CStr stored;
    if (!own.Get()->GetString(tag, &stored, kStrEncodingUTF16, 0)) return false;
    return stored.Equal(name, kEqualIgnoreCase);
}

void CFontDescriptor::AddUIValue(bool family, TValue* list) {
    if (!list) return;
    if (!IsValid()) Validate(0);
    if (!instance) return;
    // Asking for the family may yield null, in which case the instance itself is appended.
    TempRef<IVLUnknown> shown(family ? instance->AcquireFamily(IID_IVLUnknown) : nullptr);
    list->AddToList(shown ? shown.Get() : static_cast<IVLUnknown*>(instance), false);
}

// ---- the font name of a character style ----

namespace {

// Styles based on one another further than this are damaged.
constexpr int kMostFontStyleDepth = 64;

// The family name of the font entry the style names in the document's fonts; empty when it
// names none.
std::u16string DescribedFamilyOf(CStyle* charStyle, CTextStyles* styles) {
    if (!styles) return {};
    int depth = 0;
    // The style's own font, else that of the nearest style it is based on.
    int32_t index = 0;
    // Follows the base styles until one gives a positive index. If a style and its base both hold
    // 0 and the next base holds 7, the walk stops there with 7. The depth limit also ends a chain
    // that loops back on itself.
    for (CStyle* style = charStyle; style && index <= 0 && depth < kMostFontStyleDepth;
         style = style->Base(), ++depth) {
        TStyleOwnData own(style);
        Sorvex::ITaggedAccess* data = own.Get();
        // A missing or wrongly sized element resets the index, so that a partial read is not taken
        // for a font and the walk goes on.
        if (!data || data->GetData(kCharPropFont, &index, sizeof index) != sizeof index) index = 0;
    }
    CFontDescriptor* descriptor = index > 0 ? styles->FontAt(index) : nullptr;
    if (!descriptor) return {};
    TStyleOwnData own(descriptor);
    Sorvex::ITaggedAccess* entry = own.Get();
    int32_t size = 0;
    uint32_t type = 0;
    // A family name stored as anything but a string counts as absent, which sends the caller on to
    // the live font.
    if (!entry || !entry->Find(TPX::kNameFamily, &size, &type, false) || type != kTypeCStr)
        return {};
    CStr name;
    entry->GetString(TPX::kNameFamily, &name, kStrEncodingUTF16, 0);
    return name.ToUTF16();
}

} // namespace

std::u16string CFontDescriptor::CharStyleFontName(CStyle* charStyle, CTextStyles* styles) {
    try {
        // The description comes first because it is the name the document recorded, and the live
        // font may be a different one.
        std::u16string described = DescribedFamilyOf(charStyle, styles);
        if (!described.empty()) return described;
    } catch (CException* e) {
        e->Release(); // an entry that cannot be read: the font's own name
    }
    TempRef<TPX::IBasicCharacterStyle> basic;
    basic.Attach(charStyle ? static_cast<TPX::IBasicCharacterStyle*>(
                                 charStyle->AcquireInterface(TPX::kIID_IBasicCharacterStyle))
                           : nullptr);
    if (!basic) return {};
    TempRef<IVLUnknown> font;
    // Only the name lookups around this are guarded; an exception from acquiring the interface or
    // the font reaches the caller.
    font.Attach(basic->AcquireStyleFontInstance(TPX::IID_IFontAccess));
    if (!font) return {};
    // Atom 0 means no family atom, and the display name is used instead. An atom that resolves to
    // an empty string falls through in the same way.
    const uint32_t atom = static_cast<TPX::IFontAccess*>(font.Get())->FamilyAtom();
    if (atom != 0) {
        try {
            CStr name;
            AcquireStringAtoms()->GetString(atom, &name);
            if (!name.IsEmpty()) return name.ToUTF16();
        } catch (CException* e) {
            e->Release(); // no string table, or an atom it does not know: the font's own name
        }
    }
    try {
        // With no string passed in, DisplayNameOf creates one, and the TempRef takes over its
        // reference.
        TempRef<CStr> name(DisplayNameOf(font.Get(), nullptr));
        return name ? name->ToUTF16() : std::u16string();
    } catch (CException* e) {
        e->Release(); // a font that cannot name itself is written as the default one
        return {};
    }
}
