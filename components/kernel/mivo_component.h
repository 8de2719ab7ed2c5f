// CMivoComponent: the base of every kind of document content (texts, drawings, spreadsheets,
// the style and format lists). A component is a persistent actor of its document, listed under
// a 16-bit index in the document's component list, with component flags and a chain of keyed
// property lists. The head of that chain may be the element-name dictionary, which names the
// component's own elements (the formats of a format list, the colours of a colour list) by a
// 32-bit element key.
//
// This form keeps the fields, the property-list chain and the element-name dictionary; the
// containers, windows, selections and the component list come with the areas that hold them.
#pragma once

#include "components/values/scaled_value.h"
#include "components/values/text_to_value.h"
#include "core/kernel/exception.h"
#include "core/kernel/identifier.h"
#include "runtime/application/actors/actor.h"

#include <cstdint>
#include <vector>

// The message that asks a component for a view of a range of it to export.
constexpr uint32_t kMsgAcquireViewForExport = 0x14548C4;

class CContainers;
struct TPipeElement;
class CDocument;
class CList;
class CUndoer;
class CList32;
class CMivoSel;
class CComponentList;
class CMivoDocument;
class CStr;
class CStrList;
class TAddress;
class TIterator;
class TToken;
class CUDict;
class TMessage;
class CDomain;
class IFocus;
class IVLUnknown;
struct TGUID;
struct TPoint;

constexpr uint32_t kCMivoComponentClassTag = ClassId(0x28A9); // 0x1454842

// Persistent fields.
constexpr uint32_t kFieldComponentIndex = 0x1454825;
constexpr uint32_t kFieldComponentFlags = 0x1454815;
constexpr uint32_t kFieldComponentContainers = 0x1454845;
constexpr uint32_t kFieldComponentPropertyLists = 0x1454835;
constexpr uint32_t kTypeContainersPtr = 0x146F852;
constexpr uint32_t kTypeComponentIndex = kTypeIndex16;
constexpr uint32_t kTypeComponentFlags = 0x34080;
constexpr uint32_t kTypePropertyListPtr = 0xCE052;

// Component flags.
constexpr uint16_t kCompOpenable = 0x0001;
constexpr uint16_t kCompUnnamed = 0x0004;
constexpr uint16_t kCompAutoDelete = 0x0008;
constexpr uint16_t kCompExpandable = 0x0010;
constexpr uint16_t kCompListsOwnEntries = 0x0080;
constexpr uint16_t kCompFixed = 0x0400;
constexpr uint16_t kCompHidden = 0x0800;
constexpr uint16_t kCompAutoDeleteOffered = 0x0002;
constexpr uint16_t kCompFlag20 = 0x0020;
constexpr uint16_t kCompExpanded = 0x0040;
constexpr uint16_t kCompPlaceable = 0x2000;
constexpr uint16_t kCompTornOff = 0x4000;
constexpr uint16_t kCompNoticeChanges = 0x8000;

// Clone steps of the document: begun, ended, ended after a failure; the kinds of a component
// copied whole into another document and of a piece copied into its own.
constexpr int kClonePhaseBegin = 0;
constexpr int kClonePhaseEnd = 1;
constexpr int kClonePhaseFailed = 2;
constexpr int kCloneKindTearOff = 20;
constexpr int kCloneKindPieceCopy = 17;
// Changes of a component the document hears (with 0x1000 while kCompNoticeChanges is set), and
// the change of one container slot (the parameter is the slot).
constexpr uint32_t kChangeComponent = 0x67847;
constexpr uint32_t kChangeNoticed = 0x1000;
constexpr uint32_t kChangeContainerSlot = 0x14548B7;
// A change made from a view (the parameter is the view's container number).
constexpr uint32_t kChangeFromView = 0x14548A7;
// A container's properties: whether it shows a component shared with another container, and
// the component it is to show instead.
constexpr uint32_t kPropSharedContainer = 0x145185A;
constexpr uint32_t kPropGiveComponent = 0x145186A;
// The caution shown before a shared component is copied.
constexpr int16_t kCautionListComponents = 3000;
constexpr int32_t kCautionSharedComponent = 2;

