/*
 * Reads the streams of a compound file, the container format of Outlook messages, from bytes in
 * memory. The constructor goes from the header to the allocation table, then to the directory and
 * the mini allocation table, each step needing the one before. Afterwards Children lists the
 * entries of a storage and ReadStream collects the data of one entry by following its chain of
 * sectors. Damage that is detected ends in a FormatError. Reading changes shared state, namely the
 * data budget, the entries already listed and the cached mini stream.
 */
#include "mail/compound_file.h"

#include <algorithm>
#include <cstring>

#include <plenq/mail.h>

#include "common/text_encoding.h"

namespace plenq::detail {

namespace {

constexpr std::string_view kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// Sector numbers above this are marks, such as the two below, and not places in the file.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kEntrySize = 128;
constexpr size_t kMiniSectorSize = 64;

// Puts the bytes together one by one, so neither the host's byte order nor alignment matters. The
// caller must know that the bytes exist, since the index is not checked.
uint16_t Le16(std::string_view data, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
                                 static_cast<unsigned char>(data[at + 1]) << 8);
}

uint32_t Le32(std::string_view data, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(data[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 3])) << 24;
}

[[noreturn]] void Fail(const std::string& what) {
    throw FormatError("compound file: " + what);
}

}  // namespace

CompoundFile::CompoundFile(std::string_view file) : file_(file) {
    if (file.size() < 512 || file.substr(0, kSignature.size()) != kSignature) {
        Fail("no compound-file signature (D0 CF 11 E0 A1 B1 1A E1) in a 512-byte header");
    }
    if (Le16(file, 28) != 0xFFFE) {
        Fail("the byte order mark is not FFFE");
    }
    // Shift 9 means sectors of 512 bytes, 12 means 4096. Other values are refused before they are
    // used in a shift or a division.
    sectorShift_ = Le16(file, 30);
    if (sectorShift_ != 9 && sectorShift_ != 12) {
        Fail("sector shift " + std::to_string(sectorShift_) + " (9 or 12 is due)");
    }
    if (Le16(file, 32) != 6) {
        Fail("mini sector shift " + std::to_string(Le16(file, 32)) + " (6 is due)");
    }
    sectorSize_ = size_t{1} << sectorShift_;
    const bool version3 = Le16(file, 26) == 3;
    // The header fills the place of one sector and a cut last sector counts as a whole one. With
    // 512-byte sectors, 1024 bytes give 1023 / 512 = 1 sector and 1025 bytes give 2.
    sectorCount_ = static_cast<uint32_t>(
        std::min<uint64_t>((file.size() - 1) / sectorSize_, kMaxRegularSector));
    miniCutoff_ = Le32(file, 56);
    // A stream, read in full, cannot hold more than the file; the sum over the streams read
    // may pass it a little (streams share no sectors in a sound file).
    budget_ = static_cast<uint64_t>(file.size()) * 4 + (1u << 20);

    // The sectors of the allocation table, listed in the header and in the DIFAT sectors.
    const uint32_t fatSectors = Le32(file, 44);
    // Checked before the reserve below, so a damaged count cannot ask for more memory than the
    // file's size justifies.
    if (fatSectors > sectorCount_) {
        Fail("the header claims " + std::to_string(fatSectors) +
             " allocation-table sectors, the file holds " + std::to_string(sectorCount_) +
             " sectors");
    }
    std::vector<uint32_t> fatList;
    fatList.reserve(fatSectors);
    // The 109 numbers in the header run from byte 76 to its end at 512; further ones stand in the
    // DIFAT sectors.
    for (size_t i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i) {
        fatList.push_back(Le32(file, 76 + 4 * i));
    }
    uint32_t difat = Le32(file, 68);
    // The last number of a DIFAT sector links to the next one. A 512-byte sector thus lists 127
    // table sectors and keeps its link at byte 508.
    const size_t perDifat = sectorSize_ / 4 - 1;
    for (uint32_t steps = 0; fatList.size() < fatSectors; ++steps) {
        if (difat > kMaxRegularSector || steps > sectorCount_) {
            Fail("the DIFAT chain ends before listing all " + std::to_string(fatSectors) +
                 " allocation-table sectors");
        }
        const std::string_view sector = Sector(difat);
        for (size_t i = 0; i < perDifat && fatList.size() < fatSectors; ++i) {
            fatList.push_back(Le32(sector, 4 * i));
        }
        difat = Le32(sector, 4 * perDifat);
    }
    // The table sectors are joined in the order of the list, because the position in fat_ is the
    // sector number: fat_[n] names the sector that follows n.
    fat_.reserve(fatList.size() * (sectorSize_ / 4));
    for (uint32_t sector : fatList) {
        const std::string_view data = Sector(sector);
        for (size_t i = 0; i < sectorSize_ / 4; ++i) {
            fat_.push_back(Le32(data, 4 * i));
        }
    }

    // The directory.
    const std::vector<uint32_t> directory = Chain(Le32(file, 48), fat_, "directory");
    entries_.reserve(directory.size() * (sectorSize_ / kEntrySize));
    for (uint32_t sector : directory) {
        const std::string_view data = Sector(sector);
        for (size_t at = 0; at + kEntrySize <= data.size(); at += kEntrySize) {
            Entry entry;
            // The stored length is in bytes; the cap of 64 keeps a damaged one from reading past
            // the name field into the rest of the entry.
            const size_t nameBytes = std::min<size_t>(Le16(data, at + 64), 64);
            std::u16string name;
            for (size_t i = 0; i + 1 < nameBytes; i += 2) {
                const char16_t c = Le16(data, at + i);
                if (c == 0) {
                    break;
                }
                name.push_back(c);
            }
            entry.name = EncodeUtf8(name);
            entry.type = static_cast<Type>(static_cast<unsigned char>(data[at + 66]));
            entry.left = Le32(data, at + 68);
            entry.right = Le32(data, at + 72);
            entry.child = Le32(data, at + 76);
            entry.start = Le32(data, at + 116);
            entry.size = Le32(data, at + 120);
            // In version 3 files only the low 32 bits of the size count, and the upper four bytes
            // need not be zero.
            if (!version3) {
                entry.size |= static_cast<uint64_t>(Le32(data, at + 124)) << 32;
            }
            // Entries are kept in file order, unused ones included, because left, right and child
            // are positions in this list.
            entries_.push_back(std::move(entry));
        }
    }
    if (entries_.empty() || entries_[kRoot].type != Type::kRoot) {
        Fail("the directory has no root entry");
    }
    // The root is marked from the start, so no link in a damaged tree can lead back to it.
    listed_.assign(entries_.size(), false);
    listed_[kRoot] = true;

    const uint32_t miniFatStart = Le32(file, 60);
    if (miniFatStart != kEndOfChain && miniFatStart != kFreeSector) {
        for (uint32_t sector : Chain(miniFatStart, fat_, "mini allocation table")) {
            const std::string_view data = Sector(sector);
            for (size_t i = 0; i < sectorSize_ / 4; ++i) {
                miniFat_.push_back(Le32(data, 4 * i));
            }
        }
    }
}

