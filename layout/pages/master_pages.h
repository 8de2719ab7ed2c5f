// CMasterPages: the master-page list that layouts may follow, itself a page list whose pages
// are master pages (CMasterPage), each with one or two parts. The layouts that follow it are its
// dependents: it tells them of every change by posted notifications, and its rules decide which
// master part each of their pages follows.
#pragma once

#include "layout/pages/pages.h"

#include <cstdint>
#include <vector>

namespace Sorvex {
class IItemRecord;
}
class CCalcMPagesInterface;
class CMasterPage;
class CMPagePart;

// The notification of a change of master pages, and its bits: a part's contents changed (0x02),
// the assignment may have changed (0x04), the master sub-objects changed (0x08), the default size
// or printable areas changed (0x20), the size of a part with print settings of its own (0x40).
constexpr uint32_t kMsgMasterPagesChanged = 0x014B7814;
constexpr uint32_t kElemChangedPart = 0x014B7817;
constexpr uint32_t kElemUpdateBits = 0x014B7827;
constexpr uint32_t kTypeUpdateBits = 0x00034080;
constexpr uint16_t kMasterContentsChanged = 0x02;
constexpr uint16_t kMasterAssignment = 0x04;
constexpr uint16_t kMasterSubObjects = 0x08;
constexpr uint16_t kMasterListSizes = 0x20;
constexpr uint16_t kMasterPartSize = 0x40;
// The message that adds a master sub-chain to a list or a layout, and its item element.
constexpr uint32_t kMsgAddSubMasterHandler = 0x014518E0;
constexpr uint32_t kElemItem = 0x01451947;
// The storage item an item element of those messages names, or null.
Sorvex::IItemRecord* ItemOfValue(const TValue* value);
// Stored field of the list, its new-list flags, the counter of list names.
constexpr uint32_t kFldMasterListExtra = 0x014B7815;
constexpr uint16_t kMasterListNewFlags = 0x69;
constexpr uint32_t kPropMasterListCounter = 0x014B781A;
constexpr uint32_t kFeatureMasterPages = 0x01454817;
constexpr int32_t kStrMasterListName = 2;
constexpr int32_t kStrFirstMasterName = 3;
// Master-page list editing beyond making master pages is not available yet.
constexpr int32_t kStatusMasterEditNotAvailable = static_cast<int32_t>(0x8003B028);
// Master pages that layouts follow cannot be deleted with their list.
constexpr int32_t kStatusMasterPagesInUse = static_cast<int32_t>(0x8007D128);
// The clone reason of single pieces copied by the list.
constexpr int16_t kCloneSinglePiece = 17;
// The undo operations of deleting master pages and of pasting a master-page list.
constexpr uint32_t kOpDeleteMasterPages = 0x0007D064;
constexpr uint32_t kOpPasteMasterPages = 0x0007D164;

class CIndList;

class CMasterPages : public CPages {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new list of the constructor registry: page-list flags 0x69.
    CMasterPages(const CObject* owner, int32_t index);
    CMasterPages(const CObject* owner, TApart apart);
    CMasterPages(const RItem& item, TClassInstanceSize size);
    ~CMasterPages() override;

    // The component part, the print handler, the record; then the first master page.
    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override;
    CStr* CreateDefaultName() override;

    // A new master page at `index` (0x7FFF appends), named and given its right part; the list
    // holds it.
    CMasterPage* NewMasterPage(int16_t index, const TValue* record);
    CMasterPage* MasterPageAt(int32_t index) const;
    // A copy of a master page or a part of any master-page list, made in this list inside a
    // clone transaction of single pieces: a master page is inserted at `index` (0: not
    // inserted) with copies of its visible parts in the same slots and its rule; a part is a
    // new part of this list that no master page holds yet. Answers the copy with one reference.
    CPage* CloneOnePage(CPage* source, int16_t mode, TMessage* message, int32_t index) override;
    // Pastes every visible master page of `source` at `position` (0x7FFF: the end), each copy
    // listed in `record` as shown; pasting the list into itself fails 0x8007D0E8.
    void InsertMasterPages(CMasterPages* source, int16_t position, TMessage* message,
                           CPagesUndoer* record);

    // ---- page references ----
    int16_t GetPageIndex(CPage* page) override;
    // Kind 0 names the master page, bit 0x04 its left part, bit 0x08 its right part; a hidden
    // part (0x10), an insertion point, or an index outside the list name nothing.
    CPage* PageRefToPage(const TPageRefData& data) override;
    TPageIterator* PageIterator(int mode, bool reverse) override;
    TPageIterator* PageIterator(int32_t first, int32_t last, bool reverse) override;
    // The views show one row per visible master page, its left part beside its right part (a
    // single part alone, centred), and draw the parts, which hold the master elements.
    void GetViewLayoutInfo(TPageViewLayoutInfo* info) override;
    void GetPagesForViews(int16_t first, int32_t count, CPage** out) override;

    // ---- rules ----
    // Chooses by the rules the part for the page's side and stores it in the link; true when the
    // link changed.
    bool AssignMasterPage(CPage* page, int16_t side, TAddress* link);
    void ComputeRuleCounts();
    void InvalidateRuleCounts();
    bool CountsValid() const { return countsValid != 0; }
    int16_t FirstPageCount() const { return firstPageCount; }
    // How many master pages make the last pages of a layout (counted from its end).
    virtual int16_t LastPageCount() { return lastPageCount; }
    void SetLastPageCount(int16_t count) {
        lastPageCount = count;
        countsValid = 1;
    }
    bool HasTwoPartMaster();
    CCalcMPagesInterface* CalcInterface();
    // The visible master pages in order, for a page's choice of its master page: an index list
    // over the list's pages (run-time only) whose elements answer their token, their name and
    // what the master page answers; the list itself answers a token of the document. The
    // caller holds the answer's reference; the index list holds the list while it lives.
    CIndList* VisibleMasterPages();

    // ---- dependents ----
    void AddDependent(CPages* layout);
    void RemoveDependent(CPages* layout);
    // The layouts that follow the list: every layout of the document is loaded once first, so
    // that each that follows the list has registered.
    const std::vector<CPages*>& Dependents();
    // Posts one notification with the bits (and `count` further elements: tag, encoding,
    // value) to each dependent; nothing without dependents.
    void NotifyDependents(CMPagePart* part, uint16_t bits, int count, ...);

    // ---- changes and sizes ----
    void EndChanges() override;
    // Prepares the change of the default size for the list and then for every dependent layout
    // with the same record, so that the user answers once; answers the list's message.
    TMessage* PreflightPageSize(Fixed width, Fixed height, TRecord* record) override;
    void UpdatePageSize(TMessage* message, TRecord* record) override;
    bool UpdatePrintableAreas(CLayoutPrintHandler* handler) override;
    void DeletePage(CPage* page) override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool HasFeature(uint32_t feature) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

private:
    static void RegisterMasterMessages();
    // The value of a master page's formula for a page; false when the evaluation failed.
    bool EvaluateRule(CMasterPage* master, CPage* page, TValue* value);

    std::vector<CPages*> dependents; // not counted: a layout leaves when it goes
    uint8_t updatePending = 0;
    uint8_t countsValid = 0;
    uint8_t dependentsGathered = 0;
    [[maybe_unused]] int32_t extra = 0; // stored, otherwise unused
    int16_t firstPageCount = 0;
    int16_t lastPageCount = 0;
    CCalcMPagesInterface* calc = nullptr; // one reference
};
