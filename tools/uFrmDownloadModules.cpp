#include "uFrmDownloadModules.h"

void RegisterDownloadModules() {}
