// The product application's own messages: "find again", the data of the application, and
// messages sent to file values (open and show, or open and print).
#include "product/mivo_app.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value_list.h"
#include "runtime/application/dde_server.h"
#include "product/docu_list_iterator.h"
#include "product/hyphenation_command.h"
#include "storage/documents/document.h"
#include "text/search/search_and_replace.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_palette_services.h"

#include <string>

namespace {

constexpr uint32_t kMsgFindAgain = 0x1450010;
constexpr uint32_t kMsgGetData = 0x7D024;
constexpr uint32_t kElemGetDataFormat = 0x7D077;
// Set while a document opened only to print prints.
constexpr uint32_t kElemPrintingOnly = 0x7D2E7;
// A target whose value flags carry 0x8000 is left to the handlers of the base classes.
constexpr uint16_t kTargetLeftToBase = 0x8000;
constexpr int32_t kStatusNoDataOfThatKind = static_cast<int32_t>(0x8007D078);

using THandler = uintptr_t (*)(CObject* self, TMessage* message);

void Enter(uint32_t tag, THandler handler) {
    CObject::RegisterMessageMethod(&CMivoApp::sClass, tag, handler);
}

uintptr_t FindAgainHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CMivoApp*>(self)->FindAgain(message));
}

uintptr_t GetDataHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CMivoApp*>(self)->GetData(message));
}

uintptr_t AboutHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CMivoApp*>(self)->AboutVorlano(message));
}

uintptr_t StartQuestionHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CMivoApp*>(self)->AskStartQuestion(message));
}

uintptr_t StartPointHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CMivoApp*>(self)->ShowStartPointWindow(message));
}

uintptr_t FinishCalculationHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CMivoApp*>(self)->MsgFinishCalculation(message));
}

uintptr_t IteratorHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CMivoApp*>(self)->CreateTIterator(message));
}

uintptr_t SaRHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CMivoApp*>(self)->SaRMessage(message));
}

uintptr_t ReadMeHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CMivoApp*>(self)->OpenReadMe(message));
}

CMivoApp::TFinishCalculation sFinishCalculation = nullptr;

void SetPrintingOnly(TMessage* message, bool on) {
    TValue flag(kTypeBoolean, on ? 1u : 0u);
    message->SetElement(kElemPrintingOnly, &flag, true);
}

} // namespace

void CMivoApp::RegisterClass() {
    Enter(kMsgFindAgain, &FindAgainHandler);
    Enter(kMsgGetData, &GetDataHandler);
    Enter(kMsgAbout, &AboutHandler);
    Enter(kMsgStartQuestion, &StartQuestionHandler);
    Enter(kMsgShowStartPoint, &StartPointHandler);
    Enter(kMsgFinishCalculation, &FinishCalculationHandler);
    Enter(kMsgReadMe, &ReadMeHandler);
    Enter(kMsgCreateTIterator, &IteratorHandler);
    RegisterHyphenationCommands(&sClass);
    // The commands of search and replace that reach the application.
    for (const uint32_t tag :
         {kMsgSaRFind, kMsgSaRFindFromStart, kMsgSaRFindFromDialog, kMsgSaRDialogFromStart,
          kMsgSaRFindSelection, kMsgSaRReplace, kMsgSaRReplaceAll, kMsgSaRClearSearchFormats,
          kMsgSaRClearReplaceFormats, kMsgSaROpenDialog})
        Enter(tag & ~uint32_t{0xF}, &SaRHandler);
}

CMivoApp::TFinishCalculation CMivoApp::SetFinishCalculation(TFinishCalculation finish) {
    const TFinishCalculation before = sFinishCalculation;
    sFinishCalculation = finish;
    return before;
}

int32_t CMivoApp::MsgFinishCalculation(TMessage* message) {
    if (!message || message->IsQuery()) return 0;
    if (sFinishCalculation) sFinishCalculation();
    return 0;
}

int32_t CMivoApp::AboutVorlano(TMessage* message) {
    if (!message || message->IsQuery()) return 0;
    uint32_t dialog = kDialogAbout;
    TempRef<TValue> named(message->LookupElement(kParamDirectObject));
    if (named && !named->IsEmpty() && named->GetTag() != 0) dialog = named->GetTag();
    AskUser(dialog, this, nullptr, nullptr);
    return 0;
}

int32_t CMivoApp::AskStartQuestion(TMessage* message) {
    if (!message || message->IsQuery()) return 0;
    TRecord empty(kTypeRecord);
    AskUser(kDialogStartQuestion, this, &empty, nullptr);
    return 0;
}

