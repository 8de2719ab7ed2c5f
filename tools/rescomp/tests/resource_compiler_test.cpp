#include "tools/rescomp/resource_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Only(const std::string& source) {
    std::vector<ResComp::TResource> out;
    std::vector<std::string> errors;
    EXPECT_TRUE(ResComp::ParseSource(source, "t.vrs", &out, &errors))
        << (errors.empty() ? "" : errors.front());
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? TBytes{} : out.front().bytes;
}

TEST(ResourceCompiler, WritesTheLayoutsTheProgramReads) {
    struct Case {
        const char* what;
        const char* source;
        TBytes bytes;
    };
    const Case cases[] = {
        {"string list: flags, count, then length, encoding word, UTF-16, padding",
         "resource 'Str#' 1\n \"ab\"\n \"\"\nend",
         {0x00, 0x80, 0x02, 0x00, 6, 0x00, 0x80, 'a', 0, 'b', 0, 0, 2, 0x00, 0x80, 0}},
        {"numbered entries fill the gap with empty ones",
         "resource 'Str#' 1\n 2: \"a\"\nend",
         {0x00, 0x80, 0x02, 0x00, 2, 0x00, 0x80, 0, 4, 0x00, 0x80, 'a', 0, 0}},
        {"access key byte before the encoding word; value; icon id",
         "resource 'Str#' 1\n flags accesskeys values icons\n key 3 \"a\" value 0x34800 "
         "\"2A000000\" icon -2\nend",
         {0x00, 0xF0, 0x01, 0x00, 5,    3, 0x00, 0x80, 'a', 0,    0x00,
          0x48, 0x03, 0x00, 4,    0x2A, 0, 0,    0,    0,   0xFE, 0xFF}},
        {"error texts: encoding, count, code, level, flattened text",
         "resource 'ErrT' 1\n 0x80ABC018 -3 \"a\"\nend",
         {0x00, 0x80, 0x01, 0x00, 0x18, 0xC0, 0xAB, 0x80, 0xFD, 4, 0x00, 0x80, 'a', 0}},
        {"resource table: count, key, type, id",
         "resource 'RTbl' 1\n 0x10 'Str#' 706\n 0x20 none\nend",
         {0x02, 0x00, 0x10, 0, 0, 0, 0x23, 0x72, 0x74, 0x53, 0xC2,
          0x02, 0x20, 0,    0, 0, 0, 0,    0,    0,    0,    0}},
        {"fields, several to a line",
         "resource 'XXXX' 1\n u8 1 2 i16 -1 type 'Str#' str \"a\" pstr \"b\" align 4\nend",
         {1, 2, 0xFF, 0xFF, 0x23, 0x72, 0x74, 0x53, 4, 0x00, 0x80, 'a', 0, 1, 'b', 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Only(c.source), c.bytes) << c.what;
}

TEST(ResourceCompiler, MistakesAreReportedWithTheirLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"resource 'Str#' 1\n \"open\nend", "t.vrs:2: string not closed"},
        {"resource 'Str#' 1\n \"a\"\n 1: \"b\"\nend", "t.vrs:3: entry 1 comes after entry 1"},
        {"resource 'Str#' 1\n \"a\"\n flags icons\nend", "t.vrs:3: flags must come before"},
        {"resource 'Str#' 1\n \"a\" icon 3\nend", "t.vrs:2: icons need"},
        {"resource 'XXXX' 1\n u8 256\nend", "t.vrs:2: number out of range"},
        {"resource 'XXXX' 1\n float 1\nend", "t.vrs:2: unknown field kind"},
        {"resource 'Str' 1\nend", "t.vrs:1: a type of four characters"},
        {"resource 'XXXX' 40000\nend", "t.vrs:1: number out of range"},
        {"resource 'XXXX' 1\n u8 1\n", "resource of t.vrs:1 has no end"},
        {"resource 'ErrT' 1\n 0x80ABC018 \"no level\"\nend", "t.vrs:2: an error text is"},
        {"resource 'Str#' 1\n \"\\q\"\nend", "t.vrs:2: unknown escape"},
        {"resource 'Str#' 1\n \"\xC3\"\nend", "t.vrs:2: text is not valid UTF-8"},
    };
    for (const auto& [source, expected] : cases) {
        std::vector<ResComp::TResource> out;
        std::vector<std::string> errors;
        EXPECT_FALSE(ResComp::ParseSource(source, "t.vrs", &out, &errors)) << source;
        ASSERT_FALSE(errors.empty()) << source;
        EXPECT_NE(errors.front().find(expected), std::string::npos)
            << errors.front() << " / " << expected;
    }
}

TEST(ResourceCompiler, AResourceDefinedTwiceInAModuleIsRefused) {
    std::vector<ResComp::TModuleResources> modules{{"M", {}}, {"N", {}}};
    std::vector<std::string> errors;
    const char* one = "resource 'XXXX' 1\n u8 1\nend\n";
    ASSERT_TRUE(ResComp::ParseSource(one, "a.vrs", &modules[0].resources, &errors));
    ASSERT_TRUE(ResComp::ParseSource(one, "b.vrs", &modules[1].resources, &errors));
    TBytes image;
    EXPECT_TRUE(ResComp::WriteResourceFile(modules, &image, &errors)); // two modules: fine
    ASSERT_TRUE(ResComp::ParseSource(one, "c.vrs", &modules[0].resources, &errors));
    EXPECT_FALSE(ResComp::WriteResourceFile(modules, &image, &errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("c.vrs:1: resource defined again (first at a.vrs:1)"),
              std::string::npos)
        << errors.front();
}

} // namespace
