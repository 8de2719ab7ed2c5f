// XWordIMClient: the input-method client of a text selection, which an input method's
// compositions reach the selection through. This is the least form the selection needs until
// the input-method client is built: no composition is ever active, and completing,
// cancelling and closing the candidate list do nothing; activation is counted.
#pragma once

#include <cstdint>

class CTextSelList;

class XWordIMClient {
public:
    explicit XWordIMClient(CTextSelList* selection) : selection(selection) {}
    XWordIMClient(const XWordIMClient&) = delete;
    XWordIMClient& operator=(const XWordIMClient&) = delete;

    CTextSelList* Selection() const { return selection; }
    bool CompositionActive() const { return false; }
    // The input-method context becomes the one the keys go to.
    void Activate() { ++activations; }
    int32_t Activations() const { return activations; }
    void CompleteComposition() {}
    void CancelComposition() {}
    void CloseCandidateList() {}
    // The selection goes: the client forgets it.
    void Detach() { selection = nullptr; }

private:
    CTextSelList* selection; // not counted
    int32_t activations = 0;
};
