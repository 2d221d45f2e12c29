#include "qvBookViewServices.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <hunspell/hunspell.hxx>

#include <mutex>

namespace {

TServiceSlot<TBookViewServices>& Slot()
{
    static TServiceSlot<TBookViewServices> slot;
    return slot;
}

// Hunspell speaks the dictionary's own encoding ("SET" of the ".aff").
class THunspellSpelling final : public IBookSpelling {
public:
    THunspellSpelling(const QString& aff, const QString& dic)
        : FEngine(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData())
    {
        const QByteArray enc = QByteArray::fromStdString(FEngine.get_dict_encoding());
        FEncoding = enc.isEmpty() ? QByteArray("ISO-8859-1") : enc;
    }

    bool IsMisspelt(const QString& word) override
    {
        std::lock_guard lock(FLock);
        if (word.trimmed().isEmpty() || FIgnored.contains(word))
            return false;
        return !FEngine.spell(Encode(word));
    }
    QStringList Suggest(const QString& word) override
    {
        std::lock_guard lock(FLock);
        QStringList out;
        for (const std::string& s : FEngine.suggest(Encode(word)))
            out.append(Decode(s));
        return out;
    }
    void AddToUserDictionary(const QString& word) override
    {
        std::lock_guard lock(FLock);
        FEngine.add(Encode(word));
    }
    void IgnoreAll(const QString& word) override
    {
        std::lock_guard lock(FLock);
        FIgnored.insert(word);
    }

private:
    std::string Encode(const QString& s) const
    {
        QStringEncoder enc(FEncoding.constData());
        const QByteArray bytes = enc.isValid() ? QByteArray(enc(s)) : s.toUtf8();
        return bytes.toStdString();
    }
    QString Decode(const std::string& s) const
    {
        QStringDecoder dec(FEncoding.constData());
        const QByteArray bytes = QByteArray::fromStdString(s);
        return dec.isValid() ? QString(dec(bytes)) : QString::fromUtf8(bytes);
    }

    std::mutex FLock;
    Hunspell FEngine;
    QByteArray FEncoding;
    QSet<QString> FIgnored;
};

}  // namespace

std::shared_ptr<IBookSpelling> NewHunspellSpelling(const QString& affPath, const QString& dicPath)
{
    if (!QFile::exists(affPath) || !QFile::exists(dicPath))
        return nullptr;
    return std::make_shared<THunspellSpelling>(affPath, dicPath);
}

std::shared_ptr<const TBookViewServices> BookViewServices() { return Slot().Get(); }

void BindBookViewServices(TBookViewServices services) { Slot().Bind(std::move(services)); }

TScopedBookViewServices::TScopedBookViewServices(TBookViewServices services)
    : TScopedServices(Slot(), std::move(services))
{
}
