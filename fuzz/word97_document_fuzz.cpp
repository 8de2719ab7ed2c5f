// A Word 97 document as the import reads it, pulled whole through its text accesses: the main
// text with its note ranges and every note's text, and each header story. The first byte
// chooses the form of the rest: 0 a compound file; otherwise a 32-bit length, that many bytes of
// "WordDocument", and the table stream; 2 a drawing group, whose pictures are opened from the
// same bytes; 3 a compressed picture inflated at most to 1 MB; 4 two 32-bit lengths, the
// "WordDocument" and table streams of those lengths and the "Data" stream, whose first bytes are
// also read as an inline picture. The formula and floating-object ranges are pulled too, each
// object's picture is read, each text box's story pulled and each table's rows read and laid
// out. Refusals throw the module's codes; nothing may crash, hang or grow without bound. Fields
// are converted with lists of every rule.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word97_fields.h"
#include "extensions/wordio97/lz_stream.h"
#include "extensions/wordio97/word97_objects.h"
#include "extensions/wordio97/word97_text_access.h"
#include "word/word_text_access.h"
#include "core/kernel/ptr_stream.h"
#include "host/compound_files/compound_file.h"

#include "fuzz/word97_document_read.h"

namespace {

using namespace Word97;
using namespace word97_document_read;

void Drawings(const uint8_t* data, size_t size) {
    TWordDrawingGroup group;
    group.ReadDrawingGroup(data, size);
    for (const TWordDrawing& d : group.Drawings())
        for (const TWordShape& s : d.shapes) {
            group.IsTextBox(s.id);
            group.FindShapeType(s.id);
            uint32_t offset = 0, length = 0;
            uint8_t type = 0;
            if (group.GetBlipInfo(s.id, &offset, &length, &type))
                Drain(TWordDrawingGroup::OpenBlipStream(data, size, offset, length, type));
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    try {
        if (data[0] == 0) {
            std::shared_ptr<HostCompound::TStorage> root;
            if (HostCompound::OpenBytes(data + 1, size - 1, &root) != HostCompound::TResult::kOk)
                return 0;
            Read(ReadWord97Streams(*root));
        } else if (data[0] == 2) {
            Drawings(data + 1, size - 1);
        } else if (data[0] == 3) {
            auto* source = new TPtrStream(data + 1, int32_t(size - 1));
            Drain(new TLZStream(source, 0, kMostInflated));
            source->Release();
        } else if (data[0] == 4) {
            if (size < 9) return 0;
            const size_t rest = size - 9;
            const size_t wordSize = std::min<size_t>(Get32(data + 1), rest);
            const size_t tableSize = std::min<size_t>(Get32(data + 5), rest - wordSize);
            const uint8_t* at = data + 9;
            TWord97Streams streams;
            streams.word.assign(at, at + wordSize);
            streams.table0.assign(at + wordSize, at + wordSize + tableSize);
            streams.data.assign(at + wordSize + tableSize, data + size);
            streams.hasTable0 = streams.hasData = true;
            Read(std::move(streams));
        } else {
            if (size < 5) return 0;
            uint32_t wordSize;
            wordSize = Get32(data + 1);
            const size_t rest = size - 5;
            if (wordSize > rest) wordSize = uint32_t(rest);
            TWord97Streams streams;
            streams.word.assign(data + 5, data + 5 + wordSize);
            streams.table0.assign(data + 5 + wordSize, data + size);
            streams.table1 = streams.table0;
            streams.hasTable0 = streams.hasTable1 = true;
            Read(std::move(streams));
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
