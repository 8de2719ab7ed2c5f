// CMivoApp: the product's application. Its start-up adds what makes the framework application
// this product: the registry of component classes (declared by 'CoDe' resources of all domains),
// the modules (declared by 'MoDe' resources), the home document (the application-wide settings
// document in the preferences folder) and the display preferences. Its pre-run shows the
// start-up notes; its quit saves and closes the home document; its quit-down terminates the
// modules. It also answers the product's properties (display options, quotes, colour
// management) and repairs the document file-type registration at start.
#pragma once

#include "core/kernel/value.h"
#include "runtime/application/application.h"

#include <cstdint>
#include <string>
#include <vector>

class CDomain;
class CFileList;
class CIndList;
class CMivoDocument;
class CStrList;
class CStr;
struct TTypingSettings;
class TDirSpec;
class TFileSpec;
class TRecord;
class TValueList;
struct TComponentTypeCalls;

constexpr uint32_t kCMivoAppClassTag = 0x1450042;

// Resources of the product application: component classes and modules.
constexpr uint32_t kResTypeComponentClass = 0x436F4465; // 'CoDe'
constexpr uint32_t kResTypeModule = 0x4D6F4465;         // 'MoDe'
// Flags of a component class: member of list A, of list B.
constexpr int16_t kComponentClassListA = 0x1;
constexpr int16_t kComponentClassListB = 0x2;
// Classes of this type are not offered in the list of class names.
constexpr uint32_t kComponentTypeHidden = 0x17DB042;

// Entries of string list 3000 the application reads.
constexpr int32_t kStrNewDocumentName = 8;
constexpr int32_t kStrPreferencesBaseName = 16;
constexpr int32_t kStrHomeDocumentName = 17;
constexpr int32_t kStrHomeDocumentSetAside = 56;
constexpr int32_t kStrStartupNote = 58;
constexpr int32_t kStrStationery[] = {83, 67, 65};
constexpr int32_t kStrStationeryFolder = 80;
// The product's name in the home document's version stamp.
constexpr char kHomeDocumentCodeName[] = "Vorlano";
// The home document's versions this program reads.
constexpr int kHomeDocumentOldest = 1;
constexpr int kHomeDocumentNewest = 4;

// The target kind of the home document.
constexpr uint32_t kTargetHomeDocument = 0x1450087;
// The target kinds of the document chain and of the active formula command (the formula
// palette, window 0x145D347, opens first when no formula field answers for it).
constexpr uint32_t kTargetDocuChain = 0x1451067;
constexpr uint32_t kTargetFormulaCommand = 0x1555842;
constexpr uint32_t kWindowFormulaPalette = 0x145D347;
// Messages of the product application and the windows they show.
constexpr uint32_t kMsgAbout = 0x67010;
constexpr uint32_t kDialogAbout = 0x145D407;
constexpr uint32_t kMsgStartQuestion = 0x1450094;
// Whether the pre-run asks the start question.
constexpr uint32_t kPrefStartQuestion = 0x145020A;
constexpr uint32_t kDialogStartQuestion = 0x145D707;
constexpr uint32_t kMsgShowStartPoint = 0x670F0;
constexpr uint32_t kWindowStartPoint = 0x145D7E7;
constexpr uint32_t kMsgFinishCalculation = 0x1450064;
// The localized "Read Me" document: the message that opens it, and the question when its file
// is missing.
constexpr uint32_t kMsgReadMe = 0x1450080;
constexpr uint32_t kQuestionReadMeMissing = 0x145D6C7;
// The token a target answers for what is given to it (a file it may take).
constexpr uint32_t kPropTargetToken = 0x8788A;

// Alerts of the pre-run.
constexpr uint32_t kAlertStartupNote = 0x145D437;
constexpr uint32_t kAlertHomeDocumentNote = 0x9F0A7;

