// The drawing as a component of its document: made by the constructor registry (the contents
// of every page), stored with its fields in its cluster, repaired once its cluster is read, and
// asked whether it is empty.
#include "components/component_list/component_list.h"
#include "components/kernel/tenants.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/class_factory.h"
#include "core/strings/string_list.h"
#include "core/lists/fixed_list.h"
#include "core/numeric/fixed_point.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "draw/drawings/area_tool.h"
#include "draw/drawings/draw_calc_interface.h"
#include "draw/drawings/draw_contents_master.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/irregular_sections.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_print_handler.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "runtime/application/actors/context_target.h"
#include "word/small_text.h"
#include "graphics/values/transform.h"
#include "text/reflow/text_reflow.h"
#include "core/kernel/temp_ref.h"
#include "word/word_contents.h"
#include "layout/pages/page.h"
#include "layout/chains/pipeline.h"
#include "components/kernel/containers.h"
#include "components/kernel/tenant_undoer.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "ui/views/windows/update_group.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kPropDrawingEmpty = 0x0145490A;
// Asked with an object's part code: what the container object shows.
constexpr uint32_t kPropObjectContents = 0x0007D0CA;
// How far beyond an object a change of what it shows redraws: its handles.
constexpr Fixed kShownComponentMargin = 0x30000; // 3.0
// The part code that names the whole drawing rather than one object.
constexpr uint32_t kTypeWholeContents = 0x01501000;
// A container's contents cannot be asked with the flag set.
constexpr int32_t kStatusAskedWithFlag = static_cast<int32_t>(0x8003C098);
// The types the drawing offers translators and other programs, the two properties that list
// them, and what it adds: a view of itself (from which a picture of it is made) and its data.
constexpr uint32_t kPropOfferedTypes = 0x0007D0FA;
constexpr uint32_t kPropTransferTypes = 0x0008D82A;
constexpr uint32_t kTypeDrawingData = 0x0008709A;
// A picture of the drawing keeps this much room around its objects.
constexpr Fixed kPictureMargin = 0x20000; // 2.0
constexpr Fixed kPictureEdge = 0x10000;   // 1.0
// Asked of the holder of an aggregated drawing: whether it is a master layer (boolean).
constexpr uint32_t kPropIsMasterLayer = 0x0145183A;

// Stored fields of the drawing.
constexpr uint32_t kFieldDrawingFlags = 0x014E6815;
constexpr uint32_t kFieldTenants = 0x014E6835;
constexpr uint32_t kFieldUsedSize = 0x014E6845;
constexpr uint32_t kFieldRightEdge = 0x014E6855;
constexpr uint32_t kFieldBottomEdge = 0x014E6865;
constexpr uint32_t kFieldSmallText = 0x014E6895;
constexpr uint32_t kFieldAggregating = 0x014E68A5;
constexpr uint32_t kTypeTenantsPtr = 0x01487852;
constexpr uint8_t kFieldFlagKeepAggregating = 1;
// The record types of the stored lists and their fields.
constexpr uint32_t kTypeTenantData = 0x014FA040;
constexpr int16_t kTenantDataBytes = 4;
constexpr uint32_t kFieldRefIndex = 0x014F9015;
constexpr uint32_t kFieldRefPart = 0x014F9025;
constexpr uint32_t kFieldTenantRef = 0x014FA015;

// The posted deletion of the hidden objects.
constexpr uint16_t kPostDeleteFlags = kPostWhileModal;
// The stored form before this version kept no overlap flags for container objects.
constexpr const char* kCodeName = "Vorlano";
constexpr int kOverlapMajor = 1;
constexpr int kOverlapMinor = 5;

CObject* MakeDrawContents(uintptr_t owner, uintptr_t index) {
    return new CDrawContents(reinterpret_cast<CObject*>(owner), static_cast<int32_t>(index));
}

CObject* MakeStoredDrawContents(const RItem& item, TClassInstanceSize size) {
    return new CDrawContents(item, size);
}

CMivoDocument* MivoDocumentOf(CObject* object) {
    CDocument* document = object ? object->Document() : nullptr;
    return CObject::IsA(document, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                          : nullptr;
}

void RegisterRecordTypes();
TStruct sReferenceRecord(kTypeDrawObjRef, 0, 0, &RegisterRecordTypes);
TStruct sTenantData(kTypeTenantData, 0, 0, nullptr);

void RegisterRecordTypes() {
    const int32_t r = gClassList->RegisterClass(&sReferenceRecord, 1, kDrawObjRefBytes, nullptr);
    gClassList->AddField(r, kFieldRefIndex, kTypeIndex, 0, 0);
    gClassList->AddField(r, kFieldRefPart, kTypeIndex16, 0, 4);
    const int32_t t = gClassList->RegisterClass(&sTenantData, 1, kTenantDataBytes, nullptr);
    gClassList->AddField(t, kFieldTenantRef, kTypeIndex, 0, 0);
}

TDrawObjHeader HeadOf(CDrawContents* contents, int32_t index) {
    TDrawObjHeader head{};
    uint32_t size = 0;
    contents->GetObjectData(index, &head, sizeof head, &size);
    return head;
}

void WriteContainerIndex(CDrawContents* contents, int32_t index, int16_t tenant) {
    THandle h;
    uint32_t size = 0;
    contents->GetObjectData(index, &h, &size, true);
    if (size >= sizeof(TDrawObjHeader))
        std::memcpy(h.Lock() + offsetof(TDrawObjHeader, tenant), &tenant, 2);
    contents->ReleaseObjectData(index, &h, true);
}

// A view that draws the drawing boxed close around what it holds, or around its object `only`
// (when not 0) and what lies in that object's box; null when there is nothing to draw.
CDrawView* MakePictureView(CDrawContents* drawing, CMivoDocument* document, int32_t only = 0) {
    TRect all(0x7FFFFFFF, 0x7FFFFFFF, static_cast<Fixed>(0x80000000),
              static_cast<Fixed>(0x80000000));
    bool any = false;
    for (int32_t i = only ? only : 1; i <= (only ? only : drawing->Count()); ++i) {
        TDrawObjHeader head{};
        if (!drawing->ObjectHead(i, &head) || (head.flags & kDrawObjHidden)) continue;
        all.left = std::min(all.left, head.bounds.left);
        all.top = std::min(all.top, head.bounds.top);
        all.right = std::max(all.right, head.bounds.right);
        all.bottom = std::max(all.bottom, head.bounds.bottom);
        any = true;
    }
    if (!any) return nullptr;
    TPoint origin(all.left, all.top);
    if (origin.x != 0) origin.x -= kPictureMargin;
    if (origin.y != 0) origin.y -= kPictureMargin;
    const TRect frame(0, 0, all.right + kPictureEdge - origin.x,
                      all.bottom + kPictureEdge - origin.y);
    auto* view = new CDrawView(document ? document->RuntimeOnlyHome() : nullptr, drawing, 0,
                               nullptr, &frame);
    view->SetDrawViewFlags(kDrawViewRendering, true);
    // The token keeps the part code it is given: both live on the heap, as long as the view.
    TempRef<TValue> at(new TValue(kTypePoint, &origin, sizeof origin, false));
    auto* piece = new TToken(drawing, at.Get());
    view->SetPieceToDisplay(piece);
    piece->Release();
    return view;
}

} // namespace

void RegisterDrawContentsMessages(TClass* cls);

void CDrawContents::RegisterClass() {
    const int32_t maker = RegisterMaker(kCDrawContentsClassTag, &MakeDrawContents);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    RegisterDrawContentsMessages(&sClass);
    RegisterDrawContentsMasterMessages(&sClass);
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CDrawContents), &MakeStoredDrawContents);
    gClassList->AddField(c, kFieldDrawingFlags, kTypeUInt32, 0,
                         VL_FIELD_OFFSET(CDrawContents, drawingFlags));
    gClassList->AddField(c, kFieldDrawingPrimitives, kCPrimitiveListClassTag, 0,
                         VL_FIELD_OFFSET(CDrawContents, primitives));
    gClassList->AddField(c, kFieldTenants, kTypeTenantsPtr, 0,
                         VL_FIELD_OFFSET(CDrawContents, tenants));
    gClassList->AddField(c, kFieldUsedSize, kTypePoint, 0,
                         VL_FIELD_OFFSET(CDrawContents, usedSize));
    gClassList->AddField(c, kFieldRightEdge, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CDrawContents, rightEdgeRef));
    gClassList->AddField(c, kFieldBottomEdge, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CDrawContents, bottomEdgeRef));
    gClassList->AddField(c, kFieldDrawingReferences, kCUseFixedListClassTag, 0,
                         VL_FIELD_OFFSET(CDrawContents, referenceList));
    gClassList->AddField(c, kFieldSmallText, kTypeStorageItemRef, 0,
                         VL_FIELD_OFFSET(CDrawContents, smallText));
    gClassList->AddField(c, kFieldAggregating, kTypeStorageItemRef, kFieldFlagKeepAggregating,
                         VL_FIELD_OFFSET(CDrawContents, aggregatingItem));
}

