// TSeparationPlate: the plate a focus draws of a colour separation, held by every focus that
// separates: a process plate (-1 cyan to -4 black), or a spot ink's plate named by a string or
// by the list of a mixture's inks, or none (0, composite).
#pragma once

#include <cstdint>

class CObject;
class CStr;

// The process plates, cyan to black.
constexpr int16_t kSeparationPlateCyan = -1;
constexpr int16_t kSeparationPlateBlack = -4;

class TSeparationPlate {
public:
    TSeparationPlate() = default;
    TSeparationPlate(const TSeparationPlate&) = delete;
    TSeparationPlate& operator=(const TSeparationPlate&) = delete;
    ~TSeparationPlate();

    // The plate by its number, -1 to -4 a process plate.
    void SetNumber(int16_t plate);
    // A spot ink's plate (a CStr or a CStrList, referenced), or none.
    void SetName(CObject* name);
    int16_t Number() const { return number; }
    // The process plate (-1 to -4), 0 for any other number, which draws composite.
    int16_t ProcessNumber() const {
        return number >= kSeparationPlateBlack && number <= kSeparationPlateCyan ? number : 0;
    }
    bool HasName() const { return name != nullptr; }
    // Whether the colour of that name prints on this plate: on no named plate only an unnamed
    // colour does.
    bool IsNamed(const CStr& colourName) const;

private:
    CObject* name = nullptr; // a reference
    int16_t number = 0;
};
