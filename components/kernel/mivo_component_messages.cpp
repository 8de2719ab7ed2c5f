// The messages every component answers: the container protocol's (a host removing, hiding,
// showing and moving the component's slots) and those with which commands, selections, the
// clipboard and links work on it.
#include "components/kernel/component_formulas.h"
#include "components/kernel/component_placement.h"
#include "components/kernel/component_windows.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/tenants.h"
#include "core/kernel/class_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster_item.h"
#include "core/services/service_registry.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "storage/sections/section_list.h"

namespace {

constexpr uint32_t kMsgSelectComponent = 0x7D134;
constexpr uint32_t kMsgCopyComponent = 0x7D194;
constexpr uint32_t kMsgClearScrapPiece = 0x146A814;
constexpr uint32_t kTypeTokenValueList = 0x4B040;
constexpr int32_t kStatusForeignToken = static_cast<int32_t>(0x8007D148);
// A kind's wish not to be warned before its last container goes.
constexpr uint32_t kPropNoLastContainerCaution = 0x145490A;
constexpr int32_t kCautionLastContainer = 7;
constexpr uint32_t kMsgGetData = 0x7D024;
constexpr uint32_t kMsgPlaceOnPages = 0x14548D0;
constexpr uint32_t kElemSetDataView = 0x7D1F7;
constexpr uint32_t kElemGetDataWhat = 0x7D077;
constexpr uint16_t kTargetLeftToBase = 0x8000;
constexpr uint32_t kCMivoViewClassTag = 0x146B842;
constexpr int32_t kStatusNoDataOfThatKind = static_cast<int32_t>(0x8007D078);
constexpr uint32_t kMsgOpenComponent = 0x7D080;
constexpr uint32_t kElemOpenKind = 0x67817;
constexpr uint32_t kTypeNamedElementIndex = 0x1499000;
// The application's window of named elements, and the tag the message takes there.
constexpr uint32_t kNamedElementsWindow = 0x145D297;
constexpr uint32_t kMsgOpenInWindow = 0x66044;
constexpr uint32_t kMsgPreparePrint = 0x87014;
constexpr uint32_t kMsgRecalcThisComp = 0x1454880;
constexpr uint32_t kElemActorResult = 0x71017;
constexpr uint32_t kMsgRecalcAllFormulas = 0x145A044;
constexpr uint32_t kElemAllFormulas = 0x145A0A7;
constexpr uint32_t kTypeDocumentOrObject = 0x6A852;
constexpr uint32_t kElemExportView = 0x14548C7;
// The property that answers a component's view for a target, and the views' class.
constexpr uint32_t kPropViewForTarget = 0x65042;
constexpr uint32_t kCViewClassTag = 0x65042;

using THandler = uintptr_t (*)(CObject* self, TMessage* message);

void Enter(uint32_t tag, THandler handler) {
    TClass* cls = &CMivoComponent::sClass;
    CObject::RegisterMessageMethod(cls, tag, handler);
}

CMivoComponent* Self(CObject* self) {
    return static_cast<CMivoComponent*>(self);
}

// The address an element of the message points at, or null.
TAddress* AddressIn(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message->LookupElement(key));
    return value && value->typeId == kTypeAddressPointer ? TAddress::TargetOf(value.Get())
                                                         : nullptr;
}

int32_t Int32In(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message->LookupElement(key));
    return value ? static_cast<int32_t>(value->payload) : 0;
}

bool BooleanIn(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message->LookupElement(key));
    return value && value->payload != 0;
}

// Has the document's section list bring the section up to date from its edition.
uintptr_t DoUpdateFromLinkHandler(CObject* self, TMessage* message) {
    CMivoDocument* document = Self(self)->MivoDocument();
    if (!document) return StatusAnswer(kStatusMissing);
    document->SectionList()->UpdateSection(Int32In(message, kElemSectionNumber),
                                           BooleanIn(message, kElemSectionForce),
                                           BooleanIn(message, kElemSectionSecondFlag));
    return 0;
}

