#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableWidget;

namespace engine {
struct ExplorerRow;
struct SourcePath;
}  // namespace engine

namespace ui {

class PageHost;

// Page 2: the USB explorer, listing the drive's files by category and copying them.
class FilesPage : public QWidget {
  public:
    explicit FilesPage(PageHost& host, QWidget* parent = nullptr);

    void explore();
    void show_explorer(const QList<engine::ExplorerRow>& rows);
    // The path column of the selected rows, or of every row; rows a filter hides are left out.
    QStringList explorer_rows(bool selected_only) const;
    void copy_paths(const QStringList& paths, const QString& dest, QProgressBar* progress,
                    QLabel* summary, const QString& title);
    // The rows' files as copy_paths takes them, with the bytes the system names each by
    // where the shown path cannot spell them; and that copy.
    QList<engine::SourcePath> explorer_sources(bool selected_only) const;
    void copy_sources(const QList<engine::SourcePath>& sources, const QString& dest,
                      QProgressBar* progress, QLabel* summary, const QString& title);
    void copy_explorer_selected();
    void copy_explorer_all();
    void choose_explorer_dest();

  private:
    PageHost& host_;
    QComboBox* exp_filter_ = nullptr;
    QTableWidget* exp_table_ = nullptr;
    QLineEdit* exp_dest_ = nullptr;
    QProgressBar* exp_copy_progress_ = nullptr;
    QLabel* exp_copy_status_ = nullptr;
};

}  // namespace ui
