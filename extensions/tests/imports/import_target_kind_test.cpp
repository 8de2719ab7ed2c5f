// The import translators of sheets (Excel, SYLK, dBASE) into a target that takes the new sheet
// component itself: the target's kind is a 32-bit class id beyond 16 bits, so a translator that
// read it as a 16-bit word would fill the target instead of handing it a new sheet. And a SYLK
// file whose formulas call the program's functions fills its sheet with their results.
#include "calc/formula/formula_service.h"
#include "calc/functions/calc_function_group.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/dbfio/dbf_translator.h"
#include "extensions/dbfio/module_entry.h"
#include "extensions/sylkio/module_entry.h"
#include "extensions/sylkio/sylk_translator.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"
#include "extensions/tests/dbfio/dbf_writer.h"
#include "extensions/tests/xlsio/biff_writer.h"
#include "extensions/xlsio/module_entry.h"
#include "extensions/xlsio/xcl_translator.h"
#include "host/files/program_folder.h"
#include "product/tests/mivo_app_fixture.h"
#include "storage/documents/mivo_document.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// Take is bound to this message id, so a sheet handed over under another id would leave the
// taker's count at 0.
constexpr uint32_t kMsgSetData = 512020;
constexpr uint32_t kElemSetDataTarget = 0x3B017;
constexpr uint32_t kElemSetDataSheet = 0x7D017;
// Request writes both options every time: the first follows its formulas argument, the second
// stays false.
constexpr uint32_t kElemFormulas = 0x3A, kElemFormats = 0x4A;
constexpr uint16_t kIntoTarget = 0x0080, kOpenAsNew = 0x0200;
constexpr int16_t kPlacement = 25; // a refill: the new sheet is handed on with 5
constexpr uint16_t kBOF4 = 0x0409;

// A component that takes a sheet handed to it by the set-data message, noting what it got.
class CSheetTaker : public CMivoComponent {
public:
    static TClass sClass;
    // Binds Take to the set-data message. The class object defined below receives this function,
    // and nothing else here makes that link.
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgSetData, &Take); }
    TClass* Class() const override { return &sClass; }
    explicit CSheetTaker(CObject* document) : CMivoComponent(document, nullptr, 0, 0) {}
    CStr* CreateDefaultName() override { return new CStr(u"Taker"); }

    // Static because it is registered as a plain function pointer, so the taker is recovered from
    // self. It only records what came and asserts nothing; the tests read the fields after the
    // translate call returns.
    static uintptr_t Take(CObject* self, TMessage* message) {
        auto* taker = static_cast<CSheetTaker*>(self);
        ++taker->taken;
        TempRef<TValue> sheet(message->LookupElement(kElemSetDataSheet));
        // The token check must come before the cast. If the element is absent or of another type,
        // the field stays null and the tests stop at their null check. The pointer is stored
        // without taking a reference, and the tests use it before they close the document.
        if (sheet && TToken::IsToken(sheet.Get()))
            taker->sheet = static_cast<TToken*>(sheet.Get())->Object();
        TempRef<TValue> target(message->LookupElement(kElemSetDataTarget));
        taker->targetNamed = target && TToken::IsToken(target.Get());
        TempRef<TValue> where(message->LookupElement(kElemImportPlacement));
        // A missing element is noted as 0, which differs from both the 25 that was requested and
        // the 5 that is expected.
        taker->placement = where ? static_cast<int16_t>(where->payload) : 0;
        // The hand-over is a clone of the request: its own elements came along.
        TempRef<TValue> file(message->LookupElement(kElemTranslateFile));
        // Request puts the file element into the translate request, so finding it in the set-data
        // message shows that the request's elements were carried over.
        taker->cloned = file.Get() != nullptr;
        return 0;
    }
    int taken = 0;
    CObject* sheet = nullptr;
    bool targetNamed = false;
    bool cloned = false;
    int16_t placement = 0;
};
TClass CSheetTaker::sClass(0x7FFD842, kCMivoComponentClassTag, 0, &CSheetTaker::RegisterClass);

