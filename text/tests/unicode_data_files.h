// Reading the Unicode character database's files for the tests of the character tables: the
// folder the build took them from, and the lines of the break tests.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// One line of LineBreakTest.txt or WordBreakTest.txt.
struct TBreakTestLine {
    int number = 0;                   // line number in the file
    std::u16string text;              // the code points as UTF-16
    bool bmp = true;                  // every code point lies in the BMP
    std::vector<int32_t> breaks;      // the positions after each piece, in UTF-16 units
    std::set<std::string> rules;      // the rules that decide the line's boundaries ("18.0")
    std::vector<std::string> classes; // the class of each code point, as the comment names it
};

std::string UnicodeDataFile(const std::string& name);
// The fields of each BMP code point of UnicodeData.txt (ranges spread out; empty where the file
// has none).
std::vector<std::vector<std::string>> UnicodeData();
std::vector<TBreakTestLine> ReadBreakTest(const std::string& name);
