// The hook through which a text selection hands recorded typing to the script recorder: the
// typed text (0x7D014 with the characters) or a deletion (0x7D064), each naming the selection.
// The recorder installs it; while none is installed no typing is recorded.
#pragma once

class TMessage;

class ITextRecordingHook {
public:
    // The message stays the caller's.
    virtual void Record(TMessage* message) = 0;

protected:
    ~ITextRecordingHook() = default;
};

ITextRecordingHook* TextRecordingHook();
// Installs the hook (null: none) and answers the one installed before.
ITextRecordingHook* SetTextRecordingHook(ITextRecordingHook* hook);
