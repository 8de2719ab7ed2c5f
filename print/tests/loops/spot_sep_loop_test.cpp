// The separation loop: the plates it steps through for a document's colours (process plates,
// spot inks and mixtures of them, only process or only black and spots), and what it tells the
// page focus of each plate.
#include "print/tests/job/print_job_fixture.h"

#include "core/kernel/interfaces.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "print/handlers/mivo_print_handler.h"
#include "print/loops/spot_sep_loop.h"
#include "print/postscript/ps_std_insertions.h"

#include <map>
#include <string>
#include <vector>

namespace {

// A colour of the stand-in list: a process plate (-1 to -4), a spot ink, a mixture of inks, or
// a colour with no separation value (neither).
struct TColour {
    std::u16string name;
    // Zero means the colour is no process plate. A value other than zero wins over the inks,
    // because GetProperty tests it first.
    int32_t process = 0;
    std::vector<std::u16string> inks;
};

// Stands in for a document's colour list. A question without a parameter is about the list as a
// whole, one with a parameter is about the colour at that index, and the answer's type tells what
// kind of separation the colour has.
class TColourList : public CObject {
public:
    explicit TColourList(std::vector<TColour> colours) : colours(std::move(colours)) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (!parameter) {
            if (tag != kPropColourCount) return CObject::GetProperty(tag, out, parameter, flag);
            out->Set(kTypeIndex, static_cast<uintptr_t>(colours.size()));
            return 0;
        }
        // Indexes count from 1. With seven colours 1 to 7 are answered, while 0 and 8 are refused
        // before the subtraction below could reach outside the vector.
        const auto i = static_cast<int32_t>(parameter->GetIndex());
        if (i < 1 || i > static_cast<int32_t>(colours.size())) return kStatusRefused;
        const TColour& c = colours[static_cast<size_t>(i - 1)];
        if (tag == kPropColourName) {
            // The Release below gives up the reference that came with new, so afterwards the text
            // lives only as long as the value in out holds it. The other objects made in this
            // method are handed over in the same way.
            CStr* text = new CStr(c.name.c_str());
            out->AddToList(text, kCStrClassTag, true);
            text->Release();
            return 0;
        }
        if (tag != kPropColourSeparation) return kStatusRefused;
        // The loop under test tells the four kinds apart by the type of the answer: a plate number
        // for Cyan, a single string for Gold with its one ink, a string list for Duo with its two,
        // and a boolean for Plain red.
        if (c.process != 0) {
            // Going through uint32_t first keeps the value within 32 bits: -1 is stored as
            // 0xFFFFFFFF. A direct cast to a 64-bit uintptr_t would extend the sign into the upper
            // half.
            out->Set(kTypeProcessPlate, static_cast<uintptr_t>(static_cast<uint32_t>(c.process)));
        } else if (c.inks.size() == 1) {
            CStr* text = new CStr(c.inks.front().c_str());
            out->AddToList(text, kCStrClassTag, true);
            text->Release();
        } else if (!c.inks.empty()) {
            auto* list = new CStrList();
            // Inserting before Count() + 1 appends, so the inks keep the order they have in the
            // colour: for Duo, PANTONE 871 C at 1 and Varnish at 2.
            for (const std::u16string& ink : c.inks)
                list->InsertBefore(list->Count() + 1, CStr(ink.c_str()));
            out->AddToList(list, kCStrListClassTag, true);
            list->Release();
        } else {
            out->Set(kTypeBoolean, 1u);
        }
        return 0;
    }

private:
    std::vector<TColour> colours;
};

