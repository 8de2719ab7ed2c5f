// CComponentList: the components of one product document, a dictionary of them by name. Each
// entry's value holds the storage item of a component's cluster and two flag words (the
// component's own flags and a second word); the key is the component's name (none for an
// unnamed component). A component is read only when it is asked for: names, flags and kinds
// are answered from the list and the stored items. The list is stored with its document.
//
// It also holds the document's two lists that keep only styles of their own kind so far:
// units and ruler descriptions.
#pragma once

#include "components/styles/style_list.h"
#include "components/styles/unit_list.h"
#include "core/dictionaries/dictionary.h"
#include "core/lists/var_item_list.h"
#include "core/persistence/cluster_item.h"

#include <cstdint>

class CDocument;
class CDomain;
class TToken;
class CIndList;
class CList32;
class CMivoComponent;
class CMivoDocument;
class CStr;
struct TListFilterData;

// An empty or white component name.
constexpr int32_t kStatusComponentNameEmpty = static_cast<int32_t>(0x81454848);
// Making a component: the class is no component; the properties are no record; no way of
// making the class is known.
constexpr int32_t kStatusNotAComponentClass = static_cast<int32_t>(0x8007D058);
constexpr int32_t kStatusPropertiesNotRecord = static_cast<int32_t>(0x8007D0C8);
constexpr int32_t kStatusNoComponentMaker = static_cast<int32_t>(0x8003B018);
// Elements of the message that makes a component: its cluster's head slot and its entry.
constexpr uint32_t kParamComponentHeadSlot = 0x3C037;
constexpr uint32_t kParamComponentEntry = 0x1454017;
constexpr uint32_t kTypeComponentEntry = 0x35800;
// Options of subsets: leave out entries whose second flags hold 0x2; do not expand components
// that list their own entries; leave out the components that do not.
constexpr uint16_t kSubsetNoSecondFlagged = 0x1;
constexpr uint16_t kSubsetNoExpanding = 0x2;
constexpr uint16_t kSubsetOnlyExpanding = 0x4;
// Only the components that keep statistics settings (no fixed ones).
constexpr uint16_t kSubsetWithStatistics = 0x8;
// The list gives no row state of its own (the page scopes of the user interface).
constexpr uint16_t kSubsetNoRowState = 0x10;
// Only the components that define names (they carry the list of their names).
constexpr uint16_t kSubsetDefiningNames = 0x20;
constexpr uint32_t kPropListDefinedNames = 0x1454857;
// The property a component with statistics settings answers.
constexpr uint32_t kPropStatisticsSetting = 0x145489A;

// The record that describes an entry's data: the component's flag word and the second flag word.
constexpr uint32_t kRecordComponentEntry = 0x1481040;
constexpr uint32_t kFieldComponentEntryFlags = 0x1481015;
constexpr uint32_t kFieldComponentEntryFlags2 = 0x1481025;
constexpr uint32_t kTypeComponentEntryWord = 0x34080;

// The element of the properties that brings a new component its type's default value.
constexpr uint32_t kElemComponentDefaultValue = 0x1454837;

// Told of every component the component lists make new, once it is initialised: the
// calculation service listens (installed by it; none until then). Answers the one replaced.
using TNewComponentListener = void (*)(CMivoComponent* component);
TNewComponentListener SetNewComponentListener(TNewComponentListener listener);

// Clones the piece the token names into the document as one step of the clone kind: begun,
// the piece cloned, ended; a failure ends the step as failed and is thrown on. Answers the copy.
CObject* CloneComponentInto(CDocument* document, int kind, const TToken& piece);

// The copy of a clipboard's component that a paste makes in its document, or a component an
// import has just made. The caller places it in a container of its own; a component that ends
// in no container is deleted again when this goes, so that no unseen component stays in the
// document. Keep hands it to the container that shows it; one shown in a container when this
// goes (the placing failing after showing it) is handed to it too, so that it goes with its
// container.
class TPastedCopy {
public:
    // Throws kStatusMissing when the piece's copy is no component.
    TPastedCopy(CDocument* into, int cloneKind, CMivoComponent* piece);
    // Holds a component just made in its document, with the one use it was made with.
    explicit TPastedCopy(CMivoComponent* made);
    ~TPastedCopy();
    TPastedCopy(const TPastedCopy&) = delete;
    TPastedCopy& operator=(const TPastedCopy&) = delete;

