// Ruler descriptions: the document's named styles that say how a ruler is divided (its unit,
// the units of one labelled interval, the sub-steps of an interval) and the document grid that
// rulers draw and snap to (grid steps per interval, grid steps between drawn lines). Rulers and
// the ruler controller name a description by its index in the document's list; a value of type
// kTypeRulerDescRef refers to one and holds a use of it while stored.
#pragma once

#include "components/styles/style.h"
#include "components/styles/style_list.h"

#include <cstdint>

class CIndList;
class CMivoDocument;
class IDropTypes;
class TStream;
struct TActaDropTestResult;

constexpr uint32_t kCRulerDescListClassTag = 0x146E042;
constexpr uint32_t kCRulerDescClassTag = 0x146F042;

// A reference to a description: its index in the low 24 bits, an inherited list above bit 25.
constexpr uint32_t kTypeRulerDescRef = 0x149E080;

// The five ruler properties, kept in the description's own data.
constexpr uint32_t kRulerPropUnit = 0x146E02A;        // unit reference, 0: points
constexpr uint32_t kRulerPropUnitsPerDiv = 0x146E03A; // int16 >= 1, units per labelled interval
constexpr uint32_t kRulerPropSubDivs = 0x146E04A;     // int16 >= 1, sub-steps per interval
constexpr uint32_t kRulerPropGridSpacing = 0x146E05A; // fixed, grid steps per interval
constexpr uint32_t kRulerPropGridLines = 0x146E06A;   // int16 >= 1, grid steps per drawn line
// The tag of a reference to the whole description.
constexpr uint32_t kRulerPropSelf = kCRulerDescClassTag;

// The defaults of a description that does not hold a property.
constexpr int16_t kRulerDefaultUnitsPerDiv = 100;
constexpr int16_t kRulerDefaultSubDivs = 10;
constexpr int32_t kRulerDefaultGridSpacing = 0x20000;
constexpr int16_t kRulerDefaultGridLines = 1;

// What a description tells its observers (the rulers showing it) when it changes.
constexpr uint32_t kNoticeRulerDescChanged = 0x146E019;

// The 'Rule' resource of a new document's descriptions.
constexpr uint32_t kResTypeRule = 0x52756C65; // 'Rule'
constexpr int16_t kResDefaultRulerDescs = 3000;

// Texts of string list 3000: the list's title, a new description's name, the kind's name.
constexpr int16_t kRulerTextsList = 3000;
constexpr int32_t kRulerTextListTitle = 18;
constexpr int32_t kRulerTextNewName = 19;
constexpr int32_t kRulerTextKindName = 44;

// What the document's description list answers for in its document.
constexpr uint32_t kRespRulerDescs = kCRulerDescClassTag;
constexpr uint32_t kRespRulerDescRefs = 0x146F01B;

// The document preferences whose values are description references (the document's rulers).
constexpr uint32_t kDocuPrefRulerDescH = 0x145112A;
constexpr uint32_t kDocuPrefRulerDescV = 0x145114A;

// The document service that offers each document's description list to the document chain.
constexpr uint32_t kRulerDescsDocuServiceId = 0x146E017;

// A description that a ruler shows, or that more than its name uses, is not deleted unless
// forced.
constexpr int32_t kStatusRulerDescInUse = static_cast<int32_t>(0x8146E018);

// The grid spacing of a 'Rule' record's grid fraction a / b, as 16.16.
int32_t RulerGridSpacing(int16_t a, int16_t b);

class CRulerDesc : public CStyle {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CRulerDesc(const CObject* owner);

    static bool IsRulerProp(uint32_t tag);
    bool IsStyleProp(uint32_t tag) const override { return IsRulerProp(tag); }

    // The cached properties (read again after an invalidation).
    int16_t UnitIndex();
    int16_t UnitsPerDiv();
    int16_t SubDivs();
    int16_t GridLines();
    int32_t GridSpacing();

