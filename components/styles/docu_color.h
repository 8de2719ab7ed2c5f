// CDocuColor: one colour of a document's colour list: named or unnamed, with a colour kind
// (registration, transparent, process, spot or group), a colour value and an overprint flag.
// The entry stores each as a tagged element; the object caches them.
#pragma once

#include "components/styles/style.h"
#include "graphics/values/colour.h"

#include <cstdint>

constexpr uint32_t kCDocuColorClassTag = 0x17D5042;

// The colour a value names, as a TDirectColor; false when it names none.
bool ColorOfValue(const TValue* value, TDirectColor* out);

// Colour kinds of a document colour, held as a 16-bit number and exchanged as four-character
// codes.
constexpr int16_t kDocuColorRegistration = 0;           // 'kCER'
constexpr int16_t kDocuColorFixed = 1;                  // 'kCET': its value cannot be set
constexpr int16_t kDocuColorProcess = 2;                // 'kCEP'
constexpr int16_t kDocuColorSpot = 3;                   // 'kCES'
constexpr int16_t kDocuColorGroup = 4;                  // 'kCEp': other colours are based on it
constexpr uint32_t kCodeColorRegistration = 0x6B434552; // 'kCER'
constexpr uint32_t kCodeColorFixed = 0x6B434554;        // 'kCET'
constexpr uint32_t kCodeColorProcess = 0x6B434550;      // 'kCEP'
constexpr uint32_t kCodeColorSpot = 0x6B434553;         // 'kCES'
constexpr uint32_t kCodeColorGroup = 0x6B434570;        // 'kCEp'

// The tagged elements of a colour entry, and the colour's further properties.
constexpr uint32_t kColorPropKind = 0x17D481A;        // 16-bit kind
constexpr uint32_t kColorPropValue = 0x7D02A;         // TDirectColor, 10 bytes
constexpr uint32_t kColorPropOverprint = 0x17D486A;   // 1 byte
constexpr uint32_t kColorPropExternCount = 0x17D484A; // 32-bit; missing means 0
constexpr uint32_t kColorPropGroup = 0x17D483A;
constexpr uint32_t kColorPropExternUse = 0x17D485A;
constexpr uint32_t kColorPropModel = 0x17D487A;
constexpr uint32_t kColorPropSelf = 0x17D5042;
constexpr uint32_t kColorPropClassSet = 0x7D15A;
constexpr uint32_t kColorPropInkClassSet = 0x7D14A;
constexpr uint32_t kColorClassSetTag = 0x17D8042;
// The colour models answered for kColorPropModel.
constexpr uint32_t kColorModelCMYK = 0x17D4837;
constexpr uint32_t kColorModelLab = 0x17D4857;
constexpr uint32_t kColorModelRGB = 0x17D4827;
// The record of a changeable kind: the current code and the choices.
constexpr uint32_t kRecordTypeKindChoice = 0x37040;
constexpr uint32_t kKindChoiceCurrent = 0xA0817;
constexpr uint32_t kKindChoiceList = 0x97017;
// The colours' texts: the class title, the default group name.
constexpr int16_t kColorTextsList = 3094;
constexpr int32_t kColorTextTitle = 2;
constexpr int32_t kColorTextGroupName = 3;
// Titles in lists: icon ids by kind and the swatch's size.
constexpr int16_t kColorIconRegistration = 3340;
constexpr int16_t kColorIconFixed = 3320;
constexpr int16_t kColorIconGroup = 3318;
constexpr int16_t kColorIconSwatch = 3319;
constexpr int32_t kColorSwatchSize = 12;
// The style flag of a colour deleted while still referenced.
constexpr uint16_t kColorDeletedInUse = 0x0100;

class CDocuColor : public CStyle {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CDocuColor(const CObject* owner);

    // 'kCER' 0, 'kCET' 1, 'kCES' 3, 'kCEp' 4, every other code 2.
    static int16_t ColorKindEnum2Val(uint32_t code);
    static bool IsColorProp(uint32_t tag);

    // The cached fields, validated first (the colour points into the style).
    TDirectColor* Color();
    int16_t ColorKind();
    bool Overprint();
    // The entry's extern use count (0 without the element).
    int32_t ExternCount();

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void Initialize(CStyleList* list, int32_t index, uint16_t flags, int32_t nameIndex,
                    int32_t basedUpon) override;
    uint16_t InitializeNew(uint16_t flags, const TValue* value, const TRecord* properties,
                           TMessage* message) override;
    // An entry holds no references to other styles.
    void UseFreeRefs(bool, Sorvex::ITaggedAccess*) override {}
    // The name, or for an unnamed colour the textual form of its colour.
    CStr* Name(CStr* into) override;
    int32_t CollectTitle(TValue* out) override;
    void Invalidate(uint32_t tag, uint16_t flags) override;
    void Validate(uint16_t flags) override;
    bool IsStyleProp(uint32_t tag) const override { return IsColorProp(tag); }
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override;
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                         Sorvex::ITaggedAccess* entry, uint16_t flags) override;

    // After the list copied this colour's entry from `source` (a clone of kind 0): a colour of
    // another list takes over the source's protection and lock flags; an extern count becomes
    // 1 when the clone block marks an extern copy, else 0; the colour is invalidated.
    void ClonedFrom(CDocuColor* source, uint16_t cloneFlags);

private:
    bool Locked() const { return (StyleFlags() & kStyleLocked) != 0; }
    // The read-only status for a locked or extern-used colour, else 0.
    int32_t ReadOnlyStatus();

    TDirectColor color{kColorDocument, 0};
    int16_t kind = kDocuColorProcess;
    bool overprint = false;
};
