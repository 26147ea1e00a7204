#pragma once

#include <QWidget>

#include "engine/malware_scan_outcome.h"

class QLabel;
class QProgressBar;
class QTableWidget;

namespace ui {

class PageHost;

// Page 1: the suspicious-file analysis and the malware scans, with their bar, status and
// result table.
class ScanPage : public QWidget {
  public:
    explicit ScanPage(PageHost& host, QWidget* parent = nullptr);

    void scan_suspicious();
    void defender_quick();
    void defender_custom();
    void run_defender(const platform::MalwareScan& scan, const QString& label);
    void defender_done(const engine::MalwareScanOutcome& outcome, const QString& label);
    // The status text mirrored from the status bar while this page is shown.
    void show_status(const QString& msg);

    // How long a malware scan may run before it is stopped.
    int defender_timeout_seconds() const { return defender_timeout_seconds_; }
    void set_defender_timeout_seconds(int seconds) { defender_timeout_seconds_ = seconds; }

  private:
    PageHost& host_;
    QProgressBar* scan_progress_ = nullptr;
    QLabel* scan_status_ = nullptr;
    QTableWidget* scan_table_ = nullptr;
    // The last malware scan's findings, apart from the file scan's rows; hidden while empty.
    QTableWidget* scan_threats_ = nullptr;
    int defender_timeout_seconds_ = 3600;
    // Malware scans started and not yet ended; the bar stays busy while one runs.
    int defender_running_ = 0;
};

}  // namespace ui
