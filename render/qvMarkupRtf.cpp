#include "qvMarkupRtf.h"
