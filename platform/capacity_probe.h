#pragma once

#include <QByteArray>
#include <QString>

#include "platform/block_device.h"
#include "platform/format_request.h"

// The quick capacity probe: is the stick as large as it reports? Counterfeit controllers
// report more than the flash holds; past the real end, writes either land on an earlier
// address (the controller drops the high address bits, so the wrap is modulo a power of
// two) or vanish. The probe writes self-describing blocks at chosen offsets, bisecting
// towards the real end, and reads them back without any cache in between. Every block it
// overwrites is saved to a journal file first and put back at the end, on Stop and on
// failure; a journal left by a crash is put back by replay_probe_journal.
namespace platform {

enum class ProbeBlock {
    Good,        // it read back what was written there
    Wrapped,     // it read back a block written at another offset (wraps_onto)
    Lost,        // it read back something else: the write vanished
    Unreadable,  // the device refused to read it
};

struct CapacityProbeRequest {
    QString journal_path;  // created exclusively; removed once everything is put back
    QString device;        // recorded in the journal, for the replay's check
    QString serial;
    QByteArray tag;  // 16 bytes, new for each run
};

struct CapacityProbeResult {
    bool ok = false;  // the probe ran to its end and everything was put back
    bool cancelled = false;
    QString error;          // the system's reason when not ok and not cancelled
    bool restored = false;  // every saved block is back (the journal is gone)
    qint64 claimed = 0;
    qint64 usable = 0;                  // bytes from the start that keep what is written to them
    ProbeBlock end = ProbeBlock::Good;  // what happens at byte `usable` (Good: honest)
    qint64 wraps_onto = -1;             // with Wrapped: where a write at `usable` lands
    int blocks_written = 0;
    int blocks_saved = 0;
};

// Progress counts probe steps (done, total estimate).
CapacityProbeResult run_capacity_probe(BlockDevice& device, const CapacityProbeRequest& request,
                                       const FormatWatch& watch);

// What a journal file says, read without touching any device.
struct ProbeJournalInfo {
    bool valid = false;
    QString device;
    QString serial;
    qint64 claimed = 0;
    int blocks = 0;  // complete records
};
ProbeJournalInfo read_probe_journal(const QString& path);

// Puts a journal's blocks back (last saved first, so an address that was saved twice gets
// its first, original bytes) and removes the journal. Refuses a device whose size is not
// the one recorded. Returns an empty text or the reason; the journal stays on failure.
QString replay_probe_journal(const QString& path, BlockDevice& device);

// Before a probe of a disk: puts back the journal at path when there is one and it was made
// on this disk (device, serial and size); *blocks tells how many blocks went back (0: none
// was pending). A journal of another disk is left alone and refused, as is a failed replay.
QString put_back_pending_probe(const QString& path, const QString& device, const QString& serial,
                               BlockDevice& disk, int* blocks);

// The folder of the journals: the invoking user's XDG data folder (or this process's),
// zelm-usb-inspector/capacity-probe; %LOCALAPPDATA% on Windows. Not created here.
QString probe_journal_folder();
// The journal file of one device in that folder.
QString probe_journal_path(const QString& device);

}  // namespace platform
