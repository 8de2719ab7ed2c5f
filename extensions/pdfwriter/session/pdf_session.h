// CPDFSession: one PDF export, made for a single request and released when it is done. It holds
// what is exported, the chosen conversion method and its conversion session, and how the output
// is named (one file, numbered files from a base name, or names by the document's formula). It
// is the target of the options dialog: properties it does not know go to the conversion session
// first and then to the print job. Its settings travel in the request as a record, are
// remembered in the preferences and, for the naming, in the document's properties.
#pragma once

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "transfer/files/file_spec.h"

#include <cstdint>
#include <string>
#include <vector>

class CDocument;
class CPrintHandler;
class CStr;
class TMessage;
class TPPDParser;

namespace Pdfwriter {

class CPDFDocument;
class CPDFExportService;
class IConversionMethod;
class IConversionSession;

constexpr uint32_t kCPDFSessionClassTag = 0x1C0C042;

// The question for the folder that takes the files of a multiple-file export.
constexpr uint32_t kDialogExportFolder = 0x1C07097;

// Messages of the session.
constexpr uint32_t kMsgChoosePPDFile = 0x1C07010;
constexpr uint32_t kMsgUnhandled = 0x5004;

// Elements of the request and of the settings record, and the session's properties.
constexpr uint32_t kElemSource = 0x8A847;
constexpr uint32_t kElemOutputFile = 0x8A857;
constexpr uint32_t kElemShowOptions = 0x7D2E7;
constexpr uint32_t kElemSettings = 0x7D027;
constexpr uint32_t kElemTargetValue = 0x6A01A;
constexpr uint32_t kPropSummary = 0x8B0F7;
constexpr uint32_t kPropSource = 0x14AC83A;
constexpr uint32_t kPropMultipleFiles = 0x155384A;
constexpr uint32_t kPropMethodTag = 0x1C07067;
constexpr uint32_t kPropPPDFile = 0x1C070DA;
constexpr uint32_t kPropOutputProfile = 0x1C070FA;
constexpr uint32_t kPropNamesByFormula = 0x1C0711A;
constexpr uint32_t kPropFirstNumber = 0x1C0712A;
constexpr uint32_t kPropTitle = 0x1C0714A;
constexpr uint32_t kPropMethodClassId = 0x1C0716A;
constexpr uint32_t kPropBaseName = 0x1C0717A;
constexpr uint32_t kPropFileExtension = 0x1C0718A;
constexpr uint32_t kPropFileNameFormula = 0x1C0B81A;
// The PostScript-only method's: saving into its folder, and the folder (as text).
constexpr uint32_t kPropSaveToFolder = 0x1C0703A;
constexpr uint32_t kPropExportFolder = 0x1C0704A;
constexpr uint32_t kPropColourMode = 0x8691A;
// The colour modes that decide about the PPD file and the output profile.
constexpr uint32_t kColourModeSeparations = 0x70725365; // 'prSe'
constexpr uint32_t kColourModeGrey = 0x70724772;        // 'prGr'
// The remembered settings in the preferences, and the naming in the document's properties.
constexpr uint32_t kPrefRememberedSettings = 0x1C07047;
constexpr uint32_t kDocPropMultipleFiles = 0x1C0710A;
// Where a failed method selection is reported.
constexpr uint32_t kTaskSelectMethod = 0x1C070C7;
// Properties of the source.
constexpr uint32_t kPropSourceName = 0x7D3EA;
constexpr uint32_t kPropSourceDocumentName = 0x8B04A;
// The alert of an unusable stored method, and its texts in string list 21200.
constexpr uint32_t kAlertMethodUnusable = 0x3F817;
constexpr int16_t kStringsPDFExport = 21200;
// The texts of the options dialog and of the other windows of an export.
constexpr int16_t kStringsExportOptions = 1990;
constexpr int32_t kStringTitleOfSelection = 7;
constexpr int32_t kStringTitleOfObject = 8;
constexpr int32_t kStringStoredMethodUnusable = 9;
constexpr int32_t kStringNoStoredMethod = 10;
constexpr int32_t kStatusNoFileNameFormula = static_cast<int32_t>(0x81C07028);
constexpr int32_t kStatusNotRecord = kStatusRecordExpected;

// The print job's settings that the summary describes.
constexpr uint32_t kPropFirstPage = 0x868AA;
constexpr uint32_t kPropLastPage = 0x868BA;
constexpr uint32_t kPropLayoutPages = 0x8708A;
constexpr uint32_t kPropPrintMarks = 0x8705A;
constexpr uint32_t kPropPrintFlagA = 0xB505A;
constexpr uint32_t kPropPrintFlagB = 0xB506A;
constexpr uint32_t kPropPrintFlagC = 0xB507A;
constexpr int16_t kStringsSummary = 21211;
inline constexpr const char* kPDFExtension = "pdf";
using ::kStatusChanged;
// The first number travels as a 32-bit integer of this type.
constexpr uint32_t kTypeFileNumber = 0x35800;

// What the options dialog offers and what is chosen there: the methods that can run here (their
// class ids and names, in the service's order) and the chosen one (from 1; 0 while none is),
// Ghostscript's quality preset (1 to 6) and what happens after the export (from 1: nothing, ask
// and then open the file, open it).
// The pages printed: all, or from the first to the last page (kNoPage: to the end), and whether
// each page goes into a file of its own, named the base name followed by a number counted from
// the first number.
constexpr int32_t kNoPage = 0;
struct TPDFExportOptions {
    std::vector<TGUID> methods;
    std::vector<std::u16string> methodNames;
    int32_t method = 0;
    int32_t preset = 1;
    int32_t action = 1;
    bool allPages = true;
    int32_t firstPage = 1;
    int32_t lastPage = kNoPage;
    bool filePerPage = false;
    std::u16string baseName;
    int32_t firstNumber = 1;
    // The PostScript-only method's: saving into its remembered folder, and that folder as text.
    bool saveToFolder = false;
    std::u16string folder;
};
class CPDFSession : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Takes a reference to the service and to the request (either may be null in tests).
    CPDFSession(CPDFExportService* service, TMessage* message);
    ~CPDFSession() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Messages the class does not handle: the conversion session's own commands.
    int32_t HandleUnhandled(TMessage* message);
    int32_t ChoosePPDFileCommand(TMessage* message);

