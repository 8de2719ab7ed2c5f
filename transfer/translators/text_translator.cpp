/*
 * Imports plain text by lending the incoming translate message to the target as SetData. Translate
 * opens the source from a file or a transfer, settles the encoding and finds the target, then
 * sends the message with this translator as its value. While that call runs, the receiver can come
 * back through GetProperty for a text access built on source and encodingName. Those two members
 * and target therefore belong to one running import, and ReleaseAll clears them before it starts
 * and after it ends, also when it fails.
 */
#include "transfer/translators/text_translator.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/strings/unicode_conversion.h"
#include "core/templates/constructor_service.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_containers/task_progress.h"
#include "text/text_access/plain_text_access.h"
#include "text/styles/text_styles.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "transfer/tokens/token_data.h"
#include "transfer/translator_registry/translator_registry.h"

#include <memory>

TClass CTextTranslator::sClass(kCTextTranslatorClassTag, kCObjectClassTag, 0,
                               &CTextTranslator::RegisterClass);

namespace {

constexpr int16_t kOpenForReading = 0x21;
constexpr uint16_t kEncodingOfUTF16 = 0x8000;
constexpr uint16_t kEncodingOfUTF8 = 5;

uintptr_t TranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CTextTranslator*>(self)->Translate(message));
}

CObject* MakeTextTranslator(uintptr_t registry) {
    return new CTextTranslator(reinterpret_cast<CObject*>(registry));
}

// An element of the message (one reference), let go at the end of the scope.
struct TElement {
    // The value is null when the message has no such element, so users of this struct test it
    // before reading.
    TElement(TMessage* message, uint32_t key) : value(message->LookupElement(key)) {}
    ~TElement() {
        if (value) value->Release();
    }
    TElement(const TElement&) = delete;
    TElement& operator=(const TElement&) = delete;
    TValue* value;
};

// The converter name of an encoding of the script manager.
CStr* ConverterName(Sorvex::IUnicodeConversion* service, uint16_t encoding) {
    CStr* name = service->EncodingToConverterName(encoding);
    if (!name) ThrowError(kStatusBadParameter);
    return name;
}

// Gives the caller one reference to release, or throws; a null result is not returned for a
// missing service.
Sorvex::IUnicodeConversion* AcquireConversion() {
    TempRef<IVLUnknown> unicode(AcquireUnicodeService(IID_IVLUnknown));
    if (!unicode) ThrowError(kStatusMissing);
    TempRef<Sorvex::IUnicodeConversion> conversion;
    conversion.AcquireChecked(unicode.Get(), IID_IUnicodeConversion);
    return conversion.Forget();
}

// The element of the message saved while the message is lent as SetData, and put back.
struct TSavedElement {
    // An element that is absent leaves had false, which the destructor reads as an order to delete
    // whatever was put there in the meantime.
    TSavedElement(TMessage* m, uint32_t k) : message(m), key(k) {
        if (TValue* value = m->LookupElement(k)) {
            saved.Set(value, true); // a copy: the element itself is replaced meanwhile
            had = true;
            value->Release();
        }
    }
    // Runs on an exception too, so the sender gets its message back with the same elements whether
    // the receiver succeeded or not.
    ~TSavedElement() {
        if (had)
            message->SetElement(key, &saved, true);
        else
            message->DeleteElement(key);
    }
    TSavedElement(const TSavedElement&) = delete;
    TSavedElement& operator=(const TSavedElement&) = delete;
    TMessage* message;
    uint32_t key;
    TValue saved;
    bool had = false;
};

} // namespace

void CTextTranslator::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeTextTranslator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &TranslateHandler);
}

CTextTranslator::CTextTranslator(CObject* registry) : CObject(registry) {
    if (gApplication) application = TToken(gApplication, nullptr);
}

CTextTranslator::~CTextTranslator() {
    ReleaseAll();
}

// Can be called repeatedly, since each reference is cleared once it is given back. Translate
// relies on this, and so does the destructor after a finished import.
void CTextTranslator::ReleaseAll() {
    if (source) source->Release();
    source = nullptr;
    if (encodingName) encodingName->Release();
    encodingName = nullptr;
    target = TToken();
}

