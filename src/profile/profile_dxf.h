#pragma once
// The profile sheet as a DXF file: one drawing unit per sheet millimetre, layers
// "Real_Relief" and "Section", every text in the oblique style "ARIALN_ITALIC".
#include "profile/profile_sheet.h"

#include <QString>

// Writes a new document of the given version ("R2010" by default) and saves it in one
// step under filename, replacing a file of that name. Errors of the writer (a version it
// does not know, a path it can't write) reach the caller as dxf::DxfError.
void export_profile_drawing_to_dxf(const ProfileDrawing& drawing, const QString& filename,
                                   const QString& dxf_version = QStringLiteral("R2010"));
