// Loads a picture as a document's stored picture reaches it: its cluster, and the values of its
// data object in the document's container (the picture data, the list of screen
// representations and a representation's match data). The input:
//   byte 0: bit 0 the cluster is stored high byte first; bit 1 the cluster bytes overwrite the
//           stored form of a filled picture (at the offset of bytes 1-2, modulo its length)
//           instead of being the whole cluster value; bit 2 the list also names the real
//           representation; bit 3 the cluster is a stored selection of the picture's containers
//           instead (the sound one this target writes selects the 16-bit entries of the match
//           data bytes); bits 4-6 pick the match data's type name;
//   bytes 1-2: the offset; bytes 3-4 the length of the cluster bytes; bytes 5-6 the length of
//           the list bytes; bytes 7-8 the length of the match data, each following in turn;
//           the rest is the picture data.
// Whatever loads must answer within its bytes: its type, sizes, memory size, representations and
// screening record; a copy of it into the document shares its data; written again and read back,
// its stored fields are the same.
// A selection that loads holds only container indices, each once, in increasing order, and
// keeps them when written again and read back.
#include "components/kernel/clone_kinds.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_screen_reps.h"
#include "extensions/Picture/component/pict_selection.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "extensions/Picture/component/pict_types.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kMatchNames[] = {kTypeMatchData5,
                                       kTypeMatchData4,
                                       kTypeMatchData3,
                                       kTypeMatchData2,
                                       "Varnholtia:ScreenRepMatchDataColor:HiLo",
                                       "Varnholtia:ScreenRepMatchData:HiLo",
                                       "Varnholtia:Other",
                                       "Varnholtia:ScreenRepMatchDataAddColor:HiLo"};

void Put(const RItem& object, const char* property, const char* type,
         std::span<const uint8_t> bytes) {
    RItem value;
    if (!object.SubItem(&value, property, type, true)) return;
    value.SetSize(int32_t(bytes.size()), 0);
    if (!bytes.empty()) value.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
}

// What a picture stores, compared after a rewrite.
struct TStoredFields {
    explicit TStoredFields(const CPictContents* p)
        : info(p->PictInfo()), print(p->StoredPrintProps()), crop(p->CropRect()),
          type(p->PictType()), options(p->Options()), mode(p->RepColorMode()),
          section(p->SectionIndex()),
          data(p->PictDataItem().IsEmpty() ? 0 : p->PictDataItem().Record()->ItemID()) {}
    // Field by field: the records have padding that no reader fills.
    bool operator==(const TStoredFields& o) const {
        const TPictDataInfo& a = info;
        const TPictDataInfo& b = o.info;
        const bool sameInfo = a.size.x == b.size.x && a.size.y == b.size.y &&
                              a.resolution.x == b.resolution.x &&
                              a.resolution.y == b.resolution.y && a.infoFlags == b.infoFlags &&
                              a.contentFlags == b.contentFlags && a.pixelType == b.pixelType &&
                              a.colorSpace == b.colorSpace;
        const bool samePrint =
            print.screen == o.print.screen && print.lower == o.print.lower &&
            print.upper == o.print.upper && print.frequency == o.print.frequency &&
            print.shape == o.print.shape && print.followsDocument == o.print.followsDocument;
        return sameInfo && samePrint && crop.left == o.crop.left && crop.top == o.crop.top &&
               crop.right == o.crop.right && crop.bottom == o.crop.bottom && type == o.type &&
               options == o.options && mode == o.mode && section == o.section && data == o.data;
    }
    TPictDataInfo info;
    TPSPrintProps print;
    TRect crop;
    uint32_t type;
    uint8_t options;
    int8_t mode;
    int16_t section;
    uint32_t data; // the data object's identifier in the container
};

class TPictureDocument : public TFuzzContainerDocument {
public:
    ~TPictureDocument() {
        selection.DisposeClusterObjects();
        selection = RClusterItem();
        picture.DisposeClusterObjects();
        picture = RClusterItem();
    }

