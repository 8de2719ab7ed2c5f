// The methods' pop-up list: the provider the service answers (handed over in a list-provider
// value), its entries in the order of the method table, their names and class
// ids, the entry numbers a command may ask for, and a plain provider adopting it as its list.
#include "extensions/tests/pdfwriter/pdfwriter_fixture.h"

#include "components/commands/command.h"
#include "components/commands/list_provider.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "extensions/pdfwriter/service/methods_list_provider.h"

namespace {

using namespace pdfwriter_test;
using namespace Pdfwriter;

// Builds a value of the type and content the list gives for an entry, so that Equal and GetIndex
// can be tried against it.
TValue MethodIdValue(const TGUID& id) {
    TValue v;
    v.Set(kTypeMethodClassId, &id, int16_t(sizeof(TGUID)), false);
    return v;
}

// Properties of a single entry take the entry's number, counted from 1, as a parameter value of
// this type.
TValue ListEntryNumber(int32_t n) {
    TValue v;
    v.Set(kTypeInt32, static_cast<uint32_t>(n));
    return v;
}

// Gives the tests a service with made methods and the provider taken out of the service's answer.
class MethodsListTest : public PdfwriterTest {
protected:
    // Methods are added in the order written, which need not be the order of their keys; the table
    // does the sorting.
    TempRef<CPDFExportService>
    ServiceWith(std::initializer_list<std::tuple<TGUID, int16_t, const char*>> methods) {
        TempRef<CPDFExportService> service = MakeService();
        for (const auto& [id, key, name] : methods)
            Add(service.Get(), id, key, name);
        return service;
    }
    // The provider the service answers, taken out of its value.
    static TMethodsListProvider* ProviderOf(CPDFExportService* service) {
        TValue out;
        EXPECT_EQ(service->GetProperty(kPropMethodsProvider, &out, nullptr, false),
                  kStatusPropertyAdded);
        EXPECT_EQ(out.Type(), kTypeListProvider);
        // Taking the provider empties the value and leaves the caller as owner, so callers put the
        // result in a unique_ptr. If the provider is of another class the cast gives null, which
        // the callers assert on.
        auto* provider = dynamic_cast<TMethodsListProvider*>(TakeListProvider(&out));
        EXPECT_NE(provider, nullptr);
        EXPECT_EQ(out.Type(), 0u);
        return provider;
    }
};

TEST_F(MethodsListTest, EntriesFollowTheMethodTable) {
    // Key 9 comes first although it is added second. The two entries with key 5 keep the order in
    // which they were added, so the list reads First, Other, Plain.
    TempRef<CPDFExportService> service = ServiceWith({{XOtherMethod::kClassId, 5, "Other"},
                                                      {XAvailableMethod::kClassId, 9, "First"},
                                                      {CLSID_XPSOnlyMethod, 5, "Plain"}});
    std::unique_ptr<TMethodsListProvider> provider(ProviderOf(service.Get()));
    ASSERT_TRUE(provider);
    EXPECT_FALSE(provider->IsClone());
    // Setup comes before the count and the entries are asked for.
    provider->Setup();
    EXPECT_EQ(provider->OwnCount(), 3);
    CCommand::TCommandInfo totals;
    // With no item chosen the answer is about the whole list: the flag says that there are
    // variants and itemBase gives their number.
    provider->GetInfo(&totals, 0);
    EXPECT_TRUE(totals.kind & kCommandHasVariants);
    EXPECT_EQ(totals.itemBase, 3);
    const std::pair<const char*, TGUID> expected[] = {{"First", XAvailableMethod::kClassId},
                                                      {"Other", XOtherMethod::kClassId},
                                                      {"Plain", CLSID_XPSOnlyMethod}};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const auto& [name, id] = expected[n - 1];
        TStrSpec title;
        TValue value;
        CCommand::TCommandInfo info;
        // Setting an item turns the same call into a question about one entry, answered through
        // the name and value that the info points to.
        info.item = int16_t(n);
        info.name = &title;
        info.value = &value;
        provider->GetInfo(&info, 0);
        CStr* got = title.AsString(nullptr);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->ToUTF8(), name);
        got->Release();
        TValue entry;
        ASSERT_TRUE(provider->GetValue(n, &entry));
        EXPECT_TRUE(entry.Equal(MethodIdValue(id)));
        EXPECT_TRUE(value.Equal(MethodIdValue(id)));
        TValue wanted = MethodIdValue(id);
        // GetIndex is the way back from GetValue: the class id of entry n must lead to n again.
        EXPECT_EQ(provider->GetIndex(&wanted), n);
        TValue names;
        TValue parameter = ListEntryNumber(n);
        EXPECT_EQ(provider->GetProperty(kPropEntryName, &names, &parameter, 0), 0);
        // A string is asked for only if the value was filled, so a call that gave nothing ends in
        // the assertion below.
        CStr* text = names.Type() ? names.AcquireStr() : nullptr;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->ToUTF8(), name);
        text->Release();
        // An entry's value is had through GetValue; asked for as a property it is refused, even
        // for a valid entry number.
        EXPECT_EQ(provider->GetProperty(kPropEntryValue, &names, &parameter, 0), kStatusRefused);
    }
    TValue unknown = MethodIdValue(XUnavailableMethod::kClassId);
    // Entry numbers start at 1, which leaves 0 free to say that the id is not in the list.
    EXPECT_EQ(provider->GetIndex(&unknown), 0);
    TValue beyond;
    EXPECT_FALSE(provider->GetValue(4, &beyond));
}

