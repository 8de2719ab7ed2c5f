// Function groups and the program's group list: the groups learnt from the modules'
// descriptions and made through their classes, the stand-in of a missing group, the group's
// default answers, the events the groups asked for, and what the list resolves.
#include "calc/functions/function_aliases.h"
#include "calc/functions/function_category_list.h"
#include "calc/functions/function_group_desc.h"
#include "calc/functions/module_functions.h"
#include "calc/tests/functions/function_fixture.h"
#include "calc/tests/grammar_harness.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>

namespace {

constexpr uint32_t kRegisteredId = 0x52454701;
constexpr uint32_t kCollectionId = 0x434F4C4C;
constexpr uint32_t kCategoryTag = 0x54657374; // 'Test'

// A function record of a description: the fixed part, argument kinds, categories, names and
// the text block.
struct TRecord {
    uint32_t tag = 0;
    std::vector<uint8_t> kinds;
    std::vector<uint32_t> categories;
    uint8_t repeat = 0, eager = 255;
    uint16_t flags = 0;
    std::u16string sylkName, name, callName, description;
    std::vector<std::u16string> variants;
};

// A description as a module's resources hold it: the header, the categories, title and
// description, then the function records.
struct TDescription {
    uint32_t groupId = kRegisteredId;
    uint32_t collectionId = kCollectionId;
    int16_t priority = 5;
    uint16_t flags = 0;
    std::vector<std::pair<uint32_t, std::u16string>> categories;
    std::u16string title = u"Test Functions";
    std::u16string description = u"Functions of the tests.";
    std::vector<TRecord> functions;

