/*
 * Binds a typeface of the font service to requested style bits, works out which of them must be
 * synthesized, and answers names, metrics, handlers and Windows fonts from that pair. Plain
 * queries go to the typeface; the document variant puts its stored names first and hides the
 * typeface's names while a substitute is shown. New document instances and copies start outside a
 * collection, and AttachToCollection either places them or answers an equivalent one already
 * there. When the typeface is replaced, the order is ReplaceTypeFace, ComputeSynthesized,
 * FaceChanged, so that cached state and family membership follow the new face. Names travel as
 * atoms, with 0 for a missing one.
 */
#include "extensions/TPX/win_font_instance.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/TPX/font_family_instance.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/font_ordering.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_type_face.h"
#include "host/graphics/graphics_text.h"
#include "host/window/window_fonts.h"

#include <cmath>

namespace TPX {

namespace {

// The stored names of a document instance, in their order.
constexpr uint32_t kStoredNameTags[] = {kNameFull,       kNameFamily,           kNameStyle,
                                        kNamePostScript, kNameUniqueIdentifier, kNameLegacyFamily};
// The style-name strings of a description's style bits: 2 + (bits & 3) of this list.
constexpr int16_t kStyleNameList = 21500;
constexpr int16_t kStyleNameFirstIndex = 2;
// The numbered name of a legacy font number without a family: ^0 is the number.
constexpr int16_t kProgramStringList = 700;
constexpr int16_t kNumberedFontNameIndex = 87;
// The bits of the made-up styles, in the order of their names.
constexpr int32_t kSyntheticStyleBits[] = {0, 1, 3, 4};

std::u16string ListString(int16_t list, int16_t index, CDomain* domain) {
    TStringList strings(list, domain);
    strings.Init();
    CStr text;
    strings.GetString(index, &text);
    return text.ToUTF16();
}

CDomain* OwnDomain() {
    CDomain* domain = ModuleDomain();
    return domain == kModuleDomainEnded ? nullptr : domain;
}

// Atom 0 and an atom that cannot be read both give empty text, so callers need no separate check
// for a missing name.
std::u16string TextOf(uint32_t atom) {
    if (!atom) return {};
    CStr text;
    return AcquireStringAtoms()->GetString(atom, &text) ? text.ToUTF16() : std::u16string();
}

// Empty text gives 0 rather than an atom, which keeps 0 as the one sign of a missing name. Create
// takes a length in bytes, hence two per UTF-16 unit.
uint32_t AtomOf(const std::u16string& text) {
    if (text.empty()) return 0;
    TempRef<CStr> string(
        CStr::Create(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16));
    return AcquireStringAtoms()->Atomize(string.Get());
}

// Replaces the first occurrence and leaves the text alone when there is none. The 2 is the length
// of a parameter such as ^0, so a longer marker would be cut out incompletely.
void ReplaceParam(std::u16string& text, const char16_t* param, const std::u16string& by) {
    const size_t at = text.find(param);
    if (at != std::u16string::npos) text.replace(at, 2, by);
}

// The reference taken here is given back on return, so the result is uncounted. A caller that
// keeps it must count it while the object it came from is still held, as ReplaceTypeFace does.
// Null means the object offers no typeface.
XWinTypeFace* TypeFaceOf(IVLUnknown* object) {
    if (!object) return nullptr;
    TempRef<IVLUnknown> face;
    face.Attach(object->AcquireInterface(IID_ITypeFace));
    // Every typeface of the service is an XWinTypeFace; ITypeFace is its fourth interface.
    return face ? static_cast<XWinTypeFace*>(static_cast<ITypeFace*>(face.Get())) : nullptr;
}

} // namespace

// ---- XWinFontInstance ----

XWinFontInstance::XWinFontInstance(XWinFontService* owner, XWinTypeFace* face, int32_t styleBits,
                                   int32_t level)
    : service(owner), typeFace(face), matchLevel(level) {
    if (!face) ThrowError(kStatusFontNoObject);
    // Counted before the try block, because the catch-all below gives this reference back on
    // failure.
    typeFace->AddRef();
    try {
        TempRef<IFontHandler> handler;
        try {
            handler.Attach(
                static_cast<IFontHandler*>(typeFace->AcquireFontHandler(IID_IFontHandler)));
        } catch (CException* e) {
            // Only the error for a missing handler is swallowed here. It then leaves the handler
            // null and is reported as kStatusFontNoObject, while other errors reach the caller
            // unchanged.
            if (!e->IsA(kCErrorExceptionClassTag) ||
                static_cast<CErrorException*>(e)->ErrorCode() != kStatusNoFontHandler)
                throw;
            // Exceptions are thrown as counted pointers, so one that is handled must be released
            // by its handler.
            e->Release();
        }
        // An instance cannot stand without a handler to draw with.
        if (!handler) ThrowError(kStatusFontNoObject);
        handler->Prepare();
        if (typeFace->HasPendingEntry()) typeFace->CompleteCacheEntry(true);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the typeface's reference has to be
        // returned here.
        typeFace->Release();
        throw;
    }
    ComputeSynthesized(styleBits);
    // Runs while the members of XWinDocFontInstance are not yet built, and virtual calls still end
    // in this class. InstanceMade must therefore not depend on the document part.
    if (service) service->InstanceMade(this);
}

// The styled handler, the cached style name and the character fallbacks are not copied. The copy
// builds its own when asked, which lets its styles be changed right after copying without touching
// the source.
XWinFontInstance::XWinFontInstance(const XWinFontInstance& other)
    : Sorvex::XBase<Sorvex::TInterfaceList<IWinFontInstanceAccess, Sorvex::Win::IWinFontRefAccess,
                                           Sorvex::IAsText, IFontInstance, IFontAccess>>(),
      service(other.service), typeFace(other.typeFace), synthesized(other.synthesized),
      matchLevel(other.matchLevel) {
    typeFace->AddRef();
    if (service) service->InstanceMade(this);
}

XWinFontInstance::~XWinFontInstance() {
    // By now the document part is already destroyed, so InstanceGone may use the pointer for
    // identity and this base part only. A null service means ServiceGone was called earlier and
    // there is nobody to tell.
    if (service) service->InstanceGone(this);
    DropCharacterCache();
    if (algorithmicHandler) algorithmicHandler->Release();
    typeFace->Release();
}

// The field is cleared before the entries are released. Releasing one may destroy an instance and
// run other code, which then finds no cache instead of a half-released one.
void XWinFontInstance::DropCharacterCache() {
    if (!fallbacks) return;
    std::map<char16_t, TFallback>* gone = fallbacks;
    fallbacks = nullptr;
    for (auto& [character, entry] : *gone)
        entry.instance->Release();
    delete gone;
}

// Keeps the asked bits that the typeface lacks and that can be synthesized. Asked 3 on a typeface
// with 1 leaves 2, if the mask allows that bit. The name and the styled handler depend on this
// result and on the typeface, so both are dropped here and made again on demand.
void XWinFontInstance::ComputeSynthesized(int32_t askedBits) {
    synthesized = askedBits & ~typeFace->GetStyleBits(nullptr) & kFontStylesSynthesizable;
    typeFaceAtom = 0;
    if (algorithmicHandler) {
        algorithmicHandler->Release();
        algorithmicHandler = nullptr;
    }
}

// Counting the new face before releasing the old one keeps this correct when both are the same
// object. Callers must run ComputeSynthesized next: until then the synthesized bits, the cached
// name and the styled handler still belong to the former typeface.
void XWinFontInstance::ReplaceTypeFace(XWinTypeFace* face, int32_t level) {
    face->AddRef();
    typeFace->Release();
    typeFace = face;
    matchLevel = level;
}

uint32_t XWinFontInstance::FamilyAtom() {
    return typeFace->FamilyAtom();
}

// The atom is cached until ComputeSynthesized resets it to 0. With synthesized bits 0 and 1 set,
// strings 3 and 4 of the list are joined by the separator and put in for ^1, after the typeface's
// own style name has gone in for ^0.
uint32_t XWinFontInstance::TypeFaceAtom() {
    if (typeFaceAtom) return typeFaceAtom;
    if (!synthesized) return typeFaceAtom = typeFace->TypeFaceAtom();
    std::u16string styles;
    const std::u16string separator =
        ListString(kSyntheticStyleNameList, kSyntheticStyleSeparatorIndex, nullptr);
    for (int32_t bit : kSyntheticStyleBits) {
        if (!(synthesized & (1 << bit))) continue;
        if (!styles.empty()) styles += separator;
        styles += ListString(kSyntheticStyleNameList, int16_t(kSyntheticStyleFirstNameIndex + bit),
                             nullptr);
    }
    std::u16string text = ListString(kSyntheticStyleNameList, kSyntheticStyleJoinIndex, nullptr);
    ReplaceParam(text, u"^0", TextOf(typeFace->TypeFaceAtom()));
    ReplaceParam(text, u"^1", styles);
    return typeFaceAtom = AtomOf(text);
}

uint32_t XWinFontInstance::FullNameAtom() {
    return typeFace->FullNameAtom();
}

uint32_t XWinFontInstance::NameAtom(uint32_t tag, int32_t reserved) {
    return typeFace->NameAtom(tag, reserved);
}

void XWinFontInstance::GetIcon(TResSpec* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    if (matchLevel > 0) {
        *out = TResSpec{};
        out->id = kIconSubstitute;
        out->domain = OwnDomain();
        return;
    }
    typeFace->GetIcon(out);
}

// Answers real and synthesized styles together. A caller that must tell them apart passes the
// array, whose second element receives the synthesized bits.
int32_t XWinFontInstance::GetStyleBits(int32_t out[2]) {
    const int32_t own = typeFace->GetStyleBits(out);
    if (out) out[1] = synthesized;
    return own | synthesized;
}

uint32_t XWinFontInstance::OwnStyleBits() {
    return uint32_t(typeFace->GetStyleBits(nullptr));
}

void XWinFontInstance::GetMetrics(float size, int32_t reserved, TFontLineMetrics* out) {
    typeFace->GetMetrics(size, reserved, out);
}

IVLUnknown* XWinFontInstance::AcquireFamily(const TGUID& iid) {
    return typeFace->AcquireFamily(iid);
}

IVLUnknown* XWinFontInstance::AcquireTypeFace(const TGUID& iid) {
    return typeFace->AcquireInterface(iid);
}

void XWinFontInstance::Describe(IVLUnknown* target) {
    typeFace->Describe(target);
}

// Substitutes are refused here even when they share a typeface, since this class knows no asked
// names that could tell them apart. The document class compares names for that case.
bool XWinFontInstance::IsEquivalent(IVLUnknown* other) {
    if (!other) return false;
    TempRef<IVLUnknown> access;
    access.Attach(other->AcquireInterface(IID_IWinFontInstanceAccess));
    if (access) {
        auto* instance =
            static_cast<XWinFontInstance*>(static_cast<IWinFontInstanceAccess*>(access.Get()));
        if (instance == this) return true;
        return instance->typeFace == typeFace && instance->synthesized == synthesized &&
               instance->matchLevel == 0 && matchLevel == 0;
    }
    XWinTypeFace* face = TypeFaceOf(other);
    return face && face == typeFace && synthesized == 0 && matchLevel == 0;
}

// Without synthesized styles the typeface's handler serves directly. Otherwise a styled one is
// derived once, kept as IVLUnknown and asked for the wanted interface on later calls. A failed
// derivation gives null and is not remembered, so the next call tries again.
IVLUnknown* XWinFontInstance::AcquireFontHandler(const TGUID& iid) {
    if (!synthesized) return typeFace->AcquireFontHandler(iid);
    if (!algorithmicHandler) {
        TempRef<IFontHandler> handler;
        handler.Attach(static_cast<IFontHandler*>(typeFace->AcquireFontHandler(IID_IFontHandler)));
        if (!handler) ThrowError(kStatusFontNoObject);
        algorithmicHandler = handler->AcquireStyledHandler(synthesized, IID_IVLUnknown);
        if (!algorithmicHandler) return nullptr;
    }
    return algorithmicHandler->AcquireInterface(iid);
}

bool XWinFontInstance::IsSymbolFont() {
    return typeFace->IsSymbolFont();
}

IVLUnknown* XWinFontInstance::AcquireSymbolMapping(int32_t kind, const TGUID& iid) {
    return typeFace->AcquireSymbolMapping(kind, iid);
}

bool XWinFontInstance::NeedsSymbolMapping() {
    return typeFace->NeedsSymbolMapping();
}

// Goes through the virtual FullNameAtom, so a document font answers with its stored name. The
// string is emptied when there is no name, so that older content does not pass for one.
CStr* XWinFontInstance::GetName(CStr* into) {
    if (!into) return into;
    const uint32_t full = FullNameAtom();
    if (!full || !AcquireStringAtoms()->GetString(full, into)) *into = CStr();
    return into;
}

// A plain instance has no asked style bits or names to keep across a change of typeface, so this
// and the copy into a collection are left to the document class.
void XWinFontInstance::SetTypeFace(IVLUnknown*, int32_t) {
    ThrowError(kStatusFontNotSupported);
}

IVLUnknown* XWinFontInstance::AcquireCopyInCollection(IVLUnknown*, const TGUID&) {
    ThrowError(kStatusFontNotSupported);
}

// Looks in the per-character cache first, then asks the service for a covering typeface. The key
// is a single UTF-16 unit, so a surrogate pair is not looked up as one character. A character
// without a covering typeface gives null and is not cached, so it is searched again next time.
IVLUnknown* XWinFontInstance::AcquireInstanceForCharacter(const char16_t* character, int32_t,
                                                          const TGUID& iid, int16_t* level) {
    if (!service || !character) return nullptr;
    if (level) *level = 0;
    if (fallbacks) {
        if (auto found = fallbacks->find(*character); found != fallbacks->end()) {
            if (level) *level = found->second.level;
            return found->second.instance->AcquireInterface(iid);
        }
    }
    XWinTypeFace* face = service->FindTypeFaceForCharacter(char32_t(*character));
    if (!face) return nullptr;
    if (!fallbacks) fallbacks = new std::map<char16_t, TFallback>;
    // One instance serves all cached characters found in the same typeface. If two characters lead
    // to the same face, the second gets a map entry of its own that points to the first one's
    // instance, with one more reference because DropCharacterCache releases per entry. Returning
    // at once ends the walk over the map that was just changed.
    for (auto& [c, entry] : *fallbacks) {
        if (entry.instance->typeFace != face) continue;
        entry.instance->AddRef();
        (*fallbacks)[*character] = TFallback{entry.instance, entry.level};
        if (level) *level = entry.level;
        return entry.instance->AcquireInterface(iid);
    }
    // The fallback carries the styles this font shows, real and synthesized, so bold text stays
    // bold. The level above 0 without a description makes it a nameless substitute, and the null
    // collection puts it in the default one.
    TempRef<XWinDocFontInstance> made(
        new XWinDocFontInstance(service, face, typeFace->GetStyleBits(nullptr) | synthesized,
                                kCharacterFallbackLevel, nullptr));
    TempRef<XWinDocFontInstance> attached;
    attached.Attach(XWinDocFontInstance::AttachToCollection(made.Get(), nullptr));
    (*fallbacks)[*character] = TFallback{attached.Get(), int16_t(kCharacterFallbackLevel)};
    attached.Get()->AddRef(); // the cache's
    if (level) *level = int16_t(kCharacterFallbackLevel);
    return attached->AcquireInterface(iid);
}

IVLUnknown* XWinFontInstance::AcquireFaceForStyle(uint32_t styleBits, int32_t mode,
                                                  const TGUID& iid) {
    // Only bold and italic have faces of their own; the text draws the other styles itself.
    constexpr int32_t kFaceBits = kStyleBitBold | kStyleBitItalic;
    const int32_t wanted = static_cast<int32_t>(styleBits) & kFaceBits;
    const int32_t shown = (typeFace->GetStyleBits(nullptr) | synthesized) & kFaceBits;
    // Null tells the caller to keep using this instance. Underline or outline in the request does
    // not count, as both sides are masked to bold and italic.
    if (wanted == shown) return nullptr;
    return static_cast<IFontAccess*>(this)->AcquireStyledFont(
        wanted, mode & (kStyledFontSynthesize | kStyledFontSameTypeFace), iid);
}

// `exclude` takes away synthesized styles only; the typeface's own remain. With own bits 1,
// synthesized 2 and exclude 3, the font is made with 1.
std::unique_ptr<HostGraphics::TFont> XWinFontInstance::CreateGdiplusFont(float size,
                                                                         int32_t exclude) {
    return typeFace->CreateGdiplusFontWithStyles(size, typeFace->GetStyleBits(nullptr) |
                                                           (synthesized & ~exclude));
}

THFontHolder* XWinFontInstance::CreateHFont(float size, int32_t styleBits, int32_t) {
    LOGFONTW font{};
    typeFace->FillLogFont(styleBits, &font);
    // A negative lfHeight makes GDI match the character height instead of the cell height. Halves
    // round up: 10.5 gives floor(11.0), so -11, while 10.4 gives -10.
    font.lfHeight = -static_cast<int32_t>(std::floor(double(size) + 0.5));
    HFONT handle = CreateFontIndirectW(&font);
    return handle ? THFontHolder::Create(handle) : nullptr;
}

void XWinFontInstance::AsText(CStr* out) {
    typeFace->AsText(out);
}

// ---- XWinDocFontInstance ----

XWinDocFontInstance::XWinDocFontInstance(XWinFontService* owner, XWinTypeFace* face,
                                         int32_t styleBits, int32_t level,
                                         IFontLookupInfo* description)
    : XWinFontInstance(owner, face, styleBits, level), askedStyleBits(styleBits) {
    // The names have three sources: a description is copied as given, a substitute without one
    // stays nameless, and an exact match takes the typeface's own. Of these, the nameless case is
    // closed to Relookup, since it holds nothing to search by.
    if (description) {
        hasStyleBits = description->GetLong(kFontStyleBitsTag, &storedStyleBits);
        for (size_t i = 0; i < kStoredNameCount; ++i) {
            TempRef<CStr> name;
            name.Attach(description->GetName(kStoredNameTags[i]));
            // An empty name is left as 0, so it counts as missing in lookups and comparisons
            // instead of equalling other empty names.
            if (name && !name->IsEmpty()) names[i] = AcquireStringAtoms()->Atomize(name.Get());
        }
        hasFontNumber = description->GetShort(kNameLegacyFontNumber, &fontNumber);
    } else if (level > 0) {
        noNames = true;
    } else {
        storedStyleBits = face->GetStyleBits(nullptr);
        hasStyleBits = true;
        // Stops before the last slot, the legacy family, which stays 0 because an exact match
        // already has its family name from the typeface.
        for (size_t i = 0; i + 1 < kStoredNameCount; ++i)
            names[i] = face->NameAtom(kStoredNameTags[i], 0);
    }
}

// The copy belongs to no collection, which is what lets AttachToCollection place it in another
// one. Until then its destructor has nobody to notify.
XWinDocFontInstance::XWinDocFontInstance(const XWinDocFontInstance& other)
    : XWinFontInstance(other), IFontLookupInfo(), askedStyleBits(other.askedStyleBits),
      names(other.names), fontNumber(other.fontNumber), hasFontNumber(other.hasFontNumber),
      hasStyleBits(other.hasStyleBits), storedStyleBits(other.storedStyleBits),
      noNames(other.noNames) {}

XWinDocFontInstance::~XWinDocFontInstance() {
    // The collection is told while this font still holds both references, so neither the
    // collection nor the family can vanish during the call on this font's account.
    if (collection) collection->FontInstanceGone(this);
    if (familyInstance) familyInstance->Release();
    if (collection) collection->Release();
}

// IFontLookupInfo is a second base outside the interface list of XWinFontInstance, so it has to be
// answered here with its own cast and count.
IVLUnknown* XWinDocFontInstance::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IFontLookupInfo) {
        AddRef();
        return static_cast<IFontLookupInfo*>(this);
    }
    return XWinFontInstance::AcquireInterface(iid);
}

