// The program's own documents and the list of names their users give to parts of components.
#pragma once

#include "core/collections/default_value.h"
#include "core/kernel/identifier.h"
#include "core/kernel/value.h"
#include "core/numeric/code_version.h"
#include "core/persistence/cluster_item.h"
#include "storage/documents/item_document.h"
#include "storage/documents/module_document.h"
#include "storage/item_addresses/generic_addrs.h"
#include "storage/documents/measure_kind_units.h"

#include <memory>
#include <utility>

class TAddress;
class CIndList;
struct TFEFlattenPB;
namespace Sorvex {
class IItemRecord;
}

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

constexpr uint32_t kCMivoDocumentClassTag = ClassId(0x28A2); // 0x1451042
// The code name of the product's own version stamp in its documents.
constexpr const char* kProductCodeName = "Vorlano";

// A print request that no window of the document prints.
constexpr int32_t kStatusPrintingUnavailable = static_cast<int32_t>(0x81451098);

// Document property: the document's user-defined names, answered as an uncounted pointer to its
// `CUserNameList` (type kTypeUserNameListPtr; an empty value while the document has none).
constexpr uint32_t kDocuPropUserNames = 0x145110A;
constexpr uint32_t kTypeUserNameListPtr = 0x1451150;

// Document properties: the colour profiles of RGB and CMYK colours. A profile file is named by
// an entry of the document's file list, whose one use the property holds.
constexpr uint32_t kDocuPropRGBProfile = 0x145124A;
constexpr uint32_t kDocuPropCMYKProfile = 0x145125A;
constexpr bool IsProfileProperty(uint32_t tag) {
    return tag == kDocuPropRGBProfile || tag == kDocuPropCMYKProfile;
}

// Document formats: high byte major, low byte minor. The first with a colour list, and the one
// this program writes.
constexpr uint16_t kDocuFormatColorList = 0x300;
constexpr uint16_t kDocuFormatCurrent = 0x400;
// The change wish of a document format (the wanted format in the low 16 bits of the change).
constexpr uint32_t kChangeDocuFormat = 0x1451107;

// The user-defined names of a document: each entry holds an item (one reference) and the
// names the user gave it. Names are compared without case.
class CUserNameList {
public:
    CUserNameList();
    ~CUserNameList();
    CUserNameList(const CUserNameList&) = delete;
    CUserNameList& operator=(const CUserNameList&) = delete;

    // Adds an entry for the item (a reference is taken); answers its index.
    int32_t Add(CObject* item, std::vector<std::u16string> names);
    int32_t Count() const { return static_cast<int32_t>(entries.size()); }
    // The entry's item, no reference taken; null for an index outside the list.
    CObject* Item(int32_t index) const;
    // Whether the entry carries the name.
    bool Carries(int32_t index, const std::u16string& name) const;
    // The entry's names in the order they came; none for an index outside the list.
    const std::vector<std::u16string>& Names(int32_t index) const;
    // A name that an item's name list (`source`) defines joins the item's entry for that list
    // (made when missing); taking it out drops the entry with its last name.
    void AddListedName(CObject* item, const CList* source, const std::u16string& name);
    void RemoveListedName(const CList* source, const std::u16string& name);

private:
    struct TEntry {
        CObject* item;
        std::vector<std::u16string> names;
        const CList* source = nullptr; // the name list the names come from; not counted
    };
    std::vector<TEntry> entries;
    // Where the first entry of each item and name list lies, and the names it carries: adding
    // a name finds its entry and tells a name it has already without a walk.
    struct TIndex;
    std::unique_ptr<TIndex> index;
    TIndex& Index();
    // A new last entry; its item takes a reference.
    void Append(TEntry entry);
};

class CFileList;
class CList;
class CStr;
class CVarList;
class CFormatList;
class CDrawStyleList;
class CSectionList;
class CColorList;
class CUnitList;
class CMivoComponent;
class CTextStyles;
struct TScanValueInfo;
class CStyleChgNotifier;

class CMivoDocument;

// A document's file list belongs to the area of files, which installs how one is made and
// freed; without it a document has no file list.
class IDocumentFileLists {
public:
    virtual CFileList* MakeFileList(CMivoDocument* document) = 0;
    virtual void FreeFileList(CFileList* list) = 0;
    // One use more of an entry (false when there is no such entry), and one use less (an
    // entry goes with its last use).
    virtual bool UseEntry(CFileList* list, int32_t index) = 0;
    virtual void DropEntry(CFileList* list, int32_t index) = 0;
    // The entry of `to` that stands for entry `index` of `from`, with one use for the caller;
    // 0 when it cannot be made.
    virtual int32_t TransferEntry(CFileList* to, CFileList* from, int32_t index) = 0;

protected:
    ~IDocumentFileLists() = default;
};

// Installs the file lists and answers the ones installed before (tests put them back).
IDocumentFileLists* SetDocumentFileLists(IDocumentFileLists* lists);

// A document's value format list belongs to the calculation area, which installs how one is
// made (seeded from the inherited document's list, or with the default formats) and freed.
class IDocumentFormatLists {
public:
    virtual CFormatList* MakeFormatList(CMivoDocument* document) = 0;
    virtual void FreeFormatList(CFormatList* list) = 0;

protected:
    ~IDocumentFormatLists() = default;
};

// Installs the format lists and answers the ones installed before (tests put them back).
IDocumentFormatLists* SetDocumentFormatLists(IDocumentFormatLists* lists);

class CCommand;

// A document's own commands live in its user command list, which belongs to the area of
// commands; that area installs how the document reaches them. Without it a document has none.
class IDocumentCommands {
public:
    // The command that a stored item names (counted), or null.
    virtual CCommand* LoadCommand(CMivoDocument* document, RItem& item) = 0;
    // The first command of the name in the document's list, then in the lists of the
    // documents it inherits from (counted), or null.
    virtual CCommand* LookupCommand(CMivoDocument* document, const CStr& name) = 0;
    // Hands the command that the item names on to the document (a copied component keeps
    // its document command in its new document).
    virtual void TransferCommand(CMivoDocument* document, RItem* item) = 0;
    // A new index list of the named commands of the document's list and those it inherits,
    // for its menus (one reference for the caller), or null.
    virtual CIndList* MenuCommands(CMivoDocument*) { return nullptr; }

protected:
    ~IDocumentCommands() = default;
};

// Installs the document commands and answers the ones installed before (tests put them back).
IDocumentCommands* SetDocumentCommands(IDocumentCommands* commands);

