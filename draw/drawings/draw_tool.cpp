/*
 * Supplies the fallback behaviour of drawing tools, the shared arithmetic of dragging a resize
 * handle, and the reader that turns a stored object record into its in-memory bytes. Tools keep no
 * object data: methods find an object by drawing and index, or work on the record behind a handle,
 * whose flags fill its first four bytes. Create passes default and creation properties on to
 * SetObjProperty or to the drawing, so a derived tool's override decides what it accepts.
 * ReadDrawObjectRecord fills the common header itself, then lets the tool chosen by the record's
 * index convert its own fields through EleConv.
 */
#include "draw/drawings/draw_tool.h"

#include "components/kernel/tenants.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_point.h"
#include "core/persistence/docu_class_list.h"
#include "core/streams/element_conversion.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "components/kernel/container_views.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_info_window.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_selection.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

TClass CDrawTool::sClass(kCDrawToolClassTag, kCObjectClassTag, 0, &CDrawTool::RegisterClass);

namespace {

// The stored head of an object record, registered so that documents that name it are read
// field by field.
void RegisterDrawObjHead();
TStruct sDrawObjHead(kTypeDrawObjHead, 0, 0, &RegisterDrawObjHead);

// The last argument of each AddField is the field's byte offset. ReadDrawObjectRecord copies the
// structure unchanged into the front of a record, so these offsets must stay equal to those of the
// in-memory header.
void RegisterDrawObjHead() {
    const int32_t c = gClassList->RegisterClass(&sDrawObjHead, 1, kDrawObjStoredHeadBytes, nullptr);
    gClassList->AddField(c, kFieldDrawObjFlags, kTypeUInt32, 0, 0);
    gClassList->AddField(c, kFieldDrawObjOwnRef, kTypeIndex, 0, 4);
    gClassList->AddField(c, kFieldDrawObjMasterLink, kTypeIndex, 0, 8);
    gClassList->AddField(c, kFieldDrawObjParentRef, kTypeIndex, 0, 12);
    gClassList->AddField(c, kFieldDrawObjTenant, kTypeIndex16, 0, 16);
}

} // namespace

TStruct* DrawObjHeadStructure() {
    return &sDrawObjHead;
}

// Kind 0 makes ToolName answer null for a tool built this way.
CDrawTool::CDrawTool() : CDrawTool(nullptr, kToolNameList, 0, false) {}

CDrawTool::CDrawTool(CDomain* domain, int16_t nameListId, int32_t toolKind, bool plainRectangle)
    : domain(domain), nameListId(nameListId), toolKind(toolKind),
      plainRectangle(plainRectangle ? 1 : 0) {}

CDrawTool::~CDrawTool() = default;

CStr* CDrawTool::ToolName() const {
    if (nameListId == 0 || toolKind == 0) return nullptr;
    return NewResGetConstString(nameListId, toolKind, domain);
}

// ---- defaults of the tool interface ----

void CDrawTool::EleConv(TVListEleConvPB*) {}

int32_t CDrawTool::Convert(CDrawContents* contents, int32_t index, uint32_t size, CDrawTool* other,
                           uint32_t fromClass, uint32_t toClass, bool own) {
    // The request is passed on with own false, so the other tool cannot hand it back and the two
    // never call each other in a loop. The class tags keep their order: the other tool still
    // converts from fromClass to toClass.
    if (own && other && other != this)
        return other->Convert(contents, index, size, this, fromClass, toClass, false);
    return kStatusCannotConvertKind;
}

void CDrawTool::Move(CDrawContents*, int32_t, const TPoint&) {}

int32_t CDrawTool::UnGroup(CDrawContents*, int32_t, CDrawSelection*, uint32_t* size,
                           int32_t** references) {
    // Both results are cleared even though the call is refused, so the caller never reads leftover
    // values. Either pointer may be null.
    if (size) *size = 0;
    if (references) *references = nullptr;
    return kStatusRefused;
}

// Answers the record's drawStyle field, or 0 for a null or empty handle. The bytes are copied out
// because a record is raw memory with no promise of alignment.
int16_t CDrawTool::GetBorderColorIndex(THandle* handle) {
    if (!handle || handle->IsEmpty()) return 0;
    int16_t style;
    std::memcpy(&style, handle->Lock() + offsetof(TDrawObjHeader, drawStyle), 2);
    return style;
}

