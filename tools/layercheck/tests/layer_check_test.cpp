/*
 * Runs the include checker on small source trees written to disk, and its scanner and rules reader
 * on plain strings. A tree test writes files through the fixture, has them checked against a rules
 * text and compares the whole list of problems, so wording and order matter as much as presence.
 * Refused rules are tested by catching TRulesError and comparing its text. The last test reads the
 * project's own tools/layers.txt, so an edit of that file can fail it without any change in the
 * code.
 */
#include "tools/layercheck/include_scan.h"
#include "tools/layercheck/layer_check.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace LayerCheck;

namespace {

// Ranks follow the order of the names, lowest first: host 0, core 1, storage 2, runtime 3. So
// storage may include core, but core may not include storage. tools/layercheck lies within tools
// and is still a unit of its own, which lets the tests show that the nested unit wins. Only core
// stands under [folders], so circles between subfolders are looked for there and not in the other
// areas.
const char kRules[] = R"(# A small tree of three areas.
[layers]
host
core
storage
runtime

[top]
tests
tools

[alone]
tools/layercheck

[folders]
core

[skip]
build
)";

// A source tree of its own in a temporary folder, removed at the end of the test.
class LayerCheckTree : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name go into the folder's name, so that test programs
        // running at the same time do not share a tree.
        root_ = fs::temp_directory_path() /
                ("layercheck_" + std::to_string(getpid()) + "_" + test->name());
        // A killed run leaves its folder behind, and process ids come round again. A stale file
        // would change both the count and the problems.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The path is relative to the root, and its folders are made as needed. The stream is a
    // temporary, so the file is flushed and closed when the statement ends, before Check reads the
    // tree.
    void Write(const std::string& path, const std::string& text) {
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path) << text;
    }
    TCheckResult Check(const char* rules = kRules) { return CheckTree(root_, ParseRules(rules)); }

    // Exists on disk from SetUp to TearDown; expected messages name files relative to it.
    fs::path root_;
};

// Covers includes that must pass: down the order, within one area, and relative to the including
// file. An empty problem list could also come from files that were never read, so the file count
// is compared as well.
TEST_F(LayerCheckTree, CleanTreePasses) {
    Write("host/kernel/clock.h", "#include <chrono>\n");
    Write("core/kernel/object.h", "#pragma once\n#include \"host/kernel/clock.h\"\n");
    // object.h is found beside the including file, as core/kernel/object.h, while list.h is named
    // from the root.
    Write("core/kernel/object.cpp", "#include \"object.h\"\n#include \"core/lists/list.h\"\n");
    // Two steps up from core/lists reach the root, so this is host/kernel/clock.h in a lower area.
    Write("core/lists/list.h", "#include \"../../host/kernel/clock.h\"\n");
    Write("core/tests/object_test.cpp", "#include \"core/kernel/object.h\"\n");
    // Upward names that are no include of a repository file: commented out, in literals, not
    // in the tree, outside the tree.
    Write("core/kernel/quiet.cpp", "/* #include \"runtime/app.h\"\n#include \"storage/item.h\"\n"
                                   "*/\n// #include \"runtime/app.h\"\n"
                                   "#include \"runtime/missing.h\"\n#include <runtime/app.h>\n"
                                   "#include \"../../../runtime/app.h\"\n"
                                   "const char* s = \"/*\";\n#include \"core/kernel/object.h\"\n"
                                   "const char* r = R\"x(*/\n#include \"runtime/app.h\"\n)x\";\n");
    Write("storage/item.h", "#include \"core/kernel/object.h\"\n");
    // runtime and runtime/extra include each other. That passes because runtime is not listed
    // under [folders]; the same pair in core would be a circle.
    Write("runtime/app.h", "#include \"storage/item.h\"\n#include \"runtime/extra/more.h\"\n");
    Write("runtime/extra/more.h", "#include \"runtime/app.h\"\n");
    Write("tools/rescomp/main.cpp", "#include \"runtime/app.h\"\n");
    Write("tools/layercheck/main.cpp", "#include \"tools/layercheck/layer_check.h\"\n");
    Write("tools/layercheck/layer_check.h", "");
    // build is listed under [skip], while .git and docs appear nowhere in the rules. Files there
    // must neither be counted nor be reported as belonging to no area.
    Write("build/generated/core/bad.cpp", "#include \"runtime/app.h\"\n");
    Write(".git/hooks/bad.c", "#include \"runtime/app.h\"\n");
    Write("docs/notes.md", "#include \"runtime/app.h\"\n");

    const TCheckResult result = Check();
    EXPECT_EQ(result.problems, std::vector<std::string>{});
    // 15 files are written; the three under build, .git and docs are left out, which gives 12.
    EXPECT_EQ(result.files, 12u);
}

