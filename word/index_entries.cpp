#include "word/index_entries.h"

#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"
#include "storage/documents/index_list.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/calculated_text.h"
#include "text/editing/undo_word.h"
#include "word/index_generation.h"
#include "word/word_contents.h"

#include <algorithm>

namespace {

constexpr char16_t kSortKeyPartEnd = 0x1E;
// The groups of the edits' undo steps, taken in turn (far from the counters' groups).
constexpr int16_t kIndexEditStep = -32000;
constexpr int16_t kIndexEditNextStep = -32001;

CWordContents* AsText(CObject* object) {
    return dynamic_cast<CWordContents*>(object);
}

// The stored form of an entry, which an undo puts back whole.
std::vector<uint8_t> EntryBytes(CINDEXList* list, int32_t entry) {
    std::vector<uint8_t> bytes(list->ElementSize(entry));
    uint32_t got = 0;
    if (!bytes.empty()) list->GetAt(entry, bytes.data(), static_cast<uint32_t>(bytes.size()), &got);
    bytes.resize(got);
    return bytes;
}

// Swaps an entry's stored form with the one it had before the change; the entry is found by
// its mark, so entries added or removed meanwhile do not matter.
class CIndexEntryUndoer final : public CUndoer {
public:
    CIndexEntryUndoer(CMivoDocument* document_, CINDEXList* list_, uint32_t marker_,
                      std::vector<uint8_t> before)
        : CUndoer(document_, kUndoKindIndexEntries, true, nullptr, kFrameworkUndoerNumber),
          document(document_), list(list_), marker(marker_), stored(std::move(before)) {
        list->AddRef();
    }
    ~CIndexEntryUndoer() override { list->Release(); }
    void UndoRedo() override {
        const int32_t entry = list->FindEntry(marker);
        if (entry == 0) return;
        std::vector<uint8_t> current = EntryBytes(list, entry);
        list->ReplaceAt(entry, stored.data(), static_cast<uint32_t>(stored.size()));
        stored = std::move(current);
        done = !done;
        if (gIndexEntriesChanged) gIndexEntriesChanged(document);
    }

private:
    CMivoDocument* document; // not counted: the document holds its undo history
    CINDEXList* list;        // counted
    uint32_t marker;
    std::vector<uint8_t> stored;
};

std::u16string Before(const std::u16string& key) {
    return key.substr(0, key.find(kSortKeyPartEnd));
}

std::u16string After(const std::u16string& key) {
    const size_t at = key.find(kSortKeyPartEnd);
    return at == std::u16string::npos ? std::u16string() : key.substr(at + 1);
}

void AddRow(CMivoDocument* document, CWordContents* text, CINDEXList* list, int32_t entry,
            int32_t synonym, const std::u16string& pages, std::vector<TIndexEntryRow>* rows) {
    TIndexEntryRow row;
    row.text = text;
    row.marker = list->EntryMarker(entry);
    row.entry = entry;
    row.synonym = synonym;
    row.pages = pages;
    // The entry itself shows its one synonym's texts where that has them.
    const int32_t shown = synonym != 0 ? synonym : std::min(list->SynonimCount(entry), 1);
    std::u16string first, second;
    list->GetEntry(entry, &first, &second, shown);
    std::u16string key = list->GetSortingKey(entry, shown);
    if (key.empty() && shown != 0) key = list->GetSortingKey(entry, 0);
    // An entry without a text of its own stands for what its mark covers.
    if (first.empty()) first = IndexEntryMarkedText(text, list, entry);
    row.typedText = IndexTextAsTyped(first, Before(key), false);
    row.typedLevels = IndexTextAsTyped(second, After(key), true);
    rows->push_back(std::move(row));
    (void)document;
}

CINDEXList* ListOf(const TIndexEntryRow& row, int32_t* entry) {
    CINDEXList* list = row.text ? row.text->IndexList(false) : nullptr;
    *entry = list ? list->FindEntry(row.marker) : 0;
    return *entry ? list : nullptr;
}

} // namespace

void (*gIndexEntriesChanged)(CMivoDocument* document) = nullptr;

std::vector<TIndexEntryRow> IndexEntryRows(CMivoDocument* document) {
    std::vector<TIndexEntryRow> rows;
    auto* components =
        document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    if (!components) return rows;
    std::vector<CObject*> scopes;
    try {
        scopes = document->GenerationScopes(nullptr);
    } catch (CException* e) {
        e->Release();
    }
    // Without layouts the document itself is asked for the pages.
    if (scopes.empty()) scopes.push_back(document);
    for (int32_t i = 1; i <= components->Count(); ++i) {
        if (!components->ComponentValid(i)) continue;
        CWordContents* text = AsText(components->ComponentObjectAt(i));
        CINDEXList* list = text ? text->IndexList(false) : nullptr;
        if (!list || list->Count() == 0) continue;
        const auto pages = IndexEntryPagesText(document, text, scopes);
        for (int32_t entry = 1; entry <= list->Count(); ++entry) {
            if (list->EntryMarker(entry) == 0) continue;
            std::u16string onPages;
            for (const auto& [number, written] : pages)
                if (number == entry) onPages = written;
            const int32_t synonyms = list->SynonimCount(entry);
            if (synonyms < 2) {
                AddRow(document, text, list, entry, 0, onPages, &rows);
                continue;
            }
            for (int32_t s = 1; s <= synonyms; ++s)
                AddRow(document, text, list, entry, s, onPages, &rows);
        }
    }
    return rows;
}

void ChangeIndexEntryRow(CMivoDocument* document, const TIndexEntryRow& row,
                         const std::u16string* text, const std::u16string* levels,
                         CUndoBehavior* history) {
    int32_t entry = 0;
    CINDEXList* list = ListOf(row, &entry);
    if (!list) ThrowError(kStatusMissing);
    std::vector<uint8_t> before = EntryBytes(list, entry);
    list->ChangeSynonim(entry, row.synonym, text, levels);
    if (EntryBytes(list, entry) == before) return;
    if (row.text) row.text->SetClusterDirty();
    if (!history && document) history = document->UndoBehavior();
    if (!history) return;
    TempRef<CIndexEntryUndoer> undo(
        new CIndexEntryUndoer(document, list, row.marker, std::move(before)));
    // A step of its own: a group id other than the open step's begins a new one, and what
    // follows under another group begins the next.
    history->AddUndo(undo.Get(),
                     history->StepGroup() == kIndexEditStep ? kIndexEditNextStep : kIndexEditStep);
}

void DeleteIndexEntryRow(CMivoDocument* document, const TIndexEntryRow& row) {
    int32_t entry = 0;
    CINDEXList* list = ListOf(row, &entry);
    if (!list) ThrowError(kStatusMissing);
    if (row.synonym != 0) {
        list->DeleteSynonim(entry, row.synonym);
    } else {
        CCalculatedText* marks = row.text->MarkersList(false);
        if (!marks) ThrowError(kStatusMissing);
        // The mark goes, and its entry with it; the text it covered stays.
        marks->DeleteTextElem(row.marker, false, false);
        if (list->FindEntry(row.marker)) list->RemoveEntry(list->FindEntry(row.marker));
    }
    row.text->SetClusterDirty();
    if (document) document->KillUndo();
}