// One worksheet with the number 42 in its first cell. The writer counts rows and columns from 0,
// while the test reads the same cell back as column 1, row 1. Building the string from a range
// keeps zero bytes.
std::string ExcelSheet() {
    TBIFFWriter w;
    w.BOF(kBOF4, 0, kBOFWorksheet);
    w.Number(0, 0, 42);
    w.EndOfFile();
    return std::string(w.bytes.begin(), w.bytes.end());
}

// One numeric field three characters wide without decimals, hence the value padded to " 42". The
// test looks for it in row 2, not in row 1 as for the other formats.
std::string DbaseTable() {
    dbf_testing::TDbfWriter w;
    w.fields = {{"N", 'N', 3, 0}};
    w.Add({" 42"});
    return w.Bytes();
}

// One file format under test. The make and translate entries of a row belong together: translate
// casts the pointer statically to the class that make created, so mixing rows would be undefined
// behaviour.
struct TTranslatorCase {
    const char* name;
    const char* fileName;
    std::function<std::string()> bytes;
    std::function<CTranslator*()> make;
    std::function<int32_t(CTranslator*, TMessage*)> translate;
};

class ImportTargetKindTest : public mivo_app_testing::MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        // Held in an optional so that the list is built only after the base SetUp has run and can
        // be destroyed before the base TearDown.
        domains.emplace(ProgramResourceFolder());
        const std::string resources = TestBuildPath("program/Resources");
        SetXlsModuleDomain(domains->Add("xlsio", resources));
        SetSylkModuleDomain(domains->Add("sylkio", resources));
        SetDbfModuleDomain(domains->Add("dbfio", resources));
    }
    void TearDown() override {
        // The modules were given what the list's Add returned, so they are set back to null before
        // the list itself goes.
        SetDbfModuleDomain(nullptr);
        SetSylkModuleDomain(nullptr);
        SetXlsModuleDomain(nullptr);
        domains.reset();
        MivoAppTest::TearDown();
    }
    // A translate request for the file: the flags, the target and its kind (a 32-bit word).
    TempRef<TMessage> Request(const std::string& path, uint16_t flags, const TToken* target,
                              uint32_t kind, bool formulas = false) {
        TFileSpec spec;
        spec.Set(path.c_str());
        TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
        // The value carries a bare pointer as its payload, so it gets a heap copy; the local spec
        // ends with this function.
        TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        request->SetElement(kElemTranslateFile, &fileValue, true);
        TValue flagValue(kTypeInt16, uintptr_t(flags));
        request->SetElement(kElemTranslateFlags, &flagValue, true);
        for (uint32_t key : {kElemFormulas, kElemFormats}) {
            TValue on(kTypeBoolean, uintptr_t(key == kElemFormulas && formulas));
            request->SetElement(key, &on, true);
        }
        // Without a target, neither kind nor placement is set. The requests that open the file as
        // a new document take this path.
        if (target) {
            request->SetElement(kElemTranslateTargetToken, const_cast<TToken*>(target), true);
            TValue kindValue(kTypeTag, uintptr_t(kind));
            request->SetElement(kElemTranslateTargetType, &kindValue, true);
            // Going through uint16_t keeps a negative placement from being sign-extended across
            // the whole payload; 25 itself is unaffected.
            TValue where(kTypeInt16, uintptr_t(static_cast<uint16_t>(kPlacement)));
            request->SetElement(kElemImportPlacement, &where, true);
        }
        // The result element starts out empty, and the tests look up the same key afterwards to
        // get what the translator produced.
        TValue none;
        request->SetElement(kElemTranslateResult, &none, true);
        return request;
    }
    std::optional<TTestDomainList> domains;
};