// Properties of the product application.
constexpr uint32_t kPropStartComponent = 0x145001A;
constexpr uint32_t kPropShowSpecialCharacters = 0x145002A;
constexpr uint32_t kPropShowFormulas = 0x145004A;
constexpr uint32_t kPropShowPageBorders = 0x145007A;
constexpr uint32_t kPropSmartDoubleQuotes = 0x145009A;
constexpr uint32_t kPropSmartSingleQuotes = 0x14500AA;
constexpr uint32_t kPropShowPipelines = 0x14500BA;
constexpr uint32_t kPropHomeDocument = 0x14500DA;
constexpr uint32_t kPropShowIndexMarkers = 0x14500EA;
constexpr uint32_t kPropShowObjectNames = 0x145010A;
constexpr uint32_t kPropComponentListA = 0x1450037;
constexpr uint32_t kPropComponentListB = 0x1450057;
constexpr uint32_t kPropComponentNames = 0x1450017;
constexpr uint32_t kPropPrinterProfile = 0x145015A;
constexpr uint32_t kPropProofPrinterProfile = 0x145016A;
constexpr uint32_t kPropProofPrinting = 0x145017A;
constexpr uint32_t kPropCMStatus = 0x145019A;
constexpr uint32_t kPropMonitorProfile = 0x14501CA;
constexpr uint32_t kPropCMMode = 0x14501FA;
constexpr uint32_t kPropCMEnabled = 0x14608EA;
constexpr uint32_t kPropRGBInputProfile = 0x146091A;
constexpr uint32_t kPropCMYKInputProfile = 0x146092A;
constexpr uint32_t kPropPrinterProfiles = 0x145013A;
constexpr uint32_t kPropMonitorProfiles = 0x14501DA;
constexpr uint32_t kPropRGBProfiles = 0x14608FA;
constexpr uint32_t kPropCMYKProfiles = 0x146090A;
constexpr uint32_t kPropEmptyProfileName = 0x145018A;
constexpr uint32_t kPropEmptyProfileLongName = 0x14501EA;
// The device classes and colour spaces of the installed-profile lists.
constexpr uint32_t kProfileClassPrinter = 0x70727472; // 'prtr'
constexpr uint32_t kProfileClassMonitor = 0x6D6E7472; // 'mntr'
constexpr uint32_t kProfileSpaceRGB = 0x52474220;     // 'RGB '
constexpr uint32_t kProfileSpaceCMYK = 0x434D594B;    // 'CMYK'
// The standard profile a chosen profile falls back to.
constexpr int32_t kChosenProfileFallback = 6;
constexpr uint32_t kPropAnswersTrue = 0x145022A;
constexpr uint32_t kPropDocumentCount = 0x6719A;
constexpr uint32_t kPropVersionRecord = 0x671FA;
// The tag the application names itself by in scripts.
constexpr uint32_t kPropScriptTag = 0x6722A;
constexpr uint32_t kScriptTagAnswer = 0x146B4B7;
constexpr uint32_t kPropSamplesFolder = 0x145023A;
// The groups of commands the 'CGrp' resources of all domains declare, and the answer's status.
constexpr uint32_t kPropCommandGroups = 0x75817;
constexpr int32_t kStatusNewListAnswer = 0x3C038;
// Whether symbol fonts are mapped: asked ('ask '), always ('yes ') or never ('no  ').
constexpr uint32_t kPropSymbolFontMapping = 0x145027A;
constexpr uint32_t kSymbolFontsAsk = 0x61736B20; // 'ask '
constexpr uint32_t kSymbolFontsYes = 0x79657320; // 'yes '
constexpr uint32_t kSymbolFontsNo = 0x6E6F2020;  // 'no  '
// The question of the symbol-font mapping, with the font's name.
constexpr uint32_t kElemSymbolFontName = 0x14500F7;
// The handling of fonts a document names that the system lacks: on ('DFOn') or off ('DFOf'),
// and the switch the user sees for it.
constexpr uint32_t kPropDocumentFonts = 0x147E01A;
constexpr uint32_t kDocumentFontsOn = 0x44464F6E;  // 'DFOn'
constexpr uint32_t kDocumentFontsOff = 0x44464F66; // 'DFOf'
constexpr uint32_t kPropDocumentFontsSwitch = 0x145056A;
// The type of the records the application fills for its questions and answers.
constexpr uint32_t kTypeRecordPlain = 0;
// Answers.
constexpr int32_t kStatusChangedAnswer = 0x3C028;
constexpr int32_t kStatusNotTwoCharacters = static_cast<int32_t>(0x81450048);
constexpr int32_t kStatusSeveralAnswer = 0x3C0A8;
// The empty profile value.
constexpr uint32_t kTypeEmptyProfile = 0x234800;
// Colour-management status: the mode (1 off, 2 on), proof printing, available and enabled.
constexpr uint16_t kCMModeMask = 0x7;
constexpr uint16_t kCMModeOff = 1;
constexpr uint16_t kCMModeOn = 2;
constexpr uint16_t kCMProofPrinting = 0x08;
constexpr uint16_t kCMEnabled = 0x10;

