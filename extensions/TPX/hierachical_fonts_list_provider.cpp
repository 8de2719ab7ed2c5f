/*
 * Presents the families of a font service as a list whose elements can open into sub-lists. The
 * family index stays with the service: an element index is range-checked against it and resolved
 * at the time of the call, so nothing is cached here. Name, icon, expanded state and members are
 * then asked of the family found. The provider reports itself to the service when it is made and
 * again when it goes, and holds a reference to it in between.
 */
#include "extensions/TPX/hierachical_fonts_list_provider.h"

#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/font_family.h"
#include "extensions/TPX/type_faces_list_provider.h"
#include "extensions/TPX/win_font_service.h"
#include "runtime/application/selections/selection.h"

namespace TPX {

XHierachicalFontsListProvider::XHierachicalFontsListProvider(XWinFontService* s) : service(s) {
    // Thrown before AddRef: the destructor does not run for a constructor that throws, so a
    // reference taken earlier would never be released.
    if (!service) ThrowError(kStatusFontNoObject);
    static_cast<IFontService*>(service)->AddRef();
    service->FamiliesListMade(this);
}

XHierachicalFontsListProvider::~XHierachicalFontsListProvider() {
    observers.DeleteAll();
    // The service is told before the reference is given up, since Release may end the service's
    // life.
    service->FamiliesListGone(this);
    static_cast<IFontService*>(service)->Release();
}

IVLUnknown* XHierachicalFontsListProvider::AcquireInterface(const TGUID& iid) {
    // The tree answer is tried first; an interface it does not give falls to the interface list.
    if (IVLUnknown* tree = AnswerListAsTree(this, iid)) return tree;
    return XBase::AcquireInterface(iid);
}

XWinFontFamily* XHierachicalFontsListProvider::FamilyAt(int32_t index) {
    const auto& families = service->FamilyIndex();
    if (index < 0 || size_t(index) >= families.size()) ThrowError(kStatusFontIndexRange);
    return families[size_t(index)];
}

uint32_t XHierachicalFontsListProvider::FamilyAtomAt(int32_t index) {
    return FamilyAt(index)->FamilyAtom();
}

int32_t XHierachicalFontsListProvider::IndexOfFamily(uint32_t familyAtom) {
    return service->IndexOfFamily(familyAtom);
}

IVLUnknown* XHierachicalFontsListProvider::AcquireInfo() {
    return NewListProperties({kListInfoHierachical, kListInfoPerformable, kListInfoHasIcons});
}

int32_t XHierachicalFontsListProvider::Count() {
    return int32_t(service->FamilyIndex().size());
}

TValue* XHierachicalFontsListProvider::GetAt(int32_t index, TValue* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    XWinFontFamily* family = FamilyAt(index);
    out->Set(static_cast<IVLUnknown*>(static_cast<IFontFamily*>(family)));
    return out;
}

int32_t XHierachicalFontsListProvider::Find(const TValue* value, Sorvex::IListIndexSink* sink) {
    const uint32_t atom = FamilyAtomOfValue(value);
    if (!atom) return 0;
    const int32_t at = service->IndexOfFamily(atom);
    if (at < 0) return 0;
    // A null sink makes this a plain test: the 1 returned still says that the family is listed.
    if (sink) sink->TakeIndex(at);
    return 1;
}

int32_t XHierachicalFontsListProvider::GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                                          const TValue*) {
    XWinFontFamily* family = FamilyAt(index);
    // Stays zeroed for other tags; the family is asked for its icon only when the icon is wanted.
    TResSpec icon{};
    if (tag == kListPropIcon) family->GetIcon(&icon);
    return AnswerTitleOrIcon(tag, out, family->FamilyAtom(), icon);
}

int32_t XHierachicalFontsListProvider::SubTreeState(int32_t index) {
    XWinFontFamily* family = FamilyAt(index);
    // A family with one slot answers 0 even when its expanded flag is set.
    if (family->SlotCount() < 2) return 0;
    return family->Expanded() ? 2 : 1;
}

IVLUnknown* XHierachicalFontsListProvider::AcquireSubList(int32_t index, const TGUID& iid) {
    XWinFontFamily* family = FamilyAt(index);
    // The family object is itself the member list, so it is asked for the interface directly.
    return family->SlotCount() < 2 ? nullptr : family->AcquireInterface(iid);
}

void XHierachicalFontsListProvider::SetSubTreeExpanded(int32_t index, bool expanded) {
    FamilyAt(index)->SetExpanded(expanded);
}

} // namespace TPX
