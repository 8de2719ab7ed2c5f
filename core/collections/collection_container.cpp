/*
 * Keeps the single root of a tree and forms the upper end of its holder chain, where a change
 * notice only sets a flag for the saving code to read and clear. For a save, UpdatePersistent
 * sends a visitor from the stack through the tree and Serialize hands the formatter on to the
 * root. The visitor does not run until RequestPersistentUpdate has been called; nothing here
 * withdraws that request, so one call serves later saves too.
 */
#include "core/collections/collection_container.h"

#include "core/services/atoms.h"
#include "core/collections/collection_member.h"
#include "core/kernel/temp_ref.h"

#include <unordered_set>

namespace Sorvex {

// Lives on the stack for one UpdatePersistent call. It remembers the objects it has taken, so
// that an object met again (a tree whose references lead back up) is not walked again.
class XSimpleCollectionContainer::XUpdatePersistentVisitor final
    : public XBase<TInterfaceList<ICollectionVisitor>> {
public:
    int32_t VisitObject(IVLUnknown* object, uint32_t, bool transient) override {
        if (!object) return 0;
        // One object can be reached through different interface pointers, so the set compares the
        // pointer given for IID_IVLUnknown.
        TempRef<IVLUnknown> identity(object->AcquireInterface(IID_IVLUnknown));
        if (!identity || !taken.insert(identity.Get()).second) return 0;
        TempRef<IUpdatePersistent> persistent;
        if (persistent.AcquireFrom(object, IID_IUpdatePersistent))
            persistent->UpdatePersistentData();
        // Placed after the update: an object under a transient entry, such as one stored by
        // SetObject, still refreshes itself, but its own members are not walked.
        if (transient) return 0;
        TempRef<ICollectionObject> value;
        if (!value.AcquireFrom(object, IID_ICollectionObject)) return 0;
        return value->Visit(this);
    }
    // Inline members have no object behind them to update, and 0 lets the walk go on.
    int32_t VisitNull() override { return 0; }
    int32_t VisitBoolean(bool, uint32_t, bool) override { return 0; }
    int32_t VisitInteger(int32_t, uint32_t, bool) override { return 0; }
    int32_t VisitNumber(float, uint32_t, bool) override { return 0; }
    int32_t VisitDate(double, double, uint32_t, bool) override { return 0; }
    int32_t VisitName(uint32_t, uint32_t, bool) override { return 0; }

    // Marks the root as taken, so that a reference back to it is not walked again.
    void TakeRoot(IVLUnknown* root) {
        if (IVLUnknown* identity = root->AcquireInterface(IID_IVLUnknown)) {
            taken.insert(identity);
            identity->Release(); // the container holds the root for the walk
        }
    }

private:
    std::unordered_set<IVLUnknown*> taken; // identities, without references
};

XSimpleCollectionContainer::XSimpleCollectionContainer() = default;

XSimpleCollectionContainer::~XSimpleCollectionContainer() {
    if (IVLUnknown* old = root) {
        // Emptied first, so that code run by the release finds no root. The release gives up just
        // one reference, so a client may still hold the old root afterwards; hence the detaching.
        root = nullptr;
        DetachCollectionObject(old);
        old->Release();
    }
}

void XSimpleCollectionContainer::Changed() {
    modified = true;
}

IVLUnknown* XSimpleCollectionContainer::AcquireContainer(const TGUID& iid) {
    return AcquireInterface(iid);
}

IVLUnknown* XSimpleCollectionContainer::AcquireParent(const TGUID&) {
    return nullptr;
}

IVLUnknown* XSimpleCollectionContainer::AcquireHolder(const TGUID& iid) {
    return AcquireInterface(iid);
}

IVLUnknown* XSimpleCollectionContainer::AcquireRoot(const TGUID& iid) {
    return root ? root->AcquireInterface(iid) : nullptr;
}

IVLUnknown* XSimpleCollectionContainer::CreateRoot(int32_t kind, const TGUID& iid) {
    // Made before the old root is touched, so an exception here leaves the tree as it was. This
    // reference passes to `root`; the caller gets one of its own below, or null when no object was
    // made.
    IVLUnknown* made = CreateObject(kind, IID_IVLUnknown, this);
    IVLUnknown* old = root;
    root = made;
    if (old) {
        DetachCollectionObject(old);
        old->Release();
    }
    return root ? root->AcquireInterface(iid) : nullptr;
}

IVLUnknown* XSimpleCollectionContainer::AcquireNameAtoms(const TGUID& iid) {
    return AcquireProgramNameAtoms(iid);
}

bool XSimpleCollectionContainer::IsModified() {
    return modified;
}

void XSimpleCollectionContainer::ClearModified() {
    modified = false;
}

void XSimpleCollectionContainer::RequestPersistentUpdate() {
    persistentUpdate = true;
}

bool XSimpleCollectionContainer::UpdatePersistent() {
    if (!persistentUpdate || !root) return false;
    TempRef<ICollectionObject> value;
    if (!value.AcquireFrom(root, IID_ICollectionObject)) return false;
    XUpdatePersistentVisitor visitor; // on the stack: its count never reaches 0
    // The walk begins with the root's members, so the root itself gets no UpdatePersistentData
    // call.
    visitor.TakeRoot(root);
    return value->Visit(&visitor) == 1;
}

void XSimpleCollectionContainer::Serialize(ICollectionFormatter* formatter) {
    if (!root) return;
    TempRef<ICollectionSerialize> serialize;
    if (serialize.AcquireFrom(root, IID_ICollectionSerialize)) serialize->Serialize(formatter);
}

} // namespace Sorvex
