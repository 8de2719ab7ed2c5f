// The state of a byte-order conversion of one stored element: the stored bytes come from the
// source stream (in its byte order) and go into the target buffer in the machine's order, the
// target moving past each field read, and `left` counts the element's bytes still to be read.
#pragma once

#include <cstdint>

class TStream;

struct TVListEleConvPB {
    TStream* source;
    uint8_t* target;
    int32_t left;
};
