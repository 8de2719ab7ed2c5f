/*
 * Defines the class records of the acta nodes, each naming its parent's tag, and CActaNode's own
 * answers: no row has a value or token, and a selection change does nothing.
 */
#include "ui/acta_node.h"

TClass CActaNode::sClass(kCActaNodeClassTag, kCActorClassTag, 0, &CActaNode::RegisterClass);
TClass CFixedHeightActaNode::sClass(kCFixedHeightActaNodeClassTag, kCActaNodeClassTag, 0,
                                    &CFixedHeightActaNode::RegisterClass);
TClass CStdActaNode::sClass(kCStdActaNodeClassTag, kCFixedHeightActaNodeClassTag, 0,
                            &CStdActaNode::RegisterClass);

// Null until a function is assigned, so test it before calling.
int32_t (*gUITextStyleHeight)() = nullptr;

bool CActaNode::RowValue(int32_t, uint32_t, TValue*) {
    return false;
}

bool CActaNode::RowToken(int32_t, TToken*) {
    return false;
}

void CActaNode::TreeSelectionChanged(const std::vector<CObject*>&) {}
