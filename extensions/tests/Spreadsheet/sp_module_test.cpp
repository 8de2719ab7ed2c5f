// The spreadsheet module linked into the test program: old reference descriptors, the highlight
// colours, the layout metrics, the module's start without the key service, the notation change,
// the module document's sheet counter, the entry points and the static registrations.
#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "core/collections/default_value.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/service_fixture.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/ind_to_coord_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/contents/sp_text_exporter.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/sp_module.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "extensions/Spreadsheet/views/border_dialog_handler.h"
#include "extensions/Spreadsheet/views/sp_coord_command.h"
#include "extensions/Spreadsheet/views/open_sp_ruler.h"
#include "extensions/Spreadsheet/views/sp_fill_down_command.h"
#include "extensions/Spreadsheet/views/sp_print_handler.h"
#include "extensions/Spreadsheet/views/sp_ruler.h"
#include "extensions/Spreadsheet/views/sp_ruler_corner.h"
#include "extensions/Spreadsheet/views/sp_sub_ruler_corner.h"
#include "extensions/Spreadsheet/views/sp_scroll_synchronizer.h"
#include "extensions/Spreadsheet/contents/sp_text_access.h"
#include "extensions/Spreadsheet/sp_registrations.h"
#include "extensions/TPX/name_atoms_startup.h"
#include "runtime/alerts/caution.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/mivo_document.h"
#include "testing/test_paths.h"

#include "extensions/tests/module_record_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Descriptors come from the kernel's allocator, so they go back through Free and not delete. The
// unique_ptr skips the deleter for null, so a refused conversion can be held in a TDescPtr as
// well.
struct TDescFree {
    void operator()(TReferenceDesc* d) const { Free(d); }
};
using TDescPtr = std::unique_ptr<TReferenceDesc, TDescFree>;

// dataSize counts bytes, so half of it is the number of 16-bit words. The words are copied out in
// the machine's own byte order, and memcpy asks for no alignment of the descriptor's data.
std::vector<int16_t> Words(const TReferenceDesc* desc) {
    std::vector<int16_t> words(desc->dataSize / 2);
    std::memcpy(words.data(), desc->GetDataPtr(), words.size() * 2);
    return words;
}

std::u16string Text(const TReferenceDesc* desc) {
    std::u16string text(desc->dataSize / 2, u'\0');
    std::memcpy(text.data(), desc->GetDataPtr(), text.size() * 2);
    return text;
}

// ---- old descriptors ----

struct TOldCase {
    const char* what;
    // The old descriptor's kind: 1 for a name, 2 for a cell, 3 for a range. Rows with 0 and 4 must
    // be refused.
    uint8_t kind;
    Bytes data;
    // Where this is false a null descriptor is expected, and the fields after it are placeholders
    // that are not compared.
    bool converts;
    uint32_t refKind;
    // In the cell and range rows a bit is set for a coordinate whose first byte has its top bit
    // clear. The first corner uses bits 0 to 2 and the second bits 3 to 5. Names get all six,
    // 0x3F.
    uint16_t flags;
    std::vector<int16_t> words; // cells and ranges
    std::u16string name;        // names
};