    // A filled picture whose data object is `data`, written: its stored bytes.
    Bytes FilledPicture(const RItem& data) {
        CObject* placeholder = nullptr;
        picture = RClusterItem(container, &placeholder, kCPictContentsClassTag, 1);
        auto* p = new CPictContents(placeholder, 0);
        picture.SetClusterHead(p, &placeholder);
        p->Release();
        p->PictInfo().size = {0x00180000, 0x00100000};
        p->PictInfo().resolution = {0x00480000, 0x00480000};
        p->PictInfo().pixelType = {0x08, 0x01, 0x08, 0x18};
        p->SetCropRect({0x00020000, 0x00020000, 0x00100000, 0x000C0000});
        p->SetPictType(kPictTypePNG);
        data.Record()->ChangeUseCount(true);
        p->SetPictDataItem(data);
        return Written(p);
    }
    Bytes Written(CObject* head) {
        head->SetClusterDirty();
        picture.Item().Record()->SetByteOrder(false);
        gClassList->FlattenCluster(&picture);
        return StoredClusterBytes(picture);
    }
    // A stored selection of the containers `indices`: its bytes.
    Bytes StoredSelection(std::span<const uint8_t> indices) {
        CObject* placeholder = nullptr;
        selection = RClusterItem(container, &placeholder, kCPictSelectionClassTag, 1);
        auto* s = new CPictSelection(nullptr, nullptr, 0, nullptr, placeholder);
        selection.SetClusterHead(s, &placeholder);
        s->Release();
        for (size_t k = 0; k + 2 <= indices.size(); k += 2)
            s->SetSelected(int16_t(indices[k] | indices[k + 1] << 8), true);
        return WrittenSelection(s);
    }
    Bytes WrittenSelection(CObject* head) {
        head->SetClusterDirty();
        selection.Item().Record()->SetByteOrder(false);
        gClassList->FlattenCluster(&selection);
        return StoredClusterBytes(selection);
    }
    CPictSelection* ReadSelection(const Bytes& stored, bool highFirst) {
        CObject* head = ReadClusterHead(selection, stored, highFirst);
        return CObject::IsA(head, kCPictSelectionClassTag) ? static_cast<CPictSelection*>(head)
                                                           : nullptr;
    }
    // The picture read from the bytes, or null when the read refused them.
    CPictContents* Read(const Bytes& stored, bool highFirst) {
        CObject* head = ReadClusterHead(picture, stored, highFirst);
        return CObject::IsA(head, kCPictContentsClassTag) ? static_cast<CPictContents*>(head)
                                                          : nullptr;
    }

    RClusterItem picture;
    RClusterItem selection;
};

void CheckSelected(const std::vector<int32_t>& indices) {
    for (size_t k = 0; k < indices.size(); ++k)
        if (indices[k] < 1 || indices[k] > kPictSelLargestIndex ||
            (k > 0 && indices[k - 1] >= indices[k]))
            __builtin_trap();
}

void ExerciseSelection(TPictureDocument& d, CPictSelection* s) {
    const std::vector<int32_t> read = s->Selected();
    CheckSelected(read);
    for (const int32_t index : read)
        if (!s->IsSelected(index)) __builtin_trap();
    const Bytes again = d.WrittenSelection(s);
    CPictSelection* back = d.ReadSelection(again, false);
    if (!back || back->Selected() != read) __builtin_trap();
    back->SetSelected(int16_t(read.empty() ? 1 : read.back() + 1), true);
    if (!read.empty()) back->SetSelected(int16_t(read.front()), false);
    back->ChangeSelected(int16_t(read.empty() ? 0 : read.front()), true);
    CheckSelected(back->Selected());
    back->ChangeSelected(3, false);
    if (back->Selected() != std::vector<int32_t>{3}) __builtin_trap();
    back->Deselect();
}

