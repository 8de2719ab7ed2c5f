/*
 * Builds windows from the program's templates and compares what comes out, such as tags, sizes,
 * texts and button answers, with what each template should give; the later tests check how a close
 * signal fires and ends a wait. The template tests share a fixture that replaces the global point
 * scale before creating the template provider and takes both down in the opposite order. A window
 * is made by CWindow::CreateFromTemplate, and its parts are then found by tag and checked for
 * their class before a cast. The signal tests wait on the main thread through a replaceable pump,
 * or on a second thread that the main thread wakes by closing the window.
 */
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "core/templates/ui_point_scale.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/threads/signal.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/windows/close_window_signal.h"
#include "ui/views/container.h"
#include "ui/scripts/script.h"
#include "ui/views/controls/controls.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/views/view_template.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <memory>
#include <string>

namespace {

// One in 16.16 fixed point, the form the scale factors take: the upper 16 bits are the whole part.
constexpr int32_t kOne = 0x10000;

void OneToOne(Sorvex::TPoint<int32_t>* factors) {
    *factors = {kOne, kOne};
}

// The program's templates with points taken as pixels.
class WindowTemplateTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The global scale is remembered and replaced before the templates exist, so nothing read
        // through them can use the real desktop's scale. TearDown drops the templates first and
        // only then puts the old scale back.
        previousScale = gUIPointToPixel;
        gUIPointToPixel = &OneToOne;
        templates = std::make_unique<TProgramTemplates>();
    }
    void TearDown() override {
        templates.reset();
        gUIPointToPixel = previousScale;
        KernelTest::TearDown();
    }
    // Gives null both when the tag is missing and when it belongs to a view of another class, so
    // the cast is reached only for a real push button. Callers must test the result.
    static CPushButton* Button(CWindow* window, uint32_t tag) {
        CView* view = window->FindSubViewWithTag(tag, nullptr, 0);
        return view && view->IsA(kCPushButtonClassTag) ? static_cast<CPushButton*>(view) : nullptr;
    }
    // Drops the 16 fraction bits, so 0x1400000 gives 320. A negative value with a fraction goes to
    // the next lower whole number.
    static int32_t Whole(Fixed v) { return v >> 16; }

    std::unique_ptr<TProgramTemplates> templates;
    TUIPointToPixelHook previousScale = nullptr;
};

TEST_F(WindowTemplateTest, TheAlertTemplatesMakeWindowsWithTheirTextViewAndButtons) {
    struct Case {
        uint32_t templateId;
        int32_t width, height;
        bool second;
    };
    const Case cases[] = {
        {0x67077, 320, 112, true},
        {0x67137, 480, 240, true},
        {0x9F0A7, 320, 112, false},
        {0x9F0B7, 480, 320, false},
    };
    TempRef<CView> owner(new CView);
    for (const Case& c : cases) {
        // The second argument is the parent and the third the owner. Only an owner is given here,
        // so the window knows its owner but has no superview.
        TempRef<CWindow> window(
            CWindow::CreateFromTemplate(c.templateId, nullptr, owner.Get(), 0, nullptr));
        ASSERT_TRUE(window) << std::hex << c.templateId;
        EXPECT_EQ(window->Tag(), c.templateId) << "a root without a tag takes the template's";
        EXPECT_EQ(window->Kind(), 1);
        EXPECT_TRUE(window->TakesDialogKeys());
        EXPECT_EQ(window->OwnerObject(), owner.Get());
        EXPECT_EQ(window->SuperView(), nullptr);
        EXPECT_EQ(Whole(window->Size().x), c.width);
        EXPECT_EQ(Whole(window->Size().y), c.height);
        // The text view and one or two buttons: 3 subviews for the cautions with Cancel, 2 for
        // those with OK alone.
        EXPECT_EQ(window->SubViewCount(), c.second ? 3 : 2);

        CView* text = window->FindSubViewWithTag(0x67067, nullptr, 0);
        ASSERT_NE(text, nullptr);
        // An ASSERT, since the text is reached through a cast that is valid only for this class.
        ASSERT_TRUE(text->IsA(kCStaticTextClassTag));
        EXPECT_EQ(text->SuperView(), window.Get());
        EXPECT_TRUE(static_cast<CStaticText*>(text)->Text().IsEmpty());
        EXPECT_EQ(Whole(text->Location().x), 12);
        EXPECT_EQ(Whole(text->Location().y), 12);

        CPushButton* first = Button(window.Get(), 0x71014);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->Answer(), 1);
        EXPECT_TRUE(first->IsDefault());
        EXPECT_EQ(first->Title().ToUTF8(), "OK");
        EXPECT_EQ(Whole(first->Size().x), 88);
        CPushButton* second = Button(window.Get(), 0x71024);
        // With a single button the lookup must find nothing, and the checks on a second button are
        // skipped for this case.
        if (!c.second) {
            EXPECT_EQ(second, nullptr);
            continue;
        }
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->Answer(), 2);
        EXPECT_FALSE(second->IsDefault());
        EXPECT_EQ(second->Title().ToUTF8(), "Cancel");
    }
}

