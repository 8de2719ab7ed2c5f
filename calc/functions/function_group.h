// CFunctionGroup: a group of calculation functions (the standard functions, a module's own)
// that describes its functions to the compiler, names them, calls them for the interpreter,
// adds what it keeps per document to a document's function list and hears of the formulas
// that start or stop using a function.
#pragma once

#include "calc/functions/runtime_function.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"

#include <cstdint>
#include <memory>

class CCalcModuleDocument;
class CDocument;
class CFunctionNameList;
class CStr;
class TAddress;
class TValue;
struct TExtFunctionCallPB;
struct TFunctionGroupDesc;
struct TScanValueInfo;
struct TVStackElement;
namespace Sorvex {
class ITaggedAccess;
}

constexpr uint32_t kCFunctionGroupClassTag = ClassId(0x2AB2);      // 0x1559042
constexpr uint32_t kCUnimpFunctionGroupClassTag = ClassId(0x2ABB); // 0x155D842

// The group id of the program's built-in functions (the class id of their group).
constexpr uint32_t kBuiltinFunctionGroupId = 0x1559842;
// The group id that a document gives a function it knows only by name.
constexpr uint32_t kNamedOnlyFunctionGroupId = 0x1B0D042;

// Whether the id is a function tag (an identifier of kind 7: the program's identifiers carry
// their kind in the low four bits above a number of their own), which names one function of one
// group program-wide; other ids are small numbers of a group's own.
constexpr bool IsFunctionTag(uint32_t id) {
    constexpr uint32_t kKindMask = 0xF;
    constexpr uint32_t kKindFunction = 7;
    constexpr uint32_t kLeastIdentifier = 0x10000;
    return id >= kLeastIdentifier && (id & kKindMask) == kKindFunction;
}

// A function's description and its call texts, asked of its group with its tag as the parameter.
constexpr uint32_t kPropDescriptionText = 0x0145A05A;
constexpr uint32_t kPropCallTexts = 0x0145A06A;

class CFunctionGroup : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CFunctionGroup(uint32_t groupId, uint16_t version);
    ~CFunctionGroup() override;

    uint32_t GroupId() const { return groupId; }
    // The collection the group's functions are offered in (its own id unless set).
    uint32_t CollectionId() const { return collectionId; }
    void SetCollectionId(uint32_t id) { collectionId = id; }
    uint16_t Version() const { return version; }
    // Set from construction on, while the group has no description of its own; the group list
    // clears it when it binds the group to its module's description, so that it stays set only
    // in the stand-in of a group that is not there.
    bool IsPlaceholder() const { return placeholder != 0; }
    // Which of two groups that declare one function keeps it: the higher priority.
    int16_t Priority() const { return priority; }
    // Whether the group's functions are in the name list.
    bool NamesEntered() const { return namesEntered != 0; }
    // The module's description of the group ('FuGr'); empty when it has none.
    const RItem& DescriptionResource() const { return description; }
    // The group's title and description as its description gives them (empty without one).
    void GroupTitle(CStr* text);
    void GroupDescription(CStr* text);
    // Offers the categories of the group's description to the category list, as the group's.
    void OfferCategories();
    // The flags word of the function's record in the group's description; false for a group
    // without a description or a function it does not describe.
    bool GetFunctionFlagsFromResource(uint32_t tag, uint16_t* flags);
    // Whether the group no longer has a function that documents stored; by default none went.
    virtual bool FunctionWasRemoved(uint32_t tag);

    // The names, descriptors, call texts, descriptions and categories of the functions come by
    // default from the function records of the group's description; the call texts and the
    // description throw the null-handle exception for a description that cannot be locked.
    //
    // Fills the descriptor of the function; false when the group has no such function.
    virtual bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc);
    // Whether the special parameter (its value and parameter number) accepts a call of the
    // function. The group may hand back another head (a block of its own, which the parser
    // frees) or throw a CErrorException to refuse with its code.
    virtual bool CheckSpecial(uintptr_t value, int32_t parameterNumber, uint32_t functionNumber,
                              TSpecialParameter** head);
    // The function a document stored with data of its own (the name under tag 0x7D01A and the
    // group's pairs; may be null); the group may change the id. By default the id stands when
    // the group describes it.
    virtual bool ResolveDocuFunction(uint32_t* functionId, Sorvex::ITaggedAccess* data);

    // Adds what the group keeps per document to the document's function `number`; by default
    // the function's stored description. Answers the function's id (another one when the
    // group changed it).
    virtual uint32_t AddToDocu(uint32_t id, CCalcModuleDocument* document, int32_t number);
    // The function's name into `text` (a new string when null, which the caller frees), or
    // null when the group gives none.
    virtual CStr* GetFunctionName(uint32_t id, CStr* text, uint16_t flags);
    // The text of a call of the function (its name with the arguments of form `variant` in
    // parentheses; form 0 with nothing between them) into `text`, and the range to select in
    // it (the first argument); false when the group has no such function or form.
    virtual bool GetFunctionCallText(uint32_t id, int32_t variant, CStr* text, int32_t* selStart,
                                     int32_t* selEnd);
    // The function's one-line description into `text`; false when the group has none.
    virtual bool FuncDescText(uint32_t id, CStr* text);
    // Whether the function belongs to the category (a tag of the category list).
    virtual bool InCategory(uint32_t id, uint32_t category);
    // The range to select in a call text: from just after its first "(" to its first argument
    // separator (";" or ","), or to the ")" after it; with `clear` the arguments are taken out
    // and the caret stands between the parentheses. Without both parentheses both ends are
    // the text's end.
    static void SetSel(CStr* text, int32_t* selStart, int32_t* selEnd, bool clear);
    // By a tag value as the parameter: the function's description (appended as a string), and
    // its call texts (a list of strings, one per form of call).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // A formula at `formula` starts (create) or stops using the function.
    virtual void FunctionUseChange(uint32_t id, const TAddress& formula, bool create);
    // Calculates the function from `count` parameters (the first at `parameters`) into
    // `result`, for the object and part whose formula calls it. By default no function is
    // there: kStatusCalcNotImplemented is thrown.
    virtual void StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters,
                                 int count, CObject* object, uint32_t part);
    // The same for a function with `deferredCount` deferred parameters, which it evaluates
    // through the call block.
    virtual void ExtFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters,
                                 int count, int deferredCount, TExtFunctionCallPB* call,
                                 CObject* object, uint32_t part);

    // Enters the group's functions into the name list; by default every function record of the
    // group's description (none without one, or when it is damaged).
    virtual void EnterFunctionNames(CFunctionNameList* names);

    // A document was shown (1), saved (2) or closed (3); by default nothing happens.
    virtual void NotifyEvent(int32_t event, CDocument* document);
    // The tag of the group's function that a version-3 document called by this external
    // name; 0 (the default) when the group has none.
    virtual uint32_t VL4TagForVL3ExFu(const CStr* name);

    // Recalculates the formulas of the document (of every open document for null) that use the
    // function (its runtime id); true when some formula uses it and was recalculated.
    static bool RecalcFunction(uint32_t function, CDocument* document);

    // Recalculates the formulas of the object's document (of every shown document for null;
    // with `stop`, up to the first that has some) that use mail-merge functions; true when
    // some formula uses one.
    static bool DoMailMerge(CObject* object, bool stop);
    // Whether the document's formulas use mail-merge functions. Then *printEach tells whether
    // all of them are of the second kind (every cycle printed by default), and *untilStopped
    // whether one of those may end the records itself; neither is written otherwise.
    static bool CheckForMailMerge(CDocument* document, bool* printEach, bool* untilStopped);

