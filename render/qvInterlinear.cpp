#include "qvInterlinear.h"