std::string_view CompoundFile::Sector(uint32_t sector) const {
    if (sector >= sectorCount_) {
        Fail("sector " + std::to_string(sector) + " lies past the end of the file (" +
             std::to_string(sectorCount_) + " sectors)");
    }
    // The header stands before sector 0, hence the + 1: with shift 9, sector 0 starts at byte 512
    // and sector 2 at 1536. The check above keeps this start inside the file.
    const size_t at = (static_cast<size_t>(sector) + 1) << sectorShift_;
    // The file's last sector may be cut short; its missing bytes read as zeros.
    if (at + sectorSize_ > file_.size()) {
        // The view returned for a cut sector points into this string and holds until the next cut
        // sector is read on the thread. Callers finish with one sector before they ask for
        // another.
        thread_local std::string padded;
        padded.assign(file_.substr(at));
        padded.resize(sectorSize_, '\0');
        return padded;
    }
    return file_.substr(at, sectorSize_);
}

std::vector<uint32_t> CompoundFile::Chain(uint32_t start, const std::vector<uint32_t>& table,
                                          const char* what) const {
    std::vector<uint32_t> chain;
    uint32_t sector = start;
    while (sector != kEndOfChain) {
        if (sector >= table.size()) {
            Fail(std::string("the chain of the ") + what + " reaches sector " +
                 std::to_string(sector) + ", outside its allocation table");
        }
        // A chain without a loop passes each table entry at most once, so one that is already as
        // long as the table and still goes on must repeat itself.
        if (chain.size() >= table.size()) {
            Fail(std::string("the chain of the ") + what + " loops");
        }
        chain.push_back(sector);
        sector = table[sector];
    }
    return chain;
}

void CompoundFile::EndOfChain(uint32_t next, const Entry& entry) const {
    // A chain that goes on past the stream's size loops back or is damaged.
    if (next != kEndOfChain) {
        Fail("the chain of '" + entry.name + "' does not end after its " +
             std::to_string(entry.size) + " bytes (it loops or runs on)");
    }
}

