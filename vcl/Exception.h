#pragma once

#include <QString>
#include <stdexcept>

// Errors raised by the program and by this layer; TApplication shows Message() to the user.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const QString& Msg) : std::runtime_error(Msg.toStdString()), FMessage(Msg) {}
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// A form description that cannot be applied as written.
class EReadError : public Exception
{
public:
    using Exception::Exception;
};

// Inside a catch block: hands the error being handled to the application's default handling.
// Outside one there is nothing to hand over; it only logs a warning.
// TButton runs its OnClick handlers inside such a block, so their errors never unwind through
// Qt's widget code, which is not built to pass exceptions and leaks when it does. Errors from
// other slots are caught only by TApplication::notify, after they have crossed Qt's dispatch.
void HandleCurrentException();
