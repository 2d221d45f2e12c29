#include "qvBibleHistory.h"
