// The PostScript image data of a bitmap reader's picture. The image operator and the rows sent
// through the conversion process come with the PostScript output of bitmaps; until then a
// bitmap reader writes nothing and answers that it cannot.
#include "extensions/Picture/readers/bitmap_reader.h"

bool CBitmapReader::GeneratePostScript(Sorvex::IPSFocus*, TDirectColor*, const TRect&, const TRect*,
                                       uint32_t, int16_t, bool, CPictContents*) {
    return false;
}
