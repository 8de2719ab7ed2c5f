// The drawing module's services: the named tool list's filter, the content-sensitive limits
// from their resource, the frame service and the drawing targeteer that follows the document
// selection.
#include "draw/tests/draw_fixture.h"

#include "components/kernel/mivo_component.h"
#include "components/kernel/mivo_sel.h"
#include "components/tests/host_messages.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/tests/test_domain_list.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/lists/list32.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_selection.h"
#include "runtime/application/actors/targeteer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using DrawModuleServices = DrawTest;

// Puts the default limits back whatever a test set.
struct TLimitsScope {
    ~TLimitsScope() { CDrawModule::SetContSenLimits(nullptr, 0); }
};

// Empties both targeteers when the test ends.
struct TTargetScope {
    ~TTargetScope() {
        gDocuSelTargeteer.ClearTargetPiece(true);
        gDrawTargeteer.ClearTargetPiece(true);
    }
};

// A text spread over several containers, as a text flows through frames: a token whose part
// code is a slot number lies in that slot's container; the text as a whole lies in all.
class CTestText : public CMivoComponent {
public:
    CTestText(const CObject* owner, const char*) : CMivoComponent(owner, nullptr, 0, 0) {}
    CStr* CreateDefaultName() override { return nullptr; }
    TIterator* GetContainersIterator(const TToken* filter, TToken* single, int reserved) override {
        const TValue* part = filter ? filter->PartCode() : nullptr;
        if (!part || !single)
            return CMivoComponent::GetContainersIterator(filter, single, reserved);
        TAddress address;
        Containers()->GetAt(static_cast<int32_t>(part->payload), &address, nullptr, nullptr, 0,
                            nullptr);
        address.GetAddressToken(single);
        return nullptr;
    }
};

// A selection of pieces of the text: one token per slot number; slot 0 stands for the whole
// text.
class CTestTextSel : public CMivoSel {
public:
    CTestTextSel(CTestText* text, std::vector<int32_t> slots)
        : CMivoSel(nullptr, nullptr, text, 0, nullptr), text(text), slots(std::move(slots)) {}
    void GetSelectionToken(TValue* out) override {
        TToken list;
        for (int32_t slot : slots) {
            TempRef<TValue> part(slot ? new TValue(kTypeInt32, static_cast<uint32_t>(slot))
                                      : nullptr);
            list.AddTokenToList(text, part.Get(), true, false);
        }
        out->Set(&list, true);
    }
    CTestText* text;
    std::vector<int32_t> slots;
};

// A drawing that takes the containers of other components in as itself (part 0 of its own
// cluster), which is all the walk up the container tree needs of it.
class CTestDrawing : public CDrawContents {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CTestDrawing), nullptr);
        host_messages::EnterHandler(&sClass, kMsgInstallTenant, &InstallTenant);
    }
    TClass* Class() const override { return &sClass; }
    CTestDrawing(const CObject* owner, const char*) : CDrawContents(owner, 0) {}
    static uintptr_t InstallTenant(CObject* self, TMessage* message) {
        TAddress* out = host_messages::AddressIn(message, kElemContTenantAddress);
        if (!out) return static_cast<uintptr_t>(kStatusNotHandled);
        *out = TAddress(self, 0);
        return 0;
    }
};
TClass CTestDrawing::sClass(0x7E57C842, kCDrawContentsClassTag, 1, &CTestDrawing::RegisterClass);

