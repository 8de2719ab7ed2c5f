#include "ui/component_views/mivo_window.h"

#include "core/kernel/message.h"
#include "core/services/single_object_iterator.h"
#include "ui/component_views/contents_window.h"
#include "ui/component_views/window_content.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/actor.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int16_t kTitleList = 3000;
constexpr int16_t kContentsTitleIndex = 9;

// A window that shows a component with a name (empty: one without).
class CNamedMivoWindow final : public CMivoWindow {
public:
    using CMivoWindow::CMivoWindow;
    std::u16string name = u"Drawing";

protected:
    std::u16string ComponentName() override { return name; }
};

std::string TitleOf(CMivoWindow* window) {
    TempRef<CStr> title(new CStr);
    window->BuildTitle(title.Get(), kContentsTitleIndex);
    return title->ToUTF8();
}

Fixed Pt(int32_t points) {
    return IntToFixed(points);
}

} // namespace

TEST(MivoWindow, TitlesFollowNumberAndName) {
    TempRef<CNamedMivoWindow> window(
        new CNamedMivoWindow(nullptr, kMivoWindowKind, kTitleList, kTitleWithComponentName));
    // Index 9 + 2 with the name: "^0: ^2"; + 3 with a number: "^0: ^2 (^1)".
    EXPECT_EQ(TitleOf(window.Get()), ": Drawing");
    window->SetWindowNumber(3);
    EXPECT_EQ(TitleOf(window.Get()), ": Drawing (3)");
    EXPECT_EQ(window->UpdateTitleCount(), 1);
    window->SetWindowNumber(3);
    EXPECT_EQ(window->UpdateTitleCount(), 1);
    // A component without a name leaves its separator out too: "^0 (^1)", then "^0" (the
    // window has no document here, so its name is empty).
    window->name.clear();
    EXPECT_EQ(TitleOf(window.Get()), " (3)");
    window->SetWindowNumber(0);
    EXPECT_EQ(TitleOf(window.Get()), "");
}

TEST(MivoWindow, CannotCloneNorMakeAContentView) {
    TempRef<CMivoWindow> window(new CMivoWindow(nullptr, kMivoWindowKind, kTitleList, 9));
    for (void (CMivoWindow::*op)() :
         {&CMivoWindow::CloneContent, &CMivoWindow::CreateContentView}) {
        int32_t status = 0;
        try {
            (window.Get()->*op)();
        } catch (CException* e) {
            if (CObject::IsA(e, kCErrorExceptionClassTag))
                status = static_cast<CErrorException*>(e)->ErrorCode();
            e->Release();
        }
        EXPECT_EQ(status, kStatusMivoWindowCannot);
    }
}

TEST(MivoWindow, PlacedBesideTheFrontWindow) {
    // The area 0..1000 x 0..800 points; step 20, margin 50.
    const TRect area(0, 0, Pt(1000), Pt(800));
    struct Case {
        const char* what;
        TRect front;
        bool frontBeside;
        bool withSize;
        bool answer;
        TPoint at;
    };
    const TPoint size(Pt(300), Pt(200));
    const Case cases[] = {
        // 250 points of room on the right: 750 >= 600 goes right at F.right + 2 points.
        {"right", TRect(Pt(100), Pt(50), Pt(750), Pt(400)), false, true, true,
         TPoint(Pt(700), Pt(50))},
        // 190 points on the right, 400 on the left: left, size and gap before F.
        {"left", TRect(Pt(400), Pt(50), Pt(810), Pt(400)), false, true, true,
         TPoint(Pt(98), Pt(50))},
        // No room either side: the rightmost place that keeps the window inside.
        {"neither", TRect(Pt(100), Pt(700), Pt(900), Pt(790)), false, true, true,
         TPoint(Pt(700), Pt(600))},
        // A front window of the same kind staggers by the step.
        {"stagger", TRect(Pt(100), Pt(50), Pt(750), Pt(400)), true, true, true,
         TPoint(Pt(120), Pt(70))},
        {"stagger without size", TRect(Pt(980), Pt(790), Pt(1000), Pt(800)), true, false, true,
         TPoint(Pt(950), Pt(750))},
        {"no size", TRect(Pt(100), Pt(50), Pt(750), Pt(400)), false, false, false, TPoint()},
    };
    for (const Case& c : cases) {
        TPoint out;
        EXPECT_EQ(PlaceBesideFrontWindow(c.front, c.frontBeside, area, Pt(20), Pt(50),
                                         c.withSize ? &size : nullptr, &out),
                  c.answer)
            << c.what;
        if (c.answer) {
            EXPECT_EQ(out.x, c.at.x) << c.what;
            EXPECT_EQ(out.y, c.at.y) << c.what;
        }
    }
}