// One component class: its type, an optional distinguishing value, its flags, the icon base
// and the domain whose resource declared it.
struct TComponentClass {
    uint32_t type = 0;
    TValue value;
    int16_t flags = 0;
    int16_t icon = 0;
    CDomain* domain = nullptr;
};

class CMivoApp : public CApplication {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CMivoApp();
    ~CMivoApp() override;

    // Repairs the file-type registration, reads the component classes, starts the framework
    // application, makes and initialises the modules (the first status other than 0 is the
    // answer), opens or makes the home document and reads the display preferences.
    int32_t StartUp(int32_t showCommand) override;
    // Shows the start-up notes (the note of a home document set aside once), then the base.
    int32_t PreRun() override;
    // After the framework's quit, the home document is saved and closed (closed unsaved when
    // its save fails, as QuitSaveFailed tells).
    void Quit(TMessage* message) override;
    // Terminates the modules, then the base.
    void QuitDown(bool emergency) override;

    // Names of the product: kind 0 entry 1 of list 3000, 1 → 88, 2 → 66, 3 → 16, others 0.
    void GetStdName(int32_t kind, CStr& name) override;
    // The preferences file: entry 16 of list 3000 plus ".ini" in the preferences folder.
    bool LookupPreferencesFile(TFileSpec* file) override;
    bool GetPreferencesFileSpec(TFileSpec* file) override;

    // ---- component classes ----
    // Appends a class and its name; its index joins list A and/or B by its flags. Answers the
    // index (1-based).
    int32_t AddComponentClass(const TComponentClass& data, const CStr& name);
    // The class at the index (all zero for an index that names none).
    TComponentClass GetComponentClassData(int32_t index) const;
    std::u16string GetComponentClassName(int32_t index) const;
    // The first class of the type whose value equals `value` (without one: the first that has
    // none); 0 when there is none.
    int32_t LookupComponentType(uint32_t type, const TValue* value) const;
    // Deletes the class; later indexes in lists A and B move down by one.
    void RemoveComponentClass(int32_t index);
    int32_t ComponentClassCount() const { return static_cast<int32_t>(classes.size()); }
    // The names of the classes (same index) and the index lists over them of the classes
    // whose flags hold kComponentClassListA and kComponentClassListB, in class order.
    CStrList* ComponentNames() const { return componentNames; }
    CIndList* ComponentListA() const { return componentListA; }
    CIndList* ComponentListB() const { return componentListB; }
    // A new index list over the class names, sorted by name, without the classes of type
    // kComponentTypeHidden; the caller releases it.
    CIndList* NewComponentNameList();
    // A domain that closes takes the classes its 'CoDe' resources declared along.
    void CloseDomain(CDomain* domain) override;
    // Reads every 'CoDe' resource of every domain as a component class.
    void LoadComponentClasses();

    // ---- the home document ----
    CMivoDocument* HomeDocu() const { return homeDocument; }
    // The measure-kind-to-unit interface `id` of the object's document, else of the home
    // document, with a reference; null when neither has one.
    IVLUnknown* AcquireMeasureKind2Unit(CObject* object, const TGUID& id);
    // The home document is made anew in the file (replacing one there), saved and kept.
    void CreateHomeDocu(const TFileSpec& file);
    // The note the start-up prepared for the pre-run (empty when none).
    const std::u16string& PendingHomeNote() const { return homeNote; }
    // For kClassNewDocument: a new untitled document, shown and not dirty; other classes go
    // to the framework.
    int32_t CreateElement(TMessage* message, uint32_t elementClass) override;
    int32_t GetNextDocumentNumber() { return ++documentCounter; }
    // The kind of component a new document starts with (preference 0x145001A) into `out`,
    // emptied first.
    void StartWithPref(TValue* out);
    // The home document stands for its target kind, the search object for its class; the rest
    // as the framework's.
    CObject* LookupTargeteer(uint32_t kind) override;
    // The application's one search and replace, made on first demand (not counted for the
    // caller).
    class CSaR* SaR();
    // The messages of search and replace go to the search object.
    int32_t SaRMessage(TMessage* message);

