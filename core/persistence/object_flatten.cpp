// What every object does in the phases of a cluster's writing and reading: its class record's
// entry, its flags and observers as stored, its dirty mark.
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"

std::vector<CObject*> ReadStoredObservers(TFEFlattenPB* pb) {
    std::vector<CObject*> stored;
    if (!pb->FindAdditionalData(kEntryObservers)) return stored;
    const uint32_t length = pb->stream->ReadPackedUInt32();
    if (length % 2 != 0 || length > static_cast<uint32_t>(pb->regionEnd - pb->stream->GetPos()))
        ThrowError(kStatusBadCluster);
    // Only objects of the cluster are named; the special indices of the application, the
    // desktop and the document are not.
    for (uint32_t i = 0; i < length / 2; ++i) {
        int16_t index = 0;
        *pb->stream >> index;
        if (CObject* observer = index > 0 ? pb->IndexToObject(index) : nullptr)
            stored.push_back(observer);
    }
    return stored;
}

namespace {

// The phases' work beyond a flag, apart from the dispatch below: most objects of a cluster
// written or read have no observers, and every object passes through the dispatch in each
// phase, so it stays a leaf that saves no registers.

[[gnu::noinline]] void WriteObservers(CObject* object, TFEFlattenPB* pb) {
    // Observers of the same cluster (and the application, desktop or document) are stored by
    // index; observers elsewhere are not.
    std::vector<int16_t> indices;
    TObserverIterator it(object);
    for (CObject* observer; it.PlusPlus(&observer);) {
        const int32_t index = pb->ObjectPointerToIndex(observer);
        if (index != 0 && index >= INT16_MIN && index <= INT16_MAX)
            indices.push_back(static_cast<int16_t>(index));
    }
    if (indices.empty()) return;
    *pb->stream << kEntryObservers;
    pb->stream->WritePackedUInt32(static_cast<uint32_t>(2 * indices.size()));
    pb->stream->WriteSexed(static_cast<int32_t>(indices.size()), 2, indices.data());
    pb->storesObservers = true;
}

[[gnu::noinline]] void CollectObservers(CObject* object, TFEFlattenPB* pb) {
    // Observers of the same cluster go with the object.
    TObserverIterator it(object);
    for (CObject* observer; it.PlusPlus(&observer);)
        pb->ObjectPointerToIndex(observer);
}

[[gnu::noinline]] void TakeOutOfDocument(CObject* object) {
    object->SetClusterDirty();
    if (const int16_t index = object->DocuClassIndex()) {
        if (CDocuClassList* dict = DocuClassListOf(object)) dict->DeleteAt(index);
        object->SetDocuClassIndex(0);
    }
    object->SetFlags(kObjTakenOut);
}

[[gnu::noinline]] void ReadObservers(CObject* object, TFEFlattenPB* pb) {
    object->ClearFlags(kObjStoresObservers);
    const std::vector<CObject*> stored = ReadStoredObservers(pb);
    // Restored observers send no notices.
    const uint16_t notices = object->Flags() & (kObjNoticeFirstLast | kObjNoticeEachObserver);
    object->ClearFlags(notices);
    for (CObject* observer : stored)
        object->AddObserver(observer);
    object->SetFlags(notices);
}

} // namespace

void CObject::FlattenExtra(int16_t phase, void* parameterBlock) {
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    switch (phase) {
    case kFlattenWriteExtra:
        if (pb && observers) WriteObservers(this, pb);
        return;
    case kFlattenCollect:
        if (pb && observers) CollectObservers(this, pb);
        return;
    case kFlattenTakenOut:
        TakeOutOfDocument(this);
        return;
    case kFlattenRawRead:
        flags &= static_cast<uint16_t>(~(kObjClusterDirty | kObjSingleObserver));
        return;
    case kFlattenReadExtra:
        // The old form always carries the observers first; the current form says so by flag.
        if (!pb || (pb->inFieldWalk && !(flags & kObjStoresObservers))) return;
        ReadObservers(this, pb);
        return;
    default:
        return;
    }
}
