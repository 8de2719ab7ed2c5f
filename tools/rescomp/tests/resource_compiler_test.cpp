/*
 * Pins the resource compiler's behaviour byte by byte: small sources go through ParseSource as
 * string literals, and the resulting bytes or the first error message are compared with values
 * written out by hand. The later tests pass parsed modules on to WriteResourceFile, which is where
 * a type and id given twice comes to light, and compare a whole image. A source name such as
 * "t.vrs" is a label for messages, but the test of the file field also needs it as a path, from
 * which the embedded file is found. State is local to each test, apart from a temporary folder in
 * the last one.
 */
#include "tools/rescomp/resource_compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// Returns the bytes of the one resource in the source. The checks are EXPECT because gtest's
// ASSERT macros need a function returning void; since EXPECT carries on after a failure, the
// return guards against an empty list before calling front().
TBytes Only(const std::string& source) {
    std::vector<ResComp::TResource> out;
    std::vector<std::string> errors;
    EXPECT_TRUE(ResComp::ParseSource(source, "t.vrs", &out, &errors))
        << (errors.empty() ? "" : errors.front());
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? TBytes{} : out.front().bytes;
}

// Multi-byte numbers are expected low byte first, so the encoding word 0x8000 appears as 0x00,
// 0x80. A string's length byte counts the encoding word and the UTF-16 units but not itself: "ab"
// gives 2 + 2 * 2 = 6 and an empty string gives 2. An access key byte is counted too, so "a" with
// a key gives 5.
TEST(ResourceCompiler, WritesTheLayoutsTheProgramReads) {
    struct Case {
        const char* what;
        const char* source;
        TBytes bytes;
    };
    // String list entries are padded to an even size: "ab" takes 7 bytes and one zero, the empty
    // string 3 and one zero. In the function group the strings are packed without padding. Its
    // header is 26 bytes, the category takes 6 + 5, so the title starts at 37, the description at
    // 42 and the first record at 45. Within the record, 31 is where the text block starts (16
    // fixed bytes, then 1 + 4 + 5 + 5), and the block's 16 bytes bring the record's length to 47.
    // A change to any field's size moves these numbers.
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
        {"an access-key string: length, key byte 255, encoding, text",
         "resource 'XXXX' 1\n akstr \"&a\"\nend",
         {7, 0xFF, 0x00, 0x80, '&', 0, 'a', 0}},
        {"ASCII without length", "resource 'XXXX' 1\n ascii \"{a}\"\nend", {'{', 'a', '}'}},
        {"a function group: the header with its counted offsets, the categories, title and "
         "description, then each function's record with its counted length and text block",
         "resource 'FuGr' 1\n group 0x11 collection 0x22 priority 3 flags 0x0001\n title \"T\"\n"
         " about \"\"\n category 'Abcd' 2 \"C\"\n"
         " function 0x1237 \"F\" kinds 0x20 eager 0 flags 0x0080 in 'Abcd'\n"
         "  call \"F\" \"D\" \"x\"\nend",
         {0x11, 0, 0, 0, 0x22, 0, 0, 0, 3, 0, 1, 0, 0x00, 0x80, 1, 0, 45, 0, 37, 0, 42, 0, 1, 0, 26,
          0,
          // the category, title and description
          'd', 'c', 'b', 'A', 2, 0, 4, 0x00, 0x80, 'C', 0, 4, 0x00, 0x80, 'T', 0, 2, 0x00, 0x80,
          // the record: tag, length, unused, text block, counts, repeat, eager, flags
          0x37, 0x12, 0, 0, 47, 0, 0, 0, 31, 0, 1, 1, 0, 0, 0x80, 0x00,
          // kinds, categories, SYLK name, name
          0x20, 'd', 'c', 'b', 'A', 4, 0x00, 0x80, 'F', 0, 4, 0x00, 0x80, 'F', 0,
          // the text block: call name, description, variants
          4, 0x00, 0x80, 'F', 0, 4, 0x00, 0x80, 'D', 0, 1, 4, 0x00, 0x80, 'x', 0}},
        {"function name aliases: encoding, kind, pair count, then each alias and its name",
         "resource 'FuAl' 1\n kind sylk\n alias \"Ab\" \"C\"\nend",
         {0x00, 0x80, 1, 0, 1, 0, 6, 0x00, 0x80, 'A', 0, 'b', 0, 4, 0x00, 0x80, 'C', 0}},
        {"aliases of function names are of kind 0",
         "resource 'FuAl' 1\n alias \"A\" \"B\"\nend",
         {0x00, 0x80, 0, 0, 1, 0, 4, 0x00, 0x80, 'A', 0, 4, 0x00, 0x80, 'B', 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Only(c.source), c.bytes) << c.what;
}

// Where an error points depends on when it can be known. A bad token is reported on its own line,
// a function without a call on the function's line, and a missing group line or a wrong caution
// list on the line of "end", once the whole resource has been read. An unclosed resource is
// reported by its first line.
TEST(ResourceCompiler, MistakesAreReportedWithTheirLine) {
    // Each pair is a source and a fragment of the expected message. In the entry number case the
    // unnumbered "a" has already taken number 1, so "1:" collides with it. The id 40000 fails
    // because ids are signed 16-bit, with 32767 as the highest.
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
        {"resource 'FuGr' 1\n title \"a\"\nend", "t.vrs:3: a function group needs its group"},
        {"resource 'FuGr' 1\n call \"a\" \"b\"\nend", "t.vrs:2: call comes after its function"},
        {"resource 'FuGr' 1\n group 1 collection 1 priority 0 flags 0\n function 7 \"A\"\nend",
         "t.vrs:3: the function has no call line"},
        {"resource 'FuGr' 1\n function 7 \"A\" kinds 0 repeat 2\nend",
         "t.vrs:2: repeat is more than the kinds"},
        {"resource 'FuGr' 1\n function 7 \"A\" colour 3\nend", "t.vrs:2: unknown function field"},
        {"resource 'FuAl' 1\n alias \"A\"\nend", "t.vrs:2: an alias is"},
        {"resource 'FuAl' 1\n alias \"\" \"B\"\nend", "t.vrs:2: an alias and its name are not"},
        {"resource 'FuAl' 1\n alias \"A\" \"B\"\n kind sylk\nend", "t.vrs:3: kind comes before"},
        {"resource 'FuAl' 1\n kind other\nend", "t.vrs:2: a kind line is"},
        // A caution's size is written by hand and must be what the entry holds (17 bytes here),
        // and the count must match the entries.
        {"resource 'Caut' 1\n i16 1\n i16 20 u16 0 u16 0x8000 str \"a\" str \"\" str \"\"\nend",
         "t.vrs:4: caution 1 gives its size as 20 but holds 17 bytes"},
        {"resource 'Caut' 1\n i16 2\n i16 17 u16 0 u16 0x8000 str \"a\" str \"\" str \"\"\nend",
         "t.vrs:4: caution 2 lies past the end of the list"},
        {"resource 'Caut' 1\n i16 0\n i16 17 u16 0 u16 0x8000 str \"a\" str \"\" str \"\"\nend",
         "t.vrs:4: the caution list holds more than its count"},
    };
    for (const auto& [source, expected] : cases) {
        // Fresh vectors for each case, so that errors.front() can only be this source's message.
        std::vector<ResComp::TResource> out;
        std::vector<std::string> errors;
        EXPECT_FALSE(ResComp::ParseSource(source, "t.vrs", &out, &errors)) << source;
        // Must stop the test here: front() on an empty vector is undefined.
        ASSERT_FALSE(errors.empty()) << source;
        // Searches for the fragment instead of comparing the whole, so the wording after it may
        // change freely; only the first error counts.
        EXPECT_NE(errors.front().find(expected), std::string::npos)
            << errors.front() << " / " << expected;
    }
}

