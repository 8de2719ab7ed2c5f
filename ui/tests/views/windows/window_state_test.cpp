// What a window's kind decides (close query, properties, target wish, first place) and the
// reading of its persistent record, which is outside data.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/byte_order.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/hooks/event_hooks.h"
#include "ui/tests/views/windows/fake_window_desktop.h"
#include "ui/views/windows/window.h"
#include "ui/views/windows/window_selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class WindowStateTest : public KernelTest {};

bool BoolProperty(CWindow* window, uint32_t tag) {
    TValue out;
    EXPECT_EQ(window->GetProperty(tag, &out, nullptr, false), 0);
    return out.GetInt32() != 0;
}

TEST_F(WindowStateTest, TheKindDecidesCloseQueryModalityAndProperties) {
    struct Row {
        int8_t kind;
        int32_t closeQuery;
        int32_t modality;
        bool above30, document, modal;
    };
    const Row rows[] = {
        {10, static_cast<int32_t>(0x80066018), 1, false, false, true},
        {30, static_cast<int32_t>(0x80066018), 1, false, false, true},
        {31, static_cast<int32_t>(0x80066018), 1, true, false, true},
        {50, static_cast<int32_t>(0x80066018), 1, true, false, true},
        {51, 0, 0, true, false, false},
        {85, 0, 0, true, false, false},
        {101, 0, 0, true, true, false},
        {120, 0, 0, true, true, false},
        {121, 0, 0, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        TempRef<CWindow> window(new CWindow(nullptr, row.kind));
        EXPECT_EQ(window->CloseQuery(), row.closeQuery);
        EXPECT_EQ(window->Modality(), row.modality);
        EXPECT_EQ(BoolProperty(window.Get(), kPropWindowAbove30), row.above30);
        EXPECT_EQ(BoolProperty(window.Get(), kPropWindowIsDocument), row.document);
        EXPECT_EQ(BoolProperty(window.Get(), kPropWindowIsModal), row.modal);
        TMessage query(0x7D07C, nullptr);
        EXPECT_EQ(window->Message(&query), row.closeQuery);
    }
}

TEST_F(WindowStateTest, TheUnsupportedPropertyThrows) {
    TempRef<CWindow> window(new CWindow(nullptr, 70));
    TValue out;
    bool thrown = false;
    try {
        window->GetProperty(kPropWindowUnsupported, &out, nullptr, false);
    } catch (CException* e) {
        thrown = e->IsA(CNotSupportedException::sClass.tag);
        e->Release();
    }
    EXPECT_TRUE(thrown);
    thrown = false;
    try {
        window->SetProperty(kPropWindowUnsupported, &out, nullptr);
    } catch (CException* e) {
        thrown = e->IsA(CNotSupportedException::sClass.tag);
        e->Release();
    }
    EXPECT_TRUE(thrown);
}

TEST_F(WindowStateTest, ADocumentWindowWantsToBeTargetOnlyWithItsOwnContextTarget) {
    TempRef<CWindow> document(new CWindow(nullptr, 110));
    EXPECT_EQ(document->WantToBeTarget(), 0);
    TempRef<CContextTarget> target(new CContextTarget(document.Get(), document.Get()));
    document->SetContextTarget(target.Get());
    EXPECT_EQ(document->WantToBeTarget(), 1);
    document->SetContextTarget(nullptr);
    TempRef<CWindow> palette(new CWindow(nullptr, 85));
    EXPECT_EQ(palette->WantToBeTarget(), 1);
}

TEST_F(WindowStateTest, TheDefaultPlaceCentresOrStaggersByKind) {
    XFakeWindowDesktop desktop;
    const TPoint size(100, 50);
    struct Row {
        int8_t kind;
        bool sized;
        bool answer;
        Fixed x, y;
    };
    const Row rows[] = {
        {10, true, true, 450, 150}, {20, true, true, 450, 250}, {60, false, false, 0, 0},
        {61, true, true, 57, 109},  {90, false, true, 7, 9},    {91, false, false, 0, 0},
        {110, true, true, 57, 109},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        TempRef<CWindow> window(new CWindow(nullptr, row.kind));
        TPoint out(0, 0);
        int32_t area = -1;
        EXPECT_EQ(window->DefaultPos(row.sized ? &size : nullptr, &out, &area), row.answer);
        EXPECT_EQ(area, 0);
        if (row.answer) {
            EXPECT_EQ(out.x, row.x);
            EXPECT_EQ(out.y, row.y);
        }
    }
}

// ---- The persistent record ----

TWindowPos Showing() {
    TWindowPos pos;
    pos.hCentre = 0x8000;
    pos.vCentre = 0x4000;
    pos.visibleWidth = 0x4000;
    pos.visibleHeight = 0x2000;
    pos.flags = 0;
    return pos;
}

bool SamePos(const TWindowPos& a, const TWindowPos& b) {
    return a.hCentre == b.hCentre && a.vCentre == b.vCentre && a.visibleWidth == b.visibleWidth &&
           a.visibleHeight == b.visibleHeight && a.flags == b.flags;
}

TEST_F(WindowStateTest, HiLo_APositionStoredInOneByteOrderReadsTheSameInTheOther) {
    const TWindowPos pos = Showing();
    uint8_t machine[kStoredWindowPosSize];
    uint8_t other[kStoredWindowPosSize];
    StoreWindowPos(pos, machine);
    StoreWindowPos(pos, other, true);
    // The 32-bit and the 16-bit fields are swapped on their own; the two bytes stay.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(other[i], machine[3 - i]);
        EXPECT_EQ(other[4 + i], machine[7 - i]);
    }
    EXPECT_EQ(other[8], machine[9]);
    EXPECT_EQ(other[11], machine[10]);
    EXPECT_EQ(other[12], machine[12]);
    EXPECT_EQ(other[13], machine[13]);
    EXPECT_TRUE(SamePos(ReadStoredWindowPos(other, true), pos));
    EXPECT_TRUE(SamePos(ReadStoredWindowPos(machine), pos));
    // The record's type manager does the same change.
    TSwapBlock block{};
    block.data = machine;
    block.typeId = kTypeWindowPos;
    block.length = kStoredWindowPosSize;
    EXPECT_EQ(WindowPosTypeManager(kOpSwapOne, &block), kManagerHandled);
    EXPECT_EQ(std::memcmp(machine, other, sizeof machine), 0);
    block.length = kStoredWindowPosSize - 1;
    EXPECT_EQ(WindowPosTypeManager(kOpSwapOne, &block), kManagerNotHandled);
}

