/*
 * Keeps the first exception in flight, and rethrows later ones just to release CException objects.
 */
#include "core/kernel/first_failure.h"

#include "core/kernel/exception.h"

void KeepFirstFailure(std::exception_ptr* kept) {
    if (!*kept) {
        *kept = std::current_exception();
        return;
    }
    try {
        throw;
    } catch (CException* e) {
        e->Release();
    } catch (...) {
    }
}