// Each refused row stands beside an accepted one that differs little from it. Coordinates must use
// up the data exactly: a missing byte and a byte left over both refuse the descriptor. A name
// refuses only missing data, for 0x80 followed by one spare byte still gives an empty name.
TEST(SpOldDescriptor, ConvertsNamesCellsAndRangesAndRefusesWhatDoesNotFit) {
    // Values are stored high byte first. In the first cell row 0x2A 0x05 gives the twelve bits
    // 0xA05, which is 2565, and with its sign 2565 - 4096 = -1531. A range stores start and end
    // together for each axis, but its words hold the first two ends, then the first two starts,
    // then the third pair: 1, 5, 2, 6 becomes 5, 6, 1, 2.
    const TOldCase cases[] = {
        {"a name of 0x80 alone", 1, {0x80}, false, 0, 0, {}, u""},
        {"0x80 and one byte more", 1, {0x80, 0x41}, true, kSpRefKindName, 0x3F, {}, u""},
        {"a one-byte name", 1, {0x83, 'a', 'b', 0xE9}, true, kSpRefKindName, 0x3F, {}, u"ab\u00E9"},
        {"a one-byte name cut short", 1, {0x85, 'a', 'b'}, false, 0, 0, {}, u""},
        {"a two-byte name",
         1,
         {0x00, 0x02, 0x00, 0x41, 0x01, 0x00},
         true,
         kSpRefKindName,
         0x3F,
         {},
         u"A\u0100"},
        {"a two-byte name cut short", 1, {0x00, 0x02, 0x00, 0x41, 0x01}, false, 0, 0, {}, u""},
        {"nothing at all", 1, {}, false, 0, 0, {}, u""},
        {"a cell of the three long forms",
         2,
         {0x5F, 0x9F, 0x2A, 0x05},
         true,
         kSpRefKindCell,
         0x5,
         {32700, -1, -1531},
         u""},
        {"a cell with a byte left over", 2, {0x5F, 0x9F, 0x2A, 0x05, 0x01}, false, 0, 0, {}, u""},
        {"a cell cut inside its last coordinate", 2, {0x5F, 0x9F, 0x2A}, false, 0, 0, {}, u""},
        {"a cell of two coordinates", 2, {0x81, 0x82}, false, 0, 0, {}, u""},
        {"a cell of three-byte values",
         2,
         {0x30, 0x12, 0x34, 0xB0, 0xFF, 0xFE, 0x07},
         true,
         kSpRefKindCell,
         0x5,
         {0x1234, -2, 7},
         u""},
        {"a twelve-bit value below the sign",
         2,
         {0xA7, 0xFF, 0x8F, 0x10},
         true,
         kSpRefKindCell,
         0x4,
         {0x7FF, 15, -16},
         u""},
        {"a range, ends exclusive as stored",
         3,
         {0x81, 0x05, 0x82, 0x86, 0x41, 0x41},
         true,
         kSpRefKindRange,
         0x8 | 0x4 | 0x20,
         {5, 6, 1, 2, 32700, 32700},
         u""},
        {"a range of five coordinates", 3, {0x81, 0x85, 0x82, 0x86, 0x41}, false, 0, 0, {}, u""},
        {"another kind", 4, {0x81, 0x82, 0x83}, false, 0, 0, {}, u""},
        {"kind 0", 0, {0x81, 0x82, 0x83}, false, 0, 0, {}, u""},
    };
    // One module serves all rows and is never initialized: the conversion needs neither the key
    // service nor the layout metrics.
    CSpModule module;
    for (const TOldCase& c : cases) {
        SCOPED_TRACE(c.what);
        TDescPtr desc(module.ConvertToNewDescriptor(c.kind, c.data.data(), int32_t(c.data.size())));
        // The assertion ends the whole test when a row converts unexpectedly or fails to, so after
        // it a null descriptor can only belong to a row that expects one.
        ASSERT_EQ(desc != nullptr, c.converts);
        if (!desc) continue;
        // The two fields are easily confused: kind names the component the reference belongs to,
        // while dataType tells a name, a cell and a range apart.
        EXPECT_EQ(desc->kind, kSpReferenceComponent);
        EXPECT_EQ(desc->dataType, c.refKind);
        EXPECT_EQ(desc->flags, c.flags);
        if (c.refKind == kSpRefKindName) {
            EXPECT_EQ(Text(desc.get()), c.name);
        } else {
            EXPECT_EQ(Words(desc.get()), c.words);
        }
    }
    // A null pointer is refused even when the length claims three bytes, so the length alone must
    // not lead to a read.
    EXPECT_EQ(module.ConvertToNewDescriptor(2, nullptr, 3), nullptr);
}

// Follows one range descriptor from its making through a simulated change of byte order and back,
// so the later steps depend on the state the earlier ones leave in r.
TEST(SpOldDescriptor, MakesCellAndRangeDescriptorsAndSwapsForeignOnes) {
    const int16_t cell[3] = {3, 4, 1};
    const int16_t range[6] = {5, 6, 1, 2, 1, 2};
    EXPECT_EQ(MakeSpReferenceDesc(nullptr, nullptr, 0x3F), nullptr);
    // With both a cell and a range given, the cell wins and the range is ignored. Passing null for
    // the cell, as below, is what selects the range.
    TDescPtr c(MakeSpReferenceDesc(cell, range, 0x3F));
    EXPECT_EQ(c->dataType, kSpRefKindCell);
    // Of the flags 0x3F the bits 0x08 and 0x10 are dropped, which leaves 0x27. The bit 0x20 stays
    // even for a cell.
    EXPECT_EQ(c->flags, 0x27); // a cell has no second corner
    EXPECT_EQ(Words(c.get()), (std::vector<int16_t>{3, 4, 1}));
    TDescPtr r(MakeSpReferenceDesc(nullptr, range, 0x3F));
    EXPECT_EQ(r->dataType, kSpRefKindRange);
    EXPECT_EQ(r->flags, 0x3F);
    // Six coordinates of two bytes each.
    EXPECT_EQ(r->dataSize, 12);

    // Written on a machine of the other byte order: the same coordinates after the swap.
    uint8_t* data = r->GetDataPtr();
    // Exchanges the two bytes of every word, so 5 (0x0005) now reads as 0x0500, 1280. The flag set
    // after the loop is what tells the module that the data needs swapping.
    for (int i = 0; i < 6; ++i)
        std::swap(data[2 * i], data[2 * i + 1]);
    r->flags |= kRefDescOtherByteOrder;
    CSpModule module;
    module.MakeDescriptorNative(r.get());
    EXPECT_EQ(Words(r.get()), (std::vector<int16_t>{5, 6, 1, 2, 1, 2}));
    EXPECT_EQ(r->flags, 0x3F);
    // The first call cleared the byte order flag along with swapping the data. Were the flag left
    // set, this second call would swap the words back into the foreign order.
    module.MakeDescriptorNative(r.get()); // nothing more to do
    EXPECT_EQ(Words(r.get()), (std::vector<int16_t>{5, 6, 1, 2, 1, 2}));
    EXPECT_TRUE(module.SupportsDescriptorKind(0x1645042));
    EXPECT_FALSE(module.SupportsDescriptorKind(0x1453042));
}

