/*
 * Holds the state of one PDF export: its source, the chosen conversion method with the conversion
 * session made from it, and the naming of the files to write. TakeSource finds the source and
 * feeds the request's settings to LoadSettings, which goes on to SelectMethod, where method and
 * conversion session are replaced together. GetProperty and SetProperty offer a tag to the
 * conversion session first and deal with it themselves when that is absent or refuses.
 * WriteSettings turns the state back into a record, which RememberSettings stores for a later
 * MergeRememberedSettings.
 */
#include "extensions/pdfwriter/session/pdf_session.h"

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_list.h"
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/msg_handler_interface.h"
#include "core/kernel/status_results.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/string_list.h"
#include "extensions/pdfwriter/conversion/conversion_interfaces.h"
#include "extensions/pdfwriter/document/pdf_document.h"
#include "extensions/pdfwriter/module_entry.h"
#include "extensions/pdfwriter/naming/plain_file_name.h"
#include "extensions/pdfwriter/service/pdf_export_service.h"
#include "print/handlers/print_handler.h"
#include "print/ppd/ppd_parser.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"

namespace Pdfwriter {

TClass CPDFSession::sClass(kCPDFSessionClassTag, kCObjectClassTag, 0, &CPDFSession::RegisterClass);

namespace {

uintptr_t UnhandledHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CPDFSession*>(self)->HandleUnhandled(message));
}

uintptr_t ChoosePPDHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CPDFSession*>(self)->ChoosePPDFileCommand(message));
}

void SetStringOut(TValue* out, const char* text) {
    CStr* s = CStr::Create(text);
    out->Set(s, kCStrClassTag);
    s->Release();
}

void SetStringOut(TValue* out, const CStr* text) {
    CStr* s = text ? CStr::Create(*text) : CStr::Create(static_cast<const CObject*>(nullptr), 0);
    out->Set(s, kCStrClassTag);
    s->Release();
}

// A 32-bit number of the file-number type or of any type that converts to a 32-bit integer.
int32_t NumberOf(const TValue* value) {
    if (value->Type() == kTypeFileNumber) return static_cast<int32_t>(value->payload);
    return value->GetInt32();
}

void SetBooleanElement(TRecord* record, uint32_t key, bool on) {
    TValue v;
    v.Set(kTypeBoolean, on ? 1u : 0u);
    record->SetElement(key, &v, true);
}

// Written with the file-number type, which NumberOf reads straight from the payload, so negative
// numbers survive: -1 goes in as 0xFFFFFFFF and comes out as -1.
void SetInt32Element(TRecord* record, uint32_t key, int32_t n) {
    TValue v;
    v.Set(kTypeFileNumber, static_cast<uint32_t>(n));
    record->SetElement(key, &v, true);
}

} // namespace

void CPDFSession::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgUnhandled, &UnhandledHandler);
    RegisterMessageMethod(&sClass, kMsgChoosePPDFile, &ChoosePPDHandler);
}

CPDFSession::CPDFSession(CPDFExportService* owner, TMessage* request)
    : service(owner), message(request) {
    if (service) service->CObject::AddRef();
}

CPDFSession::~CPDFSession() {
    FreeOutputProfile();
    delete ppdParser;
    if (pdfDocument) pdfDocument->Release();
    if (conversionProperties) conversionProperties->Release();
    if (conversionSession) conversionSession->Release();
    if (method) method->Release();
    if (baseName) baseName->Release();
    if (fileName) fileName->Release();
    if (service) service->CObject::Release();
    if (printHandler) printHandler->Release();
}

// The caller gets a reference to release, or null when there is no message, no settings element or
// an empty one. An element of another type throws; the reference from the lookup is released
// first, since nobody else would do it after the throw.
TRecord* CPDFSession::RequestSettings() const {
    if (!message || message->Type() == 0) return nullptr;
    TValue* settings = message->LookupElement(kElemSettings);
    if (!settings) return nullptr;
    if (settings->Type() == 0) {
        settings->Release();
        return nullptr;
    }
    if (settings->Type() != kTypeRecord) {
        settings->Release();
        ThrowError(kStatusNotRecord);
    }
    return static_cast<TRecord*>(settings);
}

