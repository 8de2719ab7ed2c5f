// The ink list of a document's colours: what separations print. The rows are the four process
// inks (data -1 to -4, cyan to black) and then, in list order, each spot colour and each colour
// group that the document uses: a spot colour held by more than the list (a fill, a picture)
// or by an extern holder, a group with members. A row answers its name (kPropInkName) and its
// separation (kPropInkSeparation): a process ink its plate number, a spot colour its own name,
// a group the sorted names of its members.
#pragma once

#include <cstdint>

class CColorList;
class CList32;

// The colour list's property that answers the ink list, and the rows' properties.
constexpr uint32_t kPropInkList = 0xBB02A;
constexpr uint32_t kPropInkName = 0x7D01A;
constexpr uint32_t kPropInkSeparation = 0x7D19A;
// The value type of a process ink's plate number.
constexpr uint32_t kTypeInkProcessPlate = 0x45080;
// The process inks' rows, and the first of their names among the colour texts.
constexpr int32_t kInkRowCyan = -1;
constexpr int32_t kInkRowBlack = -4;
constexpr int32_t kColorTextFirstProcessInk = 5;

// A new ink list of the colours (the caller's reference), owned by the document's run-time home.
CList32* MakeColorInkList(CColorList* colors);