// The accepted counterpart of the caution mistakes above. A size includes its own two bytes: 2 + 2
// + 2 + 5 + 3 + 3 = 17 for the first entry, whose "a" takes 5 bytes, and 6 + 3 * 3 = 15 for the
// second, where the three strings are empty.
TEST(ResourceCompiler, ACautionListWhoseSizesAddUpIsTaken) {
    std::vector<ResComp::TResource> out;
    std::vector<std::string> errors;
    EXPECT_TRUE(ResComp::ParseSource(
        "resource 'Caut' 1\n i16 2\n i16 17 u16 0 u16 0x8000 str \"a\" str \"\" str \"\"\n"
        " i16 15 u16 0x08 u16 0x8000 str \"\" str \"\" str \"\"\nend",
        "t.vrs", &out, &errors))
        << (errors.empty() ? "" : errors.front());
}

TEST(ResourceCompiler, AResourceGivenTwiceInOneFileIsRefused) {
    // The file has no module table, so two modules may not share a type and id either.
    const char* one = "resource 'XXXX' 1\n u8 1\nend\n";
    const char* other = "resource 'XXXX' 2\n u8 1\nend\n";
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> sources; // module 0's file, module 1's
        // Null when writing must succeed; otherwise a fragment of the first error, which names
        // both the repeated definition and the earlier one.
        const char* error;
    };
    const Case cases[] = {
        {"two ids in two modules", {{"a.vrs", one}, {"b.vrs", other}}, nullptr},
        {"one id in two modules",
         {{"a.vrs", one}, {"b.vrs", one}},
         "b.vrs:1: resource defined again (first at a.vrs:1)"},
        {"one id twice in a module",
         {{"a.vrs", one}, {"a2.vrs", one}},
         "a2.vrs:1: resource defined again (first at a.vrs:1)"},
    };
    for (const Case& c : cases) {
        std::vector<ResComp::TModuleResources> modules{{"M", {}}, {"N", {}}};
        std::vector<std::string> errors;
        // Each source is valid alone, so both parses must succeed even in the duplicate cases; the
        // clash can only be seen when the file is written.
        ASSERT_TRUE(ResComp::ParseSource(c.sources[0].second, c.sources[0].first,
                                         &modules[0].resources, &errors));
        // "a2.vrs" goes into module 0 beside "a.vrs", which puts the duplicate within one module
        // and leaves module 1 empty. The std::string makes this a comparison of text, not of
        // pointers.
        const size_t second = std::string(c.sources[1].first) == "a2.vrs" ? 0 : 1;
        ASSERT_TRUE(ResComp::ParseSource(c.sources[1].second, c.sources[1].first,
                                         &modules[second].resources, &errors));
        TBytes image;
        EXPECT_EQ(ResComp::WriteResourceFile(modules, &image, &errors), c.error == nullptr)
            << c.what;
        if (c.error) {
            ASSERT_FALSE(errors.empty()) << c.what;
            EXPECT_NE(errors.front().find(c.error), std::string::npos) << errors.front();
        }
    }
}