    // Reads the properties the own data hold over the defaults, once until invalidated.
    void Validate(uint16_t flags) override;
    // Tells the rulers showing the description (kNoticeRulerDescChanged).
    void Invalidate(uint32_t tag, uint16_t flags) override;
    // A new description gets its name and the defaults it lacks.
    uint16_t InitializeNew(uint16_t flags, const TValue*, const TRecord*, TMessage*) override;
    // The unit is a unit of the document's unit list, holding a use of it; the three counts
    // below 1 answer kStatusStyleNotHere and change nothing.
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                         Sorvex::ITaggedAccess* data, uint16_t flags) override;
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t CollectTitle(TValue* out) override;
    void UseFreeRefs(bool use, Sorvex::ITaggedAccess* data) override;
    // A copy into another document's list brings its unit along into that document's units.
    void CloneRefs(CStyle* source, TStyleClonePB* pb) override;

private:
    // The unit index the own data hold (0 for none).
    int16_t StoredUnit();

    int16_t cachedUnit = 0;
    int16_t cachedUnitsPerDiv = kRulerDefaultUnitsPerDiv;
    int16_t cachedSubDivs = kRulerDefaultSubDivs;
    int16_t cachedGridLines = kRulerDefaultGridLines;
    int32_t cachedGridSpacing = kRulerDefaultGridSpacing;
};

class CRulerDescList : public CStyleList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CRulerDescList(const CObject* owner);
    CRulerDescList(const RItem& item, TClassInstanceSize size);
    ~CRulerDescList() override;

    // Id 0 only marks the list as not filled from resources; otherwise the descriptions of the
    // 'Rule' resource are added (a damaged resource ends the filling quietly).
    void InitList(int16_t resourceId);
    // Adds the descriptions of a 'Rule' stream: the names' encoding, the count, then per
    // description its name and six 16-bit numbers (unit, units per interval, sub-steps, grid
    // fraction a / b, grid lines). A record the stream does not hold whole ends it quietly;
    // answers the number added.
    int32_t ReadDescriptions(TStream* stream);
    // A new description with its properties, for lists the program fills; answers its index.
    int32_t AddDescription(const CStr& name, int16_t unit, int16_t unitsPerDiv, int16_t subDivs,
                           int32_t gridSpacing, int16_t gridLines);
    // The description at an index (chain bits included), or null.
    CRulerDesc* DescAt(int32_t reference);

    CStyleList* InheritList() override;
    // A reference into this list that it does not hold (a new document's list starts empty and
    // inherits the home document's, while the document's rulers name description 1 by default)
    // names the description of the nearest inherited list that has it: that is brought over
    // into this list on first use, and answered there.
    int32_t ResolveStyleReference(const TValue* value, uint32_t kind) override;
    CStr* CreateDefaultName() override { return nullptr; }
    uint32_t GetInfo(int what, TStyleInfo* info) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Read or made as a cluster head, the list answers for its document's descriptions.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Lets go of the list's registrations with the document.
    void ForgetDocument(CDocument* document);
    CObject* Clone(TClonePB* pb) override;
    // A drag is accepted when it offers descriptions (the first such type).
    int32_t DropTest(IDropTypes* drag, TActaDropTestResult* result);
    // The list handed over by token: the message's direct object becomes a token for it.
    int32_t SetDataFromToken(TMessage* message, uint32_t classTag);
    // Unless forced, a description used more than once or shown by a ruler (observed) is kept
    // (kStatusRulerDescInUse); a list without descriptions throws kStatusStyleNotHere.
    int32_t DeleteStyle(int32_t index, bool force) override;
    // The descriptions the user chooses from; the plain list (variant 0) is kept and handed
    // out again.
    CIndList* AcquireUIList(uint32_t classTag, int16_t variant) override;

private:
    CIndList* uiList = nullptr; // one reference, run time only
};

// The description list of a document (or of the document an object lies in), or null.
CRulerDescList* RulerDescListOf(CObject* context);
// The document preferences' filter of a description reference (read and write through it).
int32_t RulerDescPrefFilter(class CPropertyDict* dict, int operation, uint32_t tag, TValue* value,
                            const TValue* parameter, bool flag, uint32_t key, uint32_t extra);
