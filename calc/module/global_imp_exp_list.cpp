/*
 * Connects formulas that read cells of other documents with the exports they read, through one
 * shared dictionary that maps a 32-bit key to an exchange entry. An entry is open while an export
 * list owns it, and its position is then an element of that list; without an owner it is closed,
 * and its position is the number of a link holding a file and a component name. DetachExports
 * turns open entries into closed ones, and the two Reattach methods turn them back when the
 * document is recognised by its tallies. Imports find or make entries through ResolveImport and
 * AddImport, then are counted with AddImporter. Values and texts are fetched through the owner's
 * target.
 */
#include "calc/module/global_imp_exp_list.h"

#include "calc/calculator/calc_interface.h"
#include "calc/dependency/dependency_store.h"
#include "calc/formula/formula_parser.h"
#include "calc/module/calc_export_list.h"
#include "calc/module/calc_import_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/lists/fixed_list.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/strings/str.h"
#include "runtime/hooks/mivo_module.h"
#include "host/kernel/tick_count.h"
#include "storage/documents/document.h"
#include "storage/item_addresses/address.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

TClass CGlobalImpExpList::sClass(kCGlobalImpExpListClassTag, kCUDictClassTag, 0,
                                 &CGlobalImpExpList::RegisterClass);

namespace {

// Holds the one reference to the list: Global makes it on demand, Existing only looks, and Close
// gives it up, after which Global would start an empty list.
CGlobalImpExpList* sGlobal = nullptr;

} // namespace

CGlobalImpExpList::CGlobalImpExpList()
    : CUDict(nullptr, 0, sizeof(TExchangeEntry), 0), dependents(new CDependencyStore(this)) {}

CGlobalImpExpList::~CGlobalImpExpList() {
    // The value list holds entries as plain bytes, so the descriptors they own must be freed one
    // by one before it goes.
    for (int32_t i = 1; i <= Count(); ++i) {
        TExchangeEntry e{};
        if (Entry(i, &e) && e.desc) Free(e.desc);
    }
    if (dependents) dependents->Release();
    if (files) files->Release();
}

// Made on first need; methods that only look things up test the member directly and so do not
// create a list.
CFileList* CGlobalImpExpList::Files() {
    if (!files) files = new CFileList();
    return files;
}

// Finds or makes the link for a file and component name and takes one use of it. The result counts
// from 1. Entries of the same component share a link, so three of them give one link with three
// uses but only one use of the file.
int32_t CGlobalImpExpList::UseLink(int32_t file, const std::u16string& name) {
    for (size_t i = 0; i < links.size(); ++i)
        if (links[i].uses > 0 && links[i].file == file && links[i].name == name) {
            ++links[i].uses;
            return static_cast<int32_t>(i + 1);
        }
    if (file) Files()->UseAt(file); // the link's own use of the file
    // A free slot is taken before the vector grows: with links 1 and 3 in use and 2 free, a new
    // pair becomes link 2.
    size_t at = 0;
    while (at < links.size() && links[at].uses > 0)
        ++at;
    if (at == links.size()) links.emplace_back();
    links[at] = {file, name, 1};
    return static_cast<int32_t>(at + 1);
}

// The last use also gives back the link's use of the file. The slot is emptied but not erased,
// since closed entries hold link numbers that must not shift. Numbers out of range and free slots
// are ignored.
void CGlobalImpExpList::ReleaseLink(int32_t link) {
    if (link < 1 || static_cast<size_t>(link) > links.size()) return;
    TExchangeLink& l = links[static_cast<size_t>(link - 1)];
    if (l.uses <= 0) return;
    if (--l.uses > 0) return;
    if (l.file && files && files->ElementValid(l.file)) files->DeleteAt(l.file);
    l = {};
}

// Fails for open entries, whose position is an export element and would pick an unrelated link. A
// link without a file succeeds with an empty file spec.
bool CGlobalImpExpList::ClosedLink(int32_t entry, TFileSpec* file, std::u16string* name) {
    TExchangeEntry e{};
    if (!Entry(entry, &e) || e.owner || e.position < 1 ||
        static_cast<size_t>(e.position) > links.size())
        return false;
    const TExchangeLink& l = links[static_cast<size_t>(e.position - 1)];
    if (l.uses <= 0) return false;
    if (name) *name = l.name;
    if (file) {
        *file = TFileSpec();
        if (l.file && files) files->GetFileSpec(l.file, file);
    }
    return true;
}

