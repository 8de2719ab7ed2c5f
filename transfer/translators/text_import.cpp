/*
 * Carries the steps that text import translators share while they answer a translate request. The
 * request's three format options are read and folded into option bits, the target is turned into
 * its document, a component can be made there, and a clone of the request goes to the text as a
 * set-data message. SendImportSetData sends through SendWithStyleNoticesHeld, whose local guard
 * holds the document and its style notices until the receiver has answered. The functions keep no
 * state of their own between calls.
 */
#include "transfer/translators/text_import.h"

#include "components/component_list/component_list.h"
#include "text/styles/text_styles.h"
#include "core/collections/property_dict.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/mivo_docu_translator.h"

namespace {

// The set-data message's target and import kind (its data: kElemSetDataValue).
constexpr uint32_t kElemSetDataTarget = 0x0003B017;
constexpr uint32_t kElemImportKind = 0x0007D1D7;

} // namespace

void RegisterTranslatorClass(TClass* translatorClass, TTranslatorMaker make,
                             TTranslateHandler translate) {
    const int32_t maker = RegisterMaker(translatorClass->tag, make);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    CObject::RegisterMessageMethod(translatorClass, kMsgTranslate, translate);
}

TToken ImportTargetDocument(const TToken& target) {
    CObject* object = target.Object();
    CObject* document = object ? object->Document() : nullptr;
    return TToken(document ? document : object, nullptr);
}

uint32_t TextImportOptionBits(int8_t charFormat, int8_t paraFormat, int8_t styleSheet) {
    uint32_t bits = kTextImportAll;
    // A negative option leaves its bit as it stands. With character and paragraph formatting both
    // 0 and the style sheet 1, the bits go from 7 to 5 to 1, and then to 0 because no formatting
    // is left for the style sheet to serve.
    auto apply = [&](int8_t option, uint32_t bit) {
        if (option > 0) bits |= bit;
        if (option == 0) bits &= ~bit;
    };
    apply(charFormat, kTextImportCharFormat);
    apply(paraFormat, kTextImportParaFormat);
    if (styleSheet >= 0) {
        if (bits & (kTextImportCharFormat | kTextImportParaFormat))
            apply(styleSheet, kTextImportStyleSheet);
        else
            bits &= ~kTextImportStyleSheet;
    }
    return bits;
}

uint32_t ReadTextImportOptions(TMessage* request, CObject* asker, bool fromFile) {
    int8_t charFormat, paraFormat, styleSheet;
    auto read = [&] {
        charFormat = RequestBoolean(request, kElemImportCharFormat);
        paraFormat = RequestBoolean(request, kElemImportParaFormat);
        styleSheet = RequestBoolean(request, kElemImportStyleSheet);
    };
    // The first read finds what the request already carries; the question gets the same request,
    // so the second read picks up the answers.
    read();
    if (fromFile && (charFormat < 0 || paraFormat < 0 || styleSheet < 0)) {
        try {
            if (gApplication) gApplication->AskUser(kQuestionTextImportOptions, asker, request);
        } catch (CException* e) {
            // A cancel must reach the caller and end the import. Other failures of the question
            // are released here, and the options that are still absent keep their default bits.
            if (dynamic_cast<CCancelException*>(e)) throw;
            e->Release();
        }
        read();
    }
    return TextImportOptionBits(charFormat, paraFormat, styleSheet);
}

RClusterItem CreateImportComponent(CMivoDocument* document, uint32_t classTag, const CStr* name) {
    auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    if (!list) return RClusterItem();
    RClusterItem made = list->CreateComponent(document, classTag, 0, nullptr, nullptr, nullptr);
    if (!*made) return RClusterItem();
    const int32_t index = list->IndexOfItem(made);
    // The component exists by now, so a name that is refused costs just the name; a cancel still
    // passes through.
    if (name && !name->IsEmptyOrWhite() && index > 0) try {
            list->SetComponentName(index, *name);
        } catch (CException* e) {
            if (dynamic_cast<CCancelException*>(e)) throw;
            e->Release();
        }
    return made;
}

int32_t SendImportSetData(TMessage* request, TToken* to, TToken* value, int16_t kind,
                          CMivoDocument* document, bool newText) {
    if (!to || !to->Object()) ThrowError(kStatusNotADocument);
    // The clone takes the changes, so the caller's request keeps its own tag and elements.
    TempRef<TMessage> m(static_cast<TMessage*>(request->Clone(nullptr, kMsgSetData, 0u)));
    m->SetElement(kElemSetDataTarget, to, true);
    m->SetElement(kElemSetDataValue, value, true);
    // The cast through uint16_t stops sign extension: a kind of -1 is stored as 0xFFFF, not as a
    // word with all its bits set.
    TValue kindValue(kTypeInt16, uintptr_t(static_cast<uint16_t>(kind)));
    m->SetElement(kElemImportKind, &kindValue, true);
    if (newText) {
        TValue made(kTypeBoolean, uintptr_t(1));
        m->SetElement(kElemSetDataIntoNewText, &made, true);
    }
    return SendWithStyleNoticesHeld(document, to->Object(), m.Get());
}

int32_t SendWithStyleNoticesHeld(CMivoDocument* document, CObject* receiver, TMessage* message) {
    struct THold {
        CMivoDocument* document;
        explicit THold(CMivoDocument* held) : document(held) {
            if (!document) return;
            document->ZombieHold();
            document->SuspendStyleNotifications();
            if (CTextStyles* styles = document->TextStyles()) styles->SuspendStyleListNotis();
        }
        ~THold() {
            if (!document) return;
            // The receiver may end the document while it handles the message. The hold taken first
            // keeps the object there to be tested, so ZombieFree has to come last.
            if (CObject::TestZombie(document)) document->ResumeStyleNotifications();
            CObject::ZombieFree(document);
        }
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;
    } hold(document);
    // The guard lets go when this returns and also when the receiver throws.
    return int32_t(receiver->Message(message));
}