// List keys of the property-list chain.
constexpr uint32_t kListKeyElementNames = 0x7D01A;
constexpr uint32_t kListKeyNamedElements = 0x1454857;
constexpr uint32_t kListKeyFolders = 0x17DB042;
// The second flag word of the component list: the component lies in a folder.
constexpr uint16_t kCompFlags2InFolder = 0x0002;

// A change was made.
constexpr int32_t kStatusChangeDone = 0x3C028;
// A part freed that is no generic address.
constexpr int32_t kStatusNoGenericAddr = static_cast<int32_t>(0x81452018);
// The token request for the token of a container slot's address part (its parameters are
// those of the request for an address part's token).
constexpr int32_t kTokRequestSlotToken = 1002;
// Commands whose undo records a deletion makes: of kind 4, and of every other kind.
constexpr uint32_t kCmdDeleteComponentKind4 = 0x7D144;
constexpr uint32_t kCmdDeleteComponent = 0x7D064;

class CMivoComponent : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new component (initialising; auto-delete unless `flags` holds kCompFixed).
    CMivoComponent(const CObject* owner, CActor* nextHandler, uint16_t flags, int32_t index);
    // A component read from a document.
    CMivoComponent(const RItem& item, TClassInstanceSize size);
    // The document of `owner` as the next actor of a component made for it (the messages and
    // the undo records a component does not keep itself go on to its document), or null.
    static CActor* DocumentActor(const CObject* owner);
    // Releases the property lists from the head of the chain.
    ~CMivoComponent() override;

    // Called once on a new component: applies the property record when `apply` is true and
    // throws kStatusPropertyRefused when it is refused.
    virtual void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                            TMessage* message);
    // A new default name for a fresh component (the caller's), or null for none.
    virtual CStr* CreateDefaultName() = 0;
    // Lists of components ask a component with kCompListsOwnEntries to add its entries.
    virtual void AddToInventoryList(CList32* list);
    // Copies the component into another document (mode 1 always, mode 0 only when torn off,
    // kCompTornOff): the copy holds its own stored reference (no auto-delete) and this
    // component's name. A failed clone is thrown again after its step ended.
    virtual void TearOff(CDocument* document, int mode);
    // Before a change of one container: when the container shows the component shared with
    // another one, the container gets a copy of its own and the change is cancelled silently
    // (the undo history goes). False, with the container's object in `component`, when the
    // container cannot say; true otherwise.
    bool DeconnectSlaveAndMaster(const TToken& container, TToken* component);
    // The document hears of every change of the component first; a change of one container
    // slot (kChangeContainerSlot) parts a shared container from it.
    int32_t WantChangeSelf(uint32_t change, uint32_t parameter) override;

    // ---- life ----
    // Hides the component everywhere (windows, selections, names, slots) or shows it again;
    // the present state changes nothing, not even the flags.
    virtual void ShowHide(bool show);
    // The component-change undo record of the current undo group (found or made); null
    // without undo, or when a record of the other direction was found (they cancel out).
    virtual CUndoer* MakeUndoer(TMessage* message, uint32_t commandTag, bool direction,
                                uint16_t reserved);
    // Switches auto-delete: kStatusPropertyRefused when fixed, 0 when unchanged, else
    // kStatusChangeDone (one stored reference less when switched on, one more when off).
    int32_t SetAutoDelete(bool on);
    // Called when the last container slot went: an auto-delete component is hidden.
    void LastContainerGone();
    // Deletes the component: under undo it is only hidden (false); else its cluster is
    // deleted (true).
    bool DeleteComp(TMessage* message, int16_t kind);
    CContainers* Containers() const { return containers; }
    // Takes over the list (one reference); the component lets the one it had go.
    void SetContainers(CContainers* slots);
    // The container list, made with the client data type when the component has none yet.
    CContainers* MakeContainers(uint32_t clientDataType);
    // Copies one slot's head (its hidden and de-installed marks cleared), and its client data
    // with `data`, onto another slot; nothing when either address names no slot. Kinds whose
    // client data may not be shared by two slots copy the head alone.
    virtual void CopyContainerData(const TAddress& from, const TAddress& to, bool data);
    // The containers that show the component: a new iterator of their tokens that skips hidden
    // slots (the caller's) when there are several; with exactly one slot none, and the token
    // of its container in `single` unless the slot is hidden; null without slots.
    virtual TIterator* GetContainersIterator(const TToken* filter, TToken* single, int reserved);
    // The containers that show a part of a small text the component owns, for the small text's
    // own containers: kinds that host small texts answer as GetContainersIterator does. Base:
    // none.
    virtual TIterator* GetContainersIteratorForSmallText(int32_t part, TToken* single,
                                                         int reserved);
    // Whether `other` is this component (kinds with tenants search them too).
    virtual bool SearchInTenantTree(CMivoComponent* other);
    // The object that holds the component whole at that address (a page its drawing), or none
    // when null. Base: nothing.
    virtual void SetAggrContainer(const TAddress& address, CActor* container, uint32_t flags);
    // Takes away the selections that show the slot (0: every slot, and those showing none when
    // the component is unnamed): a slot's container is selected in its place, the window is
    // told, the context target lets the selection go. Failures of these are dropped.
    virtual void RemoveSelections(int32_t slot);

    // The component's index in its document's component list (0: not listed), of any size.
    int32_t ComponentIndex() const { return componentIndex; }
    // A head that a kind made for a copy (a new cluster of the copy's document) whose copy
    // failed goes again: its cluster is deleted with its item's uses, so that no object stays
    // for it in the file, the list entry that the copy was given (if it got so far) goes, and the
    // making's reference is given back.
    void DropFailedCopy();
    // DropFailedCopy where a failure is passed on already: a failure of the drop itself is
    // dropped (the first failure is the one passed on; what stays is left to the file's own
    // check).
    void DropFailedCopyQuietly();
    // Drops `head`, a head that a kind made for a copy that failed, when it is still the block's
    // result: the result is cleared, `empty` (when given) takes out what the kind put into it,
    // and the head goes as DropFailedCopy drops it. A `CException` thrown by either is released,
    // so that the copy's own failure is the one passed on (what stays is left to the file's own
    // check); anything else goes on in its place.
    static void DropFailedHead(TClonePB* pb, CMivoComponent* head,
                               void (*empty)(CMivoComponent*) = nullptr);
    // Runs `make`, the making of a copy into `head`, a head that a kind made for it (null when
    // the copy goes into a place made already): the component base's making and the kind's
    // filling of the copy. When either fails, the head goes as DropFailedHead drops it before
    // the failure is passed on.
    template <class Make>
    static CObject* MakeCopyOrDrop(TClonePB* pb, CMivoComponent* head, Make&& make) {
        try {
            return make();
        } catch (...) {
            DropFailedHead(pb, head);
            throw;
        }
    }
    // A new copy that a host's tenant entry holds now, its transfer done: it is whole, and one
    // that goes with its containers gives back the use of its making, which the entry's use
    // stands for now.
    void TakenByHost();
    void SetComponentIndex(int32_t index);
    uint16_t ComponentFlags() const { return componentFlags; }
    void SetComponentFlags(uint16_t flags) { componentFlags = flags; }
    // Writes the flags into the component list's entry.
    void FlagsChanged();
    bool Initializing() const { return (stateWord & 0x0001) != 0; }
    void SetInitializing(bool on);
    int CloneStatus() const { return (stateWord >> 12) - 1; }
    void SetCloneStatus(int status);

    // The property-list chain. The element-name dictionary is always the head; every other list
    // goes directly behind the head. Lists taken out are released.
    void AddPropertyList(CList* list);
    void RemovePropertyList(CList* list);
    CList* GetPropertyList(uint32_t key) const;
    CList* PropertyLists() const { return propertyLists; }
    // Read from a cluster, the chain must be lists, each once, with the element-name
    // dictionary a dictionary of strings; anything else is refused as damaged.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // The element-name dictionary (answers 0 or null while the component has none).
    int32_t AddName(const CStr& name, uint32_t key);
    void RemoveName(uint32_t key);
    void ChangeName(int32_t index, const CStr& name);
    // The dictionary index of the name from `start` on (an equal name first, else a nearly
    // equal one; *position receives the comparison code), or 0.
    int32_t FindName(const CStr& name, int32_t start, uint16_t* position);
    // The key of the first entry whose name is equal (relaxed comparison), or 0.
    uint32_t KeyOfName(const CStr& name);
    CStr* NameOfKey(uint32_t key, CStr* out);
    CStr* GetName(int32_t index, CStr* out);
    uint32_t GetNameKey(int32_t index);
    // The dictionary index of the key, or 0.
    int32_t NameIndexOfKey(uint32_t key);
    // The comparison of this component's name at `index` with the other's at `otherIndex`; 0
    // when either has no dictionary.
    uint16_t CompareNames(int32_t index, CMivoComponent* other, int32_t otherIndex);
    // Takes the element-name dictionary out of the chain (a clone gets its names anew).
    void RemoveNameDictionary();

    // The selections that show the component, the one that got a target last first; the
    // selections keep the list.
    CMivoSel* Selections() const { return selections; }
    void SetSelections(CMivoSel* first) { selections = first; }
    CMivoSel** SelectionsLink() { return &selections; }

    // ---- properties, copies and the cluster's passes ----
    // The name, kind, flags and token of the component; other tags and parameters go to the
    // actor. A flag written to its present value answers 0, a change kStatusChangeDone.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t SetFlagProperty(uint16_t flag, const TValue* value);
    // Kinds make the copy (the block's result) and call this base: the copy takes flags, an
    // entry in the target's component list, a name and every property list but the generic
    // addresses'. Kinds 30 and 31 move the component itself (purpose 0x51040 only), 32 shows it.
    CObject* Clone(TClonePB* pb) override;
    // The component as the piece of its own kind's property, its document as what encloses it
    // and describes it, its slots' addresses as the component; the rest goes to the actor.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // The component's product document and its component list; null without.
    CMivoDocument* MivoDocument() const;
    CComponentList* OwnComponentList() const;

    // ---- keyed properties, name, folder and descriptions ----
    // Stores the value under the key in the keyed property list `listKey`, made on first use
    // (flags 0x0001: a typed variable-size value list, 0x0002: a fixed-size one); an untyped
    // value makes no list.
    void AddProperty(uint32_t listKey, uint32_t key, const TValue* value, uint16_t flags);
    // Deletes the key's entry; a list left empty leaves the chain.
    void RemoveProperty(uint32_t listKey, uint32_t key);
    // Copies the key's value into `out`; nothing without one.
    void ReadProperty(uint32_t listKey, uint32_t key, TValue* out);
    // Deletes the key from every keyed list of the chain.
    void RemoveProperties(uint32_t key);
    // The name the component list holds for the component; null without index.
    CStr* GetComponentName(CStr* out);
    // The folder component's index, or 0 outside folders. The stored entry holds 16 bits; for a
    // folder past them it holds 0, and the folder that lists this component as a member tells.
    int32_t GetFolderComponentIndex();
    // Puts the component into the folder component of that index (0: out of its folder),
    // telling both folders; with `open` the new folder is expanded. The component list's
    // notices are held back meanwhile and dropped on failure.
    void SetFolderComponent(int32_t folderIndex, bool open);
    // The draw style that the document's property names (one use taken), brought over from the
    // inherited document when only that one names it; 0 when neither does.
    int16_t DefaultDrawStyle(uint32_t property);
    // The string `index` of string list `list` with parameter 0 replaced by the document's
    // counter `property`, advanced; null (the counter kept) in the clipboard document. The
    // caller owns the string.
    CStr* CreateDefaultNameFromDocuProp(uint32_t property, int16_t list, int32_t index,
                                        CDomain* domain);
    // Draws the lines of the text (split at character 13, empty ones left out) centred in the
    // area whose top left corner is the origin.
    void DrawCenteredDescription(IFocus* focus, TPoint area, CStr* text);
    // The standard description: the component's name, the kind's string and a note.
    void DrawDefaultDescription(IFocus* focus, TPoint area, int16_t list, int32_t index,
                                CDomain* domain, bool note);

    // ---- views and coordinates of the containers ----
    // The component's views of that kind (CObject* elements, not counted); the caller owns the
    // iterator. Base: none.
    virtual TIterator* GetViewsIterator(const TValue* filter, uint32_t viewKind);
    // Maps points into the coordinates of the container the part code names. Base: unchanged.
    virtual void TransformForContainer(const TValue* partCode, TPoint* points, int count,
                                       bool forward);
    // Maps points out of that container into the coordinates of the component around it (the
    // outer token's). Base: false, unchanged.
    virtual bool TransformForTenant(const TValue* partCode, TPoint* points, int count, bool forward,
                                    TToken* outer);

    // ---- the best view (container_views.cpp) ----
    // Which container slots (and pipeline elements) count, and which pipeline element of a
    // slot to enter: as the container iteration takes them (with 0, 0, null for the component
    // as a whole).
    using TViewSlotFilter = bool (*)(int32_t slot, int16_t pipeIndex, const TPipeElement* element,
                                     CObject* object, uint32_t data);
    using TViewPipeChooser = int32_t (*)(int32_t slot, CObject* pipeline, CObject* object,
                                         uint32_t data);
    // The four-point area of the slot (0: of the whole component) to bring into sight; false
    // for none.
    using TViewShapeOf = bool (*)(int32_t slot, int16_t pipeIndex, const TPipeElement* element,
                                  CObject* object, uint32_t data, TPoint shape[4]);
    // The view that best shows the component, with a reference, or null. With `container`:
    // the view at the end of the chain of containers above that container token. Otherwise
    // the component's own open views (in `window` when given, else the frontmost), bettered by
    // a host's view that shows one of the component's containers. The area `shapeOf` gives is
    // scrolled into the view; with `front` its window comes to the front (unless `window` is
    // given). The callbacks get `object` and `data` back.
    CObject* AcquireView(TViewSlotFilter filter, TViewPipeChooser pipeChooser, TViewShapeOf shapeOf,
                         CObject* object, uint32_t data, bool front, TToken* container,
                         CObject* window);

    // ---- its own window (component_windows.cpp) ----
    // A new open-content proxy asked for `iid` (with a reference, or null); throws
    // kStatusNotOpenable when the component is not openable or has a proxy already.
    IVLUnknown* NewProxy(const TGUID& iid);
    // The proxy forgets itself as it goes.
    void ClearSingleProxy() { singleProxy = nullptr; }
    IVLUnknown* SingleProxy() const { return singleProxy; }
    // A window of the component's own (kind 80) holding the content, or the component's proxy
    // without one (the component must be openable); no reference for the caller.
    virtual CObject* MakeWindow(int16_t kind, IVLUnknown* content);
    // The open message: kind 0 selects a window that shows the component already; otherwise a
    // window is made. A query only answers whether the component opens.
    int32_t OpenMsg(TMessage* message, const TValue* target, int16_t kind);
    // The first selection whose context target has a target set, or null.
    CMivoSel* ActiveSelection();
    // Printing begins in the context target of the last shown window of the component's own
    // views: its temporary selections are popped and its top selection answers the message.
    // Without one nothing is prepared (0).
    int32_t PreparePrint(TMessage* message);

    // ---- generic addresses ----
    // Addresses (the component's item, 0x90000000 | index) that stand for an object of the
    // component, or an object with a value; part 0 is the component itself. Copies of the
    // component have none.
    TAddress* MakeGenericAddr(TAddress* out, CObject* object, const TValue* value);
    CObject* ResolveGenericAddr(const TAddress& address);
    TToken* ResolveGenericAddr(const TAddress& address, TToken* token);
    void InvalGenericAddr(CObject* object, const TValue* value);
    bool DisposeGenericAddr(uint32_t part);

    // ---- the container protocol's messages ----
    // Removes the slot the host names; the last one going, or the last visible one of an
    // auto-delete component, hides the component.
    int32_t DeInstallFromContainerMsg(const TAddress* slotAddress);
    // Hides (0), de-installs for undo (1), shows (2) or removes (3) one slot; showing shows a
    // hidden component first.
    int32_t HideTenantForUndoMsg(const TAddress* slotAddress, int32_t kind);

