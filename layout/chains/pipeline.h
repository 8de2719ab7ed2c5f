// CPipeline: the text-flow chain. A component that owns no data of its own but links containers
// on pages into one path along which one other component, its contents (a text, a
// spreadsheet), flows. To the containers the chain is the tenant they show, addressed with the
// part 0x80000000 | element index; to the contents it is the one container that stands for all
// linked containers. The elements form a tree: every element has at most one successor
// (`next`), one sideways successor (`hori`) and one predecessor (`prev`); the flow takes the
// successor line first and the sideways branches after the line they leave has ended.
//
// This form keeps the elements and the chain's stored fields, walks and navigates the chain,
// links containers into it, asks its layout for more room (and for less), and stands between
// its contents and the containers: installing, replacing and merging the contents, relaying
// container messages to it and serving the views in the containers.
#pragma once

#include "components/kernel/mivo_component.h"
#include "components/kernel/pipeline_access.h"
#include "components/kernel/tenants.h"
#include "core/kernel/iterator.h"
#include "core/kernel/storage_item.h"
#include "layout/chains/pipe_element_list.h"
#include "layout/pages/page.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <utility>
#include <vector>

class CMivoDocument;
class CSignal;
class TPipelineIter;
class TToken;

// Stored fields of a chain, in their registration order.
constexpr uint32_t kFldPipeElements = 0x0146C015;
constexpr uint32_t kFldPipeContents = 0x0146C025;
constexpr uint32_t kFldPipeHead = 0x0146C035;
constexpr uint32_t kFldPipeMaster = 0x0146C055;
constexpr uint32_t kFldPipeOwner = 0x0146C065;
constexpr uint32_t kFldPipeChainFlags = 0x0146C075;
constexpr uint32_t kFldPipeContentsDataSize = 0x0146C085;
constexpr uint32_t kFldPipeChainNumber = 0x0146C095;

// Chain flags.
constexpr uint16_t kChainContentsInstalled = 0x0001;
constexpr uint16_t kChainSharedWithMaster = 0x0008;
constexpr uint16_t kChainCompleteClone = 0x0010;
constexpr uint16_t kChainFlowsNext = 0x0020;
constexpr uint16_t kChainFlowsHori = 0x0040;
constexpr uint16_t kChainAutoExtend = 0x0080;
constexpr uint16_t kChainCloning = 0x0100;
constexpr uint16_t kChainRecordTypeSettled = 0x0200;

// The chain component's flags, the document's chain counter and what is asked of containers.
constexpr uint16_t kPipeComponentFlags = 0x0204;
constexpr uint32_t kPropChainNumber = 0x0146C01A;
constexpr uint32_t kPropChainable = 0x0145488A;
// The question whether another component's data go into the chain's contents, and the boolean
// element of the answer record that says yes.
constexpr uint32_t kQuestionMergeContents = 0x0145D2B7;
constexpr uint32_t kElemAnswer = 0x0146C067;
constexpr uint32_t kPropFlowDirections = 0x0146C09A;
constexpr uint32_t kPropAutoExtend = 0x0146C0DA;
// The exit an element without successor leaves the chain through (set, a negative index value).
constexpr uint32_t kPropExit = 0x0146C07A;
constexpr uint32_t kPropExitId = 0x0146C08A;
// The exit a chain that extends by itself leaves its last element through.
constexpr int16_t kAutoExtendExitId = -1;
constexpr uint16_t kPipeExtendStateNew = 2;

// Messages the chain sends.
constexpr uint32_t kMsgPipelineChanged = 0x014518C4;
constexpr uint32_t kMsgAddSubMaster = 0x014518E4;
constexpr uint32_t kMsgMasterChanged = 0x01451A14;
constexpr uint32_t kMsgFreeSlave = 0x014519A4;
constexpr uint32_t kMsgInstallInContainer = 0x01451814;
constexpr uint32_t kMsgInvalidateContentsView = 0x014519B4;
constexpr uint32_t kMsgRemoveContentsView = 0x014518B4;
constexpr uint32_t kElemElementIndex = 0x01451907;
constexpr uint32_t kElemChainContainer = 0x01451817;
constexpr uint32_t kElemClusterItem = 0x01451947;

