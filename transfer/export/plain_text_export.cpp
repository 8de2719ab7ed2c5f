/*
 * Writes the text of a selection or component as plain text, to a new file or to a stream the
 * caller gives. The translate message ends in Export, which checks source and target, settles the
 * encoding and picks one of two kinds of text access, each with its own export routine. Both
 * routines pass characters through one shared work buffer to WriteChars, which converts them and
 * sets the line ends, and both put the footnotes after the main text. Encoding, mark and the
 * given-stream flag are members the writers read, so they must be set before writing starts. The
 * options half keeps the numbered encoding choices in record and preferences.
 */
#include "transfer/export/plain_text_export.h"

#include "core/collections/property_dict.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "core/strings/unicode_conversion.h"
#include "components/kernel/mivo_component.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "storage/item_containers/task_progress.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"
#include "transfer/files/file_spec.h"
#include "transfer/text_export/text_access.h"
#include "transfer/text_export/text_export.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "transfer/translators/text_translator.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

TClass CPlainTextExport::sClass(kCPlainTextExportClassTag, kCTranslatorClassTag, 0,
                                &CPlainTextExport::RegisterClass);

namespace {

// The options' converter names, whose display names the dialog shows.
constexpr const char* kNameUTF8Mark = "UTF-8-BOM";
constexpr const char* kNameUTF8 = "UTF-8";
constexpr const char* kNameUTF16Mark = "UTF-16-BOM";
constexpr const char* kNameUTF16 = "UTF-16";
constexpr const char* kNameWinLatin1 = "ibm-5348_P100-1997";
constexpr const char* kNameMacRoman = "macos-0_2-10.2";
// The program's own UTF-16, as the converters read the work buffer.
constexpr const char* kWorkBufferEncoding = "UTF-16";
// The progress title (list 1800, string 3) and the option summary (list 1801, string 5).
constexpr int16_t kStrListExportTitles = 1800;
constexpr int32_t kStrExportProgressTitle = 3;
constexpr int16_t kStrListExportSummaries = 1801;
constexpr int32_t kStrPlainTextSummary = 5;
// The flags of the translate message: what the source is, and the kinds of target.
constexpr uint16_t kTargetKinds = kMatchTargetFile | kMatchTargetObject;
// Sizes of the work buffer.
constexpr uint32_t kWorkBufferBytes = kPlainTextPieceChars * sizeof(char16_t);
constexpr char16_t kCarriageReturn = 0x0D;
constexpr char16_t kLineFeed = 0x0A;
constexpr char16_t kSpace = 0x20;

// The translate message's parameters as its handler declares them.
// Two elements of the message the export does not use, declared as every export declares them.
constexpr uint32_t kElemTranslateUnusedA = 0x7D2E7;
constexpr uint32_t kElemTranslateUnusedB = 0x7D2D7;

// The status goes through uint32_t so that a negative one is not sign-extended where uintptr_t is
// wider than 32 bits.
uintptr_t PlainTextTranslateHandler(CObject* self, TMessage* message, uint16_t flags,
                                    TValue* sourceToken, TFileSpec* file, CObject* stream,
                                    uint32_t targetType, bool, bool) {
    return static_cast<uint32_t>(static_cast<CPlainTextExport*>(self)->Export(
        message, flags, sourceToken, file, stream, targetType));
}

CObject* MakePlainTextExport(uintptr_t registry) {
    return new CPlainTextExport(reinterpret_cast<CBaseTranslators*>(registry));
}

// A record's element as a number; `none` when it is absent or empty.
int32_t PlainTextNumber(const TRecord* record, uint32_t key, int32_t none) {
    if (!record) return none;
    TempRef<TValue> value(record->LookupElement(key));
    if (!value || value->IsEmpty()) return none;
    return value->GetIndex();
}

// The user-interface preference of the option, 0 when none is kept.
int32_t PreferredOption() {
    // Zero can stand for "none kept" because option numbers start at 1.
    CPropertyDict* preferences = gApplication ? gApplication->UIPreferences() : nullptr;
    if (!preferences) return 0;
    TValue value;
    if (preferences->GetDictProperty(kElemPlainTextOption, &value) < 0 || value.IsEmpty()) return 0;
    return value.GetIndex();
}

// The source's object: the token's object.
CObject* TokenObject(const TValue* token) {
    return token && TToken::IsToken(token) ? static_cast<const TToken*>(token)->Object() : nullptr;
}

// Whether a selection names one object.
bool SingleSelection(CSelection* selection) {
    TValue selected;
    selection->GetSelectionToken(&selected);
    // A token that is not a list stands for one object; a list must hold exactly one element, so
    // an empty list is refused as well.
    if (selected.Kind() != kKindList) return true;
    return static_cast<const TValueList&>(selected).ElementCount() == 1;
}

// The text access of a selection or component (one reference), null when it has none.
ISorvexTextAccess* AcquireTextAccessOf(CObject* source) {
    if (!source->IsA(kCSelectionClassTag) && !source->IsA(kCMivoComponentClassTag)) return nullptr;
    TValue answer;
    if (source->GetProperty(kPropTextAccess, &answer, nullptr, false) < 0 || answer.IsEmpty())
        return nullptr;
    return static_cast<ISorvexTextAccess*>(answer.AcquireInterface(IID_ISorvexTextAccess));
}

// The source's sequential text access (one reference), null when it has none.
CTextAccess* AcquireSequentialAccessOf(CObject* source) {
    TValue answer;
    if (source->GetProperty(kCTextAccessClassTag, &answer, nullptr, false) < 0) return nullptr;
    CObject* object = answer.ObjectPayload();
    if (!CObject::IsA(object, kCTextAccessClassTag)) return nullptr;
    // The reference `answer` holds ends with this function, so the caller gets one of its own.
    object->AddRef();
    return static_cast<CTextAccess*>(object);
}

// The progress title: the source's name put into the title text; null without a name.
CStr* ProgressTitle(CObject* source) {
    TValue name;
    if (source->GetProperty(kPropExportSourceName, &name, nullptr, false) < 0 || name.IsEmpty())
        return nullptr;
    TempRef<CStr> text(name.AcquireStr());
    if (!text) return nullptr;
    CStr* title = ResGetString(kStrListExportTitles, kStrExportProgressTitle, nullptr,
                               static_cast<CDomain*>(nullptr));
    if (title) title->ReplaceParam(text.Get(), 0);
    return title;
}

} // namespace