// The caller keeps its reference to `instance` and receives another one on the result. When an
// equivalent is found, `instance` stays unattached and goes with the caller's reference, so
// callers must continue with the result and not with what they passed in.
XWinDocFontInstance* XWinDocFontInstance::AttachToCollection(XWinDocFontInstance* instance,
                                                             IVLUnknown* collection) {
    if (!instance || !instance->service) ThrowError(kStatusFontNoObject);
    XFontInstanceCollection* owner = instance->service->OwnCollectionOf(collection);
    XFontFamilyInstance* family = owner->AcquireFamilyInstance(instance);
    if (XWinDocFontInstance* same = family->FindEquivalentInstance(instance)) {
        family->Release();
        same->AddRef();
        return same;
    }
    // Both fields are set before AddFontInstance, so the family sees a font that already knows
    // where it belongs.
    owner->AddRef();
    instance->collection = owner;
    instance->familyInstance = family; // the reference AcquireFamilyInstance gave
    try {
        family->AddFontInstance(instance);
    } catch (...) {
        // The fields are cleared before the references are returned. Otherwise the destructor
        // would release them a second time and report a font that was not added.
        instance->collection = nullptr;
        instance->familyInstance = nullptr;
        family->Release();
        owner->Release();
        throw;
    }
    instance->AddRef();
    return instance;
}

