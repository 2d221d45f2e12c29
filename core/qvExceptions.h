#pragma once
// Exception classes of the program. Errors inside a subsystem are raised as
// one of these and caught at the edge of a user action, where the message is
// shown. Texts of exceptions raised for programming errors stay English.

#include <QString>
#include <exception>

class EQvException : public std::exception {
public:
    explicit EQvException(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const char* what() const noexcept override { return FUtf8.constData(); }
    const QString& Message() const { return FMessage; }
    virtual const char* ClassName() const { return "Exception"; }

private:
    QString FMessage;
    QByteArray FUtf8;
};

#define QV_DECLARE_EXCEPTION(Name, Base)                                       \
    class Name : public Base {                                                \
    public:                                                                    \
        using Base::Base;                                                      \
        const char* ClassName() const override { return #Name; }              \
    };

// A file could not be opened for reading or writing.
QV_DECLARE_EXCEPTION(EInOutError, EQvException)
QV_DECLARE_EXCEPTION(EFOpenError, EInOutError)
QV_DECLARE_EXCEPTION(EFCreateError, EInOutError)
// A text could not be converted to a number or a date.
QV_DECLARE_EXCEPTION(EConvertError, EQvException)