void CPlainTextExport::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakePlainTextExport);
    // The registry is the one argument MakePlainTextExport receives.
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgTranslate, &PlainTextTranslateHandler);
    // These declarations follow the order and sizes of PlainTextTranslateHandler's arguments after
    // `self` and `message`: a 2-byte flag word, three pointers, a 4-byte type and two booleans.
    // Change both together, or the handler reads its arguments wrongly.
    AddParameter(&sClass, at, kElemTranslateFlags, kTypeUInt16, kParamOptional, 2, 0);
    AddParameter(&sClass, at, kElemTranslateSourceToken, kElementItself, kParamOptional,
                 sizeof(void*), 0);
    AddParameter(&sClass, at, kElemTranslateTargetFile, kFileSpecPointerType, kParamOptional,
                 sizeof(void*), 0);
    AddParameter(&sClass, at, kElemTranslateTargetObject, kTypeStreamPtr, kParamOptional,
                 sizeof(void*), 0);
    AddParameter(&sClass, at, kElemTranslateTargetType, kTypeTag, kParamOptional, 4, 0);
    AddParameter(&sClass, at, kElemTranslateUnusedA, kTypeBoolean, kParamOptional, 1, 0);
    AddParameter(&sClass, at, kElemTranslateUnusedB, kTypeBoolean, kParamOptional, 1, 0);
}

