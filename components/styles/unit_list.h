// Measurement units. Lengths are kept in the internal unit (points, as 16.16 fixed values or
// doubles); what the user sees and types is a number with a unit of the document's unit list.
// A unit (CUnit) is a style of that list: it is defined relative to another unit of the list (or
// to the internal unit) by a multiplier and a divisor, may be compound (a whole number of the
// unit followed by a remainder in a sub-unit) and carries its abbreviation and the decimals it
// shows. The list formats values for display (UIText) and reads typed values (UITextToValue).
//
// A unit reference (type kTypeUnitRef) holds the unit's index in its low 24 bits and, above bit
// 25, the list of the inheritance chain it lies in (0 the document's own list). Index 0 is the
// internal unit.
#pragma once

#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "storage/documents/measure_kind_units.h"

#include <cstdint>
#include <string>

class CDocument;
class CStr;
class CUnitList;
class IDropTypes;
struct TActaDropTestResult;
struct TText2ValuePB;

constexpr uint32_t kCUnitListClassTag = 0x1469042;
constexpr uint32_t kCUnitClassTag = 0x146A042;

// Properties of a unit.
constexpr uint32_t kUnitPropDivisor = 0x146902A;      // double > 0
constexpr uint32_t kUnitPropMultiplier = 0x146903A;   // double > 0
constexpr uint32_t kUnitPropBase = 0x146904A;         // unit reference, 0 the internal unit
constexpr uint32_t kUnitPropAbbreviation = 0x146905A; // text
constexpr uint32_t kUnitPropCompound = 0x146906A;     // bool, element flag kUnitCompoundFlag
constexpr uint32_t kUnitPropSubUnit = 0x146907A;      // unit reference
constexpr uint32_t kUnitPropDecimals = 0x146908A;     // int16, 0..10
constexpr uint32_t kUnitPropToken = kCUnitClassTag;   // a token for the unit
constexpr uint16_t kUnitCompoundFlag = 0x100;
constexpr int16_t kUnitMaxDecimals = 10;

// The document's default units, set from the unit resource of a new list.
constexpr uint32_t kDocuPropDefaultUnit = 0x145104A;
constexpr uint32_t kDocuPropDefaultUnitAlt = 0x145105A;

// Typed text with the angle abbreviation becomes an angle value (a length becomes a
// kTypeRelativeMeasure in internal units).
constexpr uint32_t kTypeAngle = 0x1495800;

// The 'Unit' resource of new lists and its record flags.
constexpr uint32_t kResTypeUnit = 0x556E6974; // 'Unit'
constexpr int16_t kResDefaultUnits = 3000;
constexpr uint16_t kUnitResCompound = 0x100;
constexpr uint16_t kUnitResDefaultAlt = 0x04; // becomes kDocuPropDefaultUnitAlt
constexpr uint16_t kUnitResDefault = 0x08;    // becomes kDocuPropDefaultUnit

// Texts of string list 3000: the angle abbreviation, the list's name, the internal unit's name
// and abbreviation, a new unit's name and abbreviation, the description of what a unit adds.
constexpr int16_t kUnitTextsList = 3000;
constexpr int32_t kUnitTextAngle = 2;
constexpr int32_t kUnitTextListName = 4;
constexpr int32_t kUnitTextInternal = 5;
constexpr int32_t kUnitTextNewName = 6;
constexpr int32_t kUnitTextNewAbbreviation = 7;
constexpr int32_t kUnitTextDifference = 43;

// Options of the units' user-interface lists: the list kept and handed out again, and the
// lists for menus (without the internal unit's entry).
constexpr int16_t kUnitUIShared = 0x100;
constexpr int16_t kUnitUIForMenus = 0x202;

// The icons of a unit's and of the unit list's titles.
constexpr int16_t kUnitTitleIcon = 3308;
constexpr int16_t kUnitListTitleIcon = 3309;

