// The SYLK import's tests through the program's own application: a translator whose formulas are
// noted (and refused when asked), the module's resources, and helpers that write a file,
// translate it and read the sheet it filled.
#pragma once

#include "components/styles/style.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/sylkio/module_entry.h"
#include "extensions/sylkio/sylk_translator.h"
#include "host/files/program_folder.h"
#include "product/tests/mivo_app_fixture.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

// A translator that notes the formula texts it sets, and refuses those that begin with
// `refused` when it is not empty.
class TNotingSylkTranslator : public CSYLKTranslator {
public:
    std::vector<std::string> formulas;
    std::string refused;
    // A formula that fails the whole import (a failure of the sheet).
    std::string failing;
    // Whether the program was told of a running import when each formula was set.
    std::vector<bool> importing;
    // The type of each formula's value: a text, or the transfer the sheet reads the field from.
    std::vector<uint32_t> types;

protected:
    int32_t SetCellFormula(TValue* formula) override {
        const std::string text = mivo_app_testing::TextOf(*formula);
        formulas.push_back(text);
        types.push_back(formula->Type());
        importing.push_back(gImportInProg);
        if (!failing.empty() && text == failing) throw new CCancelException;
        if (!refused.empty() && text.compare(0, refused.size(), refused) == 0)
            return static_cast<int32_t>(0x800B8848);
        return CSYLKTranslator::SetCellFormula(formula);
    }
};

class SylkImportTest : public mivo_app_testing::MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        domains.emplace(ProgramResourceFolder());
        SetSylkModuleDomain(domains->Add("sylkio", TestBuildPath("program/Resources")));
        translator.emplace();
    }
    void TearDown() override {
        translator.reset();
        SetSylkModuleDomain(nullptr);
        domains.reset();
        MivoAppTest::TearDown();
    }
    std::string Path(const std::string& name) { return temp.path + "/" + name; }
    std::string Write(const std::string& bytes, const std::string& name = "cells.slk") {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Translates the file as a new document with the options given; the status thrown, or 0.
    int32_t Translate(const std::string& path, bool formulas = false, bool options = true,
                      uint16_t flags = kSylkOpenAsNew, const TToken* target = nullptr) {
        TFileSpec spec;
        spec.Set(path.c_str());
        request = TempRef<TMessage>(new TMessage(kMsgTranslate, nullptr));
        TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        request->SetElement(kElemTranslateFile, &fileValue, true);
        TValue flagValue(kTypeInt16, uintptr_t(flags));
        request->SetElement(kElemTranslateFlags, &flagValue, true);
        if (options) {
            TValue on(kTypeBoolean, uintptr_t(formulas ? 1 : 0));
            request->SetElement(kElemSylkFormulas, &on, true);
            TValue kept(kTypeBoolean, uintptr_t(formats ? 1 : 0));
            request->SetElement(kElemSylkFormats, &kept, true);
        }
        if (target) {
            request->SetElement(kElemTranslateTargetToken, const_cast<TToken*>(target), true);
            TValue warned(kTypeBoolean, uintptr_t(1));
            request->SetElement(kElemSylkWarned, &warned, true);
        }
        TValue none;
        request->SetElement(kElemTranslateResult, &none, true);
        return ErrorStatusOf([&] { translator->HandleTranslate(request.Get()); });
    }
    // Translates the bytes; the sheet filled (null when none).
    CSpContents* Import(const std::string& bytes, bool formulas = false) {
        const int32_t status = Translate(Write(bytes), formulas);
        EXPECT_EQ(status, 0) << std::hex << status;
        return Sheet();
    }
    CSpContents* Sheet() { return dynamic_cast<CSpContents*>(translator->FilledSheet().Object()); }

    TValue Cell(CSpContents* sheet, int16_t col, int16_t row) {
        TValue v;
        if (sheet) sheet->GetCell(T3DCoords(col, row, 1), &v);
        return v;
    }
    // The cell's number; NaN when it holds none.
    double Number(CSpContents* sheet, int16_t col, int16_t row) {
        const TValue v = Cell(sheet, col, row);
        return v.Type() == kTypeDouble ? v.GetDouble() : std::numeric_limits<double>::quiet_NaN();
    }
    std::string Text(CSpContents* sheet, int16_t col, int16_t row) {
        const TValue v = Cell(sheet, col, row);
        if (v.Type() == kTypeDouble || v.Type() == kKindError || v.IsEmpty()) return {};
        return mivo_app_testing::TextOf(v);
    }
    // The cell's error status, 0 when it holds no error.
    int32_t Error(CSpContents* sheet, int16_t col, int16_t row) {
        const TValue v = Cell(sheet, col, row);
        return v.Type() == kKindError ? static_cast<int32_t>(static_cast<uint32_t>(v.payload)) : 0;
    }

    // The "Keep cell formats" option of the requests.
    bool formats = false;
    std::optional<TTestDomainList> domains;
    std::optional<TNotingSylkTranslator> translator;
    TempRef<TMessage> request;
};