struct TRecordCase {
    const char* name;
    TWindowPos pos;
    uint32_t posType;
    uint32_t posBytes;
    bool posValid;
};

TEST_F(WindowStateTest, OnlyASoundStoredPositionIsValid) {
    auto with = [](void (*change)(TWindowPos&)) {
        TWindowPos pos = Showing();
        change(pos);
        return pos;
    };
    const TRecordCase cases[] = {
        {"sound", Showing(), kTypeWindowPos, 14, true},
        {"no width shows", with([](TWindowPos& p) { p.visibleWidth = 0; }), kTypeWindowPos, 14,
         false},
        {"no height shows", with([](TWindowPos& p) { p.visibleHeight = 0; }), kTypeWindowPos, 14,
         false},
        {"more than all shows", with([](TWindowPos& p) { p.visibleWidth = 0x4001; }),
         kTypeWindowPos, 14, false},
        {"centre left of the area", with([](TWindowPos& p) { p.hCentre = -1; }), kTypeWindowPos,
         14, false},
        {"centre below the area", with([](TWindowPos& p) { p.vCentre = 0x10001; }),
         kTypeWindowPos, 14, false},
        {"wrong type", Showing(), kTypeWindowSize, 14, false},
        {"short", Showing(), kTypeWindowPos, 12, false},
        {"long", Showing(), kTypeWindowPos, 15, false},
    };
    for (const TRecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t bytes[16] = {};
        StoreWindowPos(c.pos, *reinterpret_cast<uint8_t(*)[kStoredWindowPosSize]>(bytes));
        TTaggedMallocAccess record(0);
        record.SetTypedData(kElemWindowPos, c.posType, bytes, c.posBytes);
        TWindowPos read;
        bool valid = true;
        ReadWindowRecord(&record, &read, &valid, nullptr, nullptr, nullptr);
        EXPECT_EQ(valid, c.posValid);
        if (c.posValid) {
            EXPECT_TRUE(SamePos(read, c.pos));
        }
    }
}

