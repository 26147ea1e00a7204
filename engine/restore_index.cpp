#include "engine/restore_index.h"

#include <utility>

#include "engine/deleted_file_restore.h"
#include "engine/error.h"
#include "fat32/tsv_field.h"

namespace engine {

namespace {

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
    if (!file_.isOpen()) {
        create_restored_file(file_, folder_, QString::fromLatin1(kRestoreIndexName), nullptr);
        const QByteArray header("name\tpath\testimate\n");
        if (file_.write(header) != header.size()) {
            throw Error(QStringLiteral("تعذر الكتابة في الملف: ") + file_.fileName() +
                        QStringLiteral(": ") + file_.errorString());
        }
    }
    const QByteArray line = restore_index_line(written, original_path, estimate);
    if (file_.write(line) != line.size()) {
        throw Error(QStringLiteral("تعذر الكتابة في الملف: ") + file_.fileName() +
                    QStringLiteral(": ") + file_.errorString());
    }
}

QString RestoreIndex::path() const {
    return file_.isOpen() ? file_.fileName() : QString();
}

}  // namespace engine
