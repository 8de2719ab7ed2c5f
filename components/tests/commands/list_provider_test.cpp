// List providers: entries numbered over the chain, the selection a value makes, and a plain
// provider that becomes the kind its list owner answers.
#include "components/commands/list_provider.h"

#include "components/commands/prop_command.h"
#include "components/tests/commands/command_fixture.h"
#include "core/kernel/interface_impl.h"
#include "core/services/list_provider.h"
#include "core/strings/str_spec.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace command_fixture;

// Builds a CPropCommand whose entries come from a chain of list providers and checks how entries
// are numbered, found, selected, filtered and copied. The entries come from three kinds of source:
// plain value lists, a list object reached through its owner's property, and an interface list
// that tells observers when it grows. The tests hand the chain's head to the command with
// SetListProvider, then ask either the provider or the command, which should agree. Entry numbers
// start at 1 and run on from one provider to the next, while the interface list counts from 0, so
// many expected numbers are an index plus an offset. A provider that names only an owner and a
// property has no entries until Setup has run.
constexpr uint32_t kPropChoices = 0x5553A;
constexpr uint32_t kListObjectClassTag = ClassId(0xF3642);

// A list object of `n` entries whose values are 10 times the entry number.
class CTestList : public CObject {
public:
    static TClass sClass;
    // Nothing is registered because the class answers through its GetProperty override and not
    // through methods in the class table.
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CTestList(int32_t n_) : n(n_) {}
    // The parameter tells the two questions apart: the count is asked without one, an entry's
    // value with the entry number as parameter. Entry 2 answers 20. Other combinations go to
    // CObject.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropListCount && !parameter) {
            out->AddToList(kTypeEntryNumber, static_cast<uint32_t>(n), true);
            return 0;
        }
        if (tag == kPropEntryValue && parameter) {
            out->AddToList(kTypeInt32, static_cast<uint32_t>(parameter->GetIndex() * 10), true);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    int32_t n;
};
TClass CTestList::sClass(kListObjectClassTag, kCObjectClassTag, 0, &CTestList::RegisterClass);

// An owner whose list property answers a reference to its list object.
class CListOwner : public CObject {
public:
    // The answer carries the list object's class tag as its type. After Setup the test finds a
    // TCListProvider holding this same object, where a plain provider stood before.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropChoices) return CObject::GetProperty(tag, out, parameter, flag);
        out->AddToList(list, kListObjectClassTag, true);
        return 0;
    }
    // Borrowed: the owner neither adds nor drops a reference, so the test keeps the list object
    // alive with its own TempRef, declared before the owner's.
    CObject* list = nullptr;
};

// An interface list of numbers (entries counted from 0), with names "n<value>".
class XNumberList final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListProvider>> {
public:
    explicit XNumberList(std::vector<int32_t> values_) : values(std::move(values_)) {}
    IVLUnknown* AcquireInfo() override { return nullptr; }
    int32_t Count() override { return static_cast<int32_t>(values.size()); }
    // An index outside 0 to Count() - 1 answers null and leaves out untouched; otherwise the
    // returned pointer is out itself.
    TValue* GetAt(int32_t index, TValue* out) override {
        if (index < 0 || index >= Count()) return nullptr;
        out->Set(kTypeInt32, static_cast<uint32_t>(values[static_cast<size_t>(index)]));
        return out;
    }
    // Reports every match in ascending order, so duplicates all count: in 5, 6, 5 a search for 5
    // returns 2 and hands the sink the indexes 0 and 2. Without a sink it only counts.
    int32_t Find(const TValue* value, Sorvex::IListIndexSink* sink) override {
        int32_t found = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            if (value->GetInt32() != values[i]) continue;
            ++found;
            if (sink) sink->TakeIndex(static_cast<int32_t>(i));
        }
        return found;
    }
    // Only the name is offered, and only for an index in range; the rest is refused. With the
    // values 5, 6, 15, 7, index 2 gives "n15".
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out, const TValue*) override {
        if (tag != kPropEntryName || index < 0 || index >= Count()) return kStatusRefused;
        TempRef<CStr> name(
            new CStr(("n" + std::to_string(values[static_cast<size_t>(index)])).c_str()));
        out->Set(name.Get(), kTypeCStr);
        return 0;
    }
    // Observers are kept as bare pointers without a reference, so each has to unregister before it
    // goes away. The tests look at this vector to see that it did.
    void AddObserver(Sorvex::IListObserver* o) override { observers.push_back(o); }
    void RemoveObserver(Sorvex::IListObserver* o) override {
        // Erases each occurrence of the pointer; removing an observer that is not registered
        // changes nothing.
        observers.erase(std::remove(observers.begin(), observers.end(), o), observers.end());
    }
    // The value is stored before the observers hear of it, so one that asks for the count during
    // the call already sees the new entry.
    void Append(int32_t v) {
        values.push_back(v);
        for (Sorvex::IListObserver* o : observers)
            o->InsertBefore(Count() - 1);
    }
    std::vector<int32_t> values;
    std::vector<Sorvex::IListObserver*> observers;
};

