// The Unicode service's encoding list, read from the string lists of display names.
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/unicode_conversion.h"
#include "tests/resources/resource_fixture.h"

namespace {

// Each list holds pairs: a converter's name, then its display name. The first has four pairs and a
// ninth string without a partner. The second names converters that are not offered at the head of
// the list, and pairs the empty name with a text other than the "-" of the first.
const char* const kLists = R"lists(
resource 'Str#' 21511
  "windows-1252"
  "Western (Windows Latin 1)"
  ""
  "-"
  "Shift_JIS"
  "Japanese (Shift JIS)"
  "no-such-converter"
  "Western (Windows Latin 1)"
  "odd last entry"
end
resource 'Str#' 21512
  "UTF-16"
  "Unicode (UTF-16)"
  ""
  "Nothing"
end
)lists";

// Takes over the caller's reference and drops it on return, once the text is copied out. A null
// string becomes "(null)", so a comparison fails with a readable text.
std::string TakeText(CStr* s) {
    TempRef<CStr> held(s);
    return s ? s->ToUTF8() : "(null)";
}

} // namespace

class EncodingListTest : public ResourceTest {
protected:
    // A service of its own, so that its list is built from these resources.
    TempRef<Sorvex::IUnicodeConversion> FreshService() {
        // The shared service is acquired only to show that it is there before the factory is asked
        // for a second one.
        TempRef<IVLUnknown> any(AcquireUnicodeService(IID_IVLUnknown));
        EXPECT_TRUE(any) << "the ICU module is loaded from the Extensions folder";
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        // When the factory makes nothing the result is an empty reference, so the tests check it
        // before use.
        return TempRef<Sorvex::IUnicodeConversion>(static_cast<Sorvex::IUnicodeConversion*>(
            factories->CreateInstance(kUnicodeServiceId, nullptr, IID_IUnicodeConversion)));
    }
};

TEST_F(EncodingListTest, OfferedNamesComeFirstThenTheLibrarysNamesSorted) {
    Compile("Vorlano.rrc", {{kMainModuleName, kLists}});
    auto service = FreshService();
    ASSERT_TRUE(service);
    TempRef<CStrList> list(service->AcquireEncodingNames());
    ASSERT_GT(list->Count(), 100);
    // The ninth string and the second list's "Unicode (UTF-16)" must not appear here.
    const std::vector<std::string> offered = {"Western (Windows Latin 1)", "-",
                                              "Japanese (Shift JIS)", "Western (Windows Latin 1)"};
    for (size_t i = 0; i < offered.size(); ++i)
        EXPECT_EQ(TakeText(list->GetAt(static_cast<int32_t>(i + 1), nullptr)), offered[i]) << i;
    // Starting at 6 makes 5 and 6 the first pair compared. The offered names at 1 to 4 keep the
    // order of their records and would not pass as sorted.
    for (int32_t i = 6; i <= list->Count(); ++i) {
        TempRef<CStr> before(list->GetAt(i - 1, nullptr));
        TempRef<CStr> here(list->GetAt(i, nullptr));
        EXPECT_NE(before->Compare(*here.Get()), 4) << TakeText(CStr::Create(*here.Get()));
    }
    // The library's names: UTF-8 under its MIME name, the converters named in the lists not.
    bool utf8 = false;
    for (int32_t i = 5; i <= list->Count(); ++i)
        utf8 |= TakeText(list->GetAt(i, nullptr)) == "UTF-8";
    EXPECT_TRUE(utf8);

    EXPECT_EQ(TakeText(service->EncodingListConverterName(1)), "windows-1252");
    EXPECT_EQ(service->EncodingListConverterName(2), nullptr) << "a separator";
    EXPECT_EQ(TakeText(service->EncodingListConverterName(3)), "Shift_JIS");
    // The same display name twice: the record searched backwards from the index answers.
    EXPECT_EQ(TakeText(service->EncodingListConverterName(4)), "no-such-converter");
    // Place 5 is the first without a record, so its shown name is also the converter's name.
    EXPECT_EQ(TakeText(service->EncodingListConverterName(5)), TakeText(list->GetAt(5, nullptr)));
    // Places count from 1, so 0 and Count() + 1 are the nearest ones outside the list.
    EXPECT_EQ(service->EncodingListConverterName(0), nullptr);
    EXPECT_EQ(service->EncodingListConverterName(list->Count() + 1), nullptr);

    // UTF-8 stands in the list under its own name but has no record, hence no display name.
    CStr sjis("Shift_JIS"), utf16("UTF-16"), empty(""), unknown("UTF-8");
    EXPECT_EQ(TakeText(service->ConverterDisplayName(&sjis)), "Japanese (Shift JIS)");
    EXPECT_EQ(TakeText(service->ConverterDisplayName(&utf16)), "Unicode (UTF-16)");
    EXPECT_EQ(TakeText(service->ConverterDisplayName(&empty)), "Nothing");
    EXPECT_EQ(service->ConverterDisplayName(&unknown), nullptr);
    // The list is kept: a second acquisition is the same list.
    TempRef<CStrList> again(service->AcquireEncodingNames());
    EXPECT_EQ(again.Get(), list.Get());
}

TEST_F(EncodingListTest, WithoutListsOnlyTheLibrarysNames) {
    // An empty table of another type gives the module something to compile without any string
    // list.
    Compile("Vorlano.rrc", {{kMainModuleName, "resource 'RTbl' 700\nend\n"}});
    auto service = FreshService();
    ASSERT_TRUE(service);
    TempRef<CStrList> list(service->AcquireEncodingNames());
    ASSERT_GT(list->Count(), 100);
    TempRef<CStr> first(list->GetAt(1, nullptr));
    EXPECT_EQ(TakeText(service->EncodingListConverterName(1)),
              TakeText(CStr::Create(*first.Get())));
    // Without records each call builds anew: a new list each time.
    TempRef<CStrList> again(service->AcquireEncodingNames());
    // The first list is still held, so its address cannot be taken by the second and the
    // comparison is meaningful.
    EXPECT_NE(again.Get(), list.Get());
}
