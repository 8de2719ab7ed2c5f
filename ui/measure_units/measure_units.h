// The measure-kind-to-unit service of an object: which unit shows the lengths and positions of
// a view or an object (that of its document, later that of the view's rulers).
#pragma once

#include "core/kernel/interfaces.h"

class CObject;

// The interface `id` (kIID_IVLMeasureKind2Unit) that serves the object, with a reference: the
// application's answer for it (its document's, else the home document's); null when none.
IVLUnknown* VLAcquireMeasureKind2Unit(CObject* object, const TGUID& id);
