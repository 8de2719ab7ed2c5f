// What a window's kind decides (close query, properties, target wish, first place) and the
// reading of its persistent record, which is outside data.
#include "core/dictionaries/tagged_access.h"
#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/byte_order.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "components/commands/action_command.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/hooks/event_hooks.h"
#include "ui/tests/views/windows/fake_window_desktop.h"
#include "ui/views/container.h"
#include "ui/views/windows/window.h"
#include "ui/views/windows/window_owner.h"
#include "ui/views/windows/window_selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <string>

namespace {

class WindowStateTest : public KernelTest {};

// A failed read is only recorded, since EXPECT_EQ does not stop the test; the helper then answers
// from whatever out holds, so one broken property can show up as two failures.
bool BoolProperty(CWindow* window, uint32_t tag) {
    TValue out;
    EXPECT_EQ(window->GetProperty(tag, &out, nullptr, false), 0);
    return out.GetInt32() != 0;
}

// The rows sit on both sides of the limits: 30 and 31 for the above-30 property, 50 and 51 for
// modality. Moving a limit by one in CWindow makes one of these rows fail.
TEST_F(WindowStateTest, TheKindDecidesCloseQueryModalityAndProperties) {
    struct Row {
        int8_t kind;
        int32_t closeQuery;
        int32_t modality;
        bool above30, document, modal;
    };
    // Kind 50 must refuse the close query with 0x80066018 and have modality 1, while kind 51
    // answers 0 to both. The cast is needed because 0x80066018 does not fit a signed 32-bit
    // integer, and a braced initialiser does not accept such a narrowing.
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
        // The same question asked by message must give the same status as the direct CloseQuery
        // call, so a caller may use either way.
        TMessage query(0x7D07C, nullptr);
        EXPECT_EQ(window->Message(&query), row.closeQuery);
    }
}

// The views of a window hilite as the window's state allows: 4 behind, 6 the front one of
// an inactive program, 8 active; a view outside any window has no limit.
TEST_F(WindowStateTest, TheViewsOfAWindowTakeItsHiliteStateAsTheirLimit) {
    TempRef<CWindow> window(new CWindow(nullptr, 101));
    TempRef<CContainer> inner(new CContainer(nullptr));
    TempRef<CView> leaf(new CView(nullptr));
    // The leaf is placed two levels below the window, so the test shows that the limit also
    // reaches a view that is not a direct subview. Before the container enters the window the leaf
    // answers 0.
    inner->AddSubView(leaf.Get(), nullptr, 0);
    EXPECT_EQ(leaf->DispatchHiliteLimit(), 0);
    window->AddSubView(inner.Get(), nullptr, 0);
    EXPECT_EQ(leaf->DispatchHiliteLimit(), 4) << "a new window";
    // The states run downwards as well, so a limit that only ever grew, or one that was remembered
    // from the first question, would fail at 6 or at 4.
    for (const int32_t state : {8, 6, 4}) {
        window->SetHiliteState(state);
        EXPECT_EQ(leaf->DispatchHiliteLimit(), state);
    }
    window->RemoveSubView(inner.Get(), 0);
}

TEST_F(WindowStateTest, TheUnsupportedPropertyThrows) {
    TempRef<CWindow> window(new CWindow(nullptr, 70));
    TValue out;
    bool thrown = false;
    try {
        window->GetProperty(kPropWindowUnsupported, &out, nullptr, false);
    } catch (CException* e) {
        // The flag stays false both when nothing is thrown and when the exception is of another
        // class. Exceptions arrive as pointers, so the one who catches must release them.
        thrown = e->IsA(CNotSupportedException::sClass.tag);
        e->Release();
    }
    EXPECT_TRUE(thrown);
    // Cleared again, or the success of the reading half would hide a SetProperty that throws
    // nothing.
    thrown = false;
    try {
        window->SetProperty(kPropWindowUnsupported, &out, nullptr);
    } catch (CException* e) {
        thrown = e->IsA(CNotSupportedException::sClass.tag);
        e->Release();
    }
    EXPECT_TRUE(thrown);
}

