// CGlobalImpExpList: the program's exchange list, where exports and imports of documents meet.
// Every export carries a 32-bit key; the list maps each key to an entry that says which open
// export list owns the export (and its element there), how many import elements use it and the
// export's reference descriptor. An entry whose exporting list has gone is closed: it keeps its
// descriptor for its importers. One instance for the program, made on first use; never stored.
#pragma once

#include "core/dictionaries/dictionary.h"
#include "core/kernel/identifier.h"

#include <cstdint>
#include <string>
#include <vector>

class CCalcExportList;
class CCalcImportList;
class CDocument;
class CStr;
class TValue;
struct TCalcValueInfo;
struct TObjAndRefDesc;
class CFileList;
class CDependencyStore;
class TAddress;
class TFileSpec;
class CObject;
struct TReferenceDesc;

constexpr uint32_t kCGlobalImpExpListClassTag = ClassId(0x2AC1); // 0x1560842

class CGlobalImpExpList final : public CUDict {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The program's list, made on first use.
    static CGlobalImpExpList* Global();
    // The list when it has been made, else null (callers that must not make it).
    static CGlobalImpExpList* Existing();
    // Lets the list go with its entries (the program's end; tests).
    static void Close();

    // The proposal when it is not 0 and no key of the list, else a new random key that is
    // neither.
    uint32_t UniqueKey(uint32_t proposed);

    // A new entry under the key, owned by the export list at the element, with a copy of the
    // descriptor and no importers yet; the export list records the entry for the element.
    // Answers the entry's number, 0 for a key in use.
    int32_t AddExport(CCalcExportList* list, int32_t element, const TReferenceDesc* desc,
                      uint32_t key);
    // One more import element bound to the entry (its use), and one less (a closed entry goes
    // with its last use; an owned one stays until its export list removes it). The element,
    // when given, is listed as a dependent of the entry's value in the exchange list's store.
    // A use given back by a closing document (`closing`) marks an owned entry kept: the
    // formula still reads it from the stored document.
    void AddImporter(int32_t entry, const TAddress* importElement = nullptr);
    void RemoveImporter(int32_t entry, const TAddress* importElement = nullptr,
                        bool closing = false);
    // Whether the entry may be read by a document that is not open: a use went with a
    // closing document, or the export came with its stored document (whose readers may be
    // stored too). Such an entry is not unused when its use count is 0.
    bool IsKept(int32_t entry);
    // The export list lets its entries go (it is closing or going away): entries with
    // importers become closed, the others are deleted.
    void DetachExports(CCalcExportList* list);
    // An element of an export list whose document opens: a closed entry under its key becomes
    // the element's again (its importers find it at once); a key that another open list owns
    // is replaced by a new one (written back to *key); a key the list does not know gets a new
    // entry. The entry takes a copy of the descriptor (when given). Answers the entry.
    // A closed entry is taken back only when the tallies (TallyClosedKey) say its link's
    // file is the opening document's; else the element gets a new key.
    int32_t ReattachExport(CCalcExportList* list, int32_t element, uint32_t* key,
                           const std::vector<int32_t>* tallies, const TReferenceDesc* desc);
    // The closed entries of the files the tallies take for the opening document's (see
    // TallyClosedKey) that no element took back: each becomes owned by a new element of the
    // list for its descriptor, name and key (appended to *added). An entry whose target the
    // document cannot give stays closed.
    void ReattachClosedExports(const std::vector<int32_t>* tallies, CCalcExportList* list,
                               std::vector<int32_t>* added);
    // Recognising the file of an opening document from the keys of its elements: the first
    // call sets one number per file of the closed entries' links (0 for the document's own
    // file, -1 for a file fewer than 4 link uses point at, minus a third of the uses for
    // others, -1000 for none); each key of a closed entry adds 1 to its link's file. A file
    // whose number ends at 0 or above is the opening document's.
    void TallyClosedKey(uint32_t key, CDocument* document, std::vector<int32_t>* tallies);
    // The file and component name a closed entry's importers last read it from (false for an
    // owned entry or one without link).
    bool ClosedLink(int32_t entry, TFileSpec* file, std::u16string* name);
    // The exporting list's document has another file: every import list that reads an entry
    // of the list moves its file links of those elements to the file.
    void ExportFileChanged(CCalcExportList* list, const TFileSpec& file);

