/*
 * Presents the font service's typeface vector as an indexed list. The provider keeps no copy: each
 * call reads the vector anew, so an index holds only until the typefaces change. Constructor and
 * destructor register and unregister the provider with the service, which it keeps counted in
 * between.
 */
#include "extensions/TPX/type_faces_list_provider.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_type_face.h"

namespace TPX {

XTypeFacesListProvider::XTypeFacesListProvider(XWinFontService* s) : service(s) {
    if (!service) ThrowError(kStatusFontNoObject);
    static_cast<IFontService*>(service)->AddRef();
    service->ListProviderMade(this);
}

XTypeFacesListProvider::~XTypeFacesListProvider() {
    observers.DeleteAll();
    if (service) {
        // The service is told before the reference is given back, since that Release may be the
        // last one and end the service.
        service->ListProviderGone(this);
        static_cast<IFontService*>(service)->Release();
    }
}

int32_t XTypeFacesListProvider::Count() {
    // Without a service the count is 0, so GetAt and GetElementProperty refuse every index before
    // they touch the null pointer.
    return service ? static_cast<int32_t>(service->TypeFaces().size()) : 0;
}

TValue* XTypeFacesListProvider::GetAt(int32_t index, TValue* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    if (index < 0 || index >= Count()) ThrowError(kStatusFontIndexRange);
    XWinTypeFace* face = service->TypeFaces()[size_t(index)];
    out->Set(static_cast<IVLUnknown*>(static_cast<IFontAccess*>(face)));
    return out;
}

int32_t XTypeFacesListProvider::Find(const TValue* value, Sorvex::IListIndexSink* sink) {
    if (!value || !service) return 0;
    TempRef<IFontAccess> access(
        static_cast<IFontAccess*>(value->AcquireInterface(IID_IFontAccess)));
    if (!access) return 0;
    TempRef<IVLUnknown> face;
    face.Attach(access->AcquireTypeFace(IID_IVLUnknown));
    if (!face) return 0;
    const auto& faces = service->TypeFaces();
    for (size_t i = 0; i < faces.size(); ++i) {
        // Pointers to different interfaces of one object may differ, so both sides are asked for
        // IVLUnknown and those are compared.
        TempRef<IVLUnknown> identity;
        identity.Attach(faces[i]->AcquireInterface(IID_IVLUnknown));
        if (identity.Get() != face.Get()) continue;
        if (sink) sink->TakeIndex(static_cast<int32_t>(i));
        return 1;
    }
    return 0;
}

int32_t XTypeFacesListProvider::GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                                   const TValue*) {
    // The index is checked before the tag, so a bad index throws even for a tag that would be
    // refused.
    if (index < 0 || index >= Count()) ThrowError(kStatusFontIndexRange);
    if (tag != kListPropTitle) return kStatusRefused;
    // With a null `out` the title still counts as answered; only the text is not made.
    if (out) {
        auto* name = new CStr;
        service->TypeFaces()[size_t(index)]->AsText(name);
        out->AddToList(name, kTypeCStr, false);
        name->Release();
    }
    return kStatusListPropertyAnswered;
}

} // namespace TPX