uintptr_t DeInstallFromContainerHandler(CObject* self, TMessage* message) {
    return StatusAnswer(Self(self)->DeInstallFromContainerMsg(AddressIn(message, kElemContTarget)));
}

uintptr_t ChangeContainerHandler(CObject* self, TMessage* message) {
    if (CContainers* slots = Self(self)->Containers())
        slots->ChangeContainer(AddressIn(message, kElemContTarget),
                               AddressIn(message, kElemNewTenantAddress));
    return 0;
}

uintptr_t HideTenantForUndoHandler(CObject* self, TMessage* message) {
    return StatusAnswer(Self(self)->HideTenantForUndoMsg(AddressIn(message, kElemContTarget),
                                                         Int32In(message, kElemHideKind)));
}

// Frees the generic address whose part the message names.
uintptr_t FreeAddressHandler(CObject* self, TMessage* message) {
    TempRef<TValue> part(message->LookupElement(kElemAddressPart));
    const auto code = part ? static_cast<uint32_t>(part->payload) : 0;
    return StatusAnswer(Self(self)->DisposeGenericAddr(code) ? 0 : kStatusNoGenericAddr);
}

// Has the document select the component the target token names.
uintptr_t SelectHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    if (target) TToken::Verify(target.Get())->VerifyIsObj(self);
    if (CMivoDocument* document = Self(self)->MivoDocument())
        document->SelectComp(Self(self)->ComponentIndex(), message);
    return 0;
}

// Copies the target (a token of the component, or a list of them) to the clipboard.
uintptr_t CopyHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    if (target && TValueList::CountOf(target.Get()) > 0 &&
        (target->typeId == kTypeValueList || target->typeId == kTypeTokenValueList)) {
        const auto* list =
            static_cast<const TValueList*>(static_cast<const TSimpleValue*>(target.Get()));
        // Every element must name this component before anything is copied.
        for (int32_t i = 1; i <= list->ElementCount(); ++i) {
            TempRef<TValue> element(list->NthElement(i));
            if (!element || !TToken::IsToken(element.Get()) ||
                **TToken::Verify(element.Get()) != self)
                ThrowError(kStatusForeignToken);
        }
    }
    // The clipboard's preparation of a copy is not there yet: the copy cannot be made.
    ThrowError(kStatusMissing);
    return 0;
}

uintptr_t ChangedNotificationHandler(CObject*, TMessage*) {
    return StatusAnswer(kStatusPassToBase); // kinds react to the objects they watch
}

// The clipboard document lets the piece go: the component's cluster is deleted.
uintptr_t ClearScrapPieceHandler(CObject* self, TMessage*) {
    self->IncDirty();
    if (Sorvex::IItemRecord* item = self->ClusterItem()) {
        item->AddRef();
        RClusterItem cluster{RItem(item)};
        cluster.DeleteCluster();
    }
    return 0;
}

// An auto-delete component about to leave its last container warns the user.
uintptr_t DeInstallCautionHandler(CObject* self, TMessage*) {
    CMivoComponent* component = Self(self);
    if (!(component->ComponentFlags() & kCompAutoDelete)) return 0;
    TValue quiet;
    const bool silenced =
        component->GetProperty(kPropNoLastContainerCaution, &quiet, nullptr, false) >= 0 &&
        !quiet.IsEmpty() && quiet.GetBoolean();
    CContainers* slots = component->Containers();
    if (!silenced && (!slots || slots->UsedCount() <= 1) && gApplication)
        gApplication->CautionUser(kCautionListComponents, kCautionLastContainer, nullptr, nullptr,
                                  component, nullptr);
    return 0;
}

// A target whose value flags carry 0x8000 is left to the handlers below.
bool LeftToBase(const TValue* target) {
    return target && (target->flags & kTargetLeftToBase);
}

