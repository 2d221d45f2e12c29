/*
 * Keeps tables of body, border and text colours for each component and state, and the one table in
 * use. A skin file is laid over a fresh Office 2010 Blue table, so elements it leaves out or
 * spells badly keep that skin's values. TSkinManager registers fill functions and loaded files
 * side by side under names compared without case. SetSkin builds or copies the chosen table into
 * FCurrent and then emits SkinChanged. UpdateSkinColorGlobals is a separate step, not called by
 * SetSkin, which boils the active table down to single colours for the global variables.
 */
#include "qvSkin.h"

#include "qvDebug.h"
#include "qvFolders.h"
#include "qvGlobalsSkin.h"
#include "qvMemIniFile.h"
#include "qvSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStyleFactory>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The order must follow TSpTBXSkinComponentsType: ComponentName indexes this array with the enum
// value and ComponentFromName returns the index to be cast back. The names also form the section
// names of skin files, so a renamed entry makes sections saved under the old name unknown.
const char* const kSknComponentNames[kSkinComponentCount] = {
    "Dock",          "DockablePanel", "DockablePanelTitleBar", "Gutter",      "MenuBar",  "OpenToolbarItem",
    "Panel",         "Popup",         "Separator",             "Splitter",    "StatusBar", "StatusBarGrip",
    "TabBackground", "TabToolbar",    "Toolbar",               "ToolbarGrip", "Window",   "WindowTitleBar",
    "MenuBarItem",   "MenuItem",      "ToolbarItem",           "Button",      "CheckBox", "EditButton",
    "ListItem",      "RadioButton",   "Tab",                   "EditFrame",   "Header",   "Label",
    "ProgressBar",   "TrackBar",      "TrackBarButton",
};

// Indexed by TSpTBXSkinStatesType in the same way; these are the part of a section name after the
// dot.
const char* const kSknStateNames[kSkinStateCount] = {"Normal",  "Disabled", "HotTrack",
                                                     "Pushed",  "Checked",  "CheckedAndHotTrack"};

constexpr TSpTBXSkinStatesType kSknAllStates[kSkinStateCount] = {sknsNormal, sknsDisabled, sknsHotTrack,
                                                              sknsPushed, sknsChecked, sknsCheckedAndHotTrack};

const QString kSknSkinSection = u"Skin"_s;

// "none", or "$" and up to 8 hexadecimal digits: an RGB value ($00BBGGRR),
// a system colour ($FF0000nn, nn a known index) or the unset value itself.
bool SknParseColor(const QString& text, TColor* out)
{
    const QString t = text.trimmed();
    if (t.compare(u"none"_s, Qt::CaseInsensitive) == 0 || t.compare(u"clNone"_s, Qt::CaseInsensitive) == 0) {
        *out = clNone;
        return true;
    }
    // A dollar sign alone has no digits, and nine characters are the sign and the eight digits of
    // a 32-bit value.
    if (!t.startsWith(u'$') || t.size() < 2 || t.size() > 9)
        return false;
    bool ok = false;
    const uint v = t.mid(1).toUInt(&ok, 16);
    if (!ok)
        return false;
    const uint top = v >> 24;
    // $00FDF6EF passes because its top byte is zero, and a top byte of FF passes when the rest is
    // a system colour index up to COLOR_MENUBAR. $12345678 is refused. On refusal *out stays
    // untouched, which LoadFromLines needs: it passes the table's own TextColor and expects the
    // old colour to survive.
    if (top == 0 || TColor(v) == clNone || (top == 0xFF && (v & 0x00FFFFFFu) <= COLOR_MENUBAR)) {
        *out = TColor(v);
        return true;
    }
    return false;
}

QString SknColorText(TColor c)
{
    return c == clNone ? u"none"_s : GlobalSkins::ColorToHexString(c);
}

QString SknEntryText(const TSkinOptionEntry& e)
{
    // Five parts joined by commas, the form SknParseEntry takes apart again; an unset colour is
    // written as the word none, so that no position is left out.
    return QString::number(e.SkinType) + u", "_s + SknColorText(e.Colors[0]) + u", "_s + SknColorText(e.Colors[1]) +
           u", "_s + SknColorText(e.Colors[2]) + u", "_s + SknColorText(e.Colors[3]);
}

// "type, c1, c2, c3, c4": each part that reads well is taken, the others
// keep what the entry had. False when any part is bad or parts are missing;
// with parts missing nothing is taken (the order of the rest is unknown).
bool SknParseEntry(const QString& text, int maxType, TSkinOptionEntry* out)
{
    // Empty parts count too, so a trailing comma makes six parts and the whole entry is refused.
    const QStringList parts = text.split(u',');
    if (parts.size() != 5)
        return false;
    bool allRead = true;
    bool ok = false;
    const int type = parts[0].trimmed().toInt(&ok);
    if (ok && type >= 0 && type <= maxType)
        out->SkinType = type;
    else
        allRead = false;
    // Part i + 1 belongs to colour i, since part 0 is the type. From "-1, $00FFFFFF, oops, none,
    // none" the type and the second colour keep their old values, the first becomes white, the
    // last two become unset, and the result is false.
    for (int i = 0; i < 4; ++i) {
        TColor c = clNone;
        if (SknParseColor(parts[i + 1], &c))
            out->Colors[size_t(i)] = c;
        else
            allRead = false;
    }
    return allRead;
}