TEST_F(WindowTemplateTest, TheSavingQuestionsCarryTheirTextsAndAnswers) {
    struct Case {
        uint32_t templateId;
        const char* text;
        // The order matters: the entry at each index is looked up under the tag at the same index
        // in the list of tags below.
        std::vector<std::pair<const char*, int16_t>> buttons; // title, answer
    };
    // Cancel answers 2 everywhere, so that Escape cancels; the new format is the default.
    const Case cases[] = {
        {0x9F067, "Save the document as:", {{"OK", 1}, {"Cancel", 2}}},
        {0x1451117, "Vorlano 1 wrote", {{"Old Format", 1}, {"New Format", 3}, {"Cancel", 2}}},
        {0x1451127, "Vorlano 2 wrote", {{"Old Format", 1}, {"New Format", 3}, {"Cancel", 2}}},
        {0x1451167, "Vorlano 3 wrote", {{"Old Format", 1}, {"New Format", 3}, {"Cancel", 2}}},
    };
    TempRef<CView> owner(new CView);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateId);
        TempRef<CWindow> window(
            CWindow::CreateFromTemplate(c.templateId, nullptr, owner.Get(), 0, nullptr));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->SubViewCount(), static_cast<int32_t>(c.buttons.size()) + 1);
        CView* text = window->FindSubViewWithTag(0x67067, nullptr, 0);
        ASSERT_TRUE(text && text->IsA(kCStaticTextClassTag));
        // rfind with a start of 0 can match only at the very beginning, so a result of 0 means
        // that the text starts with the expected words. The rest of the text may change freely.
        EXPECT_EQ(static_cast<CStaticText*>(text)->Text().ToUTF8().rfind(c.text, 0), 0u);
        // The tag says which place a button has, not what it answers. With two buttons 0x71024 is
        // Cancel and answers 2; with three it is New Format and answers 3, and Cancel moves to
        // 0x191817.
        const uint32_t tags[] = {0x71014, 0x71024, 0x191817};
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            CPushButton* button = Button(window.Get(), tags[i]);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->Title().ToUTF8(), c.buttons[i].first);
            EXPECT_EQ(button->Answer(), c.buttons[i].second);
        }
    }
}

TEST_F(WindowTemplateTest, TheOrderOfDoubleSidedPrintingOffersItsFourOrdersAndCancel) {
    TempRef<CView> owner(new CView);
    TempRef<CWindow> window(CWindow::CreateFromTemplate(0xBA017, nullptr, owner.Get(), 0, nullptr));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Title().ToUTF8(), "Print on Both Sides");
    // The text view and the five buttons listed below.
    EXPECT_EQ(window->SubViewCount(), 6);
    CView* text = window->FindSubViewWithTag(0x67067, nullptr, 0);
    ASSERT_TRUE(text && text->IsA(kCStaticTextClassTag));
    EXPECT_EQ(static_cast<CStaticText*>(text)->Text().ToUTF8().rfind("The odd pages", 0), 0u);
    const struct {
        uint32_t tag; // the order's code
        const char* title;
        int32_t answer;
        bool isDefault;
    } buttons[] = {
        {0x50724646, "Both Forwards", 3, true},    // 'PrFF'
        {0x50724642, "Backs Reversed", 4, false},  // 'PrFB'
        {0x50724246, "Fronts Reversed", 5, false}, // 'PrBF'
        {0x50724242, "Both Reversed", 6, false},   // 'PrBB'
        {0x71024, "Cancel", 2, false},
    };
    // Kept as fixed-point values, so the edges are compared exactly and no fraction is lost before
    // the comparison.
    const Fixed width = window->Size().x;
    const Fixed height = window->Size().y;
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.title);
        CPushButton* button = Button(window.Get(), b.tag);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->Title().ToUTF8(), b.title);
        EXPECT_EQ(button->Answer(), b.answer);
        EXPECT_EQ(button->IsDefault(), b.isDefault);
        // Every button lies inside the window.
        EXPECT_LE(button->Location().x + button->Size().x, width);
        EXPECT_LE(button->Location().y + button->Size().y, height);
    }
}

