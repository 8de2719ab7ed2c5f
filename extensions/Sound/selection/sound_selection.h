// CSoundSelection: the selection of a whole sound in one window, made when the sound is clicked
// beside its icon or shown. It answers whether the sound can be cleared or recorded into, and
// its commands act on the sound: record, and clear (as a change that can be undone).
#pragma once

#include "components/kernel/mivo_sel.h"

#include <cstdint>

class CSoundContents;

constexpr uint32_t kCSoundSelectionClassTag = 0x1D80042;
// The commands of a sound's selection, and the properties that say they are available.
constexpr uint32_t kMsgSndSelRecord = 0x1D7F814;
constexpr uint32_t kMsgSndSelClear = 0x1D7F820;
constexpr uint32_t kPropSndSelCanClear = 0x8781A;
constexpr uint32_t kPropSndSelCanCopy = 0x8784A;
constexpr uint32_t kPropSndSelKinds = 0x8787A;
constexpr uint32_t kPropSndSelExtra = 0x8785A;
constexpr int32_t kStatusSndSelNothing = static_cast<int32_t>(0x80087818);
// The context menu of a sound, in the module's resources.
constexpr int16_t kSndContextMenu = 8500;

class CSoundSelection : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A selection of the sound in `target`, made in container `containerNumber` of `view`.
    CSoundSelection(CSoundContents* sound, CContextTarget* target, int16_t containerNumber,
                    CView* view);
    CSoundSelection(const RItem& item, TClassInstanceSize size);
    ~CSoundSelection() override;

    CSoundContents* Sound() const;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The context menu is the sound's own; the rest as every selection answers.
    int32_t GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override;
    void GetSelectionToken(TValue* out) override;
    void SwitchNotifications(bool on) override;

    // The commands: record into the sound, clear its data, and play, stop or pause it.
    int32_t RecordCommand(TMessage* message);
    int32_t DeviceCommand(TMessage* message);
    int32_t ClearCommand(TMessage* message);

private:
    bool observing = false;
};
