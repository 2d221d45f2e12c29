#include "uFrmClipViewOptions.h"
