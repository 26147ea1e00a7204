#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace files_test {

// Writes bytes to path, creating the missing folders; fails the test on error.
void write_file(const QString& path, const QByteArray& bytes);

QByteArray read_file(const QString& path);

// A tree of files_total small files under root, spread over nested folders whose files
// and subfolders are created in a shuffled order, so no listing order is sorted by luck.
// Every second file is a picture (".JPG"), the others ".txt".
void make_shuffled_tree(const QString& root, int files_total, unsigned seed);

// The walk order as an independent program sees it: every directory listed once with
// `ls -f` (the system's order), its files first, then its subdirectories in turn; links to
// directories are not entered.
QStringList reference_walk(const QString& root);

// The entries of a folder by name, hidden ones included.
QStringList folder_entries(const QString& folder);

}  // namespace files_test
