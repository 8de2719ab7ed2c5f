/*
 * Overlays a document's use of fonts on the installed lists without copying them: elements and
 * indexes stay those of the wrapped list, and use is looked up afresh when a title is asked for.
 * Changes reach observers by two paths: the wrapped list's own notices come in through a relay,
 * and changes of use come from the collection through the family wrapper, which hands them down to
 * the style wrapper concerned. References run upward, from style wrapper to family wrapper to
 * collection, while the downward pointers are uncounted, so each object must unhook itself when it
 * goes.
 */
#include "extensions/TPX/font_list_in_use_wrappers.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/TPX/font_family_instance.h"
#include "extensions/TPX/font_family.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/type_faces_list_provider.h"

#include <vector>

namespace TPX {

namespace {

// The wrapped list's answer for the element; its text marked when `inUse` says so.
int32_t MarkedAnswer(Sorvex::IListProvider* list, int32_t index, uint32_t tag, TValue* out,
                     const TValue* parameter, bool (*inUse)(void* context, int32_t index),
                     void* context) {
    // Only the title carries a mark, so other tags, and a call without an out value, go straight
    // to the wrapped list.
    if (tag != kListPropTitle || !out) return list->GetElementProperty(index, tag, out, parameter);
    TValue text;
    const int32_t status = list->GetElementProperty(index, tag, &text, parameter);
    // A failed answer is never marked, and the short circuit keeps inUse from being called with an
    // index the list refused.
    AppendFontListText(out, text, status >= 0 && inUse(context, index));
    return status;
}

} // namespace

// ---- the family wrapper ----

XFamilyListInUseWrapper::XFamilyListInUseWrapper(XFontInstanceCollection* owner,
                                                 Sorvex::IHierachicalListProvider* allFamilies)
    : collection(owner), list(allFamilies) {
    if (!collection || !list) ThrowError(kStatusFontNoObject);
    access = static_cast<IFontFamilyListProviderAccess*>(
        list->AcquireInterface(IID_IFontFamilyListProviderAccess));
    // The throwing checks come before the references below are taken, because the destructor does
    // not run for a constructor that throws.
    if (!access) ThrowMissingInterface(IID_IFontFamilyListProviderAccess);
    static_cast<IFontInstanceCollection*>(collection)->AddRef();
    list->AddRef();
    relay = new XListRelay(this, 0);
    relay->Start(list);
    collection->SetAllFontsWrapper(this);
    // Takes one suspension, however deeply the collection's own are nested.
    if (collection->Suspended()) SuspendNotifications();
}

XFamilyListInUseWrapper::~XFamilyListInUseWrapper() {
    collection->AllFontsWrapperGone(this);
    relay->Detach();
    relay->Release();
    // Every style wrapper holds a reference to this one and leaves the map before giving it up, so
    // none is still registered here.
    styleWrappers.clear();
    observers.DeleteAll();
    access->Release();
    list->Release();
    static_cast<IFontInstanceCollection*>(collection)->Release();
}

IVLUnknown* XFamilyListInUseWrapper::AcquireInterface(const TGUID& iid) {
    if (IVLUnknown* tree = AnswerListAsTree(this, iid)) return tree;
    return XBase::AcquireInterface(iid);
}

int32_t XFamilyListInUseWrapper::GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                                    const TValue* parameter) {
    auto used = [](void* self, int32_t at) {
        auto* wrapper = static_cast<XFamilyListInUseWrapper*>(self);
        // The index is turned into an atom because the document's families are keyed by atom. No
        // instance means the document does not use the family.
        XFontFamilyInstance* family =
            wrapper->collection->FindFamilyInstance(wrapper->access->FamilyAtomAt(at));
        return family && family->InUse();
    };
    return MarkedAnswer(list, index, tag, out, parameter, used, this);
}

IVLUnknown* XFamilyListInUseWrapper::AcquireSubList(int32_t index, const TGUID& iid) {
    const uint32_t familyAtom = access->FamilyAtomAt(index);
    auto found = styleWrappers.find(familyAtom);
    if (found != styleWrappers.end()) return found->second->AcquireInterface(iid);
    TempRef<Sorvex::IListProvider> typeFaces(static_cast<Sorvex::IListProvider*>(
        list->AcquireSubList(index, Sorvex::IID_IListProvider)));
    if (!typeFaces) return nullptr;
    // The constructor enters the new wrapper in the map, uncounted. Once this temporary reference
    // ends, the caller's reference keeps it alive; if the interface is refused, the wrapper goes
    // and unregisters itself.
    TempRef<XStyleListInUseWrapper> made(
        new XStyleListInUseWrapper(collection, this, typeFaces.Get(), familyAtom));
    return made->AcquireInterface(iid);
}