CPlainTextExport::CPlainTextExport(CBaseTranslators* registry) : CTranslator(registry) {
    try {
        workBuffer = static_cast<char16_t*>(Malloc(kWorkBufferBytes, kAllocThrow));
        encodingNames = new CStrList();
        TempRef<IVLUnknown> unicode(AcquireUnicodeService(IID_IVLUnknown));
        if (!unicode) ThrowError(kStatusMissing);
        TempRef<Sorvex::IUnicodeConversion> service;
        service.AcquireChecked(unicode.Get(), IID_IUnicodeConversion);
        conversion = service.Forget();
        // The order of these calls gives the options their numbers, 1 for UTF-8 with mark up to 6
        // for Mac Roman. Records and preferences keep the number, not the encoding, so a new
        // option put in between would change what kept numbers mean.
        AddOption(kNameUTF8Mark, kPlainTextUTF8, true);
        AddOption(kNameUTF8, kPlainTextUTF8, false);
        AddOption(kNameUTF16Mark, kPlainTextUTF16, true);
        AddOption(kNameUTF16, kPlainTextUTF16, false);
        AddOption(kNameWinLatin1, kPlainTextWinLatin1, false);
        AddOption(kNameMacRoman, kPlainTextMacRoman, false);
        const uint16_t system = gSystemEncoding;
        // The system's encoding becomes option 7 when it is not one of the four above.
        if (system != kPlainTextUTF8 && system != kPlainTextMacRoman &&
            system != kPlainTextWinLatin1 && system != kPlainTextUTF16) {
            TempRef<CStr> name;
            try {
                name.Attach(conversion->EncodingToConverterName(system));
            } catch (CException* e) {
                // A system encoding without a converter just leaves this option out; the exporter
                // is still made.
                e->Release();
            }
            if (name) {
                const std::string text = name->ToUTF8();
                AddOption(text.c_str(), system, false);
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so what was acquired
        // so far is given back here.
        if (conversion) conversion->Release();
        conversion = nullptr;
        if (encodingNames) encodingNames->Release();
        encodingNames = nullptr;
        CleanFree(&workBuffer);
        throw;
    }
}

CPlainTextExport::~CPlainTextExport() {
    options.clear();
    if (encodingNames) encodingNames->Release();
    CleanFree(&workBuffer);
    if (converterName) converterName->Release();
    if (conversion) conversion->Release();
}

// Adds to encodingNames and options in step: the name at 1-based position n belongs to options[n -
// 1]. Anything that adds to one list must add to the other. Without a display name the converter's
// own name is shown.
void CPlainTextExport::AddOption(const char* name, uint16_t optionEncoding, bool mark) {
    const CStr converter(name);
    TempRef<CStr> display(conversion->ConverterDisplayName(&converter));
    encodingNames->InsertBefore(encodingNames->Count() + 1, display ? *display.Get() : converter);
    options.push_back({optionEncoding, static_cast<uint8_t>(mark ? 1 : 0)});
}

int32_t CPlainTextExport::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    if (tag == kPropPlainTextEncodingNames) {
        if (out) out->Set(encodingNames, kCStrListClassTag);
        return 0;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

uint16_t CPlainTextExport::SelectedByUser(bool selected, CObject* target, uint32_t kind,
                                          const TRecord* record, const TMatchParams*) {
    if (!selected) {
        // The target is kept without a reference, so it has to be dropped here when the user turns
        // to another translator.
        summaryTarget = nullptr;
        return 0;
    }
    summaryTarget = target;
    UpdateOptionSummary(record, kind);
    return 1;
}

void CPlainTextExport::OptionsDialog(TRecord* record) {
    // When the dialog is cancelled or fails, the exception leaves here and the shown summary stays
    // as it was.
    AskOptions(record, true);
    UpdateOptionSummary(record, 0);
}

void CPlainTextExport::SetEncoding(uint16_t value, bool mark) {
    encoding = value;
    byteOrderMark = mark;
}

void CPlainTextExport::ReadOptions(const TRecord* record, bool usePreferences) {
    // The starting point, which stays when neither the record nor, if asked for, the preferences
    // name an option.
    SetEncoding(kPlainTextUTF8, true);
    int32_t number = PlainTextNumber(record, kElemPlainTextOption, 0);
    // PlainTextNumber answers 0 both for an absent element and for a kept 0. This second look
    // tells them apart: a 0 in the record goes on to OptionAt and is refused, while an absent one
    // may fall back on the preferences.
    const bool inRecord = record && [&] {
        TempRef<TValue> value(record->LookupElement(kElemPlainTextOption));
        return value && !value->IsEmpty();
    }();
    if (!inRecord) {
        if (!usePreferences) return;
        number = PreferredOption();
        if (number == 0) return;
    }
    bool mark = false;
    // For example number 3 gives UTF-16 with mark.
    const uint16_t chosen = OptionAt(number, &mark);
    SetEncoding(chosen, mark);
}

uint16_t CPlainTextExport::OptionAt(int32_t number, bool* mark) const {
    // Numbers come from records and preferences, so they are checked against the list before they
    // index it.
    if (number < 1 || number > OptionCount()) ThrowError(kStatusBadParameter);
    const TOption& option = options[static_cast<size_t>(number - 1)];
    if (mark) *mark = option.mark != 0;
    return option.encoding;
}

// The reverse of OptionAt: UTF-16 without mark gives 4. A pair that is not in the list, such as
// Windows Latin 1 with mark, gives 1, so the answer can be used as a list position without a test.
int32_t CPlainTextExport::OptionIndex(uint16_t optionEncoding, bool mark) const {
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].encoding == optionEncoding && (options[i].mark != 0) == mark)
            return static_cast<int32_t>(i + 1);
    return 1;
}

uint16_t CPlainTextExport::EncodingOfCode(uint32_t code, bool* mark) {
    *mark = code == kCodeUTF16Mark || code == kCodeUTF8Mark;
    switch (code) {
    case kCodeUTF16Mark:
    case kCodeUTF16NoMark:
        return kPlainTextUTF16;
    case kCodeUTF8Mark:
    case kCodeUTF8NoMark:
        return kPlainTextUTF8;
    case kCodeMacRoman:
        return kPlainTextMacRoman;
    default:
        // Codes not named above are taken as Windows Latin 1, for which `mark` is already false.
        return kPlainTextWinLatin1;
    }
}

// The dialog works on the record itself. The record gets a starting choice if it has none, the
// user changes it there, and with saveAsDefault the result is read back and kept as the
// preference.
void CPlainTextExport::AskOptions(TRecord* record, bool saveAsDefault) {
    if (!record) ThrowError(kStatusBadParameter);
    ReadOptions(record, saveAsDefault);
    bool added = false;
    {
        TempRef<TValue> present(record->LookupElement(kElemPlainTextOption));
        if (!present || present->IsEmpty()) {
            TValue number(kTypeIndex, static_cast<uintptr_t>(OptionIndex(encoding, byteOrderMark)));
            record->SetElement(kElemPlainTextOption, &number, true);
            // Remembered so that a cancel or failure can take out just what was put in here.
            added = true;
        }
    }
    try {
        // The next line uses gApplication, so Cancel has to leave by throwing.
        if (!gApplication) Cancel();
        gApplication->AskUser(kAskPlainTextOptions, this, record);
        if (saveAsDefault) {
            // The preferences are left out this time, since the user's answer is in the record and
            // must not be replaced by the older default.
            ReadOptions(record, false);
            if (CPropertyDict* preferences = gApplication->UIPreferences()) {
                TValue number(kTypeIndex,
                              static_cast<uintptr_t>(OptionIndex(encoding, byteOrderMark)));
                preferences->SetDictProperty(kElemPlainTextOption, &number);
            }
        }
    } catch (...) {
        // An element that was in the record before is not removed.
        if (added) record->DeleteElement(kElemPlainTextOption);
        throw;
    }
}

void CPlainTextExport::UpdateOptionSummary(const TRecord* record, uint32_t kind) {
    if (kind != 0) return;
    // This also sets the exporter's current encoding and mark, from which the name below is looked
    // up.
    ReadOptions(record, true);
    TempRef<CStr> name(encodingNames->GetAt(OptionIndex(encoding, byteOrderMark), nullptr));
    TempRef<CStr> text(ResGetString(kStrListExportSummaries, kStrPlainTextSummary, nullptr,
                                    static_cast<CDomain*>(nullptr)));
    if (!text || text->IsEmpty()) text.Attach(new CStr("^0")); // the name alone
    if (name) text->ReplaceParam(name.Get(), 0);
    if (!summaryTarget) return;
    TValue value;
    value.Set(text.Get(), kTypeCStr);
    summaryTarget->SetProperty(kPropPlainTextSummary, &value, nullptr);
}

// ---- writing ----

const CStr* CPlainTextExport::ConverterName() {
    // The name is kept for as long as the encoding stays the same, as WriteChars asks for it with
    // each piece. The exporter owns it: callers must not release it, nor use it after a call made
    // under another encoding.
    if (converterName && converterEncoding == encoding) return converterName;
    if (converterName) converterName->Release();
    // Cleared before the converter is asked, because that call can throw and the destructor would
    // otherwise release the old name a second time.
    converterName = nullptr;
    converterName = conversion->EncodingToConverterName(encoding);
    if (!converterName) ThrowError(kStatusBadParameter);
    converterEncoding = encoding;
    return converterName;
}

// Encodings other than UTF-16 and UTF-8 get no mark even when one is set. Into a given stream the
// UTF-16 mark is left out, while the UTF-8 mark is still written.
void CPlainTextExport::WriteMark(TStream* stream) {
    if (!byteOrderMark) return;
    if (encoding == kPlainTextUTF16) {
        if (!intoGivenStream) *stream << static_cast<uint16_t>(0xFEFF);
    } else if (encoding == kPlainTextUTF8) {
        static const uint8_t kMark[] = {0xEF, 0xBB, 0xBF};
        stream->Write(sizeof kMark, kMark);
    }
}

// Mac Roman ends a line with a carriage return alone, the other encodings with carriage return and
// line feed. In UTF-16 each of them takes 16 bits.
void CPlainTextExport::WriteLineEnd(TStream* stream) {
    if (encoding == kPlainTextUTF16) {
        *stream << static_cast<uint16_t>(kCarriageReturn) << static_cast<uint16_t>(kLineFeed);
    } else if (encoding == kPlainTextMacRoman) {
        stream->WriteByte(static_cast<uint8_t>(kCarriageReturn));
    } else {
        stream->WriteByte(static_cast<uint8_t>(kCarriageReturn));
        stream->WriteByte(static_cast<uint8_t>(kLineFeed));
    }
}

// Writes the first `count` characters of the work buffer, which the caller has filled. Each
// carriage return becomes the line end of the encoding; line feeds in the text pass unchanged. A
// count outside the buffer's size writes nothing.
void CPlainTextExport::WriteChars(TStream* stream, int32_t count) {
    if (count < 1 || count > kPlainTextPieceChars) return;
    // UTF-16 needs no converter: the buffer's units go straight to the stream.
    if (encoding == kPlainTextUTF16) {
        for (int32_t i = 0; i < count; ++i) {
            const char16_t c = workBuffer[i];
            if (c == kCarriageReturn)
                WriteLineEnd(stream);
            else
                *stream << static_cast<uint16_t>(c);
        }
        return;
    }
    const CStr* to = ConverterName();
    const CStr from(kWorkBufferEncoding);
    // The stream reads the work buffer in place, two bytes for each character, so the buffer must
    // not be refilled before the conversion is done.
    TempRef<TPtrStream> source(new TPtrStream(static_cast<const void*>(workBuffer), count * 2));
    TempRef<TTempStream> converted(conversion->ConvertStream(source.Get(), &from, to));
    if (!converted) ThrowError(kStatusBadParameter);
    converted->SetPos(0);
    const int32_t size = converted->EoF();
    uint8_t bytes[512];
    for (int32_t done = 0; done < size;) {
        const int32_t n = std::min<int32_t>(size - done, sizeof bytes);
        converted->Read(n, bytes);
        int32_t start = 0;
        // Looks for carriage returns in the converted bytes and writes the stretches between them:
        // "a", 0x0D, "b" gives "a", a line end, "b". In UTF-8 the byte 0x0D occurs just as the
        // carriage return itself, so nothing has to be decoded for this.
        for (int32_t i = 0; i < n; ++i) {
            if (bytes[i] != kCarriageReturn) continue;
            if (i > start) stream->Write(i - start, bytes + start);
            WriteLineEnd(stream);
            start = i + 1;
        }
        // A character whose bytes are split between two rounds of 512 still comes out whole, as
        // the rounds are written one right after the other.
        if (n > start) stream->Write(n - start, bytes + start);
        done += n;
    }
}

// Overwrites the work buffer, so characters read into it must have been written before. Text
// beyond one buffer is cut off.
void CPlainTextExport::WriteText(TStream* stream, const char16_t* text, int32_t count) {
    count = std::clamp<int32_t>(count, 0, kPlainTextPieceChars);
    std::copy(text, text + count, workBuffer);
    WriteChars(stream, count);
}

void CPlainTextExport::WriteRunNote(TStream* stream, int32_t number) {
    char note[16];
    // The longest note a 32-bit number can give, "[-2147483648]", has 13 characters and fits with
    // its closing zero.
    const int length = std::snprintf(note, sizeof note, "[%d]", number);
    const std::u16string text(note, note + std::clamp(length, 0, int(sizeof note) - 1));
    WriteText(stream, text.data(), static_cast<int32_t>(text.size()));
}

void CPlainTextExport::ShowProgress(ITaskProgress* progress, int32_t left) {
    if (!progress) return;
    // The access tells what is left, the progress wants steps forward. With a total of 100, 70
    // left and 20 shown, done is 30 and the step is 10. If the rest grows again, nothing is
    // stepped and the shown amount stays.
    const int32_t done = std::clamp<int32_t>(progressTotal - left, 0, progressTotal);
    if (done > progressShown) progress->Step(done - progressShown);
    progressShown = std::max(progressShown, done);
}

// The run's characters in pieces: never more than the run says it has, and a piece that
// answers more than it was asked for is damage.
void CPlainTextExport::CopyRun(CTextAccess* access, const TTextRunDesc& run, TStream* stream,
                               ITaskProgress* progress, int32_t* runs) {
    // The counter belongs to the caller and runs on over all its calls, so an access that gives
    // run after run without end is stopped by an error.
    if (++*runs > mostRuns) ThrowError(kStatusBadParameter);
    for (int32_t offset = 0; offset < run.length;) {
        const int32_t most = std::min(kPlainTextPieceChars, run.length - offset);
        const int32_t n =
            access->GetCharacters(offset, reinterpret_cast<uint16_t*>(workBuffer), most);
        // No more characters ends this run early without an error.
        if (n == 0) break;
        if (n < 0 || n > most) ThrowError(kStatusBadParameter);
        WriteChars(stream, n);
        offset += n;
        ShowProgress(progress, access->ProgressUnitsRemaining());
    }
}

// Goes through the source twice. The first pass writes the text with "[1]", "[2]" in place of the
// footnotes and counts them; the second writes each note's number again, followed by its text, one
// to a line.
void CPlainTextExport::ExportThroughRuns(CTextAccess* source, TStream* stream,
                                         ITaskProgress* progress) {
    if (!source || !stream) ThrowError(kStatusBadParameter);
    // The kinds of runs asked for, ended by a zero.
    const uint32_t kinds[] = {kTextRunFootnote, 0};
    TempRef<CTextAccess> access(source->AcquireWrapper(kinds));
    if (!access) ThrowError(kStatusBadParameter);
    // Without footnote support a run of that kind is copied as ordinary text.
    const bool footnotes = access->InfoSupported(kTextRunFootnote);
    // Writing starts at the beginning of the stream, also for a stream the caller gave.
    stream->SetPos(0);
    WriteMark(stream);
    int32_t runs = 0;
    int32_t notes = 0;
    TTextRunDesc run;
    while (access->PlusPlus(&run)) {
        if (run.length <= 0) continue;
        if (footnotes && run.kind == kTextRunFootnote) {
            if (++runs > mostRuns) ThrowError(kStatusBadParameter);
            WriteRunNote(stream, ++notes);
            continue;
        }
        CopyRun(access.Get(), run, stream, progress, &runs);
    }
    if (notes == 0) return;
    WriteLineEnd(stream);
    // The first pass has used up the access, so it must be set back before the footnotes can be
    // found again.
    access->Reset();
    int32_t written = 0;
    while (written < notes && access->PlusPlus(&run)) {
        // The count goes on from the first pass, so both passes and the text of the notes share
        // one limit.
        if (++runs > mostRuns) ThrowError(kStatusBadParameter);
        if (run.length <= 0 || run.kind != kTextRunFootnote) continue;
        WriteRunNote(stream, ++written);
        TFootnoteRunInfo info;
        if (access->GetRunInfo(kTextRunFootnote, &info) && info.present && info.access) {
            TempRef<CTextAccess> note(info.access); // the record's reference is ours
            const uint32_t none[] = {0};
            // The list of kinds is empty here: a footnote's own text is read without footnote
            // runs.
            TempRef<CTextAccess> text(note->AcquireWrapper(none));
            TTextRunDesc noteRun;
            while (text && text->PlusPlus(&noteRun))
                if (noteRun.length > 0)
                    CopyRun(text.Get(), noteRun, stream, progress, &runs);
                else if (++runs > mostRuns)
                    ThrowError(kStatusBadParameter);
        }
        WriteLineEnd(stream);
    }
}

void CPlainTextExport::CopyTextAccess(ISorvexTextAccess* access, TStream* stream,
                                      ITaskProgress* progress) {
    // Counted anew for each call, so the main text and each note have the full limit to
    // themselves.
    int32_t runs = 0;
    while (access->NextRun()) {
        if (++runs > mostRuns) ThrowError(kStatusBadParameter);
        for (int32_t pieces = 0;; ++pieces) {
            const int32_t n = access->GetCharacters(workBuffer, kPlainTextPieceChars);
            if (n == 0) break;
            // This access tells no length beforehand, so the loop ends when it answers 0. The
            // limit on pieces stops one that keeps answering characters for the same run.
            if (n < 0 || n > kPlainTextPieceChars || pieces > mostRuns)
                ThrowError(kStatusBadParameter);
            WriteChars(stream, n);
            ShowProgress(progress, access->ProgressUnitsRemaining());
        }
    }
}

// Unlike the run export, this one puts no numbers into the main text itself. After it, each note
// gets a line with its marker text, a space and the note's text.
void CPlainTextExport::ExportThroughTextAccess(ISorvexTextAccess* access, TStream* stream,
                                               ITaskProgress* progress) {
    if (!access || !stream) ThrowError(kStatusBadParameter);
    stream->SetPos(0);
    WriteMark(stream);
    TempRef<ISorvexTextRangeIterator> footnotes;
    footnotes.Attach(
        access->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator));
    CopyTextAccess(access, stream, progress);
    // Without an iterator there are no notes to add, and the main text is the whole result.
    if (!footnotes) return;
    footnotes->Reset();
    bool first = true;
    int32_t ranges = 0;
    while (footnotes->More()) {
        if (++ranges > mostRuns) ThrowError(kStatusBadParameter);
        TempRef<ISorvexTextRange> range;
        range.Attach(footnotes->AcquireNext());
        if (!range) break;
        TempRef<ISorvexTextnoteAccess> note;
        note.Attach(static_cast<ISorvexTextnoteAccess*>(
            range->AcquireInterface(IID_ISorvexTextnoteAccess)));
        // Ranges without note access are passed over before the line end below, so that line end
        // is written only when there is a note to follow.
        if (!note) continue;
        if (first) WriteLineEnd(stream);
        first = false;
        TempRef<CStr> mark(note->GetMarkerText(nullptr));
        if (mark) {
            const std::u16string text = mark->ToUTF16();
            WriteText(stream, text.data(), static_cast<int32_t>(text.size()));
        }
        // The space is written past WriteChars, so it has to match the width of the encoding's
        // units itself.
        if (encoding == kPlainTextUTF16)
            *stream << static_cast<uint16_t>(kSpace);
        else
            stream->WriteByte(static_cast<uint8_t>(kSpace));
        TempRef<ISorvexTextAccess> noteText;
        noteText.Attach(note->AcquireNoteTextAccess(IID_ISorvexTextAccess));
        if (noteText) CopyTextAccess(noteText.Get(), stream, progress);
        WriteLineEnd(stream);
    }
}

