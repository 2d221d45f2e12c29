// Word studies kept in the word-study book, and the Bible information window.
#include "qvMainReaderForm.h"
