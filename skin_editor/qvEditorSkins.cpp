/*
 * Makes the skin tables the editor offers and carries a chosen skin's colours into the shared
 * colour variables. Template skins are parsed from compiled-in files on first use and cached;
 * RegisterEditorSkins gives the manager a fill function for each of them and for the editor's own
 * skin. CreateNewSkin starts from a registered skin or the editor's default, puts in the user's
 * fields and makes the result current. UpdateEditorGlobalColors then works from whichever table it
 * is handed. The cache and the colour variables are shared without locks, so calls belong on one
 * thread.
 */
#include "qvEditorSkins.h"

#include "qvDebug.h"
#include "qvGlobalsSkin.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

// Outside every namespace: Q_INIT_RESOURCE declares a function of that name.
static void InitSkinTemplateResources()
{
    // Once: every call would register the data again.
    static const bool done = [] {
        // Must have run before a path under ":/skintemplates/" is opened; TemplateTable calls this
        // function just ahead of loading.
        Q_INIT_RESOURCE(qvSkinTemplates);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// The tables of the template skins, read once from the compiled-in files.
// A template the resource does not hold (a broken build) is missing here
// and was traced when it was looked for.
QHash<QString, TSkinOptions>& TemplateTables()
{
    // Keyed by the spelling in TemplateSkinNames, not by the key a caller typed.
    static QHash<QString, TSkinOptions> tables;
    return tables;
}

// Returns null for a name that is no template or whose file cannot be read. The pointer leads into
// the cache, and a later insert may move the entries, so callers copy the table before they look
// up another one.
const TSkinOptions* TemplateTable(const QString& key)
{
    // Skin keys ignore letter case, as the manager's do.
    const QStringList names = TemplateSkinNames();
    // Escaped and anchored, so the whole name has to match literally: "office xp" finds "Office
    // XP", while "Office" finds nothing.
    const qsizetype i = names.indexOf(QRegularExpression(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(key)), QRegularExpression::CaseInsensitiveOption));
    if (i < 0)
        return nullptr;
    // From here on the listed spelling counts, because resource paths are case-sensitive: "EOS"
    // becomes "Eos" and loads "Eos.skn".
    const QString& name = names[i];
    QHash<QString, TSkinOptions>& tables = TemplateTables();
    if (const auto it = tables.constFind(name); it != tables.constEnd())
        return &*it;
    InitSkinTemplateResources();
    TSkinOptions skin;
    QString why;
    // A failure is not cached, so the next request for that name tries the file again.
    if (!skin.LoadFromFile(u":/skintemplates/"_s + name + u".skn"_s, &why)) {
        debug(u"Template skin \""_s + name + u"\" cannot be read: "_s + why);
        return nullptr;
    }
    return &*tables.insert(name, skin);
}

// The table a registered skin gives when it is made afresh, without
// touching the manager's current skin.
bool RegisteredSkinTable(const TSkinManager& manager, const QString& key, TSkinOptions* out)
{
    // Asked first, so a name this code knows but the manager does not, such as a template that
    // could not be read at registration, is refused with the output untouched.
    if (!manager.IsSkin(key))
        return false;
    if (const TSkinOptions* t = TemplateTable(key)) {
        *out = *t;
        return true;
    }
    if (key.compare(kEditorSkinName, Qt::CaseInsensitive) == 0) {
        EditorSkinFillOptions(*out);
        return true;
    }
    if (key.compare(TSpTBXOffice2010BlueSkin::Name, Qt::CaseInsensitive) == 0) {
        *out = TSpTBXOffice2010BlueSkin::Create();
        return true;
    }
    // What remains must come from a skin file, which is read again here; a key without a file path
    // gives false.
    const QString file = manager.SkinFilePath(key);
    return !file.isEmpty() && out->LoadFromFile(file);
}

}  // namespace

