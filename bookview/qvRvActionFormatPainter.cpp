#include "qvRvActionFormatPainter.h"