// Each forbidden include is named with both files and both areas.
TEST_F(LayerCheckTree, ForbiddenIncludesFail) {
    // The included files must exist, because an include that names no file of the tree is ignored,
    // as runtime/missing.h is in the clean tree.
    Write("host/kernel/clock.h", "");
    Write("core/kernel/object.h", "");
    Write("storage/item.h", "");
    Write("runtime/app.h", "");
    Write("tests/end_to_end.h", "");
    Write("tools/layercheck/layer_check.h", "");
    Write("core/kernel/object.cpp",
          "#include \"core/kernel/object.h\"\n\n#  include \"storage/item.h\""
          " // upward\n");
    Write("core/kernel/relative.cpp", "#include \"../../runtime/app.h\"\n");
    // A test folder inside an area belongs to that area: core/tests is held to the rank of core
    // and gains nothing from the top area tests.
    Write("core/tests/object_test.cpp", "#include \"runtime/app.h\"\n");
    Write("host/messages/timer.cpp", "#include \"core/kernel/object.h\"\n");
    Write("storage/tests/fixture.h", "#include \"tests/end_to_end.h\"\n");
    // tools/layercheck is cut off both ways: a layer may not include it, and it may not include
    // even the lowest layer, host.
    Write("storage/checked.cpp", "#include \"tools/layercheck/layer_check.h\"\n");
    Write("tools/layercheck/main.cpp", "#include \"host/kernel/clock.h\"\n");
    // No unit holds word, so the file itself is the problem and its include is not judged.
    Write("word/text.cpp", "#include \"core/kernel/object.h\"\n");

    // The order is compared too: problems come sorted by the path of the including file, not in
    // the order of the writes above.
    const std::vector<std::string> expected = {
        "core/kernel/object.cpp:3 includes storage/item.h: core may not depend on storage",
        "core/kernel/relative.cpp:1 includes runtime/app.h: core may not depend on runtime",
        "core/tests/object_test.cpp:1 includes runtime/app.h: core may not depend on runtime",
        "host/messages/timer.cpp:1 includes core/kernel/object.h: host may not depend "
        "on core",
        "storage/checked.cpp:1 includes tools/layercheck/layer_check.h: storage may not depend "
        "on tools/layercheck",
        "storage/tests/fixture.h:1 includes tests/end_to_end.h: storage may not depend on tests",
        "tools/layercheck/main.cpp:1 includes host/kernel/clock.h: tools/layercheck may not "
        "depend on host",
        "word/text.cpp belongs to no area of the rules",
    };
    const TCheckResult result = Check();
    EXPECT_EQ(result.problems, expected);
}

// No single include here is forbidden, since they all stay within core. Only the closed path from
// folder to folder is.
TEST_F(LayerCheckTree, CircleBetweenCoreFoldersFails) {
    Write("core/kernel/object.h", "");
    Write("core/kernel/object.cpp", "#include \"core/lists/list.h\"\n");
    Write("core/lists/list.h", "");
    Write("core/lists/list.cpp", "#include \"core/strings/str.h\"\n");
    Write("core/strings/str.h", "");
    Write("core/strings/str.cpp", "#include \"core/kernel/object.h\"\n");
    // A second circle, between files directly in core and a folder.
    Write("core/value.h", "#include \"core/strings/str.h\"\n");
    // Closes the path that value.h opens. A file directly in core counts as the folder core
    // itself, so the circle is core, core/strings, core.
    Write("core/strings/convert.cpp", "#include \"core/value.h\"\n");
    // Tests include their area's folders without making a circle.
    Write("core/tests/list_test.cpp", "#include \"core/lists/list.h\"\n");

    // Each circle is told from its folder that sorts first, with the include behind every step.
    // Both pass through core/strings and are still reported apart.
    const std::vector<std::string> expected = {
        "circle between core folders: core -> core/strings (core/value.h includes "
        "core/strings/str.h) -> core (core/strings/convert.cpp includes core/value.h)",
        "circle between core folders: core/kernel -> core/lists (core/kernel/object.cpp includes "
        "core/lists/list.h) -> core/strings (core/lists/list.cpp includes core/strings/str.h) -> "
        "core/kernel (core/strings/str.cpp includes core/kernel/object.h)",
    };
    const TCheckResult result = Check();
    EXPECT_EQ(result.problems, expected);
}

