#include "qvDockManager.h"
