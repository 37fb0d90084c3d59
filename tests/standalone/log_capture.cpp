/*
 * Collects one Qt logging category into a list: the constructor installs a process-wide handler,
 * which finds the live object through a static pointer, and the destructor puts the earlier
 * handler back.
 */
#include "log_capture.h"

LogCapture* LogCapture::current_ = nullptr;

LogCapture::LogCapture(const char* category) : category_(QString::fromLatin1(category))
{
    current_ = this;
    previous_ = qInstallMessageHandler(&LogCapture::handler);
    QLoggingCategory::setFilterRules(category_ + QStringLiteral(".info=true"));
}

LogCapture::~LogCapture()
{
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous_);
    current_ = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (!current_ || QString::fromLatin1(ctx.category) != current_->category_)
        return;
    // Debug, warning and fatal messages all come out as "other".
    const char* level = type == QtInfoMsg ? "info" : type == QtCriticalMsg ? "critical" : "other";
    current_->messages << QString::fromLatin1(level) + QLatin1Char('|') + msg;
}
