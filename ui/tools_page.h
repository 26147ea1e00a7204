#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

namespace ui {

class PageHost;

// Page 5: the outside tools (TestDisk, PhotoRec, Disk Management, the disk list window),
// started from here, the toolbar and the Recovery and Repair pages. The page also hosts
// the disk image box it is given.
class ToolsPage : public QWidget {
  public:
    explicit ToolsPage(PageHost& host, QWidget* parent = nullptr);

    // Places box under the tool rows.
    void add_box(QWidget* box);

    std::optional<QString> tool_exe(const QStringList& names) const;
    void launch_testdisk();
    // The folder the photorec_folder source names, when there is one, is made ready for the
    // person to pick in PhotoRec.
    void launch_photorec();
    void launch_elevated(const QString& path);
    void open_diskmgmt();
    void open_powershell_disk();
    // Where tool_exe looks first; empty means the program's own folder.
    void set_tools_folder(const QString& folder) { tools_folder_ = folder; }
    // Where PhotoRec's results go (the Recovery page's destination); none: nothing is made.
    void set_photorec_folder(std::function<std::optional<QString>()> source) {
        photorec_folder_ = std::move(source);
    }

  private:
    // Runs a start request; a program that cannot be started is reported with its reason.
    bool start_program(const std::function<void()>& start);

    PageHost& host_;
    QString tools_folder_;
    std::function<std::optional<QString>()> photorec_folder_;
};

}  // namespace ui
