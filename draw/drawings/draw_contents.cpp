/*
 * Keeps the object records of a drawing and, beside them, a use-counted list of references that
 * name an object by index and part, so that a holder can keep hold of an object while its index
 * shifts. Inserting, deleting and moving records rewrites the indices in that list, so the order
 * of records must be changed through these methods and not on the primitive list directly. Part
 * codes wrap such a reference in a value whose type manager takes and gives back uses. Matrices,
 * alpha values and guides lie in property lists that are looked up afresh at each access.
 */
#include "draw/drawings/draw_contents.h"

#include "components/styles/draw_style_list.h"
#include "components/kernel/tenants.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list32.h"
#include "core/lists/var_list.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_tool.h"
#include "runtime/application/threads/loom.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

TClass CDrawContents::sClass(kCDrawContentsClassTag, kCMivoComponentClassTag, 1,
                             &CDrawContents::RegisterClass);

namespace {

constexpr uint16_t kMatrixListFlags = 16; // freed entries keep their index
constexpr uint32_t kTypeTransparency = kTypeFloat32;
constexpr uint32_t kPropDefaultFill = 0x0145E07A;
constexpr uint32_t kPropDefaultLine = 0x014600EA;
constexpr uint32_t kPropLayerDefaultLine = 0x014E686A;
constexpr uint32_t kPropAnchorCenter = 0x014E681A;

// The drawings alive: a part code of a drawing that went gives nothing back.
std::unordered_set<const CDrawContents*>& LiveDrawings() {
    // A function-local static is built at its first use, so a drawing made during static
    // initialization finds the set ready.
    static std::unordered_set<const CDrawContents*> live;
    return live;
}

// A reference record as the reference list keeps it: the object's index, then the part.
struct TRefRecordBytes {
    TRefRecordBytes() = default;
    explicit TRefRecordBytes(const TDrawObjRef& ref) {
        // The fields are copied singly to offsets 0 and 4, so padding in the struct cannot get
        // into the bytes by which the list finds equal records.
        std::memcpy(bytes, &ref.index, 4);
        std::memcpy(bytes + 4, &ref.part, 2);
    }
    TDrawObjRef Ref() const {
        TDrawObjRef ref;
        std::memcpy(&ref.index, bytes, 4);
        std::memcpy(&ref.part, bytes + 4, 2);
        return ref;
    }
    uint8_t bytes[kDrawObjRefBytes] = {};
};

// Writes the object index of the reference record the handle holds (after the use count).
void PutRefIndex(THandle& h, int32_t index) {
    std::memcpy(h.Lock(), &index, 4);
}

// Rewrites the object index of every valid reference record through `map`, over the list's
// item at once: each record is a use count, the object index and the part.
template <class Map>
void RewriteReferences(CUseFixedList& list, Map map) {
    const int32_t n = list.Count();
    const RItem& item = list.DataItem();
    const int32_t stride = list.ElementSize();
    // The item's real size is checked against the count, so a list that claims more records than
    // it has room for is left alone instead of being read past its end.
    if (n == 0 || item.IsEmpty() || stride < kUseCountBytes + kDrawObjRefBytes ||
        item.Size() / stride < n)
        return;
    THandle h;
    item.Lock(&h, true);
    uint8_t* base = h.Lock();
    bool written = false;
    for (int32_t r = 1; r <= n; ++r) {
        if (!list.ElementValid(r)) continue;
        // Records are numbered from 1: record 3 starts two strides behind the base.
        uint8_t* e = base + static_cast<ptrdiff_t>(r - 1) * stride;
        int32_t uses, index;
        std::memcpy(&uses, e, 4);
        if (uses <= 0) continue;
        std::memcpy(&index, e + kUseCountBytes, 4);
        const int32_t moved = map(index);
        if (moved == index) continue;
        std::memcpy(e + kUseCountBytes, &moved, 4);
        // The bytes were changed directly in the item, so whatever the list has cached for this
        // record no longer holds.
        list.RemoveCache(r);
        written = true;
    }
    item.Unlock(&h, written);
}

uint32_t OwnReferenceOf(THandle& h) {
    uint32_t own;
    std::memcpy(&own, h.Lock() + offsetof(TDrawObjHeader, ownReference), 4);
    return own;
}

void PutOwnReference(THandle& h, uint32_t own) {
    std::memcpy(h.Lock() + offsetof(TDrawObjHeader, ownReference), &own, 4);
}

// The type manager of reference part codes: each value holds one use of its reference.
uint32_t RefPartCodeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpDispose: {
        // The use goes back before the default manager runs, as that disposes of the block the
        // payload points to. For an object still there the way is RemoveObjectDataRef, which also
        // clears the number in the object's record with the last use; for one already deleted
        // there is no record left, and the list entry alone is counted down. A drawing that is
        // gone is not touched.
        auto* v = static_cast<TSimpleValue*>(block);
        auto* code = reinterpret_cast<TRefPartCode*>(v->payload);
        if (code && CDrawContents::IsLive(code->contents)) {
            CDrawContents* contents = code->contents;
            const int32_t index = contents->GetRefObject(code->reference);
            if (index > 0)
                contents->RemoveObjectDataRef(index, contents->GetRefPart(code->reference));
            else
                contents->ReferenceList()->DeleteAt(code->reference);
        }
        return DefaultLargeTypeManager(operation, block);
    }
    case kOpCopy: {
        // The default manager runs first, so the payload read after it is the one of the finished
        // copy, and the use taken belongs to that copy.
        const uint32_t handled = DefaultLargeTypeManager(operation, block);
        auto* v = static_cast<TSimpleValue*>(block);
        auto* code = reinterpret_cast<TRefPartCode*>(v->payload);
        if (code && CDrawContents::IsLive(code->contents))
            code->contents->ReferenceList()->UseAt(code->reference);
        return handled;
    }
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        const auto* x = reinterpret_cast<const TRefPartCode*>(b->first->payload);
        const auto* y = reinterpret_cast<const TRefPartCode*>(b->second->payload);
        // Drawing and reference number decide, not the object behind them: two codes with the same
        // reference stay equal after their object is deleted. A null payload equals nothing, not
        // even another null.
        const bool equal = b->first->typeId == b->second->typeId && x && y &&
                           x->contents == y->contents && x->reference == y->reference;
        return CompareAnswer(operation, b, equal ? 1 : 0);
    }
    default:
        // The payload holds a pointer: it has no stored form.
        if (IsStoredFormOperation(operation)) return kManagerNotHandled;
        return DefaultLargeTypeManager(operation, block);
    }
}

