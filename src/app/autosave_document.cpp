/*
 * Turns a project's header and survey points into a JSON text and stores it in the autosave
 * folder. write_autosave drives the work: it makes sure the folder exists, derives a file name
 * from the project name, has autosave_document build the whole text in memory, and only then hands
 * it to the atomic write. The creation time comes in as ready text, which autosave_created_now can
 * supply. autosave_applies is a separate test that write_autosave does not make, so callers must
 * ask it themselves.
 */
#include "app/autosave_document.h"

#include "app/errors.h"
#include "app/settings_document.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <cstring>

bool autosave_applies(const QString& project_name)
{
    // The comparison is exact, so a name differing only in case or blanks counts as a real project
    // name.
    return !project_name.isEmpty() && project_name != QStringLiteral("Новый проект");
}

QString autosave_created_text(const QDateTime& local_time, int microseconds)
{
    QString s = local_time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Padding to six digits keeps the fraction's value: 42 microseconds become ".000042", not
    // ".42".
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
    // Division truncates toward zero, so a clock before 1970 leaves a negative remainder. For us =
    // -1, secs 0 and frac -1 become -1 and 999999, the same instant with a fraction that can be
    // printed.
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    // QDateTime resolves only milliseconds, so it carries whole seconds here and the microseconds
    // travel beside it.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime);
    return autosave_created_text(local, static_cast<int>(frac));
}

QByteArray autosave_document(const AutosaveHeader& h, const std::vector<PointPtr>& points,
                             const QString& created)
{
    // Streamed without a document tree: the copy of a large project is written on the
    // interface thread at every tick.
    rapidjson::StringBuffer buf;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
    w.SetIndent(' ', 4);
    auto key = [&w](const char* k) { w.Key(k, static_cast<rapidjson::SizeType>(std::strlen(k))); };
    auto text = [&w](const QString& s) {
        const QByteArray u = s.toUtf8();
        // The explicit byte length lets text with an embedded zero character through whole.
        w.String(u.constData(), static_cast<rapidjson::SizeType>(u.size()), true);
    };
    auto number = [&w](double d) {
        // The pretty writer writes nothing for NaN or Infinity; keep them as bare words,
        // as every other file of the program does.
        if (std::isnan(d))
            w.RawValue("NaN", 3, rapidjson::kNumberType);
        else if (std::isinf(d))
            d > 0 ? w.RawValue("Infinity", 8, rapidjson::kNumberType)
                  : w.RawValue("-Infinity", 9, rapidjson::kNumberType);
        else
            w.Double(d);
    };
    w.StartObject();
    key("name");
    text(h.name);
    key("folder");
    text(h.folder);
    key("survey_scale");
    text(h.survey_scale);
    key("contour_height");
    text(h.contour_height);
    key("thick_contour_step");
    text(h.thick_contour_step);
    key("msk_name");
    text(h.msk_name);
    key("msk_prj");
    text(h.msk_prj);
    key("points");
    w.StartArray();
    for (const PointPtr& p : points) {
        // Null entries are left out, so the array can be shorter than the vector.
        if (!p)
            continue;
        w.StartObject();
        key("name");
        text(p->name);
        key("north");
        number(p->north);
        key("east");
        number(p->east);
        key("height");
        number(p->height);
        key("annotation");
        text(p->annotation);
        w.EndObject();
    }
    w.EndArray();
    key("created");
    text(created);
    key("autosave");
    w.Bool(true);
    w.EndObject();
    return QByteArray(buf.GetString(), static_cast<int>(buf.GetSize()));
}

QString autosave_file_name(const QString& project_name)
{
    QString s;
    s.reserve(project_name.size());
    for (const QChar c : project_name) {
        const ushort u = c.unicode();
        // Each bad character becomes one "_", so "a/b:c" gives "a_b_c.js$".
        const bool bad = u < 0x20 || u == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
                         c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(':') ||
                         c == QLatin1Char('"') || c == QLatin1Char('|') || c == QLatin1Char('?') ||
                         c == QLatin1Char('*');
        s += bad ? QLatin1Char('_') : c;
    }
    // Single dots survive: "v1.2" is unchanged, while "a..b" becomes "a_b".
    s.replace(QStringLiteral(".."), QStringLiteral("_"));
    // An empty or blank name still yields a usable file, "_.js$".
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
    // mkpath also creates missing parent folders.
    if (!dir.exists() && !QDir().mkpath(autosave_folder))
        throw FileError(QStringLiteral("cannot create the folder %1").arg(autosave_folder));
    const QString path = dir.filePath(autosave_file_name(header.name));
    // The name holds no separator, so the file is a direct child of the folder.
    if (QFileInfo(path).absolutePath() != dir.absolutePath())
        throw FileError(QStringLiteral("autosave name leaves the folder: %1").arg(header.name));
    // The document is complete before the write begins, so an error while building it leaves the
    // previous autosave untouched.
    write_file_atomically(path, autosave_document(header, points, created));
    return path;
}
