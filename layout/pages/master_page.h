// CMasterPage and CMPagePart: a master page of a master-page list and its parts. A master page
// carries the rule that decides which pages of a layout follow it, and one or two parts (a left
// part for even pages, a right part for odd pages and for layouts without facing pages; a single
// part stays in the right slot). The parts are the pages that hold the master elements: pages of
// layouts follow one part and show what it holds.
#pragma once

#include "components/commands/command.h"
#include "core/lists/list.h"
#include "layout/pages/page.h"
#include "layout/pages/page_iterator.h"

#include <cstdint>

class CMasterPage;
class CMasterPages;
class CMivoService;
class CPagesUndoer;

constexpr uint32_t kCMasterPageClassTag = 0x014B8842;
constexpr uint32_t kCMPagePartClassTag = 0x014B9042;
constexpr uint32_t kCMasterPageRefType = 0x014B8852;
constexpr uint32_t kCMPagePartRefType = 0x014B9052;

// Stored fields of a master page and of a part.
constexpr uint32_t kFldMasterParts = 0x014B8815;
constexpr uint32_t kFldMasterRuleKind = 0x014B8825;
constexpr uint32_t kFldMasterSpare = 0x014B8835;
constexpr uint32_t kFldMasterRuleParam = 0x014B8845;
constexpr uint32_t kFldMasterFormula = 0x014B8855;
constexpr uint32_t kFldPartMaster = 0x014B9015;

// Rule kinds, and the enumerations that name them.
constexpr uint8_t kRuleGeneral = 0;
constexpr uint8_t kRulePageNumber = 1;
constexpr uint8_t kRuleIndexFromStart = 2;
constexpr uint8_t kRuleIndexFromEnd = 3;
constexpr uint8_t kRuleFormula = 4;
constexpr uint32_t kEnumRuleGeneral = 0x4D504765;    // 'MPGe'
constexpr uint32_t kEnumRulePageNumber = 0x4D504E6F; // 'MPNo'
constexpr uint32_t kEnumRuleIndexStart = 0x4D504964; // 'MPId'
constexpr uint32_t kEnumRuleIndexEnd = 0x4D506944;   // 'MPiD'
constexpr uint32_t kEnumRuleFormula = 0x4D50466D;    // 'MPFm'

// Properties of master pages and parts.
constexpr uint32_t kPropIsMasterPage = 0x0145183A;
constexpr uint32_t kPropRuleParam = 0x014B881A;
constexpr uint32_t kPropRuleKind = 0x014B882A;
constexpr uint32_t kPropRuleFormula = 0x014B885A;
constexpr uint32_t kPropRuleFormula2 = 0x014B887A;
constexpr uint32_t kPropSinglePart = 0x014B902A;
constexpr uint32_t kPropOwnerMaster = 0x014B901A;
constexpr uint32_t kPropMasterPageCounter = 0x014B886A;
constexpr uint32_t kElemLeftPart = 0x014B883A;
constexpr uint32_t kElemRightPart = 0x014B884A;
// What a master page offers beyond its list: the view of its part while it has only one.
constexpr uint32_t kPropOfferedTags1 = 0x0007D0FA;
constexpr uint32_t kPropOfferedTags2 = 0x0008D82A;
constexpr uint32_t kOfferedViewTag = 0x00065042;
// Makes `out` the list of offered tags: the view's tag first when `withView`, then the tags of
// `listed` (the page list's answer, when it gave one).
void OfferTags(TValue* out, bool withView, int32_t listedStatus, TValue& listed);
// A master page is named for a script by its name.
constexpr uint32_t kKeyFormName = 0x6E616D65; // 'name'

// Positions of a new part.
constexpr uint32_t kPartAtBeginning = 0x62676E67; // 'bgng'
constexpr uint32_t kPartAtEnd = 0x656E6420;       // 'end '

// Failures of master pages.
constexpr int32_t kStatusBlankName = static_cast<int32_t>(0x81454878);
constexpr int32_t kStatusTooManyParts = static_cast<int32_t>(0x814B7818);

// String list 3500: the default name of a master page and the names of the two parts.
constexpr int32_t kStrMasterPageName = 4;
constexpr int32_t kStrLeftPartName = 10;
constexpr int32_t kStrRightPartName = 11;

class CMPagePart;

class CMasterPage : public CPage, public IMasterParts {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CMasterPage(CPages* list);
    CMasterPage(const RItem& item, TClassInstanceSize size);
    ~CMasterPage() override;

    // Applies the record, names the master page when unnamed, and makes its right part.
    void Initialize(const TValue* value, const TValue* record) override;