// ---- highlight colours ----

TRGBColor RGBOf(const TDirectColor& colour) {
    // Comparing RGB components lets colours be checked however TDirectColor holds them inside.
    TRGBColor rgb;
    colour.ConvertToRGB(&rgb);
    return rgb;
}

// The hue is kept in 16.16: a component comes back within a few units.
void ExpectNear(const TRGBColor& got, const TRGBColor& want) {
    EXPECT_NEAR(got.red, want.red, 4);
    EXPECT_NEAR(got.green, want.green, 4);
    EXPECT_NEAR(got.blue, want.blue, 4);
}

// A colour counts as dark as soon as one component lies below 0x7FFF, even if the others are full:
// the last row of the table has 0x7FFE in blue, the pale colour further down 0x7FFF in green. The
// two stand on either side of the bound and must take different paths.
TEST(SpHiliteColors, DarkColoursGoByHueLightOnesAreKeptAndDoubled) {
    struct TCase {
        const char* what;
        TRGBColor hilite;
        TRGBColor light;
        TRGBColor strong;
    };
    // Pale: saturation 0x8000, value at least 39321; full: saturation 0xFFFF, the same value.
    const TCase dark[] = {
        {"dark red", {0x8000, 0, 0}, {39321, 19660, 19660}, {0x8000, 0, 0}},
        {"grey-blue", {0x4000, 0x4000, 0x8000}, {19660, 19660, 39321}, {0, 0, 0x8000}},
        {"bright green", {0x3333, 0xCCCC, 0x3333}, {26214, 52428, 26214}, {0, 0xCCCC, 0}},
        {"one component just below the bound",
         {0xFFFF, 0xFFFF, 0x7FFE},
         {0xFFFF, 0xFFFF, 32768},
         {0xFFFF, 0xFFFF, 0}},
    };
    for (const TCase& c : dark) {
        SCOPED_TRACE(c.what);
        TDirectColor light, strong;
        // The function is static and works from its argument alone, so these rows need no module
        // and no system highlight.
        CSpModule::MakeHiliteColors(
            TDirectColor(kColorRGB, c.hilite.red, c.hilite.green, c.hilite.blue), &light, &strong);
        ExpectNear(RGBOf(light), c.light);
        ExpectNear(RGBOf(strong), c.strong);
    }
    // Every component from 0x7FFF up: the colour itself, and the colour doubled.
    const TDirectColor pale(kColorRGB, 0xFFFF, 0x7FFF, 0x9000);
    TDirectColor light, strong;
    CSpModule::MakeHiliteColors(pale, &light, &strong);
    ExpectNear(RGBOf(light), {0xFFFF, 0x7FFF, 0x9000});
    TDirectColor doubled = pale;
    // The factor is 16.16, so 0x20000 is 2.0. The expected colour comes from the same operator, so
    // the test does not lay down how a component that passes 0xFFFF when doubled is treated.
    doubled *= 0x20000;
    ExpectNear(RGBOf(strong), RGBOf(doubled));
}

// The system highlight differs between machines, so the expected inks are worked out from it here
// with the static function and not written as numbers. The module has them without Initialize
// having run.
TEST(SpHiliteColors, TheModuleMakesItsInksOnceFromTheSystemHighlight) {
    TDirectColor hilite;
    kInkHilite.GetColor(&hilite);
    TDirectColor wantLight, wantStrong;
    CSpModule::MakeHiliteColors(hilite, &wantLight, &wantStrong);
    CSpModule module;
    TDirectColor light, strong;
    module.GetLightHiliteColor(&light);
    module.GetStrongHiliteColor(&strong);
    ExpectNear(RGBOf(light), RGBOf(wantLight));
    ExpectNear(RGBOf(strong), RGBOf(wantStrong));
}

// ---- layout metrics ----

constexpr double kDefaults[kSpMetricCount] = {13, 9, 2, 2, 1, 21, 2, 2, 0, 0, 2, 1, 0};