private:
    friend class CFunctionGroupList;

    uint32_t groupId;
    uint16_t version;
    uint32_t collectionId;
    uint8_t placeholder = 1;
    uint8_t namesEntered = 0;
    int16_t priority = 0;
    RItem description;
    // The description as read from its resource, once (null until first asked).
    std::unique_ptr<TFunctionGroupDesc> read;

    // The group's description, read on first use; null for a group without one. A description
    // resource that cannot be locked throws the null-handle exception when `mustLock` is set,
    // else answers null (and is read when next asked).
    const TFunctionGroupDesc* Described(bool mustLock);
    // The other group that the name list holds a function of this group's description under,
    // null when none.
    CFunctionGroup* OwnerOf(uint32_t id);

    // ---- calculation notices ----
public:
    // A background calculation starts, and ends: the groups' calculations in progress.
    static void StartCalculation();
    static void CalculationFinished();
    static bool CalculationRunning();
    // The time (seconds since 1904) at which the running calculation started: one time for
    // every formula of it; the current time when none runs.
    static uint32_t StartCalculationTime();

    // ---- reading arguments and writing results ----
    // The settings the functions of a formula in the object read numbers and texts with: its
    // document's, when that is one of the program's documents, else null.
    static TScanValueInfo* ScanSettings(CObject* object);
    // Replaces a reference or range in the element by the single value that applies at the
    // calling formula's place; texts and plain values stay.
    static void ForceValue(TVStackElement* element, CObject* object, uint32_t part);
    // The argument, projected, as a number, an integer, a whole number only, a truth value;
    // a value that does not read so throws.
    static double ReadTNum(TVStackElement* element, CObject* object, uint32_t part,
                           TScanValueInfo* settings);
    static int32_t ReadIntNumber(TVStackElement* element, CObject* object, uint32_t part,
                                 TScanValueInfo* settings);
    static int32_t IntOnlyNumber(TVStackElement* element, CObject* object, uint32_t part,
                                 TScanValueInfo* settings);
    static bool ReadBoolean(TVStackElement* element, CObject* object, uint32_t part,
                            TScanValueInfo* settings);
    // The argument, projected, as a time point (days since 1904).
    static double GetDateValue(TVStackElement* element, CObject* object, uint32_t part);
    // A token of a calculated object's part becomes the part's calculated value, any other
    // token the empty value; other values stay.
    static void GetValueFromToken(TValue* value);
    // A number; an infinite or undefined one throws the number error instead.
    static void SetTNumValue(TValue* value, double number);
    static void SetIntValue(TValue* value, int32_t number);
    static void SetTimePointValue(TValue* value, double days);
    static void SetTimeSpanValue(TValue* value, double days);
    static void SetTimePointSeconds(TValue* value, uint32_t seconds);
};

// The stand-in the group list makes for a group id that no available group has: it keeps
// the documents' functions of that group by number, describes none and calculates none.
class CUnimpFunctionGroup final : public CFunctionGroup {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CUnimpFunctionGroup(uint32_t groupId) : CFunctionGroup(groupId, 0) {}

    // Every function of the group resolves to the stand-in.
    bool ResolveDocuFunction(uint32_t*, Sorvex::ITaggedAccess*) override { return true; }
    // Nothing is added: the document keeps what it had.
    uint32_t AddToDocu(uint32_t id, CCalcModuleDocument*, int32_t) override { return id; }
};