void XFamilyListInUseWrapper::FamilyUseChanged(uint32_t familyAtom, uint32_t typeFaceAtom,
                                               bool changed) {
    // An observer may let go of the list while it hears the change.
    AddRef();
    TempRef<XFamilyListInUseWrapper> hold(this);
    if (changed) {
        // A family the document uses need not be installed; it then has no element here and no
        // notice is sent.
        const int32_t at = access->IndexOfFamily(familyAtom);
        if (at >= 0) observers.ChangeAt(at, 0);
    }
    // Runs even when changed is false: a second typeface of a family already in use leaves the
    // family's mark alone but alters the typeface's. The lookup follows the notice above because
    // an observer may have released the style wrapper.
    auto found = styleWrappers.find(familyAtom);
    if (found != styleWrappers.end()) found->second->TypeFaceUseChanged(typeFaceAtom);
}

void XFamilyListInUseWrapper::SuspendNotifications() {
    // Style wrappers follow only the outermost suspension. With three nested calls this list
    // counts 3 and each style wrapper 1, which the single resume at the end undoes.
    if (observers.SuspendCount() == 0)
        for (auto& [atom, wrapper] : styleWrappers)
            wrapper->SuspendNotifications();
    observers.Suspend();
}

void XFamilyListInUseWrapper::ResumeNotifications() {
    if (observers.SuspendCount() <= 0) return;
    observers.Resume();
    if (observers.SuspendCount() > 0) return;
    // A style wrapper may go while its observers hear the queued notices.
    std::vector<XStyleListInUseWrapper*> held;
    // References to all are gathered first, since a wrapper that goes erases itself from this map
    // and would upset a loop over it.
    for (auto& [atom, wrapper] : styleWrappers) {
        wrapper->AddRef();
        held.push_back(wrapper);
    }
    for (XStyleListInUseWrapper* wrapper : held) {
        wrapper->ResumeNotifications();
        wrapper->Release();
    }
}

void XFamilyListInUseWrapper::RegisterStyleWrapper(uint32_t familyAtom,
                                                   XStyleListInUseWrapper* wrapper) {
    styleWrappers[familyAtom] = wrapper;
}

void XFamilyListInUseWrapper::UnregisterStyleWrapper(uint32_t familyAtom,
                                                     XStyleListInUseWrapper* wrapper) {
    auto found = styleWrappers.find(familyAtom);
    // The pointer is compared so that a wrapper cannot remove another one registered for the same
    // family.
    if (found != styleWrappers.end() && found->second == wrapper) styleWrappers.erase(found);
}

void XFamilyListInUseWrapper::Relayed(const TListNotice& notice, int32_t) {
    PassOn(observers, notice);
}

// ---- the style wrapper ----

XStyleListInUseWrapper::XStyleListInUseWrapper(XFontInstanceCollection* c,
                                               XFamilyListInUseWrapper* o,
                                               Sorvex::IListProvider* typeFaces, uint32_t atom)
    : collection(c), owner(o), familyAtom(atom), list(typeFaces) {
    if (!collection || !owner || !list) ThrowError(kStatusFontNoObject);
    // The list and the family are one object, so an element's index serves as its typeface index
    // too.
    family = static_cast<IFontFamily*>(list->AcquireInterface(IID_IFontFamily));
    if (!family) ThrowMissingInterface(IID_IFontFamily);
    static_cast<IFontInstanceCollection*>(collection)->AddRef();
    owner->AddRef();
    list->AddRef();
    relay = new XListRelay(this, 0);
    relay->Start(list);
    owner->RegisterStyleWrapper(familyAtom, this);
    // Matches the one suspension its siblings got from the owner, so the owner's final resume
    // balances it.
    if (owner->Suspended()) SuspendNotifications();
}

XStyleListInUseWrapper::~XStyleListInUseWrapper() {
    // Leaves the map first, so the owner cannot hand out a wrapper that is being torn down.
    owner->UnregisterStyleWrapper(familyAtom, this);
    relay->Detach();
    relay->Release();
    observers.DeleteAll();
    family->Release();
    list->Release();
    owner->Release();
    static_cast<IFontInstanceCollection*>(collection)->Release();
}

int32_t XStyleListInUseWrapper::GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                                   const TValue* parameter) {
    auto used = [](void* self, int32_t at) {
        auto* wrapper = static_cast<XStyleListInUseWrapper*>(self);
        // Looked up on each call rather than kept, because the collection drops a family instance
        // once it has no members.
        XFontFamilyInstance* instance =
            wrapper->collection->FindFamilyInstance(wrapper->familyAtom);
        return instance && instance->IsTypeFaceUsed(wrapper->family->TypeFaceAtomAt(at));
    };
    return MarkedAnswer(list, index, tag, out, parameter, used, this);
}

void XStyleListInUseWrapper::TypeFaceUseChanged(uint32_t typeFaceAtom) {
    // Without the typeface (a font showing another face), every mark may have moved.
    if (typeFaceAtom == 0) {
        observers.AllChanged();
        return;
    }
    // Notices go by index, so the atom is searched for; a typeface the installed family lacks
    // sends none.
    const int32_t count = family->TypeFaceCount();
    for (int32_t i = 0; i < count; ++i)
        if (family->TypeFaceAtomAt(i) == typeFaceAtom) {
            observers.ChangeAt(i, 0);
            return;
        }
}

void XStyleListInUseWrapper::Relayed(const TListNotice& notice, int32_t) {
    PassOn(observers, notice);
}

} // namespace TPX