    static void Put16(std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void Put32(std::vector<uint8_t>& out, uint32_t v) {
        Put16(out, static_cast<uint16_t>(v));
        Put16(out, static_cast<uint16_t>(v >> 16));
    }
    static void PutString(std::vector<uint8_t>& out, const std::u16string& text) {
        out.push_back(static_cast<uint8_t>(2 + 2 * text.size())); // short texts only
        Put16(out, 0x8000);                                       // UTF-16
        for (char16_t c : text)
            Put16(out, c);
    }
    static std::vector<uint8_t> RecordBytes(const TRecord& f) {
        std::vector<uint8_t> r(16, 0);
        r.insert(r.end(), f.kinds.begin(), f.kinds.end());
        for (uint32_t tag : f.categories)
            Put32(r, tag);
        PutString(r, f.sylkName);
        PutString(r, f.name);
        const size_t textAt = r.size();
        PutString(r, f.callName);
        PutString(r, f.description);
        r.push_back(static_cast<uint8_t>(f.variants.size()));
        for (const std::u16string& v : f.variants)
            PutString(r, v);
        std::vector<uint8_t> head;
        Put32(head, f.tag);
        Put16(head, static_cast<uint16_t>(r.size()));
        Put16(head, 0);
        Put16(head, static_cast<uint16_t>(textAt));
        head.push_back(static_cast<uint8_t>(f.categories.size()));
        head.push_back(static_cast<uint8_t>(f.kinds.size()));
        head.push_back(f.repeat);
        head.push_back(f.eager);
        Put16(head, f.flags);
        std::copy(head.begin(), head.end(), r.begin());
        return r;
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> tail;
        for (const auto& [tag, name] : categories) {
            Put32(tail, tag);
            Put16(tail, 1);
            PutString(tail, name);
        }
        const auto titleAt = static_cast<uint16_t>(26 + tail.size());
        PutString(tail, title);
        const auto descriptionAt = static_cast<uint16_t>(26 + tail.size());
        PutString(tail, description);
        const auto firstAt = static_cast<uint16_t>(functions.empty() ? 0 : 26 + tail.size());
        for (const TRecord& f : functions) {
            const std::vector<uint8_t> r = RecordBytes(f);
            tail.insert(tail.end(), r.begin(), r.end());
        }
        std::vector<uint8_t> out;
        Put32(out, groupId);
        Put32(out, collectionId);
        Put16(out, static_cast<uint16_t>(priority));
        Put16(out, flags);
        for (uint16_t v : {uint16_t{0x8000}, static_cast<uint16_t>(functions.size()), firstAt,
                           titleAt, descriptionAt, static_cast<uint16_t>(categories.size()),
                           static_cast<uint16_t>(categories.empty() ? 0 : 26)})
            Put16(out, v);
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }
    RItem Item() const { return MemoryItem(Bytes()); }
};

// A group of the tests that hears events and has every function but one that went; its class
// is entered in the test's constructors.
std::vector<std::pair<uint32_t, int32_t>> gHeard;
int sMade = 0;
class CHearingGroup final : public CFunctionGroup {
public:
    explicit CHearingGroup(uint32_t id) : CFunctionGroup(id, 7) {}
    void NotifyEvent(int32_t event, CDocument*) override { gHeard.emplace_back(GroupId(), event); }
    bool FunctionWasRemoved(uint32_t tag) override { return tag == 0x99; }
    // It has every function.
    bool GetFunctionDesc(uint32_t, TRuntimeFunctionDesc* desc) override {
        *desc = TRuntimeFunctionDesc{};
        return true;
    }
};
CObject* MakeRegistered() {
    ++sMade;
    return new CHearingGroup(kRegisteredId);
}
CObject* MakeSecond() {
    return new CHearingGroup(kRegisteredId + 1);
}
// A class that makes another group than its id names.
CObject* MakeAnother() {
    return new CHearingGroup(kRegisteredId + 5);
}

// The groups' classes in constructors of the test's own, the program's back when it ends.
class FunctionGroupTest : public FunctionListTest {
protected:
    void SetUp() override {
        FunctionListTest::SetUp();
        sMade = 0;
        gHeard.clear();
        kept = gConstructorList;
        gConstructorList = &constructors;
        RegisterMaker(kRegisteredId, &MakeRegistered);
        RegisterMaker(kRegisteredId + 1, &MakeSecond);
        RegisterMaker(kRegisteredId + 2, &MakeAnother);
    }
    void TearDown() override {
        FunctionListTest::TearDown();
        CFunctionCategoryList::Close();
        gConstructorList = kept;
    }
    CConstructorList constructors;
    CConstructorList* kept = nullptr;
};

int32_t ErrorOf(void (*call)(CFunctionGroup*), CFunctionGroup* group) {
    try {
        call(group);
    } catch (CException* x) {
        const int32_t code =
            x->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(x)->ErrorCode() : -1;
        x->Release();
        return code;
    }
    return 0;
}

TEST(FunctionGroupDescTest, ADescriptionIsReadOnlyAsFarAsItsBytesGo) {
    TDescription whole;
    whole.categories = {{kCategoryTag, u"Tests"}, {kCategoryTag + 1, u"More"}};
    const std::vector<uint8_t> bytes = whole.Bytes();
    TFunctionGroupDesc read;
    ASSERT_TRUE(TFunctionGroupDesc::Read(bytes.data(), static_cast<int32_t>(bytes.size()), &read));
    EXPECT_EQ(read.groupId, kRegisteredId);
    EXPECT_EQ(read.collectionId, kCollectionId);
    EXPECT_EQ(read.priority, 5);
    EXPECT_EQ(read.title.ToUTF16(), u"Test Functions");
    EXPECT_EQ(read.description.ToUTF16(), u"Functions of the tests.");
    ASSERT_EQ(read.categories.size(), 2u);
    EXPECT_EQ(read.categories[1].tag, kCategoryTag + 1);
    EXPECT_EQ(read.categories[1].title.ToUTF16(), u"More");
    const auto damaged = [&](size_t at, uint16_t value) {
        std::vector<uint8_t> b = bytes;
        b[at] = static_cast<uint8_t>(value);
        b[at + 1] = static_cast<uint8_t>(value >> 8);
        return b;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool identity;
    } cases[] = {
        {"nothing", {}, false},
        {"the identity only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12), true},
        {"the header cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 25), true},
        {"a title past the end", damaged(18, 0x7FF0), true},
        {"a title inside the header", damaged(18, 4), true},
        {"a negative category count", damaged(22, 0xFFFF), true},
        {"more categories than bytes", damaged(22, 200), true},
        {"categories past the end", damaged(24, 0x7FF0), true},
        {"the last title cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFunctionGroupDesc d;
        EXPECT_FALSE(
            TFunctionGroupDesc::Read(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &d));
        TFunctionGroupDesc identity;
        EXPECT_EQ(TFunctionGroupDesc::ReadIdentity(c.bytes.data(),
                                                   static_cast<int32_t>(c.bytes.size()), &identity),
                  c.identity);
        if (c.identity) {
            EXPECT_EQ(identity.groupId, kRegisteredId);
        }
    }
}

TEST_F(FunctionGroupTest, TheListMakesAGroupOfADescriptionThroughItsClassOnce) {
    CFunctionGroupList* list = CFunctionGroupList::Existing();
    TDescription description;
    description.flags = kGroupFlagLegacyNames;
    ASSERT_TRUE(list->AddDescription(description.Item()));
    TDescription again = description;
    again.collectionId = 1;
    EXPECT_FALSE(list->AddDescription(again.Item())) << "a second description of the id";
    const int32_t index = list->FindFunctionGroup(kRegisteredId, 0);
    ASSERT_GT(index, 0);
    EXPECT_EQ(list->FlagsAt(index), kGroupFlagLegacyNames);
    EXPECT_EQ(list->Find(kRegisteredId), nullptr) << "made only when needed";
    EXPECT_EQ(sMade, 0);

    CFunctionGroup* made = CFunctionGroupList::MakeStdFunctionGroup(kRegisteredId);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->IsPlaceholder());
    EXPECT_EQ(made->Version(), 7);
    EXPECT_EQ(made->CollectionId(), kCollectionId) << "from its description";
    EXPECT_EQ(made->Priority(), 5);
    CStr title;
    made->GroupTitle(&title);
    EXPECT_EQ(title.ToUTF16(), u"Test Functions");
    EXPECT_EQ(CFunctionGroupList::MakeStdFunctionGroup(kRegisteredId), made);
    EXPECT_EQ(sMade, 1);
    EXPECT_EQ(CFunctionGroupList::MakeStdFunctionGroup(0x7E57E57E), nullptr) << "no entry";

    // No class for the id, or one that makes another group: the entry gets a stand-in.
    for (const uint32_t id : {kRegisteredId + 3, kRegisteredId + 2}) {
        TDescription missing;
        missing.groupId = id;
        ASSERT_TRUE(list->AddDescription(missing.Item()));
        CFunctionGroup* standIn = CFunctionGroupList::MakeStdFunctionGroup(id);
        ASSERT_NE(standIn, nullptr);
        EXPECT_TRUE(standIn->IsA(kCUnimpFunctionGroupClassTag)) << std::hex << id;
        EXPECT_TRUE(standIn->IsPlaceholder());
    }
    EXPECT_EQ(list->Find(kRegisteredId + 5), nullptr);
}

TEST_F(FunctionGroupTest, OnlyTheGroupsThatAskedHearAnEventTheLastFirst) {
    CFunctionGroupList* list = CFunctionGroupList::Existing();
    TDescription first;
    first.flags = kGroupFlagDocumentShown | kGroupFlagDocumentClosed;
    TDescription second;
    second.groupId = kRegisteredId + 1;
    second.flags = kGroupFlagDocumentShown | kGroupFlagDocumentSaved;
    ASSERT_TRUE(list->AddDescription(first.Item()));
    ASSERT_TRUE(list->AddDescription(second.Item()));
    const struct {
        int32_t event;
        std::vector<std::pair<uint32_t, int32_t>> heard;
    } cases[] = {
        {kGroupEventDocumentShown,
         {{kRegisteredId + 1, kGroupEventDocumentShown},
          {kRegisteredId, kGroupEventDocumentShown}}},
        {kGroupEventDocumentSaved, {{kRegisteredId + 1, kGroupEventDocumentSaved}}},
        {kGroupEventDocumentClosed, {{kRegisteredId, kGroupEventDocumentClosed}}},
        {kGroupEventNameChanged, {}},
        {7, {}}, // no such event
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        gHeard.clear();
        list->NotifyEvent(c.event, nullptr);
        EXPECT_EQ(gHeard, c.heard);
    }
}

// A module that starts brings its group with its categories and names; when it ends, they go,
// and the category is no longer offered.
TEST_F(FunctionGroupTest, AModulesGroupAndCategoryGoWhenTheModuleEnds) {
    CFunctionGroupList* list = CFunctionGroupList::Existing();
    TDescription description;
    description.categories = {{kCategoryTag, u"Tests"}};
    ASSERT_TRUE(list->AddDescription(description.Item()));
    // The program's own category stays whatever the modules do.
    const uint32_t kOwnCategory = kCategoryTag + 9;
    CFunctionCategoryList::SuggestTitle(kOwnCategory, CStr(u"Own"), 2);
    class CNamedGroup final : public CFunctionGroup {
    public:
        CNamedGroup() : CFunctionGroup(kRegisteredId, 1) {}
        void EnterFunctionNames(CFunctionNameList* names) override {
            names->Add(u"TESTFUNCTION", u"TESTFUNCTION", this, 0x52454717);
        }
        bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override {
            *desc = TRuntimeFunctionDesc{};
            return id == 0x52454717;
        }
    };
    CFunctionGroup* group = CFunctionGroupList::InstallGroup(
        kRegisteredId, [] { return static_cast<CFunctionGroup*>(new CNamedGroup); });
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->CollectionId(), kCollectionId);
    EXPECT_EQ(CFunctionGroupList::InstallGroup(kRegisteredId, nullptr), group) << "once";
    CFunctionCategoryList* categories = CFunctionCategoryList::Complete();
    EXPECT_GT(categories->Lookup(kCategoryTag), 0);
    const CStr name(u"TESTFUNCTION");
    EXPECT_GT(CFunctionNameList::Complete()->LookupName(&name), 0);

    CFunctionGroupList::UninstallGroup(kRegisteredId);
    EXPECT_EQ(list->FindFunctionGroup(kRegisteredId, 0), 0);
    EXPECT_EQ(CFunctionNameList::Complete()->LookupName(&name), 0);
    const int32_t gone = categories->Lookup(kCategoryTag);
    EXPECT_TRUE(gone == 0 || !categories->ElementValid(gone)) << "the module's category goes";
    for (int32_t index : categories->Ordered())
        EXPECT_NE(categories->Tag(index), kCategoryTag);
    EXPECT_GT(categories->Lookup(kOwnCategory), 0) << "the program's own stays";
}

// A module's group that names one function shared by the groups of the tests.
constexpr uint32_t kSharedFunction = 0x52454717;
class CSharingGroup final : public CFunctionGroup {
public:
    explicit CSharingGroup(uint32_t id) : CFunctionGroup(id, 1) {}
    void EnterFunctionNames(CFunctionNameList* names) override {
        names->Add(u"SHARED", u"SHARED", this, kSharedFunction);
    }
    bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override {
        *desc = TRuntimeFunctionDesc{};
        return id == kSharedFunction;
    }
};

// Two modules' groups declare one function: the one of higher priority has it while it is
// loaded, whichever came first, and when its module ends the other has it again; the name is
// shown once at any time.
TEST_F(FunctionGroupTest, AFunctionTakenOverComesBackWhenTheHigherGroupGoes) {
    constexpr uint32_t kLow = kRegisteredId + 6, kHigh = kRegisteredId + 7;
    const struct {
        const char* name;
        uint32_t first, second;
    } orders[] = {{"low first", kLow, kHigh}, {"high first", kHigh, kLow}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        CFunctionGroupList* list = CFunctionGroupList::Existing();
        for (const auto& [id, priority] : {std::pair{kLow, int16_t{2}}, {kHigh, int16_t{9}}}) {
            TDescription description;
            description.groupId = id;
            description.priority = priority;
            ASSERT_TRUE(list->AddDescription(description.Item()));
        }
        CFunctionGroup* groups[2] = {};
        for (int i = 0; i < 2; ++i) {
            const uint32_t id = i == 0 ? order.first : order.second;
            const CFunctionGroupList::TGroupMaker maker =
                id == kLow ? +[] { return static_cast<CFunctionGroup*>(new CSharingGroup(kLow)); }
                           : +[] { return static_cast<CFunctionGroup*>(new CSharingGroup(kHigh)); };
            CFunctionGroup* group = CFunctionGroupList::InstallGroup(id, maker);
            ASSERT_NE(group, nullptr);
            groups[id == kHigh] = group;
        }
        CFunctionNameList* names = CFunctionNameList::Complete();
        const CStr name(u"SHARED");
        // How many entries show the name, and the group of the one the name finds.
        const auto shown = [&] {
            int count = 0;
            for (int32_t i = 1; i <= names->Count(); ++i)
                count += names->Function(i, nullptr, nullptr) ? 1 : 0;
            return count;
        };
        const auto groupOfName = [&]() -> CFunctionGroup* {
            CFunctionGroup* found = nullptr;
            const int32_t index = names->LookupName(&name);
            return index && names->Function(index, &found, nullptr) ? found : nullptr;
        };
        EXPECT_EQ(groupOfName(), groups[1]);
        EXPECT_EQ(names->GroupOfFunction(kSharedFunction), groups[1]);
        EXPECT_EQ(shown(), 1);

        CFunctionGroupList::UninstallGroup(kHigh);
        EXPECT_EQ(groupOfName(), groups[0]) << "the lower group's function came back";
        EXPECT_EQ(names->GroupOfFunction(kSharedFunction), groups[0]);
        EXPECT_EQ(shown(), 1);
        CFunctionGroupList::UninstallGroup(kLow);
        EXPECT_EQ(groupOfName(), nullptr);
        EXPECT_EQ(shown(), 0);
    }
}

// The function's entry as the name printer finds it, through the groups coming and going:
// a group of equal priority entered later waits behind the first, a higher one takes over,
// and each that goes leaves the function to the next, never to an emptied entry.
TEST_F(FunctionGroupTest, AFunctionIsLookedUpAtTheEntryOfTheGroupThatHasIt) {
    constexpr uint32_t kLow = kRegisteredId + 11, kEqual = kRegisteredId + 12,
                       kHigh = kRegisteredId + 13;
    CFunctionGroupList* list = CFunctionGroupList::Existing();
    for (const auto& [id, priority] :
         {std::pair{kLow, int16_t{2}}, {kEqual, int16_t{2}}, {kHigh, int16_t{9}}}) {
        TDescription description;
        description.groupId = id;
        description.priority = priority;
        ASSERT_TRUE(list->AddDescription(description.Item()));
    }
    CFunctionNameList* names = CFunctionNameList::Complete();
    // The group of the entry that answers for the function, null when none does.
    const auto answering = [&]() -> CFunctionGroup* {
        CFunctionGroup* group = nullptr;
        const int32_t index = names->LookupFunction(kSharedFunction, nullptr);
        return index && names->Function(index, &group, nullptr) ? group : nullptr;
    };
    CFunctionGroup* low = CFunctionGroupList::InstallGroup(
        kLow, [] { return static_cast<CFunctionGroup*>(new CSharingGroup(kLow)); });
    CFunctionGroup* equal = CFunctionGroupList::InstallGroup(
        kEqual, [] { return static_cast<CFunctionGroup*>(new CSharingGroup(kEqual)); });
    ASSERT_NE(low, nullptr);
    ASSERT_NE(equal, nullptr);
    EXPECT_EQ(answering(), low) << "the first of equals keeps it";
    EXPECT_EQ(names->LookupFunction(kSharedFunction, equal), 0) << "its entry waits hidden";
    CFunctionGroup* high = CFunctionGroupList::InstallGroup(
        kHigh, [] { return static_cast<CFunctionGroup*>(new CSharingGroup(kHigh)); });
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(answering(), high);
    EXPECT_EQ(names->LookupFunction(kSharedFunction, low), 0);
    EXPECT_EQ(names->LookupFunction(kSharedFunction, high),
              names->LookupFunction(kSharedFunction, nullptr));

    const struct {
        uint32_t goes;
        CFunctionGroup* then;
    } steps[] = {{kHigh, low}, {kLow, equal}, {kEqual, nullptr}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.goes - kRegisteredId);
        CFunctionGroupList::UninstallGroup(step.goes);
        EXPECT_EQ(answering(), step.then);
        EXPECT_EQ(names->GroupOfFunction(kSharedFunction), step.then);
        if (!step.then) continue;
        EXPECT_EQ(names->LookupFunction(kSharedFunction, step.then),
                  names->LookupFunction(kSharedFunction, nullptr));
        CStr text;
        ASSERT_NE(step.then->GetFunctionName(kSharedFunction, &text, 0), nullptr);
        EXPECT_EQ(text.ToUTF16(), u"SHARED");
    }
    EXPECT_EQ(names->LookupFunction(kSharedFunction, nullptr), 0);
    // The emptied entries have no group; asked to remove a null group the list keeps them.
    const int32_t count = names->Count();
    names->RemoveGroup(nullptr);
    EXPECT_EQ(names->Count(), count);
}

// A description asked for before its module installed its group gets a stand-in; the
// module's group then takes the stand-in's place, with its functions' names.
TEST_F(FunctionGroupTest, AModulesGroupReplacesAStandInBoundBeforeIt) {
    constexpr uint32_t kLate = kRegisteredId + 8; // no class in the constructors
    CFunctionGroupList* list = CFunctionGroupList::Existing();
    TDescription description;
    description.groupId = kLate;
    ASSERT_TRUE(list->AddDescription(description.Item()));
    CFunctionGroup* standIn = CFunctionGroupList::MakeStdFunctionGroup(kLate);
    ASSERT_NE(standIn, nullptr);
    ASSERT_TRUE(standIn->IsA(kCUnimpFunctionGroupClassTag));

    CFunctionGroup* group = CFunctionGroupList::InstallGroup(
        kLate, [] { return static_cast<CFunctionGroup*>(new CSharingGroup(kLate)); });
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->IsA(kCUnimpFunctionGroupClassTag)) << "the stand-in stayed";
    EXPECT_FALSE(group->IsPlaceholder());
    EXPECT_EQ(list->Find(kLate), group);
    EXPECT_EQ(CFunctionGroupList::MakeStdFunctionGroup(kLate), group);
    EXPECT_EQ(CFunctionNameList::Complete()->GroupOfFunction(kSharedFunction), group);
    CFunctionGroupList::UninstallGroup(kLate);
}

TEST_F(FunctionGroupTest, ADocumentsFunctionMakesItsGroupOrAStandIn) {
    CFunctionGroupList* list = CFunctionGroupList::Existing();
    ASSERT_TRUE(list->AddDescription(TDescription().Item()));
    TRuntimeFunction f;
    uint32_t groupId = kRegisteredId, functionId = 3;
    ASSERT_TRUE(list->ResolveDocuFunction(&groupId, &functionId, nullptr, 0, nullptr, &f));
    ASSERT_NE(f.group, nullptr);
    EXPECT_EQ(f.group->GroupId(), kRegisteredId);
    EXPECT_FALSE(f.group->IsPlaceholder());
    EXPECT_EQ(f.id, 3u);

    groupId = 0x4D495353;
    ASSERT_TRUE(list->ResolveDocuFunction(&groupId, &functionId, nullptr, 0, nullptr, &f));
    CFunctionGroup* standIn = f.group;
    ASSERT_NE(standIn, nullptr);
    EXPECT_TRUE(standIn->IsA(kCUnimpFunctionGroupClassTag));
    EXPECT_TRUE(standIn->IsPlaceholder());
    EXPECT_EQ(groupId, 0x4D495353u) << "the ids stand";
    EXPECT_EQ(functionId, 3u);
    EXPECT_EQ(list->FindFunctionGroup(0x4D495353, 0), 0) << "a stand-in is no entry";
    ASSERT_TRUE(list->ResolveDocuFunction(&groupId, &functionId, nullptr, 0, nullptr, &f));
    EXPECT_EQ(f.group, standIn) << "one stand-in per group id";
    // It calculates nothing.
    EXPECT_EQ(
        ErrorOf([](CFunctionGroup* g) { g->StdFunctionCall(3, nullptr, nullptr, 0, nullptr, 0); },
                standIn),
        kStatusCalcNotImplemented);
    EXPECT_EQ(ErrorOf(
                  [](CFunctionGroup* g) {
                      g->ExtFunctionCall(3, nullptr, nullptr, 0, 1, nullptr, nullptr, 0);
                  },
                  standIn),
              kStatusCalcNotImplemented);

    // A function that its group reports as removed goes to the group of removed functions.
    groupId = kRegisteredId;
    functionId = 0x99;
    ASSERT_TRUE(list->ResolveDocuFunction(&groupId, &functionId, nullptr, 0, nullptr, &f));
    EXPECT_EQ(groupId, kRemovedFunctionsGroupId);
    ASSERT_NE(f.group, nullptr);
    EXPECT_TRUE(f.group->IsA(kCUnimpFunctionGroupClassTag));

    groupId = 0;
    functionId = 3;
    EXPECT_FALSE(list->ResolveDocuFunction(&groupId, &functionId, nullptr, 0, nullptr, &f))
        << "no group id";
}

TEST_F(FunctionGroupTest, AStandInsFunctionsKeepWhatTheDocumentStored) {
    CCalcModuleDocument* module = NewModule();
    auto* missing = new CUnimpFunctionGroup(0x4D495353);
    ASSERT_EQ(module->LookupFunction(missing, 8, true), 1);
    TempRef<Sorvex::ITaggedAccess> data(module->AcquireFunctionData(1));
    int32_t size = 0;
    EXPECT_EQ(data->Find(kTagFunctionDesc, &size, nullptr, false), nullptr) << "no description";
    data.Clear();
    TempRef<CStr> name(module->GetFunctionName(1, nullptr, 0));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->ToUTF16(), u"unknown1");
    missing->Release();
}

