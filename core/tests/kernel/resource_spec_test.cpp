#include "core/tests/exception_expect.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"

#include <cstring>

namespace {

class ResourceSpecValueTest : public KernelTest {};

TEST_F(ResourceSpecValueTest, ResourceNumbersConvertToSpecificationsOfTheMainDomain) {
    for (const int16_t id : {int16_t{5}, int16_t{-1}, int16_t{700}}) {
        TValue number(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(id)));
        TValue* converted = number.Convert(kTypeResSpec);
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(converted->Type(), kTypeResSpec);
        TResSpec spec{};
        spec.id = 99;
        converted->GetResSpec(&spec);
        converted->Release();
        EXPECT_EQ(spec.id, id);
        EXPECT_EQ(spec.file, nullptr);
        EXPECT_EQ(spec.domain, nullptr);

        TResSpec direct{};
        number.GetResSpec(&direct);
        EXPECT_EQ(direct.id, id);
        EXPECT_EQ(direct.file, nullptr);
        EXPECT_EQ(direct.domain, nullptr);
    }
}

TEST_F(ResourceSpecValueTest, EmptyValuesGiveIdZeroAndBadSpecificationsAreRefused) {
    TValue empty;
    TResSpec spec{};
    spec.id = 12;
    empty.GetResSpec(&spec);
    EXPECT_EQ(spec.id, 0);

    // A specification value must hold a whole specification; a short block is refused.
    const uint8_t shortBlock[3] = {1, 2, 3};
    TValue bad(kTypeResSpec, shortBlock, sizeof shortBlock, false);
    EXPECT_EQ(ErrorStatusOf([&] { bad.GetResSpec(&spec); }), -1); // a conversion exception
}

TEST_F(ResourceSpecValueTest, SpecificationsHaveNoStoredForm) {
    TResSpec spec{};
    spec.id = 7;
    TValue value(kTypeResSpec, &spec, static_cast<int16_t>(sizeof spec), false);
    EXPECT_FALSE(value.CanBeFlattened()) << "its pointers are never written out";
    TValue copy(value);
    TResSpec back{};
    copy.GetResSpec(&back);
    EXPECT_EQ(back.id, 7);

    // Stored bytes that claim to be a specification are refused, never taken as pointers.
    uint8_t stored[4 + 1 + sizeof(TResSpec)] = {0x40, 0x70, 0x1F, 0x00,
                                                static_cast<uint8_t>(sizeof(TResSpec))};
    std::memset(stored + 5, 0x41, sizeof(TResSpec));
    TPtrStream in(stored, sizeof stored);
    in.SetSex(false);
    TValue read;
    EXPECT_NE(ErrorStatusOf([&] { in >> read; }), 0);
    EXPECT_NE(read.Type(), kTypeResSpec);
}

} // namespace