    // The part for a page's side: side 1 the left part, falling back to the right; other sides
    // the right part, falling back to the left.
    CMPagePart* PartForSide(int16_t side);
    // Puts a part into a slot (see the list's page references for the kinds it takes).
    void SetPart(CMPagePart* part, bool right);
    bool HasTwoParts(bool evenHidden);
    CMPagePart* Left() const { return left; }
    CMPagePart* Right() const { return right; }
    CPage* LeftPart() override;
    CPage* RightPart() override;
    CMasterPages* MasterList() const;

    uint8_t RuleKind() const { return ruleKind; }
    int16_t RuleParam() const { return ruleParam; }
    uint32_t Formula() const { return formula; }
    void SetFormula(uint32_t index) {
        formula = index;
        SetClusterDirty();
    }

    // A third part of the master page: a copy of the right part, at the beginning (left) or the
    // end (right); 0x814B7818 when it has two already. Answers the new part.
    CMPagePart* AddPart(uint32_t position);
    // A new master page's copy of `source`: its rule kind and parameter, and a new part in the
    // slot of each visible part of it with that part's size. The rule formula stays the
    // source's own (a copy takes none: two master pages must not share one formula).
    void TakeCopyOf(CMasterPage* source);
    // A master page deleted for good lets go of its parts, which let go of it.
    void ReleaseParts();

    void SetPageIndex(int16_t index) override;
    void HidePage(CPagesUndoer* undoer, bool show, int) override;
    bool IsEmpty() override;
    void RemoveSelections() override;
    void SetPrintProps(CObject* dict) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Elements are those of the single visible part (refused beside a second one); a piece of
    // type left or right part is that part; a position is the master page with the position
    // as part code; a script names the master page by its name.
    int32_t TokenAccessor(int32_t request, void* params) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // A master page read from a document must hold parts of its own list that name it; a
    // single part goes to the right slot and an unknown rule kind becomes the general rule.
    // Anything else is refused as damaged (0x8003C058).
    void CheckStored(CPages* list);

private:
    static uintptr_t CreatePart(CObject* self, TMessage* message, uint32_t type,
                                const TValue* position);
    // The list's reference of a part gets this kind (its hidden mark kept).
    void SetRefKind(CMPagePart* part, uint16_t kind);
    // The text of the rule formula, asked of the formula service (empty without formula).
    int32_t RuleFormulaText(bool r1c1, TValue* out);
    int32_t AskFormulaService(CMivoService* service, TMessage* message);
    // The list's offered tags, after the view tag while only one part is visible.
    int32_t OfferedTags(uint32_t tag, TValue* out, const TValue* parameter, bool flag);
    void InvalidateRules();

    CMPagePart* left = nullptr;  // one reference
    CMPagePart* right = nullptr; // one reference
    uint8_t ruleKind = kRuleGeneral;
    [[maybe_unused]] uint8_t spare = 0; // stored, always 0
    int16_t ruleParam = 0;
    uint32_t formula = 0;
    friend class CMPagePart;
};

class CMPagePart : public CPage {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CMPagePart(CPages* list, CMasterPage* master);
    CMPagePart(const RItem& item, TClassInstanceSize size);
    ~CMPagePart() override;

    CMasterPage* Master() const { return master; }
    void SetMaster(CMasterPage* page);
    bool IsLeft() const;

    int16_t MakePageRef(uint16_t flags) override;
    int16_t ViewPageIndex() override;
    int16_t PageNumber() override;
    CStr* PageName(CStr* out) override;
    CObject* PrintProps() override;
    void SetPrintProps(CObject* dict) override;
    // Hiding a part of a two-part master page takes it out of its slot (the undo record keeps
    // it; without one it goes for good); showing puts it into `slot` (0 left, 1 right); hiding
    // the only part hides the master page.
    void HidePage(CPagesUndoer* undoer, bool show, int slot) override;
    // The part's change, which every page of the layouts following this part prepares too with
    // the same record, so that the user answers once.
    TMessage* PreflightPageSize(Fixed width, Fixed height, TRecord* record) override;
    void UpdatePageSize(TMessage* message, bool fromLayout, TRecord* record) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // A part lies in its master page and is named for a script as its left or right part.
    int32_t TokenAccessor(int32_t request, void* params) override;

    // The contents, once made or loaded, are observed: their changes reach the pages that
    // follow the part.
    void ContentsLoaded() override;

private:
    static uintptr_t PartChanged(CObject* self, TMessage* message, CObject* object, uint32_t tag);
    void StopObserving();

    CMasterPage* master = nullptr; // stored, one reference
    CObject* observed = nullptr;   // the contents observed, zombie-held
};