TValueList Numbers(std::initializer_list<int32_t> values) {
    TValueList list(false);
    for (const int32_t v : values) {
        // A negative number travels as its 32-bit pattern in the unsigned payload.
        TValue element(kTypeInt32, static_cast<uint32_t>(v));
        list.AddElement(&element, true);
    }
    return list;
}

// Copies the entry numbers out, so that a later CalcSelection cannot change what a test compares.
// A null answer becomes an empty vector, the same as a selection of no entries.
std::vector<int32_t> SelectionOf(const TListProvider* provider) {
    int16_t n = 0;
    const int32_t* entries = provider->Selection(&n);
    return entries ? std::vector<int32_t>(entries, entries + n) : std::vector<int32_t>{};
}

using ListProviderTest = CommandTest;

TEST_F(ListProviderTest, AValueListSelectsEveryEntryItHolds) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    const TValueList entries = Numbers({1, 2, 3, 4});
    auto* provider = new TVListProvider(command.Get(), nullptr, 0, &entries);
    command->SetListProvider(provider);
    EXPECT_EQ(provider->Count(), 4);
    const TValueList chosen = Numbers({2, 4});
    // Values are looked up and entry numbers come back. They look alike here only because the
    // entries 1 to 4 hold the values 1 to 4.
    provider->CalcSelection(&chosen, 0);
    EXPECT_EQ(SelectionOf(provider), (std::vector<int32_t>{2, 4}));
    const TValue three(kTypeInt32, 3);
    provider->CalcSelection(&three, 0);
    EXPECT_EQ(SelectionOf(provider), (std::vector<int32_t>{3}));
    const TValue absent(kTypeInt32, 9);
    // A value that no entry holds clears the earlier selection of entry 3; each calculation
    // replaces the last one and does not add to it.
    provider->CalcSelection(&absent, 0);
    EXPECT_TRUE(SelectionOf(provider).empty());
    // The command's current value selects through setup too.
    target->level = 4;
    command->DoSetup(nullptr, 0);
    int16_t n = 0;
    const int32_t* selected = command->CurrentSelectionList(&n);
    // Stops the test before the read below when nothing was selected, since the list pointer may
    // then be null.
    ASSERT_EQ(n, 1);
    EXPECT_EQ(selected[0], 4);
}

TEST_F(ListProviderTest, EntriesAreNumberedOverTheChain) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    const TValueList first = Numbers({1, 2, 3});
    const TValueList second = Numbers({40, 50});
    auto* head = new TVListProvider(command.Get(), nullptr, 0, &first);
    // The second provider's entries follow the three of the first: 40 becomes entry 4 and 50
    // becomes entry 5.
    head->SetNext(new TVListProvider(command.Get(), nullptr, 0, &second));
    command->SetListProvider(head);
    EXPECT_EQ(head->Count(), 5);
    TValue entry;
    ASSERT_TRUE(head->GetValue(4, &entry));
    EXPECT_EQ(entry.GetInt32(), 40);
    const TValue fifty(kTypeInt32, 50);
    // The way back from value to number also crosses the chain: 50 is the second entry of the
    // second list, 3 + 2 = 5.
    EXPECT_EQ(head->GetIndex(&fifty), 5);
    // The count as the command's property.
    TValue count;
    EXPECT_EQ(command->GetProperty(kPropListCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.GetIndex(), 5);
}

