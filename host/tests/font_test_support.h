// Helpers of the font tests: the test data, a temporary folder with the font environment
// (fontconfig's test configuration, data, cache and settings folders) that is restored
// afterwards, programs run without a shell, and the Python that has fontTools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace FontTest {

// host/tests/data/fonts in the source tree.
std::string DataFolder();
std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs a program (found on PATH when the name has no slash) with its standard output into
// *output (its errors nowhere when quiet); true when it ran and exited with 0.
bool RunProgram(const std::vector<std::string>& arguments, std::string* output, bool quiet = false);

// The python3 that imports the module (Debian's own python3 where others lack it); empty when
// there is none.
std::string PythonWithModule(const std::string& module);
// The python3 that imports fontTools (Debian's python3-fonttools); empty when there is none.
std::string FontToolsPython();

// What font_facts.py reports of a face: the tables (tag to bytes) and the lines of facts.txt.
struct TFontFacts {
    std::map<uint32_t, std::vector<uint8_t>> tables;
    std::vector<std::vector<std::string>> lines; // each line split at blanks
    int64_t Value(const std::string& name) const;
};
bool ReadFontFacts(const std::string& font, uint32_t index, const std::string& text,
                   const std::string& folder, TFontFacts* facts);

// A temporary folder that holds "data/fonts" (the watched fonts folder of the test
// configuration), "cache" and "config", with FONTCONFIG_FILE, XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_CONFIG_HOME pointing there; all restored and removed at the end.
class TFontFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string folder;
    std::string fontsFolder;

private:
    std::map<std::string, std::optional<std::string>> saved;
};

} // namespace FontTest
