#pragma once
// Collects the messages of one logging category (all levels) while alive.
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

class LogCapture {
public:
    explicit LogCapture(const char* category);
    ~LogCapture();
    QStringList messages; // "info|text" or "critical|text"
    bool contains(const QString& line) const { return messages.contains(line); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg);
    static LogCapture* current_;
    QtMessageHandler previous_;
    QString category_;
};