TEST_F(ListProviderTest, AnOwnerAnsweringAnObjectMakesAListObjectProviderInTheSamePlace) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    TempRef<CTestList> list(new CTestList(2));
    TempRef<CListOwner> owner(new CListOwner);
    owner->list = list.Get();
    const TValueList first = Numbers({1, 2, 3});
    auto* head = new TVListProvider(command.Get(), nullptr, 0, &first);
    // This provider knows just whom to ask and for which property. It adds nothing to the count
    // until Setup has put the question.
    head->SetNext(new TListProvider(command.Get(), owner.Get(), kPropChoices));
    command->SetListProvider(head);
    EXPECT_EQ(head->Count(), 3); // not looked up yet
    // Kept from before Setup, because the check below needs to see that the seed moves when the
    // chain's entries change.
    const int16_t seed = head->Seed();
    // Called on the head, yet it reaches the provider behind it: setup runs along the chain.
    head->Setup();
    ASSERT_EQ(command->ListProvider(), head);
    // Next() is read again because another provider now stands in the second place; the head
    // itself has stayed.
    auto* made = dynamic_cast<TCListProvider*>(head->Next());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ListObject(), list.Get());
    EXPECT_EQ(made->ListOwner(), owner.Get());
    EXPECT_EQ(head->Count(), 5);
    EXPECT_NE(head->Seed(), seed);
    TValue entry;
    // Entry 5 is the list object's entry 2, after the three values of the head, and that object
    // answers 2 * 10 = 20.
    ASSERT_TRUE(head->GetValue(5, &entry));
    EXPECT_EQ(entry.GetInt32(), 20);
}

TEST_F(ListProviderTest, TheListFilterShowsOnlyTheEntriesWhoseNamesHoldItsText) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    TempRef<XNumberList> list(new XNumberList({5, 6, 15, 7}));
    auto* provider = new TIListProvider(command.Get(), nullptr, 0, list.Get());
    command->SetListProvider(provider);
    // Asks for a name as a menu would, through the command's GetInfo. The command fills the
    // TStrSpec that info points at, so that has to live until AsString has read it.
    auto nameOf = [&](int16_t item) {
        TStrSpec name;
        CCommand::TCommandInfo info;
        info.item = item;
        info.name = &name;
        command->GetInfo(nullptr, &info);
        CStr shown;
        name.AsString(&shown);
        return shown.ToUTF8();
    };
    TValue read;
    // Not filtered yet: the property is refused, and an empty text changes nothing.
    EXPECT_EQ(command->GetProperty(kPropListFilter, &read, nullptr, false), kStatusRefused);
    const TValue none;
    // Zero reports that nothing changed; the calls that do change the filter answer a positive
    // status.
    EXPECT_EQ(command->SetProperty(kPropListFilter, &none, nullptr), 0);
    EXPECT_EQ(provider->Count(), 4);
    // "5" keeps n5 and n15, in their order.
    TempRef<CStr> five(new CStr("5"));
    const TValue filter(five.Get(), kTypeCStr);
    EXPECT_GT(command->SetProperty(kPropListFilter, &filter, nullptr), 0);
    // Entries are numbered anew among those shown: 15 is the third entry of the list but the
    // second that passes, so item 2 is "n15".
    EXPECT_EQ(provider->Count(), 2);
    EXPECT_EQ(nameOf(1), "n5");
    EXPECT_EQ(nameOf(2), "n15");
    ASSERT_EQ(command->GetProperty(kPropListFilter, &read, nullptr, false), 0);
    TempRef<CStr> text(read.AcquireStr());
    EXPECT_EQ(text->ToUTF8(), "5");
    // The list grows by an entry that passes: it is shown at its place.
    list->Append(25);
    EXPECT_EQ(provider->Count(), 3);
    EXPECT_EQ(nameOf(3), "n25");
    // An empty text shows every entry again.
    EXPECT_GT(command->SetProperty(kPropListFilter, &none, nullptr), 0);
    // The four values from the start and the appended 25.
    EXPECT_EQ(provider->Count(), 5);
    // Drops the provider while the test still holds the list, so that the next check can see its
    // observer gone.
    command->SetListProvider(nullptr);
    EXPECT_TRUE(list->observers.empty());
}

