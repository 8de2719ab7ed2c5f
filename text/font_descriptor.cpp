/*
 * Binds a style entry that describes a font to a live font in its sheet's collection. The binding
 * is made either from a font the caller supplies, which then writes the description, or by
 * searching the collection with the stored description. The search reads that description through
 * a small reference-counted adapter over the entry's tagged data. Calls that hand out the font,
 * its name or its menu value run the match first when the entry is not valid, whereas the
 * generation check expects a font to be bound already.
 */
#include "text/font_descriptor.h"

#include "components/styles/style_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "graphics/typography/font_interfaces.h"
#include "storage/mivo_document.h"
#include "text/text_styles.h"

#include <cstring>

TClass CFontDescriptor::sClass(kCFontDescriptorClassTag, kCStyleClassTag, 0,
                               &CFontDescriptor::RegisterClass);

namespace {

// The maker receives its one argument as a plain integer, so the owner pointer is cast back here;
// this must agree with the object-pointer parameter declared in RegisterClass.
CObject* MakeFontDescriptor(uintptr_t owner) {
    return new CFontDescriptor(reinterpret_cast<const CObject*>(owner));
}

// The description of a font entry as the font service reads it while it looks for the font.
class XTaggedAccessToFontInfo final : public TPX::IFontLookupInfo {
public:
    explicit XTaggedAccessToFontInfo(Sorvex::ITaggedAccess* entry) : entry(entry) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IVLUnknown && iid != TPX::IID_IFontLookupInfo) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refCount; }
    // Deletes the object when the last reference goes. The destructor is private, so holders must
    // release and cannot delete or place the object on the stack.
    int32_t Release() override {
        if (refCount == 1) {
            delete this;
            return 0;
        }
        return --refCount;
    }
    bool HasElement(uint32_t tag) override {
        int32_t size = 0;
        return entry && entry->Find(tag, &size, nullptr, false);
    }
    bool ReadValue(uint32_t tag, TValue* out) override {
        return entry && out && entry->GetValue(tag, out, 0, 0);
    }
    bool ReadShort(uint32_t tag, int16_t* out) override { return ReadSized(tag, out); }
    bool ReadLong(uint32_t tag, int32_t* out) override { return ReadSized(tag, out); }
    bool ReadCode(uint32_t tag, uint32_t* out) override { return ReadSized(tag, out); }
    CStr* ReadString(uint32_t tag) override {
        if (!entry) return nullptr;
        // A cache shared with a holder is replaced rather than overwritten.
        if (cache.Get() && cache->RefCount() > 1) cache.Clear();
        if (!cache.Get()) cache.Attach(new CStr);
        if (!entry->GetString(tag, cache.Get(), kStrEncodingUTF16, 0)) return nullptr;
        // The added reference belongs to the caller, while the cache keeps its own. Once the
        // caller has released the string, the next read can reuse it.
        cache->AddRef();
        return cache.Get();
    }

private:
    ~XTaggedAccessToFontInfo() = default;
    template <class T>
    bool ReadSized(uint32_t tag, T* out) {
        if (!entry || !out) return false;
        int32_t size = 0;
        uint32_t type = 0;
        const void* data = entry->Find(tag, &size, &type, false);
        if (!data || size != static_cast<int32_t>(sizeof(T))) return false;
        // Copying bytes makes no demand on the alignment of the stored data.
        std::memcpy(out, data, sizeof(T));
        return true;
    }

    int32_t refCount = 1;
    Sorvex::ITaggedAccess* entry; // not owned
    TempRef<CStr> cache;
};

} // namespace

void CFontDescriptor::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeFontDescriptor);
    gConstructorList->AddParameter(maker, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
}

CFontDescriptor::CFontDescriptor(const CObject* owner) : CStyle(owner) {}

CFontDescriptor::~CFontDescriptor() {
    DropInstance();
}

// Clearing the pointer makes repeated calls harmless and prevents a second release.
void CFontDescriptor::DropInstance() {
    if (instance) instance->Release();
    instance = nullptr;
}