// Gives a reference that the caller releases, or null. A conversion that fails counts as no
// object, so callers need the null check but no handler of their own.
CObject* CPDFSession::AcquireSourceObject() const {
    if (source.Type() == 0) return nullptr;
    // A token names its object; any other source value is asked to give one.
    CObject* object = nullptr;
    if (TToken::IsToken(&source)) {
        object = *source;
        if (object) object->AddRef();
        return object;
    }
    try {
        object = source.AcquireObject(0);
    } catch (CException* e) {
        e->Release();
        object = nullptr;
    }
    return object;
}

// Null covers a missing source object, a refused property and an empty answer alike; otherwise the
// caller owns the string.
CStr* CPDFSession::SourceText(uint32_t tag) const {
    CObject* object = AcquireSourceObject();
    if (!object) return nullptr;
    TValue text;
    const int32_t answer = object->GetProperty(tag, &text, nullptr, false);
    object->Release();
    if (answer < 0 || text.Type() == 0) return nullptr;
    return text.AcquireStr();
}

CDocument* CPDFSession::Document() const {
    CObject* object = AcquireSourceObject();
    if (!object) return nullptr;
    CDocument* document = object->Document();
    if (!document && object->IsA(kCDocumentClassTag)) document = static_cast<CDocument*>(object);
    object->Release(); // the document outlives the export that names it
    return document;
}

// The session keeps the one reference, so callers must not release the result. With create false a
// missing behaviour is not remembered as missing: the field stays null, and a later call with true
// can still make it.
CPDFDocument* CPDFSession::PDFDocument(bool create) {
    if (pdfDocument) return pdfDocument;
    CDocument* document = Document();
    if (!document) return nullptr;
    auto* found = static_cast<CPDFDocument*>(document->FindBehavior(kCPDFDocumentClassTag));
    if (found) {
        found->AddRef();
    } else if (create) {
        found = CPDFDocument::CreateFor(document); // made with the session's reference
    }
    pdfDocument = found;
    return pdfDocument;
}

IVLUnknown* CPDFSession::AcquireConversionInterface(const TGUID& iid) const {
    return conversionSession ? conversionSession->AcquireInterface(iid) : nullptr;
}

// The mode picks the slot: with several files the name is the base that numbers are appended to,
// with one it is the file's own name. The copy is made before the old string is released, so the
// session's present name may itself be passed in.
void CPDFSession::SetFileName(const CStr& name) {
    CStr*& slot = multipleFiles ? baseName : fileName;
    CStr* old = slot;
    slot = CStr::Create(name);
    if (old) old->Release();
}

CStr* CPDFSession::AcquireFileName() const {
    const CStr* name = multipleFiles ? baseName : fileName;
    return name ? CStr::Create(*name) : nullptr;
}

// True when the mode really changed. The base name is proposed the first time the mode goes on and
// is kept when it goes off, so switching back and forth does not lose a name that was set.
bool CPDFSession::SetMultipleFiles(bool on) {
    if (on == multipleFiles) return false;
    multipleFiles = on;
    if (on && !baseName) {
        // The files are named as the export proposes its file: after the document, not after
        // the part a page of a layout names ("Layout 1").
        CStr* name = ProposedFileName();
        baseName = name ? name : CStr::Create(static_cast<const CObject*>(nullptr), 0);
    }
    Changed(0, true);
    return true;
}

// A change of method drops the output folder and file name, which belonged to the old one. The new
// method is referenced before the old is released, and the new conversion session is made before
// the old one goes. Null is allowed and leaves the session without method, conversion session and
// properties. False means that the method was already chosen and nothing was reset.
bool CPDFSession::SelectMethod(IConversionMethod* chosen) {
    if (chosen == method) return false;
    ClearOutputFolder();
    if (fileName) {
        fileName->Release();
        fileName = nullptr;
    }
    if (chosen) chosen->AddRef();
    if (method) method->Release();
    method = chosen;
    IConversionSession* made = nullptr;
    if (method)
        made =
            static_cast<IConversionSession*>(method->CreateSession(this, IID_IConversionSession));
    if (conversionSession) conversionSession->Release();
    conversionSession = made;
    if (conversionProperties) conversionProperties->Release();
    // The property interface comes from the conversion session and so is replaced along with it.
    // It may be null; GetProperty and SetProperty then answer from this object's own state.
    conversionProperties =
        made ? static_cast<IVLProperty*>(made->AcquireInterface(IID_IVLProperty)) : nullptr;
    if (conversionSession) {
        TRecord* settings = nullptr;
        // Settings of the wrong type make RequestSettings throw. Here that counts as having none,
        // and ReadSettings is called with null.
        try {
            settings = RequestSettings();
        } catch (CException* e) {
            e->Release();
        }
        conversionSession->ReadSettings(settings);
        if (settings) settings->Release();
    }
    Changed(0, true);
    return true;
}

