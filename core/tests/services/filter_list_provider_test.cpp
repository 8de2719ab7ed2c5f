#include "core/services/filter_list_provider.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Sorvex::IListIndexSink;
using Sorvex::IListObserver;
using Sorvex::IListProvider;
using Sorvex::TInterfaceList;
using Sorvex::TListObservers;
using Sorvex::XBase;
using Sorvex::XFilterListProvider;

namespace {

// A source of words: each item's text is its word; Find matches the words equal to a text.
class XWords final : public XBase<TInterfaceList<IListProvider>> {
public:
    explicit XWords(std::vector<std::u16string> w) : words(std::move(w)) {}
    IVLUnknown* AcquireInfo() override { return nullptr; }
    int32_t Count() override { return static_cast<int32_t>(words.size()); }
    TValue* GetAt(int32_t, TValue* out) override { return out; }
    int32_t Find(const TValue* value, IListIndexSink* sink) override {
        TempRef<CStr> text(value->AcquireStr());
        int32_t found = 0;
        for (size_t i = 0; i < words.size(); ++i)
            if (text->ToUTF16() == words[i]) {
                if (sink) sink->TakeIndex(static_cast<int32_t>(i));
                ++found;
            }
        return found;
    }
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out, const TValue*) override {
        if (tag != Sorvex::kPropFilteredItemText || index < 0 || index >= Count())
            return kStatusRefused;
        TempRef<CStr> text(new CStr(words[static_cast<size_t>(index)].c_str()));
        out->Set(text.Get(), kTypeCStr);
        return 0;
    }
    void AddObserver(IListObserver* o) override { observers.AddObserver(o); }
    void RemoveObserver(IListObserver* o) override { observers.RemoveObserver(o); }

    void Insert(int32_t at, const std::u16string& word) {
        words.insert(words.begin() + at, word);
        observers.InsertBefore(at);
    }
    void Delete(int32_t at) {
        words.erase(words.begin() + at);
        observers.DeleteAt(at);
    }
    void Change(int32_t at, const std::u16string& word) {
        words[static_cast<size_t>(at)] = word;
        observers.ChangeAt(at, 0);
    }
    int32_t ObserverCount() const { return observers.Count(); }

    std::vector<std::u16string> words;
    TListObservers observers;
};

// Notes what it is told, as "insert 1", "delete 0", "change 2", "all".
class XSeen final : public XBase<TInterfaceList<IListObserver>> {
public:
    bool IsZombie() override { return false; }
    void InsertBefore(int32_t i) override { seen.push_back("insert " + std::to_string(i)); }
    void DeleteAt(int32_t i) override { seen.push_back("delete " + std::to_string(i)); }
    void Exchange(int32_t, int32_t) override { seen.push_back("exchange"); }
    void AllChanged() override { seen.push_back("all"); }
    void ChangeAt(int32_t i, uint32_t) override { seen.push_back("change " + std::to_string(i)); }
    std::vector<std::string> seen;
};

class XSink final : public XBase<TInterfaceList<IListIndexSink>> {
public:
    void TakeIndex(int32_t index) override { taken.push_back(index); }
    std::vector<int32_t> taken;
};

class FilterListProvider : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        source = new XWords({u"Arial", u"Courier", u"Helvetica", u"Times", u"Verdana"});
        seen = new XSeen;
    }
    void TearDown() override {
        seen->Release();
        source->Release();
        KernelTest::TearDown();
    }
    XFilterListProvider* Make(const char* filter) {
        const CStr text(filter);
        auto* made = new XFilterListProvider(source, &text);
        made->AddObserver(seen);
        return made;
    }
    // The words the filtered list shows, through the source indices it keeps.
    std::vector<std::u16string> Shown(XFilterListProvider* list) {
        std::vector<std::u16string> out;
        for (int32_t p = 0; p < list->Count(); ++p) {
            TValue text;
            EXPECT_EQ(list->GetElementProperty(p, Sorvex::kPropFilteredItemText, &text, nullptr),
                      0);
            TempRef<CStr> str(text.AcquireStr());
            out.push_back(str->ToUTF16());
        }
        return out;
    }
    bool SetFilter(XFilterListProvider* list, const char* text) {
        const CStr filter(text);
        return list->SetFilter(&filter);
    }
    XWords* source = nullptr;
    XSeen* seen = nullptr;
};

TEST_F(FilterListProvider, TheFilterShowsTheItemsHoldingItsTextInAnyCase) {
    TempRef<XFilterListProvider> list(Make(""));
    EXPECT_EQ(Shown(list.Get()), source->words);
    struct TCase {
        const char* filter;
        std::vector<std::u16string> shown;
    };
    const TCase cases[] = {
        {"ER", {u"Courier", u"Verdana"}},
        {"ve", {u"Helvetica", u"Verdana"}},
        {"a", {u"Arial", u"Helvetica", u"Verdana"}},
        {"xyz", {}},
        {"", {u"Arial", u"Courier", u"Helvetica", u"Times", u"Verdana"}},
    };
    for (const TCase& c : cases) {
        seen->seen.clear();
        EXPECT_TRUE(SetFilter(list.Get(), c.filter)) << c.filter;
        EXPECT_EQ(Shown(list.Get()), c.shown) << c.filter;
        EXPECT_EQ(seen->seen, (std::vector<std::string>{"all"})) << c.filter;
    }
    // The same filter again, or none while empty, changes nothing and tells nobody.
    seen->seen.clear();
    EXPECT_FALSE(SetFilter(list.Get(), ""));
    EXPECT_FALSE(list->SetFilter(nullptr));
    SetFilter(list.Get(), "er");
    seen->seen.clear();
    EXPECT_FALSE(SetFilter(list.Get(), "er"));
    EXPECT_TRUE(seen->seen.empty());
    CStr copy;
    list->GetFilter(&copy);
    EXPECT_EQ(copy.ToUTF16(), u"er");
}

