// The Windows side of the capacity probe's disk access (platform/raw_disk_access.h and
// open_block_device of platform/block_device.h): \\.\PhysicalDriveN or a file through
// CreateFileW with FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, positioned reads and
// writes of whole sectors, the size from IOCTL_DISK_GET_LENGTH_INFO; each volume \\.\X:
// of the disk held with FSCTL_LOCK_VOLUME and FSCTL_DISMOUNT_VOLUME until released.
#include "platform/raw_disk_access.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#endif

namespace platform {

#ifdef _WIN32

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) {
            CloseHandle(h);
        }
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

QString windows_reason(const QString& step, qint64 at, DWORD code) {
    return at < 0 ? QStringLiteral("%1: Windows error %2").arg(step).arg(code)
                  : QStringLiteral("%1 at byte %2: Windows error %3").arg(step).arg(at).arg(code);
}

// Positioned transfers on a handle opened without FILE_FLAG_OVERLAPPED: the OVERLAPPED
// structure only carries the offset and the call returns when the transfer is done.
OVERLAPPED at_offset(qint64 offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(static_cast<quint64>(offset) & 0xffffffffu);
    o.OffsetHigh = static_cast<DWORD>(static_cast<quint64>(offset) >> 32);
    return o;
}

constexpr qint64 kMaxTransfer = 1 << 30;

class WindowsBlockDevice : public BlockDevice {
  public:
    WindowsBlockDevice(Handle handle, qint64 size, qint64 block)
        : handle_(std::move(handle)), size_(size), block_(block) {}

    qint64 size() const override { return size_; }
    qint64 block_size() const override { return block_; }

    QString read(qint64 offset, unsigned char* data, qint64 length) override {
        for (qint64 done = 0; done < length;) {
            OVERLAPPED o = at_offset(offset + done);
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(std::min(length - done, kMaxTransfer));
            if (!ReadFile(handle_.get(), data + done, want, &got, &o)) {
                return windows_reason(QStringLiteral("read"), offset + done, GetLastError());
            }
            if (got == 0) {
                return windows_reason(QStringLiteral("read"), offset + done, ERROR_HANDLE_EOF);
            }
            done += got;
        }
        return QString();
    }

    QString write(qint64 offset, const unsigned char* data, qint64 length) override {
        for (qint64 done = 0; done < length;) {
            OVERLAPPED o = at_offset(offset + done);
            DWORD put = 0;
            const DWORD want = static_cast<DWORD>(std::min(length - done, kMaxTransfer));
            if (!WriteFile(handle_.get(), data + done, want, &put, &o)) {
                return windows_reason(QStringLiteral("write"), offset + done, GetLastError());
            }
            if (put == 0) {
                return windows_reason(QStringLiteral("write"), offset + done, ERROR_WRITE_FAULT);
            }
            done += put;
        }
        return QString();
    }

    QString flush() override {
        // Write-through covers each write; this also asks the disk to empty its own cache.
        if (!FlushFileBuffers(handle_.get())) {
            return windows_reason(QStringLiteral("flush"), -1, GetLastError());
        }
        return QString();
    }

  private:
    Handle handle_;
    qint64 size_;
    qint64 block_;
};

// A disk answers IOCTL_DISK_GET_LENGTH_INFO; a file (and a device Windows does not size
// that way) its file size, else the position of its end.
qint64 size_of(HANDLE h) {
    GET_LENGTH_INFORMATION length{};
    DWORD returned = 0;
    if (DeviceIoControl(h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length,
                        &returned, nullptr) &&
        length.Length.QuadPart > 0) {
        return length.Length.QuadPart;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0) {
        return size.QuadPart;
    }
    LARGE_INTEGER end{};
    if (SetFilePointerEx(h, LARGE_INTEGER{}, &end, FILE_END)) {
        return end.QuadPart;
    }
    return 0;
}

qint64 sector_of(HANDLE h) {
    DISK_GEOMETRY_EX geometry{};
    DWORD returned = 0;
    if (DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry,
                        &returned, nullptr)) {
        return geometry.Geometry.BytesPerSector;
    }
    return 512;
}

class WindowsVolumeHold : public VolumeHold {
  public:
    explicit WindowsVolumeHold(Handle handle) : handle_(std::move(handle)) {}
    ~WindowsVolumeHold() override {
        DWORD returned = 0;
        DeviceIoControl(handle_.get(), FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned,
                        nullptr);
    }

  private:
    Handle handle_;
};

class WindowsRawDiskAccess : public RawDiskAccess {
  public:
    std::unique_ptr<VolumeHold> hold_volume(const QString& letter, QString* error) override {
        if (letter.size() != 1 || !letter.at(0).isLetter() || letter.at(0).unicode() > 'z') {
            *error = QStringLiteral("%1 is not a drive letter").arg(letter);
            return nullptr;
        }
        const QString path = QStringLiteral("\\\\.\\") + letter.toUpper() + QLatin1Char(':');
        Handle h(CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
                             GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr));
        if (h.get() == INVALID_HANDLE_VALUE) {
            *error = windows_reason(QStringLiteral("open ") + path, -1, GetLastError());
            return nullptr;
        }
        DWORD returned = 0;
        // The lock fails while any file on the volume is open; nothing is forced.
        if (!DeviceIoControl(h.get(), FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned,
                             nullptr)) {
            *error = windows_reason(QStringLiteral("lock ") + path, -1, GetLastError());
            return nullptr;
        }
        if (!DeviceIoControl(h.get(), FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned,
                             nullptr)) {
            *error = windows_reason(QStringLiteral("dismount ") + path, -1, GetLastError());
            DeviceIoControl(h.get(), FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned,
                            nullptr);
            return nullptr;
        }
        return std::make_unique<WindowsVolumeHold>(std::move(h));
    }

    std::unique_ptr<BlockDevice> open_disk(const DiskRecord& disk, QString* error) override {
        return open_block_device(raw_disk_path(disk), error);
    }
};

}  // namespace

std::unique_ptr<BlockDevice> open_block_device(const QString& path, QString* error,
                                               bool read_only) {
    // The system keeps its own handles on a disk: sharing is needed to open it at all; the
    // volume locks are what keep others off.
    const DWORD access = read_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD flags = FILE_FLAG_NO_BUFFERING | (read_only ? 0 : FILE_FLAG_WRITE_THROUGH);
    Handle h(CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                         nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) {
        *error = windows_reason(QStringLiteral("open ") + path, -1, GetLastError());
        return nullptr;
    }
    const qint64 block = std::max<qint64>(4096, sector_of(h.get()));
    const qint64 size = size_of(h.get()) / block * block;
    return std::make_unique<WindowsBlockDevice>(std::move(h), size, block);
}

std::unique_ptr<RawDiskAccess> make_raw_disk_access() {
    return std::make_unique<WindowsRawDiskAccess>();
}

QString raw_disk_path(const DiskRecord& disk) {
    return QStringLiteral("\\\\.\\PhysicalDrive") + QString::number(disk.number);
}

#endif

}  // namespace platform
