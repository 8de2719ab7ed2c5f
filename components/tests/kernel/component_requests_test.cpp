// What a component answers to token requests, to the messages that open it, recalculate it and
// ask a view of it for an export, its icon and name, and how a new name reaches the formulas.
#include "components/kernel/component_formulas.h"
#include "components/kernel/mivo_component.h"
#include "components/tests/host_messages.h"
#include "components/tests/named_component.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/tests/exception_expect.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "storage/item_addresses/address.h"
#include "components/kernel/containers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace component_requests_test {

using named_component::NamedComponentTest;

// Drives a component through token requests, property calls and messages, and checks both the
// status it returns and what reaches its partners. A witness actor that records messages plays
// those partners: the calculation service, the window of named elements and an exported view. The
// helpers that install the witness save the earlier hooks and put them back when destroyed, so a
// helper has to stay in scope while the component is being called. Messages name their target by a
// token in kElemContTarget, which the component compares with itself before it acts.
constexpr uint32_t kMsgOpen = 0x7D080;
constexpr uint32_t kMsgRecalcThisComp = 0x1454880;
constexpr uint32_t kMsgRecalcAllFormulas = 0x145A044;
constexpr uint32_t kElemExportView = 0x14548C7;
constexpr uint32_t kElemActorResult = 0x71017;
constexpr uint32_t kElemAllFormulas = 0x145A0A7;
constexpr uint32_t kTypeNamedElement = 0x1499000;
// Written as unsigned and cast, because a code with the high bit set does not fit a positive
// int32_t; the status is negative.
constexpr int32_t kStatusNotOpenable = static_cast<int32_t>(0x81454818);

// Stands for the calculation service (and for a view): it keeps the messages it gets, and the
// names it was told of.
class CWitness : public CActor {
public:
    static TClass sClass;
    // Both messages end in the same handler, so one class can serve as calculation service for the
    // first and as window for the second.
    static void RegisterClass() {
        host_messages::EnterHandler(&sClass, kMsgRecalcAllFormulas, &Keep);
        host_messages::EnterHandler(&sClass, 0x66044, &Keep);
    }
    TClass* Class() const override { return &sClass; }
    CWitness() : CActor(nullptr) {}
    // Records the tag, the target and the flag of the message. The answer 7 differs from the plain
    // success status 0, so a test can tell that the witness's own answer was passed on.
    static uintptr_t Keep(CObject* self, TMessage* message) {
        auto* witness = static_cast<CWitness*>(self);
        witness->tags.push_back(message->MessageTag());
        TempRef<TValue> target(message->LookupElement(kElemContTarget));
        witness->target = target ? target->ObjectPayload() : nullptr;
        TempRef<TValue> all(message->LookupElement(kElemAllFormulas));
        // A missing element counts as true, so a test that finds false knows that the sender
        // really wrote it.
        witness->all = all ? all->GetBoolean() : true;
        return 7;
    }
    std::vector<uint32_t> tags;
    CObject* target = nullptr;
    bool all = true;
    std::vector<std::string> events;
};
TClass CWitness::sClass(ClassId(0xF3741), kCActorClassTag, 0, &CWitness::RegisterClass);

// The witness installed as the calculation service while it lives.
class TWitnessService {
public:
    // The hooks are lambdas without captures and reach the witness through the static sService,
    // which is therefore set before they are installed.
    TWitnessService() {
        sService = &witness;
        before = SetComponentFormulaCalls(
            {[]() -> CObject* { return sService; },
             [](CObject* s, CMivoComponent*) {
                 static_cast<CWitness*>(s)->events.push_back("validate");
             },
             [](CObject* s, CMivoComponent*, CStr* old) {
                 static_cast<CWitness*>(s)->events.push_back("renamed from " + old->ToUTF8());
             }});
    }
    // The hooks are put back first, so none of them can hand out a cleared service.
    ~TWitnessService() {
        SetComponentFormulaCalls(before);
        sService = nullptr;
    }
    CWitness witness;

private:
    // Shared by all instances, so only one service may live at a time: a second would replace the
    // pointer and clear it for the first on its way out.
    static inline CObject* sService = nullptr;
    TComponentFormulaCalls before;
};

