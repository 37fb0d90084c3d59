#pragma once
// The autosave copy of a named project: its header and survey points, written into the
// autosave folder as "<project name>.js$". The program never reads it back.
#include "model/point.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

struct AutosaveHeader {
    QString name;
    QString folder;
    QString survey_scale;
    QString contour_height;
    QString thick_contour_step;
    QString msk_name;
    QString msk_prj;
};

// Projects that are autosaved: every project with a name other than "Новый проект".
bool autosave_applies(const QString& project_name);

// Local date and time without a zone, with microseconds unless they are zero:
// "2026-05-26T14:03:07.123456", "2026-05-26T14:03:07".
QString autosave_created_text(const QDateTime& local_time, int microseconds);
QString autosave_created_now();

// The document (indent 4, non-ASCII kept) with "name", "folder", "survey_scale",
// "contour_height", "thick_contour_step", "msk_name", "msk_prj", "points", "created",
// "autosave" in this order.
QByteArray autosave_document(const AutosaveHeader& header, const std::vector<PointPtr>& points,
                             const QString& created);

// File name of a project's autosave: the name with path separators, ".." and characters
// file names cannot hold replaced by "_", followed by ".js$", so the file always lands
// inside the autosave folder whatever the name holds.
QString autosave_file_name(const QString& project_name);

// Creates the folder when missing and replaces the project's autosave atomically.
// Returns the file written; throws FileError.
QString write_autosave(const QString& autosave_folder, const AutosaveHeader& header,
                       const std::vector<PointPtr>& points, const QString& created);
