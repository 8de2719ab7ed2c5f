// The container of a simple collection: it holds the root value, records every change notice
// of the tree in its modified flag, and before a save lets the objects of the tree that keep a
// persistent form (file references) bring that form up to date.
#pragma once

#include "core/collections/collection_values.h"

namespace Sorvex {

class XSimpleCollectionContainer final
    : public TSimpleCollectionParent,
      public XBase<TInterfaceList<ICollectionContainer, ICollectionSerialize>> {
public:
    XSimpleCollectionContainer();
    ~XSimpleCollectionContainer() override;

    // TSimpleCollectionParent
    void Changed() override;
    IVLUnknown* AcquireContainer(const TGUID& iid) override;
    IVLUnknown* AcquireParent(const TGUID& iid) override;
    IVLUnknown* AcquireHolder(const TGUID& iid) override;

    // ICollectionContainer
    IVLUnknown* AcquireRoot(const TGUID& iid) override;
    IVLUnknown* CreateRoot(int32_t kind, const TGUID& iid) override;
    IVLUnknown* AcquireNameAtoms(const TGUID& iid) override;
    bool IsModified() override;
    void ClearModified() override;
    void RequestPersistentUpdate() override;
    bool UpdatePersistent() override;

    // ICollectionSerialize
    void Serialize(ICollectionFormatter* formatter) override;

    // The walker of UpdatePersistent: updates every object with IUpdatePersistent and walks
    // on into collection objects, except below transient entries. Each object is taken once,
    // so a tree that refers to itself is walked to an end.
    class XUpdatePersistentVisitor;

private:
    IVLUnknown* root = nullptr; // counted, or null
    bool modified = false;
    bool persistentUpdate = false;
};

} // namespace Sorvex
