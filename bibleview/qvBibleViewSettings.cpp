#include "qvBibleViewSettings.h"
