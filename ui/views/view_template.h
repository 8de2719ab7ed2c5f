// The view factory behind CView::CreateFromTemplate and CreateFromStream, and the property tags
// under which views answer their help texts.
#pragma once

#include <cstdint>

namespace Sorvex {
class IConstructorService;
}

// Properties of a view answered from its registered help text.
constexpr uint32_t kPropStatusHelp = 0x3C04A; // the first alternative of a two-part text
constexpr uint32_t kPropToolTip = 0x3C03A;    // the second alternative, or the whole text
// The marker of a text with alternatives.
inline constexpr char kHelpTextAlternatives[] = "[^0";

// Elements that CreateFromTemplate adds to the factory's parameters for an object and a value.
constexpr uint32_t kElemTemplateObject = 0x9101A;
constexpr uint32_t kElemTemplateValue = 0x9104A;

// Puts `factory` (one reference passes over; null: look the service up again on next use) in
// place of the view factory and answers the one it replaces with its reference. Tests put
// their own and restore the previous one.
Sorvex::IConstructorService* ExchangeViewFactory(Sorvex::IConstructorService* factory);