// The document is the drawing's next actor, as for the other components: the undo records of
// its edits go there.
CDrawContents::CDrawContents(const CObject* owner, int32_t index)
    : CMivoComponent(owner, DocumentActor(owner), 0, index), primitives(this, 8),
      referenceList(this, kDrawObjRefBytes, 0, 8, 0, kTypeDrawObjRef) {
    document = MivoDocumentOf(this);
    CommonInit();
}

// The embedded lists are read with the drawing, in its cluster (their items in its container).
CDrawContents::CDrawContents(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size), primitives(item, size), referenceList(item, size) {
    SetNextActor(DocumentActor(this));
    document = MivoDocumentOf(this);
    CommonInit();
}

void CDrawContents::Initialize(const TValue* value, bool* done, const TValue* properties,
                               bool apply, TMessage* message) {
    CMivoComponent::Initialize(value, done, properties, false, message);
    ModuleDocument(); // the module document hands the drawing its tool table
    AttachPrintHandler();
    if (apply && !ProcessPropRecord(properties, nullptr, nullptr))
        ThrowError(kStatusPropertyRefused);
}

CStr* CDrawContents::CreateDefaultName() {
    // The drawing component is part of the main program: its texts are the program's own.
    CDrawModuleDocument* module = ModuleDocument();
    return module ? module->CreateDefaultName(kDrawStringList, kStrDrawingName, nullptr) : nullptr;
}

int32_t CDrawContents::ElementProperty(uint32_t tag, TValue* out, const TValue* value,
                                       const TValue* parameter, bool flag) {
    int32_t index = 0;
    int16_t part = 0;
    uint16_t subPart = 0;
    if (!parameter || parameter->Type() == kTypeWholeContents ||
        !ResolvePartCode(parameter, &index, &part, &subPart) || index < 1 || index > Count() ||
        part <= 0)
        return kStatusPassToBase;
    CDrawTool* tool = GetPrimitiveToolClass(index);
    if (!tool || !tool->KnownProperty(this, tag, true)) return kStatusPassToBase;
    if (!value) {
        THeldDrawRecord held(this, index, false);
        return tool->GetObjProperty(this, index, &held.handle, held.size, tag, out, part, flag);
    }
    const int32_t want = WantChange(0, 0, nullptr);
    if (want < 0) return want;
    TRect rects[2];
    {
        THeldDrawRecord held(this, index, false);
        rects[0] = tool->InvalidationRect(this, index, &held.handle, 0);
    }
    int32_t status;
    {
        THeldDrawRecord held(this, index, true);
        status = tool->SetObjProperty(this, index, &held.handle, held.size, tag, value, part, 0);
    }
    if (status != kStatusDrawChanged) return status;
    {
        THeldDrawRecord held(this, index, false);
        rects[1] = tool->InvalidationRect(this, index, &held.handle, 0);
    }
    TDrawObjHeader head = HeadOf(this, index);
    RecalcUsedSize(&head.bounds, index, true);
    SetClusterDirty();
    InvalidateViews(rects, 2);
    return status;
}

namespace {

// The name an unnamed text object goes by: string 4000, entry 4, with its place among the
// drawing's text objects.
constexpr int16_t kTextObjectNameList = 4000;
constexpr int32_t kTextObjectNameEntry = 4;

} // namespace

int32_t CDrawContents::TextObjectName(uint32_t tag, TValue* out, const TValue* addressData) {
    if (tag != kPropNameRangeText || !out) return 0;
    const auto data = static_cast<uint32_t>(addressData->payload);
    const int32_t index = GetRefObject(static_cast<int32_t>(data & kTextFrameOwnerMask));
    if (index < 1 || index > Count()) return 0;
    int32_t place = 0;
    for (int32_t i = 1; i <= index; ++i)
        if (CObject::IsA(GetPrimitiveToolClass(i), kCTextDToolClassTag)) ++place;
    const TDrawObjHeader head = HeadOf(this, index);
    TempRef<CStr> name;
    if (head.flags & kDrawObjNamed) name.Attach(NameOfKey(head.ownReference, nullptr));
    if (!name) {
        name.Attach(new CStr);
        ResGetString(kTextObjectNameEntry, kTextObjectNameList, gOwnDomain, name.Get());
        const CStr number(place);
        name->ReplaceParam(&number, 0);
    }
    out->Dispose();
    out->Set(name.Get(), kTypeCStr);
    return 0;
}

int32_t CDrawContents::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // A text object asked for by its small text, which names it by the owner's address data.
    if (parameter && parameter->Type() == kTypeAddressPart &&
        (static_cast<uint32_t>(parameter->payload) & kTextFrameOwnerKindMask) ==
            kTextFrameOwnerMark)
        return TextObjectName(tag, out, parameter);
    // A property of one point of an object (a part code on a point reference) is its tool's.
    const int32_t element = ElementProperty(tag, out, nullptr, parameter, flag);
    if (element != kStatusPassToBase) return element;
    if (tag == kPropObjectContents && parameter && parameter->Type() != kTypeWholeContents) {
        // What a container object shows: its tenant's token, empty while it shows nothing.
        // The whole drawing (no object named) answers with its own token, as every component.
        int32_t index = 0;
        int16_t part = 0;
        uint16_t subPart = 0;
        if (ResolvePartCode(parameter, &index, &part, &subPart) && index >= 1 && index <= Count()) {
            if (flag) return kStatusAskedWithFlag;
            const TDrawObjHeader head = HeadOf(this, index);
            if (!(head.flags & kDrawObjCanHoldComponent)) return kStatusNotAvailable;
            if (!out) return 0;
            out->Dispose();
            const TAddress tenant =
                head.tenant != 0 && tenants && tenants->ElementValid(head.tenant)
                    ? tenants->AddressAt(head.tenant)
                    : TAddress();
            if (!tenant.IsEmpty() && tenant.Object()) {
                TToken token;
                tenant.GetAddressToken(&token);
                out->Set(&token, true);
            }
            return 0;
        }
    }
    if ((tag == kPropOfferedTypes || tag == kPropTransferTypes) && out) {
        out->AddToList(kTypeTag, uintptr_t{kCViewClassTag}, false);
        out->AddToList(kTypeTag, uintptr_t{kTypeDrawingData}, false);
        CMivoComponent::GetProperty(tag, out, parameter, flag);
        return 0;
    }
    // The view of the whole drawing, or of the one object a part code names (a frame selected
    // for File > Export…).
    int32_t only = 0;
    if (tag == kCViewClassTag && parameter && parameter->Type() != kTypeWholeContents &&
        (!ResolvePartCode(parameter, &only, nullptr, nullptr) || only < 1 || only > Count()))
        return CMivoComponent::GetProperty(tag, out, parameter, flag);
    if (tag == kCViewClassTag) {
        if (flag) return kStatusAskedWithFlag;
        TempRef<CDrawView> view(MakePictureView(this, MivoDocument(), only));
        if (!view) return kStatusNotAvailable;
        if (out) {
            out->Dispose();
            out->Set(static_cast<CObject*>(view.Get()), kCViewClassTag);
        }
        return 0;
    }
    if (tag == kPropCalcInterface && out) {
        out->Dispose();
        out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(static_cast<CCalcInterface*>(
                                         static_cast<CCalcDrawingInterface*>(CalcInterface()))));
        return 0;
    }
    if (tag != kPropDrawingEmpty) return CMivoComponent::GetProperty(tag, out, parameter, flag);
    const bool overflowOnly =
        parameter && parameter->typeId == kTypeBoolean && parameter->payload != 0;
    out->Dispose();
    out->Set(kTypeBoolean, (overflowOnly ? HoldsOnlyOverflowFrames() : Count() == 0) ? 1 : 0);
    return 0;
}

void CDrawContents::ShowHide(bool show) {
    if (((ComponentFlags() & kCompHidden) == 0) == show) return;
    CMivoComponent::ShowHide(show);
    if (CSmallText* text = smallText.Item().IsEmpty() ? nullptr : CSmallText::OfCluster(smallText))
        text->ShowHide(show);
    if (tenants) tenants->HideAllForUndo(show);
}

bool CDrawContents::HoldsOnlyOverflowFrames() {
    if (Count() == 0 || !tenants) return false;
    for (int32_t i = 1; i <= Count(); ++i) {
        TDrawObjHeader head{};
        // A hidden object is kept for undo: the drawing is not empty of it.
        if (!ObjectHead(i, &head) || head.tenant == 0 || (head.flags & kDrawObjHidden))
            return false;
        const TAddress slot = tenants->AddressAt(head.tenant);
        auto* chain = dynamic_cast<CPipeline*>(TenantObjectOf(slot));
        const int16_t element = chain ? chain->ResolveAddrData(slot.Part()) : int16_t{0};
        if (!chain || !chain->IsEmptyOverflowElement(element) || !FrameAsMade(head, chain, element))
            return false;
    }
    return true;
}