// Fills the alert's text by parameter number: 0 is the name of the wanted method, 1 the first
// usable method, 2 the reason taken from the error. A name or reason that cannot be had leaves its
// parameter unfilled, and failing to find a usable method does not stop the alert.
void CPDFSession::ReportUnusableMethod(bool named, const TGUID& wanted, CException* error) {
    if (!gApplication) return;
    TStringList strings(kStringsPDFExport, PdfwriterDomain());
    CStr* text =
        strings.GetString(named ? kStringStoredMethodUnusable : kStringNoStoredMethod, nullptr);
    if (named) {
        CStr* name = service ? service->MethodName(wanted) : nullptr;
        if (name) {
            text->ReplaceParam(name, 0);
            name->Release();
        }
    }
    if (service) {
        try {
            TempRef<IConversionMethod> first(static_cast<IConversionMethod*>(
                service->AcquireConversionMethod(nullptr, IID_IConversionMethod)));
            CStr* firstName = service->MethodName(first->ClassID());
            if (firstName) {
                text->ReplaceParam(firstName, 1);
                firstName->Release();
            }
        } catch (CException* e) {
            e->Release();
        }
    }
    if (CStr* why = error ? error->ErrorText(nullptr, 0) : nullptr) {
        text->ReplaceParam(why, 2);
        why->Release();
    }
    gApplication->PoseAlert(kAlertMethodUnusable, text, this, false);
    text->Release();
}

// Loads the naming first, then the output settings, then the method. A method that cannot be used
// ends a request that is not interactive; an interactive one shows the alert and goes on with the
// method already chosen or, without one, the first usable. When there is no usable method either,
// that last search throws in both cases.
void CPDFSession::LoadSettings(const TValue* settingsValue, bool interactive) {
    const TRecord* record = static_cast<const TRecord*>(settingsValue);
    try {
        TRecordElement multiple(record, kPropMultipleFiles);
        // Goes through SetMultipleFiles and not the field, so that switching on also proposes a
        // base name.
        if (multiple.Present()) SetMultipleFiles(multiple.value->GetBoolean());
        TRecordElement formula(record, kPropNamesByFormula);
        if (formula.Present()) namesByFormula = formula.value->GetBoolean();
        TRecordElement first(record, kPropFirstNumber);
        if (first.Present()) firstNumber = NumberOf(first.value);
    } catch (CException* e) {
        e->Release(); // a damaged naming element leaves the naming as it was
    }
    LoadOutputSettings(record);
    if (!service) return;
    TRecordElement stored(record, kPropMethodClassId);
    const bool named = stored.Present();
    TGUID wanted{};
    // The copied id serves the alert alone; the service gets the stored value itself and rejects
    // one of another type.
    if (named && stored.value->Type() == kTypeMethodClassId && stored.value->payload)
        wanted = *reinterpret_cast<const TGUID*>(stored.value->payload);
    try {
        TempRef<IConversionMethod> chosen(
            static_cast<IConversionMethod*>(service->AcquireConversionMethod(
                named ? stored.value : nullptr, IID_IConversionMethod)));
        chosen->CheckAvailable();
        SelectMethod(chosen.Get());
    } catch (CException* e) {
        if (!interactive) throw;
        ReportUnusableMethod(named, wanted, e);
        e->Release();
    }
    if (!method) {
        TempRef<IConversionMethod> first(static_cast<IConversionMethod*>(
            service->AcquireConversionMethod(nullptr, IID_IConversionMethod)));
        SelectMethod(first.Get());
    }
}

