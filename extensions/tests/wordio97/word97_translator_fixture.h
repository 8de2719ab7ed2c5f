// The fixture of the Word 97 import translator's tests: the program's own application with the
// module's resources, small documents of the fixture writer written to compound files, and a
// translate request of a file with the options, target and kind a test gives.
#pragma once

#include "components/component_list/component_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "extensions/tests/wordio97/word97_fixture.h"
#include "extensions/wordio97/module_entry.h"
#include "extensions/wordio97/word97_translator.h"
#include "host/compound_files/compound_file.h"
#include "host/files/program_folder.h"
#include "product/tests/mivo_app_fixture.h"
#include "storage/documents/mivo_document.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "transfer/translators/text_import.h"

#include <optional>
#include <string>

namespace Word97Fixture {

using namespace Word97;

// Runs the import translator inside the whole application on small Word files. A test builds
// streams, writes them as a compound file into the temporary folder and calls Translate, which
// packs the path, flags, options and target into a message for HandleTranslate. That message stays
// in `request`, and the result helpers read the reply from it until the next request replaces it.
inline constexpr uint16_t kOpenFileAsNew = 0x4200;
inline constexpr uint16_t kOpenFileInto = 0x4080;
inline constexpr uint32_t kElemImportKind = 0x7D1D7;

// A small document of the fixture writer whose version word is `nFib`.
inline TWord97Streams Small(uint16_t nFib = 193, const std::u16string& text = u"Hello Word.\r") {
    TDoc doc;
    doc.main = text;
    TWord97Streams s = Build(doc);
    // The version word is overwritten after Build, so files of different versions are otherwise
    // alike.
    Set16(s.word, 2, nFib);
    return s;
}

// By default a request opens the file as a new document with all three options on. A null or zero
// target, type or kind is left out of the message altogether. The target is borrowed, so the
// caller keeps it alive.
struct TRequest {
    bool options = true;
    uint16_t flags = kOpenFileAsNew;
    const TToken* target = nullptr;
    uint32_t targetType = 0;
    int16_t kind = 0;
};

class Word97TranslatorTest : public mivo_app_testing::MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        StartModules();
        domains.emplace(ProgramResourceFolder());
        __QuibExtInit(domains->Add("wordio97", TestBuildPath("program/Resources")));
    }
    void TearDown() override {
        // The message goes first, while the modules and the application that its reply may refer
        // to are still up.
        request = TempRef<TMessage>();
        // The module lets go of its resource domain before the list that holds the domain is
        // destroyed.
        __QuibExtInit(nullptr);
        domains.reset();
        MivoAppTest::TearDown();
    }
    std::string Write(const TWord97Streams& s, const std::string& name = "small.doc") {
        const std::string path = temp.path + "/" + name;
        WriteCompoundFile(path, s);
        return path;
    }
    // Translates the file; the status thrown, or 0.
    int32_t Translate(CWord97& translator, const std::string& path,
                      const TRequest& r = TRequest()) {
        TFileSpec spec;
        spec.Set(path.c_str());
        request = TempRef<TMessage>(new TMessage(kMsgTranslate, nullptr));
        // A copy on the heap, because the value carries an address and the message outlives the
        // local spec.
        TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        request->SetElement(kElemTranslateFile, &fileValue, true);
        TValue flagValue(kTypeInt16, uintptr_t(r.flags));
        request->SetElement(kElemTranslateFlags, &flagValue, true);
        // Without options the elements are missing, not false; a missing one is what makes the
        // translator ask.
        if (r.options) {
            TValue on(kTypeBoolean, uintptr_t(1));
            request->SetElement(kElemImportCharFormat, &on, true);
            request->SetElement(kElemImportParaFormat, &on, true);
            request->SetElement(kElemImportStyleSheet, &on, true);
        }
        if (r.target)
            request->SetElement(kElemTranslateTargetToken, const_cast<TToken*>(r.target), true);
        if (r.targetType) {
            TValue kind(kTypeTag, r.targetType);
            request->SetElement(kElemTranslateTargetType, &kind, true);
        }
        if (r.kind) {
            // Through uint16_t, so a negative kind does not spread its sign over the wider
            // payload.
            TValue kind(kTypeInt16, uintptr_t(static_cast<uint16_t>(r.kind)));
            request->SetElement(kElemImportKind, &kind, true);
        }
        TValue none;
        // The reply's element starts out empty; the translator fills it with a token.
        request->SetElement(kElemTranslateResult, &none, true);
        // A status thrown by the translator becomes the return value, so tests can compare
        // refusals with the expected code.
        return ErrorStatusOf([&] { translator.HandleTranslate(request.Get()); });
    }
    CObject* ResultObject() {
        TempRef<TValue> result(request->LookupElement(kElemTranslateResult));
        // An empty reply, as after a refused file, is no token and gives null; the cast below
        // relies on this check.
        if (!result || !TToken::IsToken(result.Get())) return nullptr;
        return static_cast<TToken*>(result.Get())->Object();
    }
    CMivoDocument* Result() { return dynamic_cast<CMivoDocument*>(ResultObject()); }
    bool Matches(const std::string& path) {
        // A translator of its own, so matching leaves the one under test untouched.
        CWord97 translator;
        TMatchParams params;
        TFileSpec spec;
        spec.Set(path.c_str());
        params.SetFile(spec);
        return translator.MatchOne(&params, 1, 0, nullptr);
    }
    template <class T>
    static T* Head(CMivoDocument* document, int nth = 1) {
        // Null for a missing document or another kind of list, which ends the loop at once. Places
        // count from 1, and `nth` counts only the heads that are a T.
        auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
        for (int32_t i = 1; list && i <= list->Count(); ++i)
            if (list->ComponentValid(i))
                if (auto* head = dynamic_cast<T*>(list->ComponentItemAt(i).ClusterHead()))
                    if (--nth == 0) return head;
        return nullptr;
    }
    static int32_t ComponentCount(CMivoDocument* document) {
        auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
        int32_t n = 0;
        for (int32_t i = 1; list && i <= list->Count(); ++i)
            if (list->ComponentValid(i)) ++n;
        return n;
    }
    std::optional<TTestDomainList> domains;
    TempRef<TMessage> request;
};

} // namespace Word97Fixture
