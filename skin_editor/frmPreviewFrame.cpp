#include "frmPreviewFrame.h"