class CMivoDocument : public CItemDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CMivoDocument(CObject* owner = nullptr, bool withUndo = false)
        : CItemDocument(owner, withUndo) {}
    // A document read from its cluster (its module documents are attached once the whole
    // cluster is read).
    CMivoDocument(const RItem& item, TClassInstanceSize size) : CItemDocument(item, size) {}

    // The user-defined names, made on demand; null when not there and not `create`.
    CUserNameList* UserNames(bool create);
    // The files the document refers to, made on demand; null when not there and not
    // `create` (or when no file lists are installed).
    CFileList* FileList(bool create);
    // The document's index component (the one component that gathers the texts' index
    // lists), loaded; made through the component list when absent and `create` (null when it
    // cannot be made here).
    CObject* INDEXComponent(bool create);
    // The commands that generate the index (0x81485018 without an index component) and the
    // table of contents; a query answers 0.
    int32_t GenerateINDEX(TMessage* message);
    int32_t GenerateTOC(TMessage* message);
    // The page scopes a generation covers: the message's token list, else every layout of
    // the document (0x81451058 without one); at most 31.
    std::vector<CObject*> GenerationScopes(TMessage* message);
    static constexpr uint32_t kCINDEXComponentClassTag = 0x1485042;
    // The library file: the entry of the document's file list naming the template the
    // document was made from; 0 for none.
    int32_t LibraryFile() const { return libraryFile; }
    static constexpr uint32_t kDocuPropLibraryFile = 0x145113A;
    // The value type of an index into the document's file list.
    static constexpr uint32_t kTypeFileListIndex = 0x1FA880;
    // Makes `index` the library file: the document holds one use of its entry and gives back
    // the use of the one before. Answers kStatusFlagChanged, or 0 when it was already so;
    // an index that names no entry is refused (kStatusRefused).
    int32_t SetLibraryFile(int32_t index);
    // Gives a copy of this document its library file, entered in the copy's own file list.
    void CopyLibraryFileTo(CMivoDocument* copy);
    // Tells every component that a colour profile of the document changed (the profile-change
    // form of kMsgColorManagementChanged, sent by the document); a component that throws does
    // not keep the others from hearing it.
    static constexpr uint32_t kMsgColorManagementChanged = 0x1451094;
    void ICCProfileChange(uint32_t tag);
    // Tells every component that the program's colour-management status changed (the
    // status-change form of kMsgColorManagementChanged, carrying the flags), the same way.
    void NewCMStatus(uint16_t flags);
    // The program shows text-flow chains, or stops: every window's views that show chains
    // take or drop their chain drawing.
    void ShowPipelinesChanged(bool show);

    // Document properties: kDocuPropUserNames; 0 when answered, else kStatusNotHandled with
    // `out` left alone. The list a property value points at lives as long as the document.
    int32_t GetDocuProperty(uint32_t tag, TValue* out);
    // True for the clipboard document (a CMivoScrapDocu).
    bool IsScrap() const;
    // The user-name list a kDocuPropUserNames value points at; null for any other value.
    static CUserNameList* UserNamesOf(const TValue& value);

    ~CMivoDocument() override;

private:
    CUserNameList* userNames = nullptr;
    CFileList* fileList = nullptr;
    IDocumentFileLists* fileLists = nullptr; // that made fileList
    int16_t libraryFile = 0;
    // A file list and library file read with the document must be of their kinds.
    void CheckStoredFileList();
    // The stored lock password and shortcut list must be of their kinds; the password field
    // is taken from the stored string.
    void CheckStoredLock();
    // Enters entry `index` of `from`'s file list in this document's own (made when needed),
    // with one use for the caller; 0 when there is nothing to enter or it cannot be made.
    int32_t TransferFileEntryFrom(CMivoDocument* from, int32_t index);
    // The document properties a new document takes from the one it inherits from: all but
    // 0x145123A, the colour profiles' file-list entries moved into its own file list.
    void CopyInheritedProperties(CMivoDocument* from);

    // ---- value formats ----
public:
    // The document this one inherits its formats (and more) from: normally the home document;
    // null for the home document itself.
    CMivoDocument* InheritDocu() const { return inheritDocu; }
    // Takes one reference of the document (null: inherits from none).
    void SetInheritDocu(CMivoDocument* document);
    // The document's value format list, made on first request; null when no format lists are
    // installed. The list lives as long as the document.
    CFormatList* FormatList();
    // Gives the document a list made elsewhere (read with the document); a list it had goes.
    void SetFormatList(CFormatList* list);
    // The characters numbers and the local notation of pictures are read with: the
    // application's settings, as documents keep none of their own yet.
    TScanValueInfo* ScanControlChars() const;

private:
    CMivoDocument* inheritDocu = nullptr;        // one reference
    CFormatList* formatList = nullptr;           // freed by formatLists
    IDocumentFormatLists* formatLists = nullptr; // that made or took formatList
    // ---- addresses carried over from other documents ----
public:
    // Begins a transfer into this document whose new items go into `into` (a reference is
    // taken); the clones made for addresses are remembered until its end.
    void BeginAddressTransfer(CItemContainer* into);
    void EndAddressTransfer();
    // Whether a transfer is open (its items go into a container).
    bool AddressTransferOpen() const { return transferInto != nullptr; }
    // Turns an address that names an object of another document into the address of its
    // clone here: an empty address answers true unchanged; one the transfer cloned before
    // (also one of this document, cloned by CloneByAddr) takes that clone; any other of the
    // transfer's container answers true unchanged; otherwise the item is cloned now and
    // remembered. A clone that cannot be made empties the address and answers false. With
    // `counting`, the old item gives back one use and the new one takes one.
    bool TransferAddress(TAddress* address, bool counting, bool flag = false);
    // Makes the clone of the address's item now (unless the transfer holds one) for a later
    // TransferAddress; the address is left unchanged, and with `counting` its item takes one
    // more use. A clone that cannot be made throws.
    void CloneByAddr(TAddress* address, bool counting);
    // The clone made for a source item in the transfer in progress (no reference); null
    // for none.
    Sorvex::IItemRecord* TransferredClone(Sorvex::IItemRecord* source) const;

private:
    // The clone of the source item in the transfer's container, remembered (no reference
    // added for the caller).
    Sorvex::IItemRecord* CloneForTransfer(Sorvex::IItemRecord* source);

    struct TTransferClone {
        Sorvex::IItemRecord* source; // a reference held
        Sorvex::IItemRecord* clone;  // a reference held
    };
    std::vector<TTransferClone> transferClones;
    CItemContainer* transferInto = nullptr; // counted

    // ---- pieces cloned for addresses ----
public:
    // Records, for the transfer in progress, that the address `from` becomes `to`.
    void AddAddrMapping(const TAddress& from, const TAddress& to);
    // The address the transfer in progress maps `from` to, or null.
    const TAddress* MappedAddress(const TAddress& from) const;

private:
    // The address in this document of what `from` names, made now when the transfer holds
    // none: the object the address lies in is cloned here as one piece (clone kind 11) and
    // answers the piece's address in its clone, then the clone gets the transfer and clean-up
    // passes (unless the open clone operation's table holds it, whose passes it gets); an item
    // that holds no object is copied as an item. A clone that cannot be made throws.
    TAddress CloneAddressNow(const TAddress& from);
    // The clone the transfer in progress holds for `from` (mapped, or its item copied) into
    // `clone`; false for none.
    bool KnownClone(const TAddress& from, TAddress* clone) const;

    struct TAddrMapping;
    std::vector<TAddrMapping>* addrMappings = nullptr; // owned; while a transfer maps any

    // ---- style notifications ----
public:
    // Reports that styles of `kind` changed: the kind is queued for the document's components
    // (once while pending; with a loom the style-change notifier delivers it) and the 16-bit
    // seed, advanced, is answered; a document about to be closed or made for a thumbnail
    // answers the seed unchanged and queues nothing.
    uint16_t DocuStyleChanged(uint32_t kind);
    uint16_t LastChangeSeed() const { return styleSeed; }
    // The kinds reported and not yet delivered, in order of their first report.
    const std::vector<uint32_t>& PendingStyleKinds() const { return pendingStyleKinds; }
    void ClearPendingStyleKinds() { pendingStyleKinds.clear(); }
    // A nestable bracket; the resume actions registered inside run, in order, when the
    // outermost bracket closes.
    void SuspendStyleNotifications();
    void ResumeStyleNotifications();
    bool StyleNotificationsSuspended() const { return styleSuspension > 0; }
    using TStyleResumeAction = void (*)(void* data);
    // Registers a resume action: false outside a bracket or when the pair is registered.
    bool AddStyleListToSuspender(TStyleResumeAction action, void* data);
    // Suspends the list's change notices until the bracket closes (once per list and
    // bracket); false outside a bracket, the list then untouched.
    bool SuspendStyleListNotis(CList* list);

private:
    struct TStyleResume {
        TStyleResumeAction action;
        void* data;
    };
    std::vector<uint32_t> pendingStyleKinds;
    std::vector<TStyleResume> styleResumes;
    int32_t styleSuspension = 0;
    uint16_t styleSeed = 0;

    // ---- the style-change notifier ----
public:
    // The components that style-change notices reach, in order (from 0): the document's
    // components. The answer carries a reference; null for an entry whose component cannot be
    // read.
    virtual int32_t StyleNoticeReceiverCount();
    virtual CObject* AcquireStyleNoticeReceiver(int32_t n);
    // The thread delivering the pending kinds now, or null.
    CStyleChgNotifier* StyleNotifier() const { return styleNotifier; }
    // The notifier ends (or is gone): the document lets go of it.
    void ForgetStyleNotifier(CStyleChgNotifier* notifier);

