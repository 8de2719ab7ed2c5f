// A component selection brings itself into view in its focus view (the show-selection message,
// nothing for a query), brings its sections up to date or cancels them (a query answers
// whether it has sections; a section the selection does not list stays), and keeps its
// container number and chain of containers in the document's file.
#include "components/kernel/container_views.h"
#include "components/kernel/mivo_sel.h"
#include "components/tests/host_messages.h"
#include "components/tests/named_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/persistence/cluster_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/tests/exception_expect.h"
#include "graphics/focus/focus_views.h"
#include "storage/item_addresses/address.h"
#include "storage/sections/section_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace mivo_sel_reveal_test {

// The first of three neighbouring part numbers; the section test adds 1 and 2 to it to get
// distinct addresses in one component.
constexpr uint32_t kSectionPart = 0x90000007;

// A view in a window: it keeps the four points it was asked to bring into sight.
class CRevealView : public CObject {
public:
    static TClass sClass;
    // Enters the class and, with it, Scroll as the handler for kMsgScrollIntoView. The null last
    // argument stands where CStoredSel passes its Stored function: this view is never read from a
    // file.
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CRevealView), nullptr);
        host_messages::EnterHandler(&sClass, kMsgScrollIntoView, &Scroll);
    }
    TClass* Class() const override { return &sClass; }
    CRevealView() : CObject(nullptr) {}
    // The polygon is looked up in the message and released when the TempRef goes, so the points
    // are copied into the view. A later polygon replaces the earlier points; a message without one
    // leaves them as they were.
    static uintptr_t Scroll(CObject* self, TMessage* message) {
        TempRef<TValue> polygon(message->LookupElement(kElemScrollPolygon));
        auto* view = static_cast<CRevealView*>(self);
        if (polygon) {
            // A polygon record: the count, then the points.
            const auto* shape = reinterpret_cast<const TPolygon*>(polygon->payload);
            view->scrolled.assign(shape->points, shape->points + shape->count);
        }
        return 0;
    }
    std::vector<TPoint> scrolled;
};
TClass CRevealView::sClass(0x7E7A042, kCObjectClassTag, 0, &CRevealView::RegisterClass);

// The windowOf function below reads this when it is called, not when it is installed, so SetUp can
// make the window last.
CObject* gRevealWindow = nullptr;

struct TViewsAsObjects : IFocusViews {
    // Undoes the cast that the tests make when they pass a CObject as a CView. The pointer makes
    // the round trip unchanged and must not be used as a real CView on the way.
    CObject* ViewObject(CView* view) override { return reinterpret_cast<CObject*>(view); }
    int16_t FocusSeed(CView*) override { return 0; }
    IFocus* CalcFocus(CView*, IFocus*, uint16_t) override { return nullptr; }
    IFocus* Focus(CView*, uint16_t) override { return nullptr; }
};

// A selection with a triangle to reveal and the sections it lists (none: it refuses).
class CRevealSel : public CMivoSel {
public:
    // Starts with container number 0 and no focus view; a test that needs a view sets it
    // afterwards.
    CRevealSel(CMivoComponent* component) : CMivoSel(nullptr, nullptr, component, 0, nullptr) {}
    TPolygon* CalcRevealShape(uint16_t) override {
        // A new block for each call, sized for the count and three points. The selection keeps no
        // pointer to it, so it belongs to the caller.
        auto* shape = static_cast<TPolygon*>(std::malloc(TPolygon::ByteSizeOf(3)));
        shape->count = 3;
        shape->points[0] = TPoint(0x10000, 0x50000);
        shape->points[1] = TPoint(0x40000, 0x20000);
        shape->points[2] = TPoint(0x30000, 0x90000);
        return shape;
    }
    // Answers the two section properties from the sections member and leaves every other tag to
    // CMivoSel. With an empty member both are refused, which is what the messages in the tests
    // then report.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropSelSections) {
            if (sections.empty()) return kStatusPropertyRefused;
            TValueList list;
            list.ConvertToList(4);
            for (int32_t n : sections) {
                TValue number(kTypeInt32, static_cast<uintptr_t>(n));
                list.AddElement(&number, true);
            }
            out->Set(&list, true);
            return 0;
        }
        // Tells only whether there are sections, by the status; out is not written.
        if (tag == kPropSelSectionsPossible) return sections.empty() ? kStatusPropertyRefused : 0;
        return CMivoSel::GetProperty(tag, out, parameter, flag);
    }
    // Tests fill this between messages to change what the selection answers.
    std::vector<int32_t> sections;
};

