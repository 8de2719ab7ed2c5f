// The error texts of the resource sources: the texts of every error code live in one module's
// resources (in any of its languages). The texts form one dictionary for the whole program, so
// a module that gave a code of the program's (or of another module's) a text of its own would
// have every failure of that code reported in the module's words.
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// The codes of the 'ErrT' resources of one source file.
std::set<uint32_t> ErrorCodesOf(const std::filesystem::path& source) {
    std::set<uint32_t> codes;
    std::ifstream in(source);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (!inside) {
            std::string type;
            words >> type;
            inside = first == "resource" && type == "'ErrT'";
        } else if (first == "end") {
            inside = false;
        } else if (first.rfind("0x", 0) == 0) {
            codes.insert(static_cast<uint32_t>(std::stoul(first, nullptr, 16)));
        }
    }
    return codes;
}

TEST(ErrorTextOwnersTest, EveryErrorCodeHasItsTextsInOneModule) {
    const std::filesystem::path sources = TestSourcePath("resources");
    std::map<uint32_t, std::set<std::string>> owners;
    for (const auto& folder : std::filesystem::directory_iterator(sources)) {
        if (!folder.is_directory()) continue;
        for (const auto& file : std::filesystem::recursive_directory_iterator(folder.path()))
            if (file.path().extension() == ".vrs")
                for (uint32_t code : ErrorCodesOf(file.path()))
                    owners[code].insert(folder.path().filename().string());
    }
    // The program's own text of a value that an object does not understand.
    ASSERT_EQ(owners[0x8007D118u], std::set<std::string>{"Vorlano"});
    ASSERT_GT(owners.size(), 50u) << "the error texts of the sources";
    for (const auto& [code, modules] : owners) {
        std::string list;
        for (const std::string& module : modules)
            list += module + " ";
        EXPECT_EQ(modules.size(), 1u) << std::hex << "0x" << code << " has texts in " << list;
    }
}

} // namespace
