// Help, the maker's web pages and the page that posts the installed items'
// versions.
#include "qvMainReaderForm.h"
