#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "tests/support/fixture_backend.h"

// The fixture machine, counting how often a physical disk is opened and remembering the
// time-out of the last partition lookup; requests may come from worker threads.
class CountingBackend : public testing_support::FixtureBackend {
  public:
    std::atomic<int> opens{0};
    std::atomic<int> lookup_timeout{0};

    platform::PartitionLookupResult partition_lookup(const QString& letter,
                                                     int timeout_seconds) override {
        lookup_timeout = timeout_seconds;
        return FixtureBackend::partition_lookup(letter, timeout_seconds);
    }
    std::unique_ptr<fat32::RawDiskReader> open_physical_disk(int disk_number) override {
        ++opens;
        return FixtureBackend::open_physical_disk(disk_number);
    }
};
