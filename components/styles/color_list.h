// CColorList: a document's colours, a style list of CDocuColor entries. Draw styles, pictures
// and other components name a colour by its 1-based index, carried in values of the colour
// reference type or held as an extern use; every stored reference holds one use of its entry,
// and an entry lives as long as it has uses. The three standard colours of a document can
// neither be deleted nor, the second and third, changed.
//
// A colour reference (type kTypeColorRef) holds the index in bits 0-23 and the chain number in
// bits 25-31 (0 the document's own list, n the n-th inherited list); its type manager counts a
// use when a reference is written with a document and drops it when the stored one is released.
#pragma once

#include "components/styles/style_list.h"
#include "core/kernel/data_exchange.h"

#include <cstdint>

class CDocuColor;
class CMivoDocument;

constexpr uint32_t kCColorListClassTag = 0x17D4842;
constexpr uint32_t kTypeColorRef = 0x17D5880;
constexpr uint32_t kColorRefKind = 0x14A0880;
// The three standard indexes, stored.
constexpr uint32_t kFieldColorStandard1 = 0x17D4815;
constexpr uint32_t kFieldColorStandard2 = 0x17D4825;
constexpr uint32_t kFieldColorStandard3 = 0x17D4835;
// The list flags of a new colour list.
constexpr uint16_t kColorListFlags = 0x480;
// The parameter of the list's construction besides its container.
constexpr uint32_t kParamColorListCreation = 0x1454017;
// The initial colours of a new document, and the flags of the standard colours.
constexpr uint32_t kResTypeColorSheet = 0x53745368; // 'StSh'
constexpr int16_t kInitialColorSheet = 3020;
constexpr uint16_t kColorStandardFirstFlags = 0x20;
constexpr uint16_t kColorStandardOtherFlags = 0x60;
// Bit of the entry list's flags: the standard colours came from an inherited list.
constexpr uint16_t kColorListInherited = 0x2;
// Keys the list answers for in its document.
constexpr uint32_t kRespColors = 0x17D5042;
constexpr uint32_t kRespColorGroups = 0x17D6042;
constexpr uint32_t kRespColorUIList = 0x17D501B;
// The hierarchy of a list (its top-level groups and colours), asked with the list's part.
constexpr uint32_t kPropHierarchy = 0x7D18A;
// GetInfo's answers: the window class that edits colours, the colour property.
constexpr uint32_t kColorEditWindow = 0x145D597;
// The message with which the colour window shows a colour (a style token in 0x3B017).
constexpr uint32_t kMsgColorWindowShow = 0x66044;
// Transfer flags of an extern copy.
// The create-element message of the list and its elements: the class, the properties record
// and the result; the name-conflict mode and whether the caller's hold is an extern use; the
// question a conflict asks; a record without a type.
constexpr uint32_t kMsgColorCreateElement = 0x7D034;
constexpr uint32_t kParamCreateClass = kElemCreateClass;
constexpr uint32_t kParamCreateProperties = 0x7D027;
constexpr uint32_t kParamCreateResult = 0x7D067;
constexpr uint32_t kParamColorConflictMode = 0x17D4847;
constexpr uint32_t kParamColorExternUse = 0x17D485A;
constexpr uint32_t kColorConflictAsk = 0x61736B20; // 'ask '
constexpr uint32_t kColorConflictNo = 0x6E6F2020;  // 'no  '
constexpr uint32_t kAskColorNameConflict = 0x145D5F7;
constexpr int32_t kStatusColorRecordUntyped = static_cast<int32_t>(0x8007D0C8);
constexpr uint16_t kColorTransferExternByName = 0x8050;
// The key form of a colour found by its index.
constexpr uint32_t kKeyFormColorId = 0x49442020; // 'ID  '
// The command that gives every fill painting with a colour of its own a document colour.
constexpr uint32_t kMsgColorsFromDrawStyles = 0x17D4810;
constexpr uint16_t kColorTransferExtern = 0x8040;

