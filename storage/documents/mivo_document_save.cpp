// Saving a product document: the choice of its save translator, the steps around writing its
// container, its format conversion and the extra data of its cluster (the behaviours that are
// stored in clusters of their own).
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_document_save.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/code_version.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/hooks/selection_export.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/docu_version.h"

#include <unordered_set>
#include <vector>

CMivoDocument::TSaveTranslatorChooser
CMivoDocument::SetSaveTranslatorChooser(TSaveTranslatorChooser chooser) {
    TSaveTranslatorChooser before = sSaveTranslatorChooser;
    sSaveTranslatorChooser = chooser;
    return before;
}

CMivoDocument::TThumbnailMaker CMivoDocument::SetThumbnailMaker(TThumbnailMaker maker) {
    TThumbnailMaker before = sThumbnailMaker;
    sThumbnailMaker = maker;
    return before;
}

CMivoDocument::TColorListRelease CMivoDocument::SetColorListRelease(TColorListRelease release) {
    TColorListRelease before = sColorListRelease;
    sColorListRelease = release;
    return before;
}

CMivoDocument::TUnitListRelease CMivoDocument::SetUnitListRelease(TUnitListRelease release) {
    TUnitListRelease before = sUnitListRelease;
    sUnitListRelease = release;
    return before;
}

CObject* CMivoDocument::AcquireSaveTranslatorSelf(TMessage* message) {
    if (!sSaveTranslatorChooser) return CItemDocument::AcquireSaveTranslatorSelf(message);
    return sSaveTranslatorChooser(this, message);
}

namespace {

// The document's undo behaviour, taken off the document while it is written and attached
// again afterwards, whatever happens.
class TUndoBehaviorAside {
public:
    explicit TUndoBehaviorAside(CDocument* document) : document(document) {
        for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior()) {
            if (!b->IsA(kCUndoBehaviorClassTag)) continue;
            undo = b;
            undo->AddRef();
            undo->Remove();
            break;
        }
    }
    ~TUndoBehaviorAside() {
        if (!undo) return;
        undo->AddTo(document);
        undo->Release();
    }
    TUndoBehaviorAside(const TUndoBehaviorAside&) = delete;
    TUndoBehaviorAside& operator=(const TUndoBehaviorAside&) = delete;
    CBehavior* Behavior() const { return undo; }

private:
    CDocument* document;
    CBehavior* undo = nullptr;
};

// The tag of the request a save comes from: the one it had before it was sent to its
// translator, else its own.
uint32_t SaveRequestTag(TMessage* message) {
    if (!message) return 0;
    if (TValue* former = message->LookupParameter(kElemFormerTag)) {
        uint32_t tag = 0;
        try {
            tag = former->GetTag();
        } catch (CException* e) {
            e->Release();
        }
        former->Release();
        return tag;
    }
    return message->MessageTag();
}

} // namespace

CMivoDocument::TSaveServices CMivoDocument::sSaveServices;

CMivoDocument::TSaveServices CMivoDocument::SetSaveServices(const TSaveServices& services) {
    TSaveServices before = sSaveServices;
    sSaveServices = services;
    return before;
}

void CMivoDocument::SaveWindowsAndLists(TMessage* message) {
    if ((SaveRequestTag(message) & ~kMsgQueryBit) == kMsgExportSelection) CloseHiddenWindows();
    KillUndo();
    SaveSectionList();
    if (sSaveServices.saveSections) sSaveServices.saveSections(this);
    if (sSaveServices.saveCommandList) {
        const int expanded = sSaveServices.saveCommandList(this);
        if (expanded >= 0) {
            TValue value(kTypeBoolean, expanded != 0 ? 1 : 0);
            SetDocuProperty(kDocuPropCommandListExpanded, &value);
        }
    }
    // The windows keep their states; the last content window gives the thumbnail.
    CObject* window = nullptr;
    const bool windowsKnown = sSaveServices.savePersistentWindows != nullptr;
    if (windowsKnown) {
        keepingWindows = true;
        try {
            window = sSaveServices.savePersistentWindows(this);
        } catch (...) {
            keepingWindows = false;
            throw;
        }
        keepingWindows = false;
    }
    // The thumbnail: a failure there never stops the save.
    if (sThumbnailMaker && (!windowsKnown || window)) {
        if (CBentoContainer* bento = Bento()) {
            try {
                TempRef<TStream> picture(sThumbnailMaker(this, window));
                if (picture.Get()) bento->WriteThumbnail(picture.Get());
            } catch (CException* e) {
                e->Release();
            }
        }
    }
}

void CMivoDocument::DoSaveSelf(TMessage* message) {
    SaveWindowsAndLists(message);
    try {
        TUndoBehaviorAside aside(this);
        // The undo record still current here is stored with the document, for its next opening.
        KeepSavedUndoRecords(aside.Behavior());
        if (currentFormat == 0) DetermineDocuFormats();
        // Only a container file keeps stamps; a document in memory has nothing to stamp.
        if (Bento())
            UpdateDocuVersion(kProductCodeName, gAppVersion, currentFormat >> 8,
                              currentFormat & 0xFF);
        CItemDocument::DoSaveSelf(message);
        savedFormat = currentFormat;
    } catch (...) {
        DropSavedUndoAddresses();
        throw;
    }
    DropSavedUndoAddresses();
}

