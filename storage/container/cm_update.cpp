// Update layers: a container that records changes to another container (its target) in update
// streams and a delete list, and leaves the target untouched.
#include "storage/container/cm_model.h"
#include "storage/container/cm_update.h"

namespace cm {

bool IsTargetValue(CMContainerRec*, CMValueRec*) {
    return false;
}
void MarkTouched(CMContainerRec*, CMObjectRec*) {}
bool ValueBelongsToLayer(CMContainerRec* c, CMValueRec* v) {
    return v->dataContainer == c;
}
void RecordObjectDeleted(CMContainerRec*, CMObjectRec*) {}
void RecordPropertyDeleted(CMContainerRec*, CMObjectRec*, PropertyRec*) {}
void RecordBaseTypes(CMContainerRec*, CMValueRec*) {}
void RecordValueCreated(CMContainerRec*, CMValueRec*) {}
void RecordTypeOrGeneration(CMContainerRec*, CMValueRec*) {}
void RecordMove(CMContainerRec*, CMValueRec*, CMObjectRec*, CMObjID) {}
void RecordValueDeleted(CMContainerRec*, CMValueRec*) {}
void RecordDataEdited(CMContainerRec*, CMValueRec*) {}
void CreateUpdateLayer(CMContainerRec* c, CMGeneration, CMRefCon) {
    Fail(c, kCMErrNoTargetType);
}
void OpenUpdateChain(CMContainerRec*) {}
void WriteUpdateLayer(CMContainerRec*) {}
void FreeUpdateRecords(CMContainerRec*) {}

} // namespace cm