bool CDrawContents::FrameAsMade(const TDrawObjHeader& head, CPipeline* chain, int16_t element) {
    // A frame made for overflow stands where the frame it continues stands, where it was
    // copied in, or where a page's own new frame goes.
    const TRect& bounds = head.bounds;
    if (auto* page = dynamic_cast<CPage*>(aggrContainer);
        page && bounds == page->AutomaticFrameRect())
        return true;
    // The objects copied in that have gone since take their marks along: a later object of
    // the same reference is not the one that was made.
    std::erase_if(piecesMade, [&](const TPieceMade& made) {
        for (int32_t i = 1; i <= Count(); ++i)
            if (TDrawObjHeader other{};
                ObjectHead(i, &other) && other.ownReference == made.reference)
                return false;
        return true;
    });
    for (const TPieceMade& made : piecesMade)
        if (made.reference == head.ownReference && made.bounds == bounds) return true;
    TPipeElement e;
    TAddress before;
    if (!chain->GetAt(element, nullptr, &e, true) || e.prev <= 0 ||
        !chain->GetAt(e.prev, &before, nullptr, true) || before.IsEmpty())
        return false;
    CObject* holder = before.Object();
    auto* drawing = dynamic_cast<CDrawContents*>(holder ? holder->ClusterHead() : nullptr);
    const int32_t tenant = drawing ? CTenants::ResolveAddr(drawing->Tenants(), &before) : 0;
    if (tenant == 0) return false;
    for (int32_t i = 1; i <= drawing->Count(); ++i) {
        TDrawObjHeader head{};
        if (drawing->ObjectHead(i, &head) && head.tenant == tenant) return head.bounds == bounds;
    }
    return false;
}

// ---- tenants ----

CTenants* CDrawContents::InitTenants() {
    if (!tenants) {
        tenants = new CTenants(this, kTenantDataBytes, kTypeTenantData, 0);
        SetComponentFlags(ComponentFlags() & ~kCompFlag20);
        FlagsChanged();
    }
    return tenants;
}

int32_t CDrawContents::ContainerCount() const {
    return tenants ? tenants->Count() : 0;
}

void CDrawContents::SendDeInstallMessage(int32_t tenantIndex, TAddress* keep) {
    if (!tenants || !tenants->ElementValid(tenantIndex)) return;
    // The tenant's views in the containers go with it.
    TDrawViewsIterator views(this);
    CDrawView* view = nullptr;
    while (views.Next(&view))
        view->DeleteContentsView(static_cast<int16_t>(tenantIndex));
    const TAddress slot = tenants->AddressAt(tenantIndex);
    if (keep && !slot.IsEmpty() && TenantObjectOf(slot)) {
        slot.Item()->ChangeUseCount(true);
        *keep = slot;
    }
    tenants->DeInstall(tenantIndex);
    if (tenants->ElementValid(tenantIndex)) tenants->DeleteAt(tenantIndex);
}

int32_t CDrawContents::InstallTenant(const TValue* container, const TAddress* tenant, bool master,
                                     TAddress* containerAddress) {
    if (!tenant || !containerAddress) return kStatusBadParameter;
    if (auto* component = dynamic_cast<CMivoComponent*>(TenantObjectOf(*tenant));
        component && component->SearchInTenantTree(this))
        return kStatusTenantHoldsDrawing;
    const TValue* code =
        TToken::IsToken(container) ? static_cast<const TToken*>(container)->PartCode() : nullptr;
    // The container object and the reference the tenant holds one use of; `reused` when the
    // token hands over the use that a de-install kept.
    int32_t index = 0;
    int32_t r = 0;
    bool reused = false;
    switch (code ? code->Type() : 0) {
    case kTypeIndex:
        index = static_cast<int32_t>(static_cast<uint32_t>(code->payload) & kAddrPartNumberMask);
        r = CreateObjectDataRef(index, 0);
        break;
    case kTypeAddressPart: {
        const auto part = static_cast<uint32_t>(code->payload);
        if (!(part & kAddrPartReference)) return kStatusNotAvailable;
        r = static_cast<int32_t>(part & kAddrPartNumberMask);
        index = GetRefObject(r);
        reused = true;
        break;
    }
    case kTypeRefPartCode: {
        const auto* ref = reinterpret_cast<const TRefPartCode*>(code->payload);
        index = ref ? GetRefObject(ref->reference) : 0;
        if (index > 0) r = CreateObjectDataRef(index, GetRefPart(ref->reference));
        break;
    }
    case kTypeDirectPartCode: {
        const auto* direct = reinterpret_cast<const TDirectPartCode*>(code->payload);
        if (!direct) return kStatusNotAvailable;
        if (direct->part != 0) return kStatusContainerIsPart;
        index = direct->index;
        r = CreateObjectDataRef(index, 0);
        break;
    }
    default:
        return kStatusNotAvailable;
    }
    // The use taken for the tenant goes back when the install is refused.
    auto refuse = [&](int32_t status) {
        if (!reused && r != 0 && index >= 1 && index <= Count())
            RemoveObjectDataRef(index, GetRefPart(r));
        return status;
    };
    if (index < 1 || index > Count() || r == 0) return refuse(kStatusNotAvailable);
    CDrawTool* tool = GetPrimitiveToolClass(index);
    const TDrawObjHeader head = HeadOf(this, index);
    if (!tool || !(head.flags & kDrawObjCanHoldComponent)) return refuse(kStatusNotAvailable);
    const TRect area = tool->InvalidationRect(this, index, nullptr, 0);
    if (!reused && !master) {
        CMivoDocument* document = MivoDocument();
        if ((head.flags & kDrawObjMasterObject) && document && document->MasterLock())
            return refuse(kStatusMasterContainerLocked);
        const int32_t want = WantChange(0, 0, nullptr);
        if (want < 0) return refuse(want);
    }
    WriteContainerIndex(this, index, 0);
    if (head.tenant != 0) SendDeInstallMessage(head.tenant, nullptr);

    const auto g = static_cast<int16_t>(InitTenants()->NewTenant(tenant, &r, containerAddress));
    try {
        THandle handle;
        GetObjectData(index, &handle, nullptr, true);
        // The overlap flags are computed anew for the filled container.
        uint32_t flags = (drawrec::Flags(&handle) & ~kDrawObjAwaitsChain) | kDrawObjOverlapStale;
        if (master) flags |= kDrawObjTenantFromMaster;
        drawrec::PutFlags(&handle, flags);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), g);
        ReleaseObjectData(index, &handle, true);
        TDrawObjHeader filled{};
        ObjectHead(index, &filled);
        RefreshOverlap(index, &filled);
    } catch (...) {
        THandle handle;
        GetObjectData(index, &handle, nullptr, true);
        drawrec::PutFlags(&handle, head.flags);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), int16_t{0});
        ReleaseObjectData(index, &handle, true);
        TDrawViewsIterator views(this);
        CDrawView* view = nullptr;
        while (views.Next(&view))
            view->DeleteContentsView(g);
        if (tenants->ElementValid(g)) tenants->DeleteAt(g);
        throw;
    }
    // A tenant that comes back (shown again after an undo) lays itself out in the object anew:
    // the object may have changed meanwhile.
    if (reused) SendObjChangedMsgToObj(index);
    InvalidateViews(&area, 1);
    SetClusterDirty();
    Changed(0, true);
    return 0;
}

int32_t CDrawContents::DeInstallTenant(const TAddress* containerAddress, TAddress* keep) {
    if (!containerAddress) return kStatusBadParameter;
    const uint32_t part = containerAddress->Part();
    if (part & kAddrPartNothing) return 0;
    if (part & kAddrPartReference) {
        // A kept reference address that is not used again: its use goes back.
        const auto r = static_cast<int32_t>(part & kAddrPartNumberMask);
        if (ReferenceUses(r) <= 0) return 0;
        if (const int32_t index = GetRefObject(r))
            RemoveObjectDataRef(index, GetRefPart(r));
        else
            referenceList.DeleteAt(r);
        SetClusterDirty();
        return 0;
    }
    const int32_t t = CTenants::ResolveAddr(tenants, containerAddress);
    if (t <= 0) return 0;
    const TAddress slot = tenants->AddressAt(t);
    int32_t r = 0;
    tenants->GetAt(t, &r);
    const int32_t index = r ? GetRefObject(r) : 0;
    if (index > 0) {
        // A text chain that goes on elsewhere leaves the object waiting for it.
        auto* chain = dynamic_cast<CPipeline*>(TenantObjectOf(slot));
        THeldDrawRecord held(this, index, true);
        uint32_t flags = drawrec::Flags(&held.handle);
        if (chain && !chain->MasterRef().IsEmpty()) flags |= kDrawObjAwaitsChain;
        drawrec::PutFlags(&held.handle, flags);
        drawrec::PutFieldAt<int16_t>(&held.handle, offsetof(TDrawObjHeader, tenant), int16_t{0});
    }
    tenants->DeleteAt(t);
    TDrawViewsIterator views(this);
    CDrawView* view = nullptr;
    while (views.Next(&view))
        view->DeleteContentsView(static_cast<int16_t>(t));
    TRect area;
    if (index > 0) {
        if (CDrawTool* tool = GetPrimitiveToolClass(index)) {
            THeldDrawRecord held(this, index, false);
            area = tool->InvalidationRect(this, index, &held.handle, 0);
        }
    }
    // The tenant's use of the reference moves into the kept address, or goes back.
    if (r != 0 && keep) {
        *keep = TAddress(this, static_cast<uint32_t>(r) | kAddrPartReference);
    } else if (r != 0 && ReferenceUses(r) > 0) {
        if (index > 0)
            RemoveObjectDataRef(index, GetRefPart(r));
        else
            referenceList.DeleteAt(r);
    }
    InvalidateViews(&area, 1);
    SetClusterDirty();
    Changed(0, true);
    return 0;
}