// The page setup's fields and its printer's button carry help texts from the program's string
// list: the hint first, the text the balloon shows second; its labels carry none.
TEST_F(WindowTemplateTest, ThePageSetupsControlsCarryTheirHintsAndHelpTexts) {
    TempRef<CView> owner(new CView);
    TempRef<CWindow> window(
        CWindow::CreateFromTemplate(0x332047, nullptr, owner.Get(), 0, nullptr));
    ASSERT_TRUE(window);
    // The two placeholder answers tell a missing view from a view without a help text, so a
    // failing comparison shows which of them happened.
    const auto help = [&](uint32_t tag, uint32_t part) -> std::string {
        CView* view = window->FindSubViewWithTag(tag, nullptr, 0);
        if (!view) return "<no view>";
        TempRef<CStr> text(CView::AcquireHelpText(view, part));
        return text ? text->ToUTF8() : "<none>";
    };
    const struct {
        uint32_t tag;
        const char* hint;
        const char* start; // how the help text starts
    } cases[] = {
        {0x33202A, "Paper", "The size of paper"},
        {0xB504A, "Scale", "How large the pages"},
        {0xB512A, "Left margin", "The room between the paper's left edge"},
        {0xB513A, "Top margin", "The room between the paper's top edge"},
        {0xB514A, "Right margin", "The room between the paper's right edge"},
        {0xB515A, "Bottom margin", "The room between the paper's bottom edge"},
        {0x332147, "Printer settings", "Shows the printer's own settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        EXPECT_EQ(help(c.tag, kPropStatusHelp), c.hint);
        EXPECT_EQ(help(c.tag, kPropToolTip).rfind(c.start, 0), 0u) << help(c.tag, kPropToolTip);
    }
    EXPECT_EQ(help(0x332127, kPropToolTip), "<none>") << "a label";
    EXPECT_EQ(help(0x71014, kPropToolTip), "<none>") << "OK";
    // The layout's page setup shares them.
    TempRef<CWindow> layout(
        CWindow::CreateFromTemplate(0x14BB8D7, nullptr, owner.Get(), 0, nullptr));
    ASSERT_TRUE(layout);
    // The other window uses the same tag for its scale field, and so must give the same hint.
    CView* scale = layout->FindSubViewWithTag(0xB504A, nullptr, 0);
    ASSERT_TRUE(scale);
    TempRef<CStr> hint(CView::AcquireHelpText(scale, kPropStatusHelp));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->ToUTF8(), "Scale");
}

