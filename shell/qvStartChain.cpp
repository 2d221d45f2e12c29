/*
 * Decides from plain flags whether the welcome dialog is due and assembles the start-up texts from
 * _rcw strings and the caller's data, keeping no state between calls. FailedModulesText joins a
 * list with "|", the same form ModuleErrorsMessage splits again.
 */
#include "qvStartChain.h"

#include "qvConst.h"
#include "qvLang.h"

using namespace Qt::StringLiterals;

bool WelcomeDialogDue(bool hasPredefinedLayouts, bool configExisted, bool upgradedFromV2, bool firstRun,
                      bool welcomeDisplayed)
{
    if (!hasPredefinedLayouts)
        return false;
    // Comes before the flags below, so a missing configuration makes the dialog due even when
    // welcomeDisplayed is set.
    if (!configExisted)
        return true;
    return (upgradedFromV2 || firstRun) && !welcomeDisplayed;
}

namespace {

QString Unquoted(QString s)
{
    // The size check keeps a lone quote, which both starts and ends the string, intact.
    if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"'))
        s = s.mid(1, s.size() - 2);
    return s;
}

}  // namespace

QString FailedModulesText(const QStringList& items)
{
    // Nothing is escaped, so an item must not contain "|" itself.
    return items.join(u'|');
}

QString ModuleErrorsMessage(const QString& failedPaths, const QString& failedErrors)
{
    const QStringList paths = failedPaths.split(u'|');
    // Splitting an empty string gives one empty entry, which would put an empty error beside the
    // first path.
    const QStringList errors = failedErrors.isEmpty() ? QStringList() : failedErrors.split(u'|');
    QString msg = _rcw(u"rc_modfail_err"_s) + u"\n"_s;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        msg += u"    - "_s + Unquoted(paths[i]);
        if (i < errors.size())
            msg += u" ("_s + _rcw(u"rc_modfail_err_errorword"_s) + u": "_s + Unquoted(errors[i]) + u")"_s;
        msg += u"\n"_s;
    }
    msg += u"\n"_s + _rcw(u"rc_modfail_sendbug"_s) + u"\n\n"_s + _rcw(u"rc_modfail_suppress"_s);
    return msg;
}

QString NewModulesQuestion(const QStringList& friendlyTitles)
{
    QString q = _rcw(u"rc_newmods_list"_s) + u"\n"_s;
    for (qsizetype i = 0; i < friendlyTitles.size() && i < 6; ++i)
        q += u"  - "_s + friendlyTitles[i] + u"\n"_s;
    // Seven titles give six lines plus this one; exactly six give no extra line.
    if (friendlyTitles.size() > 6)
        q += _rcw(u"rc_new_mods_list_more"_s) + u"\n"_s;
    q += u"\n"_s + _rcw(u"rc_new_mods_make_sure"_s) + u"\n\n\n"_s + _rcw(u"rc_new_mods_choose"_s);
    return q;
}

QString NewModuleDetails(const QString& abbrev, const QString& title, const QString& path)
{
    return GlobalUtils::FormatSafe(_rcw(u"rc_new_mod_details"_s), {abbrev, title, path});
}