void CPDFSession::WriteSettings(uint32_t flags, TRecord* record) {
    if (!record) return;
    // The naming goes with the settings, so that a stored record brings it back.
    SetBooleanElement(record, kPropMultipleFiles, multipleFiles);
    SetBooleanElement(record, kPropNamesByFormula, namesByFormula);
    SetInt32Element(record, kPropFirstNumber, firstNumber);
    if (method) {
        TValue id;
        method->GetClassIDValue(&id);
        record->SetElement(kPropMethodClassId, &id, true);
    } else {
        // The record may come filled from earlier, as it does from RememberSettings, so an old
        // class id has to go or it would pass for this session's choice.
        record->DeleteElement(kPropMethodClassId);
    }
    if (conversionSession) conversionSession->WriteSettings(flags, record);
    WriteOutputSettings(flags, record);
}

// Three sources in falling rank: what the request gives, then the remembered preferences, then the
// naming kept in the source's document. An element is filled in when the merged record lacks it,
// so a later source does not override an earlier one. A request that brings a first number of 5
// keeps the 5 even if the preferences hold 1.
void CPDFSession::MergeRememberedSettings(TMessage* request) {
    if (!request) return;
    TRecord merged(0);
    TRecordElement given(request, kElemSettings);
    if (given.Present()) merged.Set(given.value, true);
    bool changed = false;
    TValue remembered;
    CPropertyDict* preferences = gApplication ? gApplication->UIPreferences() : nullptr;
    if (preferences &&
        preferences->GetProperty(kPrefRememberedSettings, &remembered, nullptr, false) >= 0 &&
        remembered.Type() == kTypeRecord) {
        const int32_t count = TValueList::CountOf(&remembered);
        for (int32_t i = 1; i <= count; ++i) {
            uint32_t key = static_cast<TRecord&>(remembered).NthKey(i);
            TRecordElement mine(&merged, key);
            if (mine.Present()) continue;
            TValue* element = static_cast<TRecord&>(remembered).LookupElement(key);
            if (!element) continue;
            merged.SetElement(key, element, true);
            element->Release();
            changed = true;
        }
    }
    // The naming the source's document keeps fills what the settings still lack.
    if (auto* document = dynamic_cast<CMivoDocument*>(Document())) {
        // The multiple-files flag has one tag in the settings record and another in the document;
        // the other two share theirs.
        const std::pair<uint32_t, uint32_t> naming[] = {{kPropMultipleFiles, kDocPropMultipleFiles},
                                                        {kPropNamesByFormula, kPropNamesByFormula},
                                                        {kPropFirstNumber, kPropFirstNumber}};
        for (const auto& [element, property] : naming) {
            TRecordElement mine(&merged, element);
            if (mine.Present()) continue;
            TValue kept;
            if (!document->HasOwnDocuProperty(property) ||
                document->GetDocuPropertyOrDefault(property, &kept) < 0 || kept.Type() == 0)
                continue;
            merged.SetElement(element, &kept, true);
            changed = true;
        }
    }
    // The request is written to when something was added and otherwise left alone; TakeSource then
    // reads the result through RequestSettings.
    if (changed) request->SetElement(kElemSettings, &merged, true);
}

void CPDFSession::RememberSettings() {
    // The settings are kept among the user-interface preferences, which keep every value.
    CPropertyDict* preferences = gApplication ? gApplication->UIPreferences() : nullptr;
    if (!preferences) return;
    TRecord record(0);
    TValue old;
    // Starting from the stored record keeps those of its elements that this session does not
    // write.
    if (preferences->GetProperty(kPrefRememberedSettings, &old, nullptr, false) >= 0 &&
        old.Type() == kTypeRecord)
        record.Set(&old, true);
    WriteSettings(0x20, &record);
    preferences->SetProperty(kPrefRememberedSettings, &record, nullptr);
    // The document keeps its own naming.
    if (auto* document = dynamic_cast<CMivoDocument*>(Document())) {
        TValue on;
        on.Set(kTypeBoolean, multipleFiles ? 1u : 0u);
        document->SetDocuProperty(kDocPropMultipleFiles, &on);
        TValue formula;
        formula.Set(kTypeBoolean, namesByFormula ? 1u : 0u);
        document->SetDocuProperty(kPropNamesByFormula, &formula);
        TValue first;
        first.Set(kTypeInt32, static_cast<uint32_t>(firstNumber));
        document->SetDocuProperty(kPropFirstNumber, &first);
    }
}

