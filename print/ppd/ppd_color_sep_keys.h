// The halftone screens a PostScript printer offers for colour separations, as its PPD file
// lists them: "ColorSepScreenFreq" and "ColorSepScreenAngle" lines name a plate and a screen set
// in their option ("ProcessCyan.60lpi.300dpi", translated "60 lpi / 300 dpi") and give the
// plate's frequency or angle; "DefaultScreenProc" names the spot function whose "ScreenProc"
// line holds its PostScript.
#pragma once

#include "print/ppd/ppd_parser.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The plate keys of a screen set: the default for every plate without its own entry, then the
// process plates; a colour with index i in the document's colour list uses key i + 1.
constexpr uint32_t kScreenKeyDefault = 1;
constexpr uint32_t kScreenKeyCyan = 2;
constexpr uint32_t kScreenKeyMagenta = 3;
constexpr uint32_t kScreenKeyYellow = 4;
constexpr uint32_t kScreenKeyBlack = 5;
// A printer lists a handful of screen sets; more are not kept.
constexpr size_t kMostScreenSets = 256;

struct TPlateScreen {
    double frequency = 0; // lines per inch
    double angle = 0;     // degrees
};

struct TScreenSet {
    std::string name; // the option's translation
    std::map<uint32_t, TPlateScreen> screens;
    // The screen of the plate key, else the default's; false when neither is there.
    bool ScreenOf(uint32_t key, TPlateScreen* out) const;
};
using TScreenSets = std::vector<TScreenSet>;

class TPPDColorSepKey final : public TPPDKey {
public:
    // Collects into `sets` (not owned) the frequencies, or else the angles.
    TPPDColorSepKey(bool frequency, TScreenSets* sets);
    bool Notify(TPPDObject* key) override;

private:
    bool frequency;
    TScreenSets* sets;
};

class TPPDScreenProcKey final : public TPPDKey {
public:
    // The spot function's PostScript goes to `out` (not owned): the default's, else the round
    // dot's.
    explicit TPPDScreenProcKey(std::string* out) : TPPDKey("DefaultScreenProc"), out(out) {}
    bool Notify(TPPDObject* key) override;

private:
    std::string* out;
    std::string defaultName;
};
