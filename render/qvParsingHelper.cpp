#include "qvParsingHelper.h"