TEST_F(MethodsListTest, WithoutRecordsTheListIsEmpty) {
    gOwnDomain = nullptr; // the program's domain has no 'pdfC' resources
    // Declared before the service and the provider, so it is destroyed after them and the empty
    // domain list stays in place for their whole life.
    TTestDomainList none("/nonexistent/Resources");
    TempRef<CPDFExportService> service = MakeService();
    std::unique_ptr<TMethodsListProvider> provider(ProviderOf(service.Get()));
    ASSERT_TRUE(provider);
    provider->Setup();
    EXPECT_EQ(provider->OwnCount(), 0);
    CCommand::TCommandInfo totals;
    // An empty list still answers the question about its totals, with a count of 0.
    provider->GetInfo(&totals, 0);
    EXPECT_EQ(totals.itemBase, 0);
    TValue entry;
    EXPECT_FALSE(provider->GetValue(1, &entry));
}

TEST_F(MethodsListTest, ACommandThatAsksForNumbersGetsTheEntryNumbers) {
    TempRef<CPDFExportService> service = ServiceWith({{XAvailableMethod::kClassId, 9, "First"}});
    std::unique_ptr<TMethodsListProvider> provider(ProviderOf(service.Get()));
    provider->Setup();
    TempRef<CCommand> command;
    command.Attach(new CCommand);
    // This flag on the owning command changes what GetValue gives: the entry's number instead of
    // the method's class id.
    command->SetCommandFlags(kCommandValuesAreNumbers);
    provider->SetOwner(command.Get());
    TValue entry;
    ASSERT_TRUE(provider->GetValue(1, &entry));
    EXPECT_EQ(entry.Type(), kTypeInt32);
    EXPECT_EQ(uint32_t(entry.payload), 1u);
    // Locals are destroyed in reverse order, so the command's reference goes before the provider
    // does. Clearing the owner first keeps the provider from pointing to a command that is gone.
    provider->SetOwner(nullptr);
}

TEST_F(MethodsListTest, TheAskerTakesTheProviderAndACopyCarriesNone) {
    TempRef<CPDFExportService> service = ServiceWith({{XAvailableMethod::kClassId, 9, "First"}});
    // Counted relative to this start, since the service may already have other holders.
    const int32_t before = service->RefCount();
    TValue out;
    service->GetProperty(kPropMethodsProvider, &out, nullptr, false);
    EXPECT_EQ(service->RefCount(), before + 1) << "the provider holds the service";
    {
        TValue copy;
        // A provider has one owner. The copied value therefore brings none along, and the original
        // can still hand it over below.
        copy.Set(&out, true);
        EXPECT_EQ(TakeListProvider(&copy), nullptr);
    }
    std::unique_ptr<TListProvider> taken(TakeListProvider(&out));
    ASSERT_TRUE(taken);
    EXPECT_EQ(out.Type(), 0u);
    EXPECT_EQ(TakeListProvider(&out), nullptr) << "taken once";
    // Deleting the provider must give back the reference it held on the service, or the service
    // would never go away.
    taken.reset();
    EXPECT_EQ(service->RefCount(), before);
}

TEST_F(MethodsListTest, APlainProviderAdoptsTheReadyOneAsItsList) {
    TempRef<CPDFExportService> service = ServiceWith({{XAvailableMethod::kClassId, 9, "First"}});
    // A plain pointer is used because LookupList deletes this object and answers the one that
    // takes its place; a unique_ptr would delete it a second time.
    auto* plain = new TListProvider(nullptr, service.Get(), kPropMethodsProvider);
    TListProvider* now = plain->LookupList(); // the plain provider is gone
    auto* adopted = dynamic_cast<TMethodsListProvider*>(now);
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(adopted->ListOwner(), service.Get());
    EXPECT_EQ(adopted->ListProperty(), kPropMethodsProvider);
    // The adopted provider already counts as looked up, so no further lookup is due.
    EXPECT_EQ(adopted->LookupState(), kLookupCurrent);
    // The replacement belongs to the caller, as the plain provider did.
    delete now;
}

} // namespace