TEST_F(DrawModuleServices, TheNamedListAnswersTheToolsNameAndTagThroughItsFilter) {
    ASSERT_NE(module->LookupTool(kToolC, true), nullptr);
    ASSERT_NE(module->LookupTool(kToolA, true), nullptr);
    CList32* named = module->NamedTools();
    ASSERT_EQ(named->Filter(), &CDrawModule::NamedToolsFilter);

    TValue token;
    TListFilterData asked;
    asked.code = kFilterElementToken;
    asked.list = named;
    asked.index = 2; // C, after A in tag order
    asked.value = &token;
    EXPECT_TRUE(named->Filter()(&asked));
    EXPECT_EQ(token.Type(), kTypeTag);
    EXPECT_EQ(token.GetTag(), kToolC);

    // Kind 0 answers the tool's name, read from the program's string lists (not opened
    // here); an element whose tool is not active has none.
    named->InsertBefore(3, static_cast<int32_t>(kToolB), true);
    TValue name;
    asked.code = kFilterElementValue;
    asked.index = 3;
    asked.value = &name;
    EXPECT_FALSE(named->Filter()(&asked));
    named->DeleteAt(3);

    // Other kinds, and elements past the list, are not the filter's.
    asked.code = kFilterCompare;
    EXPECT_FALSE(named->Filter()(&asked));
    asked.code = kFilterElementToken;
    asked.value = &token;
    for (int32_t index : {0, 3, -1}) {
        asked.index = index;
        EXPECT_FALSE(named->Filter()(&asked)) << index;
    }
}

TEST_F(DrawModuleServices, LimitsComeFromTheFirstSixteenBytesLowByteFirst) {
    TLimitsScope restore;
    const uint8_t bytes[] = {
        0x00, 0x20, 0, 0,    0x00, 0xE0, 0, 0,    0x00,
        0x10, 0,    0, 0x00, 0xF0, 0,    0, 0xAA, 0xBB}; // a longer resource is cut
    CDrawModule::SetContSenLimits(bytes, sizeof bytes);
    TContSenLimits limits;
    CDrawModule::GetContSenLimits(&limits);
    EXPECT_EQ(limits.hLower, 0x2000);
    EXPECT_EQ(limits.hUpper, 0xE000);
    EXPECT_EQ(limits.vLower, 0x1000);
    EXPECT_EQ(limits.vUpper, 0xF000);

    // A resource shorter than the four limits, or none, gives the defaults.
    CDrawModule::SetContSenLimits(bytes, kContSenLimitsBytes - 1);
    CDrawModule::GetContSenLimits(&limits);
    EXPECT_EQ(limits.hLower, 0x4000);
    EXPECT_EQ(limits.hUpper, 0xC000);
    CDrawModule::SetContSenLimits(bytes, sizeof bytes);
    CDrawModule::ReadContSenLimits(); // the dictionary names no limits here
    CDrawModule::GetContSenLimits(&limits);
    EXPECT_EQ(limits.vLower, 0x4000);
    EXPECT_EQ(limits.vUpper, 0xC000);
}

TEST_F(DrawModuleServices, TheModuleProvidesTheFrameServiceWhileRegistered) {
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    ASSERT_NE(registry, nullptr);
    module->RegisterFrameService();
    auto* service =
        static_cast<IFrameService*>(registry->AcquireService(kFrameServiceId, IID_IFrameService));
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service, static_cast<IFrameService*>(module));
    // A frame server of the document answers its own interface, and no other.
    EXPECT_EQ(service->CreateFrameServer(document, IID_IFrameService), nullptr);
    IVLUnknown* server = service->CreateFrameServer(document, IID_IFrameServer);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->Release(), 0) << "the host held the only reference";
    service->Release();
    module->UnregisterFrameService();
    EXPECT_EQ(registry->AcquireService(kFrameServiceId, IID_IFrameService), nullptr);
    registry->Release();
    // The module's other interfaces are still its object's.
    IVLUnknown* unknown = module->AcquireInterface(IID_IVLUnknown);
    ASSERT_NE(unknown, nullptr);
    unknown->Release();
}

