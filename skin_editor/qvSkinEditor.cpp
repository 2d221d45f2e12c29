#include "qvSkinEditor.h"

#include "qvDebug.h"
#include "qvMemIniFile.h"
#include "qvPrompt.h"
#include "qvSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace Qt::StringLiterals;

const QString TSkinEditor::ProgramName = u"Hueloomery"_s;
const QString TSkinEditor::SaveChangesQuestion = u"Save changes to the current skin?"_s;
const QString TSkinEditor::EmptyNameMessage = u"The Skin Name cannot be empty. Please specify a valid Skin Name."_s;
const QString TSkinEditor::ReplaceQuestion = u"\"%1\" already exists.\nDo you want to replace it?"_s;
const QString TSkinEditor::TakenNameMessage =
    u"The Skin Name \"%1\" is reserved by Quorvel, which would not list this skin. Please specify another "
    "Skin Name."_s;

namespace {

// The picture's file: the skin file with the extension ".png".
QString PictureFileOf(const QString& skinFile)
{
    const QFileInfo fi(skinFile);
    const QString name = fi.fileName();
    const QString suffix = fi.suffix();
    const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    return QDir(fi.path()).filePath(base + u".png"_s);
}

// Has write() put a file in a temporary place beside target and moves it
// over target, so target is either the old file or the whole new one.
// With followLink a symbolic link stays a link and the file it points to
// is replaced; else the link itself is.
bool WriteBeside(const QString& target, bool followLink,
                 const std::function<bool(const QString& path, QString* why)>& write, QString* why)
{
    QFileInfo fi(target);
    if (followLink && fi.isSymLink()) {
        const QString real = fi.canonicalFilePath();
        fi = QFileInfo(real.isEmpty() ? fi.symLinkTarget() : real);
    }
    const QString path = fi.absoluteFilePath();
    // A write-protected file stays as it is, though the folder would let
    // a new file take its place.
    if (fi.exists() && !fi.isWritable()) {
        *why = u"\"%1\" is write-protected"_s.arg(QDir::toNativeSeparators(path));
        return false;
    }
    QTemporaryFile tmp(QDir(fi.path()).filePath(u"."_s + fi.completeBaseName() + u".XXXXXX."_s + fi.suffix()));
    if (!tmp.open()) {
        *why = u"cannot write in the folder \"%1\": %2"_s.arg(QDir::toNativeSeparators(fi.path()), tmp.errorString());
        return false;
    }
    const QString tmpPath = tmp.fileName();
    tmp.close();
    if (QString reason; !write(tmpPath, &reason)) {
        *why = u"cannot write \"%1\": %2"_s.arg(QDir::toNativeSeparators(target), reason);
        return false;  // tmp removes what was written
    }
    // On the disk before it takes the old file's place.
    if (QFile written(tmpPath); !written.open(QIODevice::ReadOnly) || ::fsync(written.handle()) != 0) {
        *why = u"cannot write \"%1\": %2"_s.arg(QDir::toNativeSeparators(target), written.errorString());
        return false;
    }
    // A new file gets the usual modes of a document, an old one keeps its own.
    QFile::setPermissions(tmpPath, fi.exists() ? QFile::permissions(path)
                                               : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                     QFile::ReadOther);
    if (std::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(path).constData()) != 0) {
        *why = u"cannot replace \"%1\""_s.arg(QDir::toNativeSeparators(target));
        return false;
    }
    tmp.setAutoRemove(false);
    return true;
}

// The skin file's text as TSkinOptions::SaveToFile writes it. The editor
// writes it itself, unbuffered: a buffered QSaveFile commits a file cut
// short when its last flush fails (a full disk, a size limit).
QByteArray SkinFileBytes(const TSkinOptions& skin)
{
    TMemIniFile ini{QString()};
    ini.SetStrings(skin.ToLines());
    return ini.ToBytes();
}

bool WriteBytes(const QString& path, const QByteArray& bytes, QString* why)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
        f.write(bytes) == bytes.size() && f.flush()) {
        f.close();
        if (f.error() == QFileDevice::NoError)
            return true;
    }
    *why = f.errorString();
    return false;
}

}  // namespace

TSkinEditor::TSkinEditor(TSkinManager& skins, ISkinEditorHost& host) : FSkins(skins), FHost(host)
{
    SelectFirstElement();
}

QList<TElementEntry> TSkinEditor::ElementList()
{
    QList<TElementEntry> list;
    for (int c = 0; c < kSkinComponentCount; ++c) {
        const auto component = TSpTBXSkinComponentsType(c);
        TElementEntry e{component, TSkinOptions::ComponentName(component), {}};
        for (int s = 0; s < kSkinStateCount; ++s)
            if (TSkinOptions::StateAllowed(component, TSpTBXSkinStatesType(s)))
                e.States.append(TSpTBXSkinStatesType(s));
        list.append(e);
    }
    std::stable_sort(list.begin(), list.end(), [](const TElementEntry& a, const TElementEntry& b) {
        return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
    });
    return list;
}

