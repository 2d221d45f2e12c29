#pragma once
// The reader's two personal modules: a commentary for notes on verses
// ("Verse-notes.cmt.qvm") and a general book for notes on subjects
// ("Subject-notes.gbk.qvm"), made once in the life of a configuration.
//
// They belong with the user-data manager's files, but are book modules:
// this check sits here, above the module classes, and the program block
// runs it once the module manager exists.

class TModuleManager;

// When [general] "checked.default.personal.modules" is not yet true: makes
// the personal commentary when the manager holds no user commentary and the
// personal book when it holds no user general book, registers each with the
// file registry and the manager, then sets the flag. The modules are stored
// in RTF, the format of the program's editor. A module that cannot be made
// is traced and skipped; any other failure leaves the flag unset, so the
// check runs again at the next start. Never raises.
void CheckAndCreatePersonalModules(TModuleManager& modules);