void SknTrace(const QString& origin, const QString& text)
{
    debug(u"Skin "_s + origin + u": "_s + text);
}

}  // namespace

// ---- TSkinOptionEntry / TSkinOptions ----

bool TSkinOptionEntry::IsEmpty() const
{
    // The type plays no part: an entry of type 9 without a colour is still empty. GetFillColor
    // relies on this to have at least one colour to average.
    return std::all_of(Colors.begin(), Colors.end(), [](TColor c) { return c == clNone; });
}

void TSkinOptions::Reset()
{
    *this = TSkinOptions();
}

TSkinOptionCategory& TSkinOptions::Options(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state)
{
    // Q_ASSERT is gone from release builds, so callers must have ruled out a -1 from the name
    // lookups before they cast it to an enum.
    Q_ASSERT(component >= 0 && component < kSkinComponentCount && state >= 0 && state < kSkinStateCount);
    return FOptions[size_t(component)][size_t(state)];
}

const TSkinOptionCategory& TSkinOptions::Options(TSpTBXSkinComponentsType component,
                                                 TSpTBXSkinStatesType state) const
{
    Q_ASSERT(component >= 0 && component < kSkinComponentCount && state >= 0 && state < kSkinStateCount);
    return FOptions[size_t(component)][size_t(state)];
}

void TSkinOptions::CopyOptions(TSpTBXSkinComponentsType from, TSpTBXSkinComponentsType to)
{
    // The whole row goes over, with all states, borders and text colours, and replaces whatever
    // the target had. It is a snapshot: later changes to the source do not follow.
    FOptions[size_t(to)] = FOptions[size_t(from)];
}

TColor TSkinOptions::GetTextColor(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state) const
{
    const TColor own = Options(component, state).TextColor;
    // A state without a text colour of its own borrows the Normal one. The result can still be
    // clNone when Normal has none either, and callers must test for that.
    return own != clNone ? own : Options(component, sknsNormal).TextColor;
}

TColor TSkinOptions::GetFillColor(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state) const
{
    const TSkinOptionEntry& body = Options(component, state).Body;
    if (body.IsEmpty())
        return clNone;
    // A solid body shows one colour, so nothing is averaged; the second colour steps in when the
    // first is unset.
    if (body.SkinType == sknbSolid)
        return body.Colors[0] != clNone ? body.Colors[0] : body.Colors[1];
    // Other bodies are reduced to the mean of their set colours, channel by channel. $00FFF6EF and
    // $00F5E4D8 with two unset colours give red 455 / 2 = 227, green 474 / 2 = 237 and blue 500 /
    // 2 = 250, that is $00FAEDE3.
    int r = 0, g = 0, b = 0, n = 0;
    for (const TColor c : body.Colors) {
        if (c == clNone)
            continue;
        // A system colour holds an index and no channels, so it is resolved before red, green and
        // blue are taken from it.
        const TColor rgb = ColorToRGB(c);
        r += GetRValue(rgb);
        g += GetGValue(rgb);
        b += GetBValue(rgb);
        ++n;
    }
    // n is at least 1 here, because an entry without colours returned clNone at the top.
    return RGB(r / n, g / n, b / n);
}

void TSkinOptions::ClearDisallowedStates()
{
    // CopyOptions can carry over states that the target component does not have. Emptying them
    // keeps the table equal to what ToLines writes, since that skips the same states.
    for (int c = 0; c < kSkinComponentCount; ++c)
        for (const auto s : kSknAllStates)
            if (!StateAllowed(TSpTBXSkinComponentsType(c), s))
                FOptions[size_t(c)][size_t(s)] = {};
}

QString TSkinOptions::ComponentName(TSpTBXSkinComponentsType component)
{
    return QString::fromLatin1(kSknComponentNames[component]);
}

QString TSkinOptions::StateName(TSpTBXSkinStatesType state)
{
    return QString::fromLatin1(kSknStateNames[state]);
}

