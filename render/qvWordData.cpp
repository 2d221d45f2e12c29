#include "qvWordData.h"