    CMivoComponent* Get() const { return copy; }
    // Whether the copy is shown in a container.
    bool Placed() const;
    // The container is what keeps the copy: the use the copy was made with goes, so that the
    // copy goes with its container when that is deleted for good.
    void Keep();

private:
    CMivoComponent* copy = nullptr;
    bool kept = false;
};

// The container that shows the component is what keeps it: the use the component was made
// with goes, so that it goes with its container when that is deleted for good.
void KeepWithContainer(CMivoComponent* component);

// A kind given as a component type number (else a kind is a class tag).
constexpr uint32_t kTypeComponentTypeNumber = 0x148F800;

// What the application keeps of a component type: its class, the flags its new components
// get, the default value they are made with, and the icon that stands for them.
struct TComponentClassData {
    int32_t size = 20;
    uint32_t classTag = 0;
    TValue* defaultValue = nullptr; // the caller's, filled when given
    uint16_t flags = 0;
    int16_t iconNumber = 0;
    CDomain* iconDomain = nullptr;
};

// The application's component types, as the component list asks them: the type number of a
// class (0 when it is no registered type) and the class data of a type number (false for a
// number without entry). Until the application installs its answers there are no types.
struct TComponentTypeCalls {
    int32_t (*lookupType)(uint32_t classTag) = nullptr;
    bool (*classData)(int32_t type, TComponentClassData* data) = nullptr;
};
// Installs the answers; answers those they replace.
TComponentTypeCalls SetComponentTypeCalls(const TComponentTypeCalls& calls);
int32_t LookupComponentType(uint32_t classTag);
// Fills `data` (zeros and false for a number without entry).
bool GetComponentClassData(int32_t type, TComponentClassData* data);

constexpr uint32_t kCComponentListClassTag = 0x1454042;

class CComponentList : public CUDict {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CComponentList(const CObject* owner);
    CComponentList(const RItem& item, TClassInstanceSize size);
    ~CComponentList() override;
    // Read from its cluster, the entries make each component's record when it is first asked
    // for, not all of them as the document opens.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // A new component of the class: the head of a new cluster of the document's container, in
    // a new entry (a freed one is used again) with the flags added to its own. A named
    // component (kCompUnnamed clear) gets its default name. Empty when the class cannot be
    // made (no way of making it is known, or the document has no cluster store).
    RClusterItem CreateComponent(CMivoDocument* document, uint32_t classTag, uint16_t flags = 0);
    // A new component of a class that descends from the component class, made through the
    // constructor registry with the new cluster's head slot and its entry index: the flags are
    // added to its own (auto-delete unless fixed), it is initialised with the property record
    // and gets its default name when named. Throws kStatusNotAComponentClass,
    // kStatusPropertiesNotRecord or kStatusNoComponentMaker; a failure leaves the clusters and
    // the notifications as they were, and the entry it reserved without item.
    RClusterItem CreateComponent(CMivoDocument* document, uint32_t classTag, uint16_t flags,
                                 const TValue* value, const TValue* properties, TMessage* message);
    // The same for a kind given as a class tag or as a component type number
    // (kTypeComponentTypeNumber): a registered type's class data add their flags.
    RClusterItem CreateComponent(CMivoDocument* document, const TValue& kind, uint16_t flags,
                                 const TValue* value, const TValue* properties, TMessage* message);
    // A new entry for a component that heads the item's cluster already (made elsewhere, a
    // copy): its flags, its default name when it is named; answers the entry.
    int32_t AddComponent(const RClusterItem& item);
    // Takes the entry out (name and item let go); the component itself is not touched.
    void RemoveComponent(int32_t index);
    // The entry of the storage item, or 0.
    int32_t IndexOfItem(const RClusterItem& item);
    // Whether the entry exists and holds a storage item.
    bool ComponentValid(int32_t index);
    // The class of the entry's component: of the loaded component, else read from the stored
    // cluster through the document's class dictionary without loading it; 0 when unknown.
    uint32_t ComponentClassAt(int32_t index);
    RClusterItem ComponentItemAt(int32_t index);
    // The component of the entry, read when needed (no reference); null when it cannot be.
    CObject* ComponentObjectAt(int32_t index);
    // The component type number of every entry (0: no type), made on first use and kept by
    // the document's run-time home; unloaded components are not read to fill it.
    CList32* TypeList();
    int32_t ComponentType(int32_t index);
    // Appends the entry's icon and name (a titled text, the name the receiver's) to the list:
    // the icon of its type's class data, or the main program's icon of unknown kinds.
    void CollectComponentIconAndName(int32_t index, TValue* list);
    // The application's component types changed: the type list is made again when next asked.
    void ComponentTypesChanged();
    // Calls `visit` with each component of the class (0: every one) in index order; an entry
    // that cannot be read is passed over.
    void Walk(uint32_t classTag, void (*visit)(CObject* component, void* data), void* data);