private:
    CStyleChgNotifier* styleNotifier = nullptr; // a zombie hold; the loom keeps it
    // ---- module documents, document properties and the version stamp ----
public:
    // The module document of that module kind (no reference), or null.
    CModuleDocument* LookupModuleDocument(uint32_t moduleKind) const;
    // The document takes a reference and makes it one of its behaviours; one of the same kind
    // that it held before is removed first.
    void AddModuleDocument(CModuleDocument* module);
    // The document lets go of its module document of that kind (when it has one).
    void RemoveModuleDocument(uint32_t moduleKind);
    // Document properties: the value the document holds, else the default registered in
    // gDocumentDefaults; kStatusNotHandled without either (`out` left alone). The user names
    // (kDocuPropUserNames) are answered as before.
    int32_t GetDocuPropertyOrDefault(uint32_t tag, TValue* out);
    // Whether the document holds a value of its own for the property (not a default).
    bool HasOwnDocuProperty(uint32_t tag) const;
    // Stores the value (a copy); an empty or null value removes the document's own value.
    // Observers of the document hear the change (its tag).
    void SetDocuProperty(uint32_t tag, const TValue* value);
    // The settings of the whole document as properties: the fields the document keeps of its
    // own, the kinds of data it offers, its suggested file, then its settings with their
    // defaults; every other property as every item document answers it. A set answers
    // 0x3C028 when the setting changed and 0 when it held the value already.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The lists of installed colour profiles of a data colour space ('RGB ', 'CMYK'), which the
    // colour management installs: the list (one reference for the caller), or null.
    using TProfileListSource = CList* (*)(uint32_t colorSpace);
    static TProfileListSource SetProfileListSource(TProfileListSource source);
    // The document's colours as the colour grid of menus and palettes offer them, which the
    // colours' area installs: a list provider into `out` (a status; nothing for a query).
    using TColorGridSource = int32_t (*)(CMivoDocument* document, TValue* out);
    static TColorGridSource SetColorGridSource(TColorGridSource source);
    // The document's shortcut definitions, made empty when `create` (null otherwise).
    CVarList* ShortcutList(bool create);
    // The month names, month abbreviations, weekday names and weekday abbreviations (each may
    // be null) as lists: the document's own, else those of the document it inherits from, else
    // the program's, kept in the document for the next request.
    void GetCalendarNames(TValue* months, TValue* monthAbbrevs, TValue* weekdays,
                          TValue* weekdayAbbrevs);
    static constexpr uint32_t kDocuPropCalendarNames[4] = {0x14511AA, 0x14511BA, 0x14511CA,
                                                           0x14511DA};
    // The documents whose settings are in effect for this one, the last it inherits from first
    // and this document last, as the document-chain list shows them.
    std::vector<CMivoDocument*> SettingsChain();
    // The format bytes (major, minor) of the version stamp of a code name: the stamp in the
    // document's container, else the format kept in memory; false, both 0, when neither.
    bool GetDocuVersion(const char* codeName, int* major, int* minor) const;
    void SetDocuVersion(const char* codeName, int major, int minor);
    // Writes the version stamp of a code name into the document's container (and keeps the
    // format for GetDocuVersion).
    void UpdateDocuVersion(const char* codeName, const TCodeVersion& version, int major, int minor);
    // The version of the code that last wrote the document under a code name, as the stamp
    // of the document's container says: major, minor (two decimal digits in one byte),
    // release stage, build; false, all 0, without a stamp.
    bool GetDocuLastCodeVersion(const char* codeName, uint8_t stamp[4]) const;
    // The application's home document (the one the others inherit from), not counted.
    static CMivoDocument* HomeDocument() { return sHomeDocument; }
    static void SetHomeDocument(CMivoDocument* document) { sHomeDocument = document; }
    // The document property of the document date (the seconds of DocuDate), and of the
    // list of component descriptions a new document makes its components from.
    static constexpr uint32_t kDocuPropDate = 0x145116A;
    // The document property of the show-as-printed flag.
    static constexpr uint32_t kDocuPropPrinted = 0x145115A;
    static constexpr uint32_t kElemComponentDescriptions = 0x145101A;
    // Makes a component of a new document from one description (the components' area
    // installs it; its class is the description's tag): it is entered in the component list
    // and is not deleted when unused. False when the class cannot be made here.
    using TDescribedComponentMaker = bool (*)(CMivoDocument* document, const TValue& description);
    static TDescribedComponentMaker SetDescribedComponentMaker(TDescribedComponentMaker maker);

private:
    // The module documents are stored with the document: written from the list, and attached
    // again when the document's cluster has been read.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

private:
    // Each module document read with the document becomes one of its behaviours.
    void AdoptStoredModules();
    // Notes, as the document's cluster is read, which objects its stored observer entry names.
    void NoteObserversRead(TFEFlattenPB* pb);
    // Module documents stored in the document's own cluster that move to clusters of their
    // own as the document opens are let go; the others are attached again.
    void MoveModulesToClusters();
    // One component for each description of the creation record's list.
    void CreateDescribedComponents(const TRecord* record);
    static inline TDescribedComponentMaker sDescribedComponentMaker = nullptr;
    // Gives the module documents back as the document goes.
    struct TModuleDocuments {
        CObjectList* list = nullptr; // stored; one reference on each module document
        // The document's own end (its observers let go of by it) when it was not closed.
        ~TModuleDocuments() { LetGo(false); }
        // Each module document leaves the document (`observed`: the document lives on for a
        // while, and they stop observing it), and the list goes.
        void LetGo(bool observed = true);
    };
    TModuleDocuments moduleDocuments;
    std::vector<std::pair<uint32_t, TValue>> docuProperties;
    // The file the document suggests for itself, from the name the calculations gave it (as
    // a path text); kStatusNotHandled without one.
    int32_t SuggestedFile(TValue* out);
    // The stored form of the properties whose values are plain data (a property dictionary,
    // stored with the document; one reference), kept with every change; its entries come back
    // into the properties when the document is read.
    CObject* storedProperties = nullptr;
    void StoreDocuProperty(uint32_t tag, const TValue* value, bool markDirty = true);
    void TakeStoredProperties();
    // The typographic factors (16.16), stored in fields of their own: four alone, and a pair
    // (its first and second) stored as one point; 0 while not set.
    int32_t typoFactors[4] = {};
    int32_t typoPair[2] = {};
    // The member that keeps a typographic factor property, or null for another property.
    int32_t* TypoFactorSlot(uint32_t tag);
    int versionMajor = 0;
    int versionMinor = 0;
    static inline CMivoDocument* sHomeDocument = nullptr;

    // ---- the document's own commands ----
public:
    // The command a stored item names (counted), or null.
    CCommand* LoadDocuCommand(RItem& item);
    // The command of the name in this document or the documents it inherits from (counted),
    // or null.
    CCommand* LookupDocuCommand(const CStr& name);
    // Hands the command of the item on to this document; nothing for an unset item.
    void TransferDocuCommand(RItem* item);
    // The named commands of the document and those it inherits for its menus (one reference
    // for the caller), or null.
    CIndList* MenuCommands();
    // The document's user command list (not counted; the document holds one reference), made
    // on first use by the installed document commands; null until then.
    CObject* UserCommands() const { return userCommands; }
    // Holds the list (a reference taken) and lets go of the one before.
    void SetUserCommands(CObject* list);

    // ---- the text style sheet ----