TEST(MivoWindow, WithoutAnotherWindowOfItsDocumentTheStandardPlace) {
    TempRef<CMivoWindow> beside(new CMivoWindow(nullptr, kMivoWindowBesideKind, kTitleList, 9));
    TempRef<CWindow> plain(new CWindow(nullptr, kMivoWindowBesideKind));
    const TPoint size(Pt(300), Pt(200));
    TPoint a, b;
    int32_t areaA = -1, areaB = -1;
    EXPECT_EQ(beside->DefaultPos(&size, &a, &areaA), plain->DefaultPos(&size, &b, &areaB));
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(areaA, areaB);
}

namespace {

// What a window shows: it answers one property, keeps one, and takes one token request.
constexpr uint32_t kShownProperty = 0x7A5001A;
constexpr int32_t kShownRequest = 77;
class CShownActor final : public CActor {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kShownProperty) return CActor::GetProperty(tag, out, parameter, flag);
        out->Set(kTypeInt32, static_cast<uintptr_t>(kept));
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kShownProperty) return CActor::SetProperty(tag, value, parameter);
        kept = value->GetInt32();
        return 0;
    }
    int32_t TokenAccessor(int32_t request, void* params) override {
        return request == kShownRequest ? 5 : CActor::TokenAccessor(request, params);
    }
    int32_t kept = 42;
};

// The class list is started, so that the window's constructor and handler are registered.
using MivoWindowRegistered = KernelTest;

} // namespace

TEST(MivoWindow, WhatTheWindowRefusesGoesToWhatItShows) {
    TempRef<CMivoWindow> window(new CMivoWindow(nullptr, kMivoWindowKind, kTitleList, 9));
    TValue out;
    EXPECT_EQ(window->GetProperty(kShownProperty, &out, nullptr, false), kStatusRefused);
    EXPECT_EQ(window->TokenAccessor(kShownRequest, nullptr), kStatusTokenRequestUnsupported);
    TempRef<CShownActor> shown(new CShownActor);
    window->SetContentToken(TToken(shown.Get(), nullptr));
    ASSERT_EQ(window->GetProperty(kShownProperty, &out, nullptr, false), 0);
    EXPECT_EQ(out.GetInt32(), 42);
    TValue seven;
    seven.Set(kTypeInt32, 7);
    EXPECT_EQ(window->SetProperty(kShownProperty, &seven, nullptr), 0);
    EXPECT_EQ(shown->kept, 7);
    EXPECT_EQ(window->TokenAccessor(kShownRequest, nullptr), 5);
    EXPECT_EQ(window->TokenAccessor(kShownRequest + 1, nullptr), kStatusTokenRequestUnsupported);
    window->SetContentToken(TToken());
}