// Kind 110 answers 0 until a context target is set, and 1 afterwards. Kind 85 answers 1 without
// any context target, so the condition depends on the kind.
TEST_F(WindowStateTest, ADocumentWindowWantsToBeTargetOnlyWithItsOwnContextTarget) {
    TempRef<CWindow> document(new CWindow(nullptr, 110));
    EXPECT_EQ(document->WantToBeTarget(), 0);
    TempRef<CContextTarget> target(new CContextTarget(document.Get(), document.Get()));
    document->SetContextTarget(target.Get());
    EXPECT_EQ(document->WantToBeTarget(), 1);
    // The target is taken off again while the test still holds both objects. Locals go in reverse
    // order, so the test's reference to the target ends before its reference to the window.
    document->SetContextTarget(nullptr);
    TempRef<CWindow> palette(new CWindow(nullptr, 85));
    EXPECT_EQ(palette->WantToBeTarget(), 1);
}

TEST_F(WindowStateTest, TheDefaultPlaceCentresOrStaggersByKind) {
    // The desktop is not handed to any window; its being alive in this scope is what lets the
    // windows see it, so it has to be declared before the first question.
    XFakeWindowDesktop desktop;
    const TPoint size(100, 50);
    struct Row {
        int8_t kind;
        bool sized;
        bool answer;
        Fixed x, y;
    };
    // With a size, kinds 10 and 20 share x = 450 and differ only in y, 150 against 250, while 61
    // and 110 both get the staggered place 57, 109. Without a size, kind 90 still answers a place,
    // 7, 9, but 60 and 91 answer false.
    const Row rows[] = {
        {10, true, true, 450, 150}, {20, true, true, 450, 250}, {60, false, false, 0, 0},
        {61, true, true, 57, 109},  {90, false, true, 7, 9},    {91, false, false, 0, 0},
        {110, true, true, 57, 109},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        TempRef<CWindow> window(new CWindow(nullptr, row.kind));
        TPoint out(0, 0);
        // Starts at -1 so that the check for 0 proves that DefaultPos wrote the area, even in the
        // rows where it answers false.
        int32_t area = -1;
        EXPECT_EQ(window->DefaultPos(row.sized ? &size : nullptr, &out, &area), row.answer);
        EXPECT_EQ(area, 0);
        // A place is compared only when the answer is true; the test leaves open what out holds
        // after a refusal.
        if (row.answer) {
            EXPECT_EQ(out.x, row.x);
            EXPECT_EQ(out.y, row.y);
        }
    }
}

// ---- The persistent record ----

TWindowPos Showing() {
    // A sample that passes the checks on a stored position. The visible width of 0x4000 is the
    // largest share accepted, as 0x4001 is refused further down, and the centre lies within the
    // range whose violations are tested with -1 and 0x10001. Tests that need a damaged position
    // start from this one.
    TWindowPos pos;
    pos.hCentre = 0x8000;
    pos.vCentre = 0x4000;
    pos.visibleWidth = 0x4000;
    pos.visibleHeight = 0x2000;
    pos.flags = 0;
    return pos;
}

// The fields are compared one by one and not as raw memory, because padding bytes in the structure
// need not agree between two equal positions.
bool SamePos(const TWindowPos& a, const TWindowPos& b) {
    return a.hCentre == b.hCentre && a.vCentre == b.vCentre && a.visibleWidth == b.visibleWidth &&
           a.visibleHeight == b.visibleHeight && a.flags == b.flags;
}