public:
    // The document's text style sheet (not counted; it tells the document when it goes), or null.
    CTextStyles* TextStyles() const { return textStyles; }
    void SetTextStyles(CTextStyles* sheet) { textStyles = sheet; }
    // What the sheet checks when its document is shown (the text area installs it); answers
    // the check installed before.
    using TSheetShownCheck = void (*)(CTextStyles* sheet);
    static TSheetShownCheck SetSheetShownCheck(TSheetShownCheck check);
    // What the sheet does when the document's bit for keeping font metrics changes: with `keep`
    // its character styles bind their stored metrics, without they give them up (the text area
    // installs it); answers the one installed before.
    using TSheetMetricsFix = void (*)(CTextStyles* sheet, bool keep);
    static TSheetMetricsFix SetSheetMetricsFix(TSheetMetricsFix fix);
    // Selects a visible document; else the sheet checks its fonts, and the document is shown
    // and opens its windows.
    void ShowSelf(uint16_t how) override;

private:
    CTextStyles* textStyles = nullptr;
    CObject* userCommands = nullptr; // one reference, never stored
    static inline TSheetShownCheck sSheetShownCheck = nullptr;
    static inline TSheetMetricsFix sSheetMetricsFix = nullptr;

    // ---- draw styles and the printed look ----
public:
    // The document's draw-style list, which tells the document when it is made and when it
    // goes (not counted); null without one.
    CDrawStyleList* DrawStyleList() const { return drawStyles; }
    void SetDrawStyleList(CDrawStyleList* list) { drawStyles = list; }
    // True while the document shows itself as printed (print preview).
    bool ShowAsPrinted() const { return showAsPrinted; }
    // The setters of stored fields mark the document's cluster when they change it.
    void SetShowAsPrinted(bool on) {
        if (on == showAsPrinted) return;
        showAsPrinted = on;
        SetClusterDirty();
    }

private:
    CDrawStyleList* drawStyles = nullptr;
    bool showAsPrinted = false;

    // ---- colours ----
public:
    // The document's colour list, null while it has none. The list tells the document when it
    // joins it and when it goes (not counted).
    CColorList* ColorList() const { return colorList; }
    void SetColorList(CColorList* list) { colorList = list; }
    // Everything drawn with styles and colours is to be drawn again: the document's redraw
    // stamp advances and every window of the document draws again.
    void DrawStyleChanged();
    uint32_t DrawStyleStamp() const { return drawStyleStamp; }
    // The format the document's contents are in (high byte major, low byte minor); 0 until
    // determined.
    uint16_t CurrentDocuFormat() const { return currentFormat; }
    void SetCurrentDocuFormat(uint16_t format) { currentFormat = format; }
    // The format of the file the document was read from (or last saved to); 0 until determined.
    uint16_t SavedDocuFormat() const { return savedFormat; }
    // Settles both formats: the saved one from the product's version stamp, the current one
    // from the saved one, else (a document made from a template) the inherited document's,
    // else the format this program writes; a saved format still unknown becomes the current.
    void DetermineDocuFormats();
    // Stamps the document with the running program's version and its current format, writes
    // its container, and takes the current format as the saved one.
    void DoSaveSelf(TMessage* message) override;
    // A wish for a newer format (kChangeDocuFormat with the format in the low 16 bits) converts
    // the document to it and is granted; other wishes go to the base.
    int32_t WantChangeSelf(uint32_t property, uint32_t change) override;
    // Brings the document to the format: from below the first format with a colour list to it
    // or later, the document makes its colour list (when it has none).
    void ConvertDocumentFormat(uint16_t to);
    // Makes the document's colour list through the maker the components install (the list
    // joins the document itself); nothing when the document has one or no maker is installed.
    void MakeColorList();
    // Makes a colour list for the document and keeps it in the document's colour-list item.
    using TColorListMaker = void (*)(CMivoDocument* document, RClusterItem* item);
    // Installs the maker and answers the one before (tests put it back).
    static TColorListMaker SetColorListMaker(TColorListMaker maker);
    // The storage item of the colour list the document made.
    const RClusterItem& ColorListItem() const { return colorListItem; }

private:
    CColorList* colorList = nullptr;
    uint32_t drawStyleStamp = 0;
    uint16_t currentFormat = 0;
    uint16_t savedFormat = 0;
    RClusterItem colorListItem; // the list the document made
    RClusterItem indexComponentItem;
    static inline TColorListMaker sColorListMaker = nullptr;

    // ---- saving ----
public:
    // The document's choice of its save translator (with a reference), made by the chooser the
    // translator list installs; without one nothing is saved.
    CObject* AcquireSaveTranslatorSelf(TMessage* message) override;
    using TSaveTranslatorChooser = CObject* (*)(CMivoDocument* document, TMessage* message);
    // Installs the chooser and answers the one before (tests put it back).
    static TSaveTranslatorChooser SetSaveTranslatorChooser(TSaveTranslatorChooser chooser);
    // The document's picture for file browsers: a JPEG of at most 64 x 64 pixels in a stream
    // (with a reference), or null; the user interface installs the maker. It is drawn from the
    // window the persistent windows' service answers; without that service the maker is asked
    // with no window.
    using TThumbnailMaker = TStream* (*)(CMivoDocument* document, CObject* window);
    static TThumbnailMaker SetThumbnailMaker(TThumbnailMaker maker);
    // What areas above the documents do while a document is saved; each may be missing (then
    // nothing is done for it).
    struct TSaveServices {
        // The document's hidden windows close (also when the document closes).
        void (*closeHiddenWindows)(CMivoDocument* document) = nullptr;
        // The section list stores its state, when the document has one.
        void (*saveSections)(CMivoDocument* document) = nullptr;
        // The document command list keeps its changes; answers its expanded state (0 or 1),
        // or -1 when the document has no command list.
        int (*saveCommandList)(CMivoDocument* document) = nullptr;
        // Every window of the document that shows a content address gets a persistent-window
        // entry when it has none and writes its state into it; answers the last such window
        // that is not an inventory window (no reference), or null.
        CObject* (*savePersistentWindows)(CMivoDocument* document) = nullptr;
    };
    // Installs the services and answers the ones installed before (tests put them back).
    static TSaveServices SetSaveServices(const TSaveServices& services);
    static const TSaveServices& SaveServices() { return sSaveServices; }
    // The colour list lets go of the document as the document goes (the list may outlive it);
    // the components install how.
    using TColorListRelease = void (*)(CColorList* list, CMivoDocument* document);
    static TColorListRelease SetColorListRelease(TColorListRelease release);
    // The unit and ruler-description lists let go of their registrations with the document
    // as the document goes, while the document's clusters are still there; the components
    // install how (each hook calls the one it replaced).
    using TUnitListRelease = void (*)(CMivoDocument* document);
    static TUnitListRelease SetUnitListRelease(TUnitListRelease release);
    // The unit list of a cluster head that is one, else null; the components install it.
    using TUnitListOf = CUnitList* (*)(CObject* head);
    static TUnitListOf SetUnitListOf(TUnitListOf cast);
    // The references of the behaviours in clusters of their own that the document read and has
    // not attached yet (between reading its extra data and the end of reading its cluster).
    const std::vector<uint32_t>& PendingBehaviorReferences() const { return storedBehaviors; }

private:
    // The extra data of the document's cluster: the behaviours that head clusters of their own
    // (written, read and attached again), and the format conversion.
    void FlattenSaveExtra(int16_t phase, void* parameterBlock);
    void AttachStoredBehaviors(void* parameterBlock);
    // From below the first format with a colour list: the colour list is made anew.
    void RenewColorList();

    std::vector<uint32_t> storedBehaviors;
    static inline TSaveTranslatorChooser sSaveTranslatorChooser = nullptr;
    static inline TThumbnailMaker sThumbnailMaker = nullptr;
    static inline TColorListRelease sColorListRelease = nullptr;
    static inline TUnitListRelease sUnitListRelease = nullptr;
    static inline TUnitListOf sUnitListOf = nullptr;
    static TSaveServices sSaveServices;
    // The steps of a save before the undo behaviour is set aside: the hidden windows, the
    // section and command lists, the persistent windows and the thumbnail.
    void SaveWindowsAndLists(TMessage* message);

    // ---- cloning, saved undo records and the document's events ----