void TSkinEditor::SelectElement(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state)
{
    FComponent = component;
    FState = state;
}

void TSkinEditor::SelectFirstElement()
{
    const TElementEntry first = ElementList().constFirst();
    SelectElement(first.Component, first.States.constFirst());
}

TInspectorValues TSkinEditor::LoadInspector() const
{
    const TSkinOptions& skin = Skin();
    const TSkinOptionCategory& element = skin.Options(FComponent, FState);
    TInspectorValues v;
    v.Name = skin.SkinName;
    v.Author = skin.SkinAuthor;
    v.VerMaj = skin.VerMaj;
    v.VerMin = skin.VerMin;
    v.OfficeIcons = skin.OfficeIcons;
    v.OfficeMenu = skin.OfficeMenu;
    v.OfficeStatusBar = skin.OfficeStatusBar;
    v.BodyType = element.Body.SkinType;
    v.BodyColors = element.Body.Colors;
    v.BorderType = element.Borders.SkinType;
    v.BorderColors = element.Borders.Colors;
    v.TextColor = element.TextColor;
    return v;
}

void TSkinEditor::StoreInspector(const TInspectorValues& v)
{
    TSkinOptions& skin = Skin();
    skin.SkinName = TSkinOptions::OneLine(v.Name);
    skin.SkinAuthor = TSkinOptions::OneLine(v.Author);
    skin.VerMaj = v.VerMaj;
    skin.VerMin = v.VerMin;
    skin.OfficeIcons = v.OfficeIcons;
    skin.OfficeMenu = v.OfficeMenu;
    skin.OfficeStatusBar = v.OfficeStatusBar;
    TSkinOptionCategory& element = SelectedElement();
    if (v.BodyType >= 0)
        element.Body.SkinType = std::min(v.BodyType, int(sknbLastBodyType));
    if (v.BorderType >= 0)
        element.Borders.SkinType = std::min(v.BorderType, int(sknbDoubleRounded));
    element.Body.Colors = v.BodyColors;
    element.Borders.Colors = v.BorderColors;
    element.TextColor = v.TextColor;
    FModified = true;
    FHost.ApplySkinChanges();
}

void TSkinEditor::StoreProperties(const QString& typedName, const QString& typedAuthor, int verMaj, int verMin)
{
    const QString name = TSkinOptions::OneLine(typedName);
    const QString author = TSkinOptions::OneLine(typedAuthor);
    TSkinOptions& skin = Skin();
    if (skin.SkinName == name && skin.SkinAuthor == author && skin.VerMaj == verMaj && skin.VerMin == verMin)
        return;
    skin.SkinName = name;
    skin.SkinAuthor = author;
    skin.VerMaj = verMaj;
    skin.VerMin = verMin;
    FModified = true;
}

void TSkinEditor::Copy()
{
    FClipboard = SelectedElement();
    FHasClipboard = true;
}

bool TSkinEditor::Paste(TPasteKind kind)
{
    if (!FHasClipboard)
        return false;
    TSkinOptionCategory& element = SelectedElement();
    switch (kind) {
    case TPasteKind::All:
        element = FClipboard;
        break;
    case TPasteKind::Body:
        element.Body = FClipboard.Body;
        break;
    case TPasteKind::Borders:
        element.Borders = FClipboard.Borders;
        break;
    case TPasteKind::Text:
        element.TextColor = FClipboard.TextColor;
        break;
    }
    FModified = true;
    FHost.ApplySkinChanges();
    return true;
}

QString TSkinEditor::Caption() const
{
    const QString file = FFilePath.isEmpty() ? u"Untitled"_s : QFileInfo(FFilePath).fileName();
    return file + u" - "_s + ProgramName;
}

bool TSkinEditor::IsBlankName(const QString& name)
{
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.unicode() <= 32 || c.isSpace() || c.category() == QChar::Other_Control ||
               c.category() == QChar::Other_Format;
    });
}

bool TSkinEditor::IsTakenName(const QString& name)
{
    const QString n = name.trimmed();
    if (n.compare(TSkinManager::NoSkinName, Qt::CaseInsensitive) == 0)
        return true;
    // The skins a fresh manager has are those Quorvel itself comes with.
    const TSkinManager fresh;
    const QStringList builtIn = fresh.SkinList();
    return std::any_of(builtIn.cbegin(), builtIn.cend(),
                       [&n](const QString& b) { return b.compare(n, Qt::CaseInsensitive) == 0; });
}

QString TSkinEditor::FileVersionString()
{
    QStringList parts = QStringLiteral(QV_VERSION_TEXT).split(u'.');
    while (parts.size() < 4)
        parts.append(u"0"_s);
    return parts.mid(0, 4).join(u'.');
}

bool TSkinEditor::ConfirmSaveChanges()
{
    if (!FModified)
        return true;
    switch (FHost.AskYesNoCancel(SaveChangesQuestion, Caption())) {
    case IDYES:
        return SaveSkin(false);
    case IDNO:
        return true;
    default:
        return false;
    }
}

