#include "qvModuleManager.h"
