#include "qvSpTBXDkPanelsEx.h"