    // The source: from the request, or the last print target of the selection target; when
    // interactive, remembered settings are merged in; then the settings are loaded.
    void TakeSource(bool interactive);
    void SetSource(const TValue* value);
    // Carries the export out: the output file is decided (asked of the user when none is
    // given) and the source is printed through the PDF print path into the method. Fails with
    // 0x80041018 while no method, source or print handler is there, and with 0x8003B018 when
    // no file is chosen.
    void Run(bool forceDialog);
    void PrintDocument();
    // The options dialog before the export: the choices of the session's settings; OK takes
    // them and remembers them for the next export, Cancel ends the export (the cancel
    // exception). Fails with 0x80041018 while there is no print handler.
    void RunOptionsDialog();
    // The options as the session holds them now, and the session given the chosen ones.
    TPDFExportOptions CurrentOptions();
    void ApplyOptions(const TPDFExportOptions& options);
    // The pages chosen, in the settings record the print reads (all pages: no range in it).
    static void RecordPageRange(const TPDFExportOptions& options, TRecord* settings);
    CPrintHandler* PrintHandler() const { return printHandler; }
    const TFileSpec& OutputFile() const { return outputFile; }
    void SetOutputFile(const TFileSpec& file) { outputFile = file; }

    // Settings.
    void LoadSettings(const TValue* record, bool interactive);
    void WriteSettings(uint32_t flags, TRecord* record);
    void MergeRememberedSettings(TMessage* message);
    void RememberSettings();
    // The settings record of the request, or null; one that is not a record throws 0x8007D0C8.
    TRecord* RequestSettings() const;

    // Method selection: true when the chosen method changed.
    bool SelectMethod(IConversionMethod* method);
    // Switches multiple-file mode; true when it changed.
    bool SetMultipleFiles(bool on);

