// The collection controller hands out the list object of its array: item properties by index,
// edits that create and remove dictionary values, deletion by token, and the observers told
// of each change.
#include "components/collection_list/collection_controller.h"

#include "components/collection_list/collection_ui_list.h"
#include "core/collections/collection_interfaces.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/tests/collection_fixture.h"
#include "core/tests/exception_expect.h"
#include "core/tests/list_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Sorvex;

namespace {

// The fixture maps the first two tags to dictionary keys; the third stays without a key, for the
// refusals.
constexpr uint32_t kPropFirst = 0x7E0C0010;
constexpr uint32_t kPropInner = 0x7E0C0020;
constexpr uint32_t kPropUnmapped = 0x7E0C0030;

// Builds a controller over an array of three unlike items, so that the tests can meet a filled
// dictionary, a text and an empty dictionary in one list. The collection service comes from the
// base fixture.
class CollectionController : public CollectionTest {
protected:
    void SetUp() override {
        CollectionTest::SetUp();
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        ASSERT_TRUE(factories);
        // The controller is made through the registered class factory, as a client would get it,
        // rather than constructed directly.
        controller.Attach(static_cast<ICollectionController*>(factories->CreateInstance(
            CLSID_XCollectionController, nullptr, IID_ICollectionController)));
        ASSERT_TRUE(controller);
        array = Loose<IMutableArray>(kCollectionKindArray, IID_IMutableArray);
        ASSERT_TRUE(array);
        // Row 1 a dictionary with "First" = "one", row 2 a text string "two", row 3 an empty
        // dictionary.
        TempRef<IMutableDictionary> row1(static_cast<IMutableDictionary*>(
            array->AppendNew(kCollectionKindDictionary, IID_IMutableDictionary)));
        // Keys are looked up by name once, from row 1, and then used for the other dictionaries of
        // the array as well.
        firstKey = row1->KeyForName("First");
        innerKey = row1->KeyForName("Inner");
        TempRef<ICollectionTextString> one(static_cast<ICollectionTextString*>(
            row1->SetNew(firstKey, kCollectionKindTextString, IID_ICollectionTextString, false)));
        const CStr oneText("one");
        one->SetText(&oneText);
        TempRef<ICollectionTextString> two(static_cast<ICollectionTextString*>(
            array->AppendNew(kCollectionKindTextString, IID_ICollectionTextString)));
        const CStr twoText("two");
        two->SetText(&twoText);
        TempRef<IVLUnknown> row3(array->AppendNew(kCollectionKindDictionary, IID_IVLUnknown));
        controller->AddKeyMapping(kPropFirst, firstKey);
        controller->AddKeyMapping(kPropInner, innerKey);
        controller->SetCollection(array.Get());
    }
    void TearDown() override {
        // The controller goes before the array it was given, and both go before the base fixture
        // is taken down.
        controller.Clear();
        array.Clear();
        CollectionTest::TearDown();
    }
    // The list object (one reference).
    CCollectionUIList* List() {
        TValue value;
        EXPECT_EQ(controller->AcquireUIList(&value), 0);
        CObject* list = value.ObjectPayload();
        EXPECT_TRUE(CObject::IsA(list, kCCollectionUIListClassTag));
        // The value drops its own reference when it leaves this scope, so the caller needs one of
        // its own. The tests take it over in a TempRef.
        if (list) list->AddRef();
        return static_cast<CCollectionUIList*>(list);
    }
    // An empty result stands for a refusal as well as for an empty text; the status tells the two
    // apart.
    std::string Text(CCollectionUIList* list, int32_t row, uint32_t tag, int32_t* status) {
        TValue out;
        const TValue index(kTypeIndex, static_cast<uintptr_t>(row));
        *status = list->GetProperty(tag, &out, &index, false);
        if (*status < 0 || out.IsEmpty()) return "";
        TempRef<CStr> str(out.AcquireStr());
        return str ? str->ToUTF8() : "";
    }
    int32_t Set(CCollectionUIList* list, int32_t row, uint32_t tag, const char* text) {
        TempRef<CStr> str(new CStr(text));
        const TValue value(str.Get(), kTypeCStr);
        // Rows count from 1, as the list does.
        const TValue index(kTypeIndex, static_cast<uintptr_t>(row));
        return list->SetProperty(tag, &value, &index);
    }