// Scores how likely the document being opened is the one that closed links refer to, with one
// tally per file. The first call, seen by the empty vector, sets the starting values; each call
// then adds one for a key whose closed entry belongs to a file. The Reattach methods accept a file
// once its tally is 0 or more.
void CGlobalImpExpList::TallyClosedKey(uint32_t key, CDocument* document,
                                       std::vector<int32_t>* tallies) {
    if (!tallies) return;
    if (tallies->empty()) {
        const int32_t count = files ? files->Count() : 0;
        // Index 0 stands for the links without file: never the opening document's.
        std::vector<int32_t> uses(static_cast<size_t>(count) + 1, 0);
        for (const TExchangeLink& l : links)
            if (l.uses > 0 && l.file >= 0 && l.file <= count)
                uses[static_cast<size_t>(l.file)] += l.uses;
        tallies->assign(uses.size(), -1000);
        for (int32_t f = 1; f <= count; ++f) {
            // A file already known to be this document starts at 0 and needs no matching keys.
            // Otherwise about a third of its link uses must match: 2 uses start at -1 and need one
            // key, 10 uses start at -3 and need three. The value -1000 keeps a file out unless a
            // thousand keys match.
            const int32_t u = uses[static_cast<size_t>(f)];
            int32_t& t = (*tallies)[static_cast<size_t>(f)];
            if (u == 0 || !files->ElementValid(f))
                t = -1000;
            else if (document && files->LinkIsDocument(document, f))
                t = 0;
            else if (u < 4)
                t = -1;
            else
                t = -(u / 3);
        }
    }
    const int32_t entry = key ? Lookup(key) : 0;
    TExchangeEntry e{};
    if (!entry || !Entry(entry, &e) || e.owner || e.position < 1 ||
        static_cast<size_t>(e.position) > links.size())
        return;
    const int32_t file = links[static_cast<size_t>(e.position - 1)].file;
    // The file list may have grown since the tallies were made; files beyond their size are not
    // counted.
    if (file > 0 && static_cast<size_t>(file) < tallies->size())
        ++(*tallies)[static_cast<size_t>(file)];
}

CGlobalImpExpList* CGlobalImpExpList::Global() {
    if (!sGlobal) sGlobal = new CGlobalImpExpList;
    return sGlobal;
}

CGlobalImpExpList* CGlobalImpExpList::Existing() {
    return sGlobal;
}

void CGlobalImpExpList::Close() {
    if (sGlobal) sGlobal->Release();
    sGlobal = nullptr;
}

// Gives a copy, so a change takes effect only through SetEntry. The value list is checked as well
// as the key, since it can be shorter than the dictionary.
bool CGlobalImpExpList::Entry(int32_t entry, TExchangeEntry* out) {
    if (!ElementValid(entry) || !ValueList() || entry > ValueList()->Count()) return false;
    static_cast<CFixedList*>(ValueList())->GetAt(entry, out);
    return true;
}

void CGlobalImpExpList::SetEntry(int32_t entry, const TExchangeEntry& value) {
    if (ElementValid(entry) && ValueList() && entry <= ValueList()->Count())
        static_cast<CFixedList*>(ValueList())->ReplaceAt(entry, &value);
}

// Returns the proposed key if it is neither 0 nor in use. 0 stands for no key, so passing 0 forces
// a new one.
uint32_t CGlobalImpExpList::UniqueKey(uint32_t proposed) {
    uint32_t key = proposed;
    while (key == 0 || Lookup(key) != 0) {
        // Two draws fill the 32 bits because one rand() may yield as few as 15; date and tick
        // count vary the result further.
        const auto low = static_cast<uint32_t>(std::rand()) & 0xFFFF;
        const auto high = static_cast<uint32_t>(std::rand()) & 0xFFFF;
        key = (low | (high << 16)) ^ VHDateTime() ^ HostTickCount();
    }
    return key;
}

int32_t CGlobalImpExpList::AddExport(CCalcExportList* list, int32_t element,
                                     const TReferenceDesc* desc, uint32_t key) {
    bool added = false;
    const int32_t entry = Set(key, &added);
    if (!added) {
        // A key already in use is the caller's fault; the entry it names stays as it is.
        return 0;
    }
    // The entry owns a duplicate of the descriptor, and the export list is told the entry's number
    // so that either side can find the other. The use count starts at 0 until AddImporter is
    // called.
    SetEntry(entry, {list, element, 0, 0, TReferenceDesc::Duplicate(desc), false});
    if (list) list->SetGlobalIndex(element, entry);
    return entry;
}