public:
    // One entry of the clone table: a source object (and element) and its clone (and element).
    struct TClonedPiece {
        CObject* source = nullptr;
        const TValue* element = nullptr;
        CObject* clone = nullptr;
        const TValue* cloneElement = nullptr;
    };
    // Clone flags of a document that receives clones: built as the clone of a whole document,
    // and references being transferred into it.
    static constexpr uint16_t kCloneFlagWholeDocument = 0x0800;
    static constexpr uint16_t kCloneFlagTransferring = 0x1000;
    // Clone kinds: lists and whole-document copies, and documents made from a template.
    static constexpr int16_t kCloneKindCopy = 17;
    static constexpr int16_t kCloneKindTemplate = 20;

    // The nesting count of the clone operation open on the document (0: none open).
    int16_t CloneLevel() const { return cloneNesting; }
    // The kind and message of the open operation (0 and null when none is open).
    int16_t CloneKind() const { return cloneKind; }
    TMessage* CloneMessage() const { return cloneMessage; }
    uint16_t CloneFlags() const { return cloneFlags; }
    void SetCloneFlags(uint16_t flags) { cloneFlags = flags; }
    // Step 0 opens a clone operation (nested opens only count: false); step 1 closes it after
    // success, running the transfer and clean-up passes over the clone table at the outermost
    // close; step 2 closes it after a failure without passes. A failure of a pass is rethrown
    // once the operation is closed.
    bool CloneControlSelf(int step, int kind, TMessage* message) override;
    // Registers a clone in the table of the open operation (once per pair and element);
    // answers the entry's index (from 1).
    int32_t AddClone(CObject* source, const TValue* element, CObject* clone,
                     const TValue* cloneElement);
    // The first entry from `start` (from 1) with the source object and element (a value of
    // type 1 accepts any element); its index, 0 when none. The entry is copied to `out`.
    int32_t FindClone(CObject* source, const TValue* element, int32_t start, TClonedPiece* out);
    bool GetClone(int32_t index, TClonedPiece* out) const;
    int32_t CloneCount() const { return static_cast<int32_t>(cloneTable.size()); }
    // Clones the object with the block pointed at `destination` (when given) and at `*clone` as
    // the given result, one level deeper, as a plain clone; the block is put back. Answers
    // `*clone`, which the object's clone becomes.
    static CObject* CloneIfNeedBe(CObject* object, TClonePB* block, CObject* destination,
                                  CObject** clone);
    // Making a clone of the whole document: into a new container on the block's destination
    // stream, with its component list, shared lists, properties and behaviours. The answer has
    // one reference; the caller closes it. A block with a purpose is refused (0x80050818). Every
    // other pass goes to the base.
    CObject* Clone(TClonePB* pb) override;
    // A new document set up as a copy of a source's settings (a template's): its shared lists
    // and behaviours cloned (kind 20), inheriting from the home document afterwards.
    void InitFromDocument(CMivoDocument* source, TMessage* message);
    // The shared lists of `from` that this document lacks, cloned into its component list and
    // joined to it (registered with the open clone operation, when there is one).
    void CloneSharedListsFrom(CMivoDocument* from);
    // The document date (seconds, as the host's clock counts them).
    uint32_t DocuDate() const { return docuDate; }
    void SetDocuDate(uint32_t seconds) {
        if (seconds == docuDate) return;
        docuDate = seconds;
        SetClusterDirty();
    }
    // The master lock and its password, copied to documents made from this one.
    uint8_t MasterLock() const { return masterLock; }
    void SetMasterLock(uint8_t lock) {
        if (lock == masterLock) return;
        masterLock = lock;
        SetClusterDirty();
    }
    // The lock password field as it is kept: a salted hash of the password, or the masked form
    // that documents of earlier versions hold (empty: no password).
    const std::u16string& MasterLockPassword() const { return masterLockPassword; }
    void SetMasterLockPassword(const std::u16string& password) {
        if (password == masterLockPassword) return;
        masterLockPassword = password; // stored as a string of the cluster's
        SetClusterDirty();
    }
    // The master-lock property set: a record whose element kElemLockState is the wanted state
    // and kElemLockPassword (or kElemLockPasswordOld) the password. Locking keeps a hash of a
    // given password; unlocking a lock with a password needs that password (asked of the user
    // when the record gives none) and throws kStatusWrongLockPassword for another one.
    int32_t SetMasterLockProperty(const TValue* value);
    static constexpr uint32_t kElemLockState = 0x1451077;
    static constexpr uint32_t kElemLockPassword = 0x1451097;
    static constexpr uint32_t kElemLockPasswordOld = 0x1451087;
    static constexpr uint32_t kAskLockPassword = 0x145D277;
    static constexpr int32_t kStatusLockStateMissing = static_cast<int32_t>(0x8007D138);
    static constexpr int32_t kStatusWrongLockPassword = static_cast<int32_t>(0x81451018);
    static constexpr int32_t kStatusRefusedByMasterLock = static_cast<int32_t>(0x81451038);
    // The change wish the master lock refuses, with its flag bit.
    static constexpr uint32_t kChangeComponentStructure = 0x67847;
    static constexpr uint32_t kChangeFlagLocked = 0x1000;

    // The document's subscribers to its events, made on the first request when `create`;
    // null otherwise.
    class TDocumentEventsCP* DocumentEvents(bool create);
    // The BeforeSave event, then the base's steps.
    void BeforeSaveSelf(TMessage* message) override;
    // The base's steps, then the event that the document is no longer changed.
    void AfterSaveSelf(TMessage* message) override;
    // A counted change: the first one asks for the hidden windows to be closed (once) and tells
    // the subscribers that the document is changed.
    void DocuIncDirty() override;
    // While the document keeps windows hidden, its first change posts kMsgCloseHiddenWindows to
    // it (once until the windows are hidden again).
    static constexpr uint32_t kMsgCloseHiddenWindows = 0x1451084;
    void SetHasHiddenWindows(bool has) {
        hiddenWindows = has;
        if (!has) hiddenClosePosted = false;
    }
    bool HasHiddenWindows() const { return hiddenWindows; }

private:
    // The passes of the outermost close after success.
    void ClonePiecesPhase2();
    void CloneTransferPhase();
    void CloneCleanupPhase();
    void FreeCloneTable();
    // Clones the component into this document's component list (a new cluster of its class);
    // the clone's storage item, empty when the class cannot be made here.
    RClusterItem CloneComponent(CObject* component, uint8_t depth);

public:
    // Clones the piece the token names into this document, once per operation: a piece cloned
    // before gives its clone again. `clone` and `element` are the clone and its part when the
    // caller made them. The result token names the clone; answers its entry in the table.
    int32_t ClonePieceSelf(const TToken* token, TToken* result, CObject* clone,
                           const TValue* element) override;

private:
    struct TCloneEntry {
        CObject* source;      // a reference
        TValue* element;      // owned copy, or null
        CObject* clone;       // a reference, or null
        TValue* cloneElement; // owned copy, or null
    };
    std::vector<TCloneEntry> cloneTable;
    // Where each source's and each clone's entries lie (places from 0, rising), so that a copy
    // of many pieces finds a piece's entries without walking the table. Rebuilt whole when an
    // entry leaves from the middle (its later entries move down). Made at its first use: the
    // document's instance stays small enough to be flattened.
    struct TCloneIndex {
        std::unordered_map<CObject*, std::vector<uint32_t>> bySource;
        std::unordered_set<CObject*> clones;
        bool stale = false;
    };
    std::unique_ptr<TCloneIndex> cloneIndex;
    // The index, rebuilt first if it is stale.
    TCloneIndex& CloneIndex();
    void IndexCloneEntry(uint32_t place) noexcept;
    // Whether an entry of the table holds `clone`.
    bool CloneInTable(CObject* clone);
    TMessage* cloneMessage = nullptr;
    int16_t cloneNesting = 0;
    int16_t cloneKind = 0;
    uint16_t cloneFlags = 0;
    uint8_t masterLock = 0; // stored
    uint32_t docuDate = 0;
    std::u16string masterLockPassword;
    // While the document's cluster is read: the objects its stored observer entry names, which
    // the read does not make observers again (compared only, never used).
    std::vector<const CObject*> observersRead;
    CStr* storedLockPassword = nullptr; // counted; the password field as the cluster keeps it
    // The document's shortcut definitions (stored; one reference), made on first request.
    CVarList* shortcutList = nullptr;
    struct TEventsHold {
        class TDocumentEventsCP* point = nullptr; // owned
        ~TEventsHold();
    };
    TEventsHold events;
    bool hiddenWindows = false;
    bool hiddenClosePosted = false;
    bool closingHidden = false;        // the hidden windows are being closed
    bool keepingWindows = false;       // a save writes the windows' entries
    CIndList* inventoryList = nullptr; // counted; made on first use
    void ReleaseInventoryList();

    // ---- creation, opening and closing ----
