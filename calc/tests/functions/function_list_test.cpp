// A document's function list: numbering and names, shared run-time ids, reference counts and
// dependency chains, triggers, transfers and clones, the old format, the stored element in
// both byte orders, damaged elements and the repair of functions known only by name.
#include "calc/calculator/calc_interface.h"
#include "calc/functions/docu_function_list.h"
#include "calc/functions/module_functions.h"
#include "calc/tests/functions/function_fixture.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/list32.h"
#include "core/lists/var_list.h"
#include "core/strings/str.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the name kept in the element's own data, where GetFunctionName may prefer the group's. The
// answer "-" stands for no data or no name entry, so a failed comparison tells a missing name from
// an empty one.
std::u16string StoredName(CCalcModuleDocument* module, int32_t number) {
    TempRef<Sorvex::ITaggedAccess> data(module->AcquireFunctionData(number));
    CStr name;
    if (!data || !data->GetString(kTagFunctionName, &name, kStrEncodingUTF16, 0)) return u"-";
    return name.ToUTF16();
}

// The head takes the first 14 bytes, and Read gets a bare pointer with no size, so the length is
// tested here. A shorter element, such as the empty one of a dropped function, gives a head of
// zeros.
TFunctionHead Head(const Bytes& element) {
    return element.size() >= 14 ? TFunctionHead::Read(element.data()) : TFunctionHead{};
}