TEST_F(WindowStateTest, TheStoredSizeAndFlagsCountWithTheirOwnTypeAndSize) {
    TTaggedMallocAccess record(0);
    const int16_t size[2] = {ChangeSex16(400), ChangeSex16(300)};
    const uint16_t flags = static_cast<uint16_t>(ChangeSex16(3));
    record.SetTypedData(kElemWindowSize, kTypeWindowSize, size, sizeof size);
    record.SetTypedData(kElemWindowPersFlags, kTypeWindowPersFlags, &flags, sizeof flags);
    TIntPoint extent;
    bool sizeValid = false;
    uint16_t read = 0;
    EXPECT_TRUE(ReadWindowRecord(&record, nullptr, nullptr, &extent, &sizeValid, &read, true));
    EXPECT_TRUE(sizeValid);
    EXPECT_EQ(extent.x, 400);
    EXPECT_EQ(extent.y, 300);
    EXPECT_EQ(read, 3);

    TTaggedMallocAccess damaged(0);
    const int16_t none[2] = {0, 300};
    damaged.SetTypedData(kElemWindowSize, kTypeWindowSize, none, sizeof none);
    damaged.SetTypedData(kElemWindowPersFlags, kTypeWindowPersFlags, &flags, 1);
    read = 77;
    EXPECT_FALSE(ReadWindowRecord(&damaged, nullptr, nullptr, &extent, &sizeValid, &read));
    EXPECT_FALSE(sizeValid);
    EXPECT_EQ(read, 77);
}

TEST_F(WindowStateTest, AStoredSizeIsIgnoredForAWindowThatCannotBeResized) {
    // A window without platform side cannot be resized.
    TempRef<CWindow> window(new CWindow(nullptr, 70));
    TTaggedMallocAccess record(0);
    const int16_t size[2] = {400, 300};
    record.SetTypedData(kElemWindowSize, kTypeWindowSize, size, sizeof size);
    uint8_t stored[kStoredWindowPosSize];
    StoreWindowPos(Showing(), stored);
    record.SetTypedData(kElemWindowPos, kTypeWindowPos, stored, sizeof stored);
    TIntPoint extent;
    TWindowPos pos;
    bool sizeValid = true, posValid = false;
    window->DoRestorePersState(&record, &extent, &sizeValid, &pos, &posValid);
    EXPECT_FALSE(sizeValid);
    EXPECT_TRUE(posValid);
    EXPECT_TRUE(window->PersStateRestored());
}

TEST_F(WindowStateTest, AWindowIsKeyedByItsViewTagOrByItsTitle) {
    TempRef<CWindow> window(new CWindow(nullptr, 70));
    std::string key = "stale";
    EXPECT_FALSE(window->InfoDictKey(&key)); // a view tag of 0 gives none
    EXPECT_EQ(key, "");
    window->SetTag(0x1A);
    EXPECT_TRUE(window->InfoDictKey(&key));
    EXPECT_EQ(key, "tag0000001A");
    window->SetTag(0xABCDEF12);
    EXPECT_TRUE(window->InfoDictKey(&key));
    EXPECT_EQ(key, "tagABCDEF12");
    window->SetPanelFlags(kPanelFlagStateInPreferences | kPanelFlagStateByName);
    EXPECT_TRUE(window->InfoDictKey(&key)); // the empty title: the key of the empty text
    EXPECT_EQ(key, "");
    TempRef<CStr> title(CStr::Create("Colours palette"));
    window->SetTitle(*title.Get());
    EXPECT_TRUE(window->InfoDictKey(&key));
    EXPECT_EQ(key, "Colours palette");
}

// ---- Opening and closing by message ----

