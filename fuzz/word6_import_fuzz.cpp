// A Word 6 or Word 95 document as the import reads it: the "WordDocument" stream laid out as a
// Word 97 document and pulled whole through the shared text accesses, as the Word 97 reader's
// target pulls its documents (main text with its ranges and notes, pictures, header stories),
// the main text a second time after starting it again. Then once more into a document with a
// style sheet: the document's named styles made its own, and every run's character and
// paragraph style asked as the text asks them.
// The first byte chooses the form of the rest: 0 a compound file holding the stream, anything
// else the stream itself. Refusals throw the module's codes; nothing may crash, hang or grow
// without bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/kernel/exception.h"
#include "extensions/wordio95/word6_as_word97.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word97_text_access.h"
#include "extensions/wordio97/word_stream_reading.h"
#include "fuzz/fuzz_kernel.h"
#include "host/compound_files/compound_file.h"
#include "word/testing/styled_text_place.h"

#include "fuzz/word97_document_read.h"

namespace {

// The document's styles made in the place's sheet, and the main text's runs styled from them;
// each style asked for is given back as the text would give it back.
void ReadStyled(const std::vector<uint8_t>& stream) {
    word_testing::TStyledTextPlace place;
    Word97::TWord97HeaderHandler* reader =
        new Word97::TWord97HeaderHandler(Word6::Word6AsWord97Streams(stream));
    Word97::XWord97TextAccess* main = nullptr;
    try {
        reader->SetDocument(place.document);
        reader->SetOptions(Word97::kWordImportOptionBits);
        reader->CreateDocumentStyles();
        main = new Word97::XWord97MainTextAccess(reader);
        char16_t buffer[256];
        while (main->NextRun()) {
            while (main->GetCharacters(buffer, 256) > 0) {
            }
            for (const int32_t index : {main->AcquireCharStyle(nullptr),
                                        main->AcquireParaStyle(nullptr)})
                if (index > 0) place.sheet->DeleteAt(index);
        }
    } catch (...) {
        if (main) main->Release();
        reader->Release();
        throw;
    }
    main->Release();
    reader->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1) return 0;
    try {
        std::vector<uint8_t> stream;
        if (data[0] == 0) {
            std::shared_ptr<HostCompound::TStorage> root;
            if (HostCompound::OpenBytes(data + 1, size - 1, &root) != HostCompound::TResult::kOk)
                return 0;
            if (!Word97::ReadCompoundStream(*root, u"WordDocument", &stream,
                                            Word97::kWordErrorDamaged))
                return 0;
        } else {
            stream.assign(data + 1, data + size);
        }
        word97_document_read::Read(Word6::Word6AsWord97Streams(stream), true);
        Guarded([&] { ReadStyled(stream); });
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