TEST_F(DrawModuleServices, TheDrawingTargeteerFollowsTheDocumentSelection) {
    TTargetScope clear;
    auto* selection = new CDrawSelection(contents, nullptr);
    gDocuSelTargeteer.AddObserver(module);
    gDocuSelTargeteer.SetTargetPiece(selection, nullptr);
    EXPECT_EQ(gDrawTargeteer.TargetObject(), contents) << "a drawing selection names its drawing";

    // Any other sender is passed on and changes nothing.
    EXPECT_EQ(module->TargetChanged(&gSelTargeteer, kNoticeTargetChanged), kStatusPassToBase);
    EXPECT_EQ(gDrawTargeteer.TargetObject(), contents);

    // A target that is no selection leaves no drawing.
    auto* other = new CObject;
    gDocuSelTargeteer.SetTargetPiece(other, nullptr);
    EXPECT_EQ(gDrawTargeteer.TargetObject(), nullptr);
    gDocuSelTargeteer.RemoveObserver(module);
    gDocuSelTargeteer.SetTargetPiece(selection, nullptr);
    EXPECT_EQ(gDrawTargeteer.TargetObject(), nullptr) << "no longer observed";
    gDocuSelTargeteer.ClearTargetPiece(true);
    other->Release();
    selection->Release();
}

TEST_F(DrawModuleServices, TheNamedListShowsEachToolUnderItsNameFromTheProgramsTexts) {
    TEnglishProgramResources english;
    ASSERT_NE(module->LookupTool(kToolC, true), nullptr);
    ASSERT_NE(module->LookupTool(kToolA, true), nullptr);
    CList32* named = module->NamedTools();
    struct Case {
        int32_t index;
        const char* name;
    };
    for (const Case& c : {Case{1, "Rectangle"}, Case{2, "Line"}}) { // A is kind 3, C kind 1
        TValue name;
        TListFilterData asked;
        asked.code = kFilterElementValue;
        asked.list = named;
        asked.index = c.index;
        asked.value = &name;
        ASSERT_TRUE(named->Filter()(&asked)) << c.index;
        ASSERT_EQ(name.Type(), kTypeCStr) << c.index;
        TempRef<CStr> text(name.AcquireStr());
        ASSERT_NE(text.Get(), nullptr);
        EXPECT_EQ(text->ToUTF8(), c.name);
    }
}

TEST_F(DrawModuleServices, TextInTheFramesOfOneDrawingMakesThatDrawingTheTarget) {
    TTargetScope clear;
    tenant_host::TComponentStore world; // each component heads a cluster of its own
    auto* text = world.Make<CTestText>("text");
    CDrawContents* drawing = world.Make<CTestDrawing>("drawing");
    CDrawContents* other = world.Make<CTestDrawing>("other drawing");
    const int32_t first = world.Install(text, drawing);
    const int32_t second = world.Install(text, drawing);
    const int32_t elsewhere = world.Install(text, other);
    gDocuSelTargeteer.AddObserver(module);
    struct Case {
        std::vector<int32_t> slots;
        CDrawContents* drawing;
        const char* what;
    };
    const Case cases[] = {
        {{first}, drawing, "one container in the drawing"},
        {{first, second}, drawing, "two containers in the same drawing"},
        {{elsewhere}, other, "a container in the other drawing"},
        {{first, elsewhere}, nullptr, "containers in two drawings"},
        {{}, nullptr, "nothing selected"},
        {{0}, drawing, "the whole text: its first container inside a drawing"},
    };
    for (const Case& c : cases) {
        auto* selection = new CTestTextSel(text, c.slots);
        gDocuSelTargeteer.SetTargetPiece(selection, nullptr);
        EXPECT_EQ(gDrawTargeteer.TargetObject(), c.drawing) << c.what;
        gDocuSelTargeteer.ClearTargetPiece(true);
        selection->Release();
    }
    gDocuSelTargeteer.RemoveObserver(module);
}

TEST_F(DrawModuleServices, TheTargeteerActionWaitsForTheDesktop) {
    ASSERT_EQ(gDesktop, nullptr);
    TRegisterDrawTargeteerAction action;
    EXPECT_FALSE(action.DoStartup());
    EXPECT_TRUE(action.IsLinked()) << "offered again at the next start-up point";
    action.RemoveFromList();
}

} // namespace