int32_t CDrawContents::GetTenant(const TValue* what, TAddress* tenant) {
    if (!what || !tenant) return 0;
    int32_t t = 0;
    if (what->Type() == kTypeAddressPointer) {
        t = CTenants::ResolveAddr(tenants, reinterpret_cast<const TAddress*>(what->payload));
    } else if (TToken::IsToken(what)) {
        int32_t index = 0;
        ResolvePartCode(static_cast<const TToken*>(what)->PartCode(), &index, nullptr, nullptr);
        if (index >= 1 && index <= Count()) t = HeadOf(this, index).tenant;
    }
    if (t > 0 && tenants && tenants->ElementValid(t)) *tenant = tenants->AddressAt(t);
    return 0;
}

void CDrawContents::SendInstallMessage(CObject* component, int32_t index,
                                       const TValue* tenantPart) {
    if (!component) ThrowError(kStatusBadParameter);
    TToken tenant(component, const_cast<TValue*>(tenantPart));
    TempRef<TValue> code(MakePartCode(index, false));
    TToken container(this, code.Get());
    TMessage install(kMsgInstallInContainer, nullptr);
    install.SetElement(kElemContTarget, &tenant, true);
    install.SetElement(kElemInstallContainer, &container, true);
    const int32_t status = component->Message(&install);
    if (status < 0) ThrowError(status);
}

int32_t CDrawContents::ObjContainerExtend(const TAddress* container, TPoint* size,
                                          bool* overlapped) {
    if (!container) return 0;
    if (container->Part() & kAddrPartNoExtent) return kStatusRefused;
    const int32_t t = CTenants::ResolveAddr(tenants, container);
    if (t <= 0) return 0;
    int32_t reference = 0;
    tenants->GetAt(t, &reference);
    const int32_t index = reference ? GetRefObject(reference) : 0;
    TDrawObjHeader head{};
    if (index < 1 || !ObjectHead(index, &head)) return 0;
    if (size) *size = ExtentSize(ContentsFrame(index, head));
    if (overlapped) {
        RefreshOverlap(index, &head);
        *overlapped = !(head.flags & kDrawObjPlainRectNotCrossed);
    }
    return 0;
}

namespace {

constexpr int32_t kStatusContainerOutside = static_cast<int32_t>(0x814E80E8);

// Whether a rectangle placed at `at` lies wholly outside (0, 0, limit).
bool WhollyOutside(const TRect& r, const TPoint& limit) {
    return r.left > limit.x || r.right < 0 || r.top > limit.y || r.bottom < 0;
}

} // namespace

int32_t CDrawContents::ChangeContainerExtend(TMessage* message, const TAddress* container,
                                             const TValue* extent) {
    const int32_t t = container && tenants ? CTenants::ResolveAddr(tenants, container) : 0;
    if (t <= 0) return kStatusNotATenantHere;
    int32_t reference = 0;
    tenants->GetAt(t, &reference);
    const int32_t index = reference ? GetRefObject(reference) : 0;
    TDrawObjHeader head{};
    if (index < 1 || !ObjectHead(index, &head)) return kStatusNotATenantHere;
    if ((head.flags & kDrawObjMasterObject) && document && document->MasterLock())
        ThrowError(kStatusLockedMaster);
    CDrawTool* tool = GetPrimitiveToolClass(index);
    if (!tool) return kStatusBadParameter;
    TAskedExtent read;
    if (const int32_t status = ReadAskedExtent(extent, &read); status != 0) return status;
    // An all-zero rectangle asks for no change: no inset is added to it.
    if (read.noChange) return 0;
    const bool isRect = read.isRect;
    const TRect& asked = read.rect;
    const TPoint& size = read.size;
    // The object grows by its border, which lies inside its extent, and by its inner margins.
    // An area object keeps any length the message brings as its own (and so counts it); any
    // other object keeps none, and those it holds count.
    const bool keepsDistances = tool->IsA(kCAreaDToolClassTag);
    Fixed border = 0;
    if (keepsDistances) {
        THeldDrawRecord record(this, index, false);
        border = CDrawTool::BorderInset(
            this, drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset));
    }
    const auto given = [&](uint32_t tag) -> std::optional<Fixed> {
        if (!keepsDistances) return std::nullopt;
        const TRecordElement element(message, tag);
        if (!element.Present()) return std::nullopt;
        return CDrawTool::FixedOf(element.value);
    };
    const uint32_t distanceTags[] = {kPropVerticalMargin, kPropHorizontalMargin,
                                     kPropVerticalStandoff, kPropHorizontalStandoff};
    bool anyGiven = false;
    for (const uint32_t tag : distanceTags) {
        const std::optional<Fixed> g = given(tag);
        // A margin or standoff is a length inside or around the frame: never below nothing.
        if (g && *g < 0) return kStatusBadParameter;
        anyGiven = anyGiven || g.has_value();
    }
    const auto margin = [&](uint32_t tag, uint32_t flag) -> int64_t {
        if (const std::optional<Fixed> g = given(tag)) return *g;
        return (head.flags & flag) ? ObjectMargin(tag, head.ownReference) : 0;
    };
    const int64_t iy = -int64_t{border} - margin(kPropVerticalMargin, kDrawObjVerticalMargin);
    const int64_t ix = -int64_t{border} - margin(kPropHorizontalMargin, kDrawObjHorizontalMargin);
    const TRect current = tool->Extend(this, index);
    const int64_t cw = int64_t{current.right} - current.left;
    const int64_t ch = int64_t{current.bottom} - current.top;
    // No limit on a free-standing drawing; a layout's page, or the aggregating component's
    // size otherwise (one that gives no size sets none).
    TPoint limit(0x7FFFFFFF, 0x7FFFFFFF);
    TPoint held(0, 0);
    const auto* layoutPage = dynamic_cast<const CPage*>(AggregatingContainer());
    if (layoutPage)
        held = layoutPage->PageSize();
    else if (AggregatingContainer())
        GetComponentSize(&held);
    if (held.x > 0 && held.y > 0) limit = held;
    // Offsets (left, top, right, bottom) from the current extent's top-left corner, worked in
    // 64 bits so that a request beyond the coordinate range is refused, not wrapped.
    int64_t offsets[4];
    if (isRect) {
        // The rectangle is the tenant's, whose origin lies inside the border and margins: the
        // frame keeps that origin and grows by the insets, so the same rectangle asked again
        // is no change rather than a move by the insets.
        offsets[0] = asked.left;
        offsets[1] = asked.top;
        offsets[2] = int64_t{asked.right} - 2 * ix;
        offsets[3] = int64_t{asked.bottom} - 2 * iy;
    } else {
        // The size is the tenant's: the object takes it with its border and margins around.
        const int64_t nw = int64_t{size.x} - 2 * ix, nh = int64_t{size.y} - 2 * iy;
        const int64_t placements[5][4] = {
            {0, 0, nw, nh},
            {cw - nw, ch - nh, cw, ch},
            {cw - nw, 0, cw, nh},
            {0, ch - nh, nw, ch},
            {(cw - nw) >> 1, (ch - nh) >> 1, nw + ((cw - nw) >> 1), nh + ((ch - nh) >> 1)},
        };
        std::memcpy(offsets, placements[4], sizeof offsets);
        for (const auto& p : placements) {
            if (!(current.left + p[0] > limit.x || current.left + p[2] < 0 ||
                  current.top + p[1] > limit.y || current.top + p[3] < 0)) {
                std::memcpy(offsets, p, sizeof offsets);
                break;
            }
        }
    }
    // Margins larger than the size asked leave the frame no area.
    if (offsets[2] <= offsets[0] || offsets[3] <= offsets[1]) return kStatusBadParameter;
    const int64_t edges[4] = {current.left + offsets[0], current.top + offsets[1],
                              current.left + offsets[2], current.top + offsets[3]};
    for (const int64_t e : edges)
        if (e > kFixedMax || e < -int64_t{kFixedMax}) return kStatusBadParameter;
    TRect wanted(static_cast<Fixed>(edges[0]), static_cast<Fixed>(edges[1]),
                 static_cast<Fixed>(edges[2]), static_cast<Fixed>(edges[3]));
    // The extent it has already, asked with no distances to keep, is no change.
    if (wanted == current && !anyGiven) return 0;

    // All checked: the change begins.
    WantChange(0, 0, nullptr);
    // The views redraw once, after the whole change.
    TUpdateGroup updates;
    {
        TDrawViewsIterator views(this);
        CDrawView* view = nullptr;
        while (views.Next(&view))
            updates.AddView(view);
    }
    const TRect before = tool->InvalidationRect(this, index, nullptr, 0);
    InvalidateViews(&before, 1);
    // The distances the message brings become the object's; those they replace are kept to be
    // set back should the object leave the limit.
    TValue previous[4];
    const auto putBack = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (previous[i].IsEmpty()) continue;
            THeldDrawRecord record(this, index, true);
            tool->SetObjProperty(this, index, &record.handle, record.size, distanceTags[i],
                                 &previous[i], 0, 0);
        }
    };
    bool distancesChanged = false;
    for (size_t i = 0; i < std::size(distanceTags); ++i) {
        const std::optional<Fixed> g = given(distanceTags[i]);
        if (!g) continue;
        const TRecordElement element(message, distanceTags[i]);
        int32_t status = 0;
        {
            THeldDrawRecord record(this, index, true);
            tool->GetObjProperty(this, index, &record.handle, record.size, distanceTags[i],
                                 &previous[i], 0, false);
            status = tool->SetObjProperty(this, index, &record.handle, record.size, distanceTags[i],
                                          element.value, 0, 0);
        }
        if (status < 0) {
            // A distance the tool refuses leaves the frame as it was.
            putBack(i);
            ThrowError(status);
        }
        distancesChanged =
            distancesChanged || previous[i].IsEmpty() || CDrawTool::FixedOf(&previous[i]) != *g;
    }
    if (wanted == current) return distancesChanged ? kStatusDrawChanged : 0;
    TRect old = current;
    tool->Extend2DefRect(this, index, &wanted);
    tool->Extend2DefRect(this, index, &old);
    tool->SetDefRectWithMove(this, index, &old, &wanted, true);
    if (WhollyOutside(tool->PositionRect(this, index), limit)) {
        TRect back = current;
        tool->Extend2DefRect(this, index, &back);
        TRect now = wanted;
        tool->SetDefRectWithMove(this, index, &now, &back, true);
        putBack(std::size(distanceTags));
        return kStatusContainerOutside;
    }
    const TRect after = tool->InvalidationRect(this, index, nullptr, 0);
    InvalidateViews(&after, 1);
    return kStatusDrawChanged;
}

