/*
 * Checks the loader of local coordinate systems from two sides: the JSON file found by the path
 * resolver must hold definitions PROJ can parse and transform, and small hand-written files pin
 * down ordering and the handling of bad input. The loader yields name and definition pairs.
 */
#include "project/local_crs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>

#include <proj.h>

using namespace project;

namespace {
// Each call reuses one file name, so a second call in the same directory replaces the first text.
// The QFile destructor closes and flushes on return, before the caller reads the path.
QString write_file(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath("msk_prj.json");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}
} // namespace

TEST(LocalCrs, ShippedSystemsAreAcceptedByProj)
{
    const QString path = resolve_msk_prj_json_path();
    ASSERT_FALSE(path.isEmpty());
    const auto systems = load_local_coordinate_systems(path);
    ASSERT_GE(systems.size(), 5u);
    PJ_CONTEXT* ctx = proj_context_create();
    for (const auto& s : systems) {
        ASSERT_FALSE(s.second.isEmpty()) << s.first.toStdString();
        PJ* crs = proj_create(ctx, s.second.toUtf8().constData());
        ASSERT_NE(crs, nullptr) << s.first.toStdString();
        // Systems with datum shift parameters come back as bound CRSs over a projected one.
        PJ* base = proj_get_type(crs) == PJ_TYPE_BOUND_CRS ? proj_get_source_crs(ctx, crs) : proj_clone(ctx, crs);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(proj_get_type(base), PJ_TYPE_PROJECTED_CRS) << s.first.toStdString();
        // Both branches above return a new object, so base needs its own destroy besides the one
        // for crs.
        proj_destroy(base);
        // A transformation to WGS 84 exists (the KML export needs it).
        PJ* t = proj_create_crs_to_crs(ctx, s.second.toUtf8().constData(), "EPSG:4326", nullptr);
        EXPECT_NE(t, nullptr) << s.first.toStdString();
        if (t)
            proj_destroy(t);
        proj_destroy(crs);
    }
    // The context goes last because the objects above were created in it.
    proj_context_destroy(ctx);
}

TEST(LocalCrs, SortedByLowerCaseNamesAndTolerant)
{
    QTemporaryDir dir;
    const QString path = write_file(dir, R"({"local_coordinate_systems": {"b": {"prj": "B"}, "A": null, "c": {}}})");
    const auto systems = load_local_coordinate_systems(path);
    ASSERT_EQ(systems.size(), 3u);
    EXPECT_EQ(systems[0].first, "A");
    // A null entry keeps its place in the list, with an empty definition.
    EXPECT_EQ(systems[0].second, "");
    EXPECT_EQ(systems[1].first, "b");
    EXPECT_EQ(systems[1].second, "B");
    EXPECT_EQ(systems[2].first, "c");

    EXPECT_TRUE(load_local_coordinate_systems(write_file(dir, "not json")).empty());
    EXPECT_TRUE(load_local_coordinate_systems(dir.filePath("missing.json")).empty());
}
