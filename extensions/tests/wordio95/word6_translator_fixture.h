// The Word 6/95 translators' tests in the program's own application: the module's resources
// found, Word 6 documents written, opened and translated.
#pragma once

#include "extensions/tests/wordio95/word6_document_fixture.h"
#include "extensions/tests/wordio97/word97_translator_fixture.h"

#include "extensions/wordio95/module_entry.h"
#include "extensions/wordio95/word6_translator.h"
#include "extensions/wordio97/module_entry.h"
#include "text/encodings/script_manager.h"

#include <string>

namespace word6_test {

class Word6TranslatorTest : public Word97Fixture::Word97TranslatorTest {
protected:
    // The shared import routines find their resources in the Word 6/95 module's file.
    void SetUp() override {
        mivo_app_testing::MivoAppTest::SetUp();
        StartModules();
        domains.emplace(ProgramResourceFolder());
        CDomain* own = domains->Add("wordio95", TestBuildPath("program/Resources"));
        SetWord6ModuleDomain(own);
        SetWord97ModuleDomain(own);
    }
    void TearDown() override {
        request = TempRef<TMessage>();
        // The character-set translators made by the Unicode module go before the module.
        CScriptManager::FreeTables();
        SetWord6ModuleDomain(nullptr);
        SetWord97ModuleDomain(nullptr);
        domains.reset();
        mivo_app_testing::MivoAppTest::TearDown();
    }
    std::string WriteDoc(const TWord6Doc& doc, const std::string& name = "six.doc") {
        const std::string path = temp.path + "/" + name;
        WriteWord6File(path, BuildWord6(doc));
        return path;
    }
    bool Word6Matches(const std::string& path) {
        Word6::CWord6 translator;
        TMatchParams params;
        TFileSpec spec;
        spec.Set(path.c_str());
        params.SetFile(spec);
        return translator.MatchOne(&params, 1, 0, nullptr);
    }
    // The status the Word 6 translate request throws, or 0.
    int32_t Translate6(Word6::CWord6& translator, const std::string& path) {
        TFileSpec spec;
        spec.Set(path.c_str());
        request = TempRef<TMessage>(new TMessage(kMsgTranslate, nullptr));
        TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        request->SetElement(kElemTranslateFile, &fileValue, true);
        TValue flagValue(kTypeInt16, uintptr_t(Word97Fixture::kOpenFileAsNew));
        request->SetElement(kElemTranslateFlags, &flagValue, true);
        TValue on(kTypeBoolean, uintptr_t(1));
        request->SetElement(kElemImportCharFormat, &on, true);
        request->SetElement(kElemImportParaFormat, &on, true);
        request->SetElement(kElemImportStyleSheet, &on, true);
        TValue none;
        request->SetElement(kElemTranslateResult, &none, true);
        return ErrorStatusOf([&] { translator.HandleWord6Translate(request.Get()); });
    }
};

} // namespace word6_test
