#include "components/kernel/tenant_undoer.h"

#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/token_iterator.h"
#include "core/persistence/cluster.h"
#include "runtime/application/threads/ui_thread.h"

TClass CTenantUndoer::sClass(kCTenantUndoerClassTag, kCUndoerClassTag, 0,
                             &CTenantUndoer::RegisterClass);

namespace {

constexpr uint32_t kFieldTenantUndoPlace = 0x14AA815;
constexpr uint32_t kFieldTenantUndoHidden = 0x14AA825;

CObject* MakeTenantUndoer(const RItem& item, TClassInstanceSize size) {
    return new CTenantUndoer(item, size);
}

void ChangeUse(const TAddress& address, bool add) {
    if (Sorvex::IItemRecord* item = address.Item()) item->ChangeUseCount(add);
}

// Shows a tenant again and gives its stored reference back; its errors are ignored.
void ShowQuietly(const TAddress& slot) {
    if (CObject* tenant = TenantObjectOf(slot)) {
        try {
            SendHideTenantForUndo(tenant, slot, kTenantShow);
        } catch (CException* e) {
            e->Release();
        }
    }
    ChangeUse(slot, false);
}

} // namespace

void CTenantUndoer::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CTenantUndoer), &MakeTenantUndoer);
    gClassList->AddField(c, kFieldTenantUndoPlace, kTypeToken, 0,
                         VL_FIELD_OFFSET(CTenantUndoer, place));
    gClassList->AddField(c, kFieldTenantUndoHidden, kTypeAddress, 0,
                         VL_FIELD_OFFSET(CTenantUndoer, hidden));
}

CTenantUndoer::CTenantUndoer(const CObject* host, TMessage* message, TToken* place_, bool copy)
    : CUndoer(host, message ? message->MessageTag() : 0, true, nullptr, kFrameworkUndoerNumber) {
    if (place_) place.Set(place_, copy);
}

CTenantUndoer* CTenantUndoer::Make(const CObject* host, TMessage* message, TToken* place,
                                   bool copy) {
    auto* record = new CTenantUndoer(host, message, place, copy);
    try {
        record->HideTenant(&record->hidden);
    } catch (...) {
        record->Release();
        throw;
    }
    return record;
}

CTenantUndoer::CTenantUndoer(const RItem& item, TClassInstanceSize size) : CUndoer(item, size) {}

CTenantUndoer::~CTenantUndoer() = default;

void CTenantUndoer::HideTenant(TAddress* out) {
    if (place.IsEmpty()) return;
    CObject* host = *place;
    if (!host) ThrowError(kStatusMissing);
    TAddress found;
    TValue slotValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&found));
    TMessage ask(kMsgGetTenant, nullptr, 0, 2, kElemContTarget, kEncodeCopy, &place,
                 kElemTenantSlot, kEncodeCopy, &slotValue);
    const int32_t status = host->Message(&ask);
    if (status < 0) ThrowError(status);
    if (found.IsEmpty()) {
        *out = TAddress();
        return;
    }
    ChangeUse(found, true);
    try {
        CObject* tenant = TenantObjectOf(found);
        if (!tenant) ThrowError(kStatusMissing);
        const int32_t hidden = SendHideTenantForUndo(tenant, found, kTenantHideDeInstall);
        if (hidden < 0) ThrowError(hidden);
    } catch (...) {
        ChangeUse(found, false);
        throw;
    }
    *out = found;
}

void CTenantUndoer::UndoRedo() {
    TAddress now;
    HideTenant(&now);
    try {
        if (CObject* kept = TenantObjectOf(hidden)) {
            const int32_t status = SendHideTenantForUndo(kept, hidden, kTenantShow);
            if (status < 0) ThrowError(status);
        }
        ChangeUse(hidden, false);
        hidden = now;
        SetDone(!Done());
    } catch (...) {
        if (!now.IsEmpty()) ShowQuietly(now);
        throw;
    }
    CUIThread::ClearStateFlagInCur(kUIStateSelectionsAddUp);
    if (CObject* at = *place) {
        TMessage select(kMsgSelect, nullptr);
        select.SetElement(kElemContTarget, &place, true);
        try {
            at->Message(&select);
        } catch (CException* e) {
            e->Release(); // the swap is made; showing it selected is optional
        }
    }
}

void CTenantUndoer::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenTakenOut && !hidden.IsEmpty()) {
        if (CObject* kept = TenantObjectOf(hidden)) {
            try {
                SendHideTenantForUndo(kept, hidden, kTenantRemove);
            } catch (CException* e) {
                e->Release(); // a record that goes cannot refuse
            }
        }
        // The stored reference that hiding took goes with the record, so that a tenant that
        // nothing names any more leaves the file.
        ChangeUse(hidden, false);
        hidden = TAddress();
    }
    CUndoer::FlattenExtra(phase, parameterBlock);
}