int32_t CTextTranslator::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag == kPropDeliveredKinds) {
        out->AddToList(kTypeTag, kCTextAccessClassTag, false);
        return kStatusPropertyAdded;
    }
    if (tag == kPropTextAccess) {
        // Outside a running Translate both members are null, and the property then counts as not
        // handled.
        if (!source || !encodingName) return kStatusNotHandled;
        TempRef<XPlainTextAccess> access(new XPlainTextAccess(source, encodingName));
        TempRef<IVLUnknown> face(access->AcquireInterface(IID_ISorvexTextAccess));
        if (!face) return kStatusNotHandled;
        out->AddToList(face.Get(), false);
        return kStatusPropertyAdded;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

// Tries the sources of knowledge from the surest to the weakest: the stream's own label, a
// byte-order mark, the encoding named in the message, then the default or the user's choice. The
// result carries one reference, which Translate stores in encodingName and ReleaseAll gives back.
// A code without a converter name ends the import with kStatusBadParameter.
CStr* CTextTranslator::DecideEncoding(TMessage* message, bool fromFile, TStream* stream,
                                      CStr* fileName) {
    TempRef<Sorvex::IUnicodeConversion> service(AcquireConversion());
    // Unicode text of a transfer says what it is, in the machine's order.
    if (stream->TextType() == kFlavorEightBitText && stream->Encoding() != 0) {
        stream->SetSex(false);
        return ConverterName(service.Get(), stream->Encoding());
    }
    const int32_t length = stream->EoF();
    uint8_t first[3] = {};
    uint16_t unit = 0;
    stream->SetPos(0);
    // How the two bytes combine depends on the stream's byte order: the bytes FF FE can arrive as
    // 0xFEFF or as 0xFFFE. The test below takes both values, so it recognises a UTF-16 mark in
    // either order.
    if (length >= 2) *stream >> unit;
    stream->SetPos(0);
    // At most the bytes that exist are read, so a source of one or two bytes leaves the rest of
    // the array at zero. The rewinds around this call make it start at the first byte and leave
    // the stream at its start for later readers.
    stream->ReadMax(length < 3 ? length : 3, first);
    stream->SetPos(0);
    if (length >= 2 && (unit == 0xFEFF || unit == 0xFFFE))
        return ConverterName(service.Get(), kEncodingOfUTF16);
    if (length >= 3 && first[0] == 0xEF && first[1] == 0xBB && first[2] == 0xBF)
        return ConverterName(service.Get(), kEncodingOfUTF8);
    {
        // Looked up after the marks on purpose: a mark in the text outweighs an encoding the
        // caller names.
        TElement given(message, kElemTranslateEncoding);
        if (given.value && !given.value->IsEmpty())
            return ConverterName(service.Get(), static_cast<uint16_t>(given.value->GetIndex()));
    }
    TempRef<CStr> byDefault(ConverterName(service.Get(), gDefaultEncoding));
    // A transfer takes the default encoding; so does a file where nobody can be asked (a run
    // without a user interface).
    if (!fromFile || !gAskUserService) return byDefault.Forget();
    TRecord record;
    if (fileName) {
        TValue name;
        name.Set(fileName, kCStrClassTag);
        record.SetElement(kElemAskFileName, &name, true);
    }
    // The same element carries the default name into the dialog and the chosen name out of it, so
    // a user who changes nothing gets the default.
    TValue preset;
    preset.Set(byDefault.Get(), kCStrClassTag);
    record.SetElement(kElemAskEncodingName, &preset, true);
    TValue size(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(length)));
    record.SetElement(kElemAskSourceLength, &size, true);
    TValue preview;
    preview.Set(stream, kTStreamClassTag);
    record.SetElement(kElemAskSourceStream, &preview, true);
    try {
        if (gApplication)
            gApplication->AskUser(kDialogImportEncoding, this, &record);
        else
            gAskUserService->AskUser(kDialogImportEncoding, this, &record);
    } catch (CException* e) {
        // Where the program has no window for the question, the default encoding is taken.
        if (!e->IsA(kCErrorExceptionClassTag) ||
            static_cast<CErrorException*>(e)->ErrorCode() != kStatusTemplateNotFound)
            throw;
        e->Release();
        return byDefault.Forget();
    }
    // If the element is gone or gives no string, the default stands. AcquireStr's reference passes
    // on to the caller.
    TValue* chosen = record.LookupElement(kElemAskEncodingName);
    CStr* name = chosen ? chosen->AcquireStr() : nullptr;
    if (chosen) chosen->Release();
    if (!name) return byDefault.Forget();
    return name;
}