// Unlike IsHidden, this does not test for an empty handle; the caller must pass one that holds a
// record. The old state is taken before the bit changes, so the answer can be used to restore it.
bool CDrawTool::ShowHide(CDrawContents* contents, THandle handle, bool show) {
    uint32_t flags;
    int16_t tenant;
    std::memcpy(&flags, handle.Lock(), 4);
    std::memcpy(&tenant, handle.Lock() + offsetof(TDrawObjHeader, tenant), 2);
    const bool wasShown = (flags & kDrawObjHidden) == 0;
    flags = show ? flags & ~kDrawObjHidden : flags | kDrawObjHidden;
    std::memcpy(handle.Lock(), &flags, 4);
    // The component placed in the object is hidden or shown with it; the views make their
    // view of it again when they need it.
    CTenants* tenants = contents ? contents->Tenants() : nullptr;
    // Tenant 0 means that the object holds no component. ElementValid also passes over a number
    // that no longer names one, in which case only the flag changes.
    if (tenant != 0 && tenants && tenants->ElementValid(tenant)) {
        tenants->HideForUndo(tenant, show);
        DropContentsViews(contents, tenant);
    }
    return wasShown;
}

bool CDrawTool::IsHidden(THandle handle) {
    if (handle.IsEmpty()) return false;
    uint32_t flags;
    std::memcpy(&flags, handle.Lock(), 4);
    return (flags & kDrawObjHidden) != 0;
}

// This and the next four methods agree that an object has no elements: tag 0, no tag recognised, a
// count of 0 and a refusal to set data. A tool whose objects do have elements has to override them
// together.
uint32_t CDrawTool::ElementTag() {
    return 0;
}

bool CDrawTool::IsElement(uint32_t) {
    return false;
}

void CDrawTool::DeleteElement(CDrawContents*, int32_t, int16_t, bool*) {}

int32_t CDrawTool::SetElementData(CDrawContents*, int32_t, int16_t, const TValue*) {
    return kStatusDrawNoElements;
}

int16_t CDrawTool::CountElements(CDrawContents*, int32_t, bool*) {
    return 0;
}

int32_t CDrawTool::Handle2BoundsPoint(CDrawContents*, int32_t, int32_t handle) {
    return handle;
}

namespace {

// Gives the property to the object's own tool (a kind's Create may have changed it); a failure
// other than a refusal is thrown.
void ApplyCreationProperty(CDrawContents* contents, int32_t index, uint32_t tag,
                           const TValue* value) {
    // The component a frame shows is the drawing's to install, not the tool's: the one given,
    // or a new one of the kind a frame tool names.
    if (tag == kPropContentKind && value && value->Type() == kTypeTag &&
        static_cast<uint32_t>(value->payload) == kNoContentKind)
        return; // the plain tool: the object shows nothing
    // These two properties go to the drawing and never reach a tool. Here every negative status is
    // thrown, a refusal included.
    if (tag == kPropOwnComponentToken || tag == kPropContentKind) {
        const int32_t status = contents->SetComponentProperty(index, tag, value);
        if (status < 0) ThrowError(status);
        return;
    }
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    if (!tool) return;
    THandle handle;
    uint32_t size = 0;
    // From here the object's data is held, and both the normal and the throwing path must release
    // it exactly once.
    contents->GetObjectData(index, &handle, &size, true);
    int32_t status;
    try {
        status = tool->SetObjProperty(contents, index, &handle, size, tag, value, 0, 0);
    } catch (...) {
        contents->ReleaseObjectData(index, &handle, true);
        throw;
    }
    contents->ReleaseObjectData(index, &handle, true);
    // A refusal only means that this kind of object lacks the property, so creation goes on
    // without it.
    if (status < 0 && status != kStatusRefused) ThrowError(status);
}

} // namespace

int32_t CDrawTool::Create(CDrawContents* contents, int32_t index, const TValue*,
                          const TValue* parameters) {
    // The document's arrow heads; objects without arrow heads refuse them.
    CMivoDocument* document = contents ? contents->MivoDocument() : nullptr;
    // The document's defaults are applied before the creation's own properties, so a value given
    // by the caller replaces the default.
    if (document) {
        for (const uint32_t tag : {kPropArrowStart, kPropArrowEnd}) {
            TValue v;
            // A default that the document cannot answer, or that is empty, leaves the object as it
            // is.
            if (document->GetDocuProperty(tag, &v) < 0 || v.IsEmpty()) continue;
            THandle handle;
            uint32_t size = 0;
            contents->GetObjectData(index, &handle, &size, true);
            try {
                // The status is dropped on purpose of the refusal case: a kind without arrow heads
                // is still created. Only an exception stops the creation.
                SetObjProperty(contents, index, &handle, size, tag, &v, 0, 0);
            } catch (...) {
                contents->ReleaseObjectData(index, &handle, true);
                throw;
            }
            contents->ReleaseObjectData(index, &handle, true);
        }
    }
    // The creation's own properties (a name, a style, a placed component's token).
    if (contents && parameters && parameters->Type() == kTypeRecord) {
        const auto* record = static_cast<const TRecord*>(parameters);
        const int32_t count = record->ElementCount();
        // Record elements count from 1. Each value obtained has to be released, also when its tag
        // is 0 and it is not applied, or when applying it throws.
        for (int32_t i = 1; i <= count; ++i) {
            uint32_t tag = 0;
            TValue* value = record->NthElement(i, &tag);
            if (!value) continue;
            try {
                if (tag != 0) ApplyCreationProperty(contents, index, tag, value);
            } catch (...) {
                value->Release();
                throw;
            }
            value->Release();
        }
    }
    return 0;
}

