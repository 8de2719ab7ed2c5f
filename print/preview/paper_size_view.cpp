/*
 * Shows a target object's paper settings as a small preview and keeps it up to date. The target
 * comes from the constructor or from a panel record in HierachyChange, and the control observes
 * it. Setup copies the target's properties into `state`, and Draw paints from that copy without
 * asking the target. A notice runs Setup again, except the one that says the target itself is
 * deleted.
 */
#include "print/preview/paper_size_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/domain_services.h"
#include "core/numeric/fixed_point.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/panels/panel.h"
#include "components/commands/command_target.h"

#include <algorithm>
#include <cstring>

TClass CPaperSizeView::sClass(kCPaperSizeViewClassTag, kCControlClassTag, 0,
                              &CPaperSizeView::RegisterClass);

namespace {

// What the control reads of its target.
constexpr uint32_t kPropPaper = 0xB50EA;
constexpr uint32_t kPropMargins = 0xB521A;
constexpr uint32_t kPropLandscape = 0xB503A;
constexpr uint32_t kPropDirection = 0xB525A;
constexpr uint32_t kPropCutMarks = 0x8705A;
constexpr uint32_t kPropOption1 = 0xB505A;
constexpr uint32_t kPropOption2 = 0xB506A;
constexpr uint32_t kPropBlackPaper = 0xB507A;

// False means that `out` is untouched, so the caller's earlier value stands. That covers a failed
// or empty property, a failed conversion and a payload shorter than T.
template <class T>
bool ReadBlock(CObject* from, uint32_t tag, uint32_t type, T* out) {
    TValue value;
    if (from->GetProperty(tag, &value, nullptr, false) < 0 || value.IsEmpty()) return false;
    TempRef<TValue> converted(value.Convert(type));
    if (!converted || !converted->payload || converted->size < static_cast<int16_t>(sizeof(T)))
        return false;
    std::memcpy(out, reinterpret_cast<const void*>(converted->payload), sizeof(T));
    return true;
}

bool ReadFlag(CObject* from, uint32_t tag, bool fallback) {
    TValue value;
    if (from->GetProperty(tag, &value, nullptr, false) < 0 || value.IsEmpty()) return fallback;
    return value.GetBoolean();
}

// Without an object element the sender stands in for it. Without a tag element the notice is 0.
uintptr_t NoticeHandler(CObject* self, TMessage* message) {
    TempRef<TValue> object(message->LookupElement(kParamNoticeObject));
    TempRef<TValue> tag(message->LookupElement(kParamNoticeTag));
    CObject* from = object ? object->ObjectPayload() : message->Sender();
    return static_cast<uint32_t>(
        static_cast<CPaperSizeView*>(self)->Notice(from, tag ? tag->GetTag() : 0));
}

} // namespace

// The message method is what brings kMsgPaperViewNotice to Notice; without it the preview would
// not follow its target.
void CPaperSizeView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPaperSizeView), nullptr);
    RegisterMessageMethod(&sClass, kMsgPaperViewNotice, &NoticeHandler);
}

