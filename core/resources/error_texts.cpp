// The texts of the exceptions: the error-text dictionary that the 'ErrT' resources fill, and
// each exception's alert text, task sentence and text properties. They live above the strings
// and the resources, which the exceptions themselves do not need.
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/resources/code_texts.h"
#include "core/resources/resource_iterator.h"
#include "core/strings/program_strings.h"
#include "core/strings/str.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

constexpr int kLevelAlwaysGeneric = 16;

struct TErrorText {
    int8_t level;
    std::u16string text;
};

// The error-text dictionary; the resource files fill it.
std::unordered_map<uint32_t, TErrorText>& ErrorTextDict() {
    static std::unordered_map<uint32_t, TErrorText> dict;
    return dict;
}

bool sErrorTextsLoaded = false;

} // namespace

void ReadCodeTexts(const RItem& resource, TCodeTextEntry enter, void* context) {
    constexpr int32_t kHeaderSize = 4;
    constexpr int32_t kCodeAndLevelSize = 5;
    const int32_t size = resource.Size();
    THandle h;
    resource.Lock(&h, false);
    const uint8_t* start = h.Lock();
    CStr text;
    try {
        if (start && size >= kHeaderSize) {
            int16_t encoding;
            uint16_t count;
            std::memcpy(&encoding, start, 2);
            std::memcpy(&count, start + 2, 2);
            THandle at = h + kHeaderSize;
            for (uint16_t i = 0; i < count; ++i) {
                if (size - at.offset < kCodeAndLevelSize) break;
                uint32_t code;
                int8_t level;
                std::memcpy(&code, at.Lock(), 4);
                std::memcpy(&level, at.Lock() + 4, 1);
                at += kCodeAndLevelSize;
                text.Unflatten(&at, size - at.offset, encoding, 0);
                enter(context, code, level, text);
            }
        }
    } catch (CException* e) {
        // A damaged resource keeps the entries before the damage.
        e->Release();
    }
    resource.Unlock(&h, false);
}

void CException::LoadErrorTexts(const RItem& resource) {
    ReadCodeTexts(
        resource,
        [](void*, uint32_t code, int8_t level, const CStr& text) {
            CException::EnterErrorText(code, level, text);
        },
        nullptr);
}