class CClosingWindow : public CWindow {
public:
    CClosingWindow() : CWindow(nullptr, 70) {}
    void Perform(uint32_t) override {
        ++performs;
        if (performFails) ThrowError(kStatusRefused);
    }
    void CloseWindow(int32_t how) override {
        lastHow = how;
        CWindow::CloseWindow(how);
    }
    int32_t performs = 0;
    bool performFails = false;
    int32_t lastHow = -1;
};

class TModalHooks : public IDesktopHooks {
public:
    int32_t Modality() override { return modality; }
    HWND FrontDialogWindow() override { return nullptr; }
    HWND ClientWindow() override { return nullptr; }
    CSelection* SelectionOfWindow(HWND, bool* found) override {
        if (found) *found = false;
        return nullptr;
    }
    bool TrackMouse(CObject*, TEventData*) override { return false; }
    void CloseAllWindows() override {}
    int32_t modality = 0;
};

TEST_F(WindowStateTest, ACancellingCloseRequestClosesWithoutPerform) {
    TempRef<CClosingWindow> window(new CClosingWindow);
    window->RequestClose(true);
    EXPECT_EQ(window->performs, 0);
    EXPECT_EQ(window->lastHow, 1);
    EXPECT_EQ(window->Closes(), 1);

    TempRef<CClosingWindow> confirmed(new CClosingWindow);
    confirmed->RequestClose(false);
    EXPECT_EQ(confirmed->performs, 1);
    EXPECT_EQ(confirmed->lastHow, 0);
    EXPECT_EQ(confirmed->Closes(), 1);
}

TEST_F(WindowStateTest, AFailingPerformOrAnotherObjectsTokenLeavesTheWindowOpen) {
    TempRef<CClosingWindow> window(new CClosingWindow);
    window->performFails = true;
    bool failed = false;
    try {
        TMessage request(kMsgDeleteObject, nullptr);
        failed = window->Message(&request) < 0;
    } catch (CException* e) {
        failed = true;
        e->Release();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(window->performs, 1);
    EXPECT_EQ(window->Closes(), 0);

    TempRef<CClosingWindow> other(new CClosingWindow);
    TToken token(other.Get(), nullptr);
    EXPECT_EQ(window->Close(nullptr, &token, true), kStatusNotMyToken);
    EXPECT_EQ(window->Closes(), 0);
    TToken own(window.Get(), nullptr);
    EXPECT_EQ(window->Close(nullptr, &own, true), 0);
    EXPECT_EQ(window->Closes(), 1);
}

TEST_F(WindowStateTest, OpeningBehindAModalWindowIsRefused) {
    TModalHooks hooks;
    IDesktopHooks* previous = gDesktopHooks;
    gDesktopHooks = &hooks;
    TempRef<CWindow> window(new CWindow(nullptr, 70));
    window->SetHidden(true);
    hooks.modality = 1;
    TMessage open(kMsgWindowOpen, nullptr);
    EXPECT_EQ(window->Message(&open), CWindow::kStatusBehindModal);
    EXPECT_TRUE(window->IsHidden());
    hooks.modality = 0;
    EXPECT_EQ(window->Message(&open), 0);
    EXPECT_FALSE(window->IsHidden());
    gDesktopHooks = previous;
}

TEST_F(WindowStateTest, TheWindowsOwnSelectionNamesTheWindow) {
    TempRef<CWindow> window(new CWindow(nullptr, 110));
    TempRef<CContextTarget> target(new CContextTarget(window.Get(), window.Get()));
    TempRef<CWindowSelection> selection(
        new CWindowSelection(window.Get(), window.Get(), target.Get()));
    EXPECT_TRUE(selection->IsA(kCSelectionClassTag));
    TValue token;
    selection->GetSelectionToken(&token);
    ASSERT_TRUE(TToken::IsToken(&token));
    EXPECT_EQ(static_cast<const TToken*>(&token)->Object(), window.Get());
    selection->SetOwnerObject(nullptr);
    selection->GetSelectionToken(&token);
    EXPECT_TRUE(token.IsEmpty());
}

} // namespace
