// A small writer of compound files (512-byte sectors, streams under 4,096 bytes in the mini
// stream) for the tests of the message reader: storages and streams given as a tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mail_files.h"

namespace plenq::test {

// One storage or stream of the tree to write. Only streams should carry data, since the size of
// data goes into the directory entry whatever the kind. Names are cut after 31 characters.
struct Node {
    std::string name;  // ASCII
    bool storage = false;
    std::string data;  // a stream's bytes
    std::vector<Node> children;
};

// Builds the file in two passes: Add flattens the tree into entries_, then Finish places the
// contents in sectors and writes the directory, FAT and header around them.
class CompoundWriter {
  public:
    // The file of a root storage holding `children`.
    static std::string Write(const std::vector<Node>& children) {
        CompoundWriter w;
        Node root{"Root Entry", true, "", children};
        // The root has to be added first, because index 0 is what makes an entry the root.
        w.Add(root);
        return w.Finish();
    }

    // Sector size and the offset of sector n in the file.
    static constexpr size_t kSector = 512;
    // The header fills the first 512 bytes, so sector 0 starts at 512 and sector 1 at 1024.
    static size_t SectorOffset(uint32_t n) { return (n + 1) * kSector; }

  private:
    // A directory entry before it is written out. 0xFFFFFFFF means no sibling or child, and
    // 0xFFFFFFFE means no sectors, which is what an empty stream keeps.
    struct Entry {
        std::string name;
        uint8_t type;
        uint32_t right = 0xFFFFFFFF;
        uint32_t child = 0xFFFFFFFF;
        std::string data;
        uint32_t start = 0xFFFFFFFE;
    };

    // Appends the node and then its subtree, and returns the node's index. Children are linked in
    // the given order through their right siblings alone, so each storage's tree is a plain list.
    uint32_t Add(const Node& node) {
        const uint32_t index = static_cast<uint32_t>(entries_.size());
        entries_.push_back({node.name,
                            static_cast<uint8_t>(index == 0     ? 5
                                                 : node.storage ? 1
                                                                : 2),
                            0xFFFFFFFF, 0xFFFFFFFF, node.data});
        uint32_t previous = 0xFFFFFFFF;
        for (const Node& child : node.children) {
            // The recursive call can reallocate entries_, so entries are reached by index and no
            // reference is held across it.
            const uint32_t c = Add(child);
            if (previous == 0xFFFFFFFF) {
                entries_[index].child = c;
            } else {
                entries_[previous].right = c;
            }
            previous = c;
        }
        return index;
    }