class MivoSelRevealTest : public named_component::NamedComponentTest {
protected:
    void SetUp() override {
        NamedComponentTest::SetUp();
        // The services in place before the test are kept here and put back in TearDown, which
        // undoes these steps in reverse order: window, view calls, focus views, then the base
        // fixture.
        beforeViews = gFocusViews;
        gFocusViews = &views;
        TViewCalls calls;
        calls.windowOf = [](CObject* view) {
            // Only a CRevealView lies in the window. Any other object gets null, which is why the
            // container test below installs its own windowOf.
            return CObject::IsA(view, CRevealView::sClass.tag) ? gRevealWindow : nullptr;
        };
        beforeCalls = SetViewCalls(calls);
        gRevealWindow = new CObject(nullptr);
    }
    void TearDown() override {
        gRevealWindow->Release();
        gRevealWindow = nullptr;
        SetViewCalls(beforeCalls);
        gFocusViews = beforeViews;
        NamedComponentTest::TearDown();
    }
    // A member and not a local of SetUp, because gFocusViews points at it until TearDown.
    TViewsAsObjects views;
    IFocusViews* beforeViews = nullptr;
    TViewCalls beforeCalls;
};

TEST_F(MivoSelRevealTest, ShowingTheSelectionRevealsItsShapeInTheFocusView) {
    CMivoComponent* component = Make();
    TempRef<CRevealSel> selection(new CRevealSel(component));
    TempRef<CRevealView> view(new CRevealView);
    selection->SetFocusView(reinterpret_cast<CView*>(view.Get()));
    // As a query the message asks only whether the selection could be shown: the answer is 0, as
    // for the real message, but no scroll message may reach the view.
    TMessage query(kMsgShowSelection, nullptr, 0, 0);
    query.MakeQuery();
    EXPECT_EQ(selection->Message(&query), 0);
    EXPECT_TRUE(view->scrolled.empty()) << "a query shows nothing";
    TMessage show(kMsgShowSelection, nullptr, 0, 0);
    EXPECT_EQ(selection->Message(&show), 0);
    // The triangle is (1,5), (4,2), (3,9) in units of 0x10000. Its first coordinates span 1 to 4
    // and its second 2 to 9, which gives the four corners below. Their order counts, since the
    // vectors are compared element by element.
    const std::vector<TPoint> bounds = {
        {0x10000, 0x20000}, {0x40000, 0x20000}, {0x40000, 0x90000}, {0x10000, 0x90000}};
    EXPECT_EQ(view->scrolled, bounds) << "the bounds of the shape";
    // The selection of the view's window would reveal itself the same way; this window has
    // no context target, so nothing happens.
    view->scrolled.clear();
    CMivoSel::RevealWndSelection(view.Get());
    EXPECT_TRUE(view->scrolled.empty());
    // TempRefs go in reverse order, the view before the selection, so the selection gives up its
    // focus view first.
    selection->SetFocusView(nullptr);
}

