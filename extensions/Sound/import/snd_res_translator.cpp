/*
 * Handles the translate message for sounds: HandleTranslate unpacks the message's elements, checks
 * a source file when the file flag is set, and picks a destination from the direction bits.
 * NewSound creates a sound component in a document's component list, and Fill then loads it from
 * the file or from transferred data that reaches it as a message. The file check comes before
 * anything is created, so a refused file leaves neither a new document nor a new component behind.
 * Failures leave as thrown statuses; a normal return is 0.
 */
#include "extensions/Sound/import/snd_res_translator.h"

#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Sound/contents/sound_contents.h"
#include "extensions/Sound/import/wave_file.h"
#include "extensions/Sound/module_entry.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/mivo_document.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/import_document.h"

TClass CSndResTranslator::sClass(kCSndResTranslatorClassTag, kCTranslatorClassTag, 0,
                                 &CSndResTranslator::RegisterClass);

namespace {

constexpr uint32_t kTypeTranslatorList = 0x8B052;
constexpr int16_t kOpenPermission = 33;
// Where the import goes: into the target's place (or the target itself), a new document that
// is shown, or a new document.
constexpr uint16_t kIntoTarget = 0x0080;
constexpr uint16_t kIntoShownDocument = 0x0200;
// The mask joins the two bits above, 0x0080 | 0x0200 = 0x0280. A masked value can also be 0 or
// 0x0280 itself, and HandleTranslate treats both as a new document that is not shown.
constexpr uint16_t kDirections = 0x0280;
// The new component's record: do not record at start, the component's name.
constexpr uint32_t kRecordTypeCreation = 0x37040;
// The post-a-note parameter.
constexpr uint32_t kElemPostNote = 0x7D297;
// Placing a new component, and naming a new document.
constexpr uint32_t kMsgPlace = 0x7D014;
constexpr uint32_t kElemPlaceReceiver = 0x3B017;
constexpr uint32_t kElemPlaceValue = 0x7D017;
constexpr uint32_t kPropDocumentName = 0x7D01A;
constexpr uint32_t kMsgOpenComponent = 0x7D084;
constexpr uint32_t kElemOpenComponent = 0x3B017;
constexpr uint32_t kMsgSetDataFromTransfer = 0x7D1B4;
constexpr uint32_t kElemDataType = 0x7D167;
constexpr uint32_t kElemTransfer = 0x7D257;

// The status passes through uint32_t so that a negative one is not sign-extended: 0x81D81018 stays
// that value in a 64-bit uintptr_t instead of becoming 0xFFFFFFFF81D81018.
uintptr_t TranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CSndResTranslator*>(self)->HandleTranslate(message));
}

// The registry parameter declared in RegisterClass arrives as a plain integer and is cast back to
// its pointer here.
CObject* MakeTranslator(uintptr_t registry) {
    return new CSndResTranslator(reinterpret_cast<CBaseTranslators*>(registry));
}

// The result is borrowed from the value's payload with no reference added, so the value must
// outlive every use of it. A null value or one of another type gives null.
TFileSpec* FileOf(const TValue* value) {
    return value && value->Type() == kFileSpecValueType
               ? reinterpret_cast<TFileSpec*>(value->payload)
               : nullptr;
}

// A new, empty document from the application, with a reference.
CMivoDocument* NewDocument() {
    TToken made;
    if (!MakeImportDocument(&made)) ThrowError(kStatusMissing);
    auto* document = dynamic_cast<CMivoDocument*>(made.Object());
    if (!document) ThrowError(kStatusMissing);
    // The reference is taken while the token is still in scope; the caller owns it and has to
    // release it, which HandleTranslate does by attaching it to a TempRef.
    document->AddRef();
    return document;
}

void OpenView(CObject* component) {
    TempRef<TMessage> open(new TMessage(kMsgOpenComponent, nullptr));
    TToken token(component, nullptr);
    open->SetElement(kElemOpenComponent, &token, true);
    const int32_t status = component->Message(open.Get());
    // A component that does not handle the open message is no failure; another negative status
    // ends the import with an exception.
    if (status < 0 && status != kStatusNotHandled) ThrowError(status);
}