private:
    bool AutoDeletePropertyOffered() const;
    int32_t SetNameProperty(const TValue* value);
    int32_t SetAutoDeleteProperty(const TValue* value);
    // The names list that a named element's index parameter asks (thrown without one).
    CList* NamedElementNames(const TValue* parameter);
    static CStrList* NamedElementStrings(CList* names);
    int32_t GetNamedElementProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag);
    int32_t SetElementName(const TValue* value, const TValue* parameter);
    CObject* CloneMake(TClonePB* pb);
    void CopyNameInto(CMivoComponent* copy, CComponentList* list, CMivoDocument* target,
                      bool defaultNamed);
    // Clones every property list but the generic addresses' into the copy (chained in the
    // same order when made).
    void CloneChainInto(TClonePB* pb, CObject* copy, bool make);
    CObject* CloneAddress(TClonePB* pb);
    // A copy made for the address of one of this component's container slots (a frame's copy
    // asking for a copy of what the frame shows) gets a copy of that slot, its host the host's
    // copy, and the piece's address names it: the copy's view in the new frame reads the slot as
    // the original's view reads its own. Nothing when the host was not copied.
    void CloneSlotInto(TClonePB* pb, CMivoComponent* copy);
    // Reading takes the flags of the list entry; the class record names the placeholder as the
    // fallback; taken out, the component leaves its document. FlattenExtra passes it these
    // three phases alone.
    void ComponentFlattenExtra(int16_t phase, void* parameterBlock);
    void LeaveDocument();

