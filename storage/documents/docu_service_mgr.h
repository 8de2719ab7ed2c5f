// CDocuServiceMgr: a program-wide object that gives the user interface and scripting one kind
// of document-wide list (draw styles, units, text styles, value formats, ...) of any document
// of the document chain, by its 1-based number there. The modules that own the lists make
// their managers as static objects; the application registers each under its identifier.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

#include <cstdint>

class TToken;

constexpr uint32_t kCDocuServiceMgrClassTag = ClassId(10480); // 0x1478042
// What lists offered to the user interface answer: the kind of their contents, and a token of
// the whole list. A manager asked without a document number answers its own kind.
constexpr uint32_t kPropListContentKind = 0x10481A;
constexpr uint32_t kPropListToken = 0x7D11A;
constexpr uint16_t kDocuServiceKind = 520;
// Managers are marked with this object flag, which also has them told of their first and last
// observer.
constexpr uint16_t kDocuServiceMgrFlag = kObjNoticeFirstLast;

// The callback's operations: set the token to the list of the document, or make the derived
// list the list's own user interface shows.
constexpr int32_t kDocuServiceSetToken = 0;
constexpr int32_t kDocuServiceMakeList = 1;

struct TDocuServicePB {
    int32_t document = 0;      // 1-based position in the document chain
    TToken* token = nullptr;   // operation 0: set to the document's list
    CObject* result = nullptr; // operation 1: the new object, with a reference for the caller
};

// Answers the status of the operation (of TToken::SetToken for operation 0).
using TDocuServiceProc = int32_t (*)(int32_t operation, TDocuServicePB* pb);

class CDocuServiceMgr : public CObject {
public:
    static TClass sClass;
    // The observer notices (the manager follows the document chain while it is observed) and
    // the list-change message it passes on to its observers.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Links the manager in front of the program's list of managers; it leaves the list when
    // destroyed.
    CDocuServiceMgr(uint32_t id, TDocuServiceProc proc);
    ~CDocuServiceMgr() override;

    // Registers the manager under its identifier with the application.
    virtual void RegisterWithApplication();

    // Without a parameter, kPropListContentKind answers the kind of list; with a document
    // number, the document chain answers first, then the token of that document's list
    // (kPropListToken) or the token's answer for any other tag.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // The first observer came (the manager starts observing the document chain), or the last
    // went (it stops).
    void ObserverNotice(uint32_t notice);
    uint32_t Id() const { return id; }
    TDocuServiceProc Proc() const { return proc; }
    CDocuServiceMgr* Next() const { return next; }
    // The newest manager of the program's list, or null.
    static CDocuServiceMgr* First();

private:
    uint32_t id;
    TDocuServiceProc proc;
    CDocuServiceMgr* next = nullptr;
    bool observingChain = false;
};