void PostImportNote() {
    // Without a loom or a current UI thread the note is silently dropped, because the import
    // itself has already succeeded by the time this runs.
    if (!gLoom || !CUIThread::Current()) return;
    TNoteAlert* alert = gLoom->AcquireCurrentNoteAlert();
    if (!alert) return;
    TempRef<CStr> text(ResGetString(kSndStringList, kSndStrImportNote, nullptr, SndModuleDomain()));
    if (text.Get()) alert->PostNote(text.Get(), 0, 0);
}

} // namespace

void CSndResTranslator::RegisterClass() {
    // The maker number returned here ties the registry parameter to this maker, so the maker has
    // to be registered first.
    const int32_t maker = RegisterMaker(sClass.tag, &MakeTranslator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorList, 0, 4, 0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &TranslateHandler);
}

CSndResTranslator::CSndResTranslator(CBaseTranslators* owner) : CTranslator(owner) {}

void CSndResTranslator::CheckFile(TFileSpec* file) {
    if (!file) ThrowError(kStatusBadParameter);
    TempRef<TStream> in;
    try {
        in.Attach(file->Open(kOpenPermission));
    } catch (CException* e) {
        // A file that cannot be opened leaves the sound empty; the import goes on.
        e->Release();
        return;
    }
    // An empty file passes as well. CheckWaveStream would call it kNotWave, since zero bytes
    // cannot hold a header, so the length has to be tested before that call.
    if (!in || in->EoF() == 0) return;
    switch (CheckWaveStream(in.Get())) {
    case TWaveFileKind::kWave:
        return;
    case TWaveFileKind::kNotWave:
        // This case relies on ThrowError not returning; otherwise control would run on into the
        // damaged status.
        ThrowError(kStatusSndNotWave);
    case TWaveFileKind::kTruncated:
        ThrowError(kStatusSndDamaged);
    }
}

// Returns the sound with a reference that belongs to the caller. A document of another class, or
// one without a component list, throws kStatusMissing.
CSoundContents* CSndResTranslator::NewSound(CObject* document, TFileSpec* file) {
    auto* mivo = dynamic_cast<CMivoDocument*>(document);
    auto* list = mivo ? dynamic_cast<CComponentList*>(mivo->ComponentList()) : nullptr;
    if (!list) ThrowError(kStatusMissing);
    TRecord record(kRecordTypeCreation);
    TValue noRecording(kTypeBoolean, uintptr_t(0));
    record.SetElement(kPropSndRecordAtStart, &noRecording, true);
    // Declared outside the if so that the string is still alive when CreateComponent reads the
    // record that names it.
    TempRef<CStr> name;
    if (file) {
        name.Attach(new CStr);
        file->FileName(name.Get());
        TValue named;
        named.Set(name.Get(), kTypeCStr);
        record.SetElement(kPropSndName, &named, true);
    }
    const TValue kind(kTypeTag, uintptr_t(kCSoundContentsClassTag));
    RClusterItem item = list->CreateComponent(mivo, kind, 0, nullptr, &record, nullptr);
    auto* sound = dynamic_cast<CSoundContents*>(item.ClusterHead());
    if (!sound) ThrowError(kStatusMissing);
    // Taken before the local cluster item goes out of scope, so the returned pointer does not
    // depend on it.
    sound->AddRef();
    return sound;
}

void CSndResTranslator::Fill(CSoundContents* sound, uint16_t flags, TFileSpec* file,
                             CTransfer* transfer, bool isNew) {
    // The flag alone chooses the source: with it set, a transfer is ignored even when one came
    // along. HandleTranslate has run CheckFile by then, which throws on a null file, so LoadFile
    // gets a real one.
    if (flags & kMatchSourceFile) {
        sound->LoadFile(file, isNew);
        return;
    }
    // No transfer, or one that yields no stream, is not an error: the sound stays as it was and
    // the import still returns 0.
    if (!transfer) return;
    TempRef<CObject> data(transfer->GetStream(kSoundDataType, 0));
    auto* stream = dynamic_cast<TStream*>(data.Get());
    if (!stream) return;
    // The channel offers the stream as the sound's data.
    stream->SetTextType(kSoundDataType);
    TempRef<CStreamTransfer> channel(new CStreamTransfer(nullptr, stream));
    TempRef<TMessage> set(new TMessage(kMsgSetDataFromTransfer, nullptr));
    TToken self(sound, nullptr);
    set->SetElement(kElemDirectObject, &self, true);
    TValue type(kTypeTag, uintptr_t(kSoundDataType));
    set->SetElement(kElemDataType, &type, true);
    TValue carried(channel.Get(), kCStreamTransferClassTag);
    set->SetElement(kElemTransfer, &carried, true);
    const int32_t status = sound->Message(set.Get());
    // Unlike in OpenView, kStatusNotHandled gets no exemption here, because a sound that did not
    // take the data has not been imported.
    if (status < 0) ThrowError(status);
}