int TSkinOptions::ComponentFromName(const QString& name)
{
    for (int i = 0; i < kSkinComponentCount; ++i)
        if (name.compare(QLatin1String(kSknComponentNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TSkinOptions::StateFromName(const QString& name)
{
    for (int i = 0; i < kSkinStateCount; ++i)
        if (name.compare(QLatin1String(kSknStateNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TSkinOptions::StateAllowed(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state)
{
    // The one rule for which states a component has. ToLines skips the others, LoadFromLines
    // ignores their sections and ClearDisallowedStates empties them, so Button.Pushed is a valid
    // section while Label.Pushed is not. A component not named here has Normal alone.
    switch (component) {
    case skncMenuBarItem:
    case skncMenuItem:
    case skncToolbarItem:
    case skncButton:
    case skncCheckBox:
    case skncEditButton:
    case skncListItem:
    case skncRadioButton:
    case skncTab:
        return true;
    case skncEditFrame:
        return state == sknsNormal || state == sknsDisabled || state == sknsHotTrack;
    case skncHeader:
        return state == sknsNormal || state == sknsDisabled || state == sknsHotTrack || state == sknsPushed;
    case skncLabel:
        return state == sknsNormal || state == sknsDisabled;
    case skncProgressBar:
    case skncTrackBar:
        return state == sknsNormal || state == sknsHotTrack;
    case skncTrackBarButton:
        return state == sknsNormal || state == sknsPushed;
    default:
        return state == sknsNormal;
    }
}

QStringList TSkinOptions::BodyTypeNames()
{
    return {u"Solid"_s,
            u"Simple Gradient"_s,
            u"Simple Gradient Horizontal"_s,
            u"Glass Gradient"_s,
            u"Glass Gradient Horizontal"_s,
            u"Mirror Gradient"_s,
            u"Mirror Gradient Horizontal"_s,
            u"1/3 Mirror Gradient"_s,
            u"1/3 Mirror Gradient Horizontal"_s,
            u"Office 2007 Gradient"_s,
            u"Office 2007 Gradient Horizontal"_s};
}

QStringList TSkinOptions::BorderTypeNames()
{
    return {u"Rectangle"_s, u"Rounded"_s, u"Double Rounded"_s};
}

QString TSkinOptions::OneLine(const QString& text)
{
    QString line = text;
    // A value in an ini file ends with its line, so a line break inside a name would cut it and
    // turn the rest into a line of its own. Every control character or separator becomes one
    // space: a tab gives one, a carriage return with line feed gives two.
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = u' ';
    return line;
}

QStringList TSkinOptions::ToLines() const
{
    TMemIniFile ini{QString()};
    ini.WriteString(kSknSkinSection, u"Name"_s, OneLine(SkinName));
    ini.WriteString(kSknSkinSection, u"Author"_s, OneLine(SkinAuthor));
    ini.WriteInteger(kSknSkinSection, u"VerMaj"_s, VerMaj);
    ini.WriteInteger(kSknSkinSection, u"VerMin"_s, VerMin);
    ini.WriteBool(kSknSkinSection, u"OfficeIcons"_s, OfficeIcons);
    ini.WriteBool(kSknSkinSection, u"OfficeMenu"_s, OfficeMenu);
    ini.WriteBool(kSknSkinSection, u"OfficeStatusBar"_s, OfficeStatusBar);
    // Every element the components have, empty ones too: an element left
    // out of the file would be read back as Office 2010 Blue's.
    for (int c = 0; c < kSkinComponentCount; ++c) {
        const auto comp = TSpTBXSkinComponentsType(c);
        for (const auto s : kSknAllStates) {
            if (!StateAllowed(comp, s))
                continue;
            // Gives names such as Button.HotTrack, which LoadFromLines splits at the first dot;
            // component names must therefore stay free of dots.
            const QString section = ComponentName(comp) + u'.' + StateName(s);
            const TSkinOptionCategory& cat = Options(comp, s);
            ini.WriteString(section, u"Body"_s, SknEntryText(cat.Body));
            ini.WriteString(section, u"Borders"_s, SknEntryText(cat.Borders));
            ini.WriteString(section, u"TextColor"_s, SknColorText(cat.TextColor));
        }
    }
    return ini.GetStrings();
}

bool TSkinOptions::SaveToFile(const QString& fileName, QString* error) const
{
    TMemIniFile ini{QString()};
    ini.SetStrings(ToLines());
    const QByteArray bytes = ini.ToBytes();
    QSaveFile f(fileName);
    // The order matters: the commit is reached after every byte was accepted. QSaveFile writes
    // beside the target and drops its data when it is not committed, so a failed save leaves an
    // existing file as it was.
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && GlobalUtils::CommitWhole(f))
        return true;
    const QString why = u"cannot write \"%1\": %2"_s.arg(fileName, f.errorString());
    SknTrace(SkinName, why);
    if (error)
        *error = why;
    return false;
}

bool TSkinOptions::LoadFromFile(const QString& fileName, QString* error)
{
    // The file is read here rather than by TMemIniFile's constructor so that
    // a missing or unreadable file is told apart from an empty one.
    // Only a regular file of a skin's size: a device or a huge file would
    // hold the window while it is read.
    const QFileInfo info(fileName);
    // Holds the first reason to refuse. Kind and size are tested before open, because opening a
    // pipe or device could already block. A missing file passes both tests with size 0 and fails
    // at open, which supplies the system's own message.
    QString why;
    QFile f(fileName);
    if (info.exists() && !info.isFile())
        why = u"not a skin file (not a regular file)"_s;
    else if (info.size() > MaxFileSize)
        why = u"not a skin file (%1 MB is too large)"_s.arg(info.size() / (1024 * 1024));
    else if (!f.open(QIODevice::ReadOnly))
        why = u"cannot read the file: "_s + f.errorString();
    if (!why.isEmpty()) {
        SknTrace(fileName, why);
        if (error)
            *error = why;
        return false;
    }
    // The file may have grown since its size was checked, so the read itself is bounded as well.
    const QString text = TMemIniFile::DecodeBytes(f.read(MaxFileSize + 1));
    // The pair \r\n comes first in the pattern; otherwise each Windows line end would count as two
    // breaks.
    return LoadFromLines(text.split(QRegularExpression(u"\r\n|\r|\n"_s)), fileName, error);
}

bool TSkinOptions::LoadFromLines(const QStringList& lines, const QString& origin, QString* error)
{
    TMemIniFile ini{QString()};
    ini.SetStrings(lines);
    // The name is the one required value and what tells a skin from any other ini file. A name of
    // blanks counts as missing.
    const QString name = ini.ReadString(kSknSkinSection, u"Name"_s, QString()).trimmed();
    if (name.isEmpty()) {
        const QString why = u"not a skin file (no skin name)"_s;
        SknTrace(origin, why);
        if (error)
            *error = why;
        return false;
    }

    // Everything is read into a local table and moved into this object at the end, so a failed
    // load leaves the object unchanged.
    TSkinOptions skin = TSpTBXOffice2010BlueSkin::Create();
    skin.SkinName = name;
    skin.SkinAuthor = ini.ReadString(kSknSkinSection, u"Author"_s, QString());
    // The header values do not come from the base skin: without them a file is version 1.0 with
    // the three Office flags off.
    skin.VerMaj = ini.ReadInteger(kSknSkinSection, u"VerMaj"_s, 1);
    skin.VerMin = ini.ReadInteger(kSknSkinSection, u"VerMin"_s, 0);
    skin.OfficeIcons = ini.ReadBool(kSknSkinSection, u"OfficeIcons"_s, false);
    skin.OfficeMenu = ini.ReadBool(kSknSkinSection, u"OfficeMenu"_s, false);
    skin.OfficeStatusBar = ini.ReadBool(kSknSkinSection, u"OfficeStatusBar"_s, false);

    for (const QString& section : ini.ReadSections()) {
        if (section.compare(kSknSkinSection, Qt::CaseInsensitive) == 0)
            continue;
        const qsizetype dot = section.indexOf(u'.');
        const int comp = dot < 0 ? -1 : ComponentFromName(section.left(dot));
        const int state = dot < 0 ? -1 : StateFromName(section.mid(dot + 1));
        // The tests for -1 stand first, so that the casts and StateAllowed see real enum values.
        // An unknown section is logged and skipped but does not fail the load.
        if (comp < 0 || state < 0 || !StateAllowed(TSpTBXSkinComponentsType(comp), TSpTBXSkinStatesType(state))) {
            SknTrace(origin, u"unknown section ["_s + section + u"] ignored"_s);
            continue;
        }
        TSkinOptionCategory& cat = skin.Options(TSpTBXSkinComponentsType(comp), TSpTBXSkinStatesType(state));
        const auto readEntry = [&](const QString& key, int maxType, TSkinOptionEntry* entry) {
            // A missing key is normal and silent, and the base skin's entry stands. A key that is
            // present but malformed is logged, after the readable parts were taken.
            if (!ini.ValueExists(section, key))
                return;
            const QString value = ini.ReadString(section, key, QString());
            if (!SknParseEntry(value, maxType, entry))
                SknTrace(origin, u"["_s + section + u"] "_s + key + u"=\""_s + value +
                                     u"\" cannot be read whole; the parts that cannot keep "_s +
                                     TSpTBXOffice2010BlueSkin::Name + u"'s"_s);
        };
        // Bodies and borders have separate type ranges, so each is checked against its own highest
        // type.
        readEntry(u"Body"_s, sknbLastBodyType, &cat.Body);
        readEntry(u"Borders"_s, sknbDoubleRounded, &cat.Borders);
        if (ini.ValueExists(section, u"TextColor"_s)) {
            const QString value = ini.ReadString(section, u"TextColor"_s, QString());
            if (!SknParseColor(value, &cat.TextColor))
                SknTrace(origin, u"["_s + section + u"] TextColor=\""_s + value + u"\" cannot be read; kept "_s +
                                  TSpTBXOffice2010BlueSkin::Name + u"'s"_s);
        }
    }
    *this = std::move(skin);
    return true;
}

// ---- Office 2010 Blue ----

const QString TSpTBXOffice2010BlueSkin::Name = u"Office 2010 Blue"_s;

const std::array<TColor, 18>& TSpTBXOffice2010BlueSkin::FillColors()
{
    // The values are $00BBGGRR, so 0x00FDF6EF has red EF. The clNone entries are used like the
    // others below and leave that colour unset: a row with C[0] to C[3] is a gradient of two
    // colours.
    static const std::array<TColor, 18> colors{
        0x00FDF6EF, 0x00F2E4D8, clNone,     clNone,     0x00EAD2BF, clNone,
        clNone,     0x00FDF6EF, 0x00F2E4D8, clNone,     clNone,     0x00EDC4A5,
        0x00FEF6ED, 0x00FFF6EF, 0x00F5E4D8, 0x00A77C56, 0x00EAD2BF, 0x00F2E4D8,
    };
    return colors;
}

void TSpTBXOffice2010BlueSkin::FillOptions(TSkinOptions& skin)
{
    // Built from an empty table every time: choosing the skin twice must
    // give the same table whatever was done to the first copy.
    skin.Reset();
    skin.SkinName = Name;
    const auto& C = FillColors();
    constexpr TColor N = clNone;

    // These helpers replace a whole body or border entry, type included, but leave the text colour
    // alone. Colours passed as N are cleared, not kept.
    const auto body = [&](TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s, int type, TColor c1, TColor c2,
                          TColor c3, TColor c4) { skin.Options(c, s).Body = {type, {c1, c2, c3, c4}}; };
    const auto borders = [&](TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s, int type, TColor c1, TColor c2,
                             TColor c3, TColor c4) { skin.Options(c, s).Borders = {type, {c1, c2, c3, c4}}; };
    const auto text = [&](TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s, TColor t) {
        skin.Options(c, s).TextColor = t;
    };
    // Unlike CopyOptions this copies a single state, with its text colour as well.
    const auto assign = [&](TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s, TSpTBXSkinComponentsType fromC,
                            TSpTBXSkinStatesType fromS) { skin.Options(c, s) = skin.Options(fromC, fromS); };

    // What the Office family gives every skin below its own table: text
    // colours of the plain controls, grey for disabled text.
    constexpr TColor kText = 0x00000000, kDisabledText = 0x008D8D8D;
    // These are defaults and must come first. Rows further down may replace them: skncEditButton
    // later receives the whole toolbar item row, and with it the text colour 0x005B391E in place
    // of black.
    for (const auto c : {skncWindow, skncLabel, skncHeader, skncTab, skncMenuBar, skncToolbar, skncPanel,
                         skncDockablePanel, skncPopup, skncEditButton}) {
        text(c, sknsNormal, kText);
        if (TSkinOptions::StateAllowed(c, sknsDisabled))
            text(c, sknsDisabled, kDisabledText);
    }
    text(skncToolbarItem, sknsDisabled, kDisabledText);

    // The skin's own table, in order; later rows win.
    body(skncDock, sknsNormal, 1, C[0], C[1], C[2], C[3]);
    body(skncDockablePanel, sknsNormal, 1, C[13], C[14], N, N);
    borders(skncDockablePanel, sknsNormal, 0, C[11], C[11], C[12], C[12]);
    body(skncPanel, sknsNormal, 1, C[13], C[14], N, N);
    borders(skncPanel, sknsNormal, 1, C[11], C[11], C[12], C[12]);
    body(skncPopup, sknsNormal, 0, 0x00FFFFFF, N, N, N);
    borders(skncPopup, sknsNormal, 0, 0x00C0C0C0, 0x00C0C0C0, N, N);
    body(skncStatusBar, sknsNormal, 1, C[7], C[8], C[9], C[10]);
    text(skncStatusBar, sknsNormal, C[6]);
    skin.CopyOptions(skncStatusBar, skncDockablePanelTitleBar);
    skin.CopyOptions(skncDock, skncSplitter);
    body(skncWindow, sknsNormal, 1, C[13], C[14], N, N);
    borders(skncWindow, sknsNormal, 0, C[15], C[16], C[17], C[16]);
    body(skncWindowTitleBar, sknsNormal, 1, 0x00D79C68, 0x00A77C56, N, N);
    text(skncWindowTitleBar, sknsNormal, 0x00FFFFFF);
    body(skncGutter, sknsNormal, 0, 0x00EFEFEF, N, N, N);
    body(skncStatusBarGrip, sknsNormal, 0, 0x00BDAB9B, 0x00EFE4DC, N, N);
    skin.CopyOptions(skncStatusBarGrip, skncToolbarGrip);
    body(skncSeparator, sknsNormal, 0, C[4], C[5], N, N);
    body(skncDockablePanelTitleBar, sknsNormal, 1, 0x00E8CDB7, 0x00FDF6EF, N, N);
    text(skncDockablePanelTitleBar, sknsNormal, 0x005B391E);

    // The toolbar item is the pattern for menu items, buttons, list items, check boxes and edit
    // buttons. Its states must be complete before the copies below, which do not pick up later
    // changes.
    body(skncToolbarItem, sknsHotTrack, 9, 0x00B2EBF9, 0x0086E0F8, 0x0086E0F8, 0x00E0F9FB);
    borders(skncToolbarItem, sknsHotTrack, 1, 0x0049D4F1, 0x0049D4F1, 0x00E8F9FC, 0x00E8F9FC);
    body(skncToolbarItem, sknsPushed, 9, 0x0067C8F6, 0x008AE4FF, 0x008AE4FF, 0x007AD7FA);
    borders(skncToolbarItem, sknsPushed, 1, 0x002B76C2, 0x00479ECE, N, N);
    body(skncToolbarItem, sknsChecked, 9, 0x0075E5FF, 0x006BD8FF, 0x006BD8FF, 0x007FF3FF);
    borders(skncToolbarItem, sknsChecked, 1, 0x00308AC2, 0x004DA4C2, N, N);
    // Body and borders are taken, the text colour is not. It stays unset here, so GetTextColor
    // falls back to the Normal colour 0x005B391E.
    skin.Options(skncToolbarItem, sknsCheckedAndHotTrack).Body = skin.Options(skncToolbarItem, sknsHotTrack).Body;
    skin.Options(skncToolbarItem, sknsCheckedAndHotTrack).Borders =
        skin.Options(skncToolbarItem, sknsHotTrack).Borders;
    text(skncToolbarItem, sknsNormal, 0x005B391E);
    text(skncToolbarItem, sknsChecked, 0x005B391E);
    skin.CopyOptions(skncToolbarItem, skncMenuBarItem);
    skin.CopyOptions(skncToolbarItem, skncMenuItem);
    skin.CopyOptions(skncToolbarItem, skncButton);
    // Toolbar items have no body or border at rest. Buttons get theirs here, after the copy, which
    // would otherwise wipe them out.
    for (const auto s : {sknsNormal, sknsDisabled}) {
        body(skncButton, s, 1, C[13], C[14], N, N);
        borders(skncButton, s, 1, C[11], C[11], C[12], C[12]);
    }
    // Taken from the toolbar item and not from the finished button, so that list items and check
    // boxes stay without a body at rest.
    skin.CopyOptions(skncToolbarItem, skncListItem);
    skin.CopyOptions(skncToolbarItem, skncCheckBox);
    for (const auto s : {sknsNormal, sknsDisabled})
        borders(skncCheckBox, s, 1, C[11], C[11], N, N);
    // Follows the check box borders set just above, so radio buttons get them too.
    skin.CopyOptions(skncCheckBox, skncRadioButton);
    skin.CopyOptions(skncToolbarItem, skncEditButton);
    for (const auto s : {sknsNormal, sknsDisabled, sknsHotTrack})
        borders(skncEditFrame, s, 1, N, N, C[4], C[4]);
    assign(skncTab, sknsHotTrack, skncButton, sknsHotTrack);
    body(skncTab, sknsChecked, 0, C[13], N, N, N);
    borders(skncTab, sknsChecked, 1, C[11], C[11], C[12], C[12]);
    assign(skncTab, sknsCheckedAndHotTrack, skncButton, sknsHotTrack);
    // Needs the resting look the button received above; copied earlier, it would have neither body
    // nor borders.
    assign(skncTabBackground, sknsNormal, skncButton, sknsNormal);
    // C[5] is unset, so white in second place is the only colour, and GetFillColor returns white
    // for this row.
    body(skncProgressBar, sknsNormal, 0, C[5], 0x00FFFFFF, N, N);
    borders(skncProgressBar, sknsNormal, 1, C[2], C[2], N, N);
    body(skncProgressBar, sknsHotTrack, 9, 0x00B2EBF9, 0x0086E0F8, 0x0086E0F8, 0x00E0F9FB);
    borders(skncProgressBar, sknsHotTrack, 1, C[2], C[2], N, N);
    skin.CopyOptions(skncProgressBar, skncTrackBar);
    assign(skncTrackBarButton, sknsNormal, skncToolbarItem, sknsChecked);
    assign(skncTrackBarButton, sknsPushed, skncToolbarItem, sknsPushed);
    body(skncHeader, sknsNormal, 1, C[13], C[14], N, N);
    borders(skncHeader, sknsNormal, 0, C[11], C[11], C[12], C[12]);
    body(skncHeader, sknsHotTrack, 7, 0x00DBFDFF, 0x0095E7FF, 0x004CD7FF, 0x0096E7FF);
    borders(skncHeader, sknsHotTrack, 0, 0x007E99A9, 0x007E99A9, 0x00D2FBFF, 0x00D2FBFF);

    // Must stay last, so that it also catches what the copies and assignments above brought in.
    skin.ClearDisallowedStates();
}

TSkinOptions TSpTBXOffice2010BlueSkin::Create()
{
    TSkinOptions skin;
    FillOptions(skin);
    return skin;
}

// ---- TSkinManager ----

const QString TSkinManager::DefaultSkinName = TSpTBXOffice2010BlueSkin::Name;
const QString TSkinManager::NoSkinName = u"Default"_s;

TSkinManager::TSkinManager(QObject* parent) : QObject(parent)
{
    // The built-in skin is registered but not chosen: a new manager reports the name Default until
    // SetSkin is called, and no signal is sent from here.
    AddSkin(TSpTBXOffice2010BlueSkin::Name, &TSpTBXOffice2010BlueSkin::FillOptions);
    FCurrentName = NoSkinName;
}

TSkinManager::~TSkinManager() = default;

int TSkinManager::FindEntry(const QString& key) const
{
    // Returns an index and not a pointer, as adding an entry can move the vector's contents. Names
    // that differ in case alone are the same key.
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void TSkinManager::AddSkin(const QString& name, std::function<void(TSkinOptions&)> fillOptions)
{
    Q_ASSERT(fillOptions);
    const int i = FindEntry(name);
    // The entry has no file, which marks it as built in for SkinList and ReloadSkin. An existing
    // entry of that name is replaced in its place, even one read from a file. The table in use
    // does not change until SetSkin is called again.
    Entry e{name, QString(), std::move(fillOptions), {}};
    if (i >= 0)
        FEntries[size_t(i)] = std::move(e);
    else
        FEntries.push_back(std::move(e));
}

QString TSkinManager::UserSkinsFolder()
{
    const QString data = GetUserDataFolder();
    return data.isEmpty() ? QString() : QDir(data).filePath(u"Skins"_s) + u'/';
}

QStringList TSkinManager::ScanSkinFiles(const QString& folder)
{
    QStringList added;
    const QDir dir(folder);
    // Sorted by name, so the outcome does not depend on the disk's order: of two files that carry
    // the same skin name the first is added and the second refused. Files that fail are traced and
    // left out of the result.
    for (const QString& name : dir.entryList({u"*.skn"_s}, QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString key = AddSkinFile(dir.filePath(name));
        if (!key.isEmpty())
            added << key;
    }
    return added;
}

QString TSkinManager::AddSkinFile(const QString& fileName, QString* error)
{
    TSkinOptions skin;
    if (!skin.LoadFromFile(fileName, error))
        return {};
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (skin.SkinName.compare(NoSkinName, Qt::CaseInsensitive) == 0) {
        // "Default" stands for no skin at all; a skin of that name could
        // never be told from it.
        const QString why = u"the name \"%1\" is reserved; skin not added"_s.arg(skin.SkinName);
        SknTrace(fileName, why);
        if (error)
            *error = why;
        return {};
    }
    const int i = FindEntry(skin.SkinName);
    if (i >= 0) {
        Entry& e = FEntries[size_t(i)];
        // The same name is accepted again just from the same file, which is then a fresh read of
        // that skin. A built-in entry has an empty file and is never replaced from here. Paths are
        // compared in absolute form, so a relative spelling of the same file still matches.
        if (QFileInfo(e.file).absoluteFilePath() != path || e.file.isEmpty()) {
            const QString why = u"the name \"%1\" is already taken; skin not added"_s.arg(skin.SkinName);
            SknTrace(fileName, why);
            if (error)
                *error = why;
            return {};
        }
        // Updates the stored table alone. If this skin is in use, FCurrent keeps the old colours;
        // ReloadSkin is the call that applies them too.
        e.loaded = std::move(skin);
        return e.key;
    }
    const QString key = skin.SkinName;
    // A file entry has no fill function, and SetSkin takes that as the sign to copy the loaded
    // table.
    FEntries.push_back(Entry{key, path, {}, std::move(skin)});
    return key;
}

bool TSkinManager::ReloadSkin(const QString& key, QString* error)
{
    const int i = FindEntry(key);
    if (i < 0 || FEntries[size_t(i)].file.isEmpty()) {
        if (error)
            *error = u"\"%1\" has no skin file"_s.arg(key);
        return false;
    }
    Entry& e = FEntries[size_t(i)];
    TSkinOptions skin;
    // Read into a local table first, so that a file that cannot be read leaves the registered skin
    // usable.
    if (!skin.LoadFromFile(e.file, error))
        return false;
    // The entry keeps its key even when the file now states another skin name.
    e.loaded = std::move(skin);
    // FCurrent is a copy, so an active skin has to be set again to show the new colours; this also
    // emits SkinChanged.
    if (FKind == Kind::Skin && FCurrentName.compare(e.key, Qt::CaseInsensitive) == 0)
        SetSkin(e.key);
    return true;
}

QStringList TSkinManager::SkinList() const
{
    QStringList builtIn, files;
    for (const Entry& e : FEntries)
        (e.file.isEmpty() ? builtIn : files) << e.key;
    return builtIn + files;
}

QStringList TSkinManager::StyleList()
{
    return QStyleFactory::keys();
}

bool TSkinManager::IsSkin(const QString& key) const
{
    return FindEntry(key) >= 0;
}

QString TSkinManager::SkinFilePath(const QString& key) const
{
    const int i = FindEntry(key);
    // Empty for an unknown name and for a built-in skin alike; IsSkin tells the two apart.
    return i < 0 ? QString() : FEntries[size_t(i)].file;
}

bool TSkinManager::SetSkin(const QString& key)
{
    // Skins are looked up first, then Default, then the Qt styles, so a skin named like a style
    // hides that style.
    if (const int i = FindEntry(key); i >= 0) {
        const Entry& e = FEntries[size_t(i)];
        // A fill function writes straight into FCurrent, which still holds the previous skin, so
        // it has to reset the table itself as FillOptions does. Either way FCurrent is independent
        // of the entry: edits made through CurrentSkin are gone when the skin is chosen again.
        if (e.fill)
            e.fill(FCurrent);
        else
            FCurrent = e.loaded;
        FCurrentName = e.key;
        FKind = Kind::Skin;
    } else if (key.compare(NoSkinName, Qt::CaseInsensitive) == 0) {
        FCurrent.Reset();
        FCurrentName = NoSkinName;
        FKind = Kind::None;
    } else {
        const QStringList styles = StyleList();
        const auto it = std::find_if(styles.begin(), styles.end(),
                                     [&](const QString& s) { return s.compare(key, Qt::CaseInsensitive) == 0; });
        // Nothing has been changed at this point, so an unknown name keeps the current skin and
        // sends no signal.
        if (it == styles.end())
            return false;
        FCurrent.Reset();
        // Keeps the style factory's spelling, not the caller's.
        FCurrentName = *it;
        FKind = Kind::Style;
    }
    // Sent after table, name and kind agree with each other, so receivers can read all three. It
    // is also sent when the same skin is chosen again, which ReloadSkin depends on.
    Q_EMIT SkinChanged();
    return true;
}

QString TSkinManager::CurrentSkinName() const
{
    return FCurrentName;
}

bool TSkinManager::IsSkinActive() const
{
    return FKind == Kind::Skin;
}

bool TSkinManager::IsStyleActive() const
{
    return FKind == Kind::Style;
}

const TSkinOptions& TSkinManager::CurrentSkin() const
{
    return FCurrent;
}

// Changes made through this reference are not announced; call BroadcastSkinNotification when they
// are complete.
TSkinOptions& TSkinManager::CurrentSkin()
{
    return FCurrent;
}

void TSkinManager::BroadcastSkinNotification()
{
    Q_EMIT SkinChanged();
}

// ---- the skin colour globals ----

void UpdateSkinColorGlobals(const TSkinOptions* skin)
{
    // The defaults are restored every time, so that no colour of the previous skin survives where
    // the new one has none.
    SetDefaultSkinColors();
    if (!skin)
        return;
    // An unset colour leaves the global at its default, so clNone from the skin never ends up in a
    // global through these two helpers.
    const auto text = [&](TColor& g, TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s) {
        if (const TColor v = skin->GetTextColor(c, s); v != clNone)
            g = v;
    };
    const auto fill = [&](TColor& g, TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s) {
        if (const TColor v = skin->GetFillColor(c, s); v != clNone)
            g = v;
    };
// Builds the variable names from its parts: Btn and Hot set g_clSknBtnHotText and g_clSknBtnHot.
// The skin's state is passed separately because its name differs, as with Hot and sknsHotTrack.
#define QV_SKIN_PAIR_FROM(Kind, State, Comp, SknState)   \
    text(g_clSkn##Kind##State##Text, Comp, SknState); \
    fill(g_clSkn##Kind##State, Comp, SknState);
#define QV_SKIN_SIX(Kind, Comp)                                        \
    QV_SKIN_PAIR_FROM(Kind, Normal, Comp, sknsNormal)                  \
    QV_SKIN_PAIR_FROM(Kind, Disabled, Comp, sknsDisabled)              \
    QV_SKIN_PAIR_FROM(Kind, Hot, Comp, sknsHotTrack)                   \
    QV_SKIN_PAIR_FROM(Kind, Pushed, Comp, sknsPushed)                  \
    QV_SKIN_PAIR_FROM(Kind, Checked, Comp, sknsChecked)                \
    QV_SKIN_PAIR_FROM(Kind, CheckAndHot, Comp, sknsCheckedAndHotTrack)
    // Labels have just Normal and Disabled. For their other four states the text takes the Normal
    // colour through GetTextColor, while the fill finds an empty body and keeps its default.
    QV_SKIN_SIX(Btn, skncButton)
    QV_SKIN_SIX(Lbl, skncLabel)
    QV_SKIN_SIX(List, skncListItem)
    QV_SKIN_PAIR_FROM(Header, Normal, skncHeader, sknsNormal)
    QV_SKIN_PAIR_FROM(Header, Disabled, skncHeader, sknsDisabled)
    QV_SKIN_PAIR_FROM(Header, Hot, skncHeader, sknsHotTrack)
    QV_SKIN_PAIR_FROM(Header, Pushed, skncHeader, sknsPushed)
#undef QV_SKIN_SIX
#undef QV_SKIN_PAIR_FROM
    fill(g_clSknEdNormal, skncEditButton, sknsNormal);
    fill(g_clSknWindow, skncWindow, sknsNormal);
    text(g_clSknWindowText, skncWindow, sknsNormal);
    fill(g_clSknWindowTitleBar, skncWindowTitleBar, sknsNormal);
    // With Office 2010 Blue a menu item, like a toolbar item, has no body at rest: the fill keeps
    // its default while the text becomes 0x005B391E.
    fill(g_clSknMenuItemNormal, skncMenuItem, sknsNormal);
    text(g_clSknMenuItemNormalText, skncMenuItem, sknsNormal);
    fill(g_clSknMenuBarNormal, skncMenuBar, sknsNormal);
    text(g_clSknMenuBarNormalText, skncMenuBar, sknsNormal);
    fill(g_clSknToolbarItem, skncToolbarItem, sknsNormal);
    text(g_clSknToolbarItemText, skncToolbarItem, sknsNormal);
}

void UpdateSkinColorGlobals(const TSkinManager& manager)
{
    // With a Qt style or no skin the table in use is merely empty, so null is passed and the
    // defaults stand.
    UpdateSkinColorGlobals(manager.IsSkinActive() ? &manager.CurrentSkin() : nullptr);
}
