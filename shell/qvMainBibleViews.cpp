#include "qvMainReaderForm.h"