public:
    // What a document needs of its component list, which belongs to the components' area: it
    // installs this. Without it a document has no component list and makes no shared lists.
    class IComponentLists {
    public:
        // A new, empty component list for the document (one reference for the document).
        virtual CObject* MakeComponentList(CMivoDocument* document) = 0;
        // A new component of the class, head of a new cluster of the document's container and
        // entered in its component list; empty when the class cannot be made here.
        virtual RClusterItem CreateComponent(CMivoDocument* document, uint32_t classTag) = 0;
        // The same, the new component initialised with its data and a property record (each
        // null: none), for the message that asks for it (null: none); empty for a class that is
        // no component class.
        virtual RClusterItem CreateComponentWith(CMivoDocument* document, uint32_t classTag,
                                                 const TValue* data, const TValue* properties,
                                                 TMessage* message) {
            (void)data;
            (void)properties;
            (void)message;
            return CreateComponent(document, classTag);
        }
        // Fills a shared list from its default resource (0: leaves it empty).
        virtual void InitList(CMivoDocument* document, const RClusterItem& list,
                              int16_t resource) = 0;
        // The document goes: the lists joined to it let go of it (the colour list lets go
        // earlier, through the document's colour-list release hook).
        virtual void LeaveLists(CMivoDocument* document) = 0;
        // Clears the initialising state of every loaded component.
        virtual void EndInitializing(CMivoDocument* document) = 0;
        // Reads a stored shared list and joins it to the document (as when it was made).
        virtual void LoadList(CMivoDocument* document, RClusterItem* list) = 0;
        // Calls `visit` with each component of the class (0: every one), loaded when needed,
        // in index order.
        using TVisit = void (*)(CObject* component, void* data);
        virtual void ForEachComponent(CMivoDocument* document, uint32_t classTag, TVisit visit,
                                      void* data) = 0;
        // Takes the entry of the component's item out of the list (the component is left as it
        // is); nothing when the list holds no such entry.
        virtual void RemoveComponent(CMivoDocument*, const RClusterItem&) {}
        // The number of entries of the list, and the component of entry `index` (from 1),
        // loaded when needed (no reference); null for an entry without a component.
        virtual int32_t ComponentCount(CMivoDocument*) { return 0; }
        virtual CObject* ComponentAt(CMivoDocument*, int32_t) { return nullptr; }
        // The item of the first component of the class, whether it is loaded or not; empty
        // when there is none.
        virtual RClusterItem FindComponent(CMivoDocument*, uint32_t) { return RClusterItem(); }
        // The first valid component whose flag word holds every bit of the mask (loaded, no
        // reference), or null.
        virtual CObject* FirstFlaggedComponent(CMivoDocument*, uint16_t) { return nullptr; }
        // Enters a component that heads the item's cluster (made elsewhere, a copy) in a new
        // entry of the list.
        virtual void AddComponent(CMivoDocument*, const RClusterItem&) {}
        // A new inventory list of the document's components below the components folder (one
        // reference for the caller), or null.
        virtual CIndList* CreateInventoryList(CMivoDocument*) { return nullptr; }
        // A new list of the components that keep statistics settings, in component-list order
        // (one reference for the caller), or null.
        virtual CIndList* CreateStatisticsList(CMivoDocument*) { return nullptr; }
        // A new list of the visible components of the class, for the user interface (no row
        // state of its own); one reference for the caller, or null.
        virtual CIndList* CreateClassList(CMivoDocument*, uint32_t) { return nullptr; }
        // A new list of the components that define names, in component-list order (one
        // reference for the caller), or null.
        virtual CIndList* CreateNamesList(CMivoDocument*) { return nullptr; }
        // The options that decide how the components are listed changed: the index lists over
        // the component list sort and rebuild themselves, and the first listed component hears
        // of it (kNoticeListingOptions).
        virtual void ListingOptionsChanged(CMivoDocument*) {}

    protected:
        ~IComponentLists() = default;
    };

    // ---- generic addresses and the undo records kept across saving ----
public:
    // The document's property-list chain: lists found by their list key, one reference each.
    void AddPropertyList(CList* list);
    void RemovePropertyList(CList* list);
    CList* GetPropertyList(uint32_t key) const;
    CList* PropertyLists() const { return propertyLists.head; }

    // Addresses (this document's item, 0x90000000 | index) that stand for an object of the
    // document, or an object with a value, across saving and reading. Part 0 is the document.
    static constexpr uint32_t kGenericAddrPart = ::kGenericAddrPart;
    static constexpr uint32_t kListKeyGenericObjects = ::kListKeyGenericObjects;
    static constexpr uint32_t kListKeyGenericValues = ::kListKeyGenericValues;
    TAddress* MakeGenericAddr(TAddress* out, CObject* object, const TValue* value);
    // Null for another item's address; an index the table never gave out throws.
    CObject* ResolveGenericAddr(const TAddress& address);
    TToken* ResolveGenericAddr(const TAddress& address, TToken* token);
    // Every address of the object (with that value, when one is given) resolves to nothing
    // from now on; the indexes stay taken.
    void InvalGenericAddr(CObject* object, const TValue* value);
    // False for a part that is no generic address.
    bool DisposeGenericAddr(uint32_t part);

    // The saved undo addresses are an address list of a higher area, which installs how such a
    // list is made and read; without it no undo record outlives a save.
    struct TSavedUndoList {
        CList* (*make)(CMivoDocument* owner) = nullptr;
        void (*append)(CList* list, const TAddress& address) = nullptr;
        TAddress (*at)(CList* list, int32_t index) = nullptr;
    };
    static TSavedUndoList SetSavedUndoList(const TSavedUndoList& list);
    // Generic addresses of undo records that another object of the document heads the cluster
    // of (a component): that object's own, made, resolved and freed by the area that knows such
    // heads; without it only the document's own records outlive a save.
    struct TRecordHeadAddrs {
        bool (*make)(CObject* head, CObject* record, TAddress* out) = nullptr;
        CObject* (*resolve)(const TAddress& address) = nullptr;
        void (*dispose)(const TAddress& address) = nullptr;
    };
    static TRecordHeadAddrs SetRecordHeadAddrs(const TRecordHeadAddrs& calls);
    // The document's sections: the list is made on first request and stored with the document;
    // ExistingSectionList answers null while there is none.
    CSectionList* SectionList();
    CSectionList* ExistingSectionList() const;
    // Marks every section saved (a save does it before writing).
    void SaveSectionList();
    // Whether the document's views show the borders of sections (above 0: shown). The
    // display setting's default, shown, until the document's settings keep it.
    int32_t SectBorderState() const { return sectBorderState; }
    // The addresses of the undo records the last save kept, until the document is opened
    // again; null otherwise.
    CList* SavedUndoAddresses() const { return savedUndo.list; }

