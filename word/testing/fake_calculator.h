// A formula service for tests: it hears the formulas a text asks it to make and, when told to,
// attaches a formula number to the element it is handed; otherwise it attaches none.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_service.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "word/word_contents.h"

#include <vector>

namespace word_testing {

constexpr uint32_t kFakeCalculatorClassTag = ClassId(0x7F4D3);
// The number an attached formula gets.
constexpr int32_t kFakeFormulaNumber = 7;

class CFakeCalculator : public CCalculator {
public:
    static TClass sClass;
    static void RegisterClass() {
        RegisterMessageMethod(&sClass, kMsgCreateFormula, &Create);
        RegisterMessageMethod(&sClass, kMsgCreateTAddressFormula, &Create);
    }
    TClass* Class() const override { return &sClass; }
    CFakeCalculator() : CCalculator(kServiceCalculator) {}
    // The transfers asked: from which receiver to which, with what flags.
    struct TTransfer {
        TAddress from;
        TAddress to;
        uint16_t flags;
    };
    int32_t TransferFormula(const TAddress& from, const TAddress& to, uint16_t flags,
                            TExtFunctionCallPB*, int32_t) override {
        transfers.push_back({from, to, flags});
        return 0;
    }
    std::vector<TTransfer> transfers;

    CWordContents* text = nullptr;
    bool attach = false;
    int heard = 0;

private:
    static uintptr_t Create(CFakeCalculator* self, TMessage* m) {
        ++self->heard;
        TempRef<TValue> receiver(m->LookupParameter(kElemFormulaReceiver));
        const TAddress* address = receiver ? TAddress::FromValue(*receiver.Get()) : nullptr;
        auto* list = dynamic_cast<CCalculatedText*>(self->text->ElementList(kListFormulas, false));
        TTextElemRecord record;
        if (self->attach && address && list && list->GetTextElem(address->Part(), &record)) {
            record.SetData<int32_t>(kFormulaNumberAt, kFakeFormulaNumber);
            list->ReplaceTextElem(address->Part(), &record);
        }
        return 0;
    }
};
inline TClass CFakeCalculator::sClass(kFakeCalculatorClassTag, kCCalculatorClassTag, 0,
                                      &CFakeCalculator::RegisterClass);

} // namespace word_testing
