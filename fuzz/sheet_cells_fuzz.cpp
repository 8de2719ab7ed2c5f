// Feeds raw bytes to the stored forms of a sheet's cells: the first byte picks the byte order and
// the kind (value tree with its records, cell-data list alone, flagged range list), the rest is the
// stored form. Whatever reads must be usable: every cell the iterator yields is found again by
// lookup and by the ordered search, and the form written again reads back to itself; a tree also
// comes back whole from a document cluster.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "core/persistence/cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/testing/memory_cluster_store.h"

namespace {

template <typename T>
struct THeld {
    T* object;
    ~THeld() { object->Release(); }
};

template <typename W>
std::vector<uint8_t> Write(W write, bool highByteFirst, size_t room) {
    std::vector<uint8_t> buffer(room);
    TPtrStream out(buffer.data(), static_cast<int32_t>(room), true);
    out.SetSex(highByteFirst);
    write(out);
    out.Flush();
    buffer.resize(static_cast<size_t>(out.GetPos()));
    return buffer;
}

void ExerciseTree(CSpValueTree* tree) {
    TSPVRIterator cells(tree, &gMaxRangeSp);
    int32_t index = 0;
    T3DCoords at;
    TCellDataSp record;
    int32_t unionIndex = 0;
    int visited = 0;
    while (cells.PlusPlus(index, &record, &at, &unionIndex) && ++visited < 4096)
        if (tree->FindCellIndex(at) != index) __builtin_trap();
    T3DCoords position(1, 1, 1);
    for (int step = 0; step < 64; ++step) {
        const int32_t found = tree->GetNextInRange(position, nullptr, step & 1);
        if (found == 0) break;
        if (tree->FindCellIndex(position) != found) __builtin_trap();
        ++position.col;
    }
    T3DCoords coords;
    for (int32_t i = 1; i <= 64; ++i)
        tree->IndexToCoords(i, &coords);
}

// A clone of the tree, repaired: afterwards every cell's record in use names that cell, and a
// second repair finds nothing to do.
void RepairClone(CSpValueTree* tree) {
    THeld<CObject> made{tree->SimpleClone(nullptr, 0, 0)};
    auto* clone = dynamic_cast<CSpValueTree*>(made.object);
    if (!clone) __builtin_trap();
    clone->Repair();
    TSPVRIterator cells(clone, &gMaxRangeSp);
    int32_t index = 0;
    T3DCoords at, back;
    int visited = 0;
    while (cells.PlusPlus(index, nullptr, &at, nullptr) && ++visited < 4096) {
        if (!clone->CellData() || !clone->CellData()->InUse(index)) continue;
        if (clone->IndexToCoords(index, &back) != 0 || !(back == at)) __builtin_trap();
    }
    if (clone->Repair()) __builtin_trap();
    ExerciseTree(clone);
}

// The tree of the stored form as the head of a cluster, written and read back through the
// cluster: it must hold the same cells and write the same stored form again.
void ClusterRoundTrip(const std::vector<uint8_t>& form, bool highByteFirst, size_t room) {
    constexpr uint32_t kTreeClusterType = 0x74726565; // 'tree'
    CMemoryClusterStore* container = new CMemoryClusterStore;
    try {
        CObject* placeholder = nullptr;
        RClusterItem cluster(container, &placeholder, kTreeClusterType, 1);
        auto* tree = new CSpValueTree(nullptr, true, placeholder);
        cluster.SetClusterHead(tree, &placeholder);
        tree->Release();
        TPtrStream in(form.data(), static_cast<int32_t>(form.size()));
        in.SetSex(highByteFirst);
        tree->ReadContents(in);
        gClassList->FlattenCluster(&cluster);
        cluster.DisposeClusterObjects();
        C3DimTree::InvalidateCache();
        auto* back = dynamic_cast<CSpValueTree*>(*cluster);
        if (!back) __builtin_trap();
        ExerciseTree(back);
        auto write = [&](TStream& out) { back->WriteContents(out); };
        if (Write(write, highByteFirst, room) != form) __builtin_trap();
    } catch (...) {
        container->Release();
        throw;
    }
    container->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size == 0 || size > (1u << 20)) return 0;
    const bool highByteFirst = data[0] & 1;
    const int kind = (data[0] >> 1) % 3;
    TPtrStream stream(data + 1, static_cast<int32_t>(size - 1));
    stream.SetSex(highByteFirst);
    const size_t room = 4 * size + 4096;
    try {
        if (kind == 0) {
            THeld<CSpValueTree> tree{new CSpValueTree(nullptr, true)};
            tree.object->ReadContents(stream);
            ExerciseTree(tree.object);
            auto write = [&](TStream& out) { tree.object->WriteContents(out); };
            const std::vector<uint8_t> first = Write(write, highByteFirst, room);
            THeld<CSpValueTree> copy{new CSpValueTree(nullptr, true)};
            TPtrStream in(first.data(), static_cast<int32_t>(first.size()));
            in.SetSex(highByteFirst);
            copy.object->ReadContents(in);
            auto again = [&](TStream& out) { copy.object->WriteContents(out); };
            if (Write(again, highByteFirst, room) != first) __builtin_trap();
            RepairClone(copy.object);
            ClusterRoundTrip(first, highByteFirst, room);
        } else if (kind == 1) {
            THeld<CCellDataList> list{new CCellDataList(nullptr)};
            list.object->ReadContents(stream);
            struct THeldParams {
                TExtendedDataParams params;
                ~THeldParams() { FreeExtendedData(&params); }
            } held;
            for (int32_t i = 1; i <= list.object->Count() && i <= 256; ++i) {
                if (!list.object->InUse(i)) continue;
                list.object->GetExtendedCellData(i, &held.params);
                list.object->SetFormula(i, 0, nullptr, nullptr);
                list.object->SetUnionIndex(i, 7, nullptr, nullptr);
                list.object->ChangeFlags(i, 0xFFFF, 0xFFFF, nullptr, nullptr);
            }
            auto write = [&](TStream& out) { list.object->WriteContents(out); };
            const std::vector<uint8_t> first = Write(write, highByteFirst, room);
            THeld<CCellDataList> copy{new CCellDataList(nullptr)};
            TPtrStream in(first.data(), static_cast<int32_t>(first.size()));
            in.SetSex(highByteFirst);
            copy.object->ReadContents(in);
        } else {
            TFlagRangeList list;
            uint8_t head[12] = {};
            stream.ReadMax(12, head);
            T3DRange bounds;
            std::memcpy(&bounds, head, sizeof bounds);
            list.SetBoundingRange(bounds);
            list.Unflatten(stream.EndOfStream() ? nullptr : &stream, 0x01645015);
            if (list.Count() <= 64) {
                list.Normalize();
                list.CoversRange(gMaxRangeSp);
            }
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