private:
    static void RegisterGenericAddrMembers(int32_t c);
    // The current undo record and its group get addresses in the saved list (the document's
    // own records; the behaviour is off the document then).
    void KeepSavedUndoRecords(CBehavior* undo);
    // Gives the addresses of the saved list back and frees it.
    void DropSavedUndoAddresses();
    // Puts the records of a saved list back on the undo behaviour, then frees the list.
    void RestoreSavedUndoRecords(CBehavior* undo);
    // A read cluster's chain and saved list: no ring, lists only.
    void CheckStoredGenericAddrs() const;
    struct TPropertyListsHold {
        CList* head = nullptr; // stored; the head's reference, each link holding the next
        ~TPropertyListsHold();
    };
    TPropertyListsHold propertyLists;
    struct TSavedUndoHold {
        CList* list = nullptr; // stored; one reference
        ~TSavedUndoHold();
    };
    TSavedUndoHold savedUndo;
    struct TSectionListHold {
        CList* list = nullptr; // stored; one reference
        ~TSectionListHold();
    };
    TSectionListHold sections;
    int8_t sectBorderState = 1;
    static TSavedUndoList sSavedUndoList;
    static TRecordHeadAddrs sRecordHeadAddrs;

    // ---- closing, file types, the target and the focus ----
public:
    // What areas above the documents add to them; each may be missing (then nothing is done
    // for it, or the answer is the plain one).
    struct TDocumentServices {
        // The section list's wish to be saved.
        bool (*sectionsAskSave)(CMivoDocument* document, TMessage* message) = nullptr;
        // The document command list keeps its changes (asking the user), and is closed.
        void (*commandListAskAndKeep)(CMivoDocument* document) = nullptr;
        void (*closeCommandList)(CMivoDocument* document) = nullptr;
        // What the document's desktop window prints when the document is told to print (no
        // reference), or null.
        CObject* (*frontWindow)(CMivoDocument* document) = nullptr;
        // Sets a file type to the program's template or document type.
        void (*fileType)(class TFileType* type, bool asTemplate) = nullptr;
        // Hands the monitor profiles and, for a print focus, the document's print colour
        // settings (three values, empty when not to be copied) to a new focus.
        void (*setupFocus)(CMivoDocument* document, IFocus* focus, const TValue* printSettings,
                           int32_t count) = nullptr;
        // Whether the focus prints.
        bool (*isPrintFocus)(IFocus* focus) = nullptr;
        // The text styles' default character style changes the linguistic service's language.
        void (*shownLanguage)(CMivoDocument* document) = nullptr;
        // Selects the component of that index in the document's front window.
        void (*selectComp)(CMivoDocument* document, int32_t index, TMessage* message) = nullptr;
        // Opens the document's own window (its inventory of components), and the window of
        // one of its components, shown at once.
        void (*openInventory)(CMivoDocument* document, uint16_t how) = nullptr;
        void (*openComponentWindow)(CMivoDocument* document, CObject* component) = nullptr;
        // The word-processing module builds the index or the table of contents of the
        // document into the page scopes (a null-terminated array of page owners).
        void (*generateIndex)(CMivoDocument* document, CObject* const* scopes) = nullptr;
        void (*generateTOC)(CMivoDocument* document, CObject* const* scopes) = nullptr;
        // Opens a window of the document showing the element (a component, else the document
        // itself), sized and placed by the state record (its window size, placement and flags
        // elements; null: the defaults); answers the window (no reference) or null.
        CObject* (*openWindowWithState)(CMivoDocument* document, CObject* shown,
                                        const TValue* state) = nullptr;
        // Makes a new inventory window of the document and shows it; answers it (no
        // reference) or null.
        CObject* (*makeInventoryWindow)(CMivoDocument* document, int16_t how) = nullptr;
    };
    // Installs the services and answers the ones installed before (tests put them back).
    static TDocumentServices SetDocumentServices(const TDocumentServices& services);
    static const TDocumentServices& DocumentServices() { return sDocumentServices; }

    // The hidden windows are closed, the notifier's pending work ends, the sinks hear
    // "closing", the command list closes; then the item document closes.
    void CloseDocumentSelf() override;
    // The base's answer, else the section list's.
    bool AskSaveSelf(bool flag, TMessage* message) override;
    // Becoming the target, the document-chain targeteer targets the document and its shortcuts
    // become current; losing it with no other document taking over, the inherited document
    // (or nothing) takes that place.
    void TargetChangeSelf(bool becomes, CDocument* other) override;
    void FileChangedSelf(const TFilePath& spec) override;
    // A new name (else false): every window of the document shows it.
    bool CheckNameSelf(const std::u16string& newName) override;
    // The base's name; with bit 0 of `how` without a trailing ".vld" or ".vlt" when something
    // is left before the dot.
    std::u16string DisplayNameSelf(uint16_t how) override;
    // A template (persistent bit 0, or the value's boolean when it reads as one) takes the
    // template type and offers the document type as the other one; a document the reverse.
    void GetFileTypeSelf(TFileType* type, const TValue* value, TFileType* other) override;
    // Whether GetFileTypeSelf takes the document for a template.
    bool IsTemplateFor(const TValue* value) const;
    void SetupFocus(IFocus* focus, void* data) override;
    // The monitor profiles and, for a print focus, the print colour settings go to the focus.
    void SetupFocusSelf(IFocus* focus);
    // The close message: the command list keeps its changes; answered 0x3B018 so that the
    // document's own close goes on.
    int32_t CloseMsg(TMessage* message);
    // The print message: the document is shown and the message goes to its front-most window;
    // without one, or when that window does not print, kStatusPrintingUnavailable is thrown.
    int32_t PrintMsg(TMessage* message);
    // Enters the component heading the item's cluster in the component list.
    void AddComponentItem(const RClusterItem& item) {
        if (sComponentLists) sComponentLists->AddComponent(this, item);
    }
    // Closes the document's hidden windows on the main thread, each first told that it closes
    // (it keeps its state with its content); a closing already running is not entered again.
    void CloseHiddenWindows();
    // Closes one window for real, first telling it that it closes so that it keeps its state;
    // a state that cannot be kept does not keep the window open.
    void CloseWindowKeepingState(CObject* window);
    // The document's windows on the screen (not hidden), `except` not counted.
    size_t ShownWindowCount(CObject* except = nullptr);
    // A window's close: with at most one window left on the screen the document closes (the
    // message turned into the document's close, or the last window closed with the hidden
    // ones); with more the window is only hidden, to be closed with the next counted change, a
    // save or the document's close. A window already hidden closes for real.
    bool CloseWindowSelf(CObject* window, TMessage* message) override;
    // A new entry of the persistent-window list for a window showing the address (the list
    // made in an item of its own when missing); answers the entry's index. Entries go at the
    // end, so that the indices the open windows keep stay theirs.
    int32_t CreatePersWindow(const TAddress* address);
    void MakeComponentWindow(CObject* component);
    // The create-element message sent to the document: a window (the element shown and the
    // window's state record), or the pages element (its property record). The result element
    // receives the new element's token. Other kinds are not handled (as if the document had no
    // handler), so that senders that fall back on their own makers still do.
    int32_t CreateElementMsg(TMessage* message);

private:
    static void RegisterClosingMembers(int32_t classIndex);
    // The commands that generate the index and the table of contents.
    static void RegisterIndexMembers(int32_t classIndex);
    // What the document lets go of as it goes.
    void ReleaseOnDestruction();
    // The application's shortcuts follow the document that is (or becomes) the target: its
    // own, else those of the document it inherits from, else the global ones.
    void ChooseShortcuts(CMivoDocument* from);

    // The colour list goes: its entry leaves the component list and its cluster is deleted,
    // also when it is a component not loaded; the application's window of the colour list
    // closes (the windows' side is to come: nothing happens yet).
    void DropColorList();
    void CloseColorListWindow();
    // A colour list the component list holds but the document does not know (not loaded)
    // becomes the document's; true when the document has one then.
    bool FindStoredColorList();
    // Makes the colour list through the component list (found, or created and filled); false
    // without a component list or when it cannot be made there.
    bool MakeColorListComponent();

    static TDocumentServices sDocumentServices;