TTypeRegistrator sRefPartCodeType(kTypeRefPartCode, &RefPartCodeManager);

// The type manager of guides turns a guide between byte orders: its position and flags, and
// the five further 16-bit values of an extended guide.
uint32_t GuideTypeManager(int32_t operation, void* block) {
    if (operation != kOpSwapOne) return DefaultLargeTypeManager(operation, block);
    auto* b = static_cast<TSwapBlock*>(block);
    uint8_t* p = b->data + b->offset;
    // A block too short for a plain guide is left as it is, yet reported as handled, so the
    // default manager does not get it.
    if (b->length < kGuideBytes) return kManagerHandled;
    std::reverse(p, p + 4);
    std::reverse(p + 4, p + 6);
    if (b->length >= kExtendedGuideBytes)
        for (int32_t at = kGuideBytes; at < kExtendedGuideBytes; at += 2)
            std::reverse(p + at, p + at + 2);
    return kManagerHandled;
}

TTypeRegistrator sGuideType(kTypeGuide, &GuideTypeManager);

// A document property read as a draw-style index: a token's part code payload, or the value's.
int16_t StyleIndexOf(CObject* from, uint32_t tag) {
    if (!from) return 0;
    TValue value;
    if (from->GetProperty(tag, &value, nullptr, false) < 0) return 0;
    if (value.Type() == kTypeToken) {
        const TValue* part = static_cast<TToken&>(value).PartCode();
        return part ? static_cast<int16_t>(part->payload & 0xFFFF) : 0;
    }
    // The low 16 bits are read as signed: a payload of 0x0001FFFF gives -1. The answer 0 also
    // stands for a missing object, a failed property request and a token without part code.
    return static_cast<int16_t>(value.payload & 0xFFFF);
}

} // namespace

// The pointer is looked up by its value and not followed, so the question may be put for a drawing
// that is already destroyed.
bool CDrawContents::IsLive(const CDrawContents* contents) {
    return contents && LiveDrawings().count(contents) != 0;
}

void CDrawContents::CommonInit() {
    LiveDrawings().insert(this);
    primitives.SetDrawing(this);
}

CDrawContents::CDrawContents(CMivoDocument* document)
    : CMivoComponent(document, nullptr, kCompFixed, 0), primitives(this, 8),
      referenceList(this, kDrawObjRefBytes, 0, 8, 0, kTypeDrawObjRef), document(document) {
    CommonInit();
}

CDrawContents::~CDrawContents() {
    // An empty set ends the observing of each followed text and gives its zombie hold back, while
    // this drawing is still whole.
    FollowOnlyTexts({});
    // From here on a part code disposed of during the teardown finds the drawing not alive and
    // keeps away from its reference list, which is about to go.
    LiveDrawings().erase(this);
    DetachViews();
    if (moduleDocument) moduleDocument->RemoveDrawing(this);
    for (const TCurveSlot& slot : curveInfo)
        if (slot.info && slot.free) slot.free(slot.info);
    if (clonedPiecePart) clonedPiecePart->Release();
    if (markedGroups) markedGroups->Release();
    if (tenants) tenants->Release();
    if (calcInterface) calcInterface->Release();
}

// A text already followed is passed over, so that each entry of followedTexts stands for one
// observer and one zombie hold, which FollowOnlyTexts takes back once. The hold is what lets
// TestZombie be asked about the pointer after the text itself has died.
void CDrawContents::FollowText(CObject* text) {
    if (!text || std::find(followedTexts.begin(), followedTexts.end(), text) != followedTexts.end())
        return;
    text->AddObserver(this);
    text->ZombieHold();
    followedTexts.push_back(text);
}

// Brings the followed texts in line with the given ones. With A and B followed and B and C given,
// A is let go, B keeps its observer and hold untouched, and C is added.
void CDrawContents::FollowOnlyTexts(const std::vector<CObject*>& texts) {
    std::vector<CObject*> kept;
    for (CObject* text : followedTexts) {
        if (std::find(texts.begin(), texts.end(), text) != texts.end()) {
            kept.push_back(text);
            continue;
        }
        // A text that has died meanwhile tests as null and has no observer to remove, but its hold
        // is given back all the same.
        if (CObject* live = CObject::TestZombie(text)) live->RemoveObserver(this);
        CObject::ZombieFree(text);
    }
    // The swap must come before the new texts are followed: FollowText checks for duplicates in
    // followedTexts and appends to it, and a later swap would throw those additions away.
    followedTexts.swap(kept);
    for (CObject* text : texts)
        FollowText(text);
}

CDrawStyleList* CDrawContents::StyleList() const {
    return document ? document->DrawStyleList() : nullptr;
}