// The change itself is the base's; a component view's change is guarded first.
uintptr_t SetDataHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    TempRef<TValue> view(message->LookupElement(kElemSetDataView));
    if (!view || LeftToBase(target.Get())) return StatusAnswer(kStatusPassToBase);
    CObject* shown = view->ObjectPayload();
    if (CObject::IsA(shown, kCMivoViewClassTag)) {
        const int32_t agreed = self->WantChange(kChangeFromView, 0, nullptr);
        if (agreed < 0) return StatusAnswer(agreed);
    }
    return StatusAnswer(kStatusPassToBase);
}

// Answers the target token itself in the result list.
uintptr_t GetDataHandler(CObject*, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    if (LeftToBase(target.Get())) return StatusAnswer(kStatusPassToBase);
    if (!target || !TToken::IsToken(target.Get())) ThrowError(kStatusNotAToken);
    const TToken* token = TToken::Verify(target.Get());
    if (token->PartCode()) ThrowError(kStatusNotAToken);
    TempRef<TValue> what(message->LookupElement(kElemGetDataWhat));
    if (what && !what->IsEmpty()) ThrowError(kStatusNoDataOfThatKind);
    TValueList result;
    TempRef<TValue> held(message->LookupElement(kElemResult));
    if (held && !held->IsEmpty()) result.Set(held.Get(), true);
    result.ConvertToList(1);
    TToken copy = *token;
    result.AddElement(&copy, true);
    message->SetElement(kElemResult, &result, true);
    return 0;
}

// Pages are placed by the layout's placement service only for components offered to it.
uintptr_t PlaceOnPagesHandler(CObject* self, TMessage* message) {
    if (!(Self(self)->ComponentFlags() & kCompPlaceable)) return StatusAnswer(kStatusNotAvailable);
    if (message->IsQuery()) return 0;
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    if (!registry) return StatusAnswer(kStatusMissing);
    auto* placement = static_cast<IVLComponentPlacement*>(
        registry->AcquireService(kComponentPlacementServiceId, IID_IVLComponentPlacement));
    registry->Release();
    // Without the layout's placement service nothing can be placed.
    if (!placement) return StatusAnswer(kStatusMissing);
    int32_t status = 0;
    try {
        status = placement->PlaceOnPages(Self(self));
    } catch (...) {
        placement->Release();
        throw;
    }
    placement->Release();
    return StatusAnswer(status);
}

// The token of the address the message names goes into its token element.
uintptr_t ContentsToTokenHandler(CObject*, TMessage* message) {
    TAddress* address = AddressIn(message, kElemContTarget);
    if (!address) return StatusAnswer(kStatusBadParameter);
    TToken token;
    address->GetAddressToken(&token);
    message->SetElement(kElemContentsToken, &token, true);
    return 0;
}

// Opens the component's own window, or hands a named element to the application's window of
// named elements.
uintptr_t OpenHandler(CObject* self, TMessage* message) {
    CMivoComponent* component = Self(self);
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    const TValue* part = target && TToken::IsToken(target.Get())
                             ? TToken::Verify(target.Get())->PartCode()
                             : nullptr;
    if (part && !part->IsEmpty()) {
        if (part->typeId != kTypeNamedElementIndex) ThrowError(kStatusNotAToken);
        if (message->IsQuery()) return 0;
        if (gApplication) gApplication->OpenWindow(kNamedElementsWindow, nullptr);
        CObject* window = FindTemplateWindow(kNamedElementsWindow);
        if (!window) return 0;
        const uint32_t tag = message->MessageTag();
        message->SetMessageTag(kMsgOpenInWindow);
        int32_t status = 0;
        try {
            status = window->Message(message);
        } catch (...) {
            message->SetMessageTag(tag);
            throw;
        }
        message->SetMessageTag(tag);
        return StatusAnswer(status);
    }
    TempRef<TValue> kind(message->LookupElement(kElemOpenKind));
    return StatusAnswer(component->OpenMsg(
        message, target.Get(), static_cast<int16_t>(kind && !kind->IsEmpty() ? kind->payload : 0)));
}

uintptr_t PreparePrintHandler(CObject* self, TMessage* message) {
    return StatusAnswer(Self(self)->PreparePrint(message));
}