namespace {

std::unordered_map<uint32_t, TErrorText>& LoadedErrorTextDict() {
    if (!sErrorTextsLoaded) CException::LoadErrorTexts();
    return ErrorTextDict();
}

const TErrorText* FindErrorText(uint32_t key) {
    auto& dict = LoadedErrorTextDict();
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

CStr* NewText(const std::u16string& text) {
    return CStr::Create(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16);
}

void AppendText(TValue* out, CStr* text) {
    try {
        out->AddToList(text, 0, true);
    } catch (...) {
        text->Release();
        throw;
    }
    text->Release();
}

// The string object of a property answer, with a reference, or null.
CStr* StringOf(const TValue& value) {
    CObject* object = value.ObjectPayload();
    if (!object || !object->IsA(kCStrClassTag)) return nullptr;
    object->AddRef();
    return static_cast<CStr*>(object);
}

void AppendDecimal(TValue* out, int64_t number) {
    AppendText(out, new CStr(std::to_string(number).c_str()));
}

} // namespace

// ---- CException ----

CException::~CException() {
    if (paramText) paramText->Release();
    if (context) context->Release();
}

void CException::SetParamText(CStr* text) {
    if (paramText) paramText->Release();
    paramText = text;
}

int32_t CException::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropBareErrorText) {
        CStr* text = ErrorText(nullptr, kAlertBare);
        if (text) AppendText(out, text);
        return 0;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

void CException::ErrorAlert(TMessage* message, uint16_t flags) {
    std::string shown; // what the user was to read, kept for the trace below
    try {
        if (!(flags & kAlertQuiet))
            if (IApplicationHooks* application = RunningApplication())
                application->SetWhyInfo(this, message);
        CStr* text = ErrorText(message, flags);
        if (text) {
            shown = text->ToUTF8();
            try {
                if (IApplicationHooks* application = RunningApplication())
                    application->PoseAlert(kAlertError, text, this, false);
            } catch (...) {
                text->Release(); // an alert that cannot be shown keeps nothing
                throw;
            }
            text->Release();
        }
    } catch (CException* e) {
        // Alerting never fails loudly, but the user's error must not vanish without a trace.
        std::fprintf(stderr, "vorlano: an error alert could not be shown%s%s\n",
                     shown.empty() ? "" : ": ", shown.c_str());
        e->Release();
    }
}

CStr* CException::ErrorText(TMessage*, uint16_t) {
    return nullptr;
}

CStr* CException::TaskText(TMessage* message) {
    if (!context && message) {
        if (TValue* task = message->LookupParameter(kElemTaskObject)) {
            CObject* object = task->ObjectPayload();
            CStr* text = nullptr;
            if (object) {
                TValue name;
                if (object->HandleGetProp(kPropTaskName, &name, nullptr, false) >= 0)
                    text = StringOf(name);
            }
            task->Release();
            if (text) return text;
        }
        SetTaskTag(message->MessageTag());
    }
    if (context) {
        TValue name;
        if (context->HandleGetProp(kPropTaskName, &name, nullptr, false) >= 0)
            if (CStr* text = StringOf(name)) return text;
    }
    return AcquireProgramString(700, 27);
}

CStr* CException::WrapInTaskSentence(CStr* text, TMessage* message, uint16_t flags) {
    if (!text || (flags & kAlertBare)) return text;
    CStr* sentence = AcquireProgramString(700, 26);
    CStr* task = TaskText(message);
    // One reference each, the task first: the error text may itself hold "^0".
    TReplRslt where;
    sentence->ReplaceParam(task, 0, &where);
    sentence->ReplaceParam(text, 1, &where);
    task->Release();
    text->Release();
    return sentence;
}

void CException::EnterErrorText(uint32_t code, int8_t level, const CStr& text) {
    // Entries of codes of kind 0 to 2 stand for their whole family.
    const uint32_t key = (code & 0xF) > 2 ? code : IdFamilyKey(code);
    LoadedErrorTextDict()[key] = TErrorText{level, text.ToUTF16()};
}

void CException::LoadErrorTexts() {
    sErrorTextsLoaded = true;
    TResourceIterator resources(kResTypeErrorTexts, false);
    for (RItem resource; resources.PlusPlus(resource);)
        LoadErrorTexts(resource);
}

void CException::ClearErrorTexts() {
    ErrorTextDict().clear();
    sErrorTextsLoaded = true;
}

void CException::ResetErrorTexts() {
    ErrorTextDict().clear();
    sErrorTextsLoaded = false;
}

// ---- CErrorException ----

void ThrowErrorNaming(int32_t code, const char* text) {
    auto* e = new CErrorException(code);
    CStr* named = new CStr;
    named->Set(text, static_cast<int32_t>(std::strlen(text)), kStrEncodingUTF8);
    e->SetParamText(named);
    throw static_cast<CException*>(e);
}

CStr* CErrorException::LookupError(int32_t code, int level) {
    const uint32_t c = static_cast<uint32_t>(code);
    const TErrorText* entry = FindErrorText(c);
    if (!entry) entry = FindErrorText(IdFamilyKey(c));
    if (!entry)
        return level > kLevelAlwaysGeneric
                   ? nullptr
                   : AcquireProgramString(kStringListGeneric, kGenericUnexpectedError);
    if (entry->level < level) return nullptr;
    return NewText(entry->text);
}

CStr* CErrorException::ErrorText(TMessage* message, uint16_t flags) {
    int level = 0; // quiet alerts ignore the level
    if (!(flags & kAlertQuiet)) {
        IApplicationHooks* application = RunningApplication();
        level = application ? application->AlertLevel() : kDefaultAlertLevel;
    }
    CStr* text = LookupError(errorCode, level);
    if (!text) return nullptr;
    if (paramText) text->ReplaceParam(paramText, 0);
    return WrapInTaskSentence(text, message, flags);
}

int32_t CErrorException::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag == kPropErrorCodeText) {
        AppendDecimal(out, displayCode != 0 ? displayCode : errorCode);
        return 0;
    }
    return CException::GetProperty(tag, out, parameter, flag);
}

// ---- the other exceptions ----

int32_t CMissingInterface::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    if (tag == kPropErrorCodeText) {
        AppendDecimal(out, interfaceId.data1);
        return 0;
    }
    return CException::GetProperty(tag, out, parameter, flag);
}

CStr* CMissingInterface::ErrorText(TMessage* message, uint16_t flags) {
    return WrapInTaskSentence(AcquireProgramString(600, 1), message, flags);
}

CStr* CZombieException::ErrorText(TMessage* message, uint16_t flags) {
    CStr* text = AcquireProgramString(600, paramText ? 3 : 2);
    if (paramText) text->ReplaceParam(paramText, 0);
    return WrapInTaskSentence(text, message, flags);
}

int32_t CGDIPlusException::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    if (tag == kPropErrorCodeText) {
        out->AddToList(kTypeInt32, static_cast<uint32_t>(status), true);
        return 0;
    }
    return CException::GetProperty(tag, out, parameter, flag);
}

CStr* CGDIPlusException::ErrorText(TMessage*, uint16_t) {
    return new CStr;
}

int32_t CTaskTagContext::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag == kPropTaskName) {
        const TErrorText* entry = taskTag ? FindErrorText(taskTag) : nullptr;
        if (!entry) return kStatusRefused;
        AppendText(out, NewText(entry->text));
        return 0;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}
