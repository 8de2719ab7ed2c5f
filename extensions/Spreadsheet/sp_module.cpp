/*
 * Starts the spreadsheet module, keeps its title and layout settings, and ties it to the
 * calculation module and to documents. Initialize takes the key service first, then the layout
 * metrics, then the titles, whose measured height replaces two of those metrics, and last begins
 * observing the calculation module. Changes come back through SpModuleChanged to
 * ChangedNotification, which calls the ruler invalidator if one is set. The destructor undoes the
 * observing and clears the static pointers that other code reaches the module through. Highlight
 * inks are computed on first request, and the module document records the highest sheet number in
 * its document.
 */
#include "extensions/Spreadsheet/sp_module.h"

#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/item_bytes.h"
#include "core/kernel/object.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/kernel/memory.h"
#include "core/resources/resource_dict.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/char_style_hooks.h"
#include "graphics/values/text_style_data.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The defaults of the thirteen layout metrics, in points.
constexpr double kDefaultMetrics[kSpMetricCount] = {13.0, 9.0, 2.0, 2.0, 1.0, 21.0, 2.0,
                                                    2.0,  0,   0,   2.0, 1.0, 0};
constexpr double kFixedScale = 65536.0;

// Strings of list 5501.
constexpr int32_t kStrTitleFontFamily = 1;
constexpr int32_t kStrAlphabet = 2;
constexpr int32_t kStrSecondText = 3;
// The Other strings replace their counterparts when the title font is missing.
constexpr int32_t kStrAlphabetOther = 4;
constexpr int32_t kStrSecondTextOther = 5;
// The first of three consecutive strings; LoadTitles and TitleText both count from here.
constexpr int32_t kStrFirstTitleText = 6;
// The user-interface text styles of the titles: with the title font, and without it.
constexpr int16_t kTitleStyleWithFont = 12;
constexpr int16_t kTitleStyleOther = 6;

// Highlight colours: a component below this is a dark colour.
constexpr uint16_t kLightComponent = 0x7FFF;
constexpr uint16_t kFullSaturation = 0xFFFF;
constexpr uint16_t kPaleSaturation = 0x8000;
// Sixty percent of 0xFFFF: the light colour of a dark highlight is raised to at least this value.
constexpr uint16_t kPaleLeastValue = 39321;
constexpr int32_t kDoubleTint = 0x20000;

TSpRulerInvalidator gRulerInvalidator = nullptr;

CObject* MakeSpModule() {
    return new CSpModule;
}

CObject* MakeSpModuleDocument(const RItem& item, TClassInstanceSize size) {
    return new CSpModuleDocument(item, size);
}

// Adapts the method table's plain function signature to the member function. The status passes
// through uint32_t, so a negative one is not sign-extended in a wider uintptr_t.
uintptr_t SpModuleChanged(CObject* self, uintptr_t change) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(
        static_cast<CSpModule*>(self)->ChangedNotification(nullptr, uint32_t(change))));
}

int32_t ToFixed(double points) {
    // Rounds to the nearest 1/65536 point; 13.0 becomes 851968.
    return int32_t(std::floor(points * kFixedScale + 0.5));
}

int32_t ReadInt32LE(const uint8_t* p) {
    // Built byte by byte, so neither the alignment nor the byte order of the machine matters. The
    // bytes 00 00 0D 00 give 0x000D0000, which is 13 points.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

// Hexcone model: hue as a fraction of the circle in 16.16, saturation and value 0..0xFFFF.
struct THSV {
    // Wider than 16 bits because rounding can bring the hue up to 65536, a full turn.
    int32_t hue;
    uint16_t saturation;
    uint16_t value;
};

THSV ToHSV(const TRGBColor& rgb) {
    const double r = rgb.red, g = rgb.green, b = rgb.blue;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    const double delta = high - low;
    double hue = 0;
    // Greys have no delta; hue stays 0 and the division by zero is avoided.
    if (delta > 0) {
        if (high == r)
            hue = (g - b) / delta;
        else if (high == g)
            hue = 2 + (b - r) / delta;
        else
            hue = 4 + (r - g) / delta;
        hue /= 6;
        // Reds with more blue than green come out negative and are moved up by one turn: red 1,
        // green 0, blue 0.5 gives -0.083, then 0.917.
        if (hue < 0) hue += 1;
    }
    const double saturation = high > 0 ? delta / high * 0xFFFF : 0;
    return {int32_t(std::lround(hue * kFixedScale)), uint16_t(std::lround(saturation)),
            uint16_t(high)};
}

TRGBColor FromHSV(const THSV& hsv) {
    const double v = hsv.value;
    const double s = hsv.saturation / double(0xFFFF);
    double h = hsv.hue / kFixedScale * 6;
    // A hue of 65536 gives h = 6, which is folded to 0 so that the sector stays within 0 to 5.
    if (h >= 6) h -= 6;
    const int sector = int(std::floor(h));
    const double f = h - sector;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // These are the values of sector 0; the switch replaces them for the other five. Pure blue has
    // hue 43691, so h is just above 4 and the result is (2, 0, 65535): the way there and back is
    // not exact.
    double r = v, g = t, b = p;
    switch (sector) {
    case 1:
        r = q;
        g = v;
        b = p;
        break;
    case 2:
        r = p;
        g = v;
        b = t;
        break;
    case 3:
        r = p;
        g = q;
        b = v;
        break;
    case 4:
        r = t;
        g = p;
        b = v;
        break;
    case 5:
        r = v;
        g = p;
        b = q;
        break;
    default:
        break;
    }
    auto round = [](double x) { return uint16_t(std::clamp(std::lround(x), 0L, 0xFFFFL)); };
    return {round(r), round(g), round(b)};
}

TDirectColor DirectRGB(const TRGBColor& rgb) {
    return TDirectColor(kColorRGB, rgb.red, rgb.green, rgb.blue);
}

} // namespace