// The answer is the whole flag word from before the call, not just the masked bits. The drawing
// becomes dirty only when the word is changed.
uint32_t CDrawContents::SetDrawingFlag(uint32_t mask, bool on) {
    const uint32_t before = drawingFlags;
    if (mask != 0 && ((drawingFlags & mask) != 0) != on) {
        drawingFlags = on ? drawingFlags | mask : drawingFlags & ~mask;
        IncDirty();
    }
    return before;
}

// ---- object records ----

int32_t CDrawContents::Count() const {
    return primitives.Count();
}

// Gives access to the record in place. A successful call must be matched by ReleaseObjectData with
// the same index and forChange, which for a change also marks the cluster dirty. Indices run from
// 1 to Count(); others throw here, whereas ObjectDataSize answers 0 for them.
void CDrawContents::GetObjectData(int32_t index, THandle* handle, uint32_t* size, bool forChange) {
    if (index < 1 || index > Count()) ThrowError(kStatusBadParameter);
    const int32_t bytes = primitives.ComputeAddress(index, handle, forChange);
    if (size) *size = static_cast<uint32_t>(bytes);
}

void CDrawContents::ReleaseObjectData(int32_t index, THandle* handle, bool forChange) {
    primitives.ReleaseAddress(index, handle, forChange);
    if (forChange) SetClusterDirty();
}

void CDrawContents::GetObjectData(int32_t index, void* buffer, uint32_t size, uint32_t* sizeOut) {
    if (index < 1 || index > Count()) ThrowError(kStatusBadParameter);
    primitives.GetAt(index, buffer, size, sizeOut);
}

uint32_t CDrawContents::ObjectDataSize(int32_t index) {
    if (index < 1 || index > Count()) return 0;
    return primitives.ElementSize(index);
}

void CDrawContents::SetObjectDataSize(int32_t index, uint32_t size) {
    if (index < 1 || index > Count()) ThrowError(kStatusBadParameter);
    // Resizing moves the record in memory: a caller that is not the loom's running thread would
    // race the thread that may be reading it, so it is refused and the record left as it is.
    if (gLoom && gLoom->ThisThread() && !gLoom->HoldsRunPermission()) ThrowError(kStatusRefused);
    primitives.SetElementSize(index, size);
}

// The new record ends up at the clamped position, with Count() + 1 meaning the end. Inserting
// before 3 in a drawing of five objects turns references to 3, 4 and 5 into 4, 5 and 6; appending
// shifts nothing, so the rewrite is skipped then.
int32_t CDrawContents::InsertBefore(int32_t position, const void* record, uint32_t size) {
    const int32_t n = Count();
    position = std::clamp(position, 1, n + 1);
    if (position <= n)
        RewriteReferences(referenceList,
                          [&](int32_t index) { return index >= position ? index + 1 : index; });
    return primitives.InsertBefore(position, record, size, true);
}

void CDrawContents::DeleteAt(int32_t index) {
    if (index < 1 || index > Count()) return;
    // References to the object name nothing now; those behind it move down.
    RewriteReferences(referenceList, [&](int32_t at) {
        return at == index ? 0 : at > index ? at - 1 : at;
    });
    primitives.DeleteAt(index);
}

void CDrawContents::DeleteOne(int32_t index, int16_t handle, bool* hidden) {
    if (hidden) *hidden = false;
    if (index < 1 || index > Count()) return;
    CDrawTool* tool = GetPrimitiveToolClass(index);
    // A handle other than 0 asks for one element of the object, which is left to the object's
    // tool; without a tool nothing happens. With handle 0 the whole object goes: its tool gets the
    // record's tenant and does the deletion, and a record without a tool is removed directly.
    if (handle != 0) {
        if (tool) tool->DeleteElement(this, index, handle, hidden);
        return;
    }
    TDrawObjHeader head{};
    ObjectHead(index, &head);
    if (tool)
        tool->Delete(this, index, head.tenant);
    else
        DeleteAt(index);
}

// Here `to` is the index the object has afterwards. Moving 2 to 5 makes index 2 into 5 and shifts
// 3, 4 and 5 down to 2, 3 and 4; moving 5 to 2 makes 5 into 2 and shifts 2, 3 and 4 up. Indices
// outside that range stay.
void CDrawContents::MovePrimitive(int32_t from, int32_t to) {
    const int32_t n = Count();
    if (from < 1 || from > n) return;
    to = std::clamp(to, 1, n);
    if (from == to) return;
    const uint32_t size = primitives.ElementSize(from);
    std::vector<uint8_t> record(size);
    uint32_t copied = 0;
    primitives.GetAt(from, record.data(), size, &copied);
    // The primitive list is used directly, because this class's own DeleteAt would set the
    // references to the moved object to 0 and lose them. The record was copied out first, as the
    // deletion frees its place.
    primitives.DeleteAt(from);
    primitives.InsertBefore(to, record.data(), size, true);
    const int32_t first = std::min(from, to);
    const int32_t last = std::max(from, to);
    const int32_t shift = from < to ? -1 : 1;
    RewriteReferences(referenceList, [&](int32_t at) {
        return at == from ? to : at >= first && at <= last ? at + shift : at;
    });
    // Objects between the two ends have new indices, so a bound that is in use is lowered to take
    // in both ends; the value 0x7FFFFFFF is left as it is.
    if (lowestTransferMarked != 0x7FFFFFFF)
        lowestTransferMarked = std::min({lowestTransferMarked, from, to});
    SetClusterDirty();
}