// Counts a use and, if an address is given, lists the importing element as a dependent.
// AddDependent can return another index than it was given, so the entry must be written back.
void CGlobalImpExpList::AddImporter(int32_t entry, const TAddress* importElement) {
    TExchangeEntry e{};
    if (!Entry(entry, &e)) return;
    ++e.useCount;
    if (importElement && dependents)
        e.dependency = dependents->AddDependent(e.dependency, *importElement, 0);
    SetEntry(entry, e);
}

void CGlobalImpExpList::RemoveImporter(int32_t entry, const TAddress* importElement, bool closing) {
    TExchangeEntry e{};
    if (!Entry(entry, &e)) return;
    if (e.useCount > 0) --e.useCount;
    // An import that goes because its document closes may still be stored there, so the open
    // export is marked as kept even when its count reaches 0.
    if (closing && e.owner) e.kept = true;
    if (importElement && dependents && e.dependency)
        e.dependency = dependents->RemoveDependent(e.dependency, *importElement, 0);
    SetEntry(entry, e);
    // A closed entry goes with its last importer, while an open one stays until its export list
    // lets it go. The changed entry is stored first because DeleteAt reads it again.
    if (e.useCount == 0 && !e.owner) DeleteAt(entry);
}

int32_t CGlobalImpExpList::DepIndex(int32_t entry, uint16_t* flags) {
    if (flags) *flags = 0;
    TExchangeEntry e{};
    if (!Entry(entry, &e)) return 0;
    if (flags && e.desc) *flags = e.desc->flags;
    return e.dependency;
}

// Takes over the descriptor in every case and sets the caller's pointer to null; for an unknown
// entry it is freed at once. It must be a separate block from the one the entry holds, which is
// freed here.
void CGlobalImpExpList::ChangeDescriptor(int32_t entry, TReferenceDesc** desc) {
    if (!desc) return;
    TExchangeEntry e{};
    if (!Entry(entry, &e)) {
        Free(*desc);
        *desc = nullptr;
        return;
    }
    TReferenceDesc* old = e.desc;
    e.desc = *desc;
    *desc = nullptr;
    // The entry points to the new descriptor before the old one is freed, so a lookup in between
    // finds a live block.
    SetEntry(entry, e);
    if (old) Free(old);
    // The importers hold the descriptor too: stored with their documents, it finds the target
    // again while this one is closed.
    ForEachImporter(e.dependency, [&](CCalcImportList* imports, int32_t element) {
        imports->SetDescriptor(element, e.desc);
    });
}

// An open entry stores no component name of its own, so only the importers are told. An empty name
// is ignored.
void CGlobalImpExpList::RenameExport(int32_t entry, const std::u16string& name) {
    TExchangeEntry e{};
    if (!Entry(entry, &e) || name.empty()) return;
    ForEachImporter(e.dependency, [&](CCalcImportList* imports, int32_t element) {
        imports->SetComponentName(element, name);
    });
}

template <typename Visit>
void CGlobalImpExpList::ForEachImporter(int32_t dependency, Visit visit) {
    if (!dependents || !dependency) return;
    // The store is addressed by the index bits alone; the remaining bits of the dependency value
    // must be masked off first.
    const auto at = static_cast<int32_t>(static_cast<uint32_t>(dependency) & kDepIndexMask);
    if (!dependents->ElementValid(at)) return;
    // Copied out first: a visit may change the store.
    std::vector<std::pair<CCalcImportList*, int32_t>> found;
    const int32_t n = dependents->DependentCount(at);
    for (int32_t k = 0; k < n; ++k) {
        const TRecordEntry dependent = dependents->DependentAt(at, k);
        CObject* object = dependent.item ? TAddress(dependent.item, 0).Object() : nullptr;
        // Dependents that are not import lists are passed over, which is what makes the cast below
        // valid.
        if (object && object->IsA(kCCalcImportListClassTag))
            found.emplace_back(static_cast<CCalcImportList*>(object),
                               static_cast<int32_t>(dependent.value & kDepIndexMask));
    }
    for (const auto& [imports, element] : found)
        visit(imports, element);
}

