// A Word 6 or Word 95 document as the import reads it: the "WordDocument" stream laid out as a
// Word 97 document and pulled whole through the shared text accesses, the main text with its
// notes, formulas and floating objects, and each header story. The first byte chooses the form
// of the rest: 0 a compound file holding the stream, anything else the stream itself. Refusals
// throw the module's codes; nothing may crash, hang or grow without bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/wordio95/word6_translator.h"
#include "extensions/wordio97/word97_ranges.h"
#include "extensions/wordio97/word97_text_access.h"
#include "extensions/wordio97/word_stream_reading.h"
#include "host/compound_files/compound_file.h"
#include "word/word_text_access.h"

namespace {

using namespace Word97;

void Ranges(ISorvexTextRangeIterator* iterator) {
    if (!iterator) return;
    while (ISorvexTextRange* range = iterator->AcquireNext()) {
        TempRef<ISorvexTextRange> hold(range);
        range->RunEndOffset();
        TempRef<IVLTextFormulaAccess> formula(
            static_cast<IVLTextFormulaAccess*>(range->AcquireInterface(IID_IVLTextFormulaAccess)));
        if (formula) {
            CStr text;
            formula->GetFormulaText(&text);
        }
    }
}

void Pull(ISorvexTextAccess* access, bool notes) {
    char16_t buffer[256];
    TempRef<ISorvexTextRangeIterator> formulas(
        access->AcquireRangeIterator(kFormulaRangeKind, IID_ISorvexTextRangeIterator));
    TempRef<ISorvexTextRangeIterator> noteRanges(
        notes ? access->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator)
              : nullptr);
    while (access->NextRun()) {
        while (access->GetCharacters(buffer, 256) > 0) {
        }
        if (!access->RunHasRanges()) continue;
        Ranges(formulas.Get());
        if (!noteRanges) continue;
        TempRef<ISorvexTextRange> range(noteRanges->AcquireNext());
        if (!range) continue;
        TempRef<ISorvexTextnoteAccess> note(static_cast<ISorvexTextnoteAccess*>(
            range->AcquireInterface(IID_ISorvexTextnoteAccess)));
        if (note) {
            TempRef<ISorvexTextAccess> text(note->AcquireNoteTextAccess(IID_ISorvexTextAccess));
            if (text) Pull(text.Get(), false);
        }
    }
}

void Read(const std::vector<uint8_t>& stream) {
    TWord97HeaderHandler* reader = Word6::NewWord6Reader(stream);
    try {
        TempRef<XWord97TextAccess> main(new XWord97MainTextAccess(reader));
        Pull(main.Get(), true);
        for (int32_t i = 0; i < reader->HeaderStoryCount(); ++i) {
            TempRef<XWord97TextAccess> header(new XWord97HeaderTextAccess(reader, i));
            Pull(header.Get(), false);
        }
    } catch (...) {
        reader->Release();
        throw;
    }
    reader->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    try {
        std::vector<uint8_t> stream;
        if (data[0] == 0) {
            std::shared_ptr<HostCompound::TStorage> root;
            if (HostCompound::OpenBytes(data + 1, size - 1, &root) != HostCompound::TResult::kOk)
                return 0;
            if (!ReadCompoundStream(*root, u"WordDocument", &stream, kWordErrorDamaged)) return 0;
        } else {
            stream.assign(data + 1, data + size);
        }
        Read(stream);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