TEST_F(FilterListProvider, TheSourcesChangesReachTheObserversInFilteredPositions) {
    TempRef<XFilterListProvider> list(Make("er"));
    ASSERT_EQ(Shown(list.Get()), (std::vector<std::u16string>{u"Courier", u"Verdana"}));
    // Inserted before the shown items and filtered out: nothing is told, the rest still reach
    // their own source items.
    source->Insert(0, u"Bodoni");
    EXPECT_TRUE(seen->seen.empty());
    EXPECT_EQ(Shown(list.Get()), (std::vector<std::u16string>{u"Courier", u"Verdana"}));
    // Inserted and passing: at its place in source order.
    source->Insert(3, u"Gerstner");
    EXPECT_EQ(seen->seen, (std::vector<std::string>{"insert 1"}));
    EXPECT_EQ(Shown(list.Get()),
              (std::vector<std::u16string>{u"Courier", u"Gerstner", u"Verdana"}));
    // A hidden item that comes to pass is inserted; a shown one that fails is deleted; a
    // shown one that still passes is changed.
    seen->seen.clear();
    source->Change(1, u"Alberta"); // Arial -> passes
    source->Change(2, u"Copper");  // Courier -> still passes
    source->Change(6, u"Vivaldi"); // Verdana -> fails
    EXPECT_EQ(seen->seen, (std::vector<std::string>{"insert 0", "change 1", "delete 3"}));
    EXPECT_EQ(Shown(list.Get()), (std::vector<std::u16string>{u"Alberta", u"Copper", u"Gerstner"}));
    // Deleting a shown item tells its position; deleting a hidden one tells nothing, and the
    // later items still reach their source items.
    seen->seen.clear();
    source->Delete(2);
    source->Delete(0);
    EXPECT_EQ(seen->seen, (std::vector<std::string>{"delete 1"}));
    EXPECT_EQ(Shown(list.Get()), (std::vector<std::u16string>{u"Alberta", u"Gerstner"}));
}

TEST_F(FilterListProvider, FindAnswersOnlyTheItemsThatPass) {
    source->Insert(5, u"Arial");
    TempRef<XFilterListProvider> list(Make("ia"));
    ASSERT_EQ(Shown(list.Get()), (std::vector<std::u16string>{u"Arial", u"Arial"}));
    TempRef<XSink> sink(new XSink);
    TempRef<CStr> arial(new CStr("Arial"));
    const TValue value(arial.Get(), kTypeCStr);
    EXPECT_EQ(list->Find(&value, sink.Get()), 2);
    EXPECT_EQ(sink->taken, (std::vector<int32_t>{0, 1}));
    // A value whose only matches are filtered out: none, and the sink is never called.
    TempRef<XSink> none(new XSink);
    TempRef<CStr> times(new CStr("Times"));
    const TValue filtered(times.Get(), kTypeCStr);
    EXPECT_EQ(list->Find(&filtered, none.Get()), 0);
    EXPECT_TRUE(none->taken.empty());
}

TEST_F(FilterListProvider, PositionsOutsideTheListAndFlatSourcesAreRefused) {
    TempRef<XFilterListProvider> list(Make("er"));
    TValue out;
    EXPECT_EQ(ErrorStatusOf([&] { list->GetElementProperty(2, 0x6A03A, &out, nullptr); }),
              Sorvex::kStatusFilteredIndex);
    EXPECT_EQ(ErrorStatusOf([&] { list->GetAt(-1, &out); }), Sorvex::kStatusFilteredIndex);
    // The source is not hierarchical: neither is the filtered list.
    EXPECT_EQ(list->AcquireInterface(Sorvex::IID_IHierachicalListProvider), nullptr);
    EXPECT_EQ(ErrorStatusOf([&] { list->SubTreeState(0); }), kStatusMissing);
    // Without source properties, properties are refused.
    EXPECT_EQ(list->GetProperty(0x6A0AA, &out, nullptr, false), kStatusRefused);
}

TEST_F(FilterListProvider, AfterTheProviderGoesTheSourcesChangesAreIgnored) {
    {
        TempRef<XFilterListProvider> list(Make("er"));
        EXPECT_EQ(source->ObserverCount(), 1);
        // The observer it registered, held by someone else as well.
        TempRef<IVLUnknown> kept(list->AcquireInterface(Sorvex::IID_IListObserver));
        ASSERT_TRUE(kept);
        auto* zombie = static_cast<IListObserver*>(kept.Get());
        list.Clear();
        EXPECT_TRUE(zombie->IsZombie());
        EXPECT_EQ(source->ObserverCount(), 0);
        zombie->InsertBefore(0); // ignored
    }
    source->Insert(0, u"Bodoni");
    EXPECT_TRUE(seen->seen.empty());
}

} // namespace