int32_t CDrawContents::CalcIrregularSect(const TAddress* container, TTwoSides* band, Fixed minimum,
                                         const TSMatrix* matrix, TBandResult* result) {
    if (!band || !result) return kStatusBadParameter;
    result->count = 0;
    const int32_t t = container && tenants ? CTenants::ResolveAddr(tenants, container) : 0;
    if (t <= 0) return 0;
    int32_t reference = 0;
    tenants->GetAt(t, &reference);
    const int32_t index = reference ? GetRefObject(reference) : 0;
    if (index < 1 || index > Count()) return 0;
    TIrregularSectRequest request;
    request.contents = this;
    request.index = index;
    request.band = band;
    if (minimum > 0) request.minimumWidth = minimum;
    request.result = result;
    request.matrix = matrix;
    CalcShapeIrregularSect(&request);
    return 0;
}

bool CDrawContents::UpdateFlags() {
    if (!tenants) return false;
    for (int32_t t = 1; t <= tenants->Count(); ++t) {
        if (!tenants->ElementValid(t)) continue;
        int32_t reference = 0;
        tenants->GetAt(t, &reference);
        const int32_t index = reference ? GetRefObject(reference) : 0;
        if (index == 0) continue;
        THandle h;
        uint32_t size = 0;
        GetObjectData(index, &h, &size, true);
        if (size >= sizeof(TDrawObjHeader)) CDrawTool::CalculateOverlappedStatus(this, index, h);
        ReleaseObjectData(index, &h, true);
    }
    return true;
}

// The tenants whose component went are dropped; a tenant whose reference lost its object
// finds its container again by the container index, or leaves.
void CDrawContents::CheckTenants() {
    if (!tenants) return;
    for (int32_t t = 1; t <= tenants->Count(); ++t) {
        if (!tenants->ElementValid(t)) continue;
        const TAddress slot = tenants->AddressAt(t);
        int32_t reference = 0;
        tenants->GetAt(t, &reference);
        bool gone = slot.IsEmpty();
        if (!gone) {
            try {
                gone = TenantObjectOf(slot) == nullptr;
            } catch (CException* e) {
                e->Release(); // a tenant that cannot be read is gone for the drawing
                gone = true;
            }
        }
        auto findByContainer = [&]() -> int32_t {
            for (int32_t i = 1; i <= Count(); ++i)
                if (HeadOf(this, i).tenant == t) return i;
            return 0;
        };
        if (gone) {
            const int32_t index = reference ? GetRefObject(reference) : 0;
            if (index > 0) {
                WriteContainerIndex(this, index, 0);
            } else if (const int32_t found = findByContainer()) {
                WriteContainerIndex(this, found, 0);
            }
            tenants->DeleteAt(t);
            continue;
        }
        if (reference == 0 || GetRefObject(reference) != 0) continue;
        const int32_t found = findByContainer();
        if (found == 0) {
            SendDeInstallMessage(t, nullptr);
            continue;
        }
        const auto own = static_cast<int32_t>(HeadOf(this, found).ownReference);
        // A stored reference beyond the list (a damaged file) cannot be pointed again.
        const bool listed = reference >= 1 && reference <= referenceList.Count() &&
                            referenceList.ElementValid(reference);
        if (own == 0 || ReferenceUses(own) <= 0 || !listed) {
            int32_t fresh = CreateObjectDataRef(found, 0);
            tenants->ReplaceAt(t, &slot, &fresh);
        } else {
            // The tenant's reference record designates the found object again.
            THandle h;
            referenceList.ComputeAddress(reference, &h, true);
            std::memcpy(h.Lock(), &found, 4);
            const int16_t whole = 0;
            std::memcpy(h.Lock() + 4, &whole, 2);
            referenceList.ReleaseAddress(reference, &h, true);
        }
    }
}

// ---- storage ----

TIterator* CDrawContents::GetContainersIterator(const TToken* filter, TToken* single, int flags) {
    if (!aggrContainer) return CMivoComponent::GetContainersIterator(filter, single, flags);
    if (!single) return nullptr;
    TValue holder;
    // The walks up from a frame on a page must not fail for a page that undo keeps hidden.
    if (aggrContainer->GetProperty(kPropHolderToken, &holder, nullptr, false) < 0) return nullptr;
    if (const TToken* token = TToken::IsToken(&holder) ? TToken::Verify(&holder) : nullptr)
        *single = *token;
    return nullptr;
}

void CDrawContents::SetAggrContainer(const TAddress&, CActor* container, uint32_t) {
    masterLayer = false;
    aggrContainer = container;
    uint16_t flags = ComponentFlags();
    if (container) {
        flags &= static_cast<uint16_t>(~(kCompOpenable | kCompFlag20));
        TValue layer;
        if (container->GetProperty(kPropIsMasterLayer, &layer, nullptr, false) >= 0 &&
            layer.Type() == kTypeBoolean)
            masterLayer = layer.payload != 0;
        // The holder comes in with the drawing when it is read.
        Sorvex::IItemRecord* item = container->ClusterItem();
        if (item) item->AddRef();
        aggregatingItem = RClusterItem(RItem(item));
    } else {
        flags |= kCompOpenable;
        RecalcUsedSize(nullptr, 0, true);
        aggregatingItem = RClusterItem();
    }
    SetComponentFlags(flags);
    FlagsChanged();
    drawingFlags &= ~kDrawingSizeFromContainer;
}

int32_t CDrawContents::DeleteHiddenObjects() {
    int32_t gone = 0;
    for (int32_t i = Count(); i >= 1; --i) {
        const TDrawObjHeader head = HeadOf(this, i);
        if (!(head.flags & kDrawObjHidden) || head.masterLink != 0) continue;
        if (head.tenant != 0 && tenants) SendDeInstallMessage(head.tenant, nullptr);
        DeleteAt(i);
        ++gone;
    }
    if (gone) SetClusterDirty();
    return gone;
}

void CDrawContents::FixMatrixList(bool reversed) {
    CList* found = GetPropertyList(kListKeyMatrices);
    if (!found || !found->IsA(kCFixedListClassTag) ||
        static_cast<CFixedList*>(found)->ElementSize() != kMatrixStoredBytes)
        return;
    auto* list = static_cast<CFixedList*>(found);
    // A list written with its element description was converted by the list itself; one
    // without it (an older document, no element type) holds the matrices as the writing
    // machine had them.
    const bool describedOrTyped = list->StructureIndex() > 0 || list->DataType() != 0;
    list->DataTypeWasntPersistent(kTMatrixClassTag);
    if (describedOrTyped || !reversed) return;
    for (int32_t i = 1; i <= list->Count(); ++i) {
        if (!list->ElementValid(i)) continue;
        uint8_t m[kMatrixStoredBytes];
        list->GetAt(i, m);
        for (int k = 0; k < 8; ++k)
            std::reverse(m + 4 * k, m + 4 * k + 4);
        std::reverse(m + 32, m + 34);
        list->ReplaceAt(i, m);
    }
}

