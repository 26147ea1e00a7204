#include "engine/explorer_listing.h"
#include "ui/engine_v220.h"

namespace ui {

void EngineV220::explore() {}
void EngineV220::show_explorer(const QList<engine::ExplorerRow>&) {}
QStringList EngineV220::explorer_rows(bool) const {
    return {};
}
QList<int> EngineV220::selected_table_rows(const QTableWidget*) {
    return {};
}
void EngineV220::copy_paths(const QStringList&, const QString&, QProgressBar*, QLabel*,
                            const QString&) {}
void EngineV220::copy_explorer_selected() {}
void EngineV220::copy_explorer_all() {}
void EngineV220::choose_explorer_dest() {}

}  // namespace ui