// An unknown tag gives the slot count, one past the last valid index, which StoredName turns into
// 0.
size_t XWinDocFontInstance::SlotOf(uint32_t tag) {
    for (size_t i = 0; i < kStoredNameCount; ++i)
        if (kStoredNameTags[i] == tag) return i;
    return kStoredNameCount;
}

uint32_t XWinDocFontInstance::StoredName(uint32_t tag) const {
    const size_t slot = SlotOf(tag);
    return slot < kStoredNameCount ? names[slot] : 0;
}

// The number's decimal digits replace ^0, so number 1024 puts "1024" into the text. The digits are
// ASCII, so widening them one by one gives valid UTF-16.
uint32_t XWinDocFontInstance::FontNumberFamilyAtom() const {
    std::u16string text = ListString(kProgramStringList, kNumberedFontNameIndex, nullptr);
    std::u16string number;
    for (char c : std::to_string(fontNumber))
        number += char16_t(c);
    ReplaceParam(text, u"^0", number);
    return AtomOf(text);
}

// Goes from the best source to the weakest: the family name, the legacy family, then the numbered
// name, or the full name if there is no number. FullNameAtom builds on NameAtom and not on this
// method, so the two cannot call each other in a circle.
uint32_t XWinDocFontInstance::FamilyAtom() {
    if (noNames) return 0;
    if (uint32_t atom = NameAtom(kNameFamily, 0)) return atom;
    if (uint32_t atom = StoredName(kNameLegacyFamily)) return atom;
    if (!hasFontNumber) return FullNameAtom();
    return FontNumberFamilyAtom();
}