void CPDFSession::SetSource(const TValue* value) {
    if (!value || value->Type() == 0) ThrowError(kStatusMissing);
    source.Set(const_cast<TValue*>(value), true);
    FindPrintHandler();
}

// The request's own source wins; without one the selection's print targets are taken, and the last
// of them becomes the source. The source has to be set before the merge, which asks the source's
// document for its naming, and the merge has to come before RequestSettings, which would otherwise
// miss the remembered settings.
void CPDFSession::TakeSource(bool interactive) {
    TRecordElement given(message, kElemSource);
    if (given.Present()) {
        SetSource(given.value);
    } else {
        // The selection itself answers, through the targeteer's token.
        const TToken& selection = gSelTargeteer.TargetPiece();
        if (!*selection) ThrowError(kStatusNotAvailable);
        const int32_t answer = selection.GetProperty(kPropPrintTargets, &targetList, 0, false);
        if (answer < 0) ThrowError(answer);
        targetListTaken = true;
        const int32_t count = targetList.ElementCount();
        if (count > 0) {
            TValue* last = targetList.NthElement(count);
            TValue* chosen = last;
            TValue* inner = nullptr;
            // A target may be a record that wraps the real value; a record without that element is
            // taken as it is.
            if (last && last->Type() == kTypeRecord) {
                inner = static_cast<TRecord*>(last)->LookupElement(kElemTargetValue);
                if (inner) chosen = inner;
            }
            try {
                if (chosen) SetSource(chosen);
            } catch (...) {
                // The lookups gave references of their own, which have to be released on the
                // failing way as well.
                if (inner) inner->Release();
                if (last) last->Release();
                throw;
            }
            if (inner) inner->Release();
            if (last) last->Release();
        }
    }
    if (interactive) MergeRememberedSettings(message);
    TRecord* settings = RequestSettings();
    try {
        LoadSettings(settings, interactive);
    } catch (...) {
        if (settings) settings->Release();
        throw;
    }
    if (settings) settings->Release();
}

// Both the numbered names and those from a formula pass through here, so the reduction to a plain
// file name applies to either.
void CPDFSession::FileInFolder(const TDirSpec& folder, const CStr& name, TFileSpec* out) {
    const std::string plain = ReduceToPlainFileName(name.ToUTF8());
    CStr* reduced = CStr::Create(plain.c_str());
    out->Set(folder, *reduced, 1);
    reduced->Release();
}

// With several files and no formula, a call uses up one number. For a base name "Plan", a counter
// at 3 and the extension "pdf", the name handed to FileInFolder is "Plan3.pdf", and the next call
// gives "Plan4.pdf". In single-file mode the same file is answered again, and neither that mode
// nor the formula moves the counter.
void CPDFSession::NextOutputFile(TFileSpec* out) {
    if (!out) ThrowError(kStatusMissing);
    if (!multipleFiles) {
        *out = outputFile;
        return;
    }
    if (namesByFormula) {
        FormulaOutputFile(out);
        return;
    }
    CStr* name =
        baseName ? CStr::Create(*baseName) : CStr::Create(static_cast<const CObject*>(nullptr), 0);
    CStr number(counter);
    ++counter;
    name->Concat(number);
    TValue extension;
    // Asked through GetProperty, so that the conversion session can give its own extension before
    // kPDFExtension is used.
    GetProperty(kPropFileExtension, &extension, nullptr, false);
    if (CStr* text = extension.Type() ? extension.AcquireStr() : nullptr) {
        if (!text->IsEmpty()) {
            name->Concat('.');
            name->Concat(*text);
        }
        text->Release();
    }
    try {
        FileInFolder(outputFolder, *name, out);
    } catch (...) {
        name->Release();
        throw;
    }
    name->Release();
}