// Growing and shrinking: the requests to the layout, the filled marks and the extents.
constexpr uint32_t kMsgClearEleFilled = 0x0146C044;
constexpr uint32_t kMsgSynchronizeWithMaster = 0x014519E4;
constexpr uint32_t kMsgExtendChanged = 0x01451874;
constexpr uint32_t kElemExitId = 0x01451AD7;
constexpr uint32_t kElemInsertPos = 0x0007D037;
constexpr uint32_t kElemWrappedMessage = 0x01451B47;
constexpr uint32_t kElemExtendable = 0x01451897;

// Modes of NextPipeIndex.
constexpr uint32_t kNextPipeSame = 0x2D2D2D2D;  // '----'
constexpr uint32_t kNextPipeChain = 0x6E787443; // 'nxtC'
constexpr uint32_t kNextPipePage = 0x6E787450;  // 'nxtP'
constexpr uint32_t kNextPipeOdd = 0x6E78744F;   // 'nxtO'
constexpr uint32_t kNextPipeEven = 0x6E787445;  // 'nxtE'

// The link properties of an element's token, the cut message and its parameters.
constexpr uint32_t kPropHoriSuccessor = 0x0146C03A;
constexpr uint32_t kPropPredecessor = 0x0146C04A;
constexpr uint32_t kPropHoriPredecessor = 0x0146C05A;
constexpr uint32_t kPropElementIndex = 0x0146C0AA;
// Asked of a container's component: whether it holds nothing.
constexpr uint32_t kPropIsEmpty = 0x0145490A;
// Lists of containers nest at most this deep.
constexpr int kMaxDataListDepth = 20;
constexpr uint32_t kMsgCutPipeline = 0x0146C034;
constexpr uint32_t kElemCutSuccessor = 0x0146C057;
constexpr uint32_t kElemCutHoriSuccessor = 0x0146C047;
constexpr uint32_t kElemCutPredecessor = 0x0146C0B7;

// Failures of chains.
constexpr int32_t kStatusChainIsSlave = static_cast<int32_t>(0x8146C048);
constexpr int32_t kStatusChainMixedDirections = static_cast<int32_t>(0x8146C028);
constexpr int32_t kStatusChainCircular = static_cast<int32_t>(0x8146C038);
constexpr int32_t kStatusNotChainable = static_cast<int32_t>(0x81454838);
constexpr int32_t kStatusBadChain = kStatusBadCluster;
// A delete request whose target is not the chain itself.
constexpr int32_t kStatusNotTheChain = static_cast<int32_t>(0x8007D018);

// What a container shows: the token of its tenant, empty when it shows nothing.
TToken TenantOf(const TToken& container);