// Names the asked style, not what is synthesized on the current typeface, so the answer stays the
// same under a substitute. Without a style name it is picked from the list by the bits: both bold
// and italic give index 2 + 3 = 5, no bits give 2.
uint32_t XWinDocFontInstance::TypeFaceAtom() {
    if (noNames) return 0;
    if (uint32_t atom = NameAtom(kNameStyle, 0)) return atom;
    const int16_t index =
        int16_t(kStyleNameFirstIndex +
                (hasStyleBits ? (storedStyleBits & (kFontStyleBold | kFontStyleItalic)) : 0));
    return AtomOf(ListString(kStyleNameList, index, nullptr));
}

// Settles for the PostScript name and then the family when there is no full name, so that a
// missing font can still be shown to the user under something it was asked by.
uint32_t XWinDocFontInstance::FullNameAtom() {
    if (noNames) return 0;
    for (uint32_t tag : {kNameFull, kNamePostScript, kNameFamily})
        if (uint32_t atom = NameAtom(tag, 0)) return atom;
    if (uint32_t atom = StoredName(kNameLegacyFamily)) return atom;
    return hasFontNumber ? FontNumberFamilyAtom() : 0;
}

uint32_t XWinDocFontInstance::PostScriptNameAtom() {
    if (uint32_t atom = StoredName(kNamePostScript)) return atom;
    return matchLevel == 0 ? typeFace->PostScriptNameAtom() : 0;
}

