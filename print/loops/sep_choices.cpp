/*
 * Turns separation choices into a single text and back: a version line, a line of three general
 * fields, then a line per plate, with tabs between the fields. Writing escapes the free texts so
 * that their tabs and line breaks are not taken for separators, and Split undoes this while
 * cutting. ReadSepChoices then checks the structure, flags and numbers.
 */
#include "print/loops/sep_choices.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr char16_t kFieldBreak = u'\t';
constexpr char16_t kLineBreak = u'\n';
constexpr char16_t kEscape = u'\\';
constexpr char16_t kVersion[] = u"1";
// The screens a plate may keep.
constexpr double kLeastFrequency = 1;
constexpr double kMostFrequency = 1000;
constexpr double kMostAngle = 360;
// The longest number field read.
constexpr size_t kLongestNumber = 32;

void PutEscaped(std::u16string* out, const std::u16string& text) {
    for (const char16_t c : text) {
        // The escape character has to be escaped as well; otherwise a name holding a backslash
        // followed by t would come back with a tab.
        if (c == kFieldBreak || c == kLineBreak || c == kEscape) {
            out->push_back(kEscape);
            out->push_back(c == kFieldBreak ? u't' : c == kLineBreak ? u'n' : kEscape);
        } else {
            out->push_back(c);
        }
    }
}

std::u16string Flag(bool on) {
    return on ? u"1" : u"0";
}

std::u16string Number(double n) {
    char text[kLongestNumber];
    std::snprintf(text, sizeof text, "%.4f", n);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The lines of the form, each cut into its fields (escapes undone); false for a damaged escape.
bool Split(const std::u16string& form, std::vector<std::vector<std::u16string>>* lines) {
    // Every line starts with one empty field, so both back() calls always have an element, and an
    // empty form still yields one line.
    lines->assign(1, std::vector<std::u16string>(1));
    for (size_t i = 0; i < form.size(); ++i) {
        const char16_t c = form[i];
        std::vector<std::u16string>& line = lines->back();
        if (c == kEscape) {
            if (++i >= form.size()) return false;
            const char16_t e = form[i];
            if (e == u't')
                line.back().push_back(kFieldBreak);
            else if (e == u'n')
                line.back().push_back(kLineBreak);
            else if (e == kEscape)
                line.back().push_back(kEscape);
            else
                return false;
        } else if (c == kFieldBreak) {
            line.emplace_back();
        } else if (c == kLineBreak) {
            // This only bounds the work on an overlong form; ReadSepChoices checks the exact
            // number of lines afterwards.
            if (lines->size() > kMostStoredPlates + 2) return false;
            lines->emplace_back(1);
        } else {
            line.back().push_back(c);
        }
    }
    return true;
}

bool FlagOf(const std::u16string& field, bool* out) {
    if (field != u"0" && field != u"1") return false;
    *out = field == u"1";
    return true;
}

// A decimal number of digits, one point and a leading minus; false for anything else.
bool NumberOf(const std::u16string& field, double* out) {
    // At most 31 characters pass, which is also the most that Number can write into its buffer
    // beside the terminator.
    if (field.empty() || field.size() >= kLongestNumber) return false;
    std::string text;
    bool point = false;
    for (size_t i = 0; i < field.size(); ++i) {
        const char16_t c = field[i];
        if (c == u'-' && i == 0) {
        } else if (c == u'.' && !point) {
            point = true;
        } else if (c < u'0' || c > u'9') {
            return false;
        }
        text.push_back(static_cast<char>(c));
    }
    char* end = nullptr;
    *out = std::strtod(text.c_str(), &end);
    // A lone "-" or "." gets through the loop above, but strtod converts nothing and leaves end at
    // the start, so it is refused here.
    return end && *end == '\0' && std::isfinite(*out);
}

} // namespace

std::u16string WriteSepChoices(const TSepChoices& choices) {
    std::u16string out = kVersion;
    out += kLineBreak;
    out += Flag(choices.processOnly) + kFieldBreak + Flag(choices.blackAndSpotsOnly) + kFieldBreak;
    PutEscaped(&out, choices.screenSet);
    // Plates past the limit are left out, because ReadSepChoices refuses a form with more lines.
    for (size_t i = 0; i < choices.plates.size() && i < kMostStoredPlates; ++i) {
        const TPlateSetting& plate = choices.plates[i];
        out += kLineBreak;
        PutEscaped(&out, plate.name);
        // A plate without a screen is written as 0 and 0; reading keeps those zeros, since 0 is
        // below kLeastFrequency.
        out += kFieldBreak + Flag(plate.printed) + kFieldBreak +
               Number(plate.HasScreen() ? plate.frequency : 0) + kFieldBreak +
               Number(plate.HasScreen() ? plate.angle : 0);
    }
    return out;
}

bool ReadSepChoices(const std::u16string& form, TSepChoices* out) {
    if (form.size() > kLongestStoredChoices) return false;
    std::vector<std::vector<std::u16string>> lines;
    if (!Split(form, &lines) || lines.size() < 2 || lines.size() > kMostStoredPlates + 2)
        return false;
    if (lines[0].size() != 1 || lines[0][0] != kVersion) return false;
    // The form is read into a local, so a failure at any line leaves *out as it was.
    TSepChoices read;
    const std::vector<std::u16string>& head = lines[1];
    if (head.size() != 3 || !FlagOf(head[0], &read.processOnly) ||
        !FlagOf(head[1], &read.blackAndSpotsOnly))
        return false;
    // If both flags are set, processOnly wins.
    if (read.processOnly) read.blackAndSpotsOnly = false;
    read.screenSet = head[2];
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::u16string>& line = lines[i];
        TPlateSetting plate;
        // Split gives each line at least one field, so line[0] exists before the field count is
        // checked.
        plate.name = line[0];
        if (line.size() != 4 || line[0].empty() || !FlagOf(line[1], &plate.printed) ||
            !NumberOf(line[2], &plate.frequency) || !NumberOf(line[3], &plate.angle))
            return false;
        // A screen out of range costs the plate only its screen, not the whole form: frequency
        // 1200 with angle 45 becomes 0 and 0, while the name and the printed flag stay.
        if (plate.frequency < kLeastFrequency || plate.frequency > kMostFrequency ||
            std::fabs(plate.angle) > kMostAngle)
            plate.frequency = plate.angle = 0;
        read.plates.push_back(plate);
    }
    *out = read;
    return true;
}
