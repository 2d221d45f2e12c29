#include "qvBibleTree.h"
