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

void CObject::FlattenExtra(int16_t phase, void* parameterBlock) {
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    switch (phase) {
    case kFlattenWriteExtra: {
        // Observers of the same cluster (and the application, desktop or document) are stored
        // by index; observers elsewhere are not.
        if (!pb || !observers) return;
        std::vector<int16_t> indices;
        TObserverIterator it(this);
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
        return;
    }
    case kFlattenCollect: {
        // Observers of the same cluster go with the object.
        if (!pb || !observers) return;
        TObserverIterator it(this);
        for (CObject* observer; it.PlusPlus(&observer);)
            pb->ObjectPointerToIndex(observer);
        return;
    }
    case kFlattenTakenOut: {
        SetClusterDirty();
        if (docuClassIndex != 0) {
            if (CDocuClassList* dict = DocuClassListOf(this)) dict->DeleteAt(docuClassIndex);
            docuClassIndex = 0;
        }
        flags |= kObjTakenOut;
        return;
    }
    case kFlattenRawRead:
        flags &= static_cast<uint16_t>(~(kObjClusterDirty | kObjSingleObserver));
        return;
    case kFlattenReadExtra: {
        // The old form always carries the observers first; the current form says so by flag.
        if (!pb || (pb->inFieldWalk && !(flags & kObjStoresObservers))) return;
        flags &= static_cast<uint16_t>(~kObjStoresObservers);
        const std::vector<CObject*> stored = ReadStoredObservers(pb);
        // Restored observers send no notices.
        const uint16_t notices = flags & (kObjNoticeFirstLast | kObjNoticeEachObserver);
        flags &= static_cast<uint16_t>(~notices);
        for (CObject* observer : stored)
            AddObserver(observer);
        flags |= notices;
        return;
    }
    default:
        return;
    }
}