TEST_F(WindowTemplateTest, DimensionsFollowTheDesktopsScale) {
    // Only the horizontal factor is doubled, so the template's 320 by 112 becomes 640 by 112.
    // Unequal factors would also expose a mix-up of the two directions. TearDown puts the earlier
    // scale back.
    gUIPointToPixel = [](Sorvex::TPoint<int32_t>* factors) { *factors = {2 * kOne, kOne}; };
    // A factory of its own: the one of the fixture has read nothing yet, but keep it apart.
    TProgramTemplates scaled;
    TempRef<CWindow> window(CWindow::CreateFromTemplate(0x9F0A7, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(Whole(window->Size().x), 640);
    EXPECT_EQ(Whole(window->Size().y), 112);
}

TEST_F(WindowTemplateTest, AWindowWithAParentEntersItAndItsViewsStayItsOwn) {
    TempRef<CContainer> parent(new CContainer);
    TempRef<CWindow> window(
        CWindow::CreateFromTemplate(0x67077, parent.Get(), nullptr, 0, nullptr));
    EXPECT_EQ(window->SuperView(), parent.Get());
    EXPECT_EQ(parent->SubViewCount(), 1);
    // The window's text and two buttons are counted in the window, while the parent gained just
    // the one subview.
    EXPECT_EQ(window->SubViewCount(), 3);
    // Closing also takes the window out of its parent, although the test still holds a reference
    // to it.
    window->CloseWindow(0);
    EXPECT_EQ(parent->SubViewCount(), 0);
}

TEST_F(WindowTemplateTest, AMissingTemplateOrOneThatMakesNoWindowIsRefused) {
    EXPECT_ERROR_STATUS(CWindow::CreateFromTemplate(0x7E0B0001, nullptr, nullptr, 0, nullptr),
                        kStatusTemplateNotFound);
    // A view that is no window: a test factory answers a plain view.
    class TPlainViews final : public Sorvex::IConstructorService {
    public:
        IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
        // The factory lives on the stack, so its reference count is a fixed 1 and a Release cannot
        // delete it.
        int32_t AddRef() override { return 1; }
        int32_t Release() override { return 1; }
        CObject* ConstructFromResource(uint32_t, CObject*, TValue*) override {
            // A container is a valid object but no window, so the construction succeeds and the
            // refusal has to come from the check on what was made.
            return new CContainer;
        }
        CObject* ConstructFromStream(TStream*, const TResSpec*, CObject*, TValue*) override {
            return nullptr;
        }
        IVLUnknown* AcquireConstructor(TStream*, CTemplateFormatList*, const TGUID&) override {
            return nullptr;
        }
        CTemplateFormatList* AcquireFormatList() override { return nullptr; }
    } plain;
    // The exchange gives back the factory in use until now. It must be set again before this local
    // one goes out of scope, which is why the exception is caught here and not left to leave the
    // test.
    Sorvex::IConstructorService* before = ExchangeViewFactory(&plain);
    bool refused = false;
    try {
        CWindow::CreateFromTemplate(0x67077, nullptr, nullptr, 0, nullptr);
    } catch (CException* e) {
        // Only a conversion exception counts as the refusal; another CException is released but
        // leaves the flag false.
        refused = e->IsA(kCConversionExceptionClassTag);
        e->Release();
    }
    ExchangeViewFactory(before);
    EXPECT_TRUE(refused);
}

TEST_F(WindowTemplateTest, AResourceSpecificationOrIdConvertsToItsScript) {
    // With data, the value is set from that many bytes; without it, the number itself is the
    // payload. This lets one helper build both a specification and a plain key.
    const auto convert = [](uint32_t type, uintptr_t payload, const void* data, int16_t size) {
        TValue named;
        if (data)
            named.Set(type, data, size, false);
        else
            named.Set(type, payload);
        return TempRef<TValue>(named.Convert(kCScriptClassTag));
    };
    TResSpec spec;
    spec.id = 712;
    TempRef<TValue> found(convert(kTypeResSpec, 0, &spec, sizeof spec));
    ASSERT_TRUE(found);
    CObject* script = found->ObjectPayload();
    ASSERT_TRUE(CObject::IsA(script, kCScriptClassTag));
    EXPECT_TRUE(static_cast<CScript*>(script)->HasHandler(kScriptEventSetup, 0));
    // A specification or a dictionary key that names no script gives an empty value.
    spec.id = 9999;
    TempRef<TValue> none(convert(kTypeResSpec, 0, &spec, sizeof spec));
    ASSERT_TRUE(none);
    // A conversion that finds no script still returns a value object, only an empty one. Callers
    // therefore have to look at IsEmpty and not just at the pointer.
    EXPECT_TRUE(none->IsEmpty());
    TempRef<TValue> noKey(convert(0x19E000, 0x7FFF0001u, nullptr, 0));
    ASSERT_TRUE(noKey);
    EXPECT_TRUE(noKey->IsEmpty());
}

TEST_F(WindowTemplateTest, ButtonsOfATemplateAreEnabledAsTheirScriptsSay) {
    TempRef<CWindow> window(CWindow::CreateFromTemplate(0x67147, nullptr, nullptr, 0, nullptr));
    ASSERT_TRUE(window);
    CPushButton* ok = Button(window.Get(), 0x71014);
    CPushButton* cancel = Button(window.Get(), 0x71024);
    ASSERT_TRUE(ok && cancel);
    ASSERT_NE(ok->Script(), nullptr);
    ASSERT_NE(cancel->Script(), nullptr);
    EXPECT_TRUE(ok->Script()->HasHandler(kScriptEventSetup, 0));
    // Read as the program reads it: the button's platform part holds the state when it has one.
    const auto unavailable = [](CControl* control) {
        TValue v;
        EXPECT_EQ(control->HandleGetProp(kPropUnavailable, &v, nullptr, false), 0);
        return v.GetBoolean();
    };
    // OK starts out disabled; the set-up of each button runs its script.
    TValue yes(kTypeBoolean, uintptr_t{1});
    // OK is disabled by hand and Cancel left enabled, the reverse of what their scripts set. Setup
    // then has to change both, OK to enabled and Cancel to unavailable, so a script that did not
    // run would show on either button.
    ok->HandleSetProp(kPropUnavailable, &yes, nullptr);
    EXPECT_TRUE(unavailable(ok));
    EXPECT_FALSE(unavailable(cancel));
    ok->Setup(0);
    cancel->Setup(0);
    EXPECT_FALSE(unavailable(ok));
    EXPECT_TRUE(unavailable(cancel));
    // The other cautions' buttons carry no script.
    TempRef<CWindow> plain(CWindow::CreateFromTemplate(0x67077, nullptr, nullptr, 0, nullptr));
    // The same tag in another template, which shows that the script comes with the template and
    // not with the button's tag.
    EXPECT_EQ(Button(plain.Get(), 0x71014)->Script(), nullptr);
}

TEST_F(WindowTemplateTest, ControlsTakeTitlesAndTheDefaultAsProperties) {
    TempRef<CWindow> window(CWindow::CreateFromTemplate(0x67077, nullptr, nullptr, 0, nullptr));
    CPushButton* first = Button(window.Get(), 0x71014);
    CPushButton* second = Button(window.Get(), 0x71024);
    ASSERT_TRUE(first && second);
    TempRef<CStr> title(new CStr("Delete"));
    TValue titleValue(title.Get(), kTypeCStr);
    // A new title answers that it changed something; the same title again does not.
    EXPECT_EQ(first->SetProperty(kPropControlTitle, &titleValue, nullptr), kStatusChanged);
    EXPECT_EQ(first->Title().ToUTF8(), "Delete");
    EXPECT_EQ(first->SetProperty(kPropControlTitle, &titleValue, nullptr), 0);
    TValue no(kTypeBoolean, uintptr_t{0}), yes(kTypeBoolean, uintptr_t{1});
    // The default is moved in two steps, off the first button and onto the second. Unlike a new
    // title, these changes answer 0.
    EXPECT_EQ(first->SetProperty(kPropDefaultButton, &no, nullptr), 0);
    EXPECT_EQ(second->SetProperty(kPropDefaultButton, &yes, nullptr), 0);
    EXPECT_FALSE(first->IsDefault());
    EXPECT_TRUE(second->IsDefault());
    TValue answer;
    EXPECT_EQ(second->GetProperty(kPropDefaultButton, &answer, nullptr, false), 0);
    EXPECT_TRUE(answer.GetBoolean());
    // The title is read back as a property too, so the new text is confirmed both there and
    // through Title().
    TValue read;
    EXPECT_EQ(first->GetProperty(kPropControlTitle, &read, nullptr, false), 0);
    TempRef<CStr> readText(read.AcquireStr());
    ASSERT_TRUE(readText);
    EXPECT_EQ(readText->ToUTF8(), "Delete");
    // A title that is no text is refused and the old one stays.
    EXPECT_NE(first->SetProperty(kPropControlTitle, nullptr, nullptr), 0);
    EXPECT_EQ(first->Title().ToUTF8(), "Delete");
}

TEST_F(WindowTemplateTest, TheWindowHoldsItsData) {
    TempRef<CWindow> window(CWindow::CreateFromTemplate(0x9F0A7, nullptr, nullptr, 0, nullptr));
    TempRef<CView> data(new CView);
    // Only the difference matters, so the test does not depend on how many references a new view
    // starts with.
    const int32_t before = data->RefCount();
    window->SetWindowData(data.Get());
    EXPECT_EQ(window->WindowData(), data.Get());
    EXPECT_EQ(data->RefCount(), before + 1);
    // Drops the test's reference to the window. The window's end must then give back the one it
    // took on its data, or the count would stay one too high.
    window.Clear();
    EXPECT_EQ(data->RefCount(), before) << "the window's reference goes with it";
}

// ---- close signals ----

class CloseSignalTest : public KernelTest {
protected:
    void TearDown() override {
        CCloseWindowSignal::SetPumpHook(previousPump);
        KernelTest::TearDown();
    }
    // Runs when the fixture is constructed, so no pump is set when a test begins, and the earlier
    // one is kept for TearDown to put back.
    CCloseWindowSignal::TPumpHook previousPump = CCloseWindowSignal::SetPumpHook(nullptr);
};

TEST_F(CloseSignalTest, ClosingTheWindowOrItsEndFiresTheSignal) {
    // Each round uses one of the two ways for a window to end: an explicit close, or the last
    // reference going without one. The signal must fire in both, or a waiting caller would hang.
    for (bool closeIt : {true, false}) {
        TempRef<CWindow> window(new CWindow(nullptr, 1));
        TempRef<CCloseWindowSignal> signal(new CCloseWindowSignal(window.Get()));
        EXPECT_EQ(signal->Window(), window.Get());
        EXPECT_EQ(window->FindBehavior(kCCloseWindowSignalClassTag), signal.Get());
        EXPECT_FALSE(signal->Closed());
        EXPECT_TRUE(signal->Signal()->Pending());
        if (closeIt)
            window->CloseWindow(0);
        else
            window.Clear(); // a window that dies unclosed
        // The test's own reference keeps the signal alive past the window, so it can still be
        // asked after the window is gone.
        EXPECT_TRUE(signal->Closed());
        EXPECT_FALSE(signal->Signal()->Pending());
        // No pump is set at this point, and none is needed, because the signal has already fired.
        signal->Wait(); // returns at once
    }
}

// Tells the test which window the pump was given. It is static and outlives a test, so it is
// cleared before use.
CWindow* sPumped = nullptr;
void ClosingPump(CWindow* window, CCloseWindowSignal*) {
    sPumped = window;
    window->CloseWindow(1);
}
void IdlePump(CWindow* window, CCloseWindowSignal*) {
    sPumped = window;
}

TEST_F(CloseSignalTest, TheMainThreadWaitsThroughThePumpAndNeverForEver) {
    sPumped = nullptr;
    TempRef<CWindow> window(new CWindow);
    TempRef<CCloseWindowSignal> signal(new CCloseWindowSignal(window.Get()));
    // The pump must be in place before Wait, which calls it on the main thread to get the window
    // closed.
    CCloseWindowSignal::SetPumpHook(&ClosingPump);
    signal->Wait();
    EXPECT_EQ(sPumped, window.Get());
    EXPECT_TRUE(signal->Closed());
    EXPECT_EQ(window->Closes(), 1);

    // A pump that leaves the window open, or none: the window is closed, the wait ends.
    for (auto pump : {&IdlePump, static_cast<CCloseWindowSignal::TPumpHook>(nullptr)}) {
        TempRef<CWindow> other(new CWindow);
        TempRef<CCloseWindowSignal> otherSignal(new CCloseWindowSignal(other.Get()));
        CCloseWindowSignal::SetPumpHook(pump);
        otherSignal->Wait();
        EXPECT_TRUE(otherSignal->Closed());
        // Here Wait itself must have closed the window, and exactly once, because neither the idle
        // pump nor the absent one did.
        EXPECT_EQ(other->Closes(), 1);
    }
}

class CloseSignalThreads : public LoomTest {};

TEST_F(CloseSignalThreads, AnotherThreadWaitsUntilTheMainThreadClosesTheWindow) {
    TempRef<CWindow> window(new CWindow);
    TempRef<CCloseWindowSignal> signal(new CCloseWindowSignal(window.Get()));
    bool waited = false;
    // The thread's function refers to locals of this test, so the thread has to be joined before
    // the test ends.
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        signal->Wait();
        waited = signal->Closed();
    });
    // The thread is waiting: the window is still open.
    ASSERT_TRUE(YieldUntil([&] { return signal->Signal()->HasWaiter(t); }));
    // The wait has been seen to begin by now. Without that step the close could come first, Wait
    // would return at once, and the test would prove nothing about waking a thread.
    EXPECT_FALSE(waited);
    window->CloseWindow(0);
    // waited is written by the other thread, so it is read again only after the join.
    Join(t);
    t->Release();
    EXPECT_TRUE(waited);
    EXPECT_EQ(window->Closes(), 1) << "the waiting thread closed nothing itself";
}

} // namespace
