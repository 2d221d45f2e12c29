#include "qvDockGuide.h"