// Closes the entries of an export list that is going away. Entries without uses are deleted; the
// others lose their owner and exchange their element number for a link.
void CGlobalImpExpList::DetachExports(CCalcExportList* list) {
    // The importers of the entries that stay keep the exporting document's file and the
    // component's name, so that the document is recognised when it opens again.
    CCalcModuleDocument* module = list ? list->Module() : nullptr;
    CDocument* document = module ? module->Document() : nullptr;
    // -1 means not tried yet and 0 means tried without a file, so a failing attempt is not
    // repeated for each entry.
    int32_t file = -1; // entered on the first entry that needs it
    for (int32_t i = 1; i <= Count(); ++i) {
        TExchangeEntry e{};
        if (!Entry(i, &e) || e.owner != list) continue;
        if (e.useCount <= 0) {
            DeleteAt(i);
            continue;
        }
        if (file < 0) {
            file = 0;
            try {
                file = EnterDocumentFile(Files(), document);
            } catch (CException* x) {
                // Without the file the link keeps the name alone.
                x->Release();
            }
        }
        std::u16string name;
        // Name and global index are handled first, because they need the export element number
        // that the link number replaces below.
        list->ComponentName(e.position, &name, nullptr);
        list->SetGlobalIndex(e.position, 0);
        e.owner = nullptr;
        e.position = UseLink(file, name);
        SetEntry(i, e);
    }
    // The use taken by entering the file: the links hold their own.
    if (file > 0 && files && files->ElementValid(file)) files->DeleteAt(file);
}

// Gives a stored export element its entry again and returns the entry's number. The key may
// change, and the caller reads the new one through the pointer. An unused, nonzero key is kept.
int32_t CGlobalImpExpList::ReattachExport(CCalcExportList* list, int32_t element, uint32_t* key,
                                          const std::vector<int32_t>* tallies,
                                          const TReferenceDesc* desc) {
    if (!list || !key) return 0;
    const int32_t known = *key ? Lookup(*key) : 0;
    TExchangeEntry e{};
    // Three things must hold: the key is known, its entry is closed, and the tally of its file has
    // reached 0. A matching key alone does not prove that the entry belongs to this document.
    if (known && tallies && Entry(known, &e) && !e.owner && e.position >= 1 &&
        static_cast<size_t>(e.position) <= links.size()) {
        const int32_t file = links[static_cast<size_t>(e.position - 1)].file;
        if (file > 0 && static_cast<size_t>(file) < tallies->size() &&
            (*tallies)[static_cast<size_t>(file)] >= 0) {
            // The element's own closed entry: its importers and their listings stay.
            TReferenceDesc* copy = desc ? TReferenceDesc::Duplicate(desc) : nullptr;
            // Must come before the position is overwritten, as the link number is known only from
            // there.
            ReleaseLink(e.position);
            if (copy) {
                if (e.desc) Free(e.desc);
                e.desc = copy;
            }
            e.owner = list;
            e.position = element;
            e.kept = true; // came with the stored document
            SetEntry(known, e);
            list->SetGlobalIndex(element, known);
            return known;
        }
    }
    // A key another open list owns (a copy of the document is open too), or a closed entry of
    // another file, is this element's no more.
    if (known || *key == 0) *key = UniqueKey(0);
    const int32_t entry = AddExport(list, element, desc, *key);
    // A stored export may be read by stored documents that are not open.
    TExchangeEntry made{};
    if (entry && Entry(entry, &made)) {
        made.kept = true;
        SetEntry(entry, made);
    }
    return entry;
}

void CGlobalImpExpList::ReattachClosedExports(const std::vector<int32_t>* tallies,
                                              CCalcExportList* list, std::vector<int32_t>* added) {
    // Serves closed entries of a recognised document that its stored exports did not claim, for
    // instance imports added while it was closed. Entries that ReattachExport has already taken
    // have an owner and are skipped, so the stored elements should be reattached first.
    if (!list || !tallies) return;
    for (int32_t i = 1; i <= Count(); ++i) {
        TExchangeEntry e{};
        uint32_t key = 0;
        if (!Entry(i, &e) || e.owner || !e.desc || e.position < 1 ||
            static_cast<size_t>(e.position) > links.size() || !Key(i, &key))
            continue;
        // A copy, so that the name stays valid during AddExport even if the links change.
        const TExchangeLink link = links[static_cast<size_t>(e.position - 1)];
        if (link.file <= 0 || static_cast<size_t>(link.file) >= tallies->size() ||
            (*tallies)[static_cast<size_t>(link.file)] < 0 || link.name.empty())
            continue;
        int32_t element = 0;
        try {
            element = list->AddExport(e.desc, link.name, key);
        } catch (CException* x) {
            // A target the document cannot hold: its importers keep the closed entry.
            x->Release();
        }
        if (!element) continue;
        // Only after the export element exists is the link given up; on failure the entry stays
        // closed with its link intact.
        ReleaseLink(e.position);
        e.owner = list;
        e.position = element;
        SetEntry(i, e);
        list->SetGlobalIndex(element, i);
        if (added) added->push_back(element);
    }
}