class CPipeline : public CMivoComponent, public IPagesChain {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new empty chain (the constructor registry's).
    CPipeline(const CObject* owner, int32_t index);
    // Read from storage: the fields come from the cluster.
    CPipeline(const RItem& item, TClassInstanceSize size);
    ~CPipeline() override;

    // ---- component hooks ----
    CStr* CreateDefaultName() override;
    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override;
    // With `direction` true the undo history goes and no undoer is made.
    CUndoer* MakeUndoer(TMessage* message, uint32_t commandTag, bool direction,
                        uint16_t reserved) override;
    // After reading, the stored elements are checked and the record type settled; a chain
    // without elements whose master or owner is gone deletes itself.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // One of the chain's containers copied alone into another drawing (a page's text frame
    // copied as a drawing object) takes the chain's text with it as a text of its own: the
    // copy of the text is the piece the container's copy shows. Everything else is the
    // component's.
    CObject* Clone(TClonePB* pb) override;

    // ---- elements ----
    // The container address and the 16-byte element record (negative `next` and `hori` as 0
    // unless `raw`); false, outputs untouched, for an index that names no element.
    virtual bool GetAt(int16_t index, TAddress* address, TPipeElement* element, bool raw);
    // A new walk (the caller's).
    virtual TPipelineIter* PipelineIter(int16_t start, bool directOnly, bool horiOnly, bool raw);
    // Removes element `index`, handing its successors on to its predecessor; with `keep` it
    // stays hidden. With `detach` its container lets the chain go.
    virtual void Delete(int16_t index, bool detach, bool keep);
    // True when the chain has no head or its head has no successor of either kind.
    virtual bool OneElementPipeline();
    bool ElementValid(int16_t index) const;
    int16_t ElementCount() const { return static_cast<int16_t>(elements.Count()); }
    // The elements that are in the list (hidden ones too).
    int32_t UsedElements() const;
    int16_t Head() const { return head; }
    // Adds an element with the container address and the record as they are given (links
    // unchecked, the container not told): the way in for builders of whole chains.
    int16_t InsertElement(const TAddress& container, const TPipeElement& element);
    void SetHead(int16_t index) {
        head = index;
        SetClusterDirty();
    }
    // Writes the element record back (the contents data untouched) and the chain is dirty.
    void PutAt(int16_t index, const TPipeElement& element);
    // The element's container becomes the one the address names.
    void SetContainerAt(int16_t index, const TAddress& container);
    // The contents data of the element, `contentsDataSize` bytes.
    bool GetContentsDataAt(int16_t index, void* data);
    void SetContentsDataAt(int16_t index, const void* data);
    // The contents sets the size of its data and the record type they are stored under.
    void SetContentsDataSize(int16_t size, uint32_t recordType);
    int16_t ContentsDataSize() const { return contentsDataSize; }
    CPipeElementList* Elements() { return &elements; }
    // The element index the part names (top byte exactly 0x80, a valid index), else 0.
    int16_t ResolveAddrData(uint32_t part) const;
    int16_t ResolveAddr(const TAddress* address) const;
    static void ResolvePartCode(const TValue* value, TPipeTokenData* out);

    // ---- fields ----
    const TAddress& ContentsAddress() const { return contentsAddress; }
    bool HasContents() const { return !contentsAddress.IsEmpty(); }
    uint16_t ChainFlags() const { return chainFlags; }
    void SetChainFlags(uint16_t flags) { chainFlags = flags; }
    int16_t ChainNumber() const { return chainNumber; }
    int16_t LowestChanged() const { return lowestChanged; }
    int16_t ExtendState() const { return extendState; }
    bool Batching() const { return batching != 0; }
    // The layout and the master chain, as storage references.
    void SetReferences(Sorvex::IItemRecord* owner, Sorvex::IItemRecord* master);
    // What the pages ask of a chain (pipeline_slaves.cpp).
    bool NamesLayout() const override { return !ownerRef.IsEmpty(); }
    void SetLayoutItems(Sorvex::IItemRecord* layout, Sorvex::IItemRecord* master) override {
        SetReferences(layout, master);
    }
    Sorvex::IItemRecord* MasterItem() const override { return masterRef.Record(); }
    // Whether an element has no successor yet in a direction it asked the layout for one in
    // (pipeline_extend.cpp).
    bool WaitsForRoom() override;
    // A new slave chain of this master chain for the layout whose storage item is given: it
    // follows this chain and asks that layout for pages. Answers the slave (no reference).
    virtual CPipeline* CreateSlave(Sorvex::IItemRecord* layout);
    // A chain through the frames (tokens) for an automatic frame: it extends by itself and holds
    // the contents the record names (a new component of its tenant kind, or given contents).
    static CObject* MakeAutomaticChain(CMivoDocument* document, TValueList* frames,
                                       TRecord* record);
    const RItem& OwnerRef() const { return ownerRef; }
    const RItem& MasterRef() const { return masterRef; }
    // The layout that owns the containers' pages, found from the head when not yet known.
    CObject* FindOwner();
    // Tells the master chain that this slave changed; its refusal is thrown.
    void SendMasterChanged();
    // The chain stops being a slave: the master is forgotten.
    void FreeSlave();

    // ---- walking and navigating (pipeline_walk.cpp) ----
    bool IsHoriSuccessor(int16_t index, const TPipeElement* element);
    bool IsDirectSuccessor(int16_t a, int16_t from, bool hori);
    int16_t CommonPrev(int16_t a, int16_t b);
    int16_t NextPipeIndex(int16_t index, bool hori, uint32_t mode);
    void FindEndInsertPos(int16_t start, TPipeTokenData* out);
    static int16_t GetContainerUniqueId(const TAddress& container, int16_t* pageNumber);
    static int16_t GetContainerUniqueId(const TToken& container, int16_t* pageNumber);
    bool GetContainerToken(const TAddress& container, TToken* out);

    // ---- linking (pipeline_link.cpp) ----
    int16_t SetSuccessor(int16_t index, bool hori, int16_t value);
    void SetPrevious(int16_t index, int16_t value, uint16_t addFlags);
    int16_t MakeElement(const TToken* container, int16_t prev, bool hori, bool check);
    // Whether the flow may go on into `container`: 0 when it is no element of this chain, 1
    // when it is one the flow may not reach again, 2 when it is a later page's element (its
    // index in `index`).
    int TestCircularity(const TToken* container, int16_t* index);
    void InstallEleInContainer(int16_t index, const TToken* container, bool flag,
                               TAddress* installedAt);
    void GetExtendInfo(const TAddress* container, TPipeElement* element);
    bool ChangeSuccessor(int16_t index, const TToken* container, bool hori);
    bool ChangePredecessor(int16_t index, const TToken* container, bool hori);
    void CopySection(int16_t index, int16_t successor, const TToken* container, bool targetIsThis,
                     bool hori);
    static void ValidContainment(const TToken* a, CMivoComponent* componentA, const TToken* b,
                                 CMivoComponent* componentB);
    // Throws 0x81454838 when the container shows a component that cannot flow in a chain, which
    // a chain holding no contents yet would take for its own on a link to the container.
    static void CheckComponentFlows(const TToken* container);
    static bool IsInContainerChain(CMivoComponent* component, const TToken& token);

    // ---- growing and shrinking (pipeline_extend.cpp) ----
    // Answers whether the layout may add blank pages for the chain (chain flag 0x0080), and
    // the element's index of a token.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Whether element `index` may get a new container after it along `next` (or `hori`).
    bool MayExtend(int16_t index, bool hori);
    // Asks the layout for a new container after element `index`; true while a request for it
    // is outstanding. With `wait` on the main thread it dispatches until the request is done;
    // `changedFrom` then holds the lowest element whose contents changed meanwhile.
    bool ExtendPipeline(int16_t index, bool hori, bool wait, int16_t* changedFrom);
    // The failed request (the dispatcher's report): its element's request bits go, it is no
    // longer outstanding and a waiting caller goes on.
    bool ExtensionFailed(TMessage* failed);
    // A waiting ExtendPipeline goes on.
    void ReleaseWaiter();
    // The contents fills the element: it and its predecessors are marked. Kept for slave
    // chains and for chains that extend by themselves, whose pages go again when emptied.
    void SetEleFilled(int16_t index);
    // The element ran empty: a slave chain's layout synchronises with the master pages first.
    void ClearEleFilled(int16_t index);
    // Whether the element is a frame that text overflowing the chain's earlier frames got: an
    // element after the head of a chain that extends by itself, which the text does not fill.
    bool IsEmptyOverflowElement(int16_t index);
    // The token of the page a container lies on, through its containers; false when none.
    static bool GetContainerPageToken(const TAddress& container, TToken* out);
    // The index of the page of the layout a container lies on (its token in `pageToken` when
    // given), through its containers or as the contents of a page; 0 when none.
    int16_t ContainerPage(const TAddress& container, TToken* pageToken);
    // Clears the marks from `index` on and asks the layout to drop the pages no longer needed.
    void ClearEleFilledInternal(int16_t index);
    bool Synchronize();
    // The slave-chain updater registers an element as extendable.
    void AddPending(bool hori, int16_t index, int16_t exitId);
    bool IsPending(bool hori, int16_t index) const;
    // The continuation queues of the slave-chain updater: the first node whose exit id (without
    // the outstanding-extension bit) is `exitId` taken out, whether any node waits, the nodes as
    // {element, exit id} in queue order, and all of them dropped.
    bool TakePending(bool hori, int16_t exitId, int16_t* element);
    bool AnyPending() const { return pendingDirect || pendingHori; }
    std::vector<std::pair<int16_t, int16_t>> PendingNodes(bool hori) const;
    void ClearPending();
    void SetExtendState(int16_t state) { extendState = state; }
    bool IsSlave() const;
    bool Waiting() const { return waiting != 0; }
    // Change notices are held (only the lowest element kept) until they are sent as one.
    void HoldNotices();
    void SendHeldNotices();
    int16_t ExtendElement() const { return extendElement; }
    // Gives element `index`, when it has no successor along `next`, the exit `exitId` (< 0): the
    // chain leaves it there, and text that overflows it asks the layout for a new container.
    // False when the element has a successor or the id is not negative.
    // `dirty` false: the chain as read from its file, not a change to save.
    bool SetExitId(int16_t index, int16_t exitId, bool dirty = true);
    // A chain that extends by itself, read from a file saved before its last frame left the
    // chain through an exit, gets that exit.
    void SettleExit();

    // Setting the link properties of an element's token links the container the value names
    // after it (or before it), or cuts that link with an empty value.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // (Re)builds the chain from a list of container tokens: the entries of a list follow each
    // other along `next`, a nested list branches sideways from the entry before it (and a list
    // nested in that one along `next` again). The contents comes from the containers.
    void InitializeData(const TValue* list);

    // ---- removing (pipeline_link.cpp) ----
    void UnconnectElement(int16_t index, bool detach, bool keep);
    void DeleteSubTree(int16_t index, bool keep);
    // Dissolves the chain: the head's container shows the contents again.
    void DeleteLastElement();
    // A chain left with no element at all, not even one hidden for undo, lets go of its
    // contents, so that neither holds the other in the document; true when it did.
    bool LetGoWhenEmpty();
    // Shows an element hidden by Delete with `keep` again: the links it handed on come back,
    // and so does the chain's exit when the element had it.
    virtual void Show(int16_t index, bool);
    // Shows the hidden elements of the sub-chain from `index` and installs each in its
    // container again.
    void ShowSubTree(int16_t index);
    // A container owner's request to hide (0), de-install and hide (1), show (2) or remove
    // (3) element `element` for undo.
    int32_t HideForUndo(int16_t element, int32_t mode);

    // ---- contents (pipeline_link.cpp) ----
    // Makes the component the contents; false when it already is.
    bool InstallContents(const TToken& contents);
    bool DeInstallContents(bool caution);
    // Tells the contents that the chain changed from element `first` on: posted (mode 0),
    // delivered at once (2); while batching only `lowestChanged` goes down.
    void NotifyContents(int16_t first, int16_t mode);
    // The views of the contents in the element's container (every element's for 0) are
    // redrawn or removed; an owner's failure does not stop the others.
    void InvalidateViews(int16_t index);
    void RemoveViews(int16_t index);
    // ---- contents (pipeline_contents.cpp) ----
    // Merges the other component's data into the contents (at its beginning or end), asking
    // the user unless `noAsk`; false when nothing was merged.
    bool AddContents(const TToken& other, bool noAsk, bool atBeginning);
    // Whether the element lies in the flow of the contents (along `next` or `hori` only when
    // the contents flows so).
    bool InContentsFlow(int16_t index);
    // A copy of the message goes to the contents, naming it and carrying the element index.
    int32_t ForwardToContents(TMessage* message, int16_t index);
    int32_t MessageToContainer(TMessage* message, int16_t index);
    int32_t ChangedToContainer(uint32_t notice, int16_t index);
    // Whether the container shows a tenant that is not a chain (its storage item in `out`).
    static bool GetContainerContents(const TToken& container, RClusterItem* out);
    void ShowHide(bool show) override;
    // The contents left on its own: forgotten, its views gone.
    void DropContents();
    // An address handed by pointer in a message, and the address such an element names.
    static TValue AddressPointer(TAddress* address);
    static TAddress* AddressIn(TMessage* message, uint32_t key);
    // The contents' component, null without.
    CMivoComponent* Contents() const;
    // A component installed itself as the contents: its address in the chain.
    void AcceptContents(const TAddress& tenant);
    // The head when it went: the first visible element without predecessor, or 0.
    void ResetHead();

private:
    void ReplaceElement(int16_t index, const TAddress* container, const TPipeElement* element);
    // The element asks for nothing more: both its request bits go (a waiting caller goes on),
    // so once shown again it may ask anew.
    void DropRequests(int16_t index);
    static void RegisterMessages();
    static void RegisterExtendMessages();
    static void RegisterContentsMessages();
    void ViewsMessage(uint32_t tag, int16_t index);
    void WaitForExtension(int16_t* changedFrom);
    int32_t SendSynchronize(int16_t index);
    // The owner as known, else as found from the head.
    CObject* Owner();
    static void RegisterObjectMessages();
    static void RegisterSlaveMessages();
    // The stored elements must name only elements of the list, agree with one another and
    // form a tree; anything else is refused as damaged.
    void CheckStored();
    // A record type for a chain read with an old or unknown one.
    void SettleRecordType();
    // The index of the element whose container is the token's, or 0.
    int16_t ElementOfContainer(const TToken& container);
    CMivoDocument* ChainDocument() const;

    CPipeElementList elements;
    TAddress contentsAddress;
    int16_t head = 0;
    RItem masterRef;
    RItem ownerRef;
    uint16_t chainFlags = kChainRecordTypeSettled;
    int16_t contentsDataSize = 0;
    int16_t chainNumber = 0;
    // Not stored.
    struct TPendingNode {
        TPendingNode* next;
        int16_t element;
        int16_t exitId;
    };
    TPendingNode* pendingDirect = nullptr; // owned; filled by the slave-chain updater
    TPendingNode* pendingHori = nullptr;   // owned
    int16_t extendElement = 0;
    CSignal* waitSignal = nullptr; // owned while a caller waits for an extension
    int16_t extendState = kPipeExtendStateNew;
    uint8_t batching = 0;
    uint8_t waiting = 0;
    int16_t lowestChanged = kPipeChainEnd;
    // The address the element-container property last answered (its value points here).
    TAddress answeredContainer;
};

// The walk of a chain in flow order: along `next` to the end of the line, then the sideways
// branch passed last, and so on. Options: directOnly never takes `hori`, horiOnly takes `hori`
// instead of `next`, raw reads the links unclamped so that negative ones end a line.
class TPipelineIter : public TIterator {
public:
    TPipelineIter(CPipeline* chain, int16_t start = 0, bool directOnly = false,
                  bool horiOnly = false, bool raw = false);
    ~TPipelineIter() override;
    // The next element's record; at the end `out` is zeroed and the answer false.
    virtual bool PlusPlus(TPipeElement* out, bool* isHori = nullptr);
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<TPipeElement*>(out)); }
    bool More() override;
    // Starts again at the first step; branches still pending stay.
    void Reset() override { current = 0; }
    // The index of the element delivered last (0 before the first).
    int16_t Current() const { return current; }

protected:
    // Starts a new walk from the element, the branches pending dropped.
    void Restart(int16_t from);

private:
    struct TBranch {
        TBranch* next;
        int16_t element;
        bool hori;
    };
    CPipeline* chain; // not counted
    int16_t start;
    uint16_t options;
    TPipeElement copy;
    int16_t current = 0;
    TBranch* pending = nullptr;
    int32_t steps = 0;
};
