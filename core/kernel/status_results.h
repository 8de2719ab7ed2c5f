// Combining the status answers of several handlers when one request goes to several objects.
// 0x8003B018 stands for "nothing answered yet" and gives way to any other answer.
#pragma once

#include <cstdint>

// Any success wins: a positive answer (a change) stays, else a non-negative one, else a.
int32_t OrResult(int32_t a, int32_t b);
// Every answer must succeed: the first failure stays, else a positive answer stays over 0.
int32_t AndResult(int32_t a, int32_t b);

// The running forms: `a` is the new answer, `b` the answer merged so far. The first call
// (with *started false) takes `a` and sets *started.
int32_t OrResult(int32_t a, int32_t b, bool* started);
int32_t AndResult(int32_t a, int32_t b, bool* started);
