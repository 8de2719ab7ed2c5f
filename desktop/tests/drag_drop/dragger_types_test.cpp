// The dragger's items: the drop types narrow to those every item provides, a property drops
// from one item only; the auto-scroll steps near a view's edges and their timing; a drop that
// no view names a target for does nothing.
#include "desktop/drag_drop/dragger.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/interface_impl.h"
#include "core/tests/fixed_literal.h"
#include "core/services/service_registry.h"
#include "ui/views/hit_hilite_interfaces.h"
#include "ui/views/view_hit_test.h"
#include "ui/testing/hilite_service_fake.h"
#include "ui/views/windows/window.h"
#include "runtime/tests/dispatch_fixture.h"
#include "transfer/tests/translator_fixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// The tags differ from one another, so two items share a type only where a test lists the same
// constant for both.
constexpr uint32_t kTypeA = 0x7E5A0040;
constexpr uint32_t kTypeB = 0x7E5B0040;
constexpr uint32_t kTypeC = 0x7E5C0040;
constexpr uint32_t kColourProperty = 0x7E5D001A;

// A dragged object that provides the types it is given and drops as a colour.
class CTypedDragItem : public CObject {
public:
    CTypedDragItem(std::initializer_list<uint32_t> provided) : types(provided) {}
    // Answers two queries itself and leaves every other tag to CObject. A return of 0 means the
    // value was filled in.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropObjectTypes) {
            // The types go out in the order of the constructor's list; the tests compare whole
            // vectors, so that order matters.
            for (uint32_t type : types)
                out->AddToList(kTypeTag, type, true);
            return 0;
        }
        if (tag == kPropDropProperty) {
            // Every item names the same property, so when a drag of several items reports none,
            // the cause is their number and not a disagreement between them.
            out->Set(kTypeTag, kColourProperty);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    std::vector<uint32_t> types;
};

// Flattens a types array to its tags, for comparison with a plain vector. Null gives an empty
// vector just as an empty array does, so a test that must tell the two apart checks the pointer
// itself.
std::vector<uint32_t> TypesOf(const TTypesArray* types) {
    std::vector<uint32_t> v;
    for (int32_t k = 0; types && k < types->Count(); ++k)
        v.push_back((*types)[k].type);
    return v;
}

// The program's translator list is one the test fills (empty unless it loads entries).
class DraggerTypesTest : public DispatchTest {
protected:
    // Swaps in the test's own list after the base fixture is up, and keeps the one it displaced
    // for TearDown. Items added by a test are therefore translated only by entries that this test
    // loads.
    void SetUp() override {
        DispatchTest::SetUp();
        translators = new CTranslators(true);
        previous = CTranslators::ReplaceInstance(translators);
    }
    void TearDown() override {
        // The old list goes back before the reference to the test's list is given up, so the
        // installed instance is not left pointing at a list this fixture has released. The base
        // fixture goes down last, in reverse of SetUp.
        CTranslators::ReplaceInstance(previous);
        translators->Release();
        DispatchTest::TearDown();
    }
    // Feeds the entries of a built resource to the installed list. It has to run before AddItem,
    // which computes an item's types. A failed ASSERT returns from this helper only, and the
    // calling test runs on with the failure recorded.
    void Load(const TransferTest::TTranResource& resource) {
        const std::vector<uint8_t> bytes = resource.Bytes();
        translators->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
        ASSERT_TRUE(translators->LoadErrors().empty());
    }
    CTranslators* translators = nullptr;
    CTranslators* previous = nullptr;
};

// Follows three items from AddItem to PrepareDrag. The first has its types computed although its
// last argument is false, the second because it is true, and the third not at all.
TEST_F(DraggerTypesTest, TheDropTypesAreThoseEveryComputedItemProvides) {
    TempRef<CTypedDragItem> first{new CTypedDragItem({kTypeA, kTypeB})};
    TempRef<CTypedDragItem> second{new CTypedDragItem({kTypeB, kTypeC})};
    TempRef<CTypedDragItem> third{new CTypedDragItem({kTypeC})};
    TempRef<CDragger> dragger{new CDragger(nullptr)};
    TToken a(first.Get(), nullptr), b(second.Get(), nullptr), c(third.Get(), nullptr);
    dragger->AddItem(&a, nullptr, false);
    EXPECT_EQ(TypesOf(dragger->LastItemTypes()), (std::vector<uint32_t>{kTypeA, kTypeB}))
        << "the first item's types are computed";
    EXPECT_EQ(dragger->DropProperty(), kColourProperty);
    dragger->AddItem(&b, nullptr, true);
    // Were this item counted, {B} and {C} would have nothing in common and the drop types would be
    // empty. The expected {B} shows that it is left out of the intersection.
    dragger->AddItem(&c, nullptr, false);
    // Compared as a pointer, because TypesOf would turn both null and an empty array into an empty
    // vector.
    EXPECT_EQ(dragger->LastItemTypes(), nullptr) << "not computed";
    dragger->PrepareDrag(false);
    EXPECT_EQ(TypesOf(dragger->DropTypes()), std::vector<uint32_t>{kTypeB})
        << "{A, B} and {B, C}; the item without types does not narrow";
    // The first item alone had set kColourProperty above; the property is withdrawn once the drag
    // holds more than one item.
    EXPECT_EQ(dragger->DropProperty(), 0u) << "several items drop no property";
    EXPECT_TRUE(dragger->AnythingThere());
    EXPECT_EQ(dragger->DragFlags() & (kDragPrepared | kDragMinimalDone),
              kDragPrepared | kDragMinimalDone);
}