// A component that answers a view of itself for a target it accepts.
class CExporting : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    CExporting(const CObject* owner, CObject* view_)
        : CMivoComponent(owner, nullptr, 0, 0), view(view_) {}
    CStr* CreateDefaultName() override { return nullptr; }
    // Answers the one tag itself and leaves the others to the base class. Without a view, or with
    // a parameter that is missing or no token, it refuses and leaves out untouched; the null check
    // has to precede IsToken.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != 0x65042) return CMivoComponent::GetProperty(tag, out, parameter, flag);
        if (!view || !parameter || !TToken::IsToken(parameter)) return kStatusPropertyRefused;
        out->Set(view, 0x65042);
        return 0;
    }
    // Owned by the test. Setting it to null turns later requests for it into refusals.
    CObject* view;
};
TClass CExporting::sClass(ClassId(0xF3742), kCMivoComponentClassTag, 0, &CExporting::RegisterClass);

class ComponentRequestsTest : public NamedComponentTest {};

// Goes through three requests, each with a case that is answered and one that is not: a piece by
// class, the container of the whole or of a part, and the token of a slot.
TEST_F(ComponentRequestsTest, TokenRequestsNameTheComponentItsDocumentAndItsSlots) {
    CMivoComponent* component = Make();
    TToken piece;
    TTokPieceParams asPiece{nullptr, kCMivoComponentClassTag, &piece};
    ASSERT_EQ(component->HandleTokenAccessor(kTokRequestPiece, &asPiece), 0);
    EXPECT_EQ(piece.Object(), component);
    EXPECT_EQ(piece.PartCode(), nullptr);
    TTokPieceParams otherClass{nullptr, 0x7D0CA, &piece};
    EXPECT_EQ(component->HandleTokenAccessor(kTokRequestPiece, &otherClass),
              kStatusTokenRequestUnsupported);

    TToken enclosing;
    TTokContainerParams around{nullptr, &enclosing};
    ASSERT_EQ(component->HandleTokenAccessor(kTokRequestContainer, &around), 0);
    EXPECT_EQ(enclosing.Object(), document);
    // Only the component as a whole has the document around it; the same request with a part is
    // not answered.
    TValue part(kTypeInt32, 3);
    TTokContainerParams aroundPart{&part, &enclosing};
    EXPECT_EQ(component->HandleTokenAccessor(kTokRequestContainer, &aroundPart),
              kStatusTokenRequestUnsupported);

    // The slot's address part stands for the component once it has containers.
    TToken slotToken;
    TTokAddressParams slot{0x80000001, &slotToken};
    EXPECT_EQ(component->HandleTokenAccessor(kTokRequestSlotToken, &slot),
              kStatusTokenRequestUnsupported);
    // The very same slot request is refused before this call and answered after it, so the answer
    // depends on the containers being there.
    component->MakeContainers(0);
    ASSERT_EQ(component->HandleTokenAccessor(kTokRequestSlotToken, &slot), 0);
    EXPECT_EQ(slotToken.Object(), component);
    // The index is 1 again, as in the slot's part, but a generic address is not a slot even now
    // that slot 1 exists.
    TTokAddressParams generic{0x90000001, &slotToken};
    EXPECT_EQ(component->HandleTokenAccessor(kTokRequestSlotToken, &generic),
              kStatusTokenRequestUnsupported);
}

// A slot's part still means the component as a whole, so it compares as equal. A generic part or a
// plain index names something else, and a token of another component never matches.
TEST_F(ComponentRequestsTest, ATokenOfTheComponentOrOfOneOfItsSlotsIsEqual) {
    CMivoComponent* component = Make();
    CMivoComponent* other = Make();
    TValue slotPart(kTypeAddressPart, 0x80000002);
    TValue genericPart(kTypeAddressPart, 0x90000002);
    TValue index(kTypeInt32, 2);
    struct Case {
        CMivoComponent* named;
        TValue* part;
        int32_t status;
    };
    const Case cases[] = {
        {component, nullptr, 0},
        {component, &slotPart, 0},
        {component, &genericPart, kStatusTokenRequestUnsupported},
        {component, &index, kStatusTokenRequestUnsupported},
        {other, nullptr, kStatusTokenRequestUnsupported},
    };
    for (const Case& c : cases) {
        const TToken token(c.named, c.part);
        // The relation starts at 0, which shows below that a refused request leaves it alone,
        // while an accepted one sets it to 1.
        TTokRelationParams relation{nullptr, 0, &token, 0};
        EXPECT_EQ(component->HandleTokenAccessor(kTokRequestRelation, &relation), c.status);
        EXPECT_EQ(relation.relation, c.status == 0 ? 1 : 0);
    }
}