// Metric gives 16.16 fixed point and MetricFloat the same quantity as a float: the default 13 must
// come back as 851968 and as 13.0.
void ExpectDefaults(const CSpModule& module) {
    for (int i = 0; i < kSpMetricCount; ++i) {
        EXPECT_EQ(module.Metric(i), int32_t(kDefaults[i] * 65536)) << i;
        EXPECT_FLOAT_EQ(module.MetricFloat(i), float(kDefaults[i])) << i;
    }
}

// The three loads run on one module in turn, so each must replace all that the one before it left.
TEST(SpLayoutMetrics, TheResourceGivesThemElseTheDefaults) {
    CSpModule module;
    module.LoadLayoutMetrics(nullptr, 0);
    ExpectDefaults(module);

    // The resource is a two-byte head holding 13, followed by four bytes for each metric,
    // everything low byte first.
    Bytes resource = {13, 0};
    for (int i = 0; i < kSpMetricCount; ++i) {
        // The added i makes the low bits differ as well, so a wrong byte order or a shifted start
        // shows. For i = 2 the value is 0x18002, stored as 02 80 01 00, which is a little over
        // 1.5.
        const int32_t v = (i + 1) * 0x8000 + i; // a distinct 16.16 value each
        for (int b = 0; b < 4; ++b)
            resource.push_back(uint8_t(uint32_t(v) >> (8 * b)));
    }
    module.LoadLayoutMetrics(resource.data(), int32_t(resource.size()));
    for (int i = 0; i < kSpMetricCount; ++i) {
        EXPECT_EQ(module.Metric(i), (i + 1) * 0x8000 + i) << i;
        EXPECT_FLOAT_EQ(module.MetricFloat(i), float(((i + 1) * 0x8000 + i) / 65536.0)) << i;
    }
    // A resource one byte short is not read past its end: the defaults stand.
    module.LoadLayoutMetrics(resource.data(), int32_t(resource.size()) - 1);
    ExpectDefaults(module);
}

// For the height 10.3, A = floor(3.075) = 3 and B = floor(10.8) = 10, so the band is 16 and the
// baseline 13. At 6.0, H / 4 + 0.5 is exactly 2, which gives A = 2.
TEST(SpLayoutMetrics, TheLabelBandAndBaselineFollowTheAlphabetsHeight) {
    struct TCase {
        double height;
        double band;     // B + 2A
        double baseline; // B + A
    };
    // A = floor(H / 4 + 0.5), B = floor(H + 0.5).
    const TCase cases[] = {{10.3, 16, 13}, {9.0, 13, 11}, {7.5, 12, 10},
                           {6.0, 10, 8},   {0.0, 0, 0},   {11.49, 17, 14}};
    CSpModule module;
    module.LoadLayoutMetrics(nullptr, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.height);
        // The heights are applied one after another to the same module. The result must depend on
        // the height alone: after 0.0 has set band and baseline to 0, the height 11.49 still gives
        // 17 and 14.
        module.ApplyTitleHeight(c.height);
        EXPECT_FLOAT_EQ(module.MetricFloat(0), float(c.band));
        EXPECT_FLOAT_EQ(module.MetricFloat(2), float(c.baseline));
        EXPECT_EQ(module.Metric(0), int32_t(c.band * 65536));
        EXPECT_EQ(module.Metric(2), int32_t(c.baseline * 65536));
        EXPECT_EQ(module.Metric(1), 9 * 65536); // the others stay
    }
}

// ---- start-up and the key service ----

TEST(SpModuleStart, WithoutTheKeyServiceInitializeFailsWithItTheModuleKeepsIt) {
    // Declared first in the test, so it is destroyed last, after the modules and the start-up
    // actions that work while it stands.
    TProgramRegistrySetAside aside; // a registry without the program's name table
    {
        CSpModule module;
        // Kernel exceptions are thrown as pointers, so they are caught by pointer and the handler
        // has to release the object when it is done with it.
        try {
            module.Initialize();
            ADD_FAILURE() << "started without the key service";
        } catch (CException* e) {
            auto* error = dynamic_cast<CErrorException*>(e);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->ErrorCode(), kStatusMissing);
            e->Release();
        }
        // The failed start does not take back sSpModule; the pointer is cleared only when the
        // module is destroyed at the end of this block.
        EXPECT_EQ(CSpModule::sSpModule, &module);
    }
    EXPECT_EQ(CSpModule::sSpModule, nullptr);

    // The typography module's start-up action registers the table; the module starts.
    TTPXNameAtomsStartupAction action;
    ASSERT_TRUE(action.DoStartup());
    ASSERT_NE(action.Registered(), nullptr);
    {
        CSpModule module;
        EXPECT_EQ(module.Initialize(), 0);
        EXPECT_NE(CSpModule::sKeyService, nullptr);
        // The key service is the registered name table: keys become the same atoms.
        TempRef<Sorvex::INameAtoms> names(static_cast<Sorvex::INameAtoms*>(
            Sorvex::AcquireProgramNameAtoms(Sorvex::IID_INameAtoms)));
        ASSERT_TRUE(names);
        // An atom made through the module's service is then looked up through the registry's.
        // Finding the same number shows that both pointers lead to one table.
        auto* key = static_cast<Sorvex::INameAtoms*>(CSpModule::sKeyService);
        const uint32_t zoom = key->Atomize("Zoom");
        EXPECT_NE(zoom, 0u);
        EXPECT_EQ(names->Lookup("Zoom"), zoom);
        // No layout resource in the test program: the defaults.
        EXPECT_EQ(module.Metric(5), 21 * 65536);
    }
    // Destroying the module also gives up its key service, before the action takes the table down.
    EXPECT_EQ(CSpModule::sKeyService, nullptr);
    // A second action finds the table there and leaves it.
    TTPXNameAtomsStartupAction second;
    // Finding the table already there is a success, not a failure. Registered() stays null, which
    // marks that this action put nothing in place.
    EXPECT_TRUE(second.DoStartup());
    EXPECT_EQ(second.Registered(), nullptr);
    second.DoShutdown(true);
    action.DoShutdown(true);
    EXPECT_EQ(action.Registered(), nullptr);
}

