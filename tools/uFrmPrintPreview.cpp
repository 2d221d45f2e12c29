#include "uFrmPrintPreview.h"
