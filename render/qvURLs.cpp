#include "qvURLs.h"