// ---- the notation change ----

int gRulerMarks = 0;

// Installs a counting invalidator for the life of the object and puts the former one back at the
// end, even when an assertion leaves the test early. The count is a global because the lambda
// captures nothing. It is set to zero in the constructor, so every test starts afresh.
class TRulerInvalidatorSet {
public:
    TRulerInvalidatorSet() : old(SetSpRulerInvalidator([] { ++gRulerMarks; })) { gRulerMarks = 0; }
    ~TRulerInvalidatorSet() { SetSpRulerInvalidator(old); }

private:
    TSpRulerInvalidator old;
};

TEST(SpModuleNotation, TheR1C1PreferenceReMarksRulersEveryChangePassesOn) {
    TRulerInvalidatorSet invalidator;
    CSpModule module;
    struct TCase {
        uint32_t change;
        int marks;
    };
    for (const TCase c :
         {TCase{0x145A0CA, 1}, TCase{0xB881A, 0}, TCase{0, 0}, TCase{0x145A0BA, 0}}) {
        gRulerMarks = 0;
        // The returned value is the same for the notation change, for other changes and for 0.
        // Only the number of ruler marks tells them apart.
        EXPECT_EQ(module.ChangedNotification(nullptr, c.change), 0x3B018);
        EXPECT_EQ(gRulerMarks, c.marks) << std::hex << c.change;
    }
    // With no invalidator installed the notation change must still be answered and not call
    // through null. The guard's destructor puts the former invalidator back afterwards.
    SetSpRulerInvalidator(nullptr);
    EXPECT_EQ(module.ChangedNotification(nullptr, 0x145A0CA), 0x3B018);
}

class SpModuleObserverTest : public KernelTest {};

TEST_F(SpModuleObserverTest, TheStartedModuleHearsTheCalculationModulesNotationChange) {
    TRulerInvalidatorSet invalidator;
    // The calculation module is created first, and its constructor publishes it in sCalcModule, so
    // it is in place when the spreadsheet module starts.
    TempRef<CCalcModule> calc(new CCalcModule);
    ASSERT_EQ(CCalcModule::sCalcModule, calc.Get());
    TempRef<CSpModule> module(new CSpModule);
    ASSERT_EQ(module->Initialize(), 0);
    calc->Changed(kSpPrefRCNotation, false);
    EXPECT_EQ(gRulerMarks, 1);
    // A change that has nothing to do with the notation leaves the count at 1.
    calc->Changed(0xB881A, false);
    EXPECT_EQ(gRulerMarks, 1);
    // A module that is gone hears nothing more.
    module.Clear();
    calc->Changed(kSpPrefRCNotation, false);
    EXPECT_EQ(gRulerMarks, 1);
}

// ---- the module document ----

class SpModuleDocumentTest : public KernelTest {};

TEST_F(SpModuleDocumentTest, MoveToClusterStoresTheSequenceNumberInTheSheetCounter) {
    TempRef<CMivoDocument> document(new CMivoDocument);
    // Works on the document through a plain pointer. The reference is declared before it and so
    // outlives it.
    CSpModuleDocument module(document.Get());
    EXPECT_EQ(module.ModuleKind(), kCSpModuleClassTag);
    // Two numbers are drawn first, so the counter has moved on from its starting state before it
    // is stored.
    module.GetNextSequenzNumber();
    module.GetNextSequenzNumber();
    const int32_t number = module.SequenceNumber();
    EXPECT_TRUE(module.MoveToCluster());
    TValue counter;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(0x16452EA, &counter), 0);
    // The call above would also succeed with a default. This shows that the document itself now
    // holds the property.
    EXPECT_TRUE(document->HasOwnDocuProperty(0x16452EA));
    EXPECT_EQ(counter.typeId, kTypeIndex);
    EXPECT_EQ(int32_t(counter.payload), number);
    // Without a document there is nothing to store into.
    CSpModuleDocument alone(nullptr);
    // Having no document is not an error: the move reports success and stores nothing.
    EXPECT_TRUE(alone.MoveToCluster());
}