// The item's own types come first, in their order, and the translators' results follow. From {A,
// B} the two entries that start at A add X and Y, while the entry for C adds nothing, so kTypeZ
// must not appear.
TEST_F(DraggerTypesTest, TheTranslatorsWidenAnItemsTypesAndTheFirstSearchKeepsItsMatches) {
    constexpr uint32_t kTypeX = 0x7E580040, kTypeY = 0x7E590040, kTypeZ = 0x7E5F0040;
    TransferTest::TTranResource r(TransferTest::kTestTranslatorClass);
    // A translator that takes A to an object X; one that takes A as a transfer to a token Y;
    // one for C alone, which an item of A and B does not reach.
    r.Add(TransferTest::TTranEntry(kMatchSourceToken | kMatchTargetObject, u"To X")
              .Types(kDetailSourceTypes, {kTypeA})
              .Types(kDetailTargetTypes, {kTypeX}));
    r.Add(TransferTest::TTranEntry(kMatchSourceTransfer | kMatchTargetToken, u"To Y")
              .Types(kDetailSourceTypes, {kTypeA})
              .Types(kDetailTargetTypes, {kTypeY}));
    r.Add(TransferTest::TTranEntry(kMatchSourceToken | kMatchTargetObject, u"From C")
              .Types(kDetailSourceTypes, {kTypeC})
              .Types(kDetailTargetTypes, {kTypeZ}));
    Load(r);
    TempRef<CTypedDragItem> item{new CTypedDragItem({kTypeA, kTypeB})};
    TempRef<CDragger> dragger{new CDragger(nullptr)};
    TToken token(item.Get(), nullptr);
    dragger->AddItem(&token, nullptr, false);
    EXPECT_EQ(TypesOf(dragger->LastItemTypes()),
              (std::vector<uint32_t>{kTypeA, kTypeB, kTypeX, kTypeY}));
    const TTypesArray* types = dragger->LastItemTypes();
    // The flag tells a type that needs a translator from one the item supplies directly: index 2
    // is X, index 0 is A.
    EXPECT_TRUE((*types)[2].flags & kTypeInfoTranslator) << "made by a translator";
    EXPECT_FALSE((*types)[0].flags & kTypeInfoTranslator) << "the item's own";
    ASSERT_NE(dragger->LastItemTranslators(), nullptr);
    // Two entries contributed types, yet just one index is kept, since the second search does not
    // add its match to this list.
    EXPECT_EQ(*dragger->LastItemTranslators(), std::vector<int32_t>{1})
        << "the translators of the first search";
}

TEST_F(DraggerTypesTest, OneItemKeepsItsDropProperty) {
    TempRef<CTypedDragItem> only{new CTypedDragItem({kTypeA})};
    TempRef<CDragger> dragger{new CDragger(nullptr)};
    TToken a(only.Get(), nullptr);
    dragger->AddItem(&a, nullptr, false);
    dragger->PrepareDrag(false);
    EXPECT_EQ(dragger->DropProperty(), kColourProperty);
    EXPECT_EQ(TypesOf(dragger->DropTypes()), std::vector<uint32_t>{kTypeA});
    // Acceptance of a property and of a type share one state. With the property accepted there is
    // no type index, hence -1; accepting a type afterwards replaces the property.
    dragger->AcceptProperty();
    EXPECT_EQ(dragger->Accepted(), kAcceptedProperty);
    EXPECT_EQ(dragger->AcceptedType(), -1) << "no type accepted";
    // Index 0 reads back from Accepted() as 1, so the index and the accepted code must not be
    // mixed up. The true argument raises kDragCreateAtTarget.
    dragger->AcceptDropType(0, true);
    EXPECT_EQ(dragger->Accepted(), 1);
    EXPECT_TRUE(dragger->DragFlags() & kDragCreateAtTarget);
}

