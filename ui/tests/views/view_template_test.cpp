/*
 * Checks how views are made from templates and streams through a replaceable factory, and how help
 * texts are registered on a view and read back as status help or tool tip. A test factory is
 * installed before the calls and the earlier one is put back afterwards. Creation calls on CView
 * end up in that factory, which notes its arguments and answers an object chosen by the test, so
 * both the request and the handling of the answer can be checked. The last test makes the same
 * calls from a second thread.
 */
#include "ui/views/view_template.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/templates/constructor_service.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

namespace {

// A view factory that answers the object the test gives and notes what it was asked.
class TTestFactory final : public Sorvex::IConstructorService {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++count; }
    // Reaching zero destroys nothing, because the factory is a fixture member or a local variable
    // and not a heap object.
    int32_t Release() override { return --count; }
    CObject* ConstructFromResource(uint32_t key, CObject* p, TValue* parameters) override {
        resourceKey = key;
        parent = p;
        asked = parameters;
        // Without parameters givenObject and givenValue keep what an earlier call left. With them,
        // a missing element reads as null or 0. The cast requires the parameters to be a record.
        if (parameters) {
            auto* record = static_cast<TRecord*>(parameters);
            TValue* object = record->LookupElement(kElemTemplateObject);
            TValue* value = record->LookupElement(kElemTemplateValue);
            givenObject = object ? object->ObjectPayload() : nullptr;
            givenValue = value ? static_cast<uint32_t>(value->payload) : 0;
        }
        return Answer();
    }
    CObject* ConstructFromStream(TStream* s, const TResSpec*, CObject* p, TValue*) override {
        stream = s;
        parent = p;
        return Answer();
    }
    IVLUnknown* AcquireConstructor(TStream*, CTemplateFormatList*, const TGUID&) override {
        return nullptr;
    }
    CTemplateFormatList* AcquireFormatList() override { return nullptr; }

    // Both construct calls end here. The added reference goes to the caller, while made itself is
    // a plain pointer that the test must keep alive. A null made stands for a factory that
    // produced nothing.
    CObject* Answer() {
        // Without a loom every call counts as being on the main thread, so the flag tells
        // something only in the threaded test.
        onMainThread = !gLoom || gLoom->MainThread()->IsCurrentThread();
        if (made) made->AddRef();
        return made;
    }
    bool onMainThread = false;
    int32_t count = 1;
    CObject* made = nullptr; // the object answered, with a reference for the caller
    uint32_t resourceKey = 0;
    CObject* parent = nullptr;
    // Used after the call only to compare addresses, not to read the record.
    TValue* asked = nullptr;
    CObject* givenObject = nullptr;
    uint32_t givenValue = 0;
    TStream* stream = nullptr;
};

class ViewTemplate : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        previous = ExchangeViewFactory(&factory);
    }
    void TearDown() override {
        // Takes the factory out before the kernel is torn down and before the member it points to
        // is destroyed.
        ExchangeViewFactory(previous);
        KernelTest::TearDown();
    }
    TTestFactory factory;
    Sorvex::IConstructorService* previous = nullptr;
};