// The record takes 14 bytes: two 32-bit fields at 0 and 4, two 16-bit fields at 8 and 10, and
// single bytes at 12 and 13. Stored in the opposite order, a field with the bytes 00 00 80 00
// becomes 00 80 00 00.
TEST_F(WindowStateTest, HiLo_APositionStoredInOneByteOrderReadsTheSameInTheOther) {
    const TWindowPos pos = Showing();
    uint8_t machine[kStoredWindowPosSize];
    uint8_t other[kStoredWindowPosSize];
    StoreWindowPos(pos, machine);
    // The last argument asks for the opposite byte order; left out, as in the call above, the
    // machine's own order is used.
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
    // The type manager swaps the bytes in place, so from here on machine holds the other order.
    // The reading of machine in its own order therefore has to come before this step.
    block.data = machine;
    block.typeId = kTypeWindowPos;
    block.length = kStoredWindowPosSize;
    EXPECT_EQ(WindowPosTypeManager(kOpSwapOne, &block), kManagerHandled);
    EXPECT_EQ(std::memcmp(machine, other, sizeof machine), 0);
    // The manager accepts a whole record only: a length of 13 instead of 14 is answered with
    // kManagerNotHandled.
    block.length = kStoredWindowPosSize - 1;
    EXPECT_EQ(WindowPosTypeManager(kOpSwapOne, &block), kManagerNotHandled);
}

// Type and byte count are kept apart from the position, so that a case can store sound bytes under
// a wrong type or with a wrong length.
struct TRecordCase {
    const char* name;
    TWindowPos pos;
    uint32_t posType;
    uint32_t posBytes;
    bool posValid;
};

TEST_F(WindowStateTest, OnlyASoundStoredPositionIsValid) {
    // Each change works on a fresh copy of the sound position, so a row differs from it in a
    // single field and a failure points at the check for that field. The lambdas in the table
    // capture nothing, which lets them convert to a plain function pointer.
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
        // Larger than the 14 bytes of a record, because the "long" case stores 15 bytes from here
        // and must not read past the end.
        uint8_t bytes[16] = {};
        // The cast presents the first 14 bytes of the buffer as an array of exactly the size that
        // a stored position has.
        StoreWindowPos(c.pos, *reinterpret_cast<uint8_t(*)[kStoredWindowPosSize]>(bytes));
        TTaggedMallocAccess record(0);
        record.SetTypedData(kElemWindowPos, c.posType, bytes, c.posBytes);
        TWindowPos read;
        // Starts as true, so a refused record passes only if ReadWindowRecord clears the flag
        // itself. The null arguments leave out the size and the flags, which this test does not
        // ask for.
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
    // The values are stored with their bytes swapped: 400 is 0x0190 and is kept as 0x9001, and the
    // flags 3 become 0x0300. The final true in the reading call has them swapped back; without it
    // the size would come out wrong.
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
    // A width of 0 makes the whole size invalid although the height of 300 is fine. The flags are
    // damaged in another way, being stored with one byte instead of two.
    const int16_t none[2] = {0, 300};
    damaged.SetTypedData(kElemWindowSize, kTypeWindowSize, none, sizeof none);
    damaged.SetTypedData(kElemWindowPersFlags, kTypeWindowPersFlags, &flags, 1);
    // A mark that must survive: flags of the wrong length may not touch the caller's value.
    // sizeValid is still true from the first record, so its check also shows a real change.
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
    // Both flags start opposite to the expected result, so the call has to set each of them.
    bool sizeValid = true, posValid = false;
    // Size and position are both sound in the record, and only the size is dropped. The state
    // still counts as restored afterwards, so ignoring one part is not a failure of the whole.
    window->DoRestorePersState(&record, &extent, &sizeValid, &pos, &posValid);
    EXPECT_FALSE(sizeValid);
    EXPECT_TRUE(posValid);
    EXPECT_TRUE(window->PersStateRestored());
}

