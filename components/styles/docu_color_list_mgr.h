// CDocuColorListMgr: the document service that offers the colour lists of the documents of the
// document chain to the user interface and scripts, by their 1-based chain number. A document
// that has no colour list yet (one older than the first format with colour lists) is brought to
// that format when its hierarchy is asked for, which makes its list.
#pragma once

#include "core/kernel/identifier.h"
#include "storage/documents/docu_service_mgr.h"

#include <cstdint>

constexpr uint32_t kCDocuColorListMgrClassTag = 0x17DA042;
// The service's identifier with the application.
constexpr uint32_t kColorsDocuServiceId = 0x17D4817;
// The part of a colour-list token that names the whole list.
constexpr uint32_t kColorListWholePart = 0x3000000;
// Properties with a chain number: the tree-node state of the row (a group of colours: 1).
constexpr uint32_t kPropTreeNodeState = 0x10482A;

class CDocuColorListMgr : public CDocuServiceMgr {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CDocuColorListMgr();

    // With a chain number (an index value): the chain answers first, then the colour list of
    // that document: its token (kPropListToken), its hierarchy (kPropHierarchy, made by
    // converting the document when it has no list), its row state (kPropTreeNodeState; 1
    // without a list), any other tag as the list answers it. Everything else as every manager.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // A change of a document's plain colour list (the change tag kRespColorUIList) tells the
    // observers that the lists changed.
    void ColorListChanged(uint32_t tag);
};

// The program's one manager.
CDocuColorListMgr& DocuColorListMgr();