// Runs one import from start to end and returns 0. Apart from a null message, the failures found
// here are thrown rather than returned, and the guard below then clears the members on the way
// out.
int32_t CTextTranslator::Translate(TMessage* message) {
    if (!message) return kStatusBadParameter;
    struct TRelease {
        CTextTranslator* t;
        ~TRelease() { t->ReleaseAll(); }
    } releaseAtEnd{this};
    ReleaseAll();

    uint16_t flags = 0;
    {
        TElement value(message, kElemTranslateFlags);
        if (value.value) flags = static_cast<uint16_t>(value.value->GetIndex());
    }
    // The flags word holds both facts: 0x4200 means that the source is a file and that the mode is
    // 0x200, the one for a new document.
    const bool fromFile = (flags & kTextTranslateFromFile) != 0;
    const uint16_t mode = flags & kTextTranslateModeMask;
    TFileSpec* file = nullptr;
    CTransfer* channel = nullptr;
    TElement fileValue(message, kElemTranslateFile);
    TElement transferValue(message, kElemTranslateTransfer);
    TempRef<CStr> fileName;

    // The source.
    if (fromFile) {
        // The payload is read as a file spec only after the value's type has confirmed it; for
        // another type file stays null and the import ends for want of a source.
        if (fileValue.value && fileValue.value->Type() == kFileSpecValueType)
            file = reinterpret_cast<TFileSpec*>(fileValue.value->payload);
        if (file) {
            try {
                // A file that cannot be opened is not reported with its own error. It leaves
                // source null, which the check after both branches turns into kStatusNoTextSource.
                source = file->Open(kOpenForReading);
            } catch (CException* e) {
                e->Release();
                source = nullptr;
            }
            fileName.Attach(file->FileName(nullptr));
        }
    } else if (transferValue.value) {
        CObject* object = transferValue.value->ObjectPayload();
        if (CObject::IsA(object, CTransfer::sClass.tag)) channel = static_cast<CTransfer*>(object);
        if (channel) {
            TElement flavour(message, kElemTranslateSourceType);
            // Unicode is taken only when the message names that flavour; a missing or different
            // source type asks the transfer for 8-bit text.
            const bool unicode = flavour.value && flavour.value->GetTag() == kFlavorUnicodeText;
            CObject* stream =
                channel->GetStream(unicode ? kFlavorUnicodeText : kFlavorEightBitText, 0);
            source = dynamic_cast<TStream*>(stream);
            // An object that is not a stream would otherwise keep its reference, because source
            // stays null and ReleaseAll never sees it.
            if (!source && stream) stream->Release();
            // Has to happen before DecideEncoding, whose first test reads the stream's text type
            // and encoding.
            if (source && unicode) source->MarkText(kEncodingOfUTF16);
        }
    }
    if (!source) ThrowError(kStatusNoTextSource);

    // The text components that a new document or a new component needs are not here yet.
    TElement classValue(message, kElemTranslateTargetType);
    const bool newComponent =
        classValue.value && classValue.value->GetTag() == kNewTextComponentClassTag;
    if (mode == kTextTranslateNewDocument || newComponent) ThrowError(kStatusMissing);

    // The Unicode service and the encoding.
    encodingName = DecideEncoding(message, fromFile, source, fileName.Get());

    // The target and its document.
    {
        TElement targetValue(message, kElemTranslateTargetToken);
        if (!targetValue.value || !TToken::IsToken(targetValue.value)) ThrowError(kStatusMissing);
        // Copied into the member because the element is let go at the end of this block, while the
        // token is needed until the result is set.
        target = *static_cast<TToken*>(targetValue.value);
    }
    CObject* receiver = target.Object();
    if (!receiver) ThrowError(kStatusMissing);
    auto* document = dynamic_cast<CMivoDocument*>(receiver->Document());
    int16_t kind = 0;
    {
        TElement kindValue(message, kElemTranslateInsertKind);
        if (kindValue.value) kind = static_cast<int16_t>(kindValue.value->GetIndex());
    }
    // An insertion kind of 0 is treated like a missing one, and both become 10.
    if (kind == 0) kind = kInsertKindDefault;

    // Progress over the source's length.
    const int32_t length = source->EoF();
    std::unique_ptr<ITaskProgress> progress;
    {
        TempRef<CStr> title(ImportProgressTitle(file, channel, nullptr));
        progress = MakeTaskProgress(title.Get(), nullptr, length);
        // Progress may be absent, in which case the import simply runs without it.
        if (progress) {
            TempRef<CStr> text(ResGetString(kStrListImport, kStrImportProgressText, nullptr,
                                            static_cast<CDomain*>(nullptr)));
            if (text) progress->SetTask(text.Get());
        }
    }
    // Choosing the encoding or showing the preview may have moved the position, and the text has
    // to be pulled from the first byte.
    source->SetPos(0);

    // The message goes to the target as SetData, and comes back as it was.
    int32_t status = 0;
    {
        const uint32_t tag = message->MessageTag();
        // The copies must be taken before the elements are replaced below. They are put back at
        // the end of this block, before a bad status is thrown, so the caller finds its message
        // unchanged even then.
        TSavedElement receiverSaved(message, kElemTranslateReceiver);
        TSavedElement valueSaved(message, kElemTranslateValue);
        TSavedElement kindSaved(message, kElemTranslateInsertKind);
        struct TTagBack {
            TMessage* message;
            uint32_t tag;
            ~TTagBack() { message->SetMessageTag(tag); }
        } tagBack{message, tag};
        message->SetElement(kElemTranslateReceiver, &target, true);
        // The value is the translator itself, not the text: the receiver asks it for
        // kPropDeliveredKinds and kPropTextAccess.
        TToken self(this, nullptr);
        message->SetElement(kElemTranslateValue, &self, true);
        TValue kindElement(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(kind)));
        message->SetElement(kElemTranslateInsertKind, &kindElement, true);
        message->SetMessageTag(kMsgSetData);
        // The document's style notices, and those of its text styles, wait for the end.
        TStyleNotificationSuspender suspension(document);
        if (document && document->TextStyles()) document->TextStyles()->SuspendStyleListNotis();
        // The receiver may call GetProperty during this call, so source and encodingName have to
        // be settled by now.
        status = receiver->Message(message);
    }
    // The whole length is counted as one step once the receiver has returned.
    if (progress) progress->Step(length);
    if (status < 0) ThrowError(status);

    // The result.
    message->SetElement(kElemTextTranslateResult, &target, true);
    return 0;
}