TEST_F(WindowStateTest, AWindowIsKeyedByItsViewTagOrByItsTitle) {
    TempRef<CWindow> window(new CWindow(nullptr, 70));
    // Old text is put in first to show that a call which answers false does not leave the caller
    // with the previous key.
    std::string key = "stale";
    EXPECT_FALSE(window->InfoDictKey(&key)); // a view tag of 0 gives none
    EXPECT_EQ(key, "");
    // The tag is written as eight upper-case hexadecimal digits with leading zeros, so 0x1A
    // becomes 0000001A. The key has to stay in this form, since state is looked up under it.
    window->SetTag(0x1A);
    EXPECT_TRUE(window->InfoDictKey(&key));
    EXPECT_EQ(key, "tag0000001A");
    window->SetTag(0xABCDEF12);
    EXPECT_TRUE(window->InfoDictKey(&key));
    EXPECT_EQ(key, "tagABCDEF12");
    // With the by-name flag the title replaces the tag as the key. The tag is still 0xABCDEF12
    // here and no longer has any part in the result.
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
    // Kind 70 lies between 51 and 85, which both let themselves be closed without an objection in
    // the table above. The overrides below record what a close goes through and then let the base
    // class do its work.
    CClosingWindow() : CWindow(nullptr, 70) {}
    void Perform(uint32_t) override {
        // Counted before the failure is thrown, so a Perform that fails is still seen as having
        // been called once.
        ++performs;
        if (performFails) ThrowError(kStatusRefused);
    }
    void CloseWindow(int32_t how) override {
        // Noted before the base class runs; the base call has to stay, because the tests also read
        // Closes(), which counts the real closing.
        lastHow = how;
        CWindow::CloseWindow(how);
    }
    int32_t performs = 0;
    bool performFails = false;
    // Neither of the ways used here, 0 and 1, so -1 means that CloseWindow was not reached.
    int32_t lastHow = -1;
};

class TModalHooks : public IDesktopHooks {
public:
    // The one answer that the tests change. The other hooks report no dialog, no client window and
    // no selection, so modality alone decides what a window may do.
    int32_t Modality() override { return modality; }
    HWND FrontDialogWindow() override { return nullptr; }
    HWND ClientWindow() override { return nullptr; }
    CSelection* SelectionOfWindow(HWND, bool* found) override {
        // The caller may pass no place for the answer, so the pointer is tested before false is
        // written.
        if (found) *found = false;
        return nullptr;
    }
    bool TrackMouse(CObject*, TEventData*) override { return false; }
    void CloseAllWindows() override {}
    int32_t modality = 0;
};

TEST_F(WindowStateTest, ACancellingCloseRequestClosesWithoutPerform) {
    TempRef<CClosingWindow> window(new CClosingWindow);
    // A cancelling request skips Perform and closes with 1, whereas the request with false below
    // performs first and closes with 0. Each half uses its own window because the first one is
    // already closed.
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
    // The failure may come back as a negative status or as an exception; either is accepted. What
    // matters is that Perform ran once and that the window did not go on to close.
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
    // The token names another window, so the close is refused by status and nothing is closed. The
    // window's own token then closes it, although performFails is still set.
    TToken token(other.Get(), nullptr);
    EXPECT_EQ(window->Close(nullptr, &token, true), kStatusNotMyToken);
    EXPECT_EQ(window->Closes(), 0);
    TToken own(window.Get(), nullptr);
    EXPECT_EQ(window->Close(nullptr, &own, true), 0);
    EXPECT_EQ(window->Closes(), 1);
}

TEST_F(WindowStateTest, OpeningBehindAModalWindowIsRefused) {
    TModalHooks hooks;
    // The hooks live on this test's stack, so the global pointer must be put back before they go.
    // The checks in between are EXPECTs, which do not leave the test early and so cannot skip that
    // step.
    IDesktopHooks* previous = gDesktopHooks;
    gDesktopHooks = &hooks;
    TempRef<CWindow> window(new CWindow(nullptr, 70));
    // Hidden first, so that the state shows whether the open message took effect: it stays hidden
    // under the refusal and is shown once the modality is back to 0.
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
    // An ASSERT, because the cast on the next line is valid only if the value really is a token.
    ASSERT_TRUE(TToken::IsToken(&token));
    EXPECT_EQ(static_cast<const TToken*>(&token)->Object(), window.Get());
    // The token still holds the earlier answer, so the last check shows that a selection without
    // an owner object empties it and does not leave the old window in place.
    selection->SetOwnerObject(nullptr);
    selection->GetSelectionToken(&token);
    EXPECT_TRUE(token.IsEmpty());
}