// ---- the module's resources ----

// The cautions of list 5500 in the module's own resource file, read in English: every entry
// up to the removal's warning (5) is well formed, the large and the cut merged cells (1 and 3),
// the question for the merged cells of a sort (4) and the removal have their texts, the ones
// not written yet (2, 6 and 7) stay silent.
TEST(SpModuleResources, TheCautionsOfMergedCellsRemovalsAndTitlesHaveTheirTextsTheOthersAreSilent) {
    // The texts compared below are the English ones, so the language is pinned before any resource
    // is read. The inner block closes the domains before the pin is changed again at the end.
    PinUILanguage("EN");
    {
        TTestDomainList domains(TestBuildPath("program/Resources"));
        CDomain* domain = domains.Add("Spreadsheet");
        TCaution unused;
        ASSERT_TRUE(unused.Load(5500, 6, domain));
        EXPECT_TRUE(unused.Flags() & kCautionSilent);
        struct Written {
            int32_t n;
            // The text as it stands in the resource: ^0 is still in place because nothing has been
            // put in for it yet.
            const char* text;
            const char* first;
        };
        for (const Written& w :
             {Written{1, "^0 cells are merged into one cell. Continue?", "Merge"},
              Written{2, "^0 cells change their type. Continue?", "Continue"},
              Written{7, "The merged cells do not fit this area. Fill the contents only?", "Fill"},
              Written{3, "^0 merged cells are cut apart by this change. Continue?", "Continue"},
              Written{8, "^0 title rows or columns take much of every page and view. Continue?",
                      "Continue"}}) {
            TCaution caution;
            ASSERT_TRUE(caution.Load(5500, w.n, domain)) << w.n;
            EXPECT_FALSE(caution.Flags() & kCautionSilent) << w.n;
            EXPECT_EQ(caution.Text().ToUTF8(), w.text);
            EXPECT_EQ(caution.FirstButton().ToUTF8(), w.first);
            EXPECT_EQ(caution.SecondButton().ToUTF8(), "Cancel");
        }
        TCaution sorted;
        ASSERT_TRUE(sorted.Load(5500, 4, domain));
        EXPECT_FALSE(sorted.Flags() & kCautionSilent);
        EXPECT_EQ(sorted.FirstButton().ToUTF8(), "Move");
        // This caution offers two ways to go on, so unlike the others its second button is not
        // Cancel.
        EXPECT_EQ(sorted.SecondButton().ToUTF8(), "Keep in Place");
        TCaution planes;
        ASSERT_TRUE(planes.Load(5500, 5, domain));
        EXPECT_FALSE(planes.Flags() & kCautionSilent);
        EXPECT_EQ(planes.Text().ToUTF8(), "Cells on other planes are removed too. Continue?");
        EXPECT_EQ(planes.FirstButton().ToUTF8(), "Continue");
        EXPECT_EQ(planes.SecondButton().ToUTF8(), "Cancel");
        TCaution beyond;
        // Load reports a number beyond the list by returning false, whereas a silent entry such as
        // 6 loads and only carries the flag.
        EXPECT_FALSE(beyond.Load(5500, 9, domain));
    }
    PinUILanguage("");
}

// ---- the entry points ----

TEST(SpModuleEntry, InitKeepsTheDomainTermLeavesTheValueOne) {
    // The domain is global to the test program. It is kept here and handed back by the last line,
    // which is always reached because the checks between are EXPECTs and do not leave the test.
    CDomain* const before = SpModuleDomain();
    // An address that is only stored and compared. Init must not follow it, for nothing lies
    // behind it.
    auto* domain = reinterpret_cast<CDomain*>(uintptr_t(0x1000));
    EXPECT_EQ(__QuibExtInit(domain), domain);
    EXPECT_EQ(SpModuleDomain(), domain);
    EXPECT_FALSE(SpModuleEnded());
    __QuibExtTerm();
    // The value 1 marks the ended module and is no real domain, so code that reads resources has
    // to ask SpModuleEnded or compare with it first.
    EXPECT_EQ(SpModuleDomain(), reinterpret_cast<CDomain*>(uintptr_t(1)));
    EXPECT_TRUE(SpModuleEnded());
    // After the end the module reads no resources through the marker: the defaults stand.
    CSpModule module;
    module.Initialize();
    EXPECT_EQ(module.Metric(0), 13 * 65536);
    __QuibExtInit(before);
}