TPX::IFontInstanceCollection* CFontDescriptor::Collection() const {
    // A list that is not a text style sheet yields null here.
    auto* sheet = dynamic_cast<CTextStyles*>(List());
    return sheet ? sheet->FontCollection() : nullptr;
}

void CFontDescriptor::ReadGeneration() {
    TempRef<IVLUnknown> face(instance->AcquireInterface(TPX::IID_IFontInstance));
    if (!face) ThrowMissingInterface(TPX::IID_IFontInstance);
    matchGeneration = static_cast<TPX::IFontInstance*>(face.Get())->GetGeneration();
}

void CFontDescriptor::InitNewFont(IVLUnknown* font) {
    if (!font) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> access(font->AcquireInterface(TPX::IID_IFontAccess));
    if (!access) ThrowMissingInterface(TPX::IID_IFontAccess);
    IVLUnknown* inCollection =
        static_cast<TPX::IFontAccess*>(access.Get())
            ->AcquireInstanceInCollection(Collection(), TPX::IID_IFontAccess);
    if (!inCollection) ThrowError(kStatusMissing);
    // The old instance is dropped only after the new one has been obtained, so a failed lookup
    // leaves the earlier binding in place.
    DropInstance();
    instance = static_cast<TPX::IFontAccess*>(inCollection);
    ReadGeneration();
    {
        TStyleOwnData own(this);
        if (own.Get()) instance->WriteDescription(own.Get());
    }
    CStyle::Validate(0);
}

void CFontDescriptor::Validate(uint16_t) {
    if (IsValid()) return;
    CStyle::Validate(0);
    DropInstance();
    TStyleOwnData own(this);
    // An earlier match result must not take part in the new search.
    if (own.Get()) own.Get()->Remove(kFontElementMatch);
    TPX::IFontInstanceCollection* collection = Collection();
    if (!collection) ThrowError(kStatusMissing);
    TempRef<XTaggedAccessToFontInfo> info;
    // The adapter borrows the entry data. Being declared after it, the local reference is released
    // first.
    info.Attach(new XTaggedAccessToFontInfo(own.Get()));
    IVLUnknown* found = collection->FindInstance(info.Get(), TPX::IID_IFontAccess);
    if (!found) ThrowError(kStatusMissing);
    instance = static_cast<TPX::IFontAccess*>(found);
    ReadGeneration();
}

IVLUnknown* CFontDescriptor::AcquireInstance(const TGUID& iid) {
    if (!IsValid()) Validate(0);
    return instance ? instance->AcquireInterface(iid) : nullptr;
}

bool CFontDescriptor::CheckMatchGeneration() {
    if (!instance) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> face(instance->AcquireInterface(TPX::IID_IFontInstance));
    if (!face) ThrowMissingInterface(TPX::IID_IFontInstance);
    const int32_t now = static_cast<TPX::IFontInstance*>(face.Get())->GetGeneration();
    // With 3 stored and 4 reported, this call stores 4 and returns true; the next returns false
    // unless the number moves again.
    if (now == matchGeneration) return false;
    matchGeneration = now;
    return true;
}

CStr* CFontDescriptor::DisplayName(CStr* into) {
    if (!into) into = new CStr;
    if (!IsValid()) Validate(0);
    if (instance) instance->GetName(into);
    return into;
}

// Compares the stored description only, so no live font is needed; an absent string counts as no
// match.
bool CFontDescriptor::MatchName(uint32_t tag, const CStr& name) {
    TStyleOwnData own(this);
    if (!own.Get()) return false;
    CStr stored;
    if (!own.Get()->GetString(tag, &stored, kStrEncodingUTF16, 0)) return false;
    return stored.Equal(name, kEqualIgnoreCase);
}

void CFontDescriptor::AddUIValue(bool family, TValue* list) {
    if (!list) return;
    if (!IsValid()) Validate(0);
    if (!instance) return;
    // Holds the family reference until the list call is done; a null result falls back to the font
    // itself.
    TempRef<IVLUnknown> shown(family ? instance->AcquireFamily(IID_IVLUnknown) : nullptr);
    list->AddToList(shown ? shown.Get() : static_cast<IVLUnknown*>(instance), false);
}