// ---- The information dictionary and when the state is stored ----

// A view that counts what the window asks it to store into or read from the dictionary.
class CCountingView final : public CView {
public:
    // The counter belongs to the test and must outlive the view. It lies outside so that it can be
    // read after the window has closed.
    explicit CCountingView(int* savesInto) : saves(savesInto) {}
    void FlattenExtra(int16_t code, void* data) override {
        if (code == kFlattenSaveGeometry) {
            ++*saves;
            // The data is read as this block only under the save code; for other codes the view
            // does not know its type and just passes it on.
            auto* pb = static_cast<TWindowFlattenPB*>(data);
            EXPECT_EQ(pb->kind, 8);
            EXPECT_NE(pb->info, nullptr);
        }
        CView::FlattenExtra(code, data);
    }
    int* saves;
};

TEST_F(WindowStateTest, OnlyAWindowThatKeepsItsStateFindsADictionaryUnlessOneIsMade) {
    TempRef<CWindow> plain(new CWindow(nullptr, 75));
    plain->SetTag(0x1A);
    EXPECT_EQ(plain->AcquireInfoDict(false), nullptr);
    // AcquireInfoDict hands its caller a reference, hence the TempRef. Once made with true, the
    // dictionary stays with the window, so the later call with false finds the same one even
    // though this window does not keep its state.
    TempRef<Sorvex::IMutableDictionary> fresh(plain->AcquireInfoDict(true));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(plain->InfoDict(), fresh.Get()); // kept
    TempRef<Sorvex::IMutableDictionary> again(plain->AcquireInfoDict(false));
    EXPECT_EQ(again.Get(), fresh.Get());

    // Windows that keep their state find it under their key, whatever their kind; a window
    // of another key gets another one.
    const int8_t kinds[] = {5, 10, 20, 75};
    Sorvex::IMutableDictionary* first = nullptr;
    // first is a plain pointer without a reference of its own. Keeping the windows here, and with
    // them their dictionaries, leaves it comparable until the end of the test.
    std::vector<TempRef<CWindow>> windows;
    for (int8_t kind : kinds) {
        // Widened to int because an int8_t would be written to the trace as a character.
        SCOPED_TRACE(static_cast<int>(kind));
        TempRef<CWindow> kept(new CWindow(nullptr, kind));
        kept->SetTag(0x7AB01);
        kept->SetPanelFlags(kPanelFlagStateInPreferences);
        TempRef<Sorvex::IMutableDictionary> looked(kept->AcquireInfoDict(false));
        if (!first) {
            EXPECT_FALSE(looked); // nobody stored one yet
        }
        TempRef<Sorvex::IMutableDictionary> made(kept->AcquireInfoDict(true));
        ASSERT_TRUE(made);
        // Kind 5 sets the pointer and kind 10 must be given the same dictionary. For 20 and 75 the
        // loop asks only that one is made.
        if (kind <= 10) {
            if (!first) first = made.Get();
            EXPECT_EQ(made.Get(), first);
        }
        windows.push_back(kept);
    }
    TempRef<CWindow> other(new CWindow(nullptr, 5));
    other->SetTag(0x7AB02);
    other->SetPanelFlags(kPanelFlagStateInPreferences);
    TempRef<Sorvex::IMutableDictionary> otherDict(other->AcquireInfoDict(true));
    EXPECT_NE(otherDict.Get(), first);
    // A view tag of 0 gives no key: only a fresh dictionary.
    TempRef<CWindow> untagged(new CWindow(nullptr, 5));
    untagged->SetPanelFlags(kPanelFlagStateInPreferences);
    EXPECT_EQ(untagged->AcquireInfoDict(false), nullptr);
    for (auto& w : windows)
        w->SetInfoDict(nullptr);
}