TEST_F(MivoSelRevealTest, TheSectionsOfTheSelectionAreCancelledAndTheOthersStay) {
    CMivoComponent* component = Make();
    CSectionList* sections = document->SectionList();
    TSectionRecord record;
    record.kind = kSectionPublisher;
    // AddSection answers the number by which a section is known from here on. One record serves
    // all three; only their addresses differ.
    const int32_t first = sections->AddSection(TAddress(component, kSectionPart), record);
    const int32_t second = sections->AddSection(TAddress(component, kSectionPart + 1), record);
    const int32_t kept = sections->AddSection(TAddress(component, kSectionPart + 2), record);
    TempRef<CRevealSel> selection(new CRevealSel(component));

    // With nothing listed, query and message are both refused, and the sections in the document
    // must not be touched.
    TMessage asked(kMsgCancelSelSections, nullptr, 0, 0);
    asked.MakeQuery();
    EXPECT_EQ(selection->Message(&asked), kStatusPropertyRefused) << "a query: no sections";
    TMessage none(kMsgCancelSelSections, nullptr, 0, 0);
    EXPECT_EQ(selection->Message(&none), kStatusPropertyRefused);
    // Reading with a null record is a plain test of whether the number still exists.
    EXPECT_TRUE(sections->ReadSection(first, nullptr));

    // The third section belongs to the same component but is not listed: cancelling goes by the
    // selection's list, not by the component.
    selection->sections = {first, second};
    // The same message object as before, still a query; only the selection's answer has changed.
    EXPECT_EQ(selection->Message(&asked), 0);
    EXPECT_TRUE(sections->ReadSection(first, nullptr)) << "a query cancels nothing";
    TMessage cancel(kMsgCancelSelSections, nullptr, 0, 0);
    EXPECT_EQ(selection->Message(&cancel), 0);
    EXPECT_FALSE(sections->ReadSection(first, nullptr));
    EXPECT_FALSE(sections->ReadSection(second, nullptr));
    EXPECT_TRUE(sections->ReadSection(kept, nullptr));
}

TEST_F(MivoSelRevealTest, UpdatingSectionsAsksTheSelectionForThem) {
    CMivoComponent* component = Make();
    TempRef<CRevealSel> selection(new CRevealSel(component));
    TValue force(kTypeBoolean, 1);
    // One message serves all four steps, switched by MakeQuery and MakeMessage: refused as a
    // message, refused as a query, 0 once a section is listed, and at last an error.
    TMessage update(kMsgUpdateSelSections, nullptr, 0, 1, kElemSectionForce, kEncodeCopy, &force);
    EXPECT_EQ(selection->Message(&update), kStatusPropertyRefused);
    update.MakeQuery();
    EXPECT_EQ(selection->Message(&update), kStatusPropertyRefused);
    // No section was added under 41. The query does not notice, as it asks only whether there are
    // sections; the real update has to look the number up and throws.
    selection->sections = {41};
    EXPECT_EQ(selection->Message(&update), 0) << "a query updates nothing";
    update.MakeMessage();
    // A number that names no subscriber fails clearly.
    EXPECT_ERROR_STATUS(selection->Message(&update), kStatusBadParameter);
}

// A stored kind of component selection (the base has no stored form of its own).
class CStoredSel : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass() {
        // Passing Stored gives the class list the function that makes a CStoredSel from a stored
        // item; the reopened document depends on it.
        gClassList->RegisterClass(&sClass, 0, sizeof(CStoredSel), &Stored);
    }
    TClass* Class() const override { return &sClass; }
    CStoredSel(const CObject* owner, CMivoComponent* component, int16_t number)
        : CMivoSel(owner, nullptr, component, number, nullptr) {}
    // The reading constructor: the container number and the chain come back through the base
    // class, as this class adds no data of its own.
    CStoredSel(const RItem& item, TClassInstanceSize size) : CMivoSel(item, size) {}
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CStoredSel(item, size);
    }
};
TClass CStoredSel::sClass(0x7E7B042, kCMivoSelClassTag, 0, &CStoredSel::RegisterClass);

// A view in a window that shows a container: it answers the container's address, and its
// superview is the next one out.
class CContainerView : public CObject {
public:
    CContainerView(const TAddress& shown, CContainerView* super_)
        : CObject(nullptr), address(shown), super(super_) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropViewContainerAddress)
            return CObject::GetProperty(tag, out, parameter, flag);
        // Hands out a pointer to the member, not a copy, so the answer holds only as long as the
        // view lives.
        out->Set(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&address));
        return 0;
    }
    TAddress address;
    // Not counted: the outer view has to outlive the inner one. The test declares it first, so it
    // is destroyed last.
    CContainerView* super;
};

