#include "uFrmManageXrefsFiles.h"