    TempRef<ICollectionController> controller;
    TempRef<IMutableArray> array;
    uint32_t firstKey = 0;
    uint32_t innerKey = 0;
};

TEST_F(CollectionController, TheListReadsItsItemsByIndexAndIsHandedOutOnceWhileItLives) {
    TempRef<CCollectionUIList> list(List());
    ASSERT_TRUE(list);
    TValue count;
    EXPECT_EQ(list->GetProperty(kPropListCount, &count, nullptr, false), 0x3C0A8);
    EXPECT_EQ(count.GetIndex(), 3);
    int32_t status = 0;
    EXPECT_EQ(Text(list.Get(), 1, kPropFirst, &status), "one");
    EXPECT_EQ(status, 0);
    // A text item answers its text as its name and title.
    EXPECT_EQ(Text(list.Get(), 2, kPropItemName, &status), "two");
    EXPECT_EQ(Text(list.Get(), 2, kPropItemTitle, &status), "two");
    // Unmapped tags, keys without values and items outside are refused.
    Text(list.Get(), 1, kPropUnmapped, &status);
    EXPECT_EQ(status, kStatusRefused);
    Text(list.Get(), 3, kPropFirst, &status);
    EXPECT_EQ(status, kStatusRefused);
    // Rows 0 and 4 are the nearest ones outside the three items, one on each side.
    for (int32_t outside : {0, 4}) {
        Text(list.Get(), outside, kPropFirst, &status);
        EXPECT_EQ(status, static_cast<int32_t>(0x8003B038)) << outside;
    }
    // The item's token names this list and the item.
    TValue token;
    const TValue two(kTypeIndex, uintptr_t{2});
    ASSERT_EQ(list->GetProperty(kPropItemToken, &token, &two, false), 0);
    ASSERT_TRUE(TToken::IsToken(&token));
    // A token is a kind of TValue, so the answer can be cast in place once IsToken has confirmed
    // it.
    EXPECT_EQ(static_cast<TToken&>(token).Object(), list.Get());
    EXPECT_EQ(static_cast<TToken&>(token).PartCode()->GetIndex(), 2);
    // While the list lives the controller hands out the same one; after, a new one.
    TempRef<CCollectionUIList> again(List());
    EXPECT_EQ(again.Get(), list.Get());
    // Both references have to go before the list can end; with one of them left the controller
    // would answer the old list again. The new list is judged by its count, not its address,
    // because a new object may lie where the old one was.
    again.Clear();
    list.Clear();
    TempRef<CCollectionUIList> fresh(List());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Count(), 3);
}

TEST_F(CollectionController, EditsCreateAndRemoveValuesAndTellTheObservers) {
    TempRef<CCollectionUIList> list(List());
    TempRef<CChangeWatcher> watcher(new CChangeWatcher);
    list->AddObserver(watcher.Get());
    // A mapped key without a value gets a text string for a text.
    EXPECT_EQ(Set(list.Get(), 3, kPropFirst, "three"), kStatusChanged);
    int32_t status = 0;
    EXPECT_EQ(Text(list.Get(), 3, kPropFirst, &status), "three");
    // An empty text removes the key again.
    EXPECT_EQ(Set(list.Get(), 3, kPropFirst, ""), kStatusChanged);
    Text(list.Get(), 3, kPropFirst, &status);
    EXPECT_EQ(status, kStatusRefused);
    // The array counts from 0 and the list from 1, so the list's row 3 is the array's item 2.
    TempRef<IDictionary> row3(static_cast<IDictionary*>(array->AcquireAt(2, IID_IDictionary)));
    bool transient = false;
    EXPECT_EQ(row3->KindFor(firstKey, &transient), kCollectionKindNone);
    // A dictionary value makes a dictionary under the key.
    TempRef<IVLUnknown> inner(service->CreateObject(kCollectionKindDictionary, IID_IVLUnknown, 0));
    const TValue innerValue(inner.Get());
    const TValue row1(kTypeIndex, uintptr_t{1});
    // Only the kind found under the key is checked afterwards, not whether it is the same object
    // that was passed.
    EXPECT_EQ(list->SetProperty(kPropInner, &innerValue, &row1), kStatusChanged);
    TempRef<IDictionary> first(static_cast<IDictionary*>(array->AcquireAt(0, IID_IDictionary)));
    EXPECT_EQ(first->KindFor(innerKey, &transient), kCollectionKindDictionary);
    // The text item's name.
    EXPECT_EQ(Set(list.Get(), 2, kPropItemName, "deux"), kStatusChanged);
    // Written as the name and read back as the title: for a text item both are the same text.
    EXPECT_EQ(Text(list.Get(), 2, kPropItemTitle, &status), "deux");
    // Four edits give four messages of one change each, with the row and the property tag.
    // Creating a value and removing it are both reported as a change of the element, not as an
    // insertion or a deletion.
    EXPECT_EQ(watcher->messages,
              (std::vector<std::vector<TSeenChange>>{
                  {{kListChangeElement, 3, static_cast<int32_t>(kPropFirst)}},
                  {{kListChangeElement, 3, static_cast<int32_t>(kPropFirst)}},
                  {{kListChangeElement, 1, static_cast<int32_t>(kPropInner)}},
                  {{kListChangeElement, 2, static_cast<int32_t>(kPropItemName)}}}));
    // An unmapped tag succeeds without a change and without a notice.
    watcher->messages.clear();
    // The status 0 differs from the kStatusChanged of a real edit, so a caller can tell that
    // nothing was done.
    EXPECT_EQ(Set(list.Get(), 1, kPropUnmapped, "x"), 0);
    EXPECT_TRUE(watcher->messages.empty());
    list->RemoveObserver(watcher.Get());
}