// The source lists 'abcd' before 'Wxyz' on purpose, so the image shows the sorting: by type code
// first, then by signed id, with -1 ahead of 300.
TEST(ResourceCompiler, ASmallSourceCompilesToTheFileLayout) {
    std::vector<ResComp::TModuleResources> modules{{"M", {}}};
    std::vector<std::string> errors;
    ASSERT_TRUE(ResComp::ParseSource(R"(
resource 'abcd' 2
  u8 9
end
resource 'Wxyz' -1
  u8 7 8
end
resource 'Wxyz' 300
end
)",
                                     "t.vrs", &modules[0].resources, &errors));
    TBytes image;
    ASSERT_TRUE(ResComp::WriteResourceFile(modules, &image, &errors));
    // Offsets count from the start of the file. Magic and type count take 8 bytes, two type
    // entries 6 each and three resource entries 11 each, so the data begins at 8 + 12 + 33 = 53.
    // The empty resource 300 adds no data, which is why it shares offset 55 with 'abcd' 2.
    const TBytes golden{0x52, 0x43, 0x58, 0x58, // magic
                        2, 0, 0, 0,             // two types, in ascending order of their codes
                        0x7A, 0x79, 0x78, 0x57, 2, 0, // 'Wxyz' (0x5778797A), two resources
                        0x64, 0x63, 0x62, 0x61, 1, 0, // 'abcd', one
                        // resource tables: data offset, id, attributes, size
                        53, 0, 0, 0, 0xFF, 0xFF, 0, 2, 0, 0, 0, // 'Wxyz' -1
                        55, 0, 0, 0, 0x2C, 0x01, 0, 0, 0, 0, 0, // 'Wxyz' 300, empty
                        55, 0, 0, 0, 2, 0, 0, 1, 0, 0, 0,       // 'abcd' 2
                        7, 8, 9};                               // the data
    EXPECT_EQ(image, golden);
}

TEST(ResourceCompiler, AFileFieldEmbedsTheFileBesideTheSource) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorlano-rescomp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "icons");
    // Includes a zero, 0xFF and a carriage return with line feed, bytes that handling the file as
    // text could cut short or alter.
    const TBytes picture = {0x89, 'P', 'N', 'G', 0x00, 0xFF, 0x0D, 0x0A};
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before ParseSource reads it.
    std::ofstream(folder / "icons" / "mark.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    // This path is never created on disk: the text is passed directly, and the name serves to
    // locate "icons/mark.png" relative to its folder.
    const std::string source = (folder / "Test.vrs").string();
    std::vector<ResComp::TResource> out;
    std::vector<std::string> errors;
    ASSERT_TRUE(
        ResComp::ParseSource("resource 'PNGi' 4406\n file \"icons/mark.png\"\nend\n"
                             "resource 'DATA' 1 fields\n u8 1 file \"icons/mark.png\" u8 2\nend",
                             source, &out, &errors))
        << (errors.empty() ? "" : errors.front());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes, picture) << "the whole resource is the file";
    // The embedded bytes stand between the two u8 values with no length or padding around them: 1
    // + 8 + 1 = 10 bytes.
    TBytes framed = {1};
    framed.insert(framed.end(), picture.begin(), picture.end());
    framed.push_back(2);
    EXPECT_EQ(out[1].bytes, framed) << "a field among others";

    // ParseSource appends to both vectors, so they are emptied to make the front error the one
    // from the next call.
    errors.clear();
    out.clear();
    EXPECT_FALSE(ResComp::ParseSource("resource 'PNGi' 1\n file \"icons/none.png\"\nend", source,
                                      &out, &errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("none.png: cannot be read"), std::string::npos) << errors.front();
    // A file field without a name is refused as well; only the result is checked here.
    EXPECT_FALSE(ResComp::ParseSource("resource 'PNGi' 1\n file\nend", source, &out, &errors));
    std::filesystem::remove_all(folder);
}

} // namespace
