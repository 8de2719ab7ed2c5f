/*
 * Collects halftone screens from PPD lines as the parser reports them. Two TPPDColorSepKey
 * objects, one for frequencies and one for angles, can fill the same vector, where set name and
 * plate key bring both numbers together. TPPDScreenProcKey works in two stages, first the
 * default's name and then the procedure of that name.
 */
#include "print/ppd/ppd_color_sep_keys.h"

#include "core/strings/str.h"

#include <charconv>

namespace {

constexpr char kFrequencyKey[] = "ColorSepScreenFreq";
constexpr char kAngleKey[] = "ColorSepScreenAngle";
constexpr char kScreenProcKey[] = "ScreenProc";
constexpr char kRoundDot[] = "Dot";

struct TPlateName {
    const char* name;
    uint32_t key;
};
// The keys start at 1, which leaves 0 free to mean an unknown plate in Notify.
constexpr TPlateName kPlateNames[] = {{"CustomColor", kScreenKeyDefault},
                                      {"ProcessCyan", kScreenKeyCyan},
                                      {"ProcessMagenta", kScreenKeyMagenta},
                                      {"ProcessYellow", kScreenKeyYellow},
                                      {"ProcessBlack", kScreenKeyBlack}};

std::string TextOf(CStr* text) {
    return text ? text->ToUTF8() : std::string();
}

// The number the text starts with (spaces before it allowed); 0 when it holds none.
double NumberOf(const std::string& text) {
    // std::from_chars skips no blanks itself, hence this search. It ignores the locale and stops
    // at the first foreign character, so "60.5 lpi" gives 60.5.
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return 0;
    double n = 0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), n);
    return result.ec == std::errc() ? n : 0;
}

} // namespace

bool TScreenSet::ScreenOf(uint32_t key, TPlateScreen* out) const {
    auto found = screens.find(key);
    // A set with keys 1 and 5 answers a request for key 2 with the screen of key 1. On failure
    // `out` is left untouched.
    if (found == screens.end()) found = screens.find(kScreenKeyDefault);
    if (found == screens.end()) return false;
    if (out) *out = found->second;
    return true;
}

TPPDColorSepKey::TPPDColorSepKey(bool frequency, TScreenSets* sets)
    : TPPDKey(frequency ? kFrequencyKey : kAngleKey), frequency(frequency), sets(sets) {}

bool TPPDColorSepKey::Notify(TPPDObject*) {
    if (!sets) return false;
    CStr option, translation, value;
    const std::string plate = TextOf(GetOption(&option));
    // The plate is what precedes the first dot: "ProcessCyan.60lpi.300dpi" has it at 11, the
    // length of "ProcessCyan".
    const size_t dot = plate.find('.');
    if (dot == std::string::npos) return true;
    const std::string setName = TextOf(GetOptTrans(&translation));
    const std::string text = TextOf(GetValue(&value));
    if (setName.empty() || text.empty()) return true;
    uint32_t key = 0;
    for (const TPlateName& known : kPlateNames)
        if (plate.compare(0, dot, known.name) == 0 &&
            std::char_traits<char>::length(known.name) == dot)
            key = known.key;
    if (key == 0) return true;
    TScreenSet* set = nullptr;
    for (TScreenSet& s : *sets)
        if (s.name == setName) set = &s;
    if (!set) {
        // A full list refuses new sets only; lines for known sets are still taken.
        if (sets->size() >= kMostScreenSets) return true;
        sets->push_back(TScreenSet{setName, {}});
        set = &sets->back();
    }
    // The first line for a plate creates its screen with both numbers zero, and the other key
    // object fills in the second. A repeated line overwrites the earlier number.
    TPlateScreen& screen = set->screens[key];
    (frequency ? screen.frequency : screen.angle) = NumberOf(text);
    return true;
}

bool TPPDScreenProcKey::Notify(TPPDObject*) {
    if (!out) return false;
    CStr option, value;
    // An empty defaultName marks the first stage, so one object serves one search.
    if (defaultName.empty()) {
        // The "DefaultScreenProc" line names the procedure; the search goes on with its line.
        defaultName = TextOf(GetValue(&value));
        if (defaultName.empty()) return false;
        SetName(kScreenProcKey);
        return true;
    }
    const std::string name = TextOf(GetOption(&option));
    if (name == defaultName) {
        *out = TextOf(GetValue(&value));
        return false;
    }
    // The round dot is kept as a fallback while the search goes on; a later match with the default
    // overwrites it.
    if (name == kRoundDot) *out = TextOf(GetValue(&value));
    return true;
}
