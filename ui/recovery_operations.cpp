#include "ui/engine_v220.h"

namespace ui {

void EngineV220::recovery_existing() {}
void EngineV220::quick_deleted_scan() {}
void EngineV220::combined_recovery_scan() {}
void EngineV220::recovery_rows_done(const QVariant&) {}
void EngineV220::quick_deleted_done(const QVariant&) {}
void EngineV220::combined_done(const QVariant&) {}
QList<QStringList> EngineV220::recovery_table_entries(bool) const {
    return {};
}
void EngineV220::do_recovery_copy(bool) {}
void EngineV220::copy_recovery_selected() {}
void EngineV220::copy_recovery_all() {}
void EngineV220::choose_recovery() {}

}  // namespace ui
