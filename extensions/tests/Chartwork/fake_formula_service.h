// A formula service for the chart tests: it hears every formula request of the chart, makes
// formula 7 for the link it is given and reads formula texts as "=F<number>". A formula text
// naming one cell of its small test calculation ("=A1") calculates to that cell's text.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/identifier.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "storage/item_addresses/address.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t kFakeServiceClassTag = ClassId(0x7F4C1);
constexpr int32_t kFormulaMade = 7;

// What the formula service heard of one request.
struct THeard {
    uint32_t message = 0;
    uint32_t addressPart = 0; // the link's entry
    uint32_t sourcePart = 0;  // of the source address a formula is to refer to
    int32_t formula = 0;      // the formula number asked for
    int32_t elements = 0;     // of a list value handed over
    bool withParameter = false;
    std::u16string text; // of a formula text handed over
};

// A formula service that answers every request of the chart: it makes formula 7 for the link
// it is given (telling the owner through `made`), and reads formula texts as "=F<number>".
class CFakeFormulaService : public CCalculator {
public:
    static TClass sClass;
    static void RegisterClass() {
        for (uint32_t tag :
             {kMsgCgRead, kMsgCgSet, kMsgCgFromValue, kMsgCgFromAddress, kMsgCgDelete})
            RegisterMessageMethod(&sClass, tag, &Take);
    }
    TClass* Class() const override { return &sClass; }

    CFakeFormulaService() : CCalculator(kServiceCalculator) {}

    int32_t TransferFormula(const TAddress& from, const TAddress& to, uint16_t, TExtFunctionCallPB*,
                            int32_t) override {
        transfers.push_back({from.Part(), to.Part()});
        return 0;
    }

    static constexpr uint32_t kMsgCgRead = 0x145A034;
    static constexpr uint32_t kMsgCgSet = 0x145A014;
    static constexpr uint32_t kMsgCgFromValue = 0x145A074;
    static constexpr uint32_t kMsgCgDelete = 0x145A024;
    static constexpr uint32_t kMsgCgFromAddress = 0x145A064;

    // A formula of a cell of the test calculation gives its text; an unknown cell or formula
    // gives an empty value.
    int32_t CalcFormula(const TAddress& formula, const TAddress&, TValue* out) override {
        if (!out) return 0;
        const auto f = formulas.find(static_cast<int32_t>(formula.Part()));
        const auto c = f == formulas.end() || f->second.empty() ? cells.end()
                                                                : cells.find(f->second.substr(1));
        if (c == cells.end()) {
            out->Set(uint32_t{0}, uintptr_t{0});
            return 0;
        }
        CStr* text = new CStr(c->second.c_str());
        out->Set(text, kTypeCStr);
        text->Release();
        return 0;
    }

    std::vector<THeard> heard;
    std::vector<std::pair<uint32_t, uint32_t>> transfers;
    std::map<std::u16string, std::u16string> cells; // the test calculation: cell name, text
    std::map<int32_t, std::u16string> formulas;     // the texts of the formulas made
    std::function<void(int32_t)> made;
    bool reply = true;
    bool fail = false; // every request throws

private:
    static uintptr_t Take(CFakeFormulaService* self, TMessage* m) {
        self->Hear(m);
        return 0;
    }
    void Hear(TMessage* m) {
        if (fail) ThrowError(kStatusBadParameter);
        THeard h;
        h.message = m->MessageTag();
        if (TValue* a = m->LookupParameter(0x145A017)) {
            if (const TAddress* address = TAddress::FromValue(*a)) h.addressPart = address->Part();
            a->Release();
        }
        if (TValue* p = m->LookupParameter(0x145A097)) {
            h.withParameter = true;
            p->Release();
        }
        if (TValue* d = m->LookupParameter(kElemDirectObject)) {
            if (h.message == kMsgCgRead) h.formula = static_cast<int32_t>(d->payload);
            if (d->Kind() == kKindList) h.elements = static_cast<TValueList*>(d)->ElementCount();
            if (auto* s = dynamic_cast<CStr*>(d->ObjectPayload())) h.text = s->ToUTF16();
            if (d->Type() == kTypeAddressPointer && d->payload)
                h.sourcePart = reinterpret_cast<const TAddress*>(d->payload)->Part();
            d->Release();
        }
        if (TValue* flag = m->LookupParameter(0x145A057)) {
            if (reply && flag->payload) *reinterpret_cast<bool*>(flag->payload) = true;
            flag->Release();
        }
        if (h.message == kMsgCgRead)
            if (TValue* t = m->LookupParameter(0x145A037)) {
                if (auto* s = dynamic_cast<CStr*>(t->ObjectPayload()))
                    *s = (u"=F" + std::u16string(1, static_cast<char16_t>(u'0' + h.formula)))
                             .c_str();
                t->Release();
            }
        if ((h.message == kMsgCgFromValue || h.message == kMsgCgSet ||
             h.message == kMsgCgFromAddress) &&
            reply && made) {
            if (h.message == kMsgCgSet) formulas[kFormulaMade] = h.text;
            made(kFormulaMade);
        }
        heard.push_back(h);
    }
};

inline TClass CFakeFormulaService::sClass(kFakeServiceClassTag, kCCalculatorClassTag, 0,
                                          &CFakeFormulaService::RegisterClass);
