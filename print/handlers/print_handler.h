// CPrintHandler: the behaviour that binds the print machinery to what is printed. It is used for
// one print job after the other (BeginUse ... EndUse, PrintDone), keeps the state of the print
// dialog, whether its settings may change, and the key of the setup properties the job uses.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"

#include <cstdint>

class CException;

// The tag the handler answers for the kind of what it prints.
constexpr uint32_t kPropPrintedKind = 0x8701A;
// Dialog states: 4 the dialog confirmed; from 0x80 on the dialog edits the settings.
constexpr int kPrintDialogConfirmed = 4;
constexpr int kPrintDialogEditingShift = 7;

class CPrintHandler : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CPrintHandler(const CObject* home);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // A job starts using the handler (with the key of the setup properties it uses).
    virtual void BeginUse(uint16_t flags, CObject* job, CObject* data, bool readOnly,
                          uint32_t setupKey);
    // The job changed its setup properties (or their key).
    virtual void ChangeSetupProperties(bool readOnly, uint32_t setupKey);
    virtual void EndUse(uint16_t flags);
    virtual void PreparePrint(uint16_t flags);
    virtual void PrintDone(uint16_t flags, CException* failure);
    virtual void SetDialogStatus(int status);
    // A property the dialog validates: the result stays 0x8003C038 when nobody answered.
    virtual void ValidateProperty(uint32_t tag, TValue* value, int32_t* result,
                                  const TValue* parameter, bool flag);

    int DialogStatus() const { return dialogStatus; }
    bool ReadOnly() const { return readOnly; }
    uint32_t SetupPropertiesKey() const { return setupKey; }
    bool JobRunning() const { return job != nullptr; }
    CObject* Job() const { return job; }
    CObject* JobData() const { return jobData; }
    // The settings changed since the job began.
    void IncDirty() { ++dirty; }
    int32_t Dirty() const { return dirty; }

protected:
    uint32_t printedKind = 0;

private:
    CObject* job = nullptr;     // not counted: the job ends its use before it goes
    CObject* jobData = nullptr; // not counted
    int dialogStatus = 0;
    bool readOnly = false;
    uint32_t setupKey = 0;
    int32_t dirty = 0;
};
