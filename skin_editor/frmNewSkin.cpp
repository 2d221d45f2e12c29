#include "frmNewSkin.h"