// The typeface may fill a gap only on an exact match, since a substitute's name would pass for the
// asked font's. A stored legacy family is not answered here; FamilyAtom and FullNameAtom read it
// through StoredName, after the better names.
uint32_t XWinDocFontInstance::NameAtom(uint32_t tag, int32_t reserved) {
    if (tag != kNameLegacyFamily)
        if (uint32_t atom = StoredName(tag)) return atom;
    return matchLevel > 0 ? 0 : typeFace->NameAtom(tag, reserved);
}

// A null collection, or the one this font is already in, gives the font itself. Another collection
// gets an attached copy, or an equivalent found there, because a font can belong to just one
// collection.
IVLUnknown* XWinDocFontInstance::AcquireInstance(IVLUnknown* in, const TGUID& iid) {
    if (!in) return AcquireInterface(iid);
    XFontInstanceCollection* owner = service ? service->OwnCollectionOf(in) : nullptr;
    if (!owner) ThrowMissingInterface(IID_IFontInstanceCollection);
    if (owner == collection) return AcquireInterface(iid);
    TempRef<XWinDocFontInstance> copy(new XWinDocFontInstance(*this));
    TempRef<XWinDocFontInstance> attached;
    attached.Attach(AttachToCollection(copy.Get(), in));
    return attached->AcquireInterface(iid);
}

