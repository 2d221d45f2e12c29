#include "qvFileRegistration.h"
