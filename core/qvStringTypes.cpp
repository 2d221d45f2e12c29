/*
 * Converts between plain texts and shared holders.
 */
#include "qvStringTypes.h"

IWString QVString(const QString& text)
{
    return std::make_shared<IWStringImpl>(text);
}

IWString QVString(const char* utf8Text)
{
    return QVString(QString::fromUtf8(utf8Text));
}

QString QVString(const IWString& holder)
{
    return holder ? holder->GetValue() : QString();
}

QString QVString(const QVariant& value)
{
    // The type must match exactly: a variant with a plain QString gives an empty text, because no
    // conversion is tried.
    if (value.metaType() != QMetaType::fromType<IWString>())
        return {};
    return QVString(value.value<IWString>());
}

void AddIWString(IWStrings& arr, const QString& text)
{
    arr.append(QVString(text));
}
