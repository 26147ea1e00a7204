#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <optional>

namespace engine {

// A file a restore writes, created exclusively and written through the system's own handle:
// one create, the writes, the times set on the open handle, one close. O_EXCL on POSIX
// systems, CREATE_NEW on Windows, so an existing file (or link) is never opened.
class RestoreOutputFile {
  public:
    enum class Created { yes, name_taken, failed };

    RestoreOutputFile() = default;
    RestoreOutputFile(const RestoreOutputFile&) = delete;
    RestoreOutputFile& operator=(const RestoreOutputFile&) = delete;
    // A file left open (a failure on the way) keeps what was written to it, gathered bytes
    // included.
    ~RestoreOutputFile();

    // Creates path for writing; name_taken when something exists there already. On failed,
    // error_text() says why.
    Created create_new(const QString& path);
    bool is_open() const;
    const QString& path() const { return path_; }
    // The system's reason for the last failure.
    const QString& error_text() const { return error_; }
    // The POSIX descriptor; -1 on Windows or when closed.
    int descriptor() const;

    // Writes all of data; throws Error naming the file when the system refuses. Small
    // pieces are gathered and written kWriteBlock bytes at a time; the rest goes out with
    // set_times or close.
    void write(const char* data, std::size_t count);
    static constexpr std::size_t kWriteBlock = 1024 * 1024;
    // Writes data (after anything gathered) at once.
    void write_now(const char* data, std::size_t count);
    // Sets the modification (and access) time and, where the system keeps one that can be
    // set (Windows), the creation time, in milliseconds since 1970 UTC. Best effort: a time
    // that cannot be set leaves the file's own.
    void set_times(std::optional<qint64> modified_ms, std::optional<qint64> created_ms);
    // Throws Error naming the file when closing reports a failure.
    void close();
    // Closes without reporting and deletes the file.
    void remove();

  private:
    void write_through(const char* data, std::size_t count);
    void flush();

    QString path_;
    QByteArray pending_;
    QString error_;
#ifdef Q_OS_WIN
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace engine
