#include "app/autosave_document.h"

#include "app/errors.h"
#include "app/settings_document.h"
#include "model/data_value.h"
#include "model/json_value.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

bool autosave_applies(const QString& project_name)
{
    return !project_name.isEmpty() && project_name != QStringLiteral("Новый проект");
}

QString autosave_created_text(const QDateTime& local_time, int microseconds)
{
    QString s = local_time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (microseconds != 0)
        s += QLatin1Char('.') + QStringLiteral("%1").arg(microseconds, 6, 10, QLatin1Char('0'));
    return s;
}

QString autosave_created_now()
{
    using namespace std::chrono;
    const std::int64_t us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    std::int64_t secs = us / 1000000;
    std::int64_t frac = us % 1000000;
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime);
    return autosave_created_text(local, static_cast<int>(frac));
}

QByteArray autosave_document(const AutosaveHeader& h, const std::vector<PointPtr>& points,
                             const QString& created)
{
    rapidjson::Document doc;
    doc.SetObject();
    auto& a = doc.GetAllocator();
    auto text = [&a](const QString& s) {
        const QByteArray u = s.toUtf8();
        return rapidjson::Value(u.constData(), static_cast<rapidjson::SizeType>(u.size()), a);
    };
    auto add = [&](const char* key, rapidjson::Value v) {
        doc.AddMember(rapidjson::StringRef(key), v, a);
    };
    add("name", text(h.name));
    add("folder", text(h.folder));
    add("survey_scale", text(h.survey_scale));
    add("contour_height", text(h.contour_height));
    add("thick_contour_step", text(h.thick_contour_step));
    add("msk_name", text(h.msk_name));
    add("msk_prj", text(h.msk_prj));
    rapidjson::Value list(rapidjson::kArrayType);
    list.Reserve(static_cast<rapidjson::SizeType>(points.size()), a);
    for (const PointPtr& p : points) {
        if (!p)
            continue;
        rapidjson::Value o(rapidjson::kObjectType);
        o.AddMember("name", text(p->name), a);
        o.AddMember("north", rapidjson::Value(p->north), a);
        o.AddMember("east", rapidjson::Value(p->east), a);
        o.AddMember("height", rapidjson::Value(p->height), a);
        o.AddMember("annotation", text(p->annotation), a);
        list.PushBack(o, a);
    }
    add("points", std::move(list));
    add("created", text(created));
    add("autosave", rapidjson::Value(true));
    return json_value::write_pretty(doc, 4);
}

QString autosave_file_name(const QString& project_name)
{
    QString s;
    s.reserve(project_name.size());
    for (const QChar c : project_name) {
        const ushort u = c.unicode();
        const bool bad = u < 0x20 || u == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
                         c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(':') ||
                         c == QLatin1Char('"') || c == QLatin1Char('|') || c == QLatin1Char('?') ||
                         c == QLatin1Char('*');
        s += bad ? QLatin1Char('_') : c;
    }
    s.replace(QStringLiteral(".."), QStringLiteral("_"));
    if (s.trimmed().isEmpty())
        s = QStringLiteral("_");
    return s + QStringLiteral(".js$");
}

QString write_autosave(const QString& autosave_folder, const AutosaveHeader& header,
                       const std::vector<PointPtr>& points, const QString& created)
{
    if (autosave_folder.trimmed().isEmpty())
        throw FileError(QStringLiteral("no autosave folder"));
    QDir dir(autosave_folder);
    if (!dir.exists() && !QDir().mkpath(autosave_folder))
        throw FileError(QStringLiteral("cannot create the folder %1").arg(autosave_folder));
    const QString path = dir.filePath(autosave_file_name(header.name));
    // The name holds no separator, so the file is a direct child of the folder.
    if (QFileInfo(path).absolutePath() != dir.absolutePath())
        throw FileError(QStringLiteral("autosave name leaves the folder: %1").arg(header.name));
    write_file_atomically(path, autosave_document(header, points, created));
    return path;
}