TEST_F(DraggerTypesTest, AutoScrollStepsGrowTowardsTheEdges) {
    const Fixed width = 100 << 16;
    EXPECT_EQ(CDragger::AutoScrollStep(0, width, 90 << 16), 6)
        << "10.0 inside the right edge: min(5 * 16 / 15 + 1, 16)";
    EXPECT_EQ(CDragger::AutoScrollStep(0, width, 10 << 16), -6);
    EXPECT_EQ(CDragger::AutoScrollStep(0, width, width), 16) << "at the edge";
    EXPECT_EQ(CDragger::AutoScrollStep(0, width, 50 << 16), 0) << "between the zones";
    // A quarter of 20.0 is 5.0, and 19.0 lies 4 deep in that zone: 4 * 16 / 5 + 1 = 13.
    EXPECT_EQ(CDragger::AutoScrollStep(0, 20 << 16, 19 << 16), 13)
        << "a narrow view's zone is a quarter of it: 5.0";
    // An empty range yields no step, although the position is on both of its edges and the zone
    // has no width to divide by.
    EXPECT_EQ(CDragger::AutoScrollStep(0, 0, 0), 0);
}

// The clock is passed in, so no real time passes. ScrollTime() holds the moment the next step is
// due: 100500 after the first call, then 50 later after each step taken.
TEST_F(DraggerTypesTest, AutoScrollWaitsTheDoubleClickTimeThenStepsEvery50ms) {
    TempRef<CDragger> dragger{new CDragger(nullptr)};
    constexpr uint32_t kWait = 500;
    const uint32_t t = 100000;
    EXPECT_FALSE(dragger->AutoScrollDue(6, 0, true, t, kWait)) << "a new run waits";
    EXPECT_EQ(dragger->ScrollTime(), t + kWait);
    EXPECT_FALSE(dragger->AutoScrollDue(6, 0, true, t + kWait - 1, kWait));
    EXPECT_TRUE(dragger->AutoScrollDue(6, 0, true, t + kWait, kWait));
    // A step of 5 in place of 6 keeps the run going, because only the direction counts. The step
    // taken at 100500 makes 100550 the next due time, so 100549 is still too early.
    EXPECT_FALSE(dragger->AutoScrollDue(5, 0, true, t + kWait + 49, kWait));
    EXPECT_TRUE(dragger->AutoScrollDue(5, 0, true, t + kWait + 50, kWait));
    // At 100600 a further step to the right would be due. The change of sign refuses it and sets
    // the full wait again, to 101100.
    EXPECT_FALSE(dragger->AutoScrollDue(-3, 0, true, t + kWait + 100, kWait))
        << "the other direction starts a new run";
    EXPECT_EQ(dragger->ScrollTime(), t + kWait + 100 + kWait);
    // Zero steps on both axes end the run and reset the time to 0, even though the call comes long
    // after the due time.
    EXPECT_FALSE(dragger->AutoScrollDue(0, 0, true, t + 5000, kWait));
    EXPECT_EQ(dragger->ScrollTime(), 0u) << "idle";
}

// Covers the quiet failures: PrepareDrop returns false when nothing is accepted, and also when
// something is accepted but no hit test has supplied a view. A view that did accept but names no
// token makes it throw instead, as a later test shows.
TEST_F(DraggerTypesTest, ADropWithoutTargetTokenDoesNothing) {
    TempRef<CDragger> dragger{new CDragger(nullptr)};
    EXPECT_FALSE(dragger->PrepareDrop(false)) << "nothing accepted, no view";
    dragger->AcceptSourceSel();
    EXPECT_FALSE(dragger->PrepareDrop(false)) << "no view that accepted";
    EXPECT_TRUE(dragger->TargetToken().IsEmpty());
    // With the target token empty there is nothing to receive the data, so both drop calls report
    // false.
    EXPECT_FALSE(dragger->DoTargetDrop(kDropOperationCopy)) << "the target takes no drop";
    EXPECT_FALSE(dragger->HandleDrop());
}

