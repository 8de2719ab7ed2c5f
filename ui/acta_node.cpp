#include "ui/acta_node.h"

TClass CStdActaNode::sClass(kCStdActaNodeClassTag, kCActorClassTag, 0,
                            &CStdActaNode::RegisterClass);

int32_t (*gUITextStyleHeight)() = nullptr;

bool CStdActaNode::RowValue(int32_t, uint32_t, TValue*) {
    return false;
}

bool CStdActaNode::RowToken(int32_t, TToken*) {
    return false;
}

void CStdActaNode::TreeSelectionChanged(const std::vector<CObject*>&) {}