TEST_F(ViewTemplate, ARootWithoutTagTakesTheTemplateId) {
    TempRef<CView> owner(new CView);
    TempRef<CView> made(new CContainer);
    factory.made = made.Get();
    // This TempRef takes over the reference added by the factory, so it and made each release
    // their own.
    TempRef<CView> view(CView::CreateFromTemplate(0x4711, owner.Get(), nullptr, 0, nullptr));
    EXPECT_EQ(view.Get(), made.Get());
    EXPECT_EQ(view->Tag(), 0x4711u);
    EXPECT_EQ(factory.resourceKey, 0x4711u);
    EXPECT_EQ(factory.parent, owner.Get());
    EXPECT_EQ(factory.asked, nullptr) << "no object: the parameters go as given";

    // The same object is answered again, now with a nonzero tag, so the id 0x4712 must not
    // overwrite it.
    made->SetTag(0x99);
    TempRef<CView> tagged(CView::CreateFromTemplate(0x4712, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(tagged->Tag(), 0x99u) << "a view with its own tag keeps it";
}

TEST_F(ViewTemplate, AnObjectAndValueGoToTheFactoryInTheParameters) {
    TempRef<CView> made(new CView);
    factory.made = made.Get();
    TempRef<CView> object(new CView);
    TRecord parameters;
    // The caller's own record is handed on, with the object and the value placed in it as
    // elements.
    TempRef<CView> view(CView::CreateFromTemplate(7, nullptr, object.Get(), 42, &parameters));
    EXPECT_EQ(factory.asked, &parameters);
    EXPECT_EQ(factory.givenObject, object.Get());
    EXPECT_EQ(factory.givenValue, 42u);
    TempRef<CView> again(CView::CreateFromTemplate(7, nullptr, object.Get(), 43, nullptr));
    EXPECT_NE(factory.asked, nullptr) << "an empty record of its own";
    EXPECT_EQ(factory.givenValue, 43u);
}

TEST_F(ViewTemplate, AnAnswerOfAnotherClassIsReleasedAndRefused) {
    TempRef<CStr> made(new CStr("not a view"));
    factory.made = made.Get();
    // The first pass goes through the template call, the second through the stream call. Both must
    // refuse a string in the same way.
    for (int fromStream = 0; fromStream < 2; ++fromStream) {
        try {
            if (fromStream)
                CView::CreateFromStream(nullptr, TResSpec(), nullptr);
            else
                CView::CreateFromTemplate(5, nullptr, nullptr, 0, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (CException* e) {
            ASSERT_TRUE(e->IsA(kCConversionExceptionClassTag));
            auto* conversion = static_cast<CConversionException*>(e);
            EXPECT_EQ(conversion->SourceType(), made->Class()->tag);
            EXPECT_EQ(conversion->TargetType(), kCViewClassTag);
            // The handler owns a reference to the caught exception and has to give it back.
            e->Release();
        }
        // The factory raised the count to 2 for its caller. The refusing call must drop that
        // reference before it throws, or the string would leak.
        EXPECT_EQ(made->RefCount(), 1) << "the made object was released";
    }
    // When nothing is made the two ways differ: the template call answers null, the stream call
    // throws with source type 0.
    factory.made = nullptr;
    EXPECT_EQ(CView::CreateFromTemplate(5, nullptr, nullptr, 0, nullptr), nullptr);
    try {
        CView::CreateFromStream(nullptr, TResSpec(), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        ASSERT_TRUE(e->IsA(kCConversionExceptionClassTag));
        EXPECT_EQ(static_cast<CConversionException*>(e)->SourceType(), 0u) << "nothing made";
        e->Release();
    }
}

// ---- help texts ----

std::string Text(CStr* s) {
    // Keeps a missing text distinguishable from an empty one. Otherwise the reference passed in is
    // used up here, so the result of an Acquire call can be given directly.
    if (!s) return "<none>";
    std::string t = s->ToUTF8();
    s->Release();
    return t;
}

TEST_F(ViewTemplate, HelpTextsAnswerTheirPartsForStatusHelpAndToolTips) {
    TempRef<CView> view(new CView);
    // In the bracketed form the part before the backquote is the status help and the part after it
    // the tool tip. A plain text is a tool tip only.
    struct TCase {
        const char* text;
        const char* statusHelp;
        const char* toolTip;
    } cases[] = {
        {"[^0Saves the document`Save]", "Saves the document", "Save"},
        {"Save", "<none>", "Save"},
    };
    for (const TCase& c : cases) {
        TempRef<CStr> text(new CStr(c.text));
        // On the second pass this replaces the text registered by the first, as the view is the
        // same.
        CView::RegisterHelpTextStr(view.Get(), text.Get());
        EXPECT_EQ(Text(CView::AcquireHelpText(view.Get(), kPropStatusHelp)), c.statusHelp);
        EXPECT_EQ(Text(CView::AcquireHelpText(view.Get(), kPropToolTip)), c.toolTip);
        EXPECT_EQ(text->ToUTF8(), c.text) << "the registered text stays whole";
        TValue tip;
        // The property must give the same tool tip as the direct call; a negative result would
        // mean failure.
        ASSERT_GE(view->GetProperty(kPropToolTip, &tip, nullptr, false), 0);
        EXPECT_EQ(Text(tip.AcquireStr()), c.toolTip);
    }
    EXPECT_TRUE(view->SupportsToolTip());
    CView::RemoveHelpText(view.Get());
    EXPECT_EQ(CView::AcquireHelpText(view.Get(), kPropToolTip), nullptr);
}

TEST_F(ViewTemplate, AnEmptyHelpTextChangesNothing) {
    TempRef<CView> view(new CView);
    TempRef<CStr> empty(new CStr(""));
    CView::RegisterHelpTextStr(view.Get(), empty.Get());
    EXPECT_FALSE(view->SupportsToolTip()) << "nothing declared";
    EXPECT_EQ(CView::AcquireHelpText(view.Get(), kPropToolTip), nullptr);

    TempRef<CStr> text(new CStr("Print"));
    CView::RegisterHelpTextStr(view.Get(), text.Get());
    // An empty text does not clear the one already registered, so "Print" is still answered.
    CView::RegisterHelpTextStr(view.Get(), empty.Get());
    EXPECT_EQ(Text(CView::AcquireHelpText(view.Get(), kPropToolTip)), "Print");

    // A reference of index 0 names no string.
    CView::RegisterHelpTextRef(view.Get(), TStrListRef{700, 0}, nullptr);
    // Unlike the empty string, this registration does displace "Print".
    EXPECT_EQ(CView::AcquireHelpText(view.Get(), kPropToolTip), nullptr);
}

TEST_F(ViewTemplate, AViewTakesItsHelpTextAlongWhenItGoes) {
    auto* view = new CView;
    TempRef<CStr> text(new CStr("Tip"));
    CView::RegisterHelpTextStr(view, text.Get());
    // One reference is the TempRef's, the other is held by the registration until the view is
    // destroyed.
    EXPECT_EQ(text->RefCount(), 2);
    view->Release();
    EXPECT_EQ(text->RefCount(), 1);
}

class ViewTemplateThreads : public LoomTest {};

TEST_F(ViewTemplateThreads, AViewAskedForOnAUserThreadIsMadeOnTheMainThread) {
    TTestFactory factory;
    Sorvex::IConstructorService* previous = ExchangeViewFactory(&factory);
    TempRef<CView> made(new CView);
    factory.made = made.Get();
    CView* answer = nullptr;
    bool refused = false;
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        answer = CView::CreateFromTemplate(0x51, nullptr, nullptr, 0, nullptr);
        TempRef<CStr> other(new CStr("x"));
        // Swaps the answer for a string, so that the second call is refused.
        factory.made = other.Get();
        try {
            CView::CreateFromTemplate(0x52, nullptr, nullptr, 0, nullptr);
        } catch (CException* e) {
            refused = e->IsA(kCConversionExceptionClassTag);
            e->Release();
        }
    });
    // The thread writes to locals of this function through references, so it must have ended
    // before they are read or the factory is taken out.
    Join(t);
    t->Release();
    ExchangeViewFactory(previous);
    // Each call overwrites the flag, so this reports the last one, for 0x52.
    EXPECT_TRUE(factory.onMainThread);
    EXPECT_EQ(answer, made.Get());
    EXPECT_EQ(made->Tag(), 0x51u);
    // The pointer carries the reference that the factory added for the caller.
    if (answer) answer->Release();
    EXPECT_TRUE(refused) << "the factory's refusal comes back to the asking thread";
}

} // namespace