int32_t CSndResTranslator::HandleTranslate(TMessage* message) {
    if (!message) ThrowError(kStatusBadParameter);
    // These holders live until the method returns because file, transfer and target below point
    // into the values they hold. A missing element is allowed at this point: without flags, for
    // example, direction becomes 0 and the sound goes into a new, unshown document.
    TempRef<TValue> flagValue(message->LookupElement(kElemTranslateFlags));
    TempRef<TValue> targetValue(message->LookupElement(kElemTranslateTargetToken));
    TempRef<TValue> transferValue(message->LookupElement(kElemTranslateTransfer));
    TempRef<TValue> classValue(message->LookupElement(kElemTranslateTargetType));
    TempRef<TValue> fileValue(message->LookupElement(kElemTranslateFile));
    TempRef<TValue> noteValue(message->LookupElement(kElemPostNote));
    const uint16_t flags = flagValue ? uint16_t(flagValue->GetIndex()) : 0;
    // A file element without the file flag is ignored, so neither the sound nor a new document
    // then takes a name from it.
    TFileSpec* file = (flags & kMatchSourceFile) ? FileOf(fileValue.Get()) : nullptr;
    CObject* channelObject = transferValue ? transferValue->ObjectPayload() : nullptr;
    CTransfer* transfer = CObject::IsA(channelObject, CTransfer::sClass.tag)
                              ? static_cast<CTransfer*>(channelObject)
                              : nullptr;
    const TToken* target = targetValue && TToken::IsToken(targetValue.Get())
                               ? static_cast<const TToken*>(targetValue.Get())
                               : nullptr;
    if (flags & kMatchSourceFile) CheckFile(file);

    const uint16_t direction = flags & kDirections;
    TempRef<CSoundContents> made;
    TempRef<CMivoDocument> document;
    if (direction == kIntoTarget) {
        CObject* object = target ? target->Object() : nullptr;
        if (!object) ThrowError(kStatusMissing);
        // The class element chooses between adding and replacing. Only kSndTargetNewComponent
        // makes a component; another value, or 0 when the element is absent, refills the target,
        // which must then itself be a sound.
        const uint32_t targetClass = classValue ? classValue->GetTag() : 0;
        if (targetClass == kSndTargetNewComponent) {
            made.Attach(NewSound(object->Document(), file));
            Fill(made.Get(), flags, file, transfer, true);
            // Placing comes after Fill, so when loading throws, the target never receives the
            // place message.
            TempRef<TMessage> place(new TMessage(kMsgPlace, nullptr));
            place->SetElement(kElemPlaceReceiver, const_cast<TToken*>(target), true);
            TToken newSound(made.Get(), nullptr);
            place->SetElement(kElemPlaceValue, &newSound, true);
            const int32_t status = object->Message(place.Get());
            if (status < 0) ThrowError(status);
        } else {
            auto* sound = dynamic_cast<CSoundContents*>(object);
            if (!sound) ThrowError(kStatusBadParameter);
            Fill(sound, flags, file, transfer, false);
        }
    } else {
        // A new document holding the sound as its component, named after the file.
        document.Attach(NewDocument());
        if (file) {
            TempRef<CStr> title(new CStr);
            GetDocName(file, title.Get());
            // An empty title leaves the document with the name it was made with.
            if (!title->IsEmpty()) {
                TValue named;
                named.Set(title.Get(), kTypeCStr);
                document->SetProperty(kPropDocumentName, &named, nullptr);
            }
        }
        made.Attach(NewSound(document.Get(), file));
        made->SetAutoDelete(false);
        Fill(made.Get(), flags, file, transfer, true);
        TToken result(document.Get(), nullptr);
        // Set after Fill and before OpenView: a failed load leaves no result in the message, while
        // a failed open leaves the document already recorded there. Imports into a target set no
        // result.
        message->SetElement(kElemTranslateResult, &result, true);
        if (direction == kIntoShownDocument) OpenView(made.Get());
    }
    if (noteValue && noteValue->GetBoolean()) PostImportNote();
    return 0;
}
