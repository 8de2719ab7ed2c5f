// A property list whose copy fails while a test's switch is on, and the check that a component
// carrying it leaves no half copy behind: the component base has entered the copy in its
// document's list when the chain's copy fails, as a damaged list of the component would make it.
#pragma once

#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/tests/exception_expect.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace failing_copy_list {

// The key of the list in its component's chain.
constexpr uint32_t kFailingListKey = 0x7E72858;

class CFailingCopyList final : public CUDict {
public:
    // A list of the owner's cluster (none: of none yet).
    explicit CFailingCopyList(CObject* owner = nullptr) : CUDict(owner, 0) {
        SetListKey(kFailingListKey);
    }
    CObject* Clone(TClonePB* pb) override {
        if (sFails && pb->phase == kClonePassMake) {
            if (sDropsFail) ChainInto(pb->destination);
            ThrowError(kStatusMissing);
        }
        return CUDict::Clone(pb);
    }
    // Taking the list out of a deleted cluster fails while drops fail.
    void FlattenExtra(int16_t phase, void* parameterBlock) override {
        if (sDropsFail && phase == kFlattenCollect) ThrowError(kStatusOutOfMemory);
        CUDict::FlattenExtra(phase, parameterBlock);
    }
    // Gives a half-made copy (a component) a list whose taking out fails, so that dropping the
    // copy fails too.
    static void ChainInto(CObject* copy) {
        if (auto* component = dynamic_cast<CMivoComponent*>(copy))
            component->AddPropertyList(new CFailingCopyList(component));
    }
    static inline bool sFails = false;
    static inline bool sDropsFail = false;
    // Makes the copies of every such list fail while it lives; the switch is put back after.
    struct TCopiesFail {
        TCopiesFail() : before(std::exchange(sFails, true)) {}
        ~TCopiesFail() { sFails = before; }
        TCopiesFail(const TCopiesFail&) = delete;
        TCopiesFail& operator=(const TCopiesFail&) = delete;
        bool before;
    };
    // Makes the drop of a copy that failed fail too while it lives (with TCopiesFail on, a
    // failing list's copy leaves the half copy one whose taking out fails).
    struct TDropsFail {
        TDropsFail() : before(std::exchange(sDropsFail, true)) {}
        ~TDropsFail() { sDropsFail = before; }
        TDropsFail(const TDropsFail&) = delete;
        TDropsFail& operator=(const TDropsFail&) = delete;
        bool before;
    };
};

// A new component made by `make` heading a new cluster of the document's container, entered in
// its list as the kinds' own components are.
template <class Make>
CMivoComponent* NewEnteredComponent(CMivoDocument* document, uint32_t classTag, Make make) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    auto* store = dynamic_cast<IClusterStore*>(document->ItemContainer());
    if (!list || !store) return nullptr;
    CObject* placeholder = nullptr;
    RClusterItem item(store, &placeholder, classTag, 1);
    CMivoComponent* component = make(placeholder);
    item.SetClusterHead(component, &placeholder);
    component->Release(); // the cluster holds its head
    list->AddComponent(item);
    return component;
}

// The source, carrying a list whose copy fails, is copied into its own document as a whole
// component and as a piece: each failure is passed on, the block keeps no result, the document's
// list gains no entry, and the saved file (`save` saves it, `objects` counts its objects) holds
// no object more than before. The list leaves the source after.
template <class Save, class Objects>
void ExpectFailedCopiesLeaveNothing(CMivoComponent* source, CMivoDocument* document, Save save,
                                    Objects objects) {
    auto* failing = new CFailingCopyList;
    source->AddPropertyList(failing);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    ASSERT_NE(list, nullptr);
    const auto records = [&] {
        std::vector<Sorvex::IItemRecord*> entries;
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ComponentValid(i))
                entries.push_back(list->ComponentItemAt(i).Item().Record());
        return entries;
    };
    save();
    const std::vector<Sorvex::IItemRecord*> before = records();
    const int32_t inFile = objects();
    for (const uint32_t purpose : {0u, kClonePurposePiece}) {
        SCOPED_TRACE(purpose);
        TClonePB pb;
        pb.value1 = purpose;
        pb.destination = document;
        int32_t status = 0;
        {
            const CFailingCopyList::TCopiesFail fails;
            status = ErrorCodeOf([&] {
                if (CObject* made = source->Clone(&pb)) made->Release();
            });
        }
        EXPECT_EQ(status, kStatusMissing);
        EXPECT_EQ(pb.result, nullptr);
        EXPECT_EQ(records(), before) << "the half copy stays entered";
        save();
        EXPECT_EQ(objects(), inFile) << "the half copy stays in the file";
    }
    // A drop that fails in its turn: the copy's own failure is the one passed on, the drop's is
    // let go of.
    TClonePB pb;
    pb.destination = document;
    int32_t status = 0;
    {
        const CFailingCopyList::TCopiesFail fails;
        const CFailingCopyList::TDropsFail dropsFail;
        status = ErrorCodeOf([&] {
            if (CObject* made = source->Clone(&pb)) made->Release();
        });
    }
    EXPECT_EQ(status, kStatusMissing) << "the drop's failure replaced the copy's";
    EXPECT_EQ(pb.result, nullptr);
    source->RemovePropertyList(failing);
}

} // namespace failing_copy_list
