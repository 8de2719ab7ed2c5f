// CMasterPipe: a text-flow chain whose containers lie on master pages. It is the template of
// the chains that the page lists following those master pages keep (their slave chains, rebuilt
// by CPipeUpdater page after page). Its elements are divided into groups, one per master-page
// part; a link that leaves a part is an exit with a number, and on the pages the flow goes on in
// the next page whose part has a group entered through that number.
//
// A master chain is made by the document's create-element message with a value list of
// container tokens (frames on master-page parts), linked in list order.
#pragma once

#include "core/lists/fixed_list.h"
#include "layout/chains/pipeline.h"

#include <cstdint>

class CMasterPages;
class TMasterPipeIter;

constexpr uint32_t kCMasterPipeClassTag = 0x01470042;
constexpr uint32_t kRecPipeMasterGroup = 0x014AB040;
constexpr uint32_t kFldMasterPipeGroups = 0x01470025;
// How the slaves get the master's contents: shared, none, a copy each.
constexpr uint32_t kPropSlaveContents = 0x0145184A;
constexpr uint16_t kSlaveContentsShared = 1;
constexpr uint16_t kSlaveContentsNone = 2;
constexpr uint16_t kSlaveContentsCopied = 3;
constexpr uint16_t kChainSlaveNoContents = 0x0002;
constexpr uint16_t kChainSlaveCopiesContents = 0x0004;
// Failures of master chains.
constexpr int32_t kStatusNotInMasterPages = static_cast<int32_t>(0x81470018);
constexpr int32_t kStatusOtherMasterPages = static_cast<int32_t>(0x81470028);
constexpr int32_t kStatusChainMissingContainer = static_cast<int32_t>(0x8146C018);

// One group: the master-page part that holds it (its page reference in the master-page list,
// as a page's master link names it), its first element, the exit id it is entered through (0
// for the group that starts the chain), the highest exit id it handed out, and its flags.
struct TPipeMasterGroup {
    uint32_t masterPageId = 0;
    int16_t first = 0;
    int16_t entryId = 0;
    int16_t lastExitId = 0;
    uint16_t flags = 0;
};
static_assert(sizeof(TPipeMasterGroup) == 12, "group records keep their stored width");
constexpr uint16_t kGroupEnteredHori = 0x01;
constexpr uint16_t kGroupDeleted = 0x02;

class CMasterPipe : public CPipeline {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CMasterPipe(const CObject* owner, int32_t index);
    CMasterPipe(const RItem& item, TClassInstanceSize size);
    ~CMasterPipe() override;

    // With a value list of container tokens: the chain through them, in list order.
    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override;
    CStr* CreateDefaultName() override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // A group start comes with predecessor 0 unless `raw` (its predecessor is its group index).
    bool GetAt(int16_t index, TAddress* address, TPipeElement* element, bool raw) override;
    TPipelineIter* PipelineIter(int16_t start, bool directOnly, bool horiOnly, bool raw) override;
    bool OneElementPipeline() override;
    // A slave that shares the master's contents unless the mode says otherwise.
    CPipeline* CreateSlave(Sorvex::IItemRecord* layout) override;

    // ---- groups ----
    int32_t GroupCount() const { return groups.Count(); }
    bool GetGroupData(int16_t group, TPipeMasterGroup* out);
    void PutGroupData(int16_t group, const TPipeMasterGroup& data);
    // The group of the element (its group start's predecessor field), 0 when the predecessor
    // walk leaves the valid elements.
    int16_t Group(int16_t element, TPipeMasterGroup* group);
    // The exit id met first walking successors from the element; 0 when there is none.
    int16_t FindExitId(int16_t element, bool hori);
    bool ExitIdFree(int16_t exitId, uint32_t masterPageId, bool hori);
    int16_t NewExitId(int16_t group, bool hori);
    uint16_t SlaveContentsMode() const;

    // The master-page list that holds the container and the page reference of the part it lies
    // on; 0, or kStatusNotInMasterPages / kStatusOtherMasterPages (another list than `within`).
    static int32_t FindMaster(const TToken* container, CMasterPages* within, CMasterPages** list,
                              uint32_t* masterPageId);
    // Appends the container to the group of its part (a new group, continuing on every
    // following page of that part through its own exit, when the part has none); answers the
    // element.
    int16_t AppendContainer(const TToken* container);
    // The master-page list the chain's containers lie on; null without one.
    CMasterPages* MasterList() const;

private:
    CFixedList groups; // stored
};

// The elements of a master chain, group after group in group order, each group walked as a
// chain from its first element; deleted groups are skipped.
class TMasterPipeIter : public TPipelineIter {
public:
    TMasterPipeIter(CMasterPipe* chain, int16_t start, bool directOnly, bool horiOnly, bool raw);
    bool PlusPlus(TPipeElement* out, bool* isHori = nullptr) override;
    bool More() override;
    void Reset() override;

private:
    CMasterPipe* master; // not counted
    int16_t group = 0;   // the group walked now, 0 before the first
    bool startGiven;
};