// Each translator handles the same file twice: first to open it as a document, which then hosts
// the taker, and then to deliver it to that taker.
TEST_F(ImportTargetKindTest, ATargetOfTheNewComponentKindIsHandedANewSheet) {
    const TTranslatorCase cases[] = {
        {"Excel", "cells.xls", ExcelSheet, [] { return new CXCLTranslator(); },
         [](CTranslator* t, TMessage* m) {
             return static_cast<CXCLTranslator*>(t)->HandleTranslate(m);
         }},
        {"SYLK", "cells.slk", [] { return std::string("C;Y1;X1;K42\r\nE\r\n"); },
         [] { return new CSYLKTranslator(); },
         [](CTranslator* t, TMessage* m) {
             return static_cast<CSYLKTranslator*>(t)->HandleTranslate(m);
         }},
        {"dBASE", "cells.dbf", DbaseTable, [] { return new CDBFTranslator(); },
         [](CTranslator* t, TMessage* m) {
             return static_cast<CDBFTranslator*>(t)->HandleTranslate(m);
         }},
    };
    // If the constant fitted into 16 bits, a truncated read would give the same value and this
    // test could not tell the difference. A kind such as 0x12345, for example, would be cut to
    // 0x2345.
    static_assert(kImportTargetTakesComponent > 0xFFFF, "the kind needs its 32 bits");
    for (const TTranslatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp.path + "/" + c.fileName;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the translator reads it. Binary mode keeps the bytes and line ends as
        // written.
        std::ofstream(path, std::ios::binary) << c.bytes();
        TempRef<CTranslator> translator(c.make());
        // A document to put the target into, opened from the same file.
        TempRef<TMessage> open = Request(path, kOpenAsNew, nullptr, 0);
        ASSERT_EQ(ErrorStatusOf([&] { c.translate(translator.Get(), open.Get()); }), 0);
        TempRef<TValue> opened(open->LookupElement(kElemTranslateResult));
        ASSERT_TRUE(opened && TToken::IsToken(opened.Get()));
        auto* document = dynamic_cast<CMivoDocument*>(static_cast<TToken*>(opened.Get())->Object());
        ASSERT_NE(document, nullptr);
        TempRef<CSheetTaker> taker(new CSheetTaker(document));
        ASSERT_EQ(taker->MivoDocument(), document);
        // Declared before the request that refers to it, so it is destroyed after that request.
        const TToken target(taker.Get(), nullptr);
        TempRef<TMessage> request =
            Request(path, kIntoTarget, &target, kImportTargetTakesComponent);
        ASSERT_EQ(ErrorStatusOf([&] { c.translate(translator.Get(), request.Get()); }), 0);
        // The target was handed a new sheet, filled, by a clone of the request.
        EXPECT_EQ(taker->taken, 1);
        EXPECT_TRUE(taker->targetNamed);
        EXPECT_TRUE(taker->cloned);
        EXPECT_EQ(taker->placement, 5);
        auto* sheet = dynamic_cast<CSpContents*>(taker->sheet);
        ASSERT_NE(sheet, nullptr);
        // Both sides are cast to CObject so that the addresses compare as the same type. Equal
        // addresses would mean that the target itself was used as the sheet.
        EXPECT_NE(static_cast<CObject*>(sheet), static_cast<CObject*>(taker.Get()));
        TValue cell;
        // The coordinates are column, row, sheet, counted from 1. The std::string makes the
        // comparison go by text; two character pointers would compare addresses.
        sheet->GetCell(T3DCoords(1, c.name == std::string("dBASE") ? 2 : 1, 1), &cell);
        EXPECT_EQ(cell.Type(), kTypeDouble);
        // A failed EXPECT does not end the test, so this guard keeps GetDouble away from a cell of
        // another type.
        if (cell.Type() == kTypeDouble) {
            EXPECT_EQ(cell.GetDouble(), 42);
        }
        // The request's result is the new sheet.
        TempRef<TValue> result(request->LookupElement(kElemTranslateResult));
        ASSERT_TRUE(result && TToken::IsToken(result.Get()));
        EXPECT_EQ(static_cast<TToken*>(result.Get())->Object(), static_cast<CObject*>(sheet));
        document->CloseDocument();
    }
}

