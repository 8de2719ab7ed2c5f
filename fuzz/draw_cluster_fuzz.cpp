// Feeds raw bytes to the reader of a drawing's cluster: the drawing's fields, its object list
// (records converted through the stored head and the tools), its reference list, tenants and
// property lists, and the repair after reading. The first byte picks the byte order (bit 0) and
// the form of the rest (bit 1): the whole cluster item, or patches {16-bit offset, byte} laid
// over a drawing this target wrote itself (objects in groups, a loop of groups, a matrix, a
// guide, transparency and a tenant), so that damage deep inside a sound cluster is reached.
// Whatever reads must then answer every question of its records without reading past them,
// and take a view, the objects' changes and a drawing change. With bit 2 of the first byte the
// rest is a stored selection of the sound drawing instead: its mode flags, then its object and
// handle entries (16-bit counts, 32-bit entries, as stored: any order, duplicates, references
// that name nothing), which the selection must validate after reading and then answer, hilite,
// walk and let go of without a crash or a use given back twice.
#include "components/kernel/tenants.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/streams/element_conversion.h"
#include "core/lists/fixed_list.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/draw_obj_iterator.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kFuzzTool = 0x7E5F2042;
constexpr uint32_t kClusterType = 0x64726177;
TClass sFuzzToolClass(kFuzzTool, kCDrawToolClassTag, 0, nullptr);

// A tool with one 32-bit field of its own after the common record.
class CFuzzTool final : public CDrawTool {
public:
    TClass* Class() const override { return &sFuzzToolClass; }
    void EleConv(TVListEleConvPB* pb) override {
        if (pb->left < 4) return;
        pb->source->ReadSexed(1, 4, pb->target);
        pb->target += 4;
        pb->left -= 4;
    }
};

CObject* MakeFuzzTool() {
    return new CFuzzTool;
}

std::vector<uint8_t> ItemBytes(const RItem& item) {
    std::vector<uint8_t> b(static_cast<size_t>(item.Size()));
    if (!b.empty()) item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
    return b;
}

struct TWorld {
    CMemoryClusterStore* store = new CMemoryClusterStore;
    CMivoDocument* document = new CMivoDocument;
    CDrawModule* module = nullptr;
    RClusterItem cluster;
    std::vector<uint8_t> written;
    // Every item of the store as written: each run starts from them.
    std::vector<std::vector<uint8_t>> items;

    TWorld() {
        StartKernelOnce();
        RegisterMaker(kFuzzTool, &MakeFuzzTool);
        store->SetDocument(document);
        module = new CDrawModule;
        module->LookupTool(kFuzzTool, true);
        auto* tools = new CDrawModuleDocument(document);
        document->AddModuleDocument(tools);
        tools->Release();
        const int16_t tool = tools->GetDrawToolInfoIndex(kFuzzTool);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(store, &placeholder, kClusterType, 1);
        auto* drawing = new CDrawContents(placeholder, 0);
        cluster.SetClusterHead(drawing, &placeholder);
        drawing->Release(); // the cluster holds its head
        Fill(drawing, tool);
        gClassList->FlattenCluster(&cluster);
        written = ItemBytes(cluster.Item());
        for (uint32_t id = 1;; ++id) {
            Sorvex::IItemRecord* record = store->ItemForId(id);
            if (!record) break;
            items.push_back(ItemBytes(RItem(record))); // the holder gives the reference back
        }
    }

    void Restore() const {
        for (size_t k = 0; k < items.size(); ++k) {
            Sorvex::IItemRecord* record = store->ItemForId(static_cast<uint32_t>(k + 1));
            if (!record) continue;
            record->SetSize(0, 0);
            if (!items[k].empty())
                record->Write(0, items[k].data(), static_cast<int32_t>(items[k].size()));
            record->SetByteOrder(false);
            record->Release();
        }
    }

