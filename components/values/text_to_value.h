// Reading values that the user types: a number, a number with a unit or "%", the word for
// automatic, or nothing. `TText2ValueReg` keeps the chain of converters that read what follows
// a number (or a word alone) and applies an input, text or value, to a value of any type
// through the type's manager.
#pragma once

#include "core/kernel/value.h"

#include <cstdint>

class CObject;

// Kinds of a parse result and of the input of a change.
constexpr uint32_t kText2ValuePlain = 0;
constexpr uint32_t kTypePercentage = 0xB6000; // 16.16 fraction, 0x10000 = 100 %
constexpr uint32_t kTypeAutomatic = 0xB3000;
constexpr uint32_t kKindMeasureNumber = 0xB2840; // a plain number given to a measure

// An option of a change record: the input was handed over as a value (not typed) and its plain
// number became a number of the destination's measure. Measures whose unit the document chooses
// take such a number in internal units, the meaning its giver (a reader, a command) gave it.
constexpr uint16_t kChangeHandedOverNumber = 0x8000;

// The manager operation that applies a change record.
constexpr int32_t kOpChangeValue = 0x70;

// Results of a change.
constexpr int32_t kStatusValueChanged = 0x0003C028;
constexpr int32_t kStatusUnreadableText = static_cast<int32_t>(0x8006A018);

// The texts of the conversion (list 700): the automatic word, the word for no value, and the
// unit word of points.
constexpr int16_t kText2ValueTexts = 700;
constexpr int32_t kTextAutomaticWord = 21;
constexpr int32_t kTextNoValueWord = 22;
constexpr int32_t kTextPointsUnit = 25;

// The parse block handed to `Text2Value` and to each converter. The text is UTF-16 read from
// `position` up to `end` (characters); a converter reads on from `position`.
struct TText2ValuePB {
    CObject* context = nullptr;
    uint16_t options = 0;
    const char16_t* text = nullptr;
    int32_t position = 0;
    int32_t end = 0;
    double number = 0;     // the number read at the start
    bool isNumber = false; // whether a number was read
    TValue* result = nullptr;
    uint32_t resultKind = kText2ValuePlain;
};

// The record given to a type manager with operation 0x70. The manager sets `result`: 0 when
// the destination stays, 0x3C028 when it changed, an error status otherwise.
struct TValueChangeRecord {
    uint32_t type;
    TValue* destination;
    CObject* context;
    uint16_t options;
    const TValue* input; // the parsed value when the input was text
    uint32_t inputKind;  // the parse's result kind
    int32_t result;
};

class TText2ValueReg {
public:
    using TConverter = bool (*)(TText2ValuePB*);

    // Puts the converter at the front of the chain.
    explicit TText2ValueReg(TConverter converter);
    TText2ValueReg(const TText2ValueReg&) = delete;
    TText2ValueReg& operator=(const TText2ValueReg&) = delete;

    // Reads the block's text into *pb->result (which must be given): true when it gave a value.
    static bool Text2Value(TText2ValuePB* pb);
    // Applies the input to the destination: 0 unchanged, 0x3C028 changed, else an error status.
    static int32_t ChangeValue(const TValue* input, TValue* destination, uint16_t options,
                               CObject* context);
    // Changes a fresh value of `type` (value 0) with the input and, when that answers 0 or
    // more, stores its 32-bit payload in *out; answers the change result.
    static int32_t ChangeFixed(const TValue* input, uint32_t type, CObject* context, int32_t* out);
    // The input as text read into `parsed`, with its result kind; false when it is no text or
    // unreadable (then *status says which).
    static bool ParseInput(const TValue* input, CObject* context, TValue* parsed, uint32_t* kind,
                           int32_t* status);
    // An amount of points or a fraction: a value of the fraction type or a typed percentage
    // gives a relative amount (*relative set) in that type, a number or points an absolute one
    // in the points type. Typed text that reads as no amount (empty, a word) answers
    // `notAnAmount`; else the change result.
    static int32_t ChangeAmount(const TValue* input, uint32_t fractionType, uint32_t pointsType,
                                CObject* context, int32_t notAnAmount, int32_t* amount,
                                bool* relative);

    TText2ValueReg* next;
    TConverter converter;

    // The head of the chain; zero-initialised, so registrations may come before it.
    static TText2ValueReg* sText2ValueReg;
};
