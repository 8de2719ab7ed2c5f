// The sheet exports' tests through the program's own application: a source sheet filled by the
// SYLK import from a text the test writes, a translate request that exports it (or a range of
// it) with one of the writers, and the importers that read the written file back.
#pragma once

#include "calc/formula/formula_service.h"
#include "calc/functions/calc_function_group.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "text/encodings/script_manager.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/sp_function_group.h"
#include "extensions/dbfio/dbf_translator.h"
#include "extensions/dbfio/module_entry.h"
#include "extensions/sylkio/module_entry.h"
#include "extensions/sylkio/sylk_translator.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"
#include "extensions/xlsio/module_entry.h"
#include "extensions/xlsio/xcl_translator.h"
#include "host/files/program_folder.h"
#include "product/tests/mivo_app_fixture.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// Little-endian words of written bytes.
inline uint16_t U16At(const std::string& b, size_t at) {
    // Each byte goes through uint8_t first: where char is signed, 0xE9 would turn negative and set
    // all the upper bits. The bytes 2C 01 give 0x012C, 300. The caller must make sure that at + 1
    // lies within the string.
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}
inline uint32_t U32At(const std::string& b, size_t at) {
    // The upper word is widened before the shift, because 0x8000 or more shifted by 16 does not
    // fit a signed int.
    return U16At(b, at) | static_cast<uint32_t>(U16At(b, at + 2)) << 16;
}

// The records of a BIFF stream: id, position of the header, data.
struct TBiffRecord {
    uint16_t id;
    // Counted from the start of the stream, so it can be compared with the positions that an INDEX
    // record stores.
    size_t position;
    // Without the four bytes of id and length.
    std::string data;
};
inline std::vector<TBiffRecord> BiffRecords(const std::string& stream) {
    std::vector<TBiffRecord> records;
    // Stops when fewer than four bytes are left, so a shorter rest is not reported.
    for (size_t at = 0; at + 4 <= stream.size();) {
        const uint16_t length = U16At(stream, at + 2);
        // A record reaching beyond the end fails the test but does not stop the walk: substr cuts
        // the data short, and the step below moves past the end and finishes the loop.
        EXPECT_LE(at + 4 + length, stream.size());
        records.push_back({U16At(stream, at), at, stream.substr(at + 4, length)});
        at += 4 + length;
    }
    return records;
}
// Gives the first record with the id, or null. The pointer is into the vector and is valid only as
// long as the vector is unchanged.
inline const TBiffRecord* FindRecord(const std::vector<TBiffRecord>& records, uint16_t id) {
    for (const TBiffRecord& r : records)
        if (r.id == id) return &r;
    return nullptr;
}
inline size_t CountRecords(const std::vector<TBiffRecord>& records, uint16_t id) {
    size_t n = 0;
    for (const TBiffRecord& r : records)
        n += r.id == id;
    return n;
}

