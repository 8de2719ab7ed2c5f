#include "extensions/TPX/font_instance_collection.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/TPX/font_family_instance.h"
#include "extensions/TPX/win_font_instance.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/font_family.h"
#include "text/styles/font_descriptor.h"
#include "extensions/TPX/win_ui_font_instance.h"

namespace TPX {

namespace {

// Document fonts carry no size or style bits of their own: the style gives them.
constexpr double kDocumentFontSize = 0;

} // namespace

XFontInstanceCollection::XFontInstanceCollection(XWinFontService* s, bool holdService)
    : service(s), holdsService(holdService) {
    if (holdsService) service->AddRef();
    service->TrackCollection(this);
}

XFontInstanceCollection::~XFontInstanceCollection() {
    if (service) service->ForgetCollection(this);
    for (TInstance& i : owned) {
        i.instance->SetCollection(nullptr);
        i.instance->Release();
    }
    for (auto& [atom, family] : families) {
        family->CollectionGone();
        family->Release();
    }
    if (holdsService && service) service->Release();
}

XFontFamilyInstance* XFontInstanceCollection::AcquireFamilyInstance(XWinDocFontInstance* instance) {
    const uint32_t atom = instance ? static_cast<IFontAccess*>(instance)->FamilyAtom() : 0;
    CStr text;
    if (atom) AcquireStringAtoms()->GetString(atom, &text);
    XFontFamilyInstance* family = FamilyInstanceOf(atom, text.ToUTF8());
    family->AddRef();
    return family;
}

void XFontInstanceCollection::FontInstanceGone(XWinDocFontInstance* instance) {
    for (auto& [atom, family] : families)
        family->FontInstanceGone(instance);
}

std::string XFontInstanceCollection::KeyOf(const HostFonts::TFaceRecord& face, bool substitute,
                                           const std::string& name, int32_t madeUp) {
    return face.file + '\n' + std::to_string(face.index) + (substitute ? "\n" + name : "") +
           (madeUp ? "\n+" + std::to_string(madeUp) : "");
}

IVLUnknown* XFontInstanceCollection::AcquireNamed(const std::string& name, const TGUID& iid,
                                                  int32_t styleBits, bool synthesize) {
    if (name.empty() || !service) return nullptr;
    service->StartOnce();
    const HostFonts::TFontCatalog& catalog = service->Catalog();
    const int32_t asked = styleBits & int32_t(kFaceStyleBits);
    const HostFonts::TFaceMatch match =
        catalog.FindFace(name, (asked & kFontStyleBold) != 0, (asked & kFontStyleItalic) != 0);
    if (match.face < 0 || size_t(match.face) >= catalog.Faces().size()) return nullptr;
    return AcquireInstance(catalog.Faces()[size_t(match.face)], match.substitute, name,
                           synthesize ? asked : 0, iid);
}

IVLUnknown* XFontInstanceCollection::AcquireInstance(const HostFonts::TFaceRecord& face,
                                                     bool substitute, const std::string& name,
                                                     int32_t styleBits, const TGUID& iid) {
    const int32_t madeUp =
        styleBits & kSynthesizableStyles & ~XWinUIFontInstance::StyleBitsOf(face);
    XWinUIFontInstance*& instance = byKey[KeyOf(face, substitute, name, madeUp)];
    if (!instance) {
        // The asked bits stay with the instance, so that a face found anew after a change of
        // the installed fonts makes up what that face lacks.
        instance = new XWinUIFontInstance(face, kDocumentFontSize, styleBits & kSynthesizableStyles,
                                          substitute);
        instance->SetCollection(this);
        if (substitute) instance->SetStandsFor(name);
        owned.push_back({name, instance, styleBits & int32_t(kFaceStyleBits)});
    }
    return instance->AcquireInterface(iid);
}

const HostFonts::TFontCatalog* XFontInstanceCollection::Catalog() const {
    return service ? &service->Catalog() : nullptr;
}

IVLUnknown* XFontInstanceCollection::AcquireFace(size_t faceIndex, const TGUID& iid) {
    if (!service) return nullptr;
    const HostFonts::TFontCatalog& catalog = service->Catalog();
    if (faceIndex >= catalog.Faces().size()) return nullptr;
    const HostFonts::TFaceRecord& face = catalog.Faces()[faceIndex];
    // Found by its full name again once the installed fonts change.
    const std::string& name = face.fullName.empty() ? face.family : face.fullName;
    return AcquireInstance(face, false, name, 0, iid);
}

IVLUnknown* XFontInstanceCollection::AcquireFamily(const std::string& family, const TGUID& iid) {
    TempRef<CStr> name(
        CStr::Create(family.data(), static_cast<int32_t>(family.size()), kStrEncodingUTF8));
    const uint32_t atom = family.empty() ? 0 : AcquireStringAtoms()->Atomize(name.Get());
    return FamilyInstanceOf(atom, family)->AcquireInterface(iid);
}

XFontFamilyInstance* XFontInstanceCollection::FamilyInstanceOf(uint32_t atom,
                                                               const std::string& name) {
    XFontFamilyInstance*& family = families[atom];
    if (!family) {
        family = new XFontFamilyInstance(this, atom, name);
        if (service) family->SetInstalledFamily(service->FamilyOf(atom));
    }
    return family;
}

void XFontInstanceCollection::InstalledFamilyAdded(XWinFontFamily* family) {
    if (!family) ThrowError(kStatusFontNoObject);
    auto found = families.find(family->FamilyAtom());
    if (found != families.end()) found->second->SetInstalledFamily(family);
}

void XFontInstanceCollection::InstalledFamilyRemoved(uint32_t familyAtom) {
    auto found = families.find(familyAtom);
    if (found != families.end()) found->second->SetInstalledFamily(nullptr);
}

int32_t XFontInstanceCollection::Rematch() {
    if (!service) return 0;
    const HostFonts::TFontCatalog& catalog = service->Catalog();
    int32_t changed = 0;
    byKey.clear();
    for (TInstance& i : owned) {
        const HostFonts::TFaceMatch match = catalog.FindFace(
            i.name, (i.styleBits & kFontStyleBold) != 0, (i.styleBits & kFontStyleItalic) != 0);
        if (match.face >= 0 && size_t(match.face) < catalog.Faces().size()) {
            const HostFonts::TFaceRecord& face = catalog.Faces()[size_t(match.face)];
            const HostFonts::TFaceRecord& now = i.instance->Face();
            if (face.file != now.file || face.index != now.index ||
                match.substitute != i.instance->IsSubstitute()) {
                i.instance->SetStandsFor(i.name);
                i.instance->Rebind(face, match.substitute);
                ++changed;
            }
        }
        // The first instance of a face stays the one that name lookups find.
        byKey.try_emplace(KeyOf(i.instance->Face(), i.instance->IsSubstitute(), i.name,
                                i.instance->GetSyntheticStyles()),
                          i.instance);
    }
    return changed;
}

IVLUnknown* XFontInstanceCollection::FindInstance(IFontLookupInfo* info, const TGUID& iid) {
    if (!info) return nullptr;
    // The description of a stand-in, or of a face with styles made up, keeps the bold and
    // italic it showed.
    int32_t styleBits = 0;
    if (!info->GetLong(kFontStyleBitsTag, &styleBits)) styleBits = 0;
    for (uint32_t tag : {kNameFull, kNameFamily}) {
        TempRef<CStr> name(info->GetName(tag));
        if (name && name->ByteLength() > 0) return AcquireNamed(name->ToUTF8(), iid, styleBits);
    }
    return nullptr;
}

IVLUnknown* XFontInstanceCollection::AcquireFontInstance(const TValue* value, const uint32_t*,
                                                         const TGUID& iid) {
    CObject* object = value ? value->ObjectPayload() : nullptr;
    if (value && value->RecordType() == kTypeFontDescription) {
        // A description record names the font by its full name, else by its family.
        const auto* record = static_cast<const TRecord*>(value);
        for (uint32_t tag : {kNameFull, kNameFamily}) {
            TempRef<TValue> name(record->LookupElement(tag));
            CObject* text = name ? name->ObjectPayload() : nullptr;
            if (text && text->IsA(kTypeCStr) && static_cast<CStr*>(text)->ByteLength() > 0)
                return AcquireNamed(static_cast<CStr*>(text)->ToUTF8(), iid);
        }
        return nullptr;
    }
    if (!object || !object->IsA(kTypeCStr)) return nullptr;
    return AcquireNamed(static_cast<CStr*>(object)->ToUTF8(), iid);
}

} // namespace TPX