TEST_F(FunctionGroupTest, TheDefaultDescriptionRecordHoldsEveryParameterKind) {
    class CWideGroup final : public CFunctionGroup {
    public:
        CWideGroup() : CFunctionGroup(0x57494445, 1) {}
        bool GetFunctionDesc(uint32_t, TRuntimeFunctionDesc* desc) override {
            *desc = TRuntimeFunctionDesc{};
            desc->typeCount = 6;
            desc->repeat = 2;
            desc->firstDeferred = 3;
            desc->flags = 0x0142;
            desc->moreTypes = kinds;
            return true;
        }
        const uint8_t kinds[6] = {1, 2, 4, 8, 0x20, 0x40};
    };
    auto* wide = new CWideGroup;
    CCalcModuleDocument* module = NewModule();
    ASSERT_EQ(module->LookupFunction(wide, 1, true), 1);
    TempRef<Sorvex::ITaggedAccess> data(module->AcquireFunctionData(1));
    uint8_t bytes[32];
    const int32_t size = data->GetData(kTagFunctionDesc, bytes, sizeof bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + std::max(size, 0)),
              (std::vector<uint8_t>{0, 6, 2, 3, 0x01, 0x42, 1, 2, 4, 8, 0x20, 0x40}));
    data.Clear();
    wide->Release();
}

