// A Word 6 or Word 95 document as the import reads it: the "WordDocument" stream laid out as a
// Word 97 document and pulled whole through the shared text accesses, as the Word 97 reader's
// target pulls its documents (main text with its ranges and notes, pictures, header stories),
// the main text a second time after starting it again.
// The first byte chooses the form of the rest: 0 a compound file holding the stream, anything
// else the stream itself. Refusals throw the module's codes; nothing may crash, hang or grow
// without bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/kernel/exception.h"
#include "extensions/wordio95/word6_as_word97.h"
#include "extensions/wordio97/word_stream_reading.h"
#include "host/compound_files/compound_file.h"

#include "fuzz/word97_document_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
