/*
 * Plugs Word 6 documents into the Word 97 import by replacing only its ends. Matching tests the
 * file's path, CreateReader turns the stream's bytes into Word 97 streams and wraps them in the
 * shared reader, and the inherited translate code does the rest. Error codes are exchanged on the
 * way out, in HandleWord6Translate, through the pairs in kCodes.
 */
#include "extensions/wordio95/word6_translator.h"

#include "extensions/wordio95/word6_as_word97.h"
#include "extensions/wordio95/word6_fib.h"
#include "extensions/wordio95/word6_reader.h"
#include "extensions/wordio97/sprm_table.h"
#include "extensions/wordio97/word_stream_reading.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_storage.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_import.h"

namespace Word6 {

TClass CWord6::sClass(kCWord6ClassTag, kCTranslatorClassTag, 0, &CWord6::RegisterClass);

namespace {

uintptr_t TranslateHandler(CObject* self, TMessage* message) {
    // The step through uint32_t keeps a negative result from being sign-extended where pointers
    // have 64 bits: -1 is returned as 0xFFFFFFFF.
    return static_cast<uint32_t>(static_cast<CWord6*>(self)->HandleWord6Translate(message));
}

CObject* MakeTranslator(uintptr_t registry) {
    return new CWord6(reinterpret_cast<CBaseTranslators*>(registry));
}

struct TCodePair {
    int32_t shared, word6;
};
constexpr TCodePair kCodes[] = {
    {Word97::kWordErrorNotWord, kWord6ErrorNotWord6},
    {Word97::kWordErrorDamaged, kWord6ErrorDamaged},
    {Word97::kWordErrorMissingResource, kWord6ErrorResource},
    {Word97::kWordErrorMissingStream, kWord6ErrorNoStream},
};

} // namespace

int32_t Word6CodeOf(int32_t code) {
    for (const TCodePair& pair : kCodes)
        if (pair.shared == code) return pair.word6;
    // An unchanged code is also how HandleWord6Translate sees that there is nothing to exchange.
    return code;
}

void CWord6::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeTranslator, &TranslateHandler);
}

bool CWord6::MatchOne(TMatchParams* params, int32_t, uint16_t, TBuffer*) {
    if (!params || !params->file) return false;
    return RecognizeWord6File(params->file->NativePath());
}

int32_t CWord6::HandleWord6Translate(TMessage* message) {
    try {
        return HandleTranslate(message);
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        const int32_t mapped = error ? Word6CodeOf(error->ErrorCode()) : 0;
        // The bare throw passes on the same exception object, so it must not be released before
        // this point; only a replaced one is.
        if (!error || mapped == error->ErrorCode()) throw;
        e->Release();
        ThrowError(mapped);
    }
}

Word97::TWord97HeaderHandler* NewWord6Reader(const std::vector<uint8_t>& bytes) {
    return new Word97::TWord97HeaderHandler(Word6AsWord97Streams(bytes));
}

Word97::TWord97HeaderHandler* CWord6::CreateReader(TStream* stream, COleStorage* storage,
                                                   CObject* document, uint16_t options) {
    if (!stream || !storage || !document) ThrowError(Word97::kWordErrorNoInput);
    stream->SetPos(0);
    const int32_t size = stream->EoF();
    // Tested before the cast, since a negative size would become a huge vector length.
    if (size < 0 || uint64_t(size) > Word97::kMaxWordStreamBytes) ThrowError(kWord6ErrorDamaged);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A short read counts as damage; an empty stream skips the read and goes on as an empty
    // vector.
    if (size && stream->ReadMax(size, bytes.data()) != size) ThrowError(kWord6ErrorDamaged);
    Word97::TWord97HeaderHandler* reader = NewWord6Reader(bytes);
    try {
        reader->SetDocument(document);
        reader->SetOptions(options);
        reader->SetStorage(storage);
        // The named styles of the document become the receiving document's own.
        reader->CreateDocumentStyles();
    } catch (...) {
        // Until the return the reader belongs to this function, so a failure in the setup has to
        // release it; afterwards the caller holds it.
        reader->Release();
        throw;
    }
    return reader;
}

} // namespace Word6
