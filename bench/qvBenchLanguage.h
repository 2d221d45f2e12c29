#pragma once
// The built-in English language file set up as the program does it, for
// benchmarks that parse or print book names: written into "langs" below
// root and made the current language.
#include "bsPolyglotUn.h"
#include "qvBookNames.h"
#include "qvLang.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace qvbench {

// False when the language file cannot be written.
inline bool UseBuiltInEnglish(const QString& root)
{
    const QString langs = root + QStringLiteral("/langs");
    QDir().mkpath(langs);
    QFile lng(langs + QStringLiteral("/english.lng"));
    if (!lng.open(QIODevice::WriteOnly) || lng.write(DefaultLanguageFileBytes()) < 0)
        return false;
    lng.close();
    TbsCorePolyglot::CreateCore();
    g_polMgr = new TbsPolyglotManager();
    g_polMgr->SetLangsDir(langs);
    g_polMgr->SetCurrentLang(QStringLiteral("english"));
    _reset_lang();
    return true;
}

}  // namespace qvbench
