/*
 * Locates the coordinate-system JSON file and turns its "local_coordinate_systems" object into
 * name and PRJ pairs in sorted order. The path found by the first function is meant for the
 * second, which takes an empty path as nothing to load.
 */
#include "project/local_crs.h"

#include "model/json_value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace project {

QString resolve_msk_prj_json_path()
{
    // Order is priority: the first candidate that exists as a file wins, so a copy under the
    // working directory hides the one in the source tree.
    const QStringList candidates = {
        QDir::current().filePath(QStringLiteral("converter/msk_prj.json")),
        QDir(QStringLiteral(TESKAR_SOURCE_RESOURCES)).filePath(QStringLiteral("converter/msk_prj.json")),
    };
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile())
            return c;
    return QString();
}

std::vector<LocalCrs> load_local_coordinate_systems(const QString& path)
{
    std::vector<LocalCrs> out;
    try {
        QFile f(path);
        if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
            return out;
        rapidjson::Document doc;
        json_value::parse_document(f.readAll(), doc);
        if (!doc.IsObject())
            return out;
        auto it = doc.FindMember("local_coordinate_systems");
        if (it == doc.MemberEnd() || !it->value.IsObject())
            return out;
        for (const auto& e : it->value.GetObject()) {
            const QString name = QString::fromUtf8(e.name.GetString(), static_cast<int>(e.name.GetStringLength()));
            QString prj;
            if (e.value.IsObject()) {
                auto p = e.value.FindMember("prj");
                if (p != e.value.MemberEnd() && p->value.IsString())
                    prj = QString::fromUtf8(p->value.GetString(), static_cast<int>(p->value.GetStringLength()));
            }
            // An entry without a string "prj" is still listed, with an empty PRJ text.
            out.emplace_back(name, prj);
        }
    } catch (const std::exception&) {
        // Whatever was read before the fault stays on offer.
    }
    // Runs after a caught fault too, so a partial list is also sorted. Comparing UTF-8 bytes gives
    // code point order, not alphabetical order: "ё" (U+0451) lands after "я" (U+044F).
    std::stable_sort(out.begin(), out.end(), [](const LocalCrs& a, const LocalCrs& b) {
        return a.first.toLower().toUtf8() < b.first.toLower().toUtf8();
    });
    return out;
}

} // namespace project