TEST_F(DraggerTypesTest, TheDropOperationIsAProperty) {
    TempRef<CDragger> dragger{new CDragger(nullptr)};
    TValue read;
    EXPECT_EQ(dragger->GetProperty(kPropDropOperation, &read, nullptr, false), 0);
    EXPECT_EQ(read.GetTag(), kDropOperationDefault);
    TValue copy(kTypeTag, kDropOperationCopy);
    // The return value tells a caller whether anything changed: the first set moves the operation
    // from default to copy, the second finds copy already there and returns 0.
    EXPECT_EQ(dragger->SetProperty(kPropDropOperation, &copy, nullptr), kStatusFlagChanged);
    EXPECT_EQ(dragger->SetProperty(kPropDropOperation, &copy, nullptr), 0) << "unchanged";
    EXPECT_EQ(dragger->DropOperation(), kDropOperationCopy);
    // The two settings are tied both ways: refusing a move turns copying on as the default, and
    // turning that default off withdraws the refusal. The order of these calls therefore decides
    // the result.
    dragger->SetCantMove(true);
    EXPECT_TRUE(dragger->CantMove());
    EXPECT_TRUE(dragger->DefaultIsCopy()) << "what cannot move is copied";
    dragger->SetDefaultIsCopy(false);
    EXPECT_FALSE(dragger->DefaultIsCopy());
    EXPECT_FALSE(dragger->CantMove()) << "no default copy, no refusal to move";
}

} // namespace

namespace {

// A drag-hilite controller that writes down what it is asked to show.
class XLoggingHiliteController final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IHitHiliteController>> {
public:
    // Missing data is logged as 0, so the tests give their views the non-zero values 1 and 2 to
    // keep a real answer distinct. The cast needs the target to be a CView, as the views here are.
    bool SetTarget(CObject* view, const TSimpleValue* data) override {
        log.push_back({static_cast<CView*>(view), data ? data->payload : 0});
        return true;
    }
    // Logged as an entry of its own, so that a test can see when the hilite is taken away in
    // relation to the targets shown.
    void ClearTarget() override { log.push_back({nullptr, 0}); }
    void Unused(uintptr_t) override {}
    struct TEntry {
        CView* view;
        uintptr_t data;
        // Lets whole logs be compared, so a repeated or misplaced call fails a test as surely as a
        // wrong view does.
        bool operator==(const TEntry&) const = default;
    };
    std::vector<TEntry> log;
};

// The hilite service, here only a maker of drag-hilite controllers.
class XControllerService final : public ui_testing::XHiliteServiceFake {
public:
    // Hands out the same controller for each request, with a reference added for the caller; the
    // service's own reference is dropped in its destructor. Since the controller is shared by
    // successive draggers, its log has to be cleared between them.
    IVLUnknown* CreateHitHiliteController(const TGUID& iid) override {
        // Records whether the latest request was for the expected interface, so a request for
        // another one sets it back to false.
        asked = iid == Sorvex::IID_IHitHiliteController;
        controller->AddRef();
        return static_cast<Sorvex::IHitHiliteController*>(controller);
    }
    XLoggingHiliteController* controller = new XLoggingHiliteController;
    bool asked = false;
    ~XControllerService() override { controller->Release(); }
};

// A view that takes every drop as the source selection (or as the dragged property), with its
// own drop data.
class CSelectionDropView final : public CView {
public:
    explicit CSelectionDropView(uintptr_t data) : data(data) {}
    // CView decides first whether the point is inside. Outside, or for a test that is no drag or
    // carries no dragger, its answer stands. Otherwise the view tells the dragger what it accepts
    // and its drop data, and reports the hit.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override {
        const bool inside = CView::DoHitTest(test, hit, goOn);
        if (!inside || test->message != kHitTestDrag || !test->dragger) return inside;
        auto* dragger = static_cast<CDragger*>(test->dragger);
        if (asProperty)
            dragger->AcceptProperty();
        else
            dragger->AcceptSourceSel();
        // The data travels as the payload of a value, which is what the logging controller reads
        // back in SetTarget.
        const TValue answer(kTypeTag, static_cast<uint32_t>(data));
        dragger->SetCurrentDropData(&answer);
        test->dropHit = true;
        *hit = true;
        return true;
    }
    uintptr_t data;
    bool asProperty = false;
};