// The lists as read must be of the kinds and widths the drawing reads them with: a stored
// pointer may name any object of the cluster.
void CDrawContents::CheckStoredLists() {
    constexpr int16_t kReferenceElement = kDrawObjRefBytes + kUseCountBytes;
    if (referenceList.ElementSize() == 0 && referenceList.Count() == 0) {
        // A drawing stored before it kept its references: an empty list of its own.
        referenceList.SetNewElementSize(kReferenceElement, kTypeDrawObjRef);
        referenceList.SetListFlags(kListReuseSlots);
    }
    if (referenceList.ElementSize() != kReferenceElement) ThrowError(kStatusBadCluster);
    if (tenants && (!tenants->IsA(kCTenantsClassTag) || tenants->DataSize() != kTenantDataBytes))
        ThrowError(kStatusBadCluster);
    if (tenants) tenants->SetDataType(kTypeTenantData); // not stored with the list
}

void CDrawContents::AfterRead(void* parameterBlock) {
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    ModuleDocument(); // the tool table
    // Guides: empty ones go, an empty list leaves the chain.
    if (CList* found = GetPropertyList(kListKeyGuides); found && found->IsA(kCVarListClassTag)) {
        auto* guides = static_cast<CVarList*>(found);
        for (int32_t i = guides->Count(); i >= 1; --i)
            if (guides->ElementSize(i) == 0) guides->DeleteAt(i);
        if (guides->Count() == 0) RemovePropertyList(guides);
    }
    CheckTenants();
    if (!smallText.Item().IsEmpty())
        if (CSmallText* text = CSmallText::OfCluster(smallText))
            text->SetOwner(this, nullptr, kSmallTextOwnerWholeText, nullptr);
    // The hidden objects without master reference go once the document is open.
    if (!(document && document->ThumbnailFlag())) {
        auto* message = new TMessage(kMsgDelete, this);
        TValue* code = new TValue(kTypeTag, kPartCodeHiddenObjects);
        TToken token(this, code);
        code->Release();
        message->AddElement(kElemDirectObject, &token, true);
        CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
        if (dispatcher)
            dispatcher->PostMessage(message, this, nullptr, kPostDeleteFlags);
        else if (gApplicationHooks)
            gApplicationHooks->PostNotification(message, this);
        message->Release();
    }
    FixMatrixList(pb && pb->ReversesValues());
    int major = 0, minor = 0;
    if (document && document->GetDocuVersion(kCodeName, &major, &minor) &&
        (major < kOverlapMajor || (major == kOverlapMajor && minor < kOverlapMinor))) {
        if (UpdateFlags() && tenants->Count() > 0) SetNitDirty();
    }
}

void CDrawContents::FreeObjectUses() {
    for (int32_t index = 1; index <= Count(); ++index) {
        CDrawTool* tool = GetPrimitiveToolClass(index);
        if (!tool) continue;
        THandle handle;
        uint32_t size = 0;
        GetObjectData(index, &handle, &size, true);
        try {
            tool->UseFree(this, index, &handle, size, false);
        } catch (...) {
            ReleaseObjectData(index, &handle, true);
            throw;
        }
        ReleaseObjectData(index, &handle, true);
    }
}

void CDrawContents::FlattenExtra(int16_t phase, void* parameterBlock) {
    switch (phase) {
    case kFlattenReadExtra:
        drawingFlags &= ~kDrawingRunTimeFlags;
        break;
    case kFlattenTakenOut:
        // What a page shares with its master stays the master's.
        if (tenants) DropSharedComponents(this);
        // The views of the components the objects show go before the drawing does, as they
        // go with an object deleted alone.
        if (tenants) {
            TDrawViewsIterator views(this);
            CDrawView* view = nullptr;
            while (views.Next(&view))
                for (int32_t t = 1; t <= tenants->Count(); ++t)
                    view->DeleteContentsView(static_cast<int16_t>(t));
        }
        // The objects give back what they hold of the document (styles, values under their
        // references), unless a clone's fix-up is still to make them whole.
        if (!(drawingFlags & kDrawingCloneFixUpPending)) FreeObjectUses();
        // A master's drawing follows its objects' texts and its small text's words: it stops
        // as it lets go.
        FollowOnlyTexts({});
        if (!smallText.Item().IsEmpty()) {
            if (CSmallText* text = CSmallText::OfCluster(smallText)) text->RemoveObserver(this);
            smallText.DeleteCluster();
        }
        break;
    case kFlattenClusterRead:
        CheckStoredLists();
        if (!document) document = MivoDocumentOf(this);
        // Guides stored without their type were read as raw bytes: they take it now.
        if (CList* guides = GetPropertyList(kListKeyGuides);
            guides && guides->IsA(kCVarListClassTag) && guides->DataType() == 0)
            static_cast<CVarList*>(guides)->SecondPointerResolution(
                kTypeGuide, static_cast<TFEFlattenPB*>(parameterBlock));
        CMivoComponent::FlattenExtra(phase, parameterBlock);
        AfterRead(parameterBlock);
        AttachPrintHandler();
        return;
    default:
        break;
    }
    CMivoComponent::FlattenExtra(phase, parameterBlock);
}

namespace {

// A creation record of no particular kind.
constexpr uint32_t kPlainRecord = 0;

// The text a text chain shows in entry `tenant` of the drawing's list; null for any other
// component.
CWordContents* ChainTextOf(CDrawContents* drawing, int16_t tenant) {
    CTenants* tenants = drawing->Tenants();
    if (!tenants || tenant < 1 || !tenants->ElementValid(tenant)) return nullptr;
    auto* chain = dynamic_cast<CPipeline*>(TenantObjectOf(tenants->AddressAt(tenant)));
    return chain ? dynamic_cast<CWordContents*>(chain->Contents()) : nullptr;
}

// A new drawing heading a new cluster of the item container of `destination`'s document (a free
// one without such a container); the caller gets the creation reference. Null without a
// destination: the component base then makes the copy as it does for any component.
CDrawContents* NewDrawingHead(CObject* destination) {
    CDocument* home = destination ? destination->Document() : nullptr;
    auto* store = home ? dynamic_cast<IClusterStore*>(home->ItemContainer()) : nullptr;
    if (!store) return nullptr;
    return NewClusterHead(store, kCDrawContentsClassTag,
                          [](CObject* placeholder) { return new CDrawContents(placeholder, 0); });
}

// Whether entry `tenant` of the drawing's list places a text chain (with a text or none yet).
bool ShowsChain(CDrawContents* drawing, int16_t tenant) {
    CTenants* tenants = drawing->Tenants();
    if (!tenants || tenant < 1 || !tenants->ElementValid(tenant)) return false;
    return dynamic_cast<CPipeline*>(TenantObjectOf(tenants->AddressAt(tenant))) != nullptr;
}

// A text chain of its own through the copy's frame at `index`, holding a new text into which
// the source's text (characters and their styles) is copied.
void GiveFrameTextCopy(CDrawContents* copy, int32_t index, CWordContents* source) {
    CMivoDocument* document = copy->MivoDocument();
    if (!document || !gAutomaticChainMaker) return;
    TempRef<TValue> part(copy->MakePartCode(index, false));
    TToken frame(copy, part.Get());
    TValueList frames(false);
    frames.AddElement(&frame, true);
    TRecord record(kPlainRecord);
    TValue kind(kTypeTag, kCWordContentsTag);
    record.AddElement(kPropTenantKind, &kind, true);
    auto* chain = dynamic_cast<CPipeline*>(gAutomaticChainMaker(document, &frames, &record));
    auto* text = chain ? dynamic_cast<CWordContents*>(chain->Contents()) : nullptr;
    if (!text || !text->TextBlocks() || !source->TextBlocks()) return;
    TTextRangeInfo from;
    source->ValueToTextRange(nullptr, &from, true, false);
    const TRangeInfoFree freeFrom{source->TextBlocks(), &from};
    TTextRangeInfo to;
    text->ValueToTextRange(nullptr, &to, true, false);
    const TRangeInfoFree freeTo{text->TextBlocks(), &to};
    text->CopyTextFrom({to.start, to.end, 0}, source, {from.start, from.end, 0});
}

} // namespace

void CDrawContents::AttachPrintHandler() {
    if (ComponentFlags() & kCompUnnamed) return; // a clipboard copy
    if (document && document->IsScrap()) return;
    if (FindBehavior(kCDrawPrintHandlerClassTag)) return;
    auto* handler = new CDrawPrintHandler(this);
    handler->AddTo(this);
    handler->Release(); // the drawing holds it
}