TStream* CPlainTextExport::NewTextFile(TFileSpec* file) {
    // The type and extension are set before the file is created from this specification.
    file->SetFileType(TFileType(kFileTypeText, kTextFileExtension), 0, nullptr);
    TStream* stream = file->Create(true, kPermissionExclusive);
    // The stream is marked with the current encoding, so that must be settled before this is
    // called.
    stream->MarkText(encoding);
    return stream;
}

// ---- the translate message ----

int32_t CPlainTextExport::Translate(TMessage* message) {
    if (!message) return kStatusBadParameter;
    // Dispatches the message by its registration in RegisterClass, which leads through
    // PlainTextTranslateHandler to Export.
    return Message(message);
}

int32_t CPlainTextExport::Export(TMessage* message, uint16_t flags, const TValue* sourceToken,
                                 TFileSpec* file, CObject* targetObject, uint32_t targetType) {
    CObject* source = TokenObject(sourceToken);
    if (!source) ThrowError(kStatusMissing);
    // Exactly one kind of target may be named: neither flag, or both at once, fails the comparison
    // below.
    const uint16_t targets = flags & kTargetKinds;
    if ((flags & kMatchSourceGroup) != kMatchSourceToken ||
        (targets != kMatchTargetFile && targets != kMatchTargetObject))
        ThrowError(kStatusBadParameter);
    TStream* given = nullptr;
    if (targets == kMatchTargetFile) {
        if (!file) ThrowError(kStatusBadParameter);
    } else {
        file = nullptr;
        given = dynamic_cast<TStream*>(targetObject);
        if (!given) ThrowError(kStatusBadParameter);
    }
    if (source->IsA(kCSelectionClassTag) && !SingleSelection(static_cast<CSelection*>(source)))
        ThrowError(kStatusExportNotSingle);
    {
        // A code in the message takes the place of the encoding set before; without one, that
        // encoding and its mark stay.
        TempRef<TValue> code(message->LookupElement(kElemPlainTextEncodingCode));
        if (code && !code->IsEmpty()) {
            bool mark = false;
            const uint32_t four = code->Type() == kTypeEnumeration
                                      ? static_cast<uint32_t>(code->payload)
                                      : code->GetTag();
            const uint16_t coded = EncodingOfCode(four, &mark);
            // This comes before the values are saved for restoring below, so the coded choice
            // remains set after the export.
            SetEncoding(coded, mark);
        }
    }
    TempRef<CStr> title(ProgressTitle(source));
    TempRef<ISorvexTextAccess> textAccess;
    textAccess.Attach(AcquireTextAccessOf(source));
    TempRef<CTextAccess> runs;
    // The sequential access is the second choice, asked for when the source has no text access; a
    // source with neither cannot be exported.
    if (!textAccess) {
        runs.Attach(AcquireSequentialAccessOf(source));
        if (!runs) ThrowError(kStatusBadParameter);
    }
    TempRef<TStream> stream;
    std::unique_ptr<ITaskProgress> progress;
    const uint16_t chosenEncoding = encoding;
    struct TRestore {
        CPlainTextExport* self;
        uint16_t encoding;
        bool mark;
        // Runs on a throw as well, so the encoding of one given stream does not carry over into
        // the next export.
        ~TRestore() {
            self->SetEncoding(encoding, mark);
            self->SetIntoGivenStream(false);
        }
    } restore{this, chosenEncoding, byteOrderMark};
    if (given) {
        // `stream` releases its reference at the end, so it takes one of its own and the caller's
        // stays untouched.
        given->AddRef();
        stream.Attach(given);
        // The stream's own encoding comes first. Otherwise the eight-bit flavor gives Windows
        // Latin 1, but just for a source with text access: through runs, a stream without an
        // encoding gets UTF-16 whatever the target type.
        if (given->Encoding() != 0)
            encoding = given->Encoding();
        else if (textAccess)
            encoding = targetType == kFlavorEightBitText ? kPlainTextWinLatin1 : kPlainTextUTF16;
        else
            encoding = kPlainTextUTF16;
        SetIntoGivenStream(true);
    } else {
        // Read before any text is copied, since the remaining units at this point are the total
        // that ShowProgress measures against.
        progressTotal = std::max<int32_t>(0, textAccess ? textAccess->ProgressUnitsRemaining()
                                                        : runs->ProgressUnitsRemaining());
        progressShown = 0;
        stream.Attach(NewTextFile(file));
        // Made for files alone; for a given stream `progress` stays null and ShowProgress does
        // nothing.
        progress = MakeTaskProgress(title.Get(), nullptr, progressTotal);
    }
    if (textAccess)
        ExportThroughTextAccess(textAccess.Get(), stream.Get(), progress.get());
    else
        ExportThroughRuns(runs.Get(), stream.Get(), progress.get());
    stream->Flush();
    return 0;
}