void CDrawContents::ExchangePrimitives(int32_t a, int32_t b) {
    if (a == b || a < 1 || b < 1 || a > Count() || b > Count()) return;
    auto copy = [&](int32_t index) {
        const uint32_t size = primitives.ElementSize(index);
        std::vector<uint8_t> record(size);
        uint32_t copied = 0;
        primitives.GetAt(index, record.data(), size, &copied);
        return record;
    };
    // Both records are copied before either is replaced, since the first replacement overwrites
    // what the second one needs. They may differ in size.
    const std::vector<uint8_t> ra = copy(a);
    const std::vector<uint8_t> rb = copy(b);
    primitives.ReplaceAt(a, rb.data(), static_cast<uint32_t>(rb.size()));
    primitives.ReplaceAt(b, ra.data(), static_cast<uint32_t>(ra.size()));
    // Only the own references follow: a reference with a part names a part of whatever lies
    // at its index.
    auto retarget = [&](const std::vector<uint8_t>& record, int32_t index) {
        if (record.size() < sizeof(TDrawObjHeader)) return;
        uint32_t own;
        std::memcpy(&own, record.data() + offsetof(TDrawObjHeader, ownReference), 4);
        const auto r = static_cast<int32_t>(own);
        // A number without uses in the list is stale, and writing through it could change an entry
        // that is free.
        if (r < 1 || referenceList.UseCountAt(r) <= 0) return;
        THandle h;
        referenceList.ComputeAddress(r, &h, true);
        PutRefIndex(h, index);
        referenceList.ReleaseAddress(r, &h, true);
    };
    // The record from a now lies at b, so its own reference must say b, and the other way round.
    retarget(ra, b);
    retarget(rb, a);
    SetClusterDirty();
}

// ---- tools ----

CDrawTool* CDrawContents::GetPrimitiveToolClass(int32_t index) {
    if (!toolTable || index < 1 || index > Count()) return nullptr;
    int16_t toolIndex = 0;
    uint32_t size = 0;
    // Only the start of the record up to the tool number is read, and a record that ends before it
    // counts as having no tool.
    uint8_t head[kDrawObjToolInfoOffset + 2];
    primitives.GetAt(index, head, sizeof head, &size);
    if (size < sizeof head) return nullptr;
    std::memcpy(&toolIndex, head + kDrawObjToolInfoOffset, 2);
    return ToolOfToolInfo(toolIndex);
}

CDrawTool* CDrawContents::ToolOfToolInfo(int16_t toolIndex) const {
    // Tool numbers start at 1: number 4 means the table's element 3. Number 0, a negative one or
    // one beyond the slots has no tool, so callers must expect null.
    if (!toolTable || toolIndex < 1 || toolIndex > toolSlots) return nullptr;
    return toolTable[toolIndex - 1];
}

void CDrawContents::SetDrawToolPtrList(CDrawTool** table, int32_t slots) {
    // The table is kept by pointer and not freed by the drawing, so it must stay valid for as long
    // as it is set here.
    toolTable = table;
    toolSlots = table ? slots : 0;
}

CDrawModuleDocument* CDrawContents::ModuleDocument() {
    if (!moduleDocument && document) {
        CModuleDocument* found = document->LookupModuleDocument(kCDrawModuleClassTag);
        if (!found) {
            // The first drawing of a document brings the drawing module's part of it; the
            // document holds it.
            TempRef<CDrawModuleDocument> made(new CDrawModuleDocument(document));
            document->AddModuleDocument(made.Get());
            found = made.Get();
        }
        // Once the cast succeeds the pointer is kept and the drawing is registered a single time,
        // which the destructor undoes with RemoveDrawing. If it fails, null is answered and the
        // next call looks again.
        moduleDocument = dynamic_cast<CDrawModuleDocument*>(found);
        if (moduleDocument) moduleDocument->AddDrawing(this);
    }
    return moduleDocument;
}

// ---- references ----

int32_t CDrawContents::CreateObjectDataRef(int32_t index, int16_t part) {
    if (index < 1 || index > Count()) return 0;
    THandle h;
    uint32_t size = 0;
    GetObjectData(index, &h, &size, true);
    if (size < sizeof(TDrawObjHeader)) {
        ReleaseObjectData(index, &h, true);
        ThrowError(kStatusBadDrawRecord);
    }
    auto own = static_cast<int32_t>(OwnReferenceOf(h));
    if (own != 0 && referenceList.UseCountAt(own) <= 0) own = 0; // a stale number
    int32_t answer = 0;
    try {
        if (own == 0) {
            own = referenceList.InsertIfNotThere(TRefRecordBytes({index, 0}).bytes);
            PutOwnReference(h, static_cast<uint32_t>(own));
            if (part == 0) {
                answer = own;
            } else {
                referenceList.UseAt(own);
                answer = referenceList.InsertIfNotThere(TRefRecordBytes({index, part}).bytes);
            }
        } else if (part != 0) {
            answer = referenceList.InsertIfNotThere(TRefRecordBytes({index, part}).bytes);
            // A use count of 1 shows that the part reference was made just now, so it takes one
            // use of the own reference; RemoveObjectDataRef gives that back with the part's last
            // use. Further uses of the same part leave the own reference's count alone.
            if (referenceList.UseCountAt(answer) == 1) referenceList.UseAt(own);
        } else {
            referenceList.UseAt(own);
            answer = own;
        }
    } catch (...) {
        // The record has been held for change since the start, so it must be released before the
        // error travels on.
        ReleaseObjectData(index, &h, true);
        throw;
    }
    ReleaseObjectData(index, &h, true);
    return answer;
}