    // ---- properties ----
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool ShowFormulas() const { return showFormulas; }
    void SmartDblQuotes(char16_t out[2]) const;
    void SmartSngQuotes(char16_t out[2]) const;
    uint16_t CMStatus() const { return cmStatus; }
    // Stores the status (saved as preference 0x145019A) and drops the cached profiles; true
    // when it changed.
    bool SetCMStatus(uint16_t status);
    // The profiles the monitor shows through, with a reference; null unless colour management
    // is available and enabled (bit 4).
    TValueList* AcquireMonitorProfiles();
    // Drops the cached profiles; unless quiet, every open document hears that the profile of
    // the tag changed. Then every open document makes its foci anew.
    void InvalidateProfiles(uint32_t tag = 0, bool quiet = true);
    // After the framework's: with `documentsToo` every open document's text styles are told
    // (one document's failure leaves the others to be told).
    void FontInstancesChanged(bool instances, bool documentsToo) override;
    // The chosen profiles checked as colour management comes on (from the previous status):
    // the printer profile when the mode turns on, the proof printer's when proof printing
    // turns on, the monitor's when colour management becomes enabled. Only on the
    // user-interface thread; a profile the user replaces is stored.
    void ValidateProfiles(uint16_t previous);
    // Whether the profile can serve; if not, the user is asked (switching colour management
    // off, or picking another file, which then replaces `value`: `replaced`). True at once
    // outside the user-interface thread.
    bool ValidateProfile(TValue* value, CFileList* files, bool* replaced,
                         const struct TPFSearchRecord* criteria, int32_t role);
    // Stores a profile choice as a persistent reference in the application's file list (the
    // one before given back); false when it is the choice already stored.
    bool SetProfilePreference(uint32_t tag, const TValue* value);
    // Reads a profile preference: a stored empty-profile entry is removed; without a profile
    // the empty-profile value. False when none is set.
    bool GetProfilePreference(uint32_t tag, TValue* out);
    // The chosen profiles, completed with the profile finder's standard fallback; false (and
    // the empty-profile value) when none is chosen.
    bool GetPrinterProfile(TValue* out);
    bool GetProofPrinterProfile(TValue* out);
    bool GetMonitorProfile(TValue* out);
    bool GetDefRGBInputProfile(TValue* out);
    bool GetDefCMYKInputProfile(TValue* out);

    // ---- folders and questions ----
    // The folder of the samples (entry 87 of list 3000) in the user's application data of the
    // product, else in the shared one; false when neither is there.
    bool SamplesFolder(TDirSpec* folder);
    // How fonts a document names that the system lacks are handled: 'DFOn' unless set 'DFOf'.
    uint32_t DocumentFonts();
    // The state of the symbol-font mapping: 'ask ' until a preference says otherwise.
    uint32_t MappingForSymbolFontsState();
    // Whether symbol fonts are to be mapped for the font: 'yes ' and 'no  ' answer at once;
    // 'ask ' asks the user and keeps the answer as state and preference (a cancel is no).
    bool AskUserForSymbolFontMapping(const CStr& fontName);

    // ---- the file-type registration ----
    // Reads the association of ".vld" in the classes and the product code the installation
    // recorded: true when the association is not exactly "Vorlano.Document.6" and a code is
    // recorded, which asks for a repair of the installation. Nothing is started: the
    // association is an install's job.
    static bool RepairFileTypeRegistration();

    // Makes a module for each constructor the 'MoDe' resources of all domains name.
    void CreateModules();
    // The modules' Initialize in list order; the first status other than 0 is the answer.
    int32_t InitializeModules();
    // Terminates and lets go of the modules, from the front.
    void TerminateModules();
    // Opens the home document of the preferences folder, copying a stationery file there when
    // there is none and setting aside one this program does not read; makes one when none
    // could be opened.
    void OpenHomeDocument();
    // The folder of the stationery (entry 80 of list 3000 in the preferences folder).
    std::string StationeryFolder();

    // A file of the open-files message (kMsgOpenFiles, kMsgOpenFilesOrShell) that one of the
    // program's document translators reads is opened, shown and added to the files used
    // last; another is given to the current target when that takes it (a set-data message to
    // its kPropTargetToken); else the desktop opens it. Other open messages as the framework's.
    void OpenRequestedFile(TMessage* message, const std::string& path, bool shellFallback) override;
    // Whether the target of the document selection takes the file.
    bool TargetTakesFile(const std::string& path);
    // Shows the "Read Me" document of the user's language (entry 81 of list 3000): the copy
    // open under its dated name, else an open message for the file is posted; a missing file
    // is reported (kQuestionReadMeMissing with the file's name).
    int32_t OpenReadMe(TMessage* message);