// ---- registrations ----

class SpRegistrationTest : public KernelTest {};

// Comparing with the address of a class's own sClass proves that the record found by the tag is
// that very object and not a second one with the same tag.
TEST_F(SpRegistrationTest, EveryRecordIsLinkedOnceWithItsBaseAndFlags) {
    ExpectTableRecordsLinkedOnce(SpClassTable(), SpStructTable());
    // The module, its document and the data model's lists hold their own records; the others
    // wait here.
    EXPECT_EQ(SpClassTable().size(), 50u);
    EXPECT_EQ(SpAwaitingClasses().size(), 0u);
    // The border panel's handler and the size command hold their own.
    EXPECT_EQ(TStruct::FindClassInfo(kCSpCoordCommandClassTag), &CSpCoordCommand::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCBorderDialogHandlerClassTag), &CBorderDialogHandler::sClass);
    // The matrix lists' base and the border lists hold theirs.
    EXPECT_EQ(TStruct::FindClassInfo(kCSpNewMatrixListClassTag), &CSpNewMatrixList::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCSpMatrixBorderListClassTag), &CSpMatrixBorderList::sClass);
    // So do the data objects that interpret the matrices' records.
    EXPECT_EQ(TStruct::FindClassInfo(kCSpMatrixDataObjectClassTag), &CSpMatrixDataObject::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCSpMatrixCellStyleObjectClassTag),
              &CSpMatrixCellStyleObject::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCSpMatrixBgStyleObjectClassTag),
              &CSpMatrixBgStyleObject::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCSpMatrixBorderObjectClassTag),
              &CSpMatrixBorderObject::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCIndToCoordListClassTag), &CIndToCoordList::sClass);
    // The window's rulers and their corner hold theirs.
    EXPECT_EQ(TStruct::FindClassInfo(kCOpenSpRulerClassTag), &COpenSpRuler::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCSpRulerCornerClassTag), &CSpRulerCorner::sClass);
    // So do the strips of a sheet in a layout and their corner.
    EXPECT_EQ(TStruct::FindClassInfo(kCSpRulerClassTag), &CSpRuler::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCSpSubRulerCornerClassTag), &CSpSubRulerCorner::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCSpTextExporterClassTag), &CSpTextExporter::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCSpFillDownCommandClassTag), &CSpFillDownCommand::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCSpModuleClassTag), &CSpModule::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCSpTextAccessClassTag), &CSpTextAccess::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCSpPrintHandlerClassTag), &CSpPrintHandler::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCSpModuleDocumentClassTag), &CSpModuleDocument::sClass);
    // Bases inside the module, whatever the link order.
    EXPECT_EQ(TStruct::FindClassInfo(0x164E842)->base, TStruct::FindClassInfo(0x1645042));
    EXPECT_EQ(TStruct::FindClassInfo(0x164A042)->base, TStruct::FindClassInfo(0x1648842));
    EXPECT_EQ(TStruct::FindClassInfo(0x1659840)->base, TStruct::FindClassInfo(0x1659040));
    // The module on the program's module base, made by its constructor tag.
    EXPECT_EQ(TStruct::FindClassInfo(0x1644042)->base, TStruct::FindClassInfo(0x1450842));
    TGenericFunction make = nullptr;
    // FindConstructor gives a number above 0 when the tag is known and fills in the function, and
    // 0 when it is not. Constructors go by a tag of their own: the class tag finds none, as the
    // last line checks.
    ASSERT_GT(gConstructorList->FindConstructor(kSpModuleConstructorTag, &make), 0);
    // The list holds a generic function type. It must be cast back to the real signature before
    // the call, since calling through another type is undefined.
    CObject* made = reinterpret_cast<CObject* (*)()>(make)();
    EXPECT_EQ(made->Class()->tag, kCSpModuleClassTag);
    made->Release();
    EXPECT_EQ(gConstructorList->FindConstructor(kCSpModuleClassTag), 0);
}