// The component flags a unit list read or made as a cluster head sets and clears.
// What a document's unit list is responsible for in its document: making units, and the
// document's units as a list of unit references.
constexpr uint32_t kRespUnits = kCUnitClassTag;
constexpr uint32_t kRespUnitRefs = 0x146A01B;
constexpr uint16_t kUnitListCompFlagsSet = 0x80;
constexpr uint16_t kUnitListCompFlagsCleared = 0x10;

// A measure shown relative to a reference value (a ruler's origin, the start of a drag): the
// text of the value less the reference goes to the callback with the block.
struct TUnitTextPB {
    int32_t reference = 0;   // fixed, internal units (ValueToUIText)
    double numReference = 0; // internal units (TNumValueToUIText)
    uint16_t options = 0;    // handed to UIText
    void (*callback)(TUnitTextPB* pb, const CStr& text) = nullptr;
    void* refCon = nullptr; // the callback's own
};

constexpr int32_t kStatusUnitSelfBased = static_cast<int32_t>(0x81469018);
constexpr int32_t kStatusUnitInUse = static_cast<int32_t>(0x81469028);

class CUnit : public CStyle {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CUnit(const CObject* owner);

    uint32_t Kind() const override { return kCUnitClassTag; }
    static bool IsUnitProp(uint32_t tag);
    bool IsStyleProp(uint32_t tag) const override { return IsUnitProp(tag); }
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override;
    // D and M must be > 0 and the decimals within 0..10 (range errors); a unit based on itself
    // answers kStatusUnitSelfBased; clearing the compound flag drops the sub-unit, setting a
    // sub-unit sets the flag. The units named as base and sub-unit hold one use each.
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                         Sorvex::ITaggedAccess* data, uint16_t flags) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    void UseFreeRefs(bool use, Sorvex::ITaggedAccess* data) override;
    // A copy into another list keeps the compound flag and brings its base unit and sub-unit
    // along into that list, rewriting the references to their indexes there.
    void CloneRefs(CStyle* source, TStyleClonePB* pb) override;
    // A title reference: the unit's icon and its name (nothing for an unnamed unit).
    int32_t CollectTitle(TValue* out) override;
    // A new unit without a name takes the new-unit name, one without an abbreviation the
    // new-unit abbreviation.
    uint16_t InitializeNew(uint16_t flags, const TValue*, const TRecord*, TMessage*) override;
    // Computes the cached values: the factor is M / D without a base unit, else the base's
    // factor / D × M.
    void Validate(uint16_t flags) override;

    // The size of one unit in internal units (1 for a unit that cannot be computed).
    double Factor();
    bool Compound();
    int16_t Decimals();
    // The sub-unit of a compound unit (null for the internal unit or none).
    CUnit* SubUnit();
    int32_t BaseRef();
    // The abbreviation (empty when none).
    const std::u16string& Abbreviation();

    // Fixed: toUnit false multiplies by the factor, true divides, rounding half up (toward zero
    // after adding 0.5). Double: the same without rounding.
    int32_t Conversion(int32_t fixed, bool toUnit);
    double Conversion(double value, bool toUnit);
    double ConversionFx2TNum(int32_t fixed, bool toUnit);
    // The value promoted to a number first; the fixed result is scaled and rounded half up.
    int32_t FixedConversion(const TValue* value, bool toUnit);
    double TNumConversion(const TValue* value, bool toUnit);

private:
    // The unit named by a reference stored under the tag, or null.
    int32_t StoredRef(uint32_t tag);
    double StoredDouble(uint32_t tag, double fallback);
    void Refresh();
    CUnitList* UnitList() const;

    uint32_t generation = 0; // the program's unit generation the cache was made for
    bool computing = false;  // guards a damaged chain of base units
    double factor = 1;
    double divisor = 1;
    double multiplier = 1;
    int32_t baseUnit = 0;
    int32_t subUnit = 0;
    int16_t decimals = 0;
    bool compound = false;
    std::u16string abbreviation;
};