CObject* CDrawContents::Clone(TClonePB* pb) {
    // The copy, whole now, prints on its own as a new drawing does.
    if (pb->phase == kClonePassCleanup)
        if (auto* copy = dynamic_cast<CDrawContents*>(pb->result); copy && copy != this)
            copy->AttachPrintHandler();
    // One object copied into another drawing (a page's frame continuing a text chain on a new
    // page): the copy is inserted there, without the component it shows.
    if (auto* into = dynamic_cast<CDrawContents*>(pb->result);
        pb->phase == kClonePassMake && pb->value1 == kClonePurposePiece && pb->element && into &&
        into != this) {
        int32_t index = 0;
        int16_t part = 0;
        uint16_t subPart = 0;
        // The container of a tenant is named by its tenant slot: that too gives its object.
        ResolvePartCode(pb->element, &index, &part, &subPart);
        if (index >= 1 && index <= Count() && part == 0) {
            if (CDrawTool* tool = GetPrimitiveToolClass(index)) {
                TDrawCloneBlock block;
                block.purpose = pb->kind;
                block.destination = into;
                block.options = kCloneLeaveComponent;
                const int32_t at = tool->DoClone(this, index, &block, -1);
                // The copy is whole once what it refers to has come along.
                TransferMarkedObjects(into, MivoDocument(), pb->kind);
                if (at >= 1) {
                    if (clonedPiecePart) clonedPiecePart->Release();
                    clonedPiecePart = into->MakePartCode(at, false);
                    // The part code gave the copy its entry in the reference list.
                    if (TDrawObjHeader made{};
                        into->ObjectHead(at, &made) && made.ownReference != 0)
                        into->piecesMade.push_back({made.ownReference, made.bounds});
                    pb->cloneElement = clonedPiecePart;
                    into->SetClusterDirty();
                    return into;
                }
            }
        }
    }
    // A drawing copied for the address of what a frame shows (a drawing's frame copied alone or
    // with its page) heads a new cluster of the destination's document, as a new drawing does.
    CDrawContents* head = nullptr;
    if (pb->phase == kClonePassMake && pb->value1 == 0 && !pb->result)
        pb->result = head = NewDrawingHead(pb->destination);
    // A copy that fails at any step (its entering, or an object's copy) leaves no drawing made
    // for it behind.
    return MakeCopyOrDrop(pb, head, [&]() -> CObject* {
        CObject* made = CMivoComponent::Clone(pb);
        if (pb->phase != kClonePassMake || pb->value1 != 0) return made;
        auto* copy = dynamic_cast<CDrawContents*>(made);
        // Only into an empty drawing of its own: a copy must not double objects already there.
        if (!copy || copy == this || copy->Count() > 0) return made;
        // The visible top-level objects, in order (members come with their groups); hidden ones
        // wait only for an undo here and are left behind. Each frame's copy shows a copy of the
        // component it shows (a picture, a sheet, a drawing, a chart), carried over by its
        // transfer; a text chain is not copied with a frame: a text frame's copy gets a chain of
        // its own with a copy of the text.
        TDrawCloneBlock block;
        block.purpose = pb->kind;
        block.destination = copy;
        std::vector<std::pair<int32_t, CWordContents*>> texts;
        // The components' copies are items of the copy's document, made by an address transfer
        // into it: this copy's own unless one is open already.
        CMivoDocument* into = copy->MivoDocument();
        const bool ownTransfer = into && !into->AddressTransferOpen();
        TOwnedAddressTransfer transfer(copy, into, ownTransfer);
        for (int32_t index = 1; index <= Count(); ++index) {
            TDrawObjHeader object{};
            if (!ObjectHead(index, &object) || object.parentRef || (object.flags & kDrawObjHidden))
                continue;
            CDrawTool* tool = GetPrimitiveToolClass(index);
            if (!tool) continue;
            // A page's copies of master-page objects get what they show from the master page,
            // as they did when they were made; one that holds a copy of its own of the
            // master's component is copied with it. (The mode bits of a master page's own
            // objects say only what their page copies get: the objects are copied whole.)
            const bool fromMaster =
                (object.flags & kDrawObjMasterCopy) && !(object.flags & kDrawObjModeOwnComponent);
            const bool leave = !into || ShowsChain(this, object.tenant) || fromMaster;
            block.options = leave ? kCloneLeaveComponent : 0;
            const int32_t at = tool->DoClone(this, index, &block, -1);
            if (CWordContents* text = ChainTextOf(this, object.tenant))
                texts.emplace_back(at, text);
        }
        copy->usedSize = usedSize;
        TransferMarkedObjects(copy, document, pb->kind);
        transfer.Close();
        for (const auto& [at, text] : texts)
            GiveFrameTextCopy(copy, at, text);
        copy->SetClusterDirty();
        return made;
    });
}

CObject* CDrawContents::CalcInterface() {
    if (!calcInterface) calcInterface = new CCalcDrawingInterface(this);
    return calcInterface;
}

CSmallText* CDrawContents::GetSmallText(bool create) {
    if (CSmallText* text = CSmallText::OfCluster(smallText)) return text;
    if (!create) return nullptr;
    CSmallText* made = CSmallText::NewInCluster(this, &smallText);
    // The text knows its drawing: whoever asks where a text stands finds the drawing's page
    // without reading every drawing.
    if (made) made->SetOwner(this, nullptr, kSmallTextOwnerWholeText, nullptr);
    return made;
}

// ---- the component an object shows ----

CObject* CDrawContents::TenantObjectAt(int32_t index) {
    if (index < 1 || index > Count() || !tenants) return nullptr;
    const TDrawObjHeader head = HeadOf(this, index);
    if (head.tenant == 0 || !tenants->ElementValid(head.tenant)) return nullptr;
    return TenantObjectOf(tenants->AddressAt(head.tenant));
}

int32_t CDrawContents::TextSelectNotice(const TValue* addressData) {
    if (addressData->Type() == kTypeValueList) {
        const auto* list = static_cast<const TValueList*>(addressData);
        for (int32_t i = 1; i <= list->ElementCount(); ++i) {
            TempRef<TValue> element(list->NthElement(i));
            if (!element || element->Type() != kTypeAddressPart) continue;
            const auto data = static_cast<uint32_t>(element->payload);
            if ((data & kTextFrameOwnerKindMask) != kTextFrameOwnerMark) continue;
            // A reference to no object ends the list.
            if (GetRefObject(static_cast<int32_t>(data & kTextFrameOwnerMask)) < 1) return 0;
            const int32_t answer = TextSelectNotice(element.Get());
            if (answer != 0) return answer;
        }
        return 0;
    }
    const auto data = static_cast<uint32_t>(addressData->payload);
    if ((data & kTextFrameOwnerKindMask) != kTextFrameOwnerMark) return 0;
    const auto reference = static_cast<int32_t>(data & kTextFrameOwnerMask);
    const int32_t index = GetRefObject(reference);
    if (index < 1 || index > Count()) return 0;
    if (textEditSession != 0 && GetRefObject(textEditReference) == index) return 0;
    CDrawSelection* selection = GetSelection(index, true, nullptr);
    if (!selection) return kStatusSmallTextNotNotified;
    if (CContextTarget* target = selection->ContextTarget()) target->SetSelection(selection, 0);
    selection->DeSelect(0);
    // The selection's change may have moved or removed the object: it is found again.
    const int32_t now = GetRefObject(reference);
    if (now >= 1) selection->StartTextEdit(now);
    return 0;
}

void CDrawContents::FollowEditedFrameTurn(uint32_t addressData) {
    CSmallText* text = GetSmallText(false);
    const int32_t index = textEditSession > 0 ? GetRefObject(textEditReference) : 0;
    CTextReflow* reflow = text && index > 0 ? text->SessionReflow(textEditSession) : nullptr;
    if (!reflow || ObjectDataSize(index) < kTextFrameRecordBytes ||
        text->GetAddrDataPart(CSmallText::PartOfReflow(reflow)) != addressData)
        return;
    TTransformData transform;
    {
        THeldDrawRecord record(this, index, false, kTextFrameRecordBytes);
        if (!(drawrec::Flags(&record.handle) & kDrawObjTransformed)) return;
        // The frame as it takes the text in when the editing ends: its top left corner stays,
        // a frame of fixed width keeps its width, and it is as high as the lines.
        TRect r = drawrec::FieldAt<TRect>(&record.handle, kTextFrameTextRectOffset);
        // A vertical part's lines run down the frame: the frame is the extent turned.
        const TPoint laid = reflow->ContentExtent(false, 0);
        const TPoint extent = (reflow->Flags() & kReflowVertical) ? TPoint(laid.y, laid.x) : laid;
        if (!(drawrec::Flags(&record.handle) & kTextFrameFixed)) r.right = r.left + extent.x;
        r.bottom = r.top + extent.y;
        transform.mapping = CDrawTool::GetMapping(this, &record.handle, r.Center());
    }
    text->ChangeTransformForEdit(textEditSession, &transform);
}

