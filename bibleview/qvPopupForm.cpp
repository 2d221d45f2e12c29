#include "qvPopupForm.h"
