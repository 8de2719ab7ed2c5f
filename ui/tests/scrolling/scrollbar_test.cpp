/*
 * Checks that a scrollbar hands out one shared interface object, which outlives the bar as a
 * zombie, and that a bar needing a native control throws when none is registered.
 */
#include "ui/scrolling/scrollbar.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "ui/scrolling/scrollbar_interfaces.h"

#include <gtest/gtest.h>

TEST(Scrollbar, InterfaceObjectTurnsZombieWithTheBar) {
    ISorvexScrollbar* intf = nullptr;
    {
        // The block's end drops both TempRefs and with them the bar, leaving the raw reference in
        // intf, which the test releases itself.
        TempRef<CScrollbar> bar(new CScrollbar(nullptr, 1));
        intf = static_cast<ISorvexScrollbar*>(bar->AcquireInterface(IID_ISorvexScrollbar));
        ASSERT_NE(intf, nullptr);
        TempRef<IVLUnknown> again(bar->AcquireInterface(IID_ISorvexScrollbar));
        EXPECT_EQ(again.Get(), intf);
        EXPECT_FALSE(intf->IsZombie());
        EXPECT_EQ(intf->Direction(), 1);
    }
    EXPECT_TRUE(intf->IsZombie());
    // On a zombie this setter returns quietly, whereas Direction, which has a value to answer,
    // throws.
    intf->SetState(10, 5, 2, 7); // ignored
    bool threw = false;
    try {
        intf->Direction();
    } catch (CException* e) {
        threw = CObject::IsA(e, kCZombieExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(threw);
    intf->Release();
}

TEST(Scrollbar, WithoutANativeBarConstructionFails) {
    // The ui tests register no native controls.
    int32_t status = 0;
    try {
        TempRef<CScrollbar> bar(new CScrollbar(nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 0));
    } catch (CException* e) {
        if (CObject::IsA(e, kCErrorExceptionClassTag))
            status = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(status, kStatusMissing);
}