int32_t CMivoApp::ShowStartPointWindow(TMessage* message) {
    if (!message || message->IsQuery()) return 0;
    OpenModelessWindow(kWindowStartPoint, nullptr);
    return 0;
}

int32_t CMivoApp::CreateTIterator(TMessage* message) {
    if (!message) return kStatusNotHandled;
    // A request for another object is not the application's.
    TempRef<TValue> target(message->LookupElement(kParamDirectObject));
    if (target && TToken::IsToken(target.Get())) {
        CObject* named = TToken::Verify(target.Get())->Object();
        if (named && named != this) return kStatusPassToBase;
    }
    // Without the place for the iterator the request lacks a required element.
    TempRef<TValue> out(message->LookupElement(kElemIteratorOut));
    if (!out || out->Type() != kTypeIteratorOut || !out->payload) return kStatusNotHandled;
    CActor* start = nullptr;
    TempRef<TValue> from(message->LookupElement(kElemIteratorStart));
    if (from && TToken::IsToken(from.Get()))
        start = dynamic_cast<CActor*>(TToken::Verify(from.Get())->Object());
    *reinterpret_cast<TIterator**>(out->payload) = new TDocuListTIterator(this, start);
    return 0;
}

int32_t CMivoApp::TokenAccessor(int32_t request, void* params) {
    if (request == kTokRequestPiece && params) {
        auto* piece = static_cast<TTokPieceParams*>(params);
        if (piece->propertyTag == kPropHomeDocument && piece->destination) {
            if (!HomeDocu()) return kStatusNotAvailable;
            piece->destination->SetToken(reinterpret_cast<CObject*>(HomeDocu()), nullptr);
            return 0;
        }
    }
    return CApplication::TokenAccessor(request, params);
}

int32_t CMivoApp::FileTokenHandler(const TToken* token, TMessage* message, uint32_t) {
    // The handlers are given the element that carried the token; what this one answers is
    // decided by the message's own tag.
    if (!gMivoApp || !message) return kStatusNotMyToken;
    return gMivoApp->FileTokenMessage(token, message, message->MessageTag());
}

int32_t CMivoApp::GetData(TMessage* message) {
    if (!message) return kStatusPassToBase;
    TempRef<TValue> target(message->LookupElement(kParamDirectObject));
    // Properties and what the token leaves to them are the actors' answer.
    if (!target || !TToken::IsToken(target.Get()) || (target->flags & kTargetLeftToBase))
        return kStatusPassToBase;
    const TToken* token = TToken::Verify(target.Get());
    if (token->IsPropertyToken()) return kStatusPassToBase;
    TempRef<TValue> format(message->LookupElement(kElemGetDataFormat));
    if (format && !format->IsEmpty()) ThrowError(kStatusNoDataOfThatKind);
    if (const TValue* part = token->PartCode(); part && part->Type() != kFileSpecValueType)
        ThrowError(kStatusTokenWithoutPart);
    TValueList result;
    TempRef<TValue> held(message->LookupElement(kElemResult));
    if (held && !held->IsEmpty()) result.Set(held.Get(), true);
    result.ConvertToList(1);
    TToken copy = *token;
    result.AddElement(&copy, true);
    message->SetElement(kElemResult, &result, true);
    return 0;
}

int32_t CMivoApp::FileTokenMessage(const TValue* file, TMessage* message, uint32_t tag) {
    std::string path;
    if (!file || file->Type() != kFileSpecValueType || !PathOfValue(*file, &path) || !message ||
        (tag != kMsgOpenDocument && tag != kMsgPrintDocument))
        return kStatusNotMyToken;
    CActor* document = OpenDocument(TFilePath(path), message, 0);
    if (!document) return 0;
    if (tag == kMsgOpenDocument) {
        ShowDocument(document);
        TFileSpec used;
        used.SetNativePath(path);
        TellFileWritten(used); // among the files used last, as from the open dialog
        return 0;
    }
    // Printing: a document that was not shown before goes again afterwards.
    const bool shown = DocumentShown(document);
    SetPrintingOnly(message, true);
    auto closeUnshown = [&] {
        if (shown) return;
        if (auto* opened = dynamic_cast<CDocument*>(document)) opened->CloseDocument();
    };
    int32_t status = 0;
    try {
        status = document->Message(message);
    } catch (...) {
        closeUnshown();
        SetPrintingOnly(message, false);
        throw;
    }
    closeUnshown();
    SetPrintingOnly(message, false);
    return status < 0 ? status : 0;
}