TEST_F(WindowStateTest, TheCommandsAWindowAllowsWhileModalComeFromItsOwnDictionary) {
    constexpr uint32_t kAllowed = 0x7AB10, kOther = 0x7AB20;
    TempRef<CWindow> window(new CWindow(nullptr, 75));
    window->SetTag(0x1B);
    EXPECT_FALSE(WindowAllowsWhileModal(window.Get(), kAllowed)); // no dictionary yet
    TempRef<Sorvex::IMutableDictionary> dict(window->AcquireInfoDict(true));
    ASSERT_TRUE(dict);
    // The permission is found through three levels: "CommandInfo", then the command as tag and
    // eight hexadecimal digits, then the boolean "AllowModal". 0x7AB10 is therefore looked up as
    // tag0007AB10, while 0x7AB20 has no entry and is refused.
    TempRef<Sorvex::IMutableDictionary> info(static_cast<Sorvex::IMutableDictionary*>(
        dict->SetNew(dict->KeyForName("CommandInfo"), Sorvex::kCollectionKindDictionary,
                     Sorvex::IID_IMutableDictionary, false)));
    TempRef<Sorvex::IMutableDictionary> entry(static_cast<Sorvex::IMutableDictionary*>(
        info->SetNew(info->KeyForName("tag0007AB10"), Sorvex::kCollectionKindDictionary,
                     Sorvex::IID_IMutableDictionary, false)));
    entry->SetBoolean(entry->KeyForName("AllowModal"), true, false);
    EXPECT_TRUE(WindowAllowsWhileModal(window.Get(), kAllowed));
    EXPECT_FALSE(WindowAllowsWhileModal(window.Get(), kOther));
    // An object that is no window has no dictionary to ask.
    TempRef<CObject> plain(new CObject);
    EXPECT_FALSE(WindowAllowsWhileModal(plain.Get(), kAllowed));
    window->SetInfoDict(nullptr);
}

TEST_F(WindowStateTest, TheStateIsStoredOnceWhenAShownWindowClosesOrAtQuitButNeverUnshown) {
    struct Row {
        bool show, quit;
        int saves;
    };
    // A window that was not shown saves nothing on a plain close, but the quit call saves even
    // then. Shown and quit gives 1 and not 2, because the quit call clears WasShown and the close
    // that follows finds nothing left to store.
    const Row rows[] = {{false, false, 0}, {true, false, 1}, {true, true, 1}, {false, true, 1}};
    for (const Row& row : rows) {
        // Joins both switches into one readable number, such as 10 for shown without quit and 11
        // for both.
        SCOPED_TRACE(row.show * 10 + row.quit);
        int saves = 0;
        TempRef<CWindow> window(new CWindow(nullptr, 75));
        TempRef<CCountingView> view(new CCountingView(&saves));
        window->AddSubView(view.Get(), nullptr, 0);
        if (row.show) window->DispatchSetVisible(true);
        EXPECT_EQ(window->WasShown(), row.show);
        if (row.quit) {
            window->SavePersistentStateDuringQuit();
            EXPECT_FALSE(window->WasShown());
        }
        window->CloseWindow(0);
        EXPECT_EQ(saves, row.saves);
    }
}

// ---- The protocol ----

// An owner that may take the close of its window, and hears when it closed.
class XOwner final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IWindowOwner>> {
public:
    bool CloseHook(CWindow*) override { return false; }
    // Answering true means that the owner has taken the close over and the window does nothing
    // more; with false the window goes on to close itself.
    bool CloseRequest(CWindow*, TMessage*) override {
        ++asked;
        return takes;
    }
    // The pointers are kept without references and are meant for comparison, not for calling into
    // a window that has closed.
    void WindowClosed(CWindow* window) override { closed.push_back(window); }
    bool takes = true;
    int asked = 0;
    std::vector<CWindow*> closed;
};