void CGlobalImpExpList::ExportFileChanged(CCalcExportList* list, const TFileSpec& file) {
    // Collects everything before the first call, so each import list is updated once. A list that
    // reads two entries through its elements 4 and 9 gets one call with both.
    if (!list || !dependents) return;
    // Each importing list once, with the distinct elements that read the list's entries.
    std::vector<std::pair<CCalcImportList*, std::vector<int32_t>>> importers;
    for (int32_t i = 1; i <= Count(); ++i) {
        TExchangeEntry e{};
        if (!Entry(i, &e) || e.owner != list || !e.dependency) continue;
        const auto at = static_cast<int32_t>(static_cast<uint32_t>(e.dependency) & kDepIndexMask);
        const int32_t n = dependents->DependentCount(at);
        for (int32_t k = 0; k < n; ++k) {
            const TRecordEntry dependent = dependents->DependentAt(at, k);
            CObject* object = dependent.item ? TAddress(dependent.item, 0).Object() : nullptr;
            if (!object || !object->IsA(kCCalcImportListClassTag)) continue;
            auto* imports = static_cast<CCalcImportList*>(object);
            const auto element = static_cast<int32_t>(dependent.value & kDepIndexMask);
            auto found = std::find_if(importers.begin(), importers.end(),
                                      [&](const auto& p) { return p.first == imports; });
            if (found == importers.end()) {
                importers.emplace_back(imports, std::vector<int32_t>());
                found = importers.end() - 1;
            }
            // An element can be listed more than once, for example under two entries, but is
            // passed on only once.
            if (std::find(found->second.begin(), found->second.end(), element) ==
                found->second.end())
                found->second.push_back(element);
        }
    }
    for (auto& [imports, elements] : importers)
        imports->UpdateFileLinks(elements.data(), static_cast<int32_t>(elements.size()), file);
}

// A null result has three causes: an unknown entry, a closed one, or an owner without a module
// document. Only the second sets the closed flag.
CDocument* CGlobalImpExpList::OwnerDocument(int32_t entry, bool* closed) {
    if (closed) *closed = false;
    TExchangeEntry e{};
    if (!Entry(entry, &e)) return nullptr;
    if (!e.owner) {
        if (closed) *closed = true;
        return nullptr;
    }
    CCalcModuleDocument* module = e.owner->Module();
    return module ? module->Document() : nullptr;
}

bool CGlobalImpExpList::IsClosed(int32_t entry) {
    TExchangeEntry e{};
    return Entry(entry, &e) && !e.owner;
}

bool CGlobalImpExpList::HasClosedEntries() {
    for (int32_t i = 1; i <= Count(); ++i) {
        TExchangeEntry e{};
        if (Entry(i, &e) && !e.owner) return true;
    }
    return false;
}

// A kept entry may be read by stored documents that are not open, so a use count of 0 does not
// show that it is unneeded.
bool CGlobalImpExpList::IsKept(int32_t entry) {
    TExchangeEntry e{};
    return Entry(entry, &e) && e.kept;
}

int32_t CGlobalImpExpList::UseCount(int32_t entry) {
    TExchangeEntry e{};
    return Entry(entry, &e) ? e.useCount : 0;
}

// The pointer stays the entry's own and ends when the descriptor is changed, the export is
// reattached with another one, or the entry is deleted.
const TReferenceDesc* CGlobalImpExpList::Descriptor(int32_t entry) {
    TExchangeEntry e{};
    return Entry(entry, &e) ? e.desc : nullptr;
}

