/*
 * Packs a copy of an object's record into one memory block, head first and record bytes after, and
 * carries it in a TValue. MakeDrawObjSnapshot builds the block, SnapshotTypeManager copies,
 * compares and disposes of it along with its value, and RestoreDrawObjSnapshot writes it back. An
 * owned block goes with one zombie hold on the drawing and with uses taken through the record's
 * tool: making and copying take them, disposing gives them back. The uses are passed over once the
 * drawing is no longer live.
 */
#include "draw/drawings/draw_object_snapshot.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"

#include <cstring>

namespace {

// The flags of the values a drawing keeps under an object's own reference.
constexpr uint32_t kKeptValueFlags = kDrawObjNamed | kDrawObjVerticalMargin |
                                     kDrawObjHorizontalMargin | kDrawObjVerticalStandoff |
                                     kDrawObjHorizontalStandoff | kDrawObjOpacity;

// Making, copying and RecordOf all step by this one size, so the record starts right after the
// head with any padding included.
constexpr uint32_t kSnapshotHeadBytes = sizeof(TDrawObjSnapshotHead);
// The value's size field is 16 bits: the block's own head says how long the record is.
constexpr int16_t kLongestValueSize = 0x7FFF;

const TDrawObjSnapshotHead* HeadOf(const TSimpleValue* v) {
    return reinterpret_cast<const TDrawObjSnapshotHead*>(v->payload);
}

const uint8_t* RecordOf(const TDrawObjSnapshotHead* head) {
    return reinterpret_cast<const uint8_t*>(head) + kSnapshotHeadBytes;
}

// The tool of a record's tool-info index in the drawing; null when none.
CDrawTool* ToolOfRecord(CDrawContents* contents, const uint8_t* record, uint32_t size) {
    // The size is tested before the read, so that a record too short for a header is not read past
    // its end.
    if (size < static_cast<uint32_t>(kDrawObjHeaderBytes)) return nullptr;
    int16_t toolInfo = 0;
    std::memcpy(&toolInfo, record + kDrawObjToolInfoOffset, sizeof toolInfo);
    return contents->ToolOfToolInfo(toolInfo);
}

// Whether the snapshot's drawing is still there with its document and module part, so that
// its tool may take or give back the uses of the record.
CDrawContents* LiveContents(const TDrawObjSnapshotHead* head) {
    CDrawContents* c = head->contents;
    if (!CObject::TestZombie(c) || !CDrawContents::IsLive(c)) return nullptr;
    if (!c->MivoDocument() || !c->ModuleDocument()) return nullptr;
    return c;
}

// Takes (true) or gives back (false) the uses of the snapshot's record. It does nothing when the
// drawing is not live or the record has no tool, so callers need not test for either.
void UseRecord(const TDrawObjSnapshotHead* head, bool use) {
    if (CDrawContents* c = LiveContents(head))
        if (CDrawTool* tool = ToolOfRecord(c, RecordOf(head), head->size))
            tool->UseFree(c, RecordOf(head), head->size, use);
}

uint32_t SnapshotTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        // A payload marked as not owned is only cleared: its uses, its hold and its memory are
        // left alone.
        if (v->payload && !(v->flags & kValueDataNotOwned)) {
            auto* head = reinterpret_cast<TDrawObjSnapshotHead*>(v->payload);
            try {
                UseRecord(head, false);
            } catch (CException* e) {
                e->Release(); // the uses cannot be given back: the block goes all the same
            }
            // The hold is dropped after UseRecord, which still works on the drawing, and before
            // the block that stores the drawing's address is freed.
            CObject::ZombieFree(head->contents);
            Free(head);
        }
        v->payload = 0;
        return kManagerHandled;
    }
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        const auto* source = HeadOf(v);
        // The value arrives still pointing at the source's block. Clearing the payload first means
        // that an exception before the new block is in place cannot leave two values owning the
        // same one.
        v->payload = 0;
        v->flags &= ~kValueDataNotOwned;
        if (!source) return kManagerHandled;
        // The length comes from the head, because the value's own size field stops at 0x7FFF for
        // long records.
        const uint32_t total = kSnapshotHeadBytes + source->size;
        void* own = SiMalloc(total);
        std::memcpy(own, source, total);
        auto* head = static_cast<TDrawObjSnapshotHead*>(own);
        head->contents->ZombieHold();
        v->payload = reinterpret_cast<uintptr_t>(own);
        UseRecord(head, true);
        return kManagerHandled;
    }
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        const TDrawObjSnapshotHead* x = HeadOf(b->first);
        const TDrawObjSnapshotHead* y = HeadOf(b->second);
        // Two null payloads count as equal through x == y. Otherwise both must be present, come
        // from the same drawing and match byte for byte.
        b->result = b->first->typeId == b->second->typeId &&
                    (x == y || (x && y && x->contents == y->contents && x->size == y->size &&
                                std::memcmp(RecordOf(x), RecordOf(y), x->size) == 0));
        return kManagerHandled;
    }
    default:
        // The block holds the drawing's address: it has no stored form.
        if ((operation >= kOpFlattenSize && operation <= kOpReleaseFlattened) ||
            IsStoredFormOperation(operation))
            return kManagerNotHandled;
        return DefaultLargeTypeManager(operation, block);
    }
}

