#pragma once
// The skins the editor starts from, and the colours it shares with the
// program's skinned lists. No widgets here.
//
//  - "EditorSkin": the editor's neutral skin, selected at start.
//  - The template skins of the "New Skin" dialog (TemplateSkinNames), data
//    of our own making compiled in from skin_editor/templates/*.skn.
//  - CreateNewSkin: what the "New Skin" dialog does on OK.
//  - UpdateEditorGlobalColors: the 50 g_clSkn* colours the editor writes
//    from the skin being edited (the program's four menu-item and
//    toolbar-item colours are left alone).

#include "qvSkin.h"

#include <QString>
#include <QStringList>

inline const QString kEditorSkinName = QStringLiteral("EditorSkin");

// The neutral colours of "EditorSkin" (its name included).
void EditorSkinFillOptions(TSkinOptions& skin);

// The template names in the dialog's order.
QStringList TemplateSkinNames();

// Registers "EditorSkin" and the template skins with the manager.
void RegisterEditorSkins(TSkinManager& manager);

struct TNewSkinFields {
    QString Name;
    QString Author;
    int VerMaj = 1;
    int VerMin = 0;
    bool UseTemplate = false;
    QString TemplateName;
};

// Makes the manager's current skin a new skin from the dialog's fields: a
// copy of the template (when asked and the manager knows it) or the
// EditorSkin defaults, with the fields' name, author and versions. False
// when a template was asked for that the manager does not know (the
// current skin is then unchanged).
bool CreateNewSkin(TSkinManager& manager, const TNewSkinFields& fields);

// Fills the 50 colour globals the editor shows from the skin.
void UpdateEditorGlobalColors(const TSkinOptions& skin);
