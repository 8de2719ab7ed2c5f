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
// The message's wish to open a template as itself, and its result.
constexpr uint32_t kElemOpenTemplateAsItself = 0x7D1C7;
constexpr uint32_t kElemTranslateResult = 0x7D067;
// Match flags of MatchOne: no documents, no templates.
constexpr uint16_t kMatchNoDocuments = 0x1;
constexpr uint16_t kMatchNoTemplates = 0x2;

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

// A new document made through the application's create-element message, without first
// components and not shown while empty, named after the file as the translator names its
// documents. A negative status of the message is thrown; without an application or without a
// document in the answer, `missingStatus`.
TToken CreateImportDocument(CTranslator* translator, const TFileSpec& file, int32_t missingStatus);
// A 16-bit integer of the request (sign-extended), or `otherwise` when it is absent.
int32_t RequestInteger(TMessage* request, uint32_t key, int32_t otherwise);
// A 32-bit element of the request (a target's kind, a class), or `otherwise`.
uint32_t RequestWord(TMessage* request, uint32_t key, uint32_t otherwise);
// The caution before an import into a target that may hold data: shown (the caution `item` of
// the module's `list`) unless the request's boolean `warnedKey` is true or the target says it
// is empty; the request is then marked warned, so that a chain of requests asks once.
void CautionBeforeImport(TMessage* request, const TToken* target, uint32_t warnedKey, int16_t list,
                         int32_t item, CDomain* domain);
// Hands the component an import made to the target that takes it (marked placed, then the
// set-data message with the placement: a clone of the request when one is given); a negative
// status is thrown.
void PlaceImportedComponent(TMessage* request, const TToken& target, TToken component,
                            int16_t placement);
// Opens the component of a new document an import made. A component that cannot open a view of
// its own yet says so, and the document stays open all the same: only a cancellation passes on.
void OpenImportedComponent(TToken component);
