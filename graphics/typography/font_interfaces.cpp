// What the font interfaces answer for fonts and families that cannot tell more.
#include "graphics/typography/font_interfaces.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"

#include <vector>

namespace TPX {

IFontService* AcquireFontService() {
    // Asked each time: the module that serves fonts may be loaded or unloaded (and tests put
    // their own in its place).
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return static_cast<IFontService*>(registry->AcquireService(kFontServiceId, IID_IFontService));
}

void IFontAccess::GetIcon(TResSpec* out) {
    if (!out) ThrowError(kStatusFontNoObject);
}

void IFontAccess::Describe(IVLUnknown* target) {
    if (!target) ThrowError(kStatusFontNoObject);
}

IVLUnknown* IFontAccess::AcquireFontHandler(const TGUID&) {
    ThrowError(kStatusNoFontHandler);
}

int32_t IFontFamily::GetTypeFaceAtoms(uint32_t*, int32_t) {
    return 0;
}

void IFontFamily::GetIcon(TResSpec* out) {
    if (!out) ThrowError(kStatusFontNoObject);
}

uint32_t IFontFamily::TypeFaceAtomAt(int32_t index) {
    const int32_t count = TypeFaceCount();
    if (index < 0 || index >= count) ThrowError(kStatusFontIndexRange);
    std::vector<uint32_t> atoms(static_cast<size_t>(count));
    GetTypeFaceAtoms(atoms.data(), count);
    return atoms[static_cast<size_t>(index)];
}

IVLUnknown* IFontFamily::AcquireTypeFaceAt(int32_t index, const TGUID& iid) {
    return AcquireTypeFaceByAtom(TypeFaceAtomAt(index), iid);
}

void IFontFamily::AsValue(TValue* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    out->Set(static_cast<IVLUnknown*>(this));
}

} // namespace TPX
