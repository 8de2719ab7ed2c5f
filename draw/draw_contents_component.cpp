// The drawing as a component of its document: made by the constructor registry (the contents
// of every page), read from its cluster, and asked whether it is empty.
#include "components/component_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/lists/var_list.h"
#include "draw/draw_contents.h"
#include "storage/mivo_document.h"

namespace {

constexpr uint32_t kPropDrawingEmpty = 0x0145490A;

// The registry hands the maker its arguments as plain words; they must arrive as owner, then
// index, the order in which RegisterClass adds the two parameters.
CObject* MakeDrawContents(uintptr_t owner, uintptr_t index) {
    return new CDrawContents(reinterpret_cast<CObject*>(owner), static_cast<int32_t>(index));
}

CObject* MakeStoredDrawContents(const RItem& item, TClassInstanceSize size) {
    return new CDrawContents(item, size);
}

// Checks the class tag before the cast, so a document of another class gives null and not a
// wrongly typed pointer.
CMivoDocument* MivoDocumentOf(CObject* object) {
    CDocument* document = object ? object->Document() : nullptr;
    return CObject::IsA(document, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                          : nullptr;
}

} // namespace

// Enters two ways to make a drawing: the constructor list calls MakeDrawContents for a new one,
// the class list calls MakeStoredDrawContents for one read from its item. A change of
// MakeDrawContents' arguments must be matched in the AddParameter calls.
void CDrawContents::RegisterClass() {
    const int32_t maker = RegisterMaker(kCDrawContentsClassTag, &MakeDrawContents);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    gClassList->RegisterClass(&sClass, 0, sizeof(CDrawContents), &MakeStoredDrawContents);
}

CDrawContents::CDrawContents(const CObject* owner, int32_t index)
    : CMivoComponent(owner, nullptr, 0, index) {
    document = MivoDocumentOf(this);
    objects = new CVarList(this, 0, 0, 0, 0);
    references = new CUseFixedList(this, kDrawObjRefBytes, 0, 0, 0, 0);
}

CDrawContents::CDrawContents(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size) {
    document = MivoDocumentOf(this);
    objects = new CVarList(this, 0, 0, 0, 0);
    references = new CUseFixedList(this, kDrawObjRefBytes, 0, 0, 0, 0);
}

// Answers the one tag handled here from Count() and leaves the others to the base class. `out` is
// disposed first, so its former value is given up before the Boolean replaces it.
int32_t CDrawContents::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropDrawingEmpty) return CMivoComponent::GetProperty(tag, out, parameter, flag);
    out->Dispose();
    out->Set(kTypeBoolean, Count() == 0 ? 1 : 0);
    return 0;
}