    static void Fill(CDrawContents* drawing, int16_t tool) {
        for (int i = 1; i <= 4; ++i) {
            std::vector<uint8_t> r(kDrawObjHeaderBytes + 4);
            TDrawObjHeader h{};
            h.flags = i == 2 ? kDrawObjCanHoldComponent : i == 3 ? kDrawObjHidden : 0;
            h.toolInfoIndex = tool;
            h.bounds = TRect(0, 0, 0x10000 * i, 0x10000 * i);
            std::memcpy(r.data(), &h, sizeof h);
            drawing->InsertBefore(i, r.data(), static_cast<uint32_t>(r.size()));
        }
        std::vector<int32_t> refs;
        for (int i = 1; i <= 4; ++i)
            refs.push_back(drawing->CreateObjectDataRef(i, 0));
        drawing->CreateObjectDataRef(1, 3);
        // 1 in 4, and 2 and 3 in each other.
        const int32_t parent[4] = {refs[3], refs[2], refs[1], 0};
        for (int i = 1; i <= 4; ++i) {
            THandle h;
            drawing->GetObjectData(i, &h, nullptr, true);
            const auto p = static_cast<uint32_t>(parent[i - 1]);
            std::memcpy(h.Lock() + offsetof(TDrawObjHeader, parentRef), &p, 4);
            drawing->ReleaseObjectData(i, &h, true);
        }
        TMatrix m;
        m.Scale(0x20000, 0x10000);
        const int16_t k = drawing->SetTransformation(0, &m);
        THandle h;
        drawing->GetObjectData(4, &h, nullptr, true);
        std::memcpy(h.Lock() + offsetof(TDrawObjHeader, transformation), &k, 2);
        drawing->ReleaseObjectData(4, &h, true);
        drawing->SetAlpha(refs[0], 0.5f);
        auto* guides = new CVarList(drawing, 0, 0, 0, kTypeGuide);
        guides->SetListKey(kListKeyGuides);
        const uint8_t guide[kGuideBytes] = {0, 0, 2, 0, 1, 0};
        guides->InsertBefore(1, guide, sizeof guide, true);
        drawing->AddPropertyList(guides);
        int32_t container = refs[1];
        const TAddress slot(drawing, 0x90000001);
        TAddress tenantAddress;
        const int32_t t = drawing->InitTenants()->NewTenant(&slot, &container, &tenantAddress);
        const auto t16 = static_cast<int16_t>(t);
        drawing->GetObjectData(2, &h, nullptr, true);
        std::memcpy(h.Lock() + offsetof(TDrawObjHeader, tenant), &t16, 2);
        drawing->ReleaseObjectData(2, &h, true);
    }
};

// Asks the drawing everything a caller may ask of records read from outside.
void Exercise(CDrawContents* drawing) {
    const int32_t n = drawing->Count();
    for (int32_t i = 1; i <= n; ++i) {
        TDrawObjHeader h{};
        uint32_t size = 0;
        drawing->GetObjectData(i, &h, sizeof h, &size);
        if (size < sizeof h) __builtin_trap();
        if (CDrawTool* tool = drawing->GetPrimitiveToolClass(i))
            if (!CObject::IsA(tool, kCDrawToolClassTag)) __builtin_trap();
        const int32_t top = drawing->GetTopLevelGroup(i);
        if (top < 0 || top > n) __builtin_trap();
        TMatrix m;
        drawing->GetTransformation(h.transformation, &m);
        drawing->GetAlpha(static_cast<int32_t>(h.ownReference));
    }
    CUseFixedList* refs = drawing->ReferenceList();
    for (int32_t r = 0; r <= refs->Count() + 1; ++r) {
        const int32_t index = drawing->GetRefObject(r);
        if (index < 0 || index > n) __builtin_trap();
        if (drawing->ReferenceUses(r) <= 0) continue;
        TValue* code = drawing->MakePartCode(r, true);
        int32_t at = 0;
        int16_t part = 0;
        drawing->ResolvePartCode(code, &at, &part, nullptr);
        if (at != index) __builtin_trap();
        code->Release();
    }
    drawing->GetIndexOfNthGuide(1, true);
    {
        // The stored used size and edge references meet a view, the objects' changes and a
        // drawing change that collects them.
        CDrawView view(drawing);
        for (int32_t i = 1; i <= drawing->Count(); ++i) {
            TDrawObjHeader h{};
            uint32_t size = 0;
            drawing->GetObjectData(i, &h, sizeof h, &size);
            drawing->DrawObjChangedMapping(i, h.bounds, TMatrix());
        }
        for (const int32_t edge : {drawing->RightEdgeRef(), drawing->BottomEdgeRef()}) {
            const int32_t index = drawing->GetRefObject(edge);
            if (index < 0 || index > drawing->Count()) __builtin_trap();
        }
        drawing->StartChangeDrawing(0);
        for (int32_t i = 1; i <= drawing->Count(); ++i)
            drawing->CollectReflowInformation(i, true);
        drawing->StopChangeDrawing(nullptr, 0);
        TPoint size;
        drawing->GetComponentSize(&size);
        drawing->CalcMaxZoom();
    }
    drawing->UpdateFlags();
    drawing->DeleteHiddenObjects();
    if (drawing->Count() > n) __builtin_trap();
}