void EditorSkinFillOptions(TSkinOptions& skin)
{
    // From an empty table, as a newly made skin is: choosing "EditorSkin"
    // again must give the same table whatever the editor did to the last one.
    skin.Reset();
    skin.SkinName = kEditorSkinName;
    // Marks a colour as unset; UpdateEditorGlobalColors leaves the system default in place where
    // it meets this value.
    constexpr TColor N = clNone;
    // Replaces the type and all four colours of one component and state together, so colours not
    // wanted have to be passed as N.
    const auto body = [&](TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s, int type, TColor c1, TColor c2,
                          TColor c3, TColor c4) { skin.Options(c, s).Body = {type, {c1, c2, c3, c4}}; };
    const auto borders = [&](TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s, int type, TColor c1, TColor c2,
                             TColor c3, TColor c4) { skin.Options(c, s).Borders = {type, {c1, c2, c3, c4}}; };

    for (const auto c : {skncDock, skncDockablePanel, skncDockablePanelTitleBar, skncPanel, skncPopup, skncStatusBar,
                         skncSplitter, skncToolbar})
        body(c, sknsNormal, 0, clBtnFace, N, N, N);
    // Has to come after the loop, which is what gives the toolbar its body.
    skin.CopyOptions(skncToolbar, skncMenuBar);
    borders(skncWindow, sknsNormal, 0, 0x00808080, 0x00DDD9D2, 0x00C0C0C0, 0x00808080);
    body(skncWindowTitleBar, sknsNormal, 0, clBtnFace, N, N, N);
    body(skncToolbarGrip, sknsNormal, 0, clBtnFace, N, N, 0x00FFFFFF);
    body(skncStatusBarGrip, sknsNormal, 0, clBtnFace, N, N, 0x00FFFFFF);
    body(skncSeparator, sknsNormal, 0, 0x00869999, N, N, N);
    borders(skncEditFrame, sknsNormal, 1, N, 0x00D0D0D0, 0x00D0D0D0, N);
    borders(skncEditFrame, sknsDisabled, 1, N, 0x0099A8AC, 0x0099A8AC, N);
    borders(skncEditFrame, sknsHotTrack, 1, N, 0x0094A0A0, 0x0094A0A0, N);
    // The active tab and the one under the mouse look alike. The normal state of a tab gets
    // neither body nor borders here.
    for (const auto s : {sknsChecked, sknsHotTrack, sknsCheckedAndHotTrack}) {
        body(skncTab, s, 0, clBtnFace, N, N, N);
        borders(skncTab, s, 0, clBtnShadow, N, N, clBtnShadow);
    }
    body(skncTabBackground, sknsNormal, 0, clBtnFace, N, N, N);
    borders(skncTabBackground, sknsNormal, 0, clBtnShadow, N, N, clBtnShadow);
    skin.CopyOptions(skncProgressBar, skncTrackBar);
}

// Each name serves both as the key in the manager and as the file name in the resource, so a new
// entry needs a file "<name>.skn" there. The order is the order of registration.
QStringList TemplateSkinNames()
{
    return {u"Athen"_s,
            u"Dream"_s,
            u"Eos"_s,
            u"Human"_s,
            u"Leopard"_s,
            u"Office 2003"_s,
            u"Office 2007 Blue"_s,
            u"Office 2007 Black"_s,
            u"Office 2007 Silver"_s,
            u"Office XP"_s,
            u"Xito"_s};
}

void RegisterEditorSkins(TSkinManager& manager)
{
    debug(u"RegisterEditorSkins"_s);
    manager.AddSkin(kEditorSkinName, &EditorSkinFillOptions);
    for (const QString& name : TemplateSkinNames()) {
        const TSkinOptions* table = TemplateTable(name);
        // Skips just this template; TemplateTable has already traced the reason, and the others
        // are still registered.
        if (!table)
            continue;
        // The function owns a copy of the table, so it depends neither on the cache nor on the
        // pointer above. Each call assigns that copy afresh, and edits made to a skin in use do
        // not come back when it is chosen again.
        manager.AddSkin(name, [skin = *table](TSkinOptions& s) { s = skin; });
    }
}

bool CreateNewSkin(TSkinManager& manager, const TNewSkinFields& fields)
{
    TSkinOptions skin;
    // A template that is wanted but not named counts as no template, and the editor's own table is
    // used.
    if (fields.UseTemplate && !fields.TemplateName.isEmpty()) {
        // The table is built in a local variable, so an unknown template leaves the manager's
        // current skin as it was.
        if (!RegisteredSkinTable(manager, fields.TemplateName, &skin)) {
            debug(u"New skin: the template \""_s + fields.TemplateName + u"\" is not known; skin unchanged"_s);
            return false;
        }
    } else {
        EditorSkinFillOptions(skin);
    }
    // Set after the table is filled, because filling brings the template's own name along: a skin
    // based on "Eos" would otherwise still be called "Eos".
    skin.SkinName = fields.Name;
    skin.SkinAuthor = fields.Author;
    skin.VerMaj = fields.VerMaj;
    skin.VerMin = fields.VerMin;
    manager.CurrentSkin() = skin;
    return true;
}

