#pragma once

class QWidget;

namespace ui {

class EngineV220;

// The "Capacity probe" box of the Tools page: is the selected volume's stick as large as it
// reports? A button, progress and Stop while it runs, and the verdict.
QWidget* make_capacity_probe_box(EngineV220& engine, QWidget* parent);

}  // namespace ui
