// The vocabulary of the data exchange: the messages that move data to the place a token names
// or take it away (the deletion is kMsgDelete of the token dispatch), their elements, and the
// modes the parties hand each other. The transfer area carries the exchange out; the undo of
// an exchange speaks the same words.
#pragma once

#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"

#include <cstdint>

// Messages of the data exchange.
constexpr uint32_t kMsgSetData = 0x7D014;
constexpr uint32_t kMsgSetDataFromTransfer = 0x7D1B4;
constexpr uint32_t kMsgSetDataFromToken = 0x7D1A4;
constexpr uint32_t kMsgFlavorQuery = 0x87834;
constexpr uint32_t kMsgCreateElement = 0x7D034;
constexpr uint32_t kMsgCopyData = 0x7D0F4;
constexpr uint32_t kMsgMoveData = 0x7D0D4;

// Their elements.
constexpr uint32_t kElemTarget = 0x3B017;
constexpr uint32_t kElemData = 0x7D017;
constexpr uint32_t kElemData2 = 0x7D027;
constexpr uint32_t kElemResult = 0x7D067;
// The place and the class of a create-element message.
constexpr uint32_t kElemCreatePlace = 0x7D037;
constexpr uint32_t kElemCreateClass = 0x7D047;
constexpr uint32_t kElemMode = 0x7D1D7;
constexpr uint32_t kElemNoFlavorSelection = 0x7D217;
// Set-data elements of a text replacement (search and replace, the spelling check): a single
// replacement (not one of Replace All), and no undo record of its own.
constexpr uint32_t kElemSetDataOnce = 0x7D217;
constexpr uint32_t kElemSetDataNoUndo = 0x7D247;
// A set-data element of an import: the target text was made for the data (a file opened), so
// the source's last paragraph end is the text's own end.
constexpr uint32_t kElemSetDataIntoNewText = 0x7D327;
constexpr uint32_t kElemTransfer = 0x7D257;
constexpr uint32_t kElemFlavor = 0x7D167;
constexpr uint32_t kElemSourceToken = 0x7D267;
constexpr uint32_t kElemModePointer = 0x7D1E7;
constexpr uint32_t kElemProposedFlavor = 0x87857;
constexpr uint32_t kElemAcceptedFlavors = 0x87867;
constexpr uint32_t kElemFlavorTarget = 0x87877;
constexpr uint32_t kElemElementClass = 0x7D047;
constexpr uint32_t kElemContainer = 0x7D037;
// Set-data element: the count of the thing among several given to one place one after the other
// (the place sets each a step further on, so that all are in sight).
constexpr uint32_t kElemPlaceCount = 0x7D2B7;

// Value types of the exchange: a pointer to a 16-bit mode, a token handed as a flavour target.
constexpr uint32_t kTypeInt16Pointer = 0x3B890;

// The modes handed between the parties.
constexpr int16_t kModeMove = 3;
constexpr int16_t kModeDefault = 10;
constexpr int16_t kModeCopy = 17;

// The mode a sender hands as a pointer to its own 16-bit mode (where the receiver may tell it
// the mode it used): the mode pointed at, null when the value is no such pointer or a null one.
inline int16_t* ExchangeModeAt(const TValue* value) {
    if (!value || value->Type() != kTypeInt16Pointer || !value->payload) return nullptr;
    return reinterpret_cast<int16_t*>(value->payload);
}

// The mode of an exchange handed as such a pointer or as a number; `fallback` without one.
inline int16_t ExchangeMode(const TValue* value, int16_t fallback) {
    if (!value) return fallback;
    if (value->Type() != kTypeInt16Pointer) return value->GetInt16();
    const int16_t* at = ExchangeModeAt(value);
    return at ? *at : fallback;
}
