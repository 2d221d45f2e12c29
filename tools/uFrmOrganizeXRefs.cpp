#include "uFrmOrganizeXRefs.h"