// A function list made of the given elements, as a reader would hand it over.
CVarList* ListOf(const std::vector<Bytes>& elements) {
    // The caller owns the list and releases it after handing it to AdoptStoredList.
    auto* list = new CVarList(nullptr, 0, 0, 16, 0);
    for (const Bytes& e : elements)
        list->InsertBefore(list->Count() + 1, e.data(), static_cast<uint32_t>(e.size()), true);
    return list;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Function 0x00010203 of group "TEST" version 3, named "AB", with its description, as the
// program writes it (low byte first) and as a writer of the other byte order does.
const Bytes kElementLoHi = {
    0x54, 0x53, 0x45, 0x54, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, // head
    0x1A, 0xD0, 0x07, 0x00, 0x0A, 0x42, 0x80, 0x0C, 0x00, 0x00, 0x80, 0x41, 0x00, 0x42,
    0x00, 0x40, 0xA8, 0x54, 0x01, 0x07, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x01, 0x20};
// Each field has the same length and place as in kElementLoHi, which lets DamagedLike cut both
// elements at the same offsets.
const Bytes kElementHiLo = {
    0x54, 0x45, 0x53, 0x54, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, // head
    0x00, 0x07, 0xD0, 0x1A, 0x0A, 0x00, 0x0C, 0x80, 0x42, 0x80, 0x00, 0x00, 0x41, 0x00,
    0x42, 0x01, 0x54, 0xA8, 0x40, 0x07, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x01, 0x20};

// Follows numbers from a document without a list up to seven functions. The first lookups pass
// false for add and must leave both the list and the run-time table unmade.
TEST_F(FunctionListTest, ElementsAreNumberedAndANamelessFunctionIsUnknownWithItsNumber) {
    CCalcModuleDocument* module = NewModule();
    EXPECT_EQ(module->FunctionList(false), nullptr);
    EXPECT_EQ(module->RuntimeFuncInfo(false), nullptr);
    EXPECT_EQ(module->LookupFunction(group, 1, false), 0) << "nothing is made without add";
    EXPECT_EQ(module->FunctionList(false), nullptr);
    // Ids 1 to 6 get the names F1 to F6, and 7 is left out on purpose. The name is one character
    // added to '0', which works for ids up to 9.
    for (uint32_t id = 1; id <= 6; ++id)
        group->names[id] = u"F" + std::u16string(1, static_cast<char16_t>(u'0' + id));
    for (uint32_t id = 1; id <= 7; ++id)
        EXPECT_EQ(module->LookupFunction(group, id, true), static_cast<int32_t>(id));
    EXPECT_EQ(module->LookupFunction(group, 3, true), 3) << "found, not added again";
    EXPECT_EQ(module->FunctionCount(), 7);
    // Eight lookups with add were made, seven new ids and the repeated 3, yet the group was told
    // of seven additions.
    EXPECT_EQ(group->added, 7);
    EXPECT_EQ(StoredName(module, 2), u"F2");
    EXPECT_EQ(StoredName(module, 7), u"unknown7");
    CStr name;
    ASSERT_NE(module->GetFunctionName(7, &name, 0), nullptr);
    EXPECT_EQ(name.ToUTF16(), u"unknown7");
    // The group's name, when it gives one, wins over the stored one.
    group->names[2] = u"Renamed";
    ASSERT_NE(module->GetFunctionName(2, &name, 0), nullptr);
    EXPECT_EQ(name.ToUTF16(), u"Renamed");
    // The run-time table holds the group and the id at each number.
    TRuntimeFunction f;
    module->GetRuntimeFunction(5, &f);
    EXPECT_EQ(f.group, group);
    EXPECT_EQ(f.id, 5u);
    // Number 8 is one past the end. f still holds the answer for 5, so the null group shows that
    // the call clears its result and doesn't just leave it as it was.
    module->GetRuntimeFunction(8, &f);
    EXPECT_EQ(f.group, nullptr);
    EXPECT_EQ(Head(Element(module, 4)).version, 3);
    EXPECT_EQ(Head(Element(module, 4)).groupId, 0x54455354u);
}

// The lookup goes by the run-time id alone: id 42 of the second group finds the element that the
// first group made, and the count stays at 1. An id must therefore be unique across groups if each
// is to have an element of its own.
TEST_F(FunctionListTest, TwoGroupsWithOneRunTimeIdShareAnElement) {
    CCalcModuleDocument* module = NewModule();
    auto* other = new CListGroup(0x4F544852, 1);
    ASSERT_EQ(module->LookupFunction(group, 42, true), 1);
    EXPECT_EQ(module->LookupFunction(other, 42, true), 1);
    EXPECT_EQ(module->FunctionCount(), 1);
    EXPECT_EQ(module->LookupFunction(42), 1);
    EXPECT_EQ(module->LookupFunction(43), 0);
    EXPECT_EQ(module->FunctionCount(), 1) << "the plain lookup never adds";
    TRuntimeFunction f;
    module->GetRuntimeFunction(1, &f);
    EXPECT_EQ(f.group, group) << "the first group stays";
    other->Release();
}

// For a function that isn't chained, the dependency field is a use count kept below zero: two uses
// take it from 0 to -1 and -2, and two removals bring it back to 0. The third argument tells a new
// use from a removed one.
TEST_F(FunctionListTest, FormulaReferencesCountDownAndBackToZero) {
    CCalcModuleDocument* module = NewModule();
    const int32_t n = module->LookupFunction(group, 9, true);
    TAddress formula;
    EXPECT_EQ(module->GetFuncDeps(n), 0);
    module->HandleFunctionReference(n, formula, true, true);
    module->HandleFunctionReference(n, formula, true, true);
    EXPECT_EQ(module->GetFuncDeps(n), -2);
    EXPECT_EQ(Head(Element(module, n)).dependencies, -2) << "kept in the stored head";
    module->HandleFunctionReference(n, formula, false, true);
    module->HandleFunctionReference(n, formula, false, true);
    EXPECT_EQ(module->GetFuncDeps(n), 0);
    // The group hears of each use and each removal in order, under its own id 9 and not under the
    // number the document gave the function.
    const std::vector<std::pair<uint32_t, bool>> told = {
        {9, true}, {9, true}, {9, false}, {9, false}};
    EXPECT_EQ(group->uses, told);
    // Neither number has an element, 0 because numbering starts at 1 and 2 because the list holds
    // one function. Both answer 0 and not an error.
    EXPECT_EQ(module->GetFuncDeps(0), 0);
    EXPECT_EQ(module->GetFuncDeps(2), 0);
}

// For a function its group calls chained, the dependency field is the head of a chain that the
// calculator service keeps, not a use count. The stub service writes recognisable values into that
// head, so the test can see who changed it and when.
TEST_F(FunctionListTest, AChainedFunctionKeepsItsDependencyChainInTheService) {
    class TChainCalculator final : public CCalculator {
    public:
        // The service gets a pointer to the head and sets it itself. 42 is positive, so it can't
        // be mistaken for a use count, which runs below zero.
        void CreateDependency(int32_t* head, CObject*, const TAddress&, uint16_t,
                              RClusterItem*) override {
            ++created;
            *head = 42;
        }
        // Setting the head to 0 marks the chain as empty, which the second removal below relies
        // on.
        void RemoveDependency(int32_t* head, CObject*, const TAddress&, uint16_t,
                              RClusterItem*) override {
            ++removed;
            *head = 0;
        }
        int created = 0, removed = 0;
    };
    auto* service = new TChainCalculator;
    CMivoService::RegisterService(service, kServiceCalculator);
    CCalcModuleDocument* module = NewModule();
    group->chained.insert(5);
    const int32_t n = module->LookupFunction(group, 5, true);
    TAddress formula;
    // The last argument says whether dependencies are to be kept. With false the service isn't
    // called at all and the head stays 0.
    module->HandleFunctionReference(n, formula, true, false);
    EXPECT_EQ(service->created, 0) << "without dependencies the chain is left alone";
    EXPECT_EQ(module->GetFuncDeps(n), 0);
    module->HandleFunctionReference(n, formula, true, true);
    EXPECT_EQ(module->GetFuncDeps(n), 42);
    module->HandleFunctionReference(n, formula, false, true);
    EXPECT_EQ(module->GetFuncDeps(n), 0);
    // The head is already 0 here, so this removal must not reach the service, and removed stays at
    // 1.
    module->HandleFunctionReference(n, formula, false, true);
    EXPECT_EQ(service->created, 1);
    EXPECT_EQ(service->removed, 1) << "nothing to remove from an empty chain";
    // The registration outlives this test unless it is taken back, so it is cleared before the
    // test gives up its own reference to the service.
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    service->Release();
}

// The trigger starter is a plain function with no object to record into, so the triggers go into a
// variable outside the test, which clears it before use.
std::vector<TCalcTrigger> sTriggers;
void RecordTrigger(TCalcTrigger trigger) {
    sTriggers.push_back(trigger);
}

// A trigger depends on the group and the id together, and on the use being a new one. The test
// adds the three built-in time functions, removes a use, and then uses an id in a group that isn't
// the built-in one.
TEST_F(FunctionListTest, BuiltInTimeFunctionsStartTheirTriggerOnCreateOnly) {
    auto* builtin = new CListGroup(kBuiltinFunctionGroupId, 1);
    sTriggers.clear();
    // The starter in force before is kept and put back at the end, so that later tests don't
    // record into sTriggers.
    const TStartCalcTrigger previous = SetCalcTriggerStarter(&RecordTrigger);
    CCalcModuleDocument* module = NewModule();
    TAddress formula;
    const int32_t seconds = module->LookupFunction(builtin, kFunctionTriggerSeconds, true);
    module->HandleFunctionReference(seconds, formula, true, true);
    EXPECT_EQ(sTriggers, std::vector<TCalcTrigger>{TCalcTrigger::kSeconds});
    module->HandleFunctionReference(seconds, formula, false, true);
    EXPECT_EQ(sTriggers.size(), 1u) << "removal starts nothing";
    const int32_t minutes = module->LookupFunction(builtin, kFunctionTriggerMinutes, true);
    const int32_t hours = module->LookupFunction(builtin, kFunctionTriggerHours, true);
    module->HandleFunctionReference(minutes, formula, true, true);
    module->HandleFunctionReference(hours, formula, true, true);
    // The triggers come in the order of the uses, and the removal in between has left no entry, so
    // there are three and not four.
    EXPECT_EQ(sTriggers, (std::vector<TCalcTrigger>{TCalcTrigger::kSeconds, TCalcTrigger::kMinutes,
                                                    TCalcTrigger::kHours}));
    // The same id in another group is no time function.
    const int32_t plain = module->LookupFunction(group, 0x1559E68, true);
    module->HandleFunctionReference(plain, formula, true, true);
    EXPECT_EQ(sTriggers.size(), 3u);
    SetCalcTriggerStarter(previous);
    builtin->Release();
}

// A transfer takes a number of the source document and answers the number of the same function in
// the target, adding it there if needed. Callers must go on with the answer, since the two
// documents number independently.
TEST_F(FunctionListTest, TransferAddsOnceAndAnswersTheCachedNumber) {
    CCalcModuleDocument* from = NewModule();
    CCalcModuleDocument* to = NewModule();
    from->LookupFunction(group, 1, true);
    const int32_t two = from->LookupFunction(group, 2, true);
    TAddress formula;
    // Gives the source function a use, so its stored count is -1 when the transfer copies it.
    // Without this the check that uses don't travel would prove nothing.
    from->HandleFunctionReference(two, formula, true, true);
    to->LookupFunction(group, 7, true);
    EXPECT_EQ(from->TransferFunction(from, two), two) << "within one document";
    // The target already holds function 7 as its number 1, so the new one is appended as 2. That
    // it equals the source number is chance.
    const int32_t moved = to->TransferFunction(from, two);
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(to->TransferFunction(from, two), moved);
    EXPECT_EQ(to->FunctionCount(), 2);
    // The whole element came, with no uses.
    Bytes expected = Element(from, two);
    TFunctionHead head = Head(expected);
    // The uses belong to formulas of the source document. The count is therefore set to 0 in the
    // expected bytes, and everything else must match byte for byte.
    head.dependencies = 0;
    head.Write(expected.data());
    EXPECT_EQ(Element(to, moved), expected);
    TRuntimeFunction f;
    to->GetRuntimeFunction(moved, &f);
    EXPECT_EQ(f.group, group);
    EXPECT_EQ(f.id, 2u);
    // A function the target already has is not added again.
    const int32_t seven = NewModule()->LookupFunction(group, 7, true);
    EXPECT_EQ(to->TransferFunction(modules.back().get(), seven), 1);
    EXPECT_EQ(to->FunctionCount(), 2);
    EXPECT_EQ(to->TransferFunction(from, 99), 0) << "no such function";
}

// Cloning keeps each function at its number, which is only possible where no numbers exist yet.
// The test tries a target with a run-time table, an empty source, a good case and a repeated one.
TEST_F(FunctionListTest, CloneCopiesAWholeListOnlyIntoAnEmptyModuleDocument) {
    CCalcModuleDocument* from = NewModule();
    for (uint32_t id : {4u, 5u, 6u})
        from->LookupFunction(group, id, true);
    CCalcModuleDocument* built = NewModule();
    // Making the run-time table alone, with no function in it, is enough for the clone to be
    // refused. Being empty means having neither table nor list, not merely a count of 0.
    ASSERT_NE(built->RuntimeFuncInfo(true), nullptr);
    EXPECT_FALSE(built->CloneCompleteFunctionList(from));
    EXPECT_EQ(built->FunctionCount(), 0) << "unchanged";
    CCalcModuleDocument* clone = NewModule();
    // An empty source counts as success and makes no list in the target, which is why the same
    // target can still take the real clone afterwards.
    EXPECT_TRUE(clone->CloneCompleteFunctionList(NewModule())) << "from nothing";
    EXPECT_EQ(clone->FunctionList(false), nullptr);
    ASSERT_TRUE(clone->CloneCompleteFunctionList(from));
    ASSERT_EQ(clone->FunctionCount(), 3);
    for (int32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(Element(clone, n), Element(from, n));
        TRuntimeFunction f;
        clone->GetRuntimeFunction(n, &f);
        EXPECT_EQ(f.group, group);
        // Ids 4, 5 and 6 were added in order, so number 1 holds id 4 and in general number n holds
        // n + 3.
        EXPECT_EQ(f.id, static_cast<uint32_t>(n + 3));
    }
    EXPECT_FALSE(clone->CloneCompleteFunctionList(from)) << "a second time";
}

// Adopting an old list keeps order, ids and use counts, unlike a transfer, which sets the uses to
// 0. The names may come as byte strings or as Unicode and are stored as Unicode either way.
TEST_F(FunctionListTest, AnOldFormatListBecomesTheFunctionListWithUnicodeNames) {
    CCalcModuleDocument* module = NewModule();
    auto* old = new CDocuFunctionList(nullptr);
    uint8_t head[kFunctionHeadBytes];
    TFunctionHead{0x54455354, 11, -1, 3}.Write(head);
    old->AddFunction(head, CStr("Sum"));
    // The same buffer is filled again for the second function. The check for id 11 below holds
    // because AddFunction has copied the first head by then.
    TFunctionHead{0x54455354, 12, 0, 3}.Write(head);
    old->AddFunction(head, CStr(u"\u00C4rger"));
    ASSERT_TRUE(module->Functions().AdoptOldList(old));
    old->Release();
    ASSERT_NE(module->FunctionList(false), nullptr);
    ASSERT_EQ(module->FunctionCount(), 2);
    EXPECT_EQ(Head(Element(module, 1)).functionId, 11u);
    EXPECT_EQ(Head(Element(module, 1)).dependencies, -1);
    EXPECT_EQ(StoredName(module, 1), u"Sum");
    EXPECT_EQ(StoredName(module, 2), u"\u00C4rger");
    // Stored as Unicode strings.
    TTaggedMallocAccess expected(0);
    // The expected block is built by the tagged access itself from a Unicode string. Equal bytes
    // show that the byte string "Sum" was converted and that no other entry was added to the data.
    const CStr sum(u"Sum");
    expected.SetString(kTagFunctionName, &sum, 0);
    EXPECT_EQ(module->FunctionData(1),
              Bytes(expected.BlockStart(), expected.BlockStart() + expected.BlockSize()));
}

// Checks the exact bytes of the stored format, which must not change or existing documents would
// read differently. The second half reads the same element from either byte order and expects the
// low-byte-first form both times.
TEST_F(FunctionListTest, TheElementIsWrittenAtItsWidthsAndReadInBothByteOrders) {
    CCalcModuleDocument* module = NewModule();
    group->names[0x00010203] = u"AB";
    ASSERT_EQ(module->LookupFunction(group, 0x00010203, true), 1);
    EXPECT_EQ(Element(module, 1), kElementLoHi);
    for (const auto& [stored, other] : {std::pair{&kElementLoHi, false}, {&kElementHiLo, true}}) {
        CCalcModuleDocument* read = NewModule();
        // Two copies of one element, so both carry the id 0x00010203. The first shows the
        // conversion, the second that it isn't done twice, and the lookup by id answers the lower
        // number, 1.
        CVarList* list = ListOf({*stored, *stored});
        ASSERT_TRUE(read->Functions().AdoptStoredList(list, other));
        // Reads the list directly, not through the module, because a first use through the module
        // would convert it. This has to stay ahead of the Element calls.
        Bytes untouched(static_cast<size_t>(list->ElementSize(1)));
        uint32_t size = 0;
        list->GetAt(1, untouched.data(), static_cast<uint32_t>(untouched.size()), &size);
        EXPECT_EQ(untouched, *stored) << "left as read until first used";
        list->Release();
        EXPECT_EQ(Element(read, 1), kElementLoHi) << other;
        // Asks for the list twice more before the second element is looked at. Turning bytes round
        // twice gives the old order back, so a repeated conversion would show there.
        EXPECT_EQ(read->FunctionList(false), read->FunctionList(false));
        EXPECT_EQ(Element(read, 2), kElementLoHi) << "converted once: " << other;
        EXPECT_EQ(read->LookupFunction(0x00010203), 1);
        EXPECT_EQ(StoredName(read, 1), u"AB");
    }
}

// Damaged elements in the byte order of `stored` (a sound element of it).
std::vector<std::pair<const char*, Bytes>> DamagedLike(const Bytes& stored, bool other) {
    const Bytes head(stored.begin(), stored.begin() + 14);
    // The name entry is 15 bytes long, a tag of 4, a length byte of 10 and the 10 bytes it
    // announces, and so runs from offset 14 up to 29.
    const Bytes nameEntry(stored.begin() + 14, stored.begin() + 29);
    const Bytes nameTag(stored.begin() + 14, stored.begin() + 18);
    // The tag has to be in the element's own byte order. Otherwise the cases with a description
    // would fail for an unknown tag and not for the damage they are named after.
    const Bytes descTag = other ? Bytes{0x01, 0x54, 0xA8, 0x40} : Bytes{0x40, 0xA8, 0x54, 0x01};
    // Some cases by their numbers: the length 0x30 announces 48 bytes and one follows; the cut tag
    // has three of its four bytes; the entries out of order are each whole, with the description
    // put before the name. The overlong description sits in a sound entry of 7 bytes but gives 9
    // inside it.
    return {
        {"a short head", Bytes(head.begin(), head.begin() + 10)},
        {"a length past the end", Concat({head, nameTag, {0x30, 0x42}})},
        {"a cut length", Concat({head, nameTag, {0x81}})},
        {"a length of none", Concat({head, nameTag, {0xFF, 0, 0, 0, 0}})},
        {"a cut tag", Concat({head, Bytes(nameTag.begin(), nameTag.begin() + 3)})},
        {"tags out of order",
         Concat({head, descTag, {0x07, 0x00, 0x01, 0, 0xFF, 0, 0, 0x20}, nameEntry})},
        {"a description longer than its entry",
         Concat({head, nameEntry, descTag, {0x07, 0x00, 0x09, 0, 0, 0, 0, 0x20}})},
        {"a description without its fixed bytes", Concat({head, descTag, {0x03, 0x00, 0x01, 0}})},
    };
}

// A damaged element loses its content but keeps its place. Each case puts it in front of a sound
// one, so that an error in finding its end, or in moving on after it, would show in the second.
TEST_F(FunctionListTest, DamagedElementsAreDroppedWithoutReadingPastThem) {
    for (bool other : {false, true}) {
        const Bytes& sound = other ? kElementHiLo : kElementLoHi;
        for (const auto& [what, bytes] : DamagedLike(sound, other)) {
            CCalcModuleDocument* module = NewModule();
            CVarList* list = ListOf({bytes, sound});
            ASSERT_TRUE(module->Functions().AdoptStoredList(list, other));
            list->Release();
            EXPECT_TRUE(Element(module, 1).empty()) << what;
            EXPECT_EQ(Element(module, 2), kElementLoHi) << what << " leaves the next one";
            TRuntimeFunction f;
            module->GetRuntimeFunction(1, &f);
            EXPECT_EQ(f.group, nullptr) << what;
            module->GetRuntimeFunction(2, &f);
            EXPECT_EQ(f.group, group) << what;
            EXPECT_FALSE(TempRef<Sorvex::ITaggedAccess>(module->AcquireFunctionData(1))) << what;
            EXPECT_EQ(module->GetFuncDeps(1), 0) << what;
            // The list has two places, one of them emptied, and the new function gets 3 and not
            // the free 1. Numbers are what callers hold, so reusing one would make an old
            // reference mean another function.
            EXPECT_EQ(module->LookupFunction(group, 0x77, true), 3) << "numbers stay: " << what;
        }
    }
}

// A function stored under the named-only group has no usable id, just a name to look up. Finding
// it writes the real group and id into the head; a separate step then repairs its description and
// reports the functions in use that it changed.
TEST_F(FunctionListTest, FunctionsKnownOnlyByNameAreResolvedAndTheirDescriptionsRepaired) {
    CFunctionNameList::Complete()->Add(u"SUM", u"SUM", group, 0x51);
    CFunctionNameList::Complete()->Add(u"AVG", u"AVG", group, 0x52);
    // Function 1 known only by name and in use, 2 by name and unused, 3 of the group itself
    // with the same description, 4 by a name nobody knows.
    auto element = [](uint32_t groupId, uint32_t id, int32_t uses, const char16_t* name,
                      Bytes desc) {
        TTaggedMallocAccess data(0);
        // A null name leaves the lookup entry out, as for function 3, which already carries its
        // real group and id.
        if (name) {
            const CStr text(name);
            data.SetString(kTagFunctionLookupName, &text, 0);
        }
        data.SetData(kTagFunctionDesc, desc.data(), static_cast<uint32_t>(desc.size()));
        Bytes bytes(14);
        TFunctionHead{groupId, id, uses, 2}.Write(bytes.data());
        bytes.insert(bytes.end(), data.BlockStart(), data.BlockStart() + data.BlockSize());
        return bytes;
    };
    const Bytes wrong = {0, 3, 0, 0xFF, 0x00, 0x01, 0x10, 0x90, 0x31};
    // Differs from wrong in two bytes: the seventh goes from 0x10 to 0x00 and the ninth from 0x31
    // to 0x21. The 0x90 between them stays.
    const Bytes right = {0, 3, 0, 0xFF, 0x00, 0x01, 0x00, 0x90, 0x21};
    CCalcModuleDocument* module = NewModule();
    // The stored name "sum" is in small letters while the list has "SUM", so the match must ignore
    // case.
    CVarList* list = ListOf({element(kNamedOnlyFunctionGroupId, 0, -1, u"sum", wrong),
                             element(kNamedOnlyFunctionGroupId, 0, 0, u"AVG", wrong),
                             element(0x54455354, 0x53, -1, nullptr, wrong),
                             element(kNamedOnlyFunctionGroupId, 0, -1, u"NOPE", wrong)});
    ASSERT_TRUE(module->Functions().AdoptStoredList(list, false));
    list->Release();
    TRuntimeFunction f;
    module->GetRuntimeFunction(1, &f);
    EXPECT_EQ(f.group, group);
    EXPECT_EQ(f.id, 0x51u);
    EXPECT_EQ(Head(Element(module, 1)).groupId, 0x54455354u) << "the head names the group now";
    EXPECT_EQ(Head(Element(module, 1)).functionId, 0x51u);
    EXPECT_EQ(Head(Element(module, 1)).dependencies, -1);
    TempRef<Sorvex::ITaggedAccess> data(module->AcquireFunctionData(1));
    int32_t size = 0;
    // Once resolved, the function no longer needs its lookup name, and the entry is gone from the
    // data.
    EXPECT_EQ(data->Find(kTagFunctionLookupName, &size, nullptr, false), nullptr);
    // Gives the data back before the repair below changes the elements.
    data.Clear();
    module->GetRuntimeFunction(4, &f);
    ASSERT_NE(f.group, nullptr);
    EXPECT_TRUE(f.group->IsPlaceholder()) << "a stand-in for the unknown name";

    auto* document = static_cast<CDocument*>(module->Document());
    // Resolving the names has rewritten heads, but that alone doesn't mark the document as
    // changed. The repair does.
    EXPECT_FALSE(document->DocuFlags() & kDocuChangedUncounted);
    TempRef<CList32> inUse(module->AcquireDamagedFunctionList());
    ASSERT_TRUE(inUse);
    // Of the four, 2 has no uses, 3 was never known by name only and 4 was not found, which leaves
    // number 1 to report.
    ASSERT_EQ(inUse->Count(), 1);
    EXPECT_EQ(inUse->At(1), 1) << "the unused one is repaired all the same";
    EXPECT_TRUE(document->DocuFlags() & kDocuChangedUncounted);
    // Tells a missing description from a wrong one by answering no bytes when the data or the
    // entry is absent. The buffer of 16 holds the 9 bytes used here with room to spare.
    auto desc = [&](int32_t n) {
        TempRef<Sorvex::ITaggedAccess> d(module->AcquireFunctionData(n));
        uint8_t bytes[16];
        const int32_t got = d ? d->GetData(kTagFunctionDesc, bytes, sizeof bytes) : -1;
        return got < 0 ? Bytes() : Bytes(bytes, bytes + got);
    };
    EXPECT_EQ(desc(1), right);
    EXPECT_EQ(desc(2), right);
    EXPECT_EQ(desc(3), wrong) << "a function of its own group is left alone";
    EXPECT_EQ(desc(4), wrong) << "one that stayed unknown too";
    // The descriptions were changed in place, so a second pass finds them right and answers null,
    // not an empty list.
    TempRef<CList32> again(module->AcquireDamagedFunctionList());
    EXPECT_FALSE(again) << "nothing left to repair";
}

// Null stands for nothing to repair, and callers must test for it. Unlike a lookup without add,
// asking for the damaged functions makes the document's list.
TEST_F(FunctionListTest, AnEmptyOrMissingListHasNothingToRepair) {
    CCalcModuleDocument* module = NewModule();
    EXPECT_EQ(module->AcquireDamagedFunctionList(), nullptr);
    EXPECT_NE(module->FunctionList(false), nullptr) << "made on the way";
}

} // namespace