// A pure lookup that takes no use, so the answer must not be given back. Part 0 is answered from
// the number in the record; other parts need a search of the list for index and part together.
int32_t CDrawContents::GetObjectDataRef(int32_t index, int16_t part) {
    if (index < 1 || index > Count()) return 0;
    TDrawObjHeader head{};
    uint32_t size = 0;
    primitives.GetAt(index, &head, sizeof head, &size);
    if (size < sizeof head || head.ownReference == 0) return 0;
    if (part == 0) return static_cast<int32_t>(head.ownReference);
    return referenceList.Find(TRefRecordBytes({index, part}).bytes, kDrawObjRefBytes,
                              kUseCountBytes, 0);
}

void CDrawContents::ReleaseOwnUse(int32_t index, int32_t own) {
    // With the last use the number in the record is cleared before the entry goes. Otherwise the
    // record would go on naming an entry that the list may hand out again for another object.
    if (referenceList.UseCountAt(own) == 1) {
        THandle h;
        GetObjectData(index, &h, nullptr, true);
        PutOwnReference(h, 0);
        ReleaseObjectData(index, &h, true);
    }
    referenceList.DeleteAt(own);
}

// Gives back one use. The answer is the number of the object's own reference, even for a part, and
// that reference may just have ended with this call; 0 means that the object had none.
int32_t CDrawContents::RemoveObjectDataRef(int32_t index, int16_t part) {
    if (index < 1 || index > Count()) return 0;
    const int32_t own = GetObjectDataRef(index, 0);
    if (own == 0) return 0;
    if (part != 0) {
        const int32_t r = GetObjectDataRef(index, part);
        if (r != 0) {
            // The part's last use takes with it the use that the part held of the own reference,
            // so this is tested before the part's entry is counted down.
            if (referenceList.UseCountAt(r) == 1) ReleaseOwnUse(index, own);
            referenceList.DeleteAt(r);
        }
    } else {
        ReleaseOwnUse(index, own);
    }
    return own;
}

int32_t CDrawContents::GetRefObject(int32_t reference) {
    if (reference < 1 || referenceList.UseCountAt(reference) <= 0) return 0;
    TRefRecordBytes record;
    referenceList.GetAt(reference, record.bytes);
    const int32_t index = record.Ref().index;
    // The index is checked again on the way out: 0 marks a deleted object, and one beyond Count()
    // is answered as 0 too, so a result above 0 can be used as an object index at once.
    return index >= 1 && index <= Count() ? index : 0;
}

int16_t CDrawContents::GetRefPart(int32_t reference) {
    if (reference < 1 || referenceList.UseCountAt(reference) <= 0) return 0;
    TRefRecordBytes record;
    referenceList.GetAt(reference, record.bytes);
    return record.Ref().part;
}

int32_t CDrawContents::ReferenceUses(int32_t reference) {
    return std::max(referenceList.UseCountAt(reference), 0);
}

// ---- part codes ----

TValue* CDrawContents::MakePartCode(int32_t indexOrReference, bool isReference) {
    int32_t reference = indexOrReference;
    // Either branch leaves this call holding one use of the reference, which keeps the entry alive
    // until the value has its own. For an object not referenced before, the count goes from 1 to 2
    // with the value and back to 1 at the end.
    if (isReference)
        referenceList.UseAt(reference);
    else
        reference = CreateObjectDataRef(indexOrReference, 0);
    const TRefPartCode code{this, reference};
    // The value's copy takes a use of its own through the manager; ours goes back.
    TValue* value = new TValue(kTypeRefPartCode, &code, sizeof code, false);
    // Counting down the list entry is enough here: the value still holds a use, so the number in
    // the object's record stays valid.
    referenceList.DeleteAt(reference);
    return value;
}

// This code names the object by its index and takes no use of a reference, so it is not carried
// along when objects are inserted, deleted or moved.
TValue* CDrawContents::MakePartCode(int32_t index, int16_t part, uint16_t subPart) {
    const TDirectPartCode code{index, part, subPart};
    return new TValue(kTypeDirectPartCode, &code, sizeof code, false);
}

bool CDrawContents::ResolvePartCode(const TValue* code, int32_t* index, int16_t* part,
                                    uint16_t* subPart) {
    int32_t i = 0;
    int16_t p = 0;
    // Index and part are written on every way out, also on failure, as 0 unless something was
    // found. The sub-part is written only for a direct part code, so the caller must set it
    // beforehand.
    auto answer = [&](bool result) {
        if (index) *index = i;
        if (part) *part = p;
        return result;
    };
    if (!code) return answer(false);
    const auto payload32 = static_cast<uint32_t>(code->payload);
    switch (code->Type()) {
    case kTypeIndex:
        i = static_cast<int32_t>(payload32 & kAddrPartNumberMask);
        break;
    case kTypeAddressPart:
        if (payload32 & kAddrPartPublisher) {
            // A publisher comes back as its negated number together with false: number 7 gives
            // index -7.
            i = -static_cast<int32_t>(payload32 & kAddrPartNumberMask);
            return answer(false);
        }
        if (payload32 & kAddrPartReference) {
            const auto r = static_cast<int32_t>(payload32 & kAddrPartNumberMask);
            i = GetRefObject(r);
            break;
        }
        if ((payload32 & kTenantPartKindMask) == kTenantPart) {
            // The container object of a tenant: its data names the reference.
            const int32_t t = CTenants::ResolveAddrData(tenants, payload32);
            // The tenant's entry holds a reference number, which leads to the container object and
            // its part. The answer is false even when they are found, so a caller interested in
            // tenants must look at the index.
            if (t > 0) {
                int32_t r = 0;
                tenants->GetAt(t, &r);
                i = GetRefObject(r);
                p = GetRefPart(r);
            }
        }
        return answer(false);
    case kTypeRefPartCode: {
        const auto* ref = reinterpret_cast<const TRefPartCode*>(code->payload);
        if (!ref) return answer(false);
        i = GetRefObject(ref->reference);
        p = GetRefPart(ref->reference);
        break;
    }
    case kTypeDirectPartCode: {
        const auto* direct = reinterpret_cast<const TDirectPartCode*>(code->payload);
        if (!direct) return answer(false);
        i = direct->index;
        p = direct->part;
        if (subPart) *subPart = direct->subPart;
        break;
    }
    case kTypePublisherPartCode:
        // A number beyond the 31 bits of an index names no publisher.
        if (payload32 <= static_cast<uint32_t>(INT32_MAX)) i = -static_cast<int32_t>(payload32);
        return answer(false);
    default:
        return answer(false);
    }
    // Index 0 is answered with true. It comes from a plain index of 0 or from a reference whose
    // object is gone, so true alone does not mean that there is an object.
    if (i == 0) return answer(true);
    return answer(i >= 1 && i <= Count());
}