// Files may form a ring as long as it stays in one folder directly below the area. core/kernel/sub
// counts as core/kernel, so the ring of object.h and class_list.h and the way through deep.h both
// stay inside.
TEST_F(LayerCheckTree, CircleInsideOneFolderPasses) {
    Write("core/kernel/object.h", "#include \"core/kernel/class_list.h\"\n");
    Write("core/kernel/class_list.h", "#include \"object.h\"\n");
    Write("core/kernel/sub/deep.h", "#include \"core/kernel/object.h\"\n");
    Write("core/kernel/object.cpp", "#include \"core/kernel/sub/deep.h\"\n");
    Write("storage/a.h", "#include \"storage/b.h\"\n");
    Write("storage/b.h", "#include \"storage/a.h\"\n");
    EXPECT_EQ(Check().problems, std::vector<std::string>{});
}

// A top area may include layers, another top area and even the area that stands alone.
// data/fixture.h is found beside the including file, as tests/data/fixture.h.
TEST_F(LayerCheckTree, RootTestsIncludeAnything) {
    Write("core/kernel/object.h", "");
    Write("runtime/app.h", "");
    Write("tools/rescomp/compiler.h", "");
    Write("tools/layercheck/layer_check.h", "");
    Write("tests/data/fixture.h", "");
    Write("tests/end_to_end_test.cpp",
          "#include \"runtime/app.h\"\n#include \"core/kernel/object.h\"\n"
          "#include \"tools/rescomp/compiler.h\"\n#include \"tools/layercheck/layer_check.h\"\n"
          "#include \"data/fixture.h\"\n");
    EXPECT_EQ(Check().problems, std::vector<std::string>{});
}

// A folder of one area cannot be handed to another area's layer: the rules that try are refused
// before the tree is read, with the line and the folder named.
TEST_F(LayerCheckTree, NestedFolderInLayersIsRefused) {
    // If calc/address shared the layer of storage, these two could include each other and the tree
    // would pass, although storage would then depend on a part of the higher area calc.
    Write("calc/address/addr_list.h", "#include \"storage/document.h\"\n");
    Write("storage/document.h", "#include \"calc/address/addr_list.h\"\n");
    Write("calc/formula.h", "#include \"calc/address/addr_list.h\"\n");
    const char rules[] = "[layers]\ncore\nstorage   calc/address\ncalc\n";
    try {
        Check(rules);
        // Reached only when nothing was thrown; without it, accepted rules would let the test
        // pass.
        ADD_FAILURE() << "rules with a nested folder in [layers] were accepted";
    } catch (const TRulesError& e) {
        EXPECT_STREQ(e.what(), "line 3: 'calc/address' is a folder within 'calc': every area of "
                               "[layers] is one top-level folder");
    }
}

TEST(ScanIncludes, FindsQuotedIncludesOutsideCommentsAndLiterals) {
    const char* source = "#include \"a.h\"\n"
                         "  #  include \"b.h\" // c.h\n"
                         "#include <d.h>\n"
                         "#include_next \"e.h\"\n"
                         "/* \"*/ #include \"f.h\"\n"
                         "int x = 1'000'000; char q = '\"';\n"
                         "#include \"g.h\"\n"
                         "auto s = u8R\"tag(\n#include \"h.h\"\n)tag\";\n"
                         "#include \"i.h\"\n"
                         "/*\n#include \"j.h\"\n*/\n"
                         "int y; #include \"k.h\"\n"
                         "#include \"l.h";
    std::vector<std::pair<std::string, int>> found;
    for (const TInclude& include : ScanIncludes(source))
        found.emplace_back(include.path, include.line);
    const std::vector<std::pair<std::string, int>> expected = {
        {"a.h", 1}, {"b.h", 2}, {"g.h", 7}, {"i.h", 11}};
    EXPECT_EQ(found, expected);
}