TEST_F(FunctionGroupTest, ClosingTheListGivesBackItsUses) {
    const int32_t before = group->RefCount();
    CFunctionGroupList::Close();
    EXPECT_EQ(group->RefCount(), before - 1);
    EXPECT_EQ(CFunctionGroupList::Existing()->Find(group->GroupId()), nullptr);
}

// Two functions as a group's description gives them: one with more argument kinds than the
// descriptor holds inline, a SYLK name of its own, two categories and two forms of call; one
// without arguments whose call has no parentheses.
constexpr uint32_t kWideFunction = 0x52454727;
constexpr uint32_t kBareFunction = 0x52454737;
TDescription DescribedFunctions() {
    TDescription d;
    d.categories = {{kCategoryTag, u"Tests"}};
    TRecord wide;
    wide.tag = kWideFunction;
    wide.kinds = {0, 0x40, 0x20, 0x80, 0x20, 0x20};
    wide.categories = {kCategoryTag, kCategoryTag + 1};
    wide.repeat = 2;
    wide.eager = 1;
    wide.flags = 0x0001;
    wide.sylkName = u"WIDE.S";
    wide.name = u"WIDE";
    wide.callName = u"Wide";
    wide.description = u"A function of many arguments.";
    wide.variants = {u"first; second, third", u"one"};
    TRecord bare;
    bare.tag = kBareFunction;
    bare.flags = kFunctionFlagNoParameters;
    bare.name = u"BARE";
    bare.callName = u"BARE";
    bare.description = u"Nothing to give.";
    bare.variants = {u""};
    d.functions = {wide, bare};
    return d;
}

