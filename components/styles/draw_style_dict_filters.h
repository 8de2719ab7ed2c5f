// Property-dictionary filters through which a dictionary (a component's defaults) holds a
// default fill or line style as a draw-style index, and reads and changes single properties
// of that style.
#pragma once

#include <cstdint>

class CPropertyDict;
class TValue;

// The keys the filters are registered for.
constexpr uint32_t kDictKeyFillStyle = 0x145E07A;
constexpr uint32_t kDictKeyLineStyle = 0x14600EA;

// A request for another tag than `key` is served when the parameter is a tag value naming the
// key. Operation 0 reads a property of the dictionary's style (the standard one chosen by the
// low 16 bits of `extra` when it holds none), 1 changes it (with the change flags in the high
// 16 bits of `extra`) and keeps the resulting style, 2 stores the standard style when the
// dictionary holds none.
int32_t FillStyleDictFilter(CPropertyDict* dict, int operation, uint32_t tag, TValue* value,
                            const TValue* parameter, bool flag, uint32_t key, uint32_t extra);
int32_t LineStyleDictFilter(CPropertyDict* dict, int operation, uint32_t tag, TValue* value,
                            const TValue* parameter, bool flag, uint32_t key, uint32_t extra);