int32_t CDrawTool::MouseEditor(CDrawContents*, CDrawSelection*, int32_t, IFocus*, THandle*,
                               uint32_t, const TSingleObjHitData&, TViewHitTest*, uint8_t,
                               uint32_t) {
    return 0;
}

bool CDrawTool::HandleCurveEditShape(CDrawContents*, int32_t, THandle*, TPoint*, TPointRef**,
                                     CDrawSelection*, RShape*, void**, int32_t) {
    return false;
}

TPoint CDrawTool::GrowMover(const TPoint& anchor, const TPoint& startMover, const TPoint& point,
                            int32_t constraint, bool keepProportions, Fixed aspect) {
    TPoint mover = startMover;
    if (constraint == 1) {
        mover.x = point.x;
        return mover;
    }
    if (constraint == 2) {
        mover.y = point.y;
        return mover;
    }
    mover = point;
    if (!keepProportions || aspect == 0) return mover;
    // Answers the sign as a 16.16 number, so that FixMul with it gives plus or minus the length.
    // It is 0 when the pointer lies level with the anchor, and the derived coordinate then falls
    // on the anchor too.
    auto sign = [](Fixed v) { return v > 0 ? kFixedOne : (v < 0 ? -kFixedOne : 0); };
    const Fixed dx = point.x - startMover.x;
    const Fixed dy = point.y - startMover.y;
    // The axis that moved further, measured against the aspect, leads and the other is derived
    // from it. With anchor (0,0), start (200,100) and aspect 2, the point (220,150) gives 20/50/2
    // = 0.2, so the height leads and the mover is (300,150). The point (260,110) gives 60/10/2 =
    // 3, so the width leads and the mover is (260,130). Testing dy first avoids a division by
    // zero.
    if (dy != 0 && std::abs(FxDiv(FxDiv(dx, dy), aspect)) < kFixedOne) {
        const Fixed across = FixMul(std::abs(anchor.y - point.y), aspect);
        mover.x = anchor.x - FixMul(sign(anchor.x - point.x), across);
    } else {
        const Fixed down = FxDiv(std::abs(anchor.x - point.x), aspect);
        mover.y = anchor.y - FixMul(sign(anchor.y - point.y), down);
    }
    return mover;
}

TRect CDrawTool::GrowScale(const TRect& extent, const TPoint& anchor, const TPoint& mover) {
    const Fixed newWidth = std::abs(mover.x - anchor.x);
    const Fixed newHeight = std::abs(mover.y - anchor.y);
    // The extent's edge away from the anchor, and where the new edge lies, on each axis.
    const Fixed farX = std::abs(extent.left - anchor.x) > std::abs(extent.right - anchor.x)
                           ? extent.left
                           : extent.right;
    const Fixed farY = std::abs(extent.top - anchor.y) > std::abs(extent.bottom - anchor.y)
                           ? extent.top
                           : extent.bottom;
    // An axis has crossed when the mover lies on the other side of the anchor from the far edge.
    // For an extent from 0 to 100 with the anchor at 0, a mover at -30 gives a new width of -30. A
    // mover exactly on the anchor gives 0 and does not count as crossed.
    const bool crossedX = (farX - anchor.x > 0) != (mover.x - anchor.x > 0) && mover.x != anchor.x;
    const bool crossedY = (farY - anchor.y > 0) != (mover.y - anchor.y > 0) && mover.y != anchor.y;
    // The result is not a rectangle in the drawing: its four fields carry the old width and
    // height, then the signed new ones.
    return TRect(extent.right - extent.left, extent.bottom - extent.top,
                 crossedX ? -newWidth : newWidth, crossedY ? -newHeight : newHeight);
}