public:
    // Installs the component lists and answers the ones installed before (tests put them back).
    static IComponentLists* SetComponentLists(IComponentLists* lists);
    // Calls `visit` with each component of the class (0: every one) in index order; nothing
    // without a component list.
    void ForEachComponent(uint32_t classTag, IComponentLists::TVisit visit, void* data) {
        if (sComponentLists) sComponentLists->ForEachComponent(this, classTag, visit, data);
    }
    // Repairs the value format list of a document written before 4.1; the calculation area
    // installs it (without it nothing is repaired).
    using TFormatListRepair = void (*)(CMivoDocument* document);
    static TFormatListRepair SetFormatListRepair(TFormatListRepair repair);

    // The document's component list (no reference), null without one.
    CObject* ComponentList() const { return componentList.list; }
    // ---- a component's names and windows (they do nothing yet) ----
    // Enters the component's names in the document's name lists again.
    void AddNames(CMivoComponent* component) { (void)component; }
    // Enters entry `index` of a component's name list (a dictionary of names) in the
    // document's names that formulas say (owner: the object that defines it).
    void AddName(CList* names, int32_t index, CObject* owner);
    // Takes entry `index` of a name list out of the document's name lists.
    void RemoveName(CList* names, int index);
    // Closes the windows that show the component, hidden ones too; when none of the document's
    // other windows is on the screen, its inventory opens first so that the shown document
    // keeps a window.
    void RemoveComponentWindows(CMivoComponent* component);
    // The name at `index` of a component's name list changed.
    void ChangedName(CList* names, int32_t index) { (void)names, (void)index; }
    // What the name at `index` of a component's name list refers to changed.
    void ChangedNameTarget(CList* names, int32_t index) { (void)names, (void)index; }
    // Forgets the selections saved for the component: each window of the document frees its
    // saved selections when one lies in the component (through the windows' side installed).
    void RemoveSavedSelections(CMivoComponent* component);
    using TFreeSavedSelections = void (*)(CObject* window, CMivoComponent* component);
    // Installs the windows' side and answers the one before (tests put it back).
    static TFreeSavedSelections SetFreeSavedSelections(TFreeSavedSelections free);
    // Selects the component with that index (through the installed service; nothing without).
    void SelectComp(int32_t index, TMessage* message);
    // ---- end of names and windows ----
    // Whether the document's observers hear of changed containers: while the counter is above
    // 0. Every WantContainerNotices(true) is matched by a (false).
    bool NotifyContainerChange() const { return containerNotices > 0; }
    void WantContainerNotices(bool on) {
        if (on)
            ++containerNotices;
        else if (containerNotices > 0)
            --containerNotices;
    }
    // A new empty document: the base's start, the persistent bit 2, the shared lists, the
    // typographic factors from the preferences and the document properties.
    void Initialize(const TValue* parameters, const TRecord* record) override;
    // Sets up the shared lists: a document that inherits from none but is not the home document
    // inherits from the home document; with `cloneLists` the inherited document's lists are
    // cloned and only the missing ones made fresh; with `copyProperties` the inherited
    // properties are copied.
    void StdInit(bool copyProperties, bool cloneLists);
    // Settles the formats, repairs what older versions wrote, converts to the current format,
    // makes a missing colour list and gives the document its undo behaviour.
    void OpenedSelf(uint16_t how) override;
    // Opens the persistent window at the index: the object its address names is sent the open
    // message with the index, and the window it opens reads its state from that entry. Throws
    // kStatusMissing without the list; an index outside it, an entry naming nothing and a
    // failure of the opening are passed over.
    void OpenPersWindow(int32_t index);
    // Shows the document's inventory: its inventory window comes to the front, or a new one
    // opens (through the windows' side installed).
    void OpenInv(uint16_t how);
    // A new inventory window of the document, shown (no reference); null without the windows'
    // side.
    CObject* MakeInvWindow(int16_t how);
    // The list the inventory shows: the components below the components folder, made on first
    // use and kept by the document; answered with a reference for the caller (null without a
    // component list).
    CIndList* CreateCompListForInventory();
    // Clears the initialising state of every loaded component (the converters' last step).
    void EndInitializing();
    // The open message: refused for the home document; without a part in the token the
    // document is selected or shown (not for a query); part 0x1458042 opens the inventory,
    // part 0x17FE842 turns the inventory's component folder; any other part is unknown.
    int32_t OpenMsg(TMessage* message, const TValue* token);
    // The name of a document made from a template: `dateText` (the date and time as text) with
    // hyphens for the characters file names cannot hold, put into `pattern` as parameter 1 and
    // the template's file name without its "vlt" extension as parameter 0; "." and "vld"
    // follow when the template's name had that extension.
    static std::u16string TemplateDocuName(const std::u16string& pattern, std::u16string dateText,
                                           const std::u16string& templateFileName);
    // The storage items of the unit and ruler-description lists.
    const RClusterItem& UnitListItem() const { return unitListItem; }
    // Puts a unit list in place (a list made apart from the document's opening).
    void SetUnitListItem(const RClusterItem& item) { SetStoredItem(&unitListItem, item); }
    const RClusterItem& RulerDescListItem() const { return rulerDescListItem; }
    void SetRulerDescListItem(const RClusterItem& item) { SetStoredItem(&rulerDescListItem, item); }
    // The document's unit list (no reference), or null.
    CUnitList* UnitList() const;
    // The document answers the measure-kind-to-unit interface besides those of every object.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

private:
    // Enters the stored fields and the message handlers of this part (from RegisterClass).
    static void RegisterOpeningMembers(int32_t classIndex);
    // Makes the list of the class through the component list into `item` (when it is made).
    void CreateSharedList(uint32_t classTag, RClusterItem* item);
    // Puts `item` into one of the stored item fields, marking the cluster when it changes.
    void SetStoredItem(RClusterItem* field, const RClusterItem& item);
    // The format-list repair and the spreadsheets' value-list repair for documents written by
    // versions before 4.2 and 4.1.
    void RepairOlderVersions();

    struct TComponentListHold {
        CObject* list = nullptr; // stored; one reference
        CMivoDocument* document;
        ~TComponentListHold();
    };
    TComponentListHold componentList{nullptr, this};
    int32_t containerNotices = 0;   // run time only
    RClusterItem unitListItem;      // stored
    RClusterItem rulerDescListItem; // stored
    RClusterItem drawStyleListItem; // stored
    RClusterItem textStylesItem;    // stored
    RClusterItem formatListItem;    // stored
    int32_t initializing = 0;       // raised around Initialize
    // The units the document's measure kinds are shown in; counted with the document.
    class XMeasureUnits final : public IVLMeasureKind2Unit {
    public:
        explicit XMeasureUnits(CMivoDocument* document) : document(document) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override;
        int32_t AddRef() override;
        int32_t Release() override;
        int32_t LookupUnit(uint32_t kind) override;
        int32_t LookupZeroOffset(uint32_t kind) override;
        CUnitList* AcquireUnitList() override;

    private:
        CMivoDocument* document;
    };
    XMeasureUnits measureUnits{this};
    static inline IComponentLists* sComponentLists = nullptr;
    static inline TFormatListRepair sFormatListRepair = nullptr;
};

// The defaults of document properties (registered by static TDefaultValues).
extern TDefaultGroup gDocumentDefaults;

// A new document, made by `make` for its cluster's placeholder, heading the root cluster (of
// the type) of a new container with the creator on the stream (null: a temporary container in
// memory); the document holds the container through its cluster. One reference for the caller.
using TMakeDocument = CMivoDocument* (*)(CObject* placeholder);
CMivoDocument* NewDocumentInContainer(TStream* stream, const char* creator, uint32_t clusterType,
                                      TMakeDocument make);

// Holds a document's style notifications for its lifetime (a reference to the document kept),
// resuming them at its end.
class TStyleNotificationSuspender {
public:
    explicit TStyleNotificationSuspender(CMivoDocument* document);
    ~TStyleNotificationSuspender();
    TStyleNotificationSuspender(const TStyleNotificationSuspender&) = delete;
    TStyleNotificationSuspender& operator=(const TStyleNotificationSuspender&) = delete;

private:
    CMivoDocument* document;
};
