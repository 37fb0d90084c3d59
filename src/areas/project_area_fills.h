#pragma once
// The generated fills of a project's area list by kind ("forest"), from the project's
// cache; an empty payload for a kind without a list. Widget-free: the canvas, the picks
// and the plan outputs share it.
#include "areas/area_fill_cache.h"

#include <memory>

class Project;

std::shared_ptr<const AreaFillPayload> project_area_fills(const Project& project, const QString& kind);