    // Output naming.
    void SetOutputFolder(const TDirSpec& folder) { outputFolder = folder; }
    void ClearOutputFolder() { outputFolder.Dispose(); }
    const TDirSpec& OutputFolder() const { return outputFolder; }
    void SetFileName(const CStr& name);
    CStr* AcquireFileName() const; // one reference, or null
    // Numbered names start again from the first number (when printing starts).
    void BeginNumbering() { counter = firstNumber; }
    // The file the conversion method writes next.
    void NextOutputFile(TFileSpec* out);
    // The output file in the folder for a computed name, reduced to a plain file name.
    static void FileInFolder(const TDirSpec& folder, const CStr& name, TFileSpec* out);

    // The name the file of the export is proposed under (one reference), or null: the name of
    // the source's document; a source outside any document, its own (0x8B04A).
    CStr* ProposedFileName() const;
    // The source's document (no reference taken), or null.
    CDocument* Document() const;
    // The document's PDF export behaviour, kept by the session; with `create`, a document
    // without one gets one. Null when there is none (or no document).
    CPDFDocument* PDFDocument(bool create);

    IVLUnknown* AcquireConversionInterface(const TGUID& iid) const;

    // The printer description: the file, a parser handed over (the caller's: the kept one, or
    // a new one of the file; null without a valid file), the file asked of the user (no file
    // chosen: 0x80041018), and a parser made until one exists (true when one had to be made).
    const TFileSpec& PPDFile() const { return ppdFile; }
    void SetPPDFile(const TFileSpec& file);
    TPPDParser* TakePPDParser();
    void ChoosePPDFile();
    bool EnsurePPDParser();

    // The output profile for the colour mode: the kept one (a file-list index as a file-list
    // reference) or the application's default, each accepted in separations only when its data
    // colour space is CMYK; a rejected `out` is emptied. Setting one is refused in greys.
    bool AcquireOutputProfile(TValue* out, uint32_t colourMode) const;
    bool DefaultOutputProfile(TValue* out, uint32_t colourMode) const;
    int32_t SetOutputProfile(const TValue* value, uint32_t colourMode);
    const TValue& OutputProfile() const { return outputProfile; }
    CStr* SummaryText();

    bool MultipleFiles() const { return multipleFiles; }
    bool NamesByFormula() const { return namesByFormula; }
    int32_t FirstNumber() const { return firstNumber; }
    const CStr* BaseName() const { return baseName; }
    IConversionMethod* Method() const { return method; }
    const TToken& Source() const { return source; }
    TMessage* Request() const { return message; }

private:
    CObject* AcquireSourceObject() const; // one reference, or null
    CStr* SourceText(uint32_t tag) const; // one reference, or null
    bool ProfileAccepted(const TValue* profile, uint32_t colourMode) const;
    void FreeOutputProfile();
    // The PPD file and output profile in the settings record.
    void LoadOutputSettings(const TRecord* record);
    void WriteOutputSettings(uint32_t flags, TRecord* record);
    // The file named by the document's file-name formula.
    void FormulaOutputFile(TFileSpec* out);
    void ReportUnusableMethod(bool named, const TGUID& wanted, CException* error);
    // The print handler of the source, or of the window it is shown in.
    void FindPrintHandler();
    void DecideOutput();
    void AskForOutputFile();
    // The folder of the numbered files, asked of the user (none chosen: 0x80041018).
    void AskForOutputFolder();

    CPDFExportService* service;
    TValueList targetList;
    bool targetListTaken = false;
    TToken source;
    bool multipleFiles = false;
    bool namesByFormula = false;
    CStr* baseName = nullptr;
    int32_t firstNumber = 1;
    int32_t counter = 0;
    IConversionMethod* method = nullptr;
    IConversionSession* conversionSession = nullptr;
    IVLProperty* conversionProperties = nullptr;
    TDirSpec outputFolder;
    CStr* fileName = nullptr;
    TFileSpec outputFile;
    CPDFDocument* pdfDocument = nullptr;
    TFileSpec ppdFile;
    TPPDParser* ppdParser = nullptr; // owned
    TValue outputProfile;            // a persistent profile reference
    TMessage* message;
    CPrintHandler* printHandler = nullptr; // counted
};

} // namespace Pdfwriter
