/*
 * Keeps one program-wide pointer, null until one is installed; replacing it releases nothing.
 */
#include "text/styles/value_format_access.h"

namespace {
IValueFormatAccess* sAccess = nullptr;
} // namespace

IValueFormatAccess* SetValueFormatAccess(IValueFormatAccess* access) {
    IValueFormatAccess* before = sAccess;
    sAccess = access;
    return before;
}

IValueFormatAccess* ValueFormatAccess() {
    return sAccess;
}