bool TSkinEditor::SaveSkin(bool saveAs)
{
    if (IsBlankName(Skin().SkinName)) {
        FHost.Warn(EmptyNameMessage, Caption());
        return false;
    }
    if (IsTakenName(Skin().SkinName)) {
        FHost.Warn(TakenNameMessage.arg(Skin().SkinName.trimmed()), Caption());
        return false;
    }
    QString fileName = FFilePath;
    // A file opened under another extension (a ".png", a ".txt") is saved
    // under a name of its own: written back as it is, its picture would
    // take its place, and Quorvel would not list it.
    const bool skinName = QFileInfo(fileName).suffix().compare(u"skn"_s, Qt::CaseInsensitive) == 0;
    const bool writableFolder =
        !fileName.isEmpty() && GlobalUtils::IsFolderWritable(QFileInfo(fileName).absolutePath());
    if (saveAs || fileName.isEmpty() || !QFileInfo::exists(fileName) || !skinName || !writableFolder) {
        fileName = FHost.ChooseSaveFile(SaveProposal());
        if (fileName.isEmpty())
            return false;
        // Quorvel lists only ".skn" files, and the picture beside takes
        // the name with ".png": a skin named "x.png" would be replaced by
        // its own picture.
        if (QFileInfo(fileName).suffix().compare(u"skn"_s, Qt::CaseInsensitive) != 0) {
            fileName += u".skn"_s;
            if (QFileInfo::exists(fileName) &&
                FHost.AskYesNoCancel(ReplaceQuestion.arg(QDir::toNativeSeparators(fileName)), Caption()) != IDYES)
                return false;
        }
    }
    debug(u"SaveSkin "_s + fileName);
    if (!WriteFiles(fileName))
        return false;
    FModified = false;
    return true;
}

QString TSkinEditor::SaveProposal() const
{
    // A skin of its own file where that can be written; else the reader's
    // skins folder, which an installed program folder is not, and whose
    // skins the program's Skin menu lists.
    if (!FFilePath.isEmpty() && GlobalUtils::IsFolderWritable(QFileInfo(FFilePath).absolutePath()))
        return FFilePath;
    const QString folder = TSkinManager::UserSkinsFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return FFilePath;
    QString name = FFilePath.isEmpty() ? Skin().SkinName.trimmed() : QFileInfo(FFilePath).completeBaseName();
    static const QRegularExpression notInNames(u"[/\\\\:*?\"<>|\\x00-\\x1F]"_s);
    name.replace(notInNames, u"_"_s);
    if (name.isEmpty())
        name = u"skin"_s;
    return folder + name + u".skn"_s;
}

bool TSkinEditor::WriteFiles(const QString& fileName)
{
    QString why;
    const QByteArray skinBytes = SkinFileBytes(Skin());
    // The skin's own file is followed through a link; the picture is not,
    // so a picture linked to the skin can never replace it.
    const auto writeSkin = [&skinBytes](const QString& path, QString* error) {
        return WriteBytes(path, skinBytes, error);
    };
    const bool skinWritten = WriteBeside(fileName, true, writeSkin, &why);
    if (!skinWritten) {
        debug(u"SaveSkin failed: "_s + why);
        FHost.Warn(u"The skin was not saved: %1.\nThe file on the disk is unchanged."_s.arg(why), Caption());
        return false;
    }
    FFilePath = fileName;
    const QString picture = PictureFileOf(fileName);
    const auto writePicture = [this](const QString& path, QString* error) {
        return FHost.WriteScreenshot(path, error);
    };
    const bool pictureWritten = WriteBeside(picture, false, writePicture, &why);
    if (!pictureWritten) {
        debug(u"SaveSkin picture failed: "_s + why);
        FHost.Warn(u"The skin was saved, but its picture could not be written: %1."_s.arg(why), Caption());
        return false;
    }
    return true;
}

bool TSkinEditor::New()
{
    if (!ConfirmSaveChanges() || !FHost.RunNewSkinDialog())
        return false;
    debug(u"New skin "_s + Skin().SkinName);
    FFilePath.clear();
    FModified = false;
    SelectFirstElement();
    FHost.ApplySkinChanges();
    return true;
}

bool TSkinEditor::Open()
{
    if (!ConfirmSaveChanges())
        return false;
    const QString fileName = FHost.ChooseOpenFile(FFilePath);
    return !fileName.isEmpty() && OpenFile(fileName);
}

bool TSkinEditor::OpenFile(const QString& fileName)
{
    debug(u"Open "_s + fileName);
    QString why;
    if (!Skin().LoadFromFile(fileName, &why)) {
        FHost.Warn(u"The file \"%1\" could not be opened as a skin: %2.\nThe current skin is unchanged."_s.arg(
                       QDir::toNativeSeparators(fileName), why),
                   Caption());
        return false;
    }
    FFilePath = fileName;
    FModified = false;
    SelectFirstElement();
    FHost.ApplySkinChanges();
    return true;
}