class COwnerObject final : public CObject {
public:
    // The owner interface is answered by a member and every other one by the base class. The
    // member ends with this object, so a pointer to it is good only as long as the object lives.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::IID_IWindowOwner) return owner.AcquireInterface(iid);
        return CObject::AcquireInterface(iid);
    }
    XOwner owner;
};

TEST_F(WindowStateTest, AnOwnerMayTakeTheCloseAndIsToldWhenTheWindowClosed) {
    TempRef<COwnerObject> object(new COwnerObject);
    TempRef<CClosingWindow> window(new CClosingWindow);
    window->SetOwner(static_cast<ICObject*>(object.Get()));
    TMessage close(kMsgDeleteObject, nullptr);
    // The answer is 0 although the window stays open, so a status of 0 does not tell the sender
    // that a close took place. Perform is not run either, since the owner is asked first.
    EXPECT_EQ(window->Message(&close), 0);
    EXPECT_EQ(object->owner.asked, 1);
    EXPECT_EQ(window->performs, 0);
    EXPECT_EQ(window->Closes(), 0);
    object->owner.takes = false;
    EXPECT_EQ(window->Message(&close), 0);
    EXPECT_EQ(window->Closes(), 1);
    EXPECT_EQ(object->owner.closed, std::vector<CWindow*>{window.Get()});
    TempRef<IVLUnknown> gone(window->AcquireOwner(Sorvex::IID_IWindowOwner));
    EXPECT_FALSE(gone); // let go once told
    // An object that is no owner is refused.
    TempRef<CWindow> other(new CWindow(nullptr, 75));
    TempRef<CWindow> notOwner(new CWindow(nullptr, 75));
    bool thrown = false;
    try {
        other->SetOwner(static_cast<ICObject*>(notOwner.Get()));
    } catch (CException* e) {
        thrown = true;
        e->Release();
    }
    EXPECT_TRUE(thrown);
}

TEST_F(WindowStateTest, TheClosingTellsTheDesktopInBracketsAndLeavesNoBehaviour) {
    XFakeWindowDesktop desktop;
    TempRef<CWindow> window(new CWindow(nullptr, 75));
    TempRef<CContextTarget> target(new CContextTarget(window.Get(), window.Get()));
    window->SetContextTarget(target.Get());
    // Two behaviours, so that a closing which removed just the first would be noticed. The test's
    // own references end with each round.
    for (int n = 0; n < 2; ++n) {
        TempRef<CBehavior> behaviour(new CBehavior);
        behaviour->AddTo(window.Get());
    }
    window->DispatchSetVisible(true);
    window->SetTitle(CStr("Tools"));
    EXPECT_EQ(desktop.titleChanges, 1);
    window->CloseWindow(0);
    EXPECT_EQ(window->FirstBehavior(), nullptr);
    EXPECT_EQ(window->ContextTarget(), nullptr);
    // The closing brackets its reports to the desktop; a depth of 0 shows that each bracket opened
    // was closed again.
    EXPECT_EQ(desktop.depth, 0);
    EXPECT_EQ(desktop.removed, std::vector<CWindow*>{window.Get()});
    // A user-interface window told the desktop when it was shown and when it was hidden.
    EXPECT_EQ(desktop.uiChanges, (std::vector<bool>{true, false}));
    // A palette is told too (the Window menu lists it); a dialog is not.
    TempRef<CWindow> document(new CWindow(nullptr, 110));
    // Kind 110 adds one more entry, giving three. The dialog of kind 5 shown afterwards must leave
    // the count at three.
    document->DispatchSetVisible(true);
    EXPECT_EQ(desktop.uiChanges, (std::vector<bool>{true, false, true}));
    TempRef<CWindow> dialog(new CWindow(nullptr, 5));
    dialog->DispatchSetVisible(true);
    EXPECT_EQ(desktop.uiChanges.size(), 3u);
    dialog->CloseWindow(0);
    document->CloseWindow(0);
}