// The name is the result of a formula that the document's PDF behaviour refers to by number,
// calculated at that behaviour's formula address and turned into text. Number 0 means that there
// is no formula and throws. So does a missing behaviour, although GetProperty answers that state
// as an empty formula.
void CPDFSession::FormulaOutputFile(TFileSpec* out) {
    CPDFDocument* document = PDFDocument(false);
    if (!document || document->FormulaNumber() == 0) ThrowError(kStatusNoFileNameFormula);
    CCalculator* service = CCalculator::Service();
    if (!service) ThrowError(kStatusMissing);
    CCalcInterface* calc = CCalculator::CalcInterface(document);
    if (!calc) ThrowError(kStatusMissing);
    // The list field can hold a marker for "not looked up", which is distinct from null. The list
    // is made then, and if the marker is still there afterwards, null takes its place so that it
    // is not used as a pointer to a list.
    if (calc->FormulaListField() == CCalcInterface::kFormulaListNotLookedUp)
        calc->MakeFormulaList(0);
    CFormulaList* list = calc->FormulaListField();
    if (list == CCalcInterface::kFormulaListNotLookedUp) list = nullptr;
    TValue value;
    const int32_t answer =
        service->CalcFormula(TAddress(list, static_cast<uint32_t>(document->FormulaNumber())),
                             document->FormulaAddress(), &value);
    if (answer < 0) ThrowError(answer);
    auto* items = dynamic_cast<CMivoDocument*>(document->Document());
    TValue* text = TArithmetic::ConvertToText(&value, items ? items->ScanControlChars() : nullptr);
    CStr* name = text ? text->AcquireStr() : nullptr;
    if (text) text->Release();
    if (!name) name = CStr::Create(static_cast<const CObject*>(nullptr), 0);
    try {
        FileInFolder(outputFolder, *name, out);
    } catch (...) {
        name->Release();
        throw;
    }
    name->Release();
}

// Puts the summary together from numbered strings in a fixed order: source name, page range,
// method, layout choice and the flags that are on. The caller owns the returned string. Settings
// of the wrong type count as no settings, so the summary is still made.
CStr* CPDFSession::SummaryText() {
    TStringList strings(kStringsSummary, PdfwriterDomain());
    CStr* text = strings.GetString(1, nullptr);
    if (CStr* name = SourceText(kPropSourceName)) {
        text->ReplaceParam(name, 0);
        name->Release();
    }
    TRecord* settings = nullptr;
    try {
        settings = RequestSettings();
    } catch (CException* e) {
        e->Release();
    }
    // Pages are read as 16-bit numbers, and the lowest of these is set aside to mean that no page
    // was given.
    constexpr int32_t kMissingPage = -32768;
    int32_t firstPage = kMissingPage;
    int32_t lastPage = kMissingPage;
    {
        TRecordElement first(settings, kPropFirstPage);
        if (first.Present()) firstPage = first.value->GetInt16();
        TRecordElement last(settings, kPropLastPage);
        if (last.Present()) lastPage = last.value->GetInt16();
    }
    if (firstPage != kMissingPage || lastPage != kMissingPage) {
        // First 3 and last 3 give piece 2, while 3 and 7 give piece 5. With just a last page it is
        // piece 3, with just a first page piece 4.
        int32_t piece = 5;
        if (firstPage != kMissingPage && firstPage == lastPage)
            piece = 2;
        else if (firstPage == kMissingPage)
            piece = 3;
        else if (lastPage == kMissingPage)
            piece = 4;
        CStr* range = strings.GetString(piece, nullptr);
        CStr from(firstPage);
        CStr to(lastPage);
        range->ReplaceParam(&from, 0);
        range->ReplaceParam(&to, 1);
        text->Concat(*range);
        range->Release();
    }
    if (method && service) {
        CStr* line = strings.GetString(6, nullptr);
        if (CStr* name = service->MethodName(method->ClassID())) {
            line->ReplaceParam(name, 0);
            name->Release();
        }
        text->Concat(*line);
        line->Release();
        if (conversionSession) conversionSession->Describe(text);
    }
    CStr* seven = strings.GetString(7, nullptr);
    text->Concat(*seven);
    seven->Release();
    bool layout = false;
    bool crop = false;
    {
        TRecordElement element(settings, kPropLayoutPages);
        layout = element.Present() && element.value->GetBoolean();
        TRecordElement marks(settings, kPropPrintMarks);
        crop = marks.Present() && marks.value->GetBoolean();
    }
    CStr* eight = strings.GetString(8, nullptr);
    CStr* choice = strings.GetString(layout ? 15 : 14, nullptr);
    eight->ReplaceParam(choice, 0);
    choice->Release();
    text->Concat(*eight);
    eight->Release();
    const uint32_t flagTags[3] = {kPropPrintFlagA, kPropPrintFlagB, kPropPrintFlagC};
    // The flags take strings 10, 11 and 12 in the order of the array, so reordering it would swap
    // their lines; the print marks below take 13.
    for (int i = 0; i < 3; ++i) {
        TRecordElement element(settings, flagTags[i]);
        if (element.Present() && element.value->GetBoolean()) {
            CStr* line = strings.GetString(10 + i, nullptr);
            text->Concat(*line);
            line->Release();
        }
    }
    if (crop) {
        CStr* line = strings.GetString(13, nullptr);
        text->Concat(*line);
        line->Release();
    }
    if (settings) settings->Release();
    return text;
}