bool CGlobalImpExpList::ResolveToFinal(int32_t entry, CObject** object, uint32_t* part, uint16_t) {
    *object = nullptr;
    *part = 0;
    // Closed entries have no target, so they fail with the outputs already cleared. No reference
    // is added to the object returned.
    TExchangeEntry e{};
    if (!Entry(entry, &e) || !e.owner) return false;
    TAddress target;
    if (!e.owner->GetTarget(e.position, &target) || !target.Object()) return false;
    *object = target.Object();
    *part = target.Part();
    return true;
}

void CGlobalImpExpList::DeleteAt(int32_t entry) {
    TExchangeEntry e{};
    if (Entry(entry, &e)) {
        // The entry is blanked first and the work goes on from the local copy, so anything called
        // from here finds neither the owner nor the descriptor being freed.
        SetEntry(entry, {nullptr, 0, 0, 0, nullptr, false});
        // The position decides what to undo: an open entry clears its number in the export list, a
        // closed one gives back its use of the link.
        if (e.owner)
            e.owner->SetGlobalIndex(e.position, 0);
        else
            ReleaseLink(e.position);
        if (e.desc) Free(e.desc);
        // Its importers' listings go with the entry.
        const auto element =
            static_cast<int32_t>(static_cast<uint32_t>(e.dependency) & kDepIndexMask);
        if (dependents && element && dependents->ElementValid(element))
            dependents->DeleteAt(element);
    }
    CUDict::DeleteAt(entry);
}

// ---- imports ----

int32_t CGlobalImpExpList::FindClosedEntry(int32_t link, const TReferenceDesc* desc) {
    // Comparing link numbers is enough for file and name, since UseLink shares a link between
    // equal pairs. The owner must be tested too: export element 3 of an open entry is not link 3.
    for (int32_t i = 1; i <= Count(); ++i) {
        TExchangeEntry e{};
        if (Entry(i, &e) && !e.owner && e.position == link &&
            CCalcModule::DescriptorsAreEqual(e.desc, desc))
            return i;
    }
    return 0;
}

// Finds or makes the entry for an import and returns its number with its key, or 0 on failure. If
// the exporting document is open, its export list is used; otherwise the entry is closed. The
// import is not counted here: that is left to AddImporter.
int32_t CGlobalImpExpList::AddImport(const TObjAndRefDesc& od, uint32_t* key) {
    if (!key || !od.desc || !od.object || !od.object->IsA(kCCalcImportListClassTag)) return 0;
    auto* imports = static_cast<CCalcImportList*>(od.object);
    CCalcModuleDocument* importing = imports->Module();
    CFileList* theirFiles = DocFileList(importing ? importing->Document() : nullptr, false);
    CDocument* exporting = nullptr;
    if (theirFiles && od.fileIndex && theirFiles->ElementValid(od.fileIndex)) {
        const TFileSpec* file = nullptr;
        TFileSpec spec;
        try {
            if (theirFiles->GetFileSpec(od.fileIndex, &spec)) file = &spec;
        } catch (CException* x) {
            x->Release();
        }
        // Documents still being opened are tried first. If the file spec cannot be read, the
        // search by file number is still made.
        if (file) exporting = FindOpeningDocument(*file);
        if (!exporting) exporting = theirFiles->FindOpenDocument(od.fileIndex);
    }
    CCalcModuleDocument* module = exporting ? CCalcModule::ModuleDoc(exporting, true) : nullptr;
    CCalcExportList* exports = module ? module->ExportList(true) : nullptr;
    if (!exports) return AddClosedImport(od, key);
    const std::u16string name = importing ? importing->ComponentName(od.virtualIndex) : u"";
    // An export with the same descriptor and name is shared, and its key replaces the caller's. If
    // it has no entry yet, a new export is added below.
    if (const int32_t element = exports->FindExport(od.desc, name)) {
        const int32_t entry = exports->GlobalIndex(element, key);
        if (entry) return entry;
    }
    *key = UniqueKey(*key);
    // The export list and the dictionary must hold the same key, so it is made unique before
    // either gets it.
    const int32_t element = exports->AddExport(od.desc, name, *key);
    if (!element) return 0;
    return AddExport(exports, element, od.desc, *key);
}