// What a page focus hears of its plate.
class TPlateFocus : public IVLProperty {
public:
    // Only the property interface is offered. The pointer is handed out without counting a
    // reference, which fits AddRef and Release below.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IVLProperty) return nullptr;
        return this;
    }
    // The tests create the focus on the stack, so its life is that of its scope and no count may
    // ever delete it. Whoever is given its address must be done with it before that scope ends.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    int32_t GetProperty(uint32_t, TValue*, const TValue*, bool) override { return kStatusRefused; }
    // Turns each value into text, whatever its type, so that the tests can compare everything they
    // heard as plain strings.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        std::u16string text;
        // Objects are looked at first, since the type tests further down are for values without
        // one. Whatever matches none of them is read as a boolean, so a new kind of value needs a
        // branch of its own here.
        if (CObject* object = value->ObjectPayload()) {
            if (object->IsA(kCStrListClassTag)) {
                auto* list = static_cast<CStrList*>(object);
                for (int32_t n = 1; n <= list->Count(); ++n) {
                    TempRef<CStr> name(list->GetAt(n, nullptr));
                    // An entry that gives no string adds empty text but keeps its plus sign, so a
                    // gap in a list shows in the comparison.
                    text += (n > 1 ? u"+" : u"") + (name ? name->ToUTF16() : u"");
                }
            } else if (object->IsA(kCStrClassTag)) {
                text = static_cast<CStr*>(object)->ToUTF16();
            }
        } else if (value->Type() == kTypeDouble) {
            // The cast cuts off the fraction: a frequency of 94.8683 is heard as 94, and an angle
            // of 22.5 would be heard as 22. Expected values have to be written that way.
            const std::string number = std::to_string(static_cast<int>(value->GetDouble()));
            text = std::u16string(number.begin(), number.end());
        } else if (value->Type() == kTypeScreenKind) {
            // The text is fixed and does not depend on the value. A test that expects a spot
            // function's PostScript therefore fails if a screen kind was sent in its place.
            text = u"round dot";
        } else {
            text = value->GetBoolean() ? u"true" : u"false";
        }
        heard[tag] = text;
        return 0;
    }
    // The last value for a tag replaces earlier ones. Reading with [] adds an empty string for a
    // tag that was not heard, so whether something was told at all has to be asked with count.
    std::map<uint32_t, std::u16string> heard;
};

class SpotSepLoopTest : public PrintJobTest {
protected:
    // The plates' names, as the loop steps through them, for the colours.
    std::vector<std::u16string> Plates(const std::vector<TColour>& colours, bool processOnly,
                                       bool blackAndSpots) {
        MakeJob();
        // The safe pointer owns the loop, and the cast pointer below only borrows it, so it must
        // not be used once this function returns. The names are copied out for that reason.
        TSafeObjPtr loop(new CSpotSepLoop(job));
        auto* separations = static_cast<CSpotSepLoop*>(loop.Get());
        TSafeObjPtr list(new TColourList(colours));
        const TValue listValue(list.Get(), kCObjectClassTag);
        separations->SetProperty(kPropPrintColourList, &listValue, nullptr);
        // A flag is written only when it is set, so a case with both flags false hands Setup an
        // empty record and also covers absent settings.
        TRecord settings;
        const TValue on(kTypeBoolean, 1u);
        if (processOnly) settings.SetElement(kPropSepProcessOnly, const_cast<TValue*>(&on), true);
        if (blackAndSpots)
            settings.SetElement(kPropSepBlackAndSpotsOnly, const_cast<TValue*>(&on), true);
        separations->Setup(kPrintPhaseBeforeDialog, &settings, 0);
        std::vector<std::u16string> names;
        // First moves to the first plate and Next to the one after it, and both return false when
        // there is none. CurrentPlate is an index from 0 into Plates().
        for (bool more = separations->First(0); more; more = separations->Next(0))
            names.push_back(
                separations->Plates()[static_cast<size_t>(separations->CurrentPlate())].name);
        return names;
    }
};

// Seven colours that make six plates: Plain red has no separation and gives none. Gold and Duo
// share an ink on purpose, so the document's spot inks show whether a shared one is listed twice.
const std::vector<TColour> kDocumentColours = {
    {u"Cyan", -1, {}},
    {u"Magenta", -2, {}},
    {u"Yellow", -3, {}},
    {u"Black", -4, {}},
    {u"Gold", 0, {u"PANTONE 871 C"}},
    {u"Duo", 0, {u"PANTONE 871 C", u"Varnish"}},
    {u"Plain red", 0, {}},
};

