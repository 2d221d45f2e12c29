// The Skin, Language and Bible-information menus, and the skin colours the
// views take from the current skin.
#include "qvMainReaderForm.h"

void TMainReaderForm::Update_g_clSknBtn() {}
