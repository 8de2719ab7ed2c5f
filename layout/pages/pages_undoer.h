// CPagesUndoer: the undo record of a change of a layout's pages: pages created, deleted, moved
// or copied, or given the size and the print settings of a page setup confirmed. Deleted pages are
// not removed while the change can be undone: they are hidden and listed here, and go for good when
// the record is dropped with the undo history. Undo and redo are one operation that flips the
// record's state each time.
#pragma once

#include "runtime/application/undo/undoer.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMasterPage;
class CPage;
class CPages;
class CPropertyDict;
struct TPageSetupState;

constexpr uint32_t kCPagesUndoerClassTag = 0x014BD842;
// The page operations a record undoes besides creating (0x7D034) and deleting (0x7D064).
constexpr uint32_t kOpMovePages = 0x0007D0D4;
constexpr uint32_t kOpCopyPages = 0x0007D0F4;
constexpr uint32_t kOpInsertLayout = 0x0007D164;
// The operation of a record of the master pages that pages were given to follow.
constexpr uint32_t kOpFollowMasterPage = 0x014B606A;

// One page (or master-page part) of a record, held by it: the former index of a moved page or
// the value a part was hidden with.
struct TPagesUndoEntry {
    CPage* page = nullptr;
    int16_t value = 0;
};

// The owner of a layout's undo records: the document's run-time home, so that a record is never
// stored with a page (the layout itself without one).
const CObject* PagesUndoRecordOwner(CPages* pages);

class CPagesUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An empty record of a change in effect; `kind` is the tag of the message that made it.
    CPagesUndoer(CPages* pages, uint32_t kind, uint32_t operation);
    // The same with `count` pages listed as hidden (or shown) by the change.
    CPagesUndoer(CPages* pages, uint32_t kind, uint32_t operation, CPage** list, int count,
                 bool hidden);
    CPagesUndoer(const RItem& item, TClassInstanceSize size);
    ~CPagesUndoer() override;

    // Pages the change hid (or showed: created and copied pages).
    void AddPageToUndoer(CPage** list, int count, bool hidden);
    // A moved page with the index it had (0: its index now).
    void SavePageIndex(CPage* page, int16_t index);
    // A master-page part the change hid or showed, with the value it was hidden with.
    void AddPartToUndoer(CPage* part, int value, bool hidden);
    // A page whose master page the change is about to choose: which master page it follows
    // now, and whether by choice or by the master pages' rules.
    void SaveMasterChoice(CPage* page);
    // The record of a page setup confirmed (operation kMsgPageSetup): `before` is what stood
    // in the print settings `dict` of the layout, or of `page`, and in the pages' size. Undo and
    // redo exchange it with what stands.
    void KeepPageSetup(CPropertyDict* dict, CPage* page, TPageSetupState before);

    // Undoes the change while it is in effect, else does it again; the pages are renumbered.
    void UndoRedo() override;
    // Dropped with the undo history (kind 11): what the record keeps hidden is deleted.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    CPages* Pages() const { return pages; }
    uint32_t Operation() const { return operation; }
    bool InEffect() const { return state; }
    const std::vector<TPagesUndoEntry>& HiddenPages() const { return hiddenPages; }
    const std::vector<TPagesUndoEntry>& ShownPages() const { return shownPages; }

private:
    static void Add(std::vector<TPagesUndoEntry>* list, CPage* page, int16_t value);
    static void Clear(std::vector<TPagesUndoEntry>* list);
    // Deletes for good the pages of the list that are still hidden, and empties the list.
    void DeleteHiddenPages(std::vector<TPagesUndoEntry>* list);
    // Frees from the document the master-page parts the change hid, and empties their list.
    void FreeHiddenParts();

    CPages* pages = nullptr; // one reference
    uint32_t operation = 0;
    bool state = true; // true: the change is in effect
    // The pages and parts name live objects of the document: the lists are kept in memory only
    // (a record read back undoes nothing).
    std::vector<TPagesUndoEntry> hiddenPages;
    std::vector<TPagesUndoEntry> shownPages;
    std::vector<TPagesUndoEntry> hiddenParts;
    std::vector<TPagesUndoEntry> shownParts;
    // A page's master page before the change (after it once undone); each holds a reference.
    struct TMasterChoice {
        CPage* page = nullptr;
        CMasterPage* master = nullptr; // null: none
        bool chosen = false;           // false: the rules chose it
    };
    static TMasterChoice ChoiceOf(CPage* page);
    std::vector<TMasterChoice> masterChoices;
    // A page setup's state, with its print settings and its page (each counted; no page: the
    // layout's).
    std::unique_ptr<TPageSetupState> pageSetup;
    CPropertyDict* setupDict = nullptr;
    CPage* setupPage = nullptr;
};