TSpRulerInvalidator SetSpRulerInvalidator(TSpRulerInvalidator invalidator) {
    // The previous function is returned so that a caller can put it back; null turns the
    // notification off.
    TSpRulerInvalidator old = gRulerInvalidator;
    gRulerInvalidator = invalidator;
    return old;
}

// ---- the module ----

TClass CSpModule::sClass(kCSpModuleClassTag, kCMivoModuleClassTag, 0, &CSpModule::RegisterClass);
// Points to the module constructed last, without owning it.
CSpModule* CSpModule::sSpModule = nullptr;
IVLUnknown* CSpModule::sKeyService = nullptr;

void CSpModule::RegisterClass() {
    // The module object is never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpModule), nullptr);
    if (gConstructorList) RegisterMaker(kSpModuleConstructorTag, &MakeSpModule);
    // The returned index ties the parameter to this method, so the registration must come before
    // AddParameter.
    const int32_t p = CObject::RegisterMethod(&sClass, kMsgChanged, &SpModuleChanged);
    CObject::AddParameter(&sClass, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CSpModule::CSpModule() : CMivoModule(0) {
    sSpModule = this;
}

CSpModule::~CSpModule() {
    // Without this the calculation module would keep a pointer to a destroyed observer. It may
    // itself be gone already, hence the second test.
    if (observingCalc && CCalcModule::sCalcModule) CCalcModule::sCalcModule->RemoveObserver(this);
    // Only the current module frees the shared parsers; if a newer one has taken over sSpModule,
    // they are left to it.
    if (sSpModule == this) {
        sSpModule = nullptr;
        SpFreeRefParsers();
    }
    // The static is a plain copy of the pointer that keyService holds, so it must be cleared
    // before that member is destroyed.
    if (sKeyService == keyService.Get()) sKeyService = nullptr;
}

int32_t CSpModule::Initialize() {
    // 1. The key service of the typography extension: without it the module cannot start.
    {
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        if (!registry) ThrowError(kStatusMissing);
        keyService.Attach(
            registry->AcquireService(Sorvex::kNameAtomsServiceId, Sorvex::IID_INameAtoms));
        if (!keyService) ThrowError(kStatusMissing);
        // Set only after both checks have passed, so a failed start leaves no new pointer behind.
        sKeyService = keyService.Get();
    }
    // 2. The layout metrics.
    if (SpModuleEnded()) {
        // Null bytes make LoadLayoutMetrics take the defaults; the resource is not asked for once
        // the module has ended.
        LoadLayoutMetrics(nullptr, 0);
    } else {
        const std::vector<uint8_t> bytes = ItemBytes(TResourceDict::Get(kSpLayoutMetricsKey));
        // Has to run before LoadTitles, because it fills all the metrics and would overwrite the
        // two that ApplyTitleHeight sets.
        LoadLayoutMetrics(bytes.data(), int32_t(bytes.size()));
    }
    // 3 to 6. The title font, texts and style, and the label band from the alphabet's height.
    LoadTitles();
    // 7. Rulers follow the reference notation.
    if (CCalcModule::sCalcModule && !observingCalc) {
        CCalcModule::sCalcModule->AddObserver(this);
        observingCalc = true;
    }
    return 0;
}

void CSpModule::LoadTitles() {
    if (SpModuleEnded()) return;
    TStringList titles(kSpStrListTitles, SpModuleDomain());
    CStr family;
    titles.GetString(kStrTitleFontFamily, &family);
    // Whether the font service knows the title font by its family name.
    bool haveFont = false;
    {
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<IVLUnknown> fonts;
        if (registry)
            fonts.Attach(
                registry->AcquireService(TPX::kFontServiceId, TPX::IID_IFontInstanceCollection));
        // An empty family name is not looked up; it counts as a missing font.
        if (fonts && !family.IsEmpty()) {
            TValue name;
            name.Set(&family, kCStrClassTag);
            const uint32_t options = TPX::kNameFamily;
            TempRef<IVLUnknown> font(
                static_cast<TPX::IFontInstanceCollection*>(fonts.Get())
                    ->AcquireFontInstance(&name, &options, TPX::IID_IFontInstance));
            haveFont = font.Get() != nullptr;
        }
    }
    // The style number, alphabet and second text are picked by the same test, so they always
    // belong together.
    titleStyleNumber = haveFont ? kTitleStyleWithFont : kTitleStyleOther;
    titles.GetString(haveFont ? kStrAlphabet : kStrAlphabetOther, &alphabet);
    titles.GetString(haveFont ? kStrSecondText : kStrSecondTextOther, &secondText);
    if (gUITextStyleHandle)
        if (RStyle* style = gUITextStyleHandle(titleStyleNumber)) titleStyle = *style;
    // The height above the baseline and the digits' extent in the title style.
    if (titleStyle.Record()) {
        TCharStyleMetric metric;
        titleStyle.CharStyleMetric(&metric);
        // The metric is a 16.16 number: ApplyTitleHeight wants points, while digitAscent keeps the
        // fixed form.
        ApplyTitleHeight(metric.values[kMetricAscent] / kFixedScale);
        digitAscent = metric.values[kMetricAscent];
        digitDescent = 0;
    }
    for (int i = 0; i < 3; ++i)
        titles.GetString(kStrFirstTitleText + i, &titleTexts[i]);
}

void CSpModule::LoadLayoutMetrics(const uint8_t* bytes, int32_t size) {
    // All or nothing: data shorter than the head plus all the metrics is ignored, and every metric
    // takes its default.
    const bool present = bytes && size >= kSpMetricsHeadBytes + kSpMetricsBytes;
    for (int i = 0; i < kSpMetricCount; ++i) {
        metrics[i] = present ? ReadInt32LE(bytes + kSpMetricsHeadBytes + 4 * i)
                             : ToFixed(kDefaultMetrics[i]);
        metricFloats[i] = float(metrics[i] / kFixedScale);
    }
}

void CSpModule::ApplyTitleHeight(double height) {
    // Half-up rounding of a quarter of the height and of the height itself. For 9.4, a is 2 and b
    // is 9, so metric 0 becomes 13 and metric 2 becomes 11, each kept as both float and fixed
    // value.
    const double a = std::floor(height / 4 + 0.5);
    const double b = std::floor(height + 0.5);
    metricFloats[0] = float(b + 2 * a);
    metricFloats[2] = float(b + a);
    metrics[0] = ToFixed(b + 2 * a);
    metrics[2] = ToFixed(b + a);
}

const CStr& CSpModule::TitleText(int number) const {
    // Numbers 6 to 8 select the three texts; anything outside is clamped to the nearest, so 9
    // gives the third.
    const int i = std::clamp(number - kStrFirstTitleText, 0, 2);
    return titleTexts[i];
}

bool CSpModule::SupportsDescriptorKind(uint32_t kind) {
    return kind == kSpReferenceComponent;
}

TReferenceDesc* CSpModule::ConvertToNewDescriptor(uint8_t oldKind, const void* data, int32_t size) {
    return ConvertOldSpReference(oldKind, data, size);
}

int32_t CSpModule::CreateText(const TAddress* receiver, TReferenceDesc* desc, uint16_t language,
                              CStr* text) {
    // A missing descriptor or text counts as success and writes nothing.
    if (!desc || !text) return 0;
    // SpReadRefDesc works on a duplicate, so anything it changes in place does not reach the
    // caller's descriptor.
    TReferenceDesc* copy = TReferenceDesc::Duplicate(desc);
    TRefRange ref;
    uint16_t flags = 0;
    const uint32_t kind = SpReadRefDesc(copy, nullptr, &ref, &flags);
    Free(copy);
    // Written as the sheet writes its own cells for a receiver elsewhere.
    std::u16string out;
    // The receiver is left out here on purpose of the call's null argument; it matters only when
    // the text cannot be written and the base class takes over.
    if (!SpAppendRefText(kind, ref, flags, nullptr, (language & kTextRC) != 0, &out))
        return CMivoModule::CreateText(receiver, desc, language, text);
    text->Concat(out.c_str());
    return 0;
}

void CSpModule::MakeDescriptorNative(TReferenceDesc* desc) {
    SpSwapRefDesc(desc);
}

int32_t CSpModule::ChangedNotification(TMessage*, uint32_t change) {
    if (change == kSpPrefRCNotation && gRulerInvalidator) gRulerInvalidator();
    // Returned whether or not the change concerned the notation, so the base handling still takes
    // place.
    return kStatusPassToBase;
}

void CSpModule::MakeHiliteColors(const TColor& hilite, TDirectColor* light, TDirectColor* strong) {
    TRGBColor rgb;
    hilite.ConvertToRGB(&rgb);
    // One component below the threshold is enough. Yellow (0xFFFF, 0xFFFF, 0) counts as dark
    // because of its blue: strong stays about the same, and light becomes about (0xFFFF, 0xFFFF,
    // 0x7FFF) at half saturation.
    if (rgb.red < kLightComponent || rgb.green < kLightComponent || rgb.blue < kLightComponent) {
        const THSV hsv = ToHSV(rgb);
        *strong = DirectRGB(FromHSV({hsv.hue, kFullSaturation, hsv.value}));
        *light =
            DirectRGB(FromHSV({hsv.hue, kPaleSaturation, std::max(hsv.value, kPaleLeastValue)}));
    } else {
        *light = DirectRGB(rgb);
        *strong = DirectRGB(rgb);
        *strong *= kDoubleTint;
    }
}

void CSpModule::PrepareInks() {
    // While the flag is set the first result is reused, so a later change of the highlight colour
    // does not show in the inks.
    if (inksPrepared) return;
    TDirectColor hilite;
    kInkHilite.GetColor(&hilite);
    TDirectColor light, strong;
    MakeHiliteColors(hilite, &light, &strong);
    inks[0] = RInk(light);
    inks[1] = RInk(strong);
    inksPrepared = true;
}

void CSpModule::GetLightHiliteColor(TDirectColor* out) {
    // Must come first, since the inks are filled only on request; index 0 is the light one and
    // index 1 the strong one.
    PrepareInks();
    inks[0].GetColor(out);
}

void CSpModule::GetStrongHiliteColor(TDirectColor* out) {
    PrepareInks();
    inks[1].GetColor(out);
}

// ---- the module document ----

TClass CSpModuleDocument::sClass(kCSpModuleDocumentClassTag, kCModuleDocumentClassTag, 0,
                                 &CSpModuleDocument::RegisterClass);

void CSpModuleDocument::RegisterClass() {
    // Unlike the module, this object is stored: it gets a maker that builds it from an item, and a
    // field row for storedField.
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CSpModuleDocument), &MakeSpModuleDocument);
    gClassList->AddField(c, kSpModuleDocumentField, kTypeUInt32, 0,
                         VL_FIELD_OFFSET(CSpModuleDocument, storedField));
}

CSpModuleDocument::CSpModuleDocument(CDocument* document)
    : CModuleDocument(document, kCSpModuleClassTag) {}

CSpModuleDocument::CSpModuleDocument(const RItem& item, TClassInstanceSize size)
    : CModuleDocument(item, size) {}

bool CSpModuleDocument::MoveToCluster() {
    if (CDocument* document = Document()) {
        TValue counter;
        counter.Set(kTypeIndex, uintptr_t(uint32_t(SequenceNumber())));
        // The counter is one of the document's own properties. New sheets count on from it, so
        // a number they already took is never given back to a later one.
        if (auto* mivo = dynamic_cast<CMivoDocument*>(document)) {
            TValue taken;
            // The counter only goes up here: a stored 7 stays when this sheet is number 5, while
            // number 9 replaces it. If the property cannot be read, the number is written.
            if (mivo->GetDocuPropertyOrDefault(kDocuPropSheetCounter, &taken) == 0 &&
                int32_t(taken.payload) > SequenceNumber())
                return true;
            mivo->SetDocuProperty(kDocuPropSheetCounter, &counter);
        } else
            document->SetProperty(kDocuPropSheetCounter, &counter, nullptr);
    }
    return true;
}