TEST(FunctionGroupDescTest, FunctionRecordsAreReadWithTheirTexts) {
    const std::vector<uint8_t> bytes = DescribedFunctions().Bytes();
    TFunctionGroupDesc read;
    ASSERT_TRUE(TFunctionGroupDesc::Read(bytes.data(), static_cast<int32_t>(bytes.size()), &read));
    ASSERT_EQ(read.functions.size(), 2u);
    const TFunctionRecord* wide = read.Find(kWideFunction);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->kinds, (std::vector<uint8_t>{0, 0x40, 0x20, 0x80, 0x20, 0x20}));
    EXPECT_EQ(wide->categories, (std::vector<uint32_t>{kCategoryTag, kCategoryTag + 1}));
    EXPECT_EQ(wide->repeat, 2);
    EXPECT_EQ(wide->eager, 1);
    EXPECT_EQ(wide->flags, 0x0001);
    EXPECT_EQ(wide->sylkName.ToUTF16(), u"WIDE.S");
    EXPECT_EQ(wide->name.ToUTF16(), u"WIDE");
    EXPECT_EQ(wide->callName.ToUTF16(), u"Wide");
    EXPECT_EQ(wide->description.ToUTF16(), u"A function of many arguments.");
    ASSERT_EQ(wide->variants.size(), 2u);
    EXPECT_EQ(wide->variants[1].ToUTF16(), u"one");
    EXPECT_TRUE(read.Find(kBareFunction)->sylkName.IsEmpty());
    EXPECT_EQ(read.Find(0x52454747), nullptr);
}

// Every damaged field of a record is found before it is read past: the description answers
// false, its functions are dropped, and its categories (before them) stay.
TEST(FunctionGroupDescTest, ADamagedFunctionRecordDropsTheGroupsFunctions) {
    const TDescription described = DescribedFunctions();
    const std::vector<uint8_t> bytes = described.Bytes();
    const size_t first = bytes[16] | (bytes[17] << 8);
    const size_t firstLength = bytes[first + 4] | (bytes[first + 5] << 8);
    const size_t second = first + firstLength;
    const auto set16 = [&](size_t at, uint16_t value) {
        std::vector<uint8_t> b = bytes;
        b[at] = static_cast<uint8_t>(value);
        b[at + 1] = static_cast<uint8_t>(value >> 8);
        return b;
    };
    const auto set8 = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = bytes;
        b[at] = value;
        return b;
    };
    TDescription unnamed = described;
    unnamed.functions[1].name.clear();
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a negative function count", set16(14, 0xFFFF)},
        {"more functions than records", set16(14, 3)},
        {"the first record inside the header", set16(16, 10)},
        {"the first record past the end", set16(16, 0x7FF0)},
        {"a record shorter than its fixed part", set16(first + 4, 15)},
        {"a record longer than the bytes", set16(first + 4, 0x7FF0)},
        {"a negative record length", set16(second + 4, 0x8000)},
        {"a text block inside the fixed part", set16(first + 8, 12)},
        {"a text block past the record", set16(first + 8, 0x7000)},
        {"more categories than lie before the text block", set8(first + 10, 200)},
        {"more kinds than lie before the text block", set8(first + 11, 250)},
        {"more repeating kinds than kinds", set8(first + 12, 7)},
        {"names that reach into the text block", set16(first + 8, 16 + 6 + 8 + 3)},
        {"more call variants than strings", set8(bytes.size() - 4, 9)},
        {"the last record cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
        {"a function without a name", unnamed.Bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFunctionGroupDesc d;
        EXPECT_FALSE(
            TFunctionGroupDesc::Read(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &d));
        EXPECT_TRUE(d.functions.empty());
        EXPECT_EQ(d.categories.size(), 1u);
    }
}