    // The iterator request for the application: a new iterator over the open documents
    // (TDocuListTIterator), from the document of the start token when it names one, written to
    // the request's out place; a request for another object is passed on, one without an out
    // place is not handled.
    int32_t CreateTIterator(TMessage* message);

    // "Find again" with nothing to find again: 0.
    int32_t FindAgain(TMessage*) { return 0; }
    // The dialog the message names by its direct object's tag, else the About dialog.
    int32_t AboutVorlano(TMessage* message);
    // The start question, asked with an empty record.
    int32_t AskStartQuestion(TMessage* message);
    // Opens the window of starting points (modeless).
    int32_t ShowStartPointWindow(TMessage* message);
    // The calculation service, when there is one, finishes its calculation.
    int32_t MsgFinishCalculation(TMessage* message);
    // How the calculation service is told to finish (the calculation engine installs it);
    // answers the way installed before.
    using TFinishCalculation = void (*)();
    static TFinishCalculation SetFinishCalculation(TFinishCalculation finish);
    // Request 3 (a piece) for the home-document property answers the home document's token
    // (0x8003B038 without one); the rest as the framework's.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // Data of the application: the token itself in the result list, for the application as a
    // whole or a file of it. A token left to the base (flag 0x8000) or naming a property goes
    // on to the actors' handler; a format asked for throws 0x8007D078, a part that is no file
    // 0x8007D048.
    int32_t GetData(TMessage* message);
    // A message sent to a file value (a token that names no object): 0x7D084 opens and shows
    // the document, 0x7D1D4 opens it and has it print (closed again when it was not shown
    // before). Any other value or message: 0x80064018, not this handler's.
    int32_t FileTokenMessage(const TValue* file, TMessage* message, uint32_t tag);

private:
    // The creation record of a new document: the message's, holding the kind of component the
    // document starts with (set in the message too when it named none). One reference.
    TRecord* NewDocumentRecord(TMessage* message);
    static int32_t FileTokenHandler(const class TToken* token, TMessage* message, uint32_t tag);
    void ReadDisplayPreferences();
    bool SetDisplayFlag(bool* flag, const TValue* value);
    // Every open document of the product draws its styles anew.
    void TellDrawStylesChanged();
    int32_t SetQuotes(char16_t quotes[2], uint32_t tag, const TValue* value);
    void CloseHomeDocument();
    bool GetChosenProfile(uint32_t tag, TValue* out);
    void SwitchColourManagementOff();
    // The installed profiles of the kind the property asks for, from the profile finder.
    int32_t InstalledProfiles(uint32_t tag, TValue* out);

    std::vector<TComponentClass> classes;
    CStrList* componentNames = nullptr; // owned
    CIndList* componentListA = nullptr; // owned
    CIndList* componentListB = nullptr; // owned
    int32_t documentCounter = 0;
    CMivoDocument* homeDocument = nullptr; // one reference
    std::u16string homeNote;
    bool showSpecialCharacters = false;
    bool showFormulas = false;
    bool showPageBorders = true;
    bool showPipelines = false;
    bool showIndexMarkers = false;
    bool showObjectNames = false;
    char16_t smartDoubleQuotes[2] = {u'"', u'"'};
    char16_t smartSingleQuotes[2] = {u'\'', u'\''};
    uint16_t cmStatus = 0;
    uint32_t symbolFontMapping = 0;     // 0 until first read
    TValueList* profileCache = nullptr; // counted
    // The component list's type answers installed before this application's (given back).
    TTypingSettings* previousTypingSettings = nullptr;
    TComponentTypeCalls* previousTypeCalls = nullptr;
    // Where documents' notes went, and how the default command was set up, before this
    // application installed its own (given back).
    void (*previousPostNote)(CStr* text) = nullptr;
    TCommandStateSetUp previousCommandStateSetUp = nullptr;
    class CSaR* saR = nullptr; // one reference
    // The handler of messages to file values, while the application lives.
    class TNonObjTokenReg* fileTokens = nullptr; // owned
};

extern CMivoApp* gMivoApp;