void Exercise(TPictureDocument& d, CPictContents* p) {
    TPoint size;
    p->GetPictureSize(true, &size);
    p->GetPictureSize(false, &size);
    p->GetPictureResolution(&size);
    p->HasPicture();
    p->NameIsAutomatic();
    if (!p->SharesDataWith(p)) __builtin_trap();
    p->PictType();
    p->OriginalDataSize();
    try {
        const int32_t bytes = p->MemSize();
        if (bytes < 0) __builtin_trap();
        for (const TScreenRepEntry& rep : ScreenRepEntries(p->PictDataItem()))
            if (rep.item.IsEmpty()) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    p->PrintProps();
    // A copy within the document shares the data object.
    try {
        TClonePB make;
        make.destination = d.document;
        CObject* made = p->Clone(&make);
        if (CObject::IsA(made, kCPictContentsClassTag)) {
            auto* copy = static_cast<CPictContents*>(made);
            if (copy->PictDataItem().IsEmpty() != p->PictDataItem().IsEmpty() ||
                (!p->PictDataItem().IsEmpty() &&
                 copy->PictDataItem().Record()->ItemID() != p->PictDataItem().Record()->ItemID()))
                __builtin_trap();
            RClusterItem cluster{RItem(copy->ClusterItem())};
            copy->ClusterItem()->AddRef();
            copy->Release();
            cluster.DeleteCluster();
        } else if (made) {
            made->Release();
        }
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 9 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    const size_t offset = size_t(data[1] | data[2] << 8);
    size_t lengths[3];
    for (int i = 0; i < 3; ++i)
        lengths[i] = size_t(data[3 + 2 * i] | data[4 + 2 * i] << 8);
    std::span<const uint8_t> rest(data + 9, size - 9);
    std::span<const uint8_t> parts[4];
    for (int i = 0; i < 3; ++i) {
        const size_t n = std::min(lengths[i], rest.size());
        parts[i] = rest.first(n);
        rest = rest.subspan(n);
    }
    parts[3] = rest;

    TPictureDocument d;
    try {
        // The data object: the picture data, one representation with its match data, the list.
        RItem object;
        object.New(d.container, 0, 0);
        Put(object, kPropPictData, PictTypeByTag(kPictTypePNG).bentoName, parts[3]);
        RItem rep;
        rep.New(d.container, 0, 0);
        Put(rep, kPropScreenRepMatchData, kMatchNames[(choice >> 4) & 7], parts[2]);
        Put(rep, kPropScreenRep, PictTypeByTag(kPictTypeTIFF).bentoName,
            parts[3].first(std::min<size_t>(parts[3].size(), 64)));
        Bytes list(parts[1].begin(), parts[1].end());
        if (choice & 0x4) {
            const uint32_t id = rep.Record()->ItemID();
            list.insert(list.end(),
                        {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)});
        }
        Put(object, kPropScreenRepList, kTypeScreenRepList, list);

        Bytes stored = (choice & 0x8) ? d.StoredSelection(parts[2]) : d.FilledPicture(object);
        if (choice & 0x2) {
            const size_t at = stored.empty() ? 0 : offset % stored.size();
            if (stored.size() < at + parts[0].size()) stored.resize(at + parts[0].size());
            std::copy(parts[0].begin(), parts[0].end(), stored.begin() + std::ptrdiff_t(at));
        } else {
            stored.assign(parts[0].begin(), parts[0].end());
        }
        if (choice & 0x8) {
            if (CPictSelection* s = d.ReadSelection(stored, (choice & 0x1) != 0))
                ExerciseSelection(d, s);
            return 0;
        }
        CPictContents* p = d.Read(stored, (choice & 0x1) != 0);
        if (p) {
            Exercise(d, p);
            const TStoredFields before(p);
            const Bytes again = d.Written(p);
            CPictContents* back = d.Read(again, false);
            if (!back || !(TStoredFields(back) == before)) __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