// Writes through an exporter of its own, so no other exporter's settings change. There is no mark
// and no progress. False means a missing argument or a source without text, with nothing written;
// failures while writing are thrown. The source may be any object that answers the property, not
// just a selection or component as in Export.
bool CPlainTextExport::ExportTextInto(CObject* source, uint16_t encoding, TStream* stream) {
    if (!source || !stream) return false;
    TempRef<ISorvexTextAccess> textAccess;
    {
        TValue answer;
        if (source->GetProperty(kPropTextAccess, &answer, nullptr, false) >= 0 && !answer.IsEmpty())
            textAccess.Attach(
                static_cast<ISorvexTextAccess*>(answer.AcquireInterface(IID_ISorvexTextAccess)));
    }
    TempRef<CTextAccess> runs;
    if (!textAccess) {
        runs.Attach(AcquireSequentialAccessOf(source));
        if (!runs) return false;
    }
    TempRef<CPlainTextExport> exporter(new CPlainTextExport);
    // The encoding and the flag must be in place before either routine starts, as both write the
    // mark first.
    exporter->SetEncoding(encoding, false);
    exporter->SetIntoGivenStream(true);
    if (textAccess)
        exporter->ExportThroughTextAccess(textAccess.Get(), stream, nullptr);
    else
        exporter->ExportThroughRuns(runs.Get(), stream, nullptr);
    stream->Flush();
    return true;
}