// A SYLK file's formulas that call the program's functions: the sheet it fills holds their
// results.
TEST_F(ImportTargetKindTest, SylkFormulasCallingFunctionsHoldTheirResults) {
    // The functions, the reference parsers and the calculator service are all set up before the
    // file is translated, since its formulas need them. The parser scope is a named local and so
    // lasts until the test ends.
    CCalcFunctionGroup::Install();
    const TRefParserScope referenceParsers;
    TempRef<CFormulaService> service(new CFormulaService);
    CMivoService::RegisterService(service.Get(), kServiceCalculator);
    const std::string path = temp.path + "/functions.slk";
    // Column 1 holds 1, 2 and 4. The formula cells in column 2 all store the value 0, which is
    // none of the expected results, so a cell that merely kept its stored value would fail the
    // check.
    std::ofstream(path, std::ios::binary)
        << "ID;PVORLANO\r\nC;Y1;X1;K1\r\nC;Y2;X1;K2\r\nC;Y3;X1;K4\r\n"
           "C;Y1;X2;K0;ESUM(R1C1:R3C1)\r\nC;Y2;X2;K0;EMAX(R1C1:R3C1,3)\r\n"
           "C;Y3;X2;K0;EROUND(PI(),3)\r\nC;Y4;X2;K0;ELEN(\"hello\")\r\nE\r\n";
    TempRef<CSYLKTranslator> translator(new CSYLKTranslator());
    // Opened with the formulas option off, as this document only serves to host the taker. The
    // second request turns the option on.
    TempRef<TMessage> open = Request(path, kOpenAsNew, nullptr, 0);
    ASSERT_EQ(ErrorStatusOf([&] { translator->HandleTranslate(open.Get()); }), 0);
    TempRef<TValue> opened(open->LookupElement(kElemTranslateResult));
    ASSERT_TRUE(opened && TToken::IsToken(opened.Get()));
    auto* document = dynamic_cast<CMivoDocument*>(static_cast<TToken*>(opened.Get())->Object());
    ASSERT_NE(document, nullptr);
    TempRef<CSheetTaker> taker(new CSheetTaker(document));
    const TToken target(taker.Get(), nullptr);
    TempRef<TMessage> request =
        Request(path, kIntoTarget, &target, kImportTargetTakesComponent, true);
    ASSERT_EQ(ErrorStatusOf([&] { translator->HandleTranslate(request.Get()); }), 0);
    EXPECT_TRUE(translator->FormulasOption());
    EXPECT_EQ(translator->FailedFormulas(), 0);
    auto* sheet = dynamic_cast<CSpContents*>(taker->sheet);
    ASSERT_NE(sheet, nullptr);
    // By row: 1+2+4 is 7; the largest of 1, 2, 4 and the extra 3 is 4; pi to three decimals is
    // 3.142; "hello" has 5 letters.
    const double expected[] = {7, 4, 3.142, 5};
    for (int16_t row = 1; row <= 4; ++row) {
        SCOPED_TRACE(row);
        TValue cell;
        sheet->GetCell(T3DCoords(2, row, 1), &cell);
        EXPECT_EQ(cell.Type(), kTypeDouble);
        if (cell.Type() == kTypeDouble) {
            // Allows a few units in the last place, as the rounded 3.142 need not match the
            // literal bit for bit.
            EXPECT_DOUBLE_EQ(cell.GetDouble(), expected[row - 1]);
        }
    }
    // The document closes while the service and functions are still in place. The service is then
    // unregistered before its local reference ends, so no pointer to it stays registered.
    document->CloseDocument();
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    CCalcFunctionGroup::Uninstall();
}

} // namespace