// Just kStatusRefused from the conversion session passes the question on; another failure is
// final. Tags that do not fit the naming mode are refused: the first number, for one, needs
// several files that are not named by formula. A null out asks for the status alone, which
// kPropPPDFile does not give.
int32_t CPDFSession::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (conversionProperties) {
        const int32_t answer = conversionProperties->GetProperty(tag, out, parameter, flag);
        if (answer != kStatusRefused) return answer;
    }
    if (!parameter) {
        switch (tag) {
        case kPropSummary:
            if (out) {
                CStr* text = SummaryText();
                out->Set(text, kCStrClassTag);
                text->Release();
            }
            return kStatusPropertyAdded;
        case kPropSource:
            // The source is answered once targets were taken from the selection; setting it
            // through SetSource does not raise this flag.
            if (!targetListTaken) return kStatusNotAvailable;
            if (out) out->Set(&source, true);
            return 0;
        case kPropMethodTag:
            if (!method) break;
            if (out) out->Set(kTypeMethodTag, method->MethodTag());
            return kStatusPropertyAdded;
        case kPropNamesByFormula:
            if (!multipleFiles) return kStatusRefused;
            if (out) out->Set(kTypeBoolean, namesByFormula ? 1u : 0u);
            return 0;
        case kPropFirstNumber:
            if (!multipleFiles || namesByFormula) return kStatusRefused;
            if (out) out->Set(kTypeFileNumber, static_cast<uint32_t>(firstNumber));
            return 0;
        case kPropPPDFile:
            if (!out || !ppdFile.Valid()) break;
            SetStringOut(out, ppdFile.NativePath().c_str());
            return kStatusPropertyAdded;
        case kPropMethodTags:
            return service ? service->GetProperty(tag, out, nullptr, flag) : kStatusRefused;
        case kPropTitle: {
            // The chosen pages of the selection, or one object by its name.
            if (!out) return kStatusPropertyAdded;
            TStringList strings(kStringsPDFExport, PdfwriterDomain());
            CStr* text = strings.GetString(
                targetListTaken ? kStringTitleOfSelection : kStringTitleOfObject, nullptr);
            if (!targetListTaken) {
                CStr* name = SourceText(kPropSourceName);
                CStr none;
                text->ReplaceParam(name ? name : &none, 0);
                if (name) name->Release();
            }
            SetStringOut(out, text);
            text->Release();
            return kStatusPropertyAdded;
        }
        case kPropMethodClassId:
            if (!method) break;
            if (out) method->GetClassIDValue(out);
            return 0;
        case kPropBaseName:
            if (!multipleFiles || namesByFormula) return kStatusRefused;
            if (out) SetStringOut(out, baseName);
            return 0;
        case kPropFileExtension:
            if (out) SetStringOut(out, kPDFExtension);
            return kStatusPropertyAdded;
        case kPropFileNameFormula: {
            if (!multipleFiles || !namesByFormula) return kStatusRefused;
            // Reading never makes the behaviour: without one the formula is empty.
            CPDFDocument* document = PDFDocument(false);
            return document ? document->GetProperty(tag, out, nullptr, flag) : 0;
        }
        default:
            break;
        }
    }
    // Every other property belongs to the print job, which only a running export has.
    return kStatusRefused;
}

