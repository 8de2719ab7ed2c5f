// The array of the simple collections: members in order, null, boolean, integer, number and
// name members inline and every other member a child object. It can be walked while it
// changes: removals made by a visitor keep every running walk on the right member.
#pragma once

#include "core/collections/collection_member.h"
#include "core/collections/collection_values.h"

#include <vector>

namespace Sorvex {

class XSimpleArray final : public TSimpleCollectionBase,
                           public XBase<TInterfaceList<IMutableArray, ICollectionSerialize>> {
public:
    explicit XSimpleArray(TSimpleCollectionParent* holder);
    ~XSimpleArray() override;

    // IVLUnknown: also ICollectionObject and IArray.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    IVLUnknown* AcquireHolder(const TGUID& iid) override { return AcquireInterface(iid); }

    // ICollectionObject
    int32_t Kind() override;
    IVLUnknown* AcquireContainer(const TGUID& iid) override;
    IVLUnknown* AcquireParent(const TGUID& iid) override;
    int32_t Visit(ICollectionVisitor* visitor) override;

    // ICollectionSerialize
    void Serialize(ICollectionFormatter* formatter) override;

    // IArray
    int32_t Count() override;
    int32_t KindAt(int32_t index) override;
    IVLUnknown* AcquireAt(int32_t index, const TGUID& iid) override;
    bool GetBooleanAt(int32_t index, bool byDefault) override;
    int32_t GetIntegerAt(int32_t index, int32_t byDefault) override;
    float GetNumberAt(int32_t index, float byDefault) override;
    uint32_t GetNameAt(int32_t index, uint32_t byDefault) override;
    double GetDateAt(int32_t index, double byDefault) override;

    // IMutableArray
    void AppendObject(IVLUnknown* object) override;
    void AppendBoolean(bool value) override;
    void AppendInteger(int32_t value) override;
    void AppendNumber(float value) override;
    void AppendName(uint32_t atom) override;
    void AppendDate(double time, double zone) override;
    IVLUnknown* AppendNew(int32_t kind, const TGUID& iid) override;
    void AppendCopy(IVLUnknown* value) override;
    void InsertObjectAt(int32_t index, IVLUnknown* object) override;
    void InsertBooleanAt(int32_t index, bool value) override;
    void InsertIntegerAt(int32_t index, int32_t value) override;
    void InsertNumberAt(int32_t index, float value) override;
    void InsertDateAt(int32_t index, double time, double zone) override;
    void InsertNameAt(int32_t index, uint32_t atom) override;
    IVLUnknown* InsertNewAt(int32_t index, int32_t kind, const TGUID& iid) override;
    void Nop(int32_t, int32_t) override {}
    void SetBooleanAt(int32_t index, bool value) override;
    void SetIntegerAt(int32_t index, int32_t value) override;
    void SetNumberAt(int32_t index, float value) override;
    void SetNameAt(int32_t index, uint32_t atom) override;
    void SetDateAt(int32_t index, double time, double zone) override;
    IVLUnknown* SetNewAt(int32_t index, int32_t kind, const TGUID& iid) override;
    bool Move(int32_t from, int32_t to) override;
    bool Swap(int32_t i, int32_t j) override;
    void RemoveAt(int32_t index) override;

private:
    struct TRunningVisit {
        int32_t next; // index of the member to visit next
    };

    void CheckIndex(int32_t index) const;       // 0 <= index < count
    void CheckInsertIndex(int32_t index) const; // 0 <= index <= count
    // Inserts a built member before `index` and tells the holder.
    void InsertMember(int32_t index, TCollectionMember member);

    std::vector<TCollectionMember> members;
    std::vector<TRunningVisit*> visits;
};

} // namespace Sorvex
