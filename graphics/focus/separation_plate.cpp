/*
 * Holds either a plate number or one counted reference to a name, each setter clearing the other
 * kind.
 */
#include "graphics/focus/separation_plate.h"

#include "core/kernel/object.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"

TSeparationPlate::~TSeparationPlate() {
    if (name) name->Release();
}

void TSeparationPlate::SetNumber(int16_t plate) {
    if (name) name->Release();
    name = nullptr;
    number = plate;
}

void TSeparationPlate::SetName(CObject* plateName) {
    if (plateName) plateName->AddRef(); // first: it may be the name held now
    if (name) name->Release();
    name = plateName;
    number = 0;
}

bool TSeparationPlate::IsNamed(const CStr& colourName) const {
    // With no name held, number 0 answers true for any colour, and a process plate such as -1
    // answers false.
    if (!name) return number == 0;
    if (name->IsA(kCStrClassTag)) return colourName.Equal(*static_cast<CStr*>(name), 0);
    if (name->IsA(kCStrListClassTag))
        return static_cast<CStrList*>(name)->FindEqual(colourName, 0, 0) != 0;
    return false;
}