// ---- groups ----

int32_t CDrawContents::GetTopLevelGroup(int32_t index) {
    // For object 2 in group 5, which lies in group 9, the result goes from 0 to 5 to 9, and 9 is
    // answered. An object in no group gives 0. The walk also ends with the last group found at a
    // record too short for a header, at a parent reference that leads nowhere, or at a group that
    // is its own parent.
    int32_t result = 0;
    // A stored chain may loop through several groups: it is followed no further than there
    // are objects.
    for (int32_t steps = 0; index >= 1 && index <= Count() && steps <= Count(); ++steps) {
        TDrawObjHeader head{};
        uint32_t size = 0;
        primitives.GetAt(index, &head, sizeof head, &size);
        if (size < sizeof head || head.parentRef == 0) break;
        const int32_t g = GetRefObject(static_cast<int32_t>(head.parentRef));
        if (g == 0) break;
        result = g;
        if (g == index) return g;
        index = g;
    }
    return result;
}

bool CDrawContents::IsGroupObject(int32_t index) {
    if (index < 1 || index > Count()) return false;
    CDrawTool* tool = GetPrimitiveToolClass(index);
    return tool && tool->IsA(kCGroupDToolClassTag);
}

// Flattens a group into its objects, going into nested groups where they stand. With withGroups a
// nested group is listed just before its members; the group asked for is not listed unless it is
// no group at all, which gives an empty answer anyway.
std::vector<int32_t> CDrawContents::GroupMembers(int32_t index, bool withGroups) {
    std::vector<int32_t> members;
    if (!IsGroupObject(index)) return members;
    // The member references of a group's record, read no further than the record goes.
    auto referencesOf = [&](int32_t group) {
        std::vector<int32_t> references;
        std::vector<uint8_t> record(primitives.ElementSize(group));
        uint32_t size = 0;
        if (!record.empty())
            primitives.GetAt(group, record.data(), static_cast<uint32_t>(record.size()), &size);
        if (size < kGroupFirstMemberOffset) return references;
        uint32_t count = 0;
        std::memcpy(&count, record.data() + kGroupMemberCountOffset, 4);
        // The stored count is cut to what fits in the record: a count of 1000 in a record with
        // room for three references gives 3.
        count = std::min<uint32_t>(count, (size - kGroupFirstMemberOffset) / kGroupMemberBytes);
        references.resize(count);
        if (count)
            std::memcpy(references.data(), record.data() + kGroupFirstMemberOffset, 4 * count);
        return references;
    };
    // Depth first without recursion: a stored chain of nested groups may be as deep as the
    // drawing is long. Each group is entered once.
    struct TLevel {
        std::vector<int32_t> references;
        size_t next = 0;
    };
    std::vector<TLevel> stack;
    // The starting group counts as entered from the outset, so a nested group that names it as a
    // member does not start it again.
    std::unordered_set<int32_t> entered{index};
    stack.push_back({referencesOf(index)});
    while (!stack.empty()) {
        TLevel& level = stack.back();
        if (level.next == level.references.size()) {
            stack.pop_back();
            continue;
        }
        // The position is moved on before anything is pushed: the push_back below may reallocate
        // the stack, after which `level` must not be used.
        const int32_t reference = level.references[level.next++];
        const int32_t member = reference > 0 ? GetRefObject(reference) : 0;
        if (member < 1 || member > Count()) continue;
        if (!IsGroupObject(member)) {
            members.push_back(member);
        } else if (entered.insert(member).second) {
            if (withGroups) members.push_back(member);
            stack.push_back({referencesOf(member)});
        }
    }
    return members;
}

