#include "extensions/ZHQ/session/html_export_session.h"

#include "components/values/value_utilities.h"
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/types_array.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/ZHQ/module_entry.h"
#include "extensions/ZHQ/service/html_export_service.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/document.h"
#include "text/engine/text_block_list.h"
#include "text/text_access/text_access.h"
#include "transfer/translator_registry/translator_registry.h"

namespace ZHQ {

TClass CHTMLExportSession::sClass(kCHTMLExportSessionClassTag, kCObjectClassTag, 0,
                                  &CHTMLExportSession::RegisterClass);

namespace {

// The kinds of data a thing can give: its class tags, then the kinds of its values.
constexpr uint32_t kPropKindsOfThing = 0x7D14A;
constexpr uint32_t kPropKindsOfValues = 0x7D0FA;
// A changed target answers this, as the observers are told.
constexpr int32_t kStatusTargetChanged = 0x3C028;

struct TOptionType {
    uint32_t tag;
    uint32_t type;
};
// In the order they travel in the translate message.
constexpr TOptionType kOptions[] = {
    {kElemZHQExportMode, kTypeEnumeration},  {kElemZHQOriginalPictures, kTypeBoolean},
    {kElemZHQSingleFile, kTypeBoolean},      {kElemZHQNavigationLinks, kTypeEnumeration},
    {kElemZHQFontSizeReduction, kTypeInt32},
};

// The option's type, or 0 for a tag that is no option.
uint32_t OptionType(uint32_t tag) {
    for (const TOptionType& option : kOptions)
        if (option.tag == tag) return option.type;
    return 0;
}

// The object the value names, with a reference, or null.
CObject* AcquireThing(const TValue* thing) {
    if (!thing || !TToken::IsToken(thing)) return nullptr;
    CObject* object = *static_cast<const TToken&>(*thing);
    if (object) object->AddRef();
    return object;
}

// The first web translator whose source is the kind; the lookup's answer when it finds none.
int32_t FindWebTranslatorOfKind(uint32_t kind) {
    CTranslators* registry = CTranslators::List();
    if (!registry) return 0;
    TMatchParams request;
    request.flags = kTranslateIntoPage;
    request.listMask = kTranslateIntoPage;
    // The web exporters are hidden entries: only requests that allow them find them.
    request.options = kMatchAllowHidden;
    request.sourceTypes.AddType(TTypeInfo{kind, 0, 0});
    request.targetTypes.AddType(TTypeInfo{kKindWebPage, 0, 0});
    const int32_t found = registry->Lookup(&request);
    if (found > 0 && request.matchList && !request.matchList->empty())
        return request.matchList->front();
    return found > 0 ? 0 : found;
}

int32_t FindTranslatorOfObject(CObject* object) {
    TValue kinds;
    try {
        object->GetProperty(kPropKindsOfThing, &kinds, nullptr, false);
        object->GetProperty(kPropKindsOfValues, &kinds, nullptr, false);
    } catch (CException* e) {
        e->Release(); // a thing that cannot say what it gives has no web translator
        return 0;
    }
    TTypesArray offered;
    offered.AddTypes(&kinds);
    for (int32_t i = 0; i < offered.Count(); ++i)
        if (const int32_t found = FindWebTranslatorOfKind(offered[i].type); found > 0) return found;
    return 0;
}

} // namespace

int32_t AskSelectionForThings(TValueList* out) {
    const TToken& selection = gSelTargeteer.TargetPiece();
    if (!*selection) return kStatusNotAvailable;
    return selection.GetProperty(kPropExportableThings, out, 0, false);
}

int32_t FindTextWebTranslator() {
    // The exporter of whatever gives a text access (a text, a sheet's cells): one registered
    // for text accesses, else the one of texts. Text accesses are not among the kinds of the
    // program's own exporter, so that a selection's text access is no thing to export.
    const int32_t found = FindWebTranslatorOfKind(kCTextAccessClassTag);
    return found > 0 ? found : FindWebTranslatorOfKind(kCWordContentsClassTag);
}

int32_t FindWebTranslator(const TValue* thing) {
    TempRef<CObject> object(AcquireThing(thing));
    if (!object) return 0;
    if (object->IsA(kCSelectionClassTag)) {
        TValue selected;
        static_cast<CSelection*>(object.Get())->GetSelectionToken(&selected);
        const TValue* first = &selected;
        TempRef<TValue> element;
        if (selected.Kind() == kKindList) {
            element.Attach(static_cast<TValueList*>(&selected)->NthElement(1));
            first = element.Get();
        }
        TempRef<CObject> inner(AcquireThing(first));
        return inner && !inner->IsA(kCSelectionClassTag) ? FindTranslatorOfObject(inner.Get()) : 0;
    }
    return FindTranslatorOfObject(object.Get());
}

CHTMLExportSession::CHTMLExportSession(CHTMLExportService* owner, TMessage* message)
    : service(owner), command(message) {
    if (service) service->AddRef();
    if (command) command->AddRef();
}

CHTMLExportSession::~CHTMLExportSession() {
    if (command) command->Release();
    if (service) service->Release();
}

int32_t CHTMLExportSession::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    if (!parameter) {
        if (tag == kPropExportTarget) {
            if (candidates.ElementCount() == 0) return kStatusNotAvailable;
            if (out) AddWithPossibleList(out, &candidates, kEncodeCopy, &target);
            return 0;
        }
        if (OptionType(tag) != 0) {
            if (out) {
                TValue value = OptionValue(tag);
                out->AddToList(&value, true, true);
            }
            return 0;
        }
        if (tag == kPropDialogHeading) {
            TStringList texts(kZHQFileNameList, ZHQModuleDomain());
            TempRef<CStr> heading(new CStr);
            if (candidates.ElementCount() > 0) {
                texts.GetString(kStringHeadingChoice, heading.Get());
            } else {
                texts.GetString(kStringHeadingNamed, heading.Get());
                TempRef<CObject> thing(AcquireThing(&target));
                TValue name;
                if (thing && thing->GetProperty(kPropThingName, &name, nullptr, false) >= 0 &&
                    !name.IsEmpty()) {
                    TempRef<CStr> text(name.AcquireStr());
                    if (text) heading->ReplaceParam(text.Get(), 0);
                }
            }
            if (out) out->AddToList(heading.Get(), kCStrClassTag, true);
            return kStatusPropertyAdded;
        }
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

int32_t CHTMLExportSession::SetProperty(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    if (!parameter && value) {
        if (tag == kPropExportTarget) {
            target.Set(const_cast<TValue*>(value), true);
            Changed(kPropExportTarget, false);
            return kStatusTargetChanged;
        }
        if (OptionType(tag) != 0) {
            TakeOption(tag, value);
            return 0;
        }
    }
    return CObject::SetProperty(tag, value, parameter);
}

TValue CHTMLExportSession::OptionValue(uint32_t tag) const {
    switch (tag) {
    case kElemZHQExportMode:
        return TValue(kTypeEnumeration, exportMode);
    case kElemZHQOriginalPictures:
        return TValue(kTypeBoolean, originalPictures ? 1u : 0u);
    case kElemZHQSingleFile:
        return TValue(kTypeBoolean, singleFile ? 1u : 0u);
    case kElemZHQNavigationLinks:
        return TValue(kTypeEnumeration, navigationLinks);
    default:
        return TValue(kTypeInt32, static_cast<uint32_t>(fontSizeReduction));
    }
}

void CHTMLExportSession::TakeOption(uint32_t tag, const TValue* value) {
    switch (tag) {
    case kElemZHQExportMode:
        exportMode = static_cast<uint32_t>(value->GetEnumeration());
        break;
    case kElemZHQOriginalPictures:
        originalPictures = value->GetBoolean();
        break;
    case kElemZHQSingleFile:
        singleFile = value->GetBoolean();
        break;
    case kElemZHQNavigationLinks:
        navigationLinks = static_cast<uint32_t>(value->GetEnumeration());
        break;
    case kElemZHQFontSizeReduction:
        fontSizeReduction = value->GetInt32();
        break;
    default:
        break;
    }
}

void CHTMLExportSession::ChooseTarget() {
    TempRef<TValue> named(command ? command->LookupElement(kElemExportTarget) : nullptr);
    if (named && !named->IsEmpty()) {
        target.Set(named.Get(), true);
    } else {
        TValueList things;
        const int32_t answer = AskSelectionForThings(&things);
        if (answer < 0) ThrowError(answer);
        const int32_t count = things.ElementCount();
        for (int32_t i = 1; i <= count; ++i) {
            TempRef<TValue> element(things.NthElement(i));
            if (!element) continue;
            TempRef<TValue> inner;
            const TValue* candidate = element.Get();
            if (element->Type() == kTypeRecord) {
                inner.Attach(
                    static_cast<TRecord*>(element.Get())->LookupElement(kElemCandidateToken));
                candidate = inner.Get();
            }
            if (candidate && FindWebTranslator(candidate) != 0)
                candidates.AddElement(const_cast<TValue*>(candidate), true);
        }
        const int32_t kept = candidates.ElementCount();
        if (kept == 0) ThrowError(kStatusNothingExportable);
        TempRef<TValue> last(candidates.NthElement(kept));
        target.Set(last.Get(), true);
    }
    ReadOptions();
}

void CHTMLExportSession::ReadOptions() {
    CPropertyDict* preferences = gApplication ? gApplication->UIPreferences() : nullptr;
    for (const TOptionType& option : kOptions) {
        TempRef<TValue> given(command ? command->LookupElement(option.tag) : nullptr);
        if (given && given->Type() == option.type) {
            TakeOption(option.tag, given.Get());
            continue;
        }
        TValue stored;
        if (preferences && preferences->GetDictProperty(option.tag, &stored) == 0 &&
            stored.Type() == option.type)
            TakeOption(option.tag, &stored);
    }
}

void CHTMLExportSession::StoreOptions() const {
    CPropertyDict* preferences = gApplication ? gApplication->UIPreferences() : nullptr;
    if (!preferences) return;
    for (const TOptionType& option : kOptions) {
        const TValue value = OptionValue(option.tag);
        preferences->SetDictProperty(option.tag, &value);
    }
}

bool CHTMLExportSession::AskOptions() {
    if (!gApplication) return false;
    // The dialog's boxes read and write the record's booleans; what it confirms comes back
    // into the session as the session's own properties.
    TRecord answers;
    for (const TOptionType& option : kOptions) {
        TValue value = OptionValue(option.tag);
        answers.SetElement(option.tag, &value, true);
    }
    TValue outermost(kTypeBoolean, 0u);
    answers.SetElement(kElemZHQExportInnermost, &outermost, true);
    try {
        gApplication->AskUser(kDialogZHQOptions, this, &answers);
    } catch (CException* e) {
        if (!e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release();
        return false;
    }
    for (const TOptionType& option : kOptions) {
        TempRef<TValue> confirmed(answers.LookupElement(option.tag));
        if (confirmed && confirmed->Type() == option.type)
            SetProperty(option.tag, confirmed.Get(), nullptr);
    }
    // The selection's own part (the text where the caret is) instead of what holds it.
    TempRef<TValue> innermost(answers.LookupElement(kElemZHQExportInnermost));
    if (innermost && innermost->GetBoolean() && candidates.ElementCount() > 1) {
        TempRef<TValue> first(candidates.NthElement(1));
        if (first) SetProperty(kPropExportTarget, first.Get(), nullptr);
    }
    StoreOptions();
    return true;
}

void CHTMLExportSession::Run(bool showOptions) {
    if (target.IsEmpty()) ThrowError(kStatusNothingExportable);
    if (!showOptions && command) {
        TempRef<TValue> asked(command->LookupElement(kElemShowOptionsDialog));
        showOptions = asked && asked->Type() == kTypeBoolean && asked->GetBoolean();
    }
    if (showOptions && !AskOptions()) return;
    if (!command) return;
    if (gApplication) {
        ProposeFileName();
        try {
            gApplication->AskUser(kDialogWebExportFile, this, command);
        } catch (CException* e) {
            if (!e->IsA(kCCancelExceptionClassTag)) throw;
            e->Release();
            return;
        }
    }
    Translate();
}

void CHTMLExportSession::ProposeFileName() {
    // The save dialog offers a web page named after the exported thing's document.
    const auto put = [this](uint32_t key, const char16_t* text) {
        TempRef<CStr> string(new CStr(text));
        TValue value;
        value.Set(string.Get(), kCStrClassTag);
        command->SetElement(key, &value, true);
    };
    put(kPropHandlerDefaultExtension, kWebPageExtension);
    TempRef<TValue> given(command->LookupElement(kPropHandlerFileName));
    if (given && !given->IsEmpty()) return;
    const std::u16string name =
        ProposedDocumentFileName(TToken::IsToken(&target) ? *target : nullptr);
    if (name.empty()) return;
    put(kPropHandlerFileName, name.c_str());
}

bool CHTMLExportSession::Translate() {
    TempRef<TValue> file(command->LookupElement(kElemOutputFile));
    if (!file || file->IsEmpty()) return false;
    const int32_t index = FindWebTranslator(&target);
    if (index == 0) return false;
    TMessage translate(kMsgTranslate, this);
    TValue mode(kTypeUInt16, kTranslateToFile);
    translate.AddElement(kElemTranslateMode, &mode, true);
    translate.AddElement(kElemExportTarget, &target, true);
    translate.AddElement(kElemTranslateOutput, file.Get(), true);
    for (const TOptionType& option : kOptions) {
        TValue value = OptionValue(option.tag);
        translate.AddElement(option.tag, &value, true);
    }
    CTranslators* registry = CTranslators::List();
    if (!registry) return false;
    // Already matched: the registry adds its own flag word, which says the same request.
    TMatchParams params;
    params.accumulatedFlags = kTranslateToFile;
    const int32_t status = registry->Translate(&params, index, &translate, true);
    if (status < 0) ThrowError(status);
    return true;
}

} // namespace ZHQ