TEST_F(MivoSelRevealTest, TheContainerNumberAndTheChainOfContainersSurviveSaveAndReopen) {
    constexpr uint32_t kSelCluster = 0x73656C31;
    constexpr uint32_t kSlotPart = 0x80000002;
    CMivoComponent* inner = Make();
    CMivoComponent* outer = Make();
    // The component pointers are of no use once the document is reopened, so the indexes are noted
    // now to recognise the components by later.
    const int32_t innerIndex = inner->ComponentIndex();
    const int32_t outerIndex = outer->ComponentIndex();
    // Starts from the fixture's calls and replaces two of them. Every view now lies in the window,
    // and superView leads from the inner view to the outer one.
    TViewCalls calls = ViewCalls();
    calls.windowOf = [](CObject*) { return gRevealWindow; };
    calls.superView = [](CObject* view) -> CObject* {
        return static_cast<CContainerView*>(view)->super;
    };
    const TViewCalls installed = SetViewCalls(calls);
    TempRef<CContainerView> around(new CContainerView(TAddress(outer, kSlotPart), nullptr));
    TempRef<CContainerView> focus(new CContainerView(TAddress(inner, kSlotPart), around.Get()));

    CObject* placeholder = nullptr;
    // The cluster takes the address of the placeholder and the selection then takes its value as
    // owner, so the cluster is made first.
    RClusterItem cluster(container, &placeholder, kSelCluster, 1);
    auto* selection = new CStoredSel(placeholder, inner, 2);
    cluster.SetClusterHead(selection, &placeholder);
    // Gives up the test's own reference; the cluster keeps the selection alive, and the raw
    // pointer stays good until the cluster's objects are disposed of.
    selection->Release();
    cluster.Item().Record()->ChangeUseCount(true);
    selection->SetFocusView(reinterpret_cast<CView*>(focus.Get()));
    // Walks outward from the focus view: its address names inner, its superview's names outer, and
    // there the superviews end, so the chain has two entries.
    selection->UpdateContChain();
    ASSERT_EQ(selection->ContainerChainCount(), 2);
    // The chain is recorded by now, so the view can go. What is read back later has to stand
    // without any view.
    selection->SetFocusView(nullptr);
    SetViewCalls(installed);
    gClassList->FlattenCluster(&cluster);
    // Taken before saving: this id is the only way back to the selection in the reopened
    // container.
    const uint32_t id = container->PersistentId(cluster.Item().Record());
    Save(document);
    // The selection goes before its component does (it does not count its component).
    cluster.DisposeClusterObjects();
    // Empties the cluster item, so that it refers to nothing in the old document when that is
    // reopened.
    cluster = RClusterItem();
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    RClusterItem read(RItem(container->ItemForId(id)));
    // Following the item brings the selection in from the file; its class is checked before the
    // cast.
    ASSERT_TRUE(CObject::IsA(*read, CStoredSel::sClass.tag));
    auto* stored = static_cast<CStoredSel*>(*read);
    EXPECT_EQ(stored->ContainerNumber(), 2);
    ASSERT_EQ(stored->ContainerChainCount(), 2);
    TValueList tokens;
    stored->GetContTokens(&tokens);
    ASSERT_EQ(tokens.ElementCount(), 2);
    // Elements of a value list count from 1 and this array from 0, hence the i - 1 below.
    const int32_t expected[] = {innerIndex, outerIndex};
    for (int32_t i = 1; i <= 2; ++i) {
        TempRef<TValue> token(tokens.NthElement(i));
        ASSERT_TRUE(token && TToken::IsToken(token.Get())) << i;
        CObject* object = **TToken::Verify(token.Get());
        ASSERT_TRUE(CObject::IsA(object, kCMivoComponentClassTag)) << i;
        EXPECT_EQ(static_cast<CMivoComponent*>(object)->ComponentIndex(), expected[i - 1])
            << "innermost first";
    }
    // The selection read back goes before the fixture takes down the document and its components,
    // as it did before the save.
    read.DisposeClusterObjects();
}

} // namespace mivo_sel_reveal_test