// Takes the size of each stream from one budget of four times the file plus 1 MiB, so a 1 MiB file
// allows 5 MiB in all. Reading the same stream again is charged again.
void CompoundFile::Charge(uint64_t bytes) const {
    if (bytes > budget_) {
        Fail("the streams claim far more data than the file holds (sectors shared by streams)");
    }
    budget_ -= bytes;
}

// The marks in listed_ stay after the call, so a storage can be listed once: a second call for it
// finds its child already marked and returns nothing.
std::vector<uint32_t> CompoundFile::Children(uint32_t storage) const {
    std::vector<uint32_t> children;
    if (storage >= entries_.size()) {
        return children;
    }
    // In-order walk of the storage's tree; every entry may belong to one storage only. Links
    // outside the directory or back to an entry already reached (as some writers and damaged
    // files leave them) end that branch, so the walk always ends.
    std::vector<uint32_t> pending;
    const auto usable = [this](uint32_t node) {
        return node != kNoEntry && node < entries_.size() && !listed_[node];
    };
    uint32_t node = usable(entries_[storage].child) ? entries_[storage].child : kNoEntry;
    while (node != kNoEntry || !pending.empty()) {
        // Goes down the left links first and keeps the way back in pending. A child B with A on
        // its left and C on its right comes out as A, B, C.
        while (node != kNoEntry) {
            listed_[node] = true;
            pending.push_back(node);
            node = usable(entries_[node].left) ? entries_[node].left : kNoEntry;
        }
        node = pending.back();
        pending.pop_back();
        children.push_back(node);
        node = usable(entries_[node].right) ? entries_[node].right : kNoEntry;
    }
    return children;
}

std::string CompoundFile::ReadStream(uint32_t index) const {
    const Entry& entry = entries_.at(index);
    if (entry.size == 0) {
        return std::string();
    }
    if (entry.size > file_.size() && entry.size >= miniCutoff_) {
        Fail("stream '" + entry.name + "' claims " + std::to_string(entry.size) +
             " bytes, more than the whole file");
    }
    // Charged before memory is reserved, so the size asked for is limited by the budget even when
    // the entry's size is wrong.
    Charge(entry.size);
    std::string data;
    // Streams below the cutoff lie in 64-byte pieces inside the root entry's own stream. The root
    // is excepted because its data is that mini stream, kept in ordinary sectors; without the test
    // a short one would be looked up in itself.
    if (entry.size < miniCutoff_ && index != kRoot) {
        if (!miniStreamRead_) {
            miniStreamRead_ = true;
            miniStream_ = ReadStream(kRoot);
        }
        data.reserve(static_cast<size_t>(entry.size));
        uint32_t sector = entry.start;
        size_t steps = 0;
        while (data.size() < entry.size) {
            if (sector >= miniFat_.size() || steps++ > miniFat_.size()) {
                Fail("the mini-stream chain of '" + entry.name + "' is broken at sector " +
                     std::to_string(sector));
            }
            // Mini sectors are counted from the start of the mini stream with no header before
            // them, so number 3 starts at byte 192.
            const size_t at = static_cast<size_t>(sector) * kMiniSectorSize;
            if (at >= miniStream_.size()) {
                Fail("mini sector " + std::to_string(sector) + " of '" + entry.name +
                     "' lies past the end of the mini stream");
            }
            // At most a mini sector, so the 64-bit minimum fits in a 32-bit size too.
            const size_t take = static_cast<size_t>(std::min<uint64_t>(
                {kMiniSectorSize, miniStream_.size() - at, entry.size - data.size()}));
            data.append(miniStream_, at, take);
            sector = miniFat_[sector];
        }
        // By now sector holds the link after the last piece. A stream of 100 bytes takes 64 and
        // then 36 bytes, and the second link must be the end mark.
        EndOfChain(sector, entry);
        return data;
    }
    data.reserve(static_cast<size_t>(entry.size));
    uint32_t sector = entry.start;
    size_t steps = 0;
    while (data.size() < entry.size) {
        if (sector >= fat_.size() || steps++ > fat_.size()) {
            Fail("the chain of '" + entry.name + "' is broken at sector " + std::to_string(sector) +
                 " after " + std::to_string(data.size()) + " of " + std::to_string(entry.size) +
                 " bytes");
        }
        const std::string_view bytes = Sector(sector);
        // The last sector is taken only as far as the stream's size; what follows in it is filler.
        data.append(bytes.substr(0, std::min<uint64_t>(bytes.size(), entry.size - data.size())));
        sector = fat_[sector];
    }
    EndOfChain(sector, entry);
    return data;
}

}  // namespace plenq::detail
