#include "extensions/legacyio/vl3_translator.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <string>

TClass CVL3Translator::sClass(kCVL3TranslatorClassTag, kCTranslatorClassTag, 0,
                              &CVL3Translator::RegisterClass);

namespace {

uintptr_t VL3TranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CVL3Translator*>(self)->Translate(message));
}

CObject* MakeVL3Translator(uintptr_t registry) {
    return new CVL3Translator(reinterpret_cast<CBaseTranslators*>(registry));
}

// Gives a looked-up element back.
struct TElementHold {
    TValue* value;
    ~TElementHold() {
        if (value) value->Release();
    }
};

// A boolean of the request: 0 false, 1 true, -1 absent.
int8_t RequestBoolean(TMessage* request, uint32_t key) {
    TElementHold held{request->LookupParameter(key, kTypeBoolean)};
    if (!held.value) return -1;
    return held.value->payload ? 1 : 0;
}

} // namespace

void CVL3Translator::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeVL3Translator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &VL3TranslateHandler);
}

CVL3Translator::CVL3Translator(CBaseTranslators* owner) : CTranslator(owner) {}

CVL3Translator::~CVL3Translator() {
    ReleaseStream();
}

void CVL3Translator::ReleaseStream() {
    if (!stream) return;
    TStream* s = stream;
    stream = nullptr;
    s->Release();
}

void CVL3Translator::ReadHeader(TFileSpec& file) {
    ReleaseStream();
    // The registry offers the translator for names without an extension too; a folder is
    // named as such, as the program's own documents do.
    if (file.IsDirectory()) ThrowErrorNaming(kStatusDocumentIsFolder, file.NativePath().c_str());
    stream = file.Open(kVL3OpenPermission);
    if (!stream) ThrowError(kStatusVL3Unreadable);
    ReadVL3FileHeader(stream, &header);
    olderFile = header.OlderFile();
    rulerTable = header.RulerTable();
}

TFileSpec CVL3Translator::ConvertedTemplateSpec(const TFileSpec& file) {
    TFileSpec target(file);
    target.SetFileType(sMivoStationaryType, kReplaceOldExtension, &sVL3StationaryType);
    if (!target.Exists()) return target;
    // Numbers go between the name and its extension; a dot in a folder's name is no extension.
    const std::string path = target.NativePath();
    const size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        dot = path.size();
    const std::string stem = path.substr(0, dot);
    const std::string extension = path.substr(dot);
    for (int32_t number = 2; number <= kVL3MaxTemplateNameNumber; ++number) {
        TFileSpec candidate;
        candidate.SetNativePath(stem + " " + std::to_string(number) + extension);
        if (!candidate.Exists()) return candidate;
    }
    ThrowError(kStatusNoTargetFile);
}

void CVL3Translator::ReadOptions(TMessage* request) {
    const uint32_t keys[] = {kElemVL3FirstOption, kElemVL3PictureOption, kElemVL3HalfPointOption};
    int8_t values[3];
    bool missing = false;
    for (int i = 0; i < 3; ++i) {
        values[i] = RequestBoolean(request, keys[i]);
        missing = missing || values[i] < 0;
    }
    // Without an application nobody can be asked: the defaults serve.
    if (missing && gApplication) {
        gApplication->AskUser(kVL3OptionsDialog, this, request);
        for (int i = 0; i < 3; ++i)
            values[i] = RequestBoolean(request, keys[i]);
    }
    if (values[0] >= 0) firstOption = values[0] != 0;
    if (values[1] >= 0) pictureOption = values[1] != 0;
    if (values[2] >= 0) halfPointOption = values[2] != 0;
}

bool CVL3Translator::SavesAsTemplate(const TFileSpec& file, TMessage* request) {
    TFileType type;
    file.GetFileType(&type);
    if (!type.Compare(sVL3StationaryType)) return false;
    return !request || RequestBoolean(request, kElemOpenTemplateAsDocument) != 1;
}

int32_t CVL3Translator::Translate(TMessage* message) {
    if (!message) ThrowError(kStatusVL3Unreadable);
    TElementHold fileValue{message->LookupElement(kElemTranslateFile)};
    if (!fileValue.value || fileValue.value->Type() != kFileSpecValueType ||
        !fileValue.value->payload)
        ThrowError(kStatusVL3Unreadable);
    const TFileSpec& file = *reinterpret_cast<TFileSpec*>(fileValue.value->payload);
    halfPointOption = true;
    saveAsTemplate = SavesAsTemplate(file, message);
    ReadOptions(message);
    ReadHeader(*reinterpret_cast<TFileSpec*>(fileValue.value->payload));
    // The document is built from the pages and containers behind the header; until that
    // reader exists a readable file is answered as not supported rather than as a bad file.
    ReleaseStream();
    ThrowNotSupportedException();
}