// The cases leave their status in result. Above 0 is taken as a change and leads to the general
// Changed call at the end, while setting a value already held gives 0 and skips it. The source is
// different: it is stored without a comparison, announced under its own tag and returned at once.
int32_t CPDFSession::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (conversionProperties) {
        const int32_t answer = conversionProperties->SetProperty(tag, value, parameter);
        if (answer != kStatusRefused) return answer;
    }
    int32_t result = kStatusRefused;
    if (!parameter) {
        switch (tag) {
        case kPropSource:
            SetSource(value);
            Changed(kPropSource, true);
            return kStatusChanged;
        case kPropMultipleFiles:
            result = SetMultipleFiles(value && value->GetBoolean()) ? kStatusChanged : 0;
            break;
        case kPropNamesByFormula: {
            const bool on = value && value->GetBoolean();
            if (on == namesByFormula) return 0;
            namesByFormula = on;
            Changed(kPropNamesByFormula, true);
            result = kStatusChanged;
            break;
        }
        case kPropFirstNumber: {
            // The number can be set while files are numbered; without a value it goes back to 1.
            if (!multipleFiles || namesByFormula) return kStatusRefused;
            const int32_t n = value ? NumberOf(value) : 1;
            if (n == firstNumber) return 0;
            firstNumber = n;
            result = kStatusChanged;
            break;
        }
        case kPropMethodClassId: {
            try {
                if (!service) ThrowError(kStatusNoConversionMethod);
                TempRef<IConversionMethod> chosen(static_cast<IConversionMethod*>(
                    service->AcquireConversionMethod(value, IID_IConversionMethod)));
                // Checked before SelectMethod, so that a method that cannot run leaves the present
                // one in place.
                chosen->CheckAvailable();
                result = SelectMethod(chosen.Get()) ? kStatusChanged : 0;
            } catch (CException* e) {
                e->SetTaskTag(kTaskSelectMethod);
                throw;
            }
            break;
        }
        case kPropBaseName: {
            if (!multipleFiles || namesByFormula) return kStatusRefused;
            CStr* text = value ? value->AcquireStr() : nullptr;
            if (!text) text = CStr::Create(static_cast<const CObject*>(nullptr), 0);
            if (baseName && baseName->Equal(*text, 0)) {
                text->Release();
                return 0;
            }
            if (baseName) baseName->Release();
            baseName = text;
            result = kStatusChanged;
            break;
        }
        case kPropFileNameFormula: {
            if (!multipleFiles || !namesByFormula) return kStatusRefused;
            // Writing may make the behaviour, unlike reading, because the formula needs a place in
            // the document.
            CPDFDocument* document = PDFDocument(true);
            if (!document) return kStatusRefused;
            result = document->SetProperty(tag, value, nullptr);
            break;
        }
        default:
            break;
        }
    }
    if (result > 0) Changed(0, true);
    return result;
}

// Passes the message on to the conversion session, if that has a message handler. An answer above
// 0 is taken as a change: it is announced, and the sender gets 0. Zero and failures are returned
// as they are.
int32_t CPDFSession::HandleUnhandled(TMessage* request) {
    TempRef<IVLMsgHandler> handler;
    if (conversionSession)
        handler.Attach(
            static_cast<IVLMsgHandler*>(conversionSession->AcquireInterface(IID_IVLMsgHandler)));
    if (!handler) return kStatusNotHandled;
    const int32_t answer = handler->HandleMessage(request ? request->MessageTag() : 0, request);
    handler.Clear();
    if (answer > 0) {
        Changed(0, true);
        return 0;
    }
    return answer;
}

int32_t CPDFSession::ChoosePPDFileCommand(TMessage*) {
    // Only a running print job in separation mode has a printer description to choose.
    return kStatusNotAvailable;
}

} // namespace Pdfwriter