TEST_F(MivoWindowRegistered, TheConstructorMakesAWindowOfItsKindAndTitles) {
    TGenericFunction fn = nullptr;
    const int32_t index = gConstructorList->FindConstructor(kCMivoWindowClassTag, &fn);
    ASSERT_NE(index, 0);
    ASSERT_NE(fn, nullptr);
    const std::vector<TParameterRecord>* parameters = gConstructorList->Parameters(index);
    ASSERT_NE(parameters, nullptr);
    ASSERT_EQ(parameters->size(), 12u);
    EXPECT_EQ((*parameters)[1].paramTag, kParamMivoWindowKind);
    EXPECT_EQ((*parameters)[1].defaultValue, kMivoWindowKind);
    EXPECT_EQ((*parameters)[8].paramTag, kParamMivoWindowTitleList);
    EXPECT_EQ((*parameters)[9].paramTag, kParamMivoWindowTitleFlags);
    using TMaker = CObject* (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
    const TRect frame(Pt(20), Pt(30), Pt(320), Pt(230));
    TempRef<CObject> made(
        reinterpret_cast<TMaker>(fn)(0, kMivoWindowBesideKind, reinterpret_cast<uintptr_t>(&frame),
                                     0, 0, 0, 0, 0, kTitleList, kTitleWithComponentName | 9, 0, 0));
    ASSERT_TRUE(CObject::IsA(made.Get(), kCMivoWindowClassTag));
    auto* window = static_cast<CMivoWindow*>(made.Get());
    EXPECT_EQ(window->Kind(), kMivoWindowBesideKind);
    EXPECT_EQ(window->TitleFlags(), kTitleWithComponentName | 9);
    EXPECT_EQ(window->Location(), TPoint(Pt(20), Pt(30)));
    EXPECT_EQ(window->Size(), TPoint(Pt(300), Pt(200)));
}

namespace {

int32_t ThrownStatus(const std::function<void()>& run) {
    try {
        run();
    } catch (CException* e) {
        const int32_t status = CObject::IsA(e, kCErrorExceptionClassTag)
                                   ? static_cast<CErrorException*>(e)->ErrorCode()
                                   : -1;
        e->Release();
        return status;
    }
    return 0;
}

std::string TitleProperty(CMivoWindow* window, uint32_t tag) {
    TValue out;
    if (window->GetProperty(tag, &out, nullptr, false) != 0) return "<refused>";
    TempRef<CStr> text(out.AcquireStr());
    return text ? text->ToUTF8() : "<none>";
}

} // namespace

TEST(MivoWindow, TheWindowIsItsOwnContent) {
    TempRef<CMivoWindow> window(new CMivoWindow(nullptr, kMivoWindowKind, kTitleList, 9));
    TempRef<ISorvexWindowContent> content(
        static_cast<ISorvexWindowContent*>(window->AcquireInterface(IID_ISorvexWindowContent)));
    ASSERT_TRUE(content);
    EXPECT_EQ(ThrownStatus([&] { content->Clone(); }), kStatusMivoWindowCannot);
    EXPECT_EQ(ThrownStatus([&] { content->CreateContentView(); }), kStatusMivoWindowCannot);
    EXPECT_EQ(content->MakeDefaultSelection(nullptr), static_cast<int32_t>(0x8003B038));
    EXPECT_EQ(content->AcquireWindowSite(IID_IVLUnknown), nullptr);
    TAddress address;
    EXPECT_FALSE(content->GetContentAddress(&address));
    TToken token;
    content->GetContentToken(&token);
    EXPECT_FALSE(TToken::IsToken(&token));
    TempRef<CShownActor> shown(new CShownActor);
    window->SetContentToken(TToken(shown.Get(), nullptr));
    content->GetContentToken(&token);
    EXPECT_EQ(token.Object(), shown.Get());
    window->SetContentToken(TToken());
    token = TToken();

    // The holder's active content and its one content are the window itself.
    TempRef<ISorvexWindowContentHolder> holder(static_cast<ISorvexWindowContentHolder*>(
        window->AcquireInterface(IID_ISorvexWindowContentHolder)));
    ASSERT_TRUE(holder);
    TempRef<IVLUnknown> active(holder->AcquireActiveContent(IID_ISorvexWindowContent));
    EXPECT_EQ(active.Get(), static_cast<IVLUnknown*>(content.Get()));
    TempRef<ISorvexIterateUnknown> iterator(
        static_cast<ISorvexIterateUnknown*>(holder->NewContentIterator(IID_ISorvexIterateUnknown)));
    ASSERT_TRUE(iterator);
    ASSERT_TRUE(iterator->Next());
    TempRef<IVLUnknown> current(iterator->AcquireCurrent(IID_ISorvexWindowContent));
    EXPECT_EQ(current.Get(), static_cast<IVLUnknown*>(content.Get()));
    EXPECT_FALSE(iterator->Next());
}

TEST(MivoWindow, ShownItRebuildsItsTitleAndKeepsItsPersistentIndex) {
    TempRef<CNamedMivoWindow> window(
        new CNamedMivoWindow(nullptr, kMivoWindowKind, kTitleList, kTitleWithComponentName | 9));
    // Shown as the view update scheduler shows a view: its hooks are dispatched.
    window->DispatchVisibilityChanges(true, window.Get());
    EXPECT_EQ(window->UpdateTitleCount(), 1);
    EXPECT_EQ(TitleProperty(window.Get(), kPropWindowTitle), ": Drawing");
    // Hidden, it removes its selections and leaves the title alone.
    window->DispatchVisibilityChanges(false, window.Get());
    EXPECT_EQ(window->UpdateTitleCount(), 1);
    // A sub-view that becomes visible is no reason to rebuild the title.
    window->VisibilityChanges(true, nullptr);
    EXPECT_EQ(window->UpdateTitleCount(), 1);

    window->Initialize(TAddress(), 4);
    EXPECT_EQ(window->PersListIndex(), 4);
    window->Initialize(TAddress(), 0);
    EXPECT_EQ(window->PersListIndex(), 0);
}

TEST(ContentsWindow, ItsTitlePropertyAndItsDefaultSelection) {
    TempRef<CContentsWindow> window(new CContentsWindow(nullptr, 0, nullptr, 0, 17, 0));
    EXPECT_EQ(window->Kind(), kMivoWindowKind);
    EXPECT_EQ(window->Value(), 17);
    EXPECT_TRUE(window->HasFeature(kFeatureContentsWindow));
    EXPECT_EQ(CContentsWindow::Gravity(), TPoint(Pt(3), Pt(3)));
    window->Initialize(TAddress(), 2);
    EXPECT_EQ(window->TitleFlags(), kTitleWithComponentName | kContentsWindowTitleIndex);
    EXPECT_NE(window->Layout(), nullptr);

    TValue title;
    TempRef<CStr> text(new CStr(u"Contents of Report"));
    title.AddToList(text.Get(), kTypeCStr, true);
    EXPECT_EQ(window->SetProperty(kPropContentsWindowTitle, &title, nullptr), 0);
    EXPECT_EQ(TitleProperty(window.Get(), kPropContentsWindowTitle), "Contents of Report");
    EXPECT_EQ(TitleProperty(window.Get(), kPropWindowTitle), "Contents of Report");

    TMessage message(kMsgMakeDefaultSelection, nullptr);
    EXPECT_EQ(window->MakeDefaultSelectionMsg(&message), kStatusMivoWindowCannot);
}

namespace {

// A contents view that sends the default-selection message back to its window once, and counts
// the selections it is asked for.
class CEchoingContents final : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    int32_t AquireSel(uint16_t how) override {
        ++selections;
        return CContainer::AquireSel(how);
    }
    CContentsWindow* window = nullptr;
    int echoes = 0;
    int selections = 0;
};

uintptr_t EchoDefaultSelection(CEchoingContents* self, TMessage* message) {
    ++self->echoes;
    return StatusAnswer(self->window->MakeDefaultSelectionMsg(message) == 0 ? 0x3C028 : -1);
}

TClass CEchoingContents::sClass(0x7A5F042, kCContainerClassTag, 0,
                                &CEchoingContents::RegisterClass);
void CEchoingContents::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgMakeDefaultSelection, &EchoDefaultSelection);
}

