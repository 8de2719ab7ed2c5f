// CSpotSepLoop: the loop of colour separations. Every page goes through once per plate: the
// process plates cyan, magenta, yellow and black and one plate per spot colour of the document's
// colour list, and the page focus is told which plate it draws.
#pragma once

#include "components/styles/color_ink_list.h"
#include "core/kernel/value.h"
#include "print/loops/print_loop.h"
#include "print/ppd/ppd_color_sep_keys.h"

class IVLProperty;

#include <string>
#include <vector>

constexpr uint32_t kCSpotSepLoopClassTag = 0xBB042;
// The loop's settings and properties: spot colours printed as process colours, and the cyan,
// magenta and yellow plates left out.
constexpr uint32_t kPropSepProcessOnly = 0xBB037;
constexpr uint32_t kPropSepBlackAndSpotsOnly = 0xBB047;
// What the colour list answers for a colour (its index the parameter): its separation value
// (a process plate -1 to -4, a spot ink's name or several names) and its name.
constexpr uint32_t kPropColourCount = 0x6A0AA;
constexpr uint32_t kPropColourSeparation = kPropInkSeparation;
constexpr uint32_t kPropColourName = kPropInkName;
constexpr uint32_t kTypeProcessPlate = kTypeInkProcessPlate;
// The process plates, cyan to black.
constexpr int32_t kProcessPlateCyan = -1;
constexpr int32_t kProcessPlateBlack = -4;
// The separation's marks beside each page: a tint bar of ten steps on the right, a colour bar of
// eight process colours on the left, 12-point squares 11 points out; and the plate's name
// (string 46 of list 700) above the page, three quarters across.
constexpr Fixed kSepMarkSquare = 0xC0000;
constexpr Fixed kSepMarkOffset = 0xB0000;
constexpr Fixed kSepMarkLeastHalfHeight = 0x780000; // 120 points
constexpr int32_t kSepTintSteps = 10;
constexpr int32_t kTextPlateLabel = 46;

// What the user chose for one plate: left out, and its own screen (0: the screen set's).
struct TPlateSetting {
    std::u16string name;
    bool printed = true;
    double frequency = 0; // lines per inch
    double angle = 0;     // degrees
    bool HasScreen() const { return frequency > 0; }
};

class CSpotSepLoop : public CPrintLoop {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSpotSepLoop(CPrintJob* job);
    ~CSpotSepLoop() override;

    bool Setup(uint16_t flags, TRecord* settings, int32_t pass) override;
    bool First(uint16_t flags) override;
    bool Next(uint16_t flags) override;
    // Tells the page focus the plate it draws.
    void CheckFocus(uint16_t flags, IFocus** focus) override;
    // Draws the tint bar, the colour bar and the plate's name once the page is drawn.
    void AdornPage(uint16_t flags, IFocus* focus) override;
    // The current plate's inks and name, the document's spot inks and whether spot colours print
    // as process colours, set as the focus's properties.
    void TellFocusPlate(IVLProperty* focus);
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // One plate: a process plate, or the ink or inks of a spot colour.
    struct TPlate {
        int32_t process = 0;              // -1 to -4, 0 for a spot plate
        std::vector<std::u16string> inks; // a spot plate's ink or inks
        std::u16string name;              // the plate's name
        int32_t index = 0;                // in the colour list (1 to 4 the process colours)
    };
    // The plates that print, and every plate the document could print (the choices).
    const std::vector<TPlate>& Plates() const { return plates; }
    const std::vector<TPlate>& Candidates() const { return candidates; }
    int32_t CurrentPlate() const { return cursor; }

    // The halftone screens of the job's printer (none without a PPD), the chosen set (from 1, 0
    // none) and the screen a plate prints with (false: the printer's own).
    const TScreenSets& ScreenSets() const { return screenSets; }
    int32_t ChosenScreenSet() const { return screenSet; }
    void ChooseScreenSet(int32_t chosen);
    bool ScreenOf(const TPlate& plate, TPlateScreen* out) const;
    // Reads the screen sets of the job's printer from its PPD. The same printer as before keeps
    // the set chosen; another one has its default set chosen, and the user's own screens,
    // made for the printer before, are dropped (the plates left out stay so).
    void LoadScreenSets();
    // The nick name of the printer the screens are those of (empty without a PPD).
    const std::string& PrinterName() const { return printerName; }
    // The user's choices per plate; setting them rebuilds the plates.
    const std::vector<TPlateSetting>& PlateSettings() const { return plateSettings; }
    void SetPlateSettings(const std::vector<TPlateSetting>& settings);
    // The choices for the plates shown (row i of `shown` the plate of `rows[i]`) replace those
    // plates' choices; every other plate's choice stays, and the plates are rebuilt.
    void UpdatePlateSettings(const std::vector<TPlate>& shown,
                             const std::vector<TPlateSetting>& rows);
    // The choices made (plates, the two boxes, the screen set) are kept with the print settings
    // of what is printed, for the next print of the document to offer again; a document that
    // may not change keeps nothing. Nothing is written when they are as kept.
    void StoreChoices();
    bool ProcessOnly() const { return processOnly; }
    bool BlackAndSpotsOnly() const { return blackAndSpotsOnly; }

protected:
    int32_t StepCount() override { return static_cast<int32_t>(plates.size()); }

private:
    void BuildPlates();
    // Takes the choices kept with the print settings, once, before the print dialog.
    void RestoreChoices(bool boxesFromSettings);
    const TPlateSetting* SettingOf(const TPlate& plate) const;
    static bool SettingNames(const TPlateSetting& setting, const TPlate& plate);

    CObject* colourList = nullptr; // referenced
    std::vector<TPlate> plates;
    std::vector<TPlate> candidates;
    std::vector<TPlateSetting> plateSettings;
    TScreenSets screenSets;
    int32_t screenSet = 0;
    std::string screenProcedure;
    std::string printerName;
    bool screensLoaded = false;
    std::vector<std::u16string> spotNames; // every spot ink of the document, sorted
    int32_t cursor = -1;
    bool processOnly = false;
    bool blackAndSpotsOnly = false;
    bool choicesRestored = false;
};
