/*
 * Runs the edge-crossing validation on a triangle list, returning only its verdict.
 */
#include "surface/tin_validation.h"

bool tin_free_of_crossings(const std::vector<TinTriangle>& triangles)
{
    return validate_tin_no_edge_crossings(triangles).ok;
}
