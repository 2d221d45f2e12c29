#include "uFmMapViewThumb.h"