    // The flag words of an entry (0 outside the list); setting one writes it only when it
    // differs, and then reports a change at the entry.
    uint16_t ComponentFlags(int32_t index);
    uint16_t ComponentFlags2(int32_t index);
    // Whether the entry is valid (as ComponentValid), and if so its first flag word in *flags:
    // one look-up of the entry, for a component whose cluster is being read.
    bool ValidComponentFlags(int32_t index, uint16_t* flags);
    // The index of the entry holding the record, for a component whose cluster is being read:
    // the entry the list reads now, else (in a list longer than a stored index holds) the one
    // found by its item; 0 when neither tells.
    int32_t IndexBeingRead(Sorvex::IItemRecord* record);
    // The list that reads the component of `record` now, when it is the component list of the
    // document that holds it in its cluster: a component's read finds its list here instead of
    // asking its document. Null when no such read is under way.
    static CComponentList* ListReading(Sorvex::IItemRecord* record);
    // For a component whose cluster a walk of its document's list reads now: the walk's entry
    // for `record` (valid, unchanged since the walk found it) and the first flag word it found
    // there, in one look. False otherwise: the component then asks its list as ListReading,
    // IndexBeingRead and ValidComponentFlags answer.
    static bool WalkEntryOf(Sorvex::IItemRecord* record, int32_t* index, uint16_t* flags);
    void SetComponentFlags(int32_t index, uint16_t flags);
    void SetComponentFlags2(int32_t index, uint16_t flags);
    // Entries removed or rewritten through the dictionary forget the flags a walk found.
    void DeleteAt(int32_t index) override;
    void SetArrayCount(int32_t n, uint16_t how) override;
    bool VReplaceAt(int32_t index, const TValue* value) override;
    // The entry's name into `name` (emptied when the entry has none); answers `name`.
    CStr* GetComponentName(int32_t index, CStr* name);
    // The order of two entries' names as the name list compares them (1 equal, 2 the first
    // before the second, 4 after it).
    uint16_t CompareComps(int32_t a, int32_t b);
    // Renames the entry; an empty or white name throws kStatusComponentNameEmpty.
    void SetComponentName(int32_t index, const CStr& name);
    // The entry of a component with that name that is not hidden; an exact match wins over
    // one that ignores case; 0 when none.
    int32_t LookupByName(const CStr& name);
    // Neither hidden nor unnamed, and the name is not empty.
    bool ComponentVisible(int32_t index);
    // The visible entries; with a class only those whose component is of it (loaded to ask).
    int32_t CountVisible(uint32_t classTag);
    // A new index list of the components of the class (0: any) that the options let through
    // (kSubset...), sorted by ComponentsSubsetFilter; the caller owns it.
    CIndList* CreateSubset(CObject* owner, uint32_t classTag, uint16_t options);
    // The filter of subsets (codes 3, 6, 7, 8 and 21 of list filters).
    static bool ComponentsSubsetFilter(TListFilterData* data);
    // The inventory's order of two valid entries (kCompareLess: a first, kCompareGreater, or
    // kCompareEqual when undecided): fixed components first, then by kind or by name as the
    // application's preferences say, each order reversible; the second order is the other one, or
    // the one named.
    static constexpr int kSecondOrderOther = 0;
    static constexpr int kSecondOrderNames = 1;
    static constexpr int kSecondOrderKinds = 2;
    uint16_t CompareInInventory(int32_t a, int32_t b, int secondOrder);

