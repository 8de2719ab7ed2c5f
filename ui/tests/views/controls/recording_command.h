// A command that records what its controls ask and perform, answers a value and a state, and
// can refuse what is performed.
#pragma once

#include "components/commands/command.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CRecordingCommand : public CCommand {
public:
    int32_t Perform(CObject*, const TValue* parameter, int16_t item, uint16_t flags) override {
        performFlags.push_back(flags);
        items.push_back(item);
        std::string text;
        if (parameter) {
            try {
                if (CStr* s = parameter->AcquireStr()) {
                    text = s->ToUTF8();
                    s->Release();
                }
            } catch (CException* x) {
                x->Release(); // a value that is no text
            }
        }
        performed.push_back(text);
        if (refuse) refuse();
        return 0;
    }
    void GetInfo(CObject*, TCommandInfo* info) override {
        ++infos;
        requestKinds.push_back(info->requestKind);
        if (info->value && !value.empty()) {
            CStr* s = CStr::Create(value.c_str());
            info->value->Dispose();
            TValue v(s, kCStrClassTag);
            *info->value = v;
            s->Release();
        }
        if (info->state) *info->state = state;
        info->kind = kind;
    }
    int32_t Available(CObject*) override {
        ++availableAsked;
        return available;
    }
    int32_t RegisterUI(int operation, CObject* element, CObject* other, uint16_t flags) override {
        registrations.push_back(operation);
        return CCommand::RegisterUI(operation, element, other, flags);
    }

    std::vector<std::string> performed;
    std::vector<uint16_t> performFlags;
    std::vector<int16_t> items;
    std::vector<uint16_t> requestKinds;
    std::vector<int> registrations;
    std::function<void()> refuse;
    std::string value;
    uint16_t state = 0;
    uint16_t kind = 0;
    int32_t available = 1;
    int32_t infos = 0;
    int32_t availableAsked = 0;
};
