#include "word/index_entries.h"

#include "components/component_list/component_list.h"
#include "components/index/index_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "runtime/application/selections/selection.h"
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

// Takes the entry's mark out of the text, and the entry with it; the text the mark covered
// stays.
void RemoveMark(CWordContents* text, CINDEXList* list, int32_t entry) {
    const uint32_t marker = list->EntryMarker(entry);
    CCalculatedText* marks = text->MarkersList(false);
    if (!marker || !marks) ThrowError(kStatusMissing);
    marks->DeleteTextElem(marker, false, false);
    if (const int32_t left = list->FindEntry(marker)) list->RemoveEntry(left);
    text->SetClusterDirty();
}

uintptr_t RemoveIndexMarkHandler(CObject* self, TMessage* message) {
    auto* text = static_cast<CWordContents*>(self);
    TempRef<TValue> entry(message->LookupElement(kElemDirectObject));
    CINDEXList* list = text->IndexList(false);
    const int32_t number = entry && !entry->IsEmpty() ? entry->GetIndex() : 0;
    if (!list || number < 1 || number > list->Count()) return StatusAnswer(kStatusBadParameter);
    if (message->IsQuery()) return 0;
    RemoveMark(text, list, number);
    return 0;
}

CINDEXList* ListOf(const TIndexEntryRow& row, int32_t* entry) {
    CINDEXList* list = row.text ? row.text->IndexList(false) : nullptr;
    *entry = list ? list->FindEntry(row.marker) : 0;
    return *entry ? list : nullptr;
}

} // namespace

void (*gIndexEntriesChanged)(CMivoDocument* document) = nullptr;

TINDEXAddress IndexEntryRowAddress(const TIndexEntryRow& row) {
    int32_t entry = 0;
    CINDEXList* list = ListOf(row, &entry);
    return list ? TINDEXAddress{entry, static_cast<int16_t>(row.synonym), list} : TINDEXAddress{};
}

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
    // The texts in the order of their names, as the index component lists them; without one,
    // in the order of the document.
    std::vector<int32_t> texts;
    if (auto* index = dynamic_cast<CINDEXComponent*>(document->INDEXComponent(false)))
        texts = index->IndexedComponents();
    else
        for (int32_t i = 1; i <= components->Count(); ++i)
            texts.push_back(i);
    for (const int32_t i : texts) {
        if (!components->ComponentValid(i)) continue;
        CWordContents* text = AsText(components->ComponentObjectAt(i));
        CINDEXList* list = text ? text->IndexList(false) : nullptr;
        if (!list || list->Count() == 0) continue;
        const auto pages = IndexEntryPagesText(document, text, scopes);
        std::vector<TIndexEntryRow> own;
        for (int32_t entry = 1; entry <= list->Count(); ++entry) {
            if (list->EntryMarker(entry) == 0) continue;
            std::u16string onPages;
            for (const auto& [number, written] : pages)
                if (number == entry) onPages = written;
            const int32_t synonyms = list->SynonimCount(entry);
            if (synonyms < 2) {
                AddRow(document, text, list, entry, 0, onPages, &own);
                continue;
            }
            for (int32_t s = 1; s <= synonyms; ++s)
                AddRow(document, text, list, entry, s, onPages, &own);
        }
        // Entries in the order of their headers, the synonyms of one entry in the order of
        // their texts.
        std::vector<std::pair<std::u16string, std::u16string>> keys;
        std::vector<size_t> order(own.size());
        for (size_t k = 0; k < own.size(); ++k) {
            order[k] = k;
            // An entry whose mark covers no text (one read from another program's file) goes
            // by its own term.
            std::u16string header = IndexEntryMarkedText(text, list, own[k].entry);
            if (header.empty()) list->GetEntry(own[k].entry, &header, nullptr, 0);
            keys.emplace_back(std::move(header), own[k].typedText);
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (const int order = IndexTextOrder(keys[a].first, keys[b].first); order != 0)
                return order < 0;
            if (own[a].entry != own[b].entry) return own[a].entry < own[b].entry;
            return IndexTextOrder(keys[a].second, keys[b].second) < 0;
        });
        for (const size_t k : order)
            rows.push_back(std::move(own[k]));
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
    // The document's index component deletes what an index token names.
    const TINDEXAddress address{entry, static_cast<int16_t>(row.synonym), list};
    TToken token;
    if (CObject* component = document ? document->INDEXComponent(false) : nullptr;
        component && list->MakeINDEXToken(address, &token)) {
        TMessage remove(kMsgSelDelete, nullptr);
        remove.SetElement(kElemDirectObject, &token, true);
        const int32_t status = component->Message(&remove);
        if (status < 0) ThrowError(status);
        return;
    }
    // A document without index component (one read from an older file) deletes it here.
    if (row.synonym != 0) {
        list->DeleteSynonim(entry, row.synonym);
        row.text->SetClusterDirty();
    } else {
        RemoveMark(row.text, list, entry);
    }
    if (document) document->KillUndo();
}

int32_t IndexHeaderProperty(CWordContents* text, TValue* out, const TValue* mark) {
    CINDEXList* list = text ? text->IndexList(false) : nullptr;
    const int32_t entry = list && mark && mark->typeId == kTypeIndex
                              ? list->FindEntry(static_cast<uint32_t>(mark->GetIndex()))
                              : 0;
    if (!entry) return kStatusRefused;
    if (out) {
        TempRef<CStr> header(new CStr(IndexEntryMarkedText(text, list, entry).c_str()));
        TValue value(header.Get(), kCStrClassTag);
        auto* record = static_cast<TRecord*>(out);
        record->SetRecord(kTypeRecord, 1);
        record->SetElement(kElemDirectObject, &value, true);
    }
    return 0;
}

void RegisterIndexMarkMessages() {
    CObject::RegisterMessageMethod(&CWordContents::sClass, kMsgRemoveIndexMark,
                                   &RemoveIndexMarkHandler);
}
