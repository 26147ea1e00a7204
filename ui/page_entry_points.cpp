// The window's operations for the pages: each hands over to its page, so the toolbar, the
// other pages and the tests reach them by the names they always had.

#include "engine/explorer_listing.h"
#include "engine/file_copy.h"
#include "ui/engine_v220.h"
#include "ui/files_page.h"
#include "ui/recovery_page.h"
#include "ui/repair_page.h"
#include "ui/scan_page.h"
#include "ui/tools_page.h"

namespace ui {

// Scan page.
void EngineV220::scan_suspicious() {
    // The page pointer is used without a check here and in the calls below, so the Scan page has
    // to exist before any of them runs.
    scan_page_->scan_suspicious();
}

void EngineV220::defender_quick() {
    scan_page_->defender_quick();
}

void EngineV220::defender_custom() {
    scan_page_->defender_custom();
}

void EngineV220::run_defender(const platform::MalwareScan& scan, const QString& label) {
    // The scan and its label go on by reference and unchanged; the label comes back in
    // defender_done, which takes it beside the outcome.
    scan_page_->run_defender(scan, label);
}

void EngineV220::defender_done(const engine::MalwareScanOutcome& outcome, const QString& label) {
    scan_page_->defender_done(outcome, label);
}

int EngineV220::defender_timeout_seconds() const {
    // Read from the page each time, so the window holds no second copy that could fall out of step
    // with the setter below.
    return scan_page_->defender_timeout_seconds();
}

void EngineV220::set_defender_timeout_seconds(int seconds) {
    scan_page_->set_defender_timeout_seconds(seconds);
}

// Files page.
void EngineV220::explore() {
    // From here on the calls need files_page_ to be set.
    files_page_->explore();
}

void EngineV220::show_explorer(const QList<engine::ExplorerRow>& rows) {
    files_page_->show_explorer(rows);
}

QStringList EngineV220::explorer_rows(bool selected_only) const {
    // selected_only is passed on as it is, here and in explorer_sources, so the page alone settles
    // what counts as selected.
    return files_page_->explorer_rows(selected_only);
}

QList<engine::SourcePath> EngineV220::explorer_sources(bool selected_only) const {
    return files_page_->explorer_sources(selected_only);
}

void EngineV220::copy_paths(const QStringList& paths, const QString& dest, QProgressBar* progress,
                            QLabel* summary, const QString& title) {
    // The strings are not turned into engine::SourcePath here: this call and copy_sources reach
    // separate methods of the page. The progress bar and summary label are passed as plain
    // pointers, with no check and no change of ownership.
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
    // An empty optional is handed back as it is, so the caller has to test the result before using
    // the path.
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
    // The path is forwarded as given; nothing is quoted, checked or completed on the way.
    tools_page_->launch_elevated(path);
}

void EngineV220::open_diskmgmt() {
    tools_page_->open_diskmgmt();
}

void EngineV220::open_powershell_disk() {
    tools_page_->open_powershell_disk();
}

// Recovery page.
void EngineV220::recovery_existing() {
    // From here on the calls need recovery_page_ to be set.
    recovery_page_->recovery_existing();
}

void EngineV220::quick_deleted_scan() {
    recovery_page_->quick_deleted_scan();
}

void EngineV220::combined_recovery_scan() {
    recovery_page_->combined_recovery_scan();
}

void EngineV220::recovery_rows_done(const QVariant& rows) {
    // The three result handlers pass the QVariant on unopened. The page alone knows the type
    // inside, so a change to what a search returns has to be matched there and not here.
    recovery_page_->recovery_rows_done(rows);
}

void EngineV220::quick_deleted_done(const QVariant& result) {
    recovery_page_->quick_deleted_done(result);
}

void EngineV220::combined_done(const QVariant& result) {
    recovery_page_->combined_done(result);
}

QList<QStringList> EngineV220::recovery_table_entries(bool selected_only) const {
    return recovery_page_->recovery_table_entries(selected_only);
}

QList<QByteArray> EngineV220::recovery_native_paths(bool selected_only) const {
    // Paths travel as raw bytes and are not decoded into QString here, so a name that is not valid
    // text is not altered on the way.
    return recovery_page_->recovery_native_paths(selected_only);
}

void EngineV220::do_recovery_copy(bool selected_only) {
    // The flag chooses between selected rows and the wider set, as in recovery_table_entries and
    // recovery_native_paths; copying and listing agree only if they are given the same value.
    recovery_page_->do_recovery_copy(selected_only);
}

void EngineV220::copy_recovery_selected() {
    recovery_page_->copy_recovery_selected();
}

void EngineV220::copy_recovery_all() {
    recovery_page_->copy_recovery_all();
}

void EngineV220::choose_recovery() {
    recovery_page_->choose_recovery();
}

void EngineV220::stop_recovery_copy() {
    recovery_page_->stop_recovery_copy();
}

void EngineV220::choose_recovery_image() {
    recovery_page_->choose_recovery_image();
}

void EngineV220::quick_deleted_scan_image() {
    recovery_page_->quick_deleted_scan_image();
}

// Repair page.
void EngineV220::repair_diagnose() {
    // From here on the calls need repair_page_ to be set.
    repair_page_->repair_diagnose();
}

void EngineV220::repair_apply_recommended() {
    repair_page_->repair_apply_recommended();
}

std::optional<engine::RepairAction> EngineV220::repair_recommended() const {
    // The page's method has the shorter name recommended(). An empty optional means there is no
    // action to offer, and callers have to test for it.
    return repair_page_->recommended();
}

void EngineV220::assign_drive_letter() {
    repair_page_->assign_drive_letter();
}

void EngineV220::make_online() {
    repair_page_->make_online();
}

void EngineV220::clear_readonly() {
    repair_page_->clear_readonly();
}

void EngineV220::op_result(const QString& name, const platform::DiskOutcome& outcome) {
    // The outcome is only forwarded, failures included, so a caller does not have to sort them out
    // first.
    repair_page_->op_result(name, outcome);
}

void EngineV220::quick_format_usb() {
    repair_page_->quick_format_usb();
}

void EngineV220::full_format_usb() {
    repair_page_->full_format_usb();
}

void EngineV220::secure_erase_usb() {
    repair_page_->secure_erase_usb();
}

void EngineV220::_set_format_busy(bool busy) {
    // This and the three other calls with a leading underscore or an older name reach page methods
    // named without them: set_format_busy, run_format and format_done.
    repair_page_->set_format_busy(busy);
}

platform::DiskOutcome EngineV220::_run_diskpart_format(const platform::DiskIdentity& target,
                                                       platform::FormatMode mode,
                                                       const platform::FormatWatch& watch) {
    // Runs in the calling thread and returns the outcome by value, so the caller is held until
    // run_format ends; on the interface thread that would stop the window from responding. The
    // target and the watch are references and have to stay alive for the whole call.
    return repair_page_->run_format(target, mode, watch);
}

void EngineV220::_format_done(const QString& title, const platform::DiskOutcome& outcome) {
    repair_page_->format_done(title, outcome);
}

void EngineV220::cancel_format() {
    // Takes no argument, so the page itself has to know which format, if any, is meant.
    repair_page_->cancel_format();
}

}  // namespace ui
