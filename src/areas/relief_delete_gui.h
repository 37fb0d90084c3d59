#pragma once
// Deleting relief symbols and landslides from the canvas's delete modes: the relief and
// landslide steps of the delete chains, and the five delete modes of their own (cliff,
// rock, slope, fortified slope, landslide), which no menu entry starts.
#include "input/mode_services.h"
#include "areas/relief_commands.h"

#include <QPoint>
#include <QString>

#include <optional>

class ModeCanvas;

// The record of a relief kind under a widget position, or nothing.
std::optional<std::size_t> pick_relief_symbol_at(ModeCanvas& canvas, ReliefKind kind, const QPoint& pos);
// Runs the kind's delete command for the index; true when the executor recorded it.
bool delete_relief_symbol(ModeCanvas& canvas, ReliefKind kind, qint64 index);

// Runs the kind's delete command for the index and, when it was recorded and asked, makes
// the Symbols menu's delete the repeatable last command; nothing for no index.
bool delete_relief_at_index(ModeCanvas& canvas, ReliefKind kind, std::optional<qint64> index,
                            bool register_repeat);
// The cliff's and rock's delete by index, which always register the repeat.
bool _delete_cliff_at_index(ModeCanvas& canvas, std::optional<qint64> index);
bool _delete_rock_at_index(ModeCanvas& canvas, std::optional<qint64> index);

// The step of a delete chain for a relief kind or the landslide: true when it deleted
// something, false when it found nothing or the deletion was not recorded; nothing for
// a kind that is neither (the area picker's step).
std::optional<bool> try_relief_delete_step(ModeCanvas& canvas, const QString& delete_mode, const QString& kind,
                                           const QPoint& pos);

void start_delete_cliff_mode(ModeCanvas& canvas);
void start_delete_rock_mode(ModeCanvas& canvas);
void start_delete_slope_mode(ModeCanvas& canvas);
void start_delete_slope_fort_mode(ModeCanvas& canvas);
void start_delete_landslide_mode(ModeCanvas& canvas);
// The stops and the press of these modes are declared with the canvas's mode services
// (input/mode_services.h).