// A group of the base class alone: everything it knows of its functions is its description.
class CDescribedGroup final : public CFunctionGroup {
public:
    CDescribedGroup() : CFunctionGroup(kRegisteredId + 8, 1) {}
};

TEST_F(FunctionGroupTest, TheBaseGroupAnswersFromItsDescriptionsRecords) {
    TDescription description = DescribedFunctions();
    description.groupId = kRegisteredId + 8;
    ASSERT_TRUE(CFunctionGroupList::Existing()->AddDescription(description.Item()));
    CFunctionGroup* group = CFunctionGroupList::InstallGroup(
        kRegisteredId + 8, [] { return static_cast<CFunctionGroup*>(new CDescribedGroup); });
    ASSERT_NE(group, nullptr);

    // Entered under both names, with the descriptor the compiler reads.
    CFunctionNameList* names = CFunctionNameList::Complete();
    const CStr name(u"WIDE"), sylk(u"WIDE.S");
    const int32_t index = names->LookupName(&name);
    ASSERT_GT(index, 0);
    EXPECT_EQ(names->LookupSylkName(&sylk), index);
    TRuntimeFunctionDesc desc;
    ASSERT_TRUE(names->GetFunctionDesc(index, &desc));
    EXPECT_EQ(desc.group, group);
    EXPECT_EQ(desc.function, kWideFunction);
    EXPECT_EQ(desc.typeCount, 6);
    EXPECT_EQ(desc.ParameterType(3), 0x80);
    EXPECT_EQ(desc.ParameterType(5), 0x20);
    EXPECT_EQ(desc.repeat, 2);
    EXPECT_EQ(desc.firstDeferred, 1);
    EXPECT_EQ(desc.flags, 0x0001);
    CStr text;
    ASSERT_NE(group->GetFunctionName(kWideFunction, &text, 0x0002), nullptr);
    EXPECT_EQ(text.ToUTF16(), u"WIDE.S");
    EXPECT_EQ(group->GetFunctionName(kBareFunction, &text, 0x0002), nullptr) << "no SYLK name";

    // The call texts of each form, with the first argument selected (or the caret between the
    // parentheses of form 0).
    const struct {
        uint32_t tag;
        int32_t variant;
        bool answered;
        const char16_t* call;
        int32_t selStart, selEnd;
    } calls[] = {
        {kWideFunction, 0, true, u"Wide()", 5, 5},
        {kWideFunction, 1, true, u"Wide(first; second, third)", 5, 10},
        {kWideFunction, 2, true, u"Wide(one)", 5, 8},
        {kWideFunction, 3, false, u"Wide", -1, -1},
        {kWideFunction, -1, false, u"Wide", -1, -1},
        {kBareFunction, 1, true, u"BARE", 4, 4},
        {0x52454747, 1, false, u"", -1, -1},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(CStr(c.call).ToUTF8() + " " + std::to_string(c.variant));
        CStr call;
        int32_t selStart = -1, selEnd = -1;
        EXPECT_EQ(group->GetFunctionCallText(c.tag, c.variant, &call, &selStart, &selEnd),
                  c.answered);
        EXPECT_EQ(call.ToUTF16(), c.call);
        EXPECT_EQ(selStart, c.selStart);
        EXPECT_EQ(selEnd, c.selEnd);
    }
    ASSERT_TRUE(group->FuncDescText(kWideFunction, &text));
    EXPECT_EQ(text.ToUTF16(), u"A function of many arguments.");
    EXPECT_FALSE(group->FuncDescText(0x52454747, &text));
    EXPECT_TRUE(group->InCategory(kWideFunction, kCategoryTag + 1));
    EXPECT_FALSE(group->InCategory(kBareFunction, kCategoryTag));
    uint16_t flags = 0;
    ASSERT_TRUE(group->GetFunctionFlagsFromResource(kBareFunction, &flags));
    EXPECT_EQ(flags, kFunctionFlagNoParameters);
    // Its call texts as the palette asks for them: one per form.
    TValue answer;
    const TValue tag(kTypeTag, kWideFunction);
    ASSERT_EQ(group->GetProperty(kPropCallTexts, &answer, &tag, false), 0);
    EXPECT_EQ(TValueList::CountOf(&answer), 2);

    // A group without a description has nothing to say.
    TempRef<CDescribedGroup> unbound(new CDescribedGroup);
    EXPECT_FALSE(unbound->GetFunctionFlagsFromResource(kWideFunction, &flags));
    EXPECT_FALSE(unbound->FuncDescText(kWideFunction, &text));
    EXPECT_EQ(unbound->GetFunctionName(kWideFunction, &text, 0), nullptr);
    CFunctionGroupList::UninstallGroup(kRegisteredId + 8);
}

// Two base groups that declare one function: whichever is asked, the one of higher priority
// answers its name and descriptor.
class CPlainGroup final : public CFunctionGroup {
public:
    explicit CPlainGroup(uint32_t id) : CFunctionGroup(id, 1) {}
};

TEST_F(FunctionGroupTest, TheGroupOfHigherPriorityAnswersForAFunctionTwoDeclare) {
    constexpr uint32_t kLow = kRegisteredId + 9, kHigh = kRegisteredId + 10;
    for (const auto& [id, priority, name] :
         {std::tuple{kLow, int16_t{2}, u"WIDE"}, {kHigh, int16_t{9}, u"BROAD"}}) {
        TDescription description = DescribedFunctions();
        description.groupId = id;
        description.priority = priority;
        description.functions[0].name = name;
        description.functions[0].flags = id == kHigh ? 0x0004 : 0x0001;
        ASSERT_TRUE(CFunctionGroupList::Existing()->AddDescription(description.Item()));
    }
    CFunctionGroup* low = CFunctionGroupList::InstallGroup(
        kLow, [] { return static_cast<CFunctionGroup*>(new CPlainGroup(kLow)); });
    CFunctionGroup* high = CFunctionGroupList::InstallGroup(
        kHigh, [] { return static_cast<CFunctionGroup*>(new CPlainGroup(kHigh)); });
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    for (CFunctionGroup* asked : {low, high}) {
        SCOPED_TRACE(asked == low ? "low" : "high");
        CStr text;
        ASSERT_NE(asked->GetFunctionName(kWideFunction, &text, 0), nullptr);
        EXPECT_EQ(text.ToUTF16(), u"BROAD");
        TRuntimeFunctionDesc desc;
        ASSERT_TRUE(asked->GetFunctionDesc(kWideFunction, &desc));
        EXPECT_EQ(desc.group, high);
        EXPECT_EQ(desc.flags, 0x0004);
    }
    // Once the higher group goes, the lower answers for itself again.
    CFunctionGroupList::UninstallGroup(kHigh);
    CStr text;
    ASSERT_NE(low->GetFunctionName(kWideFunction, &text, 0), nullptr);
    EXPECT_EQ(text.ToUTF16(), u"WIDE");
    CFunctionGroupList::UninstallGroup(kLow);
}