int32_t CGlobalImpExpList::AddClosedImport(const TObjAndRefDesc& od, uint32_t* key) {
    if (!key || !od.desc || !od.object || !od.object->IsA(kCCalcImportListClassTag)) return 0;
    auto* imports = static_cast<CCalcImportList*>(od.object);
    CCalcModuleDocument* importing = imports->Module();
    CFileList* theirFiles = DocFileList(importing ? importing->Document() : nullptr, false);
    int32_t file = 0;
    if (theirFiles && od.fileIndex && theirFiles->ElementValid(od.fileIndex)) {
        try {
            // File numbers hold only within their own list, so the importing document's file is
            // entered into the shared one and gets a number there.
            file = CFileList::Transfer(Files(), theirFiles, od.fileIndex);
        } catch (CException* x) {
            // Without the file the link keeps the name alone.
            x->Release();
            file = 0;
        }
    }
    const std::u16string name = importing ? importing->ComponentName(od.virtualIndex) : u"";
    // The link is taken before the search because the search compares its number. A link with one
    // use goes to two here and back to one if a known entry is found.
    const int32_t link = UseLink(file, name);
    // The use taken by the transfer: the link holds its own.
    if (file > 0 && files->ElementValid(file)) files->DeleteAt(file);
    if (const int32_t known = FindClosedEntry(link, od.desc)) {
        ReleaseLink(link); // the known entry holds its use already
        uint32_t tag = 0;
        if (Key(known, &tag)) *key = tag;
        return known;
    }
    // The copy and the link's use belong to nobody until the entry is stored, so a failing Set has
    // to give back both.
    TReferenceDesc* copy = TReferenceDesc::Duplicate(od.desc);
    *key = UniqueKey(*key);
    bool added = false;
    int32_t entry = 0;
    try {
        entry = Set(*key, &added);
    } catch (...) {
        Free(copy);
        ReleaseLink(link);
        throw;
    }
    SetEntry(entry, {nullptr, link, 0, 0, copy, false});
    return entry;
}

// Finds the entry for a stored import and brings the import's key, name and descriptor up to date
// through the pointers. The key is tried as it is, then as the linked document has remapped it,
// and at last a new import is made.
int32_t CGlobalImpExpList::ResolveImport(uint32_t* key, CDocument* linked, CCalcImportList* list,
                                         int32_t file, uint16_t* name, TReferenceDesc** desc) {
    if (!key || !list || !name || !desc || !*desc) return 0;
    CCalcModuleDocument* linkedModule = linked ? CCalcModule::ModuleDoc(linked, false) : nullptr;
    CCalcExportList* linkedExports = linkedModule ? linkedModule->ExportList(false) : nullptr;
    int32_t entry = *key ? Lookup(*key) : 0;
    // The linked document may have given its export a new key when it was opened; its map leads
    // from the stored key to the present one.
    if (!entry && linkedExports) {
        uint32_t mapped = *key;
        if (linkedExports->MapKey(&mapped)) {
            entry = Lookup(mapped);
            if (entry) *key = mapped;
        }
    }
    TExchangeEntry e{};
    if (entry && Entry(entry, &e) && e.owner) {
        CCalcModuleDocument* owning = e.owner->Module();
        // The entry must belong to the linked document. If an open copy owns key 500 and the
        // linked document maps 500 to 812, the import moves to the entry of 812. Without such a
        // mapping the entry is dropped.
        if (!linked || !owning || owning->Document() != linked) {
            // A copy of the document owns the key: the linked document remapped it.
            uint32_t mapped = *key;
            entry = 0;
            if (linkedExports && linkedExports->MapKey(&mapped)) {
                entry = Lookup(mapped);
                if (entry && Entry(entry, &e) && e.owner == linkedExports)
                    *key = mapped;
                else
                    entry = 0;
            }
        }
        if (entry) {
            std::u16string component;
            bool oldFormat = false;
            e.owner->ComponentName(e.position, &component, &oldFormat);
            if (oldFormat)
                if (TReferenceDesc* converted = e.owner->ConvertOldEntry(e.position, *desc))
                    ChangeDescriptor(entry, &converted);
            CCalcModuleDocument* module = list->Module();
            if (!component.empty() && module) {
                // EnterComponentName takes a use of the number. If the number is new, the old
                // one's use is released; if it is the same, the extra use is given back, so the
                // import holds exactly one.
                const uint16_t number = module->EnterComponentName(component);
                if (number && number != *name) {
                    if (*name) module->ReleaseComponentName(*name);
                    *name = number;
                } else if (number) {
                    module->ReleaseComponentName(number);
                }
            }
            const TReferenceDesc* current = Descriptor(entry);
            // The import receives its own duplicate. The descriptor passed in is not freed here
            // and remains the caller's.
            if (current && !CCalcModule::DescriptorsAreEqual(current, *desc))
                *desc = TReferenceDesc::Duplicate(current);
            return entry;
        }
    } else if (entry && Entry(entry, &e) && !linked) {
        // A closed entry answers for the same descriptor, component and file.
        TFileSpec linkFile;
        std::u16string linkName;
        CCalcModuleDocument* module = list->Module();
        const std::u16string component = module ? module->ComponentName(*name) : u"";
        bool sameFile = false;
        // The key alone is not enough: component name, file and descriptor must all agree. A link
        // without a file fails this test, but AddImport can still find its entry through the
        // shared link.
        if (ClosedLink(entry, &linkFile, &linkName) && linkName == component) {
            CFileList* theirFiles = DocFileList(module ? module->Document() : nullptr, false);
            TFileSpec own;
            try {
                sameFile =
                    theirFiles && file && theirFiles->GetFileSpec(file, &own) && own == linkFile;
            } catch (CException* x) {
                x->Release();
            }
        }
        if (sameFile && CCalcModule::DescriptorsAreEqual(e.desc, *desc)) return entry;
    }
    // Reached when no entry fits, and also when the entry is closed although a linked document is
    // given. AddImport may return another key, since one in use is not taken again.
    TObjAndRefDesc od;
    od.object = list; // borrowed: not released here
    od.virtualIndex = *name;
    od.fileIndex = static_cast<uint16_t>(file);
    od.desc = *desc;
    return AddImport(od, key);
}