TEST_F(ComponentRequestsTest, IconAndNameComeFromTheListEntry) {
    CMivoComponent* component = Make();
    List()->SetComponentName(component->ComponentIndex(), CStr(u"Sales"));
    TValue out;
    ASSERT_EQ(component->GetProperty(0x145492A, &out, nullptr, false), 0);
    // The record is read straight out of the payload, so the value is first brought into its
    // single form and its type checked.
    out.ConvertToSingle();
    ASSERT_EQ(out.Type(), kTypeIconTitle);
    auto* title = reinterpret_cast<TIconTitle*>(out.payload);
    ASSERT_NE(title->name, nullptr);
    EXPECT_EQ(title->name->ToUTF8(), "Sales");
    title->name->Release(); // the receiver owns the name
    // Cleared so that the record does not keep pointing at a name already given up.
    title->name = nullptr;
}

// The two refusals differ in kind: a component that cannot open returns a status, also for a
// query, while an open request with a part it does not know raises an error.
TEST_F(ComponentRequestsTest, OpenRefusesForeignPartsAndComponentsThatCannotOpen) {
    CMivoComponent* closed = Make();
    TToken own(closed, nullptr);
    TMessage query(kMsgOpen, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &own);
    query.MakeQuery();
    EXPECT_EQ(closed->Message(&query), kStatusNotOpenable) << "also as a query";
    CMivoComponent* openable = Make(kCompOpenable);
    TToken openableToken(openable, nullptr);
    TMessage asked(kMsgOpen, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &openableToken);
    asked.MakeQuery();
    EXPECT_EQ(openable->Message(&asked), 0);
    // A plain integer part names neither the component nor an element it can open, even though the
    // component itself is openable.
    TValue part(kTypeInt32, 3);
    TToken foreign(openable, &part);
    TMessage open(kMsgOpen, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &foreign);
    EXPECT_ERROR_STATUS(openable->Message(&open), static_cast<int32_t>(0x8007D048));
}

// The application's window of named elements gets the message under its own tag.
class TNamedElementsWindow : public ITemplateWindows {
public:
    // Installs itself at once and keeps the windows that were there, so that the destructor can
    // put them back.
    TNamedElementsWindow() : before(SetTemplateWindows(this)) {}
    ~TNamedElementsWindow() { SetTemplateWindows(before); }
    // Only the template of named elements has a window here; for other templates the caller gets
    // null. The remaining overrides do nothing, as finding the window is enough to deliver the
    // message.
    CObject* FindWindow(uint32_t templateId) override {
        return templateId == 0x145D297 ? &window : nullptr;
    }
    void SelectWindow(CObject*) override {}
    CObject* CreateWindow(uint32_t, CObject*) override { return nullptr; }
    void ShowWindow(CObject*) override {}
    void CloseWindow(CObject*) override {}
    CWitness window;

private:
    ITemplateWindows* before;
};

// The part's type decides the route: the component hands the same message object on to the window,
// with its tag changed to 0x66044 for the call. The sender still owns that message, so the tag
// must be kMsgOpen again afterwards.
TEST_F(ComponentRequestsTest, ANamedElementOpensInTheWindowOfNamedElements) {
    const TNamedElementsWindow windows;
    CMivoComponent* component = Make();
    TValue element(kTypeNamedElement, 1);
    TToken named(component, &element);
    TMessage open(kMsgOpen, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &named);
    EXPECT_EQ(component->Message(&open), 7) << "the window's answer";
    EXPECT_EQ(windows.window.tags, std::vector<uint32_t>{0x66044});
    EXPECT_EQ(open.MessageTag(), kMsgOpen) << "the tag put back";
}