CPaperSizeView::CPaperSizeView(const CObject* owner, CView* superView, const TRect* frame,
                               CObject* observed)
    : CControl(owner, nullptr, frame, 0, 0, nullptr, nullptr, 0, 0, 0) {
    TempRef<Sorvex::ISorvexIconService> icons(static_cast<Sorvex::ISorvexIconService*>(
        AcquireSorvexServiceIfRegistry(Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService)));
    if (!icons) ThrowError(kStatusMissing);
    TResSpec picture;
    picture.id = kPaperSymbolPicture;
    symbol = static_cast<Sorvex::ISorvexIconModel*>(icons->CreateIconModel(
        Sorvex::kSingleIconModel, &picture, nullptr, 0, Sorvex::IID_ISorvexIconModel));
    if (!symbol) ThrowError(kStatusMissing);
    if (observed) SetTarget(observed);
    // Joined to the superview only after both checks that can throw, so that a failed construction
    // leaves no pointer to this view there.
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CPaperSizeView::~CPaperSizeView() {
    // Ends the observation; otherwise the target would go on notifying a view that no longer
    // exists.
    SetTarget(nullptr);
    if (symbol) symbol->Release();
}

// The early return keeps the same target from getting this observer twice. The pointer takes no
// reference here, which is why Notice must clear it on deletion. Changing the target reads
// nothing: the preview follows at the next Setup.
void CPaperSizeView::SetTarget(CObject* object) {
    if (object == target) return;
    if (target) target->RemoveObserver(this);
    target = object;
    if (target) target->AddObserver(this);
}

void CPaperSizeView::Setup(uint16_t flags) {
    CControl::Setup(flags);
    if (!target) return;
    // Read into a copy and stored at the end, so that an exception halfway leaves the state whole.
    // Paper, margins and direction keep their earlier values when the target has none, while the
    // flags fall back to false.
    TPaperPreviewState read = state;
    ReadBlock(target, kPropPaper, kTypePoint, &read.paper);
    TRect margins;
    if (ReadBlock(target, kPropMargins, kTypeRect, &margins))
        read.margins = ClampPreviewMargins(margins);
    read.landscape = ReadFlag(target, kPropLandscape, false);
    TValue direction;
    // Only the sign counts: 5 becomes 1, while 0 and -3 become -1.
    if (target->GetProperty(kPropDirection, &direction, nullptr, false) >= 0 &&
        !direction.IsEmpty())
        read.landscapeDirection = direction.GetInt32() > 0 ? 1 : -1;
    read.cutMarks = ReadFlag(target, kPropCutMarks, false);
    read.option1 = ReadFlag(target, kPropOption1, false);
    read.option2 = ReadFlag(target, kPropOption2, false);
    read.blackPaper = ReadFlag(target, kPropBlackPaper, false);
    state = read;
    Invalidate(nullptr, nullptr, 0);
}

void CPaperSizeView::Draw(IFocus* focus, uint16_t pass) {
    CControl::Draw(focus, pass);
    if (pass != 0) return;
    DrawPaperPreview(state, Size(), focus, symbol);
}

void CPaperSizeView::HierachyChange(THierachyInfo* info, int32_t kind) {
    CControl::HierachyChange(info, kind);
    uint16_t cursor = 0;
    uint32_t recordTag = 0;
    CPanel* entry[2] = {nullptr, nullptr};
    while (info && info->Next(&cursor, &recordTag, entry, sizeof entry)) {
        // Records of other kinds, and those without a panel, say nothing about the target.
        if (recordTag != kHierachyRecordPanel || !entry[0]) continue;
        if (kind == kHierachyAdded) {
            TTarget panelTarget;
            entry[0]->GetPanelTarget(&panelTarget);
            if (panelTarget.object) SetTarget(panelTarget.object);
            panelTarget.Dispose();
        } else {
            // Any kind other than an addition lets the target go, even one given to the
            // constructor. The last state stays on show.
            SetTarget(nullptr);
        }
    }
}

void CPaperSizeView::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    // A width of zero or less counts as no offer and selects the small sizes. Otherwise the
    // offered width is kept if it reaches the least width, and the height follows from it by the
    // aspect, never below the least height.
    const bool offered = request->desired.x > 0;
    const Fixed leastWidth = offered ? kPaperViewLeastWidth : kPaperViewSmallWidth;
    const Fixed leastHeight = offered ? kPaperViewLeastHeight : kPaperViewSmallHeight;
    const Fixed width = std::max(request->desired.x, leastWidth);
    request->min = TPoint(leastWidth, leastHeight);
    request->desired = TPoint(width, std::max(FixMul(width, kPaperViewAspect), leastHeight));
}

int32_t CPaperSizeView::Notice(CObject* object, uint32_t notice) {
    // Only the target's own deletion ends here; the same notice about another object falls through
    // and refreshes the preview.
    if (notice == kNoticeDeleted && object && object == target) {
        target = nullptr; // it goes: no observer to remove
        return 0;
    }
    try {
        Setup(0);
    } catch (CException* e) {
        e->Release(); // a target that cannot answer leaves the preview as it was
    }
    return 0;
}