// `addStyles` replaces the synthesized styles rather than adding to them. With own bits 1 and
// synthesized 2, passing 3 leaves the font as it is, while passing 0 gives a copy with nothing
// synthesized. Without `in` the result stays in this font's collection.
IVLUnknown* XWinDocFontInstance::AcquireInstanceWithStyles(IVLUnknown* in, int32_t addStyles,
                                                           const TGUID& iid) {
    XFontInstanceCollection* owner = in && service ? service->OwnCollectionOf(in) : collection;
    const int32_t own = typeFace->GetStyleBits(nullptr);
    const int32_t made = addStyles & ~own & kFontStylesSynthesizable;
    if ((own | made) == (own | synthesized)) {
        if (owner == collection) return AcquireInterface(iid);
        return AcquireInstance(in, iid);
    }
    TempRef<XWinDocFontInstance> copy(new XWinDocFontInstance(*this));
    // Storing the reduced bits makes a later SetTypeFace work out the styles from this request and
    // not from that of the font it was copied from.
    copy->askedStyleBits = own | made;
    copy->ComputeSynthesized(own | made);
    TempRef<XWinDocFontInstance> attached;
    attached.Attach(AttachToCollection(
        copy.Get(), owner ? static_cast<IFontInstanceCollection*>(owner) : nullptr));
    return attached->AcquireInterface(iid);
}

// Writes stored names rather than effective ones, so a substitute's names do not get into the
// document in place of those it asked for.
void XWinDocFontInstance::Describe(IVLUnknown* target) {
    if (!target) ThrowError(kStatusFontNoObject);
    TempRef<Sorvex::ITaggedAccess> into;
    into.Attach(static_cast<Sorvex::ITaggedAccess*>(target->AcquireInterface(IID_ITaggedAccess)));
    if (!into) ThrowMissingInterface(IID_ITaggedAccess);
    auto put = [&](uint32_t tag) {
        const uint32_t atom = StoredName(tag);
        CStr text;
        if (atom && AcquireStringAtoms()->GetString(atom, &text)) into->SetString(tag, &text, 0);
    };
    for (uint32_t tag :
         {kNameFamily, kNameStyle, kNameUniqueIdentifier, kNameFull, kNamePostScript})
        put(tag);
    if (StoredName(kNameLegacyFamily) != StoredName(kNameFamily)) put(kNameLegacyFamily);
    if (hasStyleBits) {
        const int32_t bits = storedStyleBits;
        into->SetTypedData(kFontStyleBitsTag, kTypeStyleBitsWord, &bits, sizeof bits);
    }
    if (matchLevel == 0) typeFace->Describe(target);
}