TEST_F(ComponentRequestsTest, RecalculatingSendsTheServiceItsMessageAndAQueryAnswersTheComponent) {
    CMivoComponent* component = Make();
    TToken own(component, nullptr);
    TMessage query(kMsgRecalcThisComp, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &own);
    query.MakeQuery();
    {
        // The service lives only inside this block, so the message sent after it meets a component
        // without one.
        const TWitnessService service;
        ASSERT_EQ(component->Message(&query), 0);
        EXPECT_TRUE(service.witness.tags.empty()) << "a query recalculates nothing";
        // A query is answered inside the message: the component that would do the work is added as
        // the actor element.
        TempRef<TValue> actor(query.LookupElement(kElemActorResult));
        ASSERT_NE(actor.Get(), nullptr);
        EXPECT_EQ(actor->ObjectPayload(), component);
        // The same request without the query mark. The service gets it under another tag, with
        // this component as target and the flag for all formulas present and false.
        TMessage recalc(kMsgRecalcThisComp, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &own);
        ASSERT_EQ(component->Message(&recalc), 0);
        EXPECT_EQ(service.witness.tags, std::vector<uint32_t>{kMsgRecalcAllFormulas});
        EXPECT_EQ(service.witness.target, component);
        EXPECT_FALSE(service.witness.all);
    }
    TMessage alone(kMsgRecalcThisComp, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &own);
    EXPECT_EQ(component->Message(&alone), 0) << "without a service nothing to do";
    // A token of a different component raises an error, although with no service installed there
    // would be nothing to do anyway.
    TToken foreign(Make(), nullptr);
    TMessage other(kMsgRecalcThisComp, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &foreign);
    EXPECT_ERROR_STATUS(component->Message(&other), static_cast<int32_t>(0x8003B018));
}

TEST_F(ComponentRequestsTest, ANewNameIsToldToTheFormulasWithTheOldOne) {
    CMivoComponent* component = Make();
    const TWitnessService service;
    auto* name = new CStr(u"Sales");
    TValue value(name, kCStrClassTag);
    // The value goes on holding the name, so the creator's reference can be dropped before the
    // value is used.
    name->Release();
    // Naming the component through the list tells the formulas nothing: the events below hold only
    // the two calls made by SetProperty.
    List()->SetComponentName(component->ComponentIndex(), CStr(u"Costs"));
    ASSERT_EQ(component->SetProperty(0x7D01A, &value, nullptr), kStatusChangeDone);
    EXPECT_EQ(Name(component), "Sales");
    // Validation comes before the rename notice, and the notice carries the old name, which by
    // then can no longer be read from the component.
    EXPECT_EQ(service.witness.events, (std::vector<std::string>{"validate", "renamed from Costs"}));
}

// The message ends in CExporting::GetProperty with the target token as parameter, and the view it
// gives is put into the message as kElemExportView.
TEST_F(ComponentRequestsTest, AViewForAnExportIsTheComponentsOwnAnswer) {
    CWitness view;
    auto* exporting = new CExporting(document, &view);
    TToken own(exporting, nullptr);
    TMessage acquire(kMsgAcquireViewForExport, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &own);
    ASSERT_EQ(exporting->Message(&acquire), 0);
    {
        TempRef<TValue> got(acquire.LookupElement(kElemExportView));
        ASSERT_NE(got.Get(), nullptr);
        EXPECT_EQ(got->ObjectPayload(), &view);
    }
    // Without a view GetProperty refuses, yet the message itself still returns 0. A caller has to
    // look at the element, not at the status, to know whether it got a view.
    exporting->view = nullptr;
    TMessage refused(kMsgAcquireViewForExport, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &own);
    ASSERT_EQ(exporting->Message(&refused), 0);
    TempRef<TValue> none(refused.LookupElement(kElemExportView));
    EXPECT_TRUE(!none || none->IsEmpty()) << "the result stays cleared";
    exporting->Release();
}

} // namespace component_requests_test
