// TFormulaConversion: turns the code and tokens of formulas from documents of the old format
// into the current forms (calc/formula/formula_code.h). Old tokens name their references by
// storage item and part, or by a part of the owner, and their functions by the document's
// function number; old code reaches references through 16-bit offsets to their tokens and
// calls functions by number. The new forms index the formula's reference and function lists
// instead. The calculation module document keeps one context while it converts a document;
// the formulas are converted one after the other, tokens first, then code.
//
// Old code and tokens come from documents: every operand, offset, jump and text position is
// checked against what the buffers hold, and anything else fails with 0x800B8848 (tokens) or
// 0x800B88C8 (code). A failure drops the formula's conversion: the references converted for
// it are given back.
#pragma once

#include "storage/item_addresses/address.h"

#include <cstdint>
#include <vector>

class CObject;

class TFormulaConversion {
public:
    TFormulaConversion() = default;
    ~TFormulaConversion();
    TFormulaConversion(const TFormulaConversion&) = delete;
    TFormulaConversion& operator=(const TFormulaConversion&) = delete;

    // The formula converted next: the lists and tables are emptied, and the owner's object is
    // the home of the reference list (references into it are handed out as parts).
    void SetOwner(const TAddress& formulaOwner);
    // The first time a component is met in this conversion (it is not the one met last and
    // not in the list) it forgets its dependencies and builds its dependency list anew.
    // Components without calculation interface are ignored.
    void MeetComponent(CObject* component);

    // Converts an old token stream (in the machine's byte order) into `out`; answers the new
    // length.
    int32_t ConvertTokens(const uint8_t* old, int32_t length, std::vector<uint8_t>* out);
    // Converts the old code of the same formula (its tokens were converted first; in the old
    // form they lay directly behind the code) into `out`; answers the new length.
    int32_t ConvertCode(const uint8_t* old, int32_t length, std::vector<uint8_t>* out);

    // The reference list as the formula parser hands it out: parts when every entry lies in the
    // owner's object, else addresses; answers the count.
    int32_t GetReferenceList(std::vector<TAddress>* addresses, std::vector<uint32_t>* parts) const;
    int32_t GetFunctionList(std::vector<int16_t>* functionNumbers) const;

private:
    struct TText {
        int32_t oldAt; // of the length field, in the old and the new token stream
        int32_t newAt;
    };
    struct TConvertedReference {
        int32_t oldAt; // of the old token
        CObject* object;
        uint32_t oldPart;
        uint8_t flagByte;
        int32_t index; // 1-based in the reference list
    };
    struct TEntry {
        TAddress address;
        CObject* object; // one reference
    };

    void ConvertReference(CObject* object, uint32_t oldPart, int variant, uint8_t flagByte,
                          int32_t oldAt, std::vector<uint8_t>* out);
    int32_t AddReference(CObject* object, uint32_t part);
    int32_t AddFunction(int16_t number);
    // The object an old token names by its stored item reference; throws for none.
    CObject* ReferredObject(uint32_t stored) const;
    // Empties the lists and tables (the references in the list are the caller's).
    void Clear();
    // Gives the references of the list back, then empties the lists and tables.
    void DropFormula();
    void ForgetComponents();

    TAddress owner;
    std::vector<CObject*> components; // one reference each
    std::vector<TEntry> references;
    std::vector<int16_t> functions;
    std::vector<TText> texts;
    std::vector<TConvertedReference> converted;
    // Old token start -> new token start, for every token, and the stream ends.
    std::vector<std::pair<int32_t, int32_t>> tokenStarts;
};
