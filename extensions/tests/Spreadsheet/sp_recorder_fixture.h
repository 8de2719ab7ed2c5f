// The script recorder while a test runs: what the commands hand it, in order, as the message's
// tag, the object and property of its target token and its value's payload.
#pragma once

#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"

#include <cstdint>
#include <vector>

struct TRecordedCommand {
    uint32_t tag = 0;
    CObject* object = nullptr;
    uint32_t property = 0;
    uintptr_t value = 0;
};

// Installs itself as the application's recorder for its life, putting the one before back
// (with an application of its own while the test has none).
class TScopedSpRecorder {
public:
    TScopedSpRecorder()
        : own(gApplication ? nullptr : new CApplication),
          before(gApplication->SetRecorder(&Record)) {
        sCurrent = this;
    }
    ~TScopedSpRecorder() {
        gApplication->SetRecorder(before);
        sCurrent = nullptr;
        if (own) own->Release();
    }
    TScopedSpRecorder(const TScopedSpRecorder&) = delete;
    TScopedSpRecorder& operator=(const TScopedSpRecorder&) = delete;

    std::vector<uint32_t> Tags() const {
        std::vector<uint32_t> tags;
        for (const TRecordedCommand& c : commands)
            tags.push_back(c.tag);
        return tags;
    }
    std::vector<TRecordedCommand> commands;

private:
    static void Record(int, TMessage* message, CObject*) {
        if (!sCurrent || !message) return;
        TRecordedCommand c;
        c.tag = message->MessageTag();
        TempRef<TValue> target(message->LookupElement(kElemTarget));
        if (target && TToken::IsToken(target.Get())) {
            const auto* token = static_cast<const TToken*>(target.Get());
            c.object = token->Object();
            c.property = token->Property();
        }
        TempRef<TValue> data(message->LookupElement(kElemData));
        if (data) c.value = data->payload;
        sCurrent->commands.push_back(c);
    }
    static inline TScopedSpRecorder* sCurrent = nullptr;
    CApplication* own;
    TMessageRecorder before;
};
