// Handing a Word 97 sub-story to a new text component.
#include "extensions/wordio97/word97_sub_text_importer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/wordio97/word97_ranges.h"
#include "text/text_access/text_access.h"
#include "extensions/wordio97/word97_objects.h"
#include "transfer/elements/picture_element.h"

namespace Word97 {

namespace {

constexpr uint32_t kPropFlavors = 0x7D14A;
constexpr int32_t kStatusNoTextAccess = static_cast<int32_t>(0x8003B028);

} // namespace

// The record names the tag of CObject as the base class, which matches the C++ base that
// GetProperty falls back on.
TClass CWord97SubTextImporter::sClass(kCWord97SubTextImporterClassTag, kCObjectClassTag, 0,
                                      &CWord97SubTextImporter::RegisterClass);

void CWord97SubTextImporter::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWord97SubTextImporter), nullptr);
}

// A null access is accepted; GetProperty then answers kStatusNoTextAccess when asked for it.
CWord97SubTextImporter::CWord97SubTextImporter(ISorvexTextAccess* a) : access(a) {
    if (access) access->AddRef();
}

CWord97SubTextImporter::~CWord97SubTextImporter() {
    if (access) access->Release();
}

// Answers the text access under two tags and leaves the rest to CObject. The flavour query is
// shared: this class adds its entry first and CObject then works on the same list.
int32_t CWord97SubTextImporter::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                            bool flag) {
    if (tag == kPropFlavors) {
        if (out) out->AddToList(kTypeClassTagValue, uintptr_t{kCTextAccessClassTag}, true);
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    // The text component asks by the text-access class, the translator's callers by tag.
    if (tag == kPropTextAccess || tag == kCTextAccessClassTag) {
        // Without `out` this only tells that the tag is known, so it succeeds even when no access
        // is held.
        if (!out) return 0;
        TempRef<IVLUnknown> face(access ? access->AcquireInterface(IID_ISorvexTextAccess)
                                        : nullptr);
        if (!face) return kStatusNoTextAccess;
        out->Set(face.Get());
        return 0;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

// A null access ends with kStatusNotMade and `made` null. The importer is held by a TempRef until
// MakeComponentElement returns, so the token over it stays usable while the component is being
// made.
int32_t MakeTextElement(CObject* document, ISorvexTextAccess* access, TValue* out, CObject** made) {
    *made = nullptr;
    if (!access) return kStatusNotMade;
    TempRef<CWord97SubTextImporter> importer(new CWord97SubTextImporter(access));
    const TToken importerToken(importer.Get(), nullptr);
    return MakeComponentElement(document, kCWordContentsClass, &importerToken, out, made);
}

} // namespace Word97
