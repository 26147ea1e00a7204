#pragma once

class QWidget;

namespace ui {

class EngineV220;

// The "Capacity probe" box of the Tools page: is the selected volume's stick as large as it
// reports? The quick probe, the full test (typed word) and the read-only speed test; progress
// (with speed and time left for the full test) and Stop while one runs; the verdict, and the
// full test's map.
QWidget* make_capacity_probe_box(EngineV220& engine, QWidget* parent);

}  // namespace ui