// One hover path runs from hit test to failed drop, once for each way of accepting. The views
// share a window 200 wide: left covers x from 0 to 100 and right from 100 to 200, so 50 and 60
// fall in left and 150 in right.
TEST_F(DraggerTypesTest, TheHiliteControllerFollowsTheDropViewAndGoesAtTheDrop) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    auto* service = new XControllerService;
    registry->RegisterService(Sorvex::kHiliteServiceId, service);
    TempRef<CWindow> window(new CWindow(nullptr, 0));
    window->Resize(0, 0, F(200), F(100), 0);
    TempRef<CSelectionDropView> left(new CSelectionDropView(1));
    TempRef<CSelectionDropView> right(new CSelectionDropView(2));
    left->Resize(0, 0, F(100), F(100), 0);
    right->Resize(F(100), 0, F(200), F(100), 0);
    window->AddSubView(left.Get(), nullptr, 0);
    window->AddSubView(right.Get(), nullptr, 0);
    // The place a dropped property would change is shown as that of a dropped selection.
    for (const bool asProperty : {false, true}) {
        SCOPED_TRACE(asProperty ? "a property" : "the source selection");
        left->asProperty = right->asProperty = asProperty;
        // The service and its controller outlive each pass; without this reset the second pass
        // would see the first one's entries and request.
        service->controller->log.clear();
        service->asked = false;
        TempRef<CDragger> dragger{new CDragger(nullptr)};
        dragger->DropHitTest(window.Get(), TPoint(F(50), F(50)), 0, 0);
        EXPECT_TRUE(service->asked) << "made at the first hit test";
        ASSERT_EQ(dragger->HiliteController(),
                  static_cast<Sorvex::IHitHiliteController*>(service->controller));
        // The point moves, but the view and its data stay the same, so no second entry for left is
        // expected.
        dragger->DropHitTest(window.Get(), TPoint(F(60), F(50)), 0, 0); // the same answer
        dragger->DropHitTest(window.Get(), TPoint(F(150), F(50)), 0, 0);
        using E = XLoggingHiliteController::TEntry;
        const std::vector<E> shown = {{left.Get(), 1}, {right.Get(), 2}};
        EXPECT_EQ(service->controller->log, shown) << "once per new answer";
        // The view names no target token: the drop fails after the hilite went.
        try {
            dragger->PrepareDrop(false);
            // A non-fatal failure, so the checks and the clean-up below still run.
            ADD_FAILURE() << "a view that cannot name a token fails the drop";
        } catch (CException* e) {
            // The exception arrives as a counted pointer, and the handler has to give up its
            // reference.
            e->Release();
        }
        // Guards the next line, since back() on an empty vector is undefined.
        ASSERT_FALSE(service->controller->log.empty());
        EXPECT_EQ(service->controller->log.back(), (E{nullptr, 0})) << "cleared at the drop";
    }
    window->RemoveSubView(left.Get(), 0);
    window->RemoveSubView(right.Get(), 0);
    // The service leaves the registry before the test gives up its own reference to it.
    registry->UnregisterService(Sorvex::kHiliteServiceId, service);
    service->Release();
}

// Compares two states of the registry with the same window and view. The first dragger gets a
// controller, the second gets none, and the drop view must be found all the same.
TEST_F(DraggerTypesTest, WithoutAHiliteServiceTheDragGoesOnWithoutController) {
    TempRef<CWindow> window(new CWindow(nullptr, 0));
    window->Resize(0, 0, F(100), F(100), 0);
    TempRef<CSelectionDropView> view(new CSelectionDropView(1));
    view->Resize(0, 0, F(100), F(100), 0);
    window->AddSubView(view.Get(), nullptr, 0);
    {
        // The program's own service gives its controller.
        TempRef<CDragger> dragger{new CDragger(nullptr)};
        dragger->DropHitTest(window.Get(), TPoint(F(50), F(50)), 0, 0);
        TempRef<Sorvex::IHitHiliteController> own(dragger->HiliteController(),
                                                  Sorvex::IID_IHitHiliteController);
        EXPECT_NE(own.Get(), nullptr);
    }
    // Something under the service's id that is no hilite service: none.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<XLoggingHiliteController> notAService(new XLoggingHiliteController);
    // This object implements the controller interface but not the service's, so the lookup under
    // the id finds something that cannot make a controller.
    registry->RegisterService(Sorvex::kHiliteServiceId, notAService.Get());
    {
        // A new dragger is needed, because the controller is obtained at a dragger's first hit
        // test.
        TempRef<CDragger> dragger{new CDragger(nullptr)};
        EXPECT_EQ(dragger->DropHitTest(window.Get(), TPoint(F(50), F(50)), 0, 0), 0);
        EXPECT_EQ(dragger->HiliteController(), nullptr);
        // The view still took part in the hit test; only the showing of the hilite is lost.
        EXPECT_EQ(dragger->DropView(), view.Get());
    }
    registry->UnregisterService(Sorvex::kHiliteServiceId, notAService.Get());
    window->RemoveSubView(view.Get(), 0);
}

} // namespace
