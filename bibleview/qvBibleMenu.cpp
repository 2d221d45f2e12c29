#include "qvBibleMenu.h"
