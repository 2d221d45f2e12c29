#include "qvRenderPrep.h"
