/*
 * Reads each parser's two tables from files in the build's grammar directory, copies them into
 * memory items and constructs the parsers on those records. A TRefParserScope installs both
 * parsers on construction and frees them on destruction.
 */
#include "extensions/tests/Spreadsheet/ref_parser_support.h"

#include "core/kernel/storage_item.h"
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"
#include "testing/test_paths.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

RItem TableItem(const std::string& name) {
    std::ifstream in(TestBuildPath("grammar/" + name), std::ios::binary);
    // A missing file throws here, before any parser is built on an empty table.
    if (!in) throw std::runtime_error("no generated table " + name);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    RItem item;
    // The item is sized to the file, so the write at offset 0 fills it exactly.
    item.New(static_cast<int32_t>(bytes.size()), kItemZeroFill);
    item.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    return item;
}

} // namespace

TSpRefParserA1* MakeTestParserA1() {
    RItem p = TableItem("a1_reference.PaTa"), t = TableItem("a1_reference.YNTa");
    return new TSpRefParserA1(TSpRefCharacters::BuiltIn(), p.Record(), t.Record());
}

TSpRefParserRC* MakeTestParserRC() {
    RItem p = TableItem("rc_reference.PaTa"), t = TableItem("rc_reference.YNTa");
    return new TSpRefParserRC(TSpRefCharacters::BuiltIn(), p.Record(), t.Record());
}

TRefParserScope::TRefParserScope() {
    SpInstallRefParsers(MakeTestParserA1(), MakeTestParserRC());
}

TRefParserScope::~TRefParserScope() {
    SpFreeRefParsers();
}
