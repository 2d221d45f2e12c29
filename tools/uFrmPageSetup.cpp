#include "uFrmPageSetup.h"
