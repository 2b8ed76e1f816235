// A compound file (structured storage) read from memory: a file system of storages and
// streams in sectors, chained by a file allocation table, small streams in a mini stream of
// 64-byte sectors. Every chain, tree and size is checked against the file, and the data read
// over all streams is bounded by a multiple of the file's size, so that no input makes the
// reader loop, read out of bounds or take more than linear time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plenq::detail {

class CompoundFile {
  public:
    static constexpr uint32_t kNoEntry = 0xFFFFFFFF;

    enum class Type : uint8_t { kUnknown = 0, kStorage = 1, kStream = 2, kRoot = 5 };

    struct Entry {
        std::string name;  // UTF-8
        Type type = Type::kUnknown;
        uint32_t left = kNoEntry;
        uint32_t right = kNoEntry;
        uint32_t child = kNoEntry;
        uint32_t start = 0;
        uint64_t size = 0;
    };

    // Raises FormatError when the header, the allocation tables or the directory are corrupt.
    explicit CompoundFile(std::string_view file);

    const std::vector<Entry>& Entries() const { return entries_; }
    static constexpr uint32_t kRoot = 0;

    // The entries directly in a storage, in the directory's order (each storage is listed
    // once: an entry belongs to one storage only).
    std::vector<uint32_t> Children(uint32_t storage) const;

    // The bytes of a stream. Raises FormatError for a broken chain or when the streams read
    // so far claim much more data than the file holds.
    std::string ReadStream(uint32_t entry) const;

  private:
    std::vector<uint32_t> Chain(uint32_t start, const std::vector<uint32_t>& table,
                                const char* what) const;
    std::string_view Sector(uint32_t sector) const;
    void Charge(uint64_t bytes) const;
    void EndOfChain(uint32_t next, const Entry& entry) const;

    std::string_view file_;
    unsigned sectorShift_ = 9;
    size_t sectorSize_ = 512;
    uint32_t miniCutoff_ = 4096;
    uint32_t sectorCount_ = 0;  // sectors that start inside the file
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<Entry> entries_;
    mutable std::string miniStream_;
    mutable bool miniStreamRead_ = false;
    mutable uint64_t budget_ = 0;       // bytes of stream data still allowed
    mutable std::vector<bool> listed_;  // entries already reached from some storage
};

}  // namespace plenq::detail