TEST_F(ListProviderTest, AnInterfaceListNamesSelectsAndFollowsItsEntries) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    TempRef<XNumberList> list(new XNumberList({5, 6, 7}));
    const TValueList first = Numbers({1, 2});
    auto* head = new TVListProvider(command.Get(), nullptr, 0, &first);
    head->SetNext(new TIListProvider(command.Get(), nullptr, 0, list.Get()));
    command->SetListProvider(head);
    EXPECT_EQ(head->Count(), 5);
    const TValue seven(kTypeInt32, 7);
    // 7 stands at index 2 of the interface list, which makes it that list's third entry; with the
    // two entries before it, 2 + 3 = 5.
    EXPECT_EQ(head->GetIndex(&seven), 5);
    TValue entry;
    ASSERT_TRUE(head->GetValue(3, &entry));
    EXPECT_EQ(entry.GetInt32(), 5);
    const TValueList chosen = Numbers({2, 6, 7});
    head->CalcSelection(&chosen, 0);
    // The second argument is the number of entries in front of this provider. With 2, the values 6
    // and 7 at indexes 1 and 2 become entries 4 and 5, so a provider's own selection is also
    // numbered over the chain.
    head->Next()->CalcSelection(&chosen, 2);
    EXPECT_EQ(SelectionOf(head), (std::vector<int32_t>{2, 4, 5}));      // over the whole chain
    EXPECT_EQ(SelectionOf(head->Next()), (std::vector<int32_t>{4, 5})); // found by the list
    // A menu asks for entry 4's name.
    TStrSpec name;
    CCommand::TCommandInfo info;
    // Entry 4 is index 1 of the interface list, whose value 6 gives the name "n6".
    info.item = 4;
    info.name = &name;
    command->GetInfo(nullptr, &info);
    CStr shown;
    name.AsString(&shown);
    EXPECT_EQ(shown.ToUTF8(), "n6");
    // The list grows: the provider recounts.
    const int16_t seed = head->Seed();
    // Append calls the provider's observer, and the head's count goes from 2 + 3 to 2 + 4 without
    // another Setup.
    list->Append(8);
    EXPECT_EQ(head->Count(), 6);
    EXPECT_NE(head->Seed(), seed);
    // The provider goes before the list: its observer is left as a zombie and unregistered.
    command->SetListProvider(nullptr);
    EXPECT_TRUE(list->observers.empty());
}

TEST_F(ListProviderTest, ANoSelectionAnswersNothing) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    const TValueList entries = Numbers({1, 2});
    command->SetListProvider(new TVListProvider(command.Get(), nullptr, 0, &entries));
    TValue selection;
    // Having no selection is no refusal: the call succeeds and leaves the value empty.
    EXPECT_EQ(command->ListProvider()->GetProperty(kPropListSelection, &selection, nullptr, 0), 0);
    EXPECT_TRUE(selection.IsEmpty());
}

TEST_F(ListProviderTest, ACloneCopiesTheChain) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, target, nullptr, kPropLevel, 0));
    const TValueList entries = Numbers({7, 8});
    command->SetListProvider(new TVListProvider(command.Get(), nullptr, 0, &entries));
    TClonePB pb;
    TempRef<CObject> copy(command->Clone(&pb));
    // The null test comes first so that a failed clone ends the test here; the class check makes
    // the cast below valid.
    ASSERT_TRUE(copy && copy->IsA(kCPropCommandClassTag));
    auto* clone = static_cast<CPropCommand*>(copy.Get());
    ASSERT_NE(clone->ListProvider(), nullptr);
    // The clone has a provider of its own, so replacing the chain of one command leaves the
    // other's in place.
    EXPECT_NE(clone->ListProvider(), command->ListProvider());
    EXPECT_EQ(clone->ListProvider()->Count(), 2);
    EXPECT_EQ(clone->PropertyTag(), kPropLevel);
}

} // namespace