using ContentsWindowRegistered = KernelTest;

} // namespace

TEST_F(ContentsWindowRegistered, AMessageThatComesBackMakesASelectionInstead) {
    TempRef<CContentsWindow> window(new CContentsWindow(nullptr, 0, nullptr, 0, 0, 0));
    TempRef<CEchoingContents> contents(new CEchoingContents);
    contents->window = window.Get();
    window->AddSubView(contents.Get(), nullptr, 0);
    TMessage message(kMsgMakeDefaultSelection, nullptr);
    EXPECT_EQ(window->MakeDefaultSelectionMsg(&message), 0x3C028);
    EXPECT_EQ(contents->echoes, 1);
    EXPECT_EQ(contents->selections, 1);
    // A query is answered at once.
    TMessage query(kMsgMakeDefaultSelection, nullptr);
    query.MakeQuery();
    EXPECT_EQ(window->MakeDefaultSelectionMsg(&query), 0);
    EXPECT_EQ(contents->echoes, 1);
    window->RemoveSubView(contents.Get(), 0);
}

TEST(MivoWindow, WithoutRoomOnTheFirstScreenTheScreenWithTheLeastOverflow) {
    // The front window fills the first screen's area (0..1000 x 0..800 points).
    const TRect area(0, 0, Pt(1000), Pt(800));
    const TRect front(Pt(100), Pt(50), Pt(900), Pt(700));
    const TPoint size(Pt(300), Pt(200));
    struct Case {
        const char* what;
        int32_t frontArea;
        std::vector<TRect> others;
        int32_t chosen;
    };
    const Case cases[] = {
        {"the second holds it", 1, {TRect(Pt(1000), 0, Pt(2000), Pt(800))}, 2},
        // 100 points too narrow, then 50 too low: the third overflows less.
        {"least overflow",
         1,
         {TRect(Pt(1000), 0, Pt(1200), Pt(800)), TRect(Pt(2000), 0, Pt(2400), Pt(150))},
         3},
        {"equal overflows: the first",
         1,
         {TRect(Pt(1000), 0, Pt(1250), Pt(800)), TRect(Pt(2000), 0, Pt(2400), Pt(150))},
         2},
        {"front on the second screen", 2, {TRect(Pt(1000), 0, Pt(2000), Pt(800))}, 0},
        {"one screen only", 1, {}, 0},
    };
    for (const Case& c : cases) {
        TPoint out(-1, -1);
        int32_t other = -1;
        EXPECT_TRUE(PlaceBesideFrontWindow(front, false, area, Pt(20), Pt(50), &size, &out,
                                           c.frontArea, &c.others, &other))
            << c.what;
        EXPECT_EQ(other, c.chosen) << c.what;
        // Without another screen the rightmost place inside the first.
        if (c.chosen == 0) {
            EXPECT_EQ(out.x, Pt(700)) << c.what;
        }
    }
}
