#include "core/message.h"

TMessage::TMessage(uint32_t tag_, CObject* sender_, uint16_t flags_) : tag(tag_), sender(sender_) {
    MakeRecord();
    SetMsgFlags(flags_);
}

void TMessage::AddParameter(uint32_t key, const TValue& value) {
    uint16_t kept = flags;
    AddRecordElement(key, value);
    flags = kept;
}