protected:
    // The component list hears that a list of the chain came, changed or went.
    void PropertyListChanged(const CList* list);
    void PropertyListGone(const CList* list);
    // Enters the message handlers of the component (from RegisterClass).
    static void RegisterMessageHandlers();
    CUDict* NameDictionary() const;
    CStrList* NameStrings() const;

private:
    int32_t componentIndex = 0;
    // The index as stored: 16 bits, so 0 for an index past them. A component read by its list's
    // walk takes its true index from the walk.
    int16_t storedIndex = 0;
    uint16_t componentFlags = 0;
    CContainers* containers = nullptr; // owned; null until first installed
    CList* propertyLists = nullptr;    // head of the chain; one reference
    uint16_t stateWord = 0;
    CMivoSel* selections = nullptr;    // not counted
    IVLUnknown* singleProxy = nullptr; // not counted: the proxy clears it as it goes
    bool awaitingHost = false;         // a new copy, until a host's entry holds it
};

// ---- range checks ----

constexpr uint32_t kCRangeExceptionClassTag = ClassId(336);

// The error thrown when a value lies outside its limits; it carries both limits as values of
// the checked value's type, which limit was violated, and how the limits bind (bit 0x0001: the
// minimum is exclusive, 0x0002: the maximum).
class CRangeException : public CException {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Copies the limits (or takes them over with the adopt flags); a null limit stays empty.
    CRangeException(TSimpleValue* minimum, bool adoptMinimum, TSimpleValue* maximum,
                    bool adoptMaximum, bool lowerViolated, CObject* context, uint16_t limitFlags);
    ~CRangeException() override;

    // The text of the error: which limits there are and how they bind, filled with them.
    CStr* ErrorText(TMessage* message, uint16_t flags) override;
    // Replaces parameter `parameter` of the text by the minimum (true) or the maximum.
    void ReplaceWithLimit(bool useMinimum, CStr* text, int parameter) const;

    const TValue& Minimum() const { return *minimum; }
    const TValue& Maximum() const { return *maximum; }
    bool LowerViolated() const { return lowerViolated; }
    uint16_t LimitFlags() const { return limitFlags; }

private:
    TValue* minimum;
    TValue* maximum;
    bool lowerViolated;
    uint16_t limitFlags;
};

// Returns when minimum <= value <= maximum (flag 0x1: the minimum exclusive, 0x2: the maximum);
// else throws a CRangeException with both limits as values of `typeId`. The upper limit is
// checked first.
void IntRangeCheck(int32_t minimum, int32_t value, int32_t maximum, uint16_t limitFlags,
                   uint32_t typeId, CObject* context);

// The base lines (from the top) of `lines` description lines centred in an area of that height.
std::vector<int32_t> DescriptionBaseLines(int32_t areaHeight, int32_t lineHeight, int32_t lines);
