#pragma once
// File > Export KML without a window: the plan is written as an R2010 DXF into a private
// temporary folder, read back, and each model-space entity becomes a placemark in WGS 84
// longitude and latitude inside a folder named after its DXF layer.
#include "export/dxf_export.h"

#include <QString>

#include <functional>

using KmlProgress = std::function<void(const QString& label)>;

// The category of an entity on a layer (also the sub-folder's name); empty for none.
QString _entity_subgroup(const QString& layer_name, const QString& etype);

// Converts a DXF file to KML, the definition (WKT or PROJJSON) naming the plan's
// coordinate system. Throws on an unreadable DXF, a refused definition or a failed save;
// an existing KML file stays unchanged then.
void _convert_dxf_to_kml_by_layers(const QString& dxf_path, const QString& kml_path, const QString& prj_string,
                                   const QString& document_name, const QString& language,
                                   const KmlProgress& progress = {});

// The whole export over a snapshot of the model. Throws with the "select a local CRS"
// text when the definition is empty (or not WKT/PROJJSON), before any file is made. The
// temporary folder is removed on every path.
void _export_scene_to_kml(const DxfExportSnapshot& snapshot, const QString& filename, const QString& msk_prj,
                          const QString& project_name, const QString& language, const KmlProgress& progress = {});
