#include "uFrmDelXRef.h"
