// The properties of one drawing object named by a reference: how selections and undo records
// read and change what their objects hold, one object at a time.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"
#include "storage/documents/mivo_document.h"

namespace {

// The container properties that the drawing itself answers for the object: its component's
// kinds and its component.
constexpr uint32_t kPassedTags[] = {0x0145188A, 0x0145184A, 0x0007D0CA, 0x0145181A};
// The master-page property, refused under master lock whatever the object.
constexpr uint32_t kPropMasterPage = 0x0146085A;
constexpr int32_t kStatusMasterLock = static_cast<int32_t>(0x81460828);
// The parts of an object that the access flags name.
constexpr int16_t kPartLine = -1;
constexpr int16_t kPartText = -2;
constexpr int16_t kPartFill = -3;

bool Passed(uint32_t tag) {
    for (uint32_t t : kPassedTags)
        if (t == tag) return true;
    return false;
}

int16_t PartOf(int16_t part, uint16_t flags) {
    if (part != 0) return part;
    if (flags & kDrawAccessLine) return kPartLine;
    if (flags & kDrawAccessText) return kPartText;
    if (flags & kDrawAccessFill) return kPartFill;
    return 0;
}

TRect Grown(TRect r) {
    r.Inset(-kDrawChangeMargin, -kDrawChangeMargin);
    return r;
}

} // namespace

int32_t CDrawContents::FetchProperty(uint32_t tag, TValue* out, int32_t reference, uint16_t flags) {
    const int32_t index = GetRefObject(reference);
    if (index < 1 || index > Count()) return kStatusRefused;
    if (Passed(tag)) {
        TempRef<TValue> code(MakePartCode(index, false));
        return GetProperty(tag, out, code.Get(), (flags & kDrawAccessFlag) != 0);
    }
    CDrawTool* tool = GetPrimitiveToolClass(index);
    if (!tool) return kStatusRefused;
    const int16_t element = PartOf(GetRefPart(reference), flags);
    THeldDrawRecord held(this, index, false);
    return tool->GetObjProperty(this, index, &held.handle, held.size, tag, out, element,
                                (flags & kDrawAccessFlag) != 0);
}

int32_t CDrawContents::ChangeProperty(uint32_t tag, const TValue* value, int32_t reference,
                                      uint16_t flags) {
    const int32_t index = GetRefObject(reference);
    if (index < 1 || index > Count()) return kStatusRefused;
    if (Passed(tag)) {
        TempRef<TValue> code(MakePartCode(index, false));
        const int32_t status = SetProperty(tag, value, code.Get());
        return status < 0 ? status : 0;
    }
    CDrawTool* tool = GetPrimitiveToolClass(index);
    if (!tool) return kStatusRefused;
    const int16_t part = GetRefPart(reference);
    const int16_t element = tool->KnownProperty(this, tag, true) ? PartOf(part, flags) : 0;
    TDrawObjHeader head{};
    if (!ObjectHead(index, &head)) return kStatusRefused;
    if (((head.flags & kDrawObjMasterObject) || tag == kPropMasterPage) && document &&
        document->MasterLock())
        return kStatusMasterLock;
    const int32_t want = WantChange(0, 0, nullptr);
    if (want < 0) return want;
    TRect rects[2];
    {
        THeldDrawRecord held(this, index, false);
        rects[0] = Grown(tool->InvalidationRect(this, index, &held.handle, part));
    }
    if (head.parentRef) MarkGroupForUpdate(static_cast<int32_t>(head.parentRef));
    int32_t status;
    {
        THeldDrawRecord held(this, index, true);
        status =
            tool->SetObjProperty(this, index, &held.handle, held.size, tag, value, element, flags);
    }
    if (status != kStatusDrawChanged) return status;
    // The tool may have made another kind of the object: its tool is asked again.
    if (CDrawTool* now = GetPrimitiveToolClass(index)) {
        THeldDrawRecord held(this, index, false);
        rects[1] = Grown(now->InvalidationRect(this, index, &held.handle, part));
    } else {
        rects[1] = rects[0];
    }
    if (ObjectHead(index, &head)) RecalcUsedSize(&head.bounds, index, true);
    InvalidateViews(rects, 2);
    return status;
}
