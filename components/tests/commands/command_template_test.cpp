// The reader of command templates: what a well-formed template gives, and templates that run
// short or lie about their parts failing clearly.
#include "components/commands/command_template.h"

#include "components/tests/commands/template_bytes.h"
#include "core/kernel/exception.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kTestConstructor = 0xF3650026;

using namespace template_bytes;

// Name "Bold" (key at 1), help text stored, header text a reference to string 9 of list 700.
std::vector<uint8_t> Template(bool withHeader = true) {
    return template_bytes::Template(kTestConstructor, 0x5551A, 0x12345678, "Bold", 1,
                                    {true, "Makes text bold"},
                                    withHeader ? TTemplateText{true, "", 700, 9} : TTemplateText{});
}

int32_t ReadStatus(const std::vector<uint8_t>& bytes) {
    TCommandTemplate t;
    try {
        ReadCommandTemplate(bytes.data(), static_cast<int32_t>(bytes.size()), &t);
    } catch (CException* x) {
        const int32_t code =
            x->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(x)->ErrorCode() : -1;
        x->Release();
        return code;
    }
    return 0;
}

using CommandTemplateTest = KernelTest;

TEST_F(CommandTemplateTest, AWellFormedTemplateGivesItsParts) {
    const std::vector<uint8_t> bytes = Template();
    TCommandTemplate t;
    ReadCommandTemplate(bytes.data(), static_cast<int32_t>(bytes.size()), &t);
    EXPECT_EQ(t.constructorTag, kTestConstructor);
    EXPECT_EQ(t.commandTag, 0x5551Au);
    EXPECT_EQ(t.group, 0x12345678u);
    EXPECT_EQ(t.name.ToUTF8(), "Bold");
    EXPECT_EQ(t.name.KeyByte(), 1);
    ASSERT_TRUE(t.texts[0].present);
    EXPECT_FALSE(t.texts[0].isReference);
    EXPECT_EQ(t.texts[0].text.ToUTF8(), "Makes text bold");
    ASSERT_TRUE(t.texts[1].present);
    EXPECT_TRUE(t.texts[1].isReference);
    EXPECT_EQ(t.texts[1].list, 700);
    EXPECT_EQ(t.texts[1].index, 9);
    EXPECT_FALSE(t.texts[2].present);
}

TEST_F(CommandTemplateTest, TemplatesThatDoNotFitFailClearly) {
    const std::vector<uint8_t> good = Template();
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<TCase> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"head cut", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
    std::vector<uint8_t> marker = good;
    marker[1] = 0x00; // 0x0008F840 loses its 0xF8 byte
    cases.push_back({"wrong marker", marker});
    std::vector<uint8_t> farOffset = good;
    farOffset[4] = 0xF0;
    farOffset[5] = 0x7F;
    cases.push_back({"constructor offset past the end", farOffset});
    std::vector<uint8_t> negative = good;
    negative[4] = 0xF0;
    negative[5] = 0xFF;
    cases.push_back({"constructor offset before the start", negative});
    std::vector<uint8_t> longName = good;
    longName[16] = 0x7F; // the name claims more bytes than there are
    cases.push_back({"name past the end", longName});
    // Every cut inside the name and the texts runs short.
    for (size_t cut = 17; cut + 4 < good.size(); cut += 3) {
        std::vector<uint8_t> shortened(good.begin(), good.begin() + static_cast<long>(cut));
        // Keep the constructor offset inside so that only the strings run short.
        shortened[4] = 0;
        shortened[5] = 0;
        cases.push_back({"cut", shortened});
    }
    std::vector<uint8_t> noReference = Template(false); // stored help text only
    noReference.resize(noReference.size() - 4);         // drop the constructor record
    noReference[4] = 0;
    noReference[5] = 0;
    std::vector<uint8_t> claims = noReference;
    claims[6] = 0x9; // says a reference follows, none is there
    cases.push_back({"reference past the end", claims});
    for (const TCase& c : cases)
        EXPECT_LT(ReadStatus(c.bytes), 0) << c.what << " " << c.bytes.size();
}

} // namespace
