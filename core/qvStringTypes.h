#pragma once
// A text that travels by reference: hung on a list item or tree node whose
// data slot holds objects (a QVariant), or handed round in a list that several
// owners share. The holder lives as long as its last reference.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <memory>

class IWStringImpl {
public:
    explicit IWStringImpl(QString value = {}) : FValue(std::move(value)) {}
    QString GetValue() const { return FValue; }
    void SetValue(const QString& value) { FValue = value; }

private:
    QString FValue;
};

using IWString = std::shared_ptr<IWStringImpl>;
using IWStrings = QList<IWString>;

Q_DECLARE_METATYPE(IWString)

// A new holder of the text.
IWString QVString(const QString& text);
// Spelled out so that a literal does not have to choose between the QString
// and the QVariant overload.
IWString QVString(const char* utf8Text);
// The text of a holder; empty for a null holder.
QString QVString(const IWString& holder);
// The text of the holder a variant carries; empty when it carries anything else.
QString QVString(const QVariant& value);

// Appends a new holder of the text.
void AddIWString(IWStrings& arr, const QString& text);
