// The locale identifier that the filter's chunks carry, from the environment's locale names.
#include "host/text/locale_id.h"

#include <gtest/gtest.h>

namespace {

TEST(LocaleId, LocaleNamesGiveTheirWindowsIdentifiers) {
    struct {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"en_US.UTF-8", 0x0409},
        {"en_GB.UTF-8", 0x0809},
        {"de_DE.UTF-8", 0x0407},
        {"de_CH", 0x0807},
        {"fr", 0x040C},
        {"zh_TW.Big5", 0x0404},
        {"zh_CN.UTF-8", 0x0804},
        {"sr_RS@latin", 0x0409},
        {"C", 0x0409},
        {"POSIX", 0x0409},
        {"", 0x0409},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocaleIdOfName(c.name), c.id) << c.name;
}

} // namespace
