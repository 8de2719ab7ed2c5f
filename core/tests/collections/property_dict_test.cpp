/*
 * Exercises a property dictionary that answers a get from its filters, its stored entries or a
 * group of defaults. File-scope objects register the defaults and filters in groups, and each test
 * attaches the groups it needs to a fresh dictionary. Statuses tell the outcomes apart: refused,
 * added to an open dictionary, changed, or zero for a plain answer or a set that changes nothing.
 * Further tests cover change notices, the set-data message, cloning, streaming and the offering of
 * defaults to a type's manager.
 */
#include "core/collections/default_value.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/collections/property_dict.h"
#include "core/kernel/type_registry.h"
#include "core/tests/application_fixture.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/stream_test_medium.h"
#include "core/kernel/token.h"

#include <vector>

namespace {

constexpr uint32_t kPropFlag = 0xF3001A;   // boolean default true
constexpr uint32_t kPropWidth = 0xF3002A;  // fixed default 1.5
constexpr uint32_t kPropCount = 0xF3003A;  // int32 default without a value of its own
constexpr uint32_t kPropAny = 0xF3004A;    // untyped default
constexpr uint32_t kPropOther = 0xF3005A;  // no default
constexpr uint32_t kPropHidden = 0xF3006A; // hidden by a filter

// The group is defined ahead of its defaults because objects in one source file are constructed in
// order, and each default is given the group's address.
TDefaultGroup gGroup;
TDefaultValue gFlagDefault(kPropFlag, kTypeBoolean, 1, 0, &gGroup);
// Fixed values carry 16 fraction bits: 0x18000 / 0x10000 = 1.5.
TDefaultValue gWidthDefault(kPropWidth, kTypeFixed, 0x18000, 0, &gGroup);
TDefaultValue gCountDefault(kPropCount, kTypeInt32, 0, 0, &gGroup);
TDefaultValue gAnyDefault(kPropAny, kTypeEmpty, 0, 0, &gGroup);

// Records the change notices that reach it.
class CChangeWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        // The returned index ties the parameter below to this method; the changed property's tag
        // then reaches OnChanged as its second argument.
        const int32_t p = RegisterMethod(&sClass, kMsgChanged, &OnChanged);
        AddParameter(&sClass, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnChanged(CObject* self, uintptr_t change) {
        // The cast relies on the method being registered on this class's own sClass.
        static_cast<CChangeWatcher*>(self)->changes.push_back(static_cast<uint32_t>(change));
        return 0;
    }
    std::vector<uint32_t> changes;
};
TClass CChangeWatcher::sClass(ClassId(0xF3001), kCObjectClassTag, 0,
                              &CChangeWatcher::RegisterClass);

// Filters record the order in which they are asked.
std::vector<uint32_t> gFilterCalls;

// Logs the call and declines it, which lets the request go on to the next filter and then to the
// dictionary. The log entry packs both numbers: user data 1 with operation 2 gives 102.
int32_t RefuseAll(CPropertyDict*, int operation, uint32_t tag, TValue*, const TValue*, bool,
                  uint32_t userData, uint32_t) {
    gFilterCalls.push_back(userData * 100 + static_cast<uint32_t>(operation));
    (void)tag;
    return kStatusRefused;
}

int32_t HideOne(CPropertyDict*, int operation, uint32_t tag, TValue* value, const TValue*, bool,
                uint32_t userData, uint32_t userData2) {
    gFilterCalls.push_back(userData * 100 + static_cast<uint32_t>(operation));
    // Answers one case, a get of the tag held in userData2, and stops the search there by
    // returning 0. Sets, the attach call and gets of other tags are logged and refused.
    if (operation == kFilterGet && tag == userData2) {
        value->Set(kTypeInt32, 99);
        return 0;
    }
    return kStatusRefused;
}

TPropDictFilterGroup gFilters;
// Registration order decides the order of asking: gHider comes later, so its user data 2 shows up
// before gRefuser's 1 in the log.
TPropDictFilterReg gRefuser(&RefuseAll, 1, 0, &gFilters);
TPropDictFilterReg gHider(&HideOne, 2, kPropHidden, &gFilters);

// A get into an emptied value: a value that already holds something collects the answer.
int32_t Get(CPropertyDict* d, uint32_t tag, TValue* v) {
    v->Set(kTypeEmpty, 0);
    return d->GetProperty(tag, v, nullptr, false);
}

class PropertyDictTest : public KernelTest {
protected:
    void TearDown() override {
        // The log is at file scope and would otherwise carry over into the next test.
        gFilterCalls.clear();
        KernelTest::TearDown();
    }
};

TEST_F(PropertyDictTest, ClosedDictionaryRefusesPropertiesWithoutDefault) {
    auto* d = new CPropertyDict(nullptr, false);
    d->SetDefaults(&gGroup);
    TValue v;
    EXPECT_EQ(Get(d, kPropOther, &v), kStatusRefused);
    TValue seven(kTypeInt32, 7);
    EXPECT_EQ(d->SetProperty(kPropOther, &seven, nullptr), kStatusRefused);
    // The refused set must leave no entry behind. The get below passes no value and so asks just
    // whether the property is stored.
    EXPECT_EQ(d->Count(), 0);
    EXPECT_EQ(d->GetDictProperty(kPropOther, nullptr), kStatusRefused);
    d->Release();
}

TEST_F(PropertyDictTest, OpenDictionaryStoresUnknownProperties) {
    auto* d = new CPropertyDict(nullptr, true);
    TValue v;
    // Absence in an open dictionary has its own status, distinct from a refusal, and the value
    // stays empty. The first set answers with the same status; once the entry exists, a get gives
    // 0.
    EXPECT_EQ(Get(d, kPropOther, &v), kStatusOpenDictProperty);
    EXPECT_TRUE(v.IsEmpty());
    TValue seven(kTypeInt32, 7);
    EXPECT_EQ(d->SetProperty(kPropOther, &seven, nullptr), kStatusOpenDictProperty);
    EXPECT_EQ(Get(d, kPropOther, &v), 0);
    EXPECT_EQ(v.Type(), kTypeInt32);
    EXPECT_EQ(v.payload, 7u);
    // A property with a parameter is not a dictionary property.
    EXPECT_EQ(d->GetProperty(kPropOther, &v, &seven, false), kStatusRefused);
    EXPECT_EQ(d->SetProperty(kPropOther, &seven, &seven), kStatusRefused);
    d->Release();
}

TEST_F(PropertyDictTest, OnlyRealChangesAreAnsweredAndNotified) {
    TTestApplication app;
    auto* d = new CPropertyDict(nullptr, true);
    auto* watcher = new CChangeWatcher;
    d->AddObserver(watcher);
    TValue seven(kTypeInt32, 7);
    TValue eight(kTypeInt32, 8);
    EXPECT_EQ(d->SetProperty(kPropOther, &seven, nullptr), kStatusOpenDictProperty);
    // Setting the same 7 again changes nothing, so three sets produce two notices, both carrying
    // the same tag.
    EXPECT_EQ(d->SetProperty(kPropOther, &seven, nullptr), 0);
    EXPECT_EQ(d->SetProperty(kPropOther, &eight, nullptr), kStatusFlagChanged);
    // The watcher's record is examined after this call because the application delivers the
    // notices here.
    app.DeliverNotifications();
    EXPECT_EQ(watcher->changes, (std::vector<uint32_t>{kPropOther, kPropOther}));
    d->RemoveObserver(watcher);
    watcher->Release();
    d->Release();
}

TEST_F(PropertyDictTest, DefaultsAnswerUnstoredPropertiesAndTypeNewValues) {
    auto* d = new CPropertyDict(nullptr, false);
    d->SetDefaults(&gGroup);
    TValue v;
    // Nothing is stored yet, so the answer comes from the default group, even though this
    // dictionary is closed.
    EXPECT_EQ(Get(d, kPropFlag, &v), 0);
    EXPECT_EQ(v.Type(), kTypeBoolean);
    EXPECT_TRUE(v.GetBoolean());
    EXPECT_EQ(Get(d, kPropWidth, &v), 0);
    EXPECT_EQ(v.Type(), kTypeFixed);
    EXPECT_EQ(v.payload, 0x18000u);

    // A new value takes the default's type.
    TValue three(kTypeInt32, 3);
    EXPECT_EQ(d->SetProperty(kPropWidth, &three, nullptr), kStatusFlagChanged);
    EXPECT_EQ(Get(d, kPropWidth, &v), 0);
    EXPECT_EQ(v.Type(), kTypeFixed);
    EXPECT_EQ(v.payload, 0x30000u);
    EXPECT_EQ(d->SetProperty(kPropWidth, &three, nullptr), 0);

    // An untyped default takes whatever comes.
    TValue text(kTypeUnicodeText, u"ab", 4, false);
    EXPECT_EQ(d->SetProperty(kPropAny, &text, nullptr), kStatusFlagChanged);
    EXPECT_EQ(Get(d, kPropAny, &v), 0);
    EXPECT_EQ(v.Type(), kTypeUnicodeText);

    // Empty for a default without a value of its own goes back to the default.
    TValue five(kTypeInt32, 5);
    EXPECT_EQ(d->SetProperty(kPropCount, &five, nullptr), kStatusFlagChanged);
    // Taken before the removal, when the width, the untyped property and the count are stored.
    const int32_t stored = d->Count();
    TValue empty;
    EXPECT_EQ(d->SetProperty(kPropCount, &empty, nullptr), kStatusFlagChanged);
    EXPECT_EQ(Get(d, kPropCount, &v), 0);
    EXPECT_EQ(v.Type(), kTypeInt32);
    EXPECT_EQ(v.payload, 0u);
    // Count() may still include the place of a removed entry, so the valid places are counted one
    // by one. Three stored entries leave two.
    int32_t valid = 0;
    for (int32_t i = 1; i <= d->Count(); ++i)
        valid += d->ElementValid(i) ? 1 : 0;
    EXPECT_EQ(valid, stored - 1);
    EXPECT_EQ(d->SetProperty(kPropCount, &empty, nullptr), 0);  // nothing left to remove
    EXPECT_EQ(d->SetProperty(kPropCount, nullptr, nullptr), 0); // no value is the empty one
    d->Release();
}

TEST_F(PropertyDictTest, StoredValueIsAddedToACollectingValue) {
    auto* d = new CPropertyDict(nullptr, true);
    TValue seven(kTypeInt32, 7);
    d->AddProperty(kPropOther, &seven);
    // The value already holds 1, so the stored 7 joins it and the type becomes a value list
    // instead of the 7 replacing the 1.
    TValue v(kTypeInt32, 1);
    EXPECT_EQ(d->GetDictProperty(kPropOther, &v), 0);
    EXPECT_EQ(v.Type(), kTypeValueList);
    d->RemoveProperty(kPropOther);
    EXPECT_EQ(d->GetDictProperty(kPropOther, nullptr), kStatusRefused);
    // Unlike SetProperty, this answers a new entry with the changed status even though the
    // dictionary is open. A null value further down removes the entry, which also counts as a
    // change.
    EXPECT_EQ(d->SetDictProperty(kPropOther, &seven), kStatusFlagChanged);
    EXPECT_EQ(d->SetDictProperty(kPropOther, &seven), 0);
    EXPECT_EQ(d->SetDictProperty(kPropOther, nullptr), kStatusFlagChanged);
    EXPECT_EQ(d->GetDictProperty(kPropOther, nullptr), kStatusRefused);
    d->Release();
}

TEST_F(PropertyDictTest, FiltersAreAskedNewestFirstAndMayHideProperties) {
    auto* d = new CPropertyDict(nullptr, true);
    d->SetFilters(&gFilters);
    // Attached: every filter is told, with its own user data as the tag.
    EXPECT_EQ(gFilterCalls, (std::vector<uint32_t>{202, 102}));
    gFilterCalls.clear();

    TValue seven(kTypeInt32, 7);
    EXPECT_EQ(d->SetProperty(kPropOther, &seven, nullptr), kStatusOpenDictProperty);
    // Both filters refuse the set (operation 1), so the dictionary stores the value itself.
    EXPECT_EQ(gFilterCalls, (std::vector<uint32_t>{201, 101}));
    gFilterCalls.clear();
    TValue v;
    EXPECT_EQ(Get(d, kPropOther, &v), 0);
    EXPECT_EQ(v.payload, 7u);
    EXPECT_EQ(gFilterCalls, (std::vector<uint32_t>{200, 100}));
    gFilterCalls.clear();

    // Adding directly does not ask the filters: the log checked below holds the get's 200 and
    // nothing else.
    d->AddProperty(kPropHidden, &seven);
    EXPECT_EQ(Get(d, kPropHidden, &v), 0);
    EXPECT_EQ(v.payload, 99u); // the filter's answer, not the stored value
    EXPECT_EQ(gFilterCalls, (std::vector<uint32_t>{200})); // the older one was not asked
    d->Release();
}

TEST_F(PropertyDictTest, SetDataMessageSetsTheTokensProperty) {
    auto* d = new CPropertyDict(nullptr, true);
    TToken token(d, kPropOther, 0);
    TValue seven(kTypeInt32, 7);
    // The message carries two elements, the token naming the property and the value to set. The
    // dictionary's answer is the one a first SetProperty on an open dictionary gives.
    TMessage message(kMsgSetData, nullptr, 0, 2, kElemDirectObject, kEncodeCopy, &token,
                     kElemSetDataValue, kEncodeCopy, &seven);
    EXPECT_EQ(d->Message(&message), kStatusOpenDictProperty);
    TValue v;
    EXPECT_EQ(Get(d, kPropOther, &v), 0);
    EXPECT_EQ(v.payload, 7u);

    // A part names more than the property: refused.
    TValue code(kTypeTag, 0x4C);
    TToken part(d, kPropOther, &code);
    EXPECT_EQ(d->SetData(nullptr, &part, &seven), kStatusRefused);

    // An integer where the token belongs is an error, whereas the token with a part above is
    // answered with a refused status.
    TValue notToken(kTypeInt32, 1);
    TMessage bad(kMsgSetData, nullptr, 0, 2, kElemDirectObject, kEncodeCopy, &notToken,
                 kElemSetDataValue, kEncodeCopy, &seven);
    EXPECT_ERROR_STATUS(d->Message(&bad), kStatusNotAToken);
    d->Release();
}

TEST_F(PropertyDictTest, CloneCopiesEntriesFlagsAndGroups) {
    auto* d = new CPropertyDict(nullptr, true);
    d->SetDefaults(&gGroup);
    TValue seven(kTypeInt32, 7);
    d->AddProperty(kPropOther, &seven);
    TClonePB pb;
    auto* copy = static_cast<CPropertyDict*>(d->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->IsA(kCPropertyDictClassTag));
    EXPECT_TRUE(copy->IsOpen());
    // The copy refers to the same default group, not to a duplicate of it.
    EXPECT_EQ(copy->Defaults(), &gGroup);
    TValue v;
    EXPECT_EQ(Get(copy, kPropOther, &v), 0);
    EXPECT_EQ(v.payload, 7u);
    // The flag was never stored, so 0 here proves that the copy consults the defaults; an open
    // dictionary without them would answer kStatusOpenDictProperty.
    EXPECT_EQ(Get(copy, kPropFlag, &v), 0);
    copy->Release();

    TClonePB forbidden;
    // A fresh parameter block is accepted as above; a nonzero value1 makes the clone fail with an
    // error.
    forbidden.value1 = 1;
    EXPECT_ERROR_STATUS(d->Clone(&forbidden), kStatusCloneRequestRefused);
    d->Release();
}

TEST_F(PropertyDictTest, EntriesAreStoredAndReadBack) {
    auto* d = new CPropertyDict(nullptr, true);
    TValue seven(kTypeInt32, 7);
    TValue text(kTypeUnicodeText, u"abc", 6, false);
    const double half = 0.5;
    TValue real(kTypeDouble, &half, sizeof half, false);
    EXPECT_EQ(d->SetProperty(kPropOther, &seven, nullptr), kStatusOpenDictProperty);
    EXPECT_EQ(d->SetProperty(kPropAny, &text, nullptr), kStatusOpenDictProperty);
    EXPECT_EQ(d->SetProperty(kPropWidth, &real, nullptr), kStatusOpenDictProperty);
    // Removing and setting the text again puts a removal into the history of the entries before
    // they are written. The second set answers as for a new property.
    d->RemoveProperty(kPropAny);
    EXPECT_EQ(d->SetProperty(kPropAny, &text, nullptr), kStatusOpenDictProperty);
    TVectorStream out;
    d->WriteContents(out);
    // Flushed before the bytes are copied, so that buffered output is not left out of the second
    // stream.
    out.Flush();

    auto* back = new CPropertyDict(nullptr, true);
    TVectorStream in(0, false);
    in.bytes = out.bytes;
    back->ReadContents(in);
    TValue v;
    EXPECT_EQ(Get(back, kPropOther, &v), 0);
    EXPECT_EQ(v.Type(), kTypeInt32);
    EXPECT_EQ(v.payload, 7u);
    EXPECT_EQ(Get(back, kPropWidth, &v), 0);
    // 0.5 has an exact binary representation, so plain equality is enough.
    EXPECT_EQ(v.GetDouble(), 0.5);
    EXPECT_EQ(Get(back, kPropAny, &v), 0);
    ASSERT_EQ(v.Type(), kTypeUnicodeText);
    // The size is in bytes: 6 / 2 = 3 UTF-16 units. The length is passed explicitly, so no
    // terminator is needed.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(v.payload), v.size / 2), u"abc");
    // Neither stored nor covered by a default group, so the dictionary read back reports it as
    // absent.
    EXPECT_EQ(Get(back, kPropFlag, &v), kStatusOpenDictProperty);
    back->Release();
    d->Release();
}

// A type whose manager records the defaults offered to it and declines them.
constexpr uint32_t kOfferedType = 0xF30040;
std::vector<uint32_t> gOffered;
uint32_t OfferedManager(int32_t operation, void* block) {
    // The offer is the one operation handled here: it notes the property and returns 0 to decline.
    // Other operations keep the standard behaviour for large types.
    if (operation == kOpOfferDefault) {
        gOffered.push_back(static_cast<TOfferDefaultBlock*>(block)->value->Property());
        return 0;
    }
    return DefaultLargeTypeManager(operation, block);
}
TTypeRegistrator gOfferedRegistration(kOfferedType, &OfferedManager);

// Linked newest first: one of the offered type, one other, then a run of two offered.
TDefaultGroup gOfferGroup;
// Newest first, the group reads E, C, B, A. E and C form one run of the offered type, B of type
// int32 breaks it, and A starts another.
TDefaultValue gOfferA(0xF3101A, kOfferedType, 0, 0, &gOfferGroup);
TDefaultValue gOfferB(0xF3102A, kTypeInt32, 1, 0, &gOfferGroup);
TDefaultValue gOfferC(0xF3103A, kOfferedType, 0, 0, &gOfferGroup);
TDefaultValue gOfferE(0xF3104A, kOfferedType, 0, 0, &gOfferGroup);

TEST_F(PropertyDictTest, DefaultsAreOfferedOncePerRunOfOneType) {
    auto* d = new CPropertyDict(nullptr, false);
    // TearDown does not empty this record, so the test does it before attaching the group.
    gOffered.clear();
    d->SetDefaults(&gOfferGroup);
    // Each run is offered through its first member: E (0xF3104A) stands for E and C, then A
    // (0xF3101A) for itself.
    EXPECT_EQ(gOffered, (std::vector<uint32_t>{0xF3104Au, 0xF3101Au}));
    d->Release();
}

} // namespace
