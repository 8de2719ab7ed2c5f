// Encoding names of the Unicode service.
#include "extensions/tests/ICU/unicode_service_fixture.h"

#include "core/strings/str_list.h"
#include "core/tests/exception_expect.h"

#include <unicode/ucnv.h>

namespace {

// Expected names are asked of the library at run time, because the canonical name behind an alias
// belongs to its own tables. The name is copied into a std::string before the converter is closed,
// so the result does not depend on the converter.
std::string Canonical(const char* alias) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(alias, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << alias;
    const std::string name = ucnv_getName(c, &status);
    ucnv_close(c);
    return name;
}

// The TempRef holds the string until the UTF-8 copy has been made. A null result becomes the text
// "(null)", so a table row can expect "no name" with the same comparison as a real one.
std::string Text(CStr* s) {
    TempRef<CStr> held(s);
    return s ? s->ToUTF8() : "(null)";
}

} // namespace

TEST(UnicodeEncodingNames, ProgramCodesNameConverters) {
    auto conversion = UnicodeInterface<Sorvex::IUnicodeConversion>();
    ASSERT_TRUE(conversion);
    struct TCase {
        uint16_t code;
        std::string name;
    };
    // Code 1 expects the literal "windows-1252", while 0, 0x200 and 0x2FF expect the library's
    // canonical name for that alias. A row with "(null)" means a null return without an error.
    for (const TCase& t :
         {TCase{0, Canonical("windows-1252")}, TCase{0x200, Canonical("windows-1252")},
          TCase{0x280, Canonical("windows-932")}, TCase{0x2FF, Canonical("windows-1252")},
          TCase{0x101, "windows-10001-2000"}, TCase{0x108, "(null)"},
          TCase{0x400, Canonical("windows-437")}, TCase{0x5B5, Canonical("windows-437")},
          TCase{0x510, "(null)"}, TCase{0x978, "(null)"}, TCase{1, "windows-1252"},
          TCase{5, "UTF-8"}, TCase{0x8000, "UTF-16"}, TCase{0x500, "ibm-1276_P100-1995"},
          TCase{0x425, Canonical("ibm-37")}, TCase{0x6280, Canonical("windows-932")}})
        EXPECT_EQ(Text(conversion->EncodingToConverterName(t.code)), t.name) << t.code;
    // These codes raise an error, unlike 0x108 or 0x510 above, which quietly give null. Callers
    // have to handle both outcomes.
    for (uint16_t refused : {0x300, 0x1200, 2})
        EXPECT_ERROR_STATUS(TempRef<CStr>(conversion->EncodingToConverterName(refused)),
                            kStatusBadParameter);
}

TEST(UnicodeEncodingNames, MacEncodingsAndCodePages) {
    auto conversion = UnicodeInterface<Sorvex::IUnicodeConversion>();
    ASSERT_TRUE(conversion);
    // Different variants can share one converter: 37 gives the same name for 1 and 5, and variant
    // 0 of encoding 0 gives the name that carries a 2.
    EXPECT_EQ(Text(conversion->MacEncodingToConverterName(37, 1)), "macos-37_5-10.2");
    EXPECT_EQ(Text(conversion->MacEncodingToConverterName(37, 5)), "macos-37_5-10.2");
    EXPECT_EQ(Text(conversion->MacEncodingToConverterName(7, 2)), "macos-7_2-10.2");
    EXPECT_EQ(Text(conversion->MacEncodingToConverterName(0, 0)), "macos-0_2-10.2");
    // Unknown numbers, unknown variants and negative values give null here and raise no error.
    for (auto [number, variant] : {std::pair{39, 0}, {42, 0}, {0, 3}, {8, 0}, {-1, 0}, {0, -1}})
        EXPECT_EQ(conversion->MacEncodingToConverterName(number, variant), nullptr)
            << number << "/" << variant;
    const std::string name = Text(conversion->CodePageToConverterName(1252));
    EXPECT_EQ(name, Canonical("windows-1252"));
    EXPECT_NE(name, "windows-1252") << "the library's canonical name, not the alias";
    EXPECT_EQ(conversion->CodePageToConverterName(1), nullptr);
    EXPECT_EQ(Text(conversion->CodePageToConverterName(708)), Canonical("ASMO-708"));
}

TEST(UnicodeEncodingNames, SubstitutionBytes) {
    auto conversion = UnicodeInterface<Sorvex::IUnicodeConversion>();
    ASSERT_TRUE(conversion);
    uint8_t buffer[4] = {9, 9, 9, 9};
    CStr utf("UTF-16LE"), latin("windows-1252"), japanese("Shift_JIS"), none("no-such");
    EXPECT_EQ(conversion->SubstitutionBytes(&utf, buffer, 4), 0);
    EXPECT_EQ(conversion->SubstitutionBytes(&latin, buffer, 4), 1);
    EXPECT_EQ(buffer[0], 0x1A);
    // The windows-1252 call left 0x1A here, so the marker is put back before the call that must
    // not write. That call still returns 2, the size needed, so a caller can retry with enough
    // room.
    buffer[0] = 9;
    EXPECT_EQ(conversion->SubstitutionBytes(&japanese, buffer, 1), 2);
    EXPECT_EQ(buffer[0], 9) << "too small a buffer is left as it was";
    EXPECT_EQ(conversion->SubstitutionBytes(&japanese, buffer, 4), 2);
    EXPECT_EQ(buffer[0], 0xFC);
    EXPECT_ERROR_STATUS(conversion->SubstitutionBytes(&none, buffer, 4), kStatusBadParameter);
}
