// The SYLK files that LibreOffice and Gnumeric write of one flat ODS sheet (numbers, texts, dates,
// errors, formulas), read by the import and compared cell by cell with Gnumeric's own reading of
// the same file as comma-separated values (tests/data/sylkio/make_fixtures.sh made them all).
#include "extensions/tests/sylkio/sylk_import_fixture.h"

#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SylkFixturesTest = SylkImportTest;

std::string DataPath(const std::string& name) {
    return std::string(VORLANO_SYLKIO_DATA_DIR) + "/" + name;
}

// The rows of a CSV file, each a list of fields (quotes removed, doubled quotes single).
std::vector<std::vector<std::string>> ReadCSV(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string s = all.str();
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, fieldQuoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = fieldQuoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
            fieldQuoted = false;
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            fieldQuoted = false;
            rows.emplace_back();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!field.empty() || fieldQuoted) rows.back().push_back(field);
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

bool IsNumber(const std::string& s, double* value) {
    if (s.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(s.c_str(), &end);
    return end && *end == 0;
}

// Texts equal but where the outside reading shows a C1 control: Gnumeric reads the bytes 0x80 to
// 0x9F as ISO 8859-1 controls, the import as the letters of code page 1252.
bool SameText(const std::u16string& expected, const std::u16string& got) {
    if (expected.size() != got.size()) return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] >= 0x80 && expected[i] <= 0x9F) continue;
        if (expected[i] != got[i]) return false;
    }
    return true;
}

std::u16string UTF16(const std::string& utf8) {
    TempRef<CStr> s(CStr::Create(utf8.data(), static_cast<int32_t>(utf8.size()),
                                 static_cast<int16_t>(kEncodingUTF8)));
    return s->ToUTF16();
}

TEST_F(SylkFixturesTest, TheCellsOfEachFileAreGnumericsReadingOfIt) {
    for (const char* name : {"cells-libreoffice", "cells-gnumeric"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Translate(DataPath(std::string(name) + ".slk")), 0);
        CSpContents* sheet = Sheet();
        ASSERT_NE(sheet, nullptr);
        const auto rows = ReadCSV(DataPath(std::string(name) + ".csv"));
        ASSERT_EQ(rows.size(), 5u);
        int compared = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                const std::string& expected = rows[r][c];
                const auto col = static_cast<int16_t>(c + 1), row = static_cast<int16_t>(r + 1);
                SCOPED_TRACE(std::to_string(row) + "/" + std::to_string(col) + ": " + expected);
                double number;
                if (expected.empty()) {
                    EXPECT_TRUE(Cell(sheet, col, row).IsEmpty());
                } else if (IsNumber(expected, &number)) {
                    EXPECT_DOUBLE_EQ(Number(sheet, col, row), number);
                } else if (expected[0] == '#') {
                    EXPECT_NE(Error(sheet, col, row), 0);
                } else if (expected == "tab\tquote\"") {
                    // A double quote ends a SYLK text: the text up to it (the sheet keeps
                    // its tab as its own tab character, U+E830).
                    EXPECT_EQ(Text(sheet, col, row), "tab\xEE\xA0\xB0quote");
                } else {
                    const std::string text = Text(sheet, col, row);
                    EXPECT_TRUE(SameText(UTF16(expected), UTF16(text))) << text;
                }
                ++compared;
            }
        }
        EXPECT_GE(compared, 18);
    }
}

TEST_F(SylkFixturesTest, TheFormulasOfEachFileAreSetFromTheirEFields) {
    const struct {
        const char* name;
        std::vector<std::string> formulas;
    } cases[] = {
        // LibreOffice writes A1 references, which the import turns into R1C1 ones.
        {"cells-libreoffice",
         {"1/0", "NA()", "R[-3]C[-2]+R[-3]C[-1]", "SUM(R[-3]C[-3]:R[-3]C)",
          "CONCATENATE(R[-3]C[-1],\"!\")"}},
        {"cells-gnumeric",
         {"1/0", "na()", "R[-3]C[-2]+R[-3]C[-1]", "sum(R[-3]C[-3]:R[-3]C)",
          "concatenate(R[-3]C[-1],\"!\")"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        translator->formulas.clear();
        ASSERT_EQ(Translate(DataPath(std::string(c.name) + ".slk"), true), 0);
        EXPECT_EQ(translator->formulas, c.formulas);
    }
}

} // namespace
