// The window's operations for the Scan, Files and Tools pages: each hands over to its page,
// so the toolbar, the other pages and the tests reach them by the names they always had.

#include "engine/explorer_listing.h"
#include "engine/file_copy.h"
#include "ui/engine_v220.h"
#include "ui/files_page.h"
#include "ui/scan_page.h"
#include "ui/tools_page.h"

namespace ui {

// Scan page.
void EngineV220::scan_suspicious() {
    scan_page_->scan_suspicious();
}

void EngineV220::defender_quick() {
    scan_page_->defender_quick();
}

void EngineV220::defender_custom() {
    scan_page_->defender_custom();
}

void EngineV220::run_defender(const platform::MalwareScan& scan, const QString& label) {
    scan_page_->run_defender(scan, label);
}

void EngineV220::defender_done(const engine::MalwareScanOutcome& outcome, const QString& label) {
    scan_page_->defender_done(outcome, label);
}

int EngineV220::defender_timeout_seconds() const {
    return scan_page_->defender_timeout_seconds();
}

void EngineV220::set_defender_timeout_seconds(int seconds) {
    scan_page_->set_defender_timeout_seconds(seconds);
}

// Files page.
void EngineV220::explore() {
    files_page_->explore();
}

void EngineV220::show_explorer(const QList<engine::ExplorerRow>& rows) {
    files_page_->show_explorer(rows);
}

QStringList EngineV220::explorer_rows(bool selected_only) const {
    return files_page_->explorer_rows(selected_only);
}

QList<engine::SourcePath> EngineV220::explorer_sources(bool selected_only) const {
    return files_page_->explorer_sources(selected_only);
}

void EngineV220::copy_paths(const QStringList& paths, const QString& dest, QProgressBar* progress,
                            QLabel* summary, const QString& title) {
    files_page_->copy_paths(paths, dest, progress, summary, title);
}

void EngineV220::copy_sources(const QList<engine::SourcePath>& sources, const QString& dest,
                              QProgressBar* progress, QLabel* summary, const QString& title) {
    files_page_->copy_sources(sources, dest, progress, summary, title);
}

void EngineV220::copy_explorer_selected() {
    files_page_->copy_explorer_selected();
}

void EngineV220::copy_explorer_all() {
    files_page_->copy_explorer_all();
}

void EngineV220::choose_explorer_dest() {
    files_page_->choose_explorer_dest();
}

// Tools page.
std::optional<QString> EngineV220::tool_exe(const QStringList& names) const {
    return tools_page_->tool_exe(names);
}

void EngineV220::set_tools_folder(const QString& folder) {
    tools_page_->set_tools_folder(folder);
}

void EngineV220::launch_testdisk() {
    tools_page_->launch_testdisk();
}

void EngineV220::launch_photorec() {
    tools_page_->launch_photorec();
}

void EngineV220::launch_elevated(const QString& path) {
    tools_page_->launch_elevated(path);
}

void EngineV220::open_diskmgmt() {
    tools_page_->open_diskmgmt();
}

void EngineV220::open_powershell_disk() {
    tools_page_->open_powershell_disk();
}

}  // namespace ui