TEST(ParseRules, RejectsBadRules) {
    // The check for duplicates reaches across sections, as the fourth case shows. tests/support is
    // refused although tests is never listed. The last message has no line number, since a lack of
    // [layers] shows only at the end of the text.
    const std::pair<const char*, const char*> cases[] = {
        {"core\n", "line 1: 'core' stands before any section"},
        {"[layers]\ncore\n[areas]\n", "line 3: unknown section [areas]"},
        {"[layers]\ncore\ncore\n", "line 3: 'core' is given twice"},
        {"[layers]\ncore\n[top]\ncore\n", "line 4: 'core' is given twice"},
        {"[layers]\n../outside\n", "line 2: '../outside' is not a folder path"},
        {"[layers]\n/core\n", "line 2: '/core' is not a folder path"},
        {"[layers]\ncore\n[top]\ntests bench\n", "line 4: one folder per line here"},
        {"[layers]\ncore storage\n", "line 2: one folder per line here"},
        {"[layers]\nhost\ntests/support\n",
         "line 3: 'tests/support' is a folder within 'tests': every area of [layers] is one "
         "top-level folder"},
        {"# nothing\n[top]\ntests\n", "no [layers] given"},
    };
    for (const auto& [text, message] : cases) {
        try {
            ParseRules(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const TRulesError& e) {
            EXPECT_STREQ(e.what(), message) << text;
        }
    }
}

// The project's own rules read, and place files where the layers say.
TEST(ParseRules, ProjectRules) {
    std::ifstream in(TestSourcePath("tools/layers.txt"));
    // Stops the test here, because an unreadable file would give an empty text and then a
    // misleading error about its rules.
    ASSERT_TRUE(in) << "the project's rules cannot be read";
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const TRules rules = ParseRules(text);
    const TUnit* core = rules.UnitOf("core/tests/object_test.cpp");
    const TUnit* storage = rules.UnitOf("storage/item.h");
    const TUnit* hostTests = rules.UnitOf("host/tests/registry/registry_test.cpp");
    const TUnit* desktopTests = rules.UnitOf("desktop/tests/mdi/win_mdi_frame_test.cpp");
    const TUnit* checker = rules.UnitOf("tools/layercheck/main.cpp");
    const TUnit* rescomp = rules.UnitOf("tools/rescomp/main.cpp");
    // UnitOf answers null for a file of no area, and the lines below dereference these pointers,
    // so the test must not go on.
    ASSERT_TRUE(core && storage && hostTests && desktopTests && checker && rescomp);
    EXPECT_EQ(core->name, "core");
    EXPECT_EQ(hostTests->name, "host");
    EXPECT_EQ(desktopTests->name, "desktop");
    // This file lies within tools as well, but the nested entry wins. tools/rescomp has no entry
    // of its own and falls to tools.
    EXPECT_EQ(checker->kind, TUnitKind::kAlone);
    EXPECT_EQ(rescomp->name, "tools");
    EXPECT_TRUE(TRules::MayInclude(*storage, *core));
    EXPECT_FALSE(TRules::MayInclude(*core, *storage));
    // Tests take the rank of the area they lie in, so desktop's tests may use those of host but
    // not the reverse.
    EXPECT_TRUE(TRules::MayInclude(*desktopTests, *hostTests));
    EXPECT_FALSE(TRules::MayInclude(*hostTests, *desktopTests));
    EXPECT_TRUE(TRules::MayInclude(*rescomp, *desktopTests));
    // Every area is a top-level folder, and the areas split into concept folders are checked
    // for circles between them.
    for (const TUnit& unit : rules.units) {
        if (unit.kind == TUnitKind::kLayer) {
            EXPECT_EQ(unit.name.find('/'), std::string::npos) << unit.name;
        }
    }
    // Only the presence of these areas is tested; the rules may list more.
    for (const char* area : {"host", "core", "runtime", "ui", "desktop"}) {
        EXPECT_NE(std::find(rules.folderChecked.begin(), rules.folderChecked.end(), area),
                  rules.folderChecked.end())
            << area;
    }
}

} // namespace