    std::string Finish() {
        // Sector contents in order; the FAT is filled in last.
        std::vector<std::string> sectors;
        std::vector<uint32_t> fat;
        // Appends data as consecutive zero-padded sectors and returns the first one's number, or
        // the end mark for empty data. With 1,100 bytes starting at sector 1, sectors 1 to 3 are
        // filled and their FAT entries are 2, 3 and the end mark.
        const auto chain = [&](const std::string& data) {
            const uint32_t first = static_cast<uint32_t>(sectors.size());
            const size_t count = (data.size() + kSector - 1) / kSector;
            for (size_t i = 0; i < count; ++i) {
                std::string sector = data.substr(i * kSector, kSector);
                sector.resize(kSector, '\0');
                sectors.push_back(sector);
                fat.push_back(i + 1 == count ? 0xFFFFFFFE : static_cast<uint32_t>(sectors.size()));
            }
            return count == 0 ? 0xFFFFFFFEu : first;
        };
        // Reserving the FAT's place first keeps the numbers handed out by chain final. 0xFFFFFFFD
        // marks a sector that belongs to the FAT itself.
        sectors.emplace_back(kSector, '\0');  // sector 0: the FAT
        fat.push_back(0xFFFFFFFD);
        std::string mini;
        std::string miniFat;
        for (size_t i = 1; i < entries_.size(); ++i) {
            Entry& e = entries_[i];
            if (e.type != 2 || e.data.empty() || e.data.size() >= 4096) {
                continue;
            }
            // The start counts 64-byte mini sectors, not file sectors; mini is padded after each
            // stream, so the division is exact.
            e.start = static_cast<uint32_t>(mini.size() / 64);
            const size_t count = (e.data.size() + 63) / 64;
            for (size_t k = 0; k < count; ++k) {
                std::string field(4, '\0');
                // A 100-byte stream starting at mini sector 3 takes two: entry 3 holds 4, entry 4
                // the end mark.
                PutLe32(
                    field, 0,
                    k + 1 == count ? 0xFFFFFFFE : static_cast<uint32_t>(mini.size() / 64 + k + 1));
                miniFat += field;
            }
            mini += e.data;
            mini.resize((mini.size() + 63) / 64 * 64, '\0');
        }
        for (size_t i = 1; i < entries_.size(); ++i) {
            Entry& e = entries_[i];
            if (e.type == 2 && e.data.size() >= 4096) {
                e.start = chain(e.data);
            }
        }
        // The root entry's start and size describe the mini stream. Its bytes are already in
        // sectors, so data is filled with zeros only to give the right size, before the directory
        // is built.
        entries_[0].start = chain(mini);
        entries_[0].data.assign(mini.size(), '\0');
        const uint32_t miniFatStart = chain(miniFat);
        std::string directory;
        for (const Entry& e : entries_) {
            std::string d(128, '\0');
            // UTF-16LE in a 64-byte field: the odd bytes stay zero, and 31 characters leave room
            // for the terminator.
            for (size_t k = 0; k < e.name.size() && k < 31; ++k) {
                d[2 * k] = e.name[k];
            }
            // The length is in bytes and includes the terminator: "Root Entry" gives 2 * (10 + 1)
            // = 22.
            d[64] = static_cast<char>(2 * (std::min<size_t>(e.name.size(), 31) + 1));
            d[66] = static_cast<char>(e.type);
            d[67] = 1;  // black
            PutLe32(d, 68, 0xFFFFFFFF);
            PutLe32(d, 72, e.right);
            PutLe32(d, 76, e.child);
            PutLe32(d, 116, e.type == 1 ? 0 : e.start);
            PutLe32(d, 120, static_cast<uint32_t>(e.data.size()));
            directory += d;
        }
        // The directory goes in after the contents because its entries hold their start sectors.
        const uint32_t directoryStart = chain(directory);
        // One FAT sector holds 128 four-byte entries, which limits the file to 128 sectors after
        // the header.
        if (fat.size() > kSector / 4) {
            return "";  // more than one FAT sector: not needed by the tests
        }
        // Entries past the last sector stay 0xFFFFFFFF, which marks them free.
        std::string fatSector(kSector, '\xFF');
        for (size_t i = 0; i < fat.size(); ++i) {
            PutLe32(fatSector, 4 * i, fat[i]);
        }
        sectors[0] = fatSector;

        std::string header(kSector, '\0');
        header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
        header[24] = 0x3E;
        header[26] = 3;
        header[28] = '\xFE';
        header[29] = '\xFF';
        // Sizes are stored as powers of two: 2^9 = 512 for sectors, and 2^6 = 64 for mini sectors
        // below.
        header[30] = 9;
        header[32] = 6;
        PutLe32(header, 44, 1);
        PutLe32(header, 48, directoryStart);
        // This limit tells a reader which streams are in the mini stream, so it must equal the
        // 4096 used when placing them above.
        PutLe32(header, 56, 4096);
        PutLe32(header, 60, miniFat.empty() ? 0xFFFFFFFE : miniFatStart);
        PutLe32(header, 64, static_cast<uint32_t>((miniFat.size() + kSector - 1) / kSector));
        PutLe32(header, 68, 0xFFFFFFFE);
        // The header's list of FAT sectors: the first slot names sector 0, the others are free.
        for (size_t i = 0; i < 109; ++i) {
            PutLe32(header, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
        }
        std::string file = header;
        for (const std::string& s : sectors) {
            file += s;
        }
        return file;
    }

    std::vector<Entry> entries_;
};

// UTF-16LE bytes of ASCII text.
inline std::string Utf16(const std::string& ascii) {
    std::string out;
    // The zero high byte is right only for ASCII. No terminator is added.
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// A properties stream holding PT_LONG properties (tag, value) after a header of `header` bytes.
inline std::string Properties(size_t header,
                              const std::vector<std::pair<uint32_t, uint32_t>>& longs) {
    std::string out(header, '\0');
    for (const auto& [tag, value] : longs) {
        // Each entry is 16 bytes: tag, flags, then an eight-byte value field, of which a PT_LONG
        // uses the first four and leaves the rest zero.
        std::string entry(16, '\0');
        PutLe32(entry, 0, tag);
        PutLe32(entry, 4, 6);
        PutLe32(entry, 8, value);
        out += entry;
    }
    return out;
}

}  // namespace plenq::test