int32_t CDrawContents::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // The frame being edited changed its size.
    if ((tag == kSmallTextPartMoved || tag == kSmallTextPartResized) && parameter &&
        parameter->Type() == kTypeAddressPart)
        FollowEditedFrameTurn(static_cast<uint32_t>(parameter->payload));
    if (tag == kSmallTextSelectPart && parameter &&
        (parameter->Type() == kTypeAddressPart || parameter->Type() == kTypeValueList))
        return TextSelectNotice(parameter);
    if (value) {
        const int32_t element = ElementProperty(tag, nullptr, value, parameter, false);
        if (element != kStatusPassToBase) return element;
    }
    if ((tag == kPropContentKind || tag == kPropObjectContents || tag == kPropGiveComponent) &&
        parameter && parameter->Type() != kTypeWholeContents) {
        int32_t index = 0;
        int16_t part = 0;
        uint16_t subPart = 0;
        if (ResolvePartCode(parameter, &index, &part, &subPart) && index >= 1 && index <= Count())
            return SetComponentProperty(index, tag, value);
    }
    return CMivoComponent::SetProperty(tag, value, parameter);
}

namespace {

// What a change of an object's component does once the component it shows has gone.
enum class EShownChange { kClear, kInstall, kData, kCreate };

// The accepted flavour of data given to a container object: a component of the document.
constexpr uint32_t kFlavourComponent = 0x01454842;
constexpr int16_t kDataModeInsert = 10;

// The component a value names as a whole, when it is a token of a component of `document`.
CMivoComponent* ComponentOfToken(CMivoDocument* document, const TValue* value) {
    if (!document || !value || !TToken::IsToken(value)) return nullptr;
    const auto* token = static_cast<const TToken*>(value);
    if (token->PartCode()) return nullptr;
    auto* component = dynamic_cast<CMivoComponent*>(**token);
    return component && component->Document() == document ? component : nullptr;
}

// The undo behaviour that takes a record of this change now, or null: changes made where no
// record can be taken cannot be undone.
CUndoBehavior* RecordingUndo(CDrawContents* drawing) {
    CUndoBehavior* undo = drawing->UndoBehavior();
    return undo && undo->Recording() && CUIThread::Current() ? undo : nullptr;
}

// A record that is not kept lets go of what it hides, as a dropped one does.
void DropTenantRecord(CTenantUndoer* record) {
    try {
        record->FlattenExtra(kFlattenTakenOut, nullptr);
    } catch (CException* e) {
        e->Release(); // a record that goes cannot refuse
    }
    record->Release();
}

} // namespace

int32_t CDrawContents::InstallInContainer(const TValue* container) {
    if (!container || !TToken::IsToken(container)) ThrowError(kStatusBadParameter);
    MakeContainers(0)->InstallInContainer(static_cast<const TToken*>(container), 0, nullptr, 0);
    return 0;
}

int32_t CDrawContents::SetComponentProperty(int32_t index, uint32_t tag, const TValue* value) {
    if (index < 1 || index > Count()) return kStatusNotAvailable;
    const TDrawObjHeader head = HeadOf(this, index);
    if (!(head.flags & kDrawObjCanHoldComponent)) return kStatusNotAvailable;
    if (tag != kPropContentKind && tag != kPropObjectContents && tag != kPropGiveComponent)
        return kStatusNotAvailable;
    CDrawTool* tool = GetPrimitiveToolClass(index);
    TRect area = head.bounds;
    if (tool) {
        THeldDrawRecord held(this, index, false);
        area = tool->InvalidationRect(this, index, &held.handle, 0);
    }
    TPoint handles;
    GetHandleSize(kShownComponentMargin, &handles);
    area.Inset(-handles.x, -handles.y);
    // The views redraw once, after the whole change.
    TUpdateGroup updates;
    {
        TDrawViewsIterator views(this);
        CDrawView* view = nullptr;
        while (views.Next(&view))
            updates.AddView(view);
    }
    const bool empty = !value || value->IsEmpty();
    // The kind asked for: a class tag or a component type number; none is the empty kind.
    const bool noKind = tag == kPropContentKind &&
                        (empty || (value->Type() == kTypeTag && value->payload == kNoContentKind));
    const bool shows = head.tenant != 0 && tenants && tenants->ElementValid(head.tenant);
    CObject* tenant = TenantObjectAt(index);
    if (tenant) {
        if (tag == kPropContentKind && !noKind && value->Type() == kTypeTag && tenant->Class() &&
            tenant->Class()->tag == static_cast<uint32_t>(value->payload))
            return 0;
        // The component shown is asked first, for the place it has in this object: a text
        // chain, say, makes its own text. A text takes the request as one for its whole self
        // and refuses it, rather than placing a component inside itself.
        TValue element(kTypeAddressPart, tenants->AddressAt(head.tenant).Part());
        const int32_t answer = tenant->SetProperty(tag, value, &element);
        if (answer >= 0) {
            if (answer == kStatusDrawChanged) InvalidateViews(&area, 1);
            return answer;
        }
    }
    EShownChange action = EShownChange::kClear;
    CMivoComponent* given = nullptr;
    if (tag == kPropContentKind) {
        action = noKind ? EShownChange::kClear : EShownChange::kCreate;
    } else if (!empty) {
        given = ComponentOfToken(document, value);
        action = given ? EShownChange::kInstall : EShownChange::kData;
    }
    // An empty container stays as it is, and one that shows the component given keeps it.
    if (action == EShownChange::kClear && !shows) return 0;
    if (action == EShownChange::kInstall && given == tenant) return 0;
    const int32_t want = WantChange(0, 0, nullptr);
    if (want < 0) return want;

    if (shows) tenants->DeInstallCaution(head.tenant, nullptr);
    if (tag != kPropGiveComponent && (head.flags & kDrawObjAwaitsChain) && gApplication)
        gApplication->CautionUser(kCautionListDrawing, kCautionChainWaitEnds, nullptr, nullptr,
                                  nullptr, nullptr);
    // What the object showed is kept hidden for undo; where nothing can be undone it goes.
    CUndoBehavior* undo = tag != kPropGiveComponent ? RecordingUndo(this) : nullptr;
    CTenantUndoer* record = nullptr;
    if (shows && (!undo || !tenant)) {
        // A component that is gone cannot be kept; an entry of it is only dropped.
        WriteContainerIndex(this, index, 0);
        SendDeInstallMessage(head.tenant, nullptr);
    }
    if (undo) {
        TempRef<TValue> code(MakePartCode(index, false));
        TToken place(this, code.Get());
        record = CTenantUndoer::Make(this, nullptr, &place, true);
    }
    try {
        switch (action) {
        case EShownChange::kClear:
            break;
        case EShownChange::kInstall:
            SendInstallMessage(given, index, nullptr);
            break;
        case EShownChange::kData: {
            TempRef<TValue> code(MakePartCode(index, false));
            TToken target(this, code.Get());
            TValueList accepted(false);
            TValue flavour(kTypeTag, kFlavourComponent);
            accepted.AddElement(&flavour, true);
            target.SetData(nullptr, value, kDataModeInsert, &accepted, nullptr);
            break;
        }
        case EShownChange::kCreate: {
            auto* list =
                document ? static_cast<CComponentList*>(document->ComponentList()) : nullptr;
            if (!list) ThrowError(kStatusMissing);
            RClusterItem made =
                list->CreateComponent(document, *value, 0, nullptr, nullptr, nullptr);
            CObject* component = *made;
            if (!component) ThrowError(kStatusNotAComponentClass);
            SendInstallMessage(component, index, nullptr);
            // The object holds the new component now: the use it was made with goes, so that
            // one that goes with its containers leaves the document with the object (deleted,
            // or its making undone and forgotten) instead of staying there unseen.
            if (auto* shown = component->IsA(kCMivoComponentClassTag)
                                  ? static_cast<CMivoComponent*>(component)
                                  : nullptr;
                shown && (shown->ComponentFlags() & kCompAutoDelete))
                KeepWithContainer(shown);
            break;
        }
        }
        // The object no longer waits for its text chain to go on.
        if (HeadOf(this, index).flags & kDrawObjAwaitsChain) {
            THeldDrawRecord held(this, index, true);
            drawrec::PutFlags(&held.handle, drawrec::Flags(&held.handle) & ~kDrawObjAwaitsChain);
        }
    } catch (...) {
        if (record) {
            // The place shows again what it showed before; the half-made change goes.
            try {
                record->UndoRedo();
            } catch (CException* e) {
                e->Release();
            }
            DropTenantRecord(record);
        }
        throw;
    }
    if (record) {
        undo->AddUndo(record);
        CUndoer* kept = undo->AcquireMostRecentUndoer();
        if (kept) kept->Release();
        if (kept == record)
            record->Release();
        else
            DropTenantRecord(record);
    }
    InvalidateViews(&area, 1);
    IncDirty();
    Changed(0, true);
    return kStatusDrawChanged;
}