TEST_F(SpotSepLoopTest, TheProcessPlatesAndEverySpotColourArePlates) {
    struct TCase {
        const char* name;
        bool processOnly, blackAndSpots;
        std::vector<std::u16string> plates;
    };
    const TCase cases[] = {
        {"all plates", false, false, {u"Cyan", u"Magenta", u"Yellow", u"Black", u"Gold", u"Duo"}},
        {"process only", true, false, {u"Cyan", u"Magenta", u"Yellow", u"Black"}},
        {"black and spots only", false, true, {u"Black", u"Gold", u"Duo"}},
        {"both: process only wins", true, true, {u"Cyan", u"Magenta", u"Yellow", u"Black"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Plates makes a new job and a new loop on each call, so no choice carries over from one
        // case to the next.
        EXPECT_EQ(Plates(kDocumentColours, c.processOnly, c.blackAndSpots), c.plates);
    }
}

// The separations window changes the choices of the plates it shows only: a spot plate left
// out stays out while the window shows the process plates alone, and so does its own screen.
TEST_F(SpotSepLoopTest, ChoicesOfPlatesNotShownStay) {
    MakeJob();
    TSafeObjPtr loop(new CSpotSepLoop(job));
    auto* separations = static_cast<CSpotSepLoop*>(loop.Get());
    TSafeObjPtr list(new TColourList(kDocumentColours));
    const TValue listValue(list.Get(), kCObjectClassTag);
    separations->SetProperty(kPropPrintColourList, &listValue, nullptr);
    separations->Setup(kPrintPhaseBeforeDialog, nullptr, 0);
    TPlateSetting gold, duo, cyan;
    gold.name = u"Gold";
    gold.printed = false;
    duo.name = u"Duo";
    duo.frequency = 65;
    duo.angle = 22.5;
    // The long name has to find the plate that the colour list calls Cyan. The gold and duo
    // settings use the colours' own names.
    cyan.name = u"Process Cyan";
    cyan.printed = false;
    separations->SetPlateSettings({gold, duo, cyan});
    const TValue on(kTypeBoolean, 1u), off(kTypeBoolean, 0u);
    // This takes effect without another Setup: the candidates asked for next are already the
    // process plates alone.
    separations->SetProperty(kPropSepProcessOnly, &on, nullptr);
    // The window shows the four process plates: cyan printed again, black with a screen.
    const std::vector<CSpotSepLoop::TPlate> shown = separations->Candidates();
    ASSERT_EQ(shown.size(), 4u);
    // Row i belongs to shown[i], so both vectors must have the same length and order. A row left
    // at its defaults means printed and without a screen of its own, which is how cyan comes back.
    std::vector<TPlateSetting> rows(shown.size());
    for (size_t i = 0; i < shown.size(); ++i)
        rows[i].name = shown[i].name;
    // Index 3 is Black, as the process plates come in the order cyan, magenta, yellow, black.
    rows[3].frequency = 150;
    rows[3].angle = 45;
    separations->UpdatePlateSettings(shown, rows);
    separations->SetProperty(kPropSepProcessOnly, &off, nullptr);
    std::vector<std::u16string> printed;
    for (const CSpotSepLoop::TPlate& plate : separations->Plates())
        printed.push_back(plate.name);
    EXPECT_EQ(printed,
              (std::vector<std::u16string>{u"Cyan", u"Magenta", u"Yellow", u"Black", u"Duo"}));
    std::vector<std::u16string> settings;
    for (const TPlateSetting& setting : separations->PlateSettings())
        settings.push_back(setting.name);
    // Only plates that differ from the defaults keep a setting. Cyan's entry is gone because it
    // prints again without a screen, Magenta and Yellow never get one, and Black follows the two
    // that were not shown.
    EXPECT_EQ(settings, (std::vector<std::u16string>{u"Gold", u"Duo", u"Black"}));
    TPlateScreen screen;
    // Plates() leaves out what is not printed: with Gold gone, Duo stands at index 4, while among
    // the candidates it would be at 5.
    ASSERT_TRUE(separations->ScreenOf(separations->Plates()[4], &screen));
    EXPECT_EQ(screen.frequency, 65);
    ASSERT_TRUE(separations->ScreenOf(separations->Plates()[3], &screen));
    EXPECT_EQ(screen.frequency, 150);
}

TEST_F(SpotSepLoopTest, WithoutADocumentsColoursTheFourProcessPlatesPrint) {
    MakeJob();
    TSafeObjPtr loop(new CSpotSepLoop(job));
    auto* separations = static_cast<CSpotSepLoop*>(loop.Get());
    separations->Setup(kPrintPhaseBeforeDialog, nullptr, 0);
    int32_t steps = 0;
    for (bool more = separations->First(0); more; more = separations->Next(0))
        ++steps;
    EXPECT_EQ(steps, 4);
    // A list naming only some process colours still gets all four, in their order.
    EXPECT_EQ(Plates({{u"Black", -4, {}}, {u"Gold", 0, {u"Gold ink"}}}, false, false),
              (std::vector<std::u16string>{u"Cyan", u"Magenta", u"Yellow", u"Black", u"Gold"}));
}

TEST_F(SpotSepLoopTest, TheFocusIsToldThePlatesInksAndNameAndTheDocumentsSpotInks) {
    MakeJob();
    TSafeObjPtr loop(new CSpotSepLoop(job));
    auto* separations = static_cast<CSpotSepLoop*>(loop.Get());
    TSafeObjPtr list(new TColourList(kDocumentColours));
    const TValue listValue(list.Get(), kCObjectClassTag);
    separations->SetProperty(kPropPrintColourList, &listValue, nullptr);
    separations->Setup(kPrintPhaseBeforeDialog, nullptr, 0);
    struct TSeen {
        std::u16string inks, name;
    };
    const std::vector<TSeen> expected = {
        {u"Cyan", u"Cyan"},   {u"Magenta", u"Magenta"},    {u"Yellow", u"Yellow"},
        {u"Black", u"Black"}, {u"PANTONE 871 C", u"Gold"}, {u"PANTONE 871 C+Varnish", u"Duo"}};
    size_t n = 0;
    for (bool more = separations->First(0); more; more = separations->Next(0), ++n) {
        // Stops the test before expected is read past its end if the loop steps through too many
        // plates. The count after the loop catches too few.
        ASSERT_LT(n, expected.size());
        TPlateFocus focus;
        separations->TellFocusPlate(&focus);
        EXPECT_EQ(focus.heard[kPropPlateColorNames], expected[n].inks) << n;
        EXPECT_EQ(focus.heard[kPropPlateColor], expected[n].name) << n;
        EXPECT_EQ(focus.heard[kPropSpotColorNames], u"PANTONE 871 C+Varnish") << n;
        // The text false proves that the flag was really sent, since a tag that was not heard
        // would read as an empty string.
        EXPECT_EQ(focus.heard[kPropSepProcessOnly], u"false") << n;
    }
    EXPECT_EQ(n, expected.size());
}

// A printer's description with two screen sets, the second its default, and a spot function.
constexpr char kScreensPPD[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*NickName: \"Test Setter\"\n"
    "*DefaultColorSep: ProcessBlack.85lpi.600dpi/85 lpi / 600 dpi\n"
    "*ColorSepScreenAngle ProcessCyan.60lpi.300dpi/60 lpi / 300 dpi: \"15\"\n"
    "*ColorSepScreenFreq ProcessCyan.60lpi.300dpi/60 lpi / 300 dpi: \"60\"\n"
    "*ColorSepScreenAngle CustomColor.85lpi.600dpi/85 lpi / 600 dpi: \"45\"\n"
    "*ColorSepScreenFreq CustomColor.85lpi.600dpi/85 lpi / 600 dpi: \"85\"\n"
    "*ColorSepScreenAngle ProcessCyan.85lpi.600dpi/85 lpi / 600 dpi: \"105\"\n"
    "*ColorSepScreenFreq ProcessCyan.85lpi.600dpi/85 lpi / 600 dpi: \"94.8683\"\n"
    "*ColorSepScreenFreq Unknown.85lpi.600dpi/85 lpi / 600 dpi: \"1\"\n"
    "*DefaultScreenProc: Line\n"
    "*ScreenProc Dot: \"{abs exch abs 2 copy add 1 gt}\"\n"
    "*ScreenProc Line: \"{pop}\"\n";

TEST_F(SpotSepLoopTest, ScreensComeFromThePrintersDescriptionAndTheUsersChoices) {
    TDescribedJob described(driver, handler, message, kScreensPPD);
    TSafeObjPtr loop(new CSpotSepLoop(&described));
    auto* separations = static_cast<CSpotSepLoop*>(loop.Get());
    TSafeObjPtr list(new TColourList(kDocumentColours));
    const TValue listValue(list.Get(), kCObjectClassTag);
    separations->SetProperty(kPropPrintColourList, &listValue, nullptr);
    separations->Setup(kPrintPhaseBeforeDialog, nullptr, 0);
    // Entries are grouped by resolution, so the six that name a plate or CustomColor make two
    // sets. The one for Unknown adds no set.
    ASSERT_EQ(separations->ScreenSets().size(), 2u);
    EXPECT_EQ(separations->ScreenSets()[0].name, "60 lpi / 300 dpi");
    // The description's default set is chosen.
    EXPECT_EQ(separations->ChosenScreenSet(), 2);
    // The user leaves magenta out (by its long name) and gives black a screen of its own.
    TPlateSetting magenta, black;
    magenta.name = u"Process Magenta";
    magenta.printed = false;
    black.name = u"Black";
    black.frequency = 120;
    black.angle = 30;
    separations->SetPlateSettings({magenta, black});
    // Plate, frequency and angle the focus hears: cyan its own screen in the set, the others
    // the set's default for every plate, black the user's.
    const std::vector<std::vector<std::u16string>> expected = {{u"Cyan", u"94", u"105"},
                                                               {u"Yellow", u"85", u"45"},
                                                               {u"Black", u"120", u"30"},
                                                               {u"Gold", u"85", u"45"},
                                                               {u"Duo", u"85", u"45"}};
    std::vector<std::vector<std::u16string>> heard;
    for (bool more = separations->First(0); more; more = separations->Next(0)) {
        TPlateFocus focus;
        separations->TellFocusPlate(&focus);
        heard.push_back({focus.heard[kPropPlateColor], focus.heard[kPropScreenFrequency],
                         focus.heard[kPropScreenAngle]});
        // The default spot function's PostScript, not the round dot's.
        EXPECT_EQ(focus.heard[kPropScreenKind], u"{pop}");
    }
    EXPECT_EQ(heard, expected);
    // Every plate stays a choice; the first set chosen gives cyan that set's screen.
    EXPECT_EQ(separations->Candidates().size(), 6u);
    separations->ChooseScreenSet(1);
    TPlateScreen screen;
    ASSERT_TRUE(separations->ScreenOf(separations->Candidates()[0], &screen));
    EXPECT_EQ(screen.frequency, 60);
    EXPECT_EQ(screen.angle, 15);
    // The first set has no screen for yellow and no default: the printer's own screen.
    EXPECT_FALSE(separations->ScreenOf(separations->Candidates()[2], &screen));
}

// Another printer, with one screen set of its own.
constexpr char kOtherScreensPPD[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*NickName: \"Other Setter\"\n"
    "*ColorSepScreenAngle CustomColor.133lpi.2400dpi/133 lpi / 2400 dpi: \"75\"\n"
    "*ColorSepScreenFreq CustomColor.133lpi.2400dpi/133 lpi / 2400 dpi: \"133\"\n";

// The screens are those of the printer the job has when it sets the loop up: the same printer
// keeps the user's set and screens, another one its own default set and no screen of the
// user's, while the plates left out stay out.
TEST_F(SpotSepLoopTest, ScreensFollowTheJobsPrinter) {
    TDescribedJob described(driver, handler, message, kScreensPPD);
    TSafeObjPtr loop(new CSpotSepLoop(&described));
    auto* separations = static_cast<CSpotSepLoop*>(loop.Get());
    separations->Setup(kPrintPhaseBeforeDialog, nullptr, 0);
    EXPECT_EQ(separations->PrinterName(), "Test Setter");
    // The first set is not the description's default, so keeping the user's choice can be told
    // from falling back to set 2.
    separations->ChooseScreenSet(1);
    TPlateSetting magenta, black;
    magenta.name = u"Magenta";
    magenta.printed = false;
    black.name = u"Black";
    black.frequency = 120;
    black.angle = 30;
    separations->SetPlateSettings({magenta, black});
    // Black is looked up by name among the candidates, so the lookup does not depend on which
    // plates are left out.
    const auto blackScreen = [&](TPlateScreen* screen) {
        for (const CSpotSepLoop::TPlate& plate : separations->Candidates())
            if (plate.name == u"Black") return separations->ScreenOf(plate, screen);
        return false;
    };
    struct TStep {
        const char* what;
        const char* description;
        std::string printer;
        size_t sets;
        int32_t chosen;
        double blackFrequency; // 0: no screen
    };
    // The steps run on the same loop, each from the state the one before left. The first set has
    // no screen for black, so 120 can only be the user's own. The other printer's 133 comes from
    // its CustomColor entry, and its only set is chosen although it names no default.
    const TStep steps[] = {
        {"the same printer", kScreensPPD, "Test Setter", 2, 1, 120},
        {"another printer", kOtherScreensPPD, "Other Setter", 1, 1, 133},
        {"no description", "", "", 0, 0, 0},
    };
    for (const TStep& step : steps) {
        described.description = step.description;
        separations->Setup(kPrintPhaseBeforeDialog, nullptr, 0);
        EXPECT_EQ(separations->PrinterName(), step.printer) << step.what;
        EXPECT_EQ(separations->ScreenSets().size(), step.sets) << step.what;
        EXPECT_EQ(separations->ChosenScreenSet(), step.chosen) << step.what;
        TPlateScreen screen;
        EXPECT_EQ(blackScreen(&screen), step.blackFrequency > 0) << step.what;
        // Without a screen there is no frequency to compare, so the value is checked only where
        // one is expected.
        if (step.blackFrequency > 0) {
            EXPECT_EQ(screen.frequency, step.blackFrequency) << step.what;
        }
        // Magenta stays left out.
        EXPECT_EQ(separations->Plates().size(), 3u) << step.what;
    }
}

TEST_F(SpotSepLoopTest, WithoutAPrintersDescriptionNoScreenIsChosen) {
    TDescribedJob described(driver, handler, message, "");
    TSafeObjPtr loop(new CSpotSepLoop(&described));
    auto* separations = static_cast<CSpotSepLoop*>(loop.Get());
    separations->Setup(kPrintPhaseBeforeDialog, nullptr, 0);
    EXPECT_TRUE(separations->ScreenSets().empty());
    EXPECT_EQ(separations->ChosenScreenSet(), 0);
    ASSERT_TRUE(separations->First(0));
    TPlateFocus focus;
    separations->TellFocusPlate(&focus);
    EXPECT_EQ(focus.heard.count(kPropScreenFrequency), 0u);
}

} // namespace
