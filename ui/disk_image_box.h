#pragma once

class QWidget;

namespace ui {

class EngineV220;

// The "Save disk image" row of a page: the button, a progress bar and a stop button, all
// hidden but the button until a run is under way. image_search names the Recovery page's
// box, to which that page adds its search of an image file.
QWidget* make_disk_image_box(EngineV220& engine, QWidget* parent, bool image_search);

}  // namespace ui