TEST_F(CollectionController, DeletingAnItemByItsTokenRemovesItAndTellsTheObservers) {
    TempRef<CCollectionUIList> list(List());
    TempRef<CChangeWatcher> watcher(new CChangeWatcher);
    list->AddObserver(watcher.Get());
    // Sends the deletion as a message whose direct object is a token of this list and the given
    // part code. ErrorStatusOf turns a thrown error into its status and answers 0 when nothing is
    // thrown.
    auto remove = [&](uint32_t type, uintptr_t code) {
        TempRef<TValue> partCode(new TValue(type, code));
        TToken token(list.Get(), partCode.Get());
        TMessage message(kMsgDeleteItem, nullptr, 0);
        message.SetElement(kElemDirectObject, &token, true);
        return ErrorStatusOf([&] { list->Message(&message); });
    };
    // Index 4 is past the three items, and the part code 1 of the next call has the wrong type
    // though its number would fit. Both come before the deletion that succeeds, so the count of 2
    // below also proves that they removed nothing.
    EXPECT_EQ(remove(kTypeIndex, 4), static_cast<int32_t>(0x8003C048));
    EXPECT_EQ(remove(kTypeInt32, 1), static_cast<int32_t>(0x8003C058));
    EXPECT_EQ(remove(kTypeIndex, 2), 0);
    EXPECT_EQ(array->Count(), 2);
    // The empty dictionary has moved up from item 2 to item 1, where the text string was.
    EXPECT_EQ(array->KindAt(1), kCollectionKindDictionary);
    // One message in all: the two failed attempts told the observers nothing.
    EXPECT_EQ(watcher->messages,
              (std::vector<std::vector<TSeenChange>>{{{kListChangeDeleted, 2, 0}}}));
    list->RemoveObserver(watcher.Get());
}

TEST_F(CollectionController, MappingsAreOneToOneAndTheListNeedsAnArray) {
    // A mapping is refused from either side: first a tag that already has a key, then a key that
    // already has a tag.
    EXPECT_EQ(ErrorStatusOf([&] { controller->AddKeyMapping(kPropFirst, innerKey + 100); }),
              kStatusMappingTaken);
    EXPECT_EQ(ErrorStatusOf([&] { controller->AddKeyMapping(kPropUnmapped, firstKey); }),
              kStatusMappingTaken);
    // A null collection is accepted here; the error comes only when the list is asked for.
    controller->SetCollection(nullptr);
    TValue out;
    EXPECT_EQ(ErrorStatusOf([&] { controller->AcquireUIList(&out); }), kStatusMissing);
    // The factory makes no aggregated controllers.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    // Passing the controller as the outer object asks for an aggregated instance. Which error
    // comes back is left open, as long as there is one.
    EXPECT_NE(ErrorStatusOf([&] {
                  TempRef<IVLUnknown> made(factories->CreateInstance(
                      CLSID_XCollectionController, controller.Get(), IID_IVLUnknown));
              }),
              0);
}

} // namespace