    // The entry an import of another document's value reads (od: the importing list, the
    // numbers of the component's name and of the exporting file in the importing document,
    // the descriptor). With that document open: the entry of its export element of that
    // component and descriptor, the element made when missing; else a closed entry of that
    // file, name and descriptor, made when missing. *key becomes the entry's key (a proposal
    // in use is replaced). 0 when nothing can be found or made. The caller binds the import.
    int32_t AddImport(const TObjAndRefDesc& od, uint32_t* key);
    int32_t AddClosedImport(const TObjAndRefDesc& od, uint32_t* key);
    // An import element read with its document, under its key, to be bound to an entry:
    // `linked` is the open document its file names (null for none). An entry the key names
    // (or the linked document's remap of it) answers when it is owned by the linked document,
    // or, with no linked document, when it is closed and has the element's descriptor, name
    // and file; otherwise AddImport finds or makes one. A changed descriptor comes back in
    // *desc (a new one the caller owns), a changed name number in *name (the old number's use
    // given back, the new one's taken), the entry's key in *key.
    int32_t ResolveImport(uint32_t* key, CDocument* linked, CCalcImportList* list, int32_t file,
                          uint16_t* name, TReferenceDesc** desc);
    // The value of an owned entry's export target (false for a closed entry or one whose
    // target is gone), and its text in a formula: the target's own, or for a closed entry the
    // descriptor's through its module, or without descriptor the error text of a lost link.
    bool GetCalcValue(int32_t entry, TValue* out, TCalcValueInfo* info, uint16_t flags);
    bool CreateText(const TAddress* receiver, int32_t entry, uint16_t flags, CStr* text);

    // Documents whose exports or imports are being registered at the moment, so that imports
    // of documents opened in the same pass find them by file.
    void PushOpeningDocument(CDocument* document);
    void PopOpeningDocument(CDocument* document);
    CDocument* FindOpeningDocument(const TFileSpec& file);

    // The document of the export list that owns the entry (null for none; *closed tells a
    // closed entry).
    CDocument* OwnerDocument(int32_t entry, bool* closed);
    bool IsClosed(int32_t entry);
    // Whether any entry is closed (an opening document may be the one its importers read).
    bool HasClosedEntries();
    int32_t UseCount(int32_t entry);
    // The entry's descriptor (the entry's own; null for none or no such entry).
    const TReferenceDesc* Descriptor(int32_t entry);
    // The entry's element in the store of the import elements that depend on it (0: none),
    // and its descriptor's flags in *flags (0 without descriptor).
    int32_t DepIndex(int32_t entry, uint16_t* flags);
    // The store of the import elements that depend on exports: the list's own.
    CDependencyStore* DepStore() const { return dependents; }
    // The entry's descriptor replaced by *desc, whose ownership the entry takes (*desc is
    // cleared).
    // The import elements bound to the entry take a copy of it.
    void ChangeDescriptor(int32_t entry, TReferenceDesc** desc);
    // The export's component has a new name: the import elements bound to the entry take it.
    void RenameExport(int32_t entry, const std::u16string& name);
    // The object and part the entry's export reads: for an owned entry whose export element has
    // a target; false (both cleared) otherwise.
    bool ResolveToFinal(int32_t entry, CObject** object, uint32_t* part, uint16_t flags);

    void DeleteAt(int32_t entry) override;

private:
    CGlobalImpExpList();
    ~CGlobalImpExpList() override;

    // In memory only: pointer-sized, never stored.
    struct TExchangeEntry {
        CCalcExportList* owner; // null for a closed entry
        int32_t position;       // the element in the owner
        int32_t useCount;
        int32_t dependency;
        TReferenceDesc* desc; // owned
        bool kept;            // see IsKept
    };
    bool Entry(int32_t entry, TExchangeEntry* out);
    // Each import element listed under the dependency element: visit(import list, element).
    template <typename Visit>
    void ForEachImporter(int32_t dependency, Visit visit);
    CDependencyStore* dependents = nullptr; // owned
    void SetEntry(int32_t entry, const TExchangeEntry& value);

    // Where the importers of a closed entry read it from: a file of the list's own file list
    // and the component's name; use-counted by the closed entries (a closed entry's position
    // is its link's number, from 1).
    struct TExchangeLink {
        int32_t file = 0; // 0: the exporting document had no file
        std::u16string name;
        int32_t uses = 0; // 0: a free link
    };
    // The link of the file and name, one more use (a new one when none is).
    int32_t UseLink(int32_t file, const std::u16string& name);
    // One use of the link given back; with its last its file's use goes too.
    void ReleaseLink(int32_t link);
    CFileList* Files();
    // The closed entry of the link with an equal descriptor (0: none).
    int32_t FindClosedEntry(int32_t link, const TReferenceDesc* desc);
    std::vector<TExchangeLink> links; // link n at n - 1
    std::vector<CDocument*> opening;  // not counted: each is popped before its opening ends
    CFileList* files = nullptr;       // owned, made on first use
};
