// The numbers of control scripts: 16.16 fixed point while a value fits, doubles otherwise, and
// the arithmetic that keeps a result in fixed point only while it is exact.
#pragma once

#include <cstdint>

class TValue;

struct TScriptNumber {
    bool fixed = true;
    int32_t raw = 0;    // the 16.16 value when fixed
    double value = 0.0; // the value when not fixed

    static TScriptNumber Fixed(int32_t raw) { return {true, raw, 0.0}; }
    static TScriptNumber Double(double value) { return {false, 0, value}; }
    double AsDouble() const { return fixed ? raw / 65536.0 : value; }
};

// The value read as a number: small integers become fixed point, wider ones fixed point while
// they lie in -32767..32767, strings are read as numbers, anything else is converted in its slot
// to a double (a value that cannot be throws 0x8003B018).
TScriptNumber ReadScriptNumber(TValue* slot);
// Sets the slot to the number (type 0x33000 or 0x45840).
void SetScriptNumber(TValue* slot, const TScriptNumber& number);

TScriptNumber ScriptAdd(const TScriptNumber& a, const TScriptNumber& b);
TScriptNumber ScriptSubtract(const TScriptNumber& a, const TScriptNumber& b);
TScriptNumber ScriptMultiply(const TScriptNumber& a, const TScriptNumber& b);
TScriptNumber ScriptDivide(const TScriptNumber& a, const TScriptNumber& b);
TScriptNumber ScriptModulo(const TScriptNumber& a, const TScriptNumber& b);
TScriptNumber ScriptNegate(const TScriptNumber& a);

// The value as a signed 32-bit integer for the bit operations and loops: integer types give
// their value, anything else is converted in its slot.
int32_t ReadScriptInt32(TValue* slot);

// Comparison after unifying integers and fixed point: -1, 0, 1; false when the operands cannot
// be unified.
bool CompareScriptNumbers(TValue* a, TValue* b, int* order);