TEST(SpRegistrations, DefaultsStandInTheirGroups) {
    for (const TSpDefaultRow& row : SpDefaultTable()) {
        SCOPED_TRACE(std::to_string(row.property));
        // Whatever is neither kUI nor kDocument is looked for in the global group.
        TDefaultGroup& group = row.group == TSpDefaultGroup::kUI         ? gUIDefaults
                               : row.group == TSpDefaultGroup::kDocument ? gDocumentDefaults
                                                                         : gGlobalDefaults;
        TDefaultValue* found = group.FindDefault(row.property);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->Type(), row.type);
        // A value of this type takes 8 bytes, so Data() holds the address of a double and not the
        // value itself. Comparing it with row.value would mean nothing, so the number is copied
        // out and must be 2.0.
        if (row.type == 0x45840) {
            ASSERT_EQ(found->Size(), 8);
            double step = 0;
            std::memcpy(&step, reinterpret_cast<const void*>(found->Data()), 8);
            EXPECT_EQ(step, 2.0);
        } else {
            EXPECT_EQ(found->Data(), row.value);
        }
    }
    // Named values as they stand.
    EXPECT_EQ(gUIDefaults.FindDefault(0x1645247)->Data(), 0x66644164u);       // "fdAd"
    EXPECT_EQ(gDocumentDefaults.FindDefault(0x16450EA)->Data(), 0x5069536Fu); // "PiSo"
    EXPECT_EQ(gGlobalDefaults.FindDefault(0x164531A)->Data(), 1u);
    // A row added to or taken from the table has to be matched here.
    EXPECT_EQ(SpDefaultTable().size(), 24u);
}

// Compares two elements through the filter found by its tag.
uint16_t Compare(uint32_t tag, Bytes a, Bytes b) {
    TListFilter filter = CList::LookupFilter(tag);
    EXPECT_NE(filter, nullptr);
    // EXPECT_NE records the failure but goes on, so the null filter is stopped here. The 0
    // returned is none of the orders the table expects, so the row fails too.
    if (!filter) return 0;
    // The elements are passed through handles, pointers to pointers. a and b are copies belonging
    // to this call, so the bytes stay valid while the filter runs.
    THandle ha(a.data()), hb(b.data());
    TListCompareFilterData data;
    data.code = kFilterCompare;
    data.first = {&ha, int32_t(a.size()), 0};
    data.second = {&hb, int32_t(b.size()), 0};
    EXPECT_TRUE(filter(reinterpret_cast<TListFilterData*>(&data)));
    // The order comes back as 1 for equal, 2 when the first element sorts before the second and 4
    // when it sorts after.
    return data.result;
}

// Builds an entry of 12 bytes: the kind in byte 0, then the two words at offsets 2 and 4. The
// filter compares in that order, so a later field counts only when the earlier ones are equal.
Bytes TitleEntry(uint8_t kind, int16_t first, int16_t second) {
    Bytes e(12, 0);
    e[0] = kind;
    e[1] = 0x77; // not compared
    std::memcpy(&e[2], &first, 2);
    std::memcpy(&e[4], &second, 2);
    return e;
}

// The index lies at offset 6, which is not aligned for four bytes, hence the memcpy. The filler is
// the same in every element, so a filter that looked only at other bytes would find all cells
// equal.
Bytes SavedCell(int32_t index) {
    Bytes e(16, 0xAB);
    std::memcpy(&e[6], &index, 4);
    return e;
}

TEST(SpRegistrations, ListFiltersOrderTheirElements) {
    struct TCase {
        uint32_t tag;
        Bytes a, b;
        uint16_t order;
    };
    // The rows with 200 and -3 fix the signs. Read as a signed byte, 200 would be -56 and sort
    // before 2; read as an unsigned word, -3 would be 65533 and sort after 2.
    const TCase cases[] = {
        {kSpViewTitleFilter, TitleEntry(1, 5, 5), TitleEntry(2, 0, 0), 2},
        {kSpViewTitleFilter, TitleEntry(200, 0, 0), TitleEntry(2, 9, 9), 4}, // unsigned byte
        {kSpViewTitleFilter, TitleEntry(1, -3, 9), TitleEntry(1, 2, 0), 2},  // signed words
        {kSpViewTitleFilter, TitleEntry(1, 2, -1), TitleEntry(1, 2, -2), 4},
        {kSpViewTitleFilter, TitleEntry(1, 2, 3), TitleEntry(1, 2, 3), 1},
        {kSpSavedCellFilter, SavedCell(-1), SavedCell(1), 2},
        {kSpSavedCellFilter, SavedCell(70000), SavedCell(69999), 4},
        {kSpSavedCellFilter, SavedCell(12), SavedCell(12), 1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Compare(c.tag, c.a, c.b), c.order);
    // A short element is not read past its end.
    EXPECT_EQ(Compare(kSpSavedCellFilter, Bytes(4, 0xFF), SavedCell(0)), 1);
    // Other operations are left to the list.
    TListFilterData other;
    // Only the code is filled in, so a filter has to look at it before touching any other field.
    // Returning false hands the operation back to the list.
    other.code = kFilterGetElementProperty;
    EXPECT_FALSE(SpViewTitleFilter(&other));
    EXPECT_FALSE(SpSavedCellFilter(&other));
}

TEST(SpRegistrations, TheTranslucentInkIsEmptyUntilAViewColoursIt) {
    // Holds as long as no test before it in the same program has coloured the ink.
    EXPECT_EQ(SpTranslucentInk().UseCount(), 0);
}

} // namespace
