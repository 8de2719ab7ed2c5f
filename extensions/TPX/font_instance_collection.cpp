#include "extensions/TPX/font_instance_collection.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_ui_font_instance.h"

namespace TPX {

namespace {

// Document fonts carry no size or style bits of their own: the style gives them.
constexpr double kDocumentFontSize = 0;

} // namespace

XFontInstanceCollection::XFontInstanceCollection(XWinFontService* s, bool holdService)
    : service(s), holdsService(holdService) {
    if (holdsService) service->AddRef();
}

XFontInstanceCollection::~XFontInstanceCollection() {
    for (auto& [key, instance] : instances)
        instance->Release();
    if (holdsService) service->Release();
}

IVLUnknown* XFontInstanceCollection::AcquireNamed(const std::string& name, const TGUID& iid) {
    if (name.empty()) return nullptr;
    service->StartOnce();
    const HostFonts::TFontCatalog& catalog = service->Catalog();
    const HostFonts::TFaceMatch match = catalog.FindFace(name);
    if (match.face < 0 || size_t(match.face) >= catalog.Faces().size()) return nullptr;
    const HostFonts::TFaceRecord& face = catalog.Faces()[size_t(match.face)];
    const std::string key =
        face.file + '\n' + std::to_string(face.index) + (match.substitute ? "\n" + name : "");
    XWinUIFontInstance*& instance = instances[key];
    if (!instance) instance = new XWinUIFontInstance(face, kDocumentFontSize, 0, match.substitute);
    return instance->AcquireInterface(iid);
}

IVLUnknown* XFontInstanceCollection::FindInstance(IFontLookupInfo* info, const TGUID& iid) {
    if (!info) return nullptr;
    for (uint32_t tag : {kNameFull, kNameFamily}) {
        TempRef<CStr> name(info->ReadString(tag));
        if (name && name->ByteLength() > 0) return AcquireNamed(name->ToUTF8(), iid);
    }
    return nullptr;
}

IVLUnknown* XFontInstanceCollection::AcquireFontInstance(const TValue* value, const uint32_t*,
                                                         const TGUID& iid) {
    CObject* object = value ? value->ObjectPayload() : nullptr;
    if (!object || !object->IsA(kTypeCStr)) return nullptr;
    return AcquireNamed(static_cast<CStr*>(object)->ToUTF8(), iid);
}

} // namespace TPX
