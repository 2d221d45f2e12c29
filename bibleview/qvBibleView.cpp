#include "qvBibleView.h"