// The base for the tests of all the export formats. A test makes a sheet with SheetFromSylk,
// exports it with Export and reads the file back with the Read method of its format. The sheets
// are handed out as bare pointers from translators that the fixture keeps, so use a sheet before
// the same method is called again.
class SheetExportTest : public mivo_app_testing::MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        // The list must exist before the modules get their domains, since Add supplies the
        // pointers they are given.
        domains.emplace(ProgramResourceFolder());
        const std::string resources = TestBuildPath("program/Resources");
        SetXlsModuleDomain(domains->Add("xlsio", resources));
        SetSylkModuleDomain(domains->Add("sylkio", resources));
        SetDbfModuleDomain(domains->Add("dbfio", resources));
        // Formulas are read, compiled and written back as text.
        CCalcFunctionGroup::Install();
        CSpFunctionGroup::Install();
        referenceParsers.emplace();
        formulas = TempRef<CFormulaService>(new CFormulaService);
        // Registered through a bare pointer; the member formulas holds on to the service until
        // TearDown has taken the registration back.
        CMivoService::RegisterService(formulas.Get(), kServiceCalculator);
    }
    void TearDown() override {
        // The translators go first, while the service, the function groups and the module domains
        // that they may use are still in place. The rest is undone in roughly the reverse order of
        // SetUp.
        sylk.reset();
        source.reset();
        dbf.reset();
        xls.reset();
        plainXls.reset();
        CMivoService::RegisterService(nullptr, kServiceCalculator);
        formulas = TempRef<CFormulaService>();
        referenceParsers.reset();
        CSpFunctionGroup::Uninstall();
        CCalcFunctionGroup::Uninstall();
        // The translators that the texts' encodings made (DOS 437 among them) go too.
        CScriptManager::FreeTables();
        // The modules must let go of their domains before the list that supplied them is
        // destroyed.
        SetDbfModuleDomain(nullptr);
        SetSylkModuleDomain(nullptr);
        SetXlsModuleDomain(nullptr);
        domains.reset();
        MivoAppTest::TearDown();
    }
    std::string Path(const std::string& name) { return temp.path + "/" + name; }
    static std::string ReadFile(const std::string& path) {
        // Binary, so that CR LF and control bytes arrive unchanged. A file that cannot be opened
        // gives an empty string, not an error.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static TFileSpec SpecOf(const std::string& path) {
        TFileSpec spec;
        spec.Set(path.c_str());
        return spec;
    }

    // A translate request that opens the file as a new document, formulas and formats kept
    // when asked.
    static TempRef<TMessage> OpenRequest(const std::string& path, bool formulas,
                                         bool formats = false) {
        TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
        TValue fileValue(kFileSpecValueType,
                         reinterpret_cast<uintptr_t>(new TFileSpec(SpecOf(path))));
        request->SetElement(kElemTranslateFile, &fileValue, true);
        TValue flagValue(kTypeInt16, uintptr_t(kSylkOpenAsNew));
        request->SetElement(kElemTranslateFlags, &flagValue, true);
        // Both keys are always set, to true or false, so no import falls back on a default. With
        // formulas true and formats false, the first key gets 1 and the second 0. The importers
        // for dBASE and Excel files are sent the same keys.
        for (uint32_t key : {kElemSylkFormulas, kElemSylkFormats}) {
            TValue on(kTypeBoolean, uintptr_t(key == kElemSylkFormulas ? formulas : formats));
            request->SetElement(key, &on, true);
        }
        TValue none;
        request->SetElement(kElemTranslateResult, &none, true);
        return request;
    }

    // The sheet that the SYLK import fills from the text.
    CSpContents* SheetFromSylk(const std::string& text, bool formulas = true,
                               bool formats = false) {
        // Counts up with each call, so the sources of one test are source1.slk, source2.slk and so
        // on.
        const std::string path = Path("source" + std::to_string(++files) + ".slk");
        // The stream is a temporary that is closed at the end of this statement, so the text is
        // completely on disk before the import opens the file.
        std::ofstream(path, std::ios::binary) << text;
        source.emplace();
        TempRef<TMessage> request = OpenRequest(path, formulas, formats);
        // A failed import is recorded but does not end the test here. The result can then be null,
        // which is why callers check the sheet before using it.
        EXPECT_EQ(ErrorStatusOf([&] { source->HandleTranslate(request.Get()); }), 0);
        return dynamic_cast<CSpContents*>(source->FilledSheet().Object());
    }
    CSpContents* ReadSylk(const std::string& path, bool formulas = true) {
        // A translator of its own, apart from the one behind SheetFromSylk, so that the source
        // sheet can still be compared with the one read back.
        sylk.emplace();
        TempRef<TMessage> request = OpenRequest(path, formulas);
        EXPECT_EQ(ErrorStatusOf([&] { sylk->HandleTranslate(request.Get()); }), 0);
        return dynamic_cast<CSpContents*>(sylk->FilledSheet().Object());
    }
    CSpContents* ReadDbf(const std::string& path) {
        dbf.emplace();
        TempRef<TMessage> request = OpenRequest(path, false);
        EXPECT_EQ(ErrorStatusOf([&] { dbf->HandleTranslate(request.Get()); }), 0);
        return dynamic_cast<CSpContents*>(dbf->LastComponent().Object());
    }
    // A plain BIFF file (an Excel 4 worksheet).
    CSpContents* ReadPlainXls(const std::string& path, bool formats = false) {
        plainXls.emplace();
        TempRef<TMessage> request = OpenRequest(path, false, formats);
        EXPECT_EQ(ErrorStatusOf([&] { plainXls->HandleTranslate(request.Get()); }), 0);
        const auto& sheets = plainXls->FilledSheets();
        // Only the first sheet is handed out; a file that gave no sheet yields null.
        return sheets.empty() ? nullptr : dynamic_cast<CSpContents*>(sheets[0].Object());
    }
    CSpContents* ReadXls(const std::string& path, bool formulas = true, bool formats = false) {
        xls.emplace();
        TempRef<TMessage> request = OpenRequest(path, formulas, formats);
        EXPECT_EQ(ErrorStatusOf([&] { xls->HandleTranslate(request.Get()); }), 0);
        const auto& sheets = xls->FilledSheets();
        return sheets.empty() ? nullptr : dynamic_cast<CSpContents*>(sheets[0].Object());
    }

    // Exports what the token names into the file with the writer; the status thrown, or 0.
    template <class W>
    static int32_t Export(W& writer, const TValue& what, const std::string& path) {
        TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
        TValue flagValue(kTypeInt16, uintptr_t(0));
        request->SetElement(kElemTranslateFlags, &flagValue, true);
        request->SetElement(kElemTranslateSourceToken, const_cast<TValue*>(&what), true);
        TValue fileValue(kFileSpecValueType,
                         reinterpret_cast<uintptr_t>(new TFileSpec(SpecOf(path))));
        request->SetElement(kElemTranslateTargetFile, &fileValue, true);
        return ErrorStatusOf([&] { writer.HandleTranslate(request.Get()); });
    }
    static TToken RangeToken(CSpContents* sheet, const T3DRange& range) {
        auto* part = new TValue(kTypeT3DRange, &range, sizeof range, false);
        TToken token(sheet, part);
        // Gives up the reference that came with new, once the token has been built with the part.
        part->Release();
        return token;
    }

    static TValue Cell(CSpContents* sheet, int16_t col, int16_t row) {
        TValue v;
        // Column before row, both counted from 1, on sheet 1. Without a sheet the value stays
        // empty, so the readers below can be called with null.
        if (sheet) sheet->GetCell(T3DCoords(col, row, 1), &v);
        return v;
    }
    // The cell's number; NaN when it holds none.
    static double Number(CSpContents* sheet, int16_t col, int16_t row) {
        const TValue v = Cell(sheet, col, row);
        if (v.Type() == kTypeBoolean) return v.payload ? 1 : 0;
        // NaN equals nothing, so a comparison with any expected number fails for a missing cell,
        // where 0 could pass unnoticed.
        return v.Type() == kTypeDouble ? v.GetDouble() : std::numeric_limits<double>::quiet_NaN();
    }
    static std::string Text(CSpContents* sheet, int16_t col, int16_t row) {
        const TValue v = Cell(sheet, col, row);
        // Numbers, errors and empty cells all give an empty string, so a number is never taken for
        // its text.
        if (v.Type() == kTypeDouble || v.Type() == kKindError || v.IsEmpty()) return {};
        return mivo_app_testing::TextOf(v);
    }
    // What the cell shows: its value in its format.
    static std::u16string Shown(CSpContents* sheet, int16_t col, int16_t row) {
        const T3DCoords at(col, row, 1);
        if (!sheet) return {};
        TExtendedDataParams record;
        sheet->GetCellViaIndex(sheet->GetValueIndex(at), &record);
        CStr text(u"");
        sheet->Data2CStr(&record, &at, &text, false);
        // Only after the text has been made from the record, since this frees what the record
        // holds.
        FreeExtendedData(&record);
        return text.ToUTF16();
    }
    static int32_t Error(CSpContents* sheet, int16_t col, int16_t row) {
        const TValue v = Cell(sheet, col, row);
        // Zero means that the cell holds no error. Codes such as 0x800B8828 are negative as
        // int32_t, so tests cast the result back to uint32_t before comparing.
        return v.Type() == kKindError ? static_cast<int32_t>(static_cast<uint32_t>(v.payload)) : 0;
    }
    static std::string FormulaOf(CSpContents* sheet, int16_t col, int16_t row) {
        TValue v;
        // A null sheet, a failure and a cell without a formula all give an empty string. Two such
        // results are equal, so a test comparing formulas should also check that one of them is
        // not empty.
        if (!sheet || sheet->GetFormulaText(T3DCoords(col, row, 1), &v, kElemR1C1) < 0) return {};
        return v.IsEmpty() ? std::string() : mivo_app_testing::TextOf(v);
    }

    // Optional, like the members below, so that SetUp can create it after the application and
    // TearDown can destroy it at a chosen point, not in the order of declaration.
    std::optional<TTestDomainList> domains;
    std::optional<TRefParserScope> referenceParsers;
    TempRef<CFormulaService> formulas;
    std::optional<CSYLKTranslator> source; // of the source sheets
    std::optional<CSYLKTranslator> sylk;
    std::optional<CDBFTranslator> dbf;
    std::optional<CXCLOleTranslator> xls;
    std::optional<CXCLTranslator> plainXls;
    int files = 0;
};
