// The text accesses the Excel import lends to its rich-text cells. Until rich-text cells are
// read there is none to lend: every request for one answers that it is not handled.
#include "extensions/xlsio/xcl_translator.h"

#include "core/kernel/value.h"

namespace {

constexpr uint32_t kPropTextAccessClass = 0x70042;
constexpr uint32_t kPropTextAccessInterface = 0x248840;

} // namespace

int32_t CXCLTranslator::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropTextAccessClass || tag == kPropTextAccessInterface) return kStatusXclNotHandled;
    return CTranslator::GetProperty(tag, out, parameter, flag);
}