void CDrawTool::DoubleClickAction(CDrawContents*, CDrawSelection* selection, int32_t,
                                  const TPoint&) {
    if (selection) {
        selection->SendOpenGetInfo();
    } else if (gApplication) {
        gApplication->OpenModelessWindow(kDrawInfoWindow, nullptr);
    }
}

int32_t CDrawTool::SetAnchorMover(CDrawContents*, const THitData&, TPoint*, TPoint*, int32_t) {
    return 0;
}

int32_t CDrawTool::MouseCreate(CDrawContents*, IFocus*, CDrawSelection*, uint8_t, const TPoint&,
                               uint32_t, bool, const TValue*) {
    return 0;
}

void CDrawTool::CompleteDrawToolInfo(CDrawModuleDocument*, TDrawToolInfo**) {}

// ---- the stored form of a record ----

std::vector<uint8_t> ReadDrawObjectRecord(TStream& stream, int32_t storedSize,
                                          CDocuClassList* dictionary, int16_t headIndex,
                                          CDrawModuleDocument* moduleDocument) {
    // The part of the header that follows the stored head. It must equal the bytes that the two
    // ReadSexed calls below take, or the rest is computed wrongly.
    constexpr int32_t kIndexesAndBounds = kDrawObjHeaderBytes - kDrawObjStoredHeadBytes;
    // Dictionary indexes count from 1. Without a dictionary, or with an index outside it, the head
    // is read in its fixed layout instead.
    TStruct* head = dictionary && headIndex >= 1 && headIndex <= dictionary->Count()
                        ? dictionary->Descriptor(headIndex)
                        : nullptr;
    // Checked before anything is read, so a size that is too small or runs past the stream's end
    // throws early.
    if (storedSize < kDrawObjStoredHeadBytes + kIndexesAndBounds ||
        !stream.BytesAvailable(storedSize))
        ThrowError(kStatusBadDrawRecord);
    const int32_t start = stream.GetPos();
    uint8_t stored[kDrawObjStoredHeadBytes];
    if (head) {
        // The head as the document's layout of the structure has it.
        std::vector<uint8_t> object(static_cast<size_t>(std::max<int32_t>(
            gClassList->InstanceSize(head->classIndex), kDrawObjStoredHeadBytes)));
        dictionary->SlowRead(object.data(), head, headIndex, &stream);
        std::memcpy(stored, object.data(), kDrawObjStoredHeadBytes);
    } else {
        stream.Read(kDrawObjStoredHeadBytes, stored);
    }
    // A document's own layout may give the head another length than the fixed one, so its size is
    // measured from the stream. If 60 bytes are stored, the head took 20 and the indexes and
    // bounds take 22, the rest is 18.
    const int32_t headBytes = stream.GetPos() - start;
    const int32_t rest = storedSize - headBytes - kIndexesAndBounds;
    // A negative rest would become a huge size in the allocation below.
    if (headBytes <= 0 || rest < 0) ThrowError(kStatusBadDrawRecord);
    std::vector<uint8_t> record(static_cast<size_t>(kDrawObjHeaderBytes + rest));
    std::memcpy(record.data(), stored, kDrawObjStoredHeadBytes);
    stream.ReadSexed(3, 2, record.data() + kDrawObjToolInfoOffset);
    stream.ReadSexed(4, 4, record.data() + offsetof(TDrawObjHeader, bounds));
    int16_t toolIndex;
    std::memcpy(&toolIndex, record.data() + kDrawObjToolInfoOffset, 2);
    // The block carries the stream, the place to write next and the bytes still unread. EleConv
    // must move all three in step.
    TVListEleConvPB pb{&stream, record.data() + kDrawObjHeaderBytes, rest};
    CDrawTool* tool = moduleDocument ? moduleDocument->GetNextAvailableTool(toolIndex) : nullptr;
    if (tool && rest > 0) {
        const int32_t before = stream.GetPos();
        tool->EleConv(&pb);
        // A tool reads only its own bytes: what it claims to have read must agree with the
        // stream and stay inside the record.
        const int32_t read = stream.GetPos() - before;
        // With a rest of 24, a tool that reads 8 bytes must leave 16, with the stream and the
        // target both 8 further on.
        if (pb.left < 0 || pb.left > rest || read != rest - pb.left ||
            pb.target != record.data() + kDrawObjHeaderBytes + read)
            ThrowError(kStatusBadDrawRecord);
    }
    // Whatever the tool left is copied as raw bytes. That is the whole rest when no tool was found
    // or when its EleConv does nothing, as in the base.
    if (pb.left > 0) stream.Read(pb.left, pb.target);
    return record;
}