// The candidate is this font unless its family has a better member. Asking for the same typeface
// implies synthesizing, as there is no other way left to reach the styles. A null collection
// passed on below means the candidate stays where it is.
IVLUnknown* XWinDocFontInstance::AcquireStyledFont(int32_t styleBits, int32_t flags,
                                                   const TGUID& iid) {
    TempRef<IFontAccess> candidate;
    candidate.Assign(static_cast<IFontAccess*>(this));
    if (flags & kStyledFontSameTypeFace) {
        flags |= kStyledFontSynthesize;
    } else if (familyInstance) {
        TempRef<IFontAccess> member(static_cast<IFontAccess*>(
            familyInstance->AcquireInstanceWithStyle(styleBits, this, IID_IFontAccess)));
        if (member) candidate = member;
    }
    IVLUnknown* own = collection ? static_cast<IFontInstanceCollection*>(collection) : nullptr;
    if (flags & kStyledFontSynthesize)
        return candidate->AcquireInstanceWithStyles(own, styleBits, iid);
    return candidate->AcquireInstance(own, iid);
}

// Atoms stand for whole strings, so comparing the numbers compares the names. A missing name is
// reported apart from a different one because IsEquivalent weighs them differently.
TNameOutcome XWinDocFontInstance::CompareNames(uint32_t a, uint32_t b) {
    if (!a && !b) return TNameOutcome::kBothMissing;
    if (!a || !b) return TNameOutcome::kOneMissing;
    return a == b ? TNameOutcome::kEqual : TNameOutcome::kDifferent;
}

// Anything that is not a document font is judged by the base class. Two document fonts must first
// agree in typeface, synthesized styles and match level.
bool XWinDocFontInstance::IsEquivalent(IVLUnknown* other) {
    if (!other) return false;
    TempRef<IVLUnknown> info;
    info.Attach(other->AcquireInterface(IID_IFontLookupInfo));
    TempRef<IVLUnknown> access;
    access.Attach(other->AcquireInterface(IID_IWinFontInstanceAccess));
    if (!info || !access) return XWinFontInstance::IsEquivalent(other);
    auto* that = static_cast<XWinDocFontInstance*>(
        static_cast<XWinFontInstance*>(static_cast<IWinFontInstanceAccess*>(access.Get())));
    if (that == this) return true;
    if (that->typeFace != typeFace || that->synthesized != synthesized ||
        that->matchLevel != matchLevel)
        return false;
    if (matchLevel == 0) return true;
    auto outcome = [&](uint32_t tag) {
        return CompareNames(StoredName(tag), that->StoredName(tag));
    };
    const TNameOutcome full = outcome(kNameFull);
    const TNameOutcome postScript = outcome(kNamePostScript);
    // A differing full or PostScript name settles the matter before an equal one can. A differing
    // unique identifier does not, it merely fails to confirm.
    if (full == TNameOutcome::kDifferent || postScript == TNameOutcome::kDifferent) return false;
    if (full == TNameOutcome::kEqual || postScript == TNameOutcome::kEqual ||
        outcome(kNameUniqueIdentifier) == TNameOutcome::kEqual)
        return true;
    // The legacy family is consulted when at least one side lacks a family name. Names missing on
    // both sides count as agreement here, so two nameless fallbacks on the same typeface end up
    // equivalent and can share one instance.
    TNameOutcome family = outcome(kNameFamily);
    if (family == TNameOutcome::kOneMissing || family == TNameOutcome::kBothMissing)
        family = outcome(kNameLegacyFamily);
    const TNameOutcome style = outcome(kNameStyle);
    return (family == TNameOutcome::kEqual || family == TNameOutcome::kBothMissing) &&
           (style == TNameOutcome::kEqual || style == TNameOutcome::kBothMissing);
}

IVLUnknown* XWinDocFontInstance::AcquireCollection(const TGUID& iid) {
    return collection ? collection->AcquireInterface(iid) : nullptr;
}

// The stored names stay as they are, so the document keeps what it asked for. FaceChanged comes
// last because it reads the family name, which depends on the new typeface and level.
void XWinDocFontInstance::SetTypeFace(IVLUnknown* face, int32_t level) {
    XWinTypeFace* typed = TypeFaceOf(face);
    if (!typed) ThrowError(kStatusFontNoObject);
    ReplaceTypeFace(typed, level);
    ComputeSynthesized(askedStyleBits);
    FaceChanged();
}

// Unlike AcquireInstance, this has no shortcut for the font's own collection and needs a
// collection to be given. The result can still be an existing font if AttachToCollection finds an
// equivalent.
IVLUnknown* XWinDocFontInstance::AcquireCopyInCollection(IVLUnknown* in, const TGUID& iid) {
    if (!in || !service) ThrowMissingInterface(IID_IFontInstanceCollection);
    TempRef<XWinDocFontInstance> copy(new XWinDocFontInstance(*this));
    TempRef<XWinDocFontInstance> attached;
    attached.Attach(AttachToCollection(copy.Get(), in));
    return attached->AcquireInterface(iid);
}

