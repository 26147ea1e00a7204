/*
 * Writes a tab-separated index of restored files, one escaped line for each file, creating it on
 * the first add.
 */
#include "engine/restore_index.h"

#include <utility>

#include "engine/deleted_file_restore.h"
#include "engine/error.h"
#include "fat32/tsv_field.h"

namespace engine {

namespace {

// Escaped before joining, so that a tab or line feed inside a name does not break the columns.
QByteArray field(const QString& text) {
    return QByteArray::fromStdString(fat32::escape_tsv_field(text.toStdString()));
}

}  // namespace

QByteArray restore_index_line(const QString& written, const QString& original_path,
                              const QString& estimate) {
    return field(written) + '\t' + field(original_path) + '\t' + field(estimate) + '\n';
}

RestoreIndex::RestoreIndex(QString folder) : folder_(std::move(folder)) {}

void RestoreIndex::add(const QString& written, const QString& original_path,
                       const QString& estimate) {
    // The open file itself marks that the header is written, so the header comes once, before the
    // first line. If creation throws, that line is not written.
    if (!file_.is_open()) {
        create_restored_file(file_, folder_, QString::fromLatin1(kRestoreIndexName), nullptr);
        const QByteArray header("name\tpath\testimate\n");
        file_.write_now(header.constData(), static_cast<std::size_t>(header.size()));
    }
    const QByteArray line = restore_index_line(written, original_path, estimate);
    file_.write_now(line.constData(), static_cast<std::size_t>(line.size()));
}

QString RestoreIndex::path() const {
    // Asks the file for its path, since the name actually used may be a numbered variant.
    return file_.is_open() ? file_.path() : QString();
}

}  // namespace engine