// The selection's stored entries, read from the bytes.
struct TSelectionBytes {
    const uint8_t* at;
    const uint8_t* end;
    bool Take(void* out, size_t n) {
        if (static_cast<size_t>(end - at) < n) return false;
        std::memcpy(out, at, n);
        at += n;
        return true;
    }
};

void ReadEntries(TSelectionBytes& in, CList32* list) {
    uint16_t count = 0;
    if (!in.Take(&count, 2)) return;
    for (uint16_t k = 0; k < count; ++k) {
        int32_t entry = 0;
        if (!in.Take(&entry, 4)) return;
        list->InsertBefore(list->Count() + 1, entry, true);
    }
}

void ExerciseSelection(CDrawContents* drawing, const uint8_t* data, size_t size) {
    TSelectionBytes in{data, data + size};
    uint8_t modes = 0;
    in.Take(&modes, 1);
    auto* selection = new CDrawSelection(drawing, drawing, 0, nullptr, nullptr, 0);
    try {
        ReadEntries(in, selection->PrimitiveSelection());
        ReadEntries(in, selection->HandleList());
        if (modes & kDrawSelCurveEdit) selection->SetCurveEditMode(true, kDeSelectSilent);
        if (modes & kDrawSelCurveCreate) selection->SetCurveCreateMode(true);
        // As after reading: entries that name nothing, or grouped objects, go.
        selection->FlattenExtra(kFlattenReadExtra, nullptr);
        const int32_t n = drawing->Count();
        for (int32_t index : selection->Selected())
            if (index < 1 || index > n) __builtin_trap();
        for (int32_t index = 0; index <= n + 1; ++index) {
            selection->IsInSelection(index);
            selection->HandleSelected(index);
            if (CList32* handles = selection->GetSelectedHandles(index)) handles->Release();
        }
        selection->Bounds();
        selection->CountOutOffPage();
        int32_t count = 0;
        bool unlocked = false;
        CDrawSelection::CountMasterObjects(selection, &count, &unlocked);
        TValue token;
        selection->GetSelectionToken(&token);
        token.Dispose();
        {
            TDrawSelTIterator walk(selection, (modes & 0x80) != 0);
            TTenantStep step;
            while (walk.UPlusPlus(&step)) {
            }
        }
        if (n > 0) {
            selection->AddHandleToSelection(n, 1);
            selection->RemoveFromSelection(1);
        }
        selection->CheckState();
        selection->DeSelect((modes & 0x40) ? kDeSelectKeepModes : 0);
    } catch (CException* e) {
        e->Release();
    }
    selection->Release();
    // Every use the selection took went back: no reference is left with a negative count.
    CUseFixedList* refs = drawing->ReferenceList();
    for (int32_t r = 1; r <= refs->Count(); ++r)
        if (refs->UseCountAt(r) < -1) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x100000) return 0;
    static TWorld world;
    std::vector<uint8_t> bytes;
    if (data[0] & 4) {
        world.cluster.DisposeClusterObjects();
        world.Restore();
        try {
            CObject* head = *world.cluster;
            if (CObject::IsA(head, kCDrawContentsClassTag))
                ExerciseSelection(static_cast<CDrawContents*>(head), data + 1, size - 1);
        } catch (CException* e) {
            e->Release();
        }
        world.cluster.DisposeClusterObjects();
        return 0;
    }
    if (data[0] & 2) {
        bytes = world.written;
        for (size_t at = 1; at + 3 <= size; at += 3) {
            const size_t offset = static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1])
                                                                      << 8;
            if (offset < bytes.size()) bytes[offset] = data[at + 2];
        }
    } else {
        bytes.assign(data + 1, data + size);
    }
    world.cluster.DisposeClusterObjects();
    world.Restore();
    const RItem& item = world.cluster.Item();
    item.Record()->SetSize(0, 0);
    if (!bytes.empty()) item.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    item.Record()->SetByteOrder((data[0] & 1) != 0);
    try {
        CObject* head = *world.cluster;
        if (CObject::IsA(head, kCDrawContentsClassTag)) Exercise(static_cast<CDrawContents*>(head));
    } catch (CException* e) {
        e->Release();
    }
    world.cluster.DisposeClusterObjects();
    return 0;
}