// Asks the export's target for its value. False means that the entry is closed or has no usable
// target, and the output is then left untouched.
bool CGlobalImpExpList::GetCalcValue(int32_t entry, TValue* out, TCalcValueInfo* info,
                                     uint16_t flags) {
    TExchangeEntry e{};
    if (!Entry(entry, &e) || !e.owner) return false;
    TAddress target;
    if (!e.owner->GetTarget(e.position, &target)) return false;
    CCalcInterface* calc = CCalculator::CalcInterface(target.Object());
    if (!calc) return false;
    calc->GetCalcValue(target.Part(), out, info, flags);
    return true;
}

bool CGlobalImpExpList::CreateText(const TAddress* receiver, int32_t entry, uint16_t flags,
                                   CStr* text) {
    TExchangeEntry e{};
    if (!text || !Entry(entry, &e)) return false;
    // An open entry takes its text from the live target, so the text follows the present state of
    // that component.
    if (e.owner) {
        TAddress target;
        if (!e.owner->GetTarget(e.position, &target)) return false;
        CCalcInterface* calc = CCalculator::CalcInterface(target.Object());
        if (!calc) return false;
        calc->CreateText(receiver, target.Part(), flags, text);
        return true;
    }
    // A closed entry has only its descriptor, and the module for the descriptor's kind writes the
    // text from that.
    if (e.desc) {
        CMivoModule* module = CCalcModule::ReferenceModule(e.desc->kind);
        if (!module) return false;
        module->CreateText(receiver, e.desc, flags, text);
        return true;
    }
    // Returns false although text is appended here; the earlier failures leave the text as it was.
    CStr error;
    TArithmetic::ErrorToText(kStatusInvalidReference, &error);
    text->Concat(error);
    return false;
}

// Adds no reference, so a document must be popped before it is destroyed. One pushed twice must be
// popped twice.
void CGlobalImpExpList::PushOpeningDocument(CDocument* document) {
    if (document) opening.push_back(document);
}

// Documents may be popped in any order. The last one fills the gap, so removing A from A, B, C
// leaves C, B.
void CGlobalImpExpList::PopOpeningDocument(CDocument* document) {
    const auto at = std::find(opening.begin(), opening.end(), document);
    if (at == opening.end()) return;
    *at = opening.back();
    opening.pop_back();
}

CDocument* CGlobalImpExpList::FindOpeningDocument(const TFileSpec& file) {
    // Paths are compared as exact strings, so the same file spelled differently is not found.
    // Documents without a valid file are skipped.
    for (CDocument* document : opening)
        if (document && document->File().Valid() &&
            document->File().PathString() == file.NativePath())
            return document;
    return nullptr;
}