class CUnitList : public CStyleList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CUnitList(const CObject* owner);
    CUnitList(const RItem& item, TClassInstanceSize size) : CStyleList(item, size) {}

    // Id 0 only marks the list as not initialised from resources; otherwise the units of the
    // 'Unit' resource are added (a read error stops the filling silently) and the document's
    // default units take the flagged units' indexes.
    void InitList(int16_t resourceId);
    // The unit list of the document this document inherits from, or null.
    CStyleList* InheritList() override;
    CStr* CreateDefaultName() override { return nullptr; }
    uint32_t GetInfo(int what, TStyleInfo* info) override;
    // The list's name is a title reference (the list's icon and name); its other name
    // properties are the plain name.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Read or made as a cluster head, the list sets its component flags.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Lets go of the list's registrations with the document (taken out of its cluster).
    void ForgetDocument(CDocument* document);
    // A clone into a new cluster is a new unit list holding copies of the units (contexts
    // other than 0 and a piece are refused: kStatusCloneRequestRefused).
    CObject* Clone(TClonePB* pb) override;
    // A drag is accepted when it offers units (the first such type).
    int32_t DropTest(IDropTypes* drag, TActaDropTestResult* result);
    // A unit list handed over by token: the message's direct object becomes a token for this
    // list, and the base class goes on with it.
    int32_t SetDataFromToken(TMessage* message, uint32_t classTag);
    // A unit still in use (use count 2 or more: another unit builds on it) is not deleted
    // unless forced: kStatusUnitInUse.
    int32_t DeleteStyle(int32_t index, bool force) override;

    // A new named unit (for lists filled by the program); answers its index. The base and
    // sub-unit gain a use each.
    int32_t AddUnit(const CStr& name, const std::u16string& abbreviation, double multiplier,
                    double divisor, int32_t base, bool compound, int32_t sub, int16_t decimals);
    // The units the user chooses from: a new index list of the named units of this list and
    // of those it inherits from (the chain position in an element's top bits), kept in step
    // with them. The list made with exactly kUnitUIShared is kept and handed out again. The
    // caller releases it.
    CIndList* AcquireUIList(uint32_t classTag, int16_t options) override;
    ~CUnitList() override;

    // The unit of a reference (chain bits included), or null for the internal unit or none.
    CUnit* UnitAt(int32_t reference);
    // The style name, or the internal unit's name for index 0.
    void UnitName(int32_t reference, CStr* out);
    void Abbrevation(int32_t reference, CStr* out);
    // From the first unit to internal units, then to the second (index 0 skips either step; an
    // index that names no unit leaves the value).
    int32_t Conversion(int32_t from, int32_t to, int32_t fixed);
    double Conversion(int32_t from, int32_t to, double value);

    // The display text of a value (fixed, in internal units) in the unit; options unused.
    CStr* UIText(int32_t unit, int32_t fixed, uint16_t options, CStr* out);
    CStr* UIText(int32_t unit, double value, uint16_t options, CStr* out);
    // The text of the value less the block's reference, handed to the block's callback.
    void ValueToUIText(int32_t unit, TUnitTextPB* pb, int32_t fixed);
    void TNumValueToUIText(int32_t unit, TUnitTextPB* pb, double value);
    // Reads the unit behind the number of the block: the internal abbreviation, the angle
    // abbreviation, then every unit of this list and of the inherited ones. The result is stored
    // into the block's result as a double value; answers whether a unit matched.
    bool UITextToValue(TText2ValuePB* pb);
    // The whole text: its number, then its unit; the measure in internal units into *points.
    // False when the text holds no number or no unit that matches.
    bool TextToPoints(const std::u16string& text, double* points);

    // Raised whenever any unit changes, so that cached factors are computed again.
    static uint32_t Generation() { return sGeneration; }
    static void Changed() { ++sGeneration; }

private:
    std::u16string Text(int32_t entry);
    // The internal unit's and the angle's abbreviations, read once.
    const std::u16string& InternalText();
    const std::u16string& AngleText();
    static inline uint32_t sGeneration = 1;
    std::u16string internalText;
    std::u16string angleText;
    bool textsRead = false;
    CIndList* sharedUIList = nullptr; // one reference, run time only
};

// Told (its observers hear a change) whenever the measurement units that values are shown in
// change; commands that show measures observe it.
extern CObject gMeasureChangeInformer;
