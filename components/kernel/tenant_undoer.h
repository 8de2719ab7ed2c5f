// CTenantUndoer: the undo record that swaps the tenant at one place of a host (a drawing
// replacing an object's component, a text chain replacing its contents) with the one that sat
// there before. The record hides the tenant that is at the place when it is made and keeps it
// hidden (with a stored reference of its own) until undo shows it again; undo and redo each
// hide what is there now and show what the record keeps.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/token.h"
#include "runtime/application/undo/undoer.h"
#include "storage/item_addresses/address.h"

#include <cstdint>

class TMessage;

constexpr uint32_t kCTenantUndoerClassTag = 0x14AA842;

class CTenantUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Copies (or adopts) the place token and hides the tenant at the place; a failure leaves
    // no record behind (the caller's reference is given back) and is thrown on.
    static CTenantUndoer* Make(const CObject* host, TMessage* message, TToken* place, bool copy);
    CTenantUndoer(const RItem& item, TClassInstanceSize size);
    ~CTenantUndoer() override;

    // Hides the tenant at the place: its slot address goes into `hidden` (empty when there is
    // none) and it holds one more stored reference.
    void HideTenant(TAddress* hidden);
    // Hides what is at the place now and shows the tenant kept; a failure leaves the place as
    // it was.
    void UndoRedo() override;
    // Dropped with the undo history (kind 11): the tenant kept hidden is removed for good.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    const TToken& Place() const { return place; }
    const TAddress& HiddenTenant() const { return hidden; }

private:
    CTenantUndoer(const CObject* host, TMessage* message, TToken* place, bool copy);
    TToken place;
    TAddress hidden;
};
