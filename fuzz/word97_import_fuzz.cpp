// A compound file opened through the Word 97 import translator, the whole translate path as
// File > Open runs it up to the text: the translator is asked whether the file matches, then
// translates it into a text (a file request with all three options, or with some missing), the
// text asking for the main text's access and pulling every run. The first byte chooses the
// options (bits 0 to 2, bit 3 leaves them out) and whether the text itself or a new component
// of its document receives the file (bit 4); the rest is the compound file, kept in a file of
// the in-memory file system where there is one. Refusals throw the module's codes; nothing may
// crash, hang or grow without bound, and nothing is left importing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "components/styles/style.h"
#include "extensions/tests/wordio97/word97_import_request.h"
#include "extensions/wordio97/word97_translator.h"
#include "fuzz/fuzz_kernel.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "transfer/translators/text_import.h"
#include "word/testing/styled_text_place.h"

namespace {

// The file every run writes, private to the process.
const std::string& FuzzFilePath() {
    static const std::string path = [] {
        std::random_device random;
        const std::filesystem::path memory("/dev/shm");
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::is_directory(memory, error)
                                                 ? memory
                                                 : std::filesystem::temp_directory_path();
        return (folder / ("vorlano-word97-fuzz-" + std::to_string(random()) + ".doc")).string();
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > (1u << 20)) return 0;
    {
        std::ofstream out(FuzzFilePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    try {
        TFileSpec spec;
        spec.Set(FuzzFilePath().c_str());
        TempRef<Word97::CWord97> translator(new Word97::CWord97);
        TMatchParams params;
        params.SetFile(spec);
        translator->MatchOne(&params, 1, 0, nullptr);

        word_testing::TStyledTextPlace place;
        TToken text(*place.cluster, nullptr);
        Word97Fixture::TImportOptions options;
        options.charFormat = data[0] & 1;
        options.paraFormat = data[0] & 2;
        options.styleSheet = data[0] & 4;
        options.given = !(data[0] & 0x08);
        options.newComponent = data[0] & 0x10;
        TempRef<TMessage> request(Word97Fixture::FileImportRequest(spec, &text, options));
        try {
            translator->HandleTranslate(request.Get());
        } catch (CException* e) {
            e->Release();
        }
        if (gImportInProg) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    std::error_code ignored;
    std::filesystem::remove(FuzzFilePath(), ignored);
    return 0;
}
