#pragma once

#include <QString>

#include "engine/restore_output_file.h"

namespace engine {

// The index's file name; a free variant (restore-index_1.tsv ...) when it is taken.
inline constexpr const char* kRestoreIndexName = "restore-index.tsv";

// One line of the index: the file's name as written (relative to the recovery folder, "/"
// between folders), the row's original path and its estimate, each escaped as the command
// line escapes its fields, tab-separated, ending in a line feed.
QByteArray restore_index_line(const QString& written, const QString& original_path,
                              const QString& estimate);

// The list of what one recovery copy wrote, kept beside the files, so that a flat
// _ILE_1.TXT can be traced back to where it was. The file is created, exclusively and under
// a free name, with the first line, so a copy that writes nothing leaves no index; each line
// goes to the file at once, so a copy that is stopped leaves an index of what it wrote.
class RestoreIndex {
  public:
    explicit RestoreIndex(QString folder);
    RestoreIndex(const RestoreIndex&) = delete;
    RestoreIndex& operator=(const RestoreIndex&) = delete;

    // Throws platform::Error with the user text when the index cannot be created or written.
    void add(const QString& written, const QString& original_path, const QString& estimate);
    // Empty until the first line.
    QString path() const;

  private:
    QString folder_;
    RestoreOutputFile file_;
};

}  // namespace engine