// Adds the group and the groups around it to the list so that an inner group stands before its
// outer one, the order in which UpdateMarkedGroups recalculates them. A group already listed had
// its outer groups placed when it was added, so nothing is left to do.
void CDrawContents::MarkGroupForUpdate(int32_t groupReference) {
    if (!markedGroups) markedGroups = new CList32(this, 0, 0, 0, 0);
    if (markedGroups->Find(groupReference, 0)) return;
    int32_t c = markedGroups->InsertBefore(markedGroups->Count() + 1, groupReference, true);
    int32_t reference = groupReference;
    // The step limit ends the walk when stored parent references run in a circle.
    for (int32_t steps = 0; steps <= Count(); ++steps) {
        const int32_t index = GetRefObject(reference);
        CDrawTool* tool = GetPrimitiveToolClass(index);
        if (!tool || !tool->IsA(kCGroupDToolClassTag)) break;
        TDrawObjHeader head{};
        uint32_t size = 0;
        primitives.GetAt(index, &head, sizeof head, &size);
        const auto d = static_cast<int32_t>(head.parentRef);
        if (size < sizeof head || d == 0) break;
        const int32_t at = markedGroups->Find(d, 0);
        if (at == 0) {
            c = markedGroups->InsertBefore(markedGroups->Count() + 1, d, true);
        } else if (at < c) {
            // The outer group stands too early and goes to the end. With 9 listed alone and 5, a
            // member of 9, marked next, the list becomes 9, 5 and then 5, 9. In `c` is the place
            // of the group handled last.
            markedGroups->DeleteAt(at);
            c = markedGroups->InsertBefore(markedGroups->Count() + 1, d, true);
        } else {
            c = at;
        }
        reference = d;
    }
}

void CDrawContents::UpdateMarkedGroups() {
    CList32* list = markedGroups;
    if (!list) return;
    // The member is cleared before the recalculation, so a group marked by a tool meanwhile goes
    // into a new list for the next call and does not disturb the one being walked.
    markedGroups = nullptr;
    for (int32_t k = 1; k <= list->Count(); ++k) {
        // A group deleted since it was marked gives index 0, for which there is no tool, and is
        // passed over.
        const int32_t index = GetRefObject(list->At(k));
        CDrawTool* tool = GetPrimitiveToolClass(index);
        if (tool && tool->IsA(kCGroupDToolClassTag)) tool->Recalc(this, index, true);
    }
    list->Release();
}

// ---- matrices ----

CFixedList* CDrawContents::MatrixList() {
    // Looked up each time: the property chain holds the list, and a stored chain may be
    // changed or refused behind any cache.
    CList* found = GetPropertyList(kListKeyMatrices);
    // A list of another kind or element size is treated as missing. GetTransformation and
    // SetTransformation move elements through buffers of kMatrixStoredBytes, which must match the
    // list's elements.
    if (!found || !found->IsA(kCFixedListClassTag) ||
        static_cast<CFixedList*>(found)->ElementSize() != kMatrixStoredBytes)
        return nullptr;
    auto* list = static_cast<CFixedList*>(found);
    if (list->DataType() != kTMatrixClassTag) list->DataTypeWasntPersistent(kTMatrixClassTag);
    return list;
}

CUDict* CDrawContents::Transparency() const {
    // Only a dictionary of 32-bit floats: a stored one may name values of any kind.
    CList* found = GetPropertyList(kListKeyTransparency);
    if (!found || !found->IsA(kCUDictClassTag)) return nullptr;
    auto* dict = static_cast<CUDict*>(found);
    CList* values = dict->ValueList();
    const bool floats = values && values->Class() == &CList32::sClass &&
                        static_cast<CList32*>(values)->ElementWidth() == 4 &&
                        values->DataType() == kTypeTransparency;
    return floats ? dict : nullptr;
}

void CDrawContents::GetTransformation(int16_t index, TMatrix* out) {
    if (!out) return;
    *out = TMatrix();
    CFixedList* list = MatrixList();
    // Index 0, a missing list or a freed entry leaves the default matrix set above, so the caller
    // gets a usable result in these cases too.
    if (index == 0 || !list || !list->ElementValid(index)) return;
    uint8_t bytes[kMatrixStoredBytes];
    list->GetAt(index, bytes);
    TSMatrix m;
    std::memcpy(static_cast<void*>(&m), bytes, kMatrixStoredBytes);
    *out = m;
}

// The answer is the index the caller must keep from now on, which may differ from the one passed
// in. An identity or null matrix is not stored: its entry is freed and 0 comes back. A valid entry
// is overwritten in place and keeps its index; otherwise a new one is made.
int16_t CDrawContents::SetTransformation(int16_t index, const TMatrix* matrix) {
    CFixedList* list = MatrixList();
    if (!matrix || matrix->complexity <= kMatrixIdentity) {
        if (index != 0 && list && list->ElementValid(index)) list->DeleteAt(index);
        return 0;
    }
    uint8_t bytes[kMatrixStoredBytes];
    std::memcpy(bytes, static_cast<const TSMatrix*>(matrix), kMatrixStoredBytes);
    if (index != 0 && list && list->ElementValid(index)) {
        list->ReplaceAt(index, bytes);
        return index;
    }
    if (!list) {
        list = new CFixedList(this, kMatrixStoredBytes, 0, 0, kMatrixListFlags | kListReuseSlots,
                              kTMatrixClassTag);
        list->DataTypeWasntPersistent(kTMatrixClassTag);
        list->SetListKey(kListKeyMatrices);
        AddPropertyList(list); // the chain takes the list over
    }
    const int32_t at = list->InsertBefore(list->Count() + 1, bytes, true);
    // Indices are handed out as 16-bit numbers, so an entry beyond 32767 could not be named; it is
    // taken out again before the error is thrown.
    if (at > INT16_MAX) {
        list->DeleteAt(at);
        ThrowError(kStatusOutOfMemory);
    }
    return static_cast<int16_t>(at);
}

void CDrawContents::RemoveMatrixListIfObsolete() {
    CFixedList* list = MatrixList();
    if (!list) return;
    // Freed entries keep their index, so the count alone does not show whether the list is still
    // needed; a single valid entry keeps it.
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (list->ElementValid(i)) return;
    RemovePropertyList(list);
}

// ---- curve information ----