    // How the components of a kind are made, filled from a default resource and joined to their
    // document again after reading. A kind not registered is made through its constructor with
    // its cluster as home, and has nothing to fill or join.
    struct TKind {
        uint32_t classTag = 0;
        CObject* (*make)(CObject* home, CMivoDocument* document) = nullptr; // one reference
        void (*init)(CObject* list, CMivoDocument* document, int16_t resource) = nullptr;
        void (*join)(CObject* list, CMivoDocument* document) = nullptr;
    };
    // Registers (or replaces) a kind; answers the one it replaced (classTag 0 when none).
    static TKind RegisterKind(const TKind& kind);
    static void UnregisterKind(uint32_t classTag);
    static const TKind* Kind(uint32_t classTag);

private:
    void RenewWindowTitles(int32_t index);
    // Writes one of the entry's two flag words (the second with `second`) and tells observers.
    void SetEntryWord(int32_t index, bool second, uint16_t value);
    // The making behind both CreateComponent forms, with the type's default value (or none).
    RClusterItem MakeComponent(CMivoDocument* document, uint32_t classTag, uint16_t flags,
                               const TValue* value, const TValue* properties, TMessage* message,
                               TValue* defaultValue);
    // Tells the installed listener of a component made new.
    static void TellNewComponent(CMivoComponent* component);
    // Writes an entry's item and its two flag words.
    void WriteEntry(int32_t index, Sorvex::IItemRecord* record, uint16_t flags, uint16_t flags2);
    // A new entry for the component heading the cluster (the flags when it is no component).
    int32_t EnterComponent(const RClusterItem& cluster, uint16_t flags);
    // The entries: the value list of the dictionary (null when a stored one is damaged).
    CVarItemList* Entries() const;
    // Sets the type list's entry of the index (grown to the count) when there is a type list.
    void NoteEntryType(int32_t index);

    // The entry, its item and its first flag word in one look (known false when the entry is
    // cut short: its flags are then read as ValidComponentFlags reads them).
    RClusterItem ItemAndFlagsAt(CVarItemList* entries, int32_t index, uint16_t* flags, bool* known);

    CList32* typeList = nullptr; // one reference; owned by the run-time home, never stored
    // The entry whose component the walk reads now, with the first flag word the walk found in
    // it (index 0: none): the component's read takes its flags from here instead of looking
    // the entry up again. Kept up by the writing of that entry; its removal clears it. Every
    // write or removal of any entry moves the count, and a walk within a read that saw it move
    // leaves no entry of the outer read cached.
    struct TReadingEntry {
        int32_t index = 0;
        Sorvex::IItemRecord* record = nullptr; // the entry's item, held by the reader
        uint16_t flags = 0;
        bool flagsKnown = false;
    };
    // This thread's innermost reading scope: its list, its entry, the list's count of
    // changes then, and whether the list is its document's own (named to the component read,
    // see ListReading). Program threads switch at yields within a read and their scopes end
    // in any order, so each thread keeps its own; an entry of a list changed since is none.
    struct TThreadReading {
        CComponentList* list = nullptr;
        TReadingEntry entry;
        uint32_t changes = 0;
        bool documents = false;
    };
    // Looked at several times in every component read: the library is loaded with the program,
    // so the thread's copy is reached at a fixed offset instead of through a call.
    [[gnu::tls_model("initial-exec")]] static thread_local TThreadReading tReading;
    // The entry this thread reads now from this list, or null.
    const TReadingEntry* Reading() const {
        return tReading.list == this && tReading.entry.index != 0 &&
                       tReading.changes == entryChanges
                   ? &tReading.entry
                   : nullptr;
    }
    // The entry this thread reads now from this list while it is still the one the read found:
    // no entry written or removed since, and its element in use. Whatever takes the walk's
    // entry asks here, and then only whether it is the entry it means.
    const TReadingEntry* ValidReading() const {
        const TReadingEntry* entry = Reading();
        return entry && ElementValid(entry->index) ? entry : nullptr;
    }
    // The valid entry holding `record` that this thread's walk of its document's own list reads
    // now, or null. Only a list its document owns is named: a list named by another thread's
    // scope may be over and gone, and each thread has its own scope.
    static const TReadingEntry* WalkReading(Sorvex::IItemRecord* record) {
        const TThreadReading& now = tReading;
        const TReadingEntry* entry = now.documents && now.list ? now.list->ValidReading() : nullptr;
        return entry && record && entry->record == record ? entry : nullptr;
    }
    // Sets the entry read now for the scope's length, and puts back the outer one after (none
    // when an entry was written or removed meanwhile). With `documents` (the list is its
    // document's own, as a walk finds once) it names the list as the one reading meanwhile.
    struct TReadingScope {
        const TThreadReading was;
        TReadingScope(CComponentList* l, TReadingEntry now, bool documents = false);
        ~TReadingScope();
    };
    // Whether this is the component list of the document whose cluster holds it.
    bool IsDocumentsList() const;
    uint32_t entryChanges = 0; // entries written or removed, told apart by the walks
};