// A description item whose bytes can be locked until it is told otherwise.
class XUnlockableRecord final : public Sorvex::IItemRecord {
public:
    explicit XUnlockableRecord(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++references; }
    int32_t Release() override {
        const int32_t left = --references;
        if (left == 0) delete this;
        return left;
    }
    CItemContainer* ItemContainer() override { return nullptr; }
    int32_t Size() override { return static_cast<int32_t>(bytes.size()); }
    void Lock(THandle* handle, bool) override {
        if (lockable) handle->SetPointer(bytes.data());
    }
    std::vector<uint8_t> bytes;
    bool lockable = true;
    int32_t references = 1;
};

TEST_F(FunctionGroupTest, ADescriptionThatCannotBeLockedThrowsFromTheTextOperations) {
    TDescription description = DescribedFunctions();
    description.groupId = kRegisteredId + 8;
    auto* record = new XUnlockableRecord(description.Bytes());
    ASSERT_TRUE(CFunctionGroupList::Existing()->AddDescription(RItem(record))); // takes it over
    record->lockable = false;
    CFunctionGroup* group = CFunctionGroupList::InstallGroup(
        kRegisteredId + 8, [] { return static_cast<CFunctionGroup*>(new CDescribedGroup); });
    ASSERT_NE(group, nullptr);
    // The name list is not kept from the other groups: the group enters nothing.
    const CStr name(u"WIDE");
    EXPECT_EQ(CFunctionNameList::Complete()->LookupName(&name), 0);
    // A document's use of the function fails loudly rather than finding no such function.
    EXPECT_EQ(ErrorOf(
                  [](CFunctionGroup* g) {
                      TRuntimeFunctionDesc desc;
                      g->GetFunctionDesc(kWideFunction, &desc);
                  },
                  group),
              kStatusMissing);
    EXPECT_EQ(ErrorOf(
                  [](CFunctionGroup* g) {
                      CStr t;
                      g->FuncDescText(kWideFunction, &t);
                  },
                  group),
              kStatusMissing);
    EXPECT_EQ(ErrorOf(
                  [](CFunctionGroup* g) {
                      CStr t;
                      g->GetFunctionCallText(kWideFunction, 1, &t, nullptr, nullptr);
                  },
                  group),
              kStatusMissing);
    // Once it can be locked again, the names are entered and the texts are there.
    record->lockable = true;
    CFunctionGroupList::Existing()->EnterAllFunctionNames(CFunctionNameList::Complete());
    EXPECT_GT(CFunctionNameList::Complete()->LookupName(&name), 0);
    CStr text;
    EXPECT_TRUE(group->FuncDescText(kWideFunction, &text));
    CFunctionGroupList::UninstallGroup(kRegisteredId + 8);
}
// An alias resource as the modules' resources hold it: encoding, kind, count, the pairs.
std::vector<uint8_t>
AliasBytes(int16_t kind, const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
    std::vector<uint8_t> out;
    TDescription::Put16(out, 0x8000);
    TDescription::Put16(out, static_cast<uint16_t>(kind));
    TDescription::Put16(out, static_cast<uint16_t>(pairs.size()));
    for (const auto& [alias, name] : pairs) {
        TDescription::PutString(out, alias);
        TDescription::PutString(out, name);
    }
    return out;
}

TEST(FunctionAliasesTest, AnAliasResourceIsReadOnlyAsFarAsItsBytesGo) {
    const std::vector<uint8_t> bytes = AliasBytes(1, {{u"A.B", u"AB"}, {u"", u"X"}, {u"C", u"D"}});
    TFunctionAliases read;
    ASSERT_TRUE(TFunctionAliases::Read(bytes.data(), static_cast<int32_t>(bytes.size()), &read));
    EXPECT_TRUE(read.sylk);
    using TPairs = std::vector<std::pair<std::u16string, std::u16string>>;
    EXPECT_EQ(read.pairs, (TPairs{{u"A.B", u"AB"}, {u"C", u"D"}})) << "an empty alias left out";
    const std::vector<uint8_t> names = AliasBytes(0, {{u"A", u"B"}});
    ASSERT_TRUE(TFunctionAliases::Read(names.data(), static_cast<int32_t>(names.size()), &read));
    EXPECT_FALSE(read.sylk);

    const auto withCount = [&](uint16_t count) {
        std::vector<uint8_t> b = bytes;
        b[4] = static_cast<uint8_t>(count);
        b[5] = static_cast<uint8_t>(count >> 8);
        return b;
    };
    std::vector<uint8_t> longString = bytes;
    longString[6] = 0x7F; // the first alias's length reaches past the end
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"less than the fixed part", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5)},
        {"a negative count", withCount(0xFFFF)},
        {"more pairs than bytes for them", withCount(0x7000)},
        {"more pairs than strings", withCount(4)},
        {"a string reaching past the end", longString},
        {"the last string cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFunctionAliases d;
        d.pairs = {{u"old", u"old"}};
        EXPECT_FALSE(
            TFunctionAliases::Read(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &d));
        EXPECT_TRUE(d.pairs.empty());
    }
}

