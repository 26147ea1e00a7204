#pragma once

class QWidget;

namespace ui {

class EngineV220;

// The "Save disk image" row of a page: the button, a progress bar and a stop button, all
// hidden but the button until a run is under way. With image_search (the Recovery page) a
// second row takes an image file as the source of the quick deleted search.
QWidget* make_disk_image_box(EngineV220& engine, QWidget* parent, bool image_search);

}  // namespace ui