// ---- formats ----

void CMivoDocument::ConvertDocumentFormat(uint16_t to) {
    TDocuFormatConversion block;
    block.from = CurrentDocuFormat();
    block.to = to;
    FlattenExtra(kFlattenConvertFormat, &block);
    // Behaviours may leave the chain while they convert: the next one is taken first.
    for (CBehavior* b = FirstBehavior(); b;) {
        CBehavior* next = b->NextBehavior();
        b->FlattenExtra(kFlattenConvertFormat, &block);
        b = next;
    }
    // Then every component of the component list, loaded when needed.
    if (sComponentLists)
        sComponentLists->ForEachComponent(
            this, 0,
            [](CObject* component, void* data) {
                component->FlattenExtra(kFlattenConvertFormat, data);
            },
            &block);
    currentFormat = block.to;
    if (block.to < kDocuFormatColorList) {
        CloseColorListWindow();
        DropColorList();
    }
}

void CMivoDocument::RenewColorList() {
    DropColorList();
    MakeColorList();
    Changed(kChangeColorListRenewed, false);
}

// ---- the extra data of the document's cluster ----

namespace {

// Whether the behaviour heads a cluster of its own in the document's container.
bool HeadsOwnCluster(CBehavior* behavior, Sorvex::IItemRecord* documentItem) {
    Sorvex::IItemRecord* item = behavior->ClusterItem();
    return item && item != documentItem && behavior->ClusterHead() == behavior;
}

} // namespace

void CMivoDocument::FlattenSaveExtra(int16_t phase, void* parameterBlock) {
    switch (phase) {
    case kFlattenWriteExtra: {
        auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
        if (!pb || !pb->stream || !pb->item || pb->item->Item().IsEmpty()) return;
        Sorvex::IItemRecord* own = pb->item->Item().Record();
        std::vector<uint32_t> references;
        for (CBehavior* b = FirstBehavior(); b; b = b->NextBehavior()) {
            if (!HeadsOwnCluster(b, own)) continue;
            const uint32_t stored = own->SaveReferred(b->ClusterItem(), 0);
            if (stored != 0) references.push_back(stored);
        }
        if (references.empty()) return;
        TStream& s = *pb->stream;
        s << kDocuExtraBehaviors;
        s.WritePackedUInt32(static_cast<uint32_t>(references.size()) * kStoredReferenceSize);
        // A stored reference is kept as its bytes lie in memory.
        for (const uint32_t r : references)
            s.Write(kStoredReferenceSize, &r);
        return;
    }
    case kFlattenReadExtra: {
        storedBehaviors.clear();
        auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
        if (!pb || !pb->stream || !pb->inFieldWalk) return;
        if (!pb->FindAdditionalData(kDocuExtraBehaviors)) return;
        const uint32_t length = pb->ReadEntryLength(); // checked against the object's entries
        if (length % kStoredReferenceSize != 0) ThrowError(kStatusBadCluster);
        for (uint32_t k = 0; k < length / kStoredReferenceSize; ++k) {
            uint32_t stored = 0;
            pb->stream->Read(kStoredReferenceSize, &stored);
            storedBehaviors.push_back(stored);
        }
        return;
    }
    case kFlattenClusterRead:
        AttachStoredBehaviors(parameterBlock);
        return;
    case kFlattenConvertFormat: {
        auto* block = static_cast<TDocuFormatConversion*>(parameterBlock);
        if (block && block->from < kDocuFormatColorList && block->to >= kDocuFormatColorList)
            RenewColorList();
        return;
    }
    default:
        return;
    }
}

void CMivoDocument::AttachStoredBehaviors(void* parameterBlock) {
    std::vector<uint32_t> references;
    references.swap(storedBehaviors);
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    if (references.empty() || !pb || !pb->item || pb->item->Item().IsEmpty()) return;
    Sorvex::IItemRecord* own = pb->item->Item().Record();
    std::unordered_set<CBehavior*> attached;
    for (CBehavior* b = FirstBehavior(); b; b = b->NextBehavior())
        attached.insert(b);
    // Each is attached at the head of the chain: the last first, so the chain keeps its order.
    for (auto at = references.rbegin(); at != references.rend(); ++at) {
        const uint32_t stored = *at;
        // A reference that names no item of the container is skipped.
        RItem referred(own->LoadReferred(stored, 0));
        if (referred.IsEmpty() || referred.Record() == own) continue;
        RClusterItem cluster(referred);
        CObject* head = *cluster;
        if (!CObject::IsA(head, kCBehaviorClassTag)) continue;
        auto* behavior = static_cast<CBehavior*>(head);
        if (!attached.insert(behavior).second) continue;
        const TAttachingStored attaching(this);
        behavior->AddTo(this);
    }
}
