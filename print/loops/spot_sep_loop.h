// CSpotSepLoop: the loop of colour separations. Every page goes through once per plate: the
// process plates cyan, magenta, yellow and black and one plate per spot colour of the document's
// colour list, and the page focus is told which plate it draws.
#pragma once

#include "core/kernel/value.h"
#include "print/loops/print_loop.h"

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
constexpr uint32_t kPropColourSeparation = 0x7D19A;
constexpr uint32_t kPropColourName = 0x7D01A;
constexpr uint32_t kTypeProcessPlate = 0x45080;
// The process plates, cyan to black.
constexpr int32_t kProcessPlateCyan = -1;
constexpr int32_t kProcessPlateBlack = -4;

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
    };
    const std::vector<TPlate>& Plates() const { return plates; }
    int32_t CurrentPlate() const { return cursor; }

protected:
    int32_t StepCount() override { return static_cast<int32_t>(plates.size()); }

private:
    void BuildPlates();

    CObject* colourList = nullptr; // referenced
    std::vector<TPlate> plates;
    std::vector<std::u16string> spotNames; // every spot ink of the document, sorted
    int32_t cursor = -1;
    bool processOnly = false;
    bool blackAndSpotsOnly = false;
};
