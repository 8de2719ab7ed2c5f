// CMivoDocuTranslator: the translator through which the program's own document files are opened
// and documents are built from transfer data. It tells the registry which files are its
// documents or templates (byte 28 of the file's header), opens a file with the open options of
// the caller (read only, write access required, silent, templates as themselves, files marked
// busy refused, thumbnails), reopens read only what cannot be opened for writing or holds
// classes of extensions that are not loaded, and makes a new document of a template opened for
// use.
#pragma once

#include "core/kernel/token.h"
#include "transfer/files/file_list.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <string>

class CDomain;
class CMivoDocument;
class CStr;
class TFileSpec;
class TMessage;
class TNoteAlert;
class TStream;
class CTransfer;
class TValue;
struct TScanValueInfo;

constexpr uint32_t kCMivoDocuTranslatorClassTag = 0x1480842;
// The type of the registry a translator is made with (constructor parameter 0x8A887).
constexpr uint32_t kTypeTranslatorRegistry = 0x8B052;

// Modes of the translate message (its bits 0xF000): open a file, a document from transfer data,
// pieces written as a document.
constexpr uint16_t kDocuTranslateOpenFile = 0x4000;
constexpr uint16_t kDocuTranslateFromTransfer = 0x2000;
constexpr uint16_t kDocuTranslateWritePieces = 0x1000;
constexpr uint16_t kDocuTranslateModeMask = 0xF000;
// The open options (element 0x67827).
constexpr uint32_t kElemOpenOptions = 0x67827;
constexpr uint16_t kOpenReadOnly = 0x04;
constexpr uint16_t kOpenNeedsWriting = 0x08;
constexpr uint16_t kOpenSilently = 0x10;
constexpr uint16_t kOpenTemplateAsItself = 0x20;
constexpr uint16_t kOpenRefuseBusy = 0x40;
constexpr uint16_t kOpenForThumbnail = 0x80;
// The message's wish to open a template as itself.
constexpr uint32_t kElemOpenTemplateAsItself = 0x7D1C7;
// Match flags of MatchOne: no documents, no templates.
constexpr uint16_t kMatchNoDocuments = 0x1;
constexpr uint16_t kMatchNoTemplates = 0x2;

// How many 20 ms steps in which a close of its file running on another thread goes no further
// an open waits before it finds the file in use (a close that goes on is waited for, up to 60
// times as long in all); answers the count before (tests shorten the wait and put it back).
int32_t SetCloseWaitStepsForTesting(int32_t steps);

// Failures of opening.
constexpr int32_t kStatusDocuFileBusy = static_cast<int32_t>(0x81480818);
constexpr int32_t kStatusLabelStreamOpening = static_cast<int32_t>(0x80067858);
constexpr int32_t kStatusLabelDocumentReading = static_cast<int32_t>(0x80067868);
constexpr int32_t kStatusLabelThumbnailBuilding = static_cast<int32_t>(0x80067878);
constexpr int32_t kStatusClassesMissing = static_cast<int32_t>(0x8006D028);
constexpr int32_t kStatusNotADocument = static_cast<int32_t>(0x8003B018);
// A file that holds no container file (empty, or other data), and a folder: refused before the
// file is opened for writing; the error names the file.
constexpr int32_t kStatusNoDocumentFile = static_cast<int32_t>(0x81480828);
constexpr int32_t kStatusDocumentIsFolder = static_cast<int32_t>(0x81480838);

// The caution and the note of opening: list 3000, caution 6 (classes of an extension that is
// not loaded) and string 40 (opened read only, with the reason as parameter 1); string 32 is
// the name of a document made from a template.
constexpr int16_t kStrListDocuments = 3000;
constexpr int32_t kCautionMissingClasses = 6;
constexpr int32_t kStrOpenedReadOnly = 40;
constexpr int32_t kStrTemplateDocuName = 32;

// The calculation functions a document made from a template recalculates: the one that reads
// the document's creation date, and another that depends on the document it was made from.
constexpr uint32_t kFunctionCreationDate = 0x155A207;
constexpr uint32_t kFunctionTemplateDocument = 0x1559F47;

class CMivoDocuTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CMivoDocuTranslator(CBaseTranslators* owner = nullptr) : CTranslator(owner) {}

    // Whether the request's file is a document (byte 28 not 2) or a template (2) that the
    // match flags let through; the byte comes from the prefetched header when it holds 29
    // bytes, else from the file. A request without a file does not match.
    bool MatchOne(TMatchParams* params, int32_t index, uint16_t options, TBuffer* buffer) override;

    // The translate message, by mode; kStatusNotADocument for a mode it does not take.
    int32_t Translate(TMessage* message);

    // Opens a document file (the steps of the open mode); the document is opened and added to
    // the application. Answers it with a reference for the caller.
    static CMivoDocument* OpenFile(const TFileSpec& spec, uint16_t options, TMessage* message);
    // A document read from a stream holding a whole document (transfer data), opened, with a
    // reference for the caller; the container is read only.
    static CMivoDocument* OpenTransferStream(TStream* stream);
    // A document from transfer data: read from the channel's document stream, opened and
    // wrapped in a scrap stand-in that the application owns (answered with a reference).
    static CObject* ReadTransfer(CTransfer* channel);
    // Writes the pieces the tokens name (all of one product document) as a document of their
    // own: into the file when one is given, else into the stream. A stream that cannot go
    // back gets the document built in memory first.
    static void WritePieces(const TValue* tokens, const TFileSpec* file, TStream* stream,
                            TMessage* message);
    // The product document of the first token (no reference), or null.
    static CMivoDocument* PiecesDocument(const TValue* tokens);
    // Makes a new document from a template document that is open (the file-copy way): the
    // template becomes the new document under the dated name (or its contents move into a
    // copy when it is read only). Answers the new document with a reference.
    static CMivoDocument* NewFromTemplate(CMivoDocument* templateDocument);
    // A new document made from an open template by cloning its settings, lists and
    // behaviours into a new container, the components torn off into it; added to the
    // application and answered with a reference. The template stays open as it is.
    static CMivoDocument* CloneFromTemplate(CMivoDocument* templateDocument, TMessage* message);
    // Whether an entry of this translator in the program's translator list takes the file
    // (its leading bytes, end bytes or extension); false for a file the list cannot read.
    static bool ReadsFile(const TFileSpec& file);
    // The name of a dated copy of a file (string 32 of list 3000): the current date and time,
    // written with the settings, as parameter 1, the file's name as parameter 0.
    static std::u16string DatedCopyName(const std::u16string& fileName, TScanValueInfo* settings);

    // Recalculates a calculation function in the document (the calculation area installs it;
    // without it nothing is recalculated). A document made from a template has
    // kFunctionCreationDate and kFunctionTemplateDocument recalculated.
    using TFunctionRecalc = void (*)(CMivoDocument* document, uint32_t function);
    static TFunctionRecalc SetFunctionRecalc(TFunctionRecalc recalc);

    // How the caution and the note reach the user; the application by default. Tests install
    // their own and put back the one answered.
    using TCaution = void (*)(int16_t list, int32_t n, CStr* names);
    static TCaution SetCaution(TCaution caution);
};

// What the import translators share in handling a translate request: its booleans (the options
// a request brings) and the new document an import makes, named after its file.
// A boolean of the request: 0 false, 1 true, -1 absent.
int8_t RequestBoolean(TMessage* request, uint32_t key);
// A 16-bit integer of the request, sign-extended; `otherwise` when absent or empty.
int32_t RequestInteger(TMessage* request, uint32_t key, int32_t otherwise);
// A 32-bit element of the request (a target's kind, a class), or `otherwise` when absent or empty.
uint32_t RequestWord(TMessage* request, uint32_t key, uint32_t otherwise);

// The request's elements of an import into a target: its caution given once (boolean), the
// placement code handed on, and the target kind that takes the new sheet component itself.
constexpr uint32_t kElemImportWarned = 0x5A;
constexpr uint32_t kElemImportPlacement = 512471;
constexpr uint32_t kImportTargetTakesComponent = 0x1454842;
// The placement code with which a new sheet is handed on, by the request's: a refill (25) gives
// 5, a refill again (26) 6, any other 10.
int16_t NewSheetPlacement(int16_t requested);
// Before an import into the target: unless the request says that it warned already, asks the
// target whether it takes an import without a caution and, when it cannot say or says no, shows
// item 1 of the importing module's caution alert; the request then says that it warned. A target
// that takes the new component is not asked.
void CautionImportTarget(TMessage* request, TToken* target, bool takesComponent, int16_t caution,
                         CDomain* domain);
// Hands the filled sheet over at the end of an import: placed into a target that takes the new
// component (through a clone of the request; a negative status of the target is thrown), or shown
// as the sheet of a new document (mode 0x0200; a sheet that cannot show itself yet stays in its
// document). The request's result, when it asks for one, receives the sheet (mode 0x0080) or the
// document.
void HandOverImportedSheet(TMessage* request, uint16_t flags, TToken* target, bool takesComponent,
                           TToken* sheet, TToken* document, int16_t placement);

// A new document made through the application's create-element message, without first
// components and not shown while empty, named after the file as the translator names its
// documents. A negative status of the message is thrown; without an application or without a
// document in the answer, `missingStatus`.
TToken CreateImportDocument(CTranslator* translator, const TFileSpec& file, int32_t missingStatus);

// The note on the formulas an import could not set (kept as texts or results): item 3 of the
// importing module's string list 1801, its ^0 the count and its ^1 item 2 of the list, posted to
// the notes. Nothing is posted for a count of 0.
constexpr int16_t kStrListImportFormulaNote = 1801;
void PostFailedFormulasNote(TNoteAlert* notes, int32_t count, CDomain* domain);