TEST_F(WindowStateTest, SelectingBehindAModalWindowIsRefusedAndATokenMustNameTheWindow) {
    TModalHooks hooks;
    IDesktopHooks* previous = gDesktopHooks;
    gDesktopHooks = &hooks;
    TempRef<CWindow> window(new CWindow(nullptr, 75));
    hooks.modality = 1;
    // Selecting the window and selecting one of its views are both refused with the same status
    // while another window is modal.
    for (uint32_t tag : {kMsgWindowSelect, kMsgWindowSelectView}) {
        TMessage select(tag, nullptr);
        EXPECT_EQ(window->Message(&select), CWindow::kStatusBehindModal);
    }
    hooks.modality = 0;
    TempRef<CWindow> other(new CWindow(nullptr, 75));
    TToken token(other.Get(), nullptr);
    TMessage select(kMsgWindowSelect, nullptr);
    // A token is checked against the window it names before anything is selected; with no token at
    // all, as in the last call, the selection is let through.
    EXPECT_EQ(window->SelectMsg(&select, &token), kStatusNotMyToken);
    TToken own(window.Get(), nullptr);
    EXPECT_EQ(window->SelectMsg(&select, &own), 0);
    EXPECT_EQ(window->SelectMsg(&select, nullptr), 0);
    gDesktopHooks = previous;
}

TEST_F(WindowStateTest, RemovingSelectionsMakesTheWindowsOwnCurrentOrRemovesIt) {
    TempRef<CWindow> window(new CWindow(nullptr, 110));
    TempRef<CContextTarget> target(new CContextTarget(window.Get(), window.Get()));
    window->SetContextTarget(target.Get());
    // With 0 the window puts its own selection on top of the context target. A second call must
    // find that object again and not create another, which is why the pointers are compared and
    // not just the class.
    window->RemoveSelections(0);
    CSelection* own = target->TopSelection();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->IsA(kCWindowSelectionClassTag));
    window->RemoveSelections(0);
    EXPECT_EQ(target->TopSelection(), own); // the same one again
    window->RemoveSelections(0x0008);
    target->MakeEmpty();
    window->SetContextTarget(nullptr);
    // Nothing to prepare for printing without a context target.
    TMessage print(kMsgPreparePrint, nullptr);
    EXPECT_EQ(window->Message(&print), 0);
}

TEST_F(WindowStateTest, AModalParentIsHeldOnlyWhileItLives) {
    TempRef<CWindow> child(new CWindow(nullptr, 20));
    // Held by a plain pointer so that the test decides by its own Release when the parent ends.
    // After that the pointer must not be used.
    auto* parent = new CWindow(nullptr, 75);
    child->SetModalParent(parent, true);
    EXPECT_TRUE(child->IsContextModalAllowed());
    {
        // The inner block ends the acquired reference before the parent is released; held any
        // longer, it would keep the parent alive and spoil the second half.
        TempRef<CWindow> got(child->AcquireModalParent());
        EXPECT_EQ(got.Get(), parent);
    }
    parent->Release(); // gone, only zombie-held
    EXPECT_EQ(child->AcquireModalParent(), nullptr);
    EXPECT_FALSE(child->IsContextModalAllowed());
    child->SetModalParent(nullptr, true);
    EXPECT_FALSE(child->IsContextModalAllowed());
}

TEST_F(WindowStateTest, ShowingModallyOffAUserInterfaceThreadClosesTheWindowAndThrows) {
    auto* window = new CClosingWindow;
    // ShowModal uses up one reference even when it throws. Without this second one the window
    // could be gone before the checks on its closing.
    window->AddRef(); // the test's, besides the one ShowModal takes over
    EXPECT_ERROR_STATUS(window->ShowModal(), kStatusModalNeedsUIThread);
    EXPECT_EQ(window->Closes(), 1);
    EXPECT_EQ(window->FirstBehavior(), nullptr); // the close signal left with the closing
    window->Release();
}

} // namespace