// Recalculates every formula (the calculation service's own message); a query answers the
// component as the actor that recalculates.
uintptr_t RecalcThisCompHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    if (target) {
        const TToken* token = TToken::Verify(target.Get());
        token->VerifyIsObj(self);
        if (**token != self) ThrowError(kStatusBadParameter); // another component's
    }
    if (message->IsQuery()) {
        TValue actor(self, kCMivoComponentClassTag);
        message->SetElement(kElemActorResult, &actor, true);
        return 0;
    }
    if (CObject* service = ComponentFormulaService()) {
        TValue component(self, kTypeDocumentOrObject);
        TValue all(kTypeBoolean, 0);
        TMessage recalc(kMsgRecalcAllFormulas, self, 0, 2, kElemContTarget, kEncodeCopy, &component,
                        kElemAllFormulas, kEncodeCopy, &all);
        service->Message(&recalc);
    }
    return 0;
}

// The view that shows the target for an export: the component's own answer, or none.
uintptr_t AcquireViewForExportHandler(CObject* self, TMessage* message) {
    TValue none;
    message->SetElement(kElemExportView, &none, true);
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    TValue view;
    if (Self(self)->GetProperty(kPropViewForTarget, &view, target.Get(), false) < 0) return 0;
    if (CObject* object = view.ObjectPayload()) {
        TValue result(object, kCViewClassTag);
        message->SetElement(kElemExportView, &result, true);
    }
    return 0;
}

} // namespace

void CMivoComponent::RegisterMessageHandlers() {
    Enter(kMsgOpenComponent, &OpenHandler);
    Enter(kMsgPreparePrint, &PreparePrintHandler);
    Enter(kMsgRecalcThisComp, &RecalcThisCompHandler);
    Enter(kMsgAcquireViewForExport, &AcquireViewForExportHandler);
    Enter(kMsgSetData, &SetDataHandler);
    Enter(kMsgGetData, &GetDataHandler);
    Enter(kMsgPlaceOnPages, &PlaceOnPagesHandler);
    Enter(kMsgContentsToToken, &ContentsToTokenHandler);
    Enter(kMsgFreeAddress, &FreeAddressHandler);
    Enter(kMsgUpdateSection, &DoUpdateFromLinkHandler);
    Enter(kMsgSelectComponent, &SelectHandler);
    Enter(kMsgCopyComponent, &CopyHandler);
    Enter(kMsgChanged, &ChangedNotificationHandler);
    Enter(kMsgClearScrapPiece, &ClearScrapPieceHandler);
    Enter(kMsgDeInstallFromContainerCaution, &DeInstallCautionHandler);
    Enter(kMsgDeInstallFromContainer, &DeInstallFromContainerHandler);
    Enter(kMsgChangeContainer, &ChangeContainerHandler);
    Enter(kMsgHideTenantForUndo, &HideTenantForUndoHandler);
}

int32_t CMivoComponent::DeInstallFromContainerMsg(const TAddress* slotAddress) {
    CContainers* slots = Containers();
    if (!slots || !slotAddress) return 0;
    if (slots->DeInstallFromContainer(slotAddress, nullptr, nullptr, 0, nullptr) <= 0) return 0;
    if (slots->IsEmpty())
        LastContainerGone();
    else if (!slots->HasVisibleContainers() && (ComponentFlags() & kCompAutoDelete))
        ShowHide(false);
    return 0;
}

int32_t CMivoComponent::HideTenantForUndoMsg(const TAddress* slotAddress, int32_t kind) {
    CContainers* slots = Containers();
    if (!slots || !slotAddress) return 0;
    if (kind == kTenantShow) {
        if (ComponentFlags() & kCompHidden) ShowHide(true);
        slots->ShowHide(slotAddress, kContShow);
        return 0;
    }
    if (slots->ShowHide(slotAddress, kind)) {
        if (ComponentFlags() & kCompAutoDelete) ShowHide(false);
    } else if (Containers() && Containers()->IsEmpty()) {
        LastContainerGone();
    }
    return 0;
}
