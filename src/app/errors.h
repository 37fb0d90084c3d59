#pragma once
// The program's exception hierarchy. Every failure a Part calls "fails" or "raises"
// is thrown as one of these; entry points (menu handlers, mode presses, timers) catch
// them and report. kind() names the error in logs ("DataError: ...").
#include <QString>

#include <exception>
#include <string>

class TeskarError : public std::exception {
public:
    explicit TeskarError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8().toStdString()) {}
    const char* what() const noexcept override { return utf8_.c_str(); }
    const QString& message() const { return message_; }
    virtual QString kind() const { return QStringLiteral("TeskarError"); }

private:
    QString message_;
    std::string utf8_;
};

#define TESKAR_ERROR_KIND(Name, Base)                                                \
    class Name : public Base {                                                       \
    public:                                                                          \
        using Base::Base;                                                            \
        QString kind() const override { return QStringLiteral(#Name); }              \
    };

// Bad or inconsistent values (a wrong field, a malformed record).
TESKAR_ERROR_KIND(DataError, TeskarError)
// Reading or writing a file failed.
TESKAR_ERROR_KIND(FileError, TeskarError)
// An operation that cannot run in the current state (no project, no TIN).
TESKAR_ERROR_KIND(StateError, TeskarError)
// The triangulation refused the input (stands in for the triangulation library's error).
TESKAR_ERROR_KIND(QhullError, TeskarError)
// A command failed to apply or revert.
TESKAR_ERROR_KIND(CommandError, TeskarError)

#undef TESKAR_ERROR_KIND

// Kind and message of any exception, as the logs and status texts show it:
// "DataError: bad value", "std::runtime_error: ...", "unknown error".
QString describe_exception(const std::exception& e);
QString describe_current_exception();
// The message alone (what the boxes show after "Необработанная ошибка: ").
QString exception_message(const std::exception& e);