int32_t XWinDocFontInstance::SetUsed(bool used) {
    if (CountUse(useCount, used) && familyInstance)
        familyInstance->FontInstanceUseChanged(static_cast<IFontAccess*>(this), useCount > 0);
    return useCount;
}

// Searches by the stored names, not the effective ones, so a substitute looks for the font it
// stands in for. Finding nothing, or the typeface already in use, leaves the font untouched and
// gives false.
bool XWinDocFontInstance::Relookup() {
    if (noNames || !service) return false;
    bool changed = false;
    try {
        TFontLookupNames stored;
        stored.fullName = TextOf(StoredName(kNameFull));
        stored.postScriptName = TextOf(StoredName(kNamePostScript));
        stored.uniqueIdentifier = TextOf(StoredName(kNameUniqueIdentifier));
        stored.familyName = TextOf(StoredName(kNameFamily));
        stored.legacyFamilyName = TextOf(StoredName(kNameLegacyFamily));
        stored.styleName = TextOf(StoredName(kNameStyle));
        stored.styleBits = hasStyleBits ? storedStyleBits : 0;
        int32_t level = kMatchExact;
        XWinTypeFace* found = service->LookupTypeFace(stored, &level);
        if (!found || found == typeFace) return false;
        ReplaceTypeFace(found, level);
        // The document's own style bits take precedence over those asked at construction, so that
        // styles are synthesized for what the document stored.
        ComputeSynthesized(hasStyleBits ? storedStyleBits : askedStyleBits);
        ++generation;
        // Set before FaceChanged, because the typeface is already replaced at this point. If
        // FaceChanged throws, the exception is swallowed but the caller still learns of the
        // change.
        changed = true;
        FaceChanged();
    } catch (CException* e) {
        e->Release();
    }
    return changed;
}

// An unattached font has no family to update. FamilyAtom prefers a stored family name, so a font
// that has one gives the same atom for any typeface; a move can come about when the name is taken
// from the typeface.
void XWinDocFontInstance::FaceChanged() {
    if (!familyInstance) return;
    auto* access = static_cast<IFontAccess*>(static_cast<XWinFontInstance*>(this));
    if (!collection || access->FamilyAtom() == familyInstance->FamilyAtom()) {
        familyInstance->FontInstanceFaceChanged(access);
        return;
    }
    // The face is one of another family: the font leaves the former one (which goes when
    // it is left empty) and joins that family.
    TempRef<XFontFamilyInstance> former(familyInstance);
    // `former` holds the old family across FontInstanceGone, so it is still there while the
    // collection takes the font out of it. The field is empty until the new family is acquired,
    // and thus does not name a family the font has left.
    familyInstance = nullptr;
    collection->FontInstanceGone(this);
    XFontFamilyInstance* family = collection->AcquireFamilyInstance(this);
    familyInstance = family; // the reference AcquireFamilyInstance gave
    family->AddFontInstance(this);
}

void XWinDocFontInstance::AsText(CStr* out) {
    if (!out) return;
    const uint32_t full = NameAtom(kNameFull, 0);
    if (!full || !AcquireStringAtoms()->GetString(full, out)) *out = CStr();
}

// This and the getters below answer the tags that the constructor reads from a description, so one
// document font can serve as the description of another. They report what was stored, without
// falling back to the typeface.
bool XWinDocFontInstance::Has(uint32_t tag) {
    if (tag == kFontStyleBitsTag) return hasStyleBits;
    if (tag == kNameLegacyFontNumber) return hasFontNumber;
    return StoredName(tag) != 0;
}

// A null `out` is allowed and turns the call into a test for presence; the same holds for GetLong.
bool XWinDocFontInstance::GetShort(uint32_t tag, int16_t* out) {
    if (tag != kNameLegacyFontNumber || !hasFontNumber) return false;
    if (out) *out = fontNumber;
    return true;
}

bool XWinDocFontInstance::GetLong(uint32_t tag, int32_t* out) {
    if (tag != kFontStyleBitsTag || !hasStyleBits) return false;
    if (out) *out = storedStyleBits;
    return true;
}

// The caller owns the string returned. Null covers both a name that was not stored and an atom
// that cannot be read.
CStr* XWinDocFontInstance::GetName(uint32_t tag) {
    const uint32_t atom = StoredName(tag);
    if (!atom) return nullptr;
    TempRef<CStr> text(CStr::Create(""));
    if (!AcquireStringAtoms()->GetString(atom, text.Get())) return nullptr;
    return text.Forget();
}

} // namespace TPX
