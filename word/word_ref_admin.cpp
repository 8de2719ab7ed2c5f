#include "word/word_ref_admin.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"

TClass CWordRefAdmin::sClass(kCWordRefAdminClassTag, kCUseFixedListClassTag, 0,
                             &CWordRefAdmin::RegisterClass);

namespace {
constexpr uint32_t kFieldRefAdminText = 0x160F015;
constexpr uint32_t kTypeTextRef = 0x15E0852;
} // namespace

void CWordRefAdmin::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CWordRefAdmin), &Make);
    gClassList->AddField(c, kFieldRefAdminText, kTypeTextRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CWordRefAdmin, text));
}

CObject* CWordRefAdmin::Make(const RItem& item, TClassInstanceSize size) {
    return new CWordRefAdmin(item, size);
}

CWordRefAdmin::CWordRefAdmin(CObject* owner)
    : CUseFixedList(owner, kRefElementBytes, 0, 0, 0, kRecordTypeRefElement), text(owner) {
    if (text) text->AddRef();
}

CWordRefAdmin::CWordRefAdmin(const RItem& item, TClassInstanceSize size)
    : CUseFixedList(item, size) {}

CWordRefAdmin::~CWordRefAdmin() {
    if (text) text->Release();
}

CObject* CWordRefAdmin::Clone(TClonePB* pb) {
    if (pb->phase == kClonePassMake && !pb->result) {
        if (pb->value1 != 0 && pb->value1 != kClonePurposePiece)
            ThrowError(kStatusCloneRequestRefused);
        pb->result = new CWordRefAdmin(pb->destination);
    }
    return CUseFixedList::Clone(pb);
}
