// A hand-made version-3 file converted by the program's own application, with the module's
// resources: the tests of whole imports share it.
#pragma once

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/test_domain_list.h"
#include "extensions/legacyio/module_entry.h"
#include "extensions/legacyio/vl3_translator.h"
#include "extensions/tests/legacyio/vl3_file_writer.h"
#include "extensions/tests/legacyio/vl3_module_resources.h"
#include "host/files/program_folder.h"
#include "product/tests/mivo_app_fixture.h"
#include "storage/documents/mivo_document.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <fstream>
#include <string>

using mivo_app_testing::MivoAppTest;

// Turns the bytes a test has built into an imported document: they go to a file in the fixture's
// temporary folder, and CVL3Translator runs on a request that names that file. Options, file and
// result all travel as elements of this one message, and the document is taken from its result
// element afterwards.
class VL3ConvertTest : public MivoAppTest {
protected:
    // The file converted with all three options given (the first, named character styles, as
    // asked); the result's document, or null.
    CMivoDocument* Convert(const TVL3FileWriter& file, bool namedStyles = true) {
        const std::string path = temp.path + "/plan.vl3";
        {
            // The inner block closes the stream, so the bytes are flushed to disk before the
            // translator gets the path.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.Bytes().data()),
                      std::streamsize(file.Bytes().size()));
        }
        TFileSpec spec;
        spec.Set(path.c_str());
        TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
        TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        request->SetElement(kElemTranslateFile, &fileValue, true);
        for (uint32_t key : {kElemVL3FirstOption, kElemVL3PictureOption, kElemVL3HalfPointOption}) {
            // Only the first option follows namedStyles; for the other two keys the left side of
            // the || is already true, so they stay 1.
            TValue on(kTypeBoolean, uintptr_t(key != kElemVL3FirstOption || namedStyles ? 1 : 0));
            request->SetElement(key, &on, true);
        }
        TValue none;
        request->SetElement(kElemTranslateResult, &none, true);
        {
            CVL3Translator translator;
            if (translator.Translate(request.Get()) < 0) return nullptr;
        }
        TempRef<TValue> result(request->LookupElement(kElemTranslateResult));
        // Null covers a negative status above, an absent or non-token result here, and a token
        // whose object is of another class.
        if (!result || !TToken::IsToken(result.Get())) return nullptr;
        return dynamic_cast<CMivoDocument*>(static_cast<TToken*>(result.Get())->Object());
    }
};
