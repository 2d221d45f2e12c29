#include "qvParallel.h"
