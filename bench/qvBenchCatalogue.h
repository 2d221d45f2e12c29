#pragma once
// A repository catalogue of the given number of modules, in the format the
// repositories serve: a third German marked for every language, a quarter
// with a price, versions and dates spread, and a package for every tenth.
#include <QString>

inline QString MakeCatalogue(int modules)
{
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\r\n<modules baseurl=\"https://example.org/files\">\r\n");
    for (int i = 0; i < modules; ++i)
        text += QStringLiteral("  <module identifier=\"mod%1\" type=\"bible\" abbr=\"M%1\" title=\"Module &amp; number %1\" "
                               "author=\"Someone\" lang=\"%2\" url=\"/m%1.qvb.zip\" descrurl=\"d/%1.html\" "
                               "vermajor=\"1.%3\" verminor=\"%3\" verdate=\"2026-11-%4\" dlsizekb=\"%5\" "
                               "price=\"%6\" appreciation=\"1\" cur=\"$\" />\r\n")
                    .arg(i)
                    .arg(i % 3 ? u"en" : u"de-all_lng")
                    .arg(i % 50)
                    .arg(i % 28 + 1, 2, 10, QChar(u'0'))
                    .arg(i * 13 % 9000)
                    .arg(i % 4 ? u"0" : u"9.90");
    text += QStringLiteral("</modules>\r\n<packages>\r\n");
    for (int i = 0; i < modules / 10; ++i)
        text += QStringLiteral("<package identifier=\"p%1\" title=\"Pack %1\" vermajor=\"1\" verminor=\"0\">"
                               "<pmodule identifier=\"mod%1\" url=\"m%1.zip\" /><pmodule identifier=\"x%1\" url=\"x.zip\" />"
                               "</package>\r\n")
                    .arg(i);
    return text + QStringLiteral("</packages>\r\n");
}
