#include "graphics/values/point_to_pixel.h"

TCPoint gPointToPixel{kFixedOne, kFixedOne};