void CDrawContents::CacheCurveInfo(int32_t reference, void* info, void (*free)(void*)) {
    // The cache takes over the info with the call. Reference 0 marks an empty slot and cannot be
    // looked up, so an info given for it is freed at once.
    if (reference == 0) {
        if (info && free) free(info);
        return;
    }
    for (TCurveSlot& slot : curveInfo)
        if (slot.reference == 0) {
            slot = {reference, info, free};
            return;
        }
    curveInfo.push_back({reference, info, free});
}

void* CDrawContents::GetCachedCurveInfo(int32_t reference) const {
    for (const TCurveSlot& slot : curveInfo)
        if (slot.reference == reference && reference != 0) return slot.info;
    return nullptr;
}

void CDrawContents::DeleteCurveInfo(int32_t) {
    // The whole cache goes, whichever reference is given. It is emptied before the free functions
    // run, so one that calls back into the drawing finds no slot whose info is being freed.
    std::vector<TCurveSlot> gone;
    gone.swap(curveInfo);
    for (const TCurveSlot& slot : gone)
        if (slot.info && slot.free) slot.free(slot.info);
}

// ---- transparency, guides, defaults ----

float CDrawContents::GetAlpha(int32_t reference) {
    CUDict* transparency = Transparency();
    const int32_t at = transparency ? transparency->Lookup(static_cast<uint32_t>(reference)) : 0;
    // Full opacity is not stored, so a missing entry means 1.
    if (at == 0) return 1.0f;
    TValue value;
    transparency->VGetAt(at, &value);
    float alpha;
    const auto bits = static_cast<uint32_t>(value.payload);
    // The dictionary holds the float's bit pattern, which is copied and not converted: 0x3F000000
    // gives 0.5.
    std::memcpy(&alpha, &bits, 4);
    return alpha;
}

// Answers whether the stored state changed. An alpha of 1 is expressed by having no entry, so
// setting it deletes the entry, and with the last entry the dictionary itself goes; no dictionary
// is made just to store a 1.
bool CDrawContents::SetAlpha(int32_t reference, float alpha) {
    CUDict* transparency = Transparency();
    if (!transparency && alpha != 1.0f) {
        transparency = new CUDict(this, kTypeTransparency, 4, 0);
        transparency->SetListKey(kListKeyTransparency);
        AddPropertyList(transparency); // the chain takes the dictionary over
    }
    if (!transparency) return false;
    const auto key = static_cast<uint32_t>(reference);
    if (alpha != 1.0f) {
        bool added = false;
        const int32_t at = transparency->Set(key, &added);
        uint32_t bits;
        std::memcpy(&bits, &alpha, 4);
        TValue before;
        if (!added) transparency->VGetAt(at, &before);
        // For an entry that was there before, the bit patterns are compared, so setting 0.5 twice
        // answers true the first time and false the second.
        const bool changed = added || static_cast<uint32_t>(before.payload) != bits;
        const TValue value(kTypeTransparency, bits);
        transparency->VReplaceAt(at, &value);
        return changed;
    }
    const int32_t at = transparency->Lookup(key);
    if (at == 0) return false;
    transparency->DeleteAt(at);
    if (transparency->Count() == 0) RemovePropertyList(transparency);
    return true;
}

// Counts the guides of one orientation by position and answers the index in the guide list. Guides
// 1, 2 and 3 at positions 30, 10 and 20 give index 3 for n = 2. The answer is 0 when n is below 1
// or there are fewer such guides.
int32_t CDrawContents::GetIndexOfNthGuide(int32_t n, bool orientation) {
    CList* found = GetPropertyList(kListKeyGuides);
    if (n < 1 || !found || !found->IsA(kCVarListClassTag)) return 0;
    auto* guides = static_cast<CVarList*>(found);
    std::vector<std::pair<Fixed, int32_t>> picked; // {position, guide index}
    for (int32_t i = 1; i <= guides->Count(); ++i) {
        uint8_t guide[kGuideBytes];
        uint32_t size = 0;
        guides->GetAt(i, guide, sizeof guide, &size);
        if (size < sizeof guide) continue;
        Fixed position;
        uint16_t flags;
        std::memcpy(&position, guide, 4);
        std::memcpy(&flags, guide + 4, 2);
        // Bit 0 of the flags is the orientation; true picks the guides that have it set.
        if (((flags & 1) != 0) == orientation) picked.emplace_back(position, i);
    }
    if (picked.size() < static_cast<size_t>(n)) return 0;
    auto nth = picked.begin() + (n - 1);
    // Only the n-th place has to be right, so a full sort is not needed. Which of several guides
    // at the same position comes first is left open.
    std::nth_element(picked.begin(), nth, picked.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    return nth->second;
}

int16_t CDrawContents::DefaultFill() {
    return StyleIndexOf(document, kPropDefaultFill);
}

int16_t CDrawContents::DefaultLine(bool layerDefault) {
    // The layer default applies only to a drawing that has an aggrContainer; a failed request or a
    // value of 0 falls back to the document's ordinary default line.
    if (layerDefault && aggrContainer && document) {
        TValue value;
        if (document->GetDocuProperty(kPropLayerDefaultLine, &value) >= 0 && value.payload != 0)
            return static_cast<int16_t>(value.payload & 0xFFFF);
    }
    return StyleIndexOf(document, kPropDefaultLine);
}

bool CDrawContents::AnchorCenter() {
    // Without hooks, without an application or with a failed property request the answer is false.
    CObject* application = gApplicationHooks ? gApplicationHooks->Application() : nullptr;
    if (!application) return false;
    TValue value;
    if (application->GetProperty(kPropAnchorCenter, &value, nullptr, false) < 0) return false;
    return value.payload != 0;
}