void UpdateEditorGlobalColors(const TSkinOptions& skin)
{
    // Each colour the skin leaves unset takes its system default, as in the
    // program (UpdateSkinColorGlobals), so both show a skin alike; the
    // menu-item and tool-bar-item colours are the program's alone.
    const TColor menuItem = g_clSknMenuItemNormal, menuItemText = g_clSknMenuItemNormalText,
                 toolbarItem = g_clSknToolbarItem, toolbarItemText = g_clSknToolbarItemText;
    // Comes before any skin colour is taken over, or a colour unset in this skin would keep the
    // value of the previous one. The four program colours are saved above and put back below so
    // that the reset does not change them.
    SetDefaultSkinColors();
    g_clSknMenuItemNormal = menuItem;
    g_clSknMenuItemNormalText = menuItemText;
    g_clSknToolbarItem = toolbarItem;
    g_clSknToolbarItemText = toolbarItemText;

    // Writes to the variable just when the skin has a colour, so the default set above survives an
    // unset one.
    const auto text = [&](TColor& g, TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s) {
        if (const TColor v = skin.GetTextColor(c, s); v != clNone)
            g = v;
    };
    const auto fill = [&](TColor& g, TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s) {
        if (const TColor v = skin.GetFillColor(c, s); v != clNone)
            g = v;
    };
    // Position in the array selects the state, so the callers' lists must keep the order of the
    // states below: index 3 of the button fills is g_clSknBtnPushed and takes the sknsPushed
    // colour. A null entry skips that state. The array type fixes the length at six.
    const auto six = [&](TColor* const (&globals)[6], TSpTBXSkinComponentsType c, bool isText) {
        constexpr TSpTBXSkinStatesType states[6] = {sknsNormal, sknsDisabled, sknsHotTrack,
                                                    sknsPushed, sknsChecked,  sknsCheckedAndHotTrack};
        for (int i = 0; i < 6; ++i)
            if (!globals[i])
                continue;
            else if (isText)
                text(*globals[i], c, states[i]);
            else
                fill(*globals[i], c, states[i]);
    };
    six({&g_clSknBtnNormalText, &g_clSknBtnDisabledText, &g_clSknBtnHotText, &g_clSknBtnPushedText,
         &g_clSknBtnCheckedText, &g_clSknBtnCheckAndHotText},
        skncButton, true);
    six({&g_clSknBtnNormal, &g_clSknBtnDisabled, &g_clSknBtnHot, &g_clSknBtnPushed, &g_clSknBtnChecked,
         &g_clSknBtnCheckAndHot},
        skncButton, false);
    six({&g_clSknLblNormalText, &g_clSknLblDisabledText, &g_clSknLblHotText, &g_clSknLblPushedText,
         &g_clSknLblCheckedText, &g_clSknLblCheckAndHotText},
        skncLabel, true);
    six({&g_clSknLblNormal, &g_clSknLblDisabled, &g_clSknLblHot, &g_clSknLblPushed, &g_clSknLblChecked,
         &g_clSknLblCheckAndHot},
        skncLabel, false);
    // Edit controls take over a single colour here, the normal fill of skncEditButton.
    fill(g_clSknEdNormal, skncEditButton, sknsNormal);
    six({&g_clSknListNormalText, &g_clSknListDisabledText, &g_clSknListHotText, &g_clSknListPushedText,
         &g_clSknListCheckedText, &g_clSknListCheckAndHotText},
        skncListItem, true);
    six({&g_clSknListNormal, &g_clSknListDisabled, &g_clSknListHot, &g_clSknListPushed, &g_clSknListChecked,
         &g_clSknListCheckAndHot},
        skncListItem, false);
    // There are no header variables for the two checked states, so null entries hold their places.
    six({&g_clSknHeaderNormalText, &g_clSknHeaderDisabledText, &g_clSknHeaderHotText, &g_clSknHeaderPushedText,
         nullptr, nullptr},
        skncHeader, true);
    six({&g_clSknHeaderNormal, &g_clSknHeaderDisabled, &g_clSknHeaderHot, &g_clSknHeaderPushed, nullptr, nullptr},
        skncHeader, false);
    // Windows, title bars and menu bars use the normal state alone, so they are set singly and not
    // through six.
    fill(g_clSknWindow, skncWindow, sknsNormal);
    fill(g_clSknWindowTitleBar, skncWindowTitleBar, sknsNormal);
    fill(g_clSknMenuBarNormal, skncMenuBar, sknsNormal);
    text(g_clSknWindowText, skncWindow, sknsNormal);
    text(g_clSknMenuBarNormalText, skncMenuBar, sknsNormal);
}