class CColorList : public CStyleList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new, empty list in a container object.
    CColorList(const CObject* container, int32_t parameter);
    // The list read back from storage.
    CColorList(const RItem& item, TClassInstanceSize size);
    ~CColorList() override;

    // The list becomes its document's colour list (it finds the document's other lists and
    // its template through it).
    void AttachToDocument(CMivoDocument* document);

    // A new document's colours: from the program's 'StSh' resource (the first style read and
    // the two after it are the standard colours), or with 0 copied from the template document's
    // list. The first standard colour is flagged 0x20, the others 0x60.
    void InitList(int16_t resourceId);
    // The colour list of the document this one inherits from, or null.
    CStyleList* InheritList() override;
    // Colours have no generated default names.
    CStr* CreateDefaultName() override { return nullptr; }
    // 1: the window class that edits colours; 2: the colour property.
    uint32_t GetInfo(int what, TStyleInfo* info) override;
    // Asked for the list's own row (a style-list part), the list answers its title, plain and
    // with its icon; everything else as any style list.
    // The list also answers its hierarchy (kPropHierarchy with its list part) and its plain
    // colour list (kRespColorUIList, without a part).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The plain colour list of colour menus and palettes (class kRespColors): with variant 0 the
    // one list the colour list keeps, else a new one; the caller releases the answer. Other
    // classes as every style list.
    CIndList* AcquireUIList(uint32_t classTag, int16_t variant) override;
    // Drops one use; the last use of a named colour takes its name along.
    void DeleteAt(int32_t index) override;
    // A copied colour keeps the source's protection and lock in another list; its extern
    // count starts at 0.
    int32_t CloneStyle(CStyle* source, TStyleClonePB* pb) override;
    // In an extern transfer, a same-named colour taken instead of a copy is held as an extern
    // use.
    void CheckStyleTransferedByName(TStyleTransferData* data) override;
    // Mode 3 (separated from the document): every extern-used entry gives back its use.
    void TearOff(CDocument* document, int mode) override;
    // Kind 0: a new list as the head of a new cluster beside the block's owner, with the
    // entries and standard indexes; contexts other than 0 and 0x51040 are refused.
    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // A new colour (or a group) from the property record; a colour of the record's name is
    // reused as the message's name-conflict mode says ('ask ' asks the user, 'no  ' and 0 keep
    // it, any other mode applies the record to it). The caller's hold is an extern use when the
    // message asks for one (parameter kParamColorExternUse).
    int32_t CreateStyle(uint32_t styleClass, int32_t parent, const TValue* value,
                        const TRecord* properties, TMessage* message) override;
    // The create-element message: the new colour's style token goes to the result element.
    int32_t CreateElement(TMessage* message);
    // Tokens of unnamed colours: a script describes one by its index (key form 'ID  ', since
    // it has no name to go by) and finds it again so; an index that names no colour of the
    // class asked for is refused (kStatusBadTokenPosition). Everything else as every style list.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // The colour of the name: a named one, else the first unnamed colour whose textual form it
    // is; 0 for none. The class is not looked at.
    int32_t FindNamedStyle(const CStr& name, uint32_t classTag) override;
    // The user deletes a colour (or, with testOnly, asks whether it may be): a standard colour
    // or one with extern uses cannot be deleted (kStatusDefaultStyle); the colours based upon
    // it lose their base and it loses its name; one still used elsewhere is marked deleted but
    // stays until its last use goes. The list's own hold is given back.
    int32_t DeleteStyle(int32_t index, bool testOnly) override;

    // The fill styles that paint with colours of their own paint with document colours of those
    // values from now on: a named style's colour is the colour named after the style (its
    // second colour "<style> 2"), taken when there is one of the same value (else a new one
    // under a numbered name); the colours of unnamed styles are unnamed, one for each value, or
    // the one colour of a named style of that value. Fills left out when printing, and colours
    // a style inherits, stay as they are. The whole change is one undo step. A query does
    // nothing.
    int32_t AddFromDrawStyles(TMessage* message);

    // Extern uses: an ordinary use plus one in the entry's extern count.
    void UseExternAt(int32_t index);
    void DeleteExternAt(int32_t index);
    int32_t UseCountExternAt(int32_t index);
    // Copies a colour of another list here as an extern use; answers its index here.
    int32_t TransferExtern(CStyleList* source, int32_t index, int cloneKind, uint32_t classTag);
    // The colour's name (its textual form when unnamed); empty for 0 or a missing entry.
    CStr* ColorName(int16_t index, CStr* into);
    // The colour at the index, or null.
    CDocuColor* ColorAt(int32_t index);

    int16_t StandardIndex(int which) const { return standard[which]; }
    void SetStandardIndex(int which, int16_t index) { standard[which] = index; }

    // The document goes: the list is no longer its colour list.
    // The document lets go of the list while the list's cluster is still there (this may be
    // the list's end).
    void ForgetDocument(CMivoDocument* document);

private:
    // Reads the entry's extern count (0 when missing); false without an entry.
    bool ReadExternCount(int32_t index, int32_t* count);
    void WriteExternCount(int32_t index, int32_t count);
    void RemoveExternCount(int32_t index);
    void RegisterWithDocument();
    // The list becomes the document's colour list (null: no document's); the document it was
    // joined to before lets go of it when it is still there.
    void JoinDocument(CMivoDocument* document);

    CObject* cachedUIList = nullptr; // run-time only, one reference
    int16_t standard[3] = {};
    // The document whose colour list this is: a zombie hold, as the list may outlive it.
    CMivoDocument* joined = nullptr;
    bool externTransfer = false; // while TransferExtern runs
    bool externMatched = false;  // it took a colour of the same name
};

// The colour list of the document an object lies in (CObject::SearchDocument), or null.
CColorList* ColorListOf(CObject* object);