TTypeRegistrator sSnapshotType(kTypeDrawObjSnapshot, &SnapshotTypeManager);

} // namespace

void MakeDrawObjSnapshot(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                         TValue* out) {
    // The tool may be null; the record is then copied without taking any uses.
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    const uint32_t total = kSnapshotHeadBytes + size;
    auto* head = static_cast<TDrawObjSnapshotHead*>(SiMalloc(total));
    head->contents = contents;
    head->size = size;
    std::memcpy(reinterpret_cast<uint8_t*>(head) + kSnapshotHeadBytes, handle->Lock(), size);
    try {
        if (tool) tool->UseFree(contents, RecordOf(head), size, true);
    } catch (...) {
        // The hold is not taken yet at this point, so freeing the block is all there is to undo.
        Free(head);
        throw;
    }
    contents->ZombieHold();
    // A total of 40000 bytes would not fit the signed 16-bit field and is stored as 32767; the
    // head still says how long the record really is.
    const int16_t length = total > static_cast<uint32_t>(kLongestValueSize)
                               ? kLongestValueSize
                               : static_cast<int16_t>(total);
    out->Set(kTypeDrawObjSnapshot, head, length, true);
}

bool IsDrawObjSnapshot(const TValue* value) {
    // Checks that the value can hold at least a head; a null value or an empty payload answers
    // false.
    return value && value->Type() == kTypeDrawObjSnapshot && value->payload &&
           value->size >= static_cast<int16_t>(kSnapshotHeadBytes);
}

int32_t RestoreDrawObjSnapshot(CDrawContents* contents, int32_t index, THandle* handle,
                               const TValue* snapshot) {
    if (!IsDrawObjSnapshot(snapshot)) return kStatusBadParameter;
    const TDrawObjSnapshotHead* head = HeadOf(snapshot);
    // The drawing must be the very one the snapshot was taken from, since the record's tool-info
    // index is looked up there.
    if (head->contents != contents || head->size < static_cast<uint32_t>(kDrawObjHeaderBytes))
        return kStatusBadParameter;
    const uint8_t* saved = RecordOf(head);
    CDrawTool* restored = ToolOfRecord(contents, saved, head->size);
    CDrawTool* current = contents->GetPrimitiveToolClass(index);
    // The last refusal comes before the first change, so a snapshot whose tool is not found leaves
    // the object as it was.
    if (!restored) return kStatusBadDrawRecord;
    contents->CollectReflowInformation(index, true);
    // The saved record's uses are taken before the current record's are given back, so anything
    // used by both stays in use throughout. They are the object's own uses; the snapshot keeps its
    // own and can be restored again.
    restored->UseFree(contents, saved, head->size, true);
    // What the object keeps beside its record stays its own.
    const TDrawObjHeader now = drawrec::Header(handle);
    uint32_t size = contents->ObjectDataSize(index);
    if (current) current->UseFree(contents, handle->Lock(), size, false);
    // Resizing needs the handle released and then taken again, so the record must be reached
    // through a fresh Lock afterwards. With equal sizes the bytes are overwritten in place.
    if (size != head->size) {
        contents->ReleaseObjectData(index, handle, true);
        contents->SetObjectDataSize(index, head->size);
        contents->GetObjectData(index, handle, &size, true);
    }
    std::memcpy(handle->Lock(), saved, head->size);
    TDrawObjHeader back = drawrec::Header(handle);
    // If the saved record has kDrawObjOpacity set but the object has it clear now, the result has
    // it clear: these flags must agree with the values under the object's present reference.
    back.flags = (back.flags & ~kKeptValueFlags) | (now.flags & kKeptValueFlags);
    back.ownReference = now.ownReference;
    back.tenant = now.tenant;
    std::memcpy(handle->Lock(), &back, sizeof back);
    restored->Recalc(contents, index, false);
    contents->InitiateReflow(index, false);
    return kStatusDrawChanged;
}
