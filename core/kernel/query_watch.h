// TPlainHandlerWatch: while a query is asked, notes whether the dispatch met an object whose
// class has no handler for the query but one of its own for the message itself (the query then
// goes to a catch-all, a family handler or on). Such an object would do the message without
// being able to say so beforehand: the asker then does not take "not handled" for "no one can".
// Watches nest; they live on the program thread.
#pragma once

#include <cstdint>

class TClass;

class TPlainHandlerWatch {
public:
    explicit TPlainHandlerWatch(uint32_t queryTag);
    ~TPlainHandlerWatch();
    TPlainHandlerWatch(const TPlainHandlerWatch&) = delete;
    TPlainHandlerWatch& operator=(const TPlainHandlerWatch&) = delete;

    bool Met() const { return met; }

    // The dispatch offers `tag` to an object of the class.
    static void NoteClass(TClass* cls, uint32_t tag);

private:
    uint32_t queryTag;
    bool met = false;
    TPlainHandlerWatch* outer;
};
