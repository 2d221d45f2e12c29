#include "uFrmAddXref.h"
