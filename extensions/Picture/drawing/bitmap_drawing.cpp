// Drawing a bitmap reader's picture on a focus. The native paths (a bitmap of the whole image,
// or a dynamic bitmap whose rows a conversion process delivers band by band) come with the
// drawing of bitmaps; until then a bitmap reader answers that it cannot draw this way, and the
// picture shows what an undrawable picture shows.
#include "extensions/Picture/readers/bitmap_reader.h"

bool CBitmapReader::DrawNativeViaProc(IFocus*, TDirectColor*, const TRect&, const TRect*, uint32_t,
                                      CPictView*, CPictContents*) {
    return false;
}

bool CBitmapReader::DrawNative(IFocus*, TDirectColor*, const TRect&, const TRect*, uint32_t,
                               CPictView*, CPictContents*) {
    return false;
}