// Names typed, and SYLK names read, that are only aliases find the function they stand for;
// the first target given to an alias stays, and a function's own name is never an alias.
TEST_F(FunctionGroupTest, ANameThatIsOnlyAnAliasFindsTheFunctionItStandsFor) {
    TDescription description = DescribedFunctions();
    description.groupId = kRegisteredId + 8;
    ASSERT_TRUE(CFunctionGroupList::Existing()->AddDescription(description.Item()));
    ASSERT_NE(
        CFunctionGroupList::InstallGroup(
            kRegisteredId + 8, [] { return static_cast<CFunctionGroup*>(new CDescribedGroup); }),
        nullptr);
    CFunctionNameList* names = CFunctionNameList::Complete();
    names->FillAliasLists(); // the program's own, if its resources are there
    ASSERT_TRUE(names->AddAliases(MemoryItem(AliasBytes(0, {{u"BREIT", u"WIDE"},
                                                            {u"breit", u"BARE"},
                                                            {u"WEG", u"GONE"},
                                                            {u"WIDE", u"BARE"},
                                                            {u"GANZBREIT", u"BREIT"}}))));
    ASSERT_TRUE(names->AddAliases(MemoryItem(AliasBytes(0, {{u"BREIT", u"BARE"}}))));
    ASSERT_TRUE(names->AddAliases(MemoryItem(AliasBytes(1, {{u"WIDE.X", u"WIDE.S"}}))));
    std::vector<uint8_t> damaged = AliasBytes(0, {{u"KAPUTT", u"WIDE"}});
    damaged.pop_back();
    EXPECT_FALSE(names->AddAliases(MemoryItem(damaged)));

    const CStr wideName(u"WIDE"), bareName(u"BARE");
    const int32_t wide = names->LookupName(&wideName), bare = names->LookupName(&bareName);
    ASSERT_GT(wide, 0);
    ASSERT_GT(bare, 0);
    const struct {
        const char16_t* name;
        bool sylk;
        int32_t found;
    } cases[] = {
        {u"BREIT", false, wide},  {u"Breit", false, wide}, // the first target, letter case aside
        {u"WIDE", false, wide},                            // the own name first
        {u"WEG", false, 0},                                // its target is missing
        {u"GANZBREIT", false, 0},                          // an alias of an alias
        {u"KAPUTT", false, 0},                             // from the damaged resource
        {u"WIDE.X", true, wide},  {u"WIDE.X", false, 0},   // SYLK aliases serve SYLK names only
        {u"BREIT", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        const CStr name(c.name);
        EXPECT_EQ(c.sylk ? names->LookupSylkName(&name) : names->LookupName(&name), c.found);
    }
    CFunctionGroupList::UninstallGroup(kRegisteredId + 8);
    const CStr breit(u"BREIT");
    EXPECT_EQ(names->LookupName(&breit), 0) << "an alias of a function that went finds nothing";
}

// A name finds the first entry of that name (or SYLK name) that shows its function, its letters
// in any case; the entries of a group that went find nothing, and names entered again find
// their new entries.
TEST_F(FunctionGroupTest, ANameFindsTheFirstShownEntryOfItsNameAndNoneOfAGroupThatWent) {
    CFunctionNameList* names = CFunctionNameList::Complete();
    TempRef<CFunctionGroup> first, second;
    first.Attach(new CFunctionGroup(kRegisteredId + 20, 1));
    second.Attach(new CFunctionGroup(kRegisteredId + 21, 1));
    // Group-own ids (no function tags): no group takes another's entry over.
    const int32_t a = names->Add(u"Twice", u"TWICE.S", first.Get(), 1);
    const int32_t b = names->Add(u"TWICE", u"OTHER.S", second.Get(), 2);
    const int32_t c = names->Add(u"Alone", u"", second.Get(), 3);
    ASSERT_TRUE(a > 0 && b > a && c > b);
    struct TCase {
        const char16_t* name;
        bool sylk;
        int32_t found;
    };
    const auto expect = [&](const char* step, std::initializer_list<TCase> cases) {
        SCOPED_TRACE(step);
        for (const TCase& k : cases) {
            SCOPED_TRACE(std::string(k.name, k.name + std::char_traits<char16_t>::length(k.name)));
            EXPECT_EQ(names->LookupName(
                          k.name, static_cast<int32_t>(std::char_traits<char16_t>::length(k.name)),
                          k.sylk),
                      k.found);
        }
    };
    expect("both groups", {{u"twice", false, a},
                           {u"tWiCe.s", true, a},
                           {u"other.s", true, b},
                           {u"OTHER.S", false, 0}, // a SYLK name is no name
                           {u"TWICE", true, 0},
                           {u"alone", false, c},
                           {u"", true, 0}, // no SYLK name is empty
                           {u"TWIC", false, 0},
                           {u"TWICES", false, 0}});
    names->RemoveGroup(first.Get());
    expect("the first went", {{u"twice", false, b}, {u"twice.s", true, 0}, {u"alone", false, c}});
    const int32_t d = names->Add(u"twice", u"TWICE.S", first.Get(), 1);
    expect("the first again", {{u"TWICE", false, b}, {u"TWICE.S", true, d}});
    names->RemoveGroup(second.Get());
    expect("the second went", {{u"TWICE", false, d}, {u"other.s", true, 0}, {u"alone", false, 0}});
    names->RemoveGroup(first.Get());
    expect("both went", {{u"twice", false, 0}, {u"twice.s", true, 0}});
}

// A group asked for a function's name before it entered its names enters them then; the name
// comes from the name list, and a function the group does not have has none.
TEST_F(FunctionGroupTest, AGroupAskedForANameEntersItsNamesFirst) {
    TDescription description = DescribedFunctions();
    ASSERT_TRUE(CFunctionGroupList::Existing()->AddDescription(description.Item()));
    CFunctionGroup* group = CFunctionGroupList::MakeStdFunctionGroup(kRegisteredId);
    ASSERT_NE(group, nullptr);
    ASSERT_FALSE(group->NamesEntered());
    const CStr wideName(u"WIDE");
    CStr text;
    ASSERT_NE(group->GetFunctionName(kWideFunction, &text, 0), nullptr);
    EXPECT_EQ(text.ToUTF16(), u"WIDE");
    EXPECT_TRUE(group->NamesEntered());
    const int32_t index = CFunctionNameList::Complete()->LookupName(&wideName);
    ASSERT_GT(index, 0);
    TempRef<CStr> sylk(group->GetFunctionName(kWideFunction, nullptr, 0x0002));
    ASSERT_NE(sylk.Get(), nullptr);
    EXPECT_EQ(sylk->ToUTF16(), u"WIDE.S");
    EXPECT_EQ(group->GetFunctionName(kBareFunction, &text, 0x0002), nullptr) << "no SYLK name";
    EXPECT_EQ(group->GetFunctionName(0x52454747, &text, 0), nullptr) << "no such function";
    // The list answers the same by the index.
    TempRef<CStr> listed(CFunctionNameList::Complete()->GetSylkName(index, nullptr));
    ASSERT_NE(listed.Get(), nullptr);
    EXPECT_EQ(listed->ToUTF16(), u"WIDE.S");
    EXPECT_EQ(CFunctionNameList::Complete()->GetFunctionName(0, &text), nullptr);
    CFunctionGroupList::UninstallGroup(kRegisteredId);
}
} // namespace
