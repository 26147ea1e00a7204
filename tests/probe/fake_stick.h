#pragma once

#include <QByteArray>
#include <QString>
#include <cstring>

#include "platform/block_device.h"

// A counterfeit stick in memory: it reports `claimed` bytes and keeps `real` of them. Past
// the real end, by its kind, writes land modulo the real size (the controller drops the
// high address bits), vanish (reads give zeros), or are refused with an I/O error.
class FakeStick : public platform::BlockDevice {
  public:
    enum Kind { Honest, Wraps, Drops, Refuses };
    // Thrown by the write after `crash_after` writes: the power goes mid-way.
    struct PowerCut {};

    FakeStick(Kind kind, qint64 claimed, qint64 real) : kind_(kind), claimed_(claimed) {
        store.resize(static_cast<int>(kind == Honest ? claimed : real));
        for (int i = 0; i < store.size(); ++i) {
            store[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
        }
    }

    QByteArray store;  // what the flash holds
    int crash_after = -1;
    int writes = 0;

    qint64 size() const override { return claimed_; }
    qint64 block_size() const override { return 4096; }

    QString read(qint64 offset, unsigned char* data, qint64 length) override {
        for (qint64 i = 0; i < length; ++i) {
            const qint64 at = offset + i;
            if (at < store.size()) {
                data[i] = static_cast<unsigned char>(store[static_cast<int>(at)]);
            } else if (kind_ == Wraps) {
                data[i] = static_cast<unsigned char>(store[static_cast<int>(at % store.size())]);
            } else if (kind_ == Refuses) {
                return QStringLiteral("read at byte %1: Input/output error").arg(at);
            } else {
                data[i] = 0;
            }
        }
        return QString();
    }

    QString write(qint64 offset, const unsigned char* data, qint64 length) override {
        if (crash_after >= 0 && writes >= crash_after) {
            throw PowerCut{};
        }
        ++writes;
        for (qint64 i = 0; i < length; ++i) {
            const qint64 at = offset + i;
            if (at < store.size()) {
                store[static_cast<int>(at)] = static_cast<char>(data[i]);
            } else if (kind_ == Wraps) {
                store[static_cast<int>(at % store.size())] = static_cast<char>(data[i]);
            } else if (kind_ == Refuses) {
                return QStringLiteral("write at byte %1: Input/output error").arg(at);
            }
        }
        return QString();
    }

    QString flush() override { return QString(); }

  private:
    Kind kind_;
    qint64 claimed_;
};
