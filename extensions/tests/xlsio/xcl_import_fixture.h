// The Excel import's tests through the program's own application: a translator, the module's
// resources, and helpers that translate a file and read the sheets it filled.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/tests/xlsio/biff_writer.h"
#include "extensions/xlsio/module_entry.h"
#include "extensions/xlsio/xcl_translator.h"
#include "host/files/program_folder.h"
#include "product/tests/mivo_app_fixture.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

class XclImportTest : public mivo_app_testing::MivoAppTest {
protected:
    // The module's own resources, as the loaded module has them.
    void SetUp() override {
        MivoAppTest::SetUp();
        domains.emplace(ProgramResourceFolder());
        SetXlsModuleDomain(domains->Add("xlsio", TestBuildPath("program/Resources")));
    }
    void TearDown() override {
        SetXlsModuleDomain(nullptr);
        domains.reset();
        MivoAppTest::TearDown();
    }
    std::string Path(const std::string& name) { return temp.path + "/" + name; }

    // Translates the file with both options given; the status thrown, or 0.
    int32_t Translate(const std::string& path, uint16_t flags = kXclOpenAsNew,
                      const TToken* target = nullptr, int16_t placement = 0, bool warned = true,
                      bool options = true) {
        TFileSpec spec;
        spec.Set(path.c_str());
        request = TempRef<TMessage>(new TMessage(kMsgTranslate, nullptr));
        TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        request->SetElement(kElemTranslateFile, &fileValue, true);
        TValue flagValue(kTypeInt16, uintptr_t(flags));
        request->SetElement(kElemTranslateFlags, &flagValue, true);
        for (uint32_t key : {kElemXclFormulas, kElemXclFormats}) {
            if (!options) break;
            TValue given(kTypeBoolean, uintptr_t(key == kElemXclFormats ? formatsOn : formulasOn));
            request->SetElement(key, &given, true);
        }
        if (target) {
            request->SetElement(kElemTranslateTargetToken, const_cast<TToken*>(target), true);
            TValue asked(kTypeBoolean, uintptr_t(1));
            if (warned) request->SetElement(kElemXclWarned, &asked, true);
        }
        if (placement) {
            TValue where(kTypeInt16, uintptr_t(static_cast<uint16_t>(placement)));
            request->SetElement(kElemXclPlacement, &where, true);
        }
        TValue none;
        request->SetElement(kElemTranslateResult, &none, true);
        return ErrorStatusOf([&] { translator.HandleTranslate(request.Get()); });
    }
    // Reads the records of the bytes as the record loop does, leaving the translator's state.
    void ReadRecordsOf(const std::vector<uint8_t>& bytes) {
        WriteBytes(Path("records.bin"), bytes);
        TFileSpec spec;
        spec.Set(Path("records.bin").c_str());
        TStream* opened = spec.Open(33);
        ASSERT_NE(opened, nullptr);
        translator.SetStream(opened);
        opened->Release();
        translator.ReadRecords(0, nullptr);
    }
    bool Matches(const std::string& path) {
        TMatchParams params;
        TFileSpec spec;
        spec.Set(path.c_str());
        params.SetFile(spec);
        return translator.MatchOne(&params, 0, 0, nullptr);
    }
    CSpContents* Sheet(size_t i) {
        const auto& sheets = translator.FilledSheets();
        return i < sheets.size() ? dynamic_cast<CSpContents*>(sheets[i].Object()) : nullptr;
    }
    // The cell's number, or -1 when it holds none.
    double Number(CSpContents* sheet, int16_t col, int16_t row) {
        TValue v;
        sheet->GetCell(T3DCoords(col, row, 1), &v);
        return v.Type() == kTypeDouble ? v.GetDouble() : -1;
    }
    // The cell's number, or its boolean as 0 or 1; -1 when it holds neither.
    double Value(CSpContents* sheet, int16_t col, int16_t row) {
        TValue v;
        sheet->GetCell(T3DCoords(col, row, 1), &v);
        if (v.Type() == kTypeBoolean) return v.payload ? 1 : 0;
        return v.Type() == kTypeDouble ? v.GetDouble() : -1;
    }
    std::string Text(CSpContents* sheet, int16_t col, int16_t row) {
        TValue v;
        sheet->GetCell(T3DCoords(col, row, 1), &v);
        return mivo_app_testing::TextOf(v);
    }
    std::string NameOf(CSpContents* sheet) {
        TValue v;
        TToken(sheet, nullptr).GetProperty(kXclPropComponentName, &v, 0, false);
        return mivo_app_testing::TextOf(v);
    }

    std::optional<TTestDomainList> domains;
    // Whether Translate asks for the cell formats and for the formulas.
    bool formatsOn = false;
    bool formulasOn = false;
    CXCLTranslator translator;
    TempRef<TMessage> request;
};
