// The hooks through which an update layer records changes to the values of its target chain,
// and the reference-list helpers that other parts of the library use.
#pragma once

#include "storage/container/cm_model.h"

namespace cm {

CMObjID NextSeedID(CMContainerRec* c);
// The outermost container of a value handle, for checks and error reports; null for a dead one.
CMContainerRec* ValueOwner(CMValueRec* v);

// Change records of an update layer; each does nothing unless the value or object belongs to the
// target chain of an active update layer.
void RecordObjectDeleted(CMContainerRec* c, CMObjectRec* o);
void RecordPropertyDeleted(CMContainerRec* c, CMObjectRec* o, PropertyRec* p);
void RecordBaseTypes(CMContainerRec* c, CMValueRec* v);
// A new value is its own container's, which writes it whole: nothing to record. Inline: every
// new value is made through it.
inline void RecordValueCreated(CMContainerRec*, CMValueRec*) {}
void RecordTypeOrGeneration(CMContainerRec* c, CMValueRec* v);
void RecordMove(CMContainerRec* c, CMValueRec* v, CMObjectRec* fromObject, CMObjID fromProperty);
void RecordValueDeleted(CMContainerRec* c, CMValueRec* v);
// True when the container is an update layer recording changes of its target chain.
inline bool Active(const CMContainerRec* c) {
    return c->updatingActive && c->updates;
}
// True when the value's data belongs to the target of an active update layer.
inline bool IsTargetValue(const CMContainerRec* c, const CMValueRec* v) {
    return Active(c) && v->dataContainer != c;
}
void RecordTargetDataEdited(CMContainerRec* c, CMValueRec* v);
inline void RecordDataEdited(CMContainerRec* c, CMValueRec* v) {
    if (IsTargetValue(c, v)) RecordTargetDataEdited(c, v);
}
// Called before the data of a value changes, so that the target's form is kept. Both are inline
// for the common case, a value of no update layer's target: they are made for every write.
void BeforeTargetDataEdit(CMContainerRec* c, CMValueRec* v);
inline void BeforeDataEdit(CMContainerRec* c, CMValueRec* v) {
    if (IsTargetValue(c, v)) BeforeTargetDataEdit(c, v);
}

// Puts an object with an update stream on the container's touched list.
void MarkTouched(CMContainerRec* c, CMObjectRec* o);
// True when the container writes a value whose data is `dataContainer`'s into its own TOC: of a
// value's records, or of a value still pending since the open (which has none yet).
inline bool BelongsToLayer(CMContainerRec* c, CMContainerRec* dataContainer) {
    return dataContainer == c;
}
inline bool ValueBelongsToLayer(CMContainerRec* c, CMValueRec* v) {
    return BelongsToLayer(c, v->dataContainer);
}

// Update layers: creating one over its target, opening the target chain of a layer read from a
// file and applying its updates, writing a layer when it is finished, freeing its records.
void CreateUpdateLayer(CMContainerRec* c, CMGeneration generation, CMRefCon targetArgument);
// A layer appended to the stream of its target: the target is the container that the stream
// held when the layer was opened, reached through a value of the layer that covers those bytes.
void CreateAppendedLayer(CMContainerRec* c, CMGeneration generation);
void OpenUpdateChain(CMContainerRec* c);
void WriteUpdateLayer(CMContainerRec* c);
void FreeUpdateRecords(CMContainerRec* c);
// Merging a new layer into a plain container: first the data of the whole chain becomes the
// layer's (records dropped, data copied, the layer's table object in the shared index); after the
// targets are closed, the layer's target reference, new-values entry and delete list go.
void PrepareMergeIntoTarget(CMContainerRec* c);
void DropTargetReference(CMContainerRec* c);

// Marks the objects named in a value's reference list kept and queues them; references to objects
// that no longer exist are removed on the way.
void KeepReferences(CMContainerRec* c, CMValueRec* v, Vec<CMObjectRec*>& work);

} // namespace cm
